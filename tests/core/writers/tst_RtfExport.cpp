// The RTF writer (formats "Rich Text Format (RTF)" and "MS Word") through the console program
// on the writer fixture, read back by LibreOffice (one start for the program), and the text
// rules of its document model.

#include "core/project/ProjectClasses.h"
#include "core/writers/RTFClasses.h"
#include "core/writers/RtfExport.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::ExportRun;
using testsupport::ProcessResult;
using testsupport::WriterFixture;

namespace {

// argv: db, flat ODF text converted by LibreOffice. Table cells with their text and whether
// all of it is bold.
const char *const RtfCellsScript = R"(
import sys, xml.etree.ElementTree as ET, writerfixture as wf
db, path = sys.argv[1], sys.argv[2]
N = {'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
     'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
     'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
     'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0'}
def q(prefix, name):
    return '{%s}%s' % (N[prefix], name)
tree = ET.parse(path)
weight, parent = {}, {}
for st in tree.iter(q('style', 'style')):
    name = st.get(q('style', 'name'))
    parent[name] = st.get(q('style', 'parent-style-name'))
    tp = st.find('style:text-properties', N)
    if tp is not None and tp.get(q('fo', 'font-weight')):
        weight[name] = tp.get(q('fo', 'font-weight')) == 'bold'
def bold(style):
    while style:
        if style in weight:
            return weight[style]
        style = parent.get(style)
    return False
def runs(e, style, out):
    if e.tag == q('text', 'span'):
        style = e.get(q('text', 'style-name')) or style
    if e.text:
        out.append((e.text, bold(style)))
    for c in e:
        if c.tag == q('text', 'line-break'):
            out.append(('\n', None))
        elif c.tag == q('text', 'tab'):
            out.append(('\t', None))
        elif c.tag == q('text', 's'):
            out.append((' ' * int(c.get(q('text', 'c'), '1')), bold(style)))
        else:
            runs(c, style, out)
        if c.tail:
            out.append((c.tail, bold(style)))
rows = []
for row in tree.iter(q('table', 'table-row')):
    cells = []
    for cell in row.iter(q('table', 'table-cell')):
        parts = []
        for p in cell.findall('text:p', N):
            out = []
            runs(p, p.get(q('text', 'style-name')), out)
            parts.append(out)
        text = '\n'.join(''.join(t for t, _ in out) for out in parts)
        # LibreOffice's RTF import turns each blank of a run into U+2006 and a blank.
        text = text.replace('\u2006 ', ' ')
        flags = [b for out in parts for t, b in out if b is not None and t.strip()]
        cells.append((text, 'bold' if flags and all(flags) else
                      'plain' if not any(flags) else 'mixed'))
    rows.append(cells)
names, values = wf.default_texts(db, 'types', null='')
def text(v):
    if isinstance(v, bytes):
        return v.hex()
    v = v.replace('\r\n', '\n').replace('\r', '\n')
    return ''.join(c for c in v if c >= ' ' or c in '\t\n')
want = [[(n, 'bold') for n in names]] + [[(text(v), 'plain') for v in r] for r in values]
print('\n'.join(wf.differences(rows, want)))
)";

} // namespace

// Both formats are exported first and converted together afterwards, because starting LibreOffice
// is slow. The script then compares each cell's text and boldness with the database and prints
// only the differences.
TEST(RtfExport, LibreOfficeReadsEveryValueAndOnlyTheCaptionRowIsBold)
{
    const WriterFixture &fx = WriterFixture::Get();
    QTemporaryDir dir;
    QStringList files;
    const struct
    {
        const char *type;
        const char *file;
    } formats[] = {{"Rich Text Format (RTF)", "rtf.rtf"}, {"MS Word", "word.doc"}};
    for (const auto &f : formats) {
        auto project = fx.NewProject(QString::fromLatin1(f.type), dir.path());
        // Both type names must yield TRtfWriterProperties, as the cast is not checked. The options
        // are set before Export, which works from this project.
        auto *options = static_cast<TRtfWriterProperties *>(project->ExportOptions());
        options->CaptionProp()->SetWriteCaptions(true);
        // Only the caption font is made bold. The script wants "bold" for each cell of the first
        // row and "plain" for the rest, so a style that leaks into the data shows up as a
        // difference.
        options->CaptionFont()->Style = TFont::fsBold;
        options->AutofitColumns = true;
        fx.AddTable(project.get(), QStringLiteral("types"), QString::fromLatin1(f.file));
        const ExportRun run = fx.Export(project.get());
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        files << dir.filePath(QString::fromLatin1(f.file));
    }

    // One LibreOffice start converts both, with a profile of its own.
    const QString out = dir.filePath(QStringLiteral("odf"));
    // The profile setting takes a file URL, not a plain path. With a shared profile, a LibreOffice
    // that is already running could take over the command and this process would end without
    // converting anything itself.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile")))
                                .toString();
    const ProcessResult convert = testsupport::Run(
        QStringLiteral("soffice"),
        QStringList{QStringLiteral("-env:UserInstallation=") + profile,
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                    QStringLiteral("fodt"), QStringLiteral("--outdir"), out}
            + files);
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err.toStdString();
    // LibreOffice names its output after the input's base name, so rtf.rtf becomes rtf.fodt and
    // word.doc becomes word.fodt. The base names must differ, or one result would overwrite the
    // other.
    for (const char *name : {"rtf.fodt", "word.fodt"}) {
        SCOPED_TRACE(name);
        const QString converted = QDir(out).filePath(QString::fromLatin1(name));
        // An exit code of 0 does not prove that a file was converted, so each result is looked for
        // before the script opens it.
        ASSERT_TRUE(QFile::exists(converted)) << convert.Out.toStdString();
        const ProcessResult cells = fx.Python(QString::fromLatin1(RtfCellsScript), {converted});
        ASSERT_EQ(cells.ExitCode, 0) << cells.Err.toStdString();
        EXPECT_EQ(cells.Out.trimmed().toStdString(), "");
    }
}

