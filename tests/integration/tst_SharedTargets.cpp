// Runs at once on one existing file reached through two spellings of its path (a folder and a
// link to it): each run waits for the one before, so every table or sheet is there at the end.

#include "core/project/ProjectClasses.h"
#include "tests/support/MdbTools.h"
#include "tests/support/QStringPrint.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace testsupport;

namespace {

constexpr int Runs = 8;

struct TTargetCase
{
    const char *Type;
    const char *File;
    /// The names of the tables or sheets in \a file, one a line.
    QString (*Names)(const QString &file);
};

QString AccessTables(const QString &file)
{
    return MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file});
}

QString WorkbookSheets(const QString &file)
{
    const ProcessResult r = WriterFixture::Get().Python(
        QStringLiteral("import sys, xlrd\n"
                       "print('\\n'.join(xlrd.open_workbook(sys.argv[2]).sheet_names()))\n"),
        {file});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    return QString::fromUtf8(r.Out);
}

const TTargetCase Targets[] = {
    {"MS Access", "db.mdb", AccessTables},
    {"MS Excel", "book.xls", WorkbookSheets},
};

} // namespace

TEST(SharedTargets, ConcurrentRunsThroughALinkedFolderAllLandInTheOneFile)
{
    const WriterFixture &fx = WriterFixture::Get();
    for (const TTargetCase &target : Targets) {
        SCOPED_TRACE(target.Type);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString link = dir.filePath(QStringLiteral("outlink"));
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(QFile::link(out, link));
        auto project = [&](int index, const QString &folder) {
            auto p = fx.NewProject(QLatin1String(target.Type), folder);
            p->DeleteExistingExportFiles = false;
            const QString file = folder + u'/' + QLatin1String(target.File);
            TExportedObjectInfo *o = fx.AddQuery(
                p.get(), QStringLiteral("q%1").arg(index), file,
                QStringLiteral("SELECT %1 AS id, 'run %1' AS label").arg(index));
            o->DestTableName = QStringLiteral("t%1").arg(index);
            o->DropExistingFile = false;
            p->ExportFile = file;
            const QString name = dir.filePath(QStringLiteral("p%1.xml").arg(index));
            p->SaveToFile(name);
            return name;
        };
        // The file is there before the runs: each of them adds to it.
        {
            QProcess first;
            first.start(WriterFixture::ConsoleProgram(), {project(0, out)});
            ASSERT_TRUE(first.waitForFinished(120000));
            ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardOutput().constData();
        }
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 1; i <= Runs; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessChannelMode(QProcess::MergedChannels);
            runs.back()->start(WriterFixture::ConsoleProgram(), {project(i, i % 2 ? out : link)});
        }
        QStringList expected{QStringLiteral("t0")};
        for (int i = 1; i <= Runs; ++i) {
            QProcess &run = *runs[std::size_t(i - 1)];
            ASSERT_TRUE(run.waitForFinished(300000));
            const QByteArray lines = run.readAll();
            // A run that could not have the file says so; one that says nothing added its part.
            if (run.exitCode() == 0)
                expected << QStringLiteral("t%1").arg(i);
            else
                EXPECT_FALSE(lines.trimmed().isEmpty());
            EXPECT_EQ(run.exitCode(), 0) << lines.constData();
        }
        QStringList names = target.Names(out + u'/' + QLatin1String(target.File))
                                .split(u'\n', Qt::SkipEmptyParts);
        names.sort();
        expected.sort();
        EXPECT_EQ(names, expected);
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QLatin1String(target.File)});
    }
}
