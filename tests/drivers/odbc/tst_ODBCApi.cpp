#include "core/project/QueryParams.h"
#include "core/sql/SQLParameters.h"
#include "drivers/odbc/ODBCApi.h"
#include "drivers/odbc/ODBCDataSet.h"
#include "tests/support/TestOdbc.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

/// Connects to a test server (started on first use, after the test ini files exist); the
/// reason to skip when the server cannot run here.
std::string ConnectTo(const TestServer &(*startServer)(), TODBCConnection &c)
{
    SetUpOdbcIni();
    const TestServer &server = startServer();
    if (!server.Available)
        return server.SkipReason.toStdString();
    c.Connect(server.ConnectionString());
    return std::string();
}

TEST(ODBCConnectionString, ValuesAreBracedByTheRules)
{
    struct Case { const char *Value, *Expected; };
    const Case cases[] = {
        {"plain", "plain"},
        {"a;b}c", "{a;b}}c}"},
        {"x;DSN=other", "{x;DSN=other}"},
        {"{braced}", "{{braced}}}"},
        {"x}y", "{x}}y}"},
        // Blanks and '=' need no braces (drivers that read none could not take them).
        {"with blank", "with blank"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ODBCQuoteValue(QString::fromUtf8(c.Value)), QString::fromUtf8(c.Expected))
            << c.Value;

    // A value that tries to add attributes stays one value through a round trip.
    TODBCConnectionString s;
    s.Set("Driver", "SQLite3");
    s.Set("PWD", "a;b}c;UID=root");
    s.Set("Empty", "");
    const TODBCConnectionString back = TODBCConnectionString::Parse(s.ToString());
    ASSERT_EQ(back.Items().size(), 2u);
    EXPECT_EQ(back.Value("pwd"), "a;b}c;UID=root");
    EXPECT_FALSE(back.Has("UID"));
}

// Where a driver reads no braces, a value that needs them is refused before anything connects;
// a value it reads literally ('}' inside, blanks) goes unbraced; a DSN name is never braced.
TEST(ODBCConnectionString, FormFollowsWhatTheDriverReads)
{
    using K = TODBCDriverKind;
    struct Case { K Driver; const char *Name, *Value, *Expected; };   // null: refused
    const Case cases[] = {
        {K::SQLite, "Database", "/d ir/a b.db", "Database=/d ir/a b.db;"},
        {K::SQLite, "Database", "/x}y/z.db", "Database=/x}y/z.db;"},
        {K::SQLite, "Database", "/a;b.db", nullptr},
        {K::SQLite, "PWD", "{lead", nullptr},
        {K::PostgreSQL, "PWD", "pw;x}y", "PWD={pw;x}}y};"},
        {K::PostgreSQL, "Database", "x}y", "Database=x}y;"},
        {K::PostgreSQL, "Database", "a;b", nullptr},
        {K::PostgreSQL, "UID", "{u}", nullptr},
        {K::MariaDB, "Database", "a;b", "Database={a;b};"},
        {K::Other, "UID", "{u}", "UID={{u}}};"},
        {K::MariaDB, "DSN", "my dsn", "DSN=my dsn;"},
        {K::MariaDB, "DSN", "my;dsn", nullptr},
        {K::Other, "DSN", "{my dsn}", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
        TODBCConnectionString s;
        s.Set(QString::fromLatin1(c.Name), QString::fromUtf8(c.Value));
        if (c.Expected) {
            EXPECT_EQ(s.ToString(c.Driver), QString::fromUtf8(c.Expected));
            continue;
        }
        try {
            s.ToString(c.Driver);
            ADD_FAILURE() << "not refused";
        } catch (const EODBCError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Name))) << e.what();
            if (QLatin1String(c.Name) != QLatin1String("DSN")) {
                EXPECT_FALSE(e.Message().contains(QString::fromUtf8(c.Value))) << e.what();
            }
        }
    }
}

/// One row of a driver's known data, put where a name or path holds a blank.
struct TBlankTarget
{
    const char *Label;
    const TestServer *(*Server)();   ///< null: an SQLite file
};

QString ReadKnownRow(TODBCConnection &c)
{
    TODBCDataSet q(c);
    q.SetSQL("SELECT v FROM known");
    q.Open();
    return q.Eof() ? QString() : q.Field(0)->AsString();
}

