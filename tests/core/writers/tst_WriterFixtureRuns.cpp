// Exports of the shared writer fixture through the console program, read back by Python.

#include "core/project/ProjectClasses.h"
#include "core/writers/CSVDataWriter.h"
#include "tests/support/WriterFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::WriterFixture;

TEST(CSVExport, EveryFixtureValueReadsBackEqual)
{
    const WriterFixture &fx = WriterFixture::Get();
    QTemporaryDir dir;
    auto project = fx.NewProject(QStringLiteral("CSV"), dir.path());
    static_cast<TCSVWriterProperties *>(project->ExportOptions())->TextProp()->SetWriteCaptions(
        true);
    fx.AddTable(project.get(), QStringLiteral("types"), QStringLiteral("types.csv"));
    const testsupport::ExportRun run = fx.Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();

    const auto check = fx.Python(QStringLiteral(R"(
import csv, sys, writerfixture as wf
db, path = sys.argv[1], sys.argv[2]
names, want = wf.default_texts(db, 'types')
kinds = [k for _, k in wf.source(db, 'types')[0]]
with open(path, encoding='utf-8', errors='surrogateescape', newline='') as f:
    rows = list(csv.reader(f))
# BLOB bytes are written as they are: back to bytes, except the NULL text.
got = [[v.encode('utf-8', 'surrogateescape') if k == 'blob' and v != 'null' else v
        for v, k in zip(r, kinds)] for r in rows[1:]]
print('\n'.join(([] if rows[0] == names else ['captions %r' % rows[0]])
                + wf.differences(got, want)))
)"),
                                {dir.filePath(QStringLiteral("types.csv"))});
    ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString();
    EXPECT_EQ(check.Out.trimmed().toStdString(), "");
}
