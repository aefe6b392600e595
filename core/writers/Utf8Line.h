#pragma once

// One line (a record) of a text-family writer gathered as UTF-8 and handed to the stream at
// once: the pieces of a record are many and small, the writes then few and large. The buffer
// is kept from record to record, so a line costs no allocation once it has grown.
//
// Ownership: a value. Threads: one at a time.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>
#include <vector>

class TUtf8Line
{
public:
    void Clear() { m_size = 0; }
    const char *Data() const { return m_bytes.data(); }
    qsizetype Size() const { return m_size; }
    QByteArrayView View() const { return {m_bytes.data(), m_size}; }

    /// Room for \a count more bytes; returns where they go (Advance says how many went).
    char *Room(qsizetype count)
    {
        if (m_size + count > qsizetype(m_bytes.size()))
            m_bytes.resize(size_t(qMax(2 * qsizetype(m_bytes.size()), m_size + count + 256)));
        return m_bytes.data() + m_size;
    }
    void Advance(qsizetype count) { m_size += count; }

    void Put(char c) { *Room(1) = c, ++m_size; }
    void Put(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        std::memcpy(Room(bytes.size()), bytes.data(), size_t(bytes.size()));
        m_size += bytes.size();
    }
    /// \a text as UTF-8, the bytes TQuickFileStream::WriteText writes for it.
    void PutText(QStringView text);

    /// How a markup writer writes each ASCII byte: as it is (nullptr), left out (""), or as
    /// the text given (an entity).
    struct TEscapes
    {
        const char *Entries[128] = {};
        /// The bytes PutMarkup cannot copy as they are: those with an entry, and every byte
        /// past ASCII (MarkupEscapes fills both tables).
        bool Special[256] = {};
    };
    /// The escapes of markup text: controls other than TAB, LF and CR left out, & < > as
    /// entities; '"', CR and DEL become \a quote, \a cr and \a del (nullptr: as they are).
    static TEscapes MarkupEscapes(const char *quote, const char *cr, const char *del);
    /// Appends UTF-8 \a text escaped: ASCII through \a escapes, anything else through
    /// \a escapeText on its characters (which says whether it left nothing out).
    bool PutMarkup(QByteArrayView text, const TEscapes &escapes,
                   bool (*escapeText)(QString &out, const QString &text));

private:
    std::vector<char> m_bytes;
    qsizetype m_size = 0;
};
