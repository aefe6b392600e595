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
    // The cast relies on the project having been made with the "CSV" format. The script needs the
    // captions: it compares the first row with the column names and the rest with the values.
    static_cast<TCSVWriterProperties *>(project->ExportOptions())->TextProp()->SetWriteCaptions(
        true);
    // "doubles": the format's 15 digits of doubles that need 16 or 17, and the largest.
    const char *const tables[] = {"types", "doubles"};
    for (const char *table : tables)
        fx.AddTable(project.get(), QLatin1String(table), QLatin1String(table) + ".csv");
    const testsupport::ExportRun run = fx.Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();

    for (const char *table : tables) {
        // The script prints one line for each difference and nothing when all is equal. A byte
        // that is not valid UTF-8, such as 0xFF, is read as the surrogate U+DCFF and encoded back
        // to 0xFF, so BLOB columns compare as bytes.
        const auto check = fx.Python(QStringLiteral(R"(
import csv, sys, writerfixture as wf
db, path, table = sys.argv[1], sys.argv[2], sys.argv[3]
names, want = wf.default_texts(db, table)
kinds = [k for _, k in wf.source(db, table)[0]]
with open(path, encoding='utf-8', errors='surrogateescape', newline='') as f:
    rows = list(csv.reader(f))
# BLOB bytes are written as they are: back to bytes, except the NULL text.
got = [[v.encode('utf-8', 'surrogateescape') if k == 'blob' and v != 'null' else v
        for v, k in zip(r, kinds)] for r in rows[1:]]
print('\n'.join(([] if rows[0] == names else ['captions %r' % rows[0]])
                + wf.differences(got, want)))
)"),
                                     {dir.filePath(QLatin1String(table) + ".csv"),
                                      QLatin1String(table)});
        // The exit code comes first, because a script that crashed may have printed nothing and
        // would pass for equal.
        ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString();
        EXPECT_EQ(check.Out.trimmed().toStdString(), "") << table;
    }
}
