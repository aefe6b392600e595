// The whole road of a new project from empty settings, by mouse and keys: the SQLite demo,
// CSV, tables and a view chosen in the dual lists, a query drawn in the builder and one typed
// with a parameter, the fields page, run, save. The console program writes the same files from
// the saved project, and the wizard loads that project and saves the same XML again.

#include "core/project/ProjectClasses.h"
#include "core/writers/WriterRegistry.h"
#include "tests/support/MySqlFixture.h"
#include "tests/wizard/QueryDrawing.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/DataFilterBuilderF.h"
#include "wizard/DataFormatFm.h"
#include "wizard/ExportFileOptionsFm.h"
#include "wizard/ExportTypeOptionsFm.h"
#include "wizard/ExportWizardF.h"
#include "wizard/ExportedFieldsFm.h"
#include "wizard/FilterControl.h"
#include "wizard/OrderBuilderF.h"
#include "wizard/PropertyGrid.h"
#include "wizard/SQLEditFm.h"
#include "wizard/SelectObjectsFm.h"
#include "wizard/SimpleDataFm.h"
#include "wizard/cxDualList.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDate>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QSignalSpy>

#include <functional>

using namespace testsupport;

namespace {

QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

QTreeWidgetItem *Item(QTreeWidget *list, const char *text)
{
    return list->findItems(QString::fromLatin1(text), Qt::MatchExactly | Qt::MatchRecursive)
        .value(0);
}

/// Drops the selection of \a from onto \a to, as a drag between the two lists ends.
bool DropBetween(QTreeWidget *from, QTreeWidget *to)
{
    QModelIndexList indexes;
    for (QTreeWidgetItem *item : from->selectedItems())
        indexes << from->indexFromItem(item);
    std::unique_ptr<QMimeData> data(from->model()->mimeData(indexes));
    if (!data)
        return false;
    const QPoint at = to->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(to->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(to->viewport(), &drop);
    return drop.isAccepted();
}

/// The grid row of the fields page named \a text under \a parent.
QStandardItem *Child(QStandardItem *parent, const QString &text)
{
    for (int i = 0; parent && i < parent->rowCount(); ++i) {
        if (parent->child(i)->text() == text)
            return parent->child(i);
    }
    return nullptr;
}

void SetRow(TPropertyGrid *grid, QStandardItem *row, const QVariant &value)
{
    QStandardItemModel *model = grid->Model();
    const QModelIndex index = row->index().siblingAtColumn(1);
    if (TPropertyGrid::Kind(row) == TPropertyGrid::rkCheck)
        model->setData(index, value.toBool() ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    else
        model->setData(index, value, Qt::EditRole);
}

} // namespace

TEST_F(WizardTest, WholeRoadFromEmptySettingsRunsAsTheConsoleProgram)
{
    const QString run = Home("road");
    Demo().CopyTo(run);
    CurrentDir here(run);
    auto wizard = NewWizard();
    wizard->Options()->AskSaveProject = false;
    wizard->show();
    ToOdbcSource(*wizard, QStringLiteral("TarnwickDemo"));
    Next(*wizard);
    wizard->SetExportType(etCSV);
    QDir().mkpath(run + QStringLiteral("/out"));
    wizard->SetExportDir(run + QStringLiteral("/out"));
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsSourceTables);

    // Tables: a click and the button, a double click, a drag; the view by keys.
    TSelectObjectsFrame *page = wizard->SelectObjectsFrame;
    QTreeWidget *tables = page->dlExportedTables->LeftList();
    QTreeWidget *chosen = page->dlExportedTables->RightList();
    ASSERT_TRUE(Item(tables, "customers") && Item(tables, "products") && Item(tables, "orders"));
    QTest::mouseClick(tables->viewport(), Qt::LeftButton, {},
                      tables->visualItemRect(Item(tables, "customers")).center());
    QTest::mouseClick(page->dlExportedTables->Button(1), Qt::LeftButton);
    QTest::mouseDClick(tables->viewport(), Qt::LeftButton, {},
                       tables->visualItemRect(Item(tables, "products")).center());
    auto texts = [](QTreeWidget *list) {
        QStringList t;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            t << list->topLevelItem(i)->text(0);
        return t;
    };
    EXPECT_EQ(texts(chosen), (QStringList{"customers", "products"}));
    ASSERT_NE(Item(tables, "orders"), nullptr) << texts(tables).join(',').toStdString();
    tables->clearSelection();
    Item(tables, "orders")->setSelected(true);
    EXPECT_TRUE(DropBetween(tables, chosen));
    page->pcSourceObjectsToExport->setCurrentWidget(page->tsExportedViews);
    QTreeWidget *views = page->dlExportedViews->LeftList();
    views->setFocus();
    views->setCurrentItem(Item(views, "order_totals"));
    QTest::keyClick(views, Qt::Key_Return);
    EXPECT_EQ(page->pcSourceObjectsToExport->tabText(0), "Tables (3)");
    EXPECT_EQ(page->pcSourceObjectsToExport->tabText(1), "Views (1)");

    // Queries: one drawn, one typed with a parameter and run into the Data View.
    page->pcSourceObjectsToExport->setCurrentWidget(page->tsExportedQueries);
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        querydrawing::DrawOrdersWithCustomers(builder, QStringLiteral("<> 'open'"));
        ClickDialogButton(dialog, mrOk);
    });
    page->tlExportedQueries->setFocus();
    QTest::keyClick(page->tlExportedQueries, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(responder.Pending(), 0);
    const QString typed = QStringLiteral("select order_id, ordered_at, status from orders\n"
                                         "where ordered_at >= :since\norder by order_id");
    int rows = -1;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        builder->aSQLView->trigger();
        builder->SQLEditFrame->SetText(typed);
        builder->aExecute->trigger();
    });
    responder.Then(AnswerParameter(QStringLiteral("2024-06-01")));
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        rows = builder->DataFrame->grMain->model()->rowCount();
        ClickDialogButton(dialog, mrOk);
    });
    QTest::keyClick(page->tlExportedQueries, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(page->tlExportedQueries->topLevelItemCount(), 2);
    EXPECT_EQ(page->pcSourceObjectsToExport->tabText(2), "Queries (2)");
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_road_objects"));
    Next(*wizard);

    // Fields: a field unchecked, a file renamed.
    ASSERT_EQ(wizard->ActivePage(), wizard->tsExportedFields);
    TExportedFieldsFrame *fields = wizard->ExportedTablesFrame;
    QTreeWidget *objects = fields->tlExportedObjects;
    auto select = [objects](const char *name) {
        objects->clearSelection();
        objects->setCurrentItem(Item(objects, name));
        Item(objects, name)->setSelected(true);
    };
    select("customers");
    ASSERT_NE(fields->catFields, nullptr);
    QStandardItem *notes = Child(fields->catFields, QStringLiteral("notes"));
    ASSERT_NE(notes, nullptr);
    SetRow(fields->vgTableProps, notes, false);
    select("products");
    ASSERT_NE(fields->rowFileName, nullptr);
    SetRow(fields->vgTableProps, fields->rowFileName, QStringLiteral("goods.csv"));
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_road_fields"));

    // Options: a delimiter, a date format, a file-name template.
    while (wizard->ActivePage() != wizard->tsOptions)
        Next(*wizard);
    auto *csv = qobject_cast<TCsvOptionsPage *>(wizard->FormatOptionsPage());
    ASSERT_NE(csv, nullptr);
    csv->cbCSVFieldDelimiter->setCurrentIndex(csv->cbCSVFieldDelimiter->findText(";"));
    ASSERT_EQ(csv->cbCSVFieldDelimiter->currentText(), ";");
    wizard->DataFormatFrame->cbDateFormat->setCurrentText(QStringLiteral("dd.MM.yyyy"));
    wizard->ExportFileOptionsFrame->SetAddExportDate(true);
    // A year only, so that the console run a moment later names its files the same.
    wizard->ExportFileOptionsFrame->SetFilenameTemplate(
        QStringLiteral("{file_name}_yyyy.{file_ext}"));
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_road_options"));
    const QString year = QDate::currentDate().toString(QStringLiteral("yyyy"));
    while (wizard->ActivePage() != wizard->tsSummary)
        Next(*wizard);
    responder.Click(mrOk);   // the report
    Next(*wizard);
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000));
    ASSERT_TRUE(wizard->SaveProjectFile(Home("road.xml")));
    const QStringList written = FilesIn(run + "/out");
    QStringList expected;
    for (const char *base : {"Query 1", "Query 2", "customers", "goods", "order_totals",
                             "orders"})
        expected << QString::fromLatin1(base) + QLatin1Char('_') + year + QStringLiteral(".csv");
    EXPECT_EQ(written, expected);
    const QByteArray customers = FileContents(run + "/out/customers_" + year + ".csv");
    EXPECT_FALSE(customers.contains("notes"));
    EXPECT_TRUE(customers.startsWith("\"customer_id\";\"name\";"))
        << customers.left(60).toStdString();
    // The signed-up dates in the chosen format.
    EXPECT_TRUE(QString::fromUtf8(customers).contains(
        QRegularExpression(QStringLiteral(";\\d\\d\\.\\d\\d\\.\\d{4}"))))
        << customers.left(300).toStdString();

    // The console program from the saved project, in a folder of its own.
    const QString console = Home("console");
    Demo().CopyTo(console);
    QString project = QString::fromUtf8(FileContents(Home("road.xml")));
    project.replace(run + QStringLiteral("/out"), console + QStringLiteral("/out"));
    {
        QFile file(console + QStringLiteral("/road.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(project.toUtf8());
    }
    QDir().mkpath(console + QStringLiteral("/out"));
    ProcessResult capp;
    {
        CurrentDir there(console);
        capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {QStringLiteral("road.xml")});
    }
    EXPECT_EQ(capp.ExitCode, 0) << capp.Out.toStdString() << capp.Err.toStdString();
    ASSERT_EQ(FilesIn(console + "/out"), written);
    for (const QString &file : written)
        EXPECT_EQ(FileContents(console + "/out/" + file), FileContents(run + "/out/" + file))
            << file.toStdString();

    // Loaded into a new wizard and saved again: the same XML.
    auto again = NewWizard();
    again->Options()->LoadProjectMessage = false;
    again->LoadProject(Home("road.xml"));
    ASSERT_TRUE(again->SaveProjectFile(Home("road2.xml")));
    EXPECT_EQ(FileContents(Home("road2.xml")), FileContents(Home("road.xml")));
}

