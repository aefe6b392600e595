// The fields page on the demo database: the object tree, the property grid for one and for
// several objects, the field list with its order and fixed-width layout, BLOB-only fields,
// query columns, and the checks on Next.

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/DataFilterBuilderF.h"
#include "wizard/ExportedFieldsFm.h"
#include "wizard/PropertyGrid.h"

#include <QAction>
#include <QFileDialog>
#include "wizard/SQLEditFm.h"
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest/QTest>

using namespace testsupport;

namespace {

// One field of a fixed-width layout case. Positions count from 1, so a field covers the columns
// Start to Start + Width - 1 and its neighbour belongs at Start + Width: after {"a", 1, 10} the
// next field starts at 11.
struct Placed
{
    // A first letter 'x' makes the layout test add the field as not exported.
    const char *Name;
    int Start;
    int Width;
};

// Every test fills Objects, passes the list to the frame with Load, and then compares what the
// tree and grid show with what the objects hold. The frame edits the objects in place, so the
// pointers a test keeps show the effect of each edit without reading anything back. Objects added
// later reach the tree only through another Load.
class ExportedFieldsTest : public WizardTest
{
protected:
    // A failed connection is a fatal assertion here, so GoogleTest skips the test body instead of
    // running it without a database.
    void SetUp() override
    {
        WizardTest::SetUp();
        TDatabaseConnectionInfo info;
        info.SetConnectionKind(0);
        info.DBName = QStringLiteral("TarnwickDemo");
        m_db = CreateSourceDatabase(info);
        ASSERT_TRUE(m_db->Connect());
        // AddObject finds object ids by name in these two lists, so they are filled before a test
        // adds anything.
        m_db->Tables().RefreshList();
        m_db->Views().RefreshList();
        Frame.resize(760, 480);
        Frame.Database = m_db.get();
        Frame.SetDefaultDirectory(Home());
    }

    // Appends an object and returns it for further changes. A table or view name must exist in the
    // demo database, because the result of Find is used directly to read the id. For other types
    // SourceObjectId keeps its initial value.
    TExportedObjectInfo *AddObject(const char *name, TExportObjectType type,
                                   const char *file = "")
    {
        TExportedObjectInfo *object = Objects.Add();
        object->ObjType = type;
        object->TableName = QString::fromUtf8(name);
        object->FileName = QString::fromUtf8(file);
        if (type == eotTable)
            object->SourceObjectId = int(m_db->Tables().Find(object->TableName)->Id);
        else if (type == eotView)
            object->SourceObjectId = int(m_db->Views().Find(object->TableName)->Id);
        return object;
    }

    // The export type goes in before the objects, so that the rows and field lists are built for
    // that format.
    void Load(int format)
    {
        Frame.SetExportType(format);
        Frame.LoadObjects(&Objects);
    }

    // Walks the whole tree, groups included, so "Tables" can be found as well as "orders". The
    // first match in column 0 wins, and a text that is not in the tree gives null.
    QTreeWidgetItem *Node(const QString &text) const
    {
        for (QTreeWidgetItemIterator it(Frame.tlExportedObjects); *it; ++it) {
            if ((*it)->text(0) == text)
                return *it;
        }
        return nullptr;
    }

    // Needs at least one name, and each must be in the tree, since the nodes are used without a
    // null check.
    void Select(const QStringList &names)
    {
        Frame.tlExportedObjects->clearSelection();
        // The current item is set before the rows are selected: setCurrentItem can itself change
        // the selection, and doing it last could drop rows selected by the loop.
        Frame.tlExportedObjects->setCurrentItem(Node(names.first()));
        for (const QString &name : names)
            Node(name)->setSelected(true);
    }

    /// The grid's rows under \a category as "caption" (check rows with "[x]" or "[ ]").
    QStringList RowTexts(QStandardItem *category) const
    {
        QStringList texts;
        // A null category gives an empty list, so a test can pass a category the page did not
        // build.
        for (int i = 0; category && i < category->rowCount(); ++i) {
            QStandardItem *row = category->child(i);
            QString text = row->text();
            if (TPropertyGrid::Kind(row) == TPropertyGrid::rkCheck) {
                // An invalid value means the selected objects disagree. It is tested before
                // toBool, because an invalid QVariant converts to false and would read as an
                // unticked box.
                const QVariant v = Frame.vgTableProps->Value(row);
                text += !v.isValid() ? QStringLiteral(" [?]")
                        : v.toBool() ? QStringLiteral(" [x]")
                                     : QStringLiteral(" [ ]");
            }
            texts.append(text);
        }
        return texts;
    }

