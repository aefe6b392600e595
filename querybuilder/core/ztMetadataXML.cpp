// The metadata XML: writing and reading the container, its objects, fields, relations and
// parameters (element forms and reader defaults as the query builder stores them with itself).

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztQBXMLUtils.h"
#include "querybuilder/core/ztQualifiedNames.h"

#include "core/system/CoreExceptions.h"
#include "core/storage/XMLReaderWriter.h"
#include "core/system/Persistent.h"

#include <QDomDocument>
#include <QDomElement>

namespace Qb {

namespace {

/// The "platform" word of type elements written by this system.
const QString OwnPlatformTag = QStringLiteral("native");
// Goes on the root element when a container is saved; LoadFromXML does not look at it, so changing
// it does not affect reading.
const QString SchemaLocation = QStringLiteral("https://www.zentrova.example/schemas/metadata.xsd");

// Writes the element even when the value is empty. Callers that want an empty value left out test
// it first, as the description and alternative name writers do.
void AppendText(QDomDocument &doc, QDomElement &parent, const QString &name,
                const QString &value)
{
    parent.appendChild(CreateValueElement(doc, name, value));
}

// SaveToXML fills the element through its last argument, so it starts null here and is appended
// afterwards. The identifier is dereferenced unchecked: optional ones go through HasText first.
void AppendIdentifier(QDomDocument &doc, QDomElement &parent, const QString &name,
                      const TastTokenIdentifier *id)
{
    QDomElement e;
    id->SaveToXML(doc, name, e);
    parent.appendChild(e);
}

// Each name part is stored under an "item" child. Every reader of a qualified name in this code
// passes the same word, so the two sides must change together.
void AppendName(QDomDocument &doc, QDomElement &parent, const QString &name,
                const TSQLQualifiedName *value)
{
    QDomElement e;
    value->SaveToXML(doc, name, e, QStringLiteral("item"));
    parent.appendChild(e);
}

// A null identifier and one with empty text both count as absent, which lets the writers skip
// optional parts with one test.
bool HasText(const TastTokenIdentifier *id)
{
    return id && !id->Text().isEmpty();
}

/// A present element's text; null when the element is absent.
QVariant Value(const QDomElement &e, const QString &name)
{
    return GetChildElementValue(e, name);
}

// Lenient by design of its return: an absent element and a text that VarToBool cannot read both
// give the fallback. IntValue differs, as it throws on unreadable text.
bool BoolValue(const QVariant &v, bool fallback)
{
    if (v.isNull())
        return fallback;
    bool ok = false;
    const bool b = VarToBool(v, &ok);
    return ok ? b : fallback;
}

// An absent element gives 0, which matches the writers leaving out a size, precision or scale of
// 0. Text that is present must be a whole number after trimming: " 12 " gives 12, while "12a"
// throws EConvertError naming the element passed in what, and that ends the load.
int IntValue(const QVariant &v, const QString &what)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value (%2)").arg(v.toString(), what));
    return n;
}

/// "type" of a field: the platform attribute decides how the content is read.
int ReadFieldType(const QDomElement &field)
{
    // The element itself is needed here, not just its text, because the platform attribute selects
    // the reading.
    const QDomElement e = FindChildElement(field, QStringLiteral("type"));
    if (e.isNull())
        return 0;
    // The text is taken straight from the element, so its escaped characters are decoded here
    // before it is parsed as a number or looked up as a type name.
    const QString text = DecodeXmlChars(e.text()).trimmed();
    bool isInt = false;
    const int n = text.toInt(&isInt);
    const QString platform = e.attribute(QStringLiteral("platform")).toLower();
    // Our own codes are stored as numbers and come back unchanged; a text that is not a number
    // gives 0 and is not tried as a type name.
    if (platform == OwnPlatformTag)
        return isInt ? n : 0;
    if (platform == QLatin1String("net"))
        return FieldTypeFromTypeName(text);
    // A Java number belongs to the JDBC numbering and has to be translated: "4" here goes through
    // FieldTypeFromJDBCType, while "4" without a platform is returned as 4.
    if (platform == QLatin1String("java"))
        return isInt ? FieldTypeFromJDBCType(n) : 0;
    // With no platform, or an unknown one, a number is taken as a native code and any other text
    // is looked up as a type name.
    if (isInt)
        return n;
    return text.isEmpty() ? 0 : FieldTypeFromTypeName(text);
}

// Maps "1" to 1 and "*" to 2, the inverse of CardinalityText; other text that is present gives 0.
// The fallback serves only an absent element, so a caller can tell "not stated" from "not
// recognised".
int ReadCardinality(const QDomElement &e, const QString &name, int fallback)
{
    const QVariant v = Value(e, name);
    if (v.isNull())
        return fallback;
    const QString t = v.toString().trimmed().toUpper();
    if (t == QLatin1String("1"))
        return 1;
    if (t == QLatin1String("*"))
        return 2;
    return 0;
}

// Values other than 1 and 2 become an empty text. Keep the two codes in step with ReadCardinality.
QString CardinalityText(int value)
{
    return value == 1 ? QStringLiteral("1") : value == 2 ? QStringLiteral("*") : QString();
}

// An absent child leaves the target as it was, so loading into an object that already has a name
// keeps the parts the XML does not mention.
void ReadIdentifier(const QDomElement &e, const QString &name, TastTokenIdentifier *target)
{
    const QDomElement child = FindChildElement(e, name);
    if (!child.isNull())
        target->LoadFromXML(child);
}

/// Reads a database name, schema and object name from three optional child elements and
/// hands each present one to its setter (a relation's child, a synonym's target).
template <class SetDatabase, class SetSchema, class SetName>
void ReadNameTriple(TztBaseSQLContext *context, const QDomElement &element,
                    const QString &databaseTag, const QString &schemaTag, const QString &nameTag,
                    SetDatabase setDatabase, SetSchema setSchema, SetName setName)
{
    // Each part is optional, and its setter is not called when its element is absent, so the old
    // value stays. The setters run in the order database, schema, name.
    const QDomElement db = FindChildElement(element, databaseTag);
    if (!db.isNull()) {
        // The name is built in a temporary that this TastPtr holds only until the end of the
        // block, so a setter must not rely on the bare pointer afterwards.
        TastPtr<TSQLQualifiedName> name(new TSQLQualifiedName(context));
        name->LoadFromXML(db, QStringLiteral("item"));
        setDatabase(name.get());
    }
    // Schema and object name are read the same way; the flag beside each tag only chooses which
    // setter receives the identifier.
    for (const auto &[tag, isSchema] : {std::pair{schemaTag, true}, std::pair{nameTag, false}}) {
        const QDomElement e = FindChildElement(element, tag);
        if (e.isNull())
            continue;
        TastPtr<TastTokenIdentifier> id(new TastTokenIdentifier(context));
        id->LoadFromXML(e);
        if (isSchema)
            setSchema(id.get());
        else
            setName(id.get());
    }
}

} // namespace