TEST(RTFClasses, TextIsAsciiWithSignedUnicodeAndEscapes)
{
    const struct
    {
        QString text;
        const char *rtf;
        bool whole;
    } cases[] = {
        {QStringLiteral("a\\{}b"), "a\\\\\\{\\}b", true},
        {QStringLiteral("é"), "\\u233?", true},
        {QStringLiteral("日"), "\\u26085?", true},
        {QStringLiteral("\uFF21"), "\\u-223?", true},   // above 32767: N - 65536
        {QStringLiteral("😀"), "\\u-10179?\\u-8704?", true},   // a surrogate pair
        {QStringLiteral("a\r\nb\nc\td"), "a\\line b\\line c\\tab d", true},
        {QStringLiteral("x\x01y"), "xy", false},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected answer, so a call that never sets the flag fails
        // in each case.
        bool whole = !c.whole;
        EXPECT_EQ(EncodeRtfText(c.text, &whole).toStdString(), c.rtf);
        EXPECT_EQ(whole, c.whole) << c.rtf;
    }
    // Widths from the fixed table: ten "w" of 12-point Arial are 116 pixels.
    EXPECT_EQ(RtfColumnWidth(10, QStringLiteral("Arial"), 12), 116 * 11);
    // A face missing from the table is measured like Arial, so it gives the same 1276 and not
    // zero.
    EXPECT_EQ(RtfColumnWidth(10, QStringLiteral("No Such Face"), 12), 116 * 11);
    // In a fixed-pitch face "w" is no wider than other letters, while in Arial it is one of the
    // widest.
    EXPECT_LT(RtfColumnWidth(10, QStringLiteral("Courier New"), 12), 116 * 11);
}

TEST(RTFClasses, DocumentHasPageTablesAndSwitchesStylesOff)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.rtf"));
    {
        TRTFFile file(name);
        // Set before Open, as the header stands ahead of the body text. Its braces must come out
        // as \{1\}, since a bare brace would open or close an RTF group.
        file.Page()->HeaderText = QStringLiteral("Head {1}");
        file.Open();
        file.BeginRow();
        // The cell's right edge appears as \cellx1036: the width of 1000 plus the row's left
        // offset of 36 from \trleft36.
        file.AddCellDef(1000);
        file.DefaultStyle.FontStyle = TFont::fsBold;
        // White is already the first colour in the table, so the row refers to it as \trcbpat0 and
        // adds no entry.
        file.RowBackground(0xFFFFFF);
        file.WriteCell(QStringLiteral("Cap"));
        file.EndRow();
        // RTF formatting lasts until it is switched off, so the next cell needs an explicit \b0 or
        // its "1" would be bold too.
        file.DefaultStyle.FontStyle = {};
        file.DefaultStyle.FontName = QStringLiteral("arial");   // the same font, any case
        // The second row has no BeginRow or AddCellDef of its own. The row definition stays in
        // force in RTF until the next \trowd, so one definition serves both rows.
        file.RowBackground(0xFFFFFF);
        file.WriteCell(QStringLiteral("1"));
        file.EndRow();
        file.EndTable();
        file.Close();
    }
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // A4 portrait with the default margins, in twips.
    for (const char *part :
         {"{\\rtf1\\ansi\\deff0\\deftab720\r\n{\\fonttbl{\\f0\\fnil Arial;}}\r\n",
          // white (background, highlight, row) and black (text): one entry each
          "{\\colortbl\\red255\\green255\\blue255;\\red0\\green0\\blue0;}\r\n",
          "\\paperw11907\\paperh16839\r\n\\margl1701\r\n\\margr850\r\n\\margt1134\r\n"
          "\\margb1134\r\n{\\header Head \\{1\\}}\r\n",
          "\\ql\\cbpat0\\f0\\fs20\\cf1\r\n\\par\\trowd\\trql\\trgaph0\\trleft36\r\n",
          "\\cellx1036\r\n\\trcbpat0 \\b Cap\\cell\\row\r\n\\trcbpat0 \\b0 1\\cell\\row\r\n"
          "\\pard\r\n}"}) {
        // Only these pieces are searched for, not the whole file, so text between them is free to
        // change. Margins are in twips, 1440 to the inch: 1701 is 30 mm, 850 is 15 mm and 1134 is
        // 20 mm. \fs counts half points, so \fs20 is 10-point text.
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n--- in ---\n" << text;
    }
}
