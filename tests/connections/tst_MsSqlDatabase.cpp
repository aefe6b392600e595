// The SQL Server source (connection kind 3). The export road runs on the fixture connection
// (no server runs here): the engine exports two tables and a view to CSV, read back by
// Python's csv module. The FreeTDS driver itself is run against loopback ports where nothing
// answers, for its errors and time-outs, in-process and through the console program.

#include "connections/msmeta.h"
#include "connections/NetServerList.h"
#include "connections/SourceDatabaseRegistry.h"
#include "core/engine/ExportClasses.h"
#include "core/project/ProjectClasses.h"
#include "core/writers/CSVDataWriter.h"
#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLTables.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// Builds the connection object the fixture tests share, without connecting it. WinAuth has to be
// switched off because a new TMsSqlDatabase starts with it on. The password holds ; and }, two
// characters with a meaning in ODBC connection strings, so a test can check that it arrives
// unaltered.
std::unique_ptr<TMsSqlDatabase> NewDatabase()
{
    auto db = std::make_unique<TMsSqlDatabase>();
    db->Host = S("db1");
    db->SetName(S("shop"));
    db->WinAuth = false;
    db->Login = S("sa");
    db->Password = S("a;b}c");
    return db;
}

/// A loopback port that accepts connections (the kernel completes them) and never answers.
class TSilentListener
{
public:
    // Leaves sin_port at 0, so the kernel picks a free port, and reads the choice back with
    // getsockname. Nothing ever calls accept: the backlog of 8 is enough for a client's TCP
    // connect to succeed and its first request to go unanswered.
    TSilentListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_fd, 8);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~TSilentListener() { close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

/// The SQL Server Browser of 127.0.0.1 (UDP 1434) as a test needs it: answers every instance
/// query with \a answer, or (empty) never answers.
class TBrowserStandIn
{
public:
    // Binds the fixed port, then starts the thread that answers. The thread is started in the
    // body, once every member is initialised, because it reads m_answer, m_fd and m_stop. A failed
    // bind does not throw, so the caller must check Bound() before relying on the answers.
    explicit TBrowserStandIn(const QByteArray &answer) : m_answer(answer)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(1434);
        m_bound = bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        m_thread = std::thread([this] {
            char buffer[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            for (;;) {
                // Blocks until a datagram arrives or the destructor shuts the socket down. The
                // content of the query is not looked at, so each query gets the same reply, sent
                // to the address it came from.
                const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0,
                                           reinterpret_cast<sockaddr *>(&from), &len);
                if (n <= 0 || m_stop)
                    return;
                if (!m_answer.isEmpty())
                    sendto(m_fd, m_answer.constData(), size_t(m_answer.size()), 0,
                           reinterpret_cast<sockaddr *>(&from), len);
            }
        });
    }
    ~TBrowserStandIn()
    {
        // The order matters: the flag is set first so that the thread finds it when shutdown wakes
        // it from recvfrom, and the descriptor is closed only after the join, so the thread can't
        // read from a number the system has handed out again.
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }
    bool Bound() const { return m_bound; }

private:
    QByteArray m_answer;
    int m_fd = -1;
    bool m_bound = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST(MsSqlDatabase, RegistryMakesTheKindFromTheProjectsSettings)
{
    TDatabaseConnectionInfo info;
    info.ConnectionType = S("SQLServer");
    info.DBName = S("shop");
    info.Host = S("db1\\SQLEXPRESS");
    info.Port = S("1433");
    // UseSpecAuth is the project's side of WinAuth: set here, it must come out as WinAuth being
    // true below.
    info.UseSpecAuth = true;
    info.Login = S("CORP\\anna");
    info.SetPlainPassword(S("p;w"));
    info.ConnectTimeout = 4;
    info.CommandTimeout = 9;
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    // The cast gives null for any other connection class, so the assertion also proves which kind
    // the registry chose before the pointer is used.
    auto *ms = qobject_cast<TMsSqlDatabase *>(db.get());
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->ServerKind(), ServerKind::SqlServer);
    EXPECT_EQ(ms->Host, S("db1\\SQLEXPRESS"));
    EXPECT_EQ(ms->Port, S("1433"));
    EXPECT_TRUE(ms->WinAuth);
    EXPECT_EQ(ms->GetName(), S("shop"));
    EXPECT_EQ(ms->Password, S("p;w"));
    EXPECT_EQ(ms->ConnectionTimeout, 4);
    EXPECT_EQ(ms->CommandTimeout, 9);
    EXPECT_TRUE(TMsSqlDatabase().WinAuth);   // on unless switched off
    // Asked with a null string, the server list gives back empty text.
    EXPECT_EQ(GetNetServerNames(QString()), S(""));
}

