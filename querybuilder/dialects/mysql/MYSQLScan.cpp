/*
 * Turns the text of a MySQL statement into the kinds of token the parser works with, by wrapping
 * the lexer Meta::TMyLexer. The text goes in once as UTF-8, with a map from each byte back to its
 * UTF-16 index. Read then takes one lexer token at a time, maps its code to a kind and, for
 * parameters, date escapes and ".*", reads on by itself and moves the lexer along. NextToken
 * drives this: it starts a new text at position 0, sets line and column, and records the end and
 * kind of the last token, on which Read relies for names after a dot.
 */
#include "querybuilder/dialects/mysql/MYSQLScan.h"

#include "metadata/mysql/parser/MySQLLexer.h"

#include <QHash>

#include <deque>
#include <vector>

namespace Qb {

namespace {

struct TKeyword
{
    // Has to be lower case: MYSQLKeywordKind lowers a word before the lookup, so a spelling with a
    // capital would never be found.
    const char *Spelling;
    int Kind;
};

// The keyword table in its order (lower case).
const TKeyword kKeywords[] = {
    {"avg", myAvg},
    {"group_concat", myGroupConcat},
    {"min", myMin},
    {"max", myMax},
    {"sum", mySum},
    {"bit_and", myBitAnd},
    {"bit_or", myBitOr},
    {"bit_xor", myBitXor},
    {"std", myStd},
    {"stddev", myStddev},
    {"stddev_pop", myStddevPop},
    {"stddev_samp", myStddevSamp},
    {"var_pop", myVarPop},
    {"var_samp", myVarSamp},
    {"variance", myVariance},
    {"count", myCount},
    {"add", myAdd},
    {"all", myAll},
    {"alter", myAlter},
    {"analyze", myAnalyze},
    {"and", myAnd},
    {"as", myAs},
    {"asc", myAsc},
    {"asensitive", myAsensitive},
    {"before", myBefore},
    {"between", myBetween},
    {"bigint", myBigint},
    {"binary", myBinary},
    {"blob", myBlob},
    {"both", myBoth},
    {"by", myBy},
    {"call", myCall},
    {"cascade", myCascade},
    {"case", myCase},
    {"change", myChange},
    {"char", myChar},
    {"character", myCharacter},
    {"check", myCheck},
    {"collate", myCollate},
    {"column", myColumn},
    {"condition", myCondition},
    {"constraint", myConstraint},
    {"continue", myContinue},
    {"convert", myConvert},
    {"create", myCreate},
    {"cross", myCross},
    {"current_date", myCurrentDate},
    {"current_time", myCurrentTime},
    {"current_timestamp", myCurrentTimestamp},
    {"current_user", myCurrentUser},
    {"cursor", myCursor},
    {"database", myDatabase},
    {"databases", myDatabases},
    {"day_hour", myDayHour},
    {"day_microsecond", myDayMicrosecond},
    {"day_minute", myDayMinute},
    {"day_second", myDaySecond},
    {"dec", myDec},
    {"decimal", myDecimal},
    {"declare", myDeclare},
    {"default", myDefault},
    {"delayed", myDelayed},
    {"delete", myDelete},
    {"desc", myDesc},
    {"describe", myDescribe},
    {"deterministic", myDeterministic},
    {"distinct", myDistinct},
    {"distinctrow", myDistinctrow},
    {"div", myDiv},
    {"double", myDouble},
    {"drop", myDrop},
    {"dual", myDual},
    {"each", myEach},
    {"else", myElse},
    {"elseif", myElseif},
    {"enclosed", myEnclosed},
    {"escaped", myEscaped},
    {"exists", myExists},
    {"exit", myExit},
    {"explain", myExplain},
    {"false", myFalse},
    {"fetch", myFetch},
    {"float", myFloat},
    {"float4", myFloat4},
    {"float8", myFloat8},
    {"for", myFor},
    {"force", myForce},
    {"foreign", myForeign},
    {"from", myFrom},
    {"fulltext", myFulltext},
    {"grant", myGrant},
    {"group", myGroup},
    {"having", myHaving},
    {"high_priority", myHighPriority},
    {"hour_microsecond", myHourMicrosecond},
    {"hour_minute", myHourMinute},
    {"hour_second", myHourSecond},
    {"ignore", myIgnore},
    {"in", myIn},
    {"index", myIndex},
    {"infile", myInfile},
    {"inner", myInner},
    {"inout", myInout},
    {"insensitive", myInsensitive},
    {"insert", myInsert},
    {"int", myInt},
    {"int1", myInt1},
    {"int2", myInt2},
    {"int3", myInt3},
    {"int4", myInt4},
    {"int8", myInt8},
    {"integer", myInteger},
    {"interval", myInterval},
    {"into", myInto},
    {"is", myIs},
    {"iterate", myIterate},
    {"join", myJoin},
    {"key", myKey},
    {"keys", myKeys},
    {"kill", myKill},
    {"leading", myLeading},
    {"leave", myLeave},
    {"left", myLeft},
    {"like", myLike},
    {"limit", myLimit},
    {"lines", myLines},
    {"load", myLoad},
    {"localtime", myLocaltime},
    {"localtimestamp", myLocaltimestamp},
    {"lock", myLock},
    {"long", myLong},
    {"longblob", myLongblob},
    {"longtext", myLongtext},
    {"loop", myLoop},
    {"low_priority", myLowPriority},
    {"match", myMatch},
    {"mediumblob", myMediumblob},
    {"mediumint", myMediumint},
    {"mediumtext", myMediumtext},
    {"middleint", myMiddleint},
    {"minute_microsecond", myMinuteMicrosecond},
    {"minute_second", myMinuteSecond},
    {"mod", myMod},
    {"modifies", myModifies},
    {"natural", myNatural},
    {"not", myNot},
    {"no_write_to_binlog", myNoWriteToBinlog},
    {"null", myNull},
    {"numeric", myNumeric},
    {"on", myOn},
    {"optimize", myOptimize},
    {"option", myOption},
    {"optionally", myOptionally},
    {"or", myOr},
    {"order", myOrder},
    {"out", myOut},
    {"outer", myOuter},
    {"outfile", myOutfile},
    {"precision", myPrecision},
    {"primary", myPrimary},
    {"procedure", myProcedure},
    {"purge", myPurge},
    {"raid0", myRaid0},
    {"read", myRead},
    {"reads", myReads},
    {"real", myReal},
    {"references", myReferences},
    {"regexp", myRegexp},
    {"release", myRelease},
    {"rename", myRename},
    {"repeat", myRepeat},
    {"replace", myReplace},
    {"require", myRequire},
    {"restrict", myRestrict},
    {"return", myReturn},
    {"revoke", myRevoke},
    {"right", myRight},
    {"rlike", myRlike},
    {"schema", mySchema},
    {"schemas", mySchemas},
    {"second_microsecond", mySecondMicrosecond},
    {"select", mySelect},
    {"sensitive", mySensitive},
    {"separator", mySeparator},
    {"set", mySet},
    {"show", myShow},
    {"smallint", mySmallint},
    {"soname", mySoname},
    {"spatial", mySpatial},
    {"specific", mySpecific},
    {"sql", mySql},
    {"sqlexception", mySqlexception},
    {"sqlstate", mySqlstate},
    {"sqlwarning", mySqlwarning},
    {"sql_big_result", mySqlBigResult},
    {"sql_calc_found_rows", mySqlCalcFoundRows},
    {"sql_small_result", mySqlSmallResult},
    {"ssl", mySsl},
    {"starting", myStarting},
    {"straight_join", myStraightJoin},
    {"table", myTable},
    {"terminated", myTerminated},
    {"then", myThen},
    {"tinyblob", myTinyblob},
    {"tinyint", myTinyint},
    {"tinytext", myTinytext},
    {"to", myTo},
    {"trailing", myTrailing},
    {"trigger", myTrigger},
    {"true", myTrue},
    {"undo", myUndo},
    {"union", myUnion},
    {"unique", myUnique},
    {"unlock", myUnlock},
    {"unsigned", myUnsigned},
    {"update", myUpdate},
    {"usage", myUsage},
    {"use", myUse},
    {"using", myUsing},
    {"utc_date", myUtcDate},
    {"utc_time", myUtcTime},
    {"utc_timestamp", myUtcTimestamp},
    {"values", myValues},
    {"varbinary", myVarbinary},
    {"varchar", myVarchar},
    {"varcharacter", myVarcharacter},
    {"varying", myVarying},
    {"when", myWhen},
    {"where", myWhere},
    {"while", myWhile},
    {"with", myWith},
    {"write", myWrite},
    {"x509", myX509},
    {"xor", myXor},
    {"year_month", myYearMonth},
    {"zerofill", myZerofill},
    {"action", myAction},
    {"bit", myBit},
    {"date", myDate},
    {"enum", myEnum},
    {"no", myNo},
    {"text", myText},
    {"time", myTime},
    {"timestamp", myTimestamp},
    {"share", myShare},
    {"mode", myMode},
    {"offset", myOffset},
    {"sql_buffer_result", mySqlBufferResult},
    {"sql_cache", mySqlCache},
    {"sql_no_cache", mySqlNoCache},
    {"fields", myFields},
    {"dumpfile", myDumpfile},
    {"rollup", myRollup},
    {"full", myFull},
    {"escape", myEscape},
    {"some", mySome},
    {"any", myAny},
    {"~", myTilde},
    {"microsecond", myMicrosecond},
    {"second", mySecond},
    {"minute", myMinute},
    {"hour", myHour},
    {"day", myDay},
    {"week", myWeek},
    {"month", myMonth},
    {"quarter", myQuarter},
    {"year", myYear},
    {"extract", myExtract},
    {"timezone_hour", myTimezoneHour},
    {"timezone_minute", myTimezoneMinute},
    {"end", myEnd},
    {"bool", myBool},
    {"boolean", myBoolean},
    {"datetime", myDatetime},
    {"geometry", myGeometry},
    {"point", myPoint},
    {"linestring", myLinestring},
    {"polygon", myPolygon},
    {"multigeometry", myMultigeometry},
    {"multipoint", myMultipoint},
    {"multilinestring", myMultilinestring},
    {"multipolygon", myMultipolygon},
    {"nchar", myNchar},
    {"nvarchar", myNvarchar},
    {"national", myNational},
    {"fixed", myFixed},
    {"cast", myCast},
    {"f_connections", myFConnections},
    {"f_cpu_busy", myFCpuBusy},
    {"f_cursor_rows", myFCursorRows},
    {"f_datefirst", myFDatefirst},
    {"f_dbts", myFDbts},
    {"f_error", myFError},
    {"f_fetch_status", myFFetchStatus},
    {"f_identity", myFIdentity},
    {"f_idle", myFIdle},
    {"f_io_busy", myFIoBusy},
    {"f_langid", myFLangid},
    {"f_language", myFLanguage},
    {"f_lock_timeout", myFLockTimeout},
    {"f_max_connections", myFMaxConnections},
    {"f_max_precision", myFMaxPrecision},
    {"f_nestlevel", myFNestlevel},
    {"f_options", myFOptions},
    {"f_pack_received", myFPackReceived},
    {"f_pack_sent", myFPackSent},
    {"f_packet_errors", myFPacketErrors},
    {"f_procid", myFProcid},
    {"f_remserver", myFRemserver},
    {"f_rowcount", myFRowcount},
    {"f_servername", myFServername},
    {"f_servicename", myFServicename},
    {"f_spid", myFSpid},
    {"f_textsize", myFTextsize},
    {"f_timeticks", myFTimeticks},
    {"f_total_errors", myFTotalErrors},
    {"f_total_read", myFTotalRead},
    {"f_total_write", myFTotalWrite},
    {"f_trancount", myFTrancount},
    {"f_version", myFVersion},
    {"stdev", myStdev},
};

// Builds the lookup from kKeywords on the first call. The static local makes that happen once,
// even if several threads scan at the same time, and callers share the one table by const
// reference.
const QHash<QString, int> &Keywords()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        // insert replaces an entry that has the same key, so if a spelling stood in the table
        // twice, the later row would win.
        for (const TKeyword &k : kKeywords)
            t.insert(QString::fromLatin1(k.Spelling), k.Kind);
        return t;
    }();
    return table;
}

