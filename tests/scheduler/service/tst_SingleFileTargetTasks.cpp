// Scheduler tasks whose project writes one file for the run but names none: each run is
// refused when its project loads, with the console program's words, and ends by itself.
// Before, such a task's run never ended and AbortTask could not stop it.

#include "tests/support/scheduler/ServiceFixture.h"

#include "tests/support/ExportProjects.h"
#include "tests/support/QStringPrint.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace servicetest;
using testsupport::WaitFor;

TEST(SingleFileTargetTasks, ARunThatNamesNoFileIsRefusedAndTheTaskEnds)
{
    TServiceFixture fx;
    auto service = fx.StartService({QStringLiteral("-c")});
    ASSERT_TRUE(fx.WaitForName());
    const QDBusConnection bus = fx.Connect(QStringLiteral("tasks"));
    const auto proxy = fx.Proxy(bus);
    TSubscriber seen(*proxy);
    const QString demo = QString::fromUtf8(
        testsupport::FileContents(fx.DemoDir() + QStringLiteral("/demo-project.xml")));
    int index = 0;
    for (const char *type : {"MS Access", "XML"}) {
        for (const exporttest::TSingleFileTarget &target : exporttest::BadSingleFileTargets()) {
            SCOPED_TRACE(std::string(type) + ", " + target.Label);
            const QString name = QStringLiteral("single%1").arg(++index);
            const QString project = fx.Root() + u'/' + name + QStringLiteral(".xml");
            QFile file(project);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(exporttest::WithSingleFileTarget(demo, QLatin1String(type), target)
                           .toUtf8());
            file.close();
            proxy->AddTask(TaskXml(name, project)).waitForFinished();
            proxy->RunTask(name).waitForFinished();
            // Started and finished (the bound is generous for a busy machine; the run ends
            // as soon as the project is read).
            ASSERT_TRUE(WaitFor([&] { return seen.CountOf(name) >= 2; }, 30000))
                << testsupport::FileContents(fx.LogFile()).constData();
            const QString logged = Sql(
                fx.DatabaseFile(),
                QStringLiteral("select resultcode || ' ' || resultmsg from task_log "
                               "where task_name = '%1'")
                    .arg(name));
            // Result 2: the task failed.
            EXPECT_TRUE(logged.startsWith(QStringLiteral("2 Can't load the \"%1\" file.")
                                              .arg(project)))
                << logged.toStdString();
            EXPECT_TRUE(logged.endsWith(
                exporttest::SingleFileTargetProblem(target, QLatin1String(type))))
                << logged.toStdString();
        }
    }
    EXPECT_EQ(TServiceFixture::Terminate(*service), 0);
}