// ---- bases and lists -----------------------------------------------------------------------

QDomElement TztMetadataBase::SaveToXML(QDomDocument &document, const QString &tagName)
{
    // The base form is an empty element with the given tag; derived classes build their own
    // content.
    return document.createElement(tagName);
}

// The base item has nothing to read. The list loader calls this on each new item, and item types
// with content override it.
void TztMetadataCollectionItemBase::LoadFromXML(const QDomElement &) {}

// Items are written in list order under the tag from GetItemTagName, the same tag LoadItemsFromXML
// searches for.
QDomElement TztMetadataCollectionBase::SaveToXML(QDomDocument &document, const QString &tagName)
{
    QDomElement e = document.createElement(tagName);
    for (TztMetadataCollectionItemBase *item : m_items)
        e.appendChild(item->SaveToXML(document, GetItemTagName()));
    return e;
}

// Replaces the list's content with the matching children and returns how many were read;
// TztMetadataObject::LoadFromXML uses that count to decide whether its fields count as loaded.
// Children with another tag are skipped.
int TztMetadataCollectionBase::LoadItemsFromXML(const QDomElement &element)
{
    int read = 0;
    InUpdateBracket(this, [&] {
        Clear();
        // An upper bound only: childNodes also counts comments and elements with other tags, so
        // with 5 child nodes of which 4 match, room is asked for 5 and 4 are added.
        SetCapacity(element.childNodes().count());
        const QString tag = GetItemTagName();
        for (QDomElement child = element.firstChildElement(tag); !child.isNull();
             child = child.nextSiblingElement(tag)) {
            // The item is in the list before it is read. If its LoadFromXML throws, the old items
            // are already gone and the new one is partly filled, which is why SetXML loads into a
            // scratch container.
            AddNew()->LoadFromXML(child);
            ++read;
        }
    });
    return read;
}

