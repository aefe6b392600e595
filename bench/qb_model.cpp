// Query builder model speed and memory: three texts of about 2,000 lines each (a 30-table join
// with one select item a line, a 100-member union, a GROUP BY report with 300 aggregates) are
// set into the model (SetSQL) and written back (GetSQL); then 20 single edits of each kind
// (a criterion, a sort, a table added) are timed from the edit to OnSQLUpdated plus GetSQL.
// Prints the times and the peak memory of the process.
// Usage: qb_model [edits [text]]   (default 20 edits; text 1, 2 or 3 times that text only)

#include "tests/support/qb/TestDialect.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"

#include "bench/BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>


#include <algorithm>
#include <cstdio>

using namespace Qb;

namespace {

// ReportText() names t1 to t10 outright, so with fewer than 10 tables it would join tables that
// AddTables() had not made.
constexpr int kTables = 30;
// ReportText() goes up to c29 (299 / 10) and UnionText() up to c20 without wrapping at this
// number, so it has to stay at 30 or more for their columns to exist.
constexpr int kColumns = 70;

// Gives the model t1 to t30, each with id, g and c0 to c69, the names the three texts draw on. It
// has to run before SetSQL() for the tables to be in the metadata container when a text is read.
void AddTables(TztQueryBuilder &qb)
{
    for (int t = 1; t <= kTables; ++t) {
        auto *table = new TztMetadataTable(qb.MetadataContainer(), qb.SQLContext());
        TastPtr<TastTokenIdentifier> name(
            qb.SQLContext()->ParseIdentifierQuoted(QStringLiteral("t%1").arg(t)));
        table->SetObjectName(name.get());
        table->GetFields()->AddFieldByNameStr(QStringLiteral("id"));
        table->GetFields()->AddFieldByNameStr(QStringLiteral("g"));
        for (int c = 0; c < kColumns; ++c)
            table->GetFields()->AddFieldByNameStr(QStringLiteral("c%1").arg(c));
        qb.MetadataContainer()->AddObject(table);
    }
}

QString JoinText()
{
    QStringList lines{QStringLiteral("select")};
    // The other lines are the select, from and where lines and 29 joins, 32 in all, so 1,968 items
    // bring the text to 2,000 lines; a change of kTables is balanced here.
    const int items = 2000 - kTables - 2;
    // Item 31 is t2.c1: the table changes with each item, the column after each round of 30. The
    // columns end at c65, so no item comes twice.
    for (int i = 0; i < items; ++i)
        lines << QStringLiteral("  t%1.c%2%3")
                     .arg(1 + i % kTables)
                     .arg(i / kTables % kColumns)
                     .arg(i + 1 < items ? QStringLiteral(",") : QString());
    lines << QStringLiteral("from t1");
    // The joins form a chain, t3 to t2 and t2 to t1, while ReportText() joins its tables straight
    // to t1.
    for (int t = 2; t <= kTables; ++t)
        lines << QStringLiteral("  join t%1 on t%1.id = t%2.id").arg(t).arg(t - 1);
    lines << QStringLiteral("where t1.c0 > 0");
    return lines.join(QLatin1Char('\n'));
}

// Each member takes 19 lines; with the 99 separators that makes 1,999. Members 0 and 30 both read
// t1 and differ just in the number their where clause compares with.
QString UnionText()
{
    QStringList lines;
    for (int m = 0; m < 100; ++m) {
        if (m)
            lines << QStringLiteral("union all");
        lines << QStringLiteral("select");
        // Each of these items can end in a comma because the id item after the loop closes the
        // list.
        for (int c = 0; c < 15; ++c)
            lines << QStringLiteral("  t%1.c%2,").arg(1 + m % kTables).arg(c);
        lines << QStringLiteral("  t%1.id").arg(1 + m % kTables);
        lines << QStringLiteral("from t%1").arg(1 + m % kTables);
        lines << QStringLiteral("where t%1.c20 > %2").arg(1 + m % kTables).arg(m);
    }
    return lines.join(QLatin1Char('\n'));
}

// The lines outside the where conditions come to 335, and the 1,665 conditions fill the text up to
// 2,000; a count changed elsewhere has to be balanced there.
QString ReportText()
{
    QStringList lines{QStringLiteral("select")};
    for (int g = 1; g <= 10; ++g)
        lines << QStringLiteral("  t%1.g,").arg(g);
    // The alias number is the loop counter, so aliases stay unique: a = 25 gives sum(t6.c2) as
    // s25.
    for (int a = 0; a < 300; ++a)
        lines << QStringLiteral("  sum(t%1.c%2) as s%3%4")
                     .arg(1 + a % 10)
                     .arg(a / 10)
                     .arg(a)
                     .arg(a + 1 < 300 ? QStringLiteral(",") : QString());
    lines << QStringLiteral("from t1");
    for (int t = 2; t <= 10; ++t)
        lines << QStringLiteral("  join t%1 on t%1.id = t1.id").arg(t);
    lines << QStringLiteral("where");
    // As 70 is a multiple of 10, conditions 0 and 70 both test t1.c0, but against 0 and 70:
    // columns recur, whole conditions do not.
    for (int w = 0; w < 1665; ++w)
        lines << QStringLiteral("  t%1.c%2 <> %3%4")
                     .arg(1 + w % 10)
                     .arg(w % kColumns)
                     .arg(w)
                     .arg(w + 1 < 1665 ? QStringLiteral(" and") : QString());
    lines << QStringLiteral("group by");
    for (int g = 1; g <= 10; ++g)
        lines << QStringLiteral("  t%1.g%2").arg(g).arg(g < 10 ? QStringLiteral(",") : QString());
    lines << QStringLiteral("having sum(t1.c0) > 0");
    lines << QStringLiteral("order by 1");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int edits = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    // 0 runs all three texts; toInt() also gives 0 for an argument that is not a number.
    const int only = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    qbtest::TTestSyntaxProvider provider;
    const std::pair<const char *, QString> texts[] = {
        {"30-table join", JoinText()},
        {"100-member union", UnionText()},
        {"GROUP BY report", ReportText()},
    };
    int number = 0;
    for (const auto &[label, sql] : texts) {
        // The counter moves only when one text was asked for: with 2, the join counts as 1 and is
        // skipped, and the union counts as 2 and runs.
        if (only && ++number != only)
            continue;
        // Each text gets a new builder, so the edits made to one do not weigh on the next. The
        // provider is declared outside the loop and outlives them all.
        TztQueryBuilder qb;
        qb.SetWorkOffline(true);
        qb.SetSyntaxProvider(&provider);
        AddTables(qb);
        int reports = 0;
        qb.OnSQLUpdated = [&](TztQueryBuilder *) { ++reports; };
        std::printf("%s: %lld lines\n", label, qlonglong(sql.count(QLatin1Char('\n')) + 1));
        QElapsedTimer timer;
        timer.start();
        try {
            qb.SetSQL(sql);
        } catch (const std::exception &e) {
            // Only the first line of the message is printed. A refused text has no query to edit,
            // so the run goes on with the next one.
            std::printf("  SetSQL refused after %.1f ms: %s\n", Ms(timer),
                        QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0)
                            .toUtf8()
                            .constData());
            continue;
        }
        std::printf("  SetSQL %9.1f ms\n", Ms(timer));
        timer.start();
        const QString written = qb.GetSQL();
        std::printf("  GetSQL %9.1f ms (%lld characters)\n", Ms(timer), qlonglong(written.size()));

        // For the union, the edits go to the first of its members, while each GetSQL() below still
        // writes the whole statement.
        TztUnionSubQuery *member = qb.Query()->GetUnionSubQuery(0);
        TztSelectList *list = member->SelectList();
        const char *kinds[] = {"criterion", "sort", "table"};
        // Edits are not undone between kinds: the sorts are timed on a query that already holds
        // the criteria, the added tables on one that holds both.
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<double> times;
            for (int e = 0; e < edits; ++e) {
                // The last row is left out when there are several; max() keeps the divisor from
                // being 0 when there is one row or none. With 16 rows, e = 15 is back at row 0.
                TztSelectItem *row = list->GetItem(e % std::max(1, list->ItemCount() - 1));
                const int before = reports;
                timer.start();
                if (kind == 0)
                    row->SetCriteriaText(e % 3, QStringLiteral("> %1").arg(e));
                else if (kind == 1)
                    row->SetSortType(1 + e % 2);
                else
                    member->AddObjectFromText(QStringLiteral("t%1").arg(1 + e % kTables));
                qb.GetSQL();
                times.push_back(Ms(timer));
                // An edit that did not raise OnSQLUpdated by now is pointed out, because its time,
                // which still counts below, does not cover an update.
                if (reports == before)
                    std::printf("  (edit %d reported no change)\n", e);
            }
            std::sort(times.begin(), times.end());
            // Once sorted, the middle element is the median; for 20 edits that is index 10, the
            // upper of the two middle times.
            std::printf("  edit %-9s median %7.1f ms, max %7.1f ms\n", kinds[kind],
                        times[times.size() / 2], times.back());
        }
    }
    // This is one figure for the whole process, so a text's own peak needs a run with that text
    // alone.
    std::printf("peak memory %.1f MiB\n", PeakMiB());
    return 0;
}
