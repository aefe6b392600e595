// The dual list control, the objects page (choosing, naming, queries) and the query dialog.

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "core/project/QueryParams.h"
#include "core/system/CoreExceptions.h"
#include "core/ui/MsgDialogs.h"
#include "core/writers/WriterRegistry.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/wizard/ListColours.h"
#include "wizard/QueryBuilderF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/SQLMemo.h"
#include "wizard/SelectObjectsFm.h"
#include "wizard/SimpleDataFm.h"
#include "wizard/cxDualList.h"
#include "wizard/cxDualListDestOrder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Walks the tree depth first, parents before children, and puts two spaces before the text of a
// node that has a parent. One list comparison thus checks order and grouping together: a group
// with one item reads {"sales", "  sales.orders"}.
QStringList Texts(QTreeWidget *list)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(list); *it; ++it)
        texts << QString(2 * ((*it)->parent() ? 1 : 0), QLatin1Char(' ')) + (*it)->text(0);
    return texts;
}

// Searches column 0 at every depth, so a group node can be found as well as an item. With several
// equal texts the first match is returned, with none a null pointer.
QTreeWidgetItem *Find(QTreeWidget *list, const QString &text)
{
    const auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Replaces the selection with exactly the given rows. The current item is dropped too, so
// afterwards the list has a selection but no focused row. Each text must be in the list, because
// the result of Find is used without a null check.
void Choose(QTreeWidget *list, const QStringList &texts)
{
    list->clearSelection();
    list->setCurrentItem(nullptr);
    for (const QString &text : texts)
        Find(list, text)->setSelected(true);
}

// Opens the demo through the same factory as a real source and fills the table and view lists. A
// failed connection is reported with EXPECT, since ASSERT cannot be used in a function that
// returns a value; a test that needs the connection therefore asserts GetConnected() itself.
std::unique_ptr<TCoreDatabase> ConnectedDemo()
{
    Demo();
    TDatabaseConnectionInfo info;
    info.SetConnectionKind(0);
    info.DBName = QStringLiteral("TarnwickDemo");
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    EXPECT_TRUE(db->Connect());
    // The wizard's connection step loads the lists before the pages see the database.
    db->Tables().RefreshList();
    db->Views().RefreshList();
    return db;
}

} // namespace

// ---- The dual list ----

TEST(DualList, OrderGroupsButtonsAndEvents)
{
    TcxDualList list;
    list.resize(400, 240);
    QSignalSpy added(&list, &TcxCustomDualList::OnItemAdded);
    // Group -1 means no group. The data value is the character code of the name, which lets a
    // later check tell that the data moved along with the text.
    for (const char *name : {"A", "B", "C"})
        list.AddItem(QString::fromLatin1(name), QIcon(), -1, name[0]);

    // Items keep their first place whatever order they move in.
    EXPECT_TRUE(list.SelectItem(QStringLiteral("B")));
    EXPECT_TRUE(list.SelectItem(QStringLiteral("A")));
    EXPECT_EQ(Texts(list.RightList()), (QStringList{"A", "B"}));
    EXPECT_EQ(added.count(), 2);
    // Button 3 takes back two rows here, yet the signal count rises only from 2 to 3: the signal
    // stands for one move, not for one item.
    list.ButtonClick(3);
    EXPECT_EQ(Texts(list.LeftList()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(added.count(), 3);   // right to left counts too
    // A text not on the left moves nothing and says nothing.
    EXPECT_FALSE(list.SelectItem(QStringLiteral("Z")));
    EXPECT_EQ(added.count(), 3);

    // "Add selected" with no selection moves the focused item.
    list.LeftList()->clearSelection();
    // NoUpdate moves the focus to C without selecting it. A plain setCurrentItem would select the
    // row, and the case of a focused row with an empty selection would not be reached.
    list.LeftList()->setCurrentItem(Find(list.LeftList(), QStringLiteral("C")),
                                    0, QItemSelectionModel::NoUpdate);
    list.LeftList()->clearSelection();
    list.ButtonClick(1);
    EXPECT_EQ(Texts(list.RightList()), (QStringList{"C"}));
    // value(0) gives a default item when the list is empty, so a failed move shows up as a failed
    // comparison instead of an access out of range.
    EXPECT_EQ(list.RightItems().value(0).Data, 'C');

    // Buttons follow the lists.
    list.ButtonClick(0);
    // Button 0 has moved A and B after C, so nothing is left to add: both add buttons go off while
    // "Remove all" stays on.
    EXPECT_FALSE(list.Button(0)->isEnabled());
    EXPECT_FALSE(list.Button(1)->isEnabled());
    EXPECT_TRUE(list.Button(3)->isEnabled());
    EXPECT_EQ(list.GetSelectedCount(), 3);
    // Disabling the whole control must win over the state of the lists: the right list still holds
    // three items, but its button is off.
    list.setEnabled(false);
    EXPECT_FALSE(list.Button(3)->isEnabled());
}

TEST(DualList, GroupsMoveWithTheirItems)
{
    TcxDualList list;
    list.resize(400, 240);
    const int sales = list.AddGroup(QStringLiteral("sales"));
    const int hr = list.AddGroup(QStringLiteral("hr"));
    list.AddItem(QStringLiteral("sales.orders"), QIcon(), sales, 1);
    list.AddItem(QStringLiteral("sales.lines"), QIcon(), sales, 2);
    list.AddItem(QStringLiteral("hr.people"), QIcon(), hr, 3);
    QStringList events;
    // Connected after the lists are filled, so only the moves below are recorded. Each entry reads
    // text@group: an item reports the index of its group, a group node reports -1.
    QObject::connect(&list, &TcxCustomDualList::OnAddItem, [&](const QString &item, int group) {
        events << item + QLatin1Char('@') + QString::number(group);
    });

    // One item: its group appears on the right once and stays on the left.
    EXPECT_TRUE(list.SelectItem(QStringLiteral("sales.lines"), sales));
    EXPECT_EQ(Texts(list.RightList()), (QStringList{"sales", "  sales.lines"}));
    EXPECT_EQ(Texts(list.LeftList()), (QStringList{"sales", "  sales.orders", "hr",
                                                   "  hr.people"}));
    // Its last item: the empty group leaves the left list; the right group is not doubled.
    EXPECT_TRUE(list.SelectItem(QStringLiteral("sales.orders"), sales));
    // sales.orders arrives second but stands first, because it was added before sales.lines. The
    // rule of the first place holds inside a group as well.
    EXPECT_EQ(Texts(list.RightList()), (QStringList{"sales", "  sales.orders", "  sales.lines"}));
    EXPECT_EQ(Texts(list.LeftList()), (QStringList{"hr", "  hr.people"}));
    // A whole group by its name.
    EXPECT_TRUE(list.SelectItem(QStringLiteral("hr")));
    EXPECT_EQ(list.GetSelectedCount(), 3);   // group nodes are not counted
    // Each group is announced before its first item, since its node must exist on the right before
    // the item can hang below it. "sales" occurs once although its two items came in separate
    // moves.
    EXPECT_EQ(events, (QStringList{"sales@-1", "sales.lines@0", "sales.orders@0", "hr@-1",
                                   "hr.people@1"}));
    // RightItems gives a flat list in display order without the group nodes; the group survives
    // only as GroupIndex.
    const auto items = list.RightItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].Text, "sales.orders");
    EXPECT_EQ(items[0].GroupIndex, sales);
    EXPECT_EQ(items[2].Data, 3);
    list.Clear();
    // Clear removes the groups along with the items, so the control falls back to the plain,
    // ungrouped view.
    EXPECT_FALSE(list.GroupView());
    EXPECT_EQ(list.LeftList()->topLevelItemCount() + list.RightList()->topLevelItemCount(), 0);
}

