// XML schema collections, answered by fixture files in the catalog's shape: the schema text
// rebuilt from the components (read back by xmllint in the UTF-16 its declaration names), the
// scripts, the catalog view names of early servers, and what uses a collection.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLXMLSchemas.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

const QStringList XMLFiles{S("xml2005.json"), S("catalog2005.json")};

// The cast is unchecked, so it relies on the list holding nothing but schema collections. A failed
// lookup gives null, which callers should assert before use.
TMSXMLSchemaColl *XMLColl(TMSDatabase &db, const char *name)
{
    return static_cast<TMSXMLSchemaColl *>(
        db.XMLSchemaColls().FindItem(S(name), QString(), false));
}

/// xmllint's complaints about \a text written as UTF-16 with a byte-order mark; empty when
/// it reads the text as well-formed XML.
QString XmlLint(const QString &text)
{
    // A missing tool is reported as a text, and since the caller expects an empty one, the test
    // fails instead of passing without having checked anything.
    const QString xmllint = QStandardPaths::findExecutable(S("xmllint"));
    if (xmllint.isEmpty())
        return S("xmllint is not installed");
    // Removes itself with the file when the function returns, so it has to stay alive until
    // xmllint has finished.
    QTemporaryDir dir;
    const QString path = dir.filePath(S("schema.xsd"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return S("cannot write ") + path;
    // FF FE announces little-endian UTF-16. The text is then copied as it lies in memory, so mark
    // and bytes agree on a little-endian machine.
    QByteArray bytes("\xff\xfe", 2);
    // size() counts 16-bit units, hence the factor of two: the four characters of <x/> take eight
    // bytes. A character outside the basic plane already counts as two units.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    f.write(bytes);
    // Closing flushes the buffered bytes; without it xmllint could find a file cut short.
    f.close();
    QProcess p;
    p.start(xmllint, {S("--noout"), path});
    // The exit code read below has a meaning only once the process has ended, so the function
    // waits, for ten seconds at most.
    p.waitForFinished(10000);
    const QString out = QString::fromUtf8(p.readAllStandardError());
    // The exit code is appended so that a failure without output still gives a text that is not
    // empty.
    return p.exitCode() == 0 ? QString() : out + S(" (exit ") + QString::number(p.exitCode())
                                                + u')';
}

// The text two tests expect for the same collection, read with the list and read alone. Values are
// escaped for XML attributes: the default a<b & "c" becomes a&lt;b &amp; &quot;c&quot;, while the
// apostrophe in bl'ue& may stay, because the attributes are delimited by double quotes.
const char *const OrdersSchemaText =
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    "<xs1:schema targetNamespace = \"urn:orders&amp;co\"\r\n"
    "  xmlns = \"urn:orders&amp;co\"\r\n"
    "  elementFormDefault = \"qualified\"\r\n"
    "  attributeFormDefault = \"unqualified\"\r\n"
    "  xmlns:xs1 = \"http://www.w3.org/2001/XMLSchema\">\r\n\r\n"
    "    <xs1:element name=\"order\" nillable=\"true\" block=\"extension restriction\" >\r\n"
    "        <xs1:complexType mixed=\"true\" >\r\n"
    "            <xs1:sequence >\r\n"
    "                <xs1:element name=\"item\" minOccurs=\"0\" maxOccurs=\"unbounded\" "
    "type=\"xs1:string\" ></xs1:element >\r\n"
    "                <xs1:element name=\"note\" default=\"a&lt;b &amp; &quot;c&quot;\" "
    "type=\"xs1:string\" ></xs1:element >\r\n"
    "            </xs1:sequence >\r\n"
    "            <xs1:attribute name=\"kind\" fixed=\"abc\" type=\"xs1:string\" >"
    "</xs1:attribute >\r\n"
    "        </xs1:complexType >\r\n"
    "    </xs1:element >\r\n"
    "\r\n"
    "    <xs1:simpleType name=\"color\" >\r\n"
    "        <xs1:restriction base=\"xs1:string\" >\r\n"
    "            <xs1:enumeration value=\"red\" />\r\n"
    "            <xs1:enumeration value=\"bl'ue&amp;\" />\r\n"
    "            <xs1:maxLength fixed=\"true\" value=\"10\" />\r\n"
    "        </xs1:restriction>\r\n"
    "    </xs1:simpleType >\r\n"
    "\r\n"
    "</xs1:schema >\r\n";

} // namespace

TEST(MSSQLXMLSchemas, SchemaTextsRebuiltFromTheirComponents)
{
    TMSFixtureScope scope(XMLFiles);
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.XMLSchemaColls().Refresh();
    ASSERT_EQ(db.XMLSchemaColls().Count(), 3);

    TMSXMLSchemaColl *orders = XMLColl(db, "Orders'é]");
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->OwnerName, S("sales"));
    EXPECT_EQ(orders->Comment, S("Order docs"));
    EXPECT_EQ(orders->SchemaText, S(OrdersSchemaText));

    // A collection without components still gives a declaration and a complete, empty schema
    // element, so the text is well-formed XML.
    EXPECT_EQ(XMLColl(db, "Empty")->SchemaText,
              S("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                "<xs1:schema targetNamespace = \"XXX\"\r\n  xmlns = \"XXX\"\r\n"
                "  elementFormDefault = \"unqualified\"\r\n"
                "  attributeFormDefault = \"unqualified\"\r\n"
                "  xmlns:xs1 = \"http://www.w3.org/2001/XMLSchema\">\r\n\r\n"
                "</xs1:schema >\r\n"));

    // Two namespaces: two schema elements, each with its own prefix.
    const QString two = XMLColl(db, "Two")->SchemaText;
    EXPECT_EQ(two,
              S("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                "<xs1:schema targetNamespace = \"urn:one\"\r\n  xmlns = \"urn:one\"\r\n"
                "  elementFormDefault = \"unqualified\"\r\n"
                "  attributeFormDefault = \"unqualified\"\r\n"
                "  xmlns:xs1 = \"http://www.w3.org/2001/XMLSchema\">\r\n\r\n"
                "    <xs1:element name=\"a\" ></xs1:element >\r\n\r\n"
                "</xs1:schema >\r\n"
                "<xs2:schema targetNamespace = \"urn:two\"\r\n  xmlns = \"urn:two\"\r\n"
                "  elementFormDefault = \"unqualified\"\r\n"
                "  attributeFormDefault = \"unqualified\"\r\n"
                "  xmlns:xs2 = \"http://www.w3.org/2001/XMLSchema\">\r\n\r\n"
                "    <xs2:element name=\"b\" ></xs2:element >\r\n\r\n"
                "</xs2:schema >\r\n"));

    // Every schema document reads as XML; a collection over two namespaces holds one
    // document per namespace after the declaration.
    const QString declaration = S("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n");
    for (int i = 0; i < db.XMLSchemaColls().Count(); ++i) {
        const QString text = db.XMLSchemaColls().GetItem(i)->SchemaText;
        SCOPED_TRACE(db.XMLSchemaColls().GetItem(i)->GetName().toStdString());
        // The declaration is cut off by its length and put back in front of each part for the
        // check, because XML allows one declaration and one root element per document. The
        // lookahead matches without consuming, so the opening tag stays with its part: the
        // collection Two gives a part for xs1 and one for xs2. Closing tags do not match, as a
        // slash follows their bracket.
        const QStringList parts =
            text.mid(declaration.size())
                .split(QRegularExpression(S("(?=<xs\\d+:schema )")), Qt::SkipEmptyParts);
        // Without a part the loop below would check nothing and the test would pass.
        ASSERT_FALSE(parts.isEmpty());
        for (const QString &part : parts)
            EXPECT_EQ(XmlLint(declaration + part), QString());
    }
}

