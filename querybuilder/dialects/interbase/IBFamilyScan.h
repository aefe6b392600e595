#pragma once
// The scanner rules the InterBase and Firebird dialects read alike: names from a-z, numbers,
// ".", single-quoted strings, double-quoted names, "{d|t|ts ...}" escapes, the comparison
// operators, "||" and the one-character symbols. Block comments do not nest: the servers and
// the export core's tokenizer close a comment at its first "*/". Each dialect gives its own
// kind numbers and keywords and adds what only it reads.

#include "querybuilder/core/ztDialectScanner.h"

namespace Qb {

/// The kinds a dialect gives the shared rules.
struct TIBFamilyKinds : TztDialectKinds
{
    int String = -1;        ///< a closed '...'
    int QuotedIdent = -1;   ///< a closed "..."
    int Semicolon = -1, Comma = -1, LParen = -1, RParen = -1, Eq = -1, Star = -1, Plus = -1,
        Minus = -1, Slash = -1, Tilde = -1, Question = -1, Colon = -1;
};

class TIBFamilyScanner : public TztDialectScanner
{
public:
    /// Start rules: the first character of a token chooses one; a dialect numbers its own
    /// from FirstOwnRule.
    enum TRule {
        IdentifierRule = 1,
        NumberRule,
        PointRule,
        StringRule,
        QuotedIdentRule,
        EscapeRule,
        ComparisonRule,
        BarRule,
        SymbolRule,
        NoSymbolRule,
        NationalRule,   ///< "n": an N'..' national string or a word
        NoHexRule,      ///< "x": a word; X'..' is refused (a dialect with hex strings reads them)
        FirstOwnRule
    };

protected:
    explicit TIBFamilyScanner(const TIBFamilyKinds &kinds);

    /// The shared identifier characters (a-z, digits, "_", "$"), start table and symbols;
    /// every other character starts no token.
    void InitShared();
    /// The shared rules; a character that starts no token is one no-symbol token.
    void ReadRule(TztToken &token, int rule) override;

private:
    TIBFamilyKinds m_family;
};

} // namespace Qb
