/*
 * Turns SQL text into tokens that carry the blanks before them, their place and their kinds, for
 * several server dialects. SetText stores the text and reads the first token; NextToken and
 * PeekToken then go through ReadToken, which picks a scan routine by the first characters and
 * passes the end index it returns to MoveTo. The scan routines only compute indexes and leave the
 * reading position in m_state alone. The dialect classes fill the tables of quotes, comment
 * markers, operators and keywords in SetupDialect, while some special cases test Dialect() in the
 * scan routines. Flags and tables must be set before SetText.
 */
#include "core/sql/uTokenizer.h"

#include "core/system/CoreExceptions.h"

#include <algorithm>
#include <utility>

namespace {

// ---- keyword lists of the dialects (stored order; lookups sort a copy once) ----------------

// 451 words
const char MySqlKeywords[] =
    "ACTION, ADD, AFTER, AGAINST, AGGREGATE, ALGORITHM, ALL, ALTER, ANALYZE, AND, ANY, "
    "AS, ASC, ASCII, ASENSITIVE, AUTO_INCREMENT, AVG, AVG_ROW_LENGTH, BACKUP, BDB, "
    "BEFORE, BEGIN, BERKELEYDB, BETWEEN, BINARY, BINLOG, BOTH, BTREE, BY, BYTE, CACHE, "
    "CALL, CASCADE, CASCADED, CASE, CHANGE, CHANGED, CHARACTER, CHARSET, CHECK, CHECKSUM, "
    "CIPHER, CLIENT, CLOSE, COLLATE, COLLATION, COLUMN, COLUMNS, COMMENT, COMMIT, "
    "COMMITTED, COMPRESSED, CONCURRENT, CONDITION, CONNECTION, CONSISTENT, CONSTRAINT, "
    "CONTAINS, CONTINUE, CONVERT, CREATE, CROSS, CUBE, CURRENT_DATE, CURRENT_TIME, "
    "CURRENT_TIMESTAMP, CURRENT_USER, CURSOR, DATA, DATABASE, DATABASES, DAY, DAY_HOUR, "
    "DAY_MICROSECOND, DAY_MINUTE, DAY_SECOND, DEALLOCATE, DEC, DECLARE, DEFAULT, DEFINER, "
    "DELAYED, DELAY_KEY_WRITE, DELETE, DESC, DESCRIBE, DES_KEY_FILE, DETERMINISTIC, "
    "DIRECTORY, DISABLE, DISCARD, DISTINCT, DISTINCTROW, DIV, DO, DROP, DUAL, DUMPFILE, "
    "DUPLICATE, DYNAMIC, EACH, ELSE, ELSEIF, ENABLE, ENCLOSED, END, ENGINE, ENGINES, "
    "ERRORS, ESCAPE, ESCAPED, EVENTS, EXECUTE, EXISTS, EXIT, EXPANSION, EXPLAIN, "
    "EXTENDED, FALSE, FAST, FETCH, FIELDS, FILE, FIRST, FIXED, FLUSH, FOR, FORCE, "
    "FOREIGN, FOUND, FRAC_SECOND, FROM, FULL, FULLTEXT, FUNCTION, GEOMETRYCOLLECTION, "
    "GET_FORMAT, GLOBAL, GOTO, GRANT, GRANTS, GROUP, HANDLER, HASH, HAVING, HELP, "
    "HIGH_PRIORITY, HOSTS, HOUR, HOUR_MICROSECOND, HOUR_MINUTE, HOUR_SECOND, IDENTIFIED, "
    "IF, IGNORE, IMPORT, IN, INDEX, INDEXES, INFILE, INNER, INNOBASE, INNODB, INOUT, "
    "INSENSITIVE, INSERT, INSERT_METHOD, INTERVAL, INTO, INVOKER, IO_THREAD, IS, "
    "ISOLATION, ISSUER, ITERATE, JOIN, KEY, KEYS, KILL, LABEL, LANGUAGE, LAST, LEADING, "
    "LEAVE, LEAVES, LEFT, LEVEL, LIKE, LIMIT, LINES, LINESTRING, LOAD, LOCAL, LOCALTIME, "
    "LOCALTIMESTAMP, LOCK, LOCKS, LOGS, LONG, LOOP, LOW_PRIORITY, MASTER, "
    "MASTER_CONNECT_RETRY, MASTER_HOST, MASTER_LOG_FILE, MASTER_LOG_POS, MASTER_PASSWORD, "
    "MASTER_PORT, MASTER_SERVER_ID, MASTER_SSL, MASTER_SSL_CA, MASTER_SSL_CAPATH, "
    "MASTER_SSL_CERT, MASTER_SSL_CIPHER, MASTER_SSL_KEY, MASTER_USER, MATCH, "
    "MAX_CONNECTIONS_PER_HOUR, MAX_QUERIES_PER_HOUR, MAX_ROWS, MAX_UPDATES_PER_HOUR, "
    "MEDIUM, MERGE, MICROSECOND, MIDDLEINT, MINUTE, MINUTE_MICROSECOND, MINUTE_SECOND, "
    "MIN_ROWS, MOD, MODE, MODIFIES, MODIFY, MONTH, MULTILINESTRING, MULTIPOINT, "
    "MULTIPOLYGON, NAME, NAMES, NATIONAL, NATURAL, NDB, NDBCLUSTER, NEW, NEXT, NO, NONE, "
    "NOT, NO_WRITE_TO_BINLOG, NULL, OFFSET, OLD_PASSWORD, ON, ONE_SHOT, OPEN, OPTIMIZE, "
    "OPTION, OPTIONALLY, OR, ORDER, OUT, OUTER, OUTFILE, PACK_KEYS, PARTIAL, PASSWORD, "
    "POINT, POLYGON, PRECISION, PREPARE, PREV, PRIMARY, PRIVILEGES, PROCEDURE, PROCESS, "
    "PROCESSLIST, PURGE, QUARTER, QUERY, QUICK, RAID0, RAID_CHUNKS, RAID_CHUNKSIZE, "
    "RAID_TYPE, READ, READS, REFERENCES, REGEXP, RELAY_LOG_FILE, RELAY_LOG_POS, "
    "RELAY_THREAD, RELOAD, RENAME, REPAIR, REPEAT, REPEATABLE, REPLACE, REPLICATION, "
    "REQUIRE, RESET, RESTORE, RESTRICT, RETURN, RETURNS, REVOKE, RIGHT, RLIKE, ROLLBACK, "
    "ROLLUP, ROW, ROWS, ROW_FORMAT, RTREE, SAVEPOINT, SCHEMA, SCHEMAS, SECOND, "
    "SECOND_MICROSECOND, SECURITY, SELECT, SENSITIVE, SEPARATOR, SERIAL, SERIALIZABLE, "
    "SESSION, SHARE, SHOW, SHUTDOWN, SIGNED, SIMPLE, SLAVE, SNAPSHOT, SOME, SONAME, "
    "SOUNDS, SPATIAL, SPECIFIC, SQL, SQLEXCEPTION, SQLSTATE, SQLWARNING, SQL_BIG_RESULT, "
    "SQL_BUFFER_RESULT, SQL_CACHE, SQL_CALC_FOUND_ROWS, SQL_NO_CACHE, SQL_SMALL_RESULT, "
    "SQL_THREAD, SQL_TSI_DAY, SQL_TSI_FRAC_SECOND, SQL_TSI_HOUR, SQL_TSI_MINUTE, "
    "SQL_TSI_MONTH, SQL_TSI_QUARTER, SQL_TSI_SECOND, SQL_TSI_WEEK, SQL_TSI_YEAR, SSL, "
    "START, STARTING, STATUS, STOP, STORAGE, STRAIGHT_JOIN, STRING, STRIPED, SUBJECT, "
    "SUPER, TABLE, TABLES, TABLESPACE, TEMPORARY, TEMPTABLE, TERMINATED, THEN, "
    "TIMESTAMPADD, TIMESTAMPDIFF, TO, TRAILING, TRANSACTION, TRIGGER, TRUE, TRUNCATE, "
    "TYPE, TYPES, UNCOMMITTED, UNDEFINED, UNDO, UNICODE, UNION, UNIQUE, UNKNOWN, UNLOCK, "
    "UNSIGNED, UNTIL, UPDATE, USAGE, USE, USER, USER_RESOURCES, USE_FRM, USING, UTC_DATE, "
    "UTC_TIME, UTC_TIMESTAMP, VALUE, VALUES, VARIABLES, VARYING, VIEW, WARNINGS, WEEK, "
    "WHEN, WHERE, WHILE, WITH, WORK, WRITE, X509, XOR, YEAR_MONTH, ZEROFILL, TINYINT, "
    "SMALLINT, MEDIUMINT, INT, INTEGER, BIGINT, FLOAT, DOUBLE, REAL, DECIMAL, NUMERIC, "
    "DATE, DATETIME, TIMESTAMP, TIME, YEAR, CHAR, VARCHAR, TINYBLOB, TINYTEXT, TEXT, "
    "MEDIUMBLOB, MEDIUMTEXT, LONGBLOB, LONGTEXT, ENUM, SET, BINARY, VARBINARY";

// 320 words
const char PgSqlKeywords[] =
    "ABORT, ACCESS, ADD, AFTER, AGGREGATE, ALIGNMENT, ALL, ALTER, ANALYZE, AND, ANY, AS, "
    "ASC, BACKWARD, BASETYPE, BEFORE, BEGIN, BETWEEN, BINARY, BY, CACHE, CASCADE, CASE, "
    "CAST, CHARACTERISTICS, CHECK, CHECKPOINT, CLOSE, CLUSTER, COLLATE, COLUMN, COMMENT, "
    "COMMIT, COMMUTATOR, CONSTRAINT, CONSTRAINTS, COPY, CREATE, CREATEDB, CREATEUSER, "
    "CROSS, CURRENT_DATE, CURRENT_TIMESTAMP, CURSOR, CYCLE, DATABASE, DECLARE, DEFAULT, "
    "DEFERRABLE, DELETE, DELIMITER, DELIMITERS, DESC, DISTINCT, DO, DROP, EACH, ELEMENT, "
    "ELSE, ENCODING, END, ESCAPE, EXCEPT, EXCLUSIVE, EXECUTE, EXISTS, EXPLAIN, "
    "EXTERNALLENGTH, FALSE, FETCH, FOR, FORCE, FOREIGN, FORWARD, FREEZE, FROM, FULL, "
    "FUNCTION, GRANT, GROUP, HANDLER, HASHES, HAVING, IMMEDIATE, IN, INCREMENT, INDEX, "
    "INHERITS, INITCOND, INITIALLY, INNER, INPUT, INSENSITIVE, INSERT, INSTEAD, "
    "INTERNALLENGTH, INTERSECT, INTO, IS, ISOLATION, JOIN, KEY, LANCOMPILER, LANGUAGE, "
    "LEFT, LEFTARG, LEVEL, LIKE, LIMIT, LISTEN, LOAD, LOCAL, LOCATION, LOCK, MATCH, "
    "MAXVALUE, MINVALUE, MOVE, NATURAL, NEGATOR, NEW, NEXT, NOCREATEDB, NOCREATEUSER, "
    "NONE, NOT, NOTHING, NOTIFY, NULL, OF, OFF, OFFSET, OIDS, OLD, ON, ONLY, OPERATOR, "
    "OPTION, OR, ORDER, OUTER, OUTPUT, OWNER, PASSEDBYVALUE, PASSWORD, PRIMARY, PRIOR, "
    "PRIVILEGES, PROCEDURAL, PROCEDURE, RECEIVE, REFERENCES, REINDEX, RELATIVE, RENAME, "
    "REPLACE, RESET, RESTRICT, RETURNS, RIGHT, RIGHTARG, ROLLBACK, ROW, RULE, SCROLL, "
    "SELECT, SEND, SEQUENCE, SERIALIZABLE, SESSION_USER, SET, SFUNC, SHARE, SHOW, SOME, "
    "SORT1, SORT2, START, STATEMENT, STATISTICS, STDOUT, STORAGE, STYPE, SYSID, TABLE, "
    "TEMP, TEMPLATE, TEMPORARY, THEN, TO, TOAST, TRIGGER, TRUE, TRUNCATE, TRUSTED, TYPE, "
    "UNENCRYPTED, UNION, UNIQUE, UNKNOWN, UNLISTEN, UPDATE, USER, USING, VACUUM, VALID, "
    "VALUES, VARIABLE, VERBOSE, VIEW, WHEN, WHERE, WITH, WITHOUT, ZONE, _ABSTIME, "
    "_ACLITEM, _BIT, _BOOL, _BOX, _BPCHAR, _BYTEA, _CHAR, _CID, _CIDR, _CIRCLE, _FLOAT4, "
    "_FLOAT8, _INET, _INT2, _INT2VECTOR, _INT4, _INT8, _INTERVAL, _LINE, _LSEG, _MONEY, "
    "_NAME, _NUMERIC, _OID, _OIDVECTOR, _PATH, _POINT, _POLYGON, _REGPROC, _RELTIME, "
    "_TID, _TIME, _TIMESTAMP, _TIMESTAMPTZ, _TIMETZ, _TINTERVAL, _VARBIT, _VARCHAR, _XID, "
    "ACLITEM, BIGINT, BIGSERIAL, BIT, BOOL, BOOLEAN, BOX, BPCHAR, BYTEA, CHAR, CID, CIDR, "
    "DATE, DOUBLE, FLOAT4, FLOAT8, INET, INT2, INT2VECTOR, INT4, INT8, INTEGER, INTERVAL, "
    "LSEG, MACADDR, MONEY, NAME, NUMERIC, OID, OIDVECTOR, OPAQUE, PATH, POINT, POLYGON, "
    "PRECISION, REFCURSOR, REGPROC, RELTIME, SERIAL, SMALLINT, SMGR, TEXT, TID, TIME, "
    "TIMESTAMP, TIMETZ, TINTERVAL, VARBIT, VARCHAR, VARYING, XID, HOUR, DAY, DECADE, "
    "CENTURY, DOW, DOY, EPOCH, MICROSECONDS, MILLENNIUM, MILLISECONDS, QUARTER, SECOND, "
    "WEEK, YEAR";

// 282 words
const char IbKeywords[] =
    "ACTION, ACTIVE, ADD, ADMIN, AFTER, ALL, ALTER, AND, OR, ANY, AS, ASC, ASCENDING, AT, "
    "AUTO, AUTODDL, BASED, BASENAME, BASE_NAME, BEFORE, BEGIN, BETWEEN, BLOB, BLOBEDIT, "
    "BREAK, BUFFER, BY, CACHE, CASCADE, CHAR, CHARACTER, CHARACTER_LENGTH, CHAR_LENGTH, "
    "CHECK, CHECK_POINT_LEN, CHECK_POINT_LENGTH, COLLATE, COLLATION, COLUMN, COMMIT, "
    "COMMITTED, COMPILETIME, COMPUTED, CLOSE, CONDITIONAL, CONNECT, CONSTRAINT, "
    "CONTAINING, CONTINUE, CREATE, CSTRING, CURRENT, CURRENT_DATE, CURRENT_ROLE, "
    "CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_USER, CURSOR, DATABASE, DATE, DAY, DB_KEY, "
    "DEBUG, DEC, DECIMAL, DECLARE, DEFAULT, DELETE, DESC, DESCENDING, DESCRIBE, "
    "DESCRIPTOR, DISCONNECT, DISPLAY, DISTINCT, DO, DOMAIN, DOUBLE, DROP, ECHO, EDIT, "
    "ELSE, END, ENTRY_POINT, ESCAPE, EVENT, EXCEPTION, EXECUTE, EXISTS, EXIT, EXTERN, "
    "EXTERNAL, EXTRACT, FETCH, FILE, FILTER, FIRST, FLOAT, FOR, FOREIGN, FOUND, FREE_IT, "
    "FROM, FULL, FUNCTION, GDSCODE, GENERATOR, GLOBAL, GOTO, GRANT, GROUP, "
    "GROUP_COMMIT_WAIT, GROUP_COMMIT_WAIT_TIME, HAVING, HELP, HOUR, IF, IMMEDIATE, IN, "
    "INACTIVE, INDEX, INDICATOR, INIT, INNER, INPUT, INPUT_TYPE, INSERT, INT, INTEGER, "
    "INTO, IS, ISOLATION, ISQL, JOIN, KEY, LC_MESSAGES, LC_TYPE, LEFT, LENGTH, LEV, "
    "LEVEL, LIKE, LOGFILE, LOG_BUFFER_SIZE, LOG_BUF_SIZE, LONG, MANUAL, MAXIMUM, "
    "MAXIMUM_SEGMENT, MAX_SEGMENT, MERGE, MESSAGE, MINIMUM, MINUTE, MODULE_NAME, MONTH, "
    "NAMES, NATIONAL, NATURAL, NCHAR, NO, NOAUTO, NOT, NULL, NUMERIC, NUM_LOG_BUFS, "
    "NUM_LOG_BUFFERS, OCTET_LENGTH, OF, ON, ONLY, OPEN, OPTION, ORDER, OUTER, OUTPUT, "
    "OUTPUT_TYPE, OVERFLOW, PAGE, PAGELENGTH, PAGES, PAGE_SIZE, PARAMETER, PASSWORD, "
    "PLAN, POSITION, POST_EVENT, PRECISION, PREPARE, PROCEDURE, PROTECTED, PRIMARY, "
    "PRIVILEGES, PUBLIC, QUIT, RAW_PARTITIONS, RDB$DB_KEY, READ, REAL, RECORD_VERSION, "
    "RECREATE, REFERENCES, RELEASE, RESERV, RESERVING, RESTRICT, RETAIN, RETURN, "
    "RETURNING_VALUES, RETURNS, REVOKE, RIGHT, ROLE, ROLLBACK, RUNTIME, SCHEMA, SECOND, "
    "SEGMENT, SELECT, SET, SHADOW, SHARED, SHELL, SHOW, SINGULAR, SIZE, SKIP, SMALLINT, "
    "SNAPSHOT, SOME, SORT, SQLCODE, SQLERROR, SQLWARNING, STABILITY, STARTING, STARTS, "
    "STATEMENT, STATIC, STATISTICS, SUBSTRING, SUB_TYPE, SUSPEND, TABLE, TERMINATOR, "
    "THEN, TIME, TIMESTAMP, TO, TRANSACTION, TRANSLATE, TRANSLATION, TRIGGER, TRIM, TYPE, "
    "UNCOMMITTED, UNION, UNIQUE, UPDATE, USER, USING, VALUE, VALUES, VARCHAR, VARIABLE, "
    "VARYING, VERSION, VIEW, WAIT, WEEKDAY, WHEN, WHENEVER, WHERE, WHILE, WITH, WORK, "
    "WRITE, YEAR, YEARDAY, ROWS, PERCENT, TIES";

// 367 words
const char MsSqlKeywords[] =
    "ADD, EXCEPT, PERCENT, ALL, EXEC, PLAN, ALTER, EXECUTE, PRECISION, AND, EXISTS, "
    "PRIMARY, ANY, EXIT, PRINT, AS, FETCH, PROC, ASC, FILE, PROCEDURE, AUTHORIZATION, "
    "FILLFACTOR, PUBLIC, BACKUP, FOR, RAISERROR, BEGIN, FOREIGN, READ, BETWEEN, FREETEXT, "
    "READTEXT, BREAK, FREETEXTTABLE, RECONFIGURE, BROWSE, FROM, REFERENCES, BULK, FULL, "
    "REPLICATION, BY, FUNCTION, RESTORE, CASCADE, GOTO, RESTRICT, CASE, GRANT, RETURN, "
    "CHECK, GROUP, REVOKE, CHECKPOINT, HAVING, RIGHT, CLOSE, HOLDLOCK, ROLLBACK, "
    "CLUSTERED, IDENTITY, ROWCOUNT, COALESCE, IDENTITY_INSERT, ROWGUIDCOL, COLLATE, "
    "IDENTITYCOL, RULE, COLUMN, IF, SAVE, COMMIT, IN, SCHEMA, COMPUTE, INDEX, SELECT, "
    "CONSTRAINT, INNER, SESSION_USER, CONTAINS, INSERT, SET, CONTAINSTABLE, INTERSECT, "
    "SETUSER, CONTINUE, INTO, SHUTDOWN, CONVERT, IS, SOME, CREATE, JOIN, STATISTICS, "
    "CROSS, KEY, SYSTEM_USER, CURRENT, KILL, TABLE, CURRENT_DATE, LEFT, TEXTSIZE, "
    "CURRENT_TIME, LIKE, THEN, CURRENT_TIMESTAMP, LINENO, TO, CURRENT_USER, LOAD, TOP, "
    "CURSOR, NATIONAL, TRAN, DATABASE, NOCHECK, TRANSACTION, DBCC, NONCLUSTERED, TRIGGER, "
    "DEALLOCATE, NOT, TRUNCATE, DECLARE, NULL, TSEQUAL, DEFAULT, NULLIF, UNION, DELETE, "
    "OF, UNIQUE, DENY, OFF, UPDATE, DESC, OFFSETS, UPDATETEXT, DISK, ON, USE, DISTINCT, "
    "OPEN, USER, DISTRIBUTED, OPENDATASOURCE, VALUES, DOUBLE, OPENQUERY, VARYING, DROP, "
    "OPENROWSET, VIEW, DUMMY, OPENXML, WAITFOR, DUMP, OPTION, WHEN, ELSE, OR, WHERE, END, "
    "ORDER, WHILE, ERRLVL, OUTER, WITH, ESCAPE, OVER, WRITETEXT, ABSOLUTE, FOUND, "
    "PRESERVE, ACTION, FREE, PRIOR, ADMIN, GENERAL, PRIVILEGES, AFTER, GET, READS, "
    "AGGREGATE, GLOBAL, REAL, ALIAS, GO, RECURSIVE, ALLOCATE, REF, ARE, HOST, "
    "REFERENCING, ARRAY, HOUR, RELATIVE, ASSERTION, IGNORE, RESULT, AT, IMMEDIATE, "
    "RETURNS, BEFORE, INDICATOR, ROLE, BINARY, INITIALIZE, ROLLUP, BIT, INITIALLY, "
    "ROUTINE, BLOB, INOUT, ROW, BOOLEAN, INPUT, ROWS, BOTH, INT, SAVEPOINT, BREADTH, "
    "INTEGER, SCROLL, CALL, INTERVAL, SCOPE, CASCADED, ISOLATION, SEARCH, CAST, ITERATE, "
    "SECOND, CATALOG, LANGUAGE, SECTION, CHAR, LARGE, SEQUENCE, CHARACTER, LAST, SESSION, "
    "CLASS, LATERAL, SETS, CLOB, LEADING, SIZE, COLLATION, LESS, SMALLINT, COMPLETION, "
    "LEVEL, SPACE, CONNECT, LIMIT, SPECIFIC, CONNECTION, LOCAL, SPECIFICTYPE, "
    "CONSTRAINTS, LOCALTIME, SQL, CONSTRUCTOR, LOCALTIMESTAMP, SQLEXCEPTION, "
    "CORRESPONDING, LOCATOR, SQLSTATE, CUBE, MAP, SQLWARNING, CURRENT_PATH, MATCH, START, "
    "CURRENT_ROLE, MINUTE, STATE, CYCLE, MODIFIES, STATEMENT, DATA, MODIFY, STATIC, DATE, "
    "MODULE, STRUCTURE, DAY, MONTH, TEMPORARY, DEC, NAMES, TERMINATE, DECIMAL, NATURAL, "
    "THAN, DEFERRABLE, NCHAR, TIME, DEFERRED, NCLOB, TIMESTAMP, DEPTH, NEW, "
    "TIMEZONE_HOUR, DEREF, NEXT, TIMEZONE_MINUTE, DESCRIBE, NO, TRAILING, DESCRIPTOR, "
    "NONE, TRANSLATION, DESTROY, NUMERIC, TREAT, DESTRUCTOR, OBJECT, TRUE, DETERMINISTIC, "
    "OLD, UNDER, DICTIONARY, ONLY, UNKNOWN, DIAGNOSTICS, OPERATION, UNNEST, DISCONNECT, "
    "ORDINALITY, USAGE, DOMAIN, OUT, USING, DYNAMIC, OUTPUT, VALUE, EACH, PAD, VARCHAR, "
    "END-EXEC, PARAMETER, VARIABLE, EQUALS, PARAMETERS, WHENEVER, EVERY, PARTIAL, "
    "WITHOUT, EXCEPTION, PATH, WORK, EXTERNAL, POSTFIX, WRITE, FALSE, PREFIX, YEAR, "
    "FIRST, PREORDER, ZONE, FLOAT, PREPARE";

// 448 words
const char Db2Keywords[] =
    "ADD, AFTER, ALIAS, ALL, ALLOCATE, ALLOW, ALTER, AND, ANY, APPLICATION, AS, "
    "ASSOCIATE, ASUTIME, AUDIT, AUTHORIZATION, AUX, AUXILIARY, BEFORE, BEGIN, BETWEEN, "
    "BINARY, BUFFERPOOL, BY, CACHE, CALL, CALLED, CAPTURE, CARDINALITY, CASCADED, CASE, "
    "CAST, CCSID, CHAR, CHARACTER, CHECK, CLOSE, CLUSTER, COLLECTION, COLLID, COLUMN, "
    "COMMENT, COMMIT, CONCAT, CONDITION, CONNECT, CONNECTION, CONSTRAINT, CONTAINS, "
    "CONTINUE, CREATE, CROSS, CURRENT, CURRENT_DATE, CURRENT_LC_CTYPE, CURRENT_PATH, "
    "CURRENT_SERVER, CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_TIMEZONE, CURRENT_USER, "
    "CURSOR, CYCLE, DATA, DATABASE, DAY, DAYS, DB2GENERAL, DB2GENRL, DB2SQL, DBINFO, "
    "DECLARE, DEFAULT, DEFAULTS, DEFINITION, DELETE, DESCRIPTOR, DETERMINISTIC, DISALLOW, "
    "DISCONNECT, DISTINCT, DO, DOUBLE, DROP, DSNHATTR, DSSIZE, DYNAMIC, EACH, EDITPROC, "
    "ELSE, ELSEIF, ENCODING, END, END-EXEC, END-EXEC1, ERASE, ESCAPE, EXCEPT, EXCEPTION, "
    "EXCLUDING, EXECUTE, EXISTS, EXIT, EXTERNAL, FENCED, FETCH, FIELDPROC, FILE, FINAL, "
    "FOR, FOREIGN, FREE, FROM, FULL, FUNCTION, GENERAL, GENERATED, GET, GLOBAL, GO, GOTO, "
    "GRANT, GRAPHIC, GROUP, HANDLER, HAVING, HOLD, HOUR, HOURS, IDENTITY, IF, IMMEDIATE, "
    "IN, INCLUDING, INCREMENT, INDEX, INDICATOR, INHERIT, INNER, INOUT, INSENSITIVE, "
    "INSERT, INTEGRITY, INTO, IS, ISOBID, ISOLATION, ITERATE, JAR, JAVA, JOIN, KEY, "
    "LABEL, LANGUAGE, LC_CTYPE, LEAVE, LEFT, LIKE, LINKTYPE, LOCAL, LOCALE, LOCATOR, "
    "LOCATORS, LOCK, LOCKMAX, LOCKSIZE, LONG, LOOP, MAXVALUE, MICROSECOND, MICROSECONDS, "
    "MINUTE, MINUTES, MINVALUE, MODE, MODIFIES, MONTH, MONTHS, NEW, NEW_TABLE, NO, "
    "NOCACHE, NOCYCLE, NODENAME, NODENUMBER, NOMAXVALUE, NOMINVALUE, NOORDER, NOT, NULL, "
    "NULLS, NUMPARTS, OBID, OF, OLD, OLD_TABLE, ON, OPEN, OPTIMIZATION, OPTIMIZE, OPTION, "
    "OR, ORDER, OUT, OUTER, OVERRIDING, PACKAGE, PARAMETER, PART, PARTITION, PATH, "
    "PIECESIZE, PLAN, POSITION, PRECISION, PREPARE, PRIMARY, PRIQTY, PRIVILEGES, "
    "PROCEDURE, PROGRAM, PSID, QUERYNO, READ, READS, RECOVERY, REFERENCES, REFERENCING, "
    "RELEASE, RENAME, REPEAT, RESET, RESIGNAL, RESTART, RESTRICT, RESULT, "
    "RESULT_SET_LOCATOR, RETURN, RETURNS, REVOKE, RIGHT, ROLLBACK, ROUTINE, ROW, ROWS, "
    "RRN, RUN, SAVEPOINT, SCHEMA, SCRATCHPAD, SECOND, SECONDS, SECQTY, SECURITY, SELECT, "
    "SENSITIVE, SET, SIGNAL, SIMPLE, SOME, SOURCE, SPECIFIC, SQL, SQLID, STANDARD, START, "
    "STATIC, STAY, STOGROUP, STORES, STYLE, SUBPAGES, SUBSTRING, SYNONYM, SYSFUN, SYSIBM, "
    "SYSPROC, SYSTEM, TABLE, TABLESPACE, THEN, TO, TRANSACTION, TRIGGER, TRIM, TYPE, "
    "UNDO, UNION, UNIQUE, UNTIL, UPDATE, USAGE, USER, USING, VALIDPROC, VALUES, VARIABLE, "
    "VARIANT, VCAT, VIEW, VOLUMES, WHEN, WHERE, WHILE, WITH, WLM, WRITE, YEAR, YEARS, "
    "ABSOLUTE, ACTION, ADMIN, AGGREGATE, ARE, ARRAY, ASC, ASSERTION, AT, BIT, BLOB, "
    "BOOLEAN, BOTH, BREADTH, CASCADE, CATALOG, CLASS, CLOB, COLLATE, COLLATION, "
    "COMPLETION, CONSTRAINTS, CONSTRUCTOR, CORRESPONDING, CUBE, CURRENT_ROLE, DATE, "
    "DEALLOCATE, DEC, DECIMAL, DEFERRABLE, DEFERRED, DEPTH, DEREF, DESC, DESCRIBE, "
    "DESTROY, DESTRUCTOR, DIAGNOSTICS, DICTIONARY, DOMAIN, EQUALS, EVERY, EXEC, FALSE, "
    "FIRST, FLOAT, FOUND, GROUPING, HOST, IGNORE, INITIALIZE, INITIALLY, INPUT, INT, "
    "INTEGER, INTERSECT, INTERVAL, LARGE, LAST, LATERAL, LEADING, LESS, LEVEL, LIMIT, "
    "LOCALTIME, LOCALTIMESTAMP, MAP, MATCH, MODIFY, MODULE, NAMES, NATIONAL, NATURAL, "
    "NCHAR, NCLOB, NEXT, NONE, NUMERIC, OBJECT, OFF, ONLY, OPERATION, ORDINALITY, OUTPUT, "
    "PAD, PARAMETERS, PARTIAL, POSTFIX, PREFIX, PREORDER, PRESERVE, PRIOR, PUBLIC, REAL, "
    "RECURSIVE, REF, RELATIVE, ROLE, ROLLUP, SCOPE, SCROLL, SEARCH, SECTION, SEQUENCE, "
    "SESSION, SESSION_USER, SETS, SIZE, SMALLINT, SPACE, SPECIFICTYPE, SQLEXCEPTION, "
    "SQLSTATE, SQLWARNING, STATE, STATEMENT, STRUCTURE, SYSTEM_USER, TEMPORARY, "
    "TERMINATE, THAN, TIME, TIMESTAMP, TIMEZONE_HOUR, TIMEZONE_MINUTE, TRAILING, "
    "TRANSLATION, TREAT, TRUE, UNDER, UNKNOWN, UNNEST, VALUE, VARCHAR, VARYING, WHENEVER, "
    "WITHOUT, WORK, ZONE";

// 396 words
const char OraKeywords[] =
    "ACCESS, ACCOUNT, ACTIVATE, ADD, ADMIN, ADVISE, ALL, ALLOCATE, ALTER, ANALYZE, "
    "ANCILLARY, AND, ANY, ARCHIVELOG, AS, ASC, ASSOCIATE, ATTRIBUTES, AUDIT, "
    "AUTHENTICATED, AUTHID, AUTOALLOCATE, AUTOEXTEND, AUTOMATIC, BACKUP, BECOME, BEFORE, "
    "BEGIN, BEHALF, BETWEEN, BINDING, BLOCK, BODY, BUFFER_POOL, BY, CACHE, CANCEL, "
    "CASCADE, CAST, CATEGORY, CHAINED, CHANGE, CHARACTER, CHECK, CHECKPOINT, CHILD, "
    "CHUNK, CLASS, CLONE, CLUSTER, COALESCE, COBOL, COLUMN, COLUMNS, COMMENT, "
    "COMPATIBILITY, COMPILE, COMPLETE, COMPOSITE_LIMIT, COMPRESS, COMPUTE, CONNECT, "
    "CONNECT_TIME, CONSTRAINT, CONSTRAINTS, CONTENTS, CONTEXT, CONTINUE, CONTROL, "
    "CONTROLFILE, COST, CPU_PER_CALL, CPU_PER_SESSION, CREATE, CURRENT, CURRENT_USER, "
    "CYCLE, DANGLING, DATAFILE, DEALLOCATE, DEBUG, DEFAULT, DEFERRED, DEFINER, DELETE, "
    "DEMAND, DETERMINES, DICTIONARY, DIMENSION, DIRECTORY, DISABLE, DISASSOCIATE, "
    "DISMOUNT, DISTINCT, DISTRIBUTED, DML, DROP, ELSE, ENABLE, ESCAPE, ESTIMATE, EVENTS, "
    "EXCEPT, EXCEPTIONS, EXCHANGE, EXCLUDING, EXCLUSIVE, EXISTS, EXPIRE, EXPLAIN, EXTENT, "
    "EXTERNALLY, FAILED_LOGIN_ATTEMPTS, FAST, FILE, FLUSH, FOR, FORCE, FOREIGN, FORTRAN, "
    "FREELIST, FREELISTS, FROM, FUNCTION, FUNCTIONS, GENERATED, GLOBAL, GLOBAL_NAME, "
    "GLOBALLY, GO, GRANT, GROUP, GROUPS, HASH, HAVING, HEAP, HIERARCHY, IDENTIFIED, "
    "IDLE_TIME, IMMEDIATE, IN, INCLUDING, INCREMENT, INDEX, INDEXTYPE, INDEXTYPES, "
    "INFILE, INITIAL, INITIALLY, INITRANS, INSERT, INSTANCE, INT, INTERSECT, INTO, INNER, "
    "INVALIDATE, IS, JAVA, JOIN, KEEP, KEY, KILL, LAYERLISTS, LEVEL, LIBRARY, LIKE, "
    "LIMIT, LINK, LIST, LOB, LOCAL, LOCATOR, LOCK, LOGFILE, LOGGING, "
    "LOGICAL_READS_PER_CALL, LOGICAL_READS_PER_SESSION, MANAGE, MANAGED, MANUAL, MAP, "
    "MASTER, MATERIALIZED, MAXDATAFILES, MAXEXTENTS, MAXINSTANCES, MAXLOGFILES, "
    "MAXLOGHISTORY, MAXLOGMEMBERS, MAXSIZE, MAXTRANS, MAXVALUE, MEMBER, MINEXTENTS, "
    "MINIMIZE, MINIMUM, MINUS, MINVALUE, MODE, MODIFY, MODULE, MOUNT, MOVE, MOVEMENT, "
    "MULTISET, NAMED, NATIONAL, NESTED, NEVER, NEXT, NO, NOARCHIVELOG, NOAUDIT, NOCACHE, "
    "NOCOMPRESS, NOCYCLE, NOFORCE, NOLOGGING, NOMAXVALUE, NOMINIMIZE, NOMINVALUE, NONE, "
    "NOORDER, NORELY, NORESETLOGS, NOREVERSE, NORMAL, NOSORT, NOT, NOTHING, NOVALIDATE, "
    "NOWAIT, NULL, OF, OFFLINE, OID, ON, ONLINE, ONLY, OPERATOR, OPTIMAL, OPTION, OR, "
    "ORDER, OUTLINE, OVERFLOW, OWN, PACKAGE, PACKAGES, PARALLEL, PARAMETERS, PARTITIONS, "
    "PASSWORD, PASSWORD_GRACE_TIME, PASSWORD_LIFE_TIME, PASSWORD_LOCK_TIME, "
    "PASSWORD_REUSE_MAX, PASSWORD_REUSE_TIME, PASSWORD_VERIFY_FUNCTION, PCTFREE, "
    "PCTINCREASE, PCTTHRESHOLD, PCTUSED, PCTVERSION, PERCENT, PERMANENT, PLAN, PLI, "
    "POST_TRANSACTION, PREBUILD, PRECISION, PRIMARY, PRIOR, PRIVATE_SGA, PRIVILEGES, "
    "PROCEDURE, PROFILE, PUBLIC, QUERY, QUOTA, READ, REBUILD, RECORDS_PER_BLOCK, RECOVER, "
    "RECOVERABLE, RECOVERY, RECYCLE, REDUCED, REFERENCES, REFRESH, RELY, RENAME, RESET, "
    "RESETLOGS, RESIZE, RESOLVE, RESOLVER, RESOURCE, RESTRICT, RESTRICTED, RESUME, REUSE, "
    "REVOKE, REWRITE, ROLE, ROLES, ROW, ROWLABEL, ROWNUM, ROWS, SAMPLE, SCN, SCOPE, "
    "SECTION, SEGMENT, SELECT, SELECTIVITY, SEQUENCE, SESSION, SESSIONS_PER_USER, SET, "
    "SHARE, SHARED, SHARED_POOL, SHRINK, SIZE, SNAPSHOT, SOME, SORT, SOURCE, "
    "SPECIFICATION, SPECIFIED, SPLIT, STANDBY, START, START_DATE, STATISTICS, STOP, "
    "STORAGE, STRUCTURE, SUBPARTITION, SUBPARTITIONS, SUCCESSFUL, SUSPEND, SWITCH, "
    "SYNONYM, SYSTEM, TABLE, TABLESPACE, TEMPFILE, TEMPORARY, THE, THEN, THREAD, THROUGH, "
    "TIME, TIMEOUT, TO, TRACING, TRANSACTION, TRIGGER, TRUNCATE, TYPE, TYPES, UNARCHIVED, "
    "UNDER, UNIFORM, UNION, UNIQUE, UNLIMITED, UNLOCK, UNRECOVERABLE, UNTIL, UNUSABLE, "
    "UNUSED, UPDATE, VALIDATE, VALIDATION, VALUES, VARGRAPHIC, VARRAY, VIEW, WHERE, WITH, "
    "WITHOUT, WRAPPED, OUTER, LEFT, RIGHT, FULL, NORMAL, CROSS, NATURAL, MODEL, RETURNING";

// Order of the keyword lists. IsKeyword searches with the same case-insensitive comparison, and
// the two must stay alike: folded to lower case, "_" sorts before the letters, so BASE_NAME comes
// before BASENAME, whereas a plain comparison of the capitals would put it after and the binary
// search could miss words.
bool KeywordLess(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Cuts a comma-separated list into trimmed words and sorts them for the binary search in
// IsKeyword. Empty parts are dropped; a word listed twice, like BINARY in the MySQL list, stays
// twice, which does not change a lookup.
QStringList SplitKeywords(const QString &commaText)
{
    QStringList words;
    for (QStringView part : QStringView(commaText).split(u',')) {
        part = part.trimmed();
        if (!part.isEmpty())
            words.append(part.toString());
    }
    std::sort(words.begin(), words.end(), KeywordLess);
    return words;
}

// Each list is split and sorted once per process and then shared by every tokenizer.
#define TW_KEYWORD_LIST(Function, Text)                                                     \
    const QStringList &Function()                                                           \
    {                                                                                       \
        static const QStringList list = SplitKeywords(QString::fromLatin1(Text));           \
        return list;                                                                        \
    }
TW_KEYWORD_LIST(MySqlKeywordList, MySqlKeywords)
TW_KEYWORD_LIST(PgSqlKeywordList, PgSqlKeywords)
TW_KEYWORD_LIST(IbKeywordList, IbKeywords)
TW_KEYWORD_LIST(MsSqlKeywordList, MsSqlKeywords)
TW_KEYWORD_LIST(Db2KeywordList, Db2Keywords)
TW_KEYWORD_LIST(OraKeywordList, OraKeywords)
#undef TW_KEYWORD_LIST

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// As the end text of a comment marker this value stands for "line comment": ScanComment compares
// against it and then looks for the line break in its own way, so a text without CR works too.
const QString CrLf = QStringLiteral("\r\n");
const QString Lf = QStringLiteral("\n");

} // namespace

// ---- token ---------------------------------------------------------------------------------

TToken::TToken(QObject *parent) : TPersistent(parent) {}

TToken::~TToken() = default;

// Copies text, blanks, place and kinds. NextToken and PeekToken hand out the same two objects
// again and again, so a caller that needs a token after a later read has to copy it. A null source
// or another class fails the cast and is left to the base class.
void TToken::Assign(const TPersistent *source)
{
    const auto *token = qobject_cast<const TToken *>(source);
    if (!token) {
        TPersistent::Assign(source);
        return;
    }
    m_text = token->m_text;
    m_blanks = token->m_blanks;
    m_column = token->m_column;
    m_line = token->m_line;
    m_position = token->m_position;
    m_kinds = token->m_kinds;
}

// Empties the token before each read. ReadToken relies on this: at the end of the input it sets no
// text, and it sets blanks only where there are some, so leftovers of the previous token would
// show.
void TToken::Reset()
{
    m_kinds = tokWord;
    m_text.clear();
    m_blanks.clear();
    m_line = 1;
    m_column = 0;
    m_position = 0;
}

// ---- character set -------------------------------------------------------------------------

void TCharSet::Add(QChar c)
{
    // Characters 0 to 127 lie in two 64-bit words: the upper bits choose the word, the lower six
    // the bit. "[" is 91, so it is bit 27 of word 1. Higher characters are ignored, which is why
    // SetText keeps m_nonAsciiMarker.
    const char16_t u = c.unicode();
    if (u < 128)
        m_bits[u >> 6] |= std::uint64_t(1) << (u & 63);
}

void TCharSet::Remove(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        m_bits[u >> 6] &= ~(std::uint64_t(1) << (u & 63));
}

void TCharSet::AddRange(char16_t first, char16_t last)
{
    for (char16_t u = first; u <= last && u < 128; ++u)
        Add(QChar(u));
}

// ---- set-up --------------------------------------------------------------------------------

TTokenizer::TTokenizer(QObject *owner)
    : QObject(owner), m_token(new TToken(this)), m_lookAhead(new TToken(this))
{
    // Both tokens exist by now, which Reset needs. The derived part of the object is not built
    // yet, so only the base character sets can be filled here; quotes, comments, operators and
    // keywords have to come from the derived class's SetupDialect.
    Reset();
    TTokenizer::SetupDialect();
}

TTokenizer::~TTokenizer() = default;

// Rebuilds the two character sets that end a word. Blanks are the codes 0 to 32, tabs and line
// breaks included. Characters outside both sets, such as ":" and "@", do not end a word, so
// ":name" is read as one token.
void TTokenizer::SetupDialect()
{
    m_blankChars = TCharSet();
    m_blankChars.AddRange(0, 32);
    m_symbolChars = TCharSet();
    for (QChar c : QStringLiteral("!#$%&()*+,-./;<=>[\\]|"))
        m_symbolChars.Add(c);
}

// skipBlanks makes NextToken pass over comment tokens; whitespace is never a token of its own but
// goes into the blanks of the token after it. abortAtEnd makes NextToken raise EAbort at the end
// of the text. Set both before SetText, which already reads the first token.
void TTokenizer::SetFlags(bool skipBlanks, bool abortAtEnd)
{
    m_skipBlanks = skipBlanks;
    m_abortAtEnd = abortAtEnd;
}

void TTokenizer::SetKeywords(const QString &commaText)
{
    m_keywords = SplitKeywords(commaText);
}

// Binary search: lower_bound finds the first entry not less than the word, and a second comparison
// tells whether it is the word itself or only the next one in order. In the MySQL list "selec"
// lands on SELECT and fails there.
bool TTokenizer::IsKeyword(QStringView word) const
{
    const auto it = std::lower_bound(
        m_keywords.cbegin(), m_keywords.cend(), word, [](const QString &k, QStringView w) {
            return QStringView(k).compare(w, Qt::CaseInsensitive) < 0;
        });
    return it != m_keywords.cend() && QStringView(*it).compare(word, Qt::CaseInsensitive) == 0;
}

// The first character gets no stricter test than the others, so "42" passes just as "T42" does,
// and ReadToken gives both the identifier kind. An empty word fails.
bool TTokenizer::IsIdentifier(QStringView word) const
{
    if (word.isEmpty())
        return false;
    for (QChar c : word) {
        if (!IsIdentChar(c))
            return false;
    }
    return true;
}

bool TTokenizer::IsIdentChar(QChar c) const
{
    // ASCII only: a name with an accented letter fails here and reaches the caller as a plain
    // word.
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
        || u == u'_';
}

bool TTokenizer::SameTextNoCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ---- reading -------------------------------------------------------------------------------

void TTokenizer::Reset()
{
    m_state = State();
    m_token->Reset();
}

// Starts on a new text and reads its first token at once, so the caller finds it as the current
// token and NextToken moves on to the second. With abortAtEnd set, this call can itself raise
// EAbort.
void TTokenizer::SetText(const QString &text)
{
    Reset();
    m_text = text;
    // First characters of comment markers and operators, so that most tokens skip the
    // marker and operator lists altogether.
    m_markerStarts = TCharSet();
    // TCharSet holds ASCII only. If one marker starts with a higher character, this flag switches
    // the shortcut off and ReadToken searches the marker lists whatever the character is.
    m_nonAsciiMarker = false;
    const auto note = [this](const QString &marker) {
        if (marker.isEmpty())
            return;
        m_markerStarts.Add(marker.at(0));
        m_nonAsciiMarker = m_nonAsciiMarker || marker.at(0).unicode() >= 128;
    };
    // The set is taken from the lists as they are now; a marker added later may be missed until
    // the next SetText.
    for (const TCommentString &c : std::as_const(m_comments))
        note(c.StartText);
    for (const TOperator &o : std::as_const(m_operators))
        note(o.OperatorText);
    NextToken();
}

const TToken *TTokenizer::NextToken()
{
    do {
        ReadToken();
    } while (m_skipBlanks && m_token->HasKind(tokComment));
    if (m_abortAtEnd && IsEndOfText())
        throw EAbort();
    return m_token;
}

// Gives the following token without moving on: two calls in a row return the same token, and the
// current one keeps its content. The result is overwritten by the next PeekToken. The flags apply
// as in NextToken, so this can raise EAbort too.
const TToken *TTokenizer::PeekToken()
{
    // Read into the look-ahead token in place of the current one, then put both back, also
    // when the read raises.
    struct Restore
    {
        TTokenizer *Self;
        State Saved;
        ~Restore()
        {
            std::swap(Self->m_token, Self->m_lookAhead);
            Self->m_state = Saved;
        }
    } restore{this, m_state};
    std::swap(m_token, m_lookAhead);
    NextToken();
    return m_token;   // the look-ahead token once restored
}

const TIdentifierQuote *TTokenizer::QuoteOpenedBy(QChar c) const
{
    for (const TIdentifierQuote &q : m_quotes) {
        if (q.OpenQuote == c)
            return &q;
    }
    return nullptr;
}

// Finds the comment marker that begins exactly at pos, or null. An empty start text has to be
// skipped because startsWith accepts an empty string at every place. pos must not exceed the text
// size, which sliced requires.
const TCommentString *TTokenizer::CommentAt(qsizetype pos) const
{
    const QStringView rest = QStringView(m_text).sliced(pos);
    for (const TCommentString &c : m_comments) {
        if (!c.StartText.isEmpty() && rest.startsWith(c.StartText))
            return &c;
    }
    return nullptr;
}

// Same search over the operators, null if none begins at pos. An operator is matched whole only if
// no shorter one that it starts with stands before it: the PostgreSQL list has "<<|" ahead of
// "<<".
const TOperator *TTokenizer::OperatorAt(qsizetype pos) const
{
    // The first operator in list order wins, not the longest.
    const QStringView rest = QStringView(m_text).sliced(pos);
    for (const TOperator &o : m_operators) {
        if (!o.OperatorText.isEmpty() && rest.startsWith(o.OperatorText))
            return &o;
    }
    return nullptr;
}

void TTokenizer::MoveTo(qsizetype end)
{
    // Lines are counted at every LF, so both CR LF and bare LF texts start new lines.
    const QChar *data = m_text.constData();
    for (qsizetype i = m_state.Pos; i < end; ++i) {
        if (data[i] == u'\n') {
            ++m_state.Line;
            m_state.Column = 1;
        } else {
            ++m_state.Column;
        }
    }
    m_state.Pos = end;
}

// Finds the end of an unquoted word by looking one character ahead. The first character is taken
// without a test, so the result is at least start + 1. Where a string begins in the word, quote
// and counter are set and the result is the place from which ScanQuoted has to go on; otherwise
// both stay untouched.
qsizetype TTokenizer::ScanWord(qsizetype start, const TIdentifierQuote **quote,
                               int *counter) const
{
    const qsizetype n = m_text.size();
    const int dialect = Dialect();
    for (qsizetype i = start;; ++i) {
        const QChar c = m_text.at(i);
        const QChar next = At(i + 1);
        // Trace of "1E+5": at "E" the next character is "+", which would end the word, but "1"
        // stands before and "5" behind, so the word takes all four characters. In "E+5" the "E" is
        // the first character and the word ends there.
        bool complete = m_symbolChars.Contains(next) || m_blankChars.Contains(next);
        // 1E+5 stays one word; 1.5 does not.
        if (complete && (next == u'+' || next == u'-') && (c == u'E' || c == u'e')
            && i > start && IsAsciiDigit(m_text.at(i - 1)) && IsAsciiDigit(At(i + 2)))
            complete = false;
        // SQL Server: a national literal N'...' is one string that starts at the N, so that
        // a bracket, blank or comma inside it ends nothing.
        if (dialect == 3 && i == start && (c == u'N' || c == u'n') && next == u'\'') {
            if (const TIdentifierQuote *q = QuoteOpenedBy(next)) {
                *quote = q;
                *counter = 1;
                // Behind both the N and the apostrophe; the counter of 1 stands for that opening
                // quote.
                return i + 2;
            }
        }
        // SQL Server: N'[...' is a string that starts at the N.
        if (dialect == 3 && c == u'\'' && next == u'[') {
            // Here c is the apostrophe itself, met inside a word. The bracket after it is a symbol
            // character and would end the word, so quoted reading starts right behind the
            // apostrophe.
            if (const TIdentifierQuote *q = QuoteOpenedBy(c)) {
                *quote = q;
                *counter = 1;
                return i + 1;
            }
        }
        // MySQL: a quote right after a word starts its own token (x'0A', _utf8'a').
        if (dialect == 1 && QuoteOpenedBy(next))
            complete = true;
        if (complete || i + 1 >= n)
            return i + 1;
    }
}

// Returns the index behind the closing quote, or the text size if there is none. With counter 0,
// from must stand on the opening quote, with counter 1 behind it; a counter of 0 on any other
// character would end the token at once. Equal quotes are counted one by one, while a pair like
// "[" and "]" uses the counter as a depth.
qsizetype TTokenizer::ScanQuoted(qsizetype from, const TIdentifierQuote &quote,
                                 int counter, bool escapeString) const
{
    const qsizetype n = m_text.size();
    const QChar open = quote.OpenQuote;
    const QChar close = quote.CloseQuote;
    const bool same = open == close;
    for (qsizetype i = from; i < n; ++i) {
        const QChar c = m_text.at(i);
        const QChar next = At(i + 1);
        // A backslash takes the next character with it, so an escaped quote never reaches the
        // counter. Apart from E'...' this needs a quote of string kind alone, which leaves out
        // backtick names.
        if ((escapeString
             || (m_backslashEscapes == BackslashEscapes::Escape && (quote.QuoteKinds & qkString)
                 && !(quote.QuoteKinds & qkIdentifier)))
            && c == u'\\') {
            ++i;   // the escaped character, whatever it is (\\ and \' alike)
            continue;
        }
        // For a pair that does not nest, a further opening character is plain text once the
        // counter is 1: "[a[b]" counts one opening and ends at the first closing bracket.
        if (c == open && (same || quote.Nesting || counter == 0)) {
            ++counter;
        } else if (c == close) {
            // Bracketed names double a closing bracket inside the name ("[a]]b]" is the
            // name a]b); at the outermost level such a pair is part of the name.
            if (!same && quote.Doubling && counter == 1 && next == close) {
                // In "[a]]b]" the bracket at index 2 sees another at index 3, so both are passed
                // over and the one at index 5 closes; the result is 6.
                ++i;
                continue;
            }
            --counter;
        } else if (m_backslashEscapes == BackslashEscapes::Legacy && c == u'\\'
                   && next == u'\'' && close == u'\'') {
            // In 'a\'b' the counter goes 1, then 0 at the backslash, back to 1 at the escaped
            // apostrophe and 2 at the last one. The 0 does not end the string, because the next
            // character is the closing quote.
            --counter;   // the escaped apostrophe after it must not count
        }
        // Equal quotes with doubling end at an even count that is not followed by one more quote.
        // In 'it''s' the apostrophe at index 3 makes 2 but has a neighbour, the one at index 4
        // makes 3 and the last makes 4, so the result is 7. Without doubling the second quote ends
        // it.
        if (!same) {
            if (counter == 0)
                return i + 1;
        } else if (quote.Doubling ? (counter % 2 == 0 && next != close) : counter == 2) {
            return i + 1;
        }
    }
    return n;
}

// Returns the index behind the closing delimiter, or 0 if this is no dollar quote or it is never
// closed; 0 cannot be a real end. ReadToken then goes on to its other tests, so "$1" is read as
// the symbol "$" followed by 1.
qsizetype TTokenizer::ScanDollarQuoted(qsizetype start) const
{
    // $tag$...$tag$: the tag is empty or a name that does not start with a digit.
    const auto tagStart = [](QChar c) {
        return c.unicode() >= 0x80 || c == u'_' || (c >= u'a' && c <= u'z')
               || (c >= u'A' && c <= u'Z');
    };
    qsizetype end = start + 1;
    if (end < m_text.size() && tagStart(m_text.at(end)))
        while (end < m_text.size() && (tagStart(m_text.at(end)) || IsAsciiDigit(m_text.at(end))))
            ++end;
    if (At(end) != u'$')
        return 0;
    // The delimiter includes both dollar signs. For "$a$x$a$" it is "$a$", searched from index 3
    // and found at 4, which gives 7. Case counts, so "$A$" does not close "$a$".
    const QStringView delimiter = QStringView(m_text).sliced(start, end - start + 1);
    const qsizetype close = m_text.indexOf(delimiter, end + 1);
    return close < 0 ? 0 : close + delimiter.size();
}

// Number of characters before the apostrophe of a prefixed string, or 0 if none starts at p. The
// apostrophe must follow directly. ReadToken asks only at the start of a token, so the last letter
// of a longer name is not taken for a prefix.
qsizetype TTokenizer::PgStringPrefix(qsizetype p) const
{
    const QChar c = m_text.at(p).toLower();
    if ((c == u'e' || c == u'b' || c == u'x') && At(p + 1) == u'\'')
        return 1;
    if (c == u'u' && At(p + 1) == u'&' && At(p + 2) == u'\'')
        return 2;
    return 0;
}

// Returns the index behind the comment, end marker included, or the text size if it is not closed.
// The dialects differ in nesting and in which break ends a line, hence the separate ways of
// searching.
qsizetype TTokenizer::ScanComment(qsizetype start, const TCommentString &comment) const
{
    // SQL Server reads T-SQL comments as the query builder's scanner does: block comments
    // nest ("/*/" opens one and closes nothing), and a line comment ends at a CR as well.
    // PostgreSQL's block comments nest too, and its line comments end at either break.
    if (Dialect() == 3 || Dialect() == 2)
        return comment.EndText == CrLf ? ScanLineCommentToCrOrLf(start)
                                       : ScanNestedBlockComment(start, comment);
    // InterBase, Firebird and DB2 read as their servers (and DB2's query builder scanner) do:
    // a line comment ends at either break, and a block comment's end is looked for after its
    // "/*" (so "/*/" opens one; no nesting).
    if (Dialect() == 4 || Dialect() == 5) {
        if (comment.EndText == CrLf)
            return ScanLineCommentToCrOrLf(start);
        const qsizetype at = m_text.indexOf(comment.EndText, start + comment.StartText.size());
        return at < 0 ? m_text.size() : at + comment.EndText.size();
    }
    // A line comment also ends at a bare LF; the end marker belongs to the comment, and the
    // comment must be longer than its end marker (so "/*/" is a whole comment).
    const QString &endText = comment.EndText == CrLf ? Lf : comment.EndText;
    const qsizetype at = m_text.indexOf(endText, start + 1);
    return at < 0 ? m_text.size() : at + endText.size();
}

// Takes the whole break, so that the LF of a CR LF pair does not turn up as a blank of the next
// token. A lone CR ends the comment as well, though MoveTo counts no new line for it.
qsizetype TTokenizer::ScanLineCommentToCrOrLf(qsizetype start) const
{
    const qsizetype n = m_text.size();
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = m_text.at(i);
        if (c == u'\n')
            return i + 1;
        if (c == u'\r')
            return At(i + 1) == u'\n' ? i + 2 : i + 1;
    }
    return n;
}

