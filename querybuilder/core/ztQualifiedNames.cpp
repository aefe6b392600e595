/*
 * Holds dotted SQL names, binds them to FROM sources and writes them as SQL or XML. Parts are
 * stored last first, so in db.schema.table item 0 is table; the append methods insert at 0 and the
 * qualifier methods add at the end. A database object or column with a Source is written through
 * that source's reference, and DetachFromSource turns the reference back into parts of its own.
 * The list classes keep several names, owning them or not, and GetCandidateNames uses one to
 * collect the full names a short name may stand for.
 */
#include "querybuilder/core/ztQualifiedNames.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztStatistics.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include "querybuilder/core/ztQBXMLUtils.h"

#include <QDomDocument>
#include <QDomElement>

#include <algorithm>

namespace Qb {

QB_NODE_IMPL(TSQLQualifiedName, TastTokenList)
QB_NODE_IMPL(TSQLDatabaseObject, TSQLQualifiedName)
QB_NODE_IMPL(TSQLObjectColumn, TSQLQualifiedName)
QB_NODE_IMPL(TSQLIdentifiersCollection, TastNodeWithCollection)

bool IsQualifiedNameEmpty(const TSQLQualifiedName *name)
{
    if (!name)
        return true;
    if (name->PartCount() > 0)
        return false;
    // A name without parts still counts as filled when its database link has text.
    return !name->DatabaseLink || name->DatabaseLink->Text().isEmpty();
}

TSQLQualifiedName *CloneQualifiedName(const TSQLQualifiedName *name, TztBaseSQLContext *context)
{
    return CloneAs(name, context);
}

// ---- TSQLQualifiedName --------------------------------------------------------------------

TSQLQualifiedName::TSQLQualifiedName(TztBaseSQLContext *context) : TastTokenList(context)
{
    AddField(DatabaseLink, &StaticClass);
}

// The new part becomes the rightmost one: appending c to a.b gives a.b.c.
void TSQLQualifiedName::AppendIdentifier(const QString &text, bool caseSensitive)
{
    InsertItem(0, new TastTokenIdentifier(Context(), caseSensitive, text));
}

void TSQLQualifiedName::AppendPart(TastNode *part)
{
    InsertItem(0, part);
}

// The new part becomes the leftmost one: adding a to b.c gives a.b.c. To add several qualifiers,
// start with the one nearest the name.
void TSQLQualifiedName::AddQualifier(TastNode *part)
{
    TastNodeWithList::AddItem(part);
}

void TSQLQualifiedName::AppendIdentifierSQL(const QString &sqlText)
{
    AppendPart(TastTokenIdentifier::CreateWithSQLText(Context(), sqlText));
}

void TSQLQualifiedName::AddQualifierSQL(const QString &sqlText)
{
    AddQualifier(TastTokenIdentifier::CreateWithSQLText(Context(), sqlText));
}

// Copies the parts only; the database link of the given name is left behind.
void TSQLQualifiedName::AppendParts(const TSQLQualifiedName *name)
{
    if (!name)
        return;
    // All clones are made before the first one is inserted, so the loop bound and positions stay
    // valid even when a name is appended to itself.
    std::vector<TastNode *> copies;
    for (int i = 0; i < name->PartCount(); ++i)
        copies.push_back(static_cast<TastNode *>(name->DottedPart(i)->Clone(Context())));
    for (TastNode *part : copies)
        AppendPart(part);
}

// The part leaves the list and the caller must free it; an empty name gives null.
TastNode *TSQLQualifiedName::ExtractLastPart()
{
    return GetCount() ? ExtractItem(0) : nullptr;
}

void TSQLQualifiedName::RemoveFirstQualifier()
{
    // The leftmost qualifier is the last stored item. A name with a single part becomes empty.
    if (GetCount())
        DeleteItem(GetCount() - 1);
}

void TSQLQualifiedName::Clear()
{
    TastNodeWithList::Clear();
    DatabaseLink.Set(nullptr);
}

// Compares from the left, so a.b.c starts with a.b but not with b.c. An empty name is a prefix of
// every name, a null one of none, and database links are not compared.
bool TSQLQualifiedName::StartsWith(const TSQLQualifiedName *name) const
{
    if (!name || PartCount() < name->PartCount())
        return false;
    for (int i = 0; i < name->PartCount(); ++i)
        if (Context()->CompareNameParts(DottedPart(i), name->DottedPart(i)) != 0)
            return false;
    return true;
}

// The link comes first, ahead of the dotted parts. The list receives the name's own nodes, not
// copies, so the caller must not free them.
void TSQLQualifiedName::GetParts(std::vector<TastNode *> &list) const
{
    if (DatabaseLink)
        list.push_back(DatabaseLink.Get());
    for (int i = 0; i < PartCount(); ++i)
        list.push_back(DottedPart(i));
}

QString TSQLQualifiedName::GetSQL() const
{
    return GetNodeSQL(const_cast<TSQLQualifiedName *>(this), Context()->SQLBuilderDefault());
}

QString TSQLQualifiedName::GetExpandedSQL() const
{
    return GetNodeSQL(const_cast<TSQLQualifiedName *>(this), Context()->SQLBuilderExpanded());
}

QString TSQLQualifiedName::GetUnquotedSQL() const
{
    return GetNodeSQL(const_cast<TSQLQualifiedName *>(this), Context()->SQLBuilderQuoteNone());
}

// Calls WriteDottedParts directly, so the result has neither the source reference nor the database
// link that GetSQL may include.
QString TSQLQualifiedName::GetPartsSQL() const
{
    TSQLBuilder *builder = Context()->SQLBuilderDefault();
    builder->BeginBuild();
    try {
        const_cast<TSQLQualifiedName *>(this)->WriteDottedParts(builder,
                                                                 builder->MainQueryFormat());
    } catch (...) {
        // The builder belongs to the context and is used by other calls too, so each BeginBuild
        // needs its EndBuild even when writing a part throws.
        builder->EndBuild();
        throw;
    }
    builder->EndBuild();
    return builder->Text();
}

// Items are written in stored order, so the last part of the name comes first in the XML. The
// element is created here but not attached, and the database link is not written.
void TSQLQualifiedName::SaveToXML(QDomDocument &document, const QString &tagName,
                                  QDomElement &element, const QString &itemTagName) const
{
    element = document.createElement(tagName);
    for (int i = 0; i < GetCount(); ++i) {
        QDomElement item;
        if (auto *id = dynamic_cast<TastTokenIdentifier *>(GetItem(i))) {
            id->SaveToXML(document, itemTagName, item);
        } else {
            // A part that is not an identifier is saved by its text alone, and LoadFromXML reads
            // it back as an ordinary identifier that is not case-sensitive.
            item = document.createElement(itemTagName);
            auto *token = dynamic_cast<TastToken *>(GetItem(i));
            item.setAttribute(QStringLiteral("name"),
                              EncodeXmlChars(token ? token->Text() : QString()));
            item.setAttribute(QStringLiteral("case_sens"), QStringLiteral("false"));
        }
        element.appendChild(item);
    }
}

// Replaces the current content, including any database link. Other tags are skipped, so
// itemTagName must be the one used for saving.
void TSQLQualifiedName::LoadFromXML(const QDomElement &element, const QString &itemTagName)
{
    Clear();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.nodeName() != itemTagName)
            continue;
        // The smart pointer frees the identifier if loading it throws; release hands it to the
        // list afterwards.
        TastPtr<TastTokenIdentifier> id(new TastTokenIdentifier(Context()));
        id->LoadFromXML(child);
        // Adding at the end restores the stored order, since SaveToXML wrote item 0 first.
        TastNodeWithList::AddItem(id.release());
    }
}

