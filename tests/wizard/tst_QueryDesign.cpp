// The query dialog's design view on the demo: the builder fed from the source's own lists, a
// query drawn by mouse (two tables, a join dragged, fields checked, a criterion) and run; the
// dialect chosen by server kind, and SELECT ... INTO refused by every provider the wizard makes.

#include "connections/SourceDatabaseRegistry.h"
#include "core/engine/ExportClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/project/ProjectClasses.h"
#include "core/project/QueryParams.h"
#include "core/system/CoreExceptions.h"
#include "core/ui/MsgDialogs.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/ui/UiTestSupport.h"
#include "wizard/QueryBuilderF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/SimpleDataFm.h"
#include "wizard/ZentrovaUtils.h"
#include "tests/wizard/QueryDrawing.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBTrees.h"
#include "querybuilder/ui/ztQBWorkArea.h"
#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace testsupport;
using namespace Qb;

namespace {

// The source's table and view lists are refreshed before the database is handed out, because the
// query dialog takes the names it offers from those lists. The caller owns the connection and must
// keep it alive for as long as a dialog uses it.
std::unique_ptr<TCoreDatabase> DemoSource()
{
    Demo();
    TDatabaseConnectionInfo info;
    info.SetConnectionKind(0);
    info.DBName = QStringLiteral("TarnwickDemo");
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. A failed connection is recorded and the function goes on.
    EXPECT_TRUE(db->Connect());
    db->Tables().RefreshList();
    db->Views().RefreshList();
    return db;
}

} // namespace

// ShowQueryBuilder returns only once the dialog is closed, so everything done in the dialog is
// queued in the responder beforehand. The queued lambda writes its findings into locals of the
// test, which are compared after the dialog has gone.
TEST(QueryDesign, ADrawnQueryOnTheDemo)
{
    std::unique_ptr<TCoreDatabase> db = DemoSource();
    TQueryParameters params;
    QString sql;
    QString drawn;
    // Starts at -1, so a lambda that never reaches the row count cannot pass for an empty or a
    // correct result.
    int rows = -1;
    TModalResponder responder;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        querydrawing::Settle();
        TztTreeViewMetadata *meta = builder->ztQueryBuilderWidget->MetadataTree();
        // ASSERT leaves the lambda here, not the test, which also means the lambda has to return
        // void.
        ASSERT_NE(meta, nullptr);
        // Every table and view of the source.
        for (const char *name : {"customers", "orders", "order_lines", "products",
                                 "order_totals"})
            EXPECT_NE(querydrawing::Leaf(meta, QString::fromLatin1(name)), nullptr) << name;
        querydrawing::DrawOrdersWithCustomers(builder, QStringLiteral("<> 'open'"));
        // Taken before the query is run and the views are switched: it is the baseline for the SQL
        // view's text, for the redrawn query and for the text handed back on OK.
        drawn = builder->GetQueryText();
        SaveScreenshot(builder, QStringLiteral("wizard_query_design_view"));
        builder->aExecute->trigger();
        // Counted in the grid's own model, so the check covers the path from the builder's text to
        // what the user sees.
        rows = builder->DataFrame->grMain->model()->rowCount();
        SaveScreenshot(builder, QStringLiteral("wizard_query_design_data_view"));
        // The SQL view shows the builder's text; back in the design view it draws it again.
        builder->aSQLView->trigger();
        EXPECT_FALSE(builder->IsDesignView());
        EXPECT_EQ(builder->SQLEditFrame->Text().toStdString(), drawn.toStdString());
        builder->aDesignView->trigger();
        EXPECT_TRUE(builder->IsDesignView());
        EXPECT_EQ(builder->GetQueryText().toStdString(), drawn.toStdString());
        // OK makes ShowQueryBuilder return true and hand the text back through sql.
        ClickDialogButton(dialog, mrOk);
    });
    ASSERT_TRUE(ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), sql, &params));
    // Zero pending answers means the lambda really ran. Without this check, expectations inside a
    // lambda that was never called would go unnoticed.
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_EQ(sql.toStdString(), drawn.toStdString());
    // Compared to the letter, so the builder's line breaks, indentation and keyword case are
    // pinned too. The criterion typed as "<> 'open'" comes back with its column in front:
    // orders.status <> 'open'.
    EXPECT_EQ(sql.toStdString(),
              "Select orders.order_id, customers.name, orders.status\nFrom orders Inner Join\n"
              "  customers On orders.customer_id = customers.customer_id\n"
              "Where orders.status <> 'open'");
    EXPECT_EQ(rows, 3);
}

