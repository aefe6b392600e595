/*
 * Splits SQL text into tokens line by line, brings names into a comparable form, and colors the
 * tokens, showing known names as links. highlightBlock passes the tokens of ScanLine to
 * TokenAttribute from left to right and stores in the block state whether a comment is still open
 * for the next line. TSQLSyn remembers the last two tokens to put dotted names together before it
 * asks IsLink, and ResetRange clears that memory at the start of a block. The link list is
 * prepared on first use, so its setters flag it as changed before they rehighlight.
 */
#include "wizard/SQLSyn.h"

#include <QSet>
#include <QTextDocument>

#include <algorithm>

// ---- Names ----

namespace {

// Gives one part of a name without its quotes. With caseFlag 0 the result is upper case, quoted or
// not; with 1 or 2 a quoted part keeps its case, and an unquoted one becomes upper case for 1 and
// lower case for 2. The quoted flag is only ever set here, so the caller clears it first, and for
// a dotted name it means that at least one part was quoted.
QString NormalizeNamePart(const QString &part, QChar open, QChar close, int caseFlag,
                          bool *quoted)
{
    // The length check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (part.size() >= 2 && part.front() == open && part.back() == close) {
        if (quoted)
            *quoted = true;
        QString inner = part.mid(1, part.size() - 2);
        // A doubled quote inside stands for one: "a""b" in quotes gives a"b. This applies where
        // both quote characters are the same, so not to brackets.
        if (open == close)
            inner.replace(QString(2, open), QString(open));
        return caseFlag ? inner : inner.toUpper();
    }
    return caseFlag == 2 ? part.toLower() : part.toUpper();
}

// Tells whether a part has a quote at one end only, the sign that a name was split at a dot inside
// its quotes.
bool Unbalanced(const QString &part, QChar open, QChar close)
{
    if (part.size() <= 1)
        return false;
    return part.front() == open ? part.back() != close : part.back() == close;
}

} // namespace

// Decides whether a dotted name counts as one name; NormalizeSQLName, TSQLSyn and the memo's link
// lookup rely on it together.
bool QualifiesNames(TSQLDialect dialect)
{
    return dialect == sqlMSSQL7 || dialect == sqlMSSQL2K || dialect == sqlOracle
           || dialect == sqlPostgreSQL || dialect == sqlDB2;
}