void PutKnownRow(TODBCConnection &c, const QString &value)
{
    for (const QString &sql : {QStringLiteral("DROP TABLE IF EXISTS known"),
                               QStringLiteral("CREATE TABLE known (v VARCHAR(40))"),
                               "INSERT INTO known VALUES ('" + value + "')"}) {
        TODBCDataSet q(c);
        q.SetSQL(sql);
        q.ExecSQL();
    }
}

// A DSN name, a database path or name with a blank, and a password holding ';' each reach the
// intended data on every driver: a braced DSN sent SQLite to an empty in-memory database and
// psqlODBC to the local default server; a braced path could not be opened at all.
TEST(ODBCConnectionString, BlanksAndSeparatorsReachTheIntendedData)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    const TBlankTarget targets[] = {
        {"SQLite", nullptr},
        {"PostgreSQL", [] { return &PostgresServer(); }},
        {"MariaDB", [] { return &MariaDbServer(); }},
    };
    for (const TBlankTarget &t : targets) {
        SCOPED_TRACE(t.Label);
        const QString known = QStringLiteral("known %1 row").arg(QLatin1String(t.Label));
        const QString dsn = QStringLiteral("tw blank %1 dsn").arg(QLatin1String(t.Label));
        QString direct, login;
        if (!t.Server) {
            QDir().mkpath(dir.filePath("d ir"));
            const QString path = dir.filePath("d ir/a b.db");
            AddOdbcDataSource(dsn, "SQLite3", {"Database=" + path});
            direct = "Driver=SQLite3;Database=" + path;
            TODBCConnection setup;
            setup.Connect(direct);
            PutKnownRow(setup, known);
        } else {
            const TestServer *server = t.Server();
            if (!server->Available) {
                std::cout << "skipped " << t.Label << ": " << server->SkipReason.toStdString()
                          << "\n";
                continue;
            }
            // The data goes into a database whose name holds a blank.
            TODBCConnection admin;
            admin.Connect(server->ConnectionString());
            const bool pg = server == &PostgresServer();
            TODBCDataSet create(admin);
            create.SetSQL(pg ? "SELECT 1 FROM pg_database WHERE datname = 'tw blank'"
                             : "SHOW DATABASES LIKE 'tw blank'");
            create.Open();
            const bool exists = !create.Eof();
            create.Close();
            if (!exists) {
                create.SetSQL(pg ? "CREATE DATABASE \"tw blank\"" : "CREATE DATABASE `tw blank`");
                create.ExecSQL();
            }
            const QString host = pg ? "Servername" : "Server";
            AddOdbcDataSource(dsn, server->DriverName,
                              {host + "=127.0.0.1", "Port=" + QString::number(server->Port),
                               "Database=tw blank"});
            login = ";UID=" + server->User + ";PWD=" + ODBCQuoteValue(server->Password);
            direct = QStringLiteral("Driver=%1;Server=127.0.0.1;Port=%2;Database=tw blank")
                         .arg(server->DriverName).arg(server->Port) + login;
            TODBCConnection setup;
            setup.Connect(direct);
            PutKnownRow(setup, known);
        }
        for (const QString &text : {"DSN=" + dsn + login, direct}) {
            SCOPED_TRACE(text.toStdString());
            TODBCConnection c;
            c.LoginTimeout = 10;
            try {
                c.Connect(text);
                EXPECT_EQ(ReadKnownRow(c), known);
            } catch (const EDatabaseError &e) {
                ADD_FAILURE() << e.what();
            }
        }
    }

    // SQLite reads no braces: a password with ';' cannot reach it as written, so it is refused
    // instead of being cut into another attribute.
    TODBCConnection c;
    try {
        c.Connect("Driver=SQLite3;Database=" + dir.filePath("d ir/a b.db") + ";PWD={a;b}");
        ADD_FAILURE() << "connected";
    } catch (const EODBCError &e) {
        EXPECT_TRUE(e.Message().contains("PWD")) << e.what();
    }
    EXPECT_FALSE(c.Connected());
}

