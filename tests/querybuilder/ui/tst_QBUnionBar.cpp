// The union bar, offscreen: the union tree spelled out in SQL order, the set-operator signs
// and their menu, the drag threshold of a button, and the drop rules for buttons and brackets.

#include "QbWidgetFixture.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/ui/ztQBUnionNavBar.h"

#include <QMimeData>

using namespace Qb;

namespace {

/// The bar as text: Q for a button, the sign's caption, ( and ).
QString Spell(TztSubQuery *subQuery)
{
    std::vector<QWidget *> controls;
    TztUnionNavBar::CollectControls(subQuery, controls);
    QStringList parts;
    for (QWidget *control : controls) {
        if (control->isHidden())
            continue;
        if (auto *sign = dynamic_cast<TztUnionOperator *>(control))
            parts << sign->Caption();
        else if (auto *bracket = dynamic_cast<TztBracket *>(control))
            parts << bracket->text();
        else
            parts << "Q";
    }
    return parts.join(' ');
}

template <class T> T *ControlOf(TztQueryBuilderControlOwner *owner, int index)
{
    return dynamic_cast<T *>(owner->GetControl(index));
}

} // namespace

TEST_F(QbWidgetTest, UnionBarSpellsTheTreeInSqlOrder)
{
    Show("select parent.a from parent union (select child.pa from child except select t1.id "
         "from t1)");
    TztSubQuery *query = qb->Query();
    EXPECT_EQ(Spell(query), "Q u ( Q e Q )");
    auto *group = dynamic_cast<TztUnionGroup *>(query->GetMember(1));
    ASSERT_NE(group, nullptr);
    auto *except = ControlOf<TztUnionOperator>(group->GetMember(1), 2);
    ASSERT_NE(except, nullptr);
    EXPECT_EQ(except->toolTip(), "except");
    // The bar is as wide as its visible controls + 3, and one button is down.
    int width = 3, down = 0;
    std::vector<QWidget *> controls;
    TztUnionNavBar::CollectControls(query, controls);
    for (QWidget *control : controls)
        if (!control->isHidden()) {
            width += control->width();
            if (auto *button = dynamic_cast<TztUnionButton *>(control))
                down += button->isChecked();
        }
    EXPECT_EQ(Bar()->width(), width);
    EXPECT_EQ(down, 1);
    testsupport::SaveScreenshot(widget.get(), "qb_union_bar_brackets");

    // The operator menu checks the current operator; choosing Union All gives "ua".
    auto *sign = ControlOf<TztUnionOperator>(group, 2);
    TztPopupMenu *menu = sign->GetPopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items().Count(), 2);
    EXPECT_TRUE(menu->Items().Item(0)->Checked);
    EXPECT_FALSE(menu->Items().Item(1)->Checked);
    menu->Items().Item(1)->Trigger();
    Settle();
    EXPECT_EQ(sign->Caption(), "ua");
    EXPECT_EQ(sign->toolTip(), "union all");
    EXPECT_TRUE(qb.Sql().contains("Union All ("));
}

TEST_F(QbWidgetTest, UnionButtonDragStartsPastItsThreshold)
{
    const struct
    {
        QPoint Delta;
        bool Starts;
    } cases[] = {{QPoint(4, 0), false}, {QPoint(-4, 0), false}, {QPoint(5, 0), true},
                 {QPoint(0, 4), false}, {QPoint(0, 5), true},   {QPoint(0, -5), true},
                 {QPoint(3, 3), false}};
    for (const auto &c : cases)
        EXPECT_EQ(TztUnionButton::PastDragThreshold(c.Delta), c.Starts)
            << c.Delta.x() << "," << c.Delta.y();
}

TEST_F(QbWidgetTest, UnionBarDropsMoveBracketsAndMembers)
{
    Show("select parent.a from parent union (select child.pa from child union select t1.id "
         "from t1) union select t2.id from t2");
    TztSubQuery *query = qb->Query();
    ASSERT_EQ(Spell(query), "Q u ( Q u Q ) u Q");
    auto *group = dynamic_cast<TztUnionGroup *>(query->GetMember(1));
    TztUnionNavBar *bar = Bar();
    auto *first = ControlOf<QWidget>(query->GetMember(0), 1);
    auto *last = ControlOf<QWidget>(query->GetMember(2), 1);
    auto *left = ControlOf<QWidget>(group, 0);
    auto *right = ControlOf<QWidget>(group, 1);
    auto *inner = ControlOf<QWidget>(group->GetMember(0), 1);
    // A bracket may go onto the members of its own row only.
    EXPECT_TRUE(bar->AcceptsDrop(first, left));     // the member before the group
    EXPECT_FALSE(bar->AcceptsDrop(last, left));     // a left bracket never moves past its end
    EXPECT_TRUE(bar->AcceptsDrop(last, right));
    EXPECT_TRUE(bar->AcceptsDrop(inner, left));     // its own member
    EXPECT_TRUE(bar->AcceptsDrop(first, last));     // buttons onto buttons: always
    QMimeData foreign;
    EXPECT_FALSE(bar->AcceptsDrop(first, nullptr));

    // The left bracket dropped on the member before it: that member joins the group.
    ASSERT_TRUE(bar->ApplyDrop(first, left));
    Settle();
    EXPECT_EQ(Spell(query), "( Q u Q u Q ) u Q");
    // ... and back onto the (now first) member inside: it leaves the group.
    ASSERT_TRUE(bar->ApplyDrop(ControlOf<QWidget>(group->GetMember(0), 1), left));
    Settle();
    EXPECT_EQ(Spell(query), "Q u ( Q u Q ) u Q");
    // The last member's button dropped on the first: it goes before it.
    ASSERT_TRUE(bar->ApplyDrop(first, last));
    Settle();
    EXPECT_TRUE(qb.Sql().startsWith("Select t2.id From t2 Union Select parent.a"))
        << qb.Sql().toStdString();
}
