#include "QbWidgetFixture.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBLinkControl.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qb;

void QbWidgetTest::Show(const QString &sql, QSize size)
{
    widget.reset();
    if (!sql.isEmpty())
        qb.Load(sql);
    widget = std::make_unique<TztQueryBuilderWidget>(qb.Builder.get());
    widget->resize(size);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    Settle();
}

void QbWidgetTest::Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TztQueryBuilderDataSourceControl *QbWidgetTest::Window(const QString &name, int member) const
{
    TztDatasource *ds = qb.Source(name, member);
    return ds ? dynamic_cast<TztQueryBuilderDataSourceControl *>(ds->GetControl(0)) : nullptr;
}

TztQueryBuilderWorkArea *QbWidgetTest::Canvas(int member) const
{
    auto *page = dynamic_cast<TztUnionSubQueryTabSheet *>(qb.Member(member)->GetTabSheet());
    return page ? page->WorkArea() : nullptr;
}

TztQueryBuilderSelectListControl *QbWidgetTest::Grid(int member) const
{
    return dynamic_cast<TztQueryBuilderSelectListControl *>(
        qb.Member(member)->SelectList()->GetControl(0));
}

TztUnionNavBar *QbWidgetTest::Bar() const
{
    auto *tab = dynamic_cast<TztQueryTabSheet *>(qb->Query()->GetControl(0));
    return tab ? tab->UnionNavBar() : nullptr;
}

TztLink *QbWidgetTest::Link(int index, int member) const
{
    TztDatasourceGroup *group = qb.Member(member)->RootGroup();
    return index < group->LinkCount() ? group->GetLink(index) : nullptr;
}

TztQueryBuilderLinkControl *QbWidgetTest::LinkControl(int index, int member) const
{
    TztLink *link = Link(index, member);
    return link ? dynamic_cast<TztQueryBuilderLinkControl *>(link->GetControl(0)) : nullptr;
}

QPoint QbWidgetTest::ToView(const QPointF &scenePoint, int member) const
{
    return Canvas(member)->mapFromScene(scenePoint);
}