    // Lists the captions in display order, so comparing the whole list also catches a category
    // that is out of place or should be absent.
    QStringList TopCategories() const
    {
        QStringList texts;
        QStandardItemModel *model = Frame.vgTableProps->Model();
        for (int i = 0; i < model->rowCount(); ++i)
            texts.append(model->item(i)->text());
        return texts;
    }

    /// Sets a row's value as its editor or check box does.
    void Edit(QStandardItem *row, const QVariant &value)
    {
        // The value goes through the model and not into the object, so the test also covers the
        // path by which the page passes a change on to the objects.
        QStandardItemModel *model = Frame.vgTableProps->Model();
        // The row item stands for the caption in column 0; the value is its sibling in column 1.
        const QModelIndex index = row->index().siblingAtColumn(1);
        // A tick lives in the check state role. Writing a bool to the edit role would leave the
        // box as it was.
        if (TPropertyGrid::Kind(row) == TPropertyGrid::rkCheck)
            model->setData(index, value.toBool() ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole);
        else
            model->setData(index, value, Qt::EditRole);
    }

    // Gives one text per field as name, start and width, so "customer_id 12 11" begins at column
    // 12 and is 11 wide. A field that is not exported gets " -" at the end.
    static QStringList Layout(const TExportedObjectInfo *object)
    {
        QStringList texts;
        for (int i = 0; i < object->Fields()->Count(); ++i) {
            const TExportFieldItem *f = object->Fields()->GetItem(i);
            texts.append(QStringLiteral("%1 %2 %3%4").arg(f->FieldName).arg(f->TextStart)
                             .arg(f->TextWidth).arg(f->Exported ? "" : " -"));
        }
        return texts;
    }

    TExportObjectList Objects;
    TExportedFieldsFrame Frame;

private:
    // Owns the connection; the frame gets only the raw pointer.
    std::unique_ptr<TCoreDatabase> m_db;
};

} // namespace

TEST_F(ExportedFieldsTest, TreeGroupsFollowTheObjectKinds)
{
    AddObject("orders", eotTable, "orders.csv");
    AddObject("customers", eotTable, "customers.csv");
    Load(1);
    QTreeWidget *tree = Frame.tlExportedObjects;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Tables");
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // With a single group the tree has no root expanders; they appear below, once there are three
    // groups.
    EXPECT_FALSE(tree->rootIsDecorated());
    // The first object added becomes current on loading, and the grid already shows its categories
    // without a Select.
    EXPECT_EQ(tree->currentItem()->text(0), "orders");
    EXPECT_EQ(TopCategories(), QStringList({"File", "Data", "Fields to Export"}));

    AddObject("order_totals", eotView, "totals.csv");
    // Added by hand because a query has no table or view to look up.
    TExportedObjectInfo *query = Objects.Add();
    query->ObjType = eotQuery;
    query->TableName = QStringLiteral("Query1");
    query->FileName = QStringLiteral("q.csv");
    Load(1);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Views");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "Queries");
    EXPECT_TRUE(tree->rootIsDecorated());

    // A group alone selected shows nothing; a query has no data rows and, outside fixed
    // width text, no fields.
    Select({QStringLiteral("Tables")});
    EXPECT_EQ(Frame.vgTableProps->Model()->rowCount(), 0);
    Select({QStringLiteral("Query1")});
    EXPECT_EQ(TopCategories(), QStringList({"File"}));
    // The row pointers follow the selection: a row that is not shown is null, so tests read them
    // from the frame after each Select.
    EXPECT_EQ(Frame.rowFilter, nullptr);
}

