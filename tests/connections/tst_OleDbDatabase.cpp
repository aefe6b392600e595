// OLE DB connection strings: read into pairs and handed to the kind that reads the source here.

#include "connections/AccessMeta.h"
#include "connections/msmeta.h"
#include "connections/OleDbMeta.h"
#include "connections/orameta.h"
#include "connections/SourceDatabases.h"
#include "core/project/ProjectClasses.h"
#include "drivers/odbc/ODBCApi.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(OleDbConnectionString, PairsFollowTheQuotingRules)
{
    // Each case lists the expected pairs in order. Blanks around unquoted keys and values are
    // dropped, while the spelling of a key is kept. In a key, "==" stands for one "=", so
    // "Key==Name=1" gives the key "Key=Name". For a repeated key the last value counts, and a
    // piece without "=", such as "stray", is ignored.
    const struct { const char *Text; std::vector<std::pair<const char *, const char *>> Pairs; }
        cases[] = {
            {"Provider=MSDASQL.1;Data Source=demo", {{"Provider", "MSDASQL.1"},
                                                     {"Data Source", "demo"}}},
            {"  provider = SQLOLEDB ; user id = sa ;", {{"provider", "SQLOLEDB"},
                                                       {"user id", "sa"}}},
            // A password with ';' and '"' in double quotes, one with '\'' in single quotes.
            {"Password=\"p;w\"\"x\";User ID='o''neil'", {{"Password", "p;w\"x"},
                                                         {"User ID", "o'neil"}}},
            // Nested properties keep their own pairs whole.
            {"Provider=MSDASQL;Extended Properties=\"DSN=a b;UID=u;PWD={x;y}\"",
             {{"Provider", "MSDASQL"}, {"Extended Properties", "DSN=a b;UID=u;PWD={x;y}"}}},
            {"Key==Name=1", {{"Key=Name", "1"}}},
            {"A=1;A=2", {{"A", "2"}}},
            {";;stray;B= x ", {{"B", "x"}}},
            {"", {}},
        };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        const TODBCConnectionString pairs = ParseOleDbConnectionString(QString::fromUtf8(c.Text));
        // An ASSERT, because the loop below uses the positions of c.Pairs to index the parsed
        // items and would read past their end if there were fewer.
        ASSERT_EQ(pairs.Items().size(), c.Pairs.size());
        for (size_t i = 0; i < c.Pairs.size(); ++i) {
            EXPECT_EQ(pairs.Items()[i].first, QString::fromUtf8(c.Pairs[i].first));
            EXPECT_EQ(pairs.Items()[i].second, QString::fromUtf8(c.Pairs[i].second));
        }
    }
    // The quoted value goes wrong in two ways: the first is never closed, the second has an x
    // between the closing quote and the semicolon.
    for (const char *bad : {"Password=\"secret;x", "Password=\"secret\"x;A=1"}) {
        const QString message =
            MessageOf<EDatabaseError>([&] { ParseOleDbConnectionString(QString::fromUtf8(bad)); });
        EXPECT_EQ(message, QStringLiteral("The OLE DB connection string cannot be read: the quoted "
                                          "value of 'Password' does not end where it should"));
        // The message may name the key, but no part of the value, since that would put a password
        // into logs.
        EXPECT_FALSE(message.contains(QStringLiteral("secret")));
    }
}

