// End to end: MySQL-family sources (connection kind 4) exported to CSV by tarnwick_capp, the
// files read by Python's csv module and compared with the server's values as its own client
// prints them.

#include "core/project/ProjectClasses.h"
#include "tests/support/MySqlFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

// One project holds four objects: a table, a view, a parameterised query and a table meant to
// fail. Exit code 2 comes from that last one alone, and the other three files are still compared
// afterwards, so the test also shows that one failing object does not spoil its neighbours.
TEST(MySqlToCsv, EveryCommonTypeExportsAsTheServerHoldsIt)
{
    TW_REQUIRE_SERVER(MariaDbServer());
    CreateMySqlTypesFixture();
    QTemporaryDir dir;
    auto project = NewMySqlCsvProject(dir.path());
    // The text of a query goes into QuerySQL only when one is passed, so tables and views are
    // picked by TableName alone. The returned pointer lets the caller add parameters.
    auto add = [&](TExportObjectType type, const char *name, const char *file,
                   const QString &sql = QString()) {
        TExportedObjectInfo *o = project->ExportTables()->Add();
        o->ObjType = type;
        o->TableName = QString::fromLatin1(name);
        o->FileName = QString::fromLatin1(file);
        if (!sql.isEmpty())
            o->QuerySQL = {sql};
        return o;
    };
    add(eotTable, "all_types", "all_types.csv");
    add(eotView, "v_all_types", "view.csv");
    TExportedObjectInfo *q = add(eotQuery, "since", "query.csv",
                                 QStringLiteral("SELECT %1 FROM all_types WHERE id >= :first"
                                                " ORDER BY id")
                                     .arg(MySqlFixtureColumns().join(u',')));
    // With :first given as 2, the query leaves out rows with id below 2. The comparison of
    // query.csv below must use the same limit.
    TQueryParameter *p = q->QueryParams()->Add();
    p->Name = QStringLiteral("first");
    p->Value = QStringLiteral("2");
    p->DataType = ftInteger;
    add(eotTable, "bad_time", "bad_time.csv");
    project->PerformanceOptions()->UseMultipleThreads = true;
    project->PerformanceOptions()->ThreadCount = 3;

    const ConsoleRun run = RunConsoleProgram(project.get(), dir.path());
    // The TIME outside one day fails its object only, naming the cure.
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(u"838:59:59")) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(u"CAST(`t` AS CHAR)")) << run.Output.toStdString();
    // An empty result means that no difference was found; any other text is shown by the failed
    // expectation.
    EXPECT_EQ(CompareWithMariaDbBatch(dir.filePath(QStringLiteral("all_types.csv"))).toStdString(),
              "");
    EXPECT_EQ(CompareWithMariaDbBatch(dir.filePath(QStringLiteral("view.csv"))).toStdString(), "");
    EXPECT_EQ(CompareWithMariaDbBatch(dir.filePath(QStringLiteral("query.csv")),
                                      QStringLiteral("WHERE id >= 2"))
                  .toStdString(),
              "");
}