TEST(DualList, MouseKeysAndDrops)
{
    TcxDualList list;
    list.resize(400, 240);
    list.show();
    // The mouse events below are aimed with visualItemRect, so the window has to be on screen and
    // laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (const char *name : {"A", "B", "C", "D"})
        list.AddItem(QString::fromLatin1(name), QIcon(), -1, 0);
    QTreeWidget *left = list.LeftList();
    QTreeWidget *right = list.RightList();

    // Double click.
    QTreeWidgetItem *b = Find(left, QStringLiteral("B"));
    left->clearSelection();   // the first item added was selected
    left->setCurrentItem(b);
    const QPoint at = left->visualItemRect(b).center();
    QTest::mouseDClick(left->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Texts(right), (QStringList{"B"}));
    // Return moves the selection, and the focus stays on the neighbour.
    left->setFocus();
    // Choose leaves no current item, so the focus on D checked below can only come from the move
    // itself. A and C go around B, which already stands on the right, and the order becomes A, B,
    // C.
    Choose(left, {"A", "C"});
    QTest::keyClick(left, Qt::Key_Return);
    EXPECT_EQ(Texts(right), (QStringList{"A", "B", "C"}));
    ASSERT_NE(left->currentItem(), nullptr);
    EXPECT_EQ(left->currentItem()->text(0), "D");
    // The button by a click.
    Choose(right, {"B"});
    QTest::mouseClick(list.Button(2), Qt::LeftButton);
    EXPECT_EQ(Texts(right), (QStringList{"A", "C"}));

    // A drop carries the list it came from: from the other list it moves the selection;
    // from the list itself or from anywhere else it is refused.
    auto drop = [&](QTreeWidget *target, QMimeData *data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target->viewport(), &event);
        return event.isAccepted();
    };
    Choose(left, {"D"});
    // The left list holds B and D at this point, so row 1 is D. The model hands over ownership of
    // the new mime data, hence the unique_ptr, and the same object serves both the refused and the
    // accepted drop.
    std::unique_ptr<QMimeData> fromLeft(left->model()->mimeData(
        {left->model()->index(1, 0)}));
    ASSERT_NE(fromLeft, nullptr);
    EXPECT_FALSE(drop(left, fromLeft.get()));
    QMimeData foreign;
    foreign.setText(QStringLiteral("D"));
    // The text equals an item on the left, so the refusal shows that matching text alone does not
    // make a drop valid.
    EXPECT_FALSE(drop(right, &foreign));
    EXPECT_TRUE(drop(right, fromLeft.get()));
    EXPECT_EQ(Texts(right), (QStringList{"A", "C", "D"}));
    SaveScreenshot(&list, QStringLiteral("wizard_dual_list"));

    // A click and "Add selected" move that one row, though removing it focuses the next.
    list.ButtonClick(3);
    left->setFocus();
    QTest::mouseClick(left->viewport(), Qt::LeftButton, {},
                      left->visualItemRect(Find(left, QStringLiteral("A"))).center());
    QTest::mouseClick(list.Button(1), Qt::LeftButton);
    EXPECT_EQ(Texts(right), (QStringList{"A"}));
    EXPECT_EQ(left->currentItem()->text(0), "B");
}

