#pragma once

// SQL highlighting for the SQL editor. TSQLHighlighter colours keywords, strings, numbers,
// comments and parameters of one SQL dialect; it reads each line as tokens, which the editor
// also uses to find the word under the mouse. TSQLSyn adds a list of names (Links) shown as
// links: a name is looked up the way its dialect compares names (NormalizeSQLName), dotted
// names as a whole in the dialects that qualify names.

#include <QList>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

/// How names are quoted and compared by an SQL dialect.
enum TSQLDialect {
    sqlStandard, sqlInterbase6, sqlInterbase65, sqlInterbase7, sqlInterbase71, sqlInterbase75,
    sqlFirebird1, sqlFirebird15, sqlFirebird2, sqlMSSQL7, sqlMySQL, sqlMySQL5, sqlOracle,
    sqlSybase, sqlIngres, sqlMSSQL2K, sqlPostgreSQL, sqlDB2, sqlDBISAM
};

/// True for the dialects whose names are qualified with "." and looked up as one name
/// (SQL Server 7 and 2000, Oracle, PostgreSQL, DB2).
bool QualifiesNames(TSQLDialect dialect);

/// The name as the dialect sees it: quoted parts lose their quotes (a doubled quote inside
/// made single) and keep their case unless \a caseFlag is 0 (then upper case); unquoted parts
/// are upper-cased (lower-cased with \a caseFlag 2). Dotted names are split for the dialects
/// that qualify names, unless \a singleToken. \a quoted tells whether a quoted part was seen.
/// Dialects without name quoting here (standard, MySQL 5, Sybase, Ingres, DB2, DBISAM, and
/// InterBase or Firebird with language dialect 1) return the text unchanged.
QString NormalizeSQLName(const QString &text, TSQLDialect dialect, int langDialect,
                         bool singleToken, int caseFlag, bool *quoted = nullptr);

enum TSQLTokenKind {
    stkSpace, stkIdentifier, stkDelimited, stkKeyword, stkString, stkNumber, stkComment,
    stkParameter, stkSymbol
};

/// One token of a line: its place in the line (0-based, UTF-16 units) and its text.
struct TSQLToken
{
    int Start = 0;
    int Length = 0;
    TSQLTokenKind Kind = stkSpace;
    QString Text;
    int End() const { return Start + Length; }
};

class TSQLHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    /// Highlights \a parent when it is a document; else see setDocument.
    explicit TSQLHighlighter(QObject *parent = nullptr);

    TSQLDialect SQLDialect() const { return m_dialect; }
    void SetSQLDialect(TSQLDialect dialect);
    int SQLLangDialect() const { return m_langDialect; }
    void SetSQLLangDialect(int value) { m_langDialect = value; }

    /// The tokens of \a line in \a dialect, blanks included, so that they cover the line.
    /// \a inComment: the line starts inside a block comment; \a endsInComment (optional) tells
    /// whether it ends inside one. Symbols are one character each. Delimited identifiers are
    /// "..." (`...` for MySQL, whose "..." are strings) and [...] for SQL Server and Sybase.
    static QList<TSQLToken> ScanLine(const QString &line, TSQLDialect dialect,
                                     bool inComment = false, bool *endsInComment = nullptr);

protected:
    void highlightBlock(const QString &text) override;
    /// Called before each line is read.
    virtual void ResetRange() {}
    /// The format of one token.
    virtual QTextCharFormat TokenAttribute(const TSQLToken &token);
    QTextCharFormat IdentifierAttri() const { return {}; }

private:
    TSQLDialect m_dialect = sqlStandard;
    int m_langDialect = 0;
    QTextCharFormat m_keyword;
    QTextCharFormat m_string;
    QTextCharFormat m_number;
    QTextCharFormat m_comment;
    QTextCharFormat m_parameter;
};

/// The highlighter that also shows the names of Links as links.
class TSQLSyn : public TSQLHighlighter
{
    Q_OBJECT
public:
    explicit TSQLSyn(QObject *parent = nullptr);

    /// The names shown as links. Kept sorted for the lookup (upper case unless case-sensitive)
    /// once a lookup needs them.
    const QStringList &Links() const { return m_links; }
    void SetLinks(const QStringList &links);
    /// The look of link tokens (blue, underlined).
    QTextCharFormat LinkAttri;
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool value);
    /// Tried before a name without "." that is no link by itself ("qualifier.name").
    QString DefaultQualifier;

    /// True when \a name (compared in upper case unless case-sensitive) is in Links, itself
    /// or qualified with the default qualifier.
    bool IsLink(const QString &name) const;
    /// NormalizeSQLName of one token in the highlighter's dialect and case rule.
    virtual QString NormalizeName(const QString &text, bool *quoted) const;

protected:
    void ResetRange() override;
    QTextCharFormat TokenAttribute(const TSQLToken &token) override;

private:
    void PrepareLinks() const;

    mutable QStringList m_links;
    mutable bool m_linksChanged = true;
    bool m_caseSensitive = false;
    /// The two normalised tokens seen last on the line, for dotted names.
    QString m_lastToken;
    QString m_tokenBefore;
};
