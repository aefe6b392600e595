// A user's whole session in the window, offscreen: two tables double-clicked in the metadata
// tree, a field dragged onto a field of the other window, three fields checked, a criterion,
// a sort and an alias typed in the grid; the SQL run on SQLite; then a union member added and
// enclosed in brackets from the union button's menu.

#include "QbWidgetFixture.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBTrees.h"
#include "querybuilder/ui/ztQBUnionNavBar.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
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

    if (TODBCDatabase *db = qbtest::SqliteDatabase())
        EXPECT_EQ(qbtest::Rows(*db, sql), QStringList({"1|one|7", "2|three|9", "1|two|7"}));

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