// Three answers in order: the query dialog switches to the design view, the parser's message is
// closed, and the query dialog, open again on top, is inspected and cancelled.
TEST(QueryDesign, TextTheBuilderCannotReadStaysInTheSQLView)
{
    // SELECT ... INTO would make a table on some servers: the design view refuses it with the
    // parser's message, and the text stays as typed.
    std::unique_ptr<TCoreDatabase> db = DemoSource();
    TQueryParameters params;
    QString sql = QStringLiteral("select order_id into x from orders");
    bool stayed = false;
    QString typed;
    TModalResponder responder;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        EXPECT_FALSE(builder->IsDesignView());   // an existing query opens as text
        // No button is clicked in this answer. The query dialog has to stay open so that the third
        // answer can look at it after the message.
        builder->aDesignView->trigger();
    });
    responder.Click(mrOk);   // the parser's message
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        // Both the view and the checked action are tested, since the action could stay on the
        // design view although the switch was refused.
        stayed = !builder->IsDesignView() && builder->aSQLView->isChecked();
        typed = builder->SQLEditFrame->Text();
        ClickDialogButton(dialog, mrCancel);
    });
    EXPECT_FALSE(ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), sql, &params));
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_TRUE(stayed);
    // sql is passed to the dialog by reference and still serves as the expected text here, so a
    // cancelled dialog that wrote something else into it would fail this too.
    EXPECT_EQ(typed, sql);
    ASSERT_GE(responder.Seen().size(), 2);
    // Entry 1 is the second dialog seen, the message. Only the presence of a text is required, not
    // its wording.
    EXPECT_FALSE(responder.Seen()[1].isEmpty());
}

TEST(QueryDesign, ADeepQueryIsRefusedWhileTheWindowKeepsAnswering)
{
    // The design view draws a page per SELECT block and a tab per sub-query at once: a query
    // nested 500 deep is refused with a message and stays as text; a shallow one is drawn.
    const auto nested = [](int depth) {
        // Each pass wraps the text once more: nested(1) is "select * from (select * from orders)
        // q0". A depth of n therefore has n + 1 SELECT blocks, 501 for 500 and 5 for 4. The index
        // gives each derived table an alias of its own.
        QString sql = QStringLiteral("select * from orders");
        for (int i = 0; i < depth; ++i)
            sql = QStringLiteral("select * from (%1) q%2").arg(sql).arg(i);
        return sql;
    };
    std::unique_ptr<TCoreDatabase> db = DemoSource();
    TQueryParameters params;
    QString sql = nested(500);
    QElapsedTimer sincePosted;
    // Stays -1 until the posted event has been handled.
    qint64 waitedMs = -1;
    bool answeredBeforeTheMessageWent = false;
    bool stayed = false;
    QString typed;
    int shallowTabs = 0;
    TModalResponder responder;
    // This lambda is still running while the message is answered: trigger() comes back only after
    // the message has closed. The checks below it therefore see the state after the refusal, and
    // the same answer can go on to the shallow query.
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        ASSERT_NE(builder, nullptr);
        EXPECT_FALSE(builder->IsDesignView());
        // A click of the user's, posted as the design view starts loading.
        sincePosted.start();
        // A zero timer fires only when events are processed, so it shows whether the event loop
        // got a turn. With builder as its context it is dropped if the dialog goes first.
        QTimer::singleShot(0, builder, [&] { waitedMs = sincePosted.elapsed(); });
        builder->aDesignView->trigger();
        stayed = !builder->IsDesignView() && builder->aSQLView->isChecked();
        typed = builder->SQLEditFrame->Text();
        SaveScreenshot(builder, QStringLiteral("wizard_query_design_deep_refused"));
        // Five blocks, well under the limit of 40, loaded in the same dialog: the refusal must not
        // keep the design view from drawing the next text.
        builder->SQLEditFrame->SetText(nested(4));
        builder->aDesignView->trigger();
        querydrawing::Settle();
        // When the design view is refused the count stays 0, and the comparison with 5 at the end
        // fails.
        if (builder->IsDesignView())
            shallowTabs = builder->ztQueryBuilderWidget->PageControl()->count();
        SaveScreenshot(builder, QStringLiteral("wizard_query_design_nested"));
        ClickDialogButton(dialog, mrCancel);
    });
    responder.Then([&](QWidget *message) {
        // Read before the message is dismissed, so an event handled only afterwards does not
        // count.
        answeredBeforeTheMessageWent = waitedMs >= 0;
        SaveScreenshot(message, QStringLiteral("wizard_query_design_deep_message"));
        ClickDialogButton(message, mrOk);
    });
    EXPECT_FALSE(ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), sql, &params));
    EXPECT_EQ(responder.Pending(), 0);
    ASSERT_GE(responder.Seen().size(), 2);
    EXPECT_TRUE(responder.Seen()[1].startsWith(
        "Error: The query has 501 SELECT blocks, more than the 40 the design view draws."))
        << responder.Seen()[1].toStdString();
    EXPECT_TRUE(answeredBeforeTheMessageWent);
    // Printed for information only; no time limit is checked, as it would depend on the machine.
    std::printf("posted event handled after %lld ms\n", qlonglong(waitedMs));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(typed, sql);
    // One tab for the outer query and one for each of the four derived tables.
    EXPECT_EQ(shallowTabs, 5);
}