TEST(MSSQLXMLSchemas, Scripts)
{
    TMSFixtureScope scope(XMLFiles);
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.XMLSchemaColls().Refresh();
    TMSXMLSchemaColl *c = XMLColl(db, "Orders'é]");
    ASSERT_NE(c, nullptr);
    // A short text with quotes of its own shows the escaping: a='1' becomes a=''1'' inside the
    // literal. Assigning the field marks no change, which is why MarkChanged follows further down.
    c->SchemaText = S("<x a='1'/>");
    const QString comment = S("EXEC sp_addextendedproperty 'MS_Description', N'Order docs', "
                              "'schema', N'sales', 'XML SCHEMA COLLECTION', N'Orders''é]'\r\nGO");
    EXPECT_EQ(c->GetCreateSQL(), S("CREATE XML SCHEMA COLLECTION [sales].[Orders'é]]] AS "
                                   "N'<x a=''1''/>'\r\nGO\r\n\r\n")
                                     + comment);
    EXPECT_EQ(c->GetDropSQL(c->GetName()),
              S("DROP XML SCHEMA COLLECTION [sales].[Orders'é]]]\r\nGO"));

    // 1 stands for the schema text. SQL Server can only add components to an existing collection,
    // so the change is written as ADD with the text; the comment is marked by its setter.
    c->MarkChanged(1);
    c->SetComment(S("Other"));
    EXPECT_EQ(c->GetAlterSQL(),
              S("ALTER XML SCHEMA COLLECTION [sales].[Orders'é]]] ADD N'<x a=''1''/>'\r\nGO"
                "\r\n\r\nEXEC sp_updateextendedproperty 'MS_Description', N'Other', 'schema', "
                "N'sales', 'XML SCHEMA COLLECTION', N'Orders''é]'\r\nGO"));
}