// Writes a list of names under a tag chosen by the caller, since the same list type serves key
// fields, child fields and custom aggregate functions.
QDomElement TztMetadataQualifiedNamesList::SaveNamesToXML(QDomDocument &document,
                                                          const QString &tagName,
                                                          const QString &nameTag) const
{
    QDomElement e = document.createElement(tagName);
    for (int i = 0; i < GetCount(); ++i)
        AppendName(document, e, nameTag, GetItem(i));
    return e;
}

void TztMetadataQualifiedNamesList::LoadNamesFromXML(const QDomElement &element,
                                                     const QString &nameTag)
{
    // The names read replace the old ones, even when the element holds no matching child: the list
    // is then left empty. Callers keep the old names by not calling this when the element is
    // absent.
    InUpdateBracket(this, [&] {
        Clear();
        for (QDomElement child = element.firstChildElement(nameTag); !child.isNull();
             child = child.nextSiblingElement(nameTag)) {
            TastPtr<TSQLQualifiedName> name(new TSQLQualifiedName(Context()));
            name->LoadFromXML(child, QStringLiteral("item"));
            AddName(name.get());
        }
    });
}

// ---- fields ---------------------------------------------------------------------------------

QDomElement TztMetadataField::SaveToXML(QDomDocument &document, const QString &tagName)
{
    // Values equal to the reader's defaults are left out to keep the text short: a nullable,
    // writable field that is no key and has size 0 gets no elements for these. Changing a default
    // in LoadFromXML therefore changes the meaning of texts already saved.
    QDomElement e = document.createElement(tagName);
    AppendName(document, e, QStringLiteral("name"), Name());
    // Only a virtual calculated field has its expression stored; for other fields the reader finds
    // no element and sets none.
    if (IsVirtualCalculatedField())
        AppendText(document, e, QStringLiteral("expression"), Expression());
    if (!FieldTypeName.isEmpty())
        AppendText(document, e, QStringLiteral("type_name"), FieldTypeName);
    // The type is written even when it is 0, and it carries the platform word so that
    // ReadFieldType takes the number back untranslated.
    QDomElement type = CreateValueElement(document, QStringLiteral("type"), FieldType);
    type.setAttribute(QStringLiteral("platform"), OwnPlatformTag);
    e.appendChild(type);
    if (Size != 0)
        e.appendChild(CreateValueElement(document, QStringLiteral("size"), Size));
    if (Precision != 0)
        e.appendChild(CreateValueElement(document, QStringLiteral("precision"), Precision));
    if (Scale != 0)
        e.appendChild(CreateValueElement(document, QStringLiteral("scale"), Scale));
    if (PrimaryKey)
        e.appendChild(CreateValueElement(document, QStringLiteral("primary_key"), true));
    // Nullable is the one flag written when false, because its absence reads as true. Primary key
    // and read-only work the other way round.
    if (!Nullable)
        e.appendChild(CreateValueElement(document, QStringLiteral("nullable"), false));
    if (ReadOnly)
        e.appendChild(CreateValueElement(document, QStringLiteral("readonly"), true));
    if (!AltName.isEmpty())
        AppendText(document, e, QStringLiteral("alt_name"), AltName);
    if (!ShortDescription.isEmpty())
        AppendText(document, e, QStringLiteral("descr"), ShortDescription);
    if (!LongDescription.isEmpty())
        AppendText(document, e, QStringLiteral("long_descr"), LongDescription);
    return e;
}

