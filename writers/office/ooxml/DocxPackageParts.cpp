/*
 * Produces the parts of a DOCX package whose content does not depend on the exported rows; only
 * the export time and the application name vary. WriteDocxFixedParts builds the paths and calls
 * one writer per part. Every writer takes the same path: open a TPartFile, write a root element
 * with its namespaces, fill it through the TQXMLWriter, end the root, close the file. The writers
 * share no state, but their texts must agree: a part's path has to match both the content types
 * and the relationship that points to it.
 */
#include "writers/office/ooxml/DocxPackageParts.h"

#include "writers/office/ooxml/OoxmlMarkup.h"
#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"

namespace Office {

namespace {

// The w: prefix of the font table, the settings and the web settings is bound to this one URI;
// readers match elements by the URI, not by the prefix.
QString WordNs() { return S("http://schemas.openxmlformats.org/wordprocessingml/2006/main"); }

// Targets here resolve against the package root, so "word/document.xml" means /word/document.xml.
// Readers find the main document by the type of its relationship; the ids only have to be unique
// within this part and their order carries no meaning.
void WriteDocxPackageRelationships(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("Relationships"), {S("xmlns")}, {PackageRelNamespace()});
    Relationship(w, S("rId3"), OfficeRelNamespace() + S("/extended-properties"),
                 S("docProps/app.xml"));
    // This type is built on the package namespace, while its two neighbours use the Office one.
    Relationship(w, S("rId2"),
                 PackageRelNamespace() + S("/metadata/core-properties"),
                 S("docProps/core.xml"));
    Relationship(w, S("rId1"), OfficeRelNamespace() + S("/officeDocument"),
                 S("word/document.xml"));
    // The root has to be ended before Close, because the writer sends its text into the stream
    // that Close shuts.
    w.EndElement(false);
    part.Close();
}

// The figures are constants: pages, words and characters are not counted from the exported table.
void WriteDocxAppProperties(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("Properties"), {S("xmlns"), S("xmlns:vt")},
                  {S("http://schemas.openxmlformats.org/officeDocument/2006/"
                     "extended-properties"),
                   S("http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes")});
    // The second column has three forms: nullptr stands for the application name, known only at
    // run time, "" gives an empty element, and other text is written as it stands.
    const char *const values[][2] = {
        {"Template", "Normal.dotm"}, {"TotalTime", "1"}, {"Pages", "1"}, {"Words", "0"},
        {"Characters", "0"}, {"Application", nullptr}, {"DocSecurity", "0"}, {"Lines", "1"},
        {"Paragraphs", "1"}, {"ScaleCrop", "false"}, {"Company", ""},
        {"LinksUpToDate", "false"}, {"CharactersWithSpaces", "0"}, {"SharedDoc", "false"},
        {"HyperlinksChanged", "false"}, {"AppVersion", "12.0000"}};
    for (const auto &v : values) {
        // The null test comes first because the next one dereferences the pointer. The application
        // name is escaped since, unlike the literals in the table, it may hold markup characters.
        if (!v[1])
            w.WriteSimpleElement(S(v[0]), EscapeXmlText(PackageApplicationName()));
        else if (!*v[1])
            w.WriteEmptyElement(S(v[0]), {}, {});
        else
            w.WriteSimpleElement(S(v[0]), S(v[1]));
    }
    w.EndElement(false);
    part.Close();
}

void WriteDocxCoreProperties(const QString &file, const QDateTime &time)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    // The declarations serve attribute values too: the "dcterms:W3CDTF" of xsi:type below is
    // resolved through xmlns:dcterms.
    w.OpenElement(S("cp:coreProperties"),
                  {S("xmlns:cp"), S("xmlns:dc"), S("xmlns:dcterms"), S("xmlns:dcmitype"),
                   S("xmlns:xsi")},
                  {S("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"),
                   S("http://purl.org/dc/elements/1.1/"), S("http://purl.org/dc/terms/"),
                   S("http://purl.org/dc/dcmitype/"),
                   S("http://www.w3.org/2001/XMLSchema-instance")});
    w.WriteEmptyElement(S("dc:title"), {}, {});
    w.WriteEmptyElement(S("dc:subject"), {}, {});
    w.WriteSimpleElement(S("dc:creator"), S("User"));
    w.WriteEmptyElement(S("cp:keywords"), {}, {});
    w.WriteEmptyElement(S("dc:description"), {}, {});
    w.WriteSimpleElement(S("cp:lastModifiedBy"), S("User"));
    w.WriteSimpleElement(S("cp:revision"), S("1"));
    // The "Z" in the format is plain text, so the time must be converted to UTC first: 15:30:00 at
    // UTC+3 becomes T12:30:00Z. Without toUTC the local time would be labelled as UTC.
    const QString stamp = time.toUTC().toString(S("yyyy-MM-ddTHH:mm:ssZ"));
    w.WriteElement(S("dcterms:created"), {S("xsi:type")}, stamp, {S("dcterms:W3CDTF")});
    w.WriteElement(S("dcterms:modified"), {S("xsi:type")}, stamp, {S("dcterms:W3CDTF")});
    w.EndElement(false);
    part.Close();
}