/// Kinds of the one-character codes the lexer returns as they are.
int CharKind(int code)
{
    // A character that is not listed, such as "&", still becomes a token, of kind myNoSymbol, and
    // is not dropped.
    switch (code) {
    case ';': return mySemicolon;
    case ',': return myComma;
    case '(': return myLParen;
    case ')': return myRParen;
    case '*': return myStar;
    case '+': return myPlus;
    case '-': return myMinus;
    case '/': return mySlash;
    case '%': return myPercent;
    case '~': return myTilde;
    case '.': return myDot;
    default: return myNoSymbol;
    }
}

// Bytes from 128 up count as part of a name. They are the pieces of multi-byte UTF-8 characters,
// so a parameter such as ":größe" is read whole and is not cut inside a character.
bool IsIdentByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '$' || c >= 128;
}

} // namespace

// Letter case does not matter: "Select" and "SELECT" both give mySelect. A word that is not in the
// table, such as "customers", gives myIdent.
int MYSQLKeywordKind(const QString &word)
{
    return Keywords().value(word.toLower(), myIdent);
}

// ---- the adapter ----------------------------------------------------------------------------

struct MYSQLScanner::Impl
{
    // Holds the state of one text. Its Pos, TokEnd and NextState are also written by Read when the
    // adapter takes more bytes than the lexer did.
    Meta::TMyLexer Lexer;
    QString Text;
    QByteArray Bytes;              // UTF-8 of Text, then one line feed (see Start)
    std::vector<int> Utf16Of;      // UTF-16 index of each byte (0-based), and of the end
    int ByteLength = 0;            // bytes of the text itself
    // Set by the constructor and left alone by Start, so it holds for each text this scanner
    // reads.
    bool AnsiQuotes = false;
    // The position cursor: tokens come in text order.
    int CursorPos = 0, CursorLine = 1, CursorLineStart = 0;
    // PreviousEnd and PreviousKind are updated by NextToken, not by Read. Read uses them to
    // recognise a name that touches a dot, and NextToken uses the end to find text the lexer
    // skipped. A kind of -1 means that no token has been read yet.
    int PreviousEnd = 0;           // UTF-16 end of the last token
    int PreviousKind = -1;
    // Holds a token that was read while the gap before it had to be returned first. NextToken
    // empties this before it reads again, so there is at most one entry.
    std::deque<TztToken> Pending;

