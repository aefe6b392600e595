// The XML writer through the console program on the writer fixture: documents and schemas
// checked by xmllint, values read back by Python's ElementTree.

#include "core/project/ProjectClasses.h"
#include "core/writers/XMLDataWriter.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ExportRun;
using testsupport::ProcessResult;
using testsupport::WriterFixture;

namespace {

// Reads table elements of an exported document and compares every value with the fixture.
// argv: db, xml file, then pairs of (table element, source table or "-"), mode "xsd"/"text";
// a "+" after a table element allows fewer rows (an object that failed half-way).
const char *const XmlCompareScript = R"(
import base64, sys, xml.etree.ElementTree as ET, writerfixture as wf
db, path, mode = sys.argv[1], sys.argv[2], sys.argv[3]
pairs = sys.argv[4:]
NAMES = {'1st value': '_1st_x20_value', '/x': '_x2F_x'}
def want(v, kind):
    if v is None:
        return None
    if kind == 'blob':
        return base64.b64encode(v).decode()
    if kind in ('text', 'memo'):
        # characters XML cannot hold are left out
        return ''.join(c for c in v if c >= ' ' or c in '\t\n\r')
    if mode == 'xsd':
        if kind == 'bool':
            return 'true' if v else 'false'
        if kind == 'datetime':
            return v.replace(' ', 'T')
        if kind == 'float':
            return float(v)
    return wf.default_text(v, kind)
root = ET.parse(path).getroot()
out = []
if root.tag != 'dataroot':
    out.append('root ' + root.tag)
tables = list(root)
if [t.tag for t in tables] != [p.rstrip('+') for p in pairs[0::2]]:
    out.append('tables %r' % [t.tag for t in tables])
for element, (name, source) in zip(tables, zip(pairs[0::2], pairs[1::2])):
    if source == '-':
        continue
    cols, rows = wf.source(db, source)
    tags = [NAMES.get(wf.reported_name(c), wf.reported_name(c)) for c, _ in cols]
    got = []
    for row in element:
        cells = {c.tag: (c.text or '') for c in row}
        got.append([None if t not in cells else
                    (float(cells[t]) if mode == 'xsd' and k == 'float' else cells[t])
                    for t, (_, k) in zip(tags, cols)])
    want_rows = [[want(v, k) for v, (_, k) in zip(r, cols)] for r in rows]
    if name.endswith('+'):
        want_rows = want_rows[:len(got)]
    out += ['%s: %s' % (name, d) for d in wf.differences(got, want_rows)]
print('\n'.join(out))
)";

/// xmllint's complaint; empty when it accepts the file.
std::string XmlLint(const QStringList &args)
{
    // The exit code alone decides, so warnings from a run that ends with 0 are dropped. Otherwise
    // the text holds the arguments and up to 2000 bytes of each output stream.
    const ProcessResult r = testsupport::Run(QStringLiteral("xmllint"), args);
    if (r.ExitCode == 0)
        return {};
    // All three texts go into one arg() call, so a percent sign followed by a digit inside one of
    // them is not taken for a placeholder.
    return QStringLiteral("xmllint %1: %2%3")
        .arg(args.join(u' '), QString::fromUtf8(r.Out.left(2000)),
             QString::fromUtf8(r.Err.left(2000)))
        .toStdString();
}

// Gives each test a temporary folder and an empty "XML" project that exports into it. Tests set
// options, add objects, run the export, then judge the files with XmlLint and Compare, both of
// which return an empty string for success.
class XMLExportTest : public ::testing::Test
{
protected:
    void SetUp() override { m_project = Fixture().NewProject(QStringLiteral("XML"), Dir()); }

    static const WriterFixture &Fixture() { return WriterFixture::Get(); }
    QString Dir() const { return m_dir.path(); }
    QString File(const QString &name) const { return m_dir.filePath(name); }
    // The cast is valid because the projects here are made with the "XML" format. Ask again after
    // m_project is replaced, since an earlier pointer belongs to the old project.
    TXMLWriterProperties *Options() const
    {
        return static_cast<TXMLWriterProperties *>(m_project->ExportOptions());
    }
    /// The differences from the fixture; empty when every value is equal.
    std::string Compare(const QString &file, const QString &mode,
                        const QStringList &pairs) const
    {
        const ProcessResult r = Fixture().Python(QString::fromLatin1(XmlCompareScript),
                                                 QStringList{file, mode} + pairs);
        // A script that breaks returns its traceback, so a crash cannot pass for a file without
        // differences.
        return (r.ExitCode == 0 ? r.Out.trimmed() : r.Err).toStdString();
    }

    // Declared before the project, so the folder is removed after the project is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<TProjectInfo> m_project;
};

} // namespace

