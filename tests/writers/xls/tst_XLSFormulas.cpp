// Formulas and rich text set through the library: the workbook recalculated by LibreOffice
// (through the program's one LibreOffice session) gives the expected values, and xlrd reads
// the rich text runs back; formulas the compiler refuses write nothing.

#include "tests/support/OfficeSession.h"
#include "tests/support/TestSupport.h"
#include "tests/writers/xls/XlsReaders.h"
#include "writers/xls/XLSFile.h"
#include "writers/xls/formula/XLSErrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Xls;
using namespace xlstest;

// Checks formulas and rich text from the outside: a workbook is built through the library, saved
// to a temporary directory and read by another program. LibreOffice recalculates the formulas,
// while xlrd reports cached values and font runs as they stand in the file. Formulas and run
// descriptions are accepted when set and judged in SaveAs, so the error tests expect their
// exceptions there. Results are matched to cases by row, so writing and reading must walk the
// cases in the same order.
TEST(XLSFormulasTest, LibreOfficeCalculatesWhatTheLibraryWrote)
{
    struct Case
    {
        const char *formula;
        QJsonValue expected;   ///< a number or a text
    };
    // Arguments are separated by semicolons whatever the locale. Chains such as 1-2-3 and 8/2/2
    // tell left from right grouping: the wrong one would give 2 and 8. Comparisons and TRUE come
    // back as the numbers 1 and 0.
    const Case cases[] = {
        {"1-2-3", -4.0},
        {"8/2/2", 2.0},
        {"2*3+4", 10.0},
        {"(1+2)*3", 9.0},
        {"SUM(A1:B2;3)", 13.0},                 // A1..B2 hold 1, 2, 3, 4
        {"IF(A1>1;\"big\";\"small\")", QStringLiteral("small")},
        {"ROUND(2.345;2)", 2.35},
        {"MOD(7;3)", 1.0},
        {"DATE(2024;2;29)", 45351.0},
        {"TRUE", 1.0},
        {"A2>=B1", 1.0},
        {"1<>1", 0.0},
        {"'My Sheet'!B2*2", 14.0},
        {"SUM('Q1-2024'!A1:B2)", 100.0},
        {"\"say \"\"hi\"\"\"", QStringLiteral("say \"hi\"")},
        {"A1-B1+B2", 3.0},
        {"0.00001*100000", 1.0},
        {"ROUNDUP(1.21;1)+FLOOR(7;2)", 7.3},
        {"CONCATENATE(\"a\";\"b\";\"c\")", QStringLiteral("abc")},
    };
    TXLSFile file;
    TWorkbook *wb = file.Workbook();
    TSheet *sheet = wb->Sheets()->Items(0);
    wb->Sheets()->Add(QStringLiteral("My Sheet"))->Cells()->GetCell(1, 1)->SetValue(7);
    TSheet *q1 = wb->Sheets()->Add(QStringLiteral("Q1-2024"));
    // Fills A1:B2 row by row, so A1 is 1, B1 is 2, A2 is 3 and B2 is 4. The other sheet gets 25
    // four times, hence its sum of 100.
    for (int i = 0; i < 4; ++i) {
        sheet->Cells()->GetCell(i / 2, i % 2)->SetValue(i + 1);
        q1->Cells()->GetCell(i / 2, i % 2)->SetValue(25);
    }
    // Starting at the fifth row keeps the formulas in column A clear of the operands in A1:B2,
    // which they would otherwise overwrite.
    int row = 4;
    for (const Case &c : cases)
        sheet->Cells()->GetCell(row++, 0)->SetFormula(QString::fromLatin1(c.formula));
    // A cached result that is plainly wrong shows that LibreOffice calculated.
    TCell *cached = sheet->Cells()->GetCell(row, 0);
    cached->SetFormula(QStringLiteral("2+2"));
    // Setting a value after the formula keeps the formula and changes just its stored result, so
    // the two readers below can disagree: 4 when calculated, 99 when not.
    cached->SetValue(99);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formulas.xls"));
    file.SaveAs(path);
    const QJsonObject book = testsupport::OfficeSession::Get().Recalculate(path);
    // Stops here when LibreOffice reports an error, since the lookups below would merely find
    // empty values and bury the cause.
    ASSERT_FALSE(book.contains(QLatin1String("error")))
        << book.value(QLatin1String("error")).toString().toStdString();
    const QJsonObject cells = book.value(QLatin1String("sheets"))
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value(QLatin1String("cells"))
                                  .toObject();
    // Back to the first formula row. Cells are keyed "row,column" from zero, and each entry holds
    // a kind, "s" or "n", followed by the value.
    row = 4;
    for (const Case &c : cases) {
        const QJsonArray got = cells.value(QStringLiteral("%1,0").arg(row++)).toArray();
        if (c.expected.isString()) {
            EXPECT_EQ(got.at(0).toString(), QStringLiteral("s")) << c.formula;
            EXPECT_EQ(got.at(1).toString(), c.expected.toString()) << c.formula;
        } else {
            EXPECT_EQ(got.at(0).toString(), QStringLiteral("n"))
                << c.formula << " " << JsonText(got);
            EXPECT_NEAR(got.at(1).toDouble(), c.expected.toDouble(), 1e-9) << c.formula;
        }
    }
    EXPECT_EQ(cells.value(QStringLiteral("%1,0").arg(row)).toArray().at(1).toDouble(), 4.0);

    // xlrd, which does not calculate, sees the cached results.
    EXPECT_EQ(JsonText(XlrdCell(ReadWithXlrd(path), 0, row, 0).at(1)), "[99]");
}

