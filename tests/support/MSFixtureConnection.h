#pragma once

// A SQL Server connection for the tests: no server runs here, so every statement the SQL
// Server loader or the export road sends is answered from fixture files written in the
// catalog's shape, and every statement is recorded.
//
// A fixture file is JSON: {"answers": [answer, ...]}. An answer is
//   {"match": ["text", ...],          every text must occur in the statement (exact case)
//    "columns": ["name", "name:int", ...],   types: str (default), int, bit, float,
//                                            datetime (ISO text), decimal (text), bytes (hex)
//    "rows": [[value, ...], ...],     null is NULL
//    "error": {"state": "42000", "message": "..."},   instead of rows: the statement fails
//    "times": n}                      the error happens only the first n times
// Files are searched in the order given, answers in file order: the first that matches
// answers, so a file listed first overrides answers of the ones after it. A query no answer
// matches fails with SQLSTATE 42S02; a statement without rows (Execute) that none matches
// succeeds. Like FreeTDS, a connection refuses a second open statement.
//
// Threads: the fixtures and their log are shared by every connection made (export workers)
// and locked.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "tests/support/QStringPrint.h"

#include <QJsonArray>
#include <QStringList>

#include <memory>
#include <mutex>
#include <ostream>
#include <vector>


namespace testsupport {

/// A QString of UTF-8 text, for tables of cases.
inline QString S(const char *text)
{
    return QString::fromUtf8(text);
}

class TMSFixtures
{
public:
    /// Loads fixture files (paths relative to tests/metadata/mssql/fixtures unless absolute).
    explicit TMSFixtures(const QStringList &files);

    /// Every statement sent so far, in order ("OPEN <host>" for connects).
    QStringList Log() const;
    void ClearLog();
    /// The statements of the log that contain \a text.
    QStringList Sent(const QString &text) const;
    /// When set, Open fails with this message and SQLSTATE 08001.
    QString FailOpen;

    struct TAnswer
    {
        QStringList Match;
        std::vector<Meta::TMSRowsDataSet::TColumn> Columns;
        QJsonArray Rows;
        QString ErrorState, ErrorMessage;
        int Times = -1;   ///< -1: always
    };
    /// The answer for \a sql (its error counted), or null; logs the statement.
    const TAnswer *Find(const QString &sql);
    void Record(const QString &text);

private:
    mutable std::mutex m_lock;
    std::vector<TAnswer> m_answers;
    QStringList m_log;
};

/// Makes every SQL Server connection from now on one of \a fixtures (until the returned guard
/// is destroyed, which restores the ODBC connection).
class TMSFixtureScope
{
public:
    explicit TMSFixtureScope(const QStringList &files);
    ~TMSFixtureScope();
    TMSFixtures &Fixtures() const { return *m_fixtures; }

private:
    std::shared_ptr<TMSFixtures> m_fixtures;
};

/// Absolute path of a fixture file.
QString MSFixturePath(const QString &name);

/// Connects \a db (SQL Server login "sa" to database "shop" on "db1", no refresh on connect)
/// to the fixtures in scope; the result of Connect.
bool ConnectFixtureDatabase(Meta::TMSDatabase &db);

class TMSFixtureConnection : public Meta::TMSConnection
{
public:
    explicit TMSFixtureConnection(std::shared_ptr<TMSFixtures> fixtures);

    void Open(const Meta::TMSConnectionSettings &settings) override;
    void Close() override;
    bool Connected() const override { return m_connected; }
    std::unique_ptr<TDataSet> CreateDataSet(const QString &sql, int timeout,
                                            unsigned flags = 0) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return m_inTransaction; }

    Meta::TMSConnectionSettings Settings;   ///< as given to the last Open
    bool Busy = false;                      ///< a statement's rows are open

    TMSFixtures &Fixtures() const { return *m_fixtures; }
    void CheckOpen() const;

protected:
    qint64 DoExecute(const QString &sql, int timeout) override;

private:
    std::shared_ptr<TMSFixtures> m_fixtures;
    bool m_connected = false;
    bool m_inTransaction = false;
};

/// Cuts \a script at its "GO" lines and reads each batch with the SQL Server tokenizer: the
/// quoted strings and names that run past the end of their batch (none for a sound script).
QStringList UnclosedQuotedTokens(const QString &script);

} // namespace testsupport
