#include "writers/office/ooxml/XlsxPackageParts.h"

#include "core/system/BaseAppConsts.h"
#include "core/writers/QuickFileStream.h"
#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"
#include "writers/office/package/QXMLWriter.h"

namespace Office {

namespace {

const QString OfficeRel =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString PackageRel =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

/// One part file with its declaration; Close() reports a failed final write.
class TPartFile
{
public:
    explicit TPartFile(const QString &file) : m_stream(file, 65536), m_writer(&m_stream)
    {
        m_writer.WriteDeclaration(QStringLiteral("1.0"), QStringLiteral("UTF-8"),
                                  QStringLiteral("yes"));
    }
    TQXMLWriter &W() { return m_writer; }
    void Close() { m_stream.Close(); }

private:
    TQuickFileStream m_stream;
    TQXMLWriter m_writer;
};

void Relationship(TQXMLWriter &w, const QString &id, const QString &type, const QString &target)
{
    w.WriteEmptyElement(QStringLiteral("Relationship"),
                        {QStringLiteral("Id"), QStringLiteral("Type"), QStringLiteral("Target")},
                        {id, type, target});
}

} // namespace

QString XlsxSheetPartName() { return QStringLiteral("worksheets/sheet1.xml"); }

void WriteXlsxPackageRelationships(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(QStringLiteral("Relationships"), {QStringLiteral("xmlns")}, {PackageRel});
    Relationship(w, QStringLiteral("rId3"), OfficeRel + QStringLiteral("/extended-properties"),
                 QStringLiteral("docProps/app.xml"));
    Relationship(w, QStringLiteral("rId2"),
                 QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/"
                                "metadata/core-properties"),
                 QStringLiteral("docProps/core.xml"));
    Relationship(w, QStringLiteral("rId1"), OfficeRel + QStringLiteral("/officeDocument"),
                 QStringLiteral("xl/workbook.xml"));
    w.EndElement(false);
    part.Close();
}

void WriteXlsxAppProperties(const QString &file, const QString &sheetName)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(QStringLiteral("Properties"),
                  {QStringLiteral("xmlns"), QStringLiteral("xmlns:vt")},
                  {QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/"
                                  "extended-properties"),
                   QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/"
                                  "docPropsVTypes")});
    // The application is this program, never another maker's product.
    QString application = GetAppTitle(GetAppConsts());
    if (application.isEmpty())
        application = QStringLiteral("Tarnwick");
    w.WriteSimpleElement(QStringLiteral("Application"), EscapeXmlText(application));
    w.WriteSimpleElement(QStringLiteral("DocSecurity"), QStringLiteral("0"));
    w.WriteSimpleElement(QStringLiteral("ScaleCrop"), QStringLiteral("false"));
    w.StartElement(QStringLiteral("HeadingPairs"));
    w.OpenElement(QStringLiteral("vt:vector"), {QStringLiteral("size"), QStringLiteral("baseType")},
                  {QStringLiteral("2"), QStringLiteral("variant")});
    w.StartElement(QStringLiteral("vt:variant"));
    w.WriteSimpleElement(QStringLiteral("vt:lpstr"), QStringLiteral("Worksheets"));
    w.EndElement(true);
    w.StartElement(QStringLiteral("vt:variant"));
    w.WriteSimpleElement(QStringLiteral("vt:i4"), QStringLiteral("1"));
    w.EndElement(true);
    w.EndElement(true);
    w.EndElement(true);
    w.StartElement(QStringLiteral("TitlesOfParts"));
    w.OpenElement(QStringLiteral("vt:vector"), {QStringLiteral("size"), QStringLiteral("baseType")},
                  {QStringLiteral("1"), QStringLiteral("lpstr")});
    w.WriteSimpleElement(QStringLiteral("vt:lpstr"), EscapeXmlText(sheetName));
    w.EndElement(true);
    w.EndElement(true);
    w.WriteEmptyElement(QStringLiteral("Company"), {}, {});
    w.WriteSimpleElement(QStringLiteral("LinksUpToDate"), QStringLiteral("false"));
    w.WriteSimpleElement(QStringLiteral("SharedDoc"), QStringLiteral("false"));
    w.WriteSimpleElement(QStringLiteral("HyperlinksChanged"), QStringLiteral("false"));
    w.WriteSimpleElement(QStringLiteral("AppVersion"), QStringLiteral("12.0000"));
    w.EndElement(false);
    part.Close();
}

void WriteXlsxCoreProperties(const QString &file, const QDateTime &time)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(QStringLiteral("cp:coreProperties"),
                  {QStringLiteral("xmlns:cp"), QStringLiteral("xmlns:dc"),
                   QStringLiteral("xmlns:dcterms"), QStringLiteral("xmlns:dcmitype"),
                   QStringLiteral("xmlns:xsi")},
                  {QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/"
                                  "core-properties"),
                   QStringLiteral("http://purl.org/dc/elements/1.1/"),
                   QStringLiteral("http://purl.org/dc/terms/"),
                   QStringLiteral("http://purl.org/dc/dcmitype/"),
                   QStringLiteral("http://www.w3.org/2001/XMLSchema-instance")});
    w.WriteSimpleElement(QStringLiteral("dc:creator"), QStringLiteral("User"));
    w.WriteSimpleElement(QStringLiteral("cp:lastModifiedBy"), QStringLiteral("User"));
    const QString stamp = time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    w.WriteElement(QStringLiteral("dcterms:created"), {QStringLiteral("xsi:type")}, stamp,
                   {QStringLiteral("dcterms:W3CDTF")});
    w.WriteElement(QStringLiteral("dcterms:modified"), {QStringLiteral("xsi:type")}, stamp,
                   {QStringLiteral("dcterms:W3CDTF")});
    w.EndElement(false);
    part.Close();
}

