/*
 * Turns DB2 SQL text into tokens for the DB2 parser. Init fills a start table that maps a token's
 * first character to a rule number, and ReadRule carries out that rule, through a reader of the
 * shared dialect scanner or by returning dbNoSym. One keyword table serves both directions:
 * KeywordKind goes from a word to its kind through a hash, and KeywordText goes from a kind back
 * to its spelling. Start table and keywords have to be in place before the first token is read.
 * The kind set and the hash are built once, on first use, and shared by the scanners.
 */
#include "querybuilder/dialects/db2/DB2Scan.h"

#include <QHash>

namespace Qb {

namespace {

// Start rules: the first character of a token chooses one.
enum TDB2Rule {
    // Numbering starts at 1, so 0 names no rule here. A new rule needs three edits that agree: a
    // value in this list, a start character in Init and a case in ReadRule. With the case left
    // out, the character falls to the default branch and comes back as dbNoSym.
    drIdentifier = 1,
    // Words on this letter have their own rule because END-EXEC holds a minus, which is no name
    // character here; read as a plain word it would break into end, a minus and exec.
    drLetterE,
    // An N can open a national string such as N'abc' or an ordinary word such as "null", so the
    // choice has to wait until the reader has seen what follows the letter.
    drLetterN,
    drLetterX,   // X'..' hex strings
    drNumber,
    drDoubleQuote,
    drSingleQuote,
    drDateTimeEscape,
    drComparison,
    drBar,
    drSymbol,
    // Has no case of its own in ReadRule and so lands in the default branch there.
    drNoToken
};

// Translates the shared scanner's general token names into DB2 kinds, so that its common readers
// can set a kind without knowing this dialect. Kinds that belong to a single rule, such as
// dbNString or dbEndExec, are not listed here; ReadRule passes those with the call.
const TztDialectKinds &Kinds()
{
    // The lambda runs on the first call only, and C++ makes other threads wait until that run is
    // complete. The object then stays in place until the program ends, so the reference handed out
    // does not dangle when a scanner goes away.
    static const TztDialectKinds kinds = [] {
        TztDialectKinds k;
        k.Ident = dbIdent;
        k.IntNumber = dbIntNumber;
        k.RealNumber = dbRealNumber;
        // ReadRule passes this same kind for X'..' strings. The two places have to stay equal if
        // the parser is to see one kind for hex constants.
        k.HexNumber = dbHexNumber;
        k.OdbcDateTime = dbDateTimeEscape;
        k.Dot = dbDot;
        k.DotStar = dbDotStar;
        k.NoSymbol = dbNoSym;
        // This kind is for the two-bar symbol only. The word "concat" has its own kind, dbConcat,
        // from the keyword table, so grammar that takes both spellings has to accept both kinds.
        k.Concat = dbDoubleBar;
        // Inequality has two kinds, and NotGt and NotLt are kept apart from Le and Ge although
        // they compare alike, so the spelling used is still known after scanning.
        k.Ne = dbNe;
        k.Ne2 = dbNe2;
        k.Le = dbLe;
        k.NotGt = dbNotGt;
        k.Lt = dbLt;
        k.Ge = dbGe;
        k.NotLt = dbNotLt;
        k.Gt = dbGt;
        return k;
    }();
    return kinds;
}

// In kind order.
const TztDialectKeyword kKeywords[] = {
        {"avg", dbAvg},
        {"corr", dbCorr},
        {"correlation", dbCorrelation},
        {"count", dbCount},
        {"count_big", dbCountBig},
        {"covar", dbCovar},
        {"covariance", dbCovariance},
        {"grouping", dbGrouping},
        {"max", dbMax},
        {"min", dbMin},
        {"xmlagg", dbXmlagg},
        {"regr_avgx", dbRegrAvgx},
        {"regr_avgy", dbRegrAvgy},
        {"regr_count", dbRegrCount},
        {"regr_intercept", dbRegrIntercept},
        {"regr_icpt", dbRegrIcpt},
        {"regr_r2", dbRegrR2},
        {"regr_slope", dbRegrSlope},
        {"regr_sxx", dbRegrSxx},
        {"regr_sxy", dbRegrSxy},
        {"regr_syy", dbRegrSyy},
        {"stddev", dbStddev},
        {"sum", dbSum},
        {"var", dbVar},
        {"variance", dbVariance},
        {"activate", dbActivate},
        {"add", dbAdd},
        {"after", dbAfter},
        {"alias", dbAlias},
        {"all", dbAll},
        {"allocate", dbAllocate},
        {"allow", dbAllow},
        {"alter", dbAlter},
        {"and", dbAnd},
        {"any", dbAny},
        {"as", dbAs},
        {"asensitive", dbAsensitive},
        {"associate", dbAssociate},
        {"asutime", dbAsutime},
        {"at", dbAt},
        {"attributes", dbAttributes},
        {"audit", dbAudit},
        {"authorization", dbAuthorization},
        {"aux", dbAux},
        {"auxiliary", dbAuxiliary},
        {"before", dbBefore},
        {"begin", dbBegin},
        {"between", dbBetween},
        {"binary", dbBinary},
        {"bufferpool", dbBufferpool},
        {"by", dbBy},
        {"cache", dbCache},
        {"call", dbCall},
        {"called", dbCalled},
        {"capture", dbCapture},
        {"cardinality", dbCardinality},
        {"cascaded", dbCascaded},
        {"case", dbCase},
        {"cast", dbCast},
        {"ccsid", dbCcsid},
        {"char", dbChar},
        {"character", dbCharacter},
        {"check", dbCheck},
        {"close", dbClose},
        {"cluster", dbCluster},
        {"collection", dbCollection},
        {"collid", dbCollid},
        {"column", dbColumn},
        {"comment", dbComment},
        {"commit", dbCommit},
        {"concat", dbConcat},
        {"condition", dbCondition},
        {"connect", dbConnect},
        {"connection", dbConnection},
        {"constraint", dbConstraint},
        {"contains", dbContains},
        {"continue", dbContinue},
        {"create", dbCreate},
        {"cross", dbCross},
        {"current", dbCurrent},
        {"current_date", dbCurrentDate},
        {"current_lc_ctype", dbCurrentLcCtype},
        {"current_path", dbCurrentPath},
        {"current_schema", dbCurrentSchema},
        {"current_server", dbCurrentServer},
        {"current_time", dbCurrentTime},
        {"current_timestamp", dbCurrentTimestamp},
        {"current_timezone", dbCurrentTimezone},
        {"current_user", dbCurrentUser},
        {"cursor", dbCursor},
        {"cycle", dbCycle},
        {"data", dbData},
        {"database", dbDatabase},
        {"datapartitionname", dbDatapartitionname},
        {"datapartitionnum", dbDatapartitionnum},
        {"date", dbDate},
        {"day", dbDay},
        {"days", dbDays},
        {"db2general", dbDb2general},
        {"db2genrl", dbDb2genrl},
        {"db2sql", dbDb2sql},
        {"dbinfo", dbDbinfo},
        {"dbpartitionname", dbDbpartitionname},
        {"dbpartitionnum", dbDbpartitionnum},
        {"deallocate", dbDeallocate},
        {"declare", dbDeclare},
        {"default", dbDefault},
        {"defaults", dbDefaults},
        {"definition", dbDefinition},
        {"delete", dbDelete},
        {"dense_rank", dbDenseRank},
        {"denserank", dbDenserank},
        {"describe", dbDescribe},
        {"descriptor", dbDescriptor},
        {"deterministic", dbDeterministic},
        {"diagnostics", dbDiagnostics},
        {"disable", dbDisable},
        {"disallow", dbDisallow},
        {"disconnect", dbDisconnect},
        {"distinct", dbDistinct},
        {"do", dbDo},
        {"double", dbDouble},
        {"drop", dbDrop},
        {"dssize", dbDssize},
        {"dynamic", dbDynamic},
        {"each", dbEach},
        {"editproc", dbEditproc},
        {"else", dbElse},
        {"elseif", dbElseif},
        {"enable", dbEnable},
        {"encoding", dbEncoding},
        {"encryption", dbEncryption},
        {"end", dbEnd},
        {"ending", dbEnding},
        {"erase", dbErase},
        {"escape", dbEscape},
        {"every", dbEvery},
        {"except", dbExcept},
        {"exception", dbException},
        {"excluding", dbExcluding},
        {"exclusive", dbExclusive},
        {"execute", dbExecute},
        {"exists", dbExists},
        {"exit", dbExit},
        {"explain", dbExplain},
        {"external", dbExternal},
        {"extract", dbExtract},
        {"fenced", dbFenced},
        {"fetch", dbFetch},
        {"fieldproc", dbFieldproc},
        {"file", dbFile},
        {"final", dbFinal},
        {"for", dbFor},
        {"foreign", dbForeign},
        {"free", dbFree},
        {"from", dbFrom},
        {"full", dbFull},
        {"function", dbFunction},
        {"general", dbGeneral},
        {"generated", dbGenerated},
        {"get", dbGet},
        {"global", dbGlobal},
        {"go", dbGo},
        {"goto", dbGoto},
        {"grant", dbGrant},
        {"graphic", dbGraphic},
        {"group", dbGroup},
        {"handler", dbHandler},
        {"hash", dbHash},
        {"hashed_value", dbHashedValue},
        {"having", dbHaving},
        {"hint", dbHint},
        {"hold", dbHold},
        {"hour", dbHour},
        {"hours", dbHours},
        {"identity", dbIdentity},
        {"if", dbIf},
        {"immediate", dbImmediate},
        {"in", dbIn},
        {"including", dbIncluding},
        {"inclusive", dbInclusive},
        {"increment", dbIncrement},
        {"index", dbIndex},
        {"indicator", dbIndicator},
        {"inherit", dbInherit},
        {"inner", dbInner},
        {"inout", dbInout},
        {"insensitive", dbInsensitive},
        {"insert", dbInsert},
        {"integrity", dbIntegrity},
        {"intersect", dbIntersect},
        {"into", dbInto},
        {"is", dbIs},
        {"isobid", dbIsobid},
        {"isolation", dbIsolation},
        {"iterate", dbIterate},
        {"jar", dbJar},
        {"java", dbJava},
        {"join", dbJoin},
        {"key", dbKey},
        {"label", dbLabel},
        {"language", dbLanguage},
        {"lateral", dbLateral},
        {"lc_ctype", dbLcCtype},
        {"leave", dbLeave},
        {"left", dbLeft},
        {"like", dbLike},
        {"linktype", dbLinktype},
        {"local", dbLocal},
        {"localdate", dbLocaldate},
        {"locale", dbLocale},
        {"localtime", dbLocaltime},
        {"localtimestamp", dbLocaltimestamp},
        {"locator", dbLocator},
        {"locators", dbLocators},
        {"lock", dbLock},
        {"lockmax", dbLockmax},
        {"locksize", dbLocksize},
        {"long", dbLong},
        {"loop", dbLoop},
        {"maintained", dbMaintained},
        {"materialized", dbMaterialized},
        {"maxvalue", dbMaxvalue},
        {"microsecond", dbMicrosecond},
        {"microseconds", dbMicroseconds},
        {"minute", dbMinute},
        {"minutes", dbMinutes},
        {"minvalue", dbMinvalue},
        {"mode", dbMode},
        {"modifies", dbModifies},
        {"month", dbMonth},
        {"months", dbMonths},
        {"new", dbNew},
        {"new_table", dbNewTable},
        {"nextval", dbNextval},
        {"no", dbNo},
        {"nocache", dbNocache},
        {"nocycle", dbNocycle},
        {"nodename", dbNodename},
        {"nodenumber", dbNodenumber},
        {"nomaxvalue", dbNomaxvalue},
        {"nominvalue", dbNominvalue},
        {"none", dbNone},
        {"noorder", dbNoorder},
        {"normalized", dbNormalized},
        {"not", dbNot},
        {"null", dbNull},
        {"nulls", dbNulls},
        {"numparts", dbNumparts},
        {"obid", dbObid},
        {"of", dbOf},
        {"old", dbOld},
        {"old_table", dbOldTable},
        {"on", dbOn},
        {"open", dbOpen},
        {"optimization", dbOptimization},
        {"optimize", dbOptimize},
        {"option", dbOption},
        {"or", dbOr},
        {"order", dbOrder},
        {"out", dbOut},
        {"outer", dbOuter},
        {"over", dbOver},
        {"overriding", dbOverriding},
        {"package", dbPackage},
        {"padded", dbPadded},
        {"pagesize", dbPagesize},
        {"parameter", dbParameter},
        {"part", dbPart},
        {"partition", dbPartition},
        {"partitioned", dbPartitioned},
        {"partitioning", dbPartitioning},
        {"partitions", dbPartitions},
        {"password", dbPassword},
        {"path", dbPath},
        {"piecesize", dbPiecesize},
        {"plan", dbPlan},
        {"position", dbPosition},
        {"precision", dbPrecision},
        {"prepare", dbPrepare},
        {"prevval", dbPrevval},
        {"primary", dbPrimary},
        {"priqty", dbPriqty},
        {"privileges", dbPrivileges},
        {"procedure", dbProcedure},
        {"program", dbProgram},
        {"psid", dbPsid},
        {"query", dbQuery},
        {"queryno", dbQueryno},
        {"range", dbRange},
        {"rank", dbRank},
        {"read", dbRead},
        {"reads", dbReads},
        {"recovery", dbRecovery},
        {"references", dbReferences},
        {"referencing", dbReferencing},
        {"refresh", dbRefresh},
        {"release", dbRelease},
        {"rename", dbRename},
        {"repeat", dbRepeat},
        {"reset", dbReset},
        {"resignal", dbResignal},
        {"restart", dbRestart},
        {"restrict", dbRestrict},
        {"result", dbResult},
        {"result_set_locator", dbResultSetLocator},
        {"return", dbReturn},
        {"returns", dbReturns},
        {"revoke", dbRevoke},
        {"right", dbRight},
        {"rollback", dbRollback},
        {"routine", dbRoutine},
        {"row", dbRow},
        {"row_number", dbRowNumber},
        {"rownumber", dbRownumber},
        {"rows", dbRows},
        {"rowset", dbRowset},
        {"rrn", dbRrn},
        {"run", dbRun},
        {"savepoint", dbSavepoint},
        {"schema", dbSchema},
        {"scratchpad", dbScratchpad},
        {"scroll", dbScroll},
        {"search", dbSearch},
        {"second", dbSecond},
        {"seconds", dbSeconds},
        {"secqty", dbSecqty},
        {"security", dbSecurity},
        {"select", dbSelect},
        {"sensitive", dbSensitive},
        {"sequence", dbSequence},
        {"session", dbSession},
        {"session_user", dbSessionUser},
        {"set", dbSet},
        {"signal", dbSignal},
        {"simple", dbSimple},
        {"some", dbSome},
        {"source", dbSource},
        {"specific", dbSpecific},
        {"sql", dbSql},
        {"sqlid", dbSqlid},
        {"stacked", dbStacked},
        {"standard", dbStandard},
        {"start", dbStart},
        {"starting", dbStarting},
        {"statement", dbStatement},
        {"static", dbStatic},
        {"stay", dbStay},
        {"stogroup", dbStogroup},
        {"stores", dbStores},
        {"style", dbStyle},
        {"substring", dbSubstring},
        {"summary", dbSummary},
        {"synonym", dbSynonym},
        {"system", dbSystem},
        {"system_user", dbSystemUser},
        {"table", dbTable},
        {"tablespace", dbTablespace},
        {"then", dbThen},
        {"time", dbTime},
        {"timestamp", dbTimestamp},
        {"to", dbTo},
        {"transaction", dbTransaction},
        {"trigger", dbTrigger},
        {"trim", dbTrim},
        {"type", dbType},
        {"undo", dbUndo},
        {"union", dbUnion},
        {"unique", dbUnique},
        {"until", dbUntil},
        {"update", dbUpdate},
        {"usage", dbUsage},
        {"user", dbUser},
        {"using", dbUsing},
        {"validproc", dbValidproc},
        {"value", dbValue},
        {"values", dbValues},
        {"variable", dbVariable},
        {"variant", dbVariant},
        {"vcat", dbVcat},
        {"version", dbVersion},
        {"view", dbView},
        {"volatile", dbVolatile},
        {"volumes", dbVolumes},
        {"when", dbWhen},
        {"whenever", dbWhenever},
        {"where", dbWhere},
        {"while", dbWhile},
        {"with", dbWith},
        {"without", dbWithout},
        {"wlm", dbWlm},
        {"write", dbWrite},
        {"xmlelement", dbXmlelement},
        {"year", dbYear},
        {"years", dbYears},
        {"abs", dbAbs},
        {"are", dbAre},
        {"array", dbArray},
        {"asymmetric", dbAsymmetric},
        {"atomic", dbAtomic},
        {"bigint", dbBigint},
        {"blob", dbBlob},
        {"boolean", dbBoolean},
        {"both", dbBoth},
        {"ceil", dbCeil},
        {"ceiling", dbCeiling},
        {"char_length", dbCharLength},
        {"character_length", dbCharacterLength},
        {"clob", dbClob},
        {"coalesce", dbCoalesce},
        {"collate", dbCollate},
        {"collect", dbCollect},
        {"convert", dbConvert},
        {"corresponding", dbCorresponding},
        {"covar_pop", dbCovarPop},
        {"covar_samp", dbCovarSamp},
        {"cube", dbCube},
        {"cume_dist", dbCumeDist},
        {"current_default_transform_group", dbCurrentDefaultTransformGroup},
        {"current_role", dbCurrentRole},
        {"current_transform_group_for_type", dbCurrentTransformGroupForType},
        {"dec", dbDec},
        {"decimal", dbDecimal},
        {"deref", dbDeref},
        {"element", dbElement},
        {"exec", dbExec},
        {"exp", dbExp},
        {"false", dbFalse},
        {"filter", dbFilter},
        {"float", dbFloat},
        {"floor", dbFloor},
        {"fusion", dbFusion},
        {"int", dbInt},
        {"integer", dbInteger},
        {"intersection", dbIntersection},
        {"interval", dbInterval},
        {"large", dbLarge},
        {"leading", dbLeading},
        {"ln", dbLn},
        {"lower", dbLower},
        {"match", dbMatch},
        {"member", dbMember},
        {"merge", dbMerge},
        {"method", dbMethod},
        {"mod", dbMod},
        {"module", dbModule},
        {"multiset", dbMultiset},
        {"national", dbNational},
        {"natural", dbNatural},
        {"nchar", dbNchar},
        {"nclob", dbNclob},
        {"normalize", dbNormalize},
        {"nullif", dbNullif},
        {"numeric", dbNumeric},
        {"octet_length", dbOctetLength},
        {"only", dbOnly},
        {"overlaps", dbOverlaps},
        {"overlay", dbOverlay},
        {"percent_rank", dbPercentRank},
        {"percentile_cont", dbPercentileCont},
        {"percentile_disc", dbPercentileDisc},
        {"power", dbPower},
        {"real", dbReal},
        {"recursive", dbRecursive},
        {"ref", dbRef},
        {"rollup", dbRollup},
        {"scope", dbScope},
        {"similar", dbSimilar},
        {"smallint", dbSmallint},
        {"specifictype", dbSpecifictype},
        {"sqlexception", dbSqlexception},
        {"sqlstate", dbSqlstate},
        {"sqlwarning", dbSqlwarning},
        {"sqrt", dbSqrt},
        {"stddev_pop", dbStddevPop},
        {"stddev_samp", dbStddevSamp},
        {"submultiset", dbSubmultiset},
        {"symmetric", dbSymmetric},
        {"tablesample", dbTablesample},
        {"timezone_hour", dbTimezoneHour},
        {"timezone_minute", dbTimezoneMinute},
        {"trailing", dbTrailing},
        {"translate", dbTranslate},
        {"translation", dbTranslation},
        {"treat", dbTreat},
        {"true", dbTrue},
        {"uescape", dbUescape},
        {"unknown", dbUnknown},
        {"unnest", dbUnnest},
        {"upper", dbUpper},
        {"var_pop", dbVarPop},
        {"var_samp", dbVarSamp},
        {"varchar", dbVarchar},
        {"varying", dbVarying},
        {"width_bucket", dbWidthBucket},
        {"window", dbWindow},
        {"within", dbWithin},
        {"rr", dbRr},
        {"rs", dbRs},
        {"cs", dbCs},
        {"ur", dbUr},
        {"use", dbUse},
        {"keep", dbKeep},
        {"share", dbShare},
        {"locks", dbLocks},
        {"asc", dbAsc},
        {"desc", dbDesc},
        {"first", dbFirst},
        {"last", dbLast},
        {"federated", dbFederated},
        {"sqlcode", dbSqlcode},
        {"bernoulli", dbBernoulli},
        {"repeatable", dbRepeatable},
        {"~", dbTilde},
        {"bit", dbBit},
        {"zone", dbZone},
        {"client_acctng", dbClientAcctng},
        {"client_applname", dbClientApplname},
        {"client_userid", dbClientUserid},
        {"client_wrkstnname", dbClientWrkstnname},
        {"transform", dbTransform},
        {"degree", dbDegree},
        {"snapshot", dbSnapshot},
        {"asynchrony", dbAsynchrony},
        {"implicit", dbImplicit},
        {"xmlparse", dbXmlparse},
        {"timeout", dbTimeout},
        {"types", dbTypes},
        {"age", dbAge},
        {"server", dbServer},
        {"timezone", dbTimezone},
        {"client", dbClient},
        {"acctng", dbAcctng},
        {"applname", dbApplname},
        {"userid", dbUserid},
        {"wrkstnname", dbWrkstnname},
};

// Stops the build when a row is added or removed without the matching change to DB2KeywordCount.
// Only the number of rows is compared: two rows with swapped kinds still pass, so check the pairs
// by eye when editing the table.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == DB2KeywordCount);

// Index over kKeywords from spelling to kind, which spares a walk through the whole table for each
// word. The keys are stored just as spelled there, so a new row has to be in lower case:
// KeywordKind folds its word first and would not find a key with capitals.
const QHash<QString, int> &KeywordsByText()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        // QHash::insert replaces the value of a key that is already there, so for a spelling
        // entered twice the later row would win here. KeywordText takes the first row of a kind
        // instead. Keeping each spelling and each kind on one row makes the two directions agree.
        for (const TztDialectKeyword &k : kKeywords)
            t.insert(QString::fromLatin1(k.Spelling), k.Kind);
        return t;
    }();
    return table;
}

} // namespace