TEST(OleDbConnectionString, EachProviderReachesItsKind)
{
    // SQL Server providers
    for (const char *provider : {"SQLOLEDB.1", "SQLNCLI11", "MSOLEDBSQL"}) {
        SCOPED_TRACE(provider);
        auto db = CreateOleDbDatabase(
            QStringLiteral("Provider=%1;Data Source=db.example\\SALES,1444;Initial Catalog=shop;"
                           "User ID=sa;Password=\"s;e\"\"c\"")
                .arg(QLatin1String(provider)),
            QString(), QString());
        // The cast gives null when the provider was sent to another kind of database. The pointer
        // is borrowed, and db keeps the ownership.
        auto *ms = dynamic_cast<TMsSqlDatabase *>(db.get());
        ASSERT_NE(ms, nullptr);
        // The data source is split at the comma: "db.example\SALES,1444" gives the host with its
        // instance name and the port 1444.
        EXPECT_EQ(ms->Host, QStringLiteral("db.example\\SALES"));
        EXPECT_EQ(ms->Port, QStringLiteral("1444"));
        EXPECT_EQ(ms->GetName(), QStringLiteral("shop"));
        EXPECT_FALSE(ms->WinAuth);
        EXPECT_EQ(ms->Login, QStringLiteral("sa"));
        EXPECT_EQ(ms->Password, QStringLiteral("s;e\"c"));
    }
    auto integrated = CreateOleDbDatabase(
        QStringLiteral("Provider=SQLNCLI;Server=tcp:host;Integrated Security=SSPI"), {}, {});
    // Server is accepted in place of Data Source, the "tcp:" in front of the host is removed, and
    // without a comma the port stays empty. Integrated Security=SSPI switches WinAuth on.
    auto *ms = dynamic_cast<TMsSqlDatabase *>(integrated.get());
    ASSERT_NE(ms, nullptr);
    EXPECT_TRUE(ms->WinAuth);
    EXPECT_EQ(ms->Host, QStringLiteral("host"));
    EXPECT_TRUE(ms->Port.isEmpty());

    // Oracle providers; the project's login wins over the string's.
    auto ora = CreateOleDbDatabase(
        QStringLiteral("Provider=OraOLEDB.Oracle;Data Source=ORCL;User ID=scott;Password=tiger"),
        QStringLiteral("hr"), QString());
    auto *oracle = dynamic_cast<TOraSqlDatabase *>(ora.get());
    ASSERT_NE(oracle, nullptr);
    EXPECT_EQ(oracle->GetName(), QStringLiteral("ORCL"));
    // Login and password fall back separately: the project gives the login hr, which wins over
    // scott, but an empty password, so tiger from the string is used.
    EXPECT_EQ(oracle->Login, QStringLiteral("hr"));
    EXPECT_EQ(oracle->Password, QStringLiteral("tiger"));
    EXPECT_FALSE(oracle->OSAuthentication);
    auto osAuth = CreateOleDbDatabase(QStringLiteral("Provider=MSDAORA;Data Source=X;User ID=/"),
                                      {}, {});
    // A user id of "/" asks Oracle to log in with the account of the operating system. The cast to
    // a reference throws std::bad_cast if the database is of another kind.
    EXPECT_TRUE(dynamic_cast<TOraSqlDatabase &>(*osAuth).OSAuthentication);

    // Jet and ACE
    for (const char *provider : {"Microsoft.Jet.OLEDB.4.0", "Microsoft.ACE.OLEDB.12.0"}) {
        // The path contains a semicolon, so it comes through whole only because it is quoted.
        // Connect Timeout arrives as the number 7.
        auto access = CreateOleDbDatabase(
            QStringLiteral("Provider=%1;Data Source=\"/data/my; file.mdb\";Connect Timeout=7")
                .arg(QLatin1String(provider)),
            {}, {});
        auto *a = dynamic_cast<TAccessDatabase *>(access.get());
        ASSERT_NE(a, nullptr) << provider;
        EXPECT_EQ(a->GetName(), QStringLiteral("/data/my; file.mdb"));
        EXPECT_EQ(a->ConnectionTimeout, 7);
    }

    // The ODBC provider, also when no provider is named.
    for (const char *text : {"Provider=MSDASQL.1;Data Source=demo", "Data Source=demo"}) {
        auto odbc = CreateOleDbDatabase(QString::fromUtf8(text), {}, {});
        EXPECT_NE(dynamic_cast<TOleDbDatabase *>(odbc.get()), nullptr) << text;
    }

    // Providers without a driver here.
    for (const char *provider : {"MSOLAP", "Microsoft.Exchange.OLEDB", "IBOLE"})
        EXPECT_EQ(MessageOf<EDatabaseError>([&] {
                      // The string carries a password, and the message is compared as a whole, so
                      // nothing from the string but the provider's name can appear in it.
                      CreateOleDbDatabase(QStringLiteral("Provider=%1;Password=secret")
                                              .arg(QLatin1String(provider)),
                                          {}, {});
                  }),
                  QStringLiteral("The OLE DB provider '%1' has no driver on this platform.")
                      .arg(QLatin1String(provider)));
}

