/*
 * Builds T-SQL fragments and statements for SQL Server metadata, decodes catalog codes into the
 * indexes and words used elsewhere, and runs finished change scripts. The text builders stack up:
 * quoting functions feed the type, join, index and constraint builders, and the version argument
 * picks the syntax or catalog tables that fit the server. Searches in SQL text go through one
 * scanner that steps over literals, quoted names and comments. Both ExecuteChangeScript overloads
 * wrap their connection in the same set of transaction callbacks and end in RunChangeScript, which
 * decides on commit, rollback and the error text.
 */
#include "metadata/mssql/MSSQLHelpers.h"

#include "drivers/odbc/ODBCApi.h"
#include "metadata/ado/ZADOBatchSql.h"
#include "metadata/MetaObjects.h"
#include "metadata/MetaTextFunx.h"
#include "metadata/mssql/MSConnection.h"

namespace Meta {

// The position of a name is the numeric value of its TMSFieldType: TypeNameToFieldType casts the
// loop index to the enum and BaseTypeText indexes with the enum. Entries must therefore stay in
// enum order, in lower case, because the lookup compares them with a lower-cased name.
const char *const MSSQLTypeNames[31] = {
    "bigint", "int", "smallint", "tinyint", "bit", "decimal", "numeric", "money",
    "smallmoney", "float", "real", "datetime", "date", "smalldatetime", "char", "varchar",
    "text", "nchar", "nvarchar", "ntext", "binary", "varbinary", "image", "cursor",
    "sql_variant", "table", "timestamp", "uniqueidentifier", "sysname", "xml", ""
};

// The order is a contract. ObjectPermissionFromType returns indexes into all fourteen entries,
// ObjectPermissionFromAction into the first six, and PermissionListText reads entry i for bit i of
// its mask. Moving an entry means moving it in those code tables too.
const char *const ObjectPermissionNames[14] = {
    "SELECT", "INSERT", "DELETE", "REFERENCES", "UPDATE", "EXECUTE", "CONTROL",
    "TAKE OWNERSHIP", "ALTER", "VIEW DEFINITION", "RECEIVE", "IMPERSONATE", "CONNECT", "SEND"
};

// Parallel to the codes in StatementPermissionFromAction: action 203 yields index 0, "CREATE
// DATABASE", and 235 yields index 8, "BACKUP LOG".
const char *const StatementPermissionNames[9] = {
    "CREATE DATABASE", "CREATE DEFAULT", "CREATE FUNCTION", "CREATE PROCEDURE", "CREATE RULE",
    "CREATE TABLE", "CREATE VIEW", "BACKUP DATABASE", "BACKUP LOG"
};

namespace {


// ---- the scanner shared by FindKeyword, FindIdentifier, FindClosingParen ----

/// What opens a literal, quoted name or comment for one scanner. A line comment always ends
/// at the next LF (of a CR LF or alone).
struct TScanRules
{
    // With a flag off, the opening character is ordinary text to the scanner, so what follows it
    // is searched or copied like the rest.
    bool DoubleQuote = true;
    bool SingleQuote = true;
    bool Bracket = true;
    bool Comments = true;
};

/// Index just after the quoted text that opens at \a i; a doubled closer stays inside.
qsizetype SkipQuoted(const QString &t, qsizetype i, QChar close)
{
    // An opener without a closer swallows the rest of the text, so the result is then the text
    // size. For 'a''b' followed by a blank, the scan meets the quote at 2, sees its twin at 3,
    // steps over both and stops at the quote at 5, giving 6.
    const qsizetype n = t.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (t.at(j) != close)
            continue;
        if (j + 1 < n && t.at(j + 1) == close) {
            // Steps onto the second closer, and the loop increment then passes it. Without this
            // the second half of the pair would be tested again and end the quoted text too early.
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

/// Where a literal, quoted name or comment opens at \a i, the index just after it; else -1.
qsizetype SkipOpened(const QString &t, qsizetype i, const TScanRules &r)
{
    const QChar c = t.at(i);
    // At the last character this is a null QChar, which matches neither the star nor the dash, so
    // a lone slash or dash at the end opens nothing.
    const QChar next = i + 1 < t.size() ? t.at(i + 1) : QChar();
    if (r.SingleQuote && c == u'\'')
        return SkipQuoted(t, i, u'\'');
    if (r.DoubleQuote && c == u'"')
        return SkipQuoted(t, i, u'"');
    if (r.Bracket && c == u'[')
        return SkipQuoted(t, i, u']');
    if (r.Comments && c == u'/' && next == u'*') {
        // The search starts behind both opening characters, so the star of the opener cannot also
        // serve as the star of the closer. A comment that is not closed runs to the end of the
        // text.
        const qsizetype end = t.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? t.size() : end + 2;
    }
    if (r.Comments && c == u'-' && next == u'-') {
        const qsizetype end = t.indexOf(u'\n', i + 2);
        return end < 0 ? t.size() : end + 1;
    }
    return -1;
}

/// Calls \a visit for every index outside literals, quoted names and comments until it
/// answers true; that index, or -1.
template <class F> qsizetype Walk(const QString &t, const TScanRules &r, F visit)
{
    // SkipOpened answers either -1 or an index beyond i, so each round moves forward and the loop
    // ends. The visitor sees the indexes in ascending order, which lets FindClosingParen keep a
    // running depth in it.
    qsizetype i = 0;
    while (i < t.size()) {
        const qsizetype after = SkipOpened(t, i, r);
        if (after >= 0) {
            i = after;
            continue;
        }
        if (visit(i))
            return i;
        ++i;
    }
    return -1;
}

// withDot decides whether a dot separates words. FindIdentifier sets it, so b is found in a.b;
// FindKeyword does not, so a keyword joined to a dot is taken as part of a longer name.
bool IsKeywordDelimiter(QChar c, bool withDot)
{
    switch (c.unicode()) {
    case '\t': case '\n': case '\r': case ' ': case '"': case '\'': case '(': case ')':
    case ',': case '-': case '/': case ';': case '[': case ']':
        return true;
    case '.':
        return withDot;
    default:
        return false;
    }
}

// The start and the end of the text count as delimiters, so a word that fills the whole text is a
// whole word.
bool WholeWordAt(const QString &t, qsizetype i, qsizetype len, bool withDot)
{
    if (i > 0 && !IsKeywordDelimiter(t.at(i - 1), withDot))
        return false;
    return i + len >= t.size() || IsKeywordDelimiter(t.at(i + len), withDot);
}

// Returns a 1-based position, with 0 for no match; callers subtract 1 before they use it as a
// QString index. An empty word is never found.
int FindWord(const QString &text, const QString &word, bool wholeWord, bool ignoreCase,
             const TScanRules &rules, bool withDot)
{
    if (word.isEmpty() || text.size() < word.size())
        return 0;
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The last index at which the word still fits. Walk goes on past it to the end of the text, so
    // the visitor has to reject those indexes itself.
    const qsizetype last = text.size() - word.size();
    const qsizetype at = Walk(text, rules, [&](qsizetype i) {
        return i <= last && QStringView(text).mid(i, word.size()).compare(word, cs) == 0
               && (!wholeWord || WholeWordAt(text, i, word.size(), withDot));
    });
    return at < 0 ? 0 : int(at + 1);
}

// Treats every character up to code 32 as blank, so line breaks and control characters at the end
// go as well as spaces and tabs.
QString TrimRightBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 32)
        --end;
    return text.left(end);
}

// ---- index options ----

void AddIndexOption(QStringList &list, int version, bool value, const QString &name,
                    bool isSwitch)
{
    // From 2005 on a switch is written with its value, so an option that is off still appears as
    // "= OFF". Earlier syntax knows only the bare word, and there an option that is off has to be
    // left out. Options that carry their own value, such as FILLFACTOR = 80, pass isSwitch false
    // and get nothing appended.
    if (isSwitch && IsSQL2005OrLater(version))
        list << QStringLiteral("    ") + name
                    + (value ? QStringLiteral(" = ON") : QStringLiteral(" = OFF"));
    else if (value)
        list << QStringLiteral("    ") + name;
}

// The result begins with a line break so that it can be appended directly to a statement. With a
// partition column it reads ON [name]([column]). Without a file group the column is ignored and
// the text is empty.
QString FileGroupText(const QString &fileGroup, const QString &partitionColumn)
{
    if (fileGroup.isEmpty())
        return QString();
    QString s = MSCRLF + QStringLiteral("    ON ") + QuoteName(fileGroup);
    if (!partitionColumn.isEmpty())
        s += u'(' + QuoteName(partitionColumn) + u')';
    return s;
}

} // namespace

// ---- types ----

bool IsSizedMSType(TMSFieldType type)
{
    // These are the types for which TypeText may append a length in parentheses.
    switch (type) {
    case msftChar: case msftVarChar: case msftNChar: case msftNVarChar: case msftBinary:
    case msftVarBinary:
        return true;
    default:
        return false;
    }
}

// For these types TypeText writes a negative size as (max). They are a subset of the types
// IsSizedMSType accepts, which TypeText tests first.
bool IsMaxMSType(TMSFieldType type)
{
    return type == msftVarChar || type == msftNVarChar || type == msftVarBinary;
}

bool IsLobMSType(TMSFieldType type)
{
    return type == msftText || type == msftNText || type == msftImage;
}

// Ignores case and one leading "sys." qualifier, so "SYS.Int" gives the same result as "int". Any
// other qualifier stays in the name, which then matches no entry: "dbo.int" is user-defined.
TMSFieldType TypeNameToFieldType(const QString &name)
{
    QString n = name.toLower();
    const qsizetype dot = n.indexOf(u'.');
    if (dot >= 0 && n.left(dot) == u"sys")
        n = n.mid(dot + 1);
    // An empty name names no built-in type and is answered before the table is searched.
    if (n.isEmpty())
        return msftUserDefined;
    for (int i = 0; i < msftUserDefined; ++i)
        if (n == QLatin1String(MSSQLTypeNames[i]))
            return TMSFieldType(i);
    return msftUserDefined;
}

// For a user-defined type the text comes from userType, for others from MSSQLTypeNames. When
// schemaAware is set, a trailing " (owner)" is turned into a prefix: "Phone (dbo)" becomes
// [dbo].[Phone], or dbo.Phone without brackets.
QString BaseTypeText(TMSFieldType type, const QString &userType, bool bracketed,
                     bool schemaAware)
{
    QString text;
    if (type == msftUserDefined) {
        text = userType;
        if (schemaAware && !text.isEmpty()) {
            // Taken from the right, so a name that itself contains " (" stays whole and only the
            // last group is read as the owner.
            const qsizetype open = text.lastIndexOf(QStringLiteral(" ("));
            if (text.endsWith(u')') && open >= 0) {
                const QString name = text.left(open);
                // The offset 2 skips the blank and the opening parenthesis, and the 3 also takes
                // off the closing one. In "Phone (dbo)" the size is 11 and open is 5, so three
                // characters are read from index 7: "dbo".
                const QString owner = text.mid(open + 2, text.size() - open - 3);
                return bracketed ? QuoteName(owner) + u'.' + QuoteName(name)
                                 : owner + u'.' + name;
            }
        }
        // A dotted name is quoted part by part, since brackets around the whole would make it one
        // identifier containing a dot. The dbo owner is dropped here, unlike in the "name (owner)"
        // form above.
        if (bracketed && text.contains(u'.'))
            return QuoteQualifiedName(text, true);
    } else {
        text = QLatin1String(MSSQLTypeNames[type]);
    }
    return bracketed ? QuoteName(text) : text;
}

// Appends precision and scale to decimal and numeric, for example decimal(18, 2), and a length to
// the sized types. A size of 0 means no length is written, and -1 on nvarchar gives nvarchar(max).
// Other types, user-defined ones included, ignore size and scale.
QString TypeText(TMSFieldType type, const QString &userType, int size, int scale,
                 bool bracketed, bool schemaAware)
{
    QString text = BaseTypeText(type, userType, bracketed, schemaAware);
    if (type == msftDecimal || type == msftNumeric)
        text += QStringLiteral("(%1, %2)").arg(size).arg(scale);
    else if (IsSizedMSType(type) && size != 0)
        text += size < 0 && IsMaxMSType(type) ? QStringLiteral("(max)")
                                              : QStringLiteral("(%1)").arg(size);
    return text;
}

// ---- names ----

QString QuoteName(const QString &name)
{
    // An empty name stays empty instead of becoming [], which is not a valid identifier. Otherwise
    // a closing bracket within the name is doubled, so a]b becomes [a]]b].
    if (name.isEmpty())
        return name;
    return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
}

QString QuoteNameUnlessQuoted(const QString &text)
{
    // Only the first and last characters are tested, so text that begins and ends with brackets
    // comes back untouched, inner content included.
    if (text.size() >= 2 && text.startsWith(u'[') && text.endsWith(u']'))
        return text;
    return QuoteName(text);
}

// Splits the text at its dot and quotes both halves. Use QualifiedObjectName when name and owner
// are already separate, because there a dot inside the name stays part of it.
QString QuoteQualifiedName(const QString &qualifiedName, bool dropDbo)
{
    QString owner = ExtractOwnerName(qualifiedName, QStringLiteral("."));
    const QString name = ExtractObjectName(qualifiedName, QStringLiteral("."));
    if (dropDbo && owner.compare(u"dbo", Qt::CaseInsensitive) == 0)
        owner.clear();
    return owner.isEmpty() ? QuoteName(name) : QuoteName(owner) + u'.' + QuoteName(name);
}

// dropDbo leaves out the owner dbo in any letter case, so the name then relies on the default
// schema of whoever runs the statement.
QString QualifiedObjectName(const QString &name, const QString &owner, bool dropDbo)
{
    if (owner.isEmpty() || (dropDbo && owner.compare(u"dbo", Qt::CaseInsensitive) == 0))
        return QuoteName(name);
    return QuoteName(owner) + u'.' + QuoteName(name);
}

// Includes the trailing dot, so it can be put in front of a quoted name whether or not there is an
// owner.
QString OwnerPrefix(const QString &owner)
{
    return owner.isEmpty() ? QString() : QuoteName(owner) + u'.';
}

// Stops at the first empty part instead of skipping it, so a, empty, c gives just [a]. Skipping it
// would move c into the place of b and name something else.
QString QuoteThreePart(const QString &a, const QString &b, const QString &c)
{
    QStringList parts;
    for (const QString *p : {&a, &b, &c}) {
        if (p->isEmpty())
            break;
        parts << QuoteName(*p);
    }
    return parts.join(u'.');
}

// Only doubles the quotes inside; the caller supplies the enclosing ones, as NLiteral and
// ExecuteAsText do.
QString QuoteStringLiteral(const QString &text)
{
    return QString(text).replace(u'\'', QStringLiteral("''"));
}

// Masked looks for secrets in exactly this form, so a script that contains a secret must write it
// through this function for the mask to match.
QString NLiteral(const QString &text)
{
    return QStringLiteral("N'") + QuoteStringLiteral(text) + u'\'';
}

// ---- SQL text ----

int FindKeyword(const QString &text, const QString &word, bool wholeWord, bool ignoreCase)
{
    // Uses the default rules, so a keyword inside a string, a bracketed or double-quoted name or a
    // comment is not reported. The position is 1-based, 0 when not found.
    return FindWord(text, word, wholeWord, ignoreCase, TScanRules{}, false);
}

// Brackets and double quotes are scanned as plain text here because the name may stand inside
// them. They are also word delimiters, so Id in "SELECT [Id]" is found at position 9. Strings and
// comments are still skipped, and the comparison respects case.
int FindIdentifier(const QString &text, const QString &name)
{
    TScanRules rules;
    rules.DoubleQuote = false;
    rules.Bracket = false;
    return FindWord(text, name, true, false, rules, true);
}

// Returns the 1-based position of the parenthesis that closes the first one opened. In "(a(b)c) d"
// the depth goes 1, 2, 1, 0 and the answer is 7. A closing parenthesis that comes before any
// opening one takes the depth below zero and is returned as well. The result is 0 if the depth
// never gets back to zero.
int FindClosingParen(const QString &text)
{
    int depth = 0;
    const qsizetype at = Walk(text, TScanRules{}, [&](qsizetype i) {
        if (text.at(i) == u'(')
            ++depth;
        else if (text.at(i) == u')')
            return --depth <= 0;
        return false;
    });
    return at < 0 ? 0 : int(at + 1);
}

QString StripComments(const QString &text)
{
    TScanRules quotes;
    quotes.Comments = false;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype quoted = SkipOpened(text, i, quotes);
        if (quoted >= 0) {
            out += QStringView(text).mid(i, quoted - i);
            i = quoted;
            continue;
        }
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == u'-' && next == u'-') {
            const qsizetype lf = text.indexOf(u'\n', i + 2);
            if (lf < 0) {
                i = n;
                continue;
            }
            // Tells a comment that has the line to itself from one that follows code. "a", CR LF,
            // "--x", CR LF, "b" loses its middle line completely, while "a --x", CR LF, "b" keeps
            // the break, which still has to separate the two lines. A comment at the very start of
            // the text, or one behind indentation, keeps its break too.
            const bool startsLine = i > 0 && text.at(i - 1) == u'\n';
            if (startsLine)
                i = lf + 1;   // the whole line goes, its break too
            else
                i = lf > 0 && text.at(lf - 1) == u'\r' ? lf - 1 : lf;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Turns the text into a single line with single blanks, quoted parts included.
void NormalizeBlanks(QString &text)
{
    text.replace(MSCRLF, QStringLiteral(" "));
    for (QChar &c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    text = text.trimmed();
    // One pass only halves a run of blanks, since replacements do not overlap: four become two,
    // then one. Hence the loop.
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

// The caller keeps count across the calls, starting at 0 with an empty text. An item whose number
// is a multiple of perLine opens a new line: with perLine 3, items 1 and 2 share the first line
// and items 3, 4 and 5 the second. A perLine of 0 or less never wraps. The separator stays at the
// end of the old line.
void AppendWrapped(QString &text, const QString &item, int &count, int perLine,
                   const QString &indent, const QString &separator)
{
    ++count;
    if (text.isEmpty())
        text = indent + item;
    else if (perLine <= 0 || count % perLine != 0)
        text += separator + item;
    else
        text += separator + MSCRLF + indent + item;
}

// Only the last line that is not blank counts, and it must consist of GO alone in any letter case;
// "GO 5" does not qualify. In a text without a line break lastIndexOf gives -1, so mid starts at 0
// and tests the whole text.
bool EndsWithGO(const QString &text)
{
    const QString t = TrimRightBlanks(text);
    const qsizetype lf = t.lastIndexOf(u'\n');
    return t.mid(lf + 1).trimmed().compare(u"GO", Qt::CaseInsensitive) == 0;
}

// Can be applied repeatedly: a text that already ends in GO only loses its trailing blanks.
QString EnsureTrailingGO(const QString &text)
{
    const QString t = TrimRightBlanks(text);
    return EndsWithGO(t) ? t : t + MSCRLF + QStringLiteral("GO");
}

// Replaces the first CREATE outside comments and quotes, so a header comment that mentions the
// word is left alone. A definition without CREATE only gets trimmed and closed with GO.
QString CreateToAlter(const QString &definition)
{
    QString t = definition.trimmed();
    const int p = FindKeyword(t.toUpper(), QStringLiteral("CREATE"), true, false);
    if (p > 0)
        t = t.left(p - 1) + QStringLiteral("ALTER ") + t.mid(p - 1 + 7);
    return EnsureTrailingGO(t);
}

// Removes complete CR LF pairs only; a lone LF or a blank at the front ends the loop.
QString WithoutLeadingCRLF(QString text)
{
    while (text.startsWith(MSCRLF))
        text.remove(0, 2);
    return text;
}

// Removes blank lines, not indentation: start moves only past line feeds, so the first line with
// text keeps its leading blanks. With atEnd set, blank lines at the end go as well, while blanks
// behind the last text on its own line remain.
QString TrimBlankLines(const QString &text, bool atEnd)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && text.at(i).unicode() <= 32; ++i)
        if (text.at(i) == u'\n')
            start = i + 1;
    qsizetype end = text.size();
    if (atEnd) {
        qsizetype last = text.size();
        while (last > start && text.at(last - 1).unicode() <= 32)
            --last;
        // Nothing but blanks lies behind start, so no line is worth keeping.
        if (last == start)
            return QString();
        // Cuts at the first break after the last visible character. Without such a break, end
        // stays at the text size and trailing blanks survive.
        for (qsizetype i = last; i < text.size(); ++i)
            if (text.at(i) == u'\r' || text.at(i) == u'\n') {
                end = i;
                break;
            }
    }
    return text.mid(start, end - start);
}

// Compares position by position, so the same strings in a different order are not equal.
bool SameStringsIgnoreCase(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).compare(b.at(i), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// ---- catalog fragments ----

QString CommentJoin(int version, const QString &idExpr, const QString &minorIdExpr, int kind)
{
    // Both tables are indexed by kind, classOf for the 2005 catalog and typeOf for the older one.
    // A -1 means that no class or type condition is written; slot 0 holds it and also serves for
    // kinds out of range.
    static const int classOf[8] = {-1, 1, 1, 2, 2, 7, 6, 4};
    static const int typeOf[8] = {-1, 0, 4, 5, 5, 6, 1, 2};
    const int k = kind >= 0 && kind < 8 ? kind : 0;
    // Before 2000 there is no join, so a query for such a server must not select anything from the
    // alias p.
    if (!IsSQL2000OrLater(version))
        return QString();
    QString s;
    if (IsSQL2005OrLater(version)) {
        s = QStringLiteral(" LEFT OUTER JOIN sys.extended_properties p ON p.major_id = ") + idExpr;
        if (!minorIdExpr.isEmpty())
            s += QStringLiteral(" AND p.minor_id = ") + minorIdExpr;
        if (classOf[k] >= 0)
            s += QStringLiteral(" AND p.class = %1").arg(classOf[k]);
    } else {
        s = QStringLiteral(" LEFT OUTER JOIN sysproperties p ON p.id = ") + idExpr;
        if (!minorIdExpr.isEmpty())
            s += QStringLiteral(" AND p.smallid = ") + minorIdExpr;
        if (typeOf[k] >= 0)
            s += QStringLiteral(" AND p.type = %1").arg(typeOf[k]);
    }
    // The name test belongs to the ON clause. In a WHERE clause it would discard objects without a
    // description, which the outer join is there to keep.
    return s + QStringLiteral(" AND p.name = 'MS_Description'");
}

// The hint goes behind the alias in the table reference only; the ON condition needs the bare
// alias, hence two separate arguments. With alias s and object alias o the condition reads
// s.schema_id = o.schema_id from 2005 on and s.uid = o.uid before.
QString OwnerJoin(int version, const QString &alias, const QString &objectAlias,
                  const QString &hint)
{
    const QString aliasText = hint.isEmpty() ? alias : alias + u' ' + hint;
    const QString form =
        IsSQL2005OrLater(version)
            ? QStringLiteral(" JOIN sys.schemas %1 ON %2.schema_id = %3.schema_id")
            : QStringLiteral(" JOIN sysusers %1 ON %2.uid = %3.uid");
    return form.arg(aliasText, alias, objectAlias);
}

// Built like OwnerJoin, but the right side of the condition is inserted as given, so idExpr may be
// a column or any other expression that yields an object id.
QString ObjectJoin(int version, const QString &alias, const QString &idExpr, const QString &hint)
{
    const QString aliasText = hint.isEmpty() ? alias : alias + u' ' + hint;
    const QString form = IsSQL2005OrLater(version)
                             ? QStringLiteral(" JOIN sys.objects %1 ON %2.object_id = %3")
                             : QStringLiteral(" JOIN sysobjects %1 ON %2.id = %3");
    return form.arg(aliasText, alias, idExpr);
}

// ---- DDL clauses ----

QString IndexOptionsText(int version, TMSIndexOptions options, int fillFactor, int maxDop,
                         bool unique, bool isXML, bool isConstraint)
{
    // The result is empty or begins with a line break, so callers append it without a check. From
    // 2005 on, PAD_INDEX with a fill factor of 80 on a non-unique index, both lock flags set and
    // maxDop -1, gives WITH (PAD_INDEX = ON, FILLFACTOR = 80), with each option on its own line.
    QStringList list;
    if (options & msiopPadIndex)
        AddIndexOption(list, version, true, QStringLiteral("PAD_INDEX"), true);
    if (fillFactor > 0)
        AddIndexOption(list, version, true, QStringLiteral("FILLFACTOR = %1").arg(fillFactor),
                       false);
    // Passed on even when the flag is off: from 2005 on a unique index then states IGNORE_DUP_KEY
    // = OFF explicitly, while older syntax gets nothing.
    if (unique && !isXML)
        AddIndexOption(list, version, options & msiopIgnoreDupKey,
                       QStringLiteral("IGNORE_DUP_KEY"), true);
    // DROP_EXISTING belongs to CREATE INDEX and is not accepted when a constraint is added, so
    // constraints leave it out.
    if ((options & msiopDropExisting) && !isConstraint)
        AddIndexOption(list, version, true, QStringLiteral("DROP_EXISTING"), true);
    if (options & msiopStatisticsNoRecompute)
        AddIndexOption(list, version, true, QStringLiteral("STATISTICS_NORECOMPUTE"), true);
    if (IsSQL2000OrLater(version) && (options & msiopSortInTempDB) && !isConstraint)
        AddIndexOption(list, version, true, QStringLiteral("SORT_IN_TEMPDB"), true);
    if (IsSQL2005OrLater(version)) {
        if ((options & msiopOnline) && !isXML && !isConstraint)
            AddIndexOption(list, version, true, QStringLiteral("ONLINE"), true);
        // Row and page locks are allowed by default on the server, so these two are written only
        // when switched off. A caller that passes no option flags at all therefore forbids both.
        if (!(options & msiopRowLock))
            AddIndexOption(list, version, false, QStringLiteral("ALLOW_ROW_LOCKS"), true);
        if (!(options & msiopPageLock))
            AddIndexOption(list, version, false, QStringLiteral("ALLOW_PAGE_LOCKS"), true);
        // A negative maxDop means not specified. 0 is a real setting and is written.
        if (!isConstraint && maxDop >= 0)
            AddIndexOption(list, version, true, QStringLiteral("MAXDOP = %1").arg(maxDop),
                           false);
    }
    if (list.isEmpty())
        return QString();
    const QString body = list.join(QStringLiteral(",") + MSCRLF);
    // The option list is parenthesized from 2005 on and bare before that.
    if (IsSQL2005OrLater(version))
        return MSCRLF + QStringLiteral("WITH (") + MSCRLF + body + u')';
    return MSCRLF + QStringLiteral("WITH") + MSCRLF + body;
}

// Chooses among three statements: CREATE XML INDEX, CREATE INDEX, and ALTER TABLE ... ADD for
// primary keys and unique constraints. Column lists are inserted as they are, so the caller quotes
// them and adds any sort order.
QString BuildIndexSQL(int version, const TMSIndexSQLArgs &a)
{
    const QString options = IndexOptionsText(version, a.Options, a.FillFactor, a.MaxDop,
                                              a.Unique, a.IsXML, a.IsConstraint);
    if (a.IsXML) {
        QString kind, using_;
        // A named primary XML index makes this a secondary one, which refers to it in USING XML
        // INDEX; without that name the index itself is the primary one.
        if (!a.PrimaryXMLIndex.isEmpty()) {
            using_ = MSCRLF + QStringLiteral("USING XML INDEX %1 FOR %2")
                                 .arg(QuoteName(a.PrimaryXMLIndex),
                                      XMLIndexKindWord(a.SecondaryXMLType));
            kind = QStringLiteral(" XML");
        } else {
            kind = QStringLiteral(" PRIMARY XML");
        }
        // All values go into one arg call, which fills the places in a single pass. With chained
        // calls, a %1 inside an object name could be taken for a place marker.
        return QStringLiteral("CREATE%1 INDEX %2 ON %3.%4\r\n    (%5)%6\r\nGO")
            .arg(kind, QuoteName(a.IndexName), QuoteName(a.TableOwner), QuoteName(a.TableName),
                 a.Columns, using_ + options);
    }
    const QString table = QualifiedObjectName(a.TableName, a.TableOwner, false);
    // A primary key never takes this form and a non-unique index always does. A unique one does
    // only if it is not a constraint and has a name, because CREATE INDEX requires a name while
    // ADD UNIQUE lets the server choose one.
    const bool createForm =
        !a.Primary && (!a.Unique || (!a.IsConstraint && !a.IndexName.trimmed().isEmpty()));
    if (createForm) {
        QString tail;
        if (IsSQL2005OrLater(version) && !a.IncludedColumns.isEmpty())
            tail = MSCRLF + QStringLiteral("    INCLUDE (%1)").arg(a.IncludedColumns);
        // T-SQL fixes this order: INCLUDE, then WITH, then the file group.
        tail += options + FileGroupText(a.FileGroup, a.PartitionColumn);
        const QString kind = (a.Unique ? QStringLiteral(" UNIQUE") : QString())
                             + (a.Clustered ? QStringLiteral(" CLUSTERED")
                                            : QStringLiteral(" NONCLUSTERED"));
        return QStringLiteral("CREATE%1 INDEX %2 ON %3\r\n    (%4)%5\r\nGO")
            .arg(kind, QuoteName(a.IndexName), table, a.Columns, tail);
    }
    const QString clause =
        (a.Primary ? QStringLiteral("PRIMARY KEY%1 (%2)") : QStringLiteral("UNIQUE%1 (%2)"))
            .arg(a.Clustered ? QStringLiteral(" CLUSTERED") : QStringLiteral(" NONCLUSTERED"),
                 a.Columns);
    // Without a name the CONSTRAINT part is left out and the server generates one.
    QString add = a.IndexName.trimmed().isEmpty()
                      ? QStringLiteral("ADD ") + clause
                      : QStringLiteral("ADD CONSTRAINT %1 ").arg(QuoteName(a.IndexName)) + MSCRLF
                            + QStringLiteral("    ") + clause;
    // For older servers the prepared options are not used, since a constraint there takes only a
    // fill factor; 0 means none was set.
    if (IsSQL2005OrLater(version))
        add += options;
    else if (a.FillFactor != 0)
        add += MSCRLF + QStringLiteral("    WITH FILLFACTOR = %1").arg(a.FillFactor);
    add += FileGroupText(a.FileGroup, a.PartitionColumn);
    return QStringLiteral("ALTER TABLE %1\r\n    %2\r\nGO").arg(table, add);
}

// Gives the operand of EXECUTE AS. A user name is a string literal there, not a bracketed
// identifier, so its quotes are doubled. userName is ignored for the other contexts.
QString ExecuteAsText(TMSExecContext context, const QString &userName)
{
    switch (context) {
    case msecCaller: return QStringLiteral("CALLER");
    case msecSelf: return QStringLiteral("SELF");
    case msecOwner: return QStringLiteral("OWNER");
    case msecUser: return u'\'' + QuoteStringLiteral(userName) + u'\'';
    }
    return QString();
}

// The words come out in a fixed order whatever way the bits were combined, so equal event sets
// give equal text. No known bit gives an empty text.
QString TriggerEventsText(unsigned events)
{
    QStringList words;
    if (events & msteInsert)
        words << QStringLiteral("INSERT");
    if (events & msteUpdate)
        words << QStringLiteral("UPDATE");
    if (events & msteDelete)
        words << QStringLiteral("DELETE");
    return words.join(QStringLiteral(", "));
}

// Any value besides the three listed ones reads as SET DEFAULT, so a newly added action needs its
// own case.
QString FKActionWord(TMSFKAction action)
{
    switch (action) {
    case msfkaNo: return QStringLiteral("NO ACTION");
    case msfkaCascade: return QStringLiteral("CASCADE");
    case msfkaSetNull: return QStringLiteral("SET NULL");
    default: return QStringLiteral("SET DEFAULT");
    }
}

// The word that follows FOR in the CREATE statement BuildIndexSQL writes for a secondary XML
// index. A value outside the enum gives an empty text.
QString XMLIndexKindWord(TMSSecondaryXMLIndexType type)
{
    switch (type) {
    case sxtValue: return QStringLiteral("VALUE");
    case sxtPath: return QStringLiteral("PATH");
    case sxtProperty: return QStringLiteral("PROPERTY");
    }
    return QString();
}

QString AssemblyPermissionWord(TMSAssemblyPermission permission)
{
    switch (permission) {
    case msapSafe: return QStringLiteral("SAFE");
    case msapExternalAccess: return QStringLiteral("EXTERNAL_ACCESS");
    case msapUnsafe: return QStringLiteral("UNSAFE");
    }
    return QString();
}

// Needs a table owner, because the owner and the dot are always written. The condition is inserted
// without its outer parentheses, which are added here.
QString AddCheckSQL(const QString &constraintName, const QString &tableOwner,
                    const QString &tableName, const QString &condition, bool notForReplication,
                    bool withCheck, bool disabled)
{
    const QString table = QuoteName(tableOwner) + u'.' + QuoteName(tableName);
    // WITH NOCHECK adds the constraint without testing the rows already in the table.
    QString clause = withCheck ? QString() : QStringLiteral("WITH NOCHECK ");
    clause += QStringLiteral("ADD ");
    if (!constraintName.isEmpty())
        clause += QStringLiteral("CONSTRAINT %1 ").arg(QuoteName(constraintName));
    clause += QStringLiteral("CHECK%1 (%2)")
                  .arg(notForReplication ? QStringLiteral(" NOT FOR REPLICATION") : QString(),
                       condition);
    QString s = QStringLiteral("ALTER TABLE %1\r\n%2\r\nGO").arg(table, clause);
    // A constraint cannot be added in a disabled state, so a second batch switches it off
    // afterwards. That batch addresses it by name, so constraintName must be given when disabled
    // is set.
    if (disabled)
        s += MSCRLF + MSCRLF
             + QStringLiteral("ALTER TABLE %1\r\nNOCHECK CONSTRAINT %2\r\nGO")
                   .arg(table, QuoteName(constraintName));
    return s;
}

// Produces only the clause, without ALTER TABLE, so it also fits into a CREATE TABLE. The column
// lists are inserted as given and must already be quoted. With refColumns empty no list is written
// and the server takes the primary key of the referenced table.
QString ForeignKeyClause(const QString &constraintName, const QString &columns,
                         const QString &refTable, const QString &refOwner,
                         const QString &refColumns, bool withActions, bool notForReplication,
                         TMSFKAction deleteAction, TMSFKAction updateAction)
{
    QString s;
    if (!constraintName.isEmpty())
        s = QStringLiteral("CONSTRAINT %1 ").arg(QuoteName(constraintName));
    QString actions;
    if (withActions)
        actions = MSCRLF + QStringLiteral("    ON UPDATE ") + FKActionWord(updateAction) + MSCRLF
                  + QStringLiteral("    ON DELETE ") + FKActionWord(deleteAction);
    if (notForReplication)
        actions += MSCRLF + QStringLiteral("    NOT FOR REPLICATION");
    const QString table = refOwner.isEmpty() ? QuoteName(refTable)
                                             : QuoteName(refOwner) + u'.' + QuoteName(refTable);
    s += QStringLiteral("FOREIGN KEY (%1) \r\n    REFERENCES %2 %3 %4")
             .arg(columns, table,
                  refColumns.isEmpty() ? QString() : u'(' + refColumns + u')', actions);
    return s;
}

// ---- code tables ----

namespace {

// Leaves index untouched when the code is not found, so callers must look at the result first.
bool IndexOfCode(const int *codes, int count, int code, int &index)
{
    for (int i = 0; i < count; ++i)
        if (codes[i] == code) {
            index = i;
            return true;
        }
    return false;
}

} // namespace

// The position of a code is the index into StatementPermissionNames, so the two lists have to
// change together.
bool StatementPermissionFromAction(int action, int &index)
{
    static const int codes[] = {203, 233, 178, 222, 236, 198, 207, 228, 235};
    return IndexOfCode(codes, 9, action, index);
}

// Covers the first six entries of ObjectPermissionNames; the later ones have no action code here
// and are reached only through ObjectPermissionFromType. For example, 26 gives index 3,
// "REFERENCES".
bool ObjectPermissionFromAction(int action, int &index)
{
    static const int codes[] = {193, 195, 196, 26, 197, 224};
    return IndexOfCode(codes, 6, action, index);
}

// Reads the two-letter codes of the 2005 catalog, in the order of ObjectPermissionNames: "UP"
// gives index 4, "UPDATE".
bool ObjectPermissionFromType(const QString &code, int &index)
{
    static const char *const codes[] = {"SL", "IN", "DL", "RF", "UP", "EX", "CL",
                                        "TO", "AL", "VW", "RC", "IM", "CO", "SN"};
    for (int i = 0; i < 14; ++i)
        if (code.compare(QLatin1String(codes[i]), Qt::CaseInsensitive) == 0) {
            index = i;
            return true;
        }
    return false;
}

// Maps the numeric protect type to the permission states 0 to 3. An unknown number silently counts
// as 0, whereas ProtectStateFromChar reports an unknown code by answering false.
int ProtectStateFromType(int protectType)
{
    switch (protectType) {
    case 204: return 3;
    case 205: return 2;
    case 206: return 1;
    default: return 0;
    }
}

bool ProtectStateFromChar(const QString &code, int &state)
{
    // The position is the state itself: R is 0, D is 1, G is 2 and W is 3.
    static const char *const codes[] = {"R", "D", "G", "W"};
    for (int i = 0; i < 4; ++i)
        if (code.compare(QLatin1String(codes[i]), Qt::CaseInsensitive) == 0) {
            state = i;
            return true;
        }
    return false;
}

TMSUserType UserKindFromChar(const QString &code)
{
    // Only the first character counts and its case matters. An empty code becomes 0 and, like any
    // letter not listed, falls to msutSSUser.
    switch (code.isEmpty() ? 0 : code.at(0).unicode()) {
    case 'A': return msutAppRole;
    case 'C': return msutCertificate;
    case 'G': return msutNTGroup;
    case 'K': return msutAssymKey;
    case 'R': return msutSqlRole;
    case 'U': return msutNTUser;
    default: return msutSSUser;
    }
}

// Translates a catalog class number into an index of the word list in SecurableKindWord: class 3
// gives 15, "SCHEMA". Class 4 gives 22, which lies beyond that list and has no word. Unknown
// classes give 0, whose word is empty.
int SecurableKindFromClass(int classCode)
{
    switch (classCode) {
    case 0: return 6;
    case 1: return 11;
    case 3: return 15;
    case 4: return 22;
    case 5: return 2;
    case 6: return 19;
    case 10: return 21;
    case 15: return 10;
    case 16: return 5;
    case 17: return 17;
    case 18: return 12;
    case 19: return 14;
    case 23: return 8;
    case 24: return 18;
    case 25: return 4;
    case 26: return 3;
    default: return 0;
    }
}

QString SecurableKindWord(int kind)
{
    static const char *const words[] = {
        "", "APPLICATION ROLE", "ASSEMBLY", "ASYMMETRIC KEY", "CERTIFICATE", "CONTRACT",
        "DATABASE", "ENDPOINT", "FULLTEXT CATALOG", "LOGIN", "MESSAGE TYPE", "OBJECT",
        "REMOTE SERVICE BINDING", "ROLE", "ROUTE", "SCHEMA", "SERVER", "SERVICE",
        "SYMMETRIC KEY", "TYPE", "USER", "XML SCHEMA COLLECTION"};
    // Brings any int into 0..127, as % keeps the sign of a negative operand: -1 becomes 127.
    // Together with the test against 21 this keeps the array index within bounds.
    const int k = ((kind % 128) + 128) % 128;
    return k <= 21 ? QLatin1String(words[k]) : QString();
}

// Bit i stands for ObjectPermissionNames[i], so the mask 17 (bits 0 and 4) gives "SELECT, UPDATE".
QString PermissionListText(unsigned permissions)
{
    QStringList words;
    for (int i = 0; i < 14; ++i)
        if (permissions & (1u << i))
            words << QLatin1String(ObjectPermissionNames[i]);
    return words.join(QStringLiteral(", "));
}

// ---- connection strings and server facts ----

void SetConnectionStringValue(QString &connectionString, const QString &key,
                              const QString &value)
{
    // The string is parsed, changed and written out again, so the whole text is regenerated, not
    // only the part that belongs to key.
    TODBCConnectionString s = TODBCConnectionString::Parse(connectionString);
    s.Set(key, value);
    connectionString = s.ToString();
}

QString GetConnectionStringValue(const QString &connectionString, const QString &key)
{
    return TODBCConnectionString::Parse(connectionString).Value(key);
}

// The aliases usr, lgn and host exist for every version, but instance only from 2000 on, where
// SERVERPROPERTY became available. A reader of the row must not expect that column on older
// servers.
QString ConnectionFactsSQL(int version)
{
    QString s = QStringLiteral("SELECT USER AS usr, SYSTEM_USER AS lgn");
    if (IsSQL2000OrLater(version))
        s += QStringLiteral(", SERVERPROPERTY('MachineName') AS host, "
                            "SERVERPROPERTY('InstanceName') AS instance");
    else
        s += QStringLiteral(", HOST_NAME() AS host");
    return s;
}

// Takes the first blank-delimited word after the first dash: "Server - 1.2.3 (X)" gives "1.2.3".
// Without a dash it takes the word that contains the first dot. If there is neither, or no blank
// before that dot, the result is empty.
QString VersionFromFullText(const QString &fullVersion)
{
    QString v;
    const qsizetype dash = fullVersion.indexOf(u'-');
    if (dash >= 0) {
        // Trimming matters because a blank usually follows the dash, and the cut at the first
        // blank below would then return nothing.
        v = fullVersion.mid(dash + 1).trimmed();
    } else {
        const qsizetype dot = fullVersion.indexOf(u'.');
        if (dot >= 0) {
            const qsizetype blank = fullVersion.lastIndexOf(u' ', dot);
            if (blank >= 0)
                v = fullVersion.mid(blank + 1);
        }
    }
    const qsizetype blank = v.indexOf(u' ');
    return blank >= 0 ? v.left(blank) : v;
}

// ---- change scripts ----

namespace {

/// The transaction control of the connection a change script runs on.
struct TScriptTransaction
{
    // These callbacks hide which connection class is in use, so RunChangeScript has one course for
    // both overloads. All four must be set, as they are called without a test.
    std::function<bool()> IsOpen;   ///< a transaction is open already
    std::function<void()> Begin, Commit, Rollback;
};

/// \a text with each secret's literal N'...' shown as N'***'.
QString Masked(QString text, const QStringList &secrets)
{
    // An empty secret is skipped, because its literal N'' would match every empty string in the
    // script.
    for (const QString &secret : secrets)
        if (!secret.isEmpty())
            text.replace(NLiteral(secret), QStringLiteral("N'***'"));
    return text;
}

/// Passes the error being handled on; as an EBatchSqlError with the secrets masked when its
/// message holds one.
[[noreturn]] void RethrowMasked(const Exception &e, const QStringList &secrets)
{
    // Must be called from within a catch block, since the bare throw passes on the exception in
    // flight. That keeps its original type when there is nothing to mask. A masked copy carries
    // over the SQL state and native error if the original was a database error.
    const QString message = Masked(e.Message(), secrets);
    if (message == e.Message())
        throw;
    const auto *db = dynamic_cast<const EDatabaseError *>(&e);
    throw EBatchSqlError(message, db ? db->SqlState() : QString(), db ? db->NativeError() : 0);
}

// Runs a script in one of two ways. With inTransaction it runs as a unit, and the user's answer
// decides between commit and rollback. Otherwise the statements take effect one by one, and an
// error message lists those that can no longer be undone. The prefix is put in front of the script
// only in the first way.
void RunChangeScript(TZADOBatchSql &runner, const TScriptTransaction &transaction,
                     const QString &script, const QString &prefix, bool inTransaction,
                     const TMSConfirmHandler &confirm, const QStringList &secrets)
{
    if (script.trimmed().isEmpty())
        return;
    if (transaction.IsOpen())
        throw EBatchSqlError(QStringLiteral(
            "A transaction is open on the connection; a change script does not commit a "
            "transaction it did not start."));
    // A failing rollback is swallowed, since it would otherwise replace the error, or the missing
    // confirmation, that the caller has to learn about.
    auto rollback = [&transaction] {
        try {
            transaction.Rollback();
        } catch (const Exception &) {
            // The error that led here is the one to report.
        }
    };
    if (inTransaction) {
        transaction.Begin();
        try {
            runner.Sql = QStringList{prefix + script};
            runner.ExecSQL();
        } catch (const Exception &e) {
            rollback();
            RethrowMasked(e, secrets);
        } catch (...) {
            rollback();
            throw;
        }
        // The question comes after the script has run without error and while its transaction is
        // still open. It shows the script without the prefix and with the secrets masked. Without
        // a handler the answer counts as no.
        const bool yes = confirm && confirm(QStringLiteral("Commit transaction?") + MSCRLF + MSCRLF
                                            + Masked(script, secrets));
        if (!yes) {
            // Declining is reported as an exception, so a caller cannot mistake a normal return
            // for an applied change.
            rollback();
            throw ETransactionRollback(QStringLiteral(
                "The transaction was rolled back: its commit was not confirmed."));
        }
        transaction.Commit();
        return;
    }
    // current is the statement being run, and executed collects those before it, separated by
    // blank lines.
    QString executed, current;
    // The caller's handler is kept and put back on every way out. The replacement refers to local
    // variables of this call and must not stay in the runner after it.
    auto saved = runner.OnBeforeStatementExec;
    runner.OnBeforeStatementExec = [&](TZADOBatchSql *r, const QString &sql, bool &skip,
                                       qint64 &res) {
        // The start of the next statement shows that the previous one is through, so only now does
        // it move to the executed list. The failing statement thus never lands there.
        if (!current.isEmpty())
            executed += (executed.isEmpty() ? QString() : MSCRLF + MSCRLF) + current;
        current = sql;
        // The earlier handler still gets each statement and can set skip or res as before.
        if (saved)
            saved(r, sql, skip, res);
    };
    try {
        runner.Sql = QStringList{script};
        runner.ExecSQL();
    } catch (const Exception &e) {
        runner.OnBeforeStatementExec = saved;
        current = StripCRLF(current);
        executed = StripCRLF(executed);
        // The error came before any statement was started, so there is nothing to quote and it is
        // passed on as it is, apart from masking.
        if (current.isEmpty())
            RethrowMasked(e, secrets);
        // The failing statement comes first, then the server's message, then the finished
        // statements. If the third of three fails, the text shows 3, the error, then 1 and 2.
        QString message = current + MSCRLF + MSCRLF + e.Message();
        if (!executed.isEmpty())
            message += QStringLiteral("\r\n\r\nThe following SQL statements have been executed "
                                      "and cannot be canceled:\r\n\r\n")
                       + executed;
        const auto *db = dynamic_cast<const EDatabaseError *>(&e);
        // Masking is applied to the assembled message, because the quoted statements can contain
        // the secrets just as the server's text can.
        throw EBatchSqlError(Masked(message, secrets), db ? db->SqlState() : QString(),
                             db ? db->NativeError() : 0);
    } catch (...) {
        runner.OnBeforeStatementExec = saved;
        throw;
    }
    runner.OnBeforeStatementExec = saved;
}

} // namespace

void ExecuteChangeScript(TZADOBatchSql &runner, const QString &script, const QString &prefix,
                         bool inTransaction, const TMSConfirmHandler &confirm,
                         const QStringList &secrets)
{
    // Tested before the connection, so an empty script is accepted even by a runner that has none.
    if (script.trimmed().isEmpty())
        return;
    TODBCConnection *connection = runner.GetConnection();
    if (!connection)
        throw EBatchSqlError(QStringLiteral("Connection component not defined."));
    TScriptTransaction transaction;
    // ODBC has no call to begin a transaction; turning autocommit off starts one with the next
    // statement. Autocommit being off on a live connection is therefore taken as an open
    // transaction.
    transaction.IsOpen = [connection] {
        return connection->Connected() && !connection->AutoCommit();
    };
    transaction.Begin = [connection] { connection->SetAutoCommit(false); };
    // Ends the transaction first and then goes back to autocommit, so that IsOpen answers false
    // for the next script.
    transaction.Commit = [connection] {
        connection->EndTransaction(true);
        connection->SetAutoCommit(true);
    };
    // Autocommit is restored even if the rollback fails; otherwise the connection would look as if
    // a transaction were still open, and later scripts would be refused.
    transaction.Rollback = [connection] {
        try {
            connection->EndTransaction(false);
        } catch (const Exception &) {
            connection->SetAutoCommit(true);
            throw;
        }
        connection->SetAutoCommit(true);
    };
    RunChangeScript(runner, transaction, script, prefix, inTransaction, confirm, secrets);
}

void ExecuteChangeScript(TMSConnection &connection, int timeout, const QString &script,
                         const QString &prefix, bool inTransaction,
                         const TMSConfirmHandler &confirm, const QStringList &secrets)
{
    // This runner has no ODBC connection of its own: the executor hands each statement to the
    // given connection with the caller's timeout. The lambda holds a reference to that connection,
    // which is fine because the runner ends with this call.
    TZADOBatchSql runner;
    runner.Executor = [&connection, timeout](const QString &statement) {
        return connection.Execute(statement, timeout);
    };
    TScriptTransaction transaction;
    transaction.IsOpen = [&connection] { return connection.InTransaction(); };
    transaction.Begin = [&connection] { connection.StartTransaction(); };
    transaction.Commit = [&connection] { connection.Commit(); };
    transaction.Rollback = [&connection] { connection.Rollback(); };
    RunChangeScript(runner, transaction, script, prefix, inTransaction, confirm, secrets);
}

} // namespace Meta
