#pragma once

#include "core/system/Persistent.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>

/// SQL tokenizer: cuts SQL text into words, identifiers, quoted tokens, symbols and comments
/// for code that must find words in a statement without parsing it (count queries, name
/// rewriting in object definitions, field lists).
///
/// Every token carries the blank characters (codes 0 to 32) that stood directly before it,
/// so concatenating Blanks + Text of every token up to and including the end token gives the
/// input back exactly. Malformed SQL is never reported: an unterminated quote or comment runs
/// to the end of the text.
///
/// Ownership and threads: a tokenizer is a QObject for one job, used by one thread at a time;
/// the caller (or its QObject owner) frees it. Throws only EAbort, and only when AbortAtEnd is
/// set and the end of the text is read.

enum TTokenKind : std::uint16_t {
    tokWord = 0x01,        ///< neither keyword nor identifier (1E+5, words with ' @ : ...)
    tokIdentifier = 0x02,  ///< identifier characters only, or a quoted identifier
    tokString = 0x04,      ///< a quoted string literal
    tokSymbol = 0x08,      ///< a symbol character or a dialect operator
    tokComment = 0x10,     ///< a comment including its markers
    tokEnd = 0x20,         ///< the end of the text
    tokBlank = 0x40,       ///< reserved: blanks are attached to the next token, never a token
    tokQuoted = 0x80,      ///< any quoted token
    tokKeyword = 0x100,    ///< a word in the dialect's keyword list
};
Q_DECLARE_FLAGS(TTokenKinds, TTokenKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTokenKinds)

/// One token. Position and Column count from 1 in UTF-16 code units (a character outside the
/// basic plane counts twice); Position indexes the source QString. Lines start after every LF.
class TToken : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString Blanks READ Blanks WRITE SetBlanks)
    Q_PROPERTY(int Column READ Column WRITE SetColumn)
    Q_PROPERTY(int Line READ Line WRITE SetLine)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Kinds READ KindsValue WRITE SetKindsValue)
public:
    explicit TToken(QObject *parent = nullptr);
    ~TToken() override;

    void Assign(const TPersistent *source) override;
    /// Kinds {word}, both texts empty, Line 1, Column and Position 0.
    void Reset();

    const QString &Text() const { return m_text; }
    void SetText(const QString &text) { m_text = text; }
    const QString &Blanks() const { return m_blanks; }
    void SetBlanks(const QString &blanks) { m_blanks = blanks; }
    int Column() const { return m_column; }
    void SetColumn(int column) { m_column = column; }
    int Line() const { return m_line; }
    void SetLine(int line) { m_line = line; }
    int Position() const { return m_position; }
    void SetPosition(int position) { m_position = position; }
    TTokenKinds Kinds() const { return m_kinds; }
    void SetKinds(TTokenKinds kinds) { m_kinds = kinds; }
    bool HasKind(TTokenKind kind) const { return m_kinds.testFlag(kind); }

private:
    int KindsValue() const { return int(m_kinds.toInt()); }
    void SetKindsValue(int value) { m_kinds = TTokenKinds::fromInt(value); }

    QString m_text;
    QString m_blanks;
    int m_column = 0;
    int m_line = 1;
    int m_position = 0;
    TTokenKinds m_kinds = tokWord;
};

/// Kinds of a quote: bit 1 identifier quote, bit 2 string quote.
enum TQuoteKind : std::uint8_t { qkIdentifier = 1, qkString = 2 };

struct TIdentifierQuote
{
    QChar OpenQuote;
    QChar CloseQuote;
    /// A doubled closing quote inside the token does not end it.
    bool Doubling = true;
    std::uint8_t QuoteKinds = qkIdentifier;
    /// Distinct open and close quotes: an open quote inside the token opens a nested level.
    bool Nesting = true;
};
using TIdentifierQuotes = QList<TIdentifierQuote>;

struct TCommentString
{
    QString StartText;
    QString EndText;
};
using TCommentStrings = QList<TCommentString>;

struct TOperator
{
    QString OperatorText;
};
using TOperators = QList<TOperator>;

/// A set of ASCII characters; characters above 127 are never members.
class TCharSet
{
public:
    constexpr TCharSet() = default;
    void Add(QChar c);
    void Remove(QChar c);
    void AddRange(char16_t first, char16_t last);
    bool Contains(QChar c) const
    {
        const char16_t u = c.unicode();
        return u < 128 && (m_bits[u >> 6] >> (u & 63)) & 1U;
    }

private:
    std::array<std::uint64_t, 2> m_bits{};
};

