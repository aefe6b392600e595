#pragma once

// Drawing a query in the query dialog's design view as a user does: tables double-clicked in
// the metadata tree, a field dragged onto a field of the other window, fields checked by their
// boxes, a criterion typed in the grid.

#include "wizard/QueryBuilderF.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBTrees.h"
#include "querybuilder/ui/ztQBWorkArea.h"
#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include <QApplication>
#include <QDropEvent>
#include <QGraphicsView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace querydrawing {

inline void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline QTreeWidgetItem *Leaf(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

inline Qb::TztDatasource *Source(Qb::TztQueryBuilder *qb, const QString &name)
{
    std::vector<Qb::TztDatasource *> sources;
    qb->Query()->GetUnionSubQuery(0)->RootGroup()->CollectDatasources(sources);
    for (Qb::TztDatasource *ds : sources) {
        if (ds->GetAlias() == name
            || (ds->GetAlias().isEmpty() && ds->GetMetadataObject()
                && ds->GetMetadataObject()->ObjectName()->Text() == name))
            return ds;
    }
    return nullptr;
}

inline Qb::TztQueryBuilderDataSourceControl *Window(Qb::TztQueryBuilder *qb,
                                                    const QString &name)
{
    Qb::TztDatasource *ds = Source(qb, name);
    return ds ? dynamic_cast<Qb::TztQueryBuilderDataSourceControl *>(ds->GetControl(0))
              : nullptr;
}

inline int RowOf(Qb::TztQueryBuilderDataSourceControl *window, const QString &field)
{
    Qb::TztQueryBuilderDatasourceFieldsList *list = window->FieldsList();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == field)
            return i;
    }
    return -1;
}

/// The canvas viewport point of a field row of a window, \a x pixels into the row.
inline QPoint RowPoint(Qb::TztQueryBuilderDataSourceControl *window, int row, int x)
{
    Qb::TztQueryBuilderDatasourceFieldsList *list = window->FieldsList();
    const QRect r = list->visualItemRect(list->item(row));
    const QPoint inList = list->viewport()->mapTo(list, QPoint(r.left() + x, r.center().y()));
    return window->scene()->views().first()->mapFromScene(window->mapToScene(QPointF(inList)));
}

/// Types \a text into a cell of the grid below the canvas, as the in-place editor takes it.
inline void TypeInGrid(Qb::TztQueryBuilderSelectListControl *grid, int column, int row,
                       const QString &text)
{
    grid->SelectCell(column, row);
    for (auto *editor : grid->findChildren<Qb::TztQueryBuilderSelectListInplaceEdit *>()) {
        if (editor->isVisible()) {
            QLineEdit *edit = editor->lineEdit();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
    }
    ADD_FAILURE() << "no editor at " << column << "," << row;
}

/// On the demo: orders and customers joined by customer_id (dragged), orders.order_id,
/// customers.name and orders.status shown, and the criterion \a statusCriterion on status
/// (none when empty).
inline void DrawOrdersWithCustomers(TfmQueryBuilder *builder, const QString &statusCriterion)
{
    ASSERT_TRUE(builder->IsDesignView());
    Settle();
    Qb::TztTreeViewMetadata *meta = builder->ztQueryBuilderWidget->MetadataTree();
    ASSERT_NE(meta, nullptr);
    for (const char *table : {"orders", "customers"}) {
        QTreeWidgetItem *node = Leaf(meta, QString::fromLatin1(table));
        ASSERT_NE(node, nullptr) << table;
        meta->setCurrentItem(node);
        QTest::mouseDClick(meta->viewport(), Qt::LeftButton, {},
                           meta->visualItemRect(node).center());
    }
    Settle();
    Qb::TztQueryBuilder *qb = builder->ztQueryBuilder;
    Qb::TztQueryBuilderDataSourceControl *orders = Window(qb, "orders");
    Qb::TztQueryBuilderDataSourceControl *customers = Window(qb, "customers");
    ASSERT_TRUE(orders && customers);
    QWidget *viewport = orders->scene()->views().first()->viewport();
    Qb::TztQBDragData drag(Qb::TztQBDragData::dkField, orders->FieldsList());
    drag.Row = RowOf(orders, "customer_id");
    const QPoint target = RowPoint(customers, RowOf(customers, "customer_id"), 40);
    QDragEnterEvent enter(target, Qt::LinkAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(target, Qt::LinkAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(target, Qt::LinkAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    for (auto [window, field] : {std::pair{orders, "order_id"}, std::pair{customers, "name"},
                                 std::pair{orders, "status"}})
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          RowPoint(window, RowOf(window, QString::fromLatin1(field)), 6));
    Settle();
    if (!statusCriterion.isEmpty()) {
        auto *grid = dynamic_cast<Qb::TztQueryBuilderSelectListControl *>(
            qb->Query()->GetUnionSubQuery(0)->SelectList()->GetControl(0));
        ASSERT_NE(grid, nullptr);
        // Grid rows count from 1: status is the third.
        TypeInGrid(grid, grid->ColumnIndex(Qb::slcConditions), 3, statusCriterion);
        Settle();
    }
}

} // namespace querydrawing