// Kinds() is a function-local static, so it is ready at this call even when a scanner is created
// while other globals are still being initialized. The start table is not filled here; that is the
// work of Init.
DB2Scanner::DB2Scanner() : TztDialectScanner(Kinds()) {}

// Gives dbIdent for a word that is not in the table: "Select" is folded to "select" and gives
// dbSelect, while "custno" gives dbIdent. The result does not tell whether a keyword is reserved;
// the grammar decides that with the set from DB2NonReservedKeywords.
int DB2Scanner::KeywordKind(const QString &word)
{
    // QString::toLower does not depend on the user's locale, so "INSERT" becomes "insert" under
    // Turkish settings too, where a locale-aware fold would produce a dotless letter and miss the
    // keyword.
    return KeywordsByText().value(word.toLower(), dbIdent);
}

// Walks the table and takes the first row with the kind, so dbCountBig gives "count_big". The text
// is the lower-case table spelling, not what the user typed. A miss costs a walk through the full
// table, so keep this out of loops that run for each token.
QString DB2Scanner::KeywordText(int kind)
{
    for (const TztDialectKeyword &k : kKeywords)
        if (k.Kind == kind)
            return QString::fromLatin1(k.Spelling);
    // Reached for kinds that have no row, such as dbIdent or dbComma. The caller gets a null
    // string, which also tests as empty.
    return QString();
}

