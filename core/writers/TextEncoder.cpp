/*
 * Turns UTF-16 text into the bytes of a chosen encoding. Open picks the mode: UTF-8 bypasses
 * iconv, another encoding gets two descriptors, one for the output and one for CanEncode's probes.
 * Encode passes its text as UTF-8 to Convert, which appends to the caller's buffer and puts a
 * character reference where a character does not fit. Finish belongs after the last Encode and
 * before Close, because the shift state lives in the output descriptor.
 */
#include "core/writers/TextEncoder.h"

#include <cerrno>
#include <iconv.h>

namespace {

const iconv_t kNone = iconv_t(-1);

iconv_t Cd(void *p) { return p ? static_cast<iconv_t>(p) : kNone; }

bool IsUtf8Name(const QString &name)
{
    // Spelling variants such as "UTF-8", "utf_8" and " Utf8 " reduce to "utf8" here.
    QString n = name.trimmed().toLower();
    n.remove(u'-');
    n.remove(u'_');
    return n.isEmpty() || n == u"utf8";
}

/// Length of the UTF-8 sequence that starts with \a lead (1 for a stray byte).
int SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

TTextEncoder::TTextEncoder() = default;

TTextEncoder::~TTextEncoder() { Close(); }

void TTextEncoder::Close()
{
    if (m_cd)
        iconv_close(Cd(m_cd));
    if (m_check)
        iconv_close(Cd(m_check));
    m_cd = m_check = nullptr;
    m_utf8 = true;
}

void TTextEncoder::Open(const QString &encoding)
{
    // Closing first puts the object back in UTF-8 mode, so an Open that throws below keeps no
    // earlier descriptor.
    Close();
    if (IsUtf8Name(encoding))
        return;
    const QByteArray name = encoding.trimmed().toLatin1();
    iconv_t cd = iconv_open(name.constData(), "UTF-8");
    iconv_t check = cd == kNone ? kNone : iconv_open(name.constData(), "UTF-8");
    if (cd == kNone || check == kNone) {
        if (cd != kNone)
            iconv_close(cd);
        throw EDataWriterError(QStringLiteral("The encoding '%1' is not known.").arg(encoding));
    }
    m_cd = cd;
    m_check = check;
    m_utf8 = false;
}

void TTextEncoder::Convert(const char *in, size_t size, QByteArray &out)
{
    iconv_t cd = Cd(m_cd);
    char *src = const_cast<char *>(in);
    size_t left = size;
    while (left > 0) {
        const qsizetype at = out.size();
        // Room for four bytes per input byte plus 16; if that is too little, E2BIG repeats the
        // loop with src and left already advanced.
        out.resize(at + qsizetype(left) * 4 + 16);
        char *dst = out.data() + at;
        size_t room = size_t(out.size() - at);
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.resize(out.size() - qsizetype(room));
        if (r != size_t(-1))
            break;
        if (errno == E2BIG)
            continue;
        // A character the encoding cannot hold (EILSEQ), or a cut sequence (EINVAL): written
        // as a character reference, which every ASCII-based encoding and UTF-16 can carry.
        const auto *p = reinterpret_cast<const unsigned char *>(src);
        // For a euro sign that ISO-8859-1 cannot hold, the lead byte 0xE2 gives n = 3, and 0x20AC
        // is written as "&#8364;". The qMin keeps a cut sequence from reading past the input.
        const int n = qMin(SequenceLength(p[0]), int(left));
        const QString one = QString::fromUtf8(src, n);
        const QByteArray ref = "&#" + QByteArray::number(one.isEmpty() ? 0xFFFD
                                                                        : one.toUcs4().value(0))
                             + ';';
        src += n;
        left -= size_t(n);
        // The reference goes through the same descriptor, so it comes out in the target encoding
        // and in its current shift state.
        Convert(ref.constData(), size_t(ref.size()), out);
    }
}

void TTextEncoder::Encode(QStringView text, QByteArray &out)
{
    if (m_utf8) {
        out += text.toUtf8();
        return;
    }
    m_input = text.toUtf8();
    Convert(m_input.constData(), size_t(m_input.size()), out);
}

void TTextEncoder::Finish(QByteArray &out)
{
    if (m_utf8)
        return;
    char buffer[64];
    char *dst = buffer;
    size_t room = sizeof buffer;
    iconv(Cd(m_cd), nullptr, nullptr, &dst, &room);
    out.append(buffer, qsizetype(sizeof buffer - room));
}

bool TTextEncoder::CanEncode(char32_t code)
{
    if (m_utf8)
        return true;
    const QByteArray in = QString::fromUcs4(&code, 1).toUtf8();
    char *src = const_cast<char *>(in.constData());
    size_t left = size_t(in.size());
    char buffer[32];
    char *dst = buffer;
    size_t room = sizeof buffer;
    iconv_t cd = Cd(m_check);
    // Resets the probe descriptor, so that state left by an earlier call cannot change this
    // answer.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(cd, &src, &left, &dst, &room) != size_t(-1) && left == 0;
    return ok;
}
