// A source table dropped while the run is on its way to it: the object fails saying that the
// table was not found, with the server's own words on the next line, instead of "There are
// no selected fields". The run's row count waits for a lock the test holds on the table, and
// the table is dropped while it waits.

#include "core/project/ProjectClasses.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/WriterFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

/// psql on the test's server; \a script on its standard input (kept open when \a keepOpen).
void StartPsql(QProcess &psql, const TestServer &server, const QString &script,
               bool keepOpen = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), server.Password);
    psql.setProcessEnvironment(env);
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                QString::number(server.Port), QStringLiteral("-U"), server.User,
                QStringLiteral("-d"), server.Database});
    psql.write(script.toUtf8());
    psql.waitForBytesWritten(30000);   // (written by the event loop otherwise)
    if (!keepOpen)
        psql.closeWriteChannel();
}

QString PsqlValue(const TestServer &server, const QString &sql)
{
    QProcess psql;
    StartPsql(psql, server, sql + QStringLiteral(";\n"));
    EXPECT_TRUE(psql.waitForFinished(60000));
    return QString::fromUtf8(psql.readAll()).trimmed();
}

/// Sessions that hold (granted) or wait for (not granted) a lock on table \a name.
QString LocksOn(const TestServer &server, const QString &name, bool granted)
{
    return PsqlValue(server, QStringLiteral("select count(*) from pg_locks l join pg_class c on "
                                            "c.oid = l.relation where c.relname = '%1' and "
                                            "l.granted = %2")
                                 .arg(name, granted ? QStringLiteral("true")
                                                    : QStringLiteral("false")));
}

} // namespace

TEST(SourceGoneDuringRun, ATableDroppedDuringTheRunIsNamedAsNotFound)
{
    const TestServer &server = PostgresServer();
    TW_REQUIRE_SERVER(server);
    const QString dsn = QStringLiteral("tw_dropped_pg");
    AddOdbcDataSource(dsn, server.DriverName,
                      {QStringLiteral("Servername=127.0.0.1"),
                       QStringLiteral("Port=") + QString::number(server.Port),
                       QStringLiteral("Database=") + server.Database});
    const QString table = QStringLiteral("tw_dropped");
    PsqlValue(server, QStringLiteral("drop table if exists %1; create table %1 (id integer, "
                                     "name text); insert into %1 values (1, 'one')")
                          .arg(table));

    QTemporaryDir dir;
    auto project = exporttest::NewCsvProject(dsn, dir.filePath(QStringLiteral("out")));
    project->DatabaseConnection()->Login = server.User;
    project->DatabaseConnection()->SetPlainPassword(server.Password);
    const QString object = QStringLiteral("public.") + table;   // as the run lists it
    exporttest::AddObject(project.get(), eotTable, object, QStringLiteral("d.csv"));
    const QString file = dir.filePath(QStringLiteral("p.xml"));
    project->SaveToFile(file);

    // The lock is held before the run starts: the run loads the table list, then waits at
    // its first statement on the table.
    QProcess holder;
    StartPsql(holder, server,
              QStringLiteral("begin;\nlock table %1 in access exclusive mode;\n").arg(table),
              true);
    QElapsedTimer clock;
    clock.start();
    while (LocksOn(server, table, true) == QLatin1String("0") && clock.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_EQ(LocksOn(server, table, true), QStringLiteral("1")) << holder.readAll().toStdString();

    QProcess capp;
    capp.setProcessChannelMode(QProcess::MergedChannels);
    capp.start(WriterFixture::ConsoleProgram(), {file});
    ASSERT_TRUE(capp.waitForStarted());
    while (LocksOn(server, table, false) == QLatin1String("0") && clock.elapsed() < 120000
           && capp.state() == QProcess::Running)
        QThread::msleep(20);
    EXPECT_EQ(LocksOn(server, table, false), QStringLiteral("1"));
    holder.write(QStringLiteral("drop table %1;\ncommit;\n").arg(table).toUtf8());
    holder.waitForBytesWritten(30000);
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAll().toStdString();
    ASSERT_TRUE(capp.waitForFinished(120000));
    const QString out = QString::fromUtf8(capp.readAll());
    EXPECT_EQ(capp.exitCode(), 2) << out.toStdString();
    const QString failed = QStringLiteral("%1: Failed. The table '%1' was not found in the "
                                          "database.\n")
                               .arg(object);
    ASSERT_TRUE(out.contains(failed)) << out.toStdString();
    // The driver's own words follow from the next line, up to the run's summary.
    const QString reason = out.mid(out.indexOf(failed) + failed.size())
                               .section(QStringLiteral("Data export process"), 0, 0);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Data set '%1': ").arg(object)))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("relation \"%1\" does not exist").arg(object)))
        << reason.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("There are no selected fields")));
}
