// Query builder parser speed and memory on the test dialect: the servers' catalog scripts
// (where installed) parsed and written a number of rounds, then long and deep inputs one by
// one. Prints statements per second, way points per statement, the time of each bounded input
// and the peak memory of the process.
// Usage: qb_parser [rounds]   (default 5)

#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/TestDialect.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>

using namespace Qb;

namespace {

QString Repeat(const QString &piece, int count, const QString &separator)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << piece.arg(i);
    return parts.join(separator);
}

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    qbtest::TTestSyntaxProvider provider;
    TztBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    TSQLBuilderFast builder;
    TztQBWayPointsCache &pool = TztQBWayPointsCache::Instance();

    const QStringList corpus = qbtest::CorpusQueries();
    qint64 characters = 0;
    for (const QString &q : corpus)
        characters += q.size();
    std::printf("corpus: %lld statements, %lld characters\n", qlonglong(corpus.size()),
                qlonglong(characters));
    if (!corpus.isEmpty()) {
        qint64 parsed = 0, refused = 0, wayPoints = 0, parseNs = 0, writeNs = 0;
        QElapsedTimer timer;
        for (int round = 0; round < rounds; ++round) {
            for (const QString &sql : corpus) {
                const qint64 before = pool.AcquiredInAll();
                timer.start();
                try {
                    TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(sql));
                    parseNs += timer.nsecsElapsed();
                    wayPoints += pool.AcquiredInAll() - before;
                    ++parsed;
                    timer.start();
                    GetNodeSQL(tree.get(), &builder);
                    writeNs += timer.nsecsElapsed();
                } catch (const EztSQLError &) {
                    parseNs += timer.nsecsElapsed();
                    ++refused;
                }
            }
        }
        const double parseS = double(parseNs) / 1e9;
        std::printf("%d rounds: %lld parsed, %lld refused\n", rounds, qlonglong(parsed),
                    qlonglong(refused));
        std::printf("parse %10.0f statements/s %10.0f characters/s\n",
                    double(parsed + refused) / parseS, double(characters) * rounds / parseS);
        if (parsed)
            std::printf("write %10.0f statements/s; parsing made %.0f way points per statement\n",
                        double(parsed) / (double(writeNs) / 1e9), double(wayPoints) / parsed);
    }

    QString nested = QStringLiteral("select 1");
    for (int i = 0; i < 200; ++i)
        nested = QStringLiteral("select * from (%1) q%2").arg(nested).arg(i);
    const std::pair<const char *, QString> bounded[] = {
        {"100,000 opening brackets",
         QStringLiteral("select ") + QString(100000, QLatin1Char('('))},
        {"5,000-term AND chain",
         QStringLiteral("select a from t where ")
             + Repeat(QStringLiteral("c%1 = %1"), 5000, QStringLiteral(" and "))},
        {"10,000-item IN list", QStringLiteral("select a from t where a in (")
                                    + Repeat(QStringLiteral("%1"), 10000, QStringLiteral(", "))
                                    + QStringLiteral(")")},
        {"200 nested derived tables", nested},
        {"2,000-term sum",
         QStringLiteral("select ") + Repeat(QStringLiteral("a%1"), 2000, QStringLiteral(" + "))},
        {"50,000-term concatenation",
         QStringLiteral("select ") + Repeat(QStringLiteral("a%1"), 50000, QStringLiteral(" || "))},
    };
    for (const auto &[label, sql] : bounded) {
        QElapsedTimer timer;
        timer.start();
        const qint64 before = pool.AcquiredInAll();
        qint64 made = 0;
        const char *outcome = "parsed and written";
        try {
            TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(sql));
            made = pool.AcquiredInAll() - before;
            GetNodeSQL(tree.get(), &builder);
        } catch (const EztSQLError &) {
            made = pool.AcquiredInAll() - before;
            outcome = "refused";
        }
        std::printf("%-28s %8.1f ms  %s; parsing made %lld way points\n", label,
                    double(timer.nsecsElapsed()) / 1e6, outcome, qlonglong(made));
    }
    std::printf("peak memory %.1f MiB\n", PeakMiB());
    context.SetSyntaxProvider(nullptr);
    return 0;
}