TEST(MSSQLXMLSchemas, OneCollectionAloneAndWhatUsesIt)
{
    TMSFixtureScope scope(XMLFiles);
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.XMLSchemaColls().Refresh();
    TMSXMLSchemaColl *c = XMLColl(db, "Orders'é]");
    // Emptied first, so that the text compared below can only come from reading this one
    // collection.
    c->SchemaText.clear();
    c->Refresh();
    EXPECT_EQ(c->SchemaText, S(OrdersSchemaText));

    TMSDependencyList dependents, references;
    c->GetDependencies(dependents, references);
    // What uses the collection is spread over both lists: the table column arrives as a reference,
    // with its column name, and sales.SaveDoc as a dependent.
    ASSERT_EQ(references.size(), 1);
    EXPECT_EQ(references[0].ObjectName, S("Docs"));
    EXPECT_EQ(references[0].ColumnName, S("body"));
    ASSERT_EQ(dependents.size(), 1);
    EXPECT_EQ(dependents[0].OwnerName + u'.' + dependents[0].ObjectName, S("sales.SaveDoc"));
}

TEST(MSSQLXMLSchemas, EarlyCatalogNamesByVersion)
{
    // The boundary lies between builds 1116 and 1117 and must be compared as a number: as text,
    // 852 would sort after 1116 and be taken for a later build. Where no build can be read, the
    // answer is false, so the later names are used.
    const struct { int Major; const char *Text; bool Early; } cases[] = {
        {9, "Microsoft SQL Server  9.00.852", true},
        {9, "Microsoft SQL Server  9.00.1116.00", true},
        {9, "Microsoft SQL Server  9.00.1117.00", false},
        {9, "Microsoft SQL Server  9.00.5000.00", false},
        {9, "Microsoft SQL Server  9", false},          // no dot after the 9
        {9, "Microsoft SQL Server  9.00.x", false},     // not a number
        {10, "Microsoft SQL Server  10.0.1798.0", false},   // a later server holding a 9
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(UsesEarlyXMLCatalogNames(c.Major, S(c.Text)), c.Early);
    }
}