// Gives characters a rule by what they can begin. A character that gets no rule here falls to
// DefaultState and starts a word, so a new symbol has to be registered or it would be taken for
// the beginning of a name.
void DB2Scanner::Init()
{
    // Name characters: letters, digits, "#", "$", "@", "_" and everything from "~" up.
    SetIdentifierChars("#$@");

    // Covers the letters without a rule of their own, "#", "$", "@", "_", "~" and the characters
    // above it, so national letters begin names without being listed. A lone "~" therefore starts
    // as a word too, and its row in the keyword table maps it to dbTilde.
    m_startTable.DefaultState = drIdentifier;
    IgnoreControlsAndBlanks(drNoToken);
    // These characters are neither name characters nor operators here, so they have to be taken
    // away from the default rule; otherwise "[a]" would start a word at the bracket.
    SetStartStates(u"&[\\]^`}", drNoToken);
    // The three letters below start special rules but begin ordinary words as well: "else", "not"
    // and "xmlagg" still have to come out as keywords, so the readers chosen for them in ReadRule
    // must be able to fall back to a word.
    m_startTable.SetState(u'e', drLetterE);
    m_startTable.SetState(u'n', drLetterN);
    m_startTable.SetState(u'x', drLetterX);
    SetStartStates(u"0123456789", drNumber);
    // The point shares the rule of the digits since only the next character tells its role: ".5"
    // is a number, the point in "t.c" is dbDot, and "t.*" ends in dbDotStar.
    m_startTable.SetState(u'.', drNumber);
    m_startTable.SetState(u'"', drDoubleQuote);
    m_startTable.SetState(u'\'', drSingleQuote);
    m_startTable.SetState(u'{', drDateTimeEscape);
    // Holds the characters that can open a longer comparison. None of the kinds in Kinds() needs a
    // form that begins with "=", so that one is a plain symbol below.
    SetStartStates(u"<>!", drComparison);
    // Kept apart from the one-character symbols because the operator is two bars long, and the
    // kind set has no kind for a single bar.
    m_startTable.SetState(u'|', drBar);
    // AddSymbol ties a character to its kind as well as to the rule. ReadSymbol is later called
    // without a kind, so the one recorded here is what it has to go by. Adding "<" or "|" this way
    // would split "<=" or "||" into two tokens.
    AddSymbol(u'(', dbLParen, drSymbol);
    AddSymbol(u')', dbRParen, drSymbol);
    AddSymbol(u'*', dbStar, drSymbol);
    AddSymbol(u'+', dbPlus, drSymbol);
    AddSymbol(u',', dbComma, drSymbol);
    AddSymbol(u'-', dbMinus, drSymbol);
    AddSymbol(u'/', dbSlash, drSymbol);
    AddSymbol(u'%', dbPercent, drSymbol);
    AddSymbol(u';', dbSemicolon, drSymbol);
    AddSymbol(u'=', dbEq, drSymbol);
    AddSymbol(u'?', dbQuestion, drSymbol);
    AddSymbol(u':', dbColon, drSymbol);

    // The shared scanner gets the same table that KeywordKind and KeywordText use, so a keyword
    // added to kKeywords reaches all three.
    AddKeywords(kKeywords);
}