TEST(DualList, DestOrderKeepsTheOrderOfArrival)
{
    TcxDualListDestOrder list;
    list.resize(460, 240);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (const char *name : {"A", "B", "C"})
        list.AddItem(QString::fromLatin1(name), QIcon(), -1, 0);
    QTreeWidget *right = list.RightList();
    list.SelectItem(QStringLiteral("B"));
    list.SelectItem(QStringLiteral("A"));
    // The plain dual list would show A before B here; this one appends at the end and so keeps B,
    // A.
    EXPECT_EQ(Texts(right), (QStringList{"B", "A"}));
    // Up and down follow the focused row; the ends disable them.
    right->setCurrentItem(Find(right, QStringLiteral("A")));
    // A is the last of two rows, so it can go up but not down. After the click it is the first row
    // and the two states are swapped.
    EXPECT_TRUE(list.MoveUpButton()->isEnabled());
    EXPECT_FALSE(list.MoveDownButton()->isEnabled());
    QTest::mouseClick(list.MoveUpButton(), Qt::LeftButton);
    EXPECT_EQ(Texts(right), (QStringList{"A", "B"}));
    // The focus travels with the moved row. Otherwise a second click would move the other row back
    // instead of carrying this one on.
    EXPECT_EQ(right->currentItem()->text(0), "A");
    EXPECT_FALSE(list.MoveUpButton()->isEnabled());
    EXPECT_TRUE(list.MoveDownButton()->isEnabled());
    list.MoveDown();
    EXPECT_EQ(Texts(right), (QStringList{"B", "A"}));
    // Back to the left, an item takes its first place again.
    list.ButtonClick(3);
    EXPECT_EQ(Texts(list.LeftList()), (QStringList{"A", "B", "C"}));
    // With the right list empty there is no focused row to move, so both buttons are off.
    EXPECT_FALSE(list.MoveUpButton()->isEnabled());
    EXPECT_FALSE(list.MoveDownButton()->isEnabled());
    // Layout: the lists share what the move buttons at the right edge leave.
    const int b = list.BtnsWidth();
    // Two columns of b + 8 pixels are taken from the width, one for the buttons in the middle and
    // one for the move buttons, and the lists halve the rest. With b = 30 each list gets (460 - 38
    // - 38) / 2 = 192 pixels, and the move buttons start at x = 426.
    EXPECT_EQ(list.LeftList()->width(), (460 - b - 8 - (b + 8)) / 2);
    EXPECT_EQ(list.MoveUpButton()->x(), 460 - b - 4);
    EXPECT_EQ(list.MoveUpButton()->y(), list.Button(1)->y());
    EXPECT_EQ(list.MoveDownButton()->y(), list.Button(2)->y());
    EXPECT_LE(right->geometry().right(), list.MoveUpButton()->x());
    SaveScreenshot(&list, QStringLiteral("wizard_dual_list_dest_order"));
}

TEST(DualList, ButtonsLayoutAndCaptions)
{
    TcxDualList list;
    list.resize(400, 300);
    list.SetBtnOptions(boText);
    // Only two captions are given for four buttons; the ones without a caption keep their default
    // text.
    list.SetButtonCaptions({QStringLiteral("all"), QStringLiteral("one")});
    EXPECT_EQ(list.Button(0)->text(), "all");
    EXPECT_EQ(list.Button(1)->text(), "one");
    EXPECT_EQ(list.Button(2)->text(), "Remove selected");
    EXPECT_EQ(list.Button(3)->text(), "Remove all");

    // Without "Add all" the others keep their places, or are centred as three.
    const int top1 = list.Button(1)->y();
    list.SetVisibleBtns(btAddSelected | btRemoveSelected | btRemoveAll);
    EXPECT_TRUE(list.Button(0)->isHidden());
    // Hiding the first button leaves its gap open: the second one does not move up until centring
    // is switched on.
    EXPECT_EQ(list.Button(1)->y(), top1);
    list.SetCenterAlign(true);
    const int h = list.Button(1)->height();
    // Three buttons of height h with a gap of 4 each are centred in the height of 300. With h = 24
    // the block takes 84 pixels and starts at (300 - 84) / 2 = 108, and the last button lies 56
    // below the first visible one.
    EXPECT_EQ(list.Button(1)->y(), (300 - 3 * (h + 4)) / 2);
    EXPECT_EQ(list.Button(3)->y() - list.Button(1)->y(), 2 * (h + 4));
    // The lists share the width beside the buttons.
    EXPECT_EQ(list.LeftList()->width(), list.RightList()->width());
    // One pixel is the margin at the edge; the other is there because QRect::right() names the
    // last column inside the rectangle, not the first one beyond it.
    EXPECT_EQ(list.RightList()->geometry().right(), 400 - 1 - 1);
}

