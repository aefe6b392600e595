#include "querybuilder/dialects/firebird/FBScan.h"

namespace Qb {

namespace {

// Start rules: the first character of a token chooses one.
enum TFBRule {
    frIdentifier = 1,
    frLetterX,
    frNumber,
    frPoint,
    frString,
    frQuotedIdent,
    frEscape,
    frSymbol,
    frComparison,
    frBar,
    frNoSymbol
};

const TztDialectKinds &Kinds()
{
    static const TztDialectKinds kinds = [] {
        TztDialectKinds k;
        k.Ident = fbIdent;
        k.IntNumber = fbIntNumber;
        k.RealNumber = fbRealNumber;
        k.HexNumber = fbHexNumber;
        k.OdbcDateTime = fbEscapeLiteral;
        k.Dot = fbDot;
        k.DotStar = fbDotStar;
        k.NoSymbol = fbNoSymbol;
        k.Concat = fbConcat;
        k.Ne = fbNe;
        k.Ne2 = fbNe2;
        k.Le = fbLe;
        k.NotGt = fbNotGt;
        k.Lt = fbLt;
        k.Ge = fbGe;
        k.NotLt = fbNotLt;
        k.Gt = fbGt;
        return k;
    }();
    return kinds;
}

struct Keyword
{
    const char *Spelling;
    int Kind;
};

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

FBScanner::FBScanner() : TztDialectScanner(Kinds()) {}

void FBScanner::Init()
{
    // Names are ASCII letters, digits, "_" and "$"; any other character ends one.
    for (int c = '0'; c <= '9'; ++c)
        m_identifierChars.SetMember(c, true);
    for (int c = 'a'; c <= 'z'; ++c) {
        m_identifierChars.SetMember(c, true);
        m_identifierChars.SetMember(c - 'a' + 'A', true);
    }
    m_identifierChars.SetMember('_', true);
    m_identifierChars.SetMember('$', true);

    // Everything not listed ("_", "$", "#", every character above 127...) starts no token.
    m_startTable.DefaultState = frNoSymbol;
    IgnoreControlsAndBlanks(frNoSymbol);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        m_startTable.SetState(c, frIdentifier);
    m_startTable.SetState(u'x', frLetterX);
    for (char16_t c = u'0'; c <= u'9'; ++c)
        m_startTable.SetState(c, frNumber);
    m_startTable.SetState(u'.', frPoint);
    m_startTable.SetState(u'\'', frString);
    m_startTable.SetState(u'"', frQuotedIdent);
    m_startTable.SetState(u'{', frEscape);
    for (char16_t c : u"<>!")
        if (c)
            m_startTable.SetState(c, frComparison);
    m_startTable.SetState(u'|', frBar);
    AddSymbol(u';', fbSemicolon, frSymbol);
    AddSymbol(u',', fbComma, frSymbol);
    AddSymbol(u'(', fbLParen, frSymbol);
    AddSymbol(u')', fbRParen, frSymbol);
    AddSymbol(u'=', fbEq, frSymbol);
    AddSymbol(u'+', fbPlus, frSymbol);
    AddSymbol(u'-', fbMinus, frSymbol);
    AddSymbol(u'*', fbStar, frSymbol);
    AddSymbol(u'/', fbSlash, frSymbol);
    AddSymbol(u'~', fbTilde, frSymbol);
    AddSymbol(u'?', fbQuestion, frSymbol);
    AddSymbol(u':', fbColon, frSymbol);
    AddSymbol(u'@', fbAtSign, frSymbol);

    for (const Keyword &k : kKeywords)
        AddKeyword(k.Spelling, k.Kind);
}

void FBScanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case frLetterX:
        if (m_buffer->PeekChar() == '\'') {
            NextChar();
            token.Kind = ReadQuotedPart('\'') ? fbHexString : fbNoSymbol;
            return;
        }
        [[fallthrough]];
    case frIdentifier:
        NextChar();
        TakeIdentifierChars();
        token.Kind = fbIdent;
        return;
    case frNumber:
        ReadNumber(token);
        return;
    case frPoint:
        ReadPoint(token);
        return;
    case frString:
        token.Kind = ReadQuotedPart('\'') ? fbString : fbNoSymbol;
        return;
    case frQuotedIdent:
        token.Kind = ReadQuotedPart('"') ? fbQuotedIdent : fbNoSymbol;
        return;
    case frEscape:
        ReadOdbcEscape(token);
        return;
    case frComparison:
        ReadComparison(token);
        return;
    case frBar:
        ReadDoubleBar(token);
        return;
    case frSymbol:
        ReadSymbol(token);
        return;
    default:
        NextChar();
        token.Kind = fbNoSymbol;
        return;
    }
}

} // namespace Qb