TEST_F(ExportedFieldsTest, SeveralObjectsShowSharedValuesAndKeepTheirOwn)
{
    TExportedObjectInfo *orders = AddObject("orders", eotTable, "orders.csv");
    TExportedObjectInfo *customers = AddObject("customers", eotTable, "customers.csv");
    // Only this object splits its output, so the two have no common value for that row. The
    // records per file are left alone in both and therefore agree.
    customers->UseMultipleFiles = true;
    orders->FilterSql = QStringLiteral("order_id > 100");
    customers->FilterSql = QStringLiteral("order_id > 100");
    Load(1);
    Select({QStringLiteral("orders"), QStringLiteral("customers")});
    TPropertyGrid *g = Frame.vgTableProps;
    EXPECT_FALSE(g->Value(Frame.rowFileName).isValid());            // they differ
    EXPECT_FALSE(g->Value(Frame.rowSplitToSeveralFiles).isValid());
    EXPECT_EQ(g->Value(Frame.rowRecordsPerFile), 10000);             // they agree
    EXPECT_EQ(g->Value(Frame.rowFilter), "order_id > 100");
    EXPECT_EQ(Frame.catFields, nullptr);   // fields only for one object

    // An edit with several objects selected writes that one property to all of them. The checks
    // after it make sure the differing file names and split flags are not levelled along with it.
    Edit(Frame.rowDropExistingFile, true);
    EXPECT_TRUE(orders->DropExistingFile);
    EXPECT_TRUE(customers->DropExistingFile);
    EXPECT_EQ(orders->FileName, "orders.csv");
    EXPECT_EQ(customers->FileName, "customers.csv");
    EXPECT_FALSE(orders->UseMultipleFiles);
    EXPECT_TRUE(customers->UseMultipleFiles);

    // The blank and the line break at the end are cut before the text is stored.
    Edit(Frame.rowSorting, QStringLiteral("order_id desc \r\n"));
    EXPECT_EQ(orders->OrderSql, "order_id desc");
    EXPECT_EQ(customers->OrderSql, "order_id desc");
    // A row without a common value can still be edited, and the new value then replaces the
    // differing ones.
    Edit(Frame.rowFileName, QStringLiteral("both.csv"));
    EXPECT_EQ(customers->FileName, "both.csv");
    SaveScreenshot(&Frame, QStringLiteral("fields-page-two-tables"));
}

TEST_F(ExportedFieldsTest, FixedWidthTextPlacesFieldsSideBySide)
{
    TExportedObjectInfo *orders = AddObject("orders", eotTable, "orders.txt");
    Load(2);
    // Each start is the previous start plus the previous width: 1 + 11 = 12, 12 + 11 = 23, 23 + 20
    // = 43, 43 + 8 = 51.
    EXPECT_EQ(Layout(orders),
              QStringList({"order_id 1 11", "customer_id 12 11", "ordered_at 23 20",
                           "ship_time 43 8", "status 51 20"}));
    TPropertyGrid *g = Frame.vgTableProps;
    ASSERT_NE(Frame.rowAllowUserDefinedWidths, nullptr);
    // Without user-defined widths a field row has no position and width rows beneath it.
    EXPECT_EQ(Frame.catFields->child(0)->rowCount(), 0);
    Edit(Frame.rowAllowUserDefinedWidths, true);
    EXPECT_TRUE(orders->TextAllowUserDefinedWidths);
    // Field rows stand in the order of Fields(), so child 4 is the item at index 4. Its own
    // children are the position first and the width second.
    QStandardItem *status = Frame.catFields->child(4);
    ASSERT_EQ(status->rowCount(), 2);
    EXPECT_EQ(status->child(0)->text(), "Position");
    EXPECT_EQ(g->Value(status->child(0)), 51);
    // Narrows the last field from 20 to 7, which moves no other field because none follows it.
    Edit(status->child(1), 7);
    EXPECT_EQ(orders->Fields()->GetItem(4)->TextWidth, 7);
    SaveScreenshot(&Frame, QStringLiteral("fields-page-fixed-width"));
    Edit(Frame.rowAllowUserDefinedWidths, false);
    // The same row item is read before and after the switch: turning the option off takes away the
    // child rows but must keep the field row itself.
    EXPECT_EQ(status->rowCount(), 0);

    // The layout stays as the user left it when the object is shown again.
    Select({QStringLiteral("orders")});
    Frame.LoadObjects(&Objects);
    // Still the 7 typed above, not the 20 of the first layout, so loading again must not lay out a
    // field list that already exists.
    EXPECT_EQ(orders->Fields()->GetItem(4)->TextWidth, 7);
}

