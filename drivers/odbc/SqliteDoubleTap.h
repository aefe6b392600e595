#pragma once

#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_api_routines;

/// The doubles of an SQLite3 ODBC connection as SQLite holds them.
///
/// The SQLite3 ODBC driver hands every value over as the text SQLite makes of it, and SQLite
/// (3.40 here) writes a REAL with 15 significant digits: 3.141592653589793 arrives as
/// 3.14159265358979 and 1.7976931348623157e308 as a text past the largest double, for
/// SQL_C_DOUBLE fetches too (the driver converts that same text). The tap listens on the
/// driver's own database handle (found when the connection opens, through an automatic
/// extension of the shared SQLite library) to the rows the watched statement produces
/// (sqlite3_trace_v2, SQLITE_TRACE_ROW) and keeps each REAL value of the chosen columns as
/// its double, numbered by row in the order the statement gave them. The data set pairs
/// them with the rows it fetches; the driver's text stays the judge of what a value is.
///
/// A driver that carries its own copy of SQLite opens no handle the tap can find: then
/// there is no tap and values keep the driver's text. Used by the connection's thread only;
/// the connection owns the tap and frees it before the driver closes the handle.
class TSqliteDoubleTap
{
public:
    /// Catches the database handle the SQLite3 driver opens on this thread while the object
    /// lives (around SQLDriverConnect).
    class TCapture
    {
    public:
        TCapture();
        ~TCapture();
        TCapture(const TCapture &) = delete;
        TCapture &operator=(const TCapture &) = delete;
        sqlite3 *Handle() const { return m_db; }

    private:
        friend class TSqliteDoubleTap;
        sqlite3 *m_db = nullptr;
        TCapture *m_outer = nullptr;
    };

    /// One REAL value of a watched statement.
    struct TCell
    {
        quint64 Row;   ///< rows of the statement before this one
        int Column;    ///< from 0
        double Value;
    };

    /// The REAL values of one statement, for the data set that runs it. Several watches may
    /// share a tap (data sets open side by side on one connection).
    class TWatch
    {
    public:
        TWatch() = default;
        ~TWatch();
        TWatch(const TWatch &) = delete;
        TWatch &operator=(const TWatch &) = delete;

        /// Watches the next statement that starts running on the handle of \a tap; its REAL
        /// values are kept from its first row on. Forgets what an earlier watch kept.
        void Start(TSqliteDoubleTap &tap);
        /// Keeps only the columns \a keep marks (by position) from now on; stops when the
        /// watched statement has another number of columns, or nothing is marked.
        void KeepColumns(const std::vector<bool> &keep);
        /// Ends the watch and forgets what it kept.
        void Stop();
        /// Started, and its tap still there.
        bool Active() const { return m_tap != nullptr; }
        /// Rows the watched statement has given so far.
        quint64 RowsSeen() const { return m_rows; }
        /// Forgets the kept values of the rows before \a row.
        void DropRowsBefore(quint64 row);
        /// The kept value of \a column in \a row (not dropped yet); false when the row gave
        /// no REAL there.
        bool Find(quint64 row, int column, double &value) const;

    private:
        friend class TSqliteDoubleTap;
        void OnRow(sqlite3_stmt *stmt);

        TSqliteDoubleTap *m_tap = nullptr;
        sqlite3_stmt *m_stmt = nullptr;   ///< the watched statement, once it started
        int m_columns = -1;               ///< its number of columns, when known
        std::vector<bool> m_keep;         ///< empty: every column
        quint64 m_rows = 0;
        std::deque<TCell> m_cells;
    };

    /// Sets up the automatic extension that finds the handles, once per process. Call after
    /// the library's configuration (sqlite3_config refuses changes once this runs); false
    /// when the shared library cannot be used.
    static bool Prepare();

    /// Listens on \a db (a handle a TCapture caught).
    explicit TSqliteDoubleTap(sqlite3 *db);
    /// Stops listening; the watches still started end.
    ~TSqliteDoubleTap();
    TSqliteDoubleTap(const TSqliteDoubleTap &) = delete;
    TSqliteDoubleTap &operator=(const TSqliteDoubleTap &) = delete;

    /// The automatic extension (public for the library's registration only).
    static int CaptureHandle(sqlite3 *db, char **error, const sqlite3_api_routines *api);

private:
    static int OnTrace(unsigned type, void *context, void *p, void *x);

    sqlite3 *m_db;
    std::vector<TWatch *> m_watches;
};