// Name and expression stay as they were when their elements are absent, but everything else is
// overwritten with the default. Loading over an existing field thus resets, for example, its size
// to 0 when no size is given.
void TztMetadataField::LoadFromXML(const QDomElement &element)
{
    const QDomElement name = FindChildElement(element, QStringLiteral("name"));
    if (!name.isNull())
        m_name->LoadFromXML(name, QStringLiteral("item"));
    const QVariant expression = Value(element, QStringLiteral("expression"));
    if (!expression.isNull())
        SetExpression(expression.toString());
    FieldType = ReadFieldType(element);
    FieldTypeName = Value(element, QStringLiteral("type_name")).toString();
    ShortDescription = Value(element, QStringLiteral("descr")).toString();
    LongDescription = Value(element, QStringLiteral("long_descr")).toString();
    AltName = Value(element, QStringLiteral("alt_name")).toString();
    // A malformed number throws from here, after the name, type and descriptions have been set and
    // before Changed is called.
    Size = IntValue(Value(element, QStringLiteral("size")), QStringLiteral("size"));
    Precision = IntValue(Value(element, QStringLiteral("precision")), QStringLiteral("precision"));
    Scale = IntValue(Value(element, QStringLiteral("scale")), QStringLiteral("scale"));
    PrimaryKey = BoolValue(Value(element, QStringLiteral("primary_key")), false);
    ReadOnly = BoolValue(Value(element, QStringLiteral("readonly")), false);
    // The default is true, the counterpart of SaveToXML writing this element only for fields that
    // are not nullable.
    Nullable = BoolValue(Value(element, QStringLiteral("nullable")), true);
    Changed();
}

// ---- relations and parameters ---------------------------------------------------------------

QDomElement TztMetadataRelation::SaveToXML(QDomDocument &document, const QString &tagName)
{
    QDomElement e = document.createElement(tagName);
    // Only a foreign key gets the attribute; a relation without it reads back with ForeignKey
    // false.
    if (ForeignKey)
        e.setAttribute(QStringLiteral("type"), QStringLiteral("fk"));
    e.appendChild(
        KeyFields()->SaveNamesToXML(document, QStringLiteral("key_fields"),
                                    QStringLiteral("field_name")));
    // Both cardinalities are written whatever their value, because the reader's defaults are not
    // neutral: an absent key side means 1 and an absent child side means many.
    AppendText(document, e, QStringLiteral("key_cardinality"), CardinalityText(KeyCardinality()));
    if (ChildDatabaseName()->PartCount() > 0)
        AppendName(document, e, QStringLiteral("child_database"), ChildDatabaseName());
    if (HasText(ChildSchemaName()))
        AppendIdentifier(document, e, QStringLiteral("child_schema"), ChildSchemaName());
    // The child's object name is written unconditionally, unlike its database and schema, which
    // appear only when they have content.
    AppendIdentifier(document, e, QStringLiteral("child_name"), ChildObjectName());
    e.appendChild(
        ChildFields()->SaveNamesToXML(document, QStringLiteral("child_fields"),
                                      QStringLiteral("field_name")));
    AppendText(document, e, QStringLiteral("child_cardinality"),
               CardinalityText(ChildCardinality()));
    return e;
}

