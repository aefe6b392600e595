// Queries of the wizard on the servers of the test run: the column probe of a query keeps the
// query whole (ORDER BY, UNION, a WHERE in a sub-query, a trailing semicolon) on MariaDB and
// PostgreSQL as on SQLite; SELECT ... INTO is refused by the query dialog's design view and
// by the dialect the wizard makes for the server, leaving no new table behind; parameter
// values typed in the user's locale run the same in the console program.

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
#include "tests/support/ExportProjects.h"
#include "tests/support/MySqlFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/InputParamsFm.h"
#include "wizard/QueryBuilderF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/QueryParametersDialogF.h"
#include "wizard/WorkConnection.h"
#include "wizard/ZentrovaUtils.h"
#include "wizard/DataFilterBuilderF.h"
#include "wizard/ExportProgressFm.h"
#include "wizard/model/ExportProgressModel.h"
#include "wizard/ExportedFieldsFm.h"
#include "wizard/PropertyGrid.h"
#include "wizard/SimpleDataFm.h"
#include "connections/ui/BaseConnectFm.h"
#include "core/ui/WaitThreadF.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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

namespace {

void RunStatements(TCoreDatabase &db, std::initializer_list<const char *> statements)
{
    for (const char *statement : statements)
        db.ExecuteQuery(QString::fromLatin1(statement), qfNoResultSet);
}

/// Two small tables for the union and the slow statements.
void MakeUnionTables(TCoreDatabase &db)
{
    RunStatements(db, {"drop table if exists tw_union_a", "drop table if exists tw_union_b",
             "create table tw_union_a (id int, name varchar(20))",
             "create table tw_union_b (id int, title varchar(20))",
             "insert into tw_union_a values (1, 'one'), (2, 'two')",
             "insert into tw_union_b values (1, 'first'), (3, 'third')"});
}

QStringList GridRows(QAbstractItemModel *model)
{
    QStringList rows;
    for (int r = 0; model && r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

/// Runs \a action, which must wait on the server; once its wait window shows, a posted event
/// is timed and then Stop pressed. Answers how long the posted event waited (ms; -1 when
/// the wait window never showed) and whether Stop was pressed.
struct TStopped
{
    qint64 EventWaitMs = -1;
    bool Stopped = false;
};
TStopped StopWhenWaiting(const std::function<void()> &action)
{
    TStopped result;
    QElapsedTimer posted;
    bool eventPosted = false;
    QObject receiver;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfmWaitThread *wait = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *w = qobject_cast<TfmWaitThread *>(window); w && w->isVisible())
                wait = w;
        }
        if (!wait)
            return;
        if (!eventPosted) {
            eventPosted = true;
            posted.start();
            QMetaObject::invokeMethod(
                &receiver, [&] { result.EventWaitMs = posted.elapsed(); },
                Qt::QueuedConnection);
            return;
        }
        if (result.EventWaitMs >= 0 && !result.Stopped) {
            result.Stopped = true;
            QTest::mouseClick(wait->bStop(), Qt::LeftButton);
        }
    });
    poll.start();
    action();
    poll.stop();
    return result;
}

} // namespace

