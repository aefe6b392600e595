#pragma once

// Text into the bytes of a named encoding, for writers whose files declare their encoding
// (the XML declaration). UTF-8 is written directly; every other encoding goes through iconv.
// A character the encoding cannot hold is written as an XML character reference ("&#N;"),
// never as "?", so nothing is lost where references are read (element content).
//
// One object per output file (iconv keeps shift state for stateful encodings); one thread.
// Failures: EDataWriterError from Open for an encoding iconv does not know.

#include "core/writers/CoreDataWriter.h"

#include <QByteArray>
#include <QStringView>

class TTextEncoder
{
public:
    TTextEncoder();
    ~TTextEncoder();
    TTextEncoder(const TTextEncoder &) = delete;
    TTextEncoder &operator=(const TTextEncoder &) = delete;

    /// Prepares for \a encoding (an iconv name; empty means UTF-8).
    void Open(const QString &encoding);
    void Close();
    bool IsUtf8() const { return m_utf8; }

    /// Appends the bytes of \a text to \a out.
    void Encode(QStringView text, QByteArray &out);
    /// Appends what ends the output (the return to the initial shift state).
    void Finish(QByteArray &out);
    /// Whether the encoding holds character \a code.
    bool CanEncode(char32_t code);

private:
    void Convert(const char *in, size_t size, QByteArray &out);

    void *m_cd = nullptr;        ///< iconv descriptor for the output
    void *m_check = nullptr;     ///< a second descriptor for CanEncode (keeps m_cd's state)
    bool m_utf8 = true;
    QByteArray m_input;          ///< UTF-8 of the text being encoded, reused
};
