/*
 * Turns Oracle SQL text into tokens for the dialect's grammar. Init fills a start table that maps
 * the first character of a token to a start rule; ReadRule then receives that rule and passes
 * control to the reader that consumes the characters and sets the token's kind. The shared readers
 * of the base scanner learn the Oracle token kinds from one table, handed over at construction,
 * and the reserved words from another, added at the end of Init. A new operator or word therefore
 * needs its kind in one of these tables, and a new first character needs a start state as well as
 * a branch in ReadRule.
 */
#include "querybuilder/dialects/oracle/ORACLEScan.h"

namespace Qb {

namespace {

// Start rules: the first character of a token chooses one.
enum TOracleRule {
    // Numbering starts at 1, so 0 is not one of these rules. The last one, orrNoToken, has no case
    // of its own in ReadRule and is handled by the default branch.
    orrIdentifier = 1,
    orrNational,
    orrLetterX,   // the server has no X'..' strings: refused, not a name and an alias
    orrNumber,
    orrDoubleQuote,
    orrSingleQuote,
    orrOdbcEscape,
    orrQuestion,
    orrColon,
    orrAmpersand,
    orrComparison,
    orrBar,
    orrSymbol,
    orrNoToken
};

// The table is a function-local static filled by a lambda that runs on the first call. C++
// guarantees that this happens once even with several threads, and the returned reference stays
// valid for later scanners.
const TztDialectKinds &Kinds()
{
    static const TztDialectKinds kinds = [] {
        TztDialectKinds k;
        k.Ident = orIdent;
        k.IntNumber = orIntNumber;
        k.RealNumber = orRealNumber;
        k.HexNumber = orHexNumber;
        k.OdbcDateTime = orOdbcDateTime;
        k.Dot = orDot;
        k.DotStar = orDotStar;
        k.NoSymbol = orNoSymbol;
        k.Concat = orConcat;
        k.Ne = orNe;
        k.Ne2 = orNe2;
        // "Not greater than" and "less or equal" are the same comparison but get separate kinds,
        // as do the two not-equal kinds above, so a token still tells which spelling was read.
        k.Le = orLe;
        k.NotGt = orNotGt;
        k.Lt = orLt;
        k.Ge = orGe;
        k.NotLt = orNotLt;
        k.Gt = orGt;
        return k;
    }();
    return kinds;
}

// Pairs a word, spelled in lower case, with its token kind. Two kinds differ from the pattern:
// "minus" gives orKwMinus because orMinus is the "-" symbol, and "concat" gives orKwConcat because
// orConcat is the operator kind set in Kinds(). Swapping either pair would confuse the word with
// the operator.
const TztDialectKeyword kKeywords[] = {
    {"avg", orAvg},
    {"sum", orSum},
    {"count", orCount},
    {"max", orMax},
    {"min", orMin},
    {"stdev", orStdev},
    {"stdevp", orStdevp},
    {"var", orVar},
    {"varp", orVarp},
    {"access", orAccess},
    {"add", orAdd},
    {"all", orAll},
    {"alter", orAlter},
    {"and", orAnd},
    {"any", orAny},
    {"as", orAs},
    {"asc", orAsc},
    {"audit", orAudit},
    {"between", orBetween},
    {"by", orBy},
    {"char", orChar},
    {"check", orCheck},
    {"cluster", orCluster},
    {"column", orColumn},
    {"comment", orComment},
    {"compress", orCompress},
    {"connect", orConnect},
    {"create", orCreate},
    {"current", orCurrent},
    {"date", orDate},
    {"decimal", orDecimal},
    {"default", orDefault},
    {"delete", orDelete},
    {"desc", orDesc},
    {"distinct", orDistinct},
    {"drop", orDrop},
    {"else", orElse},
    {"exclusive", orExclusive},
    {"exists", orExists},
    {"file", orFile},
    {"float", orFloat},
    {"for", orFor},
    {"from", orFrom},
    {"grant", orGrant},
    {"group", orGroup},
    {"having", orHaving},
    {"identified", orIdentified},
    {"immediate", orImmediate},
    {"in", orIn},
    {"increment", orIncrement},
    {"index", orIndex},
    {"initial", orInitial},
    {"insert", orInsert},
    {"integer", orInteger},
    {"intersect", orIntersect},
    {"into", orInto},
    {"is", orIs},
    {"level", orLevel},
    {"like", orLike},
    {"lock", orLock},
    {"long", orLong},
    {"maxextents", orMaxextents},
    {"minus", orKwMinus},
    {"mlslabel", orMlslabel},
    {"mode", orMode},
    {"modify", orModify},
    {"noaudit", orNoaudit},
    {"nocompress", orNocompress},
    {"not", orNot},
    {"nowait", orNowait},
    {"null", orNull},
    {"number", orNumber},
    {"of", orOf},
    {"offline", orOffline},
    {"on", orOn},
    {"online", orOnline},
    {"option", orOption},
    {"or", orOr},
    {"order", orOrder},
    {"pctfree", orPctfree},
    {"prior", orPrior},
    {"privileges", orPrivileges},
    {"public", orPublic},
    {"raw", orRaw},
    {"rename", orRename},
    {"resource", orResource},
    {"revoke", orRevoke},
    {"row", orRow},
    {"rowid", orRowid},
    {"rows", orRows},
    {"select", orSelect},
    {"session", orSession},
    {"set", orSet},
    {"share", orShare},
    {"size", orSize},
    {"smallint", orSmallint},
    {"start", orStart},
    {"successful", orSuccessful},
    {"synonym", orSynonym},
    {"sysdate", orSysdate},
    {"table", orTable},
    {"then", orThen},
    {"to", orTo},
    {"trigger", orTrigger},
    {"uid", orUid},
    {"union", orUnion},
    {"unique", orUnique},
    {"update", orUpdate},
    {"user", orUser},
    {"validate", orValidate},
    {"values", orValues},
    {"varchar", orVarchar},
    {"varchar2", orVarchar2},
    {"view", orView},
    {"whenever", orWhenever},
    {"where", orWhere},
    {"with", orWith},
    {"siblings", orSiblings},
    {"nulls", orNulls},
    {"first", orFirst},
    {"last", orLast},
    {"nocycle", orNocycle},
    {"model", orModel},
    {"main", orMain},
    {"rules", orRules},
    {"upsert", orUpsert},
    {"automatic", orAutomatic},
    {"sequential", orSequential},
    {"iterate", orIterate},
    {"until", orUntil},
    {"reference", orReference},
    {"dimension", orDimension},
    {"measures", orMeasures},
    {"partition", orPartition},
    {"return", orReturn},
    {"updated", orUpdated},
    {"ignore", orIgnore},
    {"nav", orNav},
    {"keep", orKeep},
    {"single", orSingle},
    {"wait", orWait},
    {"true", orTrue},
    {"false", orFalse},
    {"nan", orNan},
    {"empty", orEmpty},
    {"type", orType},
    {"escape", orEscape},
    {"only", orOnly},
    {"some", orSome},
    {"extract", orExtract},
    {"timezone_hour", orTimezoneHour},
    {"timezone_minute", orTimezoneMinute},
    {"second", orSecond},
    {"year", orYear},
    {"month", orMonth},
    {"day", orDay},
    {"hour", orHour},
    {"minute", orMinute},
    {"over", orOver},
    {"range", orRange},
    {"unbounded", orUnbounded},
    {"preceding", orPreceding},
    {"following", orFollowing},
    {"byte", orByte},
    {"nvarchar2", orNvarchar2},
    {"binary_float", orBinaryFloat},
    {"binary_double", orBinaryDouble},
    {"long_raw", orLongRaw},
    {"urowid", orUrowid},
    {"nchar", orNchar},
    {"clob", orClob},
    {"nclob", orNclob},
    {"blob", orBlob},
    {"bfile", orBfile},
    {"int", orInt},
    {"real", orReal},
    {"double", orDouble},
    {"precision", orPrecision},
    {"national", orNational},
    {"character", orCharacter},
    {"varying", orVarying},
    {"bit", orBit},
    {"dec", orDec},
    {"numeric", orNumeric},
    {"time", orTime},
    {"timestamp", orTimestamp},
    {"local", orLocal},
    {"zone", orZone},
    {"interval", orInterval},
    {"cast", orCast},
    {"read", orRead},
    {"constraint", orConstraint},
    {"subpartition", orSubpartition},
    {"sample", orSample},
    {"block", orBlock},
    {"seed", orSeed},
    {"cross", orCross},
    {"join", orJoin},
    {"inner", orInner},
    {"left", orLeft},
    {"right", orRight},
    {"full", orFull},
    {"outer", orOuter},
    {"substring", orSubstring},
    {"case", orCase},
    {"when", orWhen},
    {"end", orEnd},
    {"rownum", orRownum},
    {"auto", orAuto},
    {"base64", orBase64},
    {"binary", orBinary},
    {"concat", orKwConcat},
    {"cube", orCube},
    {"elements", orElements},
    {"expand", orExpand},
    {"explicit", orExplicit},
    {"fast", orFast},
    {"fastfirstrow", orFastfirstrow},
    {"force", orForce},
    {"hash", orHash},
    {"keepfixed", orKeepfixed},
    {"loop", orLoop},
    {"maxdop", orMaxdop},
    {"merge", orMerge},
    {"nolock", orNolock},
    {"paglock", orPaglock},
    {"readcommited", orReadcommited},
    {"readpast", orReadpast},
    {"readuncommited", orReaduncommited},
    {"remote", orRemote},
    {"repeatableread", orRepeatableread},
    {"robust", orRobust},
    {"rollup", orRollup},
    {"rowlock", orRowlock},
    {"serializable", orSerializable},
    {"tablock", orTablock},
    {"tablockx", orTablockx},
    {"ties", orTies},
    {"updlock", orUpdlock},
    {"views", orViews},
    {"xlock", orXlock},
    {"xml", orXml},
    {"xmldata", orXmldata},
};

} // namespace

// Block comments do not nest: the server and the export core's tokenizer end a comment at
// its first "*/".
ORACLEScanner::ORACLEScanner() : TztDialectScanner(Kinds()) {}

void ORACLEScanner::Init()
{
    // Identifier characters: U+0000, digits, letters, "_", "#", "$" and everything from "~" up.
    SetIdentifierChars("#$");

    // A first character without an entry below falls to this rule. The "s" of "select" has none,
    // so it starts a word, and so does a letter outside ASCII.
    m_startTable.DefaultState = orrIdentifier;
    IgnoreControlsAndBlanks(orrNoToken);
    // "#", "$" and "_" may continue an identifier but not start one. "a#1" is a single word, while
    // "#a" gives orNoSymbol for "#" and then the word "a".
    SetStartStates(u"#$%\\^_}`", orrNoToken);
    // "n" and "x" leave the default rule because a quote after them makes a prefixed string. Their
    // readers must also accept ordinary words, such as "nvl" or "xmltype".
    m_startTable.SetState(u'n', orrNational);
    m_startTable.SetState(u'x', orrLetterX);
    SetStartStates(u"0123456789", orrNumber);
    // A point may open a number, as in ".5", or stand between names, as in "a.b", so it shares the
    // number rule and the reader decides which one it is.
    m_startTable.SetState(u'.', orrNumber);
    m_startTable.SetState(u'"', orrDoubleQuote);
    m_startTable.SetState(u'\'', orrSingleQuote);
    m_startTable.SetState(u'{', orrOdbcEscape);
    m_startTable.SetState(u'?', orrQuestion);
    m_startTable.SetState(u':', orrColon);
    m_startTable.SetState(u'&', orrAmpersand);
    // These characters can open operators of one or two characters ("<", "<=", "<>", "!="), so
    // they need a reader that looks further. "=" does not open a longer one and is a plain symbol
    // below.
    SetStartStates(u"<>!", orrComparison);
    m_startTable.SetState(u'|', orrBar);
    // Each call ties a character to its token kind and to the common symbol rule. That is why
    // ReadRule can serve these characters with one case and pass no kind to ReadSymbol.
    AddSymbol(u';', orSemicolon, orrSymbol);
    AddSymbol(u'/', orSlash, orrSymbol);
    AddSymbol(u',', orComma, orrSymbol);
    AddSymbol(u'(', orLParen, orrSymbol);
    AddSymbol(u')', orRParen, orrSymbol);
    AddSymbol(u'=', orEq, orrSymbol);
    AddSymbol(u'[', orLBracket, orrSymbol);
    AddSymbol(u']', orRBracket, orrSymbol);
    AddSymbol(u'+', orPlus, orrSymbol);
    AddSymbol(u'-', orMinus, orrSymbol);
    AddSymbol(u'*', orStar, orrSymbol);
    AddSymbol(u'@', orAt, orrSymbol);

    AddKeywords(kKeywords);
}

// Reads a parameter marker and the name after it as one token of the given kind. The current
// character must still be the marker on entry.
void ORACLEScanner::ReadParameter(TztToken &token, int kind)
{
    // Steps over "?", ":" or "&", so that the test below sees the first character of the name.
    NextChar();
    // A quoted name may hold blanks: in :"Start Date" the marker and the quoted part form one
    // parameter. ReadQuoted receives the kind, so this branch returns without setting it.
    if (m_currentChar == '"') {
        ReadQuoted(token, '"', kind);
        return;
    }
    // Digits count as identifier characters, so ":1" is read whole. Nothing checks that a name
    // followed, so a lone "?" still gets its parameter kind.
    TakeIdentifierChars();
    token.Kind = kind;
}

// The rule tells only how the token starts; the chosen reader finds where it ends. A rule added to
// the enum without a case here would end in the default branch and yield orNoSymbol.
void ORACLEScanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case orrIdentifier:
        ReadWord(token);
        return;
    case orrNational:
        ReadNationalStringOrWord(token, orNationalString);
        return;
    case orrLetterX:
        // The string form gets orNoSymbol, so X'1F' becomes one token of that kind instead of the
        // word "X" followed by a string.
        ReadPrefixedStringOrWord(token, orNoSymbol);
        return;
    case orrNumber:
        ReadNumberOrPoint(token);
        return;
    case orrDoubleQuote:
        // Both kinds of quote use the same reader; the closing character and the token kind passed
        // in are what separate a quoted identifier from a string.
        ReadQuoted(token, '"', orQuotedIdent);
        return;
    case orrSingleQuote:
        ReadQuoted(token, '\'', orString);
        return;
    case orrOdbcEscape:
        ReadOdbcEscape(token);
        return;
    case orrQuestion:
        ReadParameter(token, orQuestionParam);
        return;
    case orrColon:
        ReadParameter(token, orColonParam);
        return;
    case orrAmpersand:
        ReadParameter(token, orAmpersandParam);
        return;
    case orrComparison:
        ReadComparison(token);
        return;
    case orrBar:
        ReadDoubleBar(token);
        return;
    case orrSymbol:
        ReadSymbol(token);
        return;
    default:
        // Consumes exactly one character, so a "%" becomes a single orNoSymbol token. Without this
        // step the scanner would stay on the same character and make no progress.
        NextChar();
        token.Kind = orNoSymbol;
        return;
    }
}

} // namespace Qb
