#pragma once

// Export projects over SQLite files for the engine and console-program tests: the database is
// built by Python's sqlite3 from a script, reached through an ODBC data source of the test
// run's own ini files, and the project is built with the project classes.

#include "core/project/ProjectClasses.h"
#include "core/writers/CSVDataWriter.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>

#include <memory>

namespace exporttest {

/// Creates the SQLite file \a path from \a script and names it as data source \a dsn.
inline void MakeSqliteSource(const QString &dsn, const QString &path, const QString &script)
{
    QFile::remove(path);
    const auto r = testsupport::RunPython(
        QStringLiteral("import sqlite3,sys\n"
                       "c=sqlite3.connect(sys.argv[1]); c.executescript(sys.argv[2]);"
                       " c.commit()\n"),
        {path, script});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    testsupport::SetUpOdbcIni();
    testsupport::AddOdbcDataSource(dsn, QStringLiteral("SQLite3"),
                                   {QStringLiteral("Database=") + path});
}

/// A CSV project over data source \a dsn writing into \a exportDir (files replaced), captions
/// on, NULL empty.
inline std::unique_ptr<TProjectInfo> NewCsvProject(const QString &dsn, const QString &exportDir)
{
    auto project = std::make_unique<TProjectInfo>();
    project->DatabaseConnection()->ConnectionType = QStringLiteral("ODBC");
    project->DatabaseConnection()->DBName = dsn;
    project->ExportType = QStringLiteral("CSV");
    project->RecreateExportOptions();
    auto *csv = static_cast<TCSVWriterProperties *>(project->ExportOptions());
    csv->TextProp()->SetWriteCaptions(true);
    csv->DataFormats()->NullValue.clear();
    project->ExportDir = exportDir;
    project->DeleteExistingExportFiles = true;
    return project;
}

inline TExportedObjectInfo *AddObject(TProjectInfo *project, TExportObjectType type,
                                      const QString &name, const QString &fileName,
                                      const QString &sql = QString())
{
    TExportedObjectInfo *object = project->ExportTables()->Add();
    object->ObjType = type;
    object->TableName = name;
    object->FileName = fileName;
    if (!sql.isEmpty())
        object->QuerySQL = sql.split(QLatin1Char('\n'));
    return object;
}

/// Compares a CSV file with the rows of an SQLite query (captions first); empty output on
/// success, else the difference.
inline QString CompareCsvWithSqlite(const QString &csvFile, const QString &dbFile,
                                    const QString &sql)
{
    const auto r = testsupport::RunPython(
        QStringLiteral(
            "import csv,sqlite3,sys\n"
            "c=sqlite3.connect(sys.argv[2]); cur=c.execute(sys.argv[3])\n"
            "want=[[d[0] for d in cur.description]]+[['' if v is None else str(v) for v in r]"
            " for r in cur]\n"
            "got=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
            "if got!=want: print('got',got[:5],'want',want[:5],len(got),len(want))\n"),
        {csvFile, dbFile, sql});
    if (r.ExitCode != 0)
        return QString::fromUtf8(r.Err);
    return QString::fromUtf8(r.Out).trimmed();
}

/// Starts a Python process that holds the flock of \a lockFile until its standard input is
/// closed: another program run writing the same target.
inline bool StartLockHolder(QProcess &holder, const QString &lockFile)
{
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl,sys\nf=open(sys.argv[1],'w')\n"
                                 "fcntl.flock(f,fcntl.LOCK_EX)\nprint('held',flush=True)\n"
                                 "sys.stdin.read()\n"),
                  lockFile});
    return holder.waitForReadyRead(30000);
}

} // namespace exporttest