TEST(ODBCConnectionString, StreamingOptionsFollowTheDriverAlsoBehindADsn)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    AddOdbcDataSource("tw_sqlite_dsn", "SQLite3", {"Database=" + dir.filePath("dsn.db")});
    struct Case { QString Input; QString Option, Value; };
    const Case cases[] = {
        {"Driver=SQLite3;Database=x.db", "StepAPI", "1"},
        {"DSN=tw_sqlite_dsn", "StepAPI", "1"},
        {"Driver=PostgreSQL;Server=127.0.0.1", "UseDeclareFetch", "1"},
        {"Driver=PostgreSQL;Fetch=50", "Fetch", "50"},   // the caller's choice stays
        {"Driver=MariaDB", "CHARSET", "utf8mb4"},
    };
    for (const Case &c : cases) {
        TODBCConnectionString s = TODBCConnectionString::Parse(c.Input);
        AddODBCStreamingOptions(s);
        EXPECT_EQ(s.Value(c.Option), c.Value) << c.Input.toStdString();
    }

    // The data source is listed and connects by name.
    bool listed = false;
    for (const TODBCListEntry &e : ODBCDataSources())
        listed = listed || e.Name == "tw_sqlite_dsn";
    EXPECT_TRUE(listed);
    bool driverListed = false;
    for (const TODBCListEntry &e : ODBCDrivers())
        driverListed = driverListed || (e.Name == "SQLite3" && e.Description.contains("Driver="));
    EXPECT_TRUE(driverListed);
    TODBCConnection c;
    c.Connect(QStringLiteral("DSN=tw_sqlite_dsn"));
    EXPECT_EQ(c.DriverKind(), TODBCDriverKind::SQLite);
}

TEST(ODBCParameters, NamesAreFoundOutsideQuotesCommentsAndCasts)
{
    struct Case { const char *Sql, *Parsed, *Names; bool BackslashEscapes = false; };
    const Case cases[] = {
        {"SELECT * FROM t WHERE a = :a AND b = :b_2", "SELECT * FROM t WHERE a = ? AND b = ?",
         "a,b_2"},
        // MySQL-family strings: a backslash escapes the quote, so ":x" stays text.
        {"SELECT 'it\\'s :x', \"a\\\":y\" FROM t WHERE c = :c",
         "SELECT 'it\\'s :x', \"a\\\":y\" FROM t WHERE c = ?", "c", true},
        // Elsewhere a backslash is an ordinary character and the string ends at the quote.
        {"SELECT 'C:\\', :p", "SELECT 'C:\\', ?", "p"},
        {"SELECT ':x', \":y\", `:z` FROM t WHERE c = :c", "SELECT ':x', \":y\", `:z` FROM t "
         "WHERE c = ?", "c"},
        {"SELECT 'it''s :no' || :yes", "SELECT 'it''s :no' || ?", "yes"},
        {"SELECT x::int, :p::text", "SELECT x::int, ?::text", "p"},
        {"SELECT 1 -- :c\n, :d /* :e */", "SELECT 1 -- :c\n, ? /* :e */", "d"},
        {"SELECT a FROM t WHERE t = '12:30'", "SELECT a FROM t WHERE t = '12:30'", ""},
    };
    for (const Case &c : cases) {
        QStringList names;
        EXPECT_EQ(ParseSQLParameters(QString::fromUtf8(c.Sql), names, c.BackslashEscapes),
                  QString::fromUtf8(c.Parsed));
        EXPECT_EQ(names.join(u','), QString::fromUtf8(c.Names)) << c.Sql;
    }
}

// The export finds a query's parameters before it runs (to take their values from the project
// or the command line); they used to appear only once the data set had been opened.
TEST(ODBCParameters, AreFoundBeforeTheQueryRuns)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    TODBCConnection c;
    c.Connect("Driver=SQLite3;Database=" + dir.filePath("p.db"));
    TODBCDataSet q(c);
    q.SetQueryFlags(TODBCDataSet::qfForwardOnly | TODBCDataSet::qfParseParams);
    q.SetSQL("SELECT :a AS x, ':no' AS y, :B AS z, :a AS w");
    TQueryParameters found;
    GetDataSetParameters(&q, &found);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found.GetItem(0)->Name, "a");
    EXPECT_EQ(found.GetItem(1)->Name, "B");
    EXPECT_FALSE(q.Active());

    // Values set by name stay while the text keeps the parameter; a dropped one goes.
    q.SetParam("a", 7);
    q.SetParam("b", 8);
    q.SetSQL("SELECT :a AS x, :c AS y");
    ASSERT_EQ(q.Params().size(), 2u);
    EXPECT_EQ(q.FindParam("a")->Value, QVariant(7));
    EXPECT_EQ(q.FindParam("b"), nullptr);
    q.SetParam("c", "x");
    q.Open();
    EXPECT_EQ(q.Field(0)->AsLargeInt(), 7);
    EXPECT_EQ(q.Field(1)->AsString(), "x");
}

