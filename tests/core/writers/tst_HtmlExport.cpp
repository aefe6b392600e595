// The HTML writer through the console program on the writer fixture (cells read back by
// Python's html.parser, the page checked by xmllint), and the page layout of its document.

#include "core/project/ProjectClasses.h"
#include "core/writers/HtmlDocument.h"
#include "core/writers/HtmlExport.h"
#include "core/writers/QuickFileStream.h"
#include "core/writers/Utf8Line.h"
#include "tests/support/WriterFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ExportRun;
using testsupport::ProcessResult;
using testsupport::WriterFixture;

namespace {

// argv: db, page. Cells of the header row and the data rows, with their alignment.
const char *const HtmlCellsScript = R"(
import sys, writerfixture as wf
from html.parser import HTMLParser
db, path = sys.argv[1], sys.argv[2]
class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr':
            self.rows.append([])
        elif tag in ('td', 'th'):
            self.cell, self.kind = [], (tag, dict(attrs).get('align'))
    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.rows[-1].append((''.join(self.cell),) + self.kind)
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
p = Cells()
p.feed(open(path, encoding='utf-8', newline='').read())
names, rows = wf.default_texts(db, 'types')
kinds = [k for _, k in wf.source(db, 'types')[0]]
def text(v):
    if isinstance(v, bytes):
        return v.hex()
    return ''.join(c for c in v if c >= ' ' or c in '\t\n\r')
align = {'int': 'right', 'decimal': 'right', 'float': 'right', 'date': 'right',
         'time': 'right', 'datetime': 'right', 'bool': 'center'}
want = [[(n, 'th', 'center') for n in names]]
want += [[(text(v), 'td', align.get(k, 'left')) for v, k in zip(r, kinds)] for r in rows]
print('\n'.join(wf.differences(p.rows, want)))
)";

} // namespace

// The script prints one line for each mismatch in text, tag or alignment, so an empty output means
// the whole page agrees with the database.
TEST(HtmlExport, EveryCellReadsBackAndThePageParsesCleanly)
{
    const WriterFixture &fx = WriterFixture::Get();
    QTemporaryDir dir;
    auto project = fx.NewProject(QStringLiteral("HTML"), dir.path());
    // The cast is unchecked and holds only because the project was made with the "HTML" type.
    // Captions must be on, since the script expects a first row of centred th cells holding the
    // field names.
    static_cast<THtmlWriterProperties *>(project->ExportOptions())
        ->CaptionProp()
        ->SetWriteCaptions(true);
    fx.AddTable(project.get(), QStringLiteral("types"), QStringLiteral("types.html"));
    const ExportRun run = fx.Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    // A warning about a field does not fail the run: the exit code stays 0 and the log is the
    // place to see it.
    EXPECT_TRUE(run.Log.contains(QStringLiteral("types: Warning: Field 'memo'")))
        << run.Log.toStdString();

    const QString page = dir.filePath(QStringLiteral("types.html"));
    // These two checks are EXPECT, not ASSERT, so a page with syntax errors still gets its cells
    // compared.
    const ProcessResult lint =
        testsupport::Run(QStringLiteral("xmllint"), {QStringLiteral("--html"),
                                                     QStringLiteral("--noout"), page});
    EXPECT_EQ(lint.ExitCode, 0);
    EXPECT_EQ(lint.Err.toStdString(), "");
    const ProcessResult cells = fx.Python(QString::fromLatin1(HtmlCellsScript), {page});
    // A script that dies early also prints nothing to its output, which would pass for "no
    // differences". The exit code therefore has to be checked first.
    ASSERT_EQ(cells.ExitCode, 0) << cells.Err.toStdString();
    EXPECT_EQ(cells.Out.trimmed().toStdString(), "");
}

