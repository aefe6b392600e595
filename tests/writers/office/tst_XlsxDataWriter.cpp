// The XLSX data writer driven by the record driver, as an export worker drives it: the
// engine's stop, empty objects, empty-file removal, the project's value formats and the
// caption and data styles of the writer's options.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/engine/CoreTarnwick.h"
#include "tests/support/TestSupport.h"
#include "writers/office/ooxml/XlsxExport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;

namespace {

// Runs a TXlsxDataWriter under a TCoreTarnwick driver and checks both the files left behind and
// the finished workbook. Tests set options on the writer's properties first; Drive then adds the
// file name, connects writer and data set to the driver and executes it. The progress callback
// notes each count in m_progress and can ask for a stop after a given record, with 0 meaning no
// stop. The notes add up over several runs in one test, so a loop must clear them before it drives
// again.
class XlsxDataWriterTest : public ::testing::Test
{
protected:
    /// Drives \a writer over \a ds into \a name; returns the record count the driver saw.
    int Drive(TXlsxDataWriter &writer, TDataSet *ds, const QString &name, int stopAfter = 0)
    {
        // The file name belongs to the writer's properties, not to the driver, and has to be set
        // before Execute.
        Supports<IFileWritable>(writer.Properties())->SetFileName(m_folder.Path(name));
        TCoreTarnwick driver;
        driver.DataWriter = &writer;
        driver.DataSet = ds;
        driver.OnProgress = [stopAfter, this](TCoreTarnwick *, int count, bool &abort) {
            m_progress << count;
            // With stopAfter = 3 the counts 1 and 2 let the run go on and 3 ends it. The third
            // record is counted, so RecordCount returns 3.
            abort = stopAfter > 0 && count >= stopAfter;
        };
        driver.Execute();
        return driver.RecordCount();
    }

    TTestFolder m_folder;
    QList<int> m_progress;
};

} // namespace

TEST_F(XlsxDataWriterTest, StopAfterTheThirdRecordLeavesTheOldFileAndNoTemporary)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back({i});
    auto ds = OpenDataSet({{"n", ftInteger}}, rows);
    const QString file = m_folder.Path(QStringLiteral("stop.xlsx"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("OLD");
    old.close();
    TXlsxDataWriter writer;
    // Even with this switch on, the old file must outlive a stopped run, so it may not be removed
    // before the new one is complete.
    Supports<IFileWritable>(writer.Properties())->SetDropFileIsExist(true);
    EXPECT_EQ(Drive(writer, ds.get(), QStringLiteral("stop.xlsx"), 3), 3);
    EXPECT_EQ(m_progress, QList<int>({1, 2, 3}));
    EXPECT_EQ(testsupport::FileContents(file), QByteArray("OLD"));
    // Hidden entries are listed too, so a leftover starting with a dot would be noticed. The "tmp"
    // entry is the test folder's own and is checked for content separately below.
    EXPECT_EQ(QDir(m_folder.Path(QString())).entryList(QDir::AllEntries | QDir::Hidden
                                                        | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("stop.xlsx"), QStringLiteral("tmp")}));
    EXPECT_EQ(m_folder.TempEntries(), QStringList());
}

TEST_F(XlsxDataWriterTest, EmptyObjectsAndTheEmptyFileSwitch)
{
    struct Case
    {
        bool rows;
        bool dontCreateEmpty;
        bool fileKept;
    };
    // Without records the switch alone decides whether the file is kept. The third case shows that
    // it does not touch a file with a record in it.
    const Case cases[] = {{false, false, true}, {false, true, false}, {true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows * 2 + c.dontCreateEmpty);
        // The notes of the case before would otherwise be counted in the size check below.
        m_progress.clear();
        // A conditional expression cannot take bare braces, so both branches name their type.
        auto ds = OpenDataSet({{"n", ftInteger}}, c.rows ? std::vector<std::vector<QVariant>>{{1}}
                                                         : std::vector<std::vector<QVariant>>{});
        TXlsxDataWriter writer;
        Supports<IFileWritable>(writer.Properties())->SetDontCreateEmptyFiles(c.dontCreateEmpty);
        const QString file = m_folder.Path(QStringLiteral("empty.xlsx"));
        QFile::remove(file);
        Drive(writer, ds.get(), QStringLiteral("empty.xlsx"));
        EXPECT_EQ(QFile::exists(file), c.fileKept);
        EXPECT_EQ(m_progress.size(), c.rows ? 1 : 0);
        if (c.fileKept && !c.rows) {
            // A file kept without records still holds the caption row, and nothing else.
            EXPECT_EQ(ReadWorkbook(file).value("rows").toArray(),
                      QJsonArray({QJsonArray{Str("n")}}));
        }
    }
}

