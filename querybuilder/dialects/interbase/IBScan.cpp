/*
 * Cuts InterBase SQL text into tokens on top of the shared dialect scanner. Init fills the tables:
 * which characters continue a name, which rule a first character starts, and which words and
 * single characters have a kind of their own. ReadRule then gets a rule number, consumes the
 * characters of one token and sets its kind. The kinds of numbers, points, comparisons and the
 * double bar reach the base class through the constructor, as one table. The tables have to be
 * filled before the first token is read, since the choice of rule rests on them.
 */
#include "querybuilder/dialects/interbase/IBScan.h"

namespace Qb {

namespace {

// Start rules: the first character of a token chooses one.
enum TIBRule {
    // Init stores these numbers in the start table and ReadRule switches on them, so a new rule
    // needs both an entry there and a case here below. irNoToken has no case of its own and ends
    // in the default branch.
    irIdentifier = 1,
    irNumber,
    irPoint,
    irDoubleQuote,
    irSingleQuote,
    irDateTimeEscape,
    irComparison,
    irBar,
    irSymbol,
    irNoToken
};

// Maps the dialect-neutral names of the base scanner to InterBase token kinds. The table is a
// function-local static: it is built on the first call, once even with several threads, and the
// returned reference stays valid for the rest of the program.
const TztDialectKinds &Kinds()
{
    // The fields are set by name in a lambda, so the result can be const and does not depend on
    // the order in which TztDialectKinds declares them.
    static const TztDialectKinds kinds = [] {
        TztDialectKinds k;
        k.Ident = ibIdent;
        k.IntNumber = ibIntNumber;
        k.RealNumber = ibRealNumber;
        k.HexNumber = ibHexNumber;
        k.OdbcDateTime = ibDateTimeEscape;
        k.Dot = ibDot;
        k.DotStar = ibDotStar;
        k.NoSymbol = ibNoSym;
        k.Concat = ibConcat;
        // Operators with the same meaning keep separate kinds: Ne and Ne2, Le and NotGt, Ge and
        // NotLt. The token therefore still tells which spelling stood in the text, and a grammar
        // that accepts one of a pair has to name the other as well.
        k.Ne = ibNe;
        k.Ne2 = ibNe2;
        k.Le = ibLe;
        k.NotGt = ibNotGt;
        k.Lt = ibLt;
        k.Ge = ibGe;
        k.NotLt = ibNotLt;
        k.Gt = ibGt;
        return k;
    }();
    return kinds;
}

// One row of the keyword table. Spelling points at a string literal, so nothing has to be freed.
struct Keyword
{
    const char *Spelling;
    int Kind;
};

// Init registers the whole table, so the place of a row does not decide whether its word is known;
// the last four rows stand outside the rough alphabetical order. Spellings are in lower case and
// use just characters that Init allows in a name. A word with any other character could not be
// read as one identifier: "rdb$db_key" depends on both "$" and "_" being name characters.
const Keyword kKeywords[] = {
        {"action", ibAction},
        {"active", ibActive},
        {"add", ibAdd},
        {"admin", ibAdmin},
        {"after", ibAfter},
        {"all", ibAll},
        {"alter", ibAlter},
        {"and", ibAnd},
        {"any", ibAny},
        {"as", ibAs},
        {"asc", ibAsc},
        {"ascending", ibAscending},
        {"at", ibAt},
        {"auto", ibAuto},
        {"autoddl", ibAutoddl},
        {"avg", ibAvg},
        {"based", ibBased},
        {"basename", ibBasename},
        {"base_name", ibBaseName},
        {"before", ibBefore},
        {"begin", ibBegin},
        {"between", ibBetween},
        {"blob", ibBlob},
        {"blobedit", ibBlobedit},
        {"buffer", ibBuffer},
        {"by", ibBy},
        {"cache", ibCache},
        {"cascade", ibCascade},
        {"cast", ibCast},
        {"char", ibChar},
        {"character", ibCharacter},
        {"character_length", ibCharacterLength},
        {"char_length", ibCharLength},
        {"check", ibCheck},
        {"check_point_len", ibCheckPointLen},
        {"check_point_length", ibCheckPointLength},
        {"collate", ibCollate},
        {"collation", ibCollation},
        {"column", ibColumn},
        {"commit", ibCommit},
        {"committed", ibCommitted},
        {"compiletime", ibCompiletime},
        {"computed", ibComputed},
        {"close", ibClose},
        {"conditional", ibConditional},
        {"connect", ibConnect},
        {"constraint", ibConstraint},
        {"containing", ibContaining},
        {"continue", ibContinue},
        {"count", ibCount},
        {"create", ibCreate},
        {"cstring", ibCstring},
        {"current", ibCurrent},
        {"current_date", ibCurrentDate},
        {"current_time", ibCurrentTime},
        {"current_timestamp", ibCurrentTimestamp},
        {"cursor", ibCursor},
        {"database", ibDatabase},
        {"date", ibDate},
        {"day", ibDay},
        {"db_key", ibDbKey},
        {"debug", ibDebug},
        {"dec", ibDec},
        {"decimal", ibDecimal},
        {"declare", ibDeclare},
        {"default", ibDefault},
        {"delete", ibDelete},
        {"desc", ibDesc},
        {"descending", ibDescending},
        {"describe", ibDescribe},
        {"descriptor", ibDescriptor},
        {"disconnect", ibDisconnect},
        {"display", ibDisplay},
        {"distinct", ibDistinct},
        {"do", ibDo},
        {"domain", ibDomain},
        {"double", ibDouble},
        {"drop", ibDrop},
        {"echo", ibEcho},
        {"edit", ibEdit},
        {"else", ibElse},
        {"end", ibEnd},
        {"entry_point", ibEntryPoint},
        {"escape", ibEscape},
        {"event", ibEvent},
        {"exception", ibException},
        {"execute", ibExecute},
        {"exists", ibExists},
        {"exit", ibExit},
        {"extern", ibExtern},
        {"external", ibExternal},
        {"extract", ibExtract},
        {"fetch", ibFetch},
        {"file", ibFile},
        {"filter", ibFilter},
        {"float", ibFloat},
        {"for", ibFor},
        {"foreign", ibForeign},
        {"found", ibFound},
        {"free_it", ibFreeIt},
        {"from", ibFrom},
        {"full", ibFull},
        {"function", ibFunction},
        {"gdscode", ibGdscode},
        {"generator", ibGenerator},
        {"gen_id", ibGenId},
        {"global", ibGlobal},
        {"goto", ibGoto},
        {"grant", ibGrant},
        {"group", ibGroup},
        {"group_commit_wait", ibGroupCommitWait},
        {"group_commit_wait_time", ibGroupCommitWaitTime},
        {"having", ibHaving},
        {"help", ibHelp},
        {"hour", ibHour},
        {"if", ibIf},
        {"immediate", ibImmediate},
        {"in", ibIn},
        {"inactive", ibInactive},
        {"index", ibIndex},
        {"indicator", ibIndicator},
        {"init", ibInit},
        {"inner", ibInner},
        {"input", ibInput},
        {"input_type", ibInputType},
        {"insert", ibInsert},
        {"int", ibInt},
        {"integer", ibInteger},
        {"into", ibInto},
        {"is", ibIs},
        {"isolation", ibIsolation},
        {"isql", ibIsql},
        {"join", ibJoin},
        {"key", ibKey},
        {"lc_messages", ibLcMessages},
        {"lc_type", ibLcType},
        {"left", ibLeft},
        {"length", ibLength},
        {"lev", ibLev},
        {"level", ibLevel},
        {"like", ibLike},
        {"logfile", ibLogfile},
        {"log_buffer_size", ibLogBufferSize},
        {"log_buf_size", ibLogBufSize},
        {"long", ibLong},
        {"manual", ibManual},
        {"max", ibMax},
        {"maximum", ibMaximum},
        {"maximum_segment", ibMaximumSegment},
        {"max_segment", ibMaxSegment},
        {"merge", ibMerge},
        {"message", ibMessage},
        {"min", ibMin},
        {"minimum", ibMinimum},
        {"minute", ibMinute},
        {"module_name", ibModuleName},
        {"month", ibMonth},
        {"names", ibNames},
        {"national", ibNational},
        {"natural", ibNatural},
        {"nchar", ibNchar},
        {"no", ibNo},
        {"noauto", ibNoauto},
        {"not", ibNot},
        {"null", ibNull},
        {"numeric", ibNumeric},
        {"num_log_bufs", ibNumLogBufs},
        {"num_log_buffers", ibNumLogBuffers},
        {"octet_length", ibOctetLength},
        {"of", ibOf},
        {"on", ibOn},
        {"only", ibOnly},
        {"open", ibOpen},
        {"option", ibOption},
        {"or", ibOr},
        {"order", ibOrder},
        {"outer", ibOuter},
        {"output", ibOutput},
        {"output_type", ibOutputType},
        {"overflow", ibOverflow},
        {"page", ibPage},
        {"pagelength", ibPagelength},
        {"pages", ibPages},
        {"page_size", ibPageSize},
        {"parameter", ibParameter},
        {"password", ibPassword},
        {"plan", ibPlan},
        {"position", ibPosition},
        {"post_event", ibPostEvent},
        {"precision", ibPrecision},
        {"prepare", ibPrepare},
        {"procedure", ibProcedure},
        {"protected", ibProtected},
        {"primary", ibPrimary},
        {"privileges", ibPrivileges},
        {"public", ibPublic},
        {"quit", ibQuit},
        {"raw_partitions", ibRawPartitions},
        {"rdb$db_key", ibRdbDbKey},
        {"read", ibRead},
        {"real", ibReal},
        {"record_version", ibRecordVersion},
        {"references", ibReferences},
        {"release", ibRelease},
        {"reserv", ibReserv},
        {"reserving", ibReserving},
        {"restrict", ibRestrict},
        {"retain", ibRetain},
        {"return", ibReturn},
        {"returning_values", ibReturningValues},
        {"returns", ibReturns},
        {"revoke", ibRevoke},
        {"right", ibRight},
        {"role", ibRole},
        {"rollback", ibRollback},
        {"runtime", ibRuntime},
        {"schema", ibSchema},
        {"second", ibSecond},
        {"segment", ibSegment},
        {"select", ibSelect},
        {"set", ibSet},
        {"shadow", ibShadow},
        {"shared", ibShared},
        {"shell", ibShell},
        {"show", ibShow},
        {"singular", ibSingular},
        {"size", ibSize},
        {"smallint", ibSmallint},
        {"snapshot", ibSnapshot},
        {"some", ibSome},
        {"sort", ibSort},
        {"sqlcode", ibSqlcode},
        {"sqlerror", ibSqlerror},
        {"sqlwarning", ibSqlwarning},
        {"stability", ibStability},
        {"starting", ibStarting},
        {"starts", ibStarts},
        {"statement", ibStatement},
        {"static", ibStatic},
        {"statistics", ibStatistics},
        {"sub_type", ibSubType},
        {"sum", ibSum},
        {"suspend", ibSuspend},
        {"table", ibTable},
        {"terminator", ibTerminator},
        {"then", ibThen},
        {"time", ibTime},
        {"timestamp", ibTimestamp},
        {"to", ibTo},
        {"transaction", ibTransaction},
        {"translate", ibTranslate},
        {"translation", ibTranslation},
        {"trigger", ibTrigger},
        {"trim", ibTrim},
        {"type", ibType},
        {"uncommitted", ibUncommitted},
        {"union", ibUnion},
        {"unique", ibUnique},
        {"update", ibUpdate},
        {"upper", ibUpper},
        {"user", ibUser},
        {"using", ibUsing},
        {"value", ibValue},
        {"values", ibValues},
        {"varchar", ibVarchar},
        {"variable", ibVariable},
        {"varying", ibVarying},
        {"version", ibVersion},
        {"view", ibView},
        {"wait", ibWait},
        {"weekday", ibWeekday},
        {"when", ibWhen},
        {"whenever", ibWhenever},
        {"where", ibWhere},
        {"while", ibWhile},
        {"with", ibWith},
        {"work", ibWork},
        {"write", ibWrite},
        {"year", ibYear},
        {"yearday", ibYearday},
        {"first", ibFirst},
        {"skip", ibSkip},
        {"true", ibTrue},
        {"false", ibFalse},
};

} // namespace

// Block comments do not nest: the server and the export core's tokenizer close a comment at
// its first "*/".
IBScanner::IBScanner() : TztDialectScanner(Kinds()) {}

// Fills the character set, the start table and the keyword list. The default state is set first,
// and the characters that begin a real token then get their own rule.
void IBScanner::Init()
{
    // A name is a letter a-z followed by letters, digits, "_" and "$"; every other character
    // (the underscore and the dollar sign among them, letters beyond a-z) stands alone.
    m_identifierChars.SetMember('_', true);
    // Without "$" here, "rdb$db_key" would break up into "rdb", a lone "$" and "db_key", and its
    // keyword row could never match.
    m_identifierChars.SetMember('$', true);
    for (int c = '0'; c <= '9'; ++c)
        m_identifierChars.SetMember(c, true);
    // Just lower-case letters are entered, here and in the start table, and the keywords are in
    // lower case too. Upper-case input therefore has to be folded before it is looked up in these
    // tables.
    for (int c = 'a'; c <= 'z'; ++c)
        m_identifierChars.SetMember(c, true);

    // A character without an entry of its own falls to this state and becomes a one-character
    // ibNoSym token in ReadRule. For example, "_abc" gives ibNoSym for "_" and then the identifier
    // "abc", because "_" may continue a name but has no start rule.
    m_startTable.DefaultState = irNoToken;
    IgnoreControlsAndBlanks(irNoToken);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        m_startTable.SetState(c, irIdentifier);
    // Digits are name characters as well, but as a first character they choose the number rule:
    // "a1" is one identifier, while "1a" begins as a number.
    for (char16_t c = u'0'; c <= u'9'; ++c)
        m_startTable.SetState(c, irNumber);
    // The point gets a rule instead of a plain symbol entry because two kinds begin with it, ibDot
    // and ibDotStar, and the next character has to be looked at.
    m_startTable.SetState(u'.', irPoint);
    m_startTable.SetState(u'"', irDoubleQuote);
    m_startTable.SetState(u'\'', irSingleQuote);
    m_startTable.SetState(u'{', irDateTimeEscape);
    // Iterating over a string literal also visits its terminating zero, so this loop runs four
    // times for three characters. The test on c keeps character 0 from being given the comparison
    // rule.
    for (char16_t c : u"<>!")
        if (c)
            m_startTable.SetState(c, irComparison);
    m_startTable.SetState(u'|', irBar);
    // These characters are complete tokens by themselves. The kind is registered along with the
    // character, so all of them share irSymbol and ReadRule needs no case for each. "=" belongs
    // here and not with "<", ">" and "!", which can begin a longer operator such as "<=".
    AddSymbol(u';', ibSemicolon, irSymbol);
    AddSymbol(u',', ibComma, irSymbol);
    AddSymbol(u'(', ibLParen, irSymbol);
    AddSymbol(u')', ibRParen, irSymbol);
    AddSymbol(u'=', ibEq, irSymbol);
    AddSymbol(u'*', ibStar, irSymbol);
    AddSymbol(u'+', ibPlus, irSymbol);
    AddSymbol(u'-', ibMinus, irSymbol);
    AddSymbol(u'/', ibSlash, irSymbol);
    AddSymbol(u'~', ibTilde, irSymbol);
    AddSymbol(u'?', ibQuestion, irSymbol);
    AddSymbol(u':', ibColon, irSymbol);

    // ReadRule gives a plain name the kind ibIdent without looking at its spelling, so telling
    // "select" from an ordinary name rests on the words handed over here.
    for (const Keyword &k : kKeywords)
        AddKeyword(k.Spelling, k.Kind);
}

// Reads one token whose first character has already chosen the rule. Each branch has to do two
// things: move past the characters that belong to the token and set token.Kind. A branch that left
// the kind alone would pass on whatever the token held before.
void IBScanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case irIdentifier:
        // The first letter was checked by the start table, so it is taken as it is; the rest
        // follows from m_identifierChars. With "gen_id(" the "g" is taken here, then "en_id", and
        // the run stops at "(".
        NextChar();
        TakeIdentifierChars();
        token.Kind = ibIdent;
        return;
    case irNumber:
        ReadNumber(token);
        return;
    case irPoint:
        ReadPoint(token);
        return;
    case irDoubleQuote:
        // A quoted name has its own kind, so "date" in double quotes arrives as ibQuotedIdent and
        // not as ibIdent. If ReadQuotedPart returns false, the token becomes ibNoSym and cannot
        // pass for a name; the single-quote rule below does the same for strings.
        token.Kind = ReadQuotedPart('"') ? ibQuotedIdent : ibNoSym;
        return;
    case irSingleQuote:
        token.Kind = ReadQuotedPart('\'') ? ibString : ibNoSym;
        return;
    case irDateTimeEscape:
        // "{" is not registered as a symbol, so this rule alone handles it. "}" has no entry in
        // the start table, and by itself it takes the default branch.
        ReadOdbcEscape(token);
        return;
    case irComparison:
        ReadComparison(token);
        return;
    case irBar:
        ReadDoubleBar(token);
        return;
    case irSymbol:
        ReadSymbol(token);
        return;
    default:
        // The unknown character must be consumed, or the scanner would meet it again at the same
        // place and make no progress. In "a # b" the "#" becomes one ibNoSym token between two
        // identifiers, which leaves it to the parser to reject the text.
        NextChar();
        token.Kind = ibNoSym;
        return;
    }
}

} // namespace Qb
