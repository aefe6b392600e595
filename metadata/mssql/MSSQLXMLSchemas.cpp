/*
 * Rebuilds the XSD text of SQL Server XML schema collections from catalog rows and scripts the
 * CREATE, ALTER, DROP and dependency SQL for them. Reading a collection's row makes its owning
 * list run a schema builder, which walks the component rows and queries the details of each. The
 * builder infers nesting by comparing the scoping ids of successive rows, so tags are closed only
 * when the next row, or the end of the walk, shows that they are complete. Each schema's header is
 * held apart from its body, because its form defaults and imported namespace are known only after
 * its components have been read.
 */
#include "metadata/mssql/MSSQLXMLSchemas.h"

#include "core/meta/DataSet.h"
#include "metadata/mssql/MSConnection.h"

#include <QList>
#include <QPair>

namespace Meta {

namespace {

// Bound to the schema prefix in FinishSchema when no reference to another collection supplied a
// namespace name.
const QString XSDNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema");

/// Text for an attribute value or a namespace name between double quotes.
QString EscapeXML(const QString &text)
{
    // One pass over the characters keeps the ampersands of inserted entities from being escaped
    // again. An apostrophe passes unchanged, which is valid between double quotes.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

/// The catalog view queries, in the early or the release names.
struct TXMLViews
{
    // Both tables below fill these members by position, so a new query must be added at the same
    // place in the struct and in both initializers. %1 takes a component or collection id; only
    // Namespace has a %2.
    const char *ComponentById, *Components, *ModelGroup, *Element, *Attribute, *Type,
        *Placements, *PlacedPlacements, *Facets, *WildcardNamespaces, *Wildcards, *Namespace;
};

// Chosen by BuildSchemaText when UsesEarlyXMLCatalogNames says so. The builder keeps a reference
// to the table, which works because both tables live as long as the program.
const TXMLViews EarlyViews{
    "SELECT * FROM sys.xml_components WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_components WHERE xml_collection_id = %1",
    "SELECT * FROM sys.xml_model_groups WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_elements WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_attributes WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_types WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_component_placements WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_component_placements WHERE placed_xml_component_id = %1",
    "SELECT * FROM sys.xml_facets WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_wildcard_namespaces WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_wildcards WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_schema_namespaces WHERE (xml_collection_id = %1) AND "
    "(xml_namespace_id = %2) ",
};

// The wildcard and schema namespace queries name their columns, so a column newly read from those
// rows has to be added here as well.
const TXMLViews ReleaseViews{
    "SELECT *  FROM sys.xml_schema_components  WHERE xml_component_id = %1",
    "SELECT *  FROM sys.xml_schema_components WHERE xml_collection_id = %1",
    "SELECT * FROM sys.xml_schema_model_groups WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_schema_elements WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_schema_attributes WHERE xml_component_id = %1",
    "SELECT * FROM  sys.xml_schema_types WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_schema_component_placements WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_schema_component_placements WHERE placed_xml_component_id = %1",
    "SELECT * FROM sys.xml_schema_facets WHERE xml_component_id = %1",
    "SELECT namespace FROM sys.xml_schema_wildcard_namespaces WHERE xml_component_id = %1",
    "SELECT * FROM sys.xml_schema_wildcards WHERE xml_component_id = %1",
    "SELECT name, xml_namespace_id FROM sys.xml_schema_namespaces WHERE "
    "(xml_collection_id = %1) AND (xml_namespace_id = %2) ",
};

// A column absent from the row reads as empty text. Int and Bool follow the same rule with 0 and
// false, so the builder can read rows of either catalog naming without checking their columns
// first.
QString Text(TDataSet &row, const char *column)
{
    return RowHas(row, QLatin1String(column)) ? RowText(row, QLatin1String(column)) : QString();
}

// For the ids read in Build, the 0 of an absent column means "none": no scoping component and no
// base.
qint64 Int(TDataSet &row, const char *column)
{
    return RowHas(row, QLatin1String(column)) ? RowInt(row, QLatin1String(column)) : 0;
}

bool Bool(TDataSet &row, const char *column)
{
    return RowHas(row, QLatin1String(column)) && RowBool(row, QLatin1String(column));
}

/// Rebuilds one collection's schema text; the state of the walk over its components.
class TSchemaTextBuilder
{
public:
    // One builder serves one collection: the walk state starts from the member defaults and Build
    // does not reset it, so a second text needs a new builder.
    TSchemaTextBuilder(TMSDatabase &db, const TXMLViews &views, int collectionId)
        : m_db(db), m_views(views), m_collectionId(collectionId)
    {
    }

    // Returns the XML declaration followed by one schema element for each run of components that
    // share a namespace id.
    QString Build();

private:
    // Fills in the ids and returns the rows already opened, owned by the caller. Callers therefore
    // test Eof at once, before reading a column.
    std::unique_ptr<TMSRowsDataSet> Query(const char *format, qint64 a, qint64 b = 0)
    {
        QString sql = QString::fromLatin1(format).arg(a);
        // The second argument is applied only where the marker exists, since QString::arg warns
        // when there is nothing to replace.
        if (sql.contains(QStringLiteral("%2")))
            sql = sql.arg(b);
        std::unique_ptr<TMSRowsDataSet> rows = m_db.OpenCatalogQuery(sql);
        rows->Open();
        return rows;
    }

    // Four blanks a level. OpenSchema raises the depth to 1, so top-level components start at
    // column four inside the schema element.
    void Indent() { m_body += QString(4 * m_depth, u' '); }
    // Leaves the tag unfinished: the caller collects attributes, flushes them and then writes the
    // closing bracket. Attributes still pending from an earlier tag are dropped here, so flush
    // before opening another. There is no blank after the tag, so one that takes attributes has to
    // bring its own trailing blank.
    void OpenTag(const QString &tag)
    {
        m_body += u'<' + m_prefix + u':' + tag;
        m_attributes.clear();
    }
    /// A component may set one attribute twice (block, final): the values form one list.
    void Attribute(const QString &name, const QString &value)
    {
        for (auto &a : m_attributes)
            if (a.first == name) {
                // For example, "block" set to "extension" and then to "restriction" ends up as the
                // single value "extension restriction". XML forbids the same attribute twice in
                // one tag.
                a.second += u' ' + value;
                return;
            }
        m_attributes.append({name, value});
    }
    /// Writes the attributes of the tag being opened.
    void FlushAttributes()
    {
        // Values are escaped here and nowhere earlier, so callers of Attribute pass raw text;
        // escaping it beforehand would double it.
        for (const auto &a : m_attributes)
            m_body += a.first + QStringLiteral("=\"") + EscapeXML(a.second)
                      + QStringLiteral("\" ");
        m_attributes.clear();
    }
    // Uses the current m_prefix, so Build must close the tags of the previous component before it
    // switches to the prefix of the next one. A trailing blank in the tag is harmless, as XML
    // allows white space there in an end tag.
    void CloseTag(const QString &tag)
    {
        m_body += QStringLiteral("</") + m_prefix + u':' + tag + QStringLiteral(">\r\n");
    }
    // Ends a top-level component: first the tag written last, which is not on the stack, then its
    // enclosing tags from the innermost out. Each pop takes back the level that was added when the
    // tag was pushed.
    void CloseAll()
    {
        CloseTag(m_previousTag);
        while (!m_stack.isEmpty()) {
            --m_depth;
            Indent();
            CloseTag(m_stack.takeLast());
        }
        m_body += MSCRLF;
    }
    void PopAndClose()
    {
        // The depth drops before indenting so that the end tag lines up with its start tag.
        --m_depth;
        Indent();
        if (!m_stack.isEmpty())
            CloseTag(m_stack.takeLast());
    }
    // Starts m_header but leaves the schema tag open; FinishSchema adds the remaining attributes
    // and the closing bracket. Each call must be paired with a FinishSchema, which also takes back
    // the depth raised here.
    void OpenSchema(qint64 namespaceId);
    void FinishSchema();
    QString TagText();
    void ElementDetails(bool attribute);
    void TypeDetails();
    void WildcardDetails();
    void PlacementDetails();
    void Derivation();
    /// Name of a component, prefixed when it belongs to another collection.
    QString ReferenceName(qint64 componentId, QString *namespaceName);

    // Held by reference, so the database and the view table must outlive the builder.
    TMSDatabase &m_db;
    const TXMLViews &m_views;
    const int m_collectionId;

    int m_depth = 0;
    // m_header and m_body belong to the schema being written and are emptied into m_result by
    // FinishSchema.
    QString m_body, m_header, m_result;
    // Tags of the components enclosing the current one, outermost first. The current component's
    // own tag is in m_tag and is pushed only when a nested component follows.
    QStringList m_stack;
    QList<QPair<QString, QString>> m_attributes;
    QString m_prefix, m_previousPrefix;
    // Namespace id of the schema being written; 0 while none has been opened.
    qint64 m_openNamespace = 0;
    // Collected while components are read and written into the schema header by FinishSchema.
    QString m_elementForm, m_attributeForm, m_imported;
    // Ids of the row in hand, except m_scoping, which still holds the scoping id of the row before
    // until Build has finished the current one.
    qint64 m_id = 0, m_scoping = 0, m_base = 0;
    QString m_kind, m_derivation;
    QString m_tag, m_previousTag;
};

void TSchemaTextBuilder::OpenSchema(qint64 namespaceId)
{
    auto rows = Query(m_views.Namespace, m_collectionId, namespaceId);
    const QString name = rows->Eof() ? QString() : Text(*rows, "name");
    // "XXX" stands for a namespace that has no row or no name, so the header still gets a target
    // namespace.
    const QString shown = EscapeXML(name.isEmpty() ? QStringLiteral("XXX") : name);
    m_header += u'<' + m_prefix + QStringLiteral(":schema ");
    m_header += QStringLiteral("targetNamespace = \"") + shown + QStringLiteral("\"\r\n");
    m_header += QStringLiteral("  xmlns = \"") + shown + QStringLiteral("\"\r\n");
    ++m_depth;
}

void TSchemaTextBuilder::FinishSchema()
{
    // Still empty when no element, or no attribute, has had its detail row read; "unqualified" is
    // also the default of XML Schema itself.
    if (m_elementForm.isEmpty())
        m_elementForm = QStringLiteral("unqualified");
    if (m_attributeForm.isEmpty())
        m_attributeForm = QStringLiteral("unqualified");
    m_header += QStringLiteral("  elementFormDefault = \"") + m_elementForm
                + QStringLiteral("\"\r\n  attributeFormDefault = \"") + m_attributeForm
                + QStringLiteral("\"\r\n");
    // Declares the prefix that the tags of this schema use. It must be m_previousPrefix: on a
    // change of namespace, Build has already set m_prefix to that of the next schema.
    m_header += QStringLiteral("  xmlns:") + m_previousPrefix + QStringLiteral(" = \"")
                + EscapeXML(m_imported.isEmpty() ? XSDNamespace : m_imported)
                + QStringLiteral("\">\r\n\r\n");
    // Cleared so that the next schema can record its own imported namespace; ReferenceName fills
    // it only while it is empty.
    m_imported.clear();
    // The header goes out before the body although it was completed after it.
    m_result += m_header;
    m_header.clear();
    --m_depth;
    Indent();
    m_body += QStringLiteral("</") + m_previousPrefix + QStringLiteral(":schema >\r\n");
    m_result += m_body;
    m_body.clear();
}

// Derives the tag from m_kind and, for a model group, from a query by m_id, so Build must set both
// first. An unknown kind or compositor repeats the previous component's tag. The trailing blanks
// separate the tag from its first attribute.
QString TSchemaTextBuilder::TagText()
{
    if (m_kind.size() != 1)
        return m_previousTag;
    switch (m_kind.at(0).unicode()) {
    case 'A': return QStringLiteral("attribute ");
    case 'E': return QStringLiteral("element ");
    case 'G': return QStringLiteral("attributeGroup ");
    // A model group's kind does not tell which group it is; its compositor does: A gives "all", C
    // "choice" and S "sequence".
    case 'M': {
        auto group = Query(m_views.ModelGroup, m_id);
        const QString compositor = group->Eof() ? QString() : Text(*group, "compositor");
        if (compositor == u"A")
            return QStringLiteral("all ");
        if (compositor == u"C")
            return QStringLiteral("choice ");
        if (compositor == u"S")
            return QStringLiteral("sequence ");
        return m_previousTag;
    }
    case 'C': return QStringLiteral("complexSimpleType ");
    case 'K': return QStringLiteral("complexType ");
    case 'L': return QStringLiteral("listType ");
    case 'N': case 'V': case 'W': return QStringLiteral("any ");
    case 'P': return QStringLiteral("primitiveType ");
    case 'S': return QStringLiteral("simpleType ");
    case 'U': return QStringLiteral("unionType");
    case 'Z': return QStringLiteral("anySimpleType ");
    default: break;
    }
    return m_previousTag;
}

// Serves elements and attributes alike; abstract, nillable, block and final are read for elements
// only. Without a detail row neither attributes nor the form default change.
void TSchemaTextBuilder::ElementDetails(bool attribute)
{
    auto rows = Query(attribute ? m_views.Attribute : m_views.Element, m_id);
    if (rows->Eof())
        return;
    TDataSet &r = *rows;
    const bool fixed = Bool(r, "is_default_fixed");
    const QString value = Text(r, "default_value");
    // A fixed value is written even when it is empty, whereas a default is written only when it
    // has text. The two exclude each other, as XML Schema requires.
    if (fixed)
        Attribute(QStringLiteral("fixed"), value);
    if (!attribute) {
        if (Bool(r, "is_abstract"))
            Attribute(QStringLiteral("abstract"), QStringLiteral("true"));
        if (Bool(r, "is_nillable"))
            Attribute(QStringLiteral("nillable"), QStringLiteral("true"));
    }
    (attribute ? m_attributeForm : m_elementForm) = Bool(r, "must_be_qualified")
                                                        ? QStringLiteral("qualified")
                                                        : QStringLiteral("unqualified");
    if (!attribute) {
        const struct { const char *Column, *Name, *Value; } flags[] = {
            {"is_extension_blocked", "block", "extension"},
            {"is_restriction_blocked", "block", "restriction"},
            {"is_substitution_blocked", "block", "substitution"},
            {"is_final_extension", "final", "extension"},
            {"is_final_restriction", "final", "restriction"},
        };
        // Several flags may feed one attribute, and Attribute joins them in table order: all three
        // block flags give "extension restriction substitution".
        for (const auto &f : flags)
            if (Bool(r, f.Column))
                Attribute(QLatin1String(f.Name), QLatin1String(f.Value));
    }
    if (!value.isEmpty() && !fixed)
        Attribute(QStringLiteral("default"), value);
}

void TSchemaTextBuilder::TypeDetails()
{
    auto rows = Query(m_views.Type, m_id);
    if (rows->Eof())
        return;
    // The order of the rows is the order of the values in the text: a type final for both lists
    // and unions gets "list union".
    const struct { const char *Column, *Name, *Value; } flags[] = {
        {"is_abstract", "abstract", "true"},
        {"allows_mixed_content", "mixed", "true"},
        {"is_extension_blocked", "block", "extension"},
        {"is_restriction_blocked", "block", "restriction"},
        {"is_final_extension", "final", "extension"},
        {"is_final_restriction", "final", "restriction"},
        {"is_final_list_member", "final", "list"},
        {"is_final_union_member", "final", "union"},
    };
    for (const auto &f : flags)
        if (Bool(*rows, f.Column))
            Attribute(QLatin1String(f.Name), QLatin1String(f.Value));
}

void TSchemaTextBuilder::WildcardDetails()
{
    auto rows = Query(m_views.Wildcards, m_id);
    if (rows->Eof())
        return;
    const QString process = Text(*rows, "process_content");
    if (process.startsWith(u'L'))
        Attribute(QStringLiteral("processContents"), QStringLiteral("lax"));
    else if (process.startsWith(u'P'))
        Attribute(QStringLiteral("processContents"), QStringLiteral("skip"));
    else if (process.startsWith(u'S'))
        Attribute(QStringLiteral("processContents"), QStringLiteral("strict"));
    // The namespace list is written only when it names what is allowed; a wildcard that disallows
    // namespaces gets no namespace attribute.
    if (!Bool(*rows, "disallow_namespaces")) {
        auto namespaces = Query(m_views.WildcardNamespaces, m_id);
        if (!namespaces->Eof())
            Attribute(QStringLiteral("namespace"), Text(*namespaces, "namespace"));
    }
}

QString TSchemaTextBuilder::ReferenceName(qint64 componentId, QString *namespaceName)
{
    auto rows = Query(m_views.ComponentById, componentId);
    if (rows->Eof())
        return QString();
    const QString name = Text(*rows, "name");
    // Names of this collection stay unprefixed, since the header makes the target namespace the
    // default one. An unnamed component gives empty text, for which PlacementDetails writes no
    // type.
    if (name.isEmpty() || Int(*rows, "xml_collection_id") == m_collectionId)
        return name;
    // Only the first foreign namespace of a schema is kept, because the header binds a single one.
    // Callers that pass null, as Derivation does, leave it untouched.
    if (namespaceName && m_imported.isEmpty()) {
        auto ns = Query(m_views.Namespace, Int(*rows, "xml_collection_id"),
                        Int(*rows, "xml_namespace_id"));
        if (!ns->Eof())
            *namespaceName = Text(*ns, "name");
    }
    return m_prefix + u':' + name;
}

// Queries the placements from both sides: first the row where this component holds another, which
// gives the value and the type, then the row where it is itself placed, which gives the occurrence
// limits.
void TSchemaTextBuilder::PlacementDetails()
{
    qint64 placed = 0;
    {
        auto rows = Query(m_views.Placements, m_id);
        if (!rows->Eof()) {
            const bool fixed = Bool(*rows, "is_default_fixed");
            const QString value = Text(*rows, "default_value");
            if (fixed)
                Attribute(QStringLiteral("fixed"), value);
            if (!value.isEmpty() && !fixed)
                Attribute(QStringLiteral("default"), value);
            placed = Int(*rows, "placed_xml_component_id");
        }
    }
    {
        auto rows = Query(m_views.PlacedPlacements, m_id);
        const QString minimum = rows->Eof() ? QString() : Text(*rows, "min_occurences");
        const QString maximum = rows->Eof() ? QString() : Text(*rows, "max_occurences");
        if (maximum != u"1") {
            if (!minimum.isEmpty())
                Attribute(QStringLiteral("minOccurs"), minimum);
            // The catalog gives the largest 32-bit integer for "no limit": 2147483647 becomes
            // "unbounded", while 5 stays "5".
            if (!maximum.isEmpty())
                Attribute(QStringLiteral("maxOccurs"), maximum == u"2147483647"
                                                           ? QStringLiteral("unbounded")
                                                           : maximum);
        }
    }
    // What a model group places is one of its members and not its type, so no type attribute is
    // derived for it.
    if (placed > 0 && m_kind != u"M") {
        const QString type = ReferenceName(placed, &m_imported);
        if (!type.isEmpty())
            Attribute(QStringLiteral("type"), type);
    }
}

// Writes the derivation element with its facets inside the current component, whose start tag must
// already be complete. Without a base or without facets it writes nothing.
void TSchemaTextBuilder::Derivation()
{
    if (m_base <= 0 || Query(m_views.Facets, m_id)->Eof())
        return;
    // Lowercased to serve as the tag name: "RESTRICTION" becomes "restriction".
    const QString derivation = m_derivation.toLower();
    m_body += MSCRLF;
    ++m_depth;
    Indent();
    OpenTag(derivation + u' ');
    Attribute(QStringLiteral("base"), ReferenceName(m_base, nullptr));
    FlushAttributes();
    m_body += u'>';
    // Queried afresh, because the rows opened for the emptiness test above were released with that
    // statement.
    auto facets = Query(m_views.Facets, m_id);
    ++m_depth;
    m_body += MSCRLF;
    static const struct { const char *Kind, *Tag; } tags[] = {
        {"LG", "length "}, {"LN", "minLength "}, {"LX", "maxLength "}, {"PT", "pattern "},
        {"EU", "enumeration "}, {"IN", "minInclusive "}, {"IX", "maxInclusive "},
        {"EN", "minExclusive "}, {"EX", "maxExclusive "}, {"DT", "totalDigits  "},
        {"DF", "fractionDigits "}, {"WS", "whiteSpace "},
    };
    QString tag;
    for (; !facets->Eof(); facets->Next()) {
        const QString kind = Text(*facets, "kind");
        for (const auto &t : tags)
            if (kind == QLatin1String(t.Kind))
                tag = QLatin1String(t.Tag);
        Indent();
        OpenTag(tag);
        if (Bool(*facets, "is_fixed"))
            Attribute(QStringLiteral("fixed"), QStringLiteral("true"));
        const QString value = Text(*facets, "value");
        if (!value.isEmpty())
            Attribute(QStringLiteral("value"), value);
        FlushAttributes();
        // A facet has no content, so its tag closes itself and never reaches the stack.
        m_body += QStringLiteral("/>\r\n");
    }
    --m_depth;
    Indent();
    CloseTag(derivation);
    --m_depth;
    // Leaves the position indented for the component's own end tag, which is appended when the
    // next row or the end of the walk closes it.
    Indent();
}

QString TSchemaTextBuilder::Build()
{
    // The script passes this text as an N'' literal, which SQL Server holds as UTF-16, and the
    // declared encoding has to agree with that.
    m_result = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n");
    auto components = Query(m_views.Components, m_collectionId);
    bool first = true;
    for (; !components->Eof(); components->Next()) {
        TDataSet &c = *components;
        // Saved before TagText runs, which falls back on it, and needed below to close the
        // component before this one.
        m_previousTag = m_tag;
        m_id = Int(c, "xml_component_id");
        const qint64 b = Int(c, "scoping_xml_component_id");
        m_base = Int(c, "base_xml_component_id");
        m_kind = Text(c, "kind");
        m_derivation = Text(c, "derivation_desc");
        // An empty kind ends the walk, and the switch below can then read the first character.
        // m_tag still names the last component written, so the closing steps after the loop remain
        // right.
        if (m_kind.isEmpty())
            break;
        m_tag = TagText();

        const qint64 a = m_scoping;
        // Compares the scoping id with that of the row before. Ids 0, 65, 66, 66, 0 in turn open a
        // top-level component, go down a level twice, close a sibling and finally close all that
        // is open. Nesting comes from neighbouring rows alone, so nested components must follow
        // the one that holds them.
        if (b > 0 && a < b) {
            m_body += MSCRLF;
            ++m_depth;
            m_stack.append(m_previousTag);
        } else if (b > 0 && b < a) {
            if (!m_stack.isEmpty() && m_stack.last() == m_previousTag)
                m_body += MSCRLF;
            else
                CloseTag(m_previousTag);
            PopAndClose();
        } else if (b > 0 && b == a) {
            CloseTag(m_previousTag);
        } else if (b == 0 && !first) {
            CloseAll();
        }

        // Comes after the closing tags above, which still need the old prefix, and before
        // FinishSchema, which reads it from m_previousPrefix.
        m_previousPrefix = m_prefix;
        const qint64 namespaceId = Int(c, "xml_namespace_id");
        m_prefix = QStringLiteral("xs") + QString::number(namespaceId);
        // A new namespace starts a new schema element. The first component has none to finish,
        // which the 0 in m_openNamespace tells. By now the end tags of a finished top-level
        // component are in m_body, so FinishSchema takes them along.
        if (namespaceId != m_openNamespace) {
            if (m_openNamespace != 0)
                FinishSchema();
            OpenSchema(namespaceId);
            m_openNamespace = namespaceId;
        }

        Indent();
        OpenTag(m_tag);
        const QString name = Text(c, "name");
        if (!name.isEmpty())
            Attribute(QStringLiteral("name"), name);
        switch (m_kind.at(0).unicode()) {
        case 'E': ElementDetails(false); break;
        case 'A': ElementDetails(true); break;
        case 'G': case 'M': break;
        case 'N': case 'V': case 'W': WildcardDetails(); break;
        case 'C': case 'K': case 'L': case 'P': case 'S': case 'U': case 'Z':
            TypeDetails();
            break;
        default: break;
        }
        PlacementDetails();
        // The type and placement steps only collect attributes; they must be complete here, as the
        // start tag ends on the next line.
        FlushAttributes();
        m_body += u'>';
        Derivation();
        m_scoping = b;
        first = false;
    }
    if (first) {
        // No component: an empty schema element.
        m_prefix = m_previousPrefix = QStringLiteral("xs1");
        // Needs both prefixes set beforehand: OpenSchema writes m_prefix and FinishSchema writes
        // m_previousPrefix.
        OpenSchema(0);
        FinishSchema();
        return m_result;
    }
    // No further row will close the last component, so the loop's hand-over is repeated here to
    // let CloseAll and FinishSchema see its tag and prefix.
    m_previousTag = m_tag;
    m_previousPrefix = m_prefix;
    CloseAll();
    FinishSchema();
    return m_result;
}

} // namespace

// Tells which table of catalog queries fits the server. Text without a readable build number
// counts as the release names.
bool UsesEarlyXMLCatalogNames(int majorVersion, const QString &versionText)
{
    // Only the first 2005 builds; later servers have other build numbers that may hold a 9.
    if (majorVersion != 9)
        return false;
    const qsizetype at = versionText.indexOf(u'9');
    if (at < 0)
        return false;
    // Nine characters reach just past the build number: "9.00.1399.06" is cut to "9.00.1399", so
    // the last dot is the one before 1399. That gives false, while "9.00.1116" gives true.
    const QString part = versionText.mid(at, 9);
    const qsizetype dot = part.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // Stops at the first character that is not a digit, so text following a shorter build number
    // does not spoil the conversion.
    qsizetype end = dot + 1;
    while (end < part.size() && part.at(end).isDigit())
        ++end;
    bool ok = false;
    const int build = part.mid(dot + 1, end - dot - 1).toInt(&ok);
    return ok && build < 1117;
}

// ---- TMSXMLSchemaColl ----

void TMSXMLSchemaColl::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    // A source of another kind contributes only what the base class copies.
    if (const auto *s = dynamic_cast<const TMSXMLSchemaColl *>(&source)) {
        ObjectId = s->ObjectId;
        CreateDate = s->CreateDate;
        ModifyDate = s->ModifyDate;
        SchemaText = s->SchemaText;
    }
}

// Expects the column aliases of GetRefreshSQL. Besides reading the row it rebuilds the schema
// text, which costs several catalog queries for each component of the collection.
void TMSXMLSchemaColl::ReadDetails(TDataSet &row)
{
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    Comment = RowText(row, QStringLiteral("cmt"));
    const auto date = [&row](const char *column) {
        const TField *f = row.FieldByName(QLatin1String(column));
        // A NULL date becomes an invalid QDateTime.
        return f->IsNull() ? QDateTime() : f->AsDateTime();
    };
    CreateDate = date("create_date");
    ModifyDate = date("modify_date");
    // An item held by another kind of collection, or by none, keeps the schema text it has.
    if (auto *collection = dynamic_cast<TMSXMLSchemaColls *>(GetCollection()))
        collection->BuildSchemaText(ObjectId, *this);
}

QString TMSXMLSchemaColl::GetCreateSQL() const
{
    // The three strings go into one arg call, which replaces the markers together. With chained
    // calls, a "%3" inside a name or a "%1" inside the schema text could be taken for a marker.
    QString sql = QStringLiteral("CREATE XML SCHEMA COLLECTION %1.%2 AS N'%3'\r\nGO")
                      .arg(QuoteName(OwnerName), QuoteName(GetName()),
                           QuoteStringLiteral(SchemaText));
    if (!Comment.trimmed().isEmpty())
        sql += MSGap + GetCommentSQL(GetName(), true);
    return sql;
}

QString TMSXMLSchemaColl::GetDropSQL(const QString &name) const
{
    // The name comes from the caller, while the owner is the item's own.
    return QStringLiteral("DROP XML SCHEMA COLLECTION %1.%2\r\nGO")
        .arg(QuoteName(OwnerName), QuoteName(name));
}

QString TMSXMLSchemaColl::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    // Without a database the owner level is called "schema". The first marker is quoted in the
    // template; the other two get their quotes from NLiteral.
    return QStringLiteral("'%1', %2, 'XML SCHEMA COLLECTION', %3")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             NLiteral(name));
}