// Each case is a fresh one-object list, and ValidateObjects must either pass silently or show
// exactly the message given.
TEST_F(ExportedFieldsTest, ValidateObjectsChecksTheFixedWidthLayout)
{
    struct Case
    {
        std::vector<Placed> Fields;
        const char *Message;   ///< empty: passes
    };
    // Field a at 1 with width 10 ends in column 10. So b at 11 adjoins it, b at 12 leaves column
    // 11 empty, and b at 10 shares a column with it. The first field has to start at 1, which is
    // why a start of 2 is already a gap.
    const Case cases[] = {
        {{{"a", 1, 10}, {"b", 11, 5}}, ""},
        {{{"a", 1, 10}, {"b", 12, 5}}, "There is a gap between fields 'a' and 'b'."},
        {{{"a", 2, 10}}, "There is a gap before field 'a'."},
        {{{"a", 1, 10}, {"b", 10, 5}}, "Field 'b' overlaps with previous field 'a'."},
        {{{"a", 1, 0}}, "Both position and width must be > 0"},
        // Fields left out do not count.
        {{{"a", 1, 10}, {"x", 40, 0}, {"b", 11, 5}}, ""},
    };
    for (const Case &c : cases) {
        // Leftover objects from the case before would be validated too and could bring up their
        // own message.
        Objects.Clear();
        TExportedObjectInfo *object = AddObject("orders", eotTable, "orders.txt");
        object->TextAllowUserDefinedWidths = true;
        for (const Placed &p : c.Fields) {
            // The fields are added before Load, so the page finds a list and keeps this layout
            // instead of building one from the orders table.
            TExportFieldItem *f = object->Fields()->Add();
            f->FieldName = QString::fromUtf8(p.Name);
            f->Exported = p.Name[0] != 'x';
            f->TextStart = p.Start;
            f->TextWidth = p.Width;
        }
        Load(2);
        TModalResponder responder;
        const bool passes = *c.Message == 0;
        // The answer is queued before the check runs, because the warning is modal and
        // ValidateObjects does not return until it is closed. A passing case queues nothing, as no
        // dialog is expected.
        if (!passes)
            responder.Click(mrOk);
        EXPECT_EQ(Frame.ValidateObjects(), passes) << c.Message;
        if (!passes) {
            // value(0) gives an empty string when no dialog was seen, so a missing warning fails
            // the comparison instead of reading past the end of the list.
            EXPECT_EQ(responder.Seen().value(0), QStringLiteral("Warning: ") + c.Message);
        }
    }
}

TEST_F(ExportedFieldsTest, ValidateObjectsAsksAboutObjectsWithoutFields)
{
    TExportedObjectInfo *orders = AddObject("orders", eotTable, "orders.csv");
    // The empty file name sits on the second object, so the check has to get past orders and then
    // stop here.
    TExportedObjectInfo *customers = AddObject("customers", eotTable, "");
    AddObject("products", eotTable, "products.csv");
    Load(1);
    {
        // The first object without a file name stops the check at once.
        TModalResponder responder;
        responder.Click(mrOk);
        EXPECT_FALSE(Frame.ValidateObjects());
        EXPECT_EQ(responder.Seen(), QStringList({"Warning: Destination file name is empty."}));
        // The object that failed becomes the current one, so the user lands on what needs
        // correcting.
        EXPECT_EQ(Frame.tlExportedObjects->currentItem()->text(0), "customers");
    }
    customers->FileName = QStringLiteral("customers.csv");
    orders->Fields()->Clear();
    // Exported is not set on this single field, and the question still comes: having an entry in
    // the list is not enough to count as having fields to export.
    TExportFieldItem *only = orders->Fields()->Add();
    only->FieldName = QStringLiteral("order_id");
    {
        TModalResponder responder;
        // No ends the check with false and leaves the object current. Yes, in the next block, lets
        // the check go on, and the remaining objects pass.
        responder.Click(mrNo);
        EXPECT_FALSE(Frame.ValidateObjects());
        EXPECT_EQ(responder.Seen(),
                  QStringList({"Confirm: Exported fields are not defined for the table "
                               "'orders'.\nDo you wish to continue?"}));
        EXPECT_EQ(Frame.tlExportedObjects->currentItem()->text(0), "orders");
    }
    {
        TModalResponder responder;
        responder.Click(mrYes);
        EXPECT_TRUE(Frame.ValidateObjects());
    }
    // This format asks for a sheet name as well, and no object here was given one.
    Load(3);
    TModalResponder responder;
    responder.Click(mrOk);
    EXPECT_FALSE(Frame.ValidateObjects());
    EXPECT_EQ(responder.Seen(), QStringList({"Warning: Sheet name is empty."}));
}