// Targets here resolve against the folder of the document part, so "settings.xml" means
// /word/settings.xml. The ids are a separate set from those in _rels/.rels, so rId2 and rId3 may
// occur in both.
void WriteDocxDocumentRelationships(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("Relationships"), {S("xmlns")}, {PackageRelNamespace()});
    Relationship(w, S("rId3"), OfficeRelNamespace() + S("/webSettings"),
                 S("webSettings.xml"));
    Relationship(w, S("rId2"), OfficeRelNamespace() + S("/settings"), S("settings.xml"));
    Relationship(w, S("rId4"), OfficeRelNamespace() + S("/fontTable"), S("fontTable.xml"));
    w.EndElement(false);
    part.Close();
}

// The list is fixed and does not follow the fonts chosen in the cell styles.
void WriteDocxFontTable(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("w:fonts"), {S("xmlns:r"), S("xmlns:w")}, {OfficeRelNamespace(), WordNs()});
    struct Font
    {
        // The table below fills these fields by position; sig holds usb0 to usb3, then csb0 and
        // csb1, the order in which the w:sig element takes them.
        const char *name, *panose, *family, *sig[6];
    };
    static const Font fonts[] = {
        {"Calibri", "020F0502020204030204", "swiss",
         {"A00002EF", "4000207B", "00000000", "00000000", "0000009F", "00000000"}},
        {"Times New Roman", "02020603050405020304", "roman",
         {"20002A87", "80000000", "00000008", "00000000", "000001FF", "00000000"}},
        {"Cambria", "02040503050406030204", "roman",
         {"A00002EF", "4000004B", "00000000", "00000000", "0000009F", "00000000"}}};
    const QStringList val = {S("w:val")};
    for (const Font &f : fonts) {
        // The schema prescribes the order of the children of w:font, so a new one has to go in at
        // its proper place. Charset and pitch are the same for all three fonts and therefore not
        // in the table.
        w.OpenElement(S("w:font"), {S("w:name")}, {S(f.name)});
        w.WriteEmptyElement(S("w:panose1"), val, {S(f.panose)});
        w.WriteEmptyElement(S("w:charset"), val, {S("CC")});
        w.WriteEmptyElement(S("w:family"), val, {S(f.family)});
        w.WriteEmptyElement(S("w:pitch"), val, {S("variable")});
        w.WriteEmptyElement(S("w:sig"),
                            {S("w:usb0"), S("w:usb1"), S("w:usb2"), S("w:usb3"), S("w:csb0"),
                             S("w:csb1")},
                            {S(f.sig[0]), S(f.sig[1]), S(f.sig[2]), S(f.sig[3]), S(f.sig[4]),
                             S(f.sig[5])});
        w.EndElement(true);
    }
    w.EndElement(false);
    part.Close();
}

// The schema defines the children of w:settings as a sequence, so the order of the calls matters:
// a new setting belongs at its schema position, not simply at the end.
void WriteDocxSettings(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("w:settings"),
                  {S("xmlns:o"), S("xmlns:r"), S("xmlns:m"), S("xmlns:v"), S("xmlns:w10"),
                   S("xmlns:w"), S("xmlns:sl")},
                  {S("urn:schemas-microsoft-com:office:office"), OfficeRelNamespace(),
                   S("http://schemas.microsoft.com/office/omml/2004/12/core"),
                   S("urn:schemas-microsoft-com:vml"), S("urn:schemas-microsoft-com:office:word"),
                   WordNs(), S("http://schemas.openxmlformats.org/schemaLibrary/2006/main")});
    const QStringList val = {S("w:val")};
    // The unit is a twentieth of a point: 708 / 20 = 35.4 pt, about 1.25 cm.
    w.WriteEmptyElement(S("w:defaultTabStop"), val, {S("708")});
    w.WriteEmptyElement(S("w:characterSpacingControl"), val, {S("dontCompress")});
    w.WriteEmptyElement(S("w:compat"), {}, {});
    // The root id is listed again among the w:rsid entries that follow it.
    w.StartElement(S("w:rsids"));
    w.WriteEmptyElement(S("w:rsidRoot"), val, {S("0072099D")});
    w.WriteEmptyElement(S("w:rsid"), val, {S("0072099D")});
    w.WriteEmptyElement(S("w:rsid"), val, {S("00E86975")});
    w.EndElement(true);
    w.WriteEmptyElement(S("w:themeFontLang"), val, {S("ru-RU")});
    // Names and values pair up by position, twelve of each: bg1 maps to light1, t1 to dark1, bg2
    // to light2, t2 to dark2, and the rest to their own names. Adding or removing one means
    // changing both lists.
    w.WriteEmptyElement(S("w:clrSchemeMapping"),
                        {S("w:bg1"), S("w:t1"), S("w:bg2"), S("w:t2"), S("w:accent1"),
                         S("w:accent2"), S("w:accent3"), S("w:accent4"), S("w:accent5"),
                         S("w:accent6"), S("w:hyperlink"), S("w:followedHyperlink")},
                        {S("light1"), S("dark1"), S("light2"), S("dark2"), S("accent1"),
                         S("accent2"), S("accent3"), S("accent4"), S("accent5"), S("accent6"),
                         S("hyperlink"), S("followedHyperlink")});
    // Three levels are open from o:shapelayout on; the EndElement calls below close it, then
    // w:shapeDefaults, then the root.
    w.StartElement(S("w:shapeDefaults"));
    w.WriteEmptyElement(S("o:shapedefaults"), {S("v:ext"), S("spidmax")},
                        {S("edit"), S("2050")});
    w.OpenElement(S("o:shapelayout"), {S("v:ext")}, {S("edit")});
    w.WriteEmptyElement(S("o:idmap"), {S("v:ext"), S("data")}, {S("edit"), S("1")});
    w.EndElement(true);
    w.EndElement(true);
    w.EndElement(false);
    part.Close();
}