void TSQLQualifiedName::WriteDottedParts(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    for (int i = 0; i < PartCount(); ++i) {
        if (i > 0)
            builder->AddSymbol(QStringLiteral("."));
        DottedPart(i)->WriteSQL(builder, format);
    }
}

void TSQLQualifiedName::WritePartsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteDottedParts(builder, format);
}

void TSQLQualifiedName::WriteDatabaseLinkSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (!DatabaseLink)
        return;
    builder->AddSymbol(QStringLiteral("@"));
    DatabaseLink->WriteSQL(builder, format);
}

// The link follows the last part, as in schema.table@link.
void TSQLQualifiedName::WriteNameSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WritePartsSQL(builder, format);
    WriteDatabaseLinkSQL(builder, format);
}

void TSQLQualifiedName::GetReferenceParts(std::vector<TastNode *> &list) const
{
    GetParts(list);
}

void TSQLQualifiedName::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    WriteNameSQL(builder, format);
}

// ---- helpers for bound names ---------------------------------------------------------------

namespace {

/// The name the statistics record for a source that is not bound to metadata.
const TSQLQualifiedName *SourceStatName(TSQLFromSource *source)
{
    if (auto *object = dynamic_cast<TSQLFromObject *>(source))
        return object->SourceName;
    if (auto *function = dynamic_cast<TSQLFromFunction *>(source))
        return function->FunctionName;
    return nullptr;
}

/// The object statistic of a bound source (added to \a stats); the number of new entries.
int AddSourceStatistic(TSQLFromSource *source, TztStatsObjects *stats)
{
    if (!stats)
        return 0;
    if (auto *object = dynamic_cast<TSQLFromObject *>(source)) {
        if (object->WithItem) {
            TztStatsObjects *withStats = object->WithItem->ObjectStats();
            return withStats ? stats->MergeFrom(withStats) : 0;
        }
        // A source bound to metadata is recorded under its full metadata name, otherwise under the
        // name as written and without a metadata object.
        if (TztMetadataObject *mo = object->GetMetadataObject())
            return stats->AddObjectUsage(mo, mo->FullName(), object->Alias);
        return stats->AddObjectUsage(nullptr, object->SourceName, object->Alias);
    }
    if (auto *function = dynamic_cast<TSQLFromFunction *>(source))
        return stats->AddObjectUsage(nullptr, function->FunctionName, function->Alias);
    return 0;
}

/// Puts the source's reference in front of \a name's parts (detaching it from the source).
void PrefixWithSource(TSQLQualifiedName *name, TSQLFromSource *source)
{
    TztBaseSQLContext *context = name->Context();
    // An alias replaces the whole object name, so for a source s.t with alias x, col becomes x.col
    // and no link is taken over.
    if (TastTokenIdentifier *alias = source->AliasIdentifier()) {
        name->AddQualifier(CloneIdentifier(alias, context));
        return;
    }
    auto *object = dynamic_cast<TSQLFromObject *>(source);
    if (!object || !object->SourceName)
        return;
    const TSQLDatabaseObject *objectName = object->SourceName;
    // Runs from right to left because AddQualifier puts each part in front: for s.t, col first
    // becomes t.col and then s.t.col.
    for (int i = objectName->PartCount() - 1; i >= 0; --i)
        name->AddQualifier(static_cast<TastNode *>(objectName->DottedPart(i)->Clone(context)));
    if (objectName->DatabaseLink)
        name->DatabaseLink = CloneToken(objectName->DatabaseLink, context);
}

void AddOnce(TztSourceList &list, TSQLFromSource *source)
{
    if (source && std::find(list.begin(), list.end(), source) == list.end())
        list.push_back(source);
}

} // namespace

