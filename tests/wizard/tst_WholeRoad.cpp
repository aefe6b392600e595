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
#include "core/ui/cxDvsEdit.h"
#include "wizard/ExportWizardF.h"
#include "wizard/ExportedFieldsFm.h"
#include "wizard/FilterControl.h"
#include "wizard/OrderBuilderF.h"
#include "wizard/PropertyGrid.h"
#include "wizard/SQLEditFm.h"
#include "wizard/SelectObjectsFm.h"
#include "wizard/SimpleDataFm.h"
#include "wizard/cxDualList.h"
#include "wizard/cxDualListDestOrder.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDate>
#include <QRegularExpression>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTimer>
#include <QTableView>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QSignalSpy>
#include <QStandardPaths>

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

/// On the Queries tab: one query drawn (orders with customers, status other than open) and
/// one typed (\a typed, with a parameter that \a answerParameter answers) and run into the
/// Data View, both added by Ctrl+Ins. Answers the rows the Data View showed.
int AddDrawnAndTypedQueries(TSelectObjectsFrame *page, const QString &typed,
                            const TModalResponder::TAction &answerParameter,
                            const QString &dataViewPicture)
{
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
    int rows = -1;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        builder->aSQLView->trigger();
        builder->SQLEditFrame->SetText(typed);
        builder->aExecute->trigger();
    });
    responder.Then(answerParameter);
    // The dialog is back once the parameters are answered, but its rows come from a worker:
    // the grid has its model once the statement has ended.
    std::function<void(QWidget *)> readRows = [&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        if (!builder->DataFrame->grMain->model()) {
            QTimer::singleShot(20, dialog, [&readRows, dialog] { readRows(dialog); });
            return;
        }
        rows = builder->DataFrame->grMain->model()->rowCount();
        if (!dataViewPicture.isEmpty())
            SaveScreenshot(builder, dataViewPicture);
        ClickDialogButton(dialog, mrOk);
    };
    responder.Then(readRows);
    QTest::keyClick(page->tlExportedQueries, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(responder.Pending(), 0);
    return rows;
}

/// Runs the console program on a copy of the saved project \a saved whose export folder
/// \a from is replaced by \a to (inside \a folder, its working folder); its files must equal
/// those in \a from.
void ConsoleWritesTheSameFiles(const QString &saved, const QString &folder, const QString &from,
                               const QString &to)
{
    QString project = QString::fromUtf8(FileContents(saved));
    project.replace(from, to);
    const QString copy = folder + QStringLiteral("/") + QFileInfo(saved).fileName();
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(project.toUtf8());
    }
    QDir().mkpath(to);
    ProcessResult capp;
    {
        CurrentDir there(folder);
        capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {copy});
    }
    EXPECT_EQ(capp.ExitCode, 0) << capp.Out.toStdString() << capp.Err.toStdString();
    ASSERT_EQ(FilesIn(to), FilesIn(from));
    for (const QString &file : FilesIn(from))
        EXPECT_EQ(FileContents(to + "/" + file), FileContents(from + "/" + file))
            << file.toStdString();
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
    const int rows = AddDrawnAndTypedQueries(
        page,
        QStringLiteral("select order_id, ordered_at, status from orders\n"
                       "where ordered_at >= :since\norder by order_id"),
        AnswerParameter(QStringLiteral("2024-06-01")), QString());
    EXPECT_EQ(rows, 2);
    TModalResponder responder;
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
    // The value given at Execute, asked for the run as on every kind, is confirmed; then the
    // report.
    responder.Click(mrOk).Click(mrOk);
    Next(*wizard);
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000));
    EXPECT_TRUE(responder.Seen().value(0).startsWith(QStringLiteral("Input Parameters")))
        << responder.Seen().join('\n').toStdString();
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
    ConsoleWritesTheSameFiles(Home("road.xml"), console, run + QStringLiteral("/out"),
                              console + QStringLiteral("/out"));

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

const char kBlobTable[] = R"sql(;
drop table if exists tw_blobs;
create table tw_blobs (id int primary key, name varchar(20), data longblob);
insert into tw_blobs values (1, 'a b', x'00FF0D0A1A'), (2, 'a b', ''), (3, '..', NULL),
    (4, 'big', repeat(x'00FF7F', 40000))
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
    ToMariaDbSource(*wizard, server, server.Password);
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
    const int rows = AddDrawnAndTypedQueries(
        page,
        QStringLiteral("select order_id, ordered_at, amount from orders\n"
                       "where ordered_at >= :since\norder by order_id"),
        AnswerParameter(QStringLiteral("2024-06-01")),
        QStringLiteral("wizard_road_mariadb_data_view"));
    EXPECT_EQ(rows, 4);
    TModalResponder responder;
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
    // The parameter's value, as typed for the Data View, is asked for once: when the run
    // starts; the save keeps it.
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
    while (wizard->ActivePage() != wizard->tsSummary)
        Next(*wizard);
    const qsizetype seen = responder.Seen().size();
    responder.Then(keep).Click(mrOk);   // the parameters, the report
    Next(*wizard);
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000))
        << responder.Seen().join('\n').toStdString();
    ASSERT_TRUE(wizard->SaveProjectFile(Home("mroad.xml")));
    EXPECT_EQ(responder.Seen().size(), seen + 2) << responder.Seen().join('\n').toStdString();
    EXPECT_TRUE(FileContents(Home("mroad.xml")).contains("<Value>2024-06-01</Value>"));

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
    QDir().mkpath(console);
    ConsoleWritesTheSameFiles(Home("mroad.xml"), console, run + QStringLiteral("/out"),
                              console + QStringLiteral("/out"));
}

