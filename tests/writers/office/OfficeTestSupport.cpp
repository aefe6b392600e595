/*
 * Runs short Python scripts over finished packages and hands back, as JSON, what independent
 * readers see in them. Each Read function passes its script and the file to RunJson, which returns
 * the script's object or, on failure, one that holds just "error"; ReadPackage unpacks the result
 * into a struct. Cell and its shorthands build expected values in the shape ReadWorkbook yields,
 * so the two can be compared directly. TTestFolder changes the process environment for as long as
 * it lives.
 */
#include "tests/writers/office/OfficeTestSupport.h"

#include "core/project/ProjectClasses.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace officetest {

// m_dir is created before TMPDIR changes, so the folder itself lies in the ordinary temporary
// location. The subfolder is made before TMPDIR names it.
TTestFolder::TTestFolder() : m_oldTmp(qgetenv("TMPDIR"))
{
    QDir(m_dir.path()).mkdir(QStringLiteral("tmp"));
    qputenv("TMPDIR", QFile::encodeName(Path(QStringLiteral("tmp"))));
}

TTestFolder::~TTestFolder()
{
    // Null means TMPDIR was not set, which differs from set but empty, so the variable is removed
    // again. This body runs before m_dir deletes the folder, so TMPDIR is not left pointing at a
    // removed one.
    if (m_oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTmp);
}

QString TTestFolder::Path(const QString &name) const { return m_dir.filePath(name); }

QStringList TTestFolder::TempEntries() const
{
    // Looks only in the tmp subfolder, so output written directly under Path() is not counted.
    return QDir(Path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                       | QDir::Hidden);
}

namespace {

QJsonObject RunJson(const QString &script, const QString &file)
{
    const testsupport::ProcessResult r = testsupport::RunPython(script, {file});
    const QJsonDocument doc = QJsonDocument::fromJson(r.Out);
    // A script that exits with an error or prints anything but one JSON object counts as failed.
    // The text comes from stderr, where Python writes its traceback, or from stdout if that is
    // empty.
    if (r.ExitCode != 0 || !doc.isObject()) {
        QJsonObject failed;
        failed.insert(QStringLiteral("error"),
                      QString::fromUtf8(r.Err.isEmpty() ? r.Out : r.Err));
        return failed;
    }
    return doc.object();
}

} // namespace

TPackage ReadPackage(const QString &file)
{
    // Every entry is decoded as UTF-8, so a binary entry that is not valid UTF-8 makes the script
    // fail and sets Error. A name that occurs twice shows twice in names but once in parts.
    static const char *const script = R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
out = {"names": [i.filename for i in z.infolist()], "testzip": bad or "",
       "parts": {n: z.read(n).decode("utf-8") for n in z.namelist()}}
print(json.dumps(out))
)";
    const QJsonObject o = RunJson(QString::fromLatin1(script), file);
    TPackage p;
    p.Error = o.value(QStringLiteral("error")).toString();
    p.TestZip = o.value(QStringLiteral("testzip")).toString();
    for (const QJsonValue &n : o.value(QStringLiteral("names")).toArray())
        p.Names << n.toString();
    p.Parts = o.value(QStringLiteral("parts")).toObject();
    return p;
}

QJsonObject ReadWorkbook(const QString &file)
{
    // bool is tested before int because Python's bool is a subclass of int: True would otherwise
    // come back as "int". Types without a branch of their own end up as "str".
    static const char *const script = R"(
import datetime, json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
def cell(v):
    if v is None: return None
    if isinstance(v, bool): return {"t": "bool", "v": v}
    if isinstance(v, int): return {"t": "int", "v": v}
    if isinstance(v, float): return {"t": "float", "v": v}
    if isinstance(v, datetime.datetime): return {"t": "datetime", "v": v.isoformat()}
    if isinstance(v, datetime.time): return {"t": "time", "v": v.isoformat()}
    return {"t": "str", "v": str(v)}
rows = [[cell(v) for v in r] for r in ws.iter_rows(values_only=True)]
print(json.dumps({"title": ws.title, "rows": rows}))
)";
    return RunJson(QString::fromLatin1(script), file);
}