// ---- TSQLDatabaseObject -------------------------------------------------------------------

TSQLDatabaseObject::TSQLDatabaseObject(TztBaseSQLContext *context) : TSQLQualifiedName(context) {}

// True when this node is the very name that its FROM source is defined by. Such a name has to be
// written from its own parts; going through the source would lead GetReferenceParts back to the
// same node without end.
bool TSQLDatabaseObject::IsOwnSourceName() const
{
    if (auto *object = dynamic_cast<TSQLFromObject *>(Source))
        return object->SourceName.Get() == this;
    if (auto *function = dynamic_cast<TSQLFromFunction *>(Source))
        return function->FunctionName.Get() == this;
    return false;
}

// Writes the object's own name and leaves out default qualifiers where the builder's skipping mode
// allows. With default database main and default schema dbo, main.dbo.orders becomes orders under
// opsSkipAll, keeps all parts under opsSkipNone, and becomes dbo.orders in other modes.
void TSQLDatabaseObject::WriteObjectName(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    TztBaseSQLContext *context = Context();
    TztBaseSyntaxProvider *provider = context->SyntaxProvider();
    TztMetadataContainer *container = context->MetadataContainer();
    const int n = PartCount();
    bool fullyQualified = false;
    if (provider) {
        const bool s = provider->SupportsSchemas();
        const bool d = provider->SupportsMultipleDatabases();
        // Full means three parts when the server has both databases and schemas, and two when it
        // has just one of them. Shorter names are written as they stand, because their qualifiers
        // cannot be assigned to a level with certainty.
        fullyQualified = (s && d && n >= 3) || ((s != d) && n >= 2);
    }
    if (!container || !provider || !fullyQualified) {
        WriteDottedParts(builder, format);
        return;
    }
    const bool hasSchemas = provider->SupportsSchemas();
    const TztObjectPrefixSkipping skipping = builder->ObjectPrefixSkipping();
    // Works on a copy, since taking the object and schema off the end changes the name. What is
    // left in the copy is the database part, and the order of the two extractions matters.
    TastPtr<TSQLQualifiedName> copy(new TSQLQualifiedName(context));
    copy->AppendParts(this);
    TastPtr<TastNode> objectPart(copy->ExtractLastPart());
    TastPtr<TastNode> schemaPart(hasSchemas ? copy->ExtractLastPart() : nullptr);

    bool schemaMayBeSkipped = false;
    // There is no database part to write, so on a server without multiple databases the schema
    // alone decides.
    if (IsQualifiedNameEmpty(copy.get())) {
        schemaMayBeSkipped = !provider->SupportsMultipleDatabases();
    } else if (skipping == opsSkipNone || IsQualifiedNameEmpty(container->DefaultDatabaseName())
               || !context->SameReferencedNames(copy.get(), container->DefaultDatabaseName())) {
        // Once the database is written, schemaMayBeSkipped stays false. Without the schema,
        // db.schema.table would shrink to db.table and db would be read as a schema.
        copy->WritePartsSQL(builder, format);
        builder->AddSymbol(QStringLiteral("."));
    } else {
        schemaMayBeSkipped = true;
    }
    if (hasSchemas && schemaPart) {
        auto *schemaId = dynamic_cast<TastTokenIdentifier *>(schemaPart.get());
        const bool skip = skipping == opsSkipAll && schemaMayBeSkipped
                          && container->DefaultSchemaNames()->GetCount() > 0 && schemaId
                          && container->DefaultSchemaNames()->ContainsIdentifier(schemaId);
        if (!skip) {
            schemaPart->WriteSQL(builder, format);
            builder->AddSymbol(QStringLiteral("."));
        }
    }
    if (objectPart)
        objectPart->WriteSQL(builder, format);
}

