/*
 * Collects the database objects and columns a query uses into lists without repeats, and merges
 * such lists. AddObjectUsage and AddColumnUsage look for a matching entry first and append one
 * only when the lookup fails; both MergeFrom methods follow the same find-then-add path for
 * another list's entries. Metadata pointers, when present, decide identity, and names take over
 * when they are null. Each list holds its entries and builds their names in its own context, while
 * the metadata pointers are merely borrowed and have to outlive the entries.
 */
#include "querybuilder/core/ztStatistics.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"

namespace Qb {

namespace {

// A null name yields an empty qualified name, never a null pointer, so entries filled through here
// always have a name to compare. The caller takes over the new object.
TSQLQualifiedName *CopyName(const TSQLQualifiedName *name, TztBaseSQLContext *context)
{
    auto *copy = new TSQLQualifiedName(context);
    if (name) {
        copy->AppendParts(name);
        // The database link is held beside the name parts, so it is cloned in a step of its own.
        if (name->DatabaseLink)
            copy->DatabaseLink = CloneToken(name->DatabaseLink, context);
    }
    return copy;
}

} // namespace

// ---- objects ------------------------------------------------------------------------------

TztStatsObject::TztStatsObject(TztBaseSQLContext *context)
    : ObjectName(new TSQLQualifiedName(context)),
      Aliases(new TastIdentifiersList(context)),
      m_context(context)
{
}

// Releases the name and the alias list; the metadata object is a plain pointer and is left alone.
TztStatsObject::~TztStatsObject() = default;

// Copies the aliases too, unlike the list-level Assign. This entry keeps its own context and the
// new name is built in it; the metadata object is shared with the source.
void TztStatsObject::Assign(const TztStatsObject &source)
{
    MetadataObject = source.MetadataObject;
    ObjectName.reset(CopyName(source.ObjectName.get(), m_context));
    Aliases->Assign(source.Aliases.get());
}

TztStatsObjects::TztStatsObjects(TztBaseSQLContext *context) : m_context(context) {}

TztStatsObjects::~TztStatsObjects() = default;

// Appends without looking for an equal entry, so callers that need uniqueness call FindObject
// first. The list keeps ownership. The returned pointer survives later additions, because the
// vector moves only the unique_ptrs, but it dies with Clear or Assign.
TztStatsObject *TztStatsObjects::AddObject(TztMetadataObject *metadataObject,
                                           const TSQLQualifiedName *objectName)
{
    auto entry = std::make_unique<TztStatsObject>(m_context);
    entry->MetadataObject = metadataObject;
    entry->ObjectName.reset(CopyName(objectName, m_context));
    m_items.push_back(std::move(entry));
    return m_items.back().get();
}

// With a metadata object only the pointers are compared and the name is ignored. Without one, the
// name is compared only against entries that have no metadata either. So an entry stored with
// metadata under the name Orders is not found by a lookup with null metadata and the name Orders.
TztStatsObject *TztStatsObjects::FindObject(TztMetadataObject *metadataObject,
                                            const TSQLQualifiedName *objectName) const
{
    for (const auto &entry : m_items) {
        if (metadataObject) {
            if (entry->MetadataObject == metadataObject)
                return entry.get();
        } else if (!entry->MetadataObject
                   && m_context->SameQualifiedNames(entry->ObjectName.get(), objectName)) {
            return entry.get();
        }
    }
    return nullptr;
}

// One object used under two aliases stays one entry: Orders as o returns 1, a following Orders as
// p returns 0, and the entry then lists o and p.
int TztStatsObjects::AddObjectUsage(TztMetadataObject *metadataObject,
                                    const TSQLQualifiedName *objectName,
                                    const TSQLAliasObjectAlias *alias)
{
    int added = 0;
    TztStatsObject *entry = FindObject(metadataObject, objectName);
    if (!entry) {
        entry = AddObject(metadataObject, objectName);
        added = 1;
    }
    // A missing or empty alias adds nothing to the alias list, but the object itself has been
    // recorded by now.
    TastTokenIdentifier *name = alias ? alias->AliasName.Get() : nullptr;
    if (name && !name->Text().isEmpty() && entry->Aliases->IndexOfIdentifier(name) < 0)
        entry->Aliases->AddItem(CloneIdentifier(name, m_context));
    return added;
}

// The result counts new objects only, not aliases added to known ones. Merging {A as y, B} into {A
// as x} returns 1 and leaves A with x and y.
int TztStatsObjects::MergeFrom(const TztStatsObjects *other)
{
    if (!other || other == this)
        return 0;
    int added = 0;
    for (const auto &theirs : other->m_items) {
        TztStatsObject *entry = FindObject(theirs->MetadataObject, theirs->ObjectName.get());
        if (!entry) {
            entry = AddObject(theirs->MetadataObject, theirs->ObjectName.get());
            ++added;
        }
        // Runs for found and new entries alike: AddObject creates an entry with an empty alias
        // list, so a new one gets its aliases here.
        for (int i = 0; i < theirs->Aliases->GetCount(); ++i) {
            TastTokenIdentifier *alias = theirs->Aliases->GetItem(i);
            if (entry->Aliases->IndexOfIdentifier(alias) < 0)
                entry->Aliases->AddItem(CloneIdentifier(alias, m_context));
        }
    }
    return added;
}

void TztStatsObjects::Clear()
{
    m_items.clear();
}

void TztStatsObjects::Assign(const TztStatsObjects *source)
{
    // Clear would empty the source as well if it were this same list. A null source leaves the
    // present entries in place.
    if (!source || source == this)
        return;
    Clear();
    for (const auto &entry : source->m_items)
        AddObject(entry->MetadataObject, entry->ObjectName.get());
}

// ---- columns ------------------------------------------------------------------------------

TztStatsColumn::TztStatsColumn(TztBaseSQLContext *context)
    : ObjectName(new TSQLQualifiedName(context)),
      ColumnName(new TSQLQualifiedName(context)),
      m_context(context)
{
}

TztStatsColumn::~TztStatsColumn() = default;

void TztStatsColumn::Assign(const TztStatsColumn &source)
{
    MetadataField = source.MetadataField;
    MetadataObject = source.MetadataObject;
    ObjectName.reset(CopyName(source.ObjectName.get(), m_context));
    ColumnName.reset(CopyName(source.ColumnName.get(), m_context));
}

TztStatsColumns::TztStatsColumns(TztBaseSQLContext *context) : m_context(context) {}

TztStatsColumns::~TztStatsColumns() = default;

// Appends unconditionally; null metadata pointers are stored as given.
TztStatsColumn *TztStatsColumns::AddColumn(TztMetadataObject *metadataObject,
                                           const TSQLQualifiedName *objectName,
                                           const TSQLQualifiedName *columnName,
                                           TztMetadataField *metadataField)
{
    auto entry = std::make_unique<TztStatsColumn>(m_context);
    entry->MetadataObject = metadataObject;
    entry->MetadataField = metadataField;
    entry->ObjectName.reset(CopyName(objectName, m_context));
    entry->ColumnName.reset(CopyName(columnName, m_context));
    m_items.push_back(std::move(entry));
    return m_items.back().get();
}

// Object and column are tested separately, each by pointer when metadata is passed and by name
// otherwise. Unlike in FindObject, the name test also accepts entries that have metadata, so a
// lookup by names alone can find an entry stored with both pointers.
TztStatsColumn *TztStatsColumns::FindColumn(TztMetadataObject *metadataObject,
                                            const TSQLQualifiedName *objectName,
                                            const TSQLQualifiedName *columnName,
                                            TztMetadataField *metadataField) const
{
    for (const auto &entry : m_items) {
        const bool objectMatches =
            metadataObject ? entry->MetadataObject == metadataObject
                           : m_context->SameQualifiedNames(entry->ObjectName.get(), objectName);
        if (!objectMatches)
            continue;
        const bool columnMatches =
            metadataField ? entry->MetadataField == metadataField
                          : m_context->SameQualifiedNames(entry->ColumnName.get(), columnName);
        if (columnMatches)
            return entry.get();
    }
    return nullptr;
}

// Returns 1 for a new entry and 0 for a known one. A known entry is left as it is, so its metadata
// pointers are not filled in later.
int TztStatsColumns::AddColumnUsage(TztMetadataObject *metadataObject,
                                    const TSQLQualifiedName *objectName,
                                    const TSQLQualifiedName *columnName,
                                    TztMetadataField *metadataField)
{
    if (FindColumn(metadataObject, objectName, columnName, metadataField))
        return 0;
    AddColumn(metadataObject, objectName, columnName, metadataField);
    return 1;
}

// Every entry passes through AddColumnUsage, so repeats inside the other list collapse as well.
int TztStatsColumns::MergeFrom(const TztStatsColumns *other)
{
    if (!other || other == this)
        return 0;
    int added = 0;
    for (const auto &entry : other->m_items)
        added += AddColumnUsage(entry->MetadataObject, entry->ObjectName.get(),
                                entry->ColumnName.get(), entry->MetadataField);
    return added;
}

void TztStatsColumns::Clear()
{
    m_items.clear();
}

// Copies through AddColumn without a lookup, so count and order equal the source's.
void TztStatsColumns::Assign(const TztStatsColumns *source)
{
    if (!source || source == this)
        return;
    Clear();
    for (const auto &entry : source->m_items)
        AddColumn(entry->MetadataObject, entry->ObjectName.get(), entry->ColumnName.get(),
                  entry->MetadataField);
}

} // namespace Qb