    void Start(const QString &text, bool noBackslashEscapes, int commentVersion);
    void Locate(TztToken &token, int position);
    /// The next token as the lexer cuts it (adapter rules applied); Position set, no line.
    TztToken Read();
    // Positions outside the text are clamped, so the index stays inside Utf16Of. For "é=" the
    // bytes are C3 A9 3D and the map is 0, 0, 1, 2, 2. End(3) takes entry 2 and gives 1, the index
    // of "="; End(4) takes entry 3 and gives 2, the length of the text.
    int End(int bytePos) const   // a 1-based byte position to a UTF-16 index
    {
        const int i = std::min(bytePos - 1, ByteLength);
        return Utf16Of[size_t(std::max(i, 0))];
    }
    // The added line feed belongs to Bytes, so position ByteLength + 1 reads as a line feed and
    // not as 0. Code that must not take it for text also compares the position with ByteLength.
    unsigned char At(int bytePos) const   // 1-based; 0 past the end
    {
        return bytePos >= 1 && bytePos <= Bytes.size() ? (unsigned char)Bytes.at(bytePos - 1)
                                                       : 0;
    }
    /// From the opening quote at \a pos: the position after the closing one, or 0 when the
    /// text ends first. A doubled quote stands for one; \a backslash escapes the next byte.
    int QuotedEnd(int pos, unsigned char quote, bool backslash) const;
    // This and OdbcEscapeEnd return the position after the last byte taken. A negative result
    // means failure, and its absolute value is where the reading stopped.
    int ParameterEnd(int pos) const;
    int OdbcEscapeEnd(int pos) const;
};

