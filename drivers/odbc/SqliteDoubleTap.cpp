#include "drivers/odbc/SqliteDoubleTap.h"

#include <sqlite3.h>

#include <dlfcn.h>

#include <algorithm>

namespace {

/// The few calls of the SQLite library used here, taken from the shared library the driver
/// loads (by its soname, as the driver links it), so that both see one set of handles; the
/// programs do not link SQLite themselves.
struct TSqliteCalls
{
    decltype(&sqlite3_auto_extension) AutoExtension = nullptr;
    decltype(&sqlite3_trace_v2) TraceV2 = nullptr;
    decltype(&sqlite3_column_count) ColumnCount = nullptr;
    decltype(&sqlite3_column_type) ColumnType = nullptr;
    decltype(&sqlite3_column_double) ColumnDouble = nullptr;
    bool Ready = false;
};

template <class F> void Find(void *lib, const char *name, F &out)
{
    out = reinterpret_cast<F>(dlsym(lib, name));
}

/// The capture of this thread that waits for a handle.
thread_local TSqliteDoubleTap::TCapture *t_capture = nullptr;

const TSqliteCalls &Calls()
{
    static const TSqliteCalls calls = [] {
        TSqliteCalls c;
        // Kept open: the extension and the traces live as long as the library.
        void *lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        Find(lib, "sqlite3_auto_extension", c.AutoExtension);
        Find(lib, "sqlite3_trace_v2", c.TraceV2);
        Find(lib, "sqlite3_column_count", c.ColumnCount);
        Find(lib, "sqlite3_column_type", c.ColumnType);
        Find(lib, "sqlite3_column_double", c.ColumnDouble);
        c.Ready = c.AutoExtension && c.TraceV2 && c.ColumnCount && c.ColumnType
                  && c.ColumnDouble;
        if (c.Ready) {
            const auto entry = reinterpret_cast<void (*)()>(&TSqliteDoubleTap::CaptureHandle);
            c.Ready = c.AutoExtension(entry) == SQLITE_OK;
        }
        return c;
    }();
    return calls;
}

} // namespace

// ---- capture of the driver's handle ----

TSqliteDoubleTap::TCapture::TCapture() : m_outer(t_capture)
{
    t_capture = this;
}

TSqliteDoubleTap::TCapture::~TCapture()
{
    t_capture = m_outer;
}

int TSqliteDoubleTap::CaptureHandle(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    // Runs inside every sqlite3_open of the process; the first handle a capture waits for
    // is the driver's connection.
    if (t_capture && !t_capture->m_db)
        t_capture->m_db = db;
    return SQLITE_OK;
}

bool TSqliteDoubleTap::Prepare()
{
    return Calls().Ready;
}

// ---- the tap ----

TSqliteDoubleTap::TSqliteDoubleTap(sqlite3 *db) : m_db(db)
{
    Calls().TraceV2(m_db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &TSqliteDoubleTap::OnTrace,
                    this);
}

TSqliteDoubleTap::~TSqliteDoubleTap()
{
    Calls().TraceV2(m_db, 0, nullptr, nullptr);
    for (TWatch *w : std::vector<TWatch *>(m_watches))
        w->Stop();
}

int TSqliteDoubleTap::OnTrace(unsigned type, void *context, void *p, void *x)
{
    auto *tap = static_cast<TSqliteDoubleTap *>(context);
    auto *stmt = static_cast<sqlite3_stmt *>(p);
    if (type == SQLITE_TRACE_ROW) {
        for (TWatch *w : tap->m_watches)
            if (w->m_stmt == stmt) {
                w->OnRow(stmt);
                break;
            }
        return 0;
    }
    // A text starting "--" reports a trigger's program inside a running statement.
    const char *sql = static_cast<const char *>(x);
    if (type != SQLITE_TRACE_STMT || (sql && sql[0] == '-' && sql[1] == '-'))
        return 0;
    // The latest watch still waiting takes the statement, unless its number of columns
    // shows it is one the driver runs for itself.
    for (auto it = tap->m_watches.rbegin(); it != tap->m_watches.rend(); ++it) {
        TWatch *w = *it;
        if (w->m_stmt == stmt)
            return 0;   // watched already: started again inside one run (re-prepared)
        if (!w->m_stmt) {
            if (w->m_columns < 0 || Calls().ColumnCount(stmt) == w->m_columns) {
                w->m_stmt = stmt;
                w->m_rows = 0;
                w->m_cells.clear();
            }
            return 0;
        }
    }
    return 0;
}

// ---- a watch ----

TSqliteDoubleTap::TWatch::~TWatch()
{
    Stop();
}

void TSqliteDoubleTap::TWatch::Start(TSqliteDoubleTap &tap)
{
    Stop();
    m_tap = &tap;
    tap.m_watches.push_back(this);
}

void TSqliteDoubleTap::TWatch::KeepColumns(const std::vector<bool> &keep)
{
    if (!m_tap)
        return;
    m_keep = keep;
    m_columns = int(keep.size());
    const bool any = std::find(keep.begin(), keep.end(), true) != keep.end();
    if (!any || (m_stmt && Calls().ColumnCount(m_stmt) != m_columns)) {
        Stop();
        return;
    }
    // Values kept before the columns were known (drivers that run the statement whole when
    // it executes) lose the columns not asked for.
    std::erase_if(m_cells, [&](const TCell &c) {
        return c.Column >= m_columns || !m_keep[size_t(c.Column)];
    });
}

void TSqliteDoubleTap::TWatch::Stop()
{
    if (m_tap)
        std::erase(m_tap->m_watches, this);
    m_tap = nullptr;
    m_stmt = nullptr;
    m_columns = -1;
    m_keep.clear();
    m_rows = 0;
    m_cells.clear();
}

void TSqliteDoubleTap::TWatch::DropRowsBefore(quint64 row)
{
    while (!m_cells.empty() && m_cells.front().Row < row)
        m_cells.pop_front();
}

bool TSqliteDoubleTap::TWatch::Find(quint64 row, int column, double &value) const
{
    for (const TCell &c : m_cells) {
        if (c.Row > row || (c.Row == row && c.Column > column))
            return false;
        if (c.Row == row && c.Column == column) {
            value = c.Value;
            return true;
        }
    }
    return false;
}

void TSqliteDoubleTap::TWatch::OnRow(sqlite3_stmt *stmt)
{
    const TSqliteCalls &calls = Calls();
    const int count = m_columns >= 0 ? m_columns : calls.ColumnCount(stmt);
    for (int i = 0; i < count; ++i) {
        if (!m_keep.empty() && !m_keep[size_t(i)])
            continue;
        if (calls.ColumnType(stmt, i) == SQLITE_FLOAT)
            m_cells.push_back({m_rows, i, calls.ColumnDouble(stmt, i)});
    }
    ++m_rows;
}