void WriteXlsxWorkbookRelationships(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(QStringLiteral("Relationships"), {QStringLiteral("xmlns")}, {PackageRel});
    Relationship(w, QStringLiteral("rId3"), OfficeRel + QStringLiteral("/styles"),
                 QStringLiteral("styles.xml"));
    Relationship(w, QStringLiteral("rId1"), OfficeRel + QStringLiteral("/worksheet"),
                 XlsxSheetPartName());
    Relationship(w, QStringLiteral("rId4"), OfficeRel + QStringLiteral("/sharedStrings"),
                 QStringLiteral("sharedStrings.xml"));
    w.EndElement(false);
    part.Close();
}

void WriteXlsxWorkbook(const QString &file, const QString &sheetName)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(QStringLiteral("workbook"), {QStringLiteral("xmlns"), QStringLiteral("xmlns:r")},
                  {QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"),
                   OfficeRel});
    w.WriteEmptyElement(QStringLiteral("fileVersion"),
                        {QStringLiteral("lastEdited"), QStringLiteral("lowestEdited"),
                         QStringLiteral("rupBuild")},
                        {QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4017")});
    w.WriteEmptyElement(QStringLiteral("workbookPr"), {QStringLiteral("defaultThemeVersion")},
                        {QStringLiteral("123820")});
    w.StartElement(QStringLiteral("bookViews"));
    w.WriteEmptyElement(QStringLiteral("workbookView"),
                        {QStringLiteral("xWindow"), QStringLiteral("yWindow"),
                         QStringLiteral("windowWidth"), QStringLiteral("windowHeight")},
                        {QStringLiteral("120"), QStringLiteral("105"), QStringLiteral("14175"),
                         QStringLiteral("7365")});
    w.EndElement(true);
    w.StartElement(QStringLiteral("sheets"));
    w.WriteEmptyElement(QStringLiteral("sheet"),
                        {QStringLiteral("name"), QStringLiteral("sheetId"), QStringLiteral("r:id")},
                        {EscapeXmlText(sheetName), QStringLiteral("1"), QStringLiteral("rId1")});
    w.EndElement(true);
    w.WriteEmptyElement(QStringLiteral("calcPr"), {QStringLiteral("calcId")},
                        {QStringLiteral("122211")});
    w.WriteEmptyElement(QStringLiteral("webPublishing"), {QStringLiteral("codePage")},
                        {QStringLiteral("1251")});
    w.EndElement(false);
    part.Close();
}

void WriteXlsxContentTypes(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(QStringLiteral("Types"), {QStringLiteral("xmlns")},
                  {QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types")});
    const QStringList over = {QStringLiteral("PartName"), QStringLiteral("ContentType")};
    const QStringList def = {QStringLiteral("Extension"), QStringLiteral("ContentType")};
    const QString office = QStringLiteral("application/vnd.openxmlformats-officedocument.");
    w.WriteEmptyElement(QStringLiteral("Override"), over,
                        {QStringLiteral("/xl/theme/theme1.xml"), office + QStringLiteral("theme+xml")});
    w.WriteEmptyElement(QStringLiteral("Override"), over,
                        {QStringLiteral("/xl/styles.xml"),
                         office + QStringLiteral("spreadsheetml.styles+xml")});
    w.WriteEmptyElement(QStringLiteral("Default"), def,
                        {QStringLiteral("rels"),
                         QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")});
    w.WriteEmptyElement(QStringLiteral("Default"), def,
                        {QStringLiteral("xml"), QStringLiteral("application/xml")});
    w.WriteEmptyElement(QStringLiteral("Override"), over,
                        {QStringLiteral("/xl/workbook.xml"),
                         office + QStringLiteral("spreadsheetml.sheet.main+xml")});
    w.WriteEmptyElement(QStringLiteral("Override"), over,
                        {QStringLiteral("/docProps/app.xml"),
                         office + QStringLiteral("extended-properties+xml")});
    w.WriteEmptyElement(QStringLiteral("Override"), over,
                        {QStringLiteral("/xl/") + XlsxSheetPartName(),
                         office + QStringLiteral("spreadsheetml.worksheet+xml")});
    w.WriteEmptyElement(QStringLiteral("Override"), over,
                        {QStringLiteral("/xl/sharedStrings.xml"),
                         office + QStringLiteral("spreadsheetml.sharedStrings+xml")});
    w.WriteEmptyElement(QStringLiteral("Override"), over,
                        {QStringLiteral("/docProps/core.xml"),
                         QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml")});
    w.EndElement(false);
    part.Close();
}

} // namespace Office
