#pragma once

// A query builder shown in its window, offscreen: the model tests' builder with the fixture
// tables, the window sized and shown, and finders for the controls of the model's objects.

#include "tests/querybuilder/control/QbControlSupport.h"

#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <memory>

namespace Qb {
class TztQueryBuilderDataSourceControl;
class TztQueryBuilderLinkControl;
class TztQueryBuilderSelectListControl;
class TztQueryBuilderWorkArea;
class TztUnionNavBar;
class TztLink;
} // namespace Qb

class QbWidgetTest : public ::testing::Test
{
protected:
    qbtest::QbBuilder qb;
    std::unique_ptr<Qb::TztQueryBuilderWidget> widget;

    /// Loads \a sql and shows the window.
    void Show(const QString &sql, QSize size = QSize(1000, 640));
    Qb::TztQueryBuilderDataSourceControl *Window(const QString &name, int member = 0) const;
    Qb::TztQueryBuilderWorkArea *Canvas(int member = 0) const;
    Qb::TztQueryBuilderSelectListControl *Grid(int member = 0) const;
    Qb::TztUnionNavBar *Bar() const;
    Qb::TztLink *Link(int index = 0, int member = 0) const;
    Qb::TztQueryBuilderLinkControl *LinkControl(int index = 0, int member = 0) const;
    /// A canvas point (scene coordinates) as a point of the canvas's viewport.
    QPoint ToView(const QPointF &scenePoint, int member = 0) const;
    /// Runs posted events (deferred frees, queued menu actions).
    static void Settle();
};