TEST(DualList, SelectionColoursFollowTheKeyboardFocus)
{
    // The focused list's selection: per channel -2 % button face + 30 % highlight + 72 %
    // window, each term rounded, the sum kept in 0..255; the highlight itself for a black or
    // white face. The other list's selection: the inactive border. Text stays black.
    struct Case
    {
        const char *what;
        // The three palette colours the control mixes from; focused below is the expected result
        // for the selection of the list with the focus.
        QColor face, highlight, window;
        QColor focused;
    };
    // For the grey face, red is -5 + 0 + 184 = 179, green -5 + 36 + 184 = 215 and blue -5 + 65 +
    // 184 = 244. The last two rows use faces close to black and white, but not equal to them, so
    // that the sum is really computed: 0 + 77 + 184 = 261 is cut to 255, and -5 + 0 + 0 is raised
    // to 0.
    const Case cases[] = {
        {"a grey face", QColor(240, 240, 240), QColor(0, 120, 215), Qt::white,
         QColor(179, 215, 244)},
        {"a white face", Qt::white, QColor(0, 120, 215), Qt::white, QColor(0, 120, 215)},
        {"a black face", Qt::black, QColor(0, 120, 215), Qt::white, QColor(0, 120, 215)},
        {"above 255", QColor(10, 10, 10), Qt::white, Qt::white, Qt::white},
        {"below 0", QColor(250, 250, 250), Qt::black, Qt::black, Qt::black},
    };
    // This colour is fixed and does not follow the palette, so the same value is expected in each
    // case.
    const QColor inactiveBorder(212, 208, 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TcxDualList list;
        list.setPalette(CellPalette(c.face, c.highlight, c.window));
        list.resize(400, 200);
        for (const char *name : {"A", "B", "C", "D"})
            list.AddItem(QString::fromLatin1(name), QIcon(), -1, 0);
        list.SelectItem(QStringLiteral("C"));
        list.SelectItem(QStringLiteral("D"));
        QTreeWidget *left = list.LeftList();
        QTreeWidget *right = list.RightList();
        QTreeWidgetItem *a = Find(left, QStringLiteral("A"));
        QTreeWidgetItem *b = Find(left, QStringLiteral("B"));
        QTreeWidgetItem *d = Find(right, QStringLiteral("D"));
        Choose(left, {"A"});
        // Both lists hold a selection at the same time; only the keyboard focus decides which of
        // them gets the mixed colour.
        Choose(right, {"D"});
        FocusList(&list, left);
        QImage shot = list.grab().toImage();
        EXPECT_EQ(RowColour(shot, &list, left, a), c.focused);
        EXPECT_EQ(RowColour(shot, &list, right, d), inactiveBorder);
        EXPECT_EQ(RowColour(shot, &list, left, b), c.window);   // not selected
        // The focus moves: so do the colours.
        right->setFocus(Qt::TabFocusReason);
        // The picture has to be taken again, because the first one still shows the colours from
        // before the focus moved. The selections themselves are unchanged.
        shot = list.grab().toImage();
        EXPECT_EQ(RowColour(shot, &list, left, a), inactiveBorder);
        EXPECT_EQ(RowColour(shot, &list, right, d), c.focused);
    }

    TcxDualList list;
    list.setPalette(CellPalette(QColor(240, 240, 240), QColor(0, 120, 215), Qt::white));
    list.resize(400, 200);
    for (const char *name : {"Orders", "Lines", "People", "Parts"})
        list.AddItem(QString::fromLatin1(name), QIcon(), -1, 0);
    list.SelectItem(QStringLiteral("People"));
    list.SelectItem(QStringLiteral("Parts"));
    Choose(list.LeftList(), {"Orders"});
    Choose(list.RightList(), {"Parts"});
    FocusList(&list, list.LeftList());
    const QImage shot = SaveScreenshot(&list, QStringLiteral("wizard_dual_list_cell_colours"));
    // Black text on both selections, where the style would write white on its highlight.
    EXPECT_TRUE(DarkText(shot, &list, list.LeftList(), Find(list.LeftList(), "Orders")));
    EXPECT_TRUE(DarkText(shot, &list, list.RightList(), Find(list.RightList(), "Parts")));
    // Without CustomDraw the style's own selection colours come back.
    list.SetCustomDraw(false);
    const QImage plain = list.grab().toImage();
    // The plain highlight now appears without any mixing, and the dark text is gone with it. This
    // also proves that the DarkText checks above can fail.
    EXPECT_EQ(RowColour(plain, &list, list.LeftList(), Find(list.LeftList(), "Orders")),
              QColor(0, 120, 215));
    EXPECT_FALSE(DarkText(plain, &list, list.LeftList(), Find(list.LeftList(), "Orders")));
}

// ---- The objects page: naming ----

namespace {

// One format with the tables chosen for it and the names expected. The three lists run in
// parallel, so entry i of each belongs to the same object.
struct NamingRow
{
    const char *Label;
    int Format;
    // Passed on as BlobSeparateDirs; the two BLOB rows show its effect.
    bool Separate;
    QStringList Tables;
    QStringList Files;       ///< FileName of each object
    QStringList Extra;       ///< DestTableName or ExportDir
};

} // namespace

TEST(ObjectsPage, NamesOfNewObjects)
{
    // CSV turns a slash into a space and keeps the dot. DBF uses capitals and at most eight
    // characters: orders2024 becomes ORDERS20, and a second Orders becomes ORDERS_1. Access drops
    // the dot and compares names without regard to case, so ORDERS after Orders becomes ORDERS_1.
    // BLOB folders get a bare number when they clash: a/b and a:b both give "a b", so the second
    // is "a b1". A table named ".." must not become a path to the parent, so its folder is "_".
    const NamingRow rows[] = {
        {"CSV", etCSV, false, {"dbo.Orders", "a/b"}, {"dbo.Orders.csv", "a b.csv"}, {"", ""}},
        {"DBF: short unique names", etDBF, false, {"Orders", "orders2024", "Orders"},
         {"ORDERS.dbf", "ORDERS20.dbf", "ORDERS_1.dbf"}, {"", "", ""}},
        {"Access: no file, unique tables", etAccess, false, {"Orders", "ORDERS", "a.b"},
         {"", "", ""}, {"Orders", "ORDERS_1", "ab"}},
        {"BLOB: folders per object", etBlob, true, {"a/b", "a:b", ".."},
         {"a b.dat", "a b.dat", "...dat"}, {"/base/a b", "/base/a b1", "/base/_"}},
        {"BLOB: one folder", etBlob, false, {"a/b", "c"}, {"a b.dat", "c.dat"},
         {"/base", "/base"}},
    };
    for (const NamingRow &row : rows) {
        SCOPED_TRACE(row.Label);
        TSelectObjectsFrame frame;
        frame.SetExportType(row.Format);
        // Set for every row, though only the BLOB rows expect it in ExportDir; the CSV and DBF
        // rows expect that the folder of the object stays empty.
        frame.BaseExportDir = QStringLiteral("/base");
        frame.BlobSeparateDirs = row.Separate;
        // The list accepts the same text twice, which the DBF row needs for its second Orders.
        for (const QString &table : row.Tables)
            frame.dlExportedTables->AddItem(table, QIcon(), -1, 0);
        frame.dlExportedTables->ButtonClick(0);
        TExportObjectList objects;
        // The object list is empty beforehand, so each name is newly made and none is taken over
        // from an earlier visit to the page.
        frame.StoreObjects(objects);
        ASSERT_EQ(objects.Count(), row.Tables.size());
        for (int i = 0; i < objects.Count(); ++i) {
            const TExportedObjectInfo *object = objects.GetItem(i);
            EXPECT_EQ(object->FileName, row.Files[i]) << i;
            // A format that writes into a database names a target table, the others a folder;
            // Extra holds whichever of the two applies.
            const QString extra = ExportTypeHasDestTable(row.Format) ? object->DestTableName
                                                                     : object->ExportDir;
            EXPECT_EQ(extra, row.Extra[i]) << i;
        }
    }
}