TEST_F(ExportedFieldsTest, BlobFormatListsOnlyLargeObjectFields)
{
    TExportedObjectInfo *products = AddObject("products", eotTable);
    AddObject("orders", eotTable);
    Load(14);
    EXPECT_EQ(TopCategories(), QStringList({"Common", "Data", "BLOB Fields to Export"}));
    // Only picture remains of the fields of products. The count below shows that the object's own
    // field list is cut down as well, not just the rows in the grid.
    EXPECT_EQ(RowTexts(Frame.catFields), QStringList({"picture [x]"}));
    EXPECT_EQ(products->Fields()->Count(), 1);
    // This format writes to a folder, so the directory row takes the place of the file name row.
    EXPECT_NE(Frame.rowDirectory, nullptr);
    EXPECT_EQ(Frame.rowFileName, nullptr);
    SaveScreenshot(&Frame, QStringLiteral("fields-page-blob"));
    Select({QStringLiteral("orders")});
    // With nothing to list, the category holds a plain text row. It carries no "[x]" or "[ ]"
    // because it is not a check row.
    EXPECT_EQ(RowTexts(Frame.catFields),
              QStringList({"There are no BLOB fields in the object"}));
}

// Compared with other formats, fixed-width text needs the columns of a query in advance, because
// each needs a position and a width.
TEST_F(ExportedFieldsTest, QueryColumnsAreProbedWholeForFixedWidthText)
{
    TExportedObjectInfo *query = Objects.Add();
    query->ObjType = eotQuery;
    query->TableName = QStringLiteral("Query1");
    query->FileName = QStringLiteral("q.txt");
    // ORDER BY, UNION and a WHERE inside a sub-query: the columns come from the whole text.
    query->QuerySQL = {QStringLiteral("select customer_id, name from customers"),
                       QStringLiteral("where customer_id in (select customer_id from orders "
                                      "where status = 'open')"),
                       QStringLiteral("union select product_id, title from products"),
                       QStringLiteral("order by 1;")};
    Load(2);
    EXPECT_EQ(TopCategories(), QStringList({"File", "Fields to Export"}));
    // A union takes its column names from the first select, hence name and not title.
    EXPECT_EQ(RowTexts(Frame.catFields), QStringList({"customer_id [x]", "name [x]"}));
    // The ticks are shown but cannot be changed by the user, so the columns of a query stay in the
    // export as a whole.
    EXPECT_FALSE(Frame.catFields->child(0)->index().siblingAtColumn(1).flags()
                 & Qt::ItemIsUserCheckable);
    // The second column starts right behind the first: the first begins at 1, so the sum is 1 plus
    // its width.
    EXPECT_EQ(query->Fields()->GetItem(1)->TextStart,
              1 + query->Fields()->GetItem(0)->TextWidth);
    SaveScreenshot(&Frame, QStringLiteral("fields-page-query-fixed-width"));

    // A query the server refuses shows an empty field list.
    Objects.Clear();
    TExportedObjectInfo *broken = Objects.Add();
    broken->ObjType = eotQuery;
    broken->TableName = QStringLiteral("Broken");
    broken->QuerySQL = {QStringLiteral("select nothing from nowhere")};
    Load(2);
    // The category itself must exist; only its rows are missing. The check is fatal because the
    // next line reads through the pointer.
    ASSERT_NE(Frame.catFields, nullptr);
    EXPECT_EQ(Frame.catFields->rowCount(), 0);
}

