#include "core/writers/Utf8Line.h"

#include "core/writers/QuickFileStream.h"

#include <QByteArray>

void TUtf8Line::PutText(QStringView text)
{
    const qint64 n = EncodeBmpUtf8(text, Room(text.size() * 3));
    if (n >= 0) {
        m_size += n;
        return;
    }
    Put(QByteArrayView(text.toUtf8()));
}

TUtf8Line::TEscapes TUtf8Line::MarkupEscapes(const char *quote, const char *cr, const char *del)
{
    TEscapes escapes;
    for (int c = 0; c < 0x20; ++c)
        escapes.Entries[c] = c == '\t' || c == '\n' ? nullptr : "";
    escapes.Entries['\r'] = cr;
    escapes.Entries['&'] = "&amp;";
    escapes.Entries['<'] = "&lt;";
    escapes.Entries['>'] = "&gt;";
    escapes.Entries['"'] = quote;
    escapes.Entries[0x7F] = del;
    for (int c = 0; c < 256; ++c)
        escapes.Special[c] = c >= 0x80 || escapes.Entries[c] != nullptr;
    return escapes;
}

bool TUtf8Line::PutMarkup(QByteArrayView text, const TEscapes &escapes,
                          bool (*escapeText)(QString &out, const QString &text))
{
    // Nearly every value has nothing to escape: copied in the same pass that checks it.
    const qsizetype n = text.size();
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    char *out = Room(n);
    qsizetype i = 0;
    while (i < n && !escapes.Special[in[i]]) {
        out[i] = char(in[i]);
        ++i;
    }
    if (i == n) {
        m_size += n;
        return true;
    }
    // From the first byte to escape on, byte by byte; a byte past ASCII sends the whole text
    // the characters' way instead.
    const qsizetype start = m_size;
    m_size += i;
    bool whole = true;
    for (; i < n; ++i) {
        const unsigned char c = in[i];
        if (!escapes.Special[c]) {
            Put(char(c));
        } else if (c >= 0x80) {
            m_size = start;
            QString escaped;
            whole = escapeText(escaped, QString::fromUtf8(text));
            PutText(escaped);
            return whole;
        } else if (const char *escape = escapes.Entries[c]; *escape) {
            Put(QByteArrayView(escape));
        } else {
            whole = false;   // left out
        }
    }
    return whole;
}