// Prepares a new text and drops what is left of the old one. Bytes and Utf16Of must grow together:
// one map entry for each byte of the text, one for its end and one for the end of the added line
// feed, ByteLength + 2 in all.
void MYSQLScanner::Impl::Start(const QString &text, bool noBackslashEscapes, int commentVersion)
{
    Text = text;
    Bytes.clear();
    Utf16Of.clear();
    Bytes.reserve(text.size() + 16);
    Utf16Of.reserve(size_t(text.size()) + 16);
    // Own UTF-8 encoding, so that each byte knows its UTF-16 index; a lone surrogate is
    // encoded as three bytes like any other code unit (the lexer reads it as a letter).
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        int units = 1;
        // A proper surrogate pair is joined into one character of four bytes. The test of i + 1
        // against n keeps a high surrogate at the very end from reading beyond the text.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
            units = 2;
        }
        // i is captured by reference and moves on only after the last put, so all bytes of a
        // character map to its first UTF-16 unit. A pair at index 0 gives four entries of 0, and
        // the next character starts at 2.
        auto put = [&](unsigned b) {
            Bytes.append(char(b));
            Utf16Of.push_back(i);
        };
        // Example: "é" is 0xE9, which is below 0x800. 0xC0 | (0xE9 >> 6) gives 0xC3, and 0x80 |
        // (0xE9 & 0x3F) gives 0xA9.
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
        i += units - 1;
    }
    // Has to be taken before the line feed is added, since the end checks in the other methods
    // need the length of the text alone.
    ByteLength = int(Bytes.size());
    Utf16Of.push_back(n);
    // A line feed after the text: the lexer swallows a ";" that is the very last byte as the
    // end of the input; here a last ";" is a token like any other.
    Bytes.append('\n');
    Utf16Of.push_back(n);
    Lexer.SetText(Bytes);
    // Both modes decide where a quoted part ends. The lexer has to follow the same rules as
    // ParameterEnd, which looks at AnsiQuotes, and OdbcEscapeEnd, which reads this SqlMode back.
    Lexer.SqlMode = (AnsiQuotes ? std::uint32_t(Meta::msAnsiQuotes) : 0U)
                    | (noBackslashEscapes ? std::uint32_t(Meta::msNoBackslashEscapes) : 0U);
    Lexer.CommentVersion = commentVersion;
    CursorPos = 0;
    CursorLine = 1;
    CursorLineStart = 0;
    PreviousEnd = 0;
    PreviousKind = -1;
    Pending.clear();
}