TEST(ObjectsPage, KeptObjectsAndFormatChanges)
{
    TSelectObjectsFrame frame;
    frame.SetExportType(etCSV);
    for (const char *name : {"Orders", "Lines"})
        frame.dlExportedTables->AddItem(QString::fromLatin1(name), QIcon(), -1, 0);
    frame.dlExportedTables->ButtonClick(0);
    TQueryParameters none;
    frame.AddQueryNode(QStringLiteral("Query 1"), &none, {QStringLiteral("select 1")});

    // Stands for the result of an earlier visit: Orders with settings of its own, and a query
    // whose SQL equals the one in the tree. Lines is left out on purpose, so that StoreObjects has
    // to create it.
    TExportObjectList objects;
    TExportedObjectInfo *kept = objects.Add();
    kept->TableName = QStringLiteral("Orders");
    kept->FileName = QStringLiteral("sub/old-orders.csv");
    kept->FilterSql = QStringLiteral("id > 1");
    kept->Fields()->Add()->FieldName = QStringLiteral("id");
    TExportedObjectInfo *query = objects.Add();
    query->ObjType = eotQuery;
    query->TableName = QStringLiteral("Query 1");
    query->QuerySQL = QStringList{QStringLiteral("select 1")};
    query->Fields()->Add()->FieldName = QStringLiteral("1");

    frame.SetExportType(etXML);   // a format change keeps names, changes extensions
    frame.StoreObjects(objects);
    // The list follows the page, tables first and then queries. The new Lines therefore lands
    // between the two kept objects, not at the end.
    ASSERT_EQ(objects.Count(), 3);
    // Only the extension follows the format; the folder and the name the user gave stay. Lines has
    // no earlier name and gets one from its table.
    EXPECT_EQ(objects.GetItem(0)->FileName, "sub/old-orders.xml");
    EXPECT_EQ(objects.GetItem(0)->FilterSql, "id > 1");
    EXPECT_EQ(objects.GetItem(0)->Fields()->Count(), 1);
    EXPECT_EQ(objects.GetItem(1)->FileName, "Lines.xml");
    EXPECT_EQ(objects.GetItem(2)->Fields()->Count(), 1);   // same SQL: fields kept
    // A query has no object in the database behind it, so its id is -1.
    EXPECT_EQ(objects.GetItem(2)->SourceObjectId, -1);

    // A changed query text empties its fields; a renamed query is a new object.
    frame.tlExportedQueries->clear();
    // Same name but other SQL. The object is recognised by its name, yet its field list described
    // the result of the old text and cannot be kept.
    frame.AddQueryNode(QStringLiteral("Query 1"), &none, {QStringLiteral("select 2")});
    frame.StoreObjects(objects);
    EXPECT_EQ(objects.GetItem(2)->Fields()->Count(), 0);
    EXPECT_EQ(objects.GetItem(2)->QuerySQL, QStringList{"select 2"});

    // The dump-utility formats take tables only.
    frame.SetExportType(etMySQLDump);
    frame.StoreObjects(objects);
    // The query node is still in the tree, but it is neither stored nor counted for this format,
    // which leaves Orders and Lines.
    EXPECT_EQ(objects.Count(), 2);
    EXPECT_EQ(frame.GetSelectedCount(), 2);
}

