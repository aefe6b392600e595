#pragma once

// The frame every dialect scanner shares: the token loop (ignore set, comments, the token's
// position, the dialect's rule for the first character, the keyword check of plain words), the
// break-off rule (a token that cannot go on ends as the dialect's no-symbol kind with the text
// read so far; the character that did not fit starts the next token) and the readers the
// dialects have in common: quoted parts, numbers, ODBC date and time escapes, line comments and
// block comments that nest or do not.
//
// How to write a dialect scanner: derive from TztDialectScanner with the dialect's fixed kinds,
// fill the ignore set, the start table (first character -> the dialect's rule number), the
// identifier characters and the keyword table in Init, and read each rule in ReadRule, where
// the first character is current and not yet taken. Kinds are the dialect's own numbers.

#include "querybuilder/core/ztScanner.h"

#include <QHash>

#include <string_view>

namespace Qb {

/// The kinds the shared readers produce, in the dialect's numbering (-1: the dialect has none).
struct TztDialectKinds
{
    int Ident = -1;
    int IntNumber = -1;
    int RealNumber = -1;
    int HexNumber = -1;
    int OdbcDateTime = -1;
    int Dot = -1;
    int DotStar = -1;
    int NoSymbol = -1;
    int Concat = -1;   ///< "||"
    // The comparison operators "<>", "!=", "<=", "!>", "<", ">=", "!<", ">".
    int Ne = -1, Ne2 = -1, Le = -1, NotGt = -1, Lt = -1, Ge = -1, NotLt = -1, Gt = -1;
};

/// One entry of a dialect's keyword table: the spelling (lower case) and the dialect's kind.
struct TztDialectKeyword
{
    const char *Spelling;
    int Kind;
};

class TztDialectScanner : public TztBaseScanner
{
protected:
    explicit TztDialectScanner(const TztDialectKinds &kinds) : m_kinds(kinds) {}

    /// Reads the token whose first character is current (not taken yet) by \a rule, the
    /// start table's state of that character; sets the token's kind. The text is what was taken.
    virtual void ReadRule(TztToken &token, int rule) = 0;

    /// Plain words that are keywords get the keyword's kind (the text stays as written).
    void CheckLiteral(TztToken &token) override;
    TztToken NextToken() override;

    void AddKeyword(const char *spelling, int kind);
    template <int N>
    void AddKeywords(const TztDialectKeyword (&table)[N])
    {
        for (const TztDialectKeyword &k : table)
            AddKeyword(k.Spelling, k.Kind);
    }
    /// A one-character symbol: its first character starts \a rule, and ReadSymbol ends it as
    /// \a kind.
    void AddSymbol(char16_t character, int kind, int rule);
    /// Each of \a characters starts \a rule.
    void SetStartStates(std::u16string_view characters, int rule);
    /// U+0001 to U+0020 are skipped between tokens and start \a noTokenRule when not skipped.
    void IgnoreControlsAndBlanks(int noTokenRule);
    const QHash<QString, int> &KeywordTable() const { return m_keywords; }

    // ---- readers; each takes characters (NextChar) and leaves the first that does not fit ----
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    static bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
    static bool IsBlank(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
    bool IsIdentifierChar(int c) const { return c >= 0 && m_identifierChars.Contains(c); }
    /// Takes identifier characters while they come.
    void TakeIdentifierChars();
    /// The current character is the opening quote: takes it and everything up to the closing
    /// \a close (line breaks included), a doubled closing character standing for one. False
    /// when the text ends inside (everything up to the end is taken).
    bool ReadQuotedPart(int close);
    /// A plain word: the current character and the identifier characters after it.
    void ReadWord(TztToken &token);
    /// ReadQuotedPart up to \a close: \a kind, or the no-symbol kind when the text ends inside.
    void ReadQuoted(TztToken &token, int close, int kind);
    /// A word from "n": "n" directly followed by a quote is a national string (\a kind), else
    /// a plain word.
    void ReadNationalStringOrWord(TztToken &token, int kind);
    /// A word from a prefix letter ("x", "b", "n"): the letter directly followed by a quote is
    /// one literal of \a kind (the prefix, the quoted part), else a plain word. A server
    /// without such literals passes the no-symbol kind, so the text is refused instead of
    /// read as a name with a string alias.
    void ReadPrefixedStringOrWord(TztToken &token, int kind)
    {
        ReadNationalStringOrWord(token, kind);
    }
    /// ReadPoint from ".", ReadNumber from a digit.
    void ReadNumberOrPoint(TztToken &token);
    /// A number from its first digit: digits, an optional fraction and exponent, "0x" and hex
    /// digits; a "0x" without a hex digit or an exponent without a digit breaks off.
    void ReadNumber(TztToken &token);
    /// A number or symbol from ".": ".5" is a real number, ".*" the dot-star kind, else ".".
    void ReadPoint(TztToken &token);
    /// An ODBC escape from "{": one optional blank, "d" or "t" (then an optional "s"), one
    /// optional blank, an optional "n", a quoted part, one optional blank, "}"; anything else
    /// breaks off.
    void ReadOdbcEscape(TztToken &token);
    /// A comparison operator from "<", ">" or "!" ("!" alone breaks off).
    void ReadComparison(TztToken &token);
    /// A word from "e": "end-exec" is \a endExecKind, "end-" with anything else breaks off,
    /// every other word ("e", "en", "end", "ending"...) is a plain identifier.
    void ReadWordOrEndExec(TztToken &token, int endExecKind);
    /// A symbol added with AddSymbol, taken whole.
    void ReadSymbol(TztToken &token);
    /// "||" from "|" (a lone "|" breaks off).
    void ReadDoubleBar(TztToken &token);
    /// Identifier characters: U+0000, digits, letters, "_", every character from "~" up and
    /// the dialect's \a extra characters.
    void SetIdentifierChars(const char *extra);
    /// A comment that starts at the current character ("--" to the line end, or "/*" to the
    /// matching "*/"): skipped, true; false (nothing taken) when none starts here. A comment
    /// open at the end of the text swallows the rest.
    virtual bool SkipComment();

    bool BlockCommentsNest = false;
    TztCharSet m_identifierChars;
    TztDialectKinds m_kinds;

private:
    bool SkipLineComment();
    bool SkipBlockComment();

    QHash<QString, int> m_keywords;
    int m_symbols[128] = {};
};

} // namespace Qb