namespace {

/// The editors of a filter's tree in tree order: groups ("FilterGroup") and conditions
/// ("FilterItem"), as the user sees them.
QList<QWidget *> FilterRows(TFilterControl *filter)
{
    QList<QWidget *> rows;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) {
        rows << filter->tlCriteria->itemWidget(node, 0);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    for (int i = 0; i < filter->tlCriteria->topLevelItemCount(); ++i)
        walk(filter->tlCriteria->topLevelItem(i));
    return rows;
}

/// Chooses the entry \a index of the pop-up menu of the tool button \a name in \a row.
void ChooseFromMenu(QWidget *row, const char *name, int index)
{
    auto *button = row->findChild<QToolButton *>(QString::fromLatin1(name));
    ASSERT_TRUE(button && button->menu()) << name;
    button->menu()->actions().at(index)->trigger();
    querydrawing::Settle();   // the tree is rebuilt after the change
}

/// Sets a condition row: field, operator and the value typed.
void FillCondition(QWidget *row, const QString &field, TFilterOperator op, const QString &value)
{
    auto *fieldBox = row->findChild<QComboBox *>(QStringLiteral("cbField"));
    auto *opBox = row->findChild<QComboBox *>(QStringLiteral("cbOperator"));
    auto *edit = row->findChild<QLineEdit *>(QStringLiteral("edValue"));
    ASSERT_TRUE(fieldBox && opBox && edit);
    fieldBox->setCurrentIndex(fieldBox->findText(field));
    ASSERT_EQ(fieldBox->currentText(), field);
    opBox->setCurrentIndex(int(op));
    edit->clear();
    QTest::keyClicks(edit, value);
}

const char kRoadTables[] = R"sql(
drop table if exists orders; drop table if exists customers;
create table customers (customer_id int primary key, name varchar(40) not null,
    city varchar(40) not null) character set utf8mb4;
insert into customers values (1, 'Anna Müller', 'Köln'), (2, 'Zofia Łęcka', 'Łódź'),
    (3, 'Bob "Quote" Smith', 'York; North');
create table orders (order_id int primary key, customer_id int not null,
    ordered_at date not null, status varchar(20) not null, amount decimal(10,2) not null);
insert into orders values
    (1, 1, '2024-01-15', 'open', 25.00), (2, 2, '2024-02-01', 'shipped', 120.50),
    (3, 3, '2024-03-09', 'shipped', 15.00), (4, 1, '2024-05-30', 'open', 120.50),
    (5, 2, '2024-06-01', 'cancelled', 300.00), (6, 3, '2024-06-02', 'shipped', 42.10),
    (7, 1, '2024-07-04', 'shipped', 120.50), (8, 2, '2024-08-15', 'open', 5.25)
)sql";

} // namespace