// WriteReferenceName both writes and reports whether it did, so it has to be the last test; the
// fallback runs only when it returns false.
void TSQLDatabaseObject::WritePartsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // A source without a name of its own to refer by (a function or derived table without an
    // alias) leaves the name as it was read.
    if (!Source || IsOwnSourceName() || !Source->WriteReferenceName(builder, format))
        WriteObjectName(builder, format);
}

void TSQLDatabaseObject::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (Source && !IsOwnSourceName() && Source->WriteReferenceName(builder, format)) {
        // A name written through its source ends with the source's suffix, and the return keeps
        // its own database link from being added as well.
        Source->WriteReferenceSuffix(builder, format);
        return;
    }
    WriteObjectName(builder, format);
    WriteDatabaseLinkSQL(builder, format);
}

void TSQLDatabaseObject::GetReferenceParts(std::vector<TastNode *> &list) const
{
    if (!Source || IsOwnSourceName()) {
        GetParts(list);
        return;
    }
    // An alias hides the object name, so it is the only part of the reference.
    if (TastTokenIdentifier *alias = Source->AliasIdentifier()) {
        list.push_back(alias);
        return;
    }
    if (auto *object = dynamic_cast<TSQLFromObject *>(Source)) {
        // The source's name is asked in turn. It recognises itself through IsOwnSourceName and
        // returns its own parts, which ends the recursion.
        if (object->SourceName)
            object->SourceName->GetReferenceParts(list);
        return;
    }
    GetParts(list);
}