void TztMetadataRelation::LoadFromXML(const QDomElement &element)
{
    InUpdateBracket(this, [&] {
        // The comparison ignores case, so "fk" as written by SaveToXML and "FK" are both accepted;
        // any other type word means no foreign key.
        ForeignKey = element.hasAttribute(QStringLiteral("type"))
                     && element.attribute(QStringLiteral("type")).toUpper() == QLatin1String("FK");
        // An absent field list leaves the current one alone, while a present one replaces it.
        const QDomElement keys = FindChildElement(element, QStringLiteral("key_fields"));
        if (!keys.isNull())
            KeyFields()->LoadNamesFromXML(keys, QStringLiteral("field_name"));
        const QDomElement children = FindChildElement(element, QStringLiteral("child_fields"));
        if (!children.isNull())
            ChildFields()->LoadNamesFromXML(children, QStringLiteral("field_name"));
        // With neither element present the relation becomes one to many: 1 on the key side, 2
        // (written as "*") on the child side.
        SetKeyCardinality(ReadCardinality(element, QStringLiteral("key_cardinality"), 1));
        SetChildCardinality(ReadCardinality(element, QStringLiteral("child_cardinality"), 2));
        // The child's name parts go through the relation's setters rather than straight into
        // members; parts missing from the XML keep their current values.
        ReadNameTriple(
            Context(), element, QStringLiteral("child_database"), QStringLiteral("child_schema"),
            QStringLiteral("child_name"), [this](auto *n) { SetChildDatabase(n); },
            [this](auto *id) { SetChildSchema(id); }, [this](auto *id) { SetChildName(id); });
    });
}

QDomElement TztMetadataParameter::SaveToXML(QDomDocument &document, const QString &tagName)
{
    QDomElement e = document.createElement(tagName);
    AppendIdentifier(document, e, QStringLiteral("name"), Name());
    if (!AltName.isEmpty())
        AppendText(document, e, QStringLiteral("alt_name"), AltName);
    // Unlike a field's type, this one has no platform attribute; the parameter reader takes any
    // number as a native code.
    e.appendChild(CreateValueElement(document, QStringLiteral("type"), FieldType));
    if (Size != 0)
        e.appendChild(CreateValueElement(document, QStringLiteral("size"), Size));
    if (Precision != 0)
        e.appendChild(CreateValueElement(document, QStringLiteral("precision"), Precision));
    if (Scale != 0)
        e.appendChild(CreateValueElement(document, QStringLiteral("scale"), Scale));
    // Stored as the enumerator's number, so reordering TParamType would change the meaning of
    // saved texts.
    e.appendChild(CreateValueElement(document, QStringLiteral("param_type"), int(ParamType)));
    if (!ShortDescription.isEmpty())
        AppendText(document, e, QStringLiteral("descr"), ShortDescription);
    if (!LongDescription.isEmpty())
        AppendText(document, e, QStringLiteral("long_descr"), LongDescription);
    return e;
}

void TztMetadataParameter::LoadFromXML(const QDomElement &element)
{
    ReadIdentifier(element, QStringLiteral("name"), m_name.get());
    AltName = Value(element, QStringLiteral("alt_name")).toString();
    ShortDescription = Value(element, QStringLiteral("descr")).toString();
    LongDescription = Value(element, QStringLiteral("long_descr")).toString();
    // A number is used as the type code directly, other text is looked up as a type name, and an
    // absent element gives 0.
    const QVariant type = Value(element, QStringLiteral("type"));
    bool isInt = false;
    const int code = type.toString().trimmed().toInt(&isInt);
    FieldType = type.isNull() ? 0 : isInt ? code : FieldTypeFromTypeName(type.toString());
    Size = IntValue(Value(element, QStringLiteral("size")), QStringLiteral("size"));
    Precision = IntValue(Value(element, QStringLiteral("precision")), QStringLiteral("precision"));
    Scale = IntValue(Value(element, QStringLiteral("scale")), QStringLiteral("scale"));
    // An absent element gives 0, so the enumerator with value 0 is the default kind. Text that is
    // not a number throws, as it does for the sizes above.
    ParamType = TParamType(
        IntValue(Value(element, QStringLiteral("param_type")), QStringLiteral("param_type")));
    Changed();
}

// ---- objects --------------------------------------------------------------------------------