// Moves the line cursor forward to position and stores the place in the token. The cursor does not
// go back, so within one text the positions must not fall from call to call. Lines and columns
// count from 1, and columns are in UTF-16 units.
void MYSQLScanner::Impl::Locate(TztToken &token, int position)
{
    // Line breaks as the scanner base counts them: CR (with an LF after it), or an LF that no
    // CR follows.
    const int n = int(Text.size());
    while (CursorPos < position && CursorPos < n) {
        const char16_t c = Text.at(CursorPos).unicode();
        const char16_t next = CursorPos + 1 < n ? Text.at(CursorPos + 1).unicode() : 0;
        if (c == u'\r') {
            if (next == u'\n')
                ++CursorPos;
            ++CursorLine;
            CursorLineStart = CursorPos + 1;
        } else if (c == u'\n' && next != u'\r') {
            // An LF with a CR after it is not counted here but at that CR, so the two make one new
            // line instead of two.
            ++CursorLine;
            CursorLineStart = CursorPos + 1;
        }
        ++CursorPos;
    }
    token.Position = position;
    token.Line = CursorLine;
    token.Column = position - CursorLineStart + 1;
}

int MYSQLScanner::Impl::QuotedEnd(int pos, unsigned char quote, bool backslash) const
{
    int p = pos + 1;
    // For 'a''b' starting at 1, p passes the letter, meets a quote at 3, finds its double at 4 and
    // goes on at 5. The quote at 6 has no other after it, so the answer is 7.
    while (p <= ByteLength) {
        const unsigned char c = At(p);
        if (c == '\\' && backslash) {
            // The byte after the backslash is passed over unread, so an escaped quote does not
            // close the string. If the backslash is the last byte, p runs past ByteLength and the
            // answer is 0.
            p += 2;
            continue;
        }
        ++p;
        if (c == quote) {
            if (p <= ByteLength && At(p) == quote) {
                ++p;
                continue;
            }
            return p;
        }
    }
    return 0;
}

