// Query builder control speed and memory, offscreen: 50 table windows joined by 60 links
// created and painted; a 300-row select-list grid edited through its cells; a 10-member
// union bar rebuilt. Prints the times and the peak memory of the process.
// Usage: qb_control [edits]   (default 50 grid edits)

#include "tests/support/qb/TestDialect.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBUnionNavBar.h"
#include "querybuilder/ui/ztQBWorkArea.h"
#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include "bench/BenchFigures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QStringList>


#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qb;

namespace {

// The SQL texts below name tables t1 to t50 and columns c0 to c11, so they and AddTables must keep
// using these same constants.
constexpr int kTables = 50;
constexpr int kColumns = 12;

// Handling an event can post further ones, such as a layout change that asks for a repaint, so the
// queue is worked through several times. Calling it before a timer is read puts that follow-up
// work into the measured time.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Fills the container by hand with tables t1 to t50, each with id, ref and c0 to c11, so the
// benchmark needs no database.
void AddTables(TztQueryBuilder &qb)
{
    for (int t = 1; t <= kTables; ++t) {
        auto *table = new TztMetadataTable(qb.MetadataContainer(), qb.SQLContext());
        TastPtr<TastTokenIdentifier> name(
            qb.SQLContext()->ParseIdentifierQuoted(QStringLiteral("t%1").arg(t)));
        table->SetObjectName(name.get());
        table->GetFields()->AddFieldByNameStr(QStringLiteral("id"));
        table->GetFields()->AddFieldByNameStr(QStringLiteral("ref"));
        for (int c = 0; c < kColumns; ++c)
            table->GetFields()->AddFieldByNameStr(QStringLiteral("c%1").arg(c));
        // The fields were added by hand just above, so the list is marked as complete.
        table->GetFields()->Loaded = true;
        qb.MetadataContainer()->AddObject(table);
    }
}

/// 50 tables in a chain of joins; eleven joins carry a second condition: 60 links.
QString JoinText()
{
    // The loop adds 49 joins, for t = 2 to 50. The second condition is added for t = 4, 8 and so
    // on up to 44, which makes 11 more links and 60 in total.
    QStringList lines{QStringLiteral("select t1.id from t1")};
    for (int t = 2; t <= kTables; ++t) {
        QString line = QStringLiteral("  inner join t%1 on t%1.ref = t%2.id").arg(t).arg(t - 1);
        if (t % 4 == 0 && t <= 44)
            line += QStringLiteral(" and t%1.c0 = t%2.c0").arg(t).arg(t - 1);
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// Steps through the tables first and moves to the next column after each round: item 0 is t1.c0,
// item 49 is t50.c0, item 50 is t1.c1 and item 299 is t50.c5. Items stay distinct up to 600 rows.
// The tables are listed without joins.
QString GridText(int rows)
{
    QStringList items;
    for (int i = 0; i < rows; ++i)
        items << QStringLiteral("t%1.c%2").arg(1 + i % kTables).arg(i / kTables % kColumns);
    QStringList from;
    for (int t = 1; t <= kTables; ++t)
        from << QStringLiteral("t%1").arg(t);
    return QStringLiteral("select ") + items.join(QStringLiteral(", ")) + QStringLiteral(" from ")
           + from.join(QStringLiteral(", "));
}

// Member m selects from table m + 1, so at most kTables members find their table.
QString UnionText(int members)
{
    QStringList parts;
    for (int m = 0; m < members; ++m)
        parts << QStringLiteral("select t%1.id from t%1").arg(m + 1);
    return parts.join(QStringLiteral(" union "));
}

// Reads the number from the parsed query instead of computing it, so the printed figure shows what
// the SQL text really produced.
int CountLinks(TztQueryBuilder &qb)
{
    TztDatasourceGroup *group = qb.Query()->GetUnionSubQuery(0)->RootGroup();
    return group->LinkCount();
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform choice when QApplication is constructed, so it has to be set before
    // that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int edits = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;
    RegisterQueryBuilderControls();
    // Declared outside the blocks because all three query builders point to it and must not
    // outlive it.
    qbtest::TTestSyntaxProvider provider;
    QElapsedTimer timer;

    {
        // Each scenario has its own block, so its builder and widget are gone before the next one
        // starts.
        TztQueryBuilder qb;
        qb.SetWorkOffline(true);
        qb.SetSyntaxProvider(&provider);
        AddTables(qb);
        // The text is set before the timer starts, so the first figure covers the widget alone and
        // not the parsing.
        qb.SetSQL(JoinText());
        timer.start();
        // Held by pointer so that its destruction can be timed separately further down, while qb
        // still exists.
        auto widget = std::make_unique<TztQueryBuilderWidget>(&qb);
        widget->resize(1600, 1000);
        widget->show();
        Settle();
        const double created = Ms(timer);
        // Painting the whole canvas, windows and lines included.
        auto *page = dynamic_cast<TztUnionSubQueryTabSheet *>(
            qb.Query()->GetUnionSubQuery(0)->GetTabSheet());
        TztQueryBuilderWorkArea *canvas = page ? page->WorkArea() : nullptr;
        timer.start();
        // Without a canvas the rectangle is empty, nothing is painted and the size is printed as
        // 0x0.
        const QRectF all = canvas ? canvas->scene()->itemsBoundingRect() : QRectF();
        // At least one pixel each way, since a painter cannot work on a null pixmap.
        QPixmap picture(all.size().toSize().expandedTo(QSize(1, 1)));
        if (canvas) {
            QPainter painter(&picture);
            canvas->scene()->render(&painter, QRectF(), all);
        }
        const double painted = Ms(timer);
        timer.start();
        // grab() paints synchronously into a pixmap, so no event processing is needed before the
        // time is read.
        widget->grab();
        const double window = Ms(timer);
        std::printf("%d windows, %d links: created and shown %.1f ms, canvas painted "
                    "(%dx%d) %.1f ms, window painted %.1f ms\n",
                    kTables, CountLinks(qb), created, int(all.width()), int(all.height()),
                    painted, window);
        timer.start();
        widget.reset();
        Settle();
        std::printf("  destroyed %.1f ms\n", Ms(timer));
    }

    {
        TztQueryBuilder qb;
        qb.SetWorkOffline(true);
        qb.SetSyntaxProvider(&provider);
        AddTables(qb);
        qb.SetSQL(GridText(300));
        timer.start();
        TztQueryBuilderWidget widget(&qb);
        widget.resize(1200, 900);
        widget.show();
        Settle();
        std::printf("300-row grid: shown %.1f ms\n", Ms(timer));
        auto *grid = dynamic_cast<TztQueryBuilderSelectListControl *>(
            qb.Query()->GetUnionSubQuery(0)->SelectList()->GetControl(0));
        // kinds and names run in parallel, and the choice of text below depends on the same order.
        const int kinds[] = {slcAlias, slcConditions, slcSortType};
        const char *names[] = {"alias", "criterion", "sort type"};
        for (int k = 0; k < 3; ++k) {
            std::vector<double> times;
            const int column = grid->ColumnIndex(TztQueryBuilderSelectListControlColumn(kinds[k]));
            for (int e = 0; e < edits; ++e) {
                // Rows count from 1. As 7 and 300 share no factor, the edits jump about the grid
                // and hit 300 different rows before one repeats: 1, 8, 15 and so on to 295, then
                // 2.
                const int row = 1 + (e * 7) % 300;
                const QString text = k == 0   ? QStringLiteral("a%1").arg(e)
                                     : k == 1 ? QStringLiteral("> %1").arg(e)
                                              : QStringLiteral("Ascending");
                timer.start();
                grid->SelectCell(column, row);
                grid->SetCellText(column, row, text);
                // Inside the timed part, so an edit includes the updates and repaints it causes.
                Settle();
                times.push_back(Ms(timer));
            }
            // Sorting gives the median and the maximum directly; with 50 edits the median is taken
            // from index 25.
            std::sort(times.begin(), times.end());
            std::printf("  edit %-10s median %7.1f ms, max %7.1f ms (%d edits)\n", names[k],
                        times[times.size() / 2], times.back(), edits);
        }
        timer.start();
        widget.grab();
        std::printf("  window painted %.1f ms\n", Ms(timer));
    }

    {
        TztQueryBuilder qb;
        qb.SetWorkOffline(true);
        qb.SetSyntaxProvider(&provider);
        AddTables(qb);
        // Starts from a single select, so the timed change to ten members includes building the
        // bar for them.
        qb.SetSQL(QStringLiteral("select t1.id from t1"));
        TztQueryBuilderWidget widget(&qb);
        widget.resize(1200, 800);
        widget.show();
        Settle();
        timer.start();
        qb.SetSQL(UnionText(10));
        Settle();
        std::printf("10-member union: set and bar rebuilt %.1f ms\n", Ms(timer));
        auto *tab = dynamic_cast<TztQueryTabSheet *>(qb.Query()->GetControl(0));
        TztUnionNavBar *bar = tab ? tab->UnionNavBar() : nullptr;
        std::vector<double> times;
        // bar only decides whether to measure: if no bar was found, times stays empty and the line
        // is not printed.
        for (int i = 0; bar && i < 20; ++i) {
            timer.start();
            qb.Query()->RefreshControls();
            Settle();
            times.push_back(Ms(timer));
        }
        std::sort(times.begin(), times.end());
        if (!times.empty())
            std::printf("  refresh with bar rebuild median %.1f ms, max %.1f ms\n",
                        times[times.size() / 2], times.back());
    }
    // The peak belongs to the whole process and never falls, so this one figure covers all three
    // scenarios.
    std::printf("peak memory %.1f MiB\n", PeakMiB());
    return 0;
}