// On the server's own dialect, the query dialog's design view knows the server (its version:
// "Add Derived Table" is offered) and a union and a derived table added there run.
TEST_P(QueriesOnServers, UnionAndDerivedTableAddedInTheDesignViewRun)
{
    const ServerCase &c = GetParam();
    TW_REQUIRE_SERVER(c.Server());
    std::unique_ptr<TCoreDatabase> db = OpenServer(c);
    ASSERT_TRUE(db->GetConnected());
    MakeUnionTables(*db);
    db->Tables().RefreshList();
    TQueryParameters params;
    QString sql;
    int version = -1;
    bool derivedOffered = false, unionOffered = false;
    int sources = 0, members = 0;
    QStringList rows;
    TModalResponder responder;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        ASSERT_TRUE(builder->IsDesignView());
        Qb::TztQueryBuilder *qb = builder->ztQueryBuilder;
        if (auto *mysql = dynamic_cast<Qb::TztMYSQLSyntaxProvider *>(qb->SyntaxProvider()))
            version = mysql->ServerVersionNumber();
        builder->SetQueryText(QStringLiteral("select tw_union_a.id from tw_union_a"));
        Qb::TztUnionSubQuery *member = qb->Query()->GetUnionSubQuery(0);
        Qb::TztPopupMenu *menu = member->GetWorkAreaPopupMenu(nullptr);
        Qb::TztMenuItem *derived = menu->Find(QStringLiteral("ztAddSubQuery"));
        derivedOffered = derived && derived->Enabled;
        if (derivedOffered && derived->Trigger()) {
            std::vector<Qb::TztDatasource *> list;
            member->RootGroup()->CollectDatasources(list);
            sources = int(list.size());
        }
        menu = member->GetWorkAreaPopupMenu(nullptr);
        Qb::TztMenuItem *newUnion = menu->Find(QStringLiteral("ztQBNewUnionSubQuery"));
        unionOffered = newUnion && newUnion->Enabled;
        if (unionOffered && newUnion->Trigger())
            members = qb->Query()->UnionSubQueryCount();
        // The drawn shape with its parts filled, as the builder reads it back.
        builder->SetQueryText(QStringLiteral(
            "select a.id, a.name from tw_union_a a union "
            "select d.id, d.title from (select tw_union_b.id, tw_union_b.title "
            "from tw_union_b) d"));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        SaveScreenshot(builder, QStringLiteral("wizard_query_union_derived_")
                                    + QString::fromLatin1(c.Label).toLower());
        builder->aExecute->trigger();
        rows = GridRows(builder->DataFrame->grMain->model());
        ClickDialogButton(dialog, mrOk);
    });
    ASSERT_TRUE(ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), sql, &params));
    EXPECT_EQ(responder.Pending(), 0);
    if (c.Kind == ServerKind::MySQL)
        EXPECT_GT(version, 100000);
    EXPECT_TRUE(derivedOffered);
    EXPECT_EQ(sources, 2);
    EXPECT_TRUE(unionOffered);
    EXPECT_EQ(members, 2);
    EXPECT_TRUE(sql.contains(QStringLiteral("Union"), Qt::CaseInsensitive)) << sql.toStdString();
    EXPECT_EQ(rows, QStringList({"1|first", "1|one", "2|two", "3|third"}));
}

// A join along a foreign key shows the relation's marks the right way round, whichever table
// the join names first: "1" at the key table (the one referenced), "∞" at the table that holds
// the foreign key, as the server's catalog tells them.
TEST_P(QueriesOnServers, ForeignKeyLinksShowOneAtTheKeyAndManyAtTheForeignKey)
{
    const ServerCase &c = GetParam();
    TW_REQUIRE_SERVER(c.Server());
    std::unique_ptr<TCoreDatabase> db = OpenServer(c);
    ASSERT_TRUE(db->GetConnected());
    RunStatements(*db, {"drop table if exists tw_rel_orders",
                        "drop table if exists tw_rel_customers",
                        "create table tw_rel_customers (customer_id int primary key, "
                        "name varchar(20))",
                        "create table tw_rel_orders (order_id int primary key, customer_id int, "
                        "foreign key (customer_id) references tw_rel_customers (customer_id))"});
    db->Tables().RefreshList();
    const char *const joins[] = {
        "select * from tw_rel_orders o inner join tw_rel_customers c "
        "on o.customer_id = c.customer_id",
        "select * from tw_rel_customers c inner join tw_rel_orders o "
        "on c.customer_id = o.customer_id",
    };
    // The mark at the key table's end and at the foreign key's end of each join.
    QStringList marks;
    TModalResponder responder;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        ASSERT_TRUE(builder->IsDesignView());
        for (const char *join : joins) {
            builder->SetQueryText(QString::fromLatin1(join));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            Qb::TztUnionSubQuery *member = builder->ztQueryBuilder->Query()->GetUnionSubQuery(0);
            ASSERT_EQ(member->RootGroup()->LinkCount(), 1) << join;
            const Qb::TztLink *link = member->RootGroup()->GetLink(0);
            const bool keyFirst = link->FirstDatasource()->GetAlias() == QLatin1String("c");
            marks << QStringLiteral("key %1, foreign key %2")
                         .arg(keyFirst ? link->FirstMark : link->SecondMark)
                         .arg(keyFirst ? link->SecondMark : link->FirstMark);
            SaveScreenshot(builder,
                           QStringLiteral("wizard_query_foreign_key_link_%1_%2")
                               .arg(QString::fromLatin1(c.Label).toLower())
                               .arg(keyFirst ? "key_first" : "foreign_key_first"));
        }
        ClickDialogButton(dialog, mrCancel);
    });
    QString sql;
    TQueryParameters params;
    ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), sql, &params);
    EXPECT_EQ(responder.Pending(), 0);
    // 1 one, 2 many.
    EXPECT_EQ(marks, QStringList({"key 1, foreign key 2", "key 1, foreign key 2"}));
    RunStatements(*db, {"drop table tw_rel_orders", "drop table tw_rel_customers"});
}