QString TMSXMLSchemaColl::GetPropertyAlterSQL(const QString &name) const
{
    QString sql;
    // The ALTER statement is made only when bit 2 of ChangedBits is set; otherwise the result
    // holds just what WithCommentChangeSQL adds to an empty script.
    if (ChangedBits & 2)
        sql = QStringLiteral("ALTER XML SCHEMA COLLECTION %1.%2 ADD N'%3'\r\nGO")
                  .arg(QuoteName(OwnerName), QuoteName(name), QuoteStringLiteral(SchemaText));
    return WithCommentChangeSQL(sql, name);
}

void TMSXMLSchemaColl::GetDependencies(TMSDependencyList &dependents,
                                       TMSDependencyList &references)
{
    // The base class fills the lists first; the query below adds the columns and parameters typed
    // with the collection, as its catalog views exist from SQL Server 2005 on.
    TMSBaseItem::GetDependencies(dependents, references);
    if (!HasDependencies() || !IsSQL2005OrLater(ServerVersion()))
        return;
    const QString name = NLiteral(GetName());
    // The first half finds columns and returns their names with onobj 0; the second finds
    // parameters and returns onobj 1 with no column name. UNION drops equal rows, so a procedure
    // with two such parameters appears once. The single arg call fills both places of %1.
    ExecUsageQuery(
        QStringLiteral(
            "SELECT do.name, do.type, du.name AS usrname, CAST(0 AS bit) AS onobj,  "
            "c.name AS colname  FROM sys.types t  INNER JOIN sys.schemas s ON s.schema_id = "
            "t.schema_id  INNER JOIN sys.columns c ON t.user_type_id = c.user_type_id  "
            "INNER JOIN sys.objects do ON do.object_id = c.object_id  INNER JOIN sys.schemas "
            "du ON du.schema_id = do.schema_id  INNER JOIN sys.xml_schema_collections xs ON "
            "xs.xml_collection_id = c.xml_collection_id  WHERE xs.name = %1 UNION SELECT "
            "o.name, o.type, u.name AS usrname, CAST(1 AS bit) AS onobj, '' AS colname FROM "
            "sys.types pt INNER JOIN sys.schemas pts ON pt.schema_id = pts.schema_id INNER "
            "JOIN sys.parameters p ON p.user_type_id = pt.user_type_id INNER JOIN sys.objects "
            "o ON p.object_id = o.object_id INNER JOIN sys.schemas u ON o.schema_id = "
            "u.schema_id INNER JOIN sys.xml_schema_collections xs ON xs.xml_collection_id = "
            "p.xml_collection_id WHERE xs.name = %1")
            .arg(name),
        dependents, references);
}

