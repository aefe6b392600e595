// The whole road of a new project from empty settings, by mouse and keys: the SQLite demo,
// CSV, tables and a view chosen in the dual lists, a query drawn in the builder and one typed
// with a parameter, the fields page, run, save. The console program writes the same files from
// the saved project, and the wizard loads that project and saves the same XML again.

#include "core/project/ProjectClasses.h"
#include "core/writers/WriterRegistry.h"
#include "tests/wizard/QueryDrawing.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/DataFormatFm.h"
#include "wizard/ExportFileOptionsFm.h"
#include "wizard/ExportTypeOptionsFm.h"
#include "wizard/ExportWizardF.h"
#include "wizard/ExportedFieldsFm.h"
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
#include <QTreeWidget>
#include <QSignalSpy>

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
