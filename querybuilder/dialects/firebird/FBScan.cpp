/*
 * Splits Firebird SQL text into tokens by configuring the scanner base shared by the InterBase
 * family. The constructor passes the token numbers to the base; Init() then adds the name
 * characters, the start table entry for x and the keywords, so it has to run before the first
 * token is read. While reading, the first character of a token selects a rule through the start
 * table, and ReadRule() carries that rule out. Only the rule for a leading x is handled here, and
 * the base does the rest.
 */
#include "querybuilder/dialects/firebird/FBScan.h"

namespace Qb {

namespace {

/// "x" starts a name or an x'..' hex string.
constexpr int kLetterXRule = TIBFamilyScanner::FirstOwnRule;

// Maps the family's token roles to the numbers of the Firebird grammar, so that the base scanner
// can set a kind without knowing the dialect. Callers get a reference to one shared object that
// lives until the program ends. A role added to TIBFamilyKinds needs a line here too.
const TIBFamilyKinds &Kinds()
{
    // The lambda fills the table inside the initializer of a function-local static, so it runs
    // just once even if two threads get here first together, and the finished table can still be
    // const.
    static const TIBFamilyKinds kinds = [] {
        TIBFamilyKinds k;
        k.Ident = fbIdent;
        k.IntNumber = fbIntNumber;
        k.RealNumber = fbRealNumber;
        k.HexNumber = fbHexNumber;
        k.OdbcDateTime = fbEscapeLiteral;
        k.Dot = fbDot;
        k.DotStar = fbDotStar;
        k.NoSymbol = fbNoSymbol;
        k.Concat = fbConcat;
        // Ne and Ne2 are separate kinds, as are Le and NotGt, and Ge and NotLt. Code that means
        // both members of a pair has to test for both.
        k.Ne = fbNe;
        k.Ne2 = fbNe2;
        k.Le = fbLe;
        k.NotGt = fbNotGt;
        k.Lt = fbLt;
        k.Ge = fbGe;
        k.NotLt = fbNotLt;
        k.Gt = fbGt;
        k.String = fbString;
        k.QuotedIdent = fbQuotedIdent;
        k.Semicolon = fbSemicolon;
        k.Comma = fbComma;
        k.LParen = fbLParen;
        k.RParen = fbRParen;
        k.Eq = fbEq;
        k.Star = fbStar;
        k.Plus = fbPlus;
        k.Minus = fbMinus;
        k.Slash = fbSlash;
        k.Tilde = fbTilde;
        k.Question = fbQuestion;
        k.Colon = fbColon;
        return k;
    }();
    return kinds;
}

struct Keyword
{
    const char *Spelling;
    int Kind;
};

// Init() adds these in the order listed, which is alphabetical only in part: "close" comes after
// "computed", and a second run starts at "bigint", so a search that relies on sorting would miss
// words. Each entry is one unbroken name in lower case; STARTING WITH, for example, is two entries
// and two tokens. "rdb$db_key" can be matched as one word only because "$" counts as a name
// character.
const Keyword kKeywords[] = {
    {"action", fbAction},
    {"active", fbActive},
    {"add", fbAdd},
    {"admin", fbAdmin},
    {"after", fbAfter},
    {"all", fbAll},
    {"alter", fbAlter},
    {"and", fbAnd},
    {"any", fbAny},
    {"as", fbAs},
    {"asc", fbAsc},
    {"ascending", fbAscending},
    {"at", fbAt},
    {"auto", fbAuto},
    {"autoddl", fbAutoddl},
    {"avg", fbAvg},
    {"based", fbBased},
    {"basename", fbBasename},
    {"base_name", fbBaseName},
    {"before", fbBefore},
    {"begin", fbBegin},
    {"between", fbBetween},
    {"blob", fbBlob},
    {"blobedit", fbBlobedit},
    {"buffer", fbBuffer},
    {"by", fbBy},
    {"cache", fbCache},
    {"cascade", fbCascade},
    {"cast", fbCast},
    {"char", fbChar},
    {"character", fbCharacter},
    {"character_length", fbCharacterLength},
    {"char_length", fbCharLength},
    {"check", fbCheck},
    {"check_point_len", fbCheckPointLen},
    {"check_point_length", fbCheckPointLength},
    {"collate", fbCollate},
    {"collation", fbCollation},
    {"column", fbColumn},
    {"commit", fbCommit},
    {"committed", fbCommitted},
    {"compiletime", fbCompiletime},
    {"computed", fbComputed},
    {"close", fbClose},
    {"conditional", fbConditional},
    {"connect", fbConnect},
    {"constraint", fbConstraint},
    {"containing", fbContaining},
    {"continue", fbContinue},
    {"count", fbCount},
    {"create", fbCreate},
    {"cstring", fbCstring},
    {"current", fbCurrent},
    {"current_date", fbCurrentDate},
    {"current_time", fbCurrentTime},
    {"current_timestamp", fbCurrentTimestamp},
    {"cursor", fbCursor},
    {"database", fbDatabase},
    {"date", fbDate},
    {"day", fbDay},
    {"db_key", fbDbKey},
    {"debug", fbDebug},
    {"dec", fbDec},
    {"decimal", fbDecimal},
    {"declare", fbDeclare},
    {"default", fbDefault},
    {"delete", fbDelete},
    {"desc", fbDesc},
    {"descending", fbDescending},
    {"describe", fbDescribe},
    {"descriptor", fbDescriptor},
    {"disconnect", fbDisconnect},
    {"display", fbDisplay},
    {"distinct", fbDistinct},
    {"do", fbDo},
    {"domain", fbDomain},
    {"double", fbDouble},
    {"drop", fbDrop},
    {"echo", fbEcho},
    {"edit", fbEdit},
    {"else", fbElse},
    {"end", fbEnd},
    {"entry_point", fbEntryPoint},
    {"escape", fbEscape},
    {"event", fbEvent},
    {"exception", fbException},
    {"execute", fbExecute},
    {"exists", fbExists},
    {"exit", fbExit},
    {"extern", fbExtern},
    {"external", fbExternal},
    {"extract", fbExtract},
    {"fetch", fbFetch},
    {"file", fbFile},
    {"filter", fbFilter},
    {"float", fbFloat},
    {"for", fbFor},
    {"foreign", fbForeign},
    {"found", fbFound},
    {"free_it", fbFreeIt},
    {"from", fbFrom},
    {"full", fbFull},
    {"function", fbFunction},
    {"gdscode", fbGdscode},
    {"generator", fbGenerator},
    {"gen_id", fbGenId},
    {"global", fbGlobal},
    {"goto", fbGoto},
    {"grant", fbGrant},
    {"group", fbGroup},
    {"group_commit_wait", fbGroupCommitWait},
    {"group_commit_wait_time", fbGroupCommitWaitTime},
    {"having", fbHaving},
    {"help", fbHelp},
    {"hour", fbHour},
    {"if", fbIf},
    {"immediate", fbImmediate},
    {"in", fbIn},
    {"inactive", fbInactive},
    {"index", fbIndex},
    {"indicator", fbIndicator},
    {"init", fbInit},
    {"inner", fbInner},
    {"input", fbInput},
    {"input_type", fbInputType},
    {"insert", fbInsert},
    {"int", fbInt},
    {"integer", fbInteger},
    {"into", fbInto},
    {"is", fbIs},
    {"isolation", fbIsolation},
    {"isql", fbIsql},
    {"join", fbJoin},
    {"key", fbKey},
    {"lc_messages", fbLcMessages},
    {"lc_type", fbLcType},
    {"left", fbLeft},
    {"length", fbLength},
    {"lev", fbLev},
    {"level", fbLevel},
    {"like", fbLike},
    {"logfile", fbLogfile},
    {"log_buffer_size", fbLogBufferSize},
    {"log_buf_size", fbLogBufSize},
    {"long", fbLong},
    {"manual", fbManual},
    {"max", fbMax},
    {"maximum", fbMaximum},
    {"maximum_segment", fbMaximumSegment},
    {"max_segment", fbMaxSegment},
    {"merge", fbMerge},
    {"message", fbMessage},
    {"min", fbMin},
    {"minimum", fbMinimum},
    {"minute", fbMinute},
    {"module_name", fbModuleName},
    {"month", fbMonth},
    {"names", fbNames},
    {"national", fbNational},
    {"natural", fbNatural},
    {"nchar", fbNchar},
    {"no", fbNo},
    {"noauto", fbNoauto},
    {"not", fbNot},
    {"null", fbNull},
    {"numeric", fbNumeric},
    {"num_log_bufs", fbNumLogBufs},
    {"num_log_buffers", fbNumLogBuffers},
    {"octet_length", fbOctetLength},
    {"of", fbOf},
    {"on", fbOn},
    {"only", fbOnly},
    {"open", fbOpen},
    {"option", fbOption},
    {"or", fbOr},
    {"order", fbOrder},
    {"outer", fbOuter},
    {"output", fbOutput},
    {"output_type", fbOutputType},
    {"overflow", fbOverflow},
    {"page", fbPage},
    {"pagelength", fbPagelength},
    {"pages", fbPages},
    {"page_size", fbPageSize},
    {"parameter", fbParameter},
    {"password", fbPassword},
    {"plan", fbPlan},
    {"position", fbPosition},
    {"post_event", fbPostEvent},
    {"precision", fbPrecision},
    {"prepare", fbPrepare},
    {"procedure", fbProcedure},
    {"protected", fbProtected},
    {"primary", fbPrimary},
    {"privileges", fbPrivileges},
    {"public", fbPublic},
    {"quit", fbQuit},
    {"raw_partitions", fbRawPartitions},
    {"rdb$db_key", fbRdbDbKey},
    {"read", fbRead},
    {"real", fbReal},
    {"record_version", fbRecordVersion},
    {"references", fbReferences},
    {"release", fbRelease},
    {"reserv", fbReserv},
    {"reserving", fbReserving},
    {"restrict", fbRestrict},
    {"retain", fbRetain},
    {"return", fbReturn},
    {"returning_values", fbReturningValues},
    {"returns", fbReturns},
    {"revoke", fbRevoke},
    {"right", fbRight},
    {"role", fbRole},
    {"rollback", fbRollback},
    {"runtime", fbRuntime},
    {"schema", fbSchema},
    {"second", fbSecond},
    {"segment", fbSegment},
    {"select", fbSelect},
    {"set", fbSet},
    {"shadow", fbShadow},
    {"shared", fbShared},
    {"shell", fbShell},
    {"show", fbShow},
    {"singular", fbSingular},
    {"size", fbSize},
    {"smallint", fbSmallint},
    {"snapshot", fbSnapshot},
    {"some", fbSome},
    {"sort", fbSort},
    {"sqlcode", fbSqlcode},
    {"sqlerror", fbSqlerror},
    {"sqlwarning", fbSqlwarning},
    {"stability", fbStability},
    {"starting", fbStarting},
    {"starts", fbStarts},
    {"statement", fbStatement},
    {"static", fbStatic},
    {"statistics", fbStatistics},
    {"sub_type", fbSubType},
    {"sum", fbSum},
    {"suspend", fbSuspend},
    {"table", fbTable},
    {"terminator", fbTerminator},
    {"then", fbThen},
    {"time", fbTime},
    {"timestamp", fbTimestamp},
    {"to", fbTo},
    {"transaction", fbTransaction},
    {"translate", fbTranslate},
    {"translation", fbTranslation},
    {"trigger", fbTrigger},
    {"trim", fbTrim},
    {"type", fbType},
    {"uncommitted", fbUncommitted},
    {"union", fbUnion},
    {"unique", fbUnique},
    {"update", fbUpdate},
    {"upper", fbUpper},
    {"user", fbUser},
    {"using", fbUsing},
    {"value", fbValue},
    {"values", fbValues},
    {"varchar", fbVarchar},
    {"variable", fbVariable},
    {"varying", fbVarying},
    {"version", fbVersion},
    {"view", fbView},
    {"wait", fbWait},
    {"weekday", fbWeekday},
    {"when", fbWhen},
    {"whenever", fbWhenever},
    {"where", fbWhere},
    {"while", fbWhile},
    {"with", fbWith},
    {"work", fbWork},
    {"write", fbWrite},
    {"year", fbYear},
    {"yearday", fbYearday},
    {"bigint", fbBigint},
    {"bit_length", fbBitLength},
    {"both", fbBoth},
    {"case", fbCase},
    {"cross", fbCross},
    {"current_connection", fbCurrentConnection},
    {"current_role", fbCurrentRole},
    {"current_transaction", fbCurrentTransaction},
    {"current_user", fbCurrentUser},
    {"insensitive", fbInsensitive},
    {"leading", fbLeading},
    {"lower", fbLower},
    {"recreate", fbRecreate},
    {"recursive", fbRecursive},
    {"row_count", fbRowCount},
    {"rows", fbRows},
    {"savepoint", fbSavepoint},
    {"sensitive", fbSensitive},
    {"start", fbStart},
    {"trailing", fbTrailing},
    {"nulls", fbNulls},
    {"first", fbFirst},
    {"last", fbLast},
    {"skip", fbSkip},
    {"true", fbTrue},
    {"false", fbFalse},
    {"similar", fbSimilar},
    {"timezone_hour", fbTimezoneHour},
    {"timezone_minute", fbTimezoneMinute},
    {"iif", fbIif},
    {"substring", fbSubstring},
};

} // namespace

FBScanner::FBScanner() : TIBFamilyScanner(Kinds()) {}

// Builds on the state InitShared() leaves behind, so that call comes first and the Firebird
// settings go on top. In the other order the shared setup could replace them.
void FBScanner::Init()
{
    // Names are ASCII letters, digits, "_" and "$"; any other character ends one.
    InitShared();
    // Both ends are included, so this adds 26 characters. The other name characters have to be in
    // the set already when InitShared() returns.
    for (int c = 'A'; c <= 'Z'; ++c)
        m_identifierChars.SetMember(c, true);
    // A leading x cannot be classed by itself: x'1F' is a hex string while x1 is a name. Its start
    // entry therefore points to this dialect's own rule, and ReadRule() decides after looking one
    // character further.
    m_startTable.SetState(u'x', kLetterXRule);
    // Kinds() has no role for "@", so it is registered here with a kind of its own and the plain
    // symbol rule.
    AddSymbol(u'@', fbAtSign, SymbolRule);
    for (const Keyword &k : kKeywords)
        AddKeyword(k.Spelling, k.Kind);
}

// Reads one token whose start rule is already chosen. kLetterXRule takes the value of
// FirstOwnRule, where the numbers left to the dialects begin, so it does not clash with a rule of
// the base. A further Firebird rule would need another number and a branch here.
void FBScanner::ReadRule(TztToken &token, int rule)
{
    if (rule != kLetterXRule) {
        // The class name in the call matters: an unqualified ReadRule() would come back to this
        // override and recurse without end.
        TIBFamilyScanner::ReadRule(token, rule);
        return;
    }
    // Only a quote directly after the x makes a hex string. For x'1F' the peek finds the quote;
    // for x '1F', with a space, it does not, so x is read as a name and the quoted part is left
    // for a later token.
    if (m_buffer->PeekChar() == '\'') {
        NextChar();
        // When ReadQuotedPart() returns false there is still a token, of kind fbNoSymbol, so the
        // failure travels on to the parser instead of ending the scan here.
        token.Kind = ReadQuotedPart('\'') ? fbHexString : fbNoSymbol;
        return;
    }
    // The rule is replaced by the ordinary one for names, since kLetterXRule has a meaning only in
    // this class. x, x1 and xml_data all take this path, as would a keyword starting with x; the
    // table has none now.
    TIBFamilyScanner::ReadRule(token, IdentifierRule);
}

} // namespace Qb
