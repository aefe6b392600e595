// A connection kind that only the test registers: the console program's run connects through
// its factory and exports, and says plainly when the kind cannot run here.

#include "runners/ExportConsoleProgram.h"
#include "tests/support/ExportProjects.h"

#include "connections/ODBCDatabase.h"
#include "connections/SourceDatabaseRegistry.h"
#include "core/project/ProjectClasses.h"
#include "core/system/ZavErozerAppConsts.h"
#include "runners/BaseConsoleProgram.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

using namespace exporttest;

namespace {

constexpr int kFakeKind = 41;
// Counts factory calls for the whole process, as nothing sets it back to zero; the test reads it
// after each of its two runs.
std::atomic<int> g_made{0};
// The Available callback reads this flag anew on each call, so the test can switch the kind off
// later without registering it again.
std::atomic<bool> g_installed{true};

// Hands back a real ODBC database, so the fake kind can read actual rows, while the counter shows
// that the object was made here and not by a built-in kind's factory.
std::unique_ptr<TCoreDatabase> CreateFakeDatabase(const TDatabaseConnectionInfo &info)
{
    ++g_made;
    auto database = std::make_unique<TODBCDatabase>();
    database->SetName(info.DBName);
    return database;
}

} // namespace

TEST(FakeConnectionKind, TheRunConnectsThroughTheRegisteredFactory)
{
    QTemporaryDir dir;
    // The console program in this process: its product, and options of the test's own.
    RegisterZavErozerAppConsts();
    const QByteArray config = qgetenv("XDG_CONFIG_HOME"), key = qgetenv("TARNWICK_KEY_FILE");
    // Declared after the directory and the two saved values, so it runs before they are destroyed,
    // even when the test leaves early.
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, value] : {std::pair{"XDG_CONFIG_HOME", config},
                                          std::pair{"TARNWICK_KEY_FILE", key}}) {
            // A null array means the variable was not set at all, so it is removed again and not
            // left defined but empty.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    });
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cfg"))));
    qputenv("TARNWICK_KEY_FILE", QFile::encodeName(dir.filePath(QStringLiteral("key"))));
    MakeSqliteSource(QStringLiteral("tw_fake_run"), dir.filePath(QStringLiteral("run.db")),
                     QStringLiteral("create table items(id integer primary key, name text);"
                                    "insert into items values (1,'one'),(2,'two');"));
    // The flag is still true here, so the first run finds the kind available.
    RegisterSourceDatabaseKind({.Kind = kFakeKind,
                                .Name = QStringLiteral("FakeRun"),
                                .Caption = QStringLiteral("Fake run source"),
                                .Factory = &CreateFakeDatabase,
                                .Available = [] { return g_installed.load(); }});

    auto project = NewCsvProject(QStringLiteral("tw_fake_run"), dir.filePath(QStringLiteral("out")));
    project->DatabaseConnection()->ConnectionType = QStringLiteral("fakerun");   // any case
    AddObject(project.get(), eotTable, QStringLiteral("items"), QStringLiteral("items.csv"));
    const QString file = dir.filePath(QStringLiteral("fake.xml"));
    project->SaveToFile(file);

    // The program gets only the path, so the connection type must reach it through the saved XML.
    TExportConsoleProgram run({file});
    EXPECT_EQ(run.Run(), crcSuccess) << run.ResultMessage().toStdString();
    EXPECT_EQ(g_made.load(), 1);
    EXPECT_EQ(CompareCsvWithSqlite(dir.filePath(QStringLiteral("out/items.csv")),
                                   dir.filePath(QStringLiteral("run.db")),
                                   QStringLiteral("select * from items")),
              "");

    // A kind whose client is missing on this computer is refused by name and caption.
    g_installed = false;
    // The project file is unchanged, so only the availability flag differs from the first run.
    TExportConsoleProgram refused({file});
    EXPECT_EQ(refused.Run(), crcError);
    EXPECT_TRUE(refused.ResultMessage().contains(
        QStringLiteral("The connection type 'fakerun' (Fake run source) is not available on "
                       "this computer.")))
        << refused.ResultMessage().toStdString();
    // Still 1 from the first run: the refusal came without a call to the factory.
    EXPECT_EQ(g_made.load(), 1);
}