TEST_F(XlsxDataWriterTest, ProjectFormatsAndParagraphStylesReachTheWorkbook)
{
    auto ds = OpenDataSet({{"d", ftDate}, {"flag", ftBoolean}, {"n", ftInteger}, {"x", ftFloat},
                           {"s", ftString}},
                          {{QDate(2024, 2, 29), true, 1234, 2.5, QVariant()}});
    TXlsxDataWriter writer;
    TOfficeWriterProperties *props = writer.GetOfficeProperties();
    TDataWriterFormats *df = props->DataFormats();
    // A date pattern with its own dots; it must reach the cell as its number format, while the
    // value itself stays a real date and not a text.
    df->DateFormat = QStringLiteral("dd.mm.yyyy");
    df->BooleanTrue = QStringLiteral("yes");
    df->NullValue = QString();
    // Other separators than the process's: the number formats still read as grouping and
    // decimal point, not as a point after the first digit.
    df->DecimalSeparator = QLatin1Char(',');
    df->DecimalThousandSeparator = QLatin1Char('.');
    props->DataStyle()->Font()->Name = QStringLiteral("Liberation Sans");
    // No name (the option page's "(Default)"): the workbook's own font, never an empty name.
    props->CaptionStyle()->Font()->Name = QString();
    Drive(writer, ds.get(), QStringLiteral("formats.xlsx"));
    const QString file = m_folder.Path(QStringLiteral("formats.xlsx"));
    const QJsonArray rows = ReadWorkbook(file).value("rows").toArray();
    // Row 0 holds the captions. The boolean takes its configured word, and the null string becomes
    // an empty cell because NullValue is empty.
    EXPECT_EQ(rows.at(1).toArray(), QJsonArray({DateTime("2024-02-29T00:00:00"), Str("yes"),
                                                Int(1234), Float(2.5), Empty()}));

    // Each style is returned as a list of font name, size, bold, fill and number format, so index
    // 4 in the checks below is the number format. E2 is the null field: it has no value but must
    // still carry the data style.
    static const char *const script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def style(c):
    return [c.font.name, c.font.sz, bool(c.font.b),
            c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None, c.number_format]
print(json.dumps({"caption": style(ws["A1"]), "date": style(ws["A2"]), "int": style(ws["C2"]),
                  "float": style(ws["D2"]), "text": style(ws["E2"])}))
)";
    const testsupport::ProcessResult r =
        testsupport::RunPython(QString::fromLatin1(script), {file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QJsonObject s = QJsonDocument::fromJson(r.Out).object();
    // Caption: bold Calibri 12 on grey; data: the data style's font, no fill (white).
    EXPECT_EQ(s.value("caption").toArray(),
              QJsonArray({"Calibri", 12, true, "FF808080", "General"}));
    EXPECT_EQ(s.value("text").toArray(),
              QJsonArray({"Liberation Sans", 12, false, QJsonValue(), "General"}));
    EXPECT_EQ(s.value("date").toArray().at(4), QJsonValue("dd.mm.yyyy"));
    EXPECT_EQ(s.value("int").toArray().at(4), QJsonValue("#,###,##0"));
    // Format codes always use the comma for grouping and the point for decimals, so the swapped
    // separators set above must not show up in them.
    EXPECT_EQ(s.value("float").toArray().at(4), QJsonValue("#,###,##0.00"));
}