int MYSQLScanner::Impl::ParameterEnd(int pos) const
{
    // "?", ":" or "@" (at pos), then identifier characters or a quoted name.
    int p = pos + 1;
    const unsigned char c = At(p);
    // ":id" at position 1 ends at 4. When neither a name nor a quote follows, the last return
    // gives pos + 1, so a bare "?" is a complete token.
    if (p <= ByteLength && IsIdentByte(c)) {
        while (p <= ByteLength && IsIdentByte(At(p)))
            ++p;
        return p;
    }
    // A double quote opens a name only in ANSI mode; otherwise the token ends before it. A
    // backslash has no special meaning in a quoted name, hence the false.
    if (c == '`' || (c == '"' && AnsiQuotes)) {
        const int end = QuotedEnd(p, c, false);
        return end ? end : -(ByteLength + 1);   // unclosed: the rest, as no token
    }
    return p;
}

int MYSQLScanner::Impl::OdbcEscapeEnd(int pos) const
{
    // "{", one optional blank, d, t or ts, one optional blank, an optional n, a quoted part,
    // one optional blank, "}"; a negative answer is where the escape broke off.
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    // For "{d 'x'}" at position 1, p goes from d at 2 over the blank to the quote at 4. QuotedEnd
    // answers 7, where the brace stands, and the result is 8.
    int p = pos + 1;
    if (blank(At(p)))
        ++p;
    const unsigned char kind = lower(At(p));
    if (p > ByteLength || (kind != 'd' && kind != 't'))
        return -p;
    ++p;
    // Only t may be followed by s. With "{ds" the s is neither blank, n nor quote, so the escape
    // breaks off there.
    if (kind == 't' && lower(At(p)) == 's')
        ++p;
    if (blank(At(p)))
        ++p;
    if (lower(At(p)) == 'n')
        ++p;
    if (At(p) != '\'' || p > ByteLength)
        return -p;
    // Has to use the same backslash rule as the lexer, or the quoted part would end at a different
    // quote than an ordinary string. If it is not closed, the failure position lies behind the
    // whole text.
    const int end = QuotedEnd(p, '\'', !(Lexer.SqlMode & Meta::msNoBackslashEscapes));
    if (!end)
        return -(ByteLength + 1);
    p = end;
    if (blank(At(p)) && p <= ByteLength)
        ++p;
    if (At(p) != '}' || p > ByteLength)
        return -p;
    return p + 1;
}

