#pragma once

// Two summaries of the query builder's current statement for hosts: the statistics (the
// database objects and columns the query uses, the columns its first SELECT block outputs)
// and the parameter list (every placeholder with what it is compared with). The query builder
// refreshes both when it rebuilds its statement and invalidates (empties) them when the query
// changes. Items refer into the metadata container and the statement; they stay usable until
// the next invalidation.

#include "querybuilder/core/ztAST.h"

#include <memory>
#include <vector>

namespace Qb {

class TztQueryBuilder;
class TztBaseSQLContext;
class TSQLSelectStatement;
class TSQLQualifiedName;
class TastTokenIdentifier;
class TastIdentifiersList;
class TztMetadataObject;
class TztMetadataField;

class TztStatisticsBase : public TztUpdatablePersistent
{
public:
    TztStatisticsBase(TztQueryBuilder *queryBuilder, TztBaseSQLContext *context);
    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    TztBaseSQLContext *Context() const { return m_context; }
    bool Valid() const { return m_valid; }
    virtual void Clear() {}
    void Invalidate();
    void Validate() { m_valid = true; }

private:
    TztQueryBuilder *m_queryBuilder;
    TztBaseSQLContext *m_context;
    bool m_valid = true;
};

class TztStatisticsDatabaseObject : public TztStatisticsBase
{
public:
    using TztStatisticsBase::TztStatisticsBase;
    TastPtr<TastTokenIdentifier> Schema;
    TastPtr<TastTokenIdentifier> ObjectName;
    TastPtr<TSQLQualifiedName> Database;
    TastPtr<TSQLQualifiedName> FullName;
    TztMetadataObject *MetadataObject = nullptr;
    TastPtr<TastIdentifiersList> Aliases;
};

class TztStatisticsColumn : public TztStatisticsBase
{
public:
    using TztStatisticsBase::TztStatisticsBase;
    TastPtr<TSQLQualifiedName> ColumnName;
    TastPtr<TastTokenIdentifier> Schema;
    TastPtr<TastTokenIdentifier> ObjectName;
    TastPtr<TSQLQualifiedName> Database;
    TastPtr<TSQLQualifiedName> FullName;
    bool Selected = false;
    TztMetadataField *MetadataField = nullptr;
    TztMetadataObject *MetadataObject = nullptr;
};

class TztStatisticsOutputColumn : public TztStatisticsBase
{
public:
    using TztStatisticsBase::TztStatisticsBase;
    QString Expression;
    QString Alias;
    QString ColumnName;
    QString DatasourceAlias;
    QString ObjectName;
    TztMetadataField *MetadataField = nullptr;
    TztMetadataObject *MetadataObject = nullptr;
};

/// An owning list of statistics items.
template <class T>
class TztStatisticsList : public TztStatisticsBase
{
public:
    using TztStatisticsBase::TztStatisticsBase;
    int Count() const { return int(m_items.size()); }
    T *Item(int index) const { return m_items[size_t(index)].get(); }
    T *Add()
    {
        m_items.push_back(std::make_unique<T>(QueryBuilder(), Context()));
        return m_items.back().get();
    }
    void Clear() override { m_items.clear(); }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

using TztStatisticsDatabaseObjectsList = TztStatisticsList<TztStatisticsDatabaseObject>;
using TztStatisticsColumnsList = TztStatisticsList<TztStatisticsColumn>;
using TztStatisticsOutputColumnsList = TztStatisticsList<TztStatisticsOutputColumn>;

class TztQueryStatistics : public TztStatisticsBase
{
public:
    TztQueryStatistics(TztQueryBuilder *queryBuilder, TztBaseSQLContext *context);
    ~TztQueryStatistics() override;
    TztStatisticsDatabaseObjectsList *UsedDatabaseObjects() const { return m_objects.get(); }
    TztStatisticsColumnsList *UsedColumns() const { return m_columns.get(); }
    TztStatisticsOutputColumnsList *OutputColumns() const { return m_output.get(); }
    TSQLSelectStatement *Statement() const { return m_statement; }
    /// Fills the three lists from a statement that was fixed up and whose statistics were
    /// gathered.
    void Refresh(TSQLSelectStatement *statement);
    void Clear() override;

private:
    void FillObjects(TSQLSelectStatement *statement);
    void FillColumns(TSQLSelectStatement *statement);
    void FillOutput(TSQLSelectStatement *statement);
    std::unique_ptr<TztStatisticsDatabaseObjectsList> m_objects;
    std::unique_ptr<TztStatisticsColumnsList> m_columns;
    std::unique_ptr<TztStatisticsOutputColumnsList> m_output;
    TSQLSelectStatement *m_statement = nullptr;
};

/// One parameter placeholder of the statement.
class TztParameter
{
public:
    QString Symbol;
    QString Name;
    int DataType = 0;
    QString CompareOperator;
    QString FieldName;
    QString ObjectName;
    TztMetadataObject *MetadataObject = nullptr;
    TztMetadataField *MetadataField = nullptr;
};

class TztParametersList
{
public:
    explicit TztParametersList(TztQueryBuilder *queryBuilder) : m_queryBuilder(queryBuilder) {}
    virtual ~TztParametersList() = default;
    int Count() const { return int(m_items.size()); }
    TztParameter *Item(int index) const { return m_items[size_t(index)].get(); }
    bool Valid() const { return m_valid; }
    virtual void Clear();
    /// One parameter per parameter node, depth first, a node before its children.
    void Refresh(TSQLSelectStatement *statement);
    void Invalidate();

private:
    TztQueryBuilder *m_queryBuilder;
    std::vector<std::unique_ptr<TztParameter>> m_items;
    std::vector<TastNodeBase *> m_nodes;
    bool m_valid = true;
};

} // namespace Qb
