/*
 * Splits Access SQL text into the tokens the parser reads. Init fills a table that maps a token's
 * first character to a start state, and registers the one-character symbols and the keywords.
 * ReadRule takes such a state and calls the matching reader, either an inherited one or one of
 * those below. The readers share the current character and move it on with NextChar, so each
 * continues where the last one stopped. Text that forms no token gets the kind acNoSym, and no
 * error is raised here.
 */
#include "querybuilder/dialects/access/ACCESSScan.h"

namespace Qb {

namespace {

/// The start states of the Access scanner.
enum TACCESSRule {
    arIdentifier,
    arLetterE,
    // ReadRule has no case for this state, so it takes the default branch: one character is
    // consumed and reported as acNoSym.
    arNoToken,
    arNumber,
    arPoint,
    arBracket,
    arSingleQuote,
    arDoubleQuote,
    arDate,
    arParameter,
    arComparison,
    arSymbol,
};

// Spellings are in lower case. A word listed here stops being a plain acIdent, so it can serve as
// a name only where the parser allows it: through kIdentifierKeywords for any identifier, or
// ACCESSColumnNameKeywords for columns. "date" is in the first list and "order" in neither, so a
// column called order has to be written in brackets.
const TztDialectKeyword kKeywords[] = {
    {"avg", acAvg},
    {"min", acMin},
    {"max", acMax},
    {"sum", acSum},
    {"count", acCount},
    {"stdev", acStdev},
    {"stdevp", acStdevp},
    {"var", acVar},
    {"varp", acVarp},
    {"absolute", acAbsolute},
    {"action", acAction},
    {"add", acAdd},
    {"admindb", acAdmindb},
    {"all", acAll},
    {"allocate", acAllocate},
    {"alphanumeric", acAlphanumeric},
    {"alter", acAlter},
    {"and", acAnd},
    {"any", acAny},
    {"are", acAre},
    {"as", acAs},
    {"asc", acAsc},
    {"assertion", acAssertion},
    {"at", acAt},
    {"authorization", acAuthorization},
    {"autoincrement", acAutoincrement},
    {"band", acBand},
    {"begin", acBegin},
    {"between", acBetween},
    {"binary", acBinary},
    {"bit", acBit},
    {"bit_length", acBitLength},
    {"bnot", acBnot},
    {"bor", acBor},
    {"both", acBoth},
    {"bxor", acBxor},
    {"by", acBy},
    {"byte", acByte},
    {"cascade", acCascade},
    {"cascaded", acCascaded},
    {"case", acCase},
    {"cast", acCast},
    {"catalog", acCatalog},
    {"char", acChar},
    {"character", acCharacter},
    {"char_length", acCharLength},
    {"character_length", acCharacterLength},
    {"check", acCheck},
    {"close", acClose},
    {"coalesce", acCoalesce},
    {"collate", acCollate},
    {"collation", acCollation},
    {"column", acColumn},
    {"commit", acCommit},
    {"comp", acComp},
    {"compression", acCompression},
    {"connect", acConnect},
    {"connection", acConnection},
    {"constraint", acConstraint},
    {"constraints", acConstraints},
    {"container", acContainer},
    {"continue", acContinue},
    {"convert", acConvert},
    {"corresponding", acCorresponding},
    {"counter", acCounter},
    {"create", acCreate},
    {"createdb", acCreatedb},
    {"cross", acCross},
    {"currency", acCurrency},
    {"current", acCurrent},
    {"current_date", acCurrentDate},
    {"current_time", acCurrentTime},
    {"current_timestamp", acCurrentTimestamp},
    {"current_user", acCurrentUser},
    {"cursor", acCursor},
    {"database", acDatabase},
    {"date", acDate},
    {"datetime", acDatetime},
    {"day", acDay},
    {"deallocate", acDeallocate},
    {"dec", acDec},
    {"decimal", acDecimal},
    {"declare", acDeclare},
    {"default", acDefault},
    {"deferrable", acDeferrable},
    {"deferred", acDeferred},
    {"delete", acDelete},
    {"desc", acDesc},
    {"describe", acDescribe},
    {"descriptor", acDescriptor},
    {"diagnostics", acDiagnostics},
    {"disallow", acDisallow},
    {"disconnect", acDisconnect},
    {"distinct", acDistinct},
    {"domain", acDomain},
    {"double", acDouble},
    {"drop", acDrop},
    {"else", acElse},
    {"end", acEnd},
    {"escape", acEscape},
    {"except", acExcept},
    {"exception", acException},
    {"exclusiveconnect", acExclusiveconnect},
    {"exec", acExec},
    {"execute", acExecute},
    {"exists", acExists},
    {"external", acExternal},
    {"extract", acExtract},
    {"false", acFalse},
    {"fetch", acFetch},
    {"first", acFirst},
    {"float", acFloat},
    {"float4", acFloat4},
    {"float8", acFloat8},
    {"for", acFor},
    {"foreign", acForeign},
    {"found", acFound},
    {"from", acFrom},
    {"full", acFull},
    {"general", acGeneral},
    {"get", acGet},
    {"global", acGlobal},
    {"go", acGo},
    {"goto", acGoto},
    {"grant", acGrant},
    {"group", acGroup},
    {"guid", acGuid},
    {"having", acHaving},
    {"hour", acHour},
    {"identity", acIdentity},
    {"ieeedouble", acIeeedouble},
    {"ieeesingle", acIeeesingle},
    {"ignore", acIgnore},
    {"image", acImage},
    {"immediate", acImmediate},
    {"in", acIn},
    {"inindex", acInindex},
    {"indicator", acIndicator},
    {"inheritable", acInheritable},
    {"initially", acInitially},
    {"inner", acInner},
    {"input", acInput},
    {"insensitive", acInsensitive},
    {"insert", acInsert},
    {"int", acInt},
    {"integer", acInteger},
    {"integer1", acInteger1},
    {"integer2", acInteger2},
    {"integer4", acInteger4},
    {"intersect", acIntersect},
    {"interval", acInterval},
    {"into", acInto},
    {"is", acIs},
    {"isolation", acIsolation},
    {"join", acJoin},
    {"key", acKey},
    {"language", acLanguage},
    {"last", acLast},
    {"leading", acLeading},
    {"left", acLeft},
    {"level", acLevel},
    {"like", acLike},
    {"local", acLocal},
    {"logical", acLogical},
    {"logical1", acLogical1},
    {"long", acLong},
    {"longbinary", acLongbinary},
    {"longchar", acLongchar},
    {"longtext", acLongtext},
    {"lower", acLower},
    {"match", acMatch},
    {"memo", acMemo},
    {"minute", acMinute},
    {"module", acModule},
    {"money", acMoney},
    {"month", acMonth},
    {"names", acNames},
    {"national", acNational},
    {"natural", acNatural},
    {"nchar", acNchar},
    {"next", acNext},
    {"no", acNo},
    {"not", acNot},
    {"note", acNote},
    {"null", acNull},
    {"nullif", acNullif},
    {"number", acNumber},
    {"numeric", acNumeric},
    {"object", acObject},
    {"octet_length", acOctetLength},
    {"of", acOf},
    {"only", acOnly},
    {"open", acOpen},
    {"option", acOption},
    {"oleobject", acOleobject},
    {"outer", acOuter},
    {"output", acOutput},
    {"overlaps", acOverlaps},
    {"owneraccess", acOwneraccess},
    {"pad", acPad},
    {"parameters", acParameters},
    {"partial", acPartial},
    {"password", acPassword},
    {"percent", acPercent},
    {"pivot", acPivot},
    {"position", acPosition},
    {"precision", acPrecision},
    {"prepare", acPrepare},
    {"preserve", acPreserve},
    {"primary", acPrimary},
    {"prior", acPrior},
    {"privileges", acPrivileges},
    {"proc", acProc},
    {"procedure", acProcedure},
    {"public", acPublic},
    {"read", acRead},
    {"real", acReal},
    {"references", acReferences},
    {"relative", acRelative},
    {"restrict", acRestrict},
    {"revoke", acRevoke},
    {"right", acRight},
    {"rollback", acRollback},
    {"rows", acRows},
    {"schema", acSchema},
    {"scroll", acScroll},
    {"second", acSecond},
    {"section", acSection},
    {"select", acSelect},
    {"selectschema", acSelectschema},
    {"selectsecurity", acSelectsecurity},
    {"session", acSession},
    {"session_user", acSessionUser},
    {"set", acSet},
    {"short", acShort},
    {"single", acSingle},
    {"size", acSize},
    {"smallint", acSmallint},
    {"some", acSome},
    {"space", acSpace},
    {"sql", acSql},
    {"sqlcode", acSqlcode},
    {"sqlerror", acSqlerror},
    {"sqlstate", acSqlstate},
    {"string", acString},
    {"substring", acSubstring},
    {"system_user", acSystemUser},
    {"table", acTable},
    {"tableid", acTableid},
    {"temporary", acTemporary},
    {"text", acText},
    {"then", acThen},
    {"time", acTime},
    {"timestamp", acTimestamp},
    {"timezone_hour", acTimezoneHour},
    {"timezone_minute", acTimezoneMinute},
    {"to", acTo},
    {"top", acTop},
    {"trailing", acTrailing},
    {"transaction", acTransaction},
    {"transform", acTransform},
    {"translate", acTranslate},
    {"translation", acTranslation},
    {"trim", acTrim},
    {"true", acTrue},
    {"union", acUnion},
    {"unique", acUnique},
    {"uniqueidentifier", acUniqueidentifier},
    {"unknown", acUnknown},
    {"update", acUpdate},
    {"updateidentity", acUpdateidentity},
    {"updateowner", acUpdateowner},
    {"updatesecurity", acUpdatesecurity},
    {"upper", acUpper},
    {"usage", acUsage},
    {"user", acUser},
    {"using", acUsing},
    {"value", acValue},
    {"values", acValues},
    {"varbinary", acVarbinary},
    {"varchar", acVarchar},
    {"varying", acVarying},
    {"view", acView},
    {"when", acWhen},
    {"whenever", acWhenever},
    {"where", acWhere},
    {"with", acWith},
    {"work", acWork},
    {"write", acWrite},
    {"year", acYear},
    {"yes", acYes},
    {"yesno", acYesno},
    {"zone", acZone},
    {"order", acOrder},
    {"distinctrow", acDistinctrow},
    {"on", acOn},
    {"or", acOr},
    {"mod", acMod},
};

// The kinds that the base class's own readers, such as those for words and comparisons, put on
// their tokens. The base receives the set in the constructor, before Init runs.
TztDialectKinds Kinds()
{
    TztDialectKinds k;
    k.Ident = acIdent;
    k.IntNumber = acIntNumber;
    k.RealNumber = acRealNumber;
    k.HexNumber = acHexNumber;
    k.Dot = acDot;
    k.DotStar = acDotStar;
    k.NoSymbol = acNoSym;
    k.Ne = acNe;
    k.Le = acLe;
    k.Lt = acLt;
    k.Ge = acGe;
    k.Gt = acGt;
    return k;
}

} // namespace

ACCESSScanner::ACCESSScanner() : TztDialectScanner(Kinds())
{
    Init();
}

void ACCESSScanner::Init()
{
    // Identifier characters: U+0000, digits, letters, "_" and everything from "~" up.
    SetIdentifierChars("");

    // A character without an entry of its own starts a word, which covers letters and characters
    // beyond ASCII. Whatever must not start a word therefore needs an entry below.
    m_startTable.DefaultState = arIdentifier;
    IgnoreControlsAndBlanks(arNoToken);
    SetStartStates(u"$%]`{|}", arNoToken);
    // An "e" may open END-EXEC, whose hyphen is not an identifier character, so a plain keyword
    // lookup could not find it.
    m_startTable.SetState(u'e', arLetterE);
    SetStartStates(u"0123456789", arNumber);
    m_startTable.SetState(u'.', arPoint);
    m_startTable.SetState(u'[', arBracket);
    m_startTable.SetState(u'\'', arSingleQuote);
    m_startTable.SetState(u'"', arDoubleQuote);
    m_startTable.SetState(u'#', arDate);
    SetStartStates(u"?:@", arParameter);
    m_startTable.SetState(u'<', arComparison);
    m_startTable.SetState(u'>', arComparison);
    // These are complete after one character. The point, "<" and ">" have states of their own, as
    // the character after them can belong to the same token.
    AddSymbol(u';', acSemicolon, arSymbol);
    AddSymbol(u',', acComma, arSymbol);
    AddSymbol(u'(', acLParen, arSymbol);
    AddSymbol(u')', acRParen, arSymbol);
    AddSymbol(u'*', acStar, arSymbol);
    AddSymbol(u'=', acEq, arSymbol);
    AddSymbol(u'+', acPlus, arSymbol);
    AddSymbol(u'-', acMinus, arSymbol);
    AddSymbol(u'&', acAmp, arSymbol);
    AddSymbol(u'/', acSlash, arSymbol);
    AddSymbol(u'\\', acBackslash, arSymbol);
    AddSymbol(u'^', acCaret, arSymbol);
    AddSymbol(u'!', acBang, arSymbol);

    AddKeywords(kKeywords);
}

// The rule is a start state from the table Init fills, and the token's first character has not
// been consumed yet. Each branch has to move past at least that character and leave a kind on the
// token; one that did not advance would meet the same character again.
void ACCESSScanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case arIdentifier:
        ReadWord(token);
        return;
    case arLetterE:
        ReadWordOrEndExec(token, acEndExec);
        return;
    case arNumber:
        ReadNumber(token);
        return;
    case arPoint:
        NextChar();
        // Three tokens begin with a point: ".5" is a real number, ".*" serves select items such as
        // "Orders.*", and otherwise the point is a separator. A digit decides for the number, so
        // "t.5" scans as the word t and the real .5, and a name part starting with a digit needs
        // brackets.
        if (IsDigit(m_currentChar)) {
            ReadFraction(token);
        } else if (m_currentChar == '*') {
            NextChar();
            token.Kind = acDotStar;
        } else {
            token.Kind = acDot;
        }
        return;
    // ReadQuotedPart comes first in the test because it moves m_position to the end of the name.
    // The token then spans 2 positions for "[]" and 3 for "[a]", so "> 2" asks for at least one
    // character inside. An unclosed bracket fails the first half and gives acNoSym.
    case arBracket:
        // "[]" names nothing: the engine refuses an empty name, and the tree would write it
        // back as no text at all.
        token.Kind = ReadQuotedPart(']') && m_position - token.Position > 2 ? acBracketIdent
                                                                             : acNoSym;
        return;
    case arSingleQuote:
        ReadQuoted(token, '\'', acQuotedString);
        return;
    // Double quotes delimit a string here, just as single quotes do; a quoted name is written in
    // brackets.
    case arDoubleQuote:
        ReadQuoted(token, '"', acQuotedString);
        return;
    case arDate:
        ReadDate(token);
        return;
    case arParameter:
        ReadParameter(token);
        return;
    case arComparison:
        ReadComparison(token);
        return;
    case arSymbol:
        ReadSymbol(token);
        return;
    default:
        NextChar();
        token.Kind = acNoSym;
        return;
    }
}