/// Exposes the ODBC attributes the ODBC provider's source connects with.
class TOleDbProbe : public TOleDbDatabase
{
public:
    QString Attributes() const { return ConnectionAttributes().ToString(); }
};

TEST(OleDbConnectionString, OdbcProviderBuildsItsOdbcAttributes)
{
    TOleDbProbe db;
    // The extended properties come first and keep their names. Initial Catalog becomes DATABASE,
    // User ID becomes UID and Password becomes PWD, in braces because its value holds a semicolon.
    // Mode has no counterpart in the result.
    db.SetName(QStringLiteral("Provider=MSDASQL;Extended Properties=\"DSN=shop;Trace=No\";"
                              "User ID=u;Password=\"p;w\";Initial Catalog=c;Mode=Read"));
    // The string's login when the project gives none (a frame leaves it empty).
    EXPECT_EQ(db.Attributes(), QStringLiteral("DSN=shop;Trace=No;DATABASE=c;UID=u;PWD={p;w};"));
    db.Login = QStringLiteral("other");
    db.Password = QStringLiteral("x");
    EXPECT_EQ(db.Attributes(), QStringLiteral("DSN=shop;Trace=No;DATABASE=c;UID=other;PWD=x;"));
    // The login and password set above stay on the object, which is why UID=other and PWD=x appear
    // again. Without extended properties, Driver and Database are passed on under their own names.
    db.SetName(QStringLiteral("Provider=MSDASQL;Driver=SQLite3;Database=/tmp/a.db"));
    EXPECT_EQ(db.Attributes(),
              QStringLiteral("Driver=SQLite3;Database=/tmp/a.db;UID=other;PWD=x;"));
    db.SetName(QStringLiteral("Provider=MSDASQL"));
    // A login and a password are still set here, but they do not say where to connect, so building
    // the attributes throws.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { db.Attributes(); }),
              QStringLiteral("The OLE DB connection string names no ODBC data source or driver"));
}

// The SQLite source is made once for the whole suite and is shared by its tests. Export writes a
// project file and runs the command-line program on it, so the tests judge a separate process by
// its exit code, its output and the CSV file it leaves.
class OleDbExport : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_db = s_dir->filePath(QStringLiteral("shop.db"));
        // The rows test what is hard to export: a semicolon and quotes inside a text, nulls, a
        // letter outside ASCII and a negative number.
        exporttest::MakeSqliteSource(
            QStringLiteral("TwOleDbShop"), s_db,
            QStringLiteral("CREATE TABLE items (id INTEGER, name VARCHAR(40), price "
                           "DECIMAL(8,2));"
                           "INSERT INTO items VALUES (1, 'a;b \"c\"', 1.5), (2, NULL, NULL),"
                           " (3, 'Zoë', -2.25);"));
        RegisterAllSourceDatabases();
    }
    static void TearDownTestSuite()
    {
        // The directory is held by a raw pointer because it has to outlive the single tests.
        // Deleting it removes the directory together with the database file inside it.
        delete s_dir;
        s_dir = nullptr;
    }

    /// Runs a CSV project of the table over \a type / \a name; returns the exit code and fills
    /// the output.
    int Export(const QString &type, const QString &name, const QString &dir, QString &output)
    {
        QDir().mkpath(dir);
        auto project = exporttest::NewCsvProject(name, dir);
        project->DatabaseConnection()->ConnectionType = type;
        // A recognizable password, so that the failure test can search the output of the program
        // for it.
        project->DatabaseConnection()->SetPlainPassword(QStringLiteral("pw-not-shown"));
        exporttest::AddObject(project.get(), eotTable, QStringLiteral("items"),
                              QStringLiteral("items.csv"));
        const QString file = dir + QStringLiteral("/project.xml");
        project->SaveToFile(file);
        const ProcessResult r =
            testsupport::Run(QStringLiteral(TARNWICK_BINARY_DIR "/runners/tarnwick_capp"), {file});
        output = QString::fromUtf8(r.Out);
        return r.ExitCode;
    }

    static QTemporaryDir *s_dir;
    static QString s_db;
};

