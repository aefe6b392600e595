// The fixed-width text writer through the console program on the writer fixture: Python
// slices the file by the widths and compares every value; no spool file stays behind.

#include "core/project/ProjectClasses.h"
#include "core/writers/TextFileDataWriter.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ExportRun;
using testsupport::ProcessResult;
using testsupport::WriterFixture;

namespace {

// Every column but the last is its width plus one blank wide; the last runs to the line end.
// argv: db, file. The object is "types" with id moved to the end (values with line breaks
// stay in columns of known width).
const char *const MeasuredScript = R"(
import sys, writerfixture as wf
db, path = sys.argv[1], sys.argv[2]
names, rows = wf.default_texts(db, 'types')
def text(v):
    return v.hex() if isinstance(v, bytes) else v
want = [names[1:] + names[:1]] + [[text(v) for v in r[1:] + r[:1]] for r in rows]
widths = [max(len(r[i]) for r in want) for i in range(len(names))]
data = open(path, encoding='utf-8', newline='').read()
got, pos = [], 0
for line in want:
    cells = []
    for i, w in enumerate(widths[:-1]):
        cells.append(data[pos:pos + w])
        pos += w + 1
        if data[pos - 1] != ' ':
            print('no blank after column', i, 'at', pos)
    end = data.find('\r\n', pos)
    end = len(data) if end < 0 else end
    cells.append(data[pos:end])
    pos = end + 2
    got.append(cells)
padded = [[v.ljust(w) for v, w in zip(r[:-1], widths)] + [r[-1]] for r in want]
print('\n'.join(wf.differences(got, padded) + (['trailing data'] if pos < len(data) else [])))
)";

// Records of fixed length (the widths and CR LF); every value cut to its width by
// characters and padded. argv: db, file, then the widths of id, s, memo, "1st value", bin.
const char *const UserWidthScript = R"(
import sys, writerfixture as wf
db, path, widths = sys.argv[1], sys.argv[2], [int(w) for w in sys.argv[3:]]
names, rows = wf.default_texts(db, 'types')
pick = [names.index(n) for n in ('id', 's', 'memo', '1st value', 'bin')]
def text(v):
    return v.hex() if isinstance(v, bytes) else v
want = [''.join(text(r[i])[:w].ljust(w) for i, w in zip(pick, widths)) + '\r\n' for r in rows]
data = open(path, encoding='utf-8', newline='').read()
size = sum(widths) + 2
got = [data[i:i + size] for i in range(0, len(data), size)]
print('\n'.join(wf.differences([[g] for g in got], [[w] for w in want])))
)";

class TextExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_project = Fixture().NewProject(QStringLiteral("Text"), m_dir.path());
        // The spool files go to a folder of this test, so that none can hide among others.
        ASSERT_TRUE(QDir().mkpath(Spool()));
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(Spool()));
    }
    void TearDown() override
    {
        if (m_oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }

    static const WriterFixture &Fixture() { return WriterFixture::Get(); }
    QString File(const QString &name) const { return m_dir.filePath(name); }
    QString Spool() const { return m_dir.filePath(QStringLiteral("spool")); }
    QStringList SpoolFiles() const
    {
        return QDir(Spool()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    TTextFileWriterProperties *Options() const
    {
        return static_cast<TTextFileWriterProperties *>(m_project->ExportOptions());
    }
    std::string Check(const char *script, const QStringList &args) const
    {
        const ProcessResult r = Fixture().Python(QString::fromLatin1(script), args);
        return (r.ExitCode == 0 ? r.Out.trimmed() : r.Err).toStdString();
    }

    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
    std::unique_ptr<TProjectInfo> m_project;
};

} // namespace

TEST_F(TextExportTest, MeasuredWidthsSliceBackToEveryValue)
{
    Options()->TextProp()->SetWriteCaptions(true);
    Fixture().AddQuery(m_project.get(), QStringLiteral("types"), QStringLiteral("types.txt"),
                       QStringLiteral("select i32, i64, i16, dec, money, f, d, t, ts, b, s, memo,"
                                      " bin, \"1st value\", \"../x\", id from types"));
    const ExportRun run = Fixture().Export(m_project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(Check(MeasuredScript, {File(QStringLiteral("types.txt"))}), "");
    EXPECT_EQ(SpoolFiles(), QStringList());
}

TEST_F(TextExportTest, UserWidthsCutWholeCharactersAndPad)
{
    // The memo's width ends right after a 4-byte character of row 6 ("Lorem ß€😀"): it is kept
    // whole, where counting UTF-16 units or bytes would cut it in half.
    const struct
    {
        const char *field;
        int width;
    } widths[] = {{"id", 3}, {"s", 12}, {"memo", 9}, {"1st value", 4}, {"bin", 6}};
    TExportedObjectInfo *object = Fixture().AddTable(m_project.get(), QStringLiteral("types"),
                                                     QStringLiteral("fixed.txt"));
    object->TextAllowUserDefinedWidths = true;
    QStringList args{File(QStringLiteral("fixed.txt"))};
    for (const auto &w : widths) {
        TExportFieldItem *item = object->Fields()->Add();
        item->FieldName = QString::fromUtf8(w.field);
        item->Exported = true;
        item->TextWidth = w.width;
        args << QString::number(w.width);
    }
    const ExportRun run = Fixture().Export(m_project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(Check(UserWidthScript, args), "");
}

TEST_F(TextExportTest, FailuresNameTheirCauseAndLeaveNoSpoolFile)
{
    // User-defined widths without a width for a field: refused before the file is written.
    TExportedObjectInfo *object = Fixture().AddTable(
        m_project.get(), QStringLiteral("order lines"), QStringLiteral("no-widths.txt"));
    object->TextAllowUserDefinedWidths = true;
    // Measured widths, failing on row 3000 of "big" after the spool was filled.
    Fixture().AddQuery(m_project.get(), QStringLiteral("broken"), QStringLiteral("broken.txt"),
                       QStringLiteral("select id, label, abs(case when id = 3000 then "
                                      "-9223372036854775807 - 1 else id end) as a from big"));
    Fixture().AddTable(m_project.get(), QStringLiteral("big"), QStringLiteral("big.txt"));
    const ExportRun run = Fixture().Export(m_project.get());
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral(
        "order lines: Failed. Unable to find field 'id' in exported fields list!")))
        << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("broken: Failed.")));
    EXPECT_TRUE(run.Log.contains(QStringLiteral("big: Completed. 100000 record(s)")));
    EXPECT_EQ(SpoolFiles(), QStringList());
}