QDomElement TztMetadataObject::SaveToXML(QDomDocument &document, const QString &tagName)
{
    TztMetadataContainer *container = Container();
    // Saving can trigger a metadata load: when the fields are not loaded yet, they are requested
    // first, unless the container works offline. An object without a container also asks. Set the
    // container offline to save just what is already in memory.
    if (!GetFields()->Loaded && !(container && container->WorkOffline()))
        EnsureMetadataLoaded();
    QDomElement e = document.createElement(tagName);
    if (HasText(DbLink()))
        AppendIdentifier(document, e, QStringLiteral("dblink"), DbLink());
    if (DatabaseName()->PartCount() > 0)
        AppendName(document, e, QStringLiteral("database"), DatabaseName());
    if (HasText(SchemaName()))
        AppendIdentifier(document, e, QStringLiteral("schema"), SchemaName());
    AppendIdentifier(document, e, QStringLiteral("name"), ObjectName());
    if (!AltName().isEmpty())
        AppendText(document, e, QStringLiteral("alt_name"), AltName());
    if (ExpressionAST())
        AppendText(document, e, QStringLiteral("expression"), Expression());
    // Both flags are written even at their usual values, because the reader keeps the object's
    // current value when an element is absent, so leaving one out would not restore it.
    e.appendChild(CreateValueElement(document, QStringLiteral("system"), System));
    e.appendChild(CreateValueElement(document, QStringLiteral("visible"), Visible));
    if (!ShortDescription.isEmpty())
        AppendText(document, e, QStringLiteral("descr"), ShortDescription);
    if (!LongDescription.isEmpty())
        AppendText(document, e, QStringLiteral("long_descr"), LongDescription);
    // Tested again because the load above may have been skipped or may not have filled the fields.
    // An object whose fields are not loaded gets no "fields" element, which keeps "unknown"
    // distinct from a list that was read.
    if (GetFields()->Loaded)
        e.appendChild(GetFields()->SaveToXML(document, QStringLiteral("fields")));
    if (GetRelations()->GetCount() > 0)
        e.appendChild(GetRelations()->SaveToXML(document, QStringLiteral("relations")));
    return e;
}

void TztMetadataObject::LoadFromXML(const QDomElement &element)
{
    InUpdateBracket(this, [&] {
        // Absent elements generally leave the object's current values in place, so this merges
        // into the object; the field list is the exception.
        ReadIdentifier(element, QStringLiteral("dblink"), m_dbLink.get());
        ReadIdentifier(element, QStringLiteral("schema"), m_schemaName.get());
        ReadIdentifier(element, QStringLiteral("name"), m_objectName.get());
        const QDomElement db = FindChildElement(element, QStringLiteral("database"));
        if (!db.isNull())
            m_databaseName->LoadFromXML(db, QStringLiteral("item"));
        // The name parts above are read straight into the members, bypassing any setter, so the
        // names are rebuilt once, after all four parts are in. Moving this up would rebuild them
        // from a mixture of old and new parts.
        RebuildNames();
        const QVariant alt = Value(element, QStringLiteral("alt_name"));
        if (!alt.isNull())
            SetAltName(alt.toString());
        const QVariant expression = Value(element, QStringLiteral("expression"));
        if (!expression.isNull())
            SetExpression(expression.toString());
        // The current value is the fallback, so an absent or unreadable flag changes nothing.
        System = BoolValue(Value(element, QStringLiteral("system")), System);
        Visible = BoolValue(Value(element, QStringLiteral("visible")), Visible);
        const QVariant descr = Value(element, QStringLiteral("descr"));
        if (!descr.isNull())
            ShortDescription = descr.toString();
        const QVariant longDescr = Value(element, QStringLiteral("long_descr"));
        if (!longDescr.isNull())
            LongDescription = longDescr.toString();
        TztMetadataFieldsList *fields = GetFields();
        const QDomElement fieldsElement = FindChildElement(element, QStringLiteral("fields"));
        if (!fieldsElement.isNull()) {
            // The fields count as loaded only when at least one was read. An empty "fields"
            // element clears the list and leaves Loaded false, so a later save outside offline
            // mode asks for the metadata again.
            const int read = fields->LoadItemsFromXML(fieldsElement);
            fields->Loaded = read > 0;
        } else {
            // No "fields" element means the XML knows nothing of the fields, so the old ones are
            // dropped rather than kept beside the new name.
            InUpdateBracket(fields, [&] { fields->Clear(); });
        }
        // Relations are treated differently from fields: without the element the existing ones
        // stay, and with it they are replaced.
        const QDomElement relations = FindChildElement(element, QStringLiteral("relations"));
        if (!relations.isNull())
            GetRelations()->LoadItemsFromXML(relations);
        Changed();
    });
}