// The dump utility's format from the wizard on the tests' MariaDB: tables chosen, the dump
// file and its options on the options page, run. The mariadb client loads the dump into
// emptied tables, and their checksums are the ones taken before.
TEST_F(WizardTest, DumpFromTheWizardRestoresTheTables)
{
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    const QString mysqldump = QStandardPaths::findExecutable(QStringLiteral("mysqldump"));
    ASSERT_FALSE(mysqldump.isEmpty()) << "mysqldump (package mariadb-client) is missing";
    ExecMariaDb(QString::fromUtf8(kRoadTables) + QString::fromUtf8(kBlobTable));
    const auto checksums = [] {
        return RunMariaDbClient({QStringLiteral("--batch"), QStringLiteral("-e"),
                                 QStringLiteral("checksum table orders, customers, tw_blobs")})
            .Out;
    };
    const QByteArray before = checksums();
    ASSERT_TRUE(before.contains("tw_blobs")) << before.toStdString();

    auto wizard = NewWizard();
    wizard->Options()->AskSaveProject = false;
    wizard->show();
    ToMariaDbSource(*wizard, server, server.Password);
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsExportType);
    wizard->FormatButtons().back().second->click();
    ASSERT_EQ(wizard->GetExportType(), etMySQLDump);
    wizard->edPathToMySQLDump->SetFileName(mysqldump);
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsSourceTables);
    TSelectObjectsFrame *page = wizard->SelectObjectsFrame;
    for (const char *name : {"orders", "customers", "tw_blobs"})
        ASSERT_TRUE(page->dlExportedTables->SelectItem(QString::fromLatin1(name))) << name;
    while (wizard->ActivePage() != wizard->tsOptions)
        Next(*wizard);
    auto *dump = qobject_cast<TMySQLDumpOptionsPage *>(wizard->FormatOptionsPage());
    ASSERT_NE(dump, nullptr);
    const QString file = Home("backup.sql");
    dump->edMySQLDumpFileName->SetFileName(file);
    dump->cbHexBlob->setChecked(true);
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_dump_options_mariadb"));
    while (wizard->ActivePage() != wizard->tsSummary)
        Next(*wizard);
    TModalResponder responder;
    responder.Click(mrOk);   // the report
    Next(*wizard);
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000));
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_dump_run_mariadb"));
    const QByteArray written = FileContents(file);
    EXPECT_TRUE(written.contains("CREATE TABLE `tw_blobs`")) << written.left(400).toStdString();
    EXPECT_TRUE(written.contains("0x00FF")) << "BLOBs as hexadecimal";

    ExecMariaDb(QStringLiteral("drop table orders; drop table customers; drop table tw_blobs"));
    const ProcessResult load = RunMariaDbClient({}, written);
    ASSERT_EQ(load.ExitCode, 0) << load.Err.toStdString();
    EXPECT_EQ(checksums(), before);
}

// BLOB files from the wizard on the tests' MariaDB: a table with a BLOB column, NULLs skipped
// on the options page; each file holds the bytes the server holds for its row.
TEST_F(WizardTest, BlobFilesFromTheWizardHoldTheServersBytes)
{
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    ExecMariaDb(QString::fromUtf8(kBlobTable).mid(1));
    const QString out = Home("blobs");
    QDir().mkpath(out);
    auto wizard = NewWizard();
    wizard->Options()->AskSaveProject = false;
    wizard->show();
    ToMariaDbSource(*wizard, server, server.Password);
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsExportType);
    wizard->SetExportType(etBlob);
    wizard->SetExportDir(out);
    Next(*wizard);
    ASSERT_TRUE(wizard->SelectObjectsFrame->dlExportedTables->SelectItem(
        QStringLiteral("tw_blobs")));
    Next(*wizard);
    ASSERT_EQ(wizard->ActivePage(), wizard->tsExportedFields);
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_blob_fields_mariadb"));
    while (wizard->ActivePage() != wizard->tsOptions)
        Next(*wizard);
    auto *blob = qobject_cast<TBlobOptionsPage *>(wizard->FormatOptionsPage());
    ASSERT_NE(blob, nullptr);
    blob->cbBlobSkipNulls->setChecked(true);
    SaveScreenshot(wizard.get(), QStringLiteral("wizard_blob_options_mariadb"));
    while (wizard->ActivePage() != wizard->tsSummary)
        Next(*wizard);
    TModalResponder responder;
    responder.Click(mrOk);   // the report
    Next(*wizard);
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); }, 120000));
    QStringList files;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(out).relativeFilePath(it.next());
    files.sort();
    // One file per row by its number, in the table's folder; the NULL (row 2) is skipped, the
    // empty value is an empty file.
    EXPECT_EQ(files, (QStringList{"tw_blobs/data0.dat", "tw_blobs/data1.dat",
                                  "tw_blobs/data3.dat"}))
        << responder.Seen().join('\n').toStdString();
    const ProcessResult held = RunMariaDbClient(
        {QStringLiteral("--batch"), QStringLiteral("--skip-column-names"), QStringLiteral("-e"),
         QStringLiteral("select id - 1, hex(data) from tw_blobs where data is not null "
                        "order by id")});
    ASSERT_EQ(held.ExitCode, 0) << held.Err.toStdString();
    int compared = 0;
    for (const QByteArray &line : held.Out.split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() != 2)
            continue;
        const QString file = out + QStringLiteral("/tw_blobs/data%1.dat")
                                       .arg(QString::fromLatin1(cells[0]));
        EXPECT_EQ(FileContents(file), QByteArray::fromHex(cells[1])) << file.toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, 3);
}