// Writes the source's reference into the parts before dropping the pointer, because afterwards
// nothing else holds the qualifier. A defining name is left alone, or t would become t.t.
void TSQLDatabaseObject::DetachFromSource()
{
    if (Source && !IsOwnSourceName())
        PrefixWithSource(this, Source);
    Source = nullptr;
}

// Unlike DetachFromSource this adds no qualifier; it only makes sure no pointer to the given
// source remains.
void TSQLDatabaseObject::SourceRemoved(TSQLFromSource *source)
{
    if (Source == source)
        Source = nullptr;
}

void TSQLDatabaseObject::CollectSourceReference(TztSourceList &list)
{
    AddOnce(list, Source);
}

int TSQLDatabaseObject::GatherStatistics()
{
    // The count is the sum of the new entries from the base class and from the source.
    int added = TSQLQualifiedName::GatherStatistics();
    if (Source)
        added += AddSourceStatistic(Source, ObjectStats());
    return added;
}

void TSQLDatabaseObject::Assign(const TastNodeBase *source)
{
    TSQLQualifiedName::Assign(source);
    // The copy refers to the same source object; the source itself is not cloned.
    if (auto *other = dynamic_cast<const TSQLDatabaseObject *>(source))
        Source = other->Source;
}

// ---- TSQLObjectColumn ---------------------------------------------------------------------

TSQLObjectColumn::TSQLObjectColumn(TztBaseSQLContext *context) : TSQLQualifiedName(context) {}

TSQLObjectColumn::~TSQLObjectColumn() = default;

void TSQLObjectColumn::SetMetadataField(const TztMetadataField *field)
{
    // Setting the field already held changes nothing, so the result of the column's own getter can
    // be passed back.
    if (field == m_metadataField.get())
        return;
    if (!field) {
        m_metadataField.reset();
        return;
    }
    // Keeps a private copy, so the column does not depend on the lifetime of the caller's field. A
    // new object is made instead of changing the old one, because Assign lets several columns
    // share it.
    auto copy = std::make_shared<TztMetadataField>(nullptr, Context());
    copy->Assign(field);
    m_metadataField = std::move(copy);
}

void TSQLObjectColumn::WritePartsSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    // The alternative name stands in for all dotted parts at once, and only for a bound column and
    // a builder that asks for such names.
    if (Source && PartCount() > 0 && m_metadataField && !m_metadataField->AltName.isEmpty()
        && builder->UseAltNames()) {
        WriteAltName(builder, Context(), m_metadataField->AltName);
        return;
    }
    WriteDottedParts(builder, format);
}

