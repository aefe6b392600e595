#pragma once

// Which database objects and columns a query uses: a set of used objects (each with the
// aliases the query refers to it by) and a set of used columns. Nodes fill them bottom-up and
// merge their children's lists; the merge operations return how many entries were new.

#include "querybuilder/core/ztAST.h"

#include <memory>
#include <vector>

namespace Qb {

class TSQLQualifiedName;
class TastIdentifiersList;
class TSQLAliasObjectAlias;
class TztMetadataObject;
class TztMetadataField;

class TztStatsObject
{
public:
    explicit TztStatsObject(TztBaseSQLContext *context);
    ~TztStatsObject();
    void Assign(const TztStatsObject &source);

    TztBaseSQLContext *Context() const { return m_context; }
    TztMetadataObject *MetadataObject = nullptr;
    TastPtr<TSQLQualifiedName> ObjectName;
    TastPtr<TastIdentifiersList> Aliases;

private:
    TztBaseSQLContext *m_context;
};

class TztStatsObjects
{
public:
    explicit TztStatsObjects(TztBaseSQLContext *context);
    ~TztStatsObjects();
    TztStatsObjects(const TztStatsObjects &) = delete;
    TztStatsObjects &operator=(const TztStatsObjects &) = delete;

    TztStatsObject *AddObject(TztMetadataObject *metadataObject,
                              const TSQLQualifiedName *objectName);
    TztStatsObject *FindObject(TztMetadataObject *metadataObject,
                               const TSQLQualifiedName *objectName) const;
    /// 1 when a new entry was made, else 0; the alias is added to the entry once.
    int AddObjectUsage(TztMetadataObject *metadataObject, const TSQLQualifiedName *objectName,
                       const TSQLAliasObjectAlias *alias);
    int MergeFrom(const TztStatsObjects *other);
    void Clear();
    int GetCount() const { return int(m_items.size()); }
    TztStatsObject *GetItem(int index) const { return m_items[size_t(index)].get(); }
    /// Copies the entries (not their aliases).
    void Assign(const TztStatsObjects *source);

private:
    TztBaseSQLContext *m_context;
    std::vector<std::unique_ptr<TztStatsObject>> m_items;
};

class TztStatsColumn
{
public:
    explicit TztStatsColumn(TztBaseSQLContext *context);
    ~TztStatsColumn();
    void Assign(const TztStatsColumn &source);

    TztMetadataField *MetadataField = nullptr;
    TztMetadataObject *MetadataObject = nullptr;
    TastPtr<TSQLQualifiedName> ObjectName;
    TastPtr<TSQLQualifiedName> ColumnName;

private:
    TztBaseSQLContext *m_context;
};

class TztStatsColumns
{
public:
    explicit TztStatsColumns(TztBaseSQLContext *context);
    ~TztStatsColumns();
    TztStatsColumns(const TztStatsColumns &) = delete;
    TztStatsColumns &operator=(const TztStatsColumns &) = delete;

    TztStatsColumn *AddColumn(TztMetadataObject *metadataObject,
                              const TSQLQualifiedName *objectName,
                              const TSQLQualifiedName *columnName,
                              TztMetadataField *metadataField);
    TztStatsColumn *FindColumn(TztMetadataObject *metadataObject,
                               const TSQLQualifiedName *objectName,
                               const TSQLQualifiedName *columnName,
                               TztMetadataField *metadataField) const;
    int AddColumnUsage(TztMetadataObject *metadataObject, const TSQLQualifiedName *objectName,
                       const TSQLQualifiedName *columnName, TztMetadataField *metadataField);
    int MergeFrom(const TztStatsColumns *other);
    void Clear();
    int GetCount() const { return int(m_items.size()); }
    TztStatsColumn *GetItem(int index) const { return m_items[size_t(index)].get(); }
    void Assign(const TztStatsColumns *source);

private:
    TztBaseSQLContext *m_context;
    std::vector<std::unique_ptr<TztStatsColumn>> m_items;
};

} // namespace Qb
