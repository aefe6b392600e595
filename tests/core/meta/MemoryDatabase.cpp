/*
 * Feeds the model from a catalog held in memory. The model asks a database, table or view which
 * provider fills one of its collections, and the answer is found by comparing collection
 * addresses. The provider's Refresh then looks up the matching catalog entry, counts the call in
 * Calls and adds the model items. Tables and views arrive as bare names, while fields, indexes and
 * foreign keys come from separate calls. Running a query throws.
 */
#include "MemoryDatabase.h"

namespace {

// Gives null for a null pointer or a database of another class; the providers then return with the
// collection untouched and the call uncounted.
TMemoryDatabase *MemDb(TCoreDatabase *database)
{
    return dynamic_cast<TMemoryDatabase *>(database);
}

// Tables and views: one provider class, told apart by the list it reads.
class ObjectsProvider : public TRefreshCollectionProvider
{
public:
    explicit ObjectsProvider(bool views) : m_views(views) {}
    void Refresh(TCoreDatabase *database, TCoreNamedItem *, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        TMemoryDatabase *db = MemDb(database);
        if (!db)
            return;
        // Counted before the loop, so a load that finds an empty list still counts as a call.
        ++db->Calls[m_views ? QStringLiteral("views") : QStringLiteral("tables")];
        const auto &objects = m_views ? db->Catalog.Views : db->Catalog.Tables;
        for (const MemObject &object : objects) {
            TCoreNamedItem *item = collection->Add();
            item->NameSpace = object.Schema;
            item->Name = object.Name;
        }
    }

private:
    bool m_views;
};

class FieldsProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool listOnly,
                 TCoreNamedItemCollection *collection) const override
    {
        TMemoryDatabase *db = MemDb(database);
        auto *fields = dynamic_cast<TCoreFields *>(collection);
        const MemObject *object = db ? db->FindObject(owner) : nullptr;
        if (!object || !fields)
            return;
        ++db->Calls[QStringLiteral("fields")];
        for (const MemColumn &column : object->Columns) {
            TCoreField *field = fields->Add();
            field->Name = column.Name;
            // A list-only load stops at the name, so it detects no type and raises no warning.
            if (listOnly)
                continue;
            field->TypeName = column.TypeName;
            field->FieldType = column.Type;
            field->Size = column.Size;
            field->Precision = column.Precision;
            field->NotNull = column.NotNull;
            field->DefaultValue = column.Default;
            // Detection works on the raw driver values set above and may rewrite the type, so it
            // runs before the type is recorded: a bpchar column that arrives as sqlftUnknown
            // enters DataTypes() as sqlftChar.
            db->DetectFieldType(owner, field);
            db->DataTypes().AddDataType(field->TypeName, field->FieldType);
        }
    }
};

class IndexesProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        TMemoryDatabase *db = MemDb(database);
        auto *indexes = dynamic_cast<TCoreIndexes *>(collection);
        const MemObject *object = db ? db->FindObject(owner) : nullptr;
        if (!object || !indexes)
            return;
        ++db->Calls[QStringLiteral("indexes")];
        for (const MemIndex &source : object->Indexes)
            AddMemIndex(*indexes, source);
        // The column list alone decides whether there is a key: a PrimaryKeyName without columns
        // adds nothing.
        if (object->PrimaryKey.empty())
            return;
        TCoreIndex *pk = indexes->Add();
        pk->Name = object->PrimaryKeyName;
        for (const QString &column : object->PrimaryKey)
            pk->Parts.Add()->FieldName = column;
        // The key goes in after the other indexes because the merge compares it with them. For the
        // sample table orders, three indexes go in and two remain, so pk is not used after this
        // call.
        MergePrimaryKeyIndex(*indexes, pk);
    }
};

class ForeignKeysProvider : public TRefreshCollectionProvider
{
public:
    void Refresh(TCoreDatabase *database, TCoreNamedItem *owner, bool,
                 TCoreNamedItemCollection *collection) const override
    {
        TMemoryDatabase *db = MemDb(database);
        auto *keys = dynamic_cast<TCoreForeignKeys *>(collection);
        const MemObject *object = db ? db->FindObject(owner) : nullptr;
        if (!object || !keys)
            return;
        ++db->Calls[QStringLiteral("foreignkeys")];
        for (const MemForeignKey &source : object->ForeignKeys) {
            TCoreForeignKey *key = keys->Add();
            key->Name = source.Name;
            key->KeyColumns = source.Columns;
            key->ForeignTableSchema = source.RefSchema;
            key->ForeignTableName = source.RefTable;
            key->ForeignKeyColumns = source.RefColumns;
            // Only the delete action comes from the catalog; the update action keeps the model's
            // default, which the DDL test sees as NO ACTION.
            key->DeleteAction = source.OnDelete;
        }
    }
};

// The providers keep nothing about a load, so the databases can share them and the pointers handed
// out stay valid while tests run.
const ObjectsProvider g_tablesProvider(false);
const ObjectsProvider g_viewsProvider(true);
const FieldsProvider g_fieldsProvider;
const IndexesProvider g_indexesProvider;
const ForeignKeysProvider g_foreignKeysProvider;

} // namespace

// Leaves Primary alone, since MergePrimaryKeyIndex sets it for the key. Parts keep the source
// order, which counts when indexes are compared.
TCoreIndex *AddMemIndex(TCoreIndexes &indexes, const MemIndex &source)
{
    TCoreIndex *index = indexes.Add();
    index->Name = source.Name;
    index->Unique = source.Unique;
    for (const MemIndexPart &p : source.Parts) {
        TCoreIndexPart *part = index->Parts.Add();
        part->FieldName = p.Field;
        part->Desc = p.Desc;
    }
    return index;
}

const TRefreshCollectionProvider *
TMemTable::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // Identity decides, not content: two empty collections are still told apart by their
    // addresses.
    if (collection == &Fields())
        return &g_fieldsProvider;
    if (collection == &Indexes())
        return &g_indexesProvider;
    if (collection == &ForeignKeys())
        return &g_foreignKeysProvider;
    return nullptr;
}

const TRefreshCollectionProvider *
TMemView::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    return collection == &Fields() ? &g_fieldsProvider : nullptr;
}

const TRefreshCollectionProvider *
TMemoryDatabase::GetRefreshProvider(const TCoreNamedItemCollection *collection) const
{
    // The cast only gives access to the non-const accessors; their results are used for nothing
    // but the address comparison.
    auto *self = const_cast<TMemoryDatabase *>(this);
    if (collection == &self->Tables())
        return &g_tablesProvider;
    if (collection == &self->Views())
        return &g_viewsProvider;
    return nullptr;
}

// The class of the item picks the list, so a table and a view of the same name don't mix. Schema
// and name must match exactly, case included, whatever the server kind. The result points into
// Catalog and is valid only until that list changes.
const MemObject *TMemoryDatabase::FindObject(const TCoreNamedItem *item) const
{
    if (!item)
        return nullptr;
    const bool isView = dynamic_cast<const TCoreView *>(item) != nullptr;
    for (const MemObject &object : isView ? Catalog.Views : Catalog.Tables) {
        if (object.Schema == item->NameSpace && object.Name == item->Name)
            return &object;
    }
    return nullptr;
}

TDataSet *TMemoryDatabase::ExecuteQuery(const QString &, TQueryFlags)
{
    throw ECoreMetaError(QStringLiteral("The in-memory test database runs no queries"));
}

std::unique_ptr<TDataSet> TMemoryDatabase::CreateQuery(const QString &, TQueryFlags)
{
    throw ECoreMetaError(QStringLiteral("The in-memory test database runs no queries"));
}