// The same road on the tests' MariaDB: a query drawn and one typed with a parameter, a filter
// drawn as a condition and an OR group, a sort chosen in the lists, a delimiter and a date
// format. Each written file, read by Python's csv module, holds the rows the mariadb client
// returns for the same query, filter and order; the console program writes the same files.
TEST_F(WizardTest, WholeRoadOnMariaDbWritesWhatTheServerReturns)
{
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    ExecMariaDb(QString::fromUtf8(kRoadTables));
    const QString run = Home("mroad");
    QDir().mkpath(run + QStringLiteral("/out"));
    auto wizard = NewWizard();
    wizard->Options()->AskSaveProject = false;
    wizard->show();
    wizard->ActivatePage(wizard->tsSourceDatabaseType);
    wizard->rbUseMySQL->click();
    Next(*wizard);
    SetMariaDb(*wizard, server, server.Password);
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsExportType);
    wizard->SetExportType(etCSV);
    wizard->SetExportDir(run + QStringLiteral("/out"));
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsSourceTables);

    // Tables: customers by a double click, orders by keys.
    TSelectObjectsFrame *page = wizard->SelectObjectsFrame;
    QTreeWidget *tables = page->dlExportedTables->LeftList();
    ASSERT_TRUE(Item(tables, "customers") && Item(tables, "orders"));
    QTest::mouseDClick(tables->viewport(), Qt::LeftButton, {},
                       tables->visualItemRect(Item(tables, "customers")).center());
    tables->setFocus();
    tables->setCurrentItem(Item(tables, "orders"));
    QTest::keyClick(tables, Qt::Key_Return);
    EXPECT_EQ(page->pcSourceObjectsToExport->tabText(0), "Tables (2)");

    // Queries: one drawn, one typed with a parameter and run into the Data View.
    page->pcSourceObjectsToExport->setCurrentWidget(page->tsExportedQueries);
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        querydrawing::DrawOrdersWithCustomers(builder, QStringLiteral("<> 'open'"));
        ClickDialogButton(dialog, mrOk);
    });
    page->tlExportedQueries->setFocus();
    QTest::keyClick(page->tlExportedQueries, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(responder.Pending(), 0);
    const QString typed = QStringLiteral("select order_id, ordered_at, amount from orders\n"
                                         "where ordered_at >= :since\norder by order_id");
    int rows = -1;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        builder->aSQLView->trigger();
        builder->SQLEditFrame->SetText(typed);
        builder->aExecute->trigger();
    });
    responder.Then(AnswerParameter(QStringLiteral("2024-06-01")));
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        rows = builder->DataFrame->grMain->model()->rowCount();
        SaveScreenshot(builder, QStringLiteral("wizard_road_mariadb_data_view"));
        ClickDialogButton(dialog, mrOk);
    });
    QTest::keyClick(page->tlExportedQueries, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_EQ(rows, 4);
    ASSERT_EQ(page->tlExportedQueries->topLevelItemCount(), 2);
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_road_mariadb_objects"));
    Next(*wizard);

    // Fields: the orders' filter drawn and their order chosen.
    ASSERT_EQ(wizard->ActivePage(), wizard->tsExportedFields);
    TExportedFieldsFrame *fields = wizard->ExportedTablesFrame;
    QTreeWidget *objects = fields->tlExportedObjects;
    objects->clearSelection();
    objects->setCurrentItem(Item(objects, "orders"));
    Item(objects, "orders")->setSelected(true);
    ASSERT_NE(fields->rowFilter, nullptr);
    responder.Then([](QWidget *dialog) {
        auto *builder = qobject_cast<TfmDataFilterBuilder *>(dialog);
        ASSERT_TRUE(builder && builder->DesignViewActive());
        TFilterControl *filter = builder->FilterControl;
        ChooseFromMenu(FilterRows(filter).at(0), "buAdd", 0);   // a condition
        FillCondition(FilterRows(filter).at(1), QStringLiteral("amount"), foGreater,
                      QStringLiteral("20"));
        ChooseFromMenu(FilterRows(filter).at(0), "buAdd", 1);   // a group with a condition
        ChooseFromMenu(FilterRows(filter).at(2), "buGroupOperator", 1);   // OR
        ChooseFromMenu(FilterRows(filter).at(2), "buAdd", 0);
        const QList<QWidget *> rows = FilterRows(filter);
        ASSERT_EQ(rows.size(), 5);
        FillCondition(rows.at(3), QStringLiteral("status"), foEqual,
                      QStringLiteral("'shipped'"));
        FillCondition(rows.at(4), QStringLiteral("status"), foEqual, QStringLiteral("'open'"));
        builder->resize(733, 470);
        SaveScreenshot(dialog, QStringLiteral("wizard_road_mariadb_filter"));
        ClickDialogButton(dialog, mrOk);
    });
    fields->vgTableProps->FocusRow(fields->rowFilter);
    emit fields->vgTableProps->EllipsisClicked(fields->rowFilter);
    EXPECT_EQ(responder.Pending(), 0);
    const QString filterText = fields->vgTableProps->Value(fields->rowFilter).toString();
    // A name the server reserves is quoted.
    EXPECT_EQ(filterText, "amount > 20 AND (`status` = 'shipped' OR `status` = 'open')");
    responder.Then([](QWidget *dialog) {
        auto *builder = qobject_cast<TfmOrderBuilder *>(dialog);
        ASSERT_NE(builder, nullptr);
        ASSERT_TRUE(builder->dlOrder->SelectItem(QStringLiteral("amount")));
        builder->dlOrder->RightList()->topLevelItem(0)->setText(TfmOrderBuilder::OrderColumn,
                                                                QStringLiteral("DESC"));
        ASSERT_TRUE(builder->dlOrder->SelectItem(QStringLiteral("order_id")));
        SaveScreenshot(dialog, QStringLiteral("wizard_road_mariadb_sorting"));
        ClickDialogButton(dialog, mrOk);
    });
    fields->vgTableProps->FocusRow(fields->rowSorting);
    emit fields->vgTableProps->EllipsisClicked(fields->rowSorting);
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_EQ(fields->vgTableProps->Value(fields->rowSorting).toString(),
              "`amount` DESC, `order_id`");
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_road_mariadb_fields"));

    // Options: a delimiter and a date format.
    while (wizard->ActivePage() != wizard->tsOptions)
        Next(*wizard);
    auto *csv = qobject_cast<TCsvOptionsPage *>(wizard->FormatOptionsPage());
    ASSERT_NE(csv, nullptr);
    csv->cbCSVFieldDelimiter->setCurrentIndex(csv->cbCSVFieldDelimiter->findText(";"));
    wizard->DataFormatFrame->cbDateFormat->setCurrentText(QStringLiteral("dd.MM.yyyy"));
    // The parameter's value is asked for again, as typed, when the summary is built, when
    // the run starts and when the project is saved.
    const QString asked = QStringLiteral("Input Parameters");
    auto keep = [&](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), asked) << DialogMessage(dialog).toStdString();
        auto *queries = dialog->findChild<QTreeWidget *>(QStringLiteral("tlQueries"));
        ASSERT_TRUE(queries && Item(queries, "Query 2"));
        queries->setCurrentItem(Item(queries, "Query 2"));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edParam0"));
        EXPECT_TRUE(edit && edit->text() == "2024-06-01");
        ClickDialogButton(dialog, mrOk);
    };
    responder.Then(keep);
    while (wizard->ActivePage() != wizard->tsSummary)
        Next(*wizard);
    EXPECT_EQ(responder.Pending(), 0);
    responder.Then(keep).Click(mrOk);   // the parameters, the report
    Next(*wizard);
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000))
        << responder.Seen().join('\n').toStdString();
    responder.Then(keep);
    ASSERT_TRUE(wizard->SaveProjectFile(Home("mroad.xml")));
    EXPECT_EQ(responder.Pending(), 0);

    // Each file against the server's own rows for the same text.
    const QString out = run + QStringLiteral("/out/");
    struct Check
    {
        const char *File;
        const char *Sql;
        QStringList Kinds;
    };
    const Check checks[] = {
        {"orders.csv",
         "select order_id, customer_id, ordered_at, status, amount from orders where amount > 20"
         " and (status = 'shipped' or status = 'open') order by amount desc, order_id",
         {"int", "int", "date", "text", "dec"}},
        {"customers.csv", "select customer_id, name, city from customers order by customer_id",
         {"int", "text", "text"}},
        {"Query 1.csv",
         "select orders.order_id, customers.name, orders.status from orders inner join"
         " customers on orders.customer_id = customers.customer_id"
         " where orders.status <> 'open'",
         {"int", "text", "text"}},
        {"Query 2.csv",
         "select order_id, ordered_at, amount from orders where ordered_at >= '2024-06-01'"
         " order by order_id",
         {"int", "date", "dec"}},
    };
    EXPECT_EQ(FilesIn(out), (QStringList{"Query 1.csv", "Query 2.csv", "customers.csv",
                                         "orders.csv"}));
    for (const Check &c : checks) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(CompareWithMariaDbQuery(out + QString::fromUtf8(c.File),
                                          QString::fromUtf8(c.Sql), c.Kinds,
                                          QStringLiteral(";"), QStringLiteral("%d.%m.%Y"))
                      .toStdString(),
                  "");
    }

    // The console program from the saved project writes the same files.
    const QString console = Home("mconsole");
    QDir().mkpath(console + QStringLiteral("/out"));
    QString project = QString::fromUtf8(FileContents(Home("mroad.xml")));
    project.replace(run + QStringLiteral("/out"), console + QStringLiteral("/out"));
    {
        QFile file(console + QStringLiteral("/mroad.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(project.toUtf8());
    }
    const ProcessResult capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP),
                                                {console + QStringLiteral("/mroad.xml")});
    EXPECT_EQ(capp.ExitCode, 0) << capp.Out.toStdString() << capp.Err.toStdString();
    ASSERT_EQ(FilesIn(console + "/out"), FilesIn(out));
    for (const QString &file : FilesIn(out))
        EXPECT_EQ(FileContents(console + "/out/" + file), FileContents(out + file))
            << file.toStdString();
}
