/*
 * Cuts query text into the universal token kinds by table lookup. Init fills a start table that
 * maps the first character of a token to a rule number, and ReadRule then runs the reader for that
 * rule. The readers come from the shared dialect scanner, which learns this dialect's numbers from
 * the kinds record passed to its constructor. Words are looked up among the keywords, so a keyword
 * gets its own kind and any other word is an identifier.
 */
#include "querybuilder/dialects/universal/UNIVERSALScan.h"

namespace Qb {

namespace {

// Start rules: the first character of a token chooses one.
enum TUniversalRule {
    // Init stores these numbers in the start table and ReadRule gets them back, so a new rule
    // needs both a table entry and a case there. Only urNoToken is left to the default branch.
    urIdentifier = 1,
    urNumber,
    urLetterBX,   // B'..' bit and X'..' hex strings
    urLetterN,    // N'..' national strings
    urBracket,
    urDoubleQuote,
    urBackQuote,
    urSingleQuote,
    urOdbcEscape,
    urComparison,
    urBar,
    urSymbol,
    urNoToken
};

// Translates the shared scanner's names for tokens into this dialect's numbers. Being a
// function-local static, it is ready when the first scanner passes it to its base constructor.
const TztDialectKinds &Kinds()
{
    static const TztDialectKinds kinds = [] {
        TztDialectKinds k;
        k.Ident = ukIdent;
        k.IntNumber = ukIntNumber;
        k.RealNumber = ukRealNumber;
        k.HexNumber = ukHexNumber;
        k.OdbcDateTime = ukOdbcDateTime;
        k.Dot = ukDot;
        k.DotStar = ukDotStar;
        k.NoSymbol = ukNoSym;
        k.Concat = ukConcat;
        k.Ne = ukNe;
        k.Ne2 = ukNe2;
        k.Le = ukLe;
        k.NotGt = ukNotGt;
        k.Lt = ukLt;
        k.Ge = ukGe;
        k.NotLt = ukNotLt;
        k.Gt = ukGt;
        return k;
    }();
    return kinds;
}

// Words are listed in lower case. The last entry is no word: "~" counts as an identifier
// character, so it is read by the word rule and gets its symbol kind from this table.
const TztDialectKeyword kKeywords[] = {
    {"avg", ukAvg},
    {"min", ukMin},
    {"max", ukMax},
    {"sum", ukSum},
    {"count", ukCount},
    {"like", ukLike},
    {"between", ukBetween},
    {"in", ukIn},
    {"order", ukOrder},
    {"by", ukBy},
    {"asc", ukAsc},
    {"desc", ukDesc},
    {"union", ukUnion},
    {"except", ukExcept},
    {"intersect", ukIntersect},
    {"all", ukAll},
    {"where", ukWhere},
    {"having", ukHaving},
    {"select", ukSelect},
    {"distinct", ukDistinct},
    {"group", ukGroup},
    {"as", ukAs},
    {"from", ukFrom},
    {"cross", ukCross},
    {"join", ukJoin},
    {"inner", ukInner},
    {"left", ukLeft},
    {"right", ukRight},
    {"full", ukFull},
    {"outer", ukOuter},
    {"on", ukOn},
    {"or", ukOr},
    {"and", ukAnd},
    {"not", ukNot},
    {"true", ukTrue},
    {"false", ukFalse},
    {"is", ukIs},
    {"null", ukNull},
    {"escape", ukEscape},
    {"exists", ukExists},
    {"some", ukSome},
    {"any", ukAny},
    {"year", ukYear},
    {"month", ukMonth},
    {"day", ukDay},
    {"hour", ukHour},
    {"minute", ukMinute},
    {"case", ukCase},
    {"when", ukWhen},
    {"then", ukThen},
    {"else", ukElse},
    {"end", ukEnd},
    {"int", ukInt},
    {"integer", ukInteger},
    {"smallint", ukSmallint},
    {"real", ukReal},
    {"double", ukDouble},
    {"precision", ukPrecision},
    {"date", ukDate},
    {"national", ukNational},
    {"char", ukChar},
    {"character", ukCharacter},
    {"varying", ukVarying},
    {"varchar", ukVarchar},
    {"nchar", ukNchar},
    {"bit", ukBit},
    {"float", ukFloat},
    {"decimal", ukDecimal},
    {"dec", ukDec},
    {"numeric", ukNumeric},
    {"time", ukTime},
    {"timestamp", ukTimestamp},
    {"with", ukWith},
    {"zone", ukZone},
    {"interval", ukInterval},
    {"to", ukTo},
    {"second", ukSecond},
    {"cast", ukCast},
    {"substring", ukSubstring},
    {"for", ukFor},
    {"position", ukPosition},
    {"char_length", ukCharLength},
    {"character_length", ukCharacterLength},
    {"octet_length", ukOctetLength},
    {"bit_length", ukBitLength},
    {"extract", ukExtract},
    {"upper", ukUpper},
    {"lower", ukLower},
    {"convert", ukConvert},
    {"translate", ukTranslate},
    {"trim", ukTrim},
    {"current_time", ukCurrentTime},
    {"current_timestamp", ukCurrentTimestamp},
    {"microsecond", ukMicrosecond},
    {"nullif", ukNullif},
    {"coalesce", ukCoalesce},
    {"current_user", ukCurrentUser},
    {"session_user", ukSessionUser},
    {"system_user", ukSystemUser},
    {"~", ukTilde},
};

} // namespace

UNIVERSALScanner::UNIVERSALScanner() : TztDialectScanner(Kinds()) {}

void UNIVERSALScanner::Init()
{
    // Identifier characters: U+0000, "#", "$", digits, "@", letters, "_" and everything from
    // "~" up.
    SetIdentifierChars("#$@");

    // Characters given no other state below start a word, among them the letters, "_" and "#".
    m_startTable.DefaultState = urIdentifier;
    IgnoreControlsAndBlanks(urNoToken);
    // "$" may continue a word but not begin one: "a$b" is one identifier, while "$a" gives a
    // no-symbol token for "$" and then the word "a".
    SetStartStates(u"$&\\]^}", urNoToken);
    SetStartStates(u"0123456789", urNumber);
    // A point shares the number rule because it can open a fraction such as ".5" as well as stand
    // alone between names.
    m_startTable.SetState(u'.', urNumber);
    // These three letters need rules of their own because a quote right after them makes a string
    // literal; without the quote they begin an ordinary word such as "between" or "null".
    m_startTable.SetState(u'b', urLetterBX);
    m_startTable.SetState(u'x', urLetterBX);
    m_startTable.SetState(u'n', urLetterN);
    m_startTable.SetState(u'[', urBracket);
    m_startTable.SetState(u'"', urDoubleQuote);
    m_startTable.SetState(u'`', urBackQuote);
    m_startTable.SetState(u'\'', urSingleQuote);
    m_startTable.SetState(u'{', urOdbcEscape);
    SetStartStates(u"<>!", urComparison);
    m_startTable.SetState(u'|', urBar);
    // Each single-character symbol is recorded with its kind, so one rule serves them all.
    AddSymbol(u';', ukSemicolon, urSymbol);
    AddSymbol(u',', ukComma, urSymbol);
    AddSymbol(u'(', ukLParen, urSymbol);
    AddSymbol(u')', ukRParen, urSymbol);
    AddSymbol(u'=', ukEq, urSymbol);
    AddSymbol(u'*', ukStar, urSymbol);
    AddSymbol(u'+', ukPlus, urSymbol);
    AddSymbol(u'-', ukMinus, urSymbol);
    AddSymbol(u'/', ukSlash, urSymbol);
    AddSymbol(u'%', ukPercent, urSymbol);
    AddSymbol(u'?', ukQuestion, urSymbol);
    AddSymbol(u':', ukColon, urSymbol);
    // "@" is also an identifier character, so the start table decides: "@b" gives the symbol and
    // then the word "b", while "a@b" stays one word.
    AddSymbol(u'@', ukAt, urSymbol);

    AddKeywords(kKeywords);
}

// Reads one token by the rule its first character selected. Each branch consumes text and sets the
// token's kind.
void UNIVERSALScanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case urIdentifier:
        ReadWord(token);
        return;
    case urNumber:
        ReadNumberOrPoint(token);
        return;
    case urLetterBX:
        // Bit strings get the hex kind too, so B'01' and X'1F' look alike to the parser.
        ReadPrefixedStringOrWord(token, ukHexNumber);
        return;
    case urLetterN:
        // N'..' delivers the same kind as a plain quoted string.
        ReadPrefixedStringOrWord(token, ukString);
        return;
    case urBracket:
        // The closing character is passed because it can differ from the opening one, as "]" does
        // here. Each quoting style for names keeps its own kind, so the parser can tell them
        // apart.
        ReadQuoted(token, ']', ukBracketIdent);
        return;
    case urDoubleQuote:
        ReadQuoted(token, '"', ukDQuoteIdent);
        return;
    case urBackQuote:
        ReadQuoted(token, '`', ukBQuoteIdent);
        return;
    case urSingleQuote:
        ReadQuoted(token, '\'', ukString);
        return;
    case urOdbcEscape:
        ReadOdbcEscape(token);
        return;
    case urComparison:
        ReadComparison(token);
        return;
    case urBar:
        ReadDoubleBar(token);
        return;
    case urSymbol:
        ReadSymbol(token);
        return;
    default:
        // The character must be consumed even though no token fits it; otherwise the scanner would
        // meet the same character again and never move on.
        NextChar();
        token.Kind = ukNoSym;
        return;
    }
}

} // namespace Qb