TEST(QueryDesign, ProviderByServerKindRefusesSelectInto)
{
    // The registered dialects answer for their kinds; every other kind (and those whose
    // dialect is not registered here) gets SQL-92. Every provider refuses INTO.
    QStringList registered;
    // Read from the registry at run time, so the expectations below follow whichever dialects this
    // program has registered.
    for (int i = 0; i < GetSyntaxProvidersList()->Count(); ++i)
        registered << QString::fromLatin1(GetSyntaxProvidersList()->GetItem(i)->Name);
    struct Row
    {
        TServerKind Kind;
        // The class name the helper gives for the kind, whether or not that dialect is registered.
        const char *Meant;
    };
    // The last four rows, among them a kind given as a plain number, all map to SQL-92.
    const Row rows[] = {
        {ServerKind::SqlServer, "TztMSSQLSyntaxProvider"},
        {ServerKind::Access, "TztMSAccessSyntaxProvider"},
        {ServerKind::Oracle, "TztOracleSyntaxProvider"},
        {ServerKind::InterBase, "TztIBSyntaxProvider"},
        {ServerKind::MySQL, "TztMYSQLSyntaxProvider"},
        {ServerKind::PostgreSQL, "TztPGSQLSyntaxProvider"},
        {ServerKind::DB2, "TztDB2SyntaxProvider"},
        {ServerKind::Firebird, "TztFirebirdSyntaxProvider"},
        {ServerKind::Generic, "TztSQL92SyntaxProvider"},
        {7, "TztSQL92SyntaxProvider"},
        {ServerKind::Paradox, "TztSQL92SyntaxProvider"},
        {ServerKind::Informix, "TztSQL92SyntaxProvider"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Meant);
        EXPECT_EQ(ZtvHelper::SyntaxProviderClassName(row.Kind), row.Meant);
        // The mapping and the created provider can differ: with no Oracle dialect registered, the
        // name for Oracle is still TztOracleSyntaxProvider, but the provider made is the SQL-92
        // one.
        const QString expected = registered.contains(QString::fromLatin1(row.Meant))
                                     ? QString::fromLatin1(row.Meant)
                                     : QStringLiteral("TztSQL92SyntaxProvider");
        std::unique_ptr<TztBaseSyntaxProvider> provider =
            ZtvHelper::CreateSyntaxProvider(row.Kind);
        ASSERT_NE(provider, nullptr);
        EXPECT_TRUE(provider->DenyIntoClause());
        // Declared after the provider, hence destroyed before it: the builder is given only a raw
        // pointer.
        TztQueryBuilder qb;
        // This builder has no connection, and t and a name nothing real; only the parser is
        // exercised.
        qb.SetWorkOffline(true);
        qb.SetSyntaxProvider(provider.get());
        EXPECT_EQ(qb.SyntaxProvider()->ClassName(), expected);
        EXPECT_THROW(qb.SetSQL(QStringLiteral("SELECT a INTO x FROM t")), Exception);
        // The same statement without INTO must parse in the same builder. That ties the exception
        // to the INTO clause and shows the builder still works after a refusal.
        qb.SetSQL(QStringLiteral("SELECT a FROM t"));
        // White space and letter case are evened out, so dialects may format the text in their own
        // way.
        EXPECT_EQ(qb.GetSQL().simplified().toLower(), "select a from t");
    }
    // Without these two, a program that registered no dialects would pass every row above through
    // the SQL-92 fallback.
    EXPECT_TRUE(registered.contains("TztMSSQLSyntaxProvider"));
    EXPECT_TRUE(registered.contains("TztMYSQLSyntaxProvider"));
}

