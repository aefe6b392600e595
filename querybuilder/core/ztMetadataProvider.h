#pragma once

// The metadata provider: the query builder's only door to a live database. It runs an SQL
// text and hands back a data set (CreateDataSet is the one operation a concrete provider for a
// data-access library implements), and answers the metadata questions of the syntax provider:
// databases, schemas, objects, fields and relations. The dialects' catalog queries and the
// fetchers run their SQL through OpenQuery. A provider that cannot run SQL (one that asks its
// host through events) answers CanExecSQL false. Used on the query builder's thread only.
//
// Failures: OpenQuery and PrepareQuery wrap a failing query in EztQueryBuilderError
// "Error executing query:\r<sql>\rMessage:\r<server message>"; the field loaders swallow errors
// while reading field definitions, so a probe that fails leaves an object's fields as they were.

#include "querybuilder/core/ztUpdatable.h"

#include <QString>

#include <functional>
#include <memory>

class TDataSet;
class TField;

namespace Qb {

class TztBaseSQLContext;
class TztMetadataContainer;
class TztMetadataObject;
class TztMetadataTable;
class TztMetadataView;
class TztMetadataProcedure;
class TztMetadataSynonym;
class TztMetadataField;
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

    std::function<void(TztObject *)> OnBeforeConnect;
    std::function<void(TztObject *)> OnAfterConnect;
    std::function<void(TztObject *)> OnBeforeDisconnect;
    std::function<void(TztObject *)> OnAfterDisconnect;

    virtual bool CanExecSQL() const { return true; }
    virtual bool GetConnected() const { return m_connected; }
    /// Nothing when connected; else OnBeforeConnect, DoConnect, OnAfterConnect.
    void Connect();
    /// Nothing when not connected; else OnBeforeDisconnect, DoDisconnect, OnAfterDisconnect.
    void Disconnect();
    virtual void DoConnect() { m_connected = true; }
    virtual void DoDisconnect() { m_connected = false; }
    /// Called first by OpenQuery and PrepareQuery.
    virtual void BeforeExecute() {}

    /// A new data set for \a sql, not opened; the caller owns it. The base raises: a provider
    /// that answers CanExecSQL true implements it.
    virtual std::unique_ptr<TDataSet> CreateDataSet(const QString &sql);
    /// Connects when needed, then creates, opens and frees a data set; errors pass unchanged.
    virtual void ExecSQL(const QString &sql);
    /// Connects when needed, then an opened data set; errors wrapped in EztQueryBuilderError.
    std::unique_ptr<TDataSet> OpenQuery(const QString &sql);
    /// As OpenQuery without opening: the field loaders read the columns' definitions.
    std::unique_ptr<TDataSet> PrepareQuery(const QString &sql);

    virtual void GetDatabases(TztBaseSQLContext *context, TSQLQualifiedNamesList &list);
    virtual void GetSchemas(TztBaseSQLContext *context, TSQLIdentifiersCollection &list,
                            const TSQLQualifiedName *databaseName);
    /// The base raises "Automatic loading of metadata is not supported ...".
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
    /// The column probe: a query on the object that returns its columns and no rows; each
    /// column merged into the object's fields (new ones added, existing ones updated).
    virtual void LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object);
    virtual void LoadTableFields(TztBaseSQLContext *context, TztMetadataTable *table);
    virtual void LoadViewFields(TztBaseSQLContext *context, TztMetadataView *view);
    virtual void LoadProcedureParameters(TztBaseSQLContext *context,
                                         TztMetadataProcedure *procedure);
    virtual void LoadProcedureFields(TztBaseSQLContext *context, TztMetadataProcedure *procedure);
    virtual void LoadSynonymFields(TztBaseSQLContext *context, TztMetadataSynonym *synonym);
    /// The fields of an SQL text's result (the list is cleared first).
    virtual void LoadFieldsFromSQL(TztBaseSQLContext *context, const QString &sql,
                                   TztMetadataFieldsList *fields);
    virtual QString GetDescription() const;

    TztNotificationEvent &DestroyNotification() { return m_destroyed; }

private:
    std::unique_ptr<TDataSet> RunQuery(const QString &sql, bool open);

    TztObject *m_owner;
    bool m_connected = false;
    TztNotificationEvent m_destroyed;
};

/// Fills a metadata field from a column definition of a data set. Overwrite mode (a new
/// field) takes the name and every value; keep mode (an existing field) keeps the name, and a
/// not-nullable or read-only field stays so. Size and precision are taken only where the
/// field has none.
void FillFieldFromDefinition(TztMetadataField *field, const TField *definition, bool overwrite,
                             const QString &quotedName);

/// The class reference of a metadata-provider class: name and virtual constructor (owner).
struct TztMetadataProviderClass
{
    const char *Name;
    TztBaseMetadataProvider *(*Create)(TztObject *owner);
};

} // namespace Qb