TEST(MsSqlDatabase, MapsEveryColumnType)
{
    // Pairs of server type code and expected field type. The last two are the edge cases: a code
    // 128 above msftInt must still map to sqlftInteger, and 99, which has no mapping, must give
    // sqlftUnknown instead of some neighbouring type.
    const struct { int Type; TSQLFieldType Core; } cases[] = {
        {Meta::msftBigInt, sqlftBigint}, {Meta::msftMoney, sqlftCurrency},
        {Meta::msftSmallMoney, sqlftCurrency}, {Meta::msftSmallDatetime, sqlftDatetime},
        {Meta::msftDate, sqlftDate}, {Meta::msftNText, sqlftWLongvarchar},
        {Meta::msftImage, sqlftBinary}, {Meta::msftVarBinary, sqlftVarbinary},
        {Meta::msUniqueIdentifier, sqlftGUID}, {Meta::msftXML, sqlftXml},
        {Meta::msftUserDefined, sqlftUDT}, {Meta::msftInt + 128, sqlftInteger},
        {99, sqlftUnknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapMSFieldType(c.Type), c.Core) << c.Type;
}

TEST(MsSqlDatabase, ListsLoadsColumnsAndLeavesIndexesEmpty)
{
    // The scope comes before the database so that Connect finds the fixture, and it is destroyed
    // after it, since locals go in reverse order.
    TMSFixtureScope scope({S("catalog2005.json")});
    auto db = NewDatabase();
    ASSERT_TRUE(db->Connect());
    EXPECT_EQ(db->GetServerVersion(), 9);
    // The cast is unchecked and holds only while the fixture scope is in place. Settings shows
    // what the connection was given: the password as plain text, with no quoting added for its ;
    // and }.
    const auto &settings =
        static_cast<testsupport::TMSFixtureConnection &>(db->Database().Connection()).Settings;
    EXPECT_EQ(settings.Password, S("a;b}c"));
    EXPECT_EQ(settings.Database, S("shop"));
    db->Tables().EnsureListLoaded();
    db->Views().EnsureListLoaded();
    ASSERT_EQ(db->Tables().Count(), 4);
    // Orders exists in two schemas, sales here and dbo below, so a lookup that ignored the schema
    // could return the wrong table. Find takes the name first and the schema second;
    // FindByQualifiedName takes both in one string.
    EXPECT_NE(db->Tables().Find(S("Orders"), S("sales")), nullptr);
    EXPECT_NE(db->Views().FindByQualifiedName(S("sales.Report")), nullptr);

    TCoreTable *orders = db->Tables().FindByQualifiedName(S("dbo.Orders"));
    ASSERT_NE(orders, nullptr);
    orders->Fields().Refresh();
    ASSERT_EQ(orders->Fields().Count(), 5);
    const TCoreField *total = orders->Fields().Find(S("total"));
    EXPECT_EQ(total->FieldType, sqlftDecimal);
    // For a decimal, Size holds the total number of digits and Precision those after the point, so
    // this column is what T-SQL writes as decimal(12, 2).
    EXPECT_EQ(total->Size, 12);
    EXPECT_EQ(total->Precision, 2);
    EXPECT_EQ(total->DefaultValue, S("(0)"));
    EXPECT_TRUE(orders->Fields().Find(S("id"))->AutoIncrement);
    // Both lists are refreshed before counting, so the zeros are the result of a load and not of
    // lists nobody has filled yet.
    orders->Indexes().Refresh();
    orders->ForeignKeys().Refresh();
    EXPECT_EQ(orders->Indexes().Count(), 0);
    EXPECT_EQ(orders->ForeignKeys().Count(), 0);

    QStringList names = db->GetDatabaseNames();
    EXPECT_EQ(names, (QStringList{S("master"), S("shop")}));

    scope.Fixtures().ClearLog();
    // A closing bracket inside a bracketed name must be doubled, or the name would end early: a]b
    // becomes [a]]b].
    db->SetName(S("a]b"));
    db->CreateDatabase();
    EXPECT_EQ(scope.Fixtures().Log().last(), S("CREATE DATABASE [a]]b]"));
}

TEST(MsSqlDatabase, EngineExportsTablesAndAViewToCsv)
{
    TMSFixtureScope scope({S("data.json"), S("catalog2005.json")});
    QTemporaryDir out;
    TProjectInfo project;
    project.DatabaseConnection()->ConnectionType = S("SQLServer");
    project.ExportType = S("CSV");
    project.RecreateExportOptions();
    auto *csv = static_cast<TCSVWriterProperties *>(project.ExportOptions());
    csv->TextProp()->SetWriteCaptions(true);
    // With an empty NullValue a NULL is written as an empty field, which the Python check sees as
    // ''.
    csv->DataFormats()->NullValue.clear();
    project.ExportDir = out.path();
    // Two worker threads make the engine open connections of its own, which the check on the OPEN
    // entries at the end of this test counts.
    project.PerformanceOptions()->UseMultipleThreads = true;
    project.PerformanceOptions()->ThreadCount = 2;
    const struct { TExportObjectType Type; const char *Name; const char *File; } objects[] = {
        {eotTable, "dbo.Customers", "customers.csv"},
        {eotTable, "dbo.Orders", "orders.csv"},
        {eotView, "sales.Report", "report.csv"},
    };
    for (const auto &o : objects) {
        TExportedObjectInfo *object = project.ExportTables()->Add();
        object->ObjType = o.Type;
        object->TableName = S(o.Name);
        object->FileName = S(o.File);
    }
    // Item 1 is dbo.Orders, the second object added above, so this index depends on the order of
    // that table. Only this object gets an explicit field list, and its expected file has exactly
    // these four columns; the other two leave the choice of columns to the engine.
    for (const char *f : {"id", "customer_id", "total", "status"}) {
        TExportFieldItem *item = project.ExportTables()->GetItem(1)->Fields()->Add();
        item->FieldName = S(f);
        item->Exported = true;
    }
    auto db = NewDatabase();
    ASSERT_TRUE(db->Connect());
    // Declared after the project and the database it points to, so it is destroyed before them.
    TExportEngine engine;
    engine.Database = db.get();
    engine.Start(&project);
    ASSERT_TRUE(engine.WaitFor(60000));
    EXPECT_EQ(engine.ObjectsCompleted(), 3) << scope.Fixtures().Log().join('\n').toStdString();

    // The script prints only the files that differ, so success is exit code 0 with no output; a
    // missing file raises an exception and gives a non-zero code. Opening with newline='' keeps
    // the line break inside the quoted note as \r\n. Totals are compared as numbers, because the
    // count of trailing zeros doesn't matter: 12.50 becomes 12.5, and 0.00 goes through 0.0 and 0.
    // to 0.
    const testsupport::ProcessResult r = testsupport::RunPython(
        S(R"py(
import csv, os, sys
want = {
    'customers.csv': [['id', 'name', 'note'], ['1', 'Zoë Åström', 'first\r\nline, "quoted"'],
                      ['2', "O'Brien", '']],
    'orders.csv': [['id', 'customer_id', 'total', 'status'], ['3000000000', '1', '12.5', 'new'],
                   ['3000000001', '2', '0', '']],
    'report.csv': [['region', 'n'], ['EU  ', '3'], ['ÜS', '1']],
}
for name, rows in want.items():
    with open(os.path.join(sys.argv[1], name), newline='', encoding='utf-8') as f:
        got = list(csv.reader(f))
    if name == 'orders.csv':
        got = [got[0]] + [[r[0], r[1], str(float(r[2])).rstrip('0').rstrip('.') or '0', r[3]]
                          for r in got[1:]]
    if got != rows:
        print(name, got)
)py"),
        {out.path()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, QByteArray()) << r.Out.toStdString();

    // Every name bracketed; each worker's copy read its object's columns itself.
    const QStringList selects = scope.Fixtures().Sent(S("select "));
    EXPECT_TRUE(selects.contains(S("select [id], [name], [note] from [dbo].[Customers]")))
        << selects.join('\n').toStdString();
    EXPECT_TRUE(selects.contains(S("select [region], [n] from [sales].[Report]")));
    // The column query for Customers must be sent exactly once: a second one would mean that the
    // columns were read again for the same object.
    EXPECT_EQ(scope.Fixtures().Sent(S("WHERE tb.name = N'Customers' AND u.name = N'dbo'")).size(),
              1);
    EXPECT_GE(scope.Fixtures().Sent(S("OPEN db1/shop")).size(), 2);   // the workers' own
}

TEST(MsSqlDatabase, FreeTdsFailsFastOnAClosedPortAndTimesOutOnASilentOne)
{
    testsupport::SetUpOdbcIni();
    // Without the driver the test is skipped on a developer's machine but fails under CI, where a
    // silent skip would hide that nothing was tested.
    if (testsupport::FindOdbcDriver(S("libtdsodbc.so")).isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << "the FreeTDS ODBC driver is missing under CI";
        GTEST_SKIP() << "the FreeTDS ODBC driver is not installed (tdsodbc)";
    }
    TSilentListener silent;
    // The bounds tell the two failures apart. The closed port has a time-out of 20 s but must fail
    // within 10 s, so the refusal itself has to end the wait. The silent port has a time-out of 2
    // s and must take at least 1.5 s, which shows that the driver really waited, with room for
    // timer inaccuracy.
    const struct { const char *Name; int Port; int Timeout; qint64 MinMs, MaxMs; } cases[] = {
        {"closed", testsupport::FreeLoopbackPort(), 20, 0, 10000},
        {"silent", silent.Port(), 2, 1500, 15000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TMsSqlDatabase db;
        db.Host = S("127.0.0.1");
        db.Port = QString::number(c.Port);
        db.WinAuth = false;
        db.Login = S("sa");
        db.Password = S("secret;pw");
        db.ConnectionTimeout = c.Timeout;
        QElapsedTimer timer;
        timer.start();
        QString error;
        try {
            db.Connect();
            // Reached only if Connect returns normally; the text fails the check on the start of
            // the message, so an unexpected success is reported too.
            error = S("<connected>");
        } catch (const EDatabaseError &e) {
            error = e.Message();
            EXPECT_FALSE(e.SqlState().isEmpty());
        }
        const qint64 ms = timer.elapsed();
        // The message has the server name on its first line and the driver's own text, starting
        // with a bracket, on the next.
        EXPECT_TRUE(error.startsWith(S("Cannot connect to SQL Server '127.0.0.1'\n[")))
            << error.toStdString();
        // The password must not leak into the message. Its first half is enough to look for, even
        // if the text were cut at the semicolon.
        EXPECT_FALSE(error.contains(S("secret")));
        EXPECT_GE(ms, c.MinMs);
        EXPECT_LE(ms, c.MaxMs);
    }
}

TEST(MsSqlDatabase, ANamedInstanceIsLookedUpWithinTheLoginTimeOut)
{
    testsupport::SetUpOdbcIni();
    if (testsupport::FindOdbcDriver(S("libtdsodbc.so")).isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << "the FreeTDS ODBC driver is missing under CI";
        GTEST_SKIP() << "the FreeTDS ODBC driver is not installed (tdsodbc)";
    }
    const int closed = testsupport::FreeLoopbackPort();
    // The text of a Browser reply, naming a TCP port where nothing listens. The lookup then
    // succeeds and the connection after it fails, which is the first case below.
    const QByteArray answer =
        "ServerName;LOCAL;InstanceName;INST;IsClustered;No;Version;15.0.2000.5;tcp;"
        + QByteArray::number(closed) + ";;";
    // A reply is the byte 5, the length of the text in two bytes with the low one first, then the
    // text. With a five-digit port the text is 81 bytes long, so the length bytes are 0x51 and
    // 0x00. Only the first case expects driver text after the name; the other two must fail in the
    // lookup, each with its own message.
    const struct
    {
        const char *Name;
        QByteArray Answer;   ///< of the Browser; empty: it never answers; "-": none runs
        const char *Error;   ///< the start of the error
    } cases[] = {
        {"the port it names is closed",
         QByteArray("\x05") + char(answer.size() & 0xFF) + char(answer.size() >> 8) + answer,
         "Cannot connect to SQL Server '127.0.0.1\\inst'\n["},
        {"a Browser that never answers", QByteArray(),
         "Cannot connect to SQL Server '127.0.0.1\\inst': the SQL Server Browser did not "
         "answer within 2 s"},
        {"no Browser", "-",
         "Cannot connect to SQL Server '127.0.0.1\\inst': the SQL Server Browser cannot be "
         "reached"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Lives for one round of the loop, so its destructor frees UDP port 1434 before the next
        // case binds it, and before the last case, which needs nobody there.
        std::unique_ptr<TBrowserStandIn> browser;
        if (c.Answer != "-") {
            browser = std::make_unique<TBrowserStandIn>(c.Answer);
            ASSERT_TRUE(browser->Bound()) << "UDP port 1434 of 127.0.0.1 is taken";
        }
        TMsSqlDatabase db;
        // The Port is left unset, so the port has to come from the lookup. The instance is written
        // in lower case while the reply says INST.
        db.Host = S("127.0.0.1\\inst");
        db.WinAuth = false;
        db.Login = S("sa");
        // This value also appears in the expected text of the second case, "within 2 s"; change
        // both together.
        db.ConnectionTimeout = 2;
        QElapsedTimer timer;
        timer.start();
        const QString error = testsupport::MessageOf<EDatabaseError>([&] { db.Connect(); });
        EXPECT_TRUE(error.startsWith(QLatin1String(c.Error))) << error.toStdString();
        // The driver's own lookup waited 16 s whatever the time-out said.
        EXPECT_LE(timer.elapsed(), 8000);
    }
}

namespace {

/// Runs the console program on a project that exports one table of a SQL Server on
/// 127.0.0.1:\a port, with the ODBC driver list of \a odbcSysIni; returns its exit code and
/// its output.
std::pair<int, QString> RunConsoleProgram(const QTemporaryDir &dir, const QString &odbcSysIni,
                                          int port, int connectTimeout)
{
    TProjectInfo project;
    project.DatabaseConnection()->ConnectionType = S("SQLServer");
    project.DatabaseConnection()->DBName = S("shop");
    project.DatabaseConnection()->Host = S("127.0.0.1");
    // Port 0 means that the project keeps its default Port setting.
    if (port)
        project.DatabaseConnection()->Port = QString::number(port);
    project.DatabaseConnection()->Login = S("sa");
    project.DatabaseConnection()->ConnectTimeout = connectTimeout;
    project.ExportType = S("CSV");
    project.RecreateExportOptions();
    project.ExportDir = dir.path();
    TExportedObjectInfo *object = project.ExportTables()->Add();
    object->ObjType = eotTable;
    object->TableName = S("dbo.t");
    object->FileName = S("t.csv");
    const QString file = dir.filePath(S("project.xml"));
    project.SaveToFile(file);

    QProcess capp;
    // Starts from a copy of the current environment, so the program keeps things such as its
    // library paths, and overrides just the two variables by which unixODBC finds its driver list.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("ODBCSYSINI"), odbcSysIni);
    env.insert(S("ODBCINSTINI"), S("odbcinst.ini"));
    capp.setProcessEnvironment(env);
    capp.start(S(TARNWICK_BINARY_DIR "/runners/tarnwick_capp"), {file});
    // The exit code -1 matches no expected result, so a run that doesn't finish fails the caller's
    // check. The QProcess destructor then kills a program that is still running.
    if (!capp.waitForFinished(60000))
        return {-1, S("<still running after a minute>")};
    // Only standard output is returned, so the callers' checks require the error to be printed
    // there and not on standard error.
    return {capp.exitCode(), QString::fromUtf8(capp.readAllStandardOutput())};
}

} // namespace

TEST(MsSqlDatabase, ConsoleProgramNamesAMissingDriver)
{
    QTemporaryDir dir;
    QFile ini(dir.filePath(S("odbcinst.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The list has no driver section, so the driver can't be found through it even on a machine
    // where it is installed. That makes this test independent of the installation, and it needs no
    // skip.
    ini.write("[ODBC]\nTrace=No\n");
    ini.close();
    // One directory serves as both the project folder and the ODBC configuration folder. Port and
    // time-out are 0 because the run is expected to end before any connection is tried.
    const auto [exitCode, output] = RunConsoleProgram(dir, dir.path(), 0, 0);
    EXPECT_EQ(exitCode, 1) << output.toStdString();
    EXPECT_TRUE(output.contains(S("The FreeTDS ODBC driver (package tdsodbc) is not installed.")))
        << output.toStdString();
}

TEST(MsSqlDatabase, ConsoleProgramEndsWithTheConnectErrorOnDeadPorts)
{
    // The returned directory is handed to the child process, so the program sees the same driver
    // list that the check below searches.
    const QString odbcSysIni = testsupport::SetUpOdbcIni();
    if (testsupport::FindOdbcDriver(S("libtdsodbc.so")).isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << "the FreeTDS ODBC driver is missing under CI";
        GTEST_SKIP() << "the FreeTDS ODBC driver is not installed (tdsodbc)";
    }
    TSilentListener silent;
    const struct { const char *Name; int Port; qint64 MaxMs; } cases[] = {
        {"closed", testsupport::FreeLoopbackPort(), 20000},
        {"silent", silent.Port(), 25000},   // the project's 2 s login time-out ends the wait
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new directory for each case, so a file left by an earlier run can't affect the check
        // for t.csv.
        QTemporaryDir dir;
        QElapsedTimer timer;
        timer.start();
        const auto [exitCode, output] = RunConsoleProgram(dir, odbcSysIni, c.Port, 2);
        // The time covers the whole run of the program, its start included, so the limits are far
        // wider than the 2 s login time-out.
        EXPECT_LE(timer.elapsed(), c.MaxMs);
        EXPECT_EQ(exitCode, 1) << output.toStdString();
        EXPECT_TRUE(output.contains(S("Cannot connect to SQL Server '127.0.0.1'")))
            << output.toStdString();
        // A failed connection must not leave an output file behind, not even an empty one.
        EXPECT_FALSE(QFile::exists(dir.filePath(S("t.csv"))));
    }
}
