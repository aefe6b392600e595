/*
 * Builds one SQLite database behind an ODBC data source and lets tests export from it with the
 * console program. The constructor sets the environment first, then fills the database through
 * Python and adds the data source; the failures it detects are recorded as test failures and Get
 * still returns the fixture. A test calls NewProject, adds tables or queries, passes the project
 * to Export, which saves it and starts the program, and checks the written files with Python.
 * Those child processes inherit the environment set here.
 */
#include "tests/support/WriterFixture.h"

#include "core/project/ProjectClasses.h"
#include "tests/support/TestOdbc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace testsupport {

namespace {

QString SupportDir()
{
    return SourceDir() + QStringLiteral("/tests/support");
}

/// Sets \a name for this program and the programs it starts, unless the test set it itself.
void SetDefaultEnv(const char *name, const QString &value)
{
    // An empty variable counts as not set and is replaced too.
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, QFile::encodeName(value));
}

} // namespace

QString WriterFixture::ConsoleProgram()
{
    return QStringLiteral(TARNWICK_BINARY_DIR) + QStringLiteral("/runners/tarnwick_capp");
}

const WriterFixture &WriterFixture::Get()
{
    static const WriterFixture fixture;
    return fixture;
}

WriterFixture::WriterFixture()
{
    // Removed when the program ends (a static of this unit).
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tw-writers-XXXXXX"));
    if (!folder.isValid())
        ADD_FAILURE() << "cannot create the writer fixture's folder";
    m_folder = folder.path();
    m_database = folder.filePath(QStringLiteral("writers.db"));
    m_dataSource = QStringLiteral("tw_writers");

    // The console program must not read the user's options or key file.
    SetDefaultEnv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")));
    SetDefaultEnv("TARNWICK_KEY_FILE", folder.filePath(QStringLiteral("config/key")));
    // The support folder goes in front, so its modules are found first and the entries already in
    // PYTHONPATH still work.
    QByteArray path = QFile::encodeName(SupportDir());
    if (!qEnvironmentVariableIsEmpty("PYTHONPATH"))
        path += ':' + qgetenv("PYTHONPATH");
    qputenv("PYTHONPATH", path);

    QFile script(SupportDir() + QStringLiteral("/WriterFixture.sql"));
    if (!script.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << script.fileName().toStdString();
        return;
    }
    // The SQL travels as one command-line argument, sys.argv[2]; sqlite3.connect creates the
    // database file named by sys.argv[1].
    const ProcessResult r = RunPython(
        QStringLiteral("import sqlite3,sys\n"
                       "c=sqlite3.connect(sys.argv[1]); c.executescript(sys.argv[2]);"
                       " c.commit()\n"),
        {m_database, QString::fromUtf8(script.readAll())});
    if (r.ExitCode != 0)
        ADD_FAILURE() << "the writer fixture's database was not built: " << r.Err.toStdString();
    SetUpOdbcIni();
    AddOdbcDataSource(m_dataSource, QStringLiteral("SQLite3"),
                      {QStringLiteral("Database=") + m_database});
}

std::unique_ptr<TProjectInfo> WriterFixture::NewProject(const QString &exportType,
                                                        const QString &exportDir) const
{
    auto project = std::make_unique<TProjectInfo>();
    project->DatabaseConnection()->ConnectionType = QStringLiteral("ODBC");
    project->DatabaseConnection()->DBName = m_dataSource;
    project->ExportType = exportType;
    project->RecreateExportOptions();
    // A format without options is recorded as a failure, yet the project is still returned, so the
    // calling test goes on.
    if (!project->ExportOptions())
        ADD_FAILURE() << "no export options for the format " << exportType.toStdString();
    project->ExportDir = exportDir;
    project->DeleteExistingExportFiles = true;
    return project;
}

TExportedObjectInfo *WriterFixture::AddTable(TProjectInfo *project, const QString &table,
                                             const QString &fileName) const
{
    TExportedObjectInfo *object = project->ExportTables()->Add();
    object->ObjType = eotTable;
    object->TableName = table;
    object->FileName = fileName;
    return object;
}

TExportedObjectInfo *WriterFixture::AddQuery(TProjectInfo *project, const QString &name,
                                             const QString &fileName, const QString &sql) const
{
    TExportedObjectInfo *object = project->ExportTables()->Add();
    object->ObjType = eotQuery;
    object->TableName = name;
    object->FileName = fileName;
    // The query is stored as one list entry per line, so a two-line query becomes two entries.
    object->QuerySQL = sql.split(QLatin1Char('\n'));
    return object;
}

ExportRun WriterFixture::Export(TProjectInfo *project, const QStringList &args) const
{
    // Numbers the runs so that each has its own files: the first call writes project-1.xml and
    // names project-1.log, the second uses project-2.xml and project-2.log. The counter is atomic,
    // so calls from several threads cannot get the same number.
    static std::atomic<int> counter{0};
    const QString base = m_folder + QStringLiteral("/project-%1").arg(++counter);
    ExportRun run;
    run.ProjectFile = base + QStringLiteral(".xml");
    const QString log = base + QStringLiteral(".log");
    project->SaveToFile(run.ProjectFile);
    const ProcessResult r =
        Run(ConsoleProgram(), QStringList{run.ProjectFile, QStringLiteral("-log=") + log} + args);
    run.ExitCode = r.ExitCode;
    // All standard output comes before all standard error, so the order in which the program wrote
    // them is lost.
    run.Output = QString::fromUtf8(r.Out + r.Err);
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
        run.Log = QString::fromUtf8(file.readAll());
    return run;
}

ProcessResult WriterFixture::Python(const QString &script, const QStringList &args) const
{
    return RunPython(script, QStringList{m_database} + args);
}

} // namespace testsupport
