/*
 * Writes the fixed XML parts of a spreadsheet package with one worksheet, each function filling
 * one file from start to end. The parts are tied together by text alone: the workbook's sheet
 * entry names a relationship id, the workbook relationships turn that id into a part name, and the
 * content types give that part its type. Ids and part names therefore have to change together
 * across the functions. The functions share no changing state, so their order of calls is free.
 * The sheet name and the application name are escaped before they reach the writer.
 */
#include "writers/office/ooxml/XlsxPackageParts.h"

#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"
#include "writers/office/ooxml/OoxmlMarkup.h"

namespace Office {

namespace {

// Serves twice: as the base of relationship types, as in OfficeRel + "/worksheet", and as the
// namespace bound to the prefix r in the workbook, which makes r:id a relationship reference.
const QString OfficeRel = OfficeRelNamespace();
const QString PackageRel = PackageRelNamespace();

} // namespace

// The name is relative to the workbook's folder, so it serves unchanged as a relationship target.
// The content types need an absolute name and put "/xl/" in front, which gives
// /xl/worksheets/sheet1.xml.
QString XlsxSheetPartName() { return S("worksheets/sheet1.xml"); }

// These relationships start from the package root, so each target carries its folder. A reader
// finds the workbook by the officeDocument type, not by its id or place in the list; the ids only
// have to be unique within this part.
void WriteXlsxPackageRelationships(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("Relationships"), {S("xmlns")}, {PackageRel});
    Relationship(w, S("rId3"), OfficeRel + S("/extended-properties"),
                 S("docProps/app.xml"));
    Relationship(w, S("rId2"),
                 S("http://schemas.openxmlformats.org/package/2006/relationships/"
                                "metadata/core-properties"),
                 S("docProps/core.xml"));
    Relationship(w, S("rId1"), OfficeRel + S("/officeDocument"),
                 S("xl/workbook.xml"));
    w.EndElement(false);
    part.Close();
}

void WriteXlsxAppProperties(const QString &file, const QString &sheetName)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("Properties"),
                  {S("xmlns"), S("xmlns:vt")},
                  {S("http://schemas.openxmlformats.org/officeDocument/2006/"
                                  "extended-properties"),
                   S("http://schemas.openxmlformats.org/officeDocument/2006/"
                                  "docPropsVTypes")});
    w.WriteSimpleElement(S("Application"), EscapeXmlText(PackageApplicationName()));
    w.WriteSimpleElement(S("DocSecurity"), S("0"));
    w.WriteSimpleElement(S("ScaleCrop"), S("false"));
    // A heading and its count form one pair, hence a vector of size 2 with a variant for the text
    // and one for the number. The count says how many names of TitlesOfParts belong to the
    // heading, so it has to agree with the size of that vector.
    w.StartElement(S("HeadingPairs"));
    w.OpenElement(S("vt:vector"), {S("size"), S("baseType")},
                  {S("2"), S("variant")});
    w.StartElement(S("vt:variant"));
    w.WriteSimpleElement(S("vt:lpstr"), S("Worksheets"));
    w.EndElement(true);
    w.StartElement(S("vt:variant"));
    w.WriteSimpleElement(S("vt:i4"), S("1"));
    w.EndElement(true);
    w.EndElement(true);
    w.EndElement(true);
    w.StartElement(S("TitlesOfParts"));
    w.OpenElement(S("vt:vector"), {S("size"), S("baseType")},
                  {S("1"), S("lpstr")});
    w.WriteSimpleElement(S("vt:lpstr"), EscapeXmlText(sheetName));
    w.EndElement(true);
    w.EndElement(true);
    w.WriteEmptyElement(S("Company"), {}, {});
    w.WriteSimpleElement(S("LinksUpToDate"), S("false"));
    w.WriteSimpleElement(S("SharedDoc"), S("false"));
    w.WriteSimpleElement(S("HyperlinksChanged"), S("false"));
    w.WriteSimpleElement(S("AppVersion"), S("12.0000"));
    w.EndElement(false);
    part.Close();
}

void WriteXlsxCoreProperties(const QString &file, const QDateTime &time)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("cp:coreProperties"),
                  {S("xmlns:cp"), S("xmlns:dc"),
                   S("xmlns:dcterms"), S("xmlns:dcmitype"),
                   S("xmlns:xsi")},
                  {S("http://schemas.openxmlformats.org/package/2006/metadata/"
                                  "core-properties"),
                   S("http://purl.org/dc/elements/1.1/"),
                   S("http://purl.org/dc/terms/"),
                   S("http://purl.org/dc/dcmitype/"),
                   S("http://www.w3.org/2001/XMLSchema-instance")});
    w.WriteSimpleElement(S("dc:creator"), S("User"));
    w.WriteSimpleElement(S("cp:lastModifiedBy"), S("User"));
    // The Z claims UTC, which holds only because of the conversion before it: 14:30 at two hours
    // ahead of UTC is written as 12:30:00Z. Fractions of a second are dropped.
    const QString stamp = time.toUTC().toString(S("yyyy-MM-ddTHH:mm:ssZ"));
    w.WriteElement(S("dcterms:created"), {S("xsi:type")}, stamp,
                   {S("dcterms:W3CDTF")});
    w.WriteElement(S("dcterms:modified"), {S("xsi:type")}, stamp,
                   {S("dcterms:W3CDTF")});
    w.EndElement(false);
    part.Close();
}