TEST_F(XMLExportTest, DocumentAndSchemaValidateAndEveryValueReadsBack)
{
    // The schema lands beside the document under the same base name: types.xml gets types.xsd.
    Options()->CenerateXsd = true;
    Fixture().AddTable(m_project.get(), QStringLiteral("types"), QStringLiteral("types.xml"));
    const ExportRun run = Fixture().Export(m_project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    // The control character of row 4 is left out, and the log says so.
    EXPECT_TRUE(run.Log.contains(QStringLiteral("types: Warning: Field 'memo'")))
        << run.Log.toStdString();

    const QString xml = File(QStringLiteral("types.xml"));
    const QString xsd = File(QStringLiteral("types.xsd"));
    // Both files are first checked for being well-formed, then the document is validated against
    // the schema. That way a failure shows which of the two is at fault.
    EXPECT_EQ(XmlLint({QStringLiteral("--noout"), xml}), "");
    EXPECT_EQ(XmlLint({QStringLiteral("--noout"), xsd}), "");
    EXPECT_EQ(XmlLint({QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, xml}), "");
    // In "xsd" mode the script expects true and false for booleans, a T between date and time, and
    // compares floats as numbers. A missing element counts as NULL and an empty one as an empty
    // text, so the two cannot be mixed up.
    EXPECT_EQ(Compare(xml, QStringLiteral("xsd"),
                      {QStringLiteral("types"), QStringLiteral("types")}),
              "");

    // Doubles that need 16 or 17 digits, and the largest, read back bit for bit.
    Fixture().AddTable(m_project.get(), QStringLiteral("doubles"), QStringLiteral("doubles.xml"));
    // The project still holds "types", so this run writes types.xml a second time. It relies on
    // existing files being replaced, which the project's settings allow here.
    const ExportRun doubles = Fixture().Export(m_project.get());
    ASSERT_EQ(doubles.ExitCode, 0) << doubles.Output.toStdString();
    const QString doublesXml = File(QStringLiteral("doubles.xml"));
    EXPECT_EQ(XmlLint({QStringLiteral("--noout"), QStringLiteral("--schema"),
                       File(QStringLiteral("doubles.xsd")), doublesXml}),
              "");
    EXPECT_EQ(Compare(doublesXml, QStringLiteral("xsd"),
                      {QStringLiteral("doubles"), QStringLiteral("doubles")}),
              "");
}

TEST_F(XMLExportTest, DeclaredEncodingsHoldEveryCharacter)
{
    // Characters an encoding cannot hold become character references, never "?".
    const char *const encodings[] = {"", "iso-8859-1", "us-ascii", "utf-16", "windows-1251"};
    for (const char *encoding : encodings) {
        SCOPED_TRACE(encoding);
        // A new project for each encoding keeps the objects of earlier rounds out of the run. The
        // folder stays the same, so the encoding is part of the file name.
        m_project = Fixture().NewProject(QStringLiteral("XML"), Dir());
        Options()->EnableEncodingAttr = true;
        Options()->EncodingAttr = QString::fromLatin1(encoding);
        const QString name = QStringLiteral("enc-%1.xml").arg(QString::fromLatin1(encoding));
        Fixture().AddTable(m_project.get(), QStringLiteral("types"), name);
        const ExportRun run = Fixture().Export(m_project.get());
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        // xmllint decodes the file by its declaration, so bytes that do not fit the declared
        // encoding are reported here.
        EXPECT_EQ(XmlLint({QStringLiteral("--noout"), File(name)}), "");
        // No schema is made in this test, so the values are expected in the fixture's default text
        // form, which is the "text" mode.
        EXPECT_EQ(Compare(File(name), QStringLiteral("text"),
                          {QStringLiteral("types"), QStringLiteral("types")}),
                  "");
        QFile file(File(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(200);
        if (*encoding == 0) {
            // With an empty name the declaration has no encoding attribute, even though
            // EnableEncodingAttr is on. The exact text is checked, including the blank before the
            // equals sign.
            EXPECT_TRUE(head.startsWith("<?xml version=\"1.0\" standalone =\"yes\"?>"))
                << head.data();
        } else if (QByteArray(encoding) != "utf-16") {
            // UTF-16 is left out of this check because it stores each of these characters in two
            // bytes, so a search for the plain ASCII text would not find it. The parsers above
            // have read that file already.
            EXPECT_TRUE(head.contains(QByteArray("encoding=\"") + encoding + "\""))
                << head.data();
        }
    }
}

TEST_F(XMLExportTest, OneFileForThreeObjectsStaysValidWhenTheMiddleOneFails)
{
    // All objects go into ExportFile, so they are added without file names of their own. Their
    // order matters: the script compares the table elements in this sequence.
    m_project->UseSingleExportFile = true;
    m_project->ExportFile = File(QStringLiteral("all.xml"));
    Options()->CenerateXsd = true;
    Fixture().AddTable(m_project.get(), QStringLiteral("types"), "");
    // Fails on row 3000, when abs() overflows: the rows before it are written.
    Fixture().AddQuery(m_project.get(), QStringLiteral("broken"), QString(),
                       QStringLiteral("select id, label, abs(case when id = 3000 then "
                                      "-9223372036854775807 - 1 else id end) as a from big"));
    // This object comes after the failing one, so it shows that the export goes on in the same
    // file.
    Fixture().AddTable(m_project.get(), QStringLiteral("order lines"), "");
    // A second object of the same name gets an element (and schema types) of its own.
    Fixture().AddQuery(m_project.get(), QStringLiteral("types"), QString(),
                       QStringLiteral("select * from \"order lines\""));
    const ExportRun run = Fixture().Export(m_project.get());
    // The exit code is 2 although other objects completed: one failed object is enough.
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("broken: Failed."))) << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("order lines: Completed. 3 record(s)")));

    const QString xml = File(QStringLiteral("all.xml"));
    const QString xsd = File(QStringLiteral("all.xsd"));
    // The file can be well-formed only if the element of the failed object was closed after its
    // last written row.
    EXPECT_EQ(XmlLint({QStringLiteral("--noout"), xml}), "");
    EXPECT_EQ(XmlLint({QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, xml}), "");
    // The pairs name a table element and its source. The script strips the "+" before it compares
    // element names, and "-" skips the values of "broken". The blank in "order lines" becomes
    // _x20_ in the element name, and the second "types" becomes types_2, whose rows come from
    // "order lines" by its query.
    EXPECT_EQ(Compare(xml, QStringLiteral("xsd"),
                      {QStringLiteral("types"), QStringLiteral("types"),
                       QStringLiteral("broken+"), QStringLiteral("-"),
                       QStringLiteral("order_x20_lines"), QStringLiteral("order lines"),
                       QStringLiteral("types_2"), QStringLiteral("order lines")}),
              "");
}