TEST(ObjectsPage, QueryNamesAndRenames)
{
    TSelectObjectsFrame frame;
    frame.show();
    EXPECT_EQ(frame.NextQueryName(), "Query 1");
    for (const char *name : {"Query 2", "Query x", "Sales", "query 7"})
        frame.AddQueryNode(QString::fromLatin1(name), nullptr, {});
    // The next number is one above the highest in use, not the first gap: Query 1 is free, yet the
    // answer is 3. "Query x" has no number, and "query 7" is passed over for its small q, or the
    // answer would be 8.
    EXPECT_EQ(frame.NextQueryName(), "Query 3");

    struct Rename
    {
        const char *From;
        const char *To;
        const char *After;     ///< the node's name afterwards
        bool Refused;
    };
    // The rows run in order on the same frame, so each one starts from the names the previous one
    // left. The refused first rename must leave "Query 2" in place for the second row to find it.
    const Rename renames[] = {
        {"Query 2", "sales", "Query 2", true},     // another query, other case
        {"Query 2", "QUERY 2", "QUERY 2", false},  // itself
        {"Sales", "Sales 2024", "Sales 2024", false},
    };
    for (const Rename &r : renames) {
        SCOPED_TRACE(r.From);
        frame.tlExportedQueries->setCurrentItem(Find(frame.tlExportedQueries,
                                                     QString::fromLatin1(r.From)));
        // The answers have to be queued before the action is triggered, because trigger() does not
        // return until the modal dialog is closed.
        TModalResponder responder;
        responder.Then([&](QWidget *dialog) {
            dialog->findChild<QLineEdit *>()->setText(QString::fromLatin1(r.To));
            ClickDialogButton(dialog, mrOk);
        });
        // A refusal brings up one more dialog, the message, which needs its own answer.
        if (r.Refused)
            responder.Click(mrOk);
        frame.aRenameQuery->trigger();
        // Nothing pending means that every expected dialog really came up; a missing message would
        // leave its click in the queue.
        EXPECT_EQ(responder.Pending(), 0);
        EXPECT_EQ(frame.tlExportedQueries->currentItem()->text(0), r.After);
        if (r.Refused) {
            // Entry 0 is the rename dialog and entry 1 the message. It quotes the name as typed,
            // not in the spelling of the existing query.
            EXPECT_TRUE(responder.Seen().value(1).contains("Query 'sales' already exists!"));
        }
    }

    // Delete: Ctrl+Del asks; the next query gets the focus; the last one leaves none.
    frame.tlExportedQueries->setCurrentItem(frame.tlExportedQueries->topLevelItem(0));
    TModalResponder responder;
    responder.Click(mrYes);
    QTest::keyClick(frame.tlExportedQueries, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(responder.Seen().value(0).contains("Delete 'QUERY 2' query?"));
    EXPECT_EQ(frame.tlExportedQueries->currentItem()->text(0), "Query x");
    frame.tlExportedQueries->clear();
    frame.AddQueryNode(QStringLiteral("only"), nullptr, {});
    frame.tlExportedQueries->setCurrentItem(frame.tlExportedQueries->topLevelItem(0));
    responder.Click(mrYes);
    frame.aDeleteQuery->trigger();
    EXPECT_EQ(frame.tlExportedQueries->currentItem(), nullptr);
    EXPECT_FALSE(frame.aEditQuery->isEnabled());
    EXPECT_FALSE(frame.aRenameQuery->isEnabled());
    EXPECT_FALSE(frame.bDeleteQuery->isEnabled());
}

// ---- The objects page on the demo ----

TEST(ObjectsPage, ChosenAndAvailableTablesShowTheSelectionOfTheFocusedList)
{
    std::unique_ptr<TCoreDatabase> db = ConnectedDemo();
    ASSERT_TRUE(db->GetConnected());
    TSelectObjectsFrame frame;
    // The palette is set on the page and reaches the lists inside it by inheritance, so the grey
    // face case of the dual list test gives the expected colours here too.
    frame.setPalette(CellPalette(QColor(240, 240, 240), QColor(0, 120, 215), Qt::white));
    frame.resize(620, 360);
    frame.SetExportType(etCSV);
    TExportObjectList objects;
    for (const char *name : {"orders", "customers"}) {
        TExportedObjectInfo *table = objects.Add();
        table->TableName = QString::fromLatin1(name);
    }
    // Objects that are already chosen move to the right list; the other tables of the database
    // stay on the left.
    frame.LoadObjects(db.get(), objects);
    QTreeWidget *left = frame.dlExportedTables->LeftList();
    QTreeWidget *right = frame.dlExportedTables->RightList();
    // Row 1 is used below, so at least two tables must be left over.
    ASSERT_GT(left->topLevelItemCount(), 1);
    ASSERT_EQ(right->topLevelItemCount(), 2);
    QTreeWidgetItem *available = left->topLevelItem(1);
    QTreeWidgetItem *chosen = right->topLevelItem(1);
    left->clearSelection();
    available->setSelected(true);
    right->clearSelection();
    chosen->setSelected(true);
    FocusList(&frame, left);
    const QImage shot = SaveScreenshot(&frame, QStringLiteral("wizard_objects_selection_colours"));
    EXPECT_EQ(RowColour(shot, &frame, left, available), QColor(179, 215, 244));
    EXPECT_EQ(RowColour(shot, &frame, right, chosen), QColor(212, 208, 200));
    EXPECT_TRUE(DarkText(shot, &frame, left, available));
}

TEST(ObjectsPage, DemoTablesViewsAndATypedQuery)
{
    std::unique_ptr<TCoreDatabase> db = ConnectedDemo();
    ASSERT_TRUE(db->GetConnected());
    TSelectObjectsFrame frame;
    frame.resize(620, 360);
    frame.show();
    frame.SetExportType(etCSV);
    TExportObjectList objects;
    TExportedObjectInfo *view = objects.Add();
    view->ObjType = eotView;
    view->TableName = QStringLiteral("order_totals");
    // A table that the database does not have. LoadObjects drops it without an error: the count
    // below is 1, for the view alone.
    TExportedObjectInfo *gone = objects.Add();
    gone->TableName = QStringLiteral("no_such_table");
    frame.LoadObjects(db.get(), objects);
    QStringList tables;
    for (int i = 0; i < db->Tables().Count(); ++i)
        tables << db->Tables().GetItem(i)->Name;
    ASSERT_FALSE(tables.isEmpty());
    // No table is chosen, so the left list must show the tables of the database in the order the
    // database gives them.
    EXPECT_EQ(Texts(frame.dlExportedTables->LeftList()), tables);
    EXPECT_EQ(Texts(frame.dlExportedViews->RightList()), QStringList{"order_totals"});
    EXPECT_EQ(frame.GetSelectedCount(), 1);
    EXPECT_EQ(frame.pcSourceObjectsToExport->tabText(1), "Views (1)");
    SaveScreenshot(&frame, QStringLiteral("wizard_objects_tables"));

    // A new query, typed and executed with a parameter, then confirmed.
    frame.pcSourceObjectsToExport->setCurrentWidget(frame.tsExportedQueries);
    const QString sql = QStringLiteral("select order_id from orders\nwhere ordered_at >= :since"
                                       "\norder by order_id");
    // Three answers for one key press: the first runs the query from the builder, the second fills
    // in the parameter dialog this opens, and the third meets the builder again with the result.
    TModalResponder responder;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        // A new query opens on the empty canvas; this one is typed.
        EXPECT_TRUE(builder->IsDesignView());
        builder->aSQLView->trigger();
        ASSERT_FALSE(builder->IsDesignView());
        builder->SQLEditFrame->SetText(sql);
        builder->aExecute->trigger();
    });
    responder.Then([](QWidget *dialog) {
        // The index in the object names is that of the parameter; 0 is the only one in this SQL.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edParam0"));
        auto *null = dialog->findChild<QCheckBox *>(QStringLiteral("cbNull0"));
        ASSERT_TRUE(edit && null) << "no parameter dialog";
        null->setChecked(false);
        edit->setText(QStringLiteral("2024-06-01"));
        ClickDialogButton(dialog, mrOk);
    });
    // Starts at -1 so that a handler that never ran cannot be mistaken for an empty result.
    int rows = -1;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        rows = builder->DataFrame->grMain->model()->rowCount();
        EXPECT_EQ(builder->pcQueryBuilder->currentWidget(), builder->tsResult);
        SaveScreenshot(builder, QStringLiteral("wizard_query_data_view"));
        builder->pcQueryBuilder->setCurrentWidget(builder->tsQuery);
        SaveScreenshot(builder, QStringLiteral("wizard_query_sql_view"));
        // The SQL view's context menu over the dialog, as the user sees it (the popup is a
        // window of its own, so it is drawn onto the dialog's picture).
        QWidget *text = builder->SQLEditFrame->seSQLEdit->viewport();
        const QPoint inside(160, 40);
        QContextMenuEvent click(QContextMenuEvent::Mouse, inside, text->mapToGlobal(inside));
        QApplication::sendEvent(text, &click);
        QMenu *menu = builder->SQLEditFrame->ContextMenu;
        // The popup may not be visible as soon as the event is sent, so the test waits up to two
        // seconds before it takes the picture.
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 2000));
        QImage picture = builder->grab().toImage();
        // Turns the screen position of the menu into a position in the picture: with the dialog at
        // (100, 50) and the menu at (300, 200) it is drawn at (200, 150). The painter is a
        // temporary, so it is finished before the picture is saved.
        QPainter(&picture).drawPixmap(menu->pos() - builder->mapToGlobal(QPoint()), menu->grab());
        picture.save(QStringLiteral(TARNWICK_BINARY_DIR "/tests/screenshots/"
                                    "wizard_query_sql_menu.png"));
        menu->close();
        ClickDialogButton(dialog, mrOk);
    });
    frame.tlExportedQueries->setFocus();
    QTest::keyClick(frame.tlExportedQueries, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(responder.Pending(), 0);
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(frame.tlExportedQueries->topLevelItemCount(), 1);
    QTreeWidgetItem *node = frame.tlExportedQueries->topLevelItem(0);
    EXPECT_EQ(node->text(0), "Query 1");
    // The node holds the SQL as separate lines; joined with line feeds they must give back the
    // typed text exactly.
    EXPECT_EQ(TSelectObjectsFrame::QuerySQL(node).join('\n'), sql);
    TQueryParameters *params = TSelectObjectsFrame::QueryParams(node);
    ASSERT_EQ(params->Count(), 1);
    // The name is stored without the colon that marks it in the SQL, and the value stays the text
    // that was typed.
    EXPECT_EQ(params->GetItem(0)->Name, "since");
    EXPECT_EQ(params->GetItem(0)->Value, "2024-06-01");

    // Enter edits; Cancel keeps the text.
    responder.Then([](QWidget *dialog) {
        qobject_cast<TfmQueryBuilder *>(dialog)->SQLEditFrame->SetText(QStringLiteral("x"));
        ClickDialogButton(dialog, mrCancel);
    });
    QTest::keyClick(frame.tlExportedQueries, Qt::Key_Return);
    EXPECT_EQ(TSelectObjectsFrame::QuerySQL(node).join('\n'), sql);
    SaveScreenshot(&frame, QStringLiteral("wizard_objects_queries"));

    frame.pcSourceObjectsToExport->setCurrentWidget(frame.tsExportedTables);
    frame.dlExportedTables->SelectItem(QStringLiteral("customers"));
    frame.StoreObjects(objects);
    QStringList stored;
    for (int i = 0; i < objects.Count(); ++i)
        stored << objects.GetItem(i)->TableName + QLatin1Char('=') + objects.GetItem(i)->FileName;
    // Stored in the order of the tabs: tables, views, queries. The entry for no_such_table, still
    // in the list passed in, is gone.
    EXPECT_EQ(stored, (QStringList{"customers=customers.csv", "order_totals=order_totals.csv",
                                   "Query 1=Query 1.csv"}));
    // A table carries the id the database knows it by, unlike a query, whose id is -1.
    EXPECT_EQ(objects.GetItem(0)->SourceObjectId, int(db->Tables().Find(
                                                      QStringLiteral("customers"))->Id));
}