// Targets are relative to the folder of the workbook part, so "styles.xml" means xl/styles.xml.
// The id rId1 is the one the workbook's sheet entry refers to; renumbering it here alone would
// leave the sheet without a part.
void WriteXlsxWorkbookRelationships(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("Relationships"), {S("xmlns")}, {PackageRel});
    Relationship(w, S("rId3"), OfficeRel + S("/styles"),
                 S("styles.xml"));
    Relationship(w, S("rId1"), OfficeRel + S("/worksheet"),
                 XlsxSheetPartName());
    Relationship(w, S("rId4"), OfficeRel + S("/sharedStrings"),
                 S("sharedStrings.xml"));
    w.EndElement(false);
    part.Close();
}

// The child elements follow the fixed sequence of the workbook schema, so a new one has to go in
// at its place there. The sheet name is escaped but not checked for length or forbidden
// characters; that is left to the caller.
void WriteXlsxWorkbook(const QString &file, const QString &sheetName)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("workbook"), {S("xmlns"), S("xmlns:r")},
                  {S("http://schemas.openxmlformats.org/spreadsheetml/2006/main"),
                   OfficeRel});
    w.WriteEmptyElement(S("fileVersion"),
                        {S("lastEdited"), S("lowestEdited"),
                         S("rupBuild")},
                        {S("4"), S("4"), S("4017")});
    w.WriteEmptyElement(S("workbookPr"), {S("defaultThemeVersion")},
                        {S("123820")});
    w.StartElement(S("bookViews"));
    w.WriteEmptyElement(S("workbookView"),
                        {S("xWindow"), S("yWindow"),
                         S("windowWidth"), S("windowHeight")},
                        {S("120"), S("105"), S("14175"),
                         S("7365")});
    w.EndElement(true);
    w.StartElement(S("sheets"));
    w.WriteEmptyElement(S("sheet"),
                        {S("name"), S("sheetId"), S("r:id")},
                        {EscapeXmlText(sheetName), S("1"), S("rId1")});
    w.EndElement(true);
    w.WriteEmptyElement(S("calcPr"), {S("calcId")},
                        {S("122211")});
    w.WriteEmptyElement(S("webPublishing"), {S("codePage")},
                        {S("1251")});
    w.EndElement(false);
    part.Close();
}

// A Default gives a type to all parts with an extension, an Override to one part by its absolute
// name, and the Override wins. Without its Override, a part such as the workbook would count as
// plain application/xml and not be recognised.
void WriteXlsxContentTypes(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("Types"), {S("xmlns")},
                  {S("http://schemas.openxmlformats.org/package/2006/content-types")});
    const QStringList over = {S("PartName"), S("ContentType")};
    const QStringList def = {S("Extension"), S("ContentType")};
    const QString office = S("application/vnd.openxmlformats-officedocument.");
    w.WriteEmptyElement(S("Override"), over,
                        {S("/xl/theme/theme1.xml"), office + S("theme+xml")});
    w.WriteEmptyElement(S("Override"), over,
                        {S("/xl/styles.xml"),
                         office + S("spreadsheetml.styles+xml")});
    w.WriteEmptyElement(S("Default"), def,
                        {S("rels"),
                         S("application/vnd.openxmlformats-package.relationships+xml")});
    w.WriteEmptyElement(S("Default"), def,
                        {S("xml"), S("application/xml")});
    w.WriteEmptyElement(S("Override"), over,
                        {S("/xl/workbook.xml"),
                         office + S("spreadsheetml.sheet.main+xml")});
    w.WriteEmptyElement(S("Override"), over,
                        {S("/docProps/app.xml"),
                         office + S("extended-properties+xml")});
    w.WriteEmptyElement(S("Override"), over,
                        {S("/xl/") + XlsxSheetPartName(),
                         office + S("spreadsheetml.worksheet+xml")});
    w.WriteEmptyElement(S("Override"), over,
                        {S("/xl/sharedStrings.xml"),
                         office + S("spreadsheetml.sharedStrings+xml")});
    // The core properties belong to the package format itself, so their type has the package
    // prefix and not the one held in office.
    w.WriteEmptyElement(S("Override"), over,
                        {S("/docProps/core.xml"),
                         S("application/vnd.openxmlformats-package.core-properties+xml")});
    w.EndElement(false);
    part.Close();
}

} // namespace Office
