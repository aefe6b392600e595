#pragma once

// The bundled demo database in a temporary folder: built from demo/demo.sql with sqlite3,
// reached as the data source "TarnwickDemo" of the test run's ini files and as the demo's own
// file data source (its database path is relative: make the folder the current one while
// using it, CurrentDir).

#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class DemoDatabase
{
public:
    DemoDatabase()
    {
        SetUpOdbcIni();
        const ProcessResult made = Run(QStringLiteral("sqlite3"), {m_dir.filePath("demo.db")},
                                       60000, FileContents(SourceDir() + "/demo/demo.sql"));
        EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
        QFile::copy(SourceDir() + QStringLiteral("/demo/demo.dsn"), m_dir.filePath("demo.dsn"));
        AddOdbcDataSource(QStringLiteral("TarnwickDemo"), QStringLiteral("SQLite3"),
                          {QStringLiteral("Database=") + m_dir.filePath("demo.db")});
    }
    QString Dir() const { return m_dir.path(); }
    QString FileDSN() const { return m_dir.filePath("demo.dsn"); }
    QString DatabaseFile() const { return m_dir.filePath("demo.db"); }
    /// Copies the database and its file data source into \a dir (made when missing), and with
    /// \a withProject the demo project, whose paths are relative to its folder.
    void CopyTo(const QString &dir, bool withProject = false) const
    {
        QDir().mkpath(dir);
        for (const char *name : {"demo.db", "demo.dsn"})
            QFile::copy(m_dir.filePath(QLatin1String(name)), dir + '/' + name);
        if (withProject)
            QFile::copy(SourceDir() + QStringLiteral("/demo/demo-project.xml"),
                        dir + QStringLiteral("/demo-project.xml"));
    }

private:
    QTemporaryDir m_dir;
};

/// The one demo database of a test program.
inline const DemoDatabase &Demo()
{
    static DemoDatabase demo;
    return demo;
}

/// Makes \a dir the current folder for its lifetime.
class CurrentDir
{
public:
    explicit CurrentDir(const QString &dir) : m_saved(QDir::currentPath())
    {
        QDir::setCurrent(dir);
    }
    ~CurrentDir() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

} // namespace testsupport
