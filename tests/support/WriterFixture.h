#pragma once

// The shared source of the writer tests: an SQLite database built once per test program from
// tests/support/WriterFixture.sql, reached through an ODBC data source of the test run's own
// ini files. A test makes a project of its format over it, runs tarnwick_capp on it, and reads
// the written files back with an outside reader; writerfixture.py (same folder) gives the
// reader scripts the stored values and their texts in the default value formats.
//
//     const auto &fx = testsupport::WriterFixture::Get();
//     auto project = fx.NewProject(QStringLiteral("XML"), dir.path());
//     fx.AddTable(project.get(), QStringLiteral("types"), QStringLiteral("types.xml"));
//     const auto run = fx.Export(project.get());
//     ASSERT_EQ(run.ExitCode, 0) << run.Output;
//     const auto check = fx.Python("import writerfixture as wf, sys\n...", {file});
//
// Programs that use it link test_writer_fixture and depend on tarnwick_capp.

#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

#include <memory>

class TProjectInfo;
class TExportedObjectInfo;

namespace testsupport {

/// One run of the console program.
struct ExportRun
{
    int ExitCode = -1;
    QString Output;        ///< standard output and error
    QString Log;           ///< the run's log file
    QString ProjectFile;   ///< the saved project
};

class WriterFixture
{
public:
    /// Rows of the table "big".
    static constexpr int BigRows = 100000;

    /// Builds the database and its data source on first use (once per test program).
    static const WriterFixture &Get();

    const QString &DatabaseFile() const { return m_database; }
    const QString &DataSource() const { return m_dataSource; }

    /// A project of \a exportType (a format name: "XML", "Text", "MS Excel", ...) over the
    /// fixture, exporting into \a exportDir; the format's options at their defaults, existing
    /// export files replaced.
    std::unique_ptr<TProjectInfo> NewProject(const QString &exportType,
                                             const QString &exportDir) const;
    /// Adds a table (or view) of the fixture as an object written to \a fileName.
    TExportedObjectInfo *AddTable(TProjectInfo *project, const QString &table,
                                  const QString &fileName) const;
    /// Adds a query object.
    TExportedObjectInfo *AddQuery(TProjectInfo *project, const QString &name,
                                  const QString &fileName, const QString &sql) const;

    /// Saves \a project in a folder of the fixture and runs tarnwick_capp on it with a log
    /// file and \a args.
    ExportRun Export(TProjectInfo *project, const QStringList &args = {}) const;

    /// Runs a Python script with writerfixture importable; sys.argv[1] is the database file,
    /// \a args follow.
    ProcessResult Python(const QString &script, const QStringList &args = {}) const;

    /// The console program.
    static QString ConsoleProgram();

private:
    WriterFixture();

    QString m_folder;
    QString m_database;
    QString m_dataSource;
};

} // namespace testsupport