TEST_F(ExportedFieldsTest, FieldActionsCheckAndReorderTheList)
{
    TExportedObjectInfo *orders = AddObject("orders", eotTable, "orders.csv");
    AddObject("customers", eotTable, "customers.csv");
    Load(1);
    TPropertyGrid *g = Frame.vgTableProps;
    QList<QStandardItem *> rows;
    for (int i = 0; i < Frame.catFields->rowCount(); ++i)
        rows.append(Frame.catFields->child(i));
    // The move actions depend on the focused row: the first cannot go up and the last cannot go
    // down. A row outside the field list disables the field actions. UpdateActions is called by
    // hand after every change of focus, since the test does not wait for idle time.
    g->FocusRow(rows.first());
    Frame.UpdateActions();
    EXPECT_FALSE(Frame.aMoveUpField->isEnabled());
    EXPECT_TRUE(Frame.aMoveDownField->isEnabled());
    g->FocusRow(rows.last());
    Frame.UpdateActions();
    EXPECT_TRUE(Frame.aMoveUpField->isEnabled());
    EXPECT_FALSE(Frame.aMoveDownField->isEnabled());
    g->FocusRow(Frame.rowFileName);
    Frame.UpdateActions();
    EXPECT_FALSE(Frame.aCheckAllFields->isEnabled());

    g->FocusRow(rows.at(1));
    Frame.UpdateActions();   // as the program does when idle
    // With only customer_id unticked, inverting leaves it as the only ticked field, which shows
    // that each row is flipped and not simply cleared.
    Edit(rows.at(1), false);
    Frame.aInvertFields->trigger();
    EXPECT_EQ(RowTexts(Frame.catFields),
              QStringList({"order_id [ ]", "customer_id [x]", "ordered_at [ ]", "ship_time [ ]",
                           "status [ ]"}));
    Frame.aCheckAllFields->trigger();
    EXPECT_TRUE(orders->Fields()->GetItem(0)->Exported);
    // Row 2 is ordered_at, so two moves up bring it to index 0.
    g->FocusRow(rows.at(2));
    Frame.UpdateActions();
    Frame.aMoveUpField->trigger();
    Frame.UpdateActions();
    // The focus travels with the moved row, so the second trigger moves the same field again and
    // not the one it changed places with.
    Frame.aMoveUpField->trigger();
    EXPECT_EQ(orders->Fields()->GetItem(0)->FieldName, "ordered_at");
    EXPECT_EQ(g->FocusedRow()->text(), "ordered_at");

    // The order holds when the object is shown again, until Reset.
    Select({QStringLiteral("customers")});
    Select({QStringLiteral("orders")});
    EXPECT_EQ(RowTexts(Frame.catFields).first(), "ordered_at [x]");
    // The row is taken from catFields again, as the rows collected at the start date from before
    // the selection changed.
    g->FocusRow(Frame.catFields->child(0));
    Frame.UpdateActions();
    TModalResponder responder;
    // Reset asks for confirmation first, so the answer must be waiting before the action is
    // triggered.
    responder.Click(mrYes);
    Frame.aResetFields->trigger();
    EXPECT_EQ(RowTexts(Frame.catFields).first(), "order_id [x]");
    EXPECT_EQ(orders->Fields()->GetItem(0)->FieldName, "order_id");
}