// Reads "0x1F" as a hexadecimal number, "12" as an integer, and "12.5", "1e5" or "1.e5" as reals
// with the help of ReadFraction. A sign before the number is not part of it; it is a symbol that
// the parser's Factor rule applies.
void ACCESSScanner::ReadNumber(TztToken &token)
{
    // Noted before NextChar replaces the character. The "x" counts only directly after a first
    // digit of zero, and "0x" without a hex digit is acNoSym.
    const bool zero = m_currentChar == '0';
    NextChar();
    if (zero && m_currentChar == 'x') {
        NextChar();
        if (!IsHexDigit(m_currentChar)) {
            token.Kind = acNoSym;
            return;
        }
        while (IsHexDigit(m_currentChar))
            NextChar();
        token.Kind = acHexNumber;
        return;
    }
    while (IsDigit(m_currentChar))
        NextChar();
    token.Kind = acIntNumber;
    if (m_currentChar == '.') {
        NextChar();
        // "1." must go on with a digit or an exponent.
        if (!IsDigit(m_currentChar) && m_currentChar != 'e') {
            token.Kind = acNoSym;
            return;
        }
        ReadFraction(token);
    } else if (m_currentChar == 'e') {
        ReadFraction(token);
    }
}

// Finishes a real number from the first digit after the point, or from the "e" when there is no
// fraction. For "12.5e-3" ReadNumber has taken "12.", and this reads 5, e, the sign and 3. For
// "1e5" the first digit loop runs zero times.
void ACCESSScanner::ReadFraction(TztToken &token)
{
    token.Kind = acRealNumber;
    while (IsDigit(m_currentChar))
        NextChar();
    if (m_currentChar != 'e')
        return;
    NextChar();
    if (m_currentChar == '+' || m_currentChar == '-')
        NextChar();
    // An exponent needs a digit, so "1e+" turns into acNoSym, with the characters already read
    // still part of that token.
    if (!IsDigit(m_currentChar)) {
        token.Kind = acNoSym;
        return;
    }
    while (IsDigit(m_currentChar))
        NextChar();
}