/// The scanning machine; dialect subclasses fill in quotes, comments, operators, keywords.
class TTokenizer : public QObject
{
    Q_OBJECT
public:
    explicit TTokenizer(QObject *owner = nullptr);
    ~TTokenizer() override;

    /// Dialect number: 0 generic, 1 MySQL, 2 PostgreSQL, 3 SQL Server, 4 InterBase, 5 DB2,
    /// 6 Oracle.
    virtual int Dialect() const = 0;
    virtual bool IsKeyword(QStringView word) const;
    virtual bool IsIdentifier(QStringView word) const;
    virtual bool IsIdentChar(QChar c) const;

    /// Resets, stores the text and reads the first token.
    void SetText(const QString &text);
    const QString &Text() const { return m_text; }

    /// Reads the next token; with SkipBlanks, comments are skipped too. With AbortAtEnd,
    /// reading the end token raises EAbort.
    const TToken *NextToken();
    /// The token NextToken would return next; the current token and position stay.
    const TToken *PeekToken();
    const TToken *Token() const { return m_token; }
    bool IsEndOfText() const { return m_token->HasKind(tokEnd); }

    bool SkipBlanks() const { return m_skipBlanks; }
    void SetSkipBlanks(bool value) { m_skipBlanks = value; }
    bool AbortAtEnd() const { return m_abortAtEnd; }
    void SetAbortAtEnd(bool value) { m_abortAtEnd = value; }

    /// Loads the keyword list from comma-separated text (blanks around words ignored).
    void SetKeywords(const QString &commaText);
    const QStringList &Keywords() const { return m_keywords; }

    const TIdentifierQuotes &Quotes() const { return m_quotes; }
    const TCommentStrings &CommentStrings() const { return m_comments; }
    const TOperators &Operators() const { return m_operators; }
    const TCharSet &BlankChars() const { return m_blankChars; }
    const TCharSet &SymbolChars() const { return m_symbolChars; }

    /// Case-insensitive equality used for operators and by callers.
    static bool SameTextNoCase(QStringView a, QStringView b);

protected:
    /// Fills quotes, comment markers, operators, keywords and character sets. The base sets
    /// the blank and symbol characters; each dialect's constructor runs its own override
    /// again, and an override clears the collections before filling them.
    virtual void SetupDialect();
    /// Sets an already sorted keyword list (shared, not copied).
    void SetSortedKeywords(const QStringList &sorted) { m_keywords = sorted; }
    void SetFlags(bool skipBlanks, bool abortAtEnd);
    /// Empties quotes, comment markers, operators and keywords.
    void ClearDialect();

    TIdentifierQuotes m_quotes;
    TCommentStrings m_comments;
    TOperators m_operators;
    TCharSet m_blankChars;
    TCharSet m_symbolChars;
    /// How a backslash inside a string literal reads: Legacy lets only \' stand inside a
    /// '-quoted string; Escape takes the next character with it (so '\\' ends at its second
    /// quote); None is a plain character.
    enum class BackslashEscapes : std::uint8_t { Legacy, Escape, None };
    BackslashEscapes m_backslashEscapes = BackslashEscapes::Legacy;

private:
    struct State
    {
        qsizetype Pos = 0;   // index of the current character, from 0
        int Line = 1;
        int Column = 1;
    };

    void Reset();
    void ReadToken();
    QChar At(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : QChar(); }
    void MoveTo(qsizetype end);
    qsizetype ScanWord(qsizetype start, const TIdentifierQuote **quote, int *counter) const;
    /// \a escapeString: a backslash takes the next character along, whatever the dialect.
    qsizetype ScanQuoted(qsizetype from, const TIdentifierQuote &quote, int counter,
                         bool escapeString = false) const;
    /// The end of a PostgreSQL dollar-quoted string that starts at \a start, or 0.
    qsizetype ScanDollarQuoted(qsizetype start) const;
    /// The length of a PostgreSQL string prefix (E, B, X: 1; U&: 2) before a quote at \a p.
    qsizetype PgStringPrefix(qsizetype p) const;
    qsizetype ScanComment(qsizetype start, const TCommentString &comment) const;
    qsizetype ScanLineCommentToCrOrLf(qsizetype start) const;
    qsizetype ScanNestedBlockComment(qsizetype start, const TCommentString &comment) const;
    const TIdentifierQuote *QuoteOpenedBy(QChar c) const;
    const TCommentString *CommentAt(qsizetype pos) const;
    const TOperator *OperatorAt(qsizetype pos) const;

    QString m_text;
    QStringList m_keywords;   // sorted without regard to case
    TCharSet m_markerStarts;  // first characters of comment markers and operators
    bool m_nonAsciiMarker = false;
    State m_state;
    TToken *m_token;
    TToken *m_lookAhead;
    bool m_skipBlanks = false;
    bool m_abortAtEnd = false;
};