QString NormalizeSQLName(const QString &text, TSQLDialect dialect, int langDialect,
                         bool singleToken, int caseFlag, bool *quoted)
{
    if (quoted)
        *quoted = false;
    QChar open;
    QChar close;
    switch (dialect) {
    case sqlOracle:
    case sqlPostgreSQL:
        open = close = QLatin1Char('"');
        break;
    case sqlInterbase6:
    case sqlInterbase65:
    case sqlInterbase7:
    case sqlInterbase71:
    case sqlInterbase75:
    case sqlFirebird1:
    case sqlFirebird15:
    case sqlFirebird2:
        // Language dialect 1 has no quoted names: "..." is a string there.
        if (langDialect == 1)
            return text;
        open = close = QLatin1Char('"');
        break;
    case sqlMSSQL7:
    case sqlMSSQL2K:
        // Both quoting styles are accepted here, and the first character of the text picks the
        // pair.
        if (text.startsWith(QLatin1Char('"'))) {
            open = close = QLatin1Char('"');
        } else {
            open = QLatin1Char('[');
            close = QLatin1Char(']');
        }
        break;
    case sqlMySQL:
        open = close = QLatin1Char('`');
        break;
    default:
        // The remaining dialects get the text back as written, with its case and quotes, and
        // quoted stays false.
        return text;
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // The dot needs text on both sides, so "a." or ".a" is handled as a single part below.
    if (!singleToken && QualifiesNames(dialect) && dot >= 1 && dot < text.size() - 1) {
        const QString first = text.left(dot);
        const QString second = text.mid(dot + 1);
        // The name "a.b" written in double quotes splits into "a and b", each with a quote at one
        // end, so the split is dropped and the whole becomes one quoted name. Unquoted sch.tab
        // passes and gives SCH.TAB with caseFlag 0.
        if (!Unbalanced(first, open, close) && !Unbalanced(second, open, close))
            return NormalizeNamePart(first, open, close, caseFlag, quoted) + QLatin1Char('.')
                   + NormalizeNamePart(second, open, close, caseFlag, quoted);
    }
    return NormalizeNamePart(text, open, close, caseFlag, quoted);
}

// ---- Tokens ----

namespace {

bool IsKeyword(const QString &word)
{
    // The set is built once, on the first call. Words are upper-cased before the lookup, so an
    // entry must be in upper case to be found.
    static const QSet<QString> keywords = [] {
        QSet<QString> set;
        for (const char *w :
             {"SELECT", "FROM",   "WHERE", "AND",    "OR",     "NOT",      "IN",     "IS",
              "NULL",   "LIKE",   "BETWEEN", "EXISTS", "AS",   "ON",       "JOIN",   "INNER",
              "LEFT",   "RIGHT",  "FULL",  "OUTER",  "CROSS",  "GROUP",    "BY",     "ORDER",
              "HAVING", "UNION",  "ALL",   "DISTINCT", "ASC",  "DESC",     "CASE",   "WHEN",
              "THEN",   "ELSE",   "END",   "INTO",   "INSERT", "UPDATE",   "DELETE", "SET",
              "VALUES", "WITH",   "LIMIT", "OFFSET", "TOP",    "CAST",     "COUNT",  "SUM",
              "MIN",    "MAX",    "AVG",   "UPPER",  "LOWER"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return keywords.contains(word.toUpper());
}

// Characters that may continue a name. ScanLine is stricter about the first one, which must be a
// letter or an underscore, so # or $ in front of a name is a symbol of its own.
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')
           || c == QLatin1Char('#');
}

/// The end of a quoted token starting at \a start: after the closing \a close (a doubled one
/// stands for itself), or the end of the line.
int QuotedEnd(const QString &line, int start, QChar close)
{
    // For 'it''s' the search meets a quote at 3 with another at 4, jumps to 5, and finds the
    // single one at 6, so the end is 7.
    int j = start + 1;
    while (j < line.size()) {
        if (line.at(j) == close) {
            if (j + 1 < line.size() && line.at(j + 1) == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return int(line.size());
}

} // namespace

QList<TSQLToken> TSQLHighlighter::ScanLine(const QString &line, TSQLDialect dialect,
                                           bool inComment, bool *endsInComment)
{
    // The tokens cover the line without gaps or overlaps, spaces included, which lets callers rely
    // on neighboring tokens being neighbors in the text.
    QList<TSQLToken> tokens;
    const int n = int(line.size());
    bool open = false;
    auto add = [&](int start, int end, TSQLTokenKind kind) {
        tokens.append(TSQLToken{start, end - start, kind, line.mid(start, end - start)});
    };
    auto commentEnd = [&](int from) {
        // Without an end mark the comment takes the rest of the line and open stays set, so the
        // scan stops and the value reaches the caller.
        const qsizetype end = line.indexOf(QLatin1String("*/"), from);
        open = end < 0;
        return open ? n : int(end) + 2;
    };
    const bool mysql = dialect == sqlMySQL || dialect == sqlMySQL5;
    const bool brackets = dialect == sqlMSSQL7 || dialect == sqlMSSQL2K || dialect == sqlSybase;
    int i = 0;
    if (inComment && n > 0) {
        i = commentEnd(0);
        add(0, i, stkComment);
    } else if (inComment) {
        // An empty line has no token to carry the comment, yet the comment must go on to the next
        // line.
        open = true;
    }
    while (i < n) {
        const QChar c = line.at(i);
        const QChar next = i + 1 < n ? line.at(i + 1) : QChar();
        // Starting one past i guarantees progress: a character that no branch below knows becomes
        // a symbol of length one.
        int j = i + 1;
        TSQLTokenKind kind = stkSymbol;
        if (c.unicode() <= ' ') {
            while (j < n && line.at(j).unicode() <= ' ')
                ++j;
            kind = stkSpace;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            j = n;
            kind = stkComment;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            j = commentEnd(i + 2);
            kind = stkComment;
        } else if (c == QLatin1Char('\'')) {
            // An unclosed quote ends with the line; unlike a block comment it is not carried over
            // to the next one.
            j = QuotedEnd(line, i, c);
            kind = stkString;
        } else if (c == QLatin1Char('"')) {
            j = QuotedEnd(line, i, c);
            // Double quotes enclose a string in the MySQL dialects and a name in the others.
            kind = mysql ? stkString : stkDelimited;
        } else if (c == QLatin1Char('`') && mysql) {
            j = QuotedEnd(line, i, c);
            kind = stkDelimited;
        } else if (c == QLatin1Char('[') && brackets) {
            j = QuotedEnd(line, i, QLatin1Char(']'));
            kind = stkDelimited;
        } else if (c.isDigit()) {
            while (j < n && line.at(j).isDigit())
                ++j;
            // The dot belongs to the number only when a digit follows: "1.5" is one token, while
            // "1." gives a number and a symbol.
            if (j + 1 < n && line.at(j) == QLatin1Char('.') && line.at(j + 1).isDigit()) {
                j += 2;
                while (j < n && line.at(j).isDigit())
                    ++j;
            }
            // A colon starts a parameter only before a letter or an underscore, so ":=" gives two
            // symbols.
            kind = stkNumber;
        } else if (c == QLatin1Char(':') && (next.isLetter() || next == QLatin1Char('_'))) {
            while (j < n && IsNameChar(line.at(j)))
                ++j;
            kind = stkParameter;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            while (j < n && IsNameChar(line.at(j)))
                ++j;
            kind = IsKeyword(line.mid(i, j - i)) ? stkKeyword : stkIdentifier;
        }
        add(i, j, kind);
        i = j;
    }
    if (endsInComment)
        *endsInComment = open;
    return tokens;
}

// ---- The plain highlighter ----

TSQLHighlighter::TSQLHighlighter(QObject *parent) : QSyntaxHighlighter(parent)
{
    // Another kind of parent, such as the memo, is just the owner; the document is then attached
    // later with setDocument.
    if (auto *document = qobject_cast<QTextDocument *>(parent))
        setDocument(document);
    m_keyword.setForeground(QColor(0, 0, 160));
    m_keyword.setFontWeight(QFont::Bold);
    m_string.setForeground(QColor(160, 0, 0));
    m_number.setForeground(QColor(0, 128, 128));
    m_comment.setForeground(QColor(0, 128, 0));
    m_comment.setFontItalic(true);
    m_parameter.setForeground(QColor(128, 0, 128));
}

void TSQLHighlighter::SetSQLDialect(TSQLDialect dialect)
{
    if (m_dialect == dialect)
        return;
    m_dialect = dialect;
    // The dialect changes which characters quote names or strings, so text already colored has to
    // be scanned again.
    rehighlight();
}

void TSQLHighlighter::highlightBlock(const QString &text)
{
    // This must come before the first token, or the last tokens of another line could be joined
    // with a name at the start of this one.
    ResetRange();
    bool open = false;
    // A block comment may run over lines (state 1).
    for (const TSQLToken &token : ScanLine(text, m_dialect, previousBlockState() == 1, &open))
        setFormat(token.Start, token.Length, TokenAttribute(token));
    // When this value differs from the stored one, Qt goes on to highlight the next block too, so
    // opening or closing a comment recolors the lines below.
    setCurrentBlockState(open ? 1 : 0);
}

QTextCharFormat TSQLHighlighter::TokenAttribute(const TSQLToken &token)
{
    switch (token.Kind) {
    case stkKeyword:
        return m_keyword;
    case stkString:
        return m_string;
    case stkNumber:
        return m_number;
    case stkComment:
        return m_comment;
    case stkParameter:
        return m_parameter;
    default:
        // Names, delimited names, symbols and spaces share the identifier format.
        return IdentifierAttri();
    }
}

// ---- Links ----

TSQLSyn::TSQLSyn(QObject *parent) : TSQLHighlighter(parent)
{
    LinkAttri.setProperty(QTextFormat::UserProperty, QStringLiteral("Hyperlink"));
    LinkAttri.setForeground(QColor(0, 0, 255));
    LinkAttri.setFontUnderline(true);
}

void TSQLSyn::SetLinks(const QStringList &links)
{
    m_links = links;
    // The flag must be set before the rehighlight, whose lookups would otherwise run a binary
    // search on an unsorted list.
    m_linksChanged = true;
    rehighlight();
}

void TSQLSyn::SetCaseSensitive(bool value)
{
    if (m_caseSensitive == value)
        return;
    m_caseSensitive = value;
    m_linksChanged = true;
    rehighlight();
}

void TSQLSyn::PrepareLinks() const
{
    // Upper-casing has to come before sorting, as it can change the order: "B" sorts before "a",
    // but "A" before "B".
    if (!m_caseSensitive) {
        for (QString &link : m_links)
            link = link.toUpper();
    }
    std::sort(m_links.begin(), m_links.end());
    m_linksChanged = false;
}

bool TSQLSyn::IsLink(const QString &name) const
{
    if (m_linksChanged)
        PrepareLinks();
    // The key follows the same case rule as the prepared list; otherwise the binary search could
    // miss a name that is there.
    auto found = [this](const QString &key) {
        return std::binary_search(m_links.cbegin(), m_links.cend(),
                                  m_caseSensitive ? key : key.toUpper());
    };
    if (found(name))
        return true;
    // A name without a dot gets a second try with the default qualifier: with DBO set, T1 also
    // matches a link DBO.T1. A dotted name already has its qualifier and is not extended.
    return !name.contains(QLatin1Char('.')) && !DefaultQualifier.isEmpty()
           && found(DefaultQualifier + QLatin1Char('.') + name);
}

QString TSQLSyn::NormalizeName(const QString &text, bool *quoted) const
{
    // The scanner hands over one token at a time, so a dot inside it is part of a quoted name and
    // must not split it.
    return NormalizeSQLName(text, SQLDialect(), SQLLangDialect(), true, m_caseSensitive ? 1 : 0,
                            quoted);
}

void TSQLSyn::ResetRange()
{
    m_lastToken.clear();
    m_tokenBefore.clear();
}

QTextCharFormat TSQLSyn::TokenAttribute(const TSQLToken &token)
{
    bool quoted = false;
    const QString name = NormalizeName(token.Text.trimmed(), &quoted);
    // In sch.tab the first token leaves SCH as the last token, the dot moves it to m_tokenBefore,
    // and tab is then looked up as SCH.TAB. A space becomes an empty name here and breaks the
    // chain, so "sch. tab" is not joined.
    const QString lookup = QualifiesNames(SQLDialect()) && m_lastToken == QLatin1String(".")
                               ? m_tokenBefore + QLatin1Char('.') + name
                               : name;
    // The memory moves on only after the lookup name is built, and in this order, since the older
    // token is taken from the newer one.
    m_tokenBefore = m_lastToken;
    m_lastToken = name;
    // The link test comes before the token kind, so a keyword that is also in the list is shown as
    // a link.
    if (!name.isEmpty() && IsLink(lookup))
        return LinkAttri;
    if (quoted)
        return IdentifierAttri();
    return TSQLHighlighter::TokenAttribute(token);
}