// Reads one token by the rule that its first character chose. Some readers get their kind in the
// call; the others rely on the Kinds() set, the keyword table or the AddSymbol entries, which is
// why those must be set up first.
void DB2Scanner::ReadRule(TztToken &token, int rule)
{
    switch (rule) {
    case drIdentifier:
        ReadWord(token);
        return;
    case drLetterE:
        ReadWordOrEndExec(token, dbEndExec);
        return;
    case drLetterN:
        ReadNationalStringOrWord(token, dbNString);
        return;
    case drLetterX:
        // The fallback to a word matters here: "x1" is a name and "xmlparse" a keyword, while an x
        // before a single quote opens a hex string.
        ReadPrefixedStringOrWord(token, dbHexNumber);
        return;
    case drNumber:
        ReadNumberOrPoint(token);
        return;
    case drDoubleQuote:
        // Double quotes delimit a name and single quotes a string. "ORDER" in double quotes thus
        // gets dbDQuoteIdent, not the kind of the keyword, which lets a reserved word serve as a
        // column name.
        ReadQuoted(token, '"', dbDQuoteIdent);
        return;
    case drSingleQuote:
        ReadQuoted(token, '\'', dbString);
        return;
    case drDateTimeEscape:
        // The opening brace has no symbol entry and is read as the start of an ODBC date or time
        // escape, whose kind comes from the OdbcDateTime entry of Kinds().
        ReadOdbcEscape(token);
        return;
    case drComparison:
        ReadComparison(token);
        return;
    case drBar:
        ReadDoubleBar(token);
        return;
    case drSymbol:
        ReadSymbol(token);
        return;
    default:
        // The character has to be consumed even though it forms no valid token. Without this step
        // the next read would start on the same character again and scanning would not move
        // forward. The parser receives dbNoSym and can report the place.
        NextChar();
        token.Kind = dbNoSym;
        return;
    }
}

} // namespace Qb