// Has three forms: a virtual field expanded into its expression, a bound column written as source
// reference, dot and name, and an unbound column written as it was read with its link.
void TSQLObjectColumn::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    if (Source && m_metadataField && m_metadataField->IsVirtualCalculatedField()
        && builder->ExpandVirtualFields()) {
        // The field's expression, bound to this column's source by the object's own name.
        TastPtr<TastNode> expression(
            static_cast<TastNode *>(m_metadataField->ExpressionAST()->Clone(Context())));
        TSQLFromSource *source = Source;
        // Takes the alias off the source while the expression is bound, since the expression names
        // the object itself. The smart pointer only guards it: unless released back to the source
        // on both paths, the alias would be destroyed here.
        TastPtr<TSQLAliasObjectAlias> alias(source->Alias.Take());
        try {
            expression->PrepareAndFixup({}, TztSourceList{source});
        } catch (...) {
            source->Alias = alias.release();
            throw;
        }
        // The alias goes back before the expression is written, so its references are built with
        // the source in its normal state.
        source->Alias = alias.release();
        expression->WriteSQL(builder, format);
    } else if (Source) {
        // The dot is added only if the source wrote a reference; otherwise the column would begin
        // with a stray dot.
        if (Source->WriteReferenceName(builder, format))
            builder->AddSymbol(QStringLiteral("."));
        WritePartsSQL(builder, format);
        Source->WriteReferenceSuffix(builder, format);
    } else {
        WriteNameSQL(builder, format);
    }
    // Oracle's outer-join mark follows the complete column, whichever of the three forms was
    // written.
    if (OuterJoinMark)
        builder->AddSymbol(QStringLiteral("(+)"));
}

// Lists the source's parts first and then the column's own: with alias o, price gives o and price.
// A source with neither an alias nor an object name contributes nothing.
void TSQLObjectColumn::GetReferenceParts(std::vector<TastNode *> &list) const
{
    if (Source) {
        if (TastTokenIdentifier *alias = Source->AliasIdentifier()) {
            list.push_back(alias);
        } else if (auto *object = dynamic_cast<TSQLFromObject *>(Source)) {
            if (object->SourceName)
                object->SourceName->GetReferenceParts(list);
        }
    }
    GetParts(list);
}

// After this, col bound to a source with alias x is the plain name x.col and no longer follows
// changes of that alias.
void TSQLObjectColumn::DetachFromSource()
{
    if (Source)
        PrefixWithSource(this, Source);
    Source = nullptr;
}

void TSQLObjectColumn::SourceRemoved(TSQLFromSource *source)
{
    if (Source == source)
        Source = nullptr;
}

void TSQLObjectColumn::CollectSourceReference(TztSourceList &list)
{
    AddOnce(list, Source);
}

void TSQLObjectColumn::CollectColumnReference(TztColumnList &list)
{
    // Compares node addresses, so the same node is listed once while two columns with equal names
    // are both kept.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
}

// Records the source first and then the column. When the source knows a matching field, that
// field's own statistics are merged, which carries usage through derived sources down to what they
// are built from.
int TSQLObjectColumn::GatherStatistics()
{
    int added = TSQLQualifiedName::GatherStatistics();
    if (!Source)
        return added;
    added += AddSourceStatistic(Source, ObjectStats());
    TztMetadataFieldsList *fields = Source->Fields();
    const int index = fields ? fields->IndexOfName(this) : -1;
    if (index >= 0) {
        TztMetadataField *field = fields->GetField(index);
        if (ObjectStats())
            added += ObjectStats()->MergeFrom(field->ObjectStats());
        if (ColumnStats())
            added += ColumnStats()->MergeFrom(field->ColumnStats());
    } else if (ColumnStats()) {
        // Without a matching field the usage is recorded by name alone, with no metadata. The copy
        // is a plain name holding just the parts, without binding or link.
        TastPtr<TSQLQualifiedName> own(new TSQLQualifiedName(Context()));
        own->AppendParts(this);
        added += ColumnStats()->AddColumnUsage(nullptr, SourceStatName(Source), own.get(),
                                               nullptr);
    }
    return added;
}

