/*
 * Turns UTF-8 MySQL text into a stream of numeric token codes, one for each NextToken call.
 * SetText loads the text and resets the positions, which count from 1. Scan then runs a state
 * machine in which the current byte picks a state through StateMap, and NextState carries context
 * from one token to the next, such as "the last token was a name before a dot". Words are resolved
 * against keyword, function and charset tables that are built once and shared by all lexers. The
 * SQL mode bits and CommentVersion change how quotes, pipes, backslashes, spaces before a
 * parenthesis and version comments are read, so they should be set before scanning starts.
 */
#include "metadata/mysql/parser/MySQLLexer.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>

namespace Meta {

namespace {

// ---- Word tables ------------------------------------------------------------------------

const char kKeywords[] =
    "ACCESSIBLE ACTION ADD AFTER AGAINST AGGREGATE ALGORITHM ALL ALTER ANALYZE AND ANY AS ASC "
    "ASCII ASENSITIVE AT AUTHORS AUTOEXTEND_SIZE AUTO_INCREMENT AVG AVG_ROW_LENGTH BACKUP BDB "
    "BEFORE BEGIN BERKELEYDB BETWEEN BIGINT BINARY BINLOG BIT BLOB BOOL BOOLEAN BOTH BTREE BY "
    "BYTE CACHE CALL CASCADE CASCADED CASE CHAIN CHANGE CHANGED CHAR CHARACTER CHARSET CHECK "
    "CHECKSUM CIPHER CLIENT CLOSE COALESCE CODE COLLATE COLLATION COLUMN COLUMNS COMMENT "
    "COMMIT COMMITTED COMPACT COMPLETION COMPRESSED CONCURRENT CONDITION CONNECTION "
    "CONSISTENT CONSTRAINT CONTAINS CONTINUE CONVERT CREATE CROSS CUBE CURRENT_DATE "
    "CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER CURSOR DATA DATABASE DATABASES DATAFILE DATE "
    "DATETIME DAY DAY_HOUR DAY_MICROSECOND DAY_MINUTE DAY_SECOND DEALLOCATE DEC DECIMAL "
    "DECLARE DEFAULT DEFINER DELAYED DELAY_KEY_WRITE DELETE DESC DESCRIBE DES_KEY_FILE "
    "DETERMINISTIC DIRECTORY DISABLE DISCARD DISK DISTINCT DISTINCTROW DIV DO DOUBLE DROP "
    "DUAL DUMPFILE DUPLICATE DYNAMIC EACH ELSE ELSEIF ENABLE ENCLOSED END ENDS ENGINE ENGINES "
    "ENUM ERRORS ESCAPE ESCAPED EVENT EVENTS EVERY EXECUTE EXISTS EXIT EXPANSION EXPLAIN "
    "EXTENDED EXTENT_SIZE FALSE FAST FETCH FIELDS FILE FIRST FIXED FLOAT FLOAT4 FLOAT8 FLUSH "
    "FOR FORCE FOREIGN FOUND FRAC_SECOND FROM FULL FULLTEXT FUNCTION GEOMETRY "
    "GEOMETRYCOLLECTION GET_FORMAT GLOBAL GOTO GRANT GRANTS GROUP HANDLER HASH HAVING HELP "
    "HIGH_PRIORITY HOSTS HOUR HOUR_MICROSECOND HOUR_MINUTE HOUR_SECOND IDENTIFIED IF IGNORE "
    "IMPORT IN INDEX INDEXES INFILE INITIAL_SIZE INNER INNOBASE INNODB INOUT INSENSITIVE "
    "INSERT INSERT_METHOD INSTALL INT INT1 INT2 INT3 INT4 INT8 INTEGER INTERVAL INTO INVOKER "
    "IO_THREAD IS ISOLATION ISSUER ITERATE JOIN KEY KEYS KILL LABEL LANGUAGE LAST LEADING "
    "LEAVE LEAVES LEFT LESS LEVEL LIKE LIMIT LINEAR LINES LINESTRING LIST LOAD LOCAL "
    "LOCALTIME LOCALTIMESTAMP LOCK LOCKS LOGFILE LOGS LONG LONGBLOB LONGTEXT LOOP "
    "LOW_PRIORITY MASTER MASTER_CONNECT_RETRY MASTER_HOST MASTER_LOG_FILE MASTER_LOG_POS "
    "MASTER_PASSWORD MASTER_PORT MASTER_SERVER_ID MASTER_SSL MASTER_SSL_CA MASTER_SSL_CAPATH "
    "MASTER_SSL_CERT MASTER_SSL_CIPHER MASTER_SSL_KEY MASTER_USER MATCH MAXVALUE "
    "MAX_CONNECTIONS_PER_HOUR MAX_QUERIES_PER_HOUR MAX_ROWS MAX_SIZE MAX_UPDATES_PER_HOUR "
    "MAX_USER_CONNECTIONS MEDIUM MEDIUMBLOB MEDIUMINT MEDIUMTEXT MEMORY MERGE MICROSECOND "
    "MIDDLEINT MIGRATE MINUTE MINUTE_MICROSECOND MINUTE_SECOND MIN_ROWS MOD MODE MODIFIES "
    "MODIFY MONTH MULTILINESTRING MULTIPOINT MULTIPOLYGON MUTEX NAME NAMES NATIONAL NATURAL "
    "NCHAR NDB NDBCLUSTER NEW NEXT NO NODEGROUP NONE NOT NO_WAIT NO_WRITE_TO_BINLOG NULL "
    "NUMERIC NVARCHAR OFFSET OLD_PASSWORD ON ONE ONE_SHOT OPEN OPTIMIZE OPTION OPTIONALLY OR "
    "ORDER OUT OUTER OUTFILE PACK_KEYS PARSER PARTIAL PARTITION PARTITIONS PASSWORD PHASE "
    "PLUGIN POINT POLYGON PRECISION PREPARE PRESERVE PREV PRIMARY PRIVILEGES PROCEDURE "
    "PROCESS PROCESSLIST PURGE QUARTER QUERY QUICK RANGE READ READS READ_ONLY READ_WRITE REAL "
    "REBUILD RECOVER REDOFILE REDO_BUFFER_SIZE REDUNDANT REFERENCES REGEXP RELAY_LOG_FILE "
    "RELAY_LOG_POS RELAY_THREAD RELEASE RELOAD RENAME REORGANIZE REPAIR REPEAT REPEATABLE "
    "REPLACE REPLICATION REQUIRE RESET RESTORE RESTRICT RESUME RETURN RETURNS REVOKE RIGHT "
    "RLIKE ROLLBACK ROLLUP ROUTINE ROW ROWS ROW_FORMAT RTREE SAVEPOINT SCHEDULE SCHEMA "
    "SCHEMAS SECOND SECOND_MICROSECOND SECURITY SELECT SENSITIVE SEPARATOR SERIAL "
    "SERIALIZABLE SESSION SET SHARE SHOW SHUTDOWN SIGNED SIMPLE SLAVE SMALLINT SNAPSHOT SOME "
    "SONAME SOUNDS SPATIAL SPECIFIC SQL SQLEXCEPTION SQLSTATE SQLWARNING SQL_BIG_RESULT "
    "SQL_BUFFER_RESULT SQL_CACHE SQL_CALC_FOUND_ROWS SQL_NO_CACHE SQL_SMALL_RESULT SQL_THREAD "
    "SQL_TSI_DAY SQL_TSI_FRAC_SECOND SQL_TSI_HOUR SQL_TSI_MINUTE SQL_TSI_MONTH "
    "SQL_TSI_QUARTER SQL_TSI_SECOND SQL_TSI_WEEK SQL_TSI_YEAR SSL START STARTING STARTS "
    "STATUS STOP STORAGE STRAIGHT_JOIN STRING SUBJECT SUBPARTITION SUBPARTITIONS SUPER "
    "SUSPEND TABLE TABLES TABLESPACE TEMPORARY TEMPTABLE TERMINATED TEXT THAN THEN TIME "
    "TIMESTAMP TIMESTAMPADD TIMESTAMPDIFF TINYBLOB TINYINT TINYTEXT TO TRAILING TRANSACTION "
    "TRIGGER TRIGGERS TRUE TRUNCATE TYPE TYPES UNCOMMITTED UNDEFINED UNDO UNDOFILE "
    "UNDO_BUFFER_SIZE UNICODE UNINSTALL UNION UNIQUE UNKNOWN UNLOCK UNSIGNED UNTIL UPDATE "
    "UPGRADE USAGE USE USER USER_RESOURCES USE_FRM USING UTC_DATE UTC_TIME UTC_TIMESTAMP "
    "VALUE VALUES VARBINARY VARCHAR VARCHARACTER VARIABLES VARYING VIEW WAIT WARNINGS WEEK "
    "WHEN WHERE WHILE WITH WORK WRITE X509 XA XOR YEAR YEAR_MONTH ZEROFILL";
// These names count as functions only when a "(" follows. COUNT on its own is in neither this
// lookup's path nor the keyword list, so it comes out as an ordinary identifier and can name a
// column.
const char kFunctions[] =
    "ABS ACOS ADDDATE ADDTIME AES_DECRYPT AES_ENCRYPT AREA ASBINARY ASIN ASTEXT ASWKB ASWKT "
    "ATAN ATAN2 BENCHMARK BIN BIT_AND BIT_COUNT BIT_LENGTH BIT_OR BIT_XOR CAST CEIL CEILING "
    "CENTROID CHARACTER_LENGTH CHAR_LENGTH COERCIBILITY COMPRESS CONCAT CONCAT_WS "
    "CONNECTION_ID CONV CONVERT_TZ COS COT COUNT CRC32 CROSSES CURDATE CURTIME DATEDIFF "
    "DATE_ADD DATE_FORMAT DATE_SUB DAYNAME DAYOFMONTH DAYOFWEEK DAYOFYEAR DECODE DEGREES "
    "DES_DECRYPT DES_ENCRYPT DIMENSION DISJOINT ELT ENCODE ENCRYPT ENDPOINT ENVELOPE EQUALS "
    "EXP EXPORT_SET EXTERIORRING EXTRACT EXTRACTVALUE FIELD FIND_IN_SET FLOOR FORMAT "
    "FOUND_ROWS FROM_DAYS FROM_UNIXTIME GEOMCOLLFROMTEXT GEOMCOLLFROMWKB "
    "GEOMETRYCOLLECTIONFROMTEXT GEOMETRYCOLLECTIONFROMWKB GEOMETRYFROMTEXT GEOMETRYFROMWKB "
    "GEOMETRYN GEOMETRYTYPE GEOMFROMTEXT GEOMFROMWKB GET_LOCK GLENGTH GREATEST GROUP_CONCAT "
    "GROUP_UNIQUE_USERS HEX IFNULL INET_ATON INET_NTOA INSTR INTERIORRINGN INTERSECTS "
    "ISCLOSED ISEMPTY ISNULL ISSIMPLE IS_FREE_LOCK IS_USED_LOCK LAST_DAY LAST_INSERT_ID LCASE "
    "LEAST LENGTH LINEFROMTEXT LINEFROMWKB LINESTRINGFROMTEXT LINESTRINGFROMWKB LN LOAD_FILE "
    "LOCATE LOG LOG10 LOG2 LOWER LPAD LTRIM MAKEDATE MAKETIME MAKE_SET MASTER_POS_WAIT MAX "
    "MBRCONTAINS MBRDISJOINT MBREQUAL MBRINTERSECTS MBROVERLAPS MBRTOUCHES MBRWITHIN MD5 MID "
    "MIN MLINEFROMTEXT MLINEFROMWKB MONTHNAME MPOINTFROMTEXT MPOINTFROMWKB MPOLYFROMTEXT "
    "MPOLYFROMWKB MULTILINESTRINGFROMTEXT MULTILINESTRINGFROMWKB MULTIPOINTFROMTEXT "
    "MULTIPOINTFROMWKB MULTIPOLYGONFROMTEXT MULTIPOLYGONFROMWKB NAME_CONST NOW NULLIF "
    "NUMGEOMETRIES NUMINTERIORRINGS NUMPOINTS OCT OCTET_LENGTH ORD OVERLAPS PERIOD_ADD "
    "PERIOD_DIFF PI POINTFROMTEXT POINTFROMWKB POINTN POLYFROMTEXT POLYFROMWKB "
    "POLYGONFROMTEXT POLYGONFROMWKB POSITION POW POWER QUOTE RADIANS RAND RELEASE_LOCK "
    "REVERSE ROUND ROW_COUNT RPAD RTRIM SEC_TO_TIME SESSION_USER SHA SHA1 SIGN SIN SLEEP "
    "SOUNDEX SPACE SQRT SRID STARTPOINT STD STDDEV STDDEV_POP STDDEV_SAMP STRCMP STR_TO_DATE "
    "SUBDATE SUBSTR SUBSTRING SUBSTRING_INDEX SUBTIME SUM SYSDATE SYSTEM_USER TAN TIMEDIFF "
    "TIME_FORMAT TIME_TO_SEC TOUCHES TO_DAYS TRIM UCASE UNCOMPRESS UNCOMPRESSED_LENGTH UNHEX "
    "UNIQUE_USERS UNIX_TIMESTAMP UPDATEXML UPPER UUID VARIANCE VAR_POP VAR_SAMP VERSION "
    "WEEKDAY WEEKOFYEAR WITHIN X Y YEARWEEK";

// The character sets of the introducer table, with the ones newer servers write into stored
// texts (_utf8mb4'x' in a view) so that those texts lex as the server reads them.
const char kCharsets[] =
    "armscii8 ascii big5 binary cp1250 cp1251 cp1256 cp1257 cp850 cp852 cp866 dec8 euckr "
    "gb2312 gbk geostd8 greek hebrew hp8 keybcs2 koi8r koi8u latin1 latin2 latin5 latin7 "
    "macce macroman sjis swe7 tis620 ucs2 ujis utf8 utf8mb3 utf8mb4 utf16 utf16le utf32 "
    "cp932 eucjpms";

// Words that share one code (the second takes the first's).
const char *const kSynonyms[][2] = {
    {"CHAR", "CHARACTER"}, {"INT", "INTEGER"}, {"INT", "INT4"}, {"TINYINT", "INT1"},
    {"SMALLINT", "INT2"}, {"MEDIUMINT", "INT3"}, {"MEDIUMINT", "MIDDLEINT"},
    {"BIGINT", "INT8"}, {"FLOAT", "FLOAT4"}, {"DOUBLE", "FLOAT8"}, {"DECIMAL", "DEC"},
    {"DATABASE", "SCHEMA"}, {"DATABASES", "SCHEMAS"}, {"RLIKE", "REGEXP"},
    {"VARCHAR", "VARCHARACTER"}, {"DISTINCT", "DISTINCTROW"}, {"CHARSET", "CHARACTER_SET"},
    {"BDB", "BERKELEYDB"}, {"INNOBASE", "INNODB"},
};

// Codes with a fixed meaning: keywords are numbered around them.
const int kFixedCodes[] = {263, 271, 365, 405, 406, 428, 442, 443, 444, 445, 446, 461, 466,
                           473, 475, 507, 515, 534, 538, 594, 597, 602, 603, 608, 609, 621,
                           623, 712, 714, 715, 765, 786, 791};

struct TWordTables
{
    // Keys are in upper case, so callers must convert the word first. A lookup default of 0 means
    // "not a keyword", so no word may be given the code 0.
    QHash<QByteArray, int> Keywords;
    // Consulted before Keywords when a parenthesis follows the word. As above, 0 stands for "not
    // found".
    QHash<QByteArray, int> Functions;
    // Held in lower case, and without the leading underscore an introducer has in SQL.
    QStringList Charsets;