qsizetype TTokenizer::ScanNestedBlockComment(qsizetype start, const TCommentString &comment) const
{
    const QString &open = comment.StartText;
    const QString &close = comment.EndText;
    const qsizetype n = m_text.size();
    int depth = 0;
    for (qsizetype i = start; i < n;) {
        if (QStringView(m_text).sliced(i).startsWith(open)) {
            ++depth;
            i += open.size();
        } else if (QStringView(m_text).sliced(i).startsWith(close)) {
            i += close.size();
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return n;
}

// Reads one token into m_token. The order of the tests matters: prefixed strings come before
// words, because their first letter could start one; quotes come before symbols, since "[" is both
// in SQL Server; comments come before operators and symbols, since "/" and "-" are symbols. What
// is left is a word. Put together, the blanks and texts of the tokens up to the end token give the
// input again, as long as no comments are skipped.
void TTokenizer::ReadToken()
{
    m_token->Reset();
    const qsizetype n = m_text.size();
    const qsizetype blankStart = m_state.Pos;
    qsizetype p = blankStart;
    while (p < n && m_blankChars.Contains(m_text.at(p)))
        ++p;
    MoveTo(p);
    if (p > blankStart)
        m_token->SetBlanks(m_text.mid(blankStart, p - blankStart));
    // Line, column and position are those of the first character, so they are stored after the
    // blanks are passed and before MoveTo(end). Position counts from 1.
    m_token->SetColumn(m_state.Column);
    m_token->SetLine(m_state.Line);
    m_token->SetPosition(int(p + 1));
    if (p >= n) {
        m_token->SetKinds(tokEnd);
        return;
    }

    const QChar c = m_text.at(p);
    const bool maybeMarker = m_nonAsciiMarker || m_markerStarts.Contains(c);
    const TIdentifierQuote *quote = QuoteOpenedBy(c);
    const TCommentString *comment = nullptr;
    const TOperator *op = nullptr;
    qsizetype end = 0;
    TTokenKinds kinds;
    if (Dialect() == 2 && c == u'$' && (end = ScanDollarQuoted(p)) > 0) {
        kinds = tokQuoted | tokString;
    } else if (const qsizetype prefix = Dialect() == 2 ? PgStringPrefix(p)
                                        : Dialect() == 4 && (c == u'x' || c == u'X')
                                                && At(p + 1) == u'\''
                                            ? 1
                                            : 0) {
        // PostgreSQL: E'...', B'...', X'...' and U&'...' are one string each, from the
        // prefix; in E'...' a backslash escapes the next character. InterBase and Firebird:
        // X'...' is one.
        quote = QuoteOpenedBy(u'\'');
        // Both dialects have an apostrophe entry, so quote is not null. The scan starts at the
        // apostrophe but the text is cut from p, so X'0A' is one token of five characters.
        end = ScanQuoted(p + prefix, *quote, 0, c == u'E' || c == u'e');
    } else if (quote) {
        end = ScanQuoted(p, *quote, 0);
    } else if (maybeMarker && (comment = CommentAt(p))) {
        end = ScanComment(p, *comment);
        kinds = tokComment;
    } else if (maybeMarker && (op = OperatorAt(p))) {
        end = p + op->OperatorText.size();
        kinds = tokSymbol;
    } else if (m_symbolChars.Contains(c)) {
        end = p + 1;
        kinds = tokSymbol;
    } else {
        // ScanWord may find that a string starts in the word, as in N'abc'. Then quote is no
        // longer null, the scan goes on inside the string, and the kinds are taken from the quote.
        int counter = 0;
        end = ScanWord(p, &quote, &counter);
        if (quote)
            end = ScanQuoted(end, *quote, counter);
    }
    const QStringView text = QStringView(m_text).sliced(p, end - p);
    if (quote) {
        // A quote may have both kinds: a double-quoted text of PostgreSQL or InterBase comes out
        // as quoted, identifier and string at once, and the caller has to decide.
        kinds = tokQuoted;
        if (quote->QuoteKinds & qkIdentifier)
            kinds |= tokIdentifier;
        if (quote->QuoteKinds & qkString)
            kinds |= tokString;
    } else if (!kinds) {
        // Keywords are asked first, since SELECT also passes as an identifier. Text with other
        // characters, such as "@x", stays a plain word. Quoted text never gets here, so "select"
        // in quotes is no keyword.
        if (IsKeyword(text))
            kinds = tokKeyword;
        else if (IsIdentifier(text))
            kinds = tokIdentifier;
        else
            kinds = tokWord;
    }
    m_token->SetText(text.toString());
    m_token->SetKinds(kinds);
    // end is greater than p in each branch, so every call gets on and repeated reading reaches the
    // end token.
    MoveTo(end);
}

// ---- dialects ------------------------------------------------------------------------------

namespace {

const char16_t *const CommonOperators[] = {u"<>", u"==", u"<=", u">=", u"!=", u"!<", u"!>"};

// Appends in the given order, which is the order OperatorAt tries, so an earlier call takes
// precedence.
void AddOperators(TOperators &list, std::initializer_list<const char16_t *> texts)
{
    for (const char16_t *t : texts)
        list.append(TOperator{QString::fromUtf16(t)});
}

void AddCommonOperators(TOperators &list)
{
    for (const char16_t *t : CommonOperators)
        list.append(TOperator{QString::fromUtf16(t)});
}

const TCommentString BlockComment{QStringLiteral("/*"), QStringLiteral("*/")};
// Copies CrLf, which must stay defined above it: objects at file level are built in the order of
// their definition.
const TCommentString DashComment{QStringLiteral("--"), CrLf};

} // namespace

// Empties the lists, because AddOperators appends and a second SetupDialect would otherwise double
// the entries. The character sets are rebuilt by TTokenizer::SetupDialect instead.
void TTokenizer::ClearDialect()
{
    m_quotes.clear();
    m_comments.clear();
    m_operators.clear();
    m_keywords.clear();
}

// Sets no keywords, so SELECT comes out as an identifier unless SetKeywords supplies a list.
void TSQLTokenizer::SetupDialect()
{
    TTokenizer::SetupDialect();
    ClearDialect();
    m_quotes = {{u'"', u'"', true, qkIdentifier}, {u'\'', u'\'', true, qkString}};
    m_comments = {BlockComment, DashComment};
    AddCommonOperators(m_operators);
}

// Double quotes delimit strings here, and only backticks give identifiers. This turns backslash
// escapes on again, so a call of SetBackslashEscapes(false) has to come after it.
void TMySQLTokenizer::SetupDialect()
{
    TTokenizer::SetupDialect();
    ClearDialect();
    m_quotes = {{u'`', u'`', true, qkIdentifier},
                {u'\'', u'\'', true, qkString},
                {u'"', u'"', true, qkString}};
    // "#" is a symbol character as well; it starts a comment because ReadToken tries the comment
    // markers first.
    m_comments = {BlockComment, DashComment, {QStringLiteral("#"), CrLf}};
    AddCommonOperators(m_operators);
    AddOperators(m_operators, {u"||", u"&&", u">>", u"<<", u"\\\\", u"<=>"});
    SetSortedKeywords(MySqlKeywordList());
    m_backslashEscapes = BackslashEscapes::Escape;
}

// With false, 'C:\' is a complete string, as on a server set to NO_BACKSLASH_ESCAPES; with true,
// its last apostrophe is escaped and the string goes on. Call it before SetText, which already
// reads the first token.
void TMySQLTokenizer::SetBackslashEscapes(bool value)
{
    m_backslashEscapes = value ? BackslashEscapes::Escape : BackslashEscapes::None;
}

// Nested comments, dollar quotes and prefixed strings are not in these tables; the scan routines
// and ReadToken handle them by testing Dialect().
void TPgSQLTokenizer::SetupDialect()
{
    TTokenizer::SetupDialect();
    ClearDialect();
    m_quotes = {{u'"', u'"', true, qkIdentifier | qkString}, {u'\'', u'\'', true, qkString}};
    // Standard-conforming strings: a backslash is a plain character in '...' (E'...' reads
    // escapes, see ReadToken).
    m_backslashEscapes = BackslashEscapes::None;
    m_comments = {BlockComment, DashComment};
    AddCommonOperators(m_operators);
    // Order counts: "<<|" has to stand before "<<", "&<|" before "&<" and "?-|" before "?-", or
    // the shorter one would match first and leave the rest as a separate token.
    AddOperators(m_operators, {u"||", u"&&", u">>", u"\\\\", u"<=>", u"||/", u"|/", u"!!",
                               u"@-@", u"<->", u"<<|", u"<<", u"|>>", u"&<|", u"|&>", u"&<",
                               u"&>", u"<^", u">^", u"?-|", u"?-", u"?||", u"?|", u"~="});
    SetSortedKeywords(PgSqlKeywordList());
}

// "[" is found as a quote before it is looked up as a symbol, while a "]" on its own is a symbol.
// Double quotes give strings, not identifiers.
void TMSSQLTokenizer::SetupDialect()
{
    TTokenizer::SetupDialect();
    ClearDialect();
    // T-SQL brackets do not nest: "[a[b]" is the name a[b.
    m_quotes = {{u'[', u']', true, qkIdentifier, false},
                {u'\'', u'\'', true, qkString},
                {u'"', u'"', true, qkString}};
    m_comments = {BlockComment, DashComment};
    AddCommonOperators(m_operators);
    AddOperators(m_operators, {u"||"});
    SetSortedKeywords(MsSqlKeywordList());
}

// Double quotes carry both kinds, since InterBase SQL dialect 1 uses them for strings and dialect
// 3 for names. X'...' strings are picked out in ReadToken and need no entry.
void TIBTokenizer::SetupDialect()
{
    TTokenizer::SetupDialect();
    ClearDialect();
    m_quotes = {{u'"', u'"', true, qkIdentifier | qkString}, {u'\'', u'\'', true, qkString}};
    m_comments = {BlockComment, DashComment};
    AddCommonOperators(m_operators);
    AddOperators(m_operators, {u"||"});
    SetSortedKeywords(IbKeywordList());
}

// Double quotes are identifiers only, in contrast to PostgreSQL and InterBase.
void TDB2Tokenizer::SetupDialect()
{
    TTokenizer::SetupDialect();
    ClearDialect();
    m_quotes = {{u'"', u'"', true, qkIdentifier}, {u'\'', u'\'', true, qkString}};
    m_comments = {BlockComment, DashComment};
    AddCommonOperators(m_operators);
    SetSortedKeywords(Db2KeywordList());
}

// Keeps names such as V$SESSION in one piece, which takes two parts: "#" and "$" leave the symbol
// set here, so ScanWord runs on over them, and IsIdentChar accepts them, so the word gets the
// identifier kind.
void TOraTokenizer::SetupDialect()
{
    TTokenizer::SetupDialect();
    ClearDialect();
    // Has to follow the base SetupDialect, which would put both characters back.
    m_symbolChars.Remove(u'#');
    m_symbolChars.Remove(u'$');
    m_quotes = {{u'"', u'"', true, qkIdentifier}, {u'\'', u'\'', true, qkString}};
    m_comments = {BlockComment, DashComment};
    AddOperators(m_operators, {u"~"});
    AddCommonOperators(m_operators);
    AddOperators(m_operators, {u"||"});
    SetSortedKeywords(OraKeywordList());
}

// Has to agree with the characters removed from the symbol set. If only one of the two were
// changed, V$SESSION would be split into three tokens or come out as a plain word.
bool TOraTokenizer::IsIdentChar(QChar c) const
{
    return c == u'#' || c == u'$' || TTokenizer::IsIdentChar(c);
}
