#pragma once

// The MySQL lexer of the reference parser: cuts a statement into tokens the way the server
// does (numbers by size, strings, quoted names, versioned comments, user and system
// variables, character-set introducers) under the sql_mode switches that change lexing
// (ANSI_QUOTES, PIPES_AS_CONCAT, IGNORE_SPACE, NO_BACKSLASH_ESCAPES, HIGH_NOT_PRECEDENCE).
//
// The text is read as UTF-8 bytes: every byte of 128 or more is a letter byte, so a name with
// non-ASCII letters is one identifier (token 475); case mapping goes through QString.
// Positions are 1-based byte positions in the UTF-8 text.
//
// Used by one thread at a time; never throws (malformed text gives the error token 259, an
// unclosed comment ends the token stream).

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Meta {

/// Character classes of the lexer's bytes and case mapping of its texts.
class TCharset
{
public:
    enum : std::uint8_t {
        ccUpper = 1, ccLower = 2, ccDigit = 4, ccSpace = 8, ccPunct = 16, ccControl = 32,
        ccBlank = 64, ccXDigit = 128
    };

    TCharset();

    /// Only UTF-8 (65001) is read here; any other page is taken as UTF-8 too.
    void SetCodePage(int codePage);
    int CodePage = 65001;
    std::uint8_t CharsetId = 1;
    std::uint8_t Classes[256];

    bool IsAlpha(std::uint8_t c) const { return Classes[c] & (ccUpper | ccLower); }
    bool IsDigit(std::uint8_t c) const { return Classes[c] & ccDigit; }
    bool IsXDigit(std::uint8_t c) const { return Classes[c] & ccXDigit; }
    bool IsGraph(std::uint8_t c) const
    {
        return Classes[c] & (ccUpper | ccLower | ccDigit | ccPunct);
    }
    bool IsUpper(std::uint8_t c) const { return Classes[c] & ccUpper; }
    bool IsLower(std::uint8_t c) const { return Classes[c] & ccLower; }

    QString ToWide(const QByteArray &text) const { return QString::fromUtf8(text); }
    QByteArray FromWide(const QString &text) const { return text.toUtf8(); }
    QByteArray UpperCase(const QByteArray &text) const;
    QByteArray LowerCase(const QByteArray &text) const;
};

/// Token codes the lexer produces itself (keywords and functions have their own codes).
enum TMyTokenCode : int {
    mtEnd = 0, mtAt = 64, mtEndOfInput = 258, mtError = 259, mtDecimal = 365,
    mtFloat = 428, mtHex = 466, mtIdent = 473, mtQuotedIdent = 475, mtHostName = 515,
    mtLongInt = 534, mtNationalString = 594, mtNot2 = 602, mtNot = 603, mtNullEscape = 608,
    mtInt = 609, mtConcat = 621, mtOrOr = 623, mtAssign = 712, mtString = 765,
    mtULongInt = 786, mtIntroducer = 791,
    // operators of the operator table
    mtAndAnd = 271, mtEq = 405, mtNullSafeEq = 406, mtGe = 446, mtGt = 461, mtLe = 507,
    mtLt = 538, mtNe = 597, mtShiftLeft = 714, mtShiftRight = 715,
    // generic code of a built-in function name followed by "("
    mtFunction = 443
};

/// sql_mode bits the lexer consults.
enum : std::uint32_t {
    msPipesAsConcat = 0x2, msAnsiQuotes = 0x4, msIgnoreSpace = 0x8,
    msNoBackslashEscapes = 0x100000, msHighNotPrecedence = 0x20000000
};

class TMyLexer
{
public:
    TMyLexer();

    TCharset Charset;
    QByteArray Text;
    int Pos = 1;
    int TokStart = 1;
    int TokEnd = 0;
    std::uint8_t StateMap[256];
    int NextState = 0;
    bool InComment = false;
    std::uint32_t SqlMode = 0;
    /// The server version versioned comments are compared with (0: only /*! */ is code).
    int CommentVersion = 0;
    std::uint8_t TokenClass = 0;
    int LastToken = 0;

    void SetText(const QByteArray &utf8);
    void SetText(const QString &text) { SetText(text.toUtf8()); }
    int NextToken();
    /// The current token's bytes as text (quotes of strings and names included).
    QString TokenText() const { return QString::fromUtf8(TokenBytes()); }
    QByteArray TokenBytes() const;
    /// Replaces the mode by the union of the listed names (comma-separated; unknown ignored).
    void SetSqlMode(const QString &names);
    bool IsModeSet(int bit) const { return (SqlMode >> bit) & 1U; }

    /// The class of a token code: 0 end, 2 operator, 3 error, 4 number, 5 literal, 6 keyword
    /// or function, 7 identifier.
    static std::uint8_t ClassOf(int code);

private:
    std::uint8_t At(int pos) const
    {
        return pos >= 1 && pos <= Text.size() ? std::uint8_t(Text.at(pos - 1)) : 0;
    }
    bool AtEnd() const { return Pos > Text.size(); }
    bool IsIdentByte(std::uint8_t c) const;
    int Scan();
    /// Moves past identifier bytes; whether any was 128 or more.
    bool ReadIdentBytes();
    /// Moves past a quoted text whose opening \a quote was read; false when it is unclosed.
    bool ScanQuoted(std::uint8_t quote, bool backslashEscapes);
    int WordToken(int start, int end, bool functionFollows);
    int NumberToken(int start, int end) const;
};

/// Whether \a name (any case) is a character set the server knows (for introducers).
bool IsCharsetName(const QString &name);
/// The keyword code of \a upperWord, or 0.
int MyKeywordCode(const QByteArray &upperWord);
/// Whether \a upperWord is a built-in function name of the lexer's function table.
bool IsMyFunctionName(const QByteArray &upperWord);

} // namespace Meta