// Takes the text between the two signs as it stands: whether it is a real date is not checked
// here, and a line break does not end it.
void ACCESSScanner::ReadDate(TztToken &token)
{
    NextChar();   // the opening "#"; a date has no doubled "#"
    while (m_currentChar != -1 && m_currentChar != '#')
        NextChar();
    // -1 marks the end of the text. Without a closing "#" the search runs that far, so the whole
    // rest becomes one acNoSym token.
    if (m_currentChar == -1) {
        token.Kind = acNoSym;
        return;
    }
    NextChar();
    token.Kind = acDateLiteral;
}

// Reads the marker and any name attached to it as one token, which BuildPrimary later splits after
// the first character. ":total" takes the identifier characters after the colon, and "@[unit
// price]" runs to the closing bracket, blank included.
void ACCESSScanner::ReadParameter(TztToken &token)
{
    const int marker = m_currentChar;
    token.Kind = marker == '?' ? acQParam : marker == ':' ? acColonParam : acAtParam;
    NextChar();
    if (m_currentChar == '[') {
        if (!ReadQuotedPart(']'))
            token.Kind = acNoSym;
        return;
    }
    // May take nothing: a "?" alone is a complete parameter without a name. Digits are identifier
    // characters, so "?1" is read whole.
    TakeIdentifierChars();
}

} // namespace Qb
