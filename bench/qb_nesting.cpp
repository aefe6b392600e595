// Query builder model on deep and long statements: one construct repeated n times (derived
// tables nested in each other, nested EXISTS, flat union members, a right-nested union,
// bracketed joins, a WITH chain, brackets around one query) is set into the model of one dialect (SetSQL) and written
// back (GetSQL). Prints the times, the syntax-tree nodes made, and the peak memory. With
// "window" the statement is set into the query builder's window (offscreen) instead, and the
// delay of an event posted just before is printed: how long the window stops answering.
// Usage: qb_nesting [construct [n [dialect [window]]]]   (defaults: derived 800 sql92; "list")

#include "tests/support/qb/QbDialects.h"
#include "tests/support/qb/QbModelGrowth.h"

#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBWorkArea.h"
#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include "bench/BenchFigures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>


#include <cstdio>

using namespace Qb;

/// The window shown offscreen with an empty query, then \a sql set into it from a queued call;
/// prints how long an event posted with it waited, and what the window shows.
int RunInWindow(TztBaseSyntaxProvider *provider, const QString &sql)
{
    TztQueryBuilder qb;
    qb.SetWorkOffline(true);
    qb.SetSyntaxProvider(provider);
    TztQueryBuilderWidget widget(&qb);
    widget.resize(1000, 640);
    widget.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    double setMs = 0, waitedMs = -1;
    QString outcome;
    QTimer::singleShot(0, [&] {
        timer.start();
        // The event a user's click would be: posted now, handled when the window answers.
        QTimer::singleShot(0, [&] { waitedMs = Ms(timer); });
        try {
            qb.SetSQL(sql);
            outcome = QStringLiteral("shown, %1 tabs").arg(widget.PageControl()->count());
        } catch (const std::exception &e) {
            outcome = QStringLiteral("refused: ")
                      + QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0);
        }
        setMs = Ms(timer);
    });
    while (waitedMs < 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("  SetSQL in the window %9.1f ms (%s)\n", setMs, qPrintable(outcome));
    std::printf("  posted event waited  %9.1f ms\n", waitedMs);
    std::printf("peak memory %.1f MiB\n", PeakMiB());
    return 0;
}

int main(int argc, char **argv)
{
    const bool window = argc > 4 && QString::fromLocal8Bit(argv[4]) == QLatin1String("window");
    // The model alone needs no display; the window is shown offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("derived");
    const int n = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 800;
    const QString dialect = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("sql92");
    const qbtest::TModelConstruct *construct = nullptr;
    for (const qbtest::TModelConstruct &c : qbtest::ModelConstructs())
        if (name == QLatin1String(c.Key))
            construct = &c;
    if (!construct) {
        for (const qbtest::TModelConstruct &c : qbtest::ModelConstructs())
            std::printf("%-10s %s\n", c.Key, c.Name);
        return name == QLatin1String("list") ? 0 : 2;
    }
    std::unique_ptr<TztBaseSyntaxProvider> provider = qbtest::NewSyntaxProvider(dialect);
    if (!provider) {
        std::fprintf(stderr, "unknown dialect %s\n", qPrintable(dialect));
        return 2;
    }
    const QString sql = construct->Make(n);
    std::printf("%s x %d in %s: %lld characters\n", construct->Name, n,
                qPrintable(provider->GetDisplayName()), qlonglong(sql.size()));
    if (window)
        return RunInWindow(provider.get(), sql);
    QElapsedTimer timer;
    {
        TztQueryBuilder qb;
        qb.SetWorkOffline(true);
        qb.SetSyntaxProvider(provider.get());
        const quint64 nodesBefore = TastNodeBase::NodesMade();
        timer.start();
        try {
            qb.SetSQL(sql);
        } catch (const std::exception &e) {
            std::printf("  SetSQL refused after %.1f ms: %s\n", Ms(timer),
                        qPrintable(QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0)));
            std::printf("peak memory %.1f MiB\n", PeakMiB());
            return 0;
        }
        std::printf("  SetSQL %9.1f ms\n", Ms(timer));
        timer.start();
        const QString written = qb.GetSQL();
        std::printf("  GetSQL %9.1f ms (%lld characters)\n", Ms(timer), qlonglong(written.size()));
        std::printf("  nodes made %llu\n",
                    static_cast<unsigned long long>(TastNodeBase::NodesMade() - nodesBefore));
        timer.start();
    }
    std::printf("  freed  %9.1f ms\n", Ms(timer));
    std::printf("peak memory %.1f MiB\n", PeakMiB());
    return 0;
}