void WriteDocxWebSettings(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("w:webSettings"), {S("xmlns:r"), S("xmlns:w")},
                  {OfficeRelNamespace(), WordNs()});
    // An on/off element without w:val counts as on, so both empty elements switch their setting
    // on.
    w.WriteEmptyElement(S("w:optimizeForBrowser"), {}, {});
    w.WriteEmptyElement(S("w:allowPNG"), {}, {});
    w.EndElement(false);
    part.Close();
}

// Each part gets its type from an Override with its absolute name or, failing that, from the
// Default of its extension. The relationship files rely on the "rels" default; a part of its own
// kind needs an Override, or it would count as plain application/xml.
void WriteDocxContentTypes(const QString &file)
{
    TPartFile part(file);
    TQXMLWriter &w = part.W();
    w.OpenElement(S("Types"), {S("xmlns")},
                  {S("http://schemas.openxmlformats.org/package/2006/content-types")});
    const QStringList over = {S("PartName"), S("ContentType")};
    const QStringList def = {S("Extension"), S("ContentType")};
    const QString office = S("application/vnd.openxmlformats-officedocument.");
    w.WriteEmptyElement(S("Default"), def,
                        {S("rels"), S("application/vnd.openxmlformats-package.relationships+xml")});
    w.WriteEmptyElement(S("Default"), def, {S("xml"), S("application/xml")});
    const char *const overrides[][2] = {
        {"/word/document.xml", "wordprocessingml.document.main+xml"},
        {"/docProps/app.xml", "extended-properties+xml"},
        {"/word/settings.xml", "wordprocessingml.settings+xml"},
        {"/word/fontTable.xml", "wordprocessingml.fontTable+xml"},
        {"/word/webSettings.xml", "wordprocessingml.webSettings+xml"}};
    // The common prefix is joined here: "/word/fontTable.xml" gets
    // application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml.
    for (const auto &o : overrides)
        w.WriteEmptyElement(S("Override"), over, {S(o[0]), office + S(o[1])});
    // The core properties type has the package prefix instead of the office one, so it cannot go
    // through the loop.
    w.WriteEmptyElement(S("Override"), over,
                        {S("/docProps/core.xml"),
                         S("application/vnd.openxmlformats-package.core-properties+xml")});
    w.EndElement(false);
    part.Close();
}

} // namespace

// The paths lie in _rels, docProps, word and word/_rels, which this function does not create
// itself. No failure is caught here: an exception skips the remaining parts and leaves those
// already written in the folder. The calls do not depend on each other's order.
void WriteDocxFixedParts(const QString &folder, const QDateTime &time)
{
    const QString base = folder + QLatin1Char('/');
    WriteDocxPackageRelationships(base + S("_rels/.rels"));
    WriteDocxAppProperties(base + S("docProps/app.xml"));
    WriteDocxCoreProperties(base + S("docProps/core.xml"), time);
    WriteDocxDocumentRelationships(base + S("word/_rels/document.xml.rels"));
    WriteDocxFontTable(base + S("word/fontTable.xml"));
    WriteDocxSettings(base + S("word/settings.xml"));
    WriteDocxWebSettings(base + S("word/webSettings.xml"));
    WriteDocxContentTypes(base + S("[Content_Types].xml"));
}

} // namespace Office
