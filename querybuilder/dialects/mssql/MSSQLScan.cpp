/*
 * Turns SQL Server text into tokens for the grammar. The constructor gives the shared dialect
 * scanner this dialect's token kinds, and Init fills the tables that scanning reads: identifier
 * characters, a start rule for each first character, one-character symbols and keywords. For each
 * token the start table then yields a rule number, and ReadRule passes it to the matching reader,
 * which consumes the text and sets the token's kind. Most readers are inherited; parameters and
 * "@" names are read here, because their prefixes and name characters belong to this dialect. Init
 * has to run before the first token is read.
 */
#include "querybuilder/dialects/mssql/MSSQLScan.h"

namespace Qb {

namespace {

// Start rules: the first character of a token (lower-cased) chooses one.
enum TMSSQLRule {
    // Numbering starts at 1, so no rule has the value 0. A rule added here also needs a start
    // character in Init and a case in ReadRule, or it ends in the default branch there and is
    // refused.
    mrIdentifier = 1,
    mrLetterN,
    mrLetterX,   // the server has no X'..' strings: refused, not a name and an alias
    mrNumber,
    mrBracket,
    mrDoubleQuote,
    mrSingleQuote,
    mrParameter,
    mrOdbcEscape,
    mrComparison,
    mrSymbol,
    mrNoToken
};

// Translates the shared scanner's general token kinds into this dialect's, so that inherited
// readers can set kinds the SQL Server grammar knows. The table is a function-local static: it is
// built on the first call, once even with several threads, and so is ready for a scanner
// constructed during static initialisation.
const TztDialectKinds &Kinds()
{
    static const TztDialectKinds kinds = [] {
        TztDialectKinds k;
        k.Ident = msIdent;
        k.IntNumber = msIntNumber;
        k.RealNumber = msRealNumber;
        k.HexNumber = msHexNumber;
        k.OdbcDateTime = msOdbcDateTime;
        k.Dot = msDot;
        k.DotStar = msDotStar;
        k.NoSymbol = msNoSym;
        k.Ne = msNe;
        k.Ne2 = msNe2;
        // "!>" means the same as "<=" in T-SQL, and "!<" the same as ">=", yet each has a kind of
        // its own, so the token still tells which form was written.
        k.Le = msLe;
        k.NotGt = msNotGt;
        k.Lt = msLt;
        k.Ge = msGe;
        k.NotLt = msNotLt;
        k.Gt = msGt;
        return k;
    }();
    return kinds;
}

// A word listed here reaches the grammar under its own kind and no longer as msIdent, so a new
// entry that may also serve as a name must be accepted by the grammar there. The list does not
// depend on the server generation: "except" and "intersect" are keywords at every level, and the
// parser decides whether they may be used. "~" stands among the words because it counts as an
// identifier character and has no symbol entry; the default identifier rule reads it, and its
// entry here supplies msTilde.
const TztDialectKeyword kKeywords[] = {
    {"avg", msAvg},
    {"sum", msSum},
    {"count", msCount},
    {"count_big", msCountBig},
    {"checksum_agg", msChecksumAgg},
    {"max", msMax},
    {"min", msMin},
    {"stdev", msStdev},
    {"stdevp", msStdevp},
    {"var", msVar},
    {"varp", msVarp},
    {"checksum", msChecksum},
    {"binary_checksum", msBinaryChecksum},
    {"add", msAdd},
    {"except", msExcept},
    {"percent", msPercent},
    {"all", msAll},
    {"exec", msExec},
    {"plan", msPlan},
    {"alter", msAlter},
    {"execute", msExecute},
    {"precision", msPrecision},
    {"and", msAnd},
    {"exists", msExists},
    {"primary", msPrimary},
    {"any", msAny},
    {"exit", msExit},
    {"print", msPrint},
    {"as", msAs},
    {"fetch", msFetch},
    {"proc", msProc},
    {"asc", msAsc},
    {"file", msFile},
    {"procedure", msProcedure},
    {"authorization", msAuthorization},
    {"fillfactor", msFillfactor},
    {"public", msPublic},
    {"backup", msBackup},
    {"for", msFor},
    {"raiserror", msRaiserror},
    {"begin", msBegin},
    {"foreign", msForeign},
    {"read", msRead},
    {"between", msBetween},
    {"freetext", msFreetext},
    {"readtext", msReadtext},
    {"break", msBreak},
    {"freetexttable", msFreetexttable},
    {"reconfigure", msReconfigure},
    {"browse", msBrowse},
    {"from", msFrom},
    {"references", msReferences},
    {"bulk", msBulk},
    {"full", msFull},
    {"replication", msReplication},
    {"by", msBy},
    {"function", msFunction},
    {"restore", msRestore},
    {"cascade", msCascade},
    {"goto", msGoto},
    {"restrict", msRestrict},
    {"case", msCase},
    {"grant", msGrant},
    {"return", msReturn},
    {"check", msCheck},
    {"group", msGroup},
    {"revoke", msRevoke},
    {"checkpoint", msCheckpoint},
    {"having", msHaving},
    {"right", msRight},
    {"close", msClose},
    {"holdlock", msHoldlock},
    {"rollback", msRollback},
    {"clustered", msClustered},
    {"identity", msIdentity},
    {"rowcount", msRowcount},
    {"coalesce", msCoalesce},
    {"identity_insert", msIdentityInsert},
    {"rowguidcol", msRowguidcol},
    {"collate", msCollate},
    {"identitycol", msIdentitycol},
    {"rule", msRule},
    {"column", msColumn},
    {"if", msIf},
    {"save", msSave},
    {"commit", msCommit},
    {"in", msIn},
    {"schema", msSchema},
    {"compute", msCompute},
    {"index", msIndex},
    {"select", msSelect},
    {"constraint", msConstraint},
    {"inner", msInner},
    {"session_user", msSessionUser},
    {"contains", msContains},
    {"insert", msInsert},
    {"set", msSet},
    {"containstable", msContainstable},
    {"intersect", msIntersect},
    {"setuser", msSetuser},
    {"continue", msContinue},
    {"into", msInto},
    {"shutdown", msShutdown},
    {"convert", msConvert},
    {"is", msIs},
    {"some", msSome},
    {"create", msCreate},
    {"join", msJoin},
    {"statistics", msStatistics},
    {"cross", msCross},
    {"key", msKey},
    {"system_user", msSystemUser},
    {"current", msCurrent},
    {"kill", msKill},
    {"table", msTable},
    {"current_date", msCurrentDate},
    {"left", msLeft},
    {"textsize", msTextsize},
    {"current_time", msCurrentTime},
    {"like", msLike},
    {"then", msThen},
    {"current_timestamp", msCurrentTimestamp},
    {"lineno", msLineno},
    {"to", msTo},
    {"current_user", msCurrentUser},
    {"load", msLoad},
    {"top", msTop},
    {"cursor", msCursor},
    {"national", msNational},
    {"tran", msTran},
    {"database", msDatabase},
    {"nocheck", msNocheck},
    {"transaction", msTransaction},
    {"dbcc", msDbcc},
    {"nonclustered", msNonclustered},
    {"trigger", msTrigger},
    {"deallocate", msDeallocate},
    {"not", msNot},
    {"truncate", msTruncate},
    {"declare", msDeclare},
    {"null", msNull},
    {"tsequal", msTsequal},
    {"default", msDefault},
    {"nullif", msNullif},
    {"union", msUnion},
    {"delete", msDelete},
    {"of", msOf},
    {"unique", msUnique},
    {"deny", msDeny},
    {"off", msOff},
    {"update", msUpdate},
    {"desc", msDesc},
    {"offsets", msOffsets},
    {"updatetext", msUpdatetext},
    {"disk", msDisk},
    {"on", msOn},
    {"use", msUse},
    {"distinct", msDistinct},
    {"open", msOpen},
    {"user", msUser},
    {"distributed", msDistributed},
    {"opendatasource", msOpendatasource},
    {"values", msValues},
    {"double", msDouble},
    {"openquery", msOpenquery},
    {"varying", msVarying},
    {"drop", msDrop},
    {"openrowset", msOpenrowset},
    {"view", msView},
    {"dummy", msDummy},
    {"openxml", msOpenxml},
    {"waitfor", msWaitfor},
    {"dump", msDump},
    {"option", msOption},
    {"when", msWhen},
    {"else", msElse},
    {"or", msOr},
    {"where", msWhere},
    {"end", msEnd},
    {"order", msOrder},
    {"while", msWhile},
    {"errlvl", msErrlvl},
    {"outer", msOuter},
    {"with", msWith},
    {"escape", msEscape},
    {"over", msOver},
    {"writetext", msWritetext},
    {"go", msGo},
    {"ties", msTies},
    {"cube", msCube},
    {"rollup", msRollup},
    {"hash", msHash},
    {"concat", msConcat},
    {"merge", msMerge},
    {"loop", msLoop},
    {"fast", msFast},
    {"force", msForce},
    {"maxdop", msMaxdop},
    {"robust", msRobust},
    {"keep", msKeep},
    {"keepfixed", msKeepfixed},
    {"expand", msExpand},
    {"views", msViews},
    {"xml", msXml},
    {"raw", msRaw},
    {"auto", msAuto},
    {"explicit", msExplicit},
    {"xmldata", msXmldata},
    {"elements", msElements},
    {"binary", msBinary},
    {"base64", msBase64},
    {"true", msTrue},
    {"false", msFalse},
    {"unknown", msUnknown},
    {"~", msTilde},
    {"datename", msDatename},
    {"datepart", msDatepart},
    {"datediff", msDatediff},
    {"dateadd", msDateadd},
    {"partition", msPartition},
    {"text", msText},
    {"char", msChar},
    {"character", msCharacter},
    {"cast", msCast},
    {"remote", msRemote},
    {"fastfirstrow", msFastfirstrow},
    {"nolock", msNolock},
    {"paglock", msPaglock},
    {"readcommitted", msReadcommitted},
    {"readpast", msReadpast},
    {"readuncommitted", msReaduncommitted},
    {"repeatableread", msRepeatableread},
    {"rowlock", msRowlock},
    {"serializable", msSerializable},
    {"tablock", msTablock},
    {"tablockx", msTablockx},
    {"updlock", msUpdlock},
    {"xlock", msXlock},
    {"nchar", msNchar},
    {"f_connections", msFConnections},
    {"f_cpu_busy", msFCpuBusy},
    {"f_cursor_rows", msFCursorRows},
    {"f_datefirst", msFDatefirst},
    {"f_dbts", msFDbts},
    {"f_error", msFError},
    {"f_fetch_status", msFFetchStatus},
    {"f_identity", msFIdentity},
    {"f_idle", msFIdle},
    {"f_io_busy", msFIoBusy},
    {"f_langid", msFLangid},
    {"f_language", msFLanguage},
    {"f_lock_timeout", msFLockTimeout},
    {"f_max_connections", msFMaxConnections},
    {"f_max_precision", msFMaxPrecision},
    {"f_nestlevel", msFNestlevel},
    {"f_options", msFOptions},
    {"f_pack_received", msFPackReceived},
    {"f_pack_sent", msFPackSent},
    {"f_packet_errors", msFPacketErrors},
    {"f_procid", msFProcid},
    {"f_remserver", msFRemserver},
    {"f_rowcount", msFRowcount},
    {"f_servername", msFServername},
    {"f_servicename", msFServicename},
    {"f_spid", msFSpid},
    {"f_textsize", msFTextsize},
    {"f_timeticks", msFTimeticks},
    {"f_total_errors", msFTotalErrors},
    {"f_total_read", msFTotalRead},
    {"f_total_write", msFTotalWrite},
    {"f_trancount", msFTrancount},
    {"f_version", msFVersion},
    {"bigint", msBigint},
    {"int", msInt},
    {"integer", msInteger},
    {"smallint", msSmallint},
    {"tinyint", msTinyint},
    {"bit", msBit},
    {"real", msReal},
    {"money", msMoney},
    {"smallmoney", msSmallmoney},
    {"datetime", msDatetime},
    {"smalldatetime", msSmalldatetime},
    {"ntext", msNtext},
    {"image", msImage},
    {"sql_variant", msSqlVariant},
    {"timestamp", msTimestamp},
    {"rowversion", msRowversion},
    {"uniqueidentifier", msUniqueidentifier},
    {"float", msFloat},
    {"nvarchar", msNvarchar},
    {"varchar", msVarchar},
    {"varbinary", msVarbinary},
    {"decimal", msDecimal},
    {"dec", msDec},
    {"numeric", msNumeric},
};

} // namespace

MSSQLScanner::MSSQLScanner() : TztDialectScanner(Kinds())
{
    BlockCommentsNest = true;
}

void MSSQLScanner::Init()
{
    // Identifier characters: U+0000, "#", "$", digits, "@", letters, "_" and everything from
    // "~" up.
    SetIdentifierChars("#$@");

    // Characters given no state of their own start a word. That covers ordinary letters, "_",
    // letters beyond ASCII and "#", so a temporary table name such as #work is read as one
    // identifier.
    m_startTable.DefaultState = mrIdentifier;
    IgnoreControlsAndBlanks(mrNoToken);
    // These characters would otherwise fall to the default and start a word. "$" is allowed inside
    // a name but not as its first character: a$b is one identifier, while in $b the "$" is refused
    // and b follows as a separate word.
    SetStartStates(u"$\\]`}", mrNoToken);
    // "n" needs its own rule because N'abc' is one national string, while "not" or "nolock" is a
    // plain word.
    m_startTable.SetState(u'n', mrLetterN);
    m_startTable.SetState(u'x', mrLetterX);
    SetStartStates(u"0123456789", mrNumber);
    // A point shares the number rule because only the next characters show whether it begins a
    // number, as in .5, or separates names, as in t.a or t.*.
    m_startTable.SetState(u'.', mrNumber);
    m_startTable.SetState(u'[', mrBracket);
    m_startTable.SetState(u'"', mrDoubleQuote);
    m_startTable.SetState(u'\'', mrSingleQuote);
    SetStartStates(u"?:@", mrParameter);
    m_startTable.SetState(u'{', mrOdbcEscape);
    // These three can begin an operator of two characters, so they need a reader that looks ahead.
    // "=" cannot, and is a plain symbol below.
    SetStartStates(u"<>!", mrComparison);
    // Each entry pairs one character with one kind. The old outer join operators "*=" and "=*"
    // have no entry, so they arrive as msStar and msEq in the order written, and the grammar has
    // to put them together.
    AddSymbol(u';', msSemicolon, mrSymbol);
    AddSymbol(u',', msComma, mrSymbol);
    AddSymbol(u'(', msLParen, mrSymbol);
    AddSymbol(u')', msRParen, mrSymbol);
    AddSymbol(u'=', msEq, mrSymbol);
    AddSymbol(u'*', msStar, mrSymbol);
    AddSymbol(u'^', msCaret, mrSymbol);
    AddSymbol(u'|', msBar, mrSymbol);
    AddSymbol(u'+', msPlus, mrSymbol);
    AddSymbol(u'-', msMinus, mrSymbol);
    AddSymbol(u'&', msAmp, mrSymbol);
    AddSymbol(u'/', msSlash, mrSymbol);
    AddSymbol(u'%', msPercentSign, mrSymbol);

    AddKeywords(kKeywords);
}

// Digits count, even in first place, so ":1" is a complete parameter. Leaving out "@" is what lets
// ReadParameter recognise "@@": if "@" were a name character, the second one would be taken as the
// start of a variable's name.
bool MSSQLScanner::IsNameChar(int c) const
{
    // Parameter names: the identifier characters without "#", "$" and "@".
    return IsIdentifierChar(c) && c != '#' && c != '$' && c != '@';
}

// Reads a prefix and the name that may follow it, either plain or quoted. If no name follows, the
// prefix alone is the token and keeps its kind, which is how a bare "?" placeholder is read.
void MSSQLScanner::ReadParameter(TztToken &token)
{
    // Saved before NextChar replaces m_currentChar, because the "@@" test below still needs it.
    const int prefix = m_currentChar;
    // "@" is the remaining case, which holds only while Init sends no characters but "?", ":" and
    // "@" to this rule. A new prefix would silently become msAtVariable.
    token.Kind = prefix == '?' ? msQMarkParam : prefix == ':' ? msColonParam : msAtVariable;
    NextChar();
    if (IsNameChar(m_currentChar)) {
        while (IsNameChar(m_currentChar))
            NextChar();
    } else if (m_currentChar == '[') {
        // Brackets or quotes admit names with blanks, such as :[order id]. The argument is the
        // closing character, which differs from the opening one for brackets. If the quoted part
        // cannot be read, the whole token is refused and does not pass as a parameter.
        if (!ReadQuotedPart(']'))
            token.Kind = msNoSym;
    } else if (m_currentChar == '"') {
        if (!ReadQuotedPart('"'))
            token.Kind = msNoSym;
    } else if (prefix == '@' && m_currentChar == '@') {
        // Only the two signs are consumed. "@@rowcount" therefore gives msAtAt first, and then the
        // word "rowcount" as the next token, with the keyword kind msRowcount.
        NextChar();
        token.Kind = msAtAt;
    }
}

// The rule comes from the start table, so the current character is still the token's first one and
// each reader begins with it.
void MSSQLScanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case mrIdentifier:
        ReadWord(token);
        return;
    case mrLetterN:
        ReadNationalStringOrWord(token, msNString);
        return;
    case mrLetterX:
        // msNoSym is the kind for the string form, so X'1F' is refused as one token. Words such as
        // "xml" and "xlock" also start here and are read normally. The server's own binary form,
        // 0x1F, starts with a digit and goes to the number rule.
        ReadPrefixedStringOrWord(token, msNoSym);
        return;
    case mrNumber:
        ReadNumberOrPoint(token);
        return;
    case mrBracket:
        // Quoted names get a fixed kind, so [order] stays a name while a bare order becomes
        // msOrder.
        ReadQuoted(token, ']', msBracketIdent);
        return;
    case mrDoubleQuote:
        // Double quotes give a name here in all cases. The server's QUOTED_IDENTIFIER setting,
        // which can make them string delimiters, is not consulted.
        ReadQuoted(token, '"', msDQuoteIdent);
        return;
    case mrSingleQuote:
        ReadQuoted(token, '\'', msString);
        return;
    case mrParameter:
        ReadParameter(token);
        return;
    case mrOdbcEscape:
        ReadOdbcEscape(token);
        return;
    case mrComparison:
        ReadComparison(token);
        return;
    case mrSymbol:
        ReadSymbol(token);
        return;
    default:
        // Consumes the refused character, so that scanning moves on; otherwise the next token
        // would start at the same place and be refused again without end.
        NextChar();
        token.Kind = msNoSym;
        return;
    }
}

} // namespace Qb
