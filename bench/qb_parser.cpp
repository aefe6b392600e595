// Query builder parser speed and memory for one dialect. A script of about 2,000 lines is cut
// from the dialect's corpus: MariaDB's regression suite for MySQL, the Oracle report fixture
// (repeated) for Oracle, the Access, Firebird and DB2 fixtures for those (DB2 with its
// SYSCOLUMNS query), else the servers' catalog scripts installed here (PostgreSQL's
// information schema and system views, MariaDB's sys schema); its statements are parsed and
// written a number of rounds on one thread, then on several threads at once (each with its own
// context), then cut at every token as while typing. Prints statements per second, way points
// per statement, the most live paths, the slowest statement (whole or cut), the time of long
// and deep inputs and the peak memory of the process.
// Usage: qb_parser [dialect] [rounds] [threads] [lines]   (default: test 3 2 2000)

#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbDialects.h"
#include "tests/support/qb/QbOutsideReader.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialects/db2/DB2Pars.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "querybuilder/dialects/interbase/ztIBSynProvider.h"

#include "bench/BenchFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>


#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace Qb;

namespace {

QString Repeat(const QString &piece, int count, const QString &separator)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << piece.arg(i);
    return parts.join(separator);
}

/// A select list of \a count columns named by DB2 keywords that are names too.
QString DB2KeywordList(int count)
{
    const std::vector<int> kinds = DB2NonReservedKeywords().Kinds();
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const int kind = kinds[size_t(i * 7) % kinds.size()];
        names << (kind == dbEndExec ? QStringLiteral("END-EXEC")
                                    : DB2Scanner::KeywordText(kind).toUpper());
    }
    return QStringLiteral("SELECT ") + names.join(QStringLiteral(", "))
           + QStringLiteral(" FROM t");
}