TEST(QueryDialog, ErrorsBlankTextAndFiles)
{
    std::unique_ptr<TCoreDatabase> db = ConnectedDemo();
    TQueryParameters params;
    QString sql = QStringLiteral("select * from no_such_table");
    TModalResponder responder;
    // Starts as true, so the check after the dialog fails if the handler that reads the button
    // never ran.
    bool okWhileBlank = true;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        builder->aExecute->trigger();   // the server's message; the dialog stays
    });
    responder.Click(mrOk);
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        // After the error the SQL page must still be in front, so that the text can be corrected
        // at once.
        EXPECT_EQ(builder->pcQueryBuilder->currentWidget(), builder->tsQuery);
        // Blanks and a line feed only: this has to count as no query at all.
        builder->SQLEditFrame->SetText(QStringLiteral("  \n "));
        // Refreshes the state of the actions at once; otherwise the OK button could still show the
        // state from before the text changed.
        builder->UpdateActions();
        okWhileBlank = builder->aOK()->isEnabled();
        builder->aDesignView->trigger();
        SaveScreenshot(builder, QStringLiteral("wizard_query_design_view_empty"));
        ClickDialogButton(dialog, mrCancel);
    });
    EXPECT_FALSE(ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), sql, &params));
    // The text was changed in the editor, but Cancel must leave the caller's string as it was.
    EXPECT_EQ(sql, "select * from no_such_table");
    EXPECT_FALSE(okWhileBlank);
    ASSERT_GE(responder.Seen().size(), 2);
    EXPECT_TRUE(responder.Seen()[1].contains("no_such_table"))
        << responder.Seen()[1].toStdString();

    // Query files are UTF-8, written without an added line end.
    QTemporaryDir dir;
    TSQLEditFrame editor;
    const QString text = QStringLiteral("select 'Grüße' as x");
    editor.SetText(text);
    editor.SaveToFile(dir.filePath("q.sql"));
    QFile file(dir.filePath("q.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares raw bytes, so a byte order mark or an extra line feed at the end would be noticed
    // as well as a wrong encoding.
    EXPECT_EQ(file.readAll(), text.toUtf8());
    TSQLEditFrame other;
    other.LoadFromFile(dir.filePath("q.sql"));
    EXPECT_EQ(other.Text(), text);
    EXPECT_THROW(other.LoadFromFile(dir.filePath("missing.sql")), Exception);
}

// A view switched to by its key takes the keys that follow: left on the dialog's Cancel, the
// first blank typed would close the dialog and lose the text.
TEST(QueryDialog, SwitchingViewsPutsTheKeysIntoTheViewShown)
{
    std::unique_ptr<TCoreDatabase> db = ConnectedDemo();
    TQueryParameters params;
    QString sql = QStringLiteral("select order_id from orders");
    TModalResponder responder;
    QString typed;
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
        QPushButton *cancel = nullptr;
        // The ampersand that marks the shortcut key is removed before comparing. text() returns a
        // copy, so the button keeps its caption.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text().remove(u'&') == QLatin1String("Cancel"))
                cancel = button;
        ASSERT_NE(cancel, nullptr);
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // dialog is activated and the pending events are handled before the focus is read.
        dialog->activateWindow();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), builder->SQLEditFrame->seSQLEdit);
        // Puts the focus on the worst place before each switch, so the checks show that the switch
        // itself moves it.
        cancel->setFocus();
        builder->aDesignView->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(builder->tsDesignView->isAncestorOf(QApplication::focusWidget()));
        cancel->setFocus();
        builder->aSQLView->trigger();
        QCoreApplication::processEvents();
        // ASSERT, because the keys below go to whatever has the focus; on Cancel the leading blank
        // would press the button.
        ASSERT_EQ(QApplication::focusWidget(), builder->SQLEditFrame->seSQLEdit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" where 1 = 1"));
        EXPECT_TRUE(dialog->isVisible());
        // Read while the dialog is still open, since Cancel does not hand the text back to the
        // caller.
        typed = builder->SQLEditFrame->Text();
        ClickDialogButton(dialog, mrCancel);
    });
    EXPECT_FALSE(ShowQueryBuilder(db.get(), QStringLiteral("Query 1"), sql, &params));
    EXPECT_TRUE(typed.endsWith(QLatin1String(" where 1 = 1"))) << typed.toStdString();
}

