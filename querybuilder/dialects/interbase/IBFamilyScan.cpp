/*
 * Turns the first character of a token into a start rule and reads the token by that rule, for the
 * scanners derived from this class. InitShared fills the identifier characters and the start
 * table, and ReadRule then acts on the rule number the table gives. The kinds written into tokens
 * come from the dialect's own set, so one body of code serves different kind numberings. The
 * constructor does not fill the tables, so InitShared has to run before the first token is read.
 */
#include "querybuilder/dialects/interbase/IBFamilyScan.h"

namespace Qb {

TIBFamilyScanner::TIBFamilyScanner(const TIBFamilyKinds &kinds)
    : TztDialectScanner(kinds), m_family(kinds)
{
}

void TIBFamilyScanner::InitShared()
{
    m_identifierChars.SetMember('_', true);
    m_identifierChars.SetMember('$', true);
    for (int c = '0'; c <= '9'; ++c)
        m_identifierChars.SetMember(c, true);
    for (int c = 'a'; c <= 'z'; ++c)
        m_identifierChars.SetMember(c, true);

    // The default comes first and later entries replace it. In the same way "n" and "x" must
    // follow the a-z loop, or they would stay plain identifier starts.
    m_startTable.DefaultState = NoSymbolRule;
    IgnoreControlsAndBlanks(NoSymbolRule);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        m_startTable.SetState(c, IdentifierRule);
    m_startTable.SetState(u'n', NationalRule);
    m_startTable.SetState(u'x', NoHexRule);
    for (char16_t c = u'0'; c <= u'9'; ++c)
        m_startTable.SetState(c, NumberRule);
    m_startTable.SetState(u'.', PointRule);
    m_startTable.SetState(u'\'', StringRule);
    m_startTable.SetState(u'"', QuotedIdentRule);
    m_startTable.SetState(u'{', EscapeRule);
    // The literal's closing null character is part of the loop; the test keeps it from becoming a
    // comparison start.
    for (char16_t c : u"<>!")
        if (c)
            m_startTable.SetState(c, ComparisonRule);
    m_startTable.SetState(u'|', BarRule);
    const TIBFamilyKinds &k = m_family;
    AddSymbol(u';', k.Semicolon, SymbolRule);
    AddSymbol(u',', k.Comma, SymbolRule);
    AddSymbol(u'(', k.LParen, SymbolRule);
    AddSymbol(u')', k.RParen, SymbolRule);
    AddSymbol(u'=', k.Eq, SymbolRule);
    AddSymbol(u'*', k.Star, SymbolRule);
    AddSymbol(u'+', k.Plus, SymbolRule);
    AddSymbol(u'-', k.Minus, SymbolRule);
    AddSymbol(u'/', k.Slash, SymbolRule);
    AddSymbol(u'~', k.Tilde, SymbolRule);
    AddSymbol(u'?', k.Question, SymbolRule);
    AddSymbol(u':', k.Colon, SymbolRule);
}

void TIBFamilyScanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case IdentifierRule:
        NextChar();
        TakeIdentifierChars();
        token.Kind = m_family.Ident;
        return;
    case NationalRule:
        ReadPrefixedStringOrWord(token, m_family.String);
        return;
    case NoHexRule:
        ReadPrefixedStringOrWord(token, m_family.NoSymbol);
        return;
    case NumberRule:
        ReadNumber(token);
        return;
    case PointRule:
        ReadPoint(token);
        return;
    case StringRule:
        token.Kind = ReadQuotedPart('\'') ? m_family.String : m_family.NoSymbol;
        return;
    case QuotedIdentRule:
        token.Kind = ReadQuotedPart('"') ? m_family.QuotedIdent : m_family.NoSymbol;
        return;
    case EscapeRule:
        ReadOdbcEscape(token);
        return;
    case ComparisonRule:
        ReadComparison(token);
        return;
    case BarRule:
        ReadDoubleBar(token);
        return;
    case SymbolRule:
        ReadSymbol(token);
        return;
    default:
        // The character is consumed even though it means nothing, so the scan moves on.
        NextChar();
        token.Kind = m_family.NoSymbol;
        return;
    }
}

} // namespace Qb