// A statement the server is slow with (a sleep, a lock) in the Data View, the field list of a
// query and Check Filter: the window goes on answering, Stop gives it back at once, and the
// page stays as it was, without a message.
TEST_P(QueriesOnServers, SlowStatementsKeepTheWindowAnsweringAndStopEndsThem)
{
    const ServerCase &c = GetParam();
    TW_REQUIRE_SERVER(c.Server());
    std::unique_ptr<TCoreDatabase> db = OpenServer(c);
    ASSERT_TRUE(db->GetConnected());
    MakeUnionTables(*db);
    db->Tables().RefreshList();
    const bool mysql = c.Kind == ServerKind::MySQL;
    // A second session holds the table the field probe reads: the probe waits for its lock.
    std::unique_ptr<TCoreDatabase> locker = OpenServer(c);
    auto lock = [&] {
        if (mysql) {
            RunStatements(*locker, {"lock tables tw_union_b write"});
        } else {
            locker->StartTransaction();
            RunStatements(*locker, {"lock table tw_union_b in access exclusive mode"});
        }
    };
    auto unlock = [&] {
        if (mysql)
            RunStatements(*locker, {"unlock tables"});
        else
            locker->Rollback();
    };
    const QString sleep = mysql ? QStringLiteral("sleep(1) = 0")
                                : QStringLiteral("(select true from pg_sleep(1))");

    // A message nobody expects is answered and kept, to fail the test below.
    QStringList messages;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && !modal->inherits("TfmWaitThread")) {
            messages << DialogMessage(modal);
            ClickDialogButton(modal, mrOk);
        }
    });
    answer.start();

    // The Data View: the rows shown stay.
    TSimpleDataFrame frame;
    frame.resize(500, 300);
    frame.SetDatabase(db.get());
    ASSERT_TRUE(frame.Open(QStringLiteral("select id, name from tw_union_a"), nullptr));
    const QStringList shown = GridRows(frame.grMain->model());
    ASSERT_EQ(shown.size(), 2);
    bool aborted = false;
    TStopped stopped = StopWhenWaiting([&] {
        try {
            frame.Open(QStringLiteral("select id from tw_union_a where ") + sleep
                           + QStringLiteral(" and ") + sleep,
                       nullptr);
        } catch (const EAbort &) {
            aborted = true;
        }
    });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_TRUE(aborted);
    EXPECT_GE(stopped.EventWaitMs, 0);
    EXPECT_LE(stopped.EventWaitMs, 100);
    EXPECT_EQ(GridRows(frame.grMain->model()), shown);

    // The field list of a query (fixed-width text): the first query's fields stay.
    TExportObjectList objects;
    for (auto [name, text] : {std::pair{"quick", "select id, name from tw_union_a"},
                              std::pair{"locked", "select id, title from tw_union_b"}}) {
        TExportedObjectInfo *query = objects.Add();
        query->ObjType = eotQuery;
        query->TableName = QString::fromLatin1(name);
        query->QuerySQL = QStringList{QString::fromLatin1(text)};
    }
    TExportedFieldsFrame fields;
    fields.resize(700, 400);
    fields.Database = db.get();
    fields.SetExportType(etText);
    fields.LoadObjects(&objects);
    auto node = [&](const char *text) {
        for (QTreeWidgetItemIterator it(fields.tlExportedObjects); *it; ++it) {
            if ((*it)->text(0) == QLatin1String(text))
                return *it;
        }
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    ASSERT_TRUE(node("quick") && node("locked"));
    fields.tlExportedObjects->setCurrentItem(node("quick"));
    EXPECT_EQ(objects.GetItem(0)->Fields()->Count(), 2);
    auto gridText = [&] {
        QStringList texts;
        QStandardItemModel *model = fields.vgTableProps->Model();
        for (int i = 0; i < model->rowCount(); ++i) {
            texts << model->item(i)->text();
            for (int k = 0; k < model->item(i)->rowCount(); ++k)
                texts << QStringLiteral("  ") + model->item(i)->child(k)->text();
        }
        return texts;
    };
    const QStringList grid = gridText();
    lock();
    stopped = StopWhenWaiting([&] { fields.tlExportedObjects->setCurrentItem(node("locked")); });
    unlock();
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_GE(stopped.EventWaitMs, 0);
    EXPECT_LE(stopped.EventWaitMs, 100);
    EXPECT_EQ(gridText(), grid);
    EXPECT_EQ(objects.GetItem(1)->Fields()->Count(), 0);
    SaveScreenshot(&fields, QStringLiteral("wizard_fields_after_stop"));

    // Check Filter: the count stops, no result and no error shown.
    ICoreFieldsOwner *table = nullptr;
    for (int i = 0; i < db->Tables().Count(); ++i) {
        if (db->Tables().GetItem(i)->Name == QLatin1String("tw_union_a"))
            table = dynamic_cast<ICoreFieldsOwner *>(db->Tables().GetItem(i));
    }
    ASSERT_NE(table, nullptr);
    TfmDataFilterBuilder filter;
    filter.Prepare(db.get(), table, sleep);
    stopped = StopWhenWaiting([&] { filter.aCheckFilter->trigger(); });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_GE(stopped.EventWaitMs, 0);
    EXPECT_LE(stopped.EventWaitMs, 100);

    EXPECT_EQ(messages, QStringList());
    // The workers stopped here end once the server answers them.
    EXPECT_TRUE(WaitFor([] { return TBaseConnectFrame::RunningDatabaseJobs() == 0; }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Servers, QueriesOnServers,
                         ::testing::Values(ServerCase{"MariaDB", &MariaDbServer,
                                                      ServerKind::MySQL},
                                           ServerCase{"PostgreSQL", &PostgresServer,
                                                      ServerKind::PostgreSQL}),
                         [](const auto &info) { return std::string(info.param.Label); });

namespace {

/// Sessions other than the monitor's own that run a statement holding \a marker.
int SessionsRunning(TCoreDatabase &monitor, const QString &marker)
{
    TDataSet *rows = monitor.ExecuteQuery(
        QStringLiteral("select count(*) from information_schema.processlist "
                       "where id <> connection_id() and command <> 'Sleep' and info like '%%1%'")
            .arg(marker),
        TQueryFlags());
    const int count = int(rows->Field(0)->AsLargeInt());
    rows->Close();
    return count;
}

/// Runs \a action and presses Stop (\a stop: true when it could) once, as soon as the server
/// runs the statement marked \a marker; answers whether the server ran nothing marked within
/// a second of Stop.
bool IdleWithinASecondOfStop(TCoreDatabase &monitor, const QString &marker,
                             const std::function<bool()> &stop,
                             const std::function<void()> &action)
{
    QElapsedTimer sinceStop;
    qint64 idleAfterMs = -1;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!sinceStop.isValid()) {
            if (SessionsRunning(monitor, marker) > 0 && stop())
                sinceStop.start();
        } else if (idleAfterMs < 0 && SessionsRunning(monitor, marker) == 0) {
            idleAfterMs = sinceStop.elapsed();
        }
    });
    poll.start();
    action();
    if (sinceStop.isValid() && idleAfterMs < 0)
        WaitFor([&] { return idleAfterMs >= 0; }, 1500);
    poll.stop();
    if (!sinceStop.isValid()) {
        ADD_FAILURE() << "the statement never ran on the server";
        return false;
    }
    EXPECT_GE(idleAfterMs, 0) << "the statement still runs on the server";
    return idleAfterMs >= 0 && idleAfterMs <= 1000;
}