// Takes one token from the lexer and gives it a kind. Byte positions here are 1-based, with end
// just past the last byte, and become UTF-16 indexes only after the switch. PreviousEnd and
// PreviousKind must still describe the token before this one.
TztToken MYSQLScanner::Impl::Read()
{
    TztToken token;
    const int code = Lexer.NextToken();
    const int start = Lexer.TokStart;
    // Where the lexer gives no end of its own (0), its reading position is the end.
    int end = Lexer.TokEnd ? Lexer.TokEnd : Lexer.Pos;
    int kind = myNoSymbol;
    bool word = false;
    // Makes the longer reading of the adapter the lexer's own. If Pos stayed where it was, the
    // next call would return the extra bytes a second time.
    auto takeTo = [&](int newEnd) {
        end = newEnd;
        Lexer.Pos = newEnd;
        Lexer.TokEnd = newEnd;
        Lexer.NextState = 0;   // start afresh after what the adapter read
    };
    // The added line feed stands at ByteLength + 1. Whatever starts there or later is the end of
    // the input, no matter which code came with it.
    if (start > ByteLength) {
        kind = myEof;
    } else {
        switch (code) {
        case Meta::mtEnd:          // a NUL byte inside the text
        case Meta::mtNullEscape:   // \N
            kind = myNoSymbol;
            break;
        case Meta::mtEndOfInput:
            kind = myEof;
            break;
        case Meta::mtInt: case Meta::mtLongInt: case Meta::mtULongInt:
            kind = myIntNumber;
            break;
        case Meta::mtDecimal: {
            // Also an integer too long for 64 bits.
            const QByteArray t = Bytes.mid(start - 1, end - start);
            // "12.50" has a point and gives myRealNumber, while a run of 25 digits has none and
            // gives myIntNumber.
            kind = t.contains('.') ? myRealNumber : myIntNumber;
            break;
        }
        case Meta::mtFloat:
            kind = myRealNumber;
            break;
        case Meta::mtHex:
            kind = myHexNumber;
            break;
        case Meta::mtString:
        case Meta::mtNationalString:
            kind = myString;
            break;
        case Meta::mtEq: kind = myEq; break;
        case Meta::mtNullSafeEq: kind = myNullSafeEq; break;
        case Meta::mtGe: kind = myGe; break;
        case Meta::mtGt: kind = myGt; break;
        case Meta::mtLe: kind = myLe; break;
        case Meta::mtLt: kind = myLt; break;
        case Meta::mtNe:
            // "<>" and "!=" come with the same lexer code, so the first byte decides between the
            // two kinds.
            kind = At(start) == '<' ? myNe : myNe2;
            break;
        case Meta::mtAt:
        case '?':
        case ':': {
            const int e = ParameterEnd(start);
            // An unclosed quoted name takes the rest of the text with it as a single myNoSymbol.
            if (e < 0) {
                takeTo(-e);
                kind = myNoSymbol;
            } else {
                takeTo(e);
                kind = code == '?' ? myQuestionParam : code == ':' ? myColonParam : myUserVar;
            }
            break;
        }
        case '{': {
            const int e = OdbcEscapeEnd(start);
            // The escape reader may step over the added line feed as if it were a blank. For a
            // text of only "{", ByteLength is 1 and the answer is -3; min brings the end back to
            // 2.
            takeTo(e < 0 ? std::min(-e, ByteLength + 1) : e);
            kind = e < 0 ? myNoSymbol : myOdbcDateTime;
            break;
        }
        case '.':
            // The star is joined only if it touches the dot: "t.*" ends in one myDotStar, while
            // "t. *" gives myDot and leaves the star for the next call.
            if (At(Lexer.Pos) == '*') {
                takeTo(Lexer.Pos + 1);
                kind = myDotStar;
            } else {
                kind = myDot;
            }
            break;
        default:
            // Single characters are tested first. Codes of class 6 and up, and introducers such as
            // _utf8, are treated as words; their final kind is settled below from the text, not
            // from the lexer's code.
            if (code > 0 && code < 256)
                kind = CharKind(code);
            else if (Meta::TMyLexer::ClassOf(code) >= 6 || code == Meta::mtIntroducer)
                word = true;
            else
                kind = myNoSymbol;   // operators the grammar does not know (&&, ||, :=, <<)
            break;
        }
    }
    const int from = End(start);
    // max keeps the length from going below zero, because mid takes a length of -1 as "all the
    // rest".
    const int to = kind == myEof ? int(Text.size()) : std::max(from, End(end));
    token.Position = from;
    token.Text = kind == myEof ? QString() : Text.mid(from, to - from);
    if (word) {
        const QChar first = token.Text.isEmpty() ? QChar() : token.Text.at(0);
        if (first == u'`' || first == u'"') {
            // Quoted; the lexer ends an unclosed quote at the end of the text.
            const int e = QuotedEnd(start, At(start), false);
            // The quote must close exactly where the token ends. For an unclosed one e is 0 and
            // the kind is myNoSymbol. The quotes stay in the token's text either way.
            kind = e && e == end ? myQuotedIdent : myNoSymbol;
        } else {
            // In "t.key" the dot ends at 2 and the word starts at 2, so it stays a name. In "t.
            // key" the word starts at 3, and the table turns it into myKey.
            kind = myIdent;
            // After a "." the server reads a word as a name, whatever it is.
            if (!(PreviousKind == myDot && PreviousEnd == from))
                kind = MYSQLKeywordKind(token.Text);
        }
    }
    token.Kind = kind;
    return token;
}