QTemporaryDir *OleDbExport::s_dir = nullptr;
QString OleDbExport::s_db;

TEST_F(OleDbExport, OdbcProviderExportsWhatTheOdbcKindExports)
{
    QTemporaryDir out;
    QString log;
    // The plain ODBC export supplies the file that the OLE DB runs are measured against, so the
    // test stops if it fails.
    ASSERT_EQ(Export(QStringLiteral("ODBC"), QStringLiteral("TwOleDbShop"),
                     out.filePath(QStringLiteral("odbc")), log),
              0)
        << log.toStdString();
    const QByteArray want = FileContents(out.filePath(QStringLiteral("odbc/items.csv")));
    // Makes sure that the reference holds real data. If both files were empty, the comparison
    // below would succeed without having shown anything.
    EXPECT_TRUE(want.contains("a;b")) << want.constData();
    // The same database is reached in two ways: through the named data source, and through the
    // driver with the path of the file and no data source at all.
    const QString forms[] = {
        QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;Data Source=TwOleDbShop"),
        QStringLiteral("Provider=MSDASQL;Extended Properties=\"Driver=SQLite3;Database=%1\"")
            .arg(s_db),
    };
    int n = 0;
    for (const QString &form : forms) {
        SCOPED_TRACE(form.toStdString());
        // A directory per run keeps the items.csv of an earlier run from being taken for the
        // result of this one.
        const QString dir = out.filePath(QStringLiteral("oledb%1").arg(++n));
        EXPECT_EQ(Export(QStringLiteral("OleDB"), form, dir, log), 0) << log.toStdString();
        EXPECT_EQ(FileContents(dir + QStringLiteral("/items.csv")), want);
    }
}

TEST_F(OleDbExport, FailuresEndTheRunWithTheirMessageAndNoPassword)
{
    // The SQL Server case alone needs this driver, but the check stands before the loop, so
    // without the driver the whole test is skipped.
    if (FindOdbcDriver(QStringLiteral("libtdsodbc.so")).isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << "the FreeTDS ODBC driver is missing under CI";
        GTEST_SKIP() << "the FreeTDS ODBC driver is not installed (tdsodbc)";
    }
    // Must be unset before the program is started, as the Oracle case expects that no driver is
    // found.
    qunsetenv("TARNWICK_ORACLE_ODBC_DRIVER");
    QTemporaryDir out;
    const struct { QString Text; QString Message; } cases[] = {
        // A SQL Server provider reaches FreeTDS, which finds nothing on a closed port.
        {QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=shop;"
                        "User ID=sa;Password=\"pw;not-shown\"")
             .arg(FreeLoopbackPort()),
         QStringLiteral("Cannot connect to SQL Server '127.0.0.1'")},
        {QStringLiteral("Provider=MSOLAP.8;Data Source=cube;Password=pw-not-shown"),
         QStringLiteral("The OLE DB provider 'MSOLAP.8' has no driver on this platform.")},
        // A provider whose kind has no driver installed here.
        {QStringLiteral("Provider=OraOLEDB.Oracle;Data Source=ORCL;Password=pw-not-shown"),
         QStringLiteral("No Oracle ODBC driver is installed")},
        {QStringLiteral("Provider=SQLOLEDB;Password=\"pw-not-shown"),
         QStringLiteral("The OLE DB connection string cannot be read")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        QString log;
        EXPECT_EQ(Export(QStringLiteral("OleDB"), c.Text,
                         out.filePath(QStringLiteral("run%1").arg(++n)), log),
                  1)
            << log.toStdString();
        EXPECT_TRUE(log.contains(c.Message)) << log.toStdString();
        // Looks for the part after the semicolon, because "not-shown" occurs in both
        // "pw-not-shown" and "pw;not-shown". A password that was cut at the semicolon and leaked
        // in part is thus found as well.
        EXPECT_FALSE(log.contains(QStringLiteral("not-shown"))) << log.toStdString();
    }
}

} // namespace