void TSQLObjectColumn::Assign(const TastNodeBase *source)
{
    TSQLQualifiedName::Assign(source);
    auto *other = dynamic_cast<const TSQLObjectColumn *>(source);
    if (!other)
        return;
    Source = other->Source;
    OuterJoinMark = other->OuterJoinMark;
    KeptAsWritten = other->KeptAsWritten;
    ReadQualified = other->ReadQualified;
    // The metadata copy is shared with the other column; SetMetadataField replaces the pointer
    // rather than the content, so neither column can change the other's field.
    m_metadataField = other->m_metadataField;
}

// ---- lists --------------------------------------------------------------------------------

TSQLQualifiedNamesList::TSQLQualifiedNamesList(TztBaseSQLContext *context, bool ownsObjects)
    : m_context(context), m_ownsObjects(ownsObjects)
{
}

TSQLQualifiedNamesList::~TSQLQualifiedNamesList()
{
    Clear();
}

// An owning list takes over the name and will destroy it in Clear or Delete; otherwise the caller
// keeps it alive. Returns the new index.
int TSQLQualifiedNamesList::AddItem(TSQLQualifiedName *name)
{
    m_items.push_back(name);
    return int(m_items.size()) - 1;
}

void TSQLQualifiedNamesList::Clear()
{
    std::vector<TSQLQualifiedName *> items;
    // Empties the member before destroying the names, so the list never holds pointers to
    // destroyed nodes.
    items.swap(m_items);
    if (m_ownsObjects)
        for (TSQLQualifiedName *n : items)
            DestroyNode(n);
}

// The index is not checked and must lie within the list. The entry is removed before the node is
// destroyed.
void TSQLQualifiedNamesList::Delete(int index)
{
    TSQLQualifiedName *n = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    if (m_ownsObjects)
        DestroyNode(n);
}

int TSQLQualifiedNamesList::AddBuiltinName(const QString &text)
{
    auto *name = new TSQLQualifiedName(m_context);
    // The single part is a builtin token rather than an identifier, so SaveToXML stores it by its
    // text.
    name->AppendPart(new TastTokenBuiltin(m_context, text));
    return AddItem(name);
}

int TSQLQualifiedNamesList::AddIdentifierName(const QString &text, bool caseSensitive)
{
    auto *name = new TSQLQualifiedName(m_context);
    name->AppendIdentifier(text, caseSensitive);
    return AddItem(name);
}

void TSQLQualifiedNamesList::AssignNames(const TSQLQualifiedNamesList &other)
{
    // Clearing first would destroy the very names to be copied if a list were assigned to itself.
    if (&other == this)
        return;
    Clear();
    for (TSQLQualifiedName *n : other.m_items)
        AddItem(CloneQualifiedName(n, m_context));
}

// Searches from the start and returns the first equal name, so duplicates after it are not found;
// no match gives -1. Equality follows the context's comparison of names, not the written text.
int TSQLQualifiedNamesList::IndexOfName(const TSQLQualifiedName *name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_context->CompareQualifiedNames(m_items[i], name) == 0)
            return int(i);
    return -1;
}

void TSQLQualifiedNamesList::Sort()
{
    // Names that compare equal keep their order, so IndexOfName still finds the same one of them
    // after sorting.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const TSQLQualifiedName *a, const TSQLQualifiedName *b) {
                         return m_context->CompareQualifiedNames(a, b) < 0;
                     });
}

void TSQLQualifiedNamesList::SaveToXML(QDomDocument &document, const QString &tagName,
                                       QDomElement &element, const QString &nameTagName) const
{
    element = document.createElement(tagName);
    for (TSQLQualifiedName *n : m_items) {
        QDomElement child;
        // The inner tag is fixed as "item" here and in LoadFromXML; only the tag around each name
        // is the caller's choice.
        n->SaveToXML(document, nameTagName, child, QStringLiteral("item"));
        element.appendChild(child);
    }
}