TEST(XLSFormulasTest, RefusedFormulasWriteNothing)
{
    QTemporaryDir dir;
    // In turn: a missing operand, an open bracket, an empty argument, a leading minus, a row
    // number below 1 and an unknown function.
    for (const char *formula : {"1+", "(1", "SUM(1;)", "-5", "A0", "NOSUCH(1)"}) {
        TXLSFile file;
        TSheet *sheet = file.Workbook()->Sheets()->Items(0);
        sheet->Cells()->GetCell(0, 0)->SetValue(1);
        // Row 3 and column 2 count from zero, which is why the message must name C4. Setting the
        // formula lies outside the try block, so an exception here would fail the test.
        sheet->Cells()->GetCell(3, 2)->SetFormula(QString::fromLatin1(formula));
        const QString path = dir.filePath(QStringLiteral("refused.xls"));
        try {
            file.SaveAs(path);
            ADD_FAILURE() << formula << ": saved";
        } catch (const EXLSError &e) {
            EXPECT_EQ(e.Code(), 8) << formula;
            EXPECT_TRUE(e.Message().contains(QStringLiteral("'Sheet1'!C4"))) << e.what();
        }
        // The path is the same for each formula, so a file left by one refusal would also show up
        // in the following rounds.
        EXPECT_FALSE(QFile::exists(path)) << formula;
    }
}

TEST(XLSFormulasTest, RichTextRunsReadBackInXlrd)
{
    TXLSFile file;
    TSheet *sheet = file.Workbook()->Sheets()->Items(0);
    struct Case
    {
        const char *text;
        const char *runs;
        const char *expected;   ///< [[start, bold, italic, escapement, colour, size, name]]
    };
    // Colours are the system's $BBGGRR: 0000FF is red (palette index 10).
    const Case cases[] = {
        {"Hello world", "1-5(style:b)",
         R"([[0,700,0,0,64,10,"Arial"],[5,400,0,0,64,10,"Arial"]])"},
        {"x2 y3", "2-2(script:super);5-5(script:sub; size:14)",
         R"([[1,400,0,1,64,10,"Arial"],[2,400,0,0,64,10,"Arial"],)"
         R"([4,400,0,2,64,14,"Arial"]])"},
        // Sorted, merged, and cut at the text's end.
        {"abcdef", "4-9(color:$0000FF);1-3(color:0000FF)",
         R"([[0,400,0,0,10,10,"Arial"]])"},
        {"plain", "1-2(weight:heavy)", "[]"},
        {"mixed fonts", "7-11(font: Courier New; style: iu)",
         R"([[6,400,1,0,64,10,"Courier New"]])"},
    };
    int row = 0;
    for (const Case &c : cases) {
        TCell *cell = sheet->Cells()->GetCell(row++, 0);
        cell->SetValue(QString::fromUtf8(c.text));
        cell->SetRichRuns(QString::fromLatin1(c.runs));
    }
    // A very long rich text crosses the shared strings' record limit.
    const QString longText = QString(5000, QChar(0x263A));
    TCell *longCell = sheet->Cells()->GetCell(row, 0);
    longCell->SetValue(longText);
    longCell->SetRichRuns(QStringLiteral("1-1(style:b);3-3(style:b);4999-5000(style:i)"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rich.xls"));
    file.SaveAs(path);
    // Without formatting_info xlrd would load neither the runs nor the fonts. Heights are in
    // twips, so they are divided by 20.
    const testsupport::ProcessResult r = testsupport::RunPython(QStringLiteral(R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
out = []
for r in range(sh.nrows):
    runs = []
    for start, font in sh.rich_text_runlist_map.get((r, 0), []):
        f = book.font_list[font]
        runs.append([start, f.weight, f.italic, f.escapement, f.colour_index,
                     f.height // 20, f.name])
    out.append([sh.cell_value(r, 0), runs])
print(json.dumps(out))
)"),
                                                                {path});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(r.Out).array();
    row = 0;
    for (const Case &c : cases) {
        const QJsonArray got = rows.at(row++).toArray();
        EXPECT_EQ(got.at(0).toString(), QString::fromUtf8(c.text));
        // JsonText puts its argument inside one more array, hence the extra brackets around the
        // expected runs.
        EXPECT_EQ(JsonText(got.at(1)), std::string("[") + c.expected + "]") << c.runs;
    }
    const QJsonArray big = rows.at(row).toArray();
    EXPECT_EQ(big.at(0).toString(), longText);
    EXPECT_EQ(JsonText(big.at(1)),
              R"([[[0,700,0,0,64,10,"Arial"],[1,400,0,0,64,10,"Arial"],)"
              R"([2,700,0,0,64,10,"Arial"],[3,400,0,0,64,10,"Arial"],)"
              R"([4998,400,1,0,64,10,"Arial"]]])");

    // A description whose positions are no numbers is refused.
    sheet->Cells()->GetCell(0, 1)->SetValue(QStringLiteral("t"));
    sheet->Cells()->GetCell(0, 1)->SetRichRuns(QStringLiteral("a-b(style:b)"));
    // Only the start of the message is compared, leaving room for details after the code's own
    // text.
    EXPECT_EQ(testsupport::MessageOf<EXLSError>([&] { file.SaveAs(path); }).left(27),
              EXLSError::CodeText(4));
}