// ---- dialects ------------------------------------------------------------------------------

/// Generic SQL: double-quoted identifiers, no keywords.
class TSQLTokenizer : public TTokenizer
{
    Q_OBJECT
public:
    explicit TSQLTokenizer(QObject *owner = nullptr) : TTokenizer(owner) { SetupDialect(); }
    TSQLTokenizer(bool skipBlanks, bool abortAtEnd, QObject *owner = nullptr)
        : TSQLTokenizer(owner)
    {
        SetFlags(skipBlanks, abortAtEnd);
    }
    int Dialect() const override { return 0; }

protected:
    void SetupDialect() override;
};

/// MySQL: back-quoted identifiers, "#" comments; a quote ends a word.
class TMySQLTokenizer : public TTokenizer
{
    Q_OBJECT
public:
    explicit TMySQLTokenizer(QObject *owner = nullptr) : TTokenizer(owner) { SetupDialect(); }
    TMySQLTokenizer(bool skipBlanks, bool abortAtEnd, QObject *owner = nullptr)
        : TMySQLTokenizer(owner)
    {
        SetFlags(skipBlanks, abortAtEnd);
    }
    int Dialect() const override { return 1; }
    /// Whether a backslash escapes the next character in strings (the server's default);
    /// false for texts of a session in NO_BACKSLASH_ESCAPES mode.
    void SetBackslashEscapes(bool value);
    bool BackslashEscapesOn() const { return m_backslashEscapes == BackslashEscapes::Escape; }

protected:
    void SetupDialect() override;
};

/// PostgreSQL, with its geometric and text operators.
class TPgSQLTokenizer : public TTokenizer
{
    Q_OBJECT
public:
    explicit TPgSQLTokenizer(QObject *owner = nullptr) : TTokenizer(owner) { SetupDialect(); }
    TPgSQLTokenizer(bool skipBlanks, bool abortAtEnd, QObject *owner = nullptr)
        : TPgSQLTokenizer(owner)
    {
        SetFlags(skipBlanks, abortAtEnd);
    }
    int Dialect() const override { return 2; }

protected:
    void SetupDialect() override;
};

/// SQL Server: bracketed identifiers; N'[...' is one string.
class TMSSQLTokenizer : public TTokenizer
{
    Q_OBJECT
public:
    explicit TMSSQLTokenizer(QObject *owner = nullptr) : TTokenizer(owner) { SetupDialect(); }
    TMSSQLTokenizer(bool skipBlanks, bool abortAtEnd, QObject *owner = nullptr)
        : TMSSQLTokenizer(owner)
    {
        SetFlags(skipBlanks, abortAtEnd);
    }
    int Dialect() const override { return 3; }

protected:
    void SetupDialect() override;
};

/// InterBase and Firebird.
class TIBTokenizer : public TTokenizer
{
    Q_OBJECT
public:
    explicit TIBTokenizer(QObject *owner = nullptr) : TTokenizer(owner) { SetupDialect(); }
    TIBTokenizer(bool skipBlanks, bool abortAtEnd, QObject *owner = nullptr)
        : TIBTokenizer(owner)
    {
        SetFlags(skipBlanks, abortAtEnd);
    }
    int Dialect() const override { return 4; }

protected:
    void SetupDialect() override;
};

/// DB2: block comments that do not nest, line comments ending at CR, LF or CR LF.
class TDB2Tokenizer : public TTokenizer
{
    Q_OBJECT
public:
    explicit TDB2Tokenizer(QObject *owner = nullptr) : TTokenizer(owner) { SetupDialect(); }
    TDB2Tokenizer(bool skipBlanks, bool abortAtEnd, QObject *owner = nullptr)
        : TDB2Tokenizer(owner)
    {
        SetFlags(skipBlanks, abortAtEnd);
    }
    int Dialect() const override { return 5; }

protected:
    void SetupDialect() override;
};

/// Oracle: # and $ are identifier characters, "~" an operator.
class TOraTokenizer : public TTokenizer
{
    Q_OBJECT
public:
    explicit TOraTokenizer(QObject *owner = nullptr) : TTokenizer(owner) { SetupDialect(); }
    TOraTokenizer(bool skipBlanks, bool abortAtEnd, QObject *owner = nullptr)
        : TOraTokenizer(owner)
    {
        SetFlags(skipBlanks, abortAtEnd);
    }
    int Dialect() const override { return 6; }
    /// Oracle names may hold # and $.
    bool IsIdentChar(QChar c) const override;

protected:
    void SetupDialect() override;
};