QJsonObject ReadDocument(const QString &file)
{
    // attr gives "" when a step of the path is missing, so a cell without shading or border still
    // fills its place and both grids line up with the table's rows.
    static const char *const script = R"(
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
def attr(tc, path, name):
    node = tc.tcPr
    for tag in path:
        node = node.find(qn(tag)) if node is not None else None
    return node.get(qn(name)) if node is not None else ""
tables = [[[c.text for c in row.cells] for row in t.rows] for t in d.tables]
fills, borders = [], []
if d.tables:
    for row in d.tables[0].rows:
        fills.append([attr(c._tc, ["w:shd"], "w:fill") or "" for c in row.cells])
        borders.append([attr(c._tc, ["w:tcBorders", "w:top"], "w:val") or ""
                        for c in row.cells])
s = d.sections[0]
print(json.dumps({"tables": tables, "fills": fills, "borders": borders,
                  "paragraphs": [p.text for p in d.paragraphs],
                  "page": {"w": s.page_width.twips, "h": s.page_height.twips,
                           "landscape": s.orientation == 1}}))
)";
    return RunJson(QString::fromLatin1(script), file);
}

QJsonObject ReadOpenDocument(const QString &file)
{
    // attr matches the local name and ignores the namespace. getElementsByType searches the whole
    // subtree, so paragraphs of cells turn up too; the walk up the parents drops them.
    static const char *const script = R"(
import json, sys
from odf.opendocument import load
from odf import table, text, teletype
doc = load(sys.argv[1])
def attr(node, name):
    for (ns, local), value in node.attributes.items():
        if local == name:
            return value
    return None
def cell(c):
    kind = attr(c, "value-type")
    value = attr(c, "value") or attr(c, "date-value") or attr(c, "time-value")
    paras = [teletype.extractText(p) for p in c.getElementsByType(text.P)]
    return {"t": kind, "v": value, "s": attr(c, "style-name"), "text": "\n".join(paras)}
tables = []
for t in doc.body.getElementsByType(table.Table):
    rows = [[cell(c) for c in r.getElementsByType(table.TableCell)]
            for r in t.getElementsByType(table.TableRow)]
    tables.append({"name": attr(t, "name"), "rows": rows})
paragraphs = []
for p in doc.body.getElementsByType(text.P):
    parent, inside = p.parentNode, False
    while parent is not None:
        if parent.qname[1] == "table-cell":
            inside = True
        parent = parent.parentNode
    if not inside:
        paragraphs.append(teletype.extractText(p))
print(json.dumps({"tables": tables, "paragraphs": paragraphs}))
)";
    return RunJson(QString::fromLatin1(script), file);
}

namespace {

// The type tag keeps Int(1) and Float(1) apart, which as bare JSON numbers could compare equal.
QJsonValue Cell(const char *type, const QJsonValue &v)
{
    QJsonObject o;
    o.insert(QStringLiteral("t"), QLatin1String(type));
    o.insert(QStringLiteral("v"), v);
    return o;
}

} // namespace

QJsonValue Int(qint64 v) { return Cell("int", QJsonValue(v)); }
QJsonValue Float(double v) { return Cell("float", v); }
QJsonValue Str(const QString &v) { return Cell("str", v); }
QJsonValue DateTime(const QString &iso) { return Cell("datetime", iso); }
QJsonValue Time(const QString &iso) { return Cell("time", iso); }
// A default QJsonValue is null, which is what None becomes in the script's output.
QJsonValue Empty() { return QJsonValue(); }

std::unique_ptr<TMemoryDataSet> OpenDataSet(std::vector<TMemoryDataSet::Column> columns,
                                            std::vector<std::vector<QVariant>> rows)
{
    auto ds = std::make_unique<TMemoryDataSet>(std::move(columns), std::move(rows));
    ds->Name = QStringLiteral("rows");
    ds->Open();
    return ds;
}

void AddSheetLimitObjects(TProjectInfo *project, const QString &ext)
{
    const auto &fx = testsupport::WriterFixture::Get();
    // Counts up from 1 while i is below %1, so the query gives exactly %1 records.
    const QString rows = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
        "select i from n");
    fx.AddQuery(project, QStringLiteral("over"), QStringLiteral("over.") + ext,
                rows.arg(1048576));
    TExportedObjectInfo *split = fx.AddQuery(project, QStringLiteral("split"),
                                             QStringLiteral("split.") + ext, rows.arg(1048577));
    // The 1,048,577 records become files of 1,000,000 and 48,577, both below the sheet limit even
    // with a caption row.
    split->UseMultipleFiles = true;
    split->RecordsPerFile = 1000000;
}

QString SheetLimitFailure(const QString &file)
{
    return QStringLiteral("over: Failed. The sheet of '%1' would pass 1,048,576 rows, the most "
                          "a sheet holds: split the object into files (UseMultipleFiles, "
                          "RecordsPerFile)")
        .arg(file);
}

} // namespace officetest