// Extends the element built by the base class, so the target's name parts follow the common ones.
// Each part is written only when it has content, and a synonym with an unknown target has none of
// them.
QDomElement TztMetadataSynonym::SaveToXML(QDomDocument &document, const QString &tagName)
{
    QDomElement e = TztMetadataObject::SaveToXML(document, tagName);
    if (RefDatabaseName()->PartCount() > 0)
        AppendName(document, e, QStringLiteral("ref_database"), RefDatabaseName());
    if (HasText(RefSchemaName()))
        AppendIdentifier(document, e, QStringLiteral("ref_schema"), RefSchemaName());
    if (HasText(RefObjectName()))
        AppendIdentifier(document, e, QStringLiteral("ref_name"), RefObjectName());
    return e;
}

void TztMetadataSynonym::LoadFromXML(const QDomElement &element)
{
    // The common part is read first, in its own update bracket; the target then goes through the
    // setters, and parts absent from the XML keep their values.
    TztMetadataObject::LoadFromXML(element);
    InUpdateBracket(this, [&] {
        ReadNameTriple(
            Context(), element, QStringLiteral("ref_database"), QStringLiteral("ref_schema"),
            QStringLiteral("ref_name"), [this](auto *n) { SetRefDatabaseName(n); },
            [this](auto *id) { SetRefSchemaName(id); },
            [this](auto *id) { SetRefObjectName(id); });
    });
}

// ---- the container --------------------------------------------------------------------------