// ---- MYSQLScanner -----------------------------------------------------------------------------

MYSQLScanner::MYSQLScanner() : MYSQLScanner(false) {}

// The quote mode is chosen once for the scanner, unlike NoBackslashEscapes and CommentVersion,
// which are read anew for each text.
MYSQLScanner::MYSQLScanner(bool ansiQuotes) : m_impl(std::make_unique<Impl>())
{
    m_impl->AnsiQuotes = ansiQuotes;
}

// Defined in this file because destroying the owned Impl needs its complete type.
MYSQLScanner::~MYSQLScanner() = default;

void MYSQLScanner::Init()
{
    // Covers the control characters, tab and line breaks among them, and the blank (32). Code 0 is
    // left out.
    for (int c = 1; c <= 32; ++c)
        m_ignoreSet.SetMember(c, true);
}

// Changes only tokens of kind myIdent. NextToken does not call it, as Read has already consulted
// the table; a word kept as a name because of the dot before it would become a keyword here.
void MYSQLScanner::CheckLiteral(TztToken &token)
{
    if (token.Kind == myIdent)
        token.Kind = MYSQLKeywordKind(token.Text);
}

TztToken MYSQLScanner::NextToken()
{
    Impl &d = *m_impl;
    // Scan has just read the first character (m_position 0): a new text.
    if (m_position == 0 && m_buffer) {
        // The two options are read only at this point, so a change made in the middle of a text
        // takes effect with the next one.
        d.Start(m_buffer->GetText(0, m_buffer->Length()), NoBackslashEscapes, CommentVersion);
        // Marks the text as started; with 0 left in place, each call would begin again at the
        // first token.
        m_position = 1;
    }
    // A token held back was located and recorded as the previous one when it was queued, so it
    // goes out unchanged.
    if (!d.Pending.empty()) {
        TztToken token = std::move(d.Pending.front());
        d.Pending.pop_front();
        return token;
    }
    TztToken token = d.Read();
    // Without skipping (the identifier entry), what the lexer skipped is a token of its own.
    if ((!SkipBlanks || !SkipComments) && token.Position > d.PreviousEnd) {
        // In "a  b" the last token ended at 1 and the next begins at 3. The two blanks are
        // returned first as a gap at 1, and b waits in Pending for the next call.
        TztToken gap;
        gap.Kind = myNoSymbol;
        gap.Text = d.Text.mid(d.PreviousEnd, token.Position - d.PreviousEnd);
        // The gap comes before the token in the text, so it must be located first.
        d.Locate(gap, d.PreviousEnd);
        d.PreviousEnd = token.Position;
        d.PreviousKind = gap.Kind;
        d.Locate(token, token.Position);
        d.PreviousEnd = token.Position + int(token.Text.size());
        d.PreviousKind = token.Kind;
        d.Pending.push_back(std::move(token));
        return gap;
    }
    d.Locate(token, token.Position);
    // The sum is in UTF-16 units, like Position. At the end of the input the text is empty and the
    // end equals the position.
    d.PreviousEnd = token.Position + int(token.Text.size());
    d.PreviousKind = token.Kind;
    return token;
}

} // namespace Qb