// ---- TMSXMLSchemaColls ----

QString TMSXMLSchemaColls::GetRefreshSQL(const QString &name, const QString &) const
{
    // Empty text where the server has no XML schema collections.
    if (!IsSQL2005OrLater(ServerVersion()))
        return QString();
    // Class 10 keeps the descriptions of other kinds with the same id out.
    const QString sql = QStringLiteral(
        "SELECT xc.xml_collection_id AS id, xc.name, xc.create_date, xc.modify_date, "
        "s.name AS owner, CAST(p.[value] AS nvarchar(4000)) AS cmt FROM "
        "sys.xml_schema_collections xc INNER JOIN sys.schemas s ON s.schema_id = xc.schema_id "
        "LEFT OUTER JOIN sys.extended_properties p ON p.class = 10 AND p.major_id = "
        "xc.xml_collection_id AND p.name = 'MS_Description'");
    // The full list leaves out the built-in "sys" collection and is sorted by name and owner; a
    // lookup by name does neither.
    return name.isEmpty()
               ? sql + QStringLiteral(" WHERE xc.name != 'sys' ORDER BY xc.name, s.name")
               : sql + QStringLiteral(" WHERE xc.name = ") + NLiteral(name);
}

// Called from ReadDetails once the id is known. Without a database the item's text stays as it
// was.
void TMSXMLSchemaColls::BuildSchemaText(int collectionId, TMSXMLSchemaColl &item)
{
    TMSDatabase *db = MSDatabase();
    if (!db)
        return;
    const bool early = UsesEarlyXMLCatalogNames(db->GetServerVersion(),
                                                db->GetServerVersionText());
    TSchemaTextBuilder builder(*db, early ? EarlyViews : ReleaseViews, collectionId);
    item.SchemaText = builder.Build();
}

} // namespace Meta