void TSQLQualifiedNamesList::LoadFromXML(const QDomElement &element, const QString &nameTagName)
{
    Clear();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.nodeName() != nameTagName)
            continue;
        // Held by the smart pointer until loading has succeeded, so a failing element is neither
        // leaked nor added half read.
        TastPtr<TSQLQualifiedName> name(new TSQLQualifiedName(m_context));
        name->LoadFromXML(child, QStringLiteral("item"));
        AddItem(name.release());
    }
}

// The returned name is empty and already in the list, so the caller fills it in place and must not
// add it again.
TSQLQualifiedName *TSQLDatabaseObjectsList::AddNew()
{
    auto *name = new TSQLQualifiedName(Context());
    AddItem(name);
    return name;
}

// The item class given to the base makes every item an identifier token, which the static casts in
// GetItem and LoadFromXML rely on.
TSQLIdentifiersCollection::TSQLIdentifiersCollection(TztBaseSQLContext *context)
    : TastNodeWithCollection(context, &TastTokenIdentifier::StaticClass)
{
}

TastTokenIdentifier *TSQLIdentifiersCollection::GetItem(int index) const
{
    return static_cast<TastTokenIdentifier *>(TastNodeWithCollection::GetItem(index));
}

void TSQLIdentifiersCollection::SaveToXML(QDomDocument &document, const QString &tagName,
                                          QDomElement &element, const QString &itemTagName) const
{
    element = document.createElement(tagName);
    for (int i = 0; i < GetCount(); ++i) {
        QDomElement child;
        GetItem(i)->SaveToXML(document, itemTagName, child);
        element.appendChild(child);
    }
}

void TSQLIdentifiersCollection::LoadFromXML(const QDomElement &element, const QString &itemTagName)
{
    Clear();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // AddItem creates the identifier inside the collection first, and it is then filled from
        // the element.
        if (child.nodeName() == itemTagName)
            static_cast<TastTokenIdentifier *>(AddItem())->LoadFromXML(child);
    }
}

// Returns the name as written, followed by its completed forms. With default database main and
// default schemas dbo and sales, orders gives orders, main.dbo.orders and main.sales.orders. The
// list owns its names, equal entries are not removed, and name must not be null.
std::unique_ptr<TSQLQualifiedNamesList> GetCandidateNames(const TSQLQualifiedName *name)
{
    TztBaseSQLContext *context = name->Context();
    auto list = std::make_unique<TSQLQualifiedNamesList>(context, true);
    list->AddItem(CloneQualifiedName(name, context));

    // A database given in the name wins; the container's default only fills the gap.
    TastPtr<TSQLQualifiedName> database(context->ExtractDatabaseName(name));
    TztMetadataContainer *container = context->MetadataContainer();
    if (!database && container && container->DefaultDatabaseName())
        database.reset(CloneQualifiedName(container->DefaultDatabaseName(), context));
    TastPtr<TastNode> object(context->ExtractObjectName(name));
    TastPtr<TastNode> schema(context->ExtractSchemaName(name));
    // Each candidate gets clones, since the same database and object parts are used again for the
    // next schema.
    auto make = [&](const TastNode *schemaPart) {
        auto *candidate = new TSQLQualifiedName(context);
        if (database)
            candidate->AppendParts(database.get());
        if (schemaPart)
            candidate->AppendPart(static_cast<TastNode *>(schemaPart->Clone(context)));
        if (object)
            candidate->AppendPart(static_cast<TastNode *>(object->Clone(context)));
        list->AddItem(candidate);
    };
    TztBaseSyntaxProvider *provider = context->SyntaxProvider();
    if (!provider || !provider->SupportsSchemas()) {
        make(nullptr);
    } else if (schema) {
        // An explicit schema leaves one completed form; the default schemas are tried only when
        // the name has none. Without a container there is nothing to try, and the list keeps just
        // the written name.
        make(schema.get());
    } else if (container) {
        TSQLIdentifiersCollection *schemas = container->DefaultSchemaNames();
        for (int i = 0; i < schemas->GetCount(); ++i)
            make(schemas->GetItem(i));
    }
    return list;
}

} // namespace Qb