    // Numbers the keywords in list order, so the order of kKeywords is part of the result: a word
    // added in the middle shifts the codes of the numbered words after it.
    TWordTables()
    {
        // The split needs exactly one space between words, also where one string literal joins the
        // next. A missing space would fuse two words, and a doubled one would add an empty word
        // that uses up a code.
        const QList<QByteArray> words = QByteArray(kKeywords).split(' ');
        QHash<QByteArray, QByteArray> synonymOf;
        for (const auto &s : kSynonyms)
            synonymOf.insert(QByteArray(s[1]), QByteArray(s[0]));
        // Numbering starts at 260 and steps over kFixedCodes. ACCESSIBLE, ACTION and ADD get 260
        // to 262, 263 is reserved, so AFTER gets 264.
        int code = 260;
        const auto nextCode = [&code] {
            while (std::find(std::begin(kFixedCodes), std::end(kFixedCodes), code)
                   != std::end(kFixedCodes))
                ++code;
            return code++;
        };
        // Synonyms are left out of this pass and use up no number. Their main word may come later
        // in the list, as DEC comes before DECIMAL, so its code is not known yet.
        for (const QByteArray &w : words) {
            if (w == "NOT")
                Keywords.insert(w, mtNot);
            else if (!synonymOf.contains(w))
                Keywords.insert(w, nextCode());
        }
        // Runs after the numbering so that each main word already has its code. It also adds
        // spellings that kKeywords does not list: CHARACTER_SET becomes a keyword here with the
        // code of CHARSET. A synonym whose main word is missing stays unknown.
        for (auto it = synonymOf.cbegin(); it != synonymOf.cend(); ++it) {
            if (Keywords.contains(it.value()))
                Keywords.insert(it.key(), Keywords.value(it.value()));
        }
        for (const QByteArray &w : QByteArray(kFunctions).split(' ')) {
            // ADDDATE is the one function with a keyword's code in the grammar.
            Functions.insert(w, w == "ADDDATE" ? 263 : int(mtFunction));
        }
        Charsets = QString::fromLatin1(kCharsets).split(u' ');
    }
};

// The tables are built on the first call and are only read afterwards. C++ guarantees that the
// initialization of a local static runs once even when several threads arrive together.
const TWordTables &Tables()
{
    static const TWordTables tables;
    return tables;
}

// Maps a mode name to its bits. Several names are combinations, so a value can have more than one
// bit set.
struct TModeName
{
    const char *Name;
    std::uint32_t Value;
};

// Combined modes include the bits of their parts. ANSI is 0x4002F, which is 0x40000 plus 0x20
// (ONLY_FULL_GROUP_BY), 0x8 (IGNORE_SPACE), 0x4 (ANSI_QUOTES), 0x2 (PIPES_AS_CONCAT) and 0x1
// (REAL_AS_FLOAT). Choosing ANSI therefore also changes quoting and the meaning of "||".
const TModeName kModes[] = {
    {"REAL_AS_FLOAT", 0x1}, {"PIPES_AS_CONCAT", 0x2}, {"ANSI_QUOTES", 0x4},
    {"IGNORE_SPACE", 0x8}, {"ONLY_FULL_GROUP_BY", 0x20}, {"NO_UNSIGNED_SUBTRACTION", 0x40},
    {"NO_DIR_IN_CREATE", 0x80}, {"POSTGRESQL", 0xE10E}, {"ORACLE", 0x1000E20E},
    {"MSSQL", 0xE40E}, {"DB2", 0xE80E}, {"MAXDB", 0x1000F00E}, {"NO_KEY_OPTIONS", 0x2000},
    {"NO_TABLE_OPTIONS", 0x4000}, {"NO_FIELD_OPTIONS", 0x8000}, {"MYSQL323", 0x20018000},
    {"MYSQL40", 0x20028000}, {"ANSI", 0x4002F}, {"NO_AUTO_VALUE_ON_ZERO", 0x80000},
    {"NO_BACKSLASH_ESCAPES", 0x100000}, {"STRICT_TRANS_TABLES", 0x200000},
    {"STRICT_ALL_TABLES", 0x400000}, {"NO_ZERO_IN_DATE", 0x800000},
    {"NO_ZERO_DATE", 0x1000000}, {"ALLOW_INVALID_DATES", 0x2000000},
    {"ERROR_FOR_DIVISION_BY_ZERO", 0x4000000}, {"TRADITIONAL", 0x1DE00000},
    {"NO_AUTO_CREATE_USER", 0x10000000}, {"HIGH_NOT_PRECEDENCE", 0x20000000},
};

// Lexer states (see the state table in NextToken).
enum State : std::uint8_t {
    // Some of these are picked by a byte through StateMap, others are reached only from another
    // state or through NextState. StateMap stores them in single bytes, so the values must stay
    // below 256.
    sStart = 0, sChar = 1, sIdent = 2, sIdentSep = 3, sIdentStart = 4, sRealOrPoint2 = 5,
    sHexNumber = 6, sCmpOp = 7, sLongCmpOp = 8, sString = 9, sComment = 10, sEnd = 11,
    sStart2 = 12, sNumberIdent = 13, sIntOrReal = 14, sRealOrPoint = 15, sBool = 16,
    sEol = 17, sEscape = 18, sLongComment = 19, sEndLongComment = 20, sSemicolon = 21,
    sSetVar = 22, sUserEnd = 23, sHostname = 24, sSkip = 25, sUserVariableDelimiter = 26,
    sSystemVar = 27, sIdentOrKeyword = 28, sIdentOrHex = 29, sIdentOrBin = 30,
    sIdentOrNChar = 31, sStringOrDelimiter = 32, sInComment = 33
};

// Single-character tokens use their own byte as their code, which is why 1 to 255 count as
// operators: a comma is returned as 44. The operators of two or more characters have named codes
// and are listed one by one.
bool IsOperatorCode(int code)
{
    switch (code) {
    case mtAndAnd: case mtEq: case mtNullSafeEq: case mtGe: case mtGt: case mtLe: case mtLt:
    case mtNe: case mtConcat: case mtOrOr: case mtAssign: case mtShiftLeft:
    case mtShiftRight:
        return true;
    default:
        return code >= 1 && code <= 255;
    }
}

// Returns 0 when the text is no operator, which tells Scan to try a shorter piece. "!=" and "<>"
// give the same code, so a parser cannot tell them apart without the token's bytes.
int OperatorCode(const QByteArray &op)
{
    static const QHash<QByteArray, int> ops = {
        {"!=", mtNe}, {"&&", mtAndAnd}, {"<", mtLt}, {"<<", mtShiftLeft}, {"<=", mtLe},
        {"<=>", mtNullSafeEq}, {"<>", mtNe}, {"=", mtEq}, {">", mtGt}, {">=", mtGe},
        {">>", mtShiftRight}, {"||", mtOrOr}};
    return ops.value(op, 0);
}

} // namespace

// ---- TCharset ----------------------------------------------------------------------------

TCharset::TCharset()
{
    // Fills the class table for all 256 byte values. Only ASCII is classified in detail.
    for (int c = 0; c < 256; ++c) {
        std::uint8_t k = 0;
        // A to F, and a to f below, also carry the hexadecimal flag that the x'..' and 0x scans
        // depend on.
        if (c >= 'A' && c <= 'Z')
            k = ccUpper | (c <= 'F' ? ccXDigit : 0);
        else if (c >= 'a' && c <= 'z')
            k = ccLower | (c <= 'f' ? ccXDigit : 0);
        else if (c >= '0' && c <= '9')
            k = ccDigit | ccXDigit;
        else if (c == ' ')
            k = ccSpace | ccBlank;
        else if (c >= 9 && c <= 13)
            k = ccSpace | ccControl;
        else if (c < 32)
            k = ccControl;
        else if (c < 128)
            k = ccPunct;
        else
            k = ccLower;   // every byte of a UTF-8 sequence is part of a letter
        Classes[c] = k;
    }
}

// Only records the page. The class table is left as it is, so bytes are classified the same way
// whatever page is set.
void TCharset::SetCodePage(int codePage)
{
    CodePage = codePage;
    CharsetId = 1;
}

// Pure ASCII is converted byte by byte. At the first byte from 128 up the whole text goes through
// QString, since case in a multi-byte letter cannot be changed one byte at a time. The result can
// differ in length: the two-byte dotless i becomes the one-byte "I".
QByteArray TCharset::UpperCase(const QByteArray &text) const
{
    for (char c : text) {
        if (std::uint8_t(c) >= 128)
            return QString::fromUtf8(text).toUpper().toUtf8();
    }
    return text.toUpper();
}

// Works like UpperCase, and the byte length can change here too: the three-byte Kelvin sign
// becomes a one-byte "k".
QByteArray TCharset::LowerCase(const QByteArray &text) const
{
    for (char c : text) {
        if (std::uint8_t(c) >= 128)
            return QString::fromUtf8(text).toLower().toUtf8();
    }
    return text.toLower();
}

// ---- Word lookups ----------------------------------------------------------------------------

bool IsCharsetName(const QString &name)
{
    // Case does not matter, because the table is in lower case and the name is lowered to match.
    return Tables().Charsets.contains(name.toLower());
}

// Returns 0 for a word that is not a keyword. The word must already be in upper case: "select"
// would not be found.
int MyKeywordCode(const QByteArray &upperWord)
{
    return Tables().Keywords.value(upperWord, 0);
}

bool IsMyFunctionName(const QByteArray &upperWord)
{
    return Tables().Functions.contains(upperWord);
}

// ---- TMyLexer --------------------------------------------------------------------------------

TMyLexer::TMyLexer()
{
    // First gives every byte a default state from its character class, then overrides the bytes
    // that can open something special. The overrides must come after the loop, which would
    // otherwise overwrite them.
    for (int c = 0; c < 256; ++c) {
        // What matches no test below, such as spaces and control characters, is skipped between
        // tokens.
        std::uint8_t s = sSkip;
        if (Charset.IsAlpha(std::uint8_t(c)) || c == '$' || c == '_')
            s = sIdent;
        else if (Charset.IsDigit(std::uint8_t(c)))
            s = sNumberIdent;
        else if (Charset.IsGraph(std::uint8_t(c)))
            s = sChar;
        StateMap[c] = s;
    }
    // These three letters can open a literal (b'01', n'text', x'4F') as well as a name, so they
    // get states that look at the next byte before deciding.
    StateMap[std::uint8_t('b')] = StateMap[std::uint8_t('B')] = sIdentOrBin;
    StateMap[std::uint8_t('n')] = StateMap[std::uint8_t('N')] = sIdentOrNChar;
    StateMap[std::uint8_t('x')] = StateMap[std::uint8_t('X')] = sIdentOrHex;
    StateMap[std::uint8_t('!')] = StateMap[std::uint8_t('=')] = sCmpOp;
    StateMap[std::uint8_t('>')] = sCmpOp;
    StateMap[std::uint8_t('<')] = sLongCmpOp;
    StateMap[std::uint8_t('&')] = StateMap[std::uint8_t('|')] = sBool;
    StateMap[std::uint8_t('\'')] = sString;
    StateMap[std::uint8_t('.')] = sRealOrPoint;
    StateMap[std::uint8_t('#')] = sComment;
    StateMap[std::uint8_t(';')] = sSemicolon;
    StateMap[std::uint8_t(':')] = sSetVar;
    // Shared by the end of the text and by a NUL byte inside it. The state tells them apart with
    // AtEnd.
    StateMap[0] = sEol;
    StateMap[std::uint8_t('\\')] = sEscape;
    StateMap[std::uint8_t('/')] = sLongComment;
    StateMap[std::uint8_t('*')] = sEndLongComment;
    StateMap[std::uint8_t('@')] = sUserEnd;
    StateMap[std::uint8_t('`')] = sUserVariableDelimiter;
    StateMap[std::uint8_t('"')] = sStringOrDelimiter;
    // A new lexer starts in ANSI mode, so until another mode is set double quotes enclose names,
    // not strings.
    SetSqlMode(QStringLiteral("ANSI"));
}

// Starts a new text. The SQL mode and CommentVersion are kept, so one lexer can be reused with the
// same settings.
void TMyLexer::SetText(const QByteArray &utf8)
{
    Text = utf8;
    Pos = 1;
    TokStart = 1;
    // 0 means "end not set", which works as a marker because real positions start at 1.
    TokEnd = 0;
    NextState = sStart;
    InComment = false;
    LastToken = 0;
    TokenClass = 0;
}

// Replaces the current mode with the union of the comma-separated names, ignoring case and
// surrounding spaces. Unknown names are passed over. "ANSI, NO_BACKSLASH_ESCAPES" gives 0x4002F |
// 0x100000 = 0x14002F, and an empty list clears every bit.
void TMyLexer::SetSqlMode(const QString &names)
{
    SqlMode = 0;
    for (const QString &n : names.split(u',', Qt::SkipEmptyParts)) {
        const QByteArray name = n.trimmed().toUpper().toLatin1();
        for (const TModeName &m : kModes) {
            if (name == m.Name)
                SqlMode |= m.Value;
        }
    }
}

// Returns the raw bytes of the last token, including quotes and escapes. TokEnd is the position
// after the last byte, so a token from 3 to 6 is three bytes long. The lower limit of 0 keeps mid
// from receiving a negative length, which it would take as "to the end".
QByteArray TMyLexer::TokenBytes() const
{
    const int end = TokEnd ? TokEnd : Pos;
    return Text.mid(TokStart - 1, std::max(0, end - TokStart));
}

// Groups codes into coarse classes. Operators are tested before the switch, and codes that no case
// names, keywords among them, fall into class 6.
std::uint8_t TMyLexer::ClassOf(int code)
{
    if (code == mtEnd || code == mtEndOfInput)
        return 0;
    if (code == mtError)
        return 3;
    if (IsOperatorCode(code))
        return 2;
    switch (code) {
    case mtDecimal: case mtFloat: case mtLongInt: case mtInt: case mtULongInt:
        return 4;
    case mtHex: case mtHostName: case mtNationalString: case mtString: case mtIntroducer:
        return 5;
    case mtIdent: case mtQuotedIdent:
        return 7;
    default:
        return 6;
    }
}

// Reads the answer from StateMap, so b, n and x must be accepted under their special states.
// Without them a name like "box" would be cut at its first letter. Digits count too, as they may
// follow the first letter.
bool TMyLexer::IsIdentByte(std::uint8_t c) const
{
    const std::uint8_t s = StateMap[c];
    return s == sIdent || s == sNumberIdent || s == sIdentOrHex || s == sIdentOrBin
           || s == sIdentOrNChar;
}

// Runs the scan and publishes its result. Most states leave TokEnd at 0, and the token then ends
// where scanning stopped.
int TMyLexer::NextToken()
{
    const int code = Scan();
    if (TokEnd == 0)
        TokEnd = Pos;
    LastToken = code;
    TokenClass = ClassOf(code);
    return code;
}

// Gives the code for the word from start up to, but not including, end. The order is function name
// (only before a parenthesis), keyword, charset introducer, then plain name. The tables hold ASCII
// words only, so a word with any byte from 128 up skips them and is returned as mtQuotedIdent.
int TMyLexer::WordToken(int start, int end, bool functionFollows)
{
    const QByteArray word = Text.mid(start - 1, end - start);
    bool wide = false;
    for (char c : word)
        wide = wide || std::uint8_t(c) >= 128;
    if (!wide) {
        const QByteArray upper = word.toUpper();
        if (functionFollows) {
            const int f = Tables().Functions.value(upper, 0);
            if (f)
                return f;
        }
        int k = Tables().Keywords.value(upper, 0);
        if (k) {
            // HIGH_NOT_PRECEDENCE makes NOT a different token, so that a grammar can bind it more
            // tightly.
            if (k == mtNot && (SqlMode & msHighNotPrecedence))
                k = mtNot2;
            return k;
        }
        // An underscore before a known charset, as in _utf8'x', marks an introducer. With any
        // other ending the word stays a name, and so does a lone underscore.
        if (word.size() > 1 && word.at(0) == '_'
            && Tables().Charsets.contains(QString::fromLatin1(word.mid(1)).toLower()))
            return mtIntroducer;
    }
    return wide ? mtQuotedIdent : mtIdent;
}

// Picks the smallest integer type that holds the digits. It compares text, so numbers of any
// length work without overflow: 2147483647 is mtInt, 2147483648 is mtLongInt, 9223372036854775808
// is mtULongInt and 18446744073709551616 is mtDecimal.
int TMyLexer::NumberToken(int start, int end) const
{
    int first = start;
    // Leading zeros would spoil the comparison by length. The last digit is always kept, so "000"
    // becomes "0".
    while (first < end - 1 && At(first) == '0')
        ++first;
    const QByteArray digits = Text.mid(first - 1, end - first);
    const int n = int(digits.size());
    // Comparing bytes matches numeric order only for equal lengths, so each use is guarded by a
    // test that the digit count equals that of the limit.
    const auto notAbove = [&](const char *limit) { return digits <= QByteArray(limit); };
    if (n < 10 || (n == 10 && notAbove("2147483647")))
        return mtInt;
    if (n < 19 || (n == 19 && notAbove("9223372036854775807")))
        return mtLongInt;
    if (n == 19 || (n == 20 && notAbove("18446744073709551615")))
        return mtULongInt;
    return mtDecimal;
}

// Moves Pos past the identifier bytes, possibly none, and reports whether one of them was from 128
// up. Callers use that to choose between mtIdent and mtQuotedIdent.
bool TMyLexer::ReadIdentBytes()
{
    bool wide = false;
    while (!AtEnd() && IsIdentByte(At(Pos))) {
        wide = wide || At(Pos) >= 128;
        ++Pos;
    }
    return wide;
}

// Leaves Pos after the closing quote and returns true, or returns false with Pos at the end of the
// text if the quote is never closed.
bool TMyLexer::ScanQuoted(std::uint8_t quote, bool backslashEscapes)
{
    // Pos is after the opening quote; a doubled quote stands for one.
    while (!AtEnd()) {
        const std::uint8_t c = At(Pos);
        if (c == '\\' && backslashEscapes) {
            // Skips the backslash and the byte after it, so an escaped quote does not end the
            // string. The limit keeps Pos at most one past the text when the backslash is the last
            // byte. Skipping just the first byte of a multi-byte letter does no harm, since its
            // remaining bytes are all above 127 and cannot equal a quote or backslash.
            Pos = std::min(Pos + 2, int(Text.size()) + 1);
            continue;
        }
        ++Pos;
        if (c == quote) {
            // In 'it''s' the quote after "it" is followed by another, so both are consumed and the
            // scan goes on to the last one.
            if (At(Pos) != quote)
                return true;
            ++Pos;
        }
    }
    return false;
}

// Runs states until one returns a token code. A state either returns, or sets state and leaves the
// switch to go round the loop again, as comments do because they yield no token.
int TMyLexer::Scan()
{
    int state = NextState;
    // The default for the next call. States that need another context overwrite it before they
    // return.
    NextState = sStart2;
    TokStart = Pos;
    TokEnd = 0;
    for (;;) {
        switch (state) {
        case sStart:
        case sStart2:
            // TokStart is set again after the skip, so that blanks before a token are not part of
            // it.
            while (!AtEnd() && StateMap[At(Pos)] == sSkip)
                ++Pos;
            TokStart = Pos;
            state = AtEnd() ? int(sEol) : int(StateMap[At(Pos)]);
            break;

        case sChar:
        case sSkip: {
            const std::uint8_t c = At(Pos);
            // Two dashes start a comment only before a blank, a control character or the end of
            // the text. So "5--3" stays 5, minus, minus, 3, while "5-- 3" ends after the 5.
            if (c == '-' && At(Pos + 1) == '-'
                && (Pos + 2 > Text.size()
                    || (Charset.Classes[At(Pos + 2)] & (TCharset::ccSpace | TCharset::ccControl)))) {
                state = sComment;
                break;
            }
            ++Pos;
            if (c != ')')
                NextState = sStart;
            // The byte itself is the token code.
            return c;
        }

        case sIdent: {
            const int start = Pos;
            const bool wide = ReadIdentBytes();
            TokEnd = Pos;
            int after = Pos;
            // With IGNORE_SPACE, "COUNT (*)" is a function call like "COUNT(*)". Otherwise the
            // parenthesis must touch the name. Only the lookahead moves, so the blanks stay
            // outside the token.
            if (SqlMode & msIgnoreSpace) {
                while (after <= Text.size() && StateMap[At(after)] == sSkip)
                    ++after;
            }
            // A word joined by a dot to another name is a qualifier and skips the keyword lookup:
            // in "order.id" the first word is a name, not ORDER.
            if (after == Pos && At(Pos) == '.'
                && (IsIdentByte(At(Pos + 1)) || Charset.IsDigit(At(Pos + 1)))) {
                NextState = sIdentSep;
                return wide ? mtQuotedIdent : mtIdent;
            }
            NextState = sStart;
            return WordToken(start, Pos, At(after) == '(');
        }

        case sIdentSep:
            ++Pos;   // the "."
            // When a name follows the dot directly, it is read by sIdentStart, which knows no
            // keywords. After a blank, normal scanning resumes.
            NextState = IsIdentByte(At(Pos)) || Charset.IsDigit(At(Pos)) ? sIdentStart
                                                                           : sStart;
            return '.';

        // The part after a dot is a name whatever it spells, so "t.select" gives mtIdent. Another
        // dot continues the chain, as in "db.t.c".
        case sIdentStart: {
            const bool wide = ReadIdentBytes();
            if (At(Pos) == '.')
                NextState = sIdentSep;
            return wide ? mtQuotedIdent : mtIdent;
        }

        case sRealOrPoint2: {
            // after the integer part and "." (or a "." and a digit): fraction and exponent
            while (Charset.IsDigit(At(Pos)))
                ++Pos;
            const std::uint8_t e = At(Pos);
            if (e == 'e' || e == 'E') {
                // The exponent is taken only if a digit follows the e and its optional sign.
                // "1.5e3" is one mtFloat, while "1.5e" gives the decimal 1.5 and leaves the e for
                // the next token.
                int p = Pos + 1;
                if (At(p) == '+' || At(p) == '-')
                    ++p;
                if (Charset.IsDigit(At(p))) {
                    Pos = p;
                    while (Charset.IsDigit(At(Pos)))
                        ++Pos;
                    return mtFloat;
                }
            }
            return mtDecimal;
        }

        case sHexNumber: {
            // x' then hexadecimal digits, an even number of them, and the closing quote
            Pos += 2;
            const int first = Pos;
            while (Charset.IsXDigit(At(Pos)))
                ++Pos;
            // x'4F' passes, x'4' fails on its odd digit count, and x'' passes with none. A bad
            // literal is skipped through its closing quote, so that it yields one error and its
            // rest is not read as SQL.
            if (At(Pos) != '\'' || (Pos - first) % 2 != 0) {
                while (!AtEnd() && At(Pos) != '\'')
                    ++Pos;
                if (!AtEnd())
                    ++Pos;
                return mtError;
            }
            ++Pos;
            return mtHex;
        }

        // Takes the longest operator. It gathers up to three comparison characters and shortens
        // the piece until it matches: "<=>" matches whole, while in "a=!b" the piece "=!" fails
        // and "=" is returned. A lone "!" matches nothing and goes on as a single character.
        case sCmpOp:
        case sLongCmpOp: {
            const auto isCmp = [](std::uint8_t c) {
                return c == '<' || c == '>' || c == '=' || c == '!';
            };
            int len = 1;
            while (len < 3 && isCmp(At(Pos + len)))
                ++len;
            for (; len >= 1; --len) {
                const int code = OperatorCode(Text.mid(Pos - 1, len));
                if (code) {
                    Pos += len;
                    NextState = sStart;
                    return code;
                }
            }
            state = sChar;
            break;
        }

        case sString:
            ++Pos;
            // The opening quote is read back from the text because this state serves single quotes
            // and, outside ANSI_QUOTES, double quotes.
            return ScanQuoted(At(Pos - 1), !(SqlMode & msNoBackslashEscapes)) ? mtString
                                                                               : mtError;

        // Stops on the line break without consuming it. The start state then skips it as a blank.
        case sComment:
            while (!AtEnd() && At(Pos) != '\n' && At(Pos) != 0)
                ++Pos;
            state = sStart;
            break;

        // Once the end has been reported, further calls keep returning mtEnd until SetText is
        // called.
        case sEnd:
            NextState = sEnd;
            return mtEnd;

        // A leading digit can open an integer, a decimal, a float, a 0x or 0b literal, or a name.
        // Literals are tried first, and what fits none of them is read as a name.
        case sNumberIdent: {
            const int start = Pos;
            while (Charset.IsDigit(At(Pos)))
                ++Pos;
            const std::uint8_t c = At(Pos);
            if (!IsIdentByte(c)) {
                state = sIntOrReal;
                TokStart = start;
                break;
            }
            if (c == 'e' || c == 'E') {
                int p = Pos + 1;
                if (At(p) == '+' || At(p) == '-')
                    ++p;
                if (Charset.IsDigit(At(p))) {
                    Pos = p;
                    while (Charset.IsDigit(At(Pos)))
                        ++Pos;
                    return mtFloat;
                }
            }
            // Requires exactly one "0" before the x. "0x1F" is a literal, but in "0x1G" the G is
            // an identifier byte, so control falls through and the whole word becomes a name.
            if ((c == 'x' || c == 'X') && Pos == start + 1 && At(start) == '0'
                && Charset.IsXDigit(At(Pos + 1))) {
                ++Pos;
                while (Charset.IsXDigit(At(Pos)))
                    ++Pos;
                if (!IsIdentByte(At(Pos)))
                    return mtHex;
            }
            // The same rule for bits: "0b01" is a literal, "0b12" a name.
            if ((c == 'b' || c == 'B') && Pos == start + 1 && At(start) == '0'
                && (At(Pos + 1) == '0' || At(Pos + 1) == '1')) {
                ++Pos;
                while (At(Pos) == '0' || At(Pos) == '1')
                    ++Pos;
                if (!IsIdentByte(At(Pos)))
                    return mtHex;
            }
            // digits followed by letters: a name (1abc)
            const bool wide = ReadIdentBytes();
            if (At(Pos) == '.')
                NextState = sIdentSep;
            return wide ? mtQuotedIdent : mtIdent;
        }

        case sIntOrReal:
            // A second dot stops the number from taking the first, so "1..2" starts with the
            // integer 1. A single dot is taken even without digits after it, so "1." is a decimal.
            if (At(Pos) == '.' && At(Pos + 1) != '.') {
                ++Pos;
                state = sRealOrPoint2;
                break;
            }
            return NumberToken(TokStart, Pos);

        case sRealOrPoint:
            // ".5" is a number, but a dot before anything else is a separator. In "t.5" the dot
            // never gets here, because sIdent has already sent it to sIdentSep.
            if (Charset.IsDigit(At(Pos + 1))) {
                ++Pos;
                state = sRealOrPoint2;
                break;
            }
            state = sIdentSep;
            break;

        case sBool: {
            const std::uint8_t c = At(Pos);
            // Only a doubled character is a logical operator. A single "&" or "|" is returned as
            // its own byte. PIPES_AS_CONCAT turns "||" from OR into concatenation.
            if (At(Pos + 1) == c) {
                Pos += 2;
                NextState = sStart;
                if (c == '|')
                    return (SqlMode & msPipesAsConcat) ? mtConcat : mtOrOr;
                return mtAndAnd;
            }
            state = sChar;
            break;
        }

        case sEol:
            // The end is reported once as mtEndOfInput with an empty token, and as mtEnd from then
            // on. A NUL byte inside the text goes on as a single character.
            if (AtEnd()) {
                NextState = sEnd;
                TokEnd = Pos;
                return mtEndOfInput;
            }
            state = sChar;
            break;

        case sEscape:
            // Only the upper-case \N is the null literal.
            if (At(Pos + 1) == 'N') {
                Pos += 2;
                NextState = sStart;
                return mtNullEscape;
            }
            state = sChar;
            break;

        case sLongComment:
            if (At(Pos + 1) == '*') {
                Pos += 2;
                state = sInComment;
                break;
            }
            state = sChar;
            break;

        case sEndLongComment:
            // Closes a version comment whose content is being read as SQL. Without the InComment
            // test, a "*" followed by "/" in ordinary text would vanish instead of giving two
            // tokens.
            if (InComment && At(Pos + 1) == '/') {
                Pos += 2;
                InComment = false;
                state = sStart;
                break;
            }
            state = sChar;
            break;

        case sSemicolon:
            // A semicolon that is the very last byte counts as the end of the text and gives no
            // token of its own. If anything follows it, even a line break, it is returned as ";".
            if (Pos == Text.size()) {
                ++Pos;
                state = sEol;
                TokStart = Pos;
                break;
            }
            state = sChar;
            break;

        case sSetVar:
            if (At(Pos + 1) == '=') {
                Pos += 2;
                NextState = sStart;
                return mtAssign;
            }
            state = sChar;
            break;

        case sUserEnd: {
            ++Pos;
            const std::uint8_t c = At(Pos);
            // The "@" is a token by itself, and what follows sets how the next one is read: a
            // second "@" leads to a system variable, a quote to a quoted name or string, and
            // anything else to sHostname.
            if (c == '@')
                NextState = sSystemVar;
            else if (c == '\'' || c == '"' || c == '`')
                NextState = sStart2;
            else
                NextState = sHostname;
            return mtAt;
        }

        case sHostname: {
            const int start = Pos;
            // Dots belong to the token here, so "@a.b" gives the at sign and a single mtHostName
            // "a.b", with no keyword lookup.
            while (!AtEnd() && (IsIdentByte(At(Pos)) || At(Pos) == '.'))
                ++Pos;
            if (Pos == start) {
                state = sStart;
                break;
            }
            return mtHostName;
        }

        case sUserVariableDelimiter:
            ++Pos;
            // Names have no backslash escapes in any mode, so a quote inside one can only be
            // written doubled. Double quotes arrive here too when ANSI_QUOTES is set.
            ScanQuoted(At(Pos - 1), false);
            return mtQuotedIdent;

        case sSystemVar:
            ++Pos;   // the second at sign
            NextState = At(Pos) == '`' ? sStart2 : sIdentOrKeyword;
            return mtAt;

        // Unlike a name after a dot, the word after "@@" is looked up, so in "@@global.x" the
        // scope comes back as the GLOBAL keyword and x as a plain name.
        case sIdentOrKeyword: {
            const int start = Pos;
            const bool wide = ReadIdentBytes();
            if (Pos == start) {
                state = sStart;
                break;
            }
            if (At(Pos) == '.')
                NextState = sIdentSep;
            if (wide)
                return mtQuotedIdent;
            const int k = MyKeywordCode(Text.mid(start - 1, Pos - start).toUpper());
            return k ? k : int(mtIdent);
        }

        case sIdentOrHex:
            state = At(Pos + 1) == '\'' ? sHexNumber : sIdent;
            break;

        case sIdentOrBin:
            // Looks ahead without moving Pos, so a failed match costs nothing: b'01' is one
            // literal, while b'012' gives the name b followed by a string.
            if (At(Pos + 1) == '\'') {
                // b'0101': a bit literal
                int p = Pos + 2;
                while (At(p) == '0' || At(p) == '1')
                    ++p;
                if (At(p) == '\'') {
                    Pos = p + 1;
                    return mtHex;
                }
            }
            state = sIdent;
            break;

        case sIdentOrNChar:
            if (At(Pos + 1) != '\'') {
                state = sIdent;
                break;
            }
            Pos += 2;
            // A backslash is an ordinary byte in n'..' strings whatever the SQL mode, unlike in
            // plain strings.
            return ScanQuoted('\'', false) ? mtNationalString : mtError;

        case sStringOrDelimiter:
            state = (SqlMode & msAnsiQuotes) ? sUserVariableDelimiter : sString;
            break;

        case sInComment:
            if (!InComment && At(Pos) == '!') {
                ++Pos;
                int version = CommentVersion;
                const int digitsStart = Pos;
                while (Charset.IsDigit(At(Pos)))
                    ++Pos;
                if (Pos > digitsStart)
                    version = Text.mid(digitsStart - 1, Pos - digitsStart).toInt();
                if (CommentVersion >= version) {
                    InComment = true;
                    state = sStart;
                    break;
                }
            }
            {
                const int close = int(Text.indexOf("*/", Pos - 1));
                Pos = close < 0 ? int(Text.size()) + 1 : close + 3;
            }
            state = sStart;
            break;

        default:
            state = sChar;
            break;
        }
    }
}

} // namespace Meta