// A file directly in the default folder is stored by its name alone: with "out" as the folder,
// out/picked.csv becomes picked.csv. A file anywhere else, even in a folder below it, keeps its
// full path.
TEST_F(ExportedFieldsTest, DestinationFileInTheExportFolderIsStoredBare)
{
    TExportedObjectInfo *orders = AddObject("orders", eotTable, "orders.csv");
    for (const char *folder : {"out", "OUT", "out/sub"})
        QDir().mkpath(Home(QLatin1String(folder)));
    Frame.SetDefaultDirectory(Home(QStringLiteral("out")));
    Load(1);
    const struct
    {
        QString Chosen;
        QString Stored;
    } cases[] = {
        {Home(QStringLiteral("out/picked.csv")), QStringLiteral("picked.csv")},
        {Home(QStringLiteral("out/sub/far.csv")), Home(QStringLiteral("out/sub/far.csv"))},
        // Folders compare exactly: a folder whose name differs in case is another folder.
        {Home(QStringLiteral("OUT/x.csv")), Home(QStringLiteral("OUT/x.csv"))},
    };
    for (const auto &c : cases) {
        TModalResponder responder;
        // The handler runs while the file dialog is open, and an ASSERT in it leaves only the
        // handler, not the test.
        responder.Then([&c](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            ASSERT_NE(files, nullptr);
            // The user types the path into the name box.
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The name box is found by the object name that Qt's own file dialog gives it; a
            // native system dialog has no such child widget.
            ASSERT_NE(name, nullptr);
            name->setText(c.Chosen);
            // accept is a protected slot of QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
        Frame.vgTableProps->FocusRow(Frame.rowFileName);
        // Raises the grid's signal directly, which opens the dialog without having to find and
        // click the button in the row.
        emit Frame.vgTableProps->EllipsisClicked(Frame.rowFileName);
        EXPECT_EQ(orders->FileName, c.Stored);
    }
}

TEST_F(ExportedFieldsTest, FilterRowOpensTheBuilderAndKeepsItsText)
{
    TExportedObjectInfo *orders = AddObject("orders", eotTable, "orders.csv");
    orders->FilterSql = QStringLiteral("order_id > 100");
    Load(1);
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        auto *builder = qobject_cast<TfmDataFilterBuilder *>(dialog);
        ASSERT_NE(builder, nullptr);
        // The existing filter opens in the design view, so the handler changes to the other page
        // before it sets the text.
        ASSERT_TRUE(builder->DesignViewActive());
        ASSERT_TRUE(builder->SwitchToPage(1));
        // The line break at the end must not reach the object, as with the sorting text.
        builder->SQLEditFrame->SetText(QStringLiteral("status = 'open'\n"));
        ClickDialogButton(dialog, mrOk);
    });
    Frame.vgTableProps->FocusRow(Frame.rowFilter);
    emit Frame.vgTableProps->EllipsisClicked(Frame.rowFilter);
    EXPECT_EQ(orders->FilterSql, "status = 'open'");
    // The grid is checked beside the object, because the dialog's result has to show in the row
    // without a new Load.
    EXPECT_EQ(Frame.vgTableProps->Value(Frame.rowFilter), "status = 'open'");
}

TEST_F(ExportedFieldsTest, KeysCheckMoveAndOpenTheBuilders)
{
    TExportedObjectInfo *orders = AddObject("orders", eotTable, "orders.csv");
    Load(1);
    Frame.show();
    Frame.activateWindow();
    // Key focus needs an active window: until the frame has it, focusWidget cannot report the grid
    // or an editor.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame));
    // Tab leads from the tree to the grid.
    Frame.tlExportedObjects->setFocus();
    QTest::keyClick(Frame.tlExportedObjects, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Frame.vgTableProps);
    TPropertyGrid *g = Frame.vgTableProps;
    g->FocusRow(Frame.catFields->child(1));   // customer_id
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_FALSE(orders->Fields()->GetItem(1)->Exported);
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_TRUE(orders->Fields()->GetItem(1)->Exported);
    // Ctrl+Down takes customer_id from index 1 to 2, and the two Ctrl+Up that follow take it to 0.
    // This works only if the focus stays on the field as it moves.
    QTest::keyClick(g, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(orders->Fields()->GetItem(2)->FieldName, "customer_id");
    QTest::keyClick(g, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(g, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(orders->Fields()->GetItem(0)->FieldName, "customer_id");
    // F2 edits a text row; Enter posts it.
    g->FocusRow(Frame.rowFileName);
    QTest::keyClick(g, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    // The focus must have left the grid for the editor; otherwise the keys below would go to the
    // grid itself.
    ASSERT_NE(editor, g);
    // Selects the old name, so that typing replaces it instead of adding to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("typed.csv"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();   // the view posts the editor after the key
    EXPECT_EQ(orders->FileName, "typed.csv");
    // Ctrl+Enter presses the ellipsis: the filter builder comes up.
    g->FocusRow(Frame.rowFilter);
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        EXPECT_NE(qobject_cast<TfmDataFilterBuilder *>(dialog), nullptr);
        ClickDialogButton(dialog, mrCancel);
    });
    QTest::keyClick(g, Qt::Key_Return, Qt::ControlModifier);
    // Nothing pending means the handler was used, so the dialog really opened. Without this check
    // the test would pass even if the key did nothing, as the expectation inside the handler would
    // not run.
    EXPECT_EQ(responder.Pending(), 0);
}
