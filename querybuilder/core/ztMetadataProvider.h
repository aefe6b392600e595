#pragma once

// The metadata provider: the query builder's only door to a live database. This is the part
// of its contract the syntax provider and the SQL context call; the data-set based base
// behaviour (running a query text and reading its rows and field definitions) belongs to the
// concrete providers. A provider that cannot run SQL answers CanExecSQL false.

#include "querybuilder/core/ztUpdatable.h"

#include <QString>

namespace Qb {

class TztBaseSQLContext;
class TztMetadataContainer;
class TztMetadataObject;
class TztMetadataTable;
class TztMetadataView;
class TztMetadataProcedure;
class TztMetadataSynonym;
class TztMetadataFieldsList;
class TztMetadataFilter;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLIdentifiersCollection;

class TztBaseMetadataProvider : public TztObject
{
public:
    explicit TztBaseMetadataProvider(TztObject *owner = nullptr);
    /// Notifies the destroy notification first, so no context keeps the provider.
    ~TztBaseMetadataProvider() override;

    virtual bool CanExecSQL() const { return true; }
    virtual bool GetConnected() const { return m_connected; }
    void Connect();
    virtual void DoConnect() { m_connected = true; }
    virtual void DoDisconnect() { m_connected = false; }
    /// Runs an SQL text and discards its result; errors pass to the caller. The base cannot
    /// run SQL: a provider that answers CanExecSQL true implements it.
    virtual void ExecSQL(const QString &sql);

    virtual void GetDatabases(TztBaseSQLContext *context, TSQLQualifiedNamesList &list);
    virtual void GetSchemas(TztBaseSQLContext *context, TSQLIdentifiersCollection &list,
                            const TSQLQualifiedName *databaseName);
    virtual void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                                     TztMetadataFilter *filter,
                                     const TSQLQualifiedName *databaseName);
    virtual void LoadMetadataRelations(TztBaseSQLContext *context,
                                       TztMetadataContainer *container, TztMetadataFilter *filter,
                                       const TSQLQualifiedName *databaseName);
    /// A new name (the caller owns it) or nil.
    virtual TSQLQualifiedName *GetDefaultDatabaseName(TztBaseSQLContext *context);
    virtual void GetDefaultSchemaNames(TztBaseSQLContext *context,
                                       TSQLIdentifiersCollection &names);
    virtual void LoadTableMetadata(TztBaseSQLContext *context, TztMetadataTable *table);
    virtual void LoadViewMetadata(TztBaseSQLContext *context, TztMetadataView *view);
    virtual void LoadProcedureMetadata(TztBaseSQLContext *context,
                                       TztMetadataProcedure *procedure);
    virtual void LoadSynonymMetadata(TztBaseSQLContext *context, TztMetadataSynonym *synonym);
    /// The column probe of the object; the base cannot run SQL.
    virtual void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object);
    virtual void LoadTableFields(TztBaseSQLContext *context, TztMetadataTable *table);
    virtual void LoadViewFields(TztBaseSQLContext *context, TztMetadataView *view);
    virtual void LoadProcedureParameters(TztBaseSQLContext *context,
                                         TztMetadataProcedure *procedure);
    virtual void LoadProcedureFields(TztBaseSQLContext *context, TztMetadataProcedure *procedure);
    virtual void LoadSynonymFields(TztBaseSQLContext *context, TztMetadataSynonym *synonym);
    /// The fields of an SQL text's result; the base cannot run SQL.
    virtual void LoadFieldsFromSQL(TztBaseSQLContext *context, const QString &sql,
                                   TztMetadataFieldsList *fields);
    virtual QString GetDescription() const;

    TztNotificationEvent &DestroyNotification() { return m_destroyed; }

private:
    [[noreturn]] void CannotRunSQL() const;

    TztObject *m_owner;
    bool m_connected = false;
    TztNotificationEvent m_destroyed;
};

/// The class reference of a metadata-provider class: name and virtual constructor (owner).
struct TztMetadataProviderClass
{
    const char *Name;
    TztBaseMetadataProvider *(*Create)(TztObject *owner);
};

} // namespace Qb