namespace {

/// The object name of the modal dialog \a show opens, after \a inside ran on it (then it is
/// cancelled); empty when none opens. Its own timer: it runs inside another dialog's answer.
QString OpenedDialog(const std::function<void()> &show,
                     const std::function<void(QDialog *)> &inside = {})
{
    QString opened;
    QTimer poll;
    poll.setInterval(5);
    // show() may block in the dialog's own event loop, so the timer is what gets control while the
    // dialog is open.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // The query dialog is itself modal and remains the active one until another opens. Without
        // this test the first tick would reject the query dialog instead.
        if (!dialog || dialog->objectName() == QLatin1String("fmQueryBuilder"))
            return;
        // The name is taken first, while the dialog is still open.
        opened = dialog->objectName();
        if (inside)
            inside(dialog);
        // Rejecting ends the dialog's loop and lets show() return.
        dialog->reject();
    });
    poll.start();
    show();
    // Stopped before returning, so that no later tick closes a dialog opened by someone else.
    poll.stop();
    return opened;
}

} // namespace

TEST(QueryDesign, UnionMemberOpensItsDialectsPropertiesDialog)
{
    // In the query dialog as the program registers it: "Properties..." of the union member
    // (its canvas menu) and a double click on the empty canvas open the dialect's own dialog;
    // a dialect without one offers none.
    const struct
    {
        TServerKind Kind;
        // The object name of the dialog expected; an empty one means the dialect has none.
        const char *Form;
    } cases[] = {
        {ServerKind::SqlServer, "TztQueryPropsMSForm"},
        {ServerKind::Access, "TztQueryPropsAccessForm"},
        {ServerKind::Oracle, "TztQueryPropsOracleForm"},
        {ServerKind::InterBase, "TztQueryPropsIbForm"},
        {ServerKind::MySQL, "TztQueryPropsMYForm"},
        {ServerKind::PostgreSQL, "TztQueryPropsPgForm"},
        {ServerKind::DB2, "TztQueryPropsDb2Form"},
        {ServerKind::Firebird, "TztQueryPropsFbForm"},
        {ServerKind::Generic, ""},
    };
    std::unique_ptr<TCoreDatabase> db = DemoSource();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Form);
        // Lives outside the dialog's lambda because the builder gets a raw pointer, which has to
        // stay valid until ShowQueryBuilder returns.
        std::unique_ptr<TztBaseSyntaxProvider> provider = ZtvHelper::CreateSyntaxProvider(c.Kind);
        TQueryParameters params;
        QString sql;
        QString byMenu, byDoubleClick;
        bool offered = false;
        TModalResponder responder;
        responder.Then([&](QWidget *dialog) {
            auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
            TztQueryBuilder *qb = builder->ztQueryBuilder;
            // Set before the text, so that the query is parsed and its objects are built under
            // this case's dialect rather than the one chosen for the demo's server.
            qb->SetSyntaxProvider(provider.get());
            builder->SetQueryText(QStringLiteral("select customers.name from customers"));
            querydrawing::Settle();
            // A query without UNION has a single member, at index 0.
            TztUnionSubQuery *member = qb->Query()->GetUnionSubQuery(0);
            TztMenuItem *properties =
                member->GetWorkAreaPopupMenu(nullptr)->Find(QStringLiteral("ztQBEdit"));
            // A missing, a disabled and a hidden item all count as not offered. byMenu then stays
            // empty, which is what a case without a form expects.
            offered = properties && properties->Enabled && properties->Visible;
            if (offered)
                byMenu = OpenedDialog([&] { properties->Trigger(); }, [&](QDialog *props) {
                    if (c.Kind == ServerKind::MySQL)
                        SaveScreenshot(props, QStringLiteral("wizard_query_properties_mysql"));
                });
            auto *page = dynamic_cast<TztUnionSubQueryTabSheet *>(member->GetTabSheet());
            ASSERT_NE(page, nullptr);
            QWidget *canvas = page->WorkArea()->viewport();
            byDoubleClick = OpenedDialog([&] {
                // Eight pixels in from the lower right corner, away from the table drawn on the
                // canvas, so that the click lands on the empty area.
                QTest::mouseDClick(canvas, Qt::LeftButton, {},
                                   QPoint(canvas->width() - 8, canvas->height() - 8));
                // Still part of show, so the poll is running if the dialog opens only after the
                // click has been handled.
                querydrawing::Settle();
            });
            ClickDialogButton(dialog, mrCancel);
        });
        EXPECT_FALSE(ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), sql, &params));
        EXPECT_EQ(responder.Pending(), 0);
        // Compares the first character with the terminator: true for a form name, false for the
        // empty string.
        EXPECT_EQ(offered, *c.Form != 0);
        EXPECT_EQ(byMenu, QString::fromLatin1(c.Form));
        EXPECT_EQ(byDoubleClick, QString::fromLatin1(c.Form));
    }
}

