/*
 * Tells the dialect-neutral scanner base how SQL-92 text is cut into tokens. The constructor hands
 * the base this dialect's kind numbers; Init then fills the start table, the symbols and the
 * keywords, and has to run before the first token is read. From then on the first character of a
 * token selects a start rule, and ReadRule turns that rule into a call of a base reading method,
 * which consumes the text and sets the kind. A new token form therefore needs a start rule, an
 * entry in Init and a case in ReadRule.
 */
#include "querybuilder/dialects/sql92/SQL92Scan.h"

namespace Qb {

namespace {

// Start rules: the first character of a token chooses one.
enum TSQL92Rule {
    // Numbering starts at 1, so 0 names no rule; ReadRule would treat it like srNoToken, through
    // its default case.
    srIdentifier = 1,
    srLetterE,
    srLetterBX,   // B'..' bit and X'..' hex strings
    srLetterN,    // N'..' national strings
    srNumber,
    srDoubleQuote,
    srSingleQuote,
    srOdbcEscape,
    srComparison,
    srBar,
    srSymbol,
    srNoToken
};

// Gives the base the kinds its reading methods must choose among themselves: ReadComparison, for
// instance, gets no kind from ReadRule and has eight comparison kinds here. Where a rule has one
// fixed result, as with quoted text, ReadRule passes the kind as an argument instead. The
// function-local static is built on the first call, safely across threads, and lives until the
// program ends, so references to it stay valid.
const TztDialectKinds &Kinds()
{
    static const TztDialectKinds kinds = [] {
        TztDialectKinds k;
        k.Ident = sqIdent;
        k.IntNumber = sqIntNumber;
        k.RealNumber = sqRealNumber;
        k.HexNumber = sqHexNumber;
        k.OdbcDateTime = sqOdbcDateTime;
        k.Dot = sqDot;
        k.DotStar = sqDotStar;
        k.NoSymbol = sqNoSym;
        k.Concat = sqConcat;
        k.Ne = sqNe;
        k.Ne2 = sqNe2;
        k.Le = sqLe;
        k.NotGt = sqNotGt;
        k.Lt = sqLt;
        k.Ge = sqGe;
        k.NotLt = sqNotLt;
        k.Gt = sqGt;
        return k;
    }();
    return kinds;
}

// Spellings are in lower case. The order is not strictly sorted: the five aggregates lead, and
// "character" stands before "char_length", so a binary search over this array would fail. END-EXEC
// is absent because the srLetterE rule produces its kind. "~" is listed because it has no start
// state of its own: it falls to the default srIdentifier, is read as a word, and gets sqTilde from
// this table.
const TztDialectKeyword kKeywords[] = {
        {"avg", sqAvg},
        {"min", sqMin},
        {"max", sqMax},
        {"sum", sqSum},
        {"count", sqCount},
        {"absolute", sqAbsolute},
        {"action", sqAction},
        {"add", sqAdd},
        {"all", sqAll},
        {"allocate", sqAllocate},
        {"alter", sqAlter},
        {"and", sqAnd},
        {"any", sqAny},
        {"are", sqAre},
        {"as", sqAs},
        {"asc", sqAsc},
        {"assertion", sqAssertion},
        {"at", sqAt},
        {"authorization", sqAuthorization},
        {"begin", sqBegin},
        {"between", sqBetween},
        {"bit", sqBit},
        {"bit_length", sqBitLength},
        {"both", sqBoth},
        {"by", sqBy},
        {"cascade", sqCascade},
        {"cascaded", sqCascaded},
        {"case", sqCase},
        {"cast", sqCast},
        {"catalog", sqCatalog},
        {"char", sqChar},
        {"character", sqCharacter},
        {"char_length", sqCharLength},
        {"character_length", sqCharacterLength},
        {"check", sqCheck},
        {"close", sqClose},
        {"coalesce", sqCoalesce},
        {"collate", sqCollate},
        {"collation", sqCollation},
        {"column", sqColumn},
        {"commit", sqCommit},
        {"connect", sqConnect},
        {"connection", sqConnection},
        {"constraint", sqConstraint},
        {"constraints", sqConstraints},
        {"continue", sqContinue},
        {"convert", sqConvert},
        {"corresponding", sqCorresponding},
        {"create", sqCreate},
        {"cross", sqCross},
        {"current", sqCurrent},
        {"current_date", sqCurrentDate},
        {"current_time", sqCurrentTime},
        {"current_timestamp", sqCurrentTimestamp},
        {"current_user", sqCurrentUser},
        {"cursor", sqCursor},
        {"date", sqDate},
        {"day", sqDay},
        {"deallocate", sqDeallocate},
        {"dec", sqDec},
        {"decimal", sqDecimal},
        {"declare", sqDeclare},
        {"default", sqDefault},
        {"deferrable", sqDeferrable},
        {"deferred", sqDeferred},
        {"delete", sqDelete},
        {"desc", sqDesc},
        {"describe", sqDescribe},
        {"descriptor", sqDescriptor},
        {"diagnostics", sqDiagnostics},
        {"disconnect", sqDisconnect},
        {"distinct", sqDistinct},
        {"domain", sqDomain},
        {"double", sqDouble},
        {"drop", sqDrop},
        {"else", sqElse},
        {"end", sqEnd},
        {"escape", sqEscape},
        {"except", sqExcept},
        {"exception", sqException},
        {"exec", sqExec},
        {"execute", sqExecute},
        {"exists", sqExists},
        {"external", sqExternal},
        {"extract", sqExtract},
        {"false", sqFalse},
        {"fetch", sqFetch},
        {"first", sqFirst},
        {"float", sqFloat},
        {"for", sqFor},
        {"foreign", sqForeign},
        {"found", sqFound},
        {"from", sqFrom},
        {"full", sqFull},
        {"get", sqGet},
        {"global", sqGlobal},
        {"go", sqGo},
        {"goto", sqGoto},
        {"grant", sqGrant},
        {"group", sqGroup},
        {"having", sqHaving},
        {"hour", sqHour},
        {"identity", sqIdentity},
        {"immediate", sqImmediate},
        {"in", sqIn},
        {"indicator", sqIndicator},
        {"initially", sqInitially},
        {"inner", sqInner},
        {"input", sqInput},
        {"insensitive", sqInsensitive},
        {"insert", sqInsert},
        {"int", sqInt},
        {"integer", sqInteger},
        {"intersect", sqIntersect},
        {"interval", sqInterval},
        {"into", sqInto},
        {"is", sqIs},
        {"isolation", sqIsolation},
        {"join", sqJoin},
        {"key", sqKey},
        {"language", sqLanguage},
        {"last", sqLast},
        {"leading", sqLeading},
        {"left", sqLeft},
        {"level", sqLevel},
        {"like", sqLike},
        {"local", sqLocal},
        {"lower", sqLower},
        {"match", sqMatch},
        {"minute", sqMinute},
        {"module", sqModule},
        {"month", sqMonth},
        {"names", sqNames},
        {"national", sqNational},
        {"natural", sqNatural},
        {"nchar", sqNchar},
        {"next", sqNext},
        {"no", sqNo},
        {"not", sqNot},
        {"null", sqNull},
        {"nullif", sqNullif},
        {"numeric", sqNumeric},
        {"octet_length", sqOctetLength},
        {"of", sqOf},
        {"on", sqOn},
        {"only", sqOnly},
        {"open", sqOpen},
        {"option", sqOption},
        {"or", sqOr},
        {"order", sqOrder},
        {"outer", sqOuter},
        {"output", sqOutput},
        {"overlaps", sqOverlaps},
        {"pad", sqPad},
        {"partial", sqPartial},
        {"position", sqPosition},
        {"precision", sqPrecision},
        {"prepare", sqPrepare},
        {"preserve", sqPreserve},
        {"primary", sqPrimary},
        {"prior", sqPrior},
        {"privileges", sqPrivileges},
        {"procedure", sqProcedure},
        {"public", sqPublic},
        {"read", sqRead},
        {"real", sqReal},
        {"references", sqReferences},
        {"relative", sqRelative},
        {"restrict", sqRestrict},
        {"revoke", sqRevoke},
        {"right", sqRight},
        {"rollback", sqRollback},
        {"rows", sqRows},
        {"schema", sqSchema},
        {"scroll", sqScroll},
        {"second", sqSecond},
        {"section", sqSection},
        {"select", sqSelect},
        {"session", sqSession},
        {"session_user", sqSessionUser},
        {"set", sqSet},
        {"size", sqSize},
        {"smallint", sqSmallint},
        {"some", sqSome},
        {"space", sqSpace},
        {"sql", sqSql},
        {"sqlcode", sqSqlcode},
        {"sqlerror", sqSqlerror},
        {"sqlstate", sqSqlstate},
        {"substring", sqSubstring},
        {"system_user", sqSystemUser},
        {"table", sqTable},
        {"temporary", sqTemporary},
        {"then", sqThen},
        {"time", sqTime},
        {"timestamp", sqTimestamp},
        {"timezone_hour", sqTimezoneHour},
        {"timezone_minute", sqTimezoneMinute},
        {"to", sqTo},
        {"trailing", sqTrailing},
        {"transaction", sqTransaction},
        {"translate", sqTranslate},
        {"translation", sqTranslation},
        {"trim", sqTrim},
        {"true", sqTrue},
        {"union", sqUnion},
        {"unique", sqUnique},
        {"unknown", sqUnknown},
        {"update", sqUpdate},
        {"upper", sqUpper},
        {"usage", sqUsage},
        {"user", sqUser},
        {"using", sqUsing},
        {"value", sqValue},
        {"values", sqValues},
        {"varchar", sqVarchar},
        {"varying", sqVarying},
        {"view", sqView},
        {"when", sqWhen},
        {"whenever", sqWhenever},
        {"where", sqWhere},
        {"with", sqWith},
        {"work", sqWork},
        {"write", sqWrite},
        {"year", sqYear},
        {"zone", sqZone},
        {"~", sqTilde},
};

} // namespace

// Only the kinds are passed on here. The tables wait for Init, because a virtual call made from
// the base constructor would not reach this class's override.
SQL92Scanner::SQL92Scanner() : TztDialectScanner(Kinds()) {}

void SQL92Scanner::Init()
{
    // Identifier characters: U+0000, "$", digits, letters, "_" and everything from "~" up.
    SetIdentifierChars("$");

    // Each character without an entry below begins a word, for example "a", "_", "$" or a letter
    // outside ASCII. Any character that must not begin a name therefore needs its own state.
    m_startTable.DefaultState = srIdentifier;
    IgnoreControlsAndBlanks(srNoToken);
    // Without these entries the default state would let such characters start a word. With them,
    // "[a]" gives sqNoSym for the bracket, then the word a, then sqNoSym again.
    SetStartStates(u"#&@[\\]^`}", srNoToken);
    // The letters e, b, x and n leave the default because they may open a special token. Ordinary
    // words start with them too, so their rules must fall back to reading a word: "else",
    // "between" and "null" still have to come out as keywords.
    m_startTable.SetState(u'e', srLetterE);
    m_startTable.SetState(u'b', srLetterBX);
    m_startTable.SetState(u'x', srLetterBX);
    m_startTable.SetState(u'n', srLetterN);
    SetStartStates(u"0123456789", srNumber);
    // The point shares the rule of the digits because what follows decides its meaning: ".5" is a
    // number, ".*" is sqDotStar and a point alone is sqDot.
    m_startTable.SetState(u'.', srNumber);
    m_startTable.SetState(u'"', srDoubleQuote);
    m_startTable.SetState(u'\'', srSingleQuote);
    m_startTable.SetState(u'{', srOdbcEscape);
    // These characters can open a two-character operator, such as "<=", "<>" or "!=". "=" opens
    // none, so it is registered as a plain symbol below.
    SetStartStates(u"<>!", srComparison);
    m_startTable.SetState(u'|', srBar);
    // AddSymbol ties the character to its kind as well as to the rule. That is why one srSymbol
    // case, whose ReadSymbol call names no kind, serves all twelve symbols.
    AddSymbol(u';', sqSemicolon, srSymbol);
    AddSymbol(u',', sqComma, srSymbol);
    AddSymbol(u'(', sqLParen, srSymbol);
    AddSymbol(u')', sqRParen, srSymbol);
    AddSymbol(u'=', sqEq, srSymbol);
    AddSymbol(u'*', sqStar, srSymbol);
    AddSymbol(u'+', sqPlus, srSymbol);
    AddSymbol(u'-', sqMinus, srSymbol);
    AddSymbol(u'/', sqSlash, srSymbol);
    AddSymbol(u'%', sqPercent, srSymbol);
    AddSymbol(u'?', sqQuestion, srSymbol);
    AddSymbol(u':', sqColon, srSymbol);

    AddKeywords(kKeywords);
}

// Expects a rule number from the start table filled by Init. Each case leaves the token's kind to
// the method it calls, except the default, which sets it directly.
void SQL92Scanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case srIdentifier:
        ReadWord(token);
        return;
    case srLetterE:
        ReadWordOrEndExec(token, sqEndExec);
        return;
    case srLetterBX:
        // Bit strings and hex strings both come out as sqHexNumber, so the kind alone does not
        // tell B'01' from X'01'.
        ReadPrefixedStringOrWord(token, sqHexNumber);
        return;
    case srLetterN:
        // A national string gets the same kind as a plain one, so the grammar needs no separate
        // case for N'..'.
        ReadPrefixedStringOrWord(token, sqString);
        return;
    case srNumber:
        ReadNumberOrPoint(token);
        return;
    case srDoubleQuote:
        // A double-quoted name has a kind apart from sqIdent and does not go through the word
        // rule, so "select" in double quotes is a name and not the keyword.
        ReadQuoted(token, '"', sqDQuoteIdent);
        return;
    case srSingleQuote:
        ReadQuoted(token, '\'', sqString);
        return;
    case srOdbcEscape:
        ReadOdbcEscape(token);
        return;
    case srComparison:
        ReadComparison(token);
        return;
    case srBar:
        ReadDoubleBar(token);
        return;
    case srSymbol:
        ReadSymbol(token);
        return;
    default:
        // The character must be consumed even though it forms no token; otherwise the scanner
        // would meet it again at the same place and never advance. A stray "#" thus becomes one
        // sqNoSym token, which the parser can reject.
        NextChar();
        token.Kind = sqNoSym;
        return;
    }
}

} // namespace Qb
