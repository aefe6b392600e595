// A user's whole session in the window, offscreen: two tables double-clicked in the metadata
// tree, a field dragged onto a field of the other window, three fields checked, a criterion,
// a sort and an alias typed in the grid; the SQL run on SQLite; then a union member added and
// enclosed in brackets from the union button's menu.

#include "QbWidgetFixture.h"

#include "tests/connections/MetaFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBTrees.h"
#include "querybuilder/ui/ztQBUnionNavBar.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace Qb;

namespace {

QTreeWidgetItem *Leaf(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

int RowOf(TztQueryBuilderDataSourceControl *window, const QString &field)
{
    TztQueryBuilderDatasourceFieldsList *list = window->FieldsList();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == field)
            return i;
    return -1;
}

/// The viewport point of a row of a window's list, \a x pixels into the row.
QPoint RowPoint(TztQueryBuilderDataSourceControl *window, int row, int x)
{
    TztQueryBuilderDatasourceFieldsList *list = window->FieldsList();
    const QRect r = list->visualItemRect(list->item(row));
    const QPoint inList = list->viewport()->mapTo(list, QPoint(r.left() + x, r.center().y()));
    return window->scene()->views().first()->mapFromScene(window->mapToScene(QPointF(inList)));
}

void Type(TztQueryBuilderSelectListControl *grid, int column, int row, const QString &text)
{
    grid->SelectCell(column, row);
    for (auto *editor : grid->findChildren<TztQueryBuilderSelectListInplaceEdit *>())
        if (editor->isVisible()) {
            QLineEdit *edit = editor->lineEdit();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
    ADD_FAILURE() << "no editor at " << column << "," << row;
}

} // namespace

TEST_F(QbWidgetTest, AWholeSessionByMouseAndKeys)
{
    Show("");
    TztTreeViewMetadata *meta = widget->MetadataTree();
    for (const char *table : {"parent", "child"}) {
        QTreeWidgetItem *node = Leaf(meta, QString::fromLatin1(table));
        ASSERT_NE(node, nullptr) << table;
        meta->setCurrentItem(node);
        QTest::mouseDClick(meta->viewport(), Qt::LeftButton, {}, meta->visualItemRect(node).center());
    }
    Settle();
    TztQueryBuilderDataSourceControl *parent = Window("parent");
    TztQueryBuilderDataSourceControl *child = Window("child");
    ASSERT_TRUE(parent && child);
    // Each took a free place: side by side.
    EXPECT_FALSE(parent->GetBounds().intersects(child->GetBounds()))
        << parent->GetBounds().x() << "," << child->GetBounds().x();

    // child.pa dragged onto parent.a.
    TztQBDragData drag(TztQBDragData::dkField, child->FieldsList());
    drag.Row = RowOf(child, "pa");
    const QPoint target = RowPoint(parent, RowOf(parent, "a"), 40);
    // As a drag does: enter, move over the row, drop.
    QDragEnterEvent enter(target, Qt::LinkAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Canvas()->viewport(), &enter);
    QDragMoveEvent move(target, Qt::LinkAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Canvas()->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(target, Qt::LinkAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Canvas()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    // Three fields checked by their boxes.
    QWidget *viewport = Canvas()->viewport();
    for (auto [window, field] : {std::pair{parent, "a"}, std::pair{parent, "title"},
                                 std::pair{child, "score"}})
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          RowPoint(window, RowOf(window, QString::fromLatin1(field)), 6));
    TztQueryBuilderSelectListControl *grid = Grid();
    Type(grid, grid->ColumnIndex(slcConditions), 3, "> 5");
    Type(grid, grid->ColumnIndex(slcSortType), 2, "A");   // completes to Ascending
    Type(grid, grid->ColumnIndex(slcAlias), 3, "points");
    const QString sql = qb.Sql();
    EXPECT_EQ(sql, "Select parent.a, parent.title, child.score As points From parent Inner Join "
                   "child On child.pa = parent.a Where child.score > 5 Order By parent.title");
    testsupport::SaveScreenshot(widget.get(), "qb_session");

    if (TODBCDatabase *db = qbtest::SqliteDatabase()) {
        EXPECT_EQ(QueryRows(*db, sql), QStringList({"1|one|7", "2|three|9", "1|two|7"}));
    }

    // A new union member from the button's menu, then enclosed in brackets.
    auto *button = qobject_cast<QWidget *>(qb.Member()->GetControl(1));
    ASSERT_TRUE(qb.Member()->GetPopupMenu(button)->Trigger("ztQBNewUnionSubQuery"));
    Settle();
    ASSERT_NE(qb.Member(1), nullptr);
    auto *second = qobject_cast<QWidget *>(qb.Member(1)->GetControl(1));
    ASSERT_TRUE(qb.Member(1)->GetPopupMenu(second)->Trigger("ztQBEncloseInBrackets"));
    Settle();
    std::vector<QWidget *> controls;
    TztUnionNavBar::CollectControls(qb->Query(), controls);
    QString bar;
    for (QWidget *control : controls)
        if (!control->isHidden())
            bar += dynamic_cast<TztBracket *>(control) ? static_cast<TztBracket *>(control)->text()
                   : dynamic_cast<TztUnionOperator *>(control) ? QStringLiteral("u")
                                                               : QStringLiteral("Q");
    EXPECT_EQ(bar, "Qu(Q)");
    EXPECT_TRUE(qb.Sql().startsWith(sql.left(sql.indexOf(" Order By")) + " Union ("))
        << qb.Sql().toStdString();
    testsupport::SaveScreenshot(widget.get(), "qb_session_union");
}

// The same session where the window gives keys: the grid's entry row takes the three fields
// as typed expressions, Tab walks the columns, Enter commits, the union button's menu comes
// up on the menu key and is walked with the arrows. AcceptTabs lets Tab walk the cells. Tables and the join are placed as before
// (the canvas has no keys for them).
TEST_F(QbWidgetTest, TheSameSessionByKeyboard)
{
    qb->SelectListOptions()->SetAcceptTabs(true);
    Show("select parent.a from parent inner join child on child.pa = parent.a");
    // Start from the two joined tables: the select list emptied by Ctrl+Delete.
    Grid()->SelectCell(Grid()->ColumnIndex(slcExpression), 1);
    QTest::keyClick(Grid(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(qb.Member()->SelectList()->ItemCount(), 1);
    Settle();
    TztQueryBuilderSelectListControl *grid = Grid();
    grid->SelectCell(grid->ColumnIndex(slcExpression), 1);
    auto editor = [&] {
        for (auto *e : grid->findChildren<TztQueryBuilderSelectListInplaceEdit *>())
            if (e->isVisible())
                return e->lineEdit();
        return static_cast<QLineEdit *>(nullptr);
    };
    auto type = [&](const QString &text) {
        QLineEdit *edit = editor();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    // Keys go to the editor when the cell has one, else to the grid.
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QLineEdit *edit = editor();
        QTest::keyClick(edit ? static_cast<QWidget *>(edit) : grid, k, modifiers);
    };
    auto tab = [&](int times, Qt::KeyboardModifiers modifiers = {}) {
        for (int i = 0; i < times; ++i)
            key(modifiers ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
    };
    const int output = grid->ColumnIndex(slcSelect);
    const int expression = grid->ColumnIndex(slcExpression);
    // Three expressions typed in the entry row, one under the other, each put out by Space.
    for (const char *field : {"parent.a", "parent.title", "child.score"}) {
        type(QString::fromLatin1(field));
        tab(expression - output, Qt::ShiftModifier);
        EXPECT_EQ(grid->currentIndex().column(), output);
        key(Qt::Key_Space);
        key(Qt::Key_Down);
        tab(expression - output);
    }
    ASSERT_EQ(qb.Member()->SelectList()->ItemCount(), 4);
    // Row 3: Tab to Alias, then to the first criteria column.
    key(Qt::Key_Up);
    tab(grid->ColumnIndex(slcAlias) - expression);
    EXPECT_EQ(grid->currentIndex().column(), grid->ColumnIndex(slcAlias));
    type("points");
    tab(grid->ColumnIndex(slcConditions) - grid->ColumnIndex(slcAlias));
    type("> 5");
    // Row 2: back to Sort Type; "A" completes to Ascending.
    key(Qt::Key_Up);
    tab(grid->ColumnIndex(slcConditions) - grid->ColumnIndex(slcSortType), Qt::ShiftModifier);
    EXPECT_EQ(grid->currentIndex().column(), grid->ColumnIndex(slcSortType));
    key(Qt::Key_A);
    key(Qt::Key_Return);
    const QString sql = qb.Sql();
    EXPECT_EQ(sql, "Select parent.a, parent.title, child.score As points From parent Inner Join "
                   "child On child.pa = parent.a Where child.score > 5 Order By parent.title");
    if (TODBCDatabase *db = qbtest::SqliteDatabase()) {
        EXPECT_EQ(QueryRows(*db, sql), QStringList({"1|one|7", "2|three|9", "1|two|7"}));
    }

    // The union button's menu by the menu key: a new member, then brackets around it.
    auto menuKey = [&](QWidget *target, const QString &key) {
        // What the menu key sends to the focused widget.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                  target->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(target, &menuKey);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        TztPopupMenu *data = qb->PopupMenu();
        // Walk down to the item with the arrows (separators and disabled items are skipped
        // by the menu, so count only the items it can land on), then Enter.
        int steps = 0;
        for (int i = 0; i < data->Items().Count(); ++i) {
            const TztMenuItem *item = data->Items().Item(i);
            if (item->Key == key)
                break;
            if (!item->IsSeparator() && item->Enabled && item->Visible)
                ++steps;
        }
        QTest::keyClick(menu, Qt::Key_Down);
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        Settle();
    };
    menuKey(qobject_cast<QWidget *>(qb.Member()->GetControl(1)), "ztQBNewUnionSubQuery");
    ASSERT_NE(qb.Member(1), nullptr);
    menuKey(qobject_cast<QWidget *>(qb.Member(1)->GetControl(1)), "ztQBEncloseInBrackets");
    EXPECT_TRUE(qb.Sql().startsWith(sql.left(sql.indexOf(" Order By")) + " Union ("))
        << qb.Sql().toStdString();
    testsupport::SaveScreenshot(widget.get(), "qb_session_keyboard");
}