TEST(ODBCParameters, MissingValueIsNamed)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    TODBCConnection c;
    c.Connect("Driver=SQLite3;Database=" + dir.filePath("p.db"));
    TODBCDataSet q(c);
    q.ParseParameters = true;
    q.SetSQL("SELECT :missing AS v");
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const EDataSetError &e) {
        EXPECT_TRUE(e.Message().contains("missing")) << e.Message().toStdString();
    }
}

/// Connection failures give EDatabaseError with the driver's own text; nothing hangs.
TEST(ODBCConnection, FailuresCarryTheDriversDiagnostics)
{
    SetUpOdbcIni();
    struct Case { const char *Name; std::function<const TestServer *()> Server; QString Kind;
                  QString Expected; };
    const Case cases[] = {
        {"missing driver", nullptr, "driver", "Can't open lib 'NoSuchDriver'"},
        {"MariaDB wrong password", [] { return &MariaDbServer(); }, "password",
         "Access denied"},
        {"MariaDB unreachable port", [] { return &MariaDbServer(); }, "port", "connect"},
        {"PostgreSQL wrong password", [] { return &PostgresServer(); }, "password",
         "password authentication failed"},
        {"PostgreSQL unreachable port", [] { return &PostgresServer(); }, "port",
         "onnection refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QString connStr = "Driver=NoSuchDriver;Database=x";
        if (c.Server) {
            const TestServer *s = c.Server();
            if (!s->Available) {
                std::cout << "skipped " << c.Name << ": " << s->SkipReason.toStdString() << "\n";
                continue;
            }
            TestServer t = *s;
            if (c.Kind == "password")
                t.Password += "wrong";
            else
                t.Port = 1;   // nothing listens on 127.0.0.1:1
            connStr = t.ConnectionString();
        }
        TODBCConnection conn;
        conn.LoginTimeout = 5;
        try {
            conn.Connect(connStr);
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(c.Expected)) << e.Message().toStdString();
            EXPECT_FALSE(e.SqlState().isEmpty());
            EXPECT_FALSE(e.Message().contains("wrong")) << "the password leaked";
        }
        EXPECT_FALSE(conn.Connected());
    }
}

TEST(ODBCStatement, CatalogFunctionsReadAsText)
{
    SetUpOdbcIni();
    QTemporaryDir dir;
    TODBCConnection c;
    c.Connect("Driver=SQLite3;Database=" + dir.filePath("cat.db"));
    TODBCDataSet ddl(c);
    ddl.SetSQL("CREATE TABLE \"we ird\" (id integer PRIMARY KEY, name varchar(30) NOT NULL)");
    ddl.ExecSQL();

    TODBCStatement st(c);
    st.Tables(QString(), QString(), "%", "TABLE");
    const int nameCol = st.ColumnIndex("TABLE_NAME");
    ASSERT_GT(nameCol, 0);
    QStringList tables;
    QString text;
    while (st.Fetch())
        if (st.GetText(nameCol, text))
            tables << text;
    st.Close();
    EXPECT_TRUE(tables.contains("we ird")) << tables.join(',').toStdString();

    st.Columns(QString(), QString(), "we ird");
    QStringList columns;
    qint64 nullable = -1;
    while (st.Fetch()) {
        st.GetText(st.ColumnIndex("COLUMN_NAME"), text);
        columns << text;
        if (text == "name")
            st.GetInt(st.ColumnIndex("NULLABLE"), nullable);
    }
    st.Close();
    EXPECT_EQ(columns, QStringList({"id", "name"}));
    EXPECT_EQ(nullable, 0);

    QString dbms;
    EXPECT_TRUE(c.TryGetInfoText(17 /* SQL_DBMS_NAME */, dbms));
    EXPECT_EQ(dbms, "SQLite");
}