TEST(QueryDesign, ColumnProbeKeepsTheQueryWhole)
{
    // The probe wraps the query as a derived table: ORDER BY, UNION, a WHERE inside a
    // sub-query and a trailing semicolon with its comment all keep their columns.
    std::unique_ptr<TCoreDatabase> db = DemoSource();
    struct Row
    {
        const char *Sql;
        // Names in column order. A union takes those of its first SELECT, hence "name" and not
        // "title" in the second row.
        QStringList Fields;
    };
    const Row rows[] = {
        {"select order_id, status from orders order by ordered_at desc", {"order_id", "status"}},
        {"select name from customers union select title from products", {"name"}},
        {"select c.name, (select count(*) from orders o where o.customer_id = c.customer_id) "
         "as n from customers c",
         {"name", "n"}},
        {"select status, count(*) as n from orders group by status having count(*) > 0;"
         " -- the statement ends here",
         {"status", "n"}},
        {"select order_id from orders where status = 'shipped'", {"order_id"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Sql);
        const QString sql = QString::fromUtf8(row.Sql);
        // The condition 1=0 is never true, so the server describes the columns but returns no
        // rows; the Eof check below confirms it.
        EXPECT_TRUE(BuildQueryFieldsSQL(sql, db->ServerKind()).endsWith(") q where 1=0"));
        std::unique_ptr<TDataSet> dataset = OpenQueryFields(*db, sql);
        QStringList names;
        for (int i = 0; i < dataset->FieldCount(); ++i)
            names << dataset->Field(i)->FieldName;
        // Comparing whole lists checks number, order and spelling of the columns at once.
        EXPECT_EQ(names, row.Fields);
        EXPECT_TRUE(dataset->Eof());
        TCoreDatabase::ReleaseDataSet(dataset);
    }
    // An error from the server has to reach the caller instead of turning into an empty list of
    // fields.
    EXPECT_ANY_THROW(OpenQueryFields(*db, QStringLiteral("select nothing from nowhere")));
    // Server kinds without a server here: the text alone.
    EXPECT_EQ(BuildQueryFieldsSQL(QStringLiteral("select 1 from dual;;"), ServerKind::Oracle),
              "select * from (\nselect 1 from dual\n) q where 1=0");
    // The last semicolon and the comment after it are dropped, while the bracketed name and the
    // ORDER BY go into the derived table unchanged.
    EXPECT_EQ(BuildQueryFieldsSQL(QStringLiteral("select [a] from t order by 1; -- x"),
                                  ServerKind::SqlServer),
              "select * from (\nselect [a] from t order by 1\n) q where 1=0");
}