TEST(HtmlDocument, PageLayoutStylesAndEscapes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("page.html"));
    {
        // The document holds a pointer to the stream, so the stream is declared first and is
        // destroyed last.
        TQuickFileStream stream(name, 4096);
        THtmlDocument doc(&stream);
        THtmlStyle data;
        data.Name = QStringLiteral("Data");
        data.FontName = QStringLiteral("Arial");
        data.FontSize = 12;
        THtmlStyle caption = data;
        caption.Name = QStringLiteral("Caption");   // looks the same: no second rule
        // AddStyle returns the index of the rule. Styles that differ in name alone share one, so
        // Data and Caption both get 0 and Bold gets 1.
        EXPECT_EQ(doc.AddStyle(data), 0);
        EXPECT_EQ(doc.AddStyle(caption), 0);
        THtmlStyle bold = data;
        bold.Name = QStringLiteral("Bold");
        bold.Bold = true;
        // The bytes are swapped on the way to CSS: red a0, green a0 and blue a4 give a0a0a4 on the
        // page.
        bold.BackgroundColor = 0xA4A0A0;   // red in the lowest byte
        // Written as it stands, this name would close the rule, the comment and the style element.
        // The braces and angle brackets are dropped and the double hyphen shrinks to one, leaving
        // "Evil-/stylescript".
        bold.FontName = QStringLiteral("Evil}--></style><script>");
        EXPECT_EQ(doc.AddStyle(bold), 1);
        doc.BeginDocument();
        doc.BeginTable();
        doc.RowStyle().ClassName = QStringLiteral("Caption");
        doc.StartRow();
        doc.CellStyle().Align = THtmlTableRowStyle::taCenter;
        doc.AddCell(QStringLiteral("a\"b"), true);
        doc.EndRow();
        doc.RowStyle().ClassName.clear();
        doc.CellStyle().Align = THtmlTableRowStyle::taNone;
        doc.StartRow();
        // The result is false because the control character is left out of the page. Escaped
        // markup alone does not count as a loss.
        EXPECT_FALSE(doc.AddCell(QStringLiteral("</table><script>&\x01"), false));
        doc.EndRow();
        // No EndTable is called here: CloseAll has to end the open table, the body and the page.
        doc.CloseAll();
        stream.Close();
    }
    QFile file(name);
    // Opened without the Text flag, so the \r\n line ends are compared as they were written.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "<html>\r\n"
              "  <head>\r\n"
              "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
              "    <style><!-- .Data{font-family: Arial; font-size: 12pt; color: 000000; "
              "background-color: ffffff;} --></style>\r\n"
              "    <style><!-- .Bold{font-family: Evil-/stylescript; font-weight: bold; "
              "font-size: 12pt; color: 000000; background-color: a0a0a4;} --></style>\r\n"
              "  </head>\r\n"
              "  <body>\r\n"
              "    <table border=1>\r\n"
              "      <tr class=\"Caption\">\r\n"
              "        <th align=\"center\">a&quot;b</th>\r\n"
              "      </tr>\r\n"
              "      <tr>\r\n"
              "        <td>&lt;/table&gt;&lt;script&gt;&amp;</td>\r\n"
              "      </tr>\r\n"
              "    </table>\r\n"
              "  </body>\r\n"
              "</html>\r\n");
}

TEST(HtmlEscaping, CellBytesMatchTheTextRoadForEveryKindOfByte)
{
    // The UTF-8 road of a cell (copy while checking, else escape) against the text road, on
    // a line that already holds bytes: the same output and the same "nothing left out".
    const std::vector<QByteArray> cells = {
        "", "plain 123.45", "a&b", "<td>", "x>", "say \"hi\"", "tab\there", "line\nbreak",
        "cr\rhere", QByteArray("nul\0mid", 7), "bell\x07", "del\x7f", "caf\xc3\xa9",
        "\xe2\x82\xac 5 & <6>", "ends with &", "&", QByteArray(300, 'x') + "<",
        "1 < 2 \xc3\xa9t\xc3\xa9", "ctl\x01 & more \"q\"",
    };
    // The cell with a NUL is built with its length of 7, or it would stop after "nul". The 300
    // letters before "<" make the plain copy give way only after a long stretch has already gone
    // through.
    for (const QByteArray &cell : cells) {
        // Percent encoding keeps control bytes readable in a failure message: the NUL cell shows
        // as nul%00mid.
        SCOPED_TRACE(cell.toPercentEncoding().constData());
        TUtf8Line line;
        // Starting with bytes in the line shows whether a restart with escaping goes back to the
        // end of "<td>" and not to the start of the line.
        line.Put(QByteArrayView("<td>"));
        const bool whole = AppendHtmlUtf8(line, cell);
        QString text;
        const bool textWhole = AppendHtmlText(text, QString::fromUtf8(cell));
        EXPECT_EQ(line.View(), QByteArray("<td>") + text.toUtf8());
        EXPECT_EQ(whole, textWhole);
    }
}