TEST(ODBCDataSet, MariaDbUnsignedBigintAndLongTextStayWhole)
{
    TODBCConnection c;
    if (const std::string why = ConnectTo(MariaDbServer, c); !why.empty())
        TW_SKIP_MISSING(why);
    TODBCDataSet q(c);
    q.SetSQL("SELECT CAST(18446744073709551615 AS UNSIGNED) AS u, REPEAT('\xc3\x98', 70000) AS l");
    q.Open();
    EXPECT_EQ(q.Field(0)->DataType, ftFMTBcd);
    EXPECT_EQ(q.Field(0)->AsString(), "18446744073709551615");
    EXPECT_EQ(BcdToPlainText(q.Field(0)->AsBCD()), "18446744073709551615");
    EXPECT_EQ(q.Field(1)->AsString(), QString(70000, QChar(0xD8)));
}

TEST(ODBCDataSet, MariaDbBackslashEscapedQuoteDoesNotHideAParameter)
{
    TODBCConnection c;
    if (const std::string why = ConnectTo(MariaDbServer, c); !why.empty())
        TW_SKIP_MISSING(why);
    TODBCDataSet q(c);
    q.ParseParameters = true;
    q.SetSQL("SELECT 'it\\'s :x' AS a, :p AS b");
    q.SetParam("p", 5);
    q.Open();
    EXPECT_EQ(q.Field(0)->AsString(), "it's :x");
    EXPECT_EQ(q.Field(1)->AsLargeInt(), 5);
}

TEST(ODBCDataSet, PostgresBooleansAreBooleans)
{
    TODBCConnection c;
    if (const std::string why = ConnectTo(PostgresServer, c); !why.empty())
        TW_SKIP_MISSING(why);
    TODBCDataSet q(c);
    q.SetSQL("SELECT true AS t, false AS f, CAST(NULL AS boolean) AS n");
    q.Open();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q.Field(i)->DataType, ftBoolean) << i;
    EXPECT_TRUE(q.Field(0)->AsBoolean());
    EXPECT_FALSE(q.Field(1)->AsBoolean());
    EXPECT_TRUE(q.Field(2)->IsNull());
}

TEST(ODBCDataSet, PostgresUnboundedVarcharIsNotCut)
{
    TODBCConnection c;
    if (const std::string why = ConnectTo(PostgresServer, c); !why.empty())
        TW_SKIP_MISSING(why);
    TODBCDataSet q(c);
    q.SetSQL("SELECT repeat('x', 5000)::varchar AS v, repeat('y', 9000)::text AS t");
    q.Open();
    EXPECT_EQ(q.Field(0)->AsString(), QString(5000, u'x'));
    EXPECT_EQ(q.Field(1)->AsString(), QString(9000, u'y'));
}

// Data source names may be longer than the 32 characters of the old ODBC limit; a cut name
// is no name: the driver behind it (and so its streaming options) would not be found.
TEST(ODBCDataSourceList, LongNamesAreListedWhole)
{
    SetUpOdbcIni();
    const QString name = QStringLiteral("tw_a_data_source_name_longer_than_thirty_two");
    AddOdbcDataSource(name, QStringLiteral("SQLite3"), {QStringLiteral("Database=/nowhere.db")});
    bool listed = false;
    for (const TODBCListEntry &e : ODBCDataSources())
        listed = listed || e.Name == name;
    EXPECT_TRUE(listed);
    EXPECT_EQ(ODBCDataSourceDriver(name), QStringLiteral("SQLite3"));
    TODBCConnectionString attributes = TODBCConnectionString::Parse("DSN=" + name);
    AddODBCStreamingOptions(attributes);
    EXPECT_EQ(attributes.Value(QStringLiteral("StepAPI")), QStringLiteral("1"));
}

// Export workers list the drivers and data sources at once (the Access kind looks for its
// driver on each worker): every listing is whole, whatever the others do meanwhile.
TEST(ODBCDataSourceList, ListingsOnManyThreadsAtOnceAreWhole)
{
    SetUpOdbcIni();
    AddOdbcDataSource(QStringLiteral("tw listing dsn"), QStringLiteral("SQLite3"),
                      {QStringLiteral("Database=/nowhere.db")});
    auto names = [](const std::vector<TODBCListEntry> &list) {
        QStringList n;
        for (const TODBCListEntry &e : list)
            n << e.Name;
        return n;
    };
    const QStringList drivers = names(ODBCDrivers());
    const QStringList sources = names(ODBCDataSources());
    ASSERT_GE(drivers.size(), 2);
    ASSERT_FALSE(sources.isEmpty());
    std::atomic<int> cut{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i)
                if (names(ODBCDrivers()) != drivers || names(ODBCDataSources()) != sources)
                    ++cut;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(cut.load(), 0);
}

} // namespace
