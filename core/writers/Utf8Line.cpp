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

bool TUtf8Line::PutEscaped(QByteArrayView text, const TEscapes &escapes)
{
    bool plain = true;
    for (const char c : text)
        plain = plain && escapes.Entries[static_cast<unsigned char>(c) & 0x7F] == nullptr;
    if (plain) {
        Put(text);
        return true;
    }
    bool whole = true;
    for (const char c : text) {
        const char *escape = escapes.Entries[static_cast<unsigned char>(c) & 0x7F];
        if (!escape)
            Put(c);
        else if (*escape)
            Put(QByteArrayView(escape));
        else
            whole = false;
    }
    return whole;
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
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            QString out;
            const bool whole = escapeText(out, QString::fromUtf8(text));
            PutText(out);
            return whole;
        }
    }
    return PutEscaped(text, escapes);
}