TEST_F(XMLExportTest, SharedFileThatCannotBeCreatedFailsTheFirstObjectWithItsReason)
{
    // A folder stands where the shared file should be.
    m_project->UseSingleExportFile = true;
    // Keeps the removal of existing targets out of this run, so the failure under test is that of
    // creating the file.
    m_project->DeleteExistingExportFiles = false;
    m_project->ExportFile = File(QStringLiteral("all.xml"));
    ASSERT_TRUE(QDir(Dir()).mkdir(QStringLiteral("all.xml")));
    Fixture().AddTable(m_project.get(), QStringLiteral("order lines"), QString());
    Fixture().AddTable(m_project.get(), QStringLiteral("types"), QString());
    const ExportRun run = Fixture().Export(m_project.get());
    EXPECT_NE(run.ExitCode, 0) << run.Output.toStdString();
    // The reason must stand in the line of the first object, followed by the system's own words
    // for the error.
    EXPECT_TRUE(run.Log.contains(QStringLiteral("order lines: Failed. Cannot create file")))
        << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Is a directory")));
    // The second object shares the file that could not be created, so it must not be reported as
    // completed either.
    EXPECT_FALSE(run.Log.contains(QStringLiteral("Completed")));
}

TEST_F(XMLExportTest, ExistingTargetIsRefusedUnlessDroppedAndSplitFilesAreDocuments)
{
    // The first run must refuse a file that is already there. The second, with replacing allowed,
    // splits one table over several files.
    m_project->DeleteExistingExportFiles = false;
    QFile existing(File(QStringLiteral("order.xml")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // Known content shows whether the refused run truncated or overwrote the file. It is closed
    // before the export, so the text is on disk by then.
    existing.write("keep me");
    existing.close();
    Fixture().AddTable(m_project.get(), QStringLiteral("order lines"),
                       QStringLiteral("order.xml"));
    ExportRun run = Fixture().Export(m_project.get());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Log.contains(QStringLiteral("File '%1' already exists!")
                                     .arg(File(QStringLiteral("order.xml")))))
        << run.Log.toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The refusal has to come before the target is opened for writing, or this text would be lost.
    EXPECT_EQ(existing.readAll(), QByteArray("keep me"));
    existing.close();

    // Split: every numbered file is a whole document with a schema of its own.
    m_project->ExportTables()->Clear();
    m_project->DeleteExistingExportFiles = true;
    Options()->CenerateXsd = true;
    TExportedObjectInfo *big =
        Fixture().AddTable(m_project.get(), QStringLiteral("big"), QStringLiteral("big.xml"));
    // "big" has 100000 records, so 40000 for each file gives parts of 40000, 40000 and 20000,
    // numbered from 0.
    big->UseMultipleFiles = true;
    big->RecordsPerFile = 40000;
    run = Fixture().Export(m_project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    // The listing is sorted by name, which puts each document right before its schema. It also
    // catches a surplus part, such as an empty fourth file.
    const QStringList parts = QDir(Dir()).entryList({QStringLiteral("big*")}, QDir::Files,
                                                    QDir::Name);
    EXPECT_EQ(parts, QStringList({"big0.xml", "big0.xsd", "big1.xml", "big1.xsd", "big2.xml",
                                  "big2.xsd"}));
    // Each part is validated against the schema of the same number. This covers structure and
    // types, while the values are not compared with the fixture here.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(XmlLint({QStringLiteral("--noout"), QStringLiteral("--schema"),
                        File(QStringLiteral("big%1.xsd").arg(i)),
                        File(QStringLiteral("big%1.xml").arg(i))}),
                  "");
}
