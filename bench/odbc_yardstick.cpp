// The raw ODBC yardstick: what reading a result from the driver and writing it as CSV costs
// with none of the export's layers. It binds every column in row arrays, formats each value
// straight from the bound buffer into one output buffer and writes the CSV the console
// program writes with the benchmark's project options (captions, "," between values, CR LF
// after each line, text in double quotes with inner quotes doubled, NULL as nothing, dates
// yyyy-mm-dd, date-times yyyy-mm-dd hh:nn:ss, floating-point numbers with 15 significant
// digits, decimals as their exact digits).
//
// Long values are bound with a bounded buffer. A value the driver cuts is read again where the
// driver allows it inside a row array (SQLSetPos to its row, then SQLGetData: psqlODBC), or
// with SQLGetData when the arrays hold one row; otherwise the run stops and says so (give a
// larger --long-buffer).
//
// Usage: odbc_yardstick <connection string> <select> <output.csv>
//                       [--array N] [--long-buffer BYTES] [--setpos]

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// One result column and the arrays the driver fills for it. Row r of the current row array has its
// value at Buffer + r * Elem and its length or null mark in Ind[r]. The driver keeps pointers to
// both vectors from SQLBindCol on, so neither may be resized once the column is bound.
struct Column
{
    std::string Name;
    SQLSMALLINT CType = SQL_C_CHAR;
    // Bytes per row in Buffer. For text this includes the terminating zero, so the longest value
    // that fits has Elem - 1 bytes.
    SQLLEN Elem = 0;
    bool Decimal = false;   ///< text of an exact decimal: trailing zeros dropped
    bool Text = false;      ///< quoted
    std::vector<char> Buffer;
    // Per row: the value's length in bytes, SQL_NULL_DATA, or SQL_NO_TOTAL when the driver cut a
    // value without knowing its full length.
    std::vector<SQLLEN> Ind;
};

// Prints every diagnostic record of the handle, counted from 1 until SQLGetDiagRec has no more,
// and ends the process with code 1. std::exit does not unwind main's locals, so rows still waiting
// in the Output buffer are not written.
[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const char *what)
{
    std::fprintf(stderr, "odbc_yardstick: %s\n", what);
    SQLCHAR state[6], text[1024];
    SQLINTEGER native;
    SQLSMALLINT len;
    for (SQLSMALLINT i = 1; handle && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state,
                                                                 &native, text, sizeof text,
                                                                 &len));
         ++i)
        std::fprintf(stderr, "  [%s] %s\n", state, text);
    std::exit(1);
}

// Gathers the CSV in memory and writes it in large blocks. Only EndLine and the destructor trigger
// a write, so a line is never split by a flush; a very long line just makes the buffer grow.
class Output
{
public:
    explicit Output(const char *path) : m_file(std::fopen(path, "wb"))
    {
        if (!m_file) {
            std::perror(path);
            std::exit(1);
        }
        // EndLine flushes 64 KiB below this size, so lines shorter than that never cause a
        // reallocation.
        m_buf.reserve(1 << 20);
    }
    ~Output()
    {
        Flush();
        // The C library may hold back data until the close, so a full disk can show up only here;
        // the result is checked like that of a write.
        if (std::fclose(m_file) != 0) {
            std::perror("close");
            std::exit(1);
        }
    }
    void Put(char c) { m_buf.push_back(c); }
    void Put(const char *p, size_t n) { m_buf.insert(m_buf.end(), p, p + n); }
    // The text a"b comes out as "a""b". An empty text gives "", which keeps it apart from NULL,
    // for which nothing is written.
    void Quoted(const char *p, size_t n)
    {
        Put('"');
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == '"')
                Put('"');
            Put(p[i]);
        }
        Put('"');
    }
    // Writes an integer, padded on the left with zeros to width: 7 with width 2 gives 07, and a
    // value already wide enough is never cut.
    void Digits(long long v, int width = 0)
    {
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        for (int n = int(r.ptr - tmp); n < width; ++n)
            Put('0');
        Put(tmp, size_t(r.ptr - tmp));
    }
    void EndLine()
    {
        Put("\r\n", 2);
        if (m_buf.size() >= (1 << 20) - 65536)
            Flush();
    }
    void Flush()
    {
        if (!m_buf.empty() && std::fwrite(m_buf.data(), 1, m_buf.size(), m_file) != m_buf.size()) {
            std::perror("write");
            std::exit(1);
        }
        // Clearing keeps the capacity, so the next block reuses the same memory.
        m_buf.clear();
    }

