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
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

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

/// One way a project can name the one file of a run that writes a single file.
struct TSingleFileTarget
{
    const char *Label;
    const char *Element;   ///< the ExportFile element as it stands in the file; null: none
    const char *Value;     ///< the name it gives (a control character shown as "?")
    bool Folder;           ///< it names a folder rather than nothing
    int Control = 0;       ///< the code of a control character it holds (0: none)

    /// The name as a project holds it once loaded (the control character in place of "?").
    QString Name() const
    {
        QString name = QString::fromLatin1(Value);
        if (Control != 0)
            name.replace(QLatin1Char('?'), QChar(Control));
        return name;
    }
};

/// Targets a single-file run must refuse when its project loads: none, empty, blank, the
/// names of folders, and names with control characters (refused as an object's file name is;
/// the blanks around a name are part of it, as there).
inline const std::vector<TSingleFileTarget> &BadSingleFileTargets()
{
    static const std::vector<TSingleFileTarget> targets = {
        {"missing", nullptr, "", false},
        {"empty", "<ExportFile></ExportFile>", "", false},
        {"blank", "<ExportFile> </ExportFile>", " ", false},
        {"the root", "<ExportFile>/</ExportFile>", "/", true},
        {"the current folder", "<ExportFile>.</ExportFile>", ".", true},
        {"a line break", "<ExportFile>out/a&#10;b.x</ExportFile>", "out/a?b.x", false, 10},
        {"a tab between blanks", "<ExportFile> out/a&#9;b.x </ExportFile>", " out/a?b.x ", false,
         9},
    };
    return targets;
}

/// The words of the refusal of \a target for export type \a type.
inline QString SingleFileTargetProblem(const TSingleFileTarget &target, const QString &type)
{
    if (target.Control != 0)
        return QStringLiteral("The file name '%1' holds a control character (code %2).")
            .arg(QLatin1String(target.Value))
            .arg(target.Control);
    if (target.Folder)
        return QStringLiteral("The project's ExportFile '%1' names a folder, not a file, for the "
                              "export type '%2'.")
            .arg(QLatin1String(target.Value), type);
    return QStringLiteral("The project names no export file for the export type '%1' (its "
                          "ExportFile is empty).")
        .arg(type);
}

/// The project text \a text with export type \a type, the single-file switch on, and the
/// ExportFile element of \a target in place of any it had.
inline QString WithSingleFileTarget(QString text, const QString &type,
                                    const TSingleFileTarget &target)
{
    text.remove(QRegularExpression(QStringLiteral("<ExportFile>[^<]*</ExportFile>|<ExportFile/>")));
    text.remove(QRegularExpression(
        QStringLiteral("<UseSingleExportFile>[^<]*</UseSingleExportFile>")));
    text.replace(QRegularExpression(QStringLiteral("<ExportType>[^<]*</ExportType>")),
                 QStringLiteral("<ExportType>%1</ExportType><UseSingleExportFile>True"
                                "</UseSingleExportFile>%2")
                     .arg(type, QLatin1String(target.Element ? target.Element : "")));
    return text;
}

} // namespace exporttest