/// Executes \a sql in the query dialog's SQL view, then hands the dialog to \a after (when
/// given) and cancels it.
void ExecuteInQueryDialog(TCoreDatabase *db, const QString &sql,
                          const std::function<void(TfmQueryBuilder *)> &after = {})
{
    TModalResponder responder;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        ASSERT_NE(builder, nullptr);
        builder->aSQLView->trigger();
        builder->SQLEditFrame->SetText(sql);
        builder->aExecute->trigger();
        if (after)
            after(builder);
        ClickDialogButton(dialog, mrCancel);
    });
    QString returned;
    TQueryParameters params;
    ShowQueryBuilder(db, QStringLiteral("Query 1"), returned, &params);
    EXPECT_EQ(responder.Pending(), 0);
}

bool PressStopOfTheWaitWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *wait = qobject_cast<TfmWaitThread *>(window); wait && wait->isVisible()) {
            QTest::mouseClick(wait->bStop(), Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace

// Stop on a MariaDB statement ends it on the server (KILL QUERY from a second connection),
// wherever the wizard runs it: the query dialog's Execute, the Data View, the filter check and
// an export run. The session is idle again within a second of Stop, not at the end of the
// statement's five seconds.
TEST_F(WizardTest, StopOnMariaDbEndsTheStatementOnTheServer)
{
    const ServerCase c{"MariaDB", &MariaDbServer, ServerKind::MySQL};
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    std::unique_ptr<TCoreDatabase> db = OpenServer(c);
    std::unique_ptr<TCoreDatabase> monitor = OpenServer(c);
    ASSERT_TRUE(db->GetConnected() && monitor->GetConnected());
    RunStatements(*db, {"drop table if exists tw_stop_t", "create table tw_stop_t (id int)",
                        "insert into tw_stop_t values (1)"});
    db->Tables().RefreshList();
    ICoreFieldsOwner *table = nullptr;
    for (int i = 0; i < db->Tables().Count(); ++i) {
        if (db->Tables().GetItem(i)->Name == QLatin1String("tw_stop_t"))
            table = dynamic_cast<ICoreFieldsOwner *>(db->Tables().GetItem(i));
    }
    ASSERT_NE(table, nullptr);

    struct Place
    {
        const char *Label;
        std::function<void(const QString &marker)> Action;
        std::function<bool()> Stop;
    };
    TSimpleDataFrame frame;
    frame.SetDatabase(db.get());
    const QString project = Home(QStringLiteral("stop.xml"));
    const Place places[] = {
        {"query dialog",
         [&](const QString &marker) {
             ExecuteInQueryDialog(db.get(), QStringLiteral("select sleep(5) as ") + marker);
         },
         PressStopOfTheWaitWindow},
        {"data view",
         [&](const QString &marker) {
             EXPECT_THROW(frame.Open(QStringLiteral("select sleep(5) as ") + marker, nullptr),
                          EAbort);
         },
         PressStopOfTheWaitWindow},
        {"filter check",
         [&](const QString &marker) {
             TfmDataFilterBuilder filter;
             filter.Prepare(db.get(), table,
                            QStringLiteral("sleep(5) = 0 and '%1' <> ''").arg(marker));
             filter.aCheckFilter->trigger();
         },
         PressStopOfTheWaitWindow},
    };
    for (const Place &place : places) {
        SCOPED_TRACE(place.Label);
        const QString marker = QStringLiteral("tw_stop_%1").arg(&place - places);
        EXPECT_TRUE(IdleWithinASecondOfStop(*monitor, marker, place.Stop,
                                            [&] { place.Action(marker); }));
    }

    // An export run: Stop on the progress page.
    {
        auto saved = exporttest::NewCsvProject(QString(), Home());
        TDatabaseConnectionInfo *connection = saved->DatabaseConnection();
        connection->SetConnectionKind(4);
        connection->Host = QStringLiteral("127.0.0.1");
        connection->Port = QString::number(server.Port);
        connection->DBName = server.Database;
        connection->Login = server.User;
        connection->SetPlainPassword(server.Password);
        exporttest::AddObject(saved.get(), eotQuery, QStringLiteral("slow"),
                              QStringLiteral("slow.csv"),
                              QStringLiteral("select sleep(5) as tw_stop_run"));
        saved->SaveToFile(project);
        auto wizard = NewWizard({project});
        wizard->Options()->AskSaveProject = false;
        TModalResponder responder;
        responder.Then(GoTo(StartAtOnce())).Click(mrOk);   // the report
        EXPECT_TRUE(IdleWithinASecondOfStop(
            *monitor, QStringLiteral("tw_stop_run"),
            [&] {
                if (wizard->bNext->text() != "Stop")
                    return false;
                wizard->bNext->click();
                return true;
            },
            [&] {
                wizard->show();
                EXPECT_TRUE(WaitFor(
                    [&] { return responder.Pending() == 0 && !wizard->Engine(); }, 20000));
            }));
        EXPECT_EQ(wizard->ExportProgressFrame->Model->Text(0, TExportProgressModel::colStatus),
                  "Aborted");
    }
    EXPECT_TRUE(WaitFor([] { return TBaseConnectFrame::RunningDatabaseJobs() == 0; }, 20000));
}

// Stop typed (Return, Enter or Space) while a slow statement runs but before its wait window
// shows is the window's Stop: the query dialog's Execute ends on the server within a second
// and shows no row of it. The window's delay is lengthened so that the keys always come while
// the input is held back; many times, at the start of the statement and while it runs.
TEST_F(WizardTest, StopTypedBeforeTheWaitWindowShowsEndsTheStatement)
{
    const ServerCase c{"MariaDB", &MariaDbServer, ServerKind::MySQL};
    TW_REQUIRE_SERVER(MariaDbServer());
    std::unique_ptr<TCoreDatabase> db = OpenServer(c);
    std::unique_ptr<TCoreDatabase> monitor = OpenServer(c);
    ASSERT_TRUE(db->GetConnected() && monitor->GetConnected());
    const int delay = TWorkConnection::WaitWindowDelayMs;
    TWorkConnection::WaitWindowDelayMs = 60000;
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const QString marker = QStringLiteral("tw_typed_stop_%1").arg(i);
        int polls = 0;
        bool waitShown = false;
        int rows = -1;
        const auto typeStop = [&] {
            // Some at once, some after the statement has run a while.
            if (++polls <= i % 4)
                return false;
            for (QWidget *window : QApplication::topLevelWidgets())
                waitShown = waitShown || (qobject_cast<TfmWaitThread *>(window)
                                          && window->isVisible());
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                          : QApplication::activeModalWidget();
            QTest::keyClick(target, keys[i % 3]);
            return true;
        };
        const bool idle = IdleWithinASecondOfStop(*monitor, marker, typeStop, [&] {
            ExecuteInQueryDialog(db.get(), QStringLiteral("select sleep(5) as ") + marker,
                                 [&](TfmQueryBuilder *builder) {
                                     QAbstractItemModel *grid =
                                         builder->DataFrame->grMain->model();
                                     rows = grid ? grid->rowCount() : 0;
                                 });
        });
        EXPECT_TRUE(idle) << "the statement ran on after Stop was typed";
        EXPECT_FALSE(waitShown) << "the keys came after the window showed";
        EXPECT_EQ(rows, 0);
    }
    TWorkConnection::WaitWindowDelayMs = delay;
    EXPECT_TRUE(WaitFor([] { return TBaseConnectFrame::RunningDatabaseJobs() == 0; }, 20000));
}

// Parameter values typed as a German user types them (a date with dots, a decimal comma) in
// the wizard's Input Parameters dialog are stored in one form, and the console program under
// the C locale selects with them the rows the server selects for the values meant. (The
// parameters carry their types as a project made where the driver tells them; typed as
// text, '01.06.2024' reads as 6 January on this server and "20,5" as no number.)
TEST(ParametersOnServers, TypedUnderAGermanLocaleRunTheSameUnderC)
{
    const ServerCase pg{"PostgreSQL", &PostgresServer, ServerKind::PostgreSQL};
    const TestServer &server = PostgresServer();
    TW_REQUIRE_SERVER(server);
    std::unique_ptr<TCoreDatabase> db = OpenServer(pg);
    ASSERT_TRUE(db->GetConnected());
    for (const char *statement :
         {"drop table if exists tw_param_orders",
          "create table tw_param_orders (order_id int, ordered_at date, amount numeric(10,2))",
          "insert into tw_param_orders values (1, '2024-05-31', 99.00), (2, '2024-06-01', 20.50),"
          " (3, '2024-06-01', 20.51), (4, '2024-07-15', 1234.75), (5, '2024-01-07', 50.00)"})
        db->ExecuteQuery(QString::fromLatin1(statement), qfNoResultSet);
    const QString sql = QStringLiteral("select order_id from tw_param_orders\n"
                                       "where ordered_at >= :since and amount > :least\n"
                                       "order by order_id");
    TExportObjectList objects;
    TExportedObjectInfo *typed = objects.Add();
    typed->ObjType = eotQuery;
    typed->TableName = QStringLiteral("since");
    for (auto [name, type] : {std::pair{"since", ftDate}, std::pair{"least", ftBCD}}) {
        TQueryParameter *p = typed->QueryParams()->Add();
        p->Name = QString::fromLatin1(name);
        p->DataType = type;
    }
    {
        DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
        TModalResponder responder;
        responder.Then([](QWidget *dialog) {
            auto *frame = dialog->findChild<TInputParamsFrame *>();
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->EditorKind(0), pekDate);
            EXPECT_EQ(frame->EditorKind(1), pekNumber);
            for (int i = 0; i < 2; ++i) {
                if (frame->NullBox(i)->isChecked())
                    frame->NullBox(i)->click();
            }
            QTest::keyClicks(frame->Editor(0), QStringLiteral("01.06.2024"));
            QTest::keyClicks(frame->Editor(1), QStringLiteral("20,5"));
            SaveScreenshot(dialog, QStringLiteral("wizard_input_parameters_german"));
            ClickDialogButton(dialog, mrOk);
        });
        ASSERT_TRUE(ShowQueryParametersDialog(&objects));
        EXPECT_EQ(responder.Pending(), 0);
    }
    TQueryParameters &saved = *typed->QueryParams();
    EXPECT_EQ(saved.GetItem(0)->Value, "2024-06-01");
    EXPECT_EQ(saved.GetItem(1)->Value, "20.5");

    QTemporaryDir dir;
    auto project = exporttest::NewCsvProject(QStringLiteral("tw_wizard_pg"), dir.path());
    project->DatabaseConnection()->Login = server.User;
    project->DatabaseConnection()->SetPlainPassword(server.Password);
    TExportedObjectInfo *query =
        exporttest::AddObject(project.get(), eotQuery, QStringLiteral("since"),
                              QStringLiteral("since.csv"), sql);
    query->QueryParams()->Assign(&saved);
    const QString file = dir.filePath(QStringLiteral("params.xml"));
    project->SaveToFile(file);
    ProcessResult capp;
    {
        const QByteArray lcAll = qgetenv("LC_ALL");
        qputenv("LC_ALL", "C");
        capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {file});
        if (lcAll.isNull())
            qunsetenv("LC_ALL");
        else
            qputenv("LC_ALL", lcAll);
    }
    EXPECT_EQ(capp.ExitCode, 0) << capp.Out.toStdString() << capp.Err.toStdString();
    EXPECT_EQ(FileContents(dir.filePath(QStringLiteral("since.csv"))),
              "\"order_id\"\r\n3\r\n4\r\n");
}