private:
    std::FILE *m_file;
    std::vector<char> m_buf;
};

void PutDouble(Output &out, double v)
{
    char tmp[40];
    // General format with precision 15 drops trailing zeros and hides binary rounding noise: 0.1 +
    // 0.2 is written as 0.3. Unlike printf, to_chars ignores the locale, so the decimal separator
    // is always a point.
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, 15);
    // Exponents as the console program writes them: "1.5E-7", "1E20".
    char *e = static_cast<char *>(std::memchr(tmp, 'e', size_t(r.ptr - tmp)));
    if (!e) {
        out.Put(tmp, size_t(r.ptr - tmp));
        return;
    }
    out.Put(tmp, size_t(e - tmp));
    out.Put('E');
    out.Digits(std::atoi(e + 1));
}

/// The console program's decimal text: trailing fraction zeros go only when the number has
/// an integer part ("12.3400" gives "12.34", "0.9220" stays).
void PutDecimal(Output &out, const char *p, size_t n)
{
    // Without a point the loop below does not run and integerPart stays false, so a whole number
    // such as 1200 keeps its zeros.
    const char *dot = static_cast<const char *>(std::memchr(p, '.', n));
    bool integerPart = false;
    for (const char *q = p; dot && q < dot; ++q)
        integerPart = integerPart || (*q >= '1' && *q <= '9');
    if (integerPart) {
        // The point stops this loop, so zeros of the integer part survive: "100.00" shrinks to
        // "100." here, and the next step takes the point, leaving "100". "-0.50" never gets here,
        // because a sign and a zero do not count as an integer part.
        while (n > 0 && p[n - 1] == '0')
            --n;
        if (n > 0 && p[n - 1] == '.')
            --n;
    }
    out.Put(p, n);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: odbc_yardstick <connection string> <select> <out.csv> "
                             "[--array N] [--long-buffer BYTES] [--setpos]\n");
        return 2;
    }
    // Rows per SQLFetch. Each column allocates Elem bytes times this number, so with the defaults
    // one long column takes 8192 * 1024 bytes, or 8 MiB.
    SQLULEN arraySize = 1024;
    SQLLEN longBuffer = 8192;
    bool setPos = false;
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--array") && i + 1 < argc)
            arraySize = SQLULEN(std::atol(argv[++i]));
        else if (!std::strcmp(argv[i], "--long-buffer") && i + 1 < argc)
            longBuffer = SQLLEN(std::atol(argv[++i]));
        else if (!std::strcmp(argv[i], "--setpos"))
            setPos = true;
    }

    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set before a connection handle is allocated from the environment;
    // the driver manager refuses the allocation otherwise.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(argv[1]),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        Fail(SQL_HANDLE_DBC, dbc, "cannot connect");
    // The driver manager's lock level for this driver (odbcinst.ini "Threading"): 0 locks only
    // its own lists, 1 each statement, 2 each connection, 3 the whole environment.
    SQLUINTEGER threading = 99;
    SQLGetInfo(dbc, SQL_ATTR_DRIVER_THREADING, &threading, sizeof threading, nullptr);
    std::fprintf(stderr, "odbc_yardstick: driver manager threading level %u\n", threading);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    // Every SQLFetch writes the number of rows it delivered here, so the variable must live as
    // long as the statement fetches.
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN),
                   0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (!SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(argv[2]), SQL_NTS)))
        Fail(SQL_HANDLE_STMT, st, "cannot run the select");

    SQLSMALLINT count = 0;
    SQLNumResultCols(st, &count);
    // Sized once before binding. The loop below picks a C type and an element size for each
    // column, allocates its arrays and binds them.
    std::vector<Column> cols(static_cast<size_t>(count));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        Column &c = cols[size_t(i)];
        SQLCHAR name[256];
        SQLSMALLINT nameLen, type, digits, nullable;
        SQLULEN size;
        SQLDescribeCol(st, SQLUSMALLINT(i + 1), name, sizeof name, &nameLen, &type, &size,
                       &digits, &nullable);
        // Some drivers report a decimal column under a character type. The declared type name then
        // decides that it is written without quotes; only the first seven letters are compared, so
        // "numeric(10,2)" matches too.
        SQLCHAR typeName[64] = {};
        SQLColAttribute(st, SQLUSMALLINT(i + 1), SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                        nullptr, nullptr);
        c.Name = reinterpret_cast<char *>(name);
        const bool declaredDecimal = !strncasecmp(reinterpret_cast<char *>(typeName), "decimal", 7)
                                     || !strncasecmp(reinterpret_cast<char *>(typeName),
                                                     "numeric", 7);
        switch (type) {
        // All integer widths are fetched as 64-bit values, so one branch of the output loop serves
        // them all.
        case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT:
            c.CType = SQL_C_SBIGINT; c.Elem = sizeof(SQLBIGINT); break;
        case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
            c.CType = SQL_C_DOUBLE; c.Elem = sizeof(double); break;
        case SQL_TYPE_DATE:
            c.CType = SQL_C_TYPE_DATE; c.Elem = sizeof(SQL_DATE_STRUCT); break;
        case SQL_TYPE_TIMESTAMP:
            c.CType = SQL_C_TYPE_TIMESTAMP; c.Elem = sizeof(SQL_TIMESTAMP_STRUCT); break;
        // CType stays SQL_C_CHAR: the digits arrive as text and keep their exact value, which a
        // double could not promise.
        case SQL_DECIMAL: case SQL_NUMERIC:
            c.Decimal = true; c.Elem = 72; break;
        default:
            c.Decimal = declaredDecimal;
            c.Text = !declaredDecimal;
            // An unknown (0) or very large size takes the long buffer. Otherwise there is room for
            // four bytes per character, the UTF-8 maximum, plus the terminator: size 50 gives 201
            // bytes.
            c.Elem = size == 0 || size > 16384 ? longBuffer : SQLLEN(size) * 4 + 1;
            if (declaredDecimal)
                c.Elem = 72;
            break;
        }
        c.Buffer.resize(size_t(c.Elem) * arraySize);
        c.Ind.resize(arraySize);
        // With column-wise binding the driver steps through character data by the buffer length
        // given here, so it has to equal the Elem used to find a cell later.
        if (!SQL_SUCCEEDED(SQLBindCol(st, SQLUSMALLINT(i + 1), c.CType, c.Buffer.data(), c.Elem,
                                      c.Ind.data())))
            Fail(SQL_HANDLE_STMT, st, "cannot bind");
    }

    Output out(argv[3]);
    // Captions are quoted for every column, numeric ones included.
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i)
            out.Put(',');
        out.Quoted(cols[i].Name.data(), cols[i].Name.size());
    }
    out.EndLine();

    // Kept outside the loops so that memory grown for one long value is reused by the next.
    std::vector<char> whole;
    long long rows = 0;
    for (;;) {
        // Each fetch overwrites all bound arrays. Cut values make it return SQL_SUCCESS_WITH_INFO,
        // which counts as success here; the cells concerned are found later through Ind.
        const SQLRETURN rc = SQLFetch(st);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            Fail(SQL_HANDLE_STMT, st, "cannot fetch");
        // Only the first fetched rows are valid. A result of 2500 rows with arrays of 1024 comes
        // as 1024, 1024 and 452.
        for (SQLULEN r = 0; r < fetched; ++r, ++rows) {
            for (size_t i = 0; i < cols.size(); ++i) {
                Column &c = cols[i];
                // The comma goes out before the null check, so a NULL keeps its place: 1, NULL, 3
                // becomes 1,,3.
                if (i)
                    out.Put(',');
                const SQLLEN ind = c.Ind[r];
                if (ind == SQL_NULL_DATA)
                    continue;
                const char *cell = c.Buffer.data() + r * size_t(c.Elem);
                switch (c.CType) {
                case SQL_C_SBIGINT: {
                    SQLBIGINT v;
                    // The buffer is plain bytes, so the value is copied out instead of being read
                    // through a cast pointer; this holds for the other fixed-size types too.
                    std::memcpy(&v, cell, sizeof v);
                    out.Digits(v);
                    // This continues the column loop, not the switch, so fixed-size types skip the
                    // text handling below.
                    continue;
                }
                case SQL_C_DOUBLE: {
                    double v;
                    std::memcpy(&v, cell, sizeof v);
                    PutDouble(out, v);
                    continue;
                }
                case SQL_C_TYPE_DATE: {
                    SQL_DATE_STRUCT d;
                    std::memcpy(&d, cell, sizeof d);
                    out.Digits(d.year, 4), out.Put('-'), out.Digits(d.month, 2), out.Put('-');
                    out.Digits(d.day, 2);
                    continue;
                }
                case SQL_C_TYPE_TIMESTAMP: {
                    SQL_TIMESTAMP_STRUCT t;
                    std::memcpy(&t, cell, sizeof t);
                    out.Digits(t.year, 4), out.Put('-'), out.Digits(t.month, 2), out.Put('-');
                    out.Digits(t.day, 2), out.Put(' '), out.Digits(t.hour, 2), out.Put(':');
                    out.Digits(t.minute, 2), out.Put(':'), out.Digits(t.second, 2);
                    continue;
                }
                default:
                    break;
                }
                const char *p = cell;
                size_t n = size_t(ind);
                // The terminator takes one byte, so a length equal to Elem already means a cut
                // value: with Elem 201, a length of 200 fits and 201 does not.
                if (ind == SQL_NO_TOTAL || ind >= c.Elem) {
                    if (!setPos && arraySize > 1) {
                        std::fprintf(stderr, "odbc_yardstick: a value of '%s' is longer than "
                                             "%ld bytes; give a larger --long-buffer\n",
                                     c.Name.c_str(), long(c.Elem - 1));
                        return 1;
                    }
                    // SQLGetData reads from the current row of the row array, so the cursor is
                    // moved there first. SQLSetPos counts rows from 1.
                    if (setPos && !SQL_SUCCEEDED(SQLSetPos(st, SQLSETPOSIROW(r + 1),
                                                           SQL_POSITION, SQL_LOCK_NO_CHANGE)))
                        Fail(SQL_HANDLE_STMT, st, "cannot position on a row");
                    whole.resize(1 << 16);
                    size_t have = 0;
                    for (;;) {
                        SQLLEN got = 0;
                        // Repeated calls for the same column deliver the value piece by piece. got
                        // is the length that was left before this call, not the number of bytes
                        // copied.
                        const SQLRETURN g = SQLGetData(st, SQLUSMALLINT(i + 1), SQL_C_CHAR,
                                                       whole.data() + have,
                                                       SQLLEN(whole.size() - have), &got);
                        if (g == SQL_NO_DATA)
                            break;
                        if (!SQL_SUCCEEDED(g))
                            Fail(SQL_HANDLE_STMT, st, "cannot read a long value");
                        // One byte goes to the terminator, which the next piece overwrites. A
                        // value of 100000 bytes first yields 65535; the buffer doubles to 131072,
                        // and the second call reports the remaining 34465, which fits.
                        const size_t room = whole.size() - have - 1;
                        if (g == SQL_SUCCESS_WITH_INFO
                            && (got == SQL_NO_TOTAL || size_t(got) > room)) {
                            have += room;
                            whole.resize(whole.size() * 2);
                            continue;
                        }
                        have += size_t(got);
                        break;
                    }
                    // From here on a reread value is treated just like one taken from the bound
                    // buffer.
                    p = whole.data();
                    n = have;
                }
                if (c.Decimal)
                    PutDecimal(out, p, n);
                else
                    out.Quoted(p, n);
            }
            out.EndLine();
        }
    }
    // Handles go from the inside out: a connection can be freed only after it is disconnected. The
    // output file is flushed and closed last, when out leaves scope.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    std::fprintf(stderr, "odbc_yardstick: %lld rows\n", rows);
    return 0;
}
