/*
 * Builds an XML Schema in memory in three text builders and writes it to disk in one go. The
 * constructor opens the dataroot element and leaves its sequence open, AddTable puts a table
 * element into that sequence and its types into the other two builders, and Save closes the
 * sequence, appends the types and writes the file. So the AddTable calls come between construction
 * and a single Save: a table added later would land outside dataroot. The set of declared simple
 * types is shared by the tables, so a kind of value is defined once however many columns use it.
 */
#include "core/writers/XsdFile.h"

#include "core/meta/DataSet.h"
#include "core/storage/XMLReaderWriter.h"
#include "core/writers/QuickFileStream.h"

// When the constructor returns, xs:schema, xs:element, xs:complexType and xs:sequence are open in
// m_root. AddTable relies on that position, and Save ends the inner three, so an element opened
// here needs a matching EndElement there.
TXsdFile::TXsdFile(const QString &fileName)
    : m_fileName(fileName),
      m_root(std::make_unique<TXMLStringBuilder>()),
      m_simpleTypes(std::make_unique<TXMLStringBuilder>()),
      m_complexTypes(std::make_unique<TXMLStringBuilder>())
{
    // The names in the schema are those of the document, in any script: UTF-8 holds them all.
    m_root->AddLine(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    m_root->BeginElement(QStringLiteral("xs:schema"));
    m_root->AddAttribute(QStringLiteral("xmlns:xs"),
                         QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    m_root->BeginElement(QStringLiteral("xs:element"));
    m_root->AddAttribute(QStringLiteral("name"), QStringLiteral("dataroot"));
    m_root->BeginElement(QStringLiteral("xs:complexType"));
    m_root->BeginElement(QStringLiteral("xs:sequence"));
}

TXsdFile::~TXsdFile() = default;

// Gives the base type without the "xs:" prefix, which AddTable adds. A simple-type name must keep
// one and the same base wherever it is set, because AddTable declares a name at its first use and
// ignores the base of later ones.
void TXsdFile::MapFieldType(const TField *field, QString &simpleType, QString &baseType)
{
    struct Entry { const char *simple; const char *base; };
    auto set = [&](Entry e) {
        simpleType = QString::fromLatin1(e.simple);
        baseType = QString::fromLatin1(e.base);
    };
    // The base types hold every value the field type can carry.
    switch (field->DataType) {
    case ftString: set({"VARCHAR", "string"}); return;
    case ftSmallint: set({"SMALLINT", "int"}); return;
    case ftInteger: set({"INT", "int"}); return;
    case ftWord: set({"SHORTINT", "unsignedShort"}); return;
    case ftShortint: set({"TINYINT", "byte"}); return;
    case ftByte: set({"BYTE", "unsignedByte"}); return;
    case ftLongWord: set({"UINT", "unsignedInt"}); return;
    case ftBoolean: set({"BOOL", "boolean"}); return;
    case ftFloat: case ftExtended: set({"FLOAT", "double"}); return;
    case ftCurrency: set({"MONEY", "double"}); return;
    // A precision of 0 or less counts as unknown and takes the text form too: 18 gives DECIMAL,
    // while 19 and 0 both give LONGDECIMAL.
    case ftBCD: case ftFMTBcd:
        // Schema processors need to hold only 18 digits of an xs:decimal (xmllint refuses more
        // than 24): longer decimals are their exact text, by a pattern.
        if (field->Precision > 0 && field->Precision <= 18)
            set({"DECIMAL", "decimal"});
        else
            set({"LONGDECIMAL", "string"});
        return;
    case ftDate: set({"DATE", "date"}); return;
    case ftTime: set({"TIME", "time"}); return;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: set({"DATETIME", "dateTime"}); return;
    case ftAutoInc: set({"AUTOINC", "int"}); return;
    case ftLargeint: set({"LARGEINT", "long"}); return;
    case ftMemo: case ftFmtMemo: case ftOraClob: set({"TEXT", "string"}); return;
    case ftFixedChar: set({"CHAR", "string"}); return;
    case ftWideString: set({"NVARCHAR", "string"}); return;
    case ftGuid: set({"GUID", "string"}); return;
    case ftFixedWideChar: set({"NCHAR", "string"}); return;
    case ftWideMemo: set({"NTEXT", "string"}); return;
    default:
        break;
    }
    // Memo types have returned from the switch by now, so they stay text whatever IsBlobFieldType
    // says of them.
    if (IsBlobFieldType(field->DataType) || field->DataType == ftBytes
        || field->DataType == ftVarBytes)
        set({"BLOB", "base64Binary"});
    else
        set({"VARIANT", "string"});   // written as its text
}

// elementNames and fields run in parallel, the name at i belonging to the field at i; an index
// past the end of the names would give an empty name. A table "Orders" gets the types
// Orders_RowType and Orders_TableType.
void TXsdFile::AddTable(const QString &tableName, const QString &rowName,
                        const QStringList &elementNames, const std::vector<TField *> &fields)
{
    m_complexTypes->BeginElement(QStringLiteral("xs:complexType"));
    m_complexTypes->AddAttribute(QStringLiteral("name"), tableName + QStringLiteral("_RowType"));
    m_complexTypes->BeginElement(QStringLiteral("xs:sequence"));
    // An xs:sequence fixes the order of its elements, so a row validates only when its values are
    // written in the order of fields.
    for (size_t i = 0; i < fields.size(); ++i) {
        QString simple, base;
        MapFieldType(fields[i], simple, base);
        // A schema may not define a type name twice. Three INT columns over two tables therefore
        // give one INT type and three references to it.
        if (!m_declared.contains(simple)) {
            m_declared.insert(simple);
            m_simpleTypes->BeginElement(QStringLiteral("xs:simpleType"));
            m_simpleTypes->AddAttribute(QStringLiteral("name"), simple);
            m_simpleTypes->BeginElement(QStringLiteral("xs:restriction"));
            m_simpleTypes->AddAttribute(QStringLiteral("base"), QStringLiteral("xs:") + base);
            // The pattern must match the whole value: "-12.50" and "7" pass, while ".5", "+3" and
            // "1e5" do not.
            if (simple == QLatin1String("LONGDECIMAL")) {
                m_simpleTypes->BeginElement(QStringLiteral("xs:pattern"));
                m_simpleTypes->AddAttribute(QStringLiteral("value"),
                                            QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
                m_simpleTypes->EndElement();
            }
            m_simpleTypes->EndElement();
            m_simpleTypes->EndElement();
        }
        m_complexTypes->BeginElement(QStringLiteral("xs:element"));
        m_complexTypes->AddAttribute(QStringLiteral("name"), elementNames.value(qsizetype(i)));
        // The schema sets neither a target namespace nor a default one, so a plain name refers to
        // a type declared here and an "xs:" name to a built-in one.
        m_complexTypes->AddAttribute(QStringLiteral("type"), simple);
        // A NULL value leaves its element out of the row.
        if (!fields[i]->Required)
            m_complexTypes->AddAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        m_complexTypes->EndElement();
    }
    m_complexTypes->EndElement();
    m_complexTypes->EndElement();

    // The table type wraps the rows. With minOccurs 0, an export without rows is still valid.
    m_complexTypes->BeginElement(QStringLiteral("xs:complexType"));
    m_complexTypes->AddAttribute(QStringLiteral("name"), tableName + QStringLiteral("_TableType"));
    m_complexTypes->BeginElement(QStringLiteral("xs:sequence"));
    m_complexTypes->BeginElement(QStringLiteral("xs:element"));
    m_complexTypes->AddAttribute(QStringLiteral("name"), rowName);
    m_complexTypes->AddAttribute(QStringLiteral("type"), tableName + QStringLiteral("_RowType"));
    m_complexTypes->AddAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
    m_complexTypes->AddAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
    m_complexTypes->EndElement();
    m_complexTypes->EndElement();
    m_complexTypes->EndElement();

    // This goes into the open dataroot sequence, so tables must appear in the document in the
    // order of the AddTable calls; one that is left out does no harm.
    m_root->BeginElement(QStringLiteral("xs:element"));
    m_root->AddAttribute(QStringLiteral("name"), tableName);
    m_root->AddAttribute(QStringLiteral("type"), tableName + QStringLiteral("_TableType"));
    m_root->AddAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
    m_root->AddAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
    m_root->EndElement();
}

void TXsdFile::Save()
{
    // Close the sequence, the complex type and the dataroot element; the types follow inside
    // xs:schema.
    m_root->EndElement();
    m_root->EndElement();
    m_root->EndElement();
    // Types may follow the elements that use them, as XML Schema resolves names over the whole
    // document.
    m_root->AddBuilder(*m_simpleTypes);
    m_root->AddBuilder(*m_complexTypes);
    const QString text = m_root->GetText() + QStringLiteral("\r\n");
    // The text is complete before the file is created, so a failure while building it leaves no
    // file behind.
    TQuickFileStream stream(m_fileName, 65536, TQuickFileStream::fmCreate);
    stream.WriteText(text);
    stream.Close();
}