QDomElement TztMetadataContainer::SaveToXML(QDomDocument &document, const QString &tagName)
{
    QDomElement e = document.createElement(tagName);
    // The bracket spans the whole save because writing the objects may load their metadata and so
    // change them on the way.
    InUpdateBracket(this, [&] {
        e.setAttribute(QStringLiteral("xmlns:xsi"),
                       QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
        e.setAttribute(QStringLiteral("xsi:noNamespaceSchemaLocation"), SchemaLocation);
        if (DefaultDatabaseName()->PartCount() > 0)
            AppendName(document, e, QStringLiteral("default_database"), DefaultDatabaseName());
        if (DefaultSchemaNames()->GetCount() > 0) {
            QDomElement schemas;
            DefaultSchemaNames()->SaveToXML(document, QStringLiteral("default_schemas"), schemas,
                                            QStringLiteral("item"));
            e.appendChild(schemas);
        }
        if (CustomAggregateFunctions()->GetCount() > 0)
            e.appendChild(CustomAggregateFunctions()->SaveNamesToXML(
                document, QStringLiteral("custom_aggregate_functions"),
                QStringLiteral("custom_aggregate_function")));
        // The kind name becomes the element's tag, and that tag is what LoadFromXML uses to pick
        // the class. A new kind of object needs an entry there too, or its elements are skipped on
        // reading.
        for (TztMetadataObject *object : m_objects)
            e.appendChild(object->SaveToXML(document, object->GetKindName()));
    });
    return e;
}

QString TztMetadataContainer::GetXML()
{
    QDomDocument document;
    // The root must be called "metadata": LoadFromXML rejects any other tag.
    document.appendChild(SaveToXML(document, QStringLiteral("metadata")));
    return SerializeDocument(document);
}

void TztMetadataContainer::LoadFromXML(const QDomElement &element)
{
    // Checked before anything is touched, so a wrong root leaves the container unchanged.
    if (element.tagName() != QLatin1String("metadata"))
        throw Exception(QBFormat(QBText(QStringLiteral("ztQBErrorBadXMLTagNotFound"),
                                        QStringLiteral("Bad XML file: tag \"%s\" not found.")),
                                 {QStringLiteral("metadata")}));
    // Objects already present are not cleared here: those read are added to them, and the defaults
    // are replaced only when their elements exist. SetXML is the call that replaces the content.
    InUpdateBracket(this, [&] {
        const QDomElement db = FindChildElement(element, QStringLiteral("default_database"));
        if (!db.isNull())
            DefaultDatabaseName()->LoadFromXML(db, QStringLiteral("item"));
        const QDomElement schemas = FindChildElement(element, QStringLiteral("default_schemas"));
        if (!schemas.isNull())
            DefaultSchemaNames()->LoadFromXML(schemas, QStringLiteral("item"));
        const QDomElement aggregates =
            FindChildElement(element, QStringLiteral("custom_aggregate_functions"));
        if (!aggregates.isNull())
            CustomAggregateFunctions()->LoadNamesFromXML(
                aggregates, QStringLiteral("custom_aggregate_function"));
        // Room for the existing objects plus every child node, an upper bound since some children
        // are not objects: 10 objects and 6 nodes, one of them default_schemas, reserve 16 and end
        // at 15 or fewer.
        SetCapacity(GetObjectCount() + element.childNodes().count());
        for (QDomElement child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            const QString tag = child.tagName();
            TztMetaClass cls = tag == QLatin1String("table")  ? &TztMetadataTable::StaticClass
                               : tag == QLatin1String("view") ? &TztMetadataView::StaticClass
                               : tag == QLatin1String("procedure")
                                   ? &TztMetadataProcedure::StaticClass
                               : tag == QLatin1String("synonym") ? &TztMetadataSynonym::StaticClass
                                                                 : nullptr;
            // Elements with an unknown tag are skipped without an error. This also passes over the
            // default and aggregate elements already handled above.
            if (!cls)
                continue;
            auto *object = static_cast<TztMetadataObject *>(cls->Create(this, Context()));
            // The object joins the container before it is read, so if its XML raises an error a
            // partly read object remains in the container.
            AddObject(object);
            object->LoadFromXML(child);
        }
    });
}

// Works in three steps: a nesting check, the parse, then LoadFromXML. The first two run before the
// container is touched, so a malformed text changes nothing, but an error inside the third can
// leave it partly filled.
void TztMetadataContainer::LoadXMLText(const QString &text)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    try {
        // The DOM parses and frees its tree recursively: too deep a text never reaches it.
        CheckXmlNesting(text, QStringLiteral("metadata"));
    } catch (const EXMLReaderTooDeep &e) {
        // Reported with the same wording as a parser error, so callers see one kind of exception
        // for unreadable text.
        throw Exception(QBFormat(QBText(QStringLiteral("ztQBErrorBadXML"),
                                        QStringLiteral("Error parsing XML: %s")),
                                 {e.Message()}));
    }
    if (!document.setContent(text, &message, &line, &column))
        throw Exception(QBFormat(QBText(QStringLiteral("ztQBErrorBadXML"),
                                        QStringLiteral("Error parsing XML: %s")),
                                 {message.isEmpty()
                                      ? QBText(QStringLiteral("ztQBErrorUnknownError"),
                                               QStringLiteral("Unknown error"))
                                      : QStringLiteral("%1 (line %2, column %3)")
                                            .arg(message)
                                            .arg(line)
                                            .arg(column)}));
    InUpdateBracket(this, [&] {
        if (!document.documentElement().isNull())
            LoadFromXML(document.documentElement());
    });
}

void TztMetadataContainer::SetXML(const QString &text)
{
    // Read into a scratch container first: a text that fails half-way (a bad number, a bad
    // expression) must not leave this container cleared or half-filled.
    TztMetadataContainer scratch(nullptr, Context());
    // The scratch container is kept offline so that reading the text does not turn to a live
    // database for metadata.
    scratch.SetWorkOffline(true);
    // Any error leaves from here, before this container's bracket is opened, so its old content
    // survives intact.
    scratch.LoadXMLText(text);
    InUpdateBracket(this, [&] {
        Assign(&scratch);
        // The aggregate functions are copied only when the text brought some, so a text without
        // them does not empty the list through this call.
        if (scratch.CustomAggregateFunctions()->GetCount() > 0)
            CustomAggregateFunctions()->Assign(scratch.CustomAggregateFunctions());
    });
}

} // namespace Qb
