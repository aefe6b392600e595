// Change scripts run by the script runner, split at "GO" lines, over a real ODBC connection
// (SQLite through its ODBC driver, the runner's SQL Server check switched off): commit after
// Yes, rollback on an error and on No, a transaction the script did not start, and the
// message that names the failing statement and the ones already run.

#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"
#include "metadata/ado/ZADOBatchSql.h"
#include "metadata/MetaTextFunx.h"
#include "metadata/mssql/MSSQLHelpers.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;

namespace {

// Each test gets its own object, hence a new database file with an empty cargo table. The members
// are destroyed in reverse order: the runner, which points at the connection, goes first, and the
// directory goes last, after the connection that has a file open in it.
class ChangeScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before Connect(), which names its driver through the ODBC configuration.
        testsupport::SetUpOdbcIni();
        m_connection.Connect(S("Driver=SQLite3;Database=") + m_dir.filePath(S("s.db")));
        Run(S("CREATE TABLE cargo (n int)"));
        m_runner.SetConnection(&m_connection);
        m_runner.ServerCheck = [](TODBCConnection &) { return true; };
    }
    // Goes past the runner but uses the same connection, so the statement joins a transaction that
    // is open there.
    void Run(const QString &sql)
    {
        TODBCDataSet ds(m_connection);
        ds.SetSQL(sql);
        ds.ExecSQL();
    }
    // Gives the rows as "1,2" in sorted order; an empty string means that no row was kept.
    QString Rows()
    {
        TODBCDataSet ds(m_connection);
        ds.SetSQL(S("SELECT n FROM cargo ORDER BY n"));
        ds.Open();
        QStringList rows;
        for (; !ds.Eof(); ds.Next())
            rows << ds.Field(0)->AsString();
        ds.Close();
        return rows.join(u',');
    }

    QTemporaryDir m_dir;
    TODBCConnection m_connection;
    TZADOBatchSql m_runner;
};

// One batch ends in CR LF and the other in LF alone, so both line ends must be recognised round
// GO. The trailing comment belongs to the first statement and has to survive the split.
const char *const Script =
    "INSERT INTO cargo VALUES (1) -- from dbo.Cargo\r\nGO\r\n"
    "INSERT INTO cargo VALUES (2)\nGO\n";

} // namespace

TEST_F(ChangeScriptTest, TransactionCommitsOnlyAfterYes)
{
    // Answer 1 confirms, 0 declines, and -1 passes an empty handler, which must count as a
    // refusal.
    const struct { const char *Name; int Answer; const char *Error; const char *Rows; } cases[] = {
        {"yes", 1, "<no exception>", "1,2"},
        {"no", 0, "The transaction was rolled back: its commit was not confirmed.", ""},
        {"no handler", -1, "The transaction was rolled back: its commit was not confirmed.", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The "yes" case commits its rows, which would otherwise show up in the cases after it.
        Run(S("DELETE FROM cargo"));
        QString asked;
        TMSConfirmHandler confirm;
        if (c.Answer >= 0)
            confirm = [&](const QString &text) {
                asked = text;
                return c.Answer == 1;
            };
        EXPECT_EQ(testsupport::MessageOf(
                      [&] { ExecuteChangeScript(m_runner, S(Script), S(""), true, confirm); }),
                  S(c.Error));
        EXPECT_EQ(Rows(), S(c.Rows));
        if (c.Answer >= 0) {
            EXPECT_EQ(asked, S("Commit transaction?\r\n\r\n") + S(Script));
        }
        // The runner has to hand the connection back in autocommit mode after a commit and after a
        // rollback.
        EXPECT_TRUE(m_connection.AutoCommit());
    }
}

TEST_F(ChangeScriptTest, AnErrorRollsBackTheWholeScript)
{
    // The first two inserts succeed before the third fails, so an empty table at the end proves
    // that finished work was undone.
    const QString script = S(Script) + S("INSERT INTO nosuch VALUES (3)\r\nGO");
    bool asked = false;
    const QString error = testsupport::MessageOf([&] {
        ExecuteChangeScript(m_runner, script, S(""), true, [&](const QString &) {
            asked = true;
            return true;
        });
    });
    EXPECT_TRUE(error.contains(S("nosuch"))) << error.toStdString();
    // The handler would have said yes; the error must end the run before the question is put.
    EXPECT_FALSE(asked);
    EXPECT_EQ(Rows(), S(""));
}

TEST_F(ChangeScriptTest, ATransactionItDidNotStartIsNeitherCommittedNorUsed)
{
    // Opens a transaction outside the runner, with row 7 pending in it.
    m_connection.SetAutoCommit(false);
    Run(S("INSERT INTO cargo VALUES (7)"));
    // The runner must refuse in both modes: with a transaction of its own and statement by
    // statement.
    for (const bool inTransaction : {true, false}) {
        const QString error = testsupport::MessageOf([&] {
            ExecuteChangeScript(m_runner, S(Script), S(""), inTransaction,
                                [](const QString &) { return true; });
        });
        EXPECT_TRUE(error.startsWith(S("A transaction is open on the connection")))
            << inTransaction;
    }
    EXPECT_FALSE(m_connection.AutoCommit());
    // Passing false rolls back. Had the runner committed anything, row 7 would still be there and
    // Rows() would give "7".
    m_connection.EndTransaction(false);
    m_connection.SetAutoCommit(true);
    EXPECT_EQ(Rows(), S(""));
}

TEST_F(ChangeScriptTest, StatementModeNamesTheFailingStatementAndWhatRan)
{
    // The failing statement is third of four, so there is something before it to report and
    // something after it that must not run.
    const QString script = S(Script) + S("INSERT INTO nosuch VALUES (3)\r\nGO\r\n"
                                         "INSERT INTO cargo VALUES (4)\r\nGO");
    const QString error = testsupport::MessageOf(
        [&] { ExecuteChangeScript(m_runner, script, S(""), false, nullptr); });
    EXPECT_TRUE(error.startsWith(S("INSERT INTO nosuch VALUES (3)\r\n\r\n")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(
        S("\r\n\r\nThe following SQL statements have been executed and cannot be canceled:"
          "\r\n\r\nINSERT INTO cargo VALUES (1) -- from dbo.Cargo\r\n\r\n"
          "INSERT INTO cargo VALUES (2)")))
        << error.toStdString();
    // Rows 1 and 2 stay because no transaction covers them; the absence of 4 shows that the run
    // stopped at the error.
    EXPECT_EQ(Rows(), S("1,2"));
    // Nothing to do for an empty script.
    EXPECT_EQ(testsupport::MessageOf(
                  [&] { ExecuteChangeScript(m_runner, S(" \r\n"), S(""), true, nullptr); }),
              S("<no exception>"));
}