// ---- The SQL editor ----

TEST(SQLEditor, ErrorLineStaysOnItsText)
{
    // One edit of the document, with the marked line before and after it. After is -1 when the
    // marked text itself is gone; 0 means that no line was marked.
    struct Row
    {
        const char *Label;
        int Line;                                   ///< error line set before the edit
        std::function<void(QTextCursor &)> Edit;
        int After;
    };
    auto at = [](int line) {
        return [line](QTextCursor &c) {
            c.movePosition(QTextCursor::Start);
            c.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, line - 1);
        };
    };
    // Lines added or removed above shift the mark by their number: 3 becomes 4, 5 or 2. An edit
    // below leaves it at 3. Moving down with the anchor kept selects the whole line with its line
    // end, so removing it joins nothing to the neighbouring line.
    const Row rows[] = {
        {"line inserted above", 3, [&](QTextCursor &c) { at(1)(c); c.insertText("new\n"); }, 4},
        {"two lines inserted above", 3,
         [&](QTextCursor &c) { at(2)(c); c.insertText("x\ny\n"); }, 5},
        {"line deleted above", 3,
         [&](QTextCursor &c) {
             at(1)(c);
             c.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }, 2},
        {"the line itself deleted", 3,
         [&](QTextCursor &c) {
             at(3)(c);
             c.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }, -1},
        {"line inserted below", 3, [&](QTextCursor &c) { at(4)(c); c.insertText("z\n"); }, 3},
        {"zero is never shown", 0, [&](QTextCursor &c) { at(1)(c); c.insertText("a"); }, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Label);
        TSQLMemo memo;
        memo.setPlainText(QStringLiteral("select a\nfrom t\nwhere b = 1\norder by a\n"));
        memo.SetErrorLine(row.Line);
        // A cursor of its own on the document: the edit does not pass through the key handling of
        // the editor, so the mark has to follow changes of the document itself.
        QTextCursor cursor(memo.document());
        row.Edit(cursor);
        EXPECT_EQ(memo.ErrorLine(), row.After);
        EXPECT_EQ(memo.extraSelections().size(), row.After > 0 ? 1 : 0);
        if (row.After > 0) {
            // The number alone could be right by chance; the highlight must also still lie on the
            // text that was marked.
            EXPECT_EQ(memo.extraSelections()[0].cursor.block().text(), "where b = 1");
        }
    }
}

TEST(SQLEditor, NormalizeSQLName)
{
    struct Row
    {
        const char *Text;
        TSQLDialect Dialect;
        // In these rows 0 gives capitals except for sqlStandard, which leaves the name alone, 1
        // keeps the spelling and 2 gives small letters.
        int Case;
        const char *Expected;
        bool Quoted;
    };
    // Quotes are taken off part by part, so [dbo].[Orders] becomes DBO.ORDERS, and a doubled quote
    // inside a name becomes a single one. Quoting does not protect the spelling: "Orders" with
    // case 0 is ORDERS. A quote that is never closed stays in the name, and the name does not
    // count as quoted.
    const Row rows[] = {
        {"Orders", sqlOracle, 0, "ORDERS", false},
        {"\"Orders\"", sqlOracle, 1, "Orders", true},
        {"\"Orders\"", sqlOracle, 0, "ORDERS", true},
        {"[dbo].[Orders]", sqlMSSQL2K, 0, "DBO.ORDERS", true},
        {"\"a\"\"b\"", sqlPostgreSQL, 1, "a\"b", true},
        {"`x`", sqlMySQL, 1, "x", true},
        {"Orders", sqlStandard, 0, "Orders", false},
        {"sales.Orders", sqlPostgreSQL, 2, "sales.orders", false},
        {"\"a.b", sqlPostgreSQL, 0, "\"A.B", false},   // unbalanced: one part
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Text);
        // Set anew for each row, so a true from the previous name cannot carry over.
        bool quoted = false;
        EXPECT_EQ(NormalizeSQLName(QString::fromUtf8(row.Text), row.Dialect, 0, false, row.Case,
                                   &quoted),
                  QString::fromUtf8(row.Expected));
        EXPECT_EQ(quoted, row.Quoted);
    }
}
