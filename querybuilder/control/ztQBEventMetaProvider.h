#pragma once

// A metadata provider without database access of its own: it asks its host through events.
// A host with its own model of the database (the wizard) answers the name lists, the fields
// of one object and, if it likes, the relations; it may also let the provider run SQL
// through OnExecSQLEvent, in which case the provider works like a data-access provider.
//
// Failures: an exception of a handler passes unchanged, except from OnExecSQLEvent, which
// becomes EztQueryBuilderError naming the SQL and the handler's message.
// Registration: RegisterEventMetadataProvider() once (no self-registering globals).

#include "querybuilder/core/ztMetadataProvider.h"

#include <functional>
#include <memory>
#include <vector>

namespace Qb {

class TSQLDatabaseObjectsList;
class TztFieldsList;
class TSQLMetadataRelation;

class TztEventMetadataProvider : public TztBaseMetadataProvider
{
public:
    using TztBaseMetadataProvider::TztBaseMetadataProvider;
    static const TztMetadataProviderClass Class;

    using TztGetObjectNamesEvent =
        std::function<void(TztBaseMetadataProvider *, TSQLDatabaseObjectsList &)>;
    TztGetObjectNamesEvent OnGetTables;
    TztGetObjectNamesEvent OnGetSystemTables;
    TztGetObjectNamesEvent OnGetViews;
    TztGetObjectNamesEvent OnGetSystemViews;
    TztGetObjectNamesEvent OnGetProcedures;
    TztGetObjectNamesEvent OnGetSystemProcedures;
    TztGetObjectNamesEvent OnGetSynonyms;
    TztGetObjectNamesEvent OnGetSystemSynonyms;
    std::function<void(TztBaseMetadataProvider *, const QString &sql, TztFieldsList &)>
        OnGetSQLFieldNames;
    /// The host appends the relations whose key (referenced) table is \a tableName.
    std::function<void(TztBaseMetadataProvider *, const TSQLQualifiedName *tableName,
                       std::vector<std::unique_ptr<TSQLMetadataRelation>> &relations)>
        OnGetTableRelations;
    std::function<void(TztBaseMetadataProvider *, const QString &sql,
                       std::unique_ptr<TDataSet> &dataset)>
        OnExecSQLEvent;
    std::function<void(TztBaseMetadataProvider *, TztBaseSQLContext *, TztMetadataObject *)>
        OnLoadObjectMetadata;

    bool CanExecSQL() const override { return bool(OnExecSQLEvent); }
    std::unique_ptr<TDataSet> CreateDataSet(const QString &sql) override;
    /// Objects the container holds already (same kind and full name) are kept, not added again.
    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter,
                             const TSQLQualifiedName *databaseName) override;
    /// A relation the table holds already is not added again.
    void LoadMetadataRelations(TztBaseSQLContext *context, TztMetadataContainer *container,
                               TztMetadataFilter *filter,
                               const TSQLQualifiedName *databaseName) override;
    void LoadTableMetadata(TztBaseSQLContext *context, TztMetadataTable *table) override;
    void LoadViewMetadata(TztBaseSQLContext *context, TztMetadataView *view) override;
    void LoadProcedureMetadata(TztBaseSQLContext *context,
                               TztMetadataProcedure *procedure) override;
    void LoadSynonymMetadata(TztBaseSQLContext *context, TztMetadataSynonym *synonym) override;
    void LoadFieldsFromSQL(TztBaseSQLContext *context, const QString &sql,
                           TztMetadataFieldsList *fields) override;

private:
    void LoadObjectMetadata(TztBaseSQLContext *context, TztMetadataObject *object);
};

/// Registers the provider class in the registry of metadata-provider classes (once).
void RegisterEventMetadataProvider();

} // namespace Qb
