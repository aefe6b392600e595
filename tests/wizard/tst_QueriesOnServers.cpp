// Queries of the wizard on the servers of the test run: the column probe of a query keeps the
// query whole (ORDER BY, UNION, a WHERE in a sub-query, a trailing semicolon) on MariaDB and
// PostgreSQL as on SQLite, and SELECT ... INTO is refused by the query dialog's design view
// and by the dialect the wizard makes for the server, leaving no new table behind.

#include "connections/SourceDatabaseRegistry.h"
#include "core/engine/ExportClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/project/CryptFunx.h"
#include "core/project/ProjectClasses.h"
#include "core/project/QueryParams.h"
#include "core/system/CoreExceptions.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "tests/support/MySqlFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/ui/UiTestSupport.h"
#include "wizard/QueryBuilderF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/ZentrovaUtils.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct ServerCase
{
    const char *Label;
    const TestServer &(*Server)();
    int Kind;   ///< the server kind the source must report
};

/// The source database of \a server as the wizard opens it: MariaDB by its own connection
/// kind, PostgreSQL through an ODBC data source.
std::unique_ptr<TCoreDatabase> OpenServer(const ServerCase &c)
{
    const TestServer &server = c.Server();
    TDatabaseConnectionInfo info;
    info.Login = server.User;
    info.Password = EncodeStoredPassword(server.Password);
    if (c.Kind == ServerKind::MySQL) {
        info.SetConnectionKind(4);
        info.Host = QStringLiteral("127.0.0.1");
        info.Port = QString::number(server.Port);
        info.DBName = server.Database;
    } else {
        SetUpOdbcIni();
        const QString dsn = QStringLiteral("tw_wizard_pg");
        AddOdbcDataSource(dsn, server.DriverName,
                          {QStringLiteral("Servername=127.0.0.1"),
                           QStringLiteral("Port=%1").arg(server.Port),
                           QStringLiteral("Database=") + server.Database});
        info.SetConnectionKind(0);
        info.DBName = dsn;
    }
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    EXPECT_TRUE(db->Connect());
    return db;
}

class QueriesOnServers : public ::testing::TestWithParam<ServerCase>
{
};

bool HasTable(TCoreDatabase &db, const QString &name)
{
    db.Tables().RefreshList();
    for (int i = 0; i < db.Tables().Count(); ++i) {
        if (db.Tables().GetItem(i)->Name == name)
            return true;
    }
    return false;
}

} // namespace

TEST_P(QueriesOnServers, ProbeKeepsTheQueryWholeAndIntoIsRefused)
{
    const ServerCase &c = GetParam();
    TW_REQUIRE_SERVER(c.Server());
    std::unique_ptr<TCoreDatabase> db = OpenServer(c);
    ASSERT_TRUE(db->GetConnected());
    EXPECT_EQ(db->ServerKind(), c.Kind);
    for (const char *statement :
         {"drop table if exists tw_probe_x", "drop table if exists tw_probe_a",
          "drop table if exists tw_probe_b",
          "create table tw_probe_a (id int, name varchar(20), placed date)",
          "create table tw_probe_b (id int, title varchar(20))",
          "insert into tw_probe_a values (1, 'one', '2024-01-02'), (2, 'two', '2024-03-04')",
          "insert into tw_probe_b values (1, 'first')"})
        db->ExecuteQuery(QString::fromLatin1(statement), qfNoResultSet);

    struct Row
    {
        const char *Sql;
        QStringList Fields;
    };
    const Row rows[] = {
        {"select id, name from tw_probe_a order by placed desc", {"id", "name"}},
        {"select name from tw_probe_a union select title from tw_probe_b", {"name"}},
        {"select a.name, (select count(*) from tw_probe_b b where b.id = a.id) as n "
         "from tw_probe_a a",
         {"name", "n"}},
        {"select placed, count(*) as n from tw_probe_a group by placed having count(*) > 0;"
         " -- the statement ends here",
         {"placed", "n"}},
        {"select id from tw_probe_a where name = 'one'", {"id"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Sql);
        const QString sql = QString::fromUtf8(row.Sql);
        std::unique_ptr<TDataSet> dataset;
        try {
            dataset = OpenQueryFields(*db, sql);
        } catch (const Exception &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        QStringList names;
        for (int i = 0; i < dataset->FieldCount(); ++i)
            names << dataset->Field(i)->FieldName.toLower();
        EXPECT_EQ(names, row.Fields);
        EXPECT_TRUE(dataset->Eof());
        TCoreDatabase::ReleaseDataSet(dataset);
    }
    EXPECT_ANY_THROW(OpenQueryFields(*db, QStringLiteral("select nothing from tw_nowhere")));

    // The dialect of this server refuses INTO, in the design view as in the provider itself.
    std::unique_ptr<Qb::TztBaseSyntaxProvider> provider =
        ZtvHelper::CreateSyntaxProvider(db->ServerKind());
    ASSERT_NE(provider, nullptr);
    EXPECT_NE(provider->ClassName(), "TztSQL92SyntaxProvider");
    Qb::TztQueryBuilder qb;
    qb.SetWorkOffline(true);
    qb.SetSyntaxProvider(provider.get());
    EXPECT_THROW(qb.SetSQL(QStringLiteral("select id into tw_probe_x from tw_probe_a")),
                 Exception);

    TQueryParameters params;
    QString sql = QStringLiteral("select id into tw_probe_x from tw_probe_a");
    bool stayed = false;
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        qobject_cast<TfmQueryBuilder *>(dialog)->aDesignView->trigger();
    });
    responder.Click(mrOk);   // the parser's message
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        stayed = !builder->IsDesignView() && builder->SQLEditFrame->Text() == sql;
        SaveScreenshot(builder, QStringLiteral("wizard_query_into_refused_")
                                    + QString::fromLatin1(c.Label).toLower());
        ClickDialogButton(dialog, mrOk);
    });
    QString returned = sql;
    EXPECT_TRUE(ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), returned, &params));
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_TRUE(stayed);
    ASSERT_GE(responder.Seen().size(), 2);
    EXPECT_TRUE(responder.Seen()[1].contains(QStringLiteral("INTO"), Qt::CaseInsensitive))
        << responder.Seen()[1].toStdString();
    EXPECT_FALSE(HasTable(*db, QStringLiteral("tw_probe_x")));
    EXPECT_TRUE(HasTable(*db, QStringLiteral("tw_probe_a")));
}

INSTANTIATE_TEST_SUITE_P(Servers, QueriesOnServers,
                         ::testing::Values(ServerCase{"MariaDB", &MariaDbServer,
                                                      ServerKind::MySQL},
                                           ServerCase{"PostgreSQL", &PostgresServer,
                                                      ServerKind::PostgreSQL}),
                         [](const auto &info) { return std::string(info.param.Label); });
