/*
 * Builds, splits, trims and escapes text for scripts. Apart from the growing buffer, which keeps
 * its fill level between calls, the routines hold no state and return a new string. The splitter
 * also changes its input, so that repeated calls walk through a text. The trimming routines differ
 * in what they take: blanks at the ends, CR LF pairs or blank lines.
 */
#include "metadata/MetaTextFunx.h"

#include "core/meta/CoreMeta.h"

namespace Meta {

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= 32;
}

} // namespace

// The floor of 2 keeps the increment above zero; with 0 the growing loop in Append would never
// end.
TConcatStrings::TConcatStrings(int capacity)
    : m_capacity(qMax(capacity, 2)), m_increment(qMax(capacity, 2))
{
    m_buffer.resize(m_capacity);
}

void TConcatStrings::Append(const QString &text)
{
    const int n = int(text.size());
    // Growth stops once at least two characters stay free: with capacity 10, an empty buffer takes
    // 8 characters as it is, while 9 raise it to 20.
    while (m_used + n >= m_capacity - 1)
        m_capacity += m_increment;
    if (m_buffer.size() < m_capacity)
        m_buffer.resize(m_capacity);
    std::copy(text.cbegin(), text.cend(), m_buffer.begin() + m_used);
    m_used += n;
}

QString EscapeMySQLString(const QString &text, bool quoted)
{
    QString out;
    out.reserve(text.size() + 8);
    if (quoted)
        out += u'\'';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0: out += QStringLiteral("\\0"); break;
        case 8: out += QStringLiteral("\\b"); break;
        case 9: out += QStringLiteral("\\t"); break;
        case 10: out += QStringLiteral("\\n"); break;
        case 13: out += QStringLiteral("\\r"); break;
        case 26: out += QStringLiteral("\\Z"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\'': out += QStringLiteral("''"); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        default: out += c; break;
        }
    }
    if (quoted)
        out += u'\'';
    return out;
}

QString QuoteMySQLName(const QString &name, int serverVersion)
{
    if (name.isEmpty() || serverVersion < 32306)
        return name;
    return QuoteIdentifier(name, u'`', u'`');
}

QString SplitAtSeparator(QString &text, const QString &separator)
{
    // An empty separator counts as not found. "a.b.c" with "." gives "a" and leaves "b.c" in text.
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        QString head = text;
        text.clear();
        return head;
    }
    const QString head = text.left(at);
    text = text.mid(at + separator.size());
    return head;
}

QString IntToStrPadded(qint64 value, int width, QChar padChar)
{
    QString s = QString::number(value);
    while (s.size() < width)
        s.prepend(padChar);
    return s;
}

QString TrimCRLF(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && IsBlank(text.at(from)))
        ++from;
    while (to > from && IsBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString StripTrailingCRLF(const QString &text)
{
    QString s = text;
    while (s.size() >= 2 && s.endsWith(QStringLiteral("\r\n")))
        s.chop(2);
    return s;
}

QString StripLeadingCRLF(const QString &text)
{
    QString s = text;
    while (s.size() >= 2 && s.startsWith(QStringLiteral("\r\n")))
        s.remove(0, 2);
    return s;
}

QString StripCRLF(const QString &text)
{
    return StripLeadingCRLF(StripTrailingCRLF(text));
}

QString RemoveLeadingBlankLines(const QString &text)
{
    QString s = text;
    for (;;) {
        const qsizetype cr = s.indexOf(u'\r');
        if (cr < 0)
            break;
        bool blank = true;
        for (qsizetype i = 0; i < cr && blank; ++i)
            blank = IsBlank(s.at(i));
        if (!blank)
            break;
        // A lone CR ends a line too. From "  \r\n\r\nA\r\n" two passes leave "A\r\n", and the
        // third stops at the A.
        qsizetype cut = cr + 1;
        if (cut < s.size() && s.at(cut) == u'\n')
            ++cut;
        s.remove(0, cut);
    }
    return s;
}

QString RemoveTrailingWhitespace(const QString &text)
{
    qsizetype cut = text.size();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        // Each break moves the cut left, while blanks only let the scan go on: "a \r\n  " becomes
        // "a ", and "a  " without a break is unchanged.
        if (c == u'\r' || c == u'\n')
            cut = i;
        else if (c != u'\t' && c != u' ')
            break;
    }
    return text.left(cut);
}

QString TrimBlankLines(const QString &text)
{
    return RemoveLeadingBlankLines(RemoveTrailingWhitespace(text));
}

int LastPos(const QString &sub, const QString &text)
{
    if (sub.isEmpty() || sub.size() > text.size())
        return 0;
    // The added 1 turns an index into a position and the -1 for no match into 0: "ab" in "abcab"
    // is at 4.
    return int(text.lastIndexOf(sub)) + 1;
}

QString GetLocalizedMetaText(const QString &, const QString &defaultText)
{
    return defaultText;
}

} // namespace Meta