/// DB2's fixtures and the provider's SYSCOLUMNS query.
QStringList DB2Corpus()
{
    QStringList statements;
    const QDir fixtures(
        QStringLiteral(TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/db2/fixtures"));
    for (const QString &name : fixtures.entryList({QStringLiteral("*.sql")}, QDir::Files))
        statements << qbtest::FixtureStatements(fixtures.filePath(name));
    return statements << TztDB2SyntaxProvider::FieldsQuery(QStringLiteral("T'x"),
                                                           QStringLiteral("S"));
}

/// The statements of the dialect's own corpus: the regression suite's SELECTs for MySQL, the
/// report fixture for Oracle, the fixture for Access, else the catalog scripts.
QStringList Corpus(const QString &dialect)
{
    if (dialect.compare(QLatin1String("mysql"), Qt::CaseInsensitive) == 0) {
        QStringList selects;
        for (const QString &path : qbtest::MariaDBSuiteScripts()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                selects << qbtest::SuiteSelects(QString::fromUtf8(f.readAll()));
        }
        return selects;
    }
    if (dialect.compare(QLatin1String("oracle"), Qt::CaseInsensitive) == 0)
        return qbtest::FixtureStatements(QStringLiteral(
            TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/oracle/fixtures/oracle.sql"));
    if (dialect.compare(QLatin1String("firebird"), Qt::CaseInsensitive) == 0)
        return qbtest::FixtureStatements(QStringLiteral(
            TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/firebird/fixtures/firebird.sql"));
    if (dialect.compare(QLatin1String("db2"), Qt::CaseInsensitive) == 0)
        return DB2Corpus();
    if (dialect.compare(QLatin1String("access"), Qt::CaseInsensitive) == 0)
        return qbtest::FixtureStatements(QStringLiteral(
                   TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/access/fixtures/access.sql"))
               + qbtest::FixtureStatements(QStringLiteral(
                   TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/access/fixtures/live.sql"));
    if (dialect.compare(QLatin1String("interbase"), Qt::CaseInsensitive) == 0)
        return qbtest::FixtureStatements(QStringLiteral(
                   TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/interbase/fixtures/"
                                       "interbase.sql"))
               << TztIBSyntaxProvider::FieldsQuery(QStringLiteral("T"));
    return qbtest::CorpusQueries();
}

/// Statements of the dialect's corpus, in order (from the start again when it is short),
/// until about \a lines lines.
QStringList Script(const QString &dialect, int lines)
{
    const QStringList corpus = Corpus(dialect);
    QStringList script;
    int count = 0;
    for (int i = 0; count < lines && !corpus.isEmpty(); i = (i + 1) % int(corpus.size())) {
        script << corpus[i];
        count += int(corpus[i].count(QLatin1Char('\n'))) + 1;
    }
    return script;
}

struct Round
{
    qint64 Parsed = 0;
    qint64 Refused = 0;
    qint64 Nanoseconds = 0;
    qint64 WayPoints = 0;
    int MostLivePaths = 0;
    std::vector<qint64> Each;   // nanoseconds per statement
};

/// One pass over the script: parse and write each statement.
Round RunScript(const QString &dialect, const QStringList &script)
{
    std::unique_ptr<TztBaseSyntaxProvider> provider = qbtest::NewSyntaxProvider(dialect);
    TztBaseSQLContext context;
    context.SetSyntaxProvider(provider.get());
    TSQLBuilderFast builder;
    Round round;
    QElapsedTimer timer;
    for (const QString &sql : script) {
        timer.start();
        try {
            TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(sql));
            GetNodeSQL(tree.get(), &builder);
            ++round.Parsed;
        } catch (const EztSQLError &) {
            ++round.Refused;
        }
        const qint64 ns = timer.nsecsElapsed();
        round.Nanoseconds += ns;
        round.Each.push_back(ns);
        round.WayPoints += context.LastParseWayPoints();
        round.MostLivePaths = std::max(round.MostLivePaths, context.LastParseMostLivePaths());
    }
    context.SetSyntaxProvider(nullptr);
    return round;
}

double PerSecond(qint64 statements, qint64 ns)
{
    return ns > 0 ? double(statements) * 1e9 / double(ns) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dialect = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("test");
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    const int threads = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 2;
    const int scriptLines = argc > 4 ? std::max(1, QString::fromLocal8Bit(argv[4]).toInt()) : 2000;
    std::unique_ptr<TztBaseSyntaxProvider> provider = qbtest::NewSyntaxProvider(dialect);
    if (!provider) {
        std::fprintf(stderr, "unknown dialect %s; known: test, %s\n", qPrintable(dialect),
                     qPrintable(qbtest::KnownDialects().join(QStringLiteral(", "))));
        return 2;
    }
    std::printf("dialect: %s\n", qPrintable(provider->GetDisplayName()));

    const QStringList script = Script(dialect, scriptLines);
    qint64 characters = 0, lines = 0;
    for (const QString &q : script) {
        characters += q.size();
        lines += q.count(QLatin1Char('\n')) + 1;
    }
    std::printf("script: %lld statements, %lld lines, %lld characters\n",
                qlonglong(script.size()), qlonglong(lines), qlonglong(characters));
    if (script.isEmpty()) {
        std::printf("the catalog scripts are not installed\n");
        return 1;
    }

    // One thread: the best of the rounds.
    Round best;
    for (int r = 0; r < rounds; ++r) {
        Round round = RunScript(dialect, script);
        if (r == 0 || round.Nanoseconds < best.Nanoseconds)
            best = std::move(round);
    }
    std::vector<qint64> sorted = best.Each;
    std::sort(sorted.begin(), sorted.end());
    std::printf("one thread: %lld parsed, %lld refused; %.0f statements/s (parse and write), "
                "median %.2f ms, slowest %.2f ms\n",
                qlonglong(best.Parsed), qlonglong(best.Refused),
                PerSecond(best.Parsed + best.Refused, best.Nanoseconds),
                double(sorted[sorted.size() / 2]) / 1e6, double(sorted.back()) / 1e6);
    std::printf("work: %.0f way points per statement, most live paths %d\n",
                double(best.WayPoints) / double(script.size()), best.MostLivePaths);

    // One thread, then several at once, each with its own context, each running the script
    // the given number of rounds: each thread should keep the pace of one alone.
    for (const int count : {1, threads}) {
        std::vector<Round> totals(static_cast<size_t>(count));
        std::vector<std::thread> workers;
        for (int t = 0; t < count; ++t) {
            workers.emplace_back([&, t] {
                Round &total = totals[size_t(t)];
                for (int r = 0; r < rounds; ++r) {
                    const Round round = RunScript(dialect, script);
                    total.Parsed += round.Parsed;
                    total.Refused += round.Refused;
                    total.Nanoseconds += round.Nanoseconds;
                }
            });
        }
        for (std::thread &w : workers)
            w.join();
        std::printf("%d thread%s at once:", count, count == 1 ? "" : "s");
        for (const Round &r : totals)
            std::printf(" %.0f", PerSecond(r.Parsed + r.Refused, r.Nanoseconds));
        std::printf(" statements/s per thread\n");
        if (count == threads)
            break;
    }

    // As while typing: every statement cut after each of its tokens (for DB2 also the select
    // list of 300 keyword-named columns, whole and cut).
    QStringList typed = script;
    if (dialect.compare(QLatin1String("db2"), Qt::CaseInsensitive) == 0) {
        TztBaseSQLContext context;
        context.SetSyntaxProvider(provider.get());
        const QString list = DB2KeywordList(300);
        QElapsedTimer timer;
        timer.start();
        const char *outcome = "parsed";
        try {
            TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(list));
        } catch (const EztSQLError &) {
            outcome = "refused";
        }
        std::printf("%-30s %8.1f ms  %s; %lld way points, most live paths %d\n",
                    "300 keyword-named columns", double(timer.nsecsElapsed()) / 1e6, outcome,
                    qlonglong(context.LastParseWayPoints()), context.LastParseMostLivePaths());
        context.SetSyntaxProvider(nullptr);
        typed << list;
    }
    {
        TztBaseSQLContext context;
        context.SetSyntaxProvider(provider.get());
        std::unique_ptr<TztBaseScanner> scanner(provider->CreateScanner());
        qint64 slowest = 0, parses = 0, total = 0;
        QString slowestText;
        QElapsedTimer timer;
        for (const QString &sql : typed) {
            scanner->Scan(sql);
            for (int i = 0; i < scanner->GetTokenCount(); ++i) {
                const TztToken &token = scanner->GetToken(i);
                const QString cut = i + 1 < scanner->GetTokenCount()
                                        ? sql.left(token.Position + token.Text.size())
                                        : sql;
                timer.start();
                try {
                    TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(cut));
                } catch (const EztSQLError &) {
                }
                const qint64 ns = timer.nsecsElapsed();
                ++parses;
                total += ns;
                if (ns > slowest) {
                    slowest = ns;
                    slowestText = cut;
                }
            }
        }
        context.SetSyntaxProvider(nullptr);
        std::printf("typing: %lld parses of cut statements, %.2f ms on average, slowest "
                    "%.2f ms (%lld characters: %s ...)\n",
                    qlonglong(parses), double(total) / double(std::max<qint64>(parses, 1)) / 1e6,
                    double(slowest) / 1e6, qlonglong(slowestText.size()),
                    qPrintable(slowestText.simplified().left(60)));
    }

    // Long and deep inputs.
    TztBaseSQLContext context;
    context.SetSyntaxProvider(provider.get());
    TSQLBuilderFast builder;
    // Every input has a FROM clause: some dialects (DB2) read no SELECT block without one.
    QString nested = QStringLiteral("select 1 from t");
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
        {"1,000 aggregates with aliases",
         QStringLiteral("select ") + Repeat(QStringLiteral("sum(x%1) as s%1"), 1000,
                                            QStringLiteral(", ")) + QStringLiteral(" from t")},
        {"1,000 nested brackets", QStringLiteral("select ") + QString(1000, QLatin1Char('('))
                                      + QStringLiteral("a") + QString(1000, QLatin1Char(')'))
                                      + QStringLiteral(" from t")},
        {"2,000-term sum",
         QStringLiteral("select ") + Repeat(QStringLiteral("a%1"), 2000, QStringLiteral(" + "))
             + QStringLiteral(" from t")},
        {"50,000-term concatenation",
         QStringLiteral("select ") + Repeat(QStringLiteral("a%1"), 50000, QStringLiteral(" || "))
             + QStringLiteral(" from t")},
    };
    for (const auto &[label, sql] : bounded) {
        QElapsedTimer timer;
        timer.start();
        const char *outcome = "parsed and written";
        try {
            TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(sql));
            GetNodeSQL(tree.get(), &builder);
        } catch (const EztSQLError &) {
            outcome = "refused";
        }
        std::printf("%-30s %8.1f ms  %s; %lld way points, most live paths %d\n", label,
                    double(timer.nsecsElapsed()) / 1e6, outcome,
                    qlonglong(context.LastParseWayPoints()), context.LastParseMostLivePaths());
    }
    context.SetSyntaxProvider(nullptr);
    std::printf("peak memory %.1f MiB\n", PeakMiB());
    return 0;
}
