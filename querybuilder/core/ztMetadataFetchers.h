#pragma once

// Metadata fetchers turn the rows of a catalog query into metadata: object fetchers fill the
// container with tables, views, procedures and synonyms; relation fetchers attach foreign keys
// to the container's objects; database and schema fetchers fill name lists. Each family has a
// base class owning the reading loop and every decision (default database, system flags,
// filter, synonym targets, grouping of key columns, duplicates), a dataset class answering
// from named columns of an open data set, and a query class that first runs its SQL through
// the context's metadata provider. A fetcher lives for one catalog query on the loading
// thread; it owns its data set, never the container, filter or lists it fills.
//
// Failures: RunQuery raises "Executing SQL queries is not supported by this metadata
// provider." without SQL execution, and passes the provider's EztQueryBuilderError on. Inside
// Fetch only the visibility handler's errors and the offline field loads are swallowed; the
// container's update bracket is closed in every case.

#include "querybuilder/core/ztAST.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TDataSet;
class TField;

namespace Qb {

class TztBaseSQLContext;
class TztMetadataContainer;
class TztMetadataFilter;
class TztMetadataObject;
class TztMetadataRelation;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLIdentifiersCollection;
class TastTokenIdentifier;
struct TztMetaClassInfo;
using TztMetaClass = const TztMetaClassInfo *;

/// The placeholders a catalog query writes (in parentheses) where the metadata filter's
/// condition for a kind belongs; "(0=0)" without a filter.
extern const QString ztTablesFilterPlaceholder;
extern const QString ztViewsFilterPlaceholder;
extern const QString ztProceduresFilterPlaceholder;
extern const QString ztSynonymsFilterPlaceholder;

/// "Executing SQL queries is not supported by this metadata provider." (localized).
[[noreturn]] void RaiseCannotExecSQL();
/// The context's metadata provider can run SQL.
bool CanExecSQL(TztBaseSQLContext *context);
/// Opens \a sql through the context's metadata provider (raising without SQL execution).
std::unique_ptr<TDataSet> OpenCatalogQuery(TztBaseSQLContext *context, const QString &sql);

// ---- row source helpers ------------------------------------------------------------------

/// The column's text (empty when unbound or null), trimmed when asked.
QString ColumnText(const TField *field, bool trim = false);
/// The column's value: invalid when unbound, null for SQL NULL, else a number or text.
QVariant ColumnValue(const TField *field);
/// 0 when unbound, null or empty text; otherwise the integer value.
qint64 ColumnInt(const TField *field);
/// The column of that name (letter case ignored) or nil; nil for an empty name.
TField *BindColumn(TDataSet *rows, const QString &name);

// ---- objects -----------------------------------------------------------------------------

class TztBaseMetadataObjectsFetcher
{
public:
    explicit TztBaseMetadataObjectsFetcher(TztBaseSQLContext *context);
    virtual ~TztBaseMetadataObjectsFetcher();
    TztBaseMetadataObjectsFetcher(const TztBaseMetadataObjectsFetcher &) = delete;
    TztBaseMetadataObjectsFetcher &operator=(const TztBaseMetadataObjectsFetcher &) = delete;

    TztBaseSQLContext *Context() const { return m_context; }
    TztMetadataFilter *MetadataFilter = nullptr;
    TztMetaClass DefaultObjectClass = nullptr;
    bool TrimNames = false;
    /// Objects whose schema is in here are system objects.
    TSQLIdentifiersCollection *SystemSchemas() const { return m_systemSchemas.get(); }
    void SetSystemSchemas(const TSQLIdentifiersCollection *schemas);
    /// Adds identifier texts (parsed as SQL identifiers: "[sys]" is sys quoted).
    void AddSystemSchemas(const QStringList &sqlTexts);

    /// Reads every row into the container (see the class comment). An object the container
    /// already holds (same kind and full name) is kept as it is: loading twice adds nothing.
    void Fetch(TztMetadataContainer *container, TztMetadataFilter *filter,
               const TSQLQualifiedName *databaseName);

    virtual void Open() {}
    virtual void First() {}
    virtual bool Eof() { return true; }
    virtual TztMetaClass GetObjectClass() { return DefaultObjectClass; }
    virtual bool IsSystemObject() { return false; }
    virtual void GetObjectName(TastTokenIdentifier *schema, TastTokenIdentifier *name);
    virtual void GetSynonymTarget(TSQLQualifiedName *database, TastTokenIdentifier *schema,
                                  TastTokenIdentifier *name);
    virtual QString GetDescription() { return QString(); }
    virtual QString GetLongDescription() { return QString(); }
    virtual void Next() {}
    virtual void Close() {}

protected:
    /// Identifiers read from column text are quoted (case-sensitive) when the dialect folds
    /// unquoted names.
    bool CaseRule() const;
    void SetIdentifier(TastTokenIdentifier *id, const QString &text) const;

    TztBaseSQLContext *m_context;
    TztMetadataContainer *m_container = nullptr;
    TastPtr<TSQLIdentifiersCollection> m_systemSchemas;
};

class TztBaseMetadataObjectsFetcherVariants : public TztBaseMetadataObjectsFetcher
{
public:
    using TztBaseMetadataObjectsFetcher::TztBaseMetadataObjectsFetcher;

    // Kind values: empty, a single value or a QVariantList of values.
    QVariant TableTypeValue, SystemTableTypeValue, ViewTypeValue, SystemViewTypeValue;
    QVariant ProcedureTypeValue, SystemProcedureTypeValue, SynonymTypeValue,
        SystemSynonymTypeValue;
    QVariant SystemValue, UserValue;

    virtual QVariant GetTypeValue() { return QVariant(); }
    virtual QVariant GetSystemValue() { return QVariant(); }
    virtual QVariant GetUserValue() { return QVariant(); }
    TztMetaClass GetObjectClass() override;
    bool IsSystemObject() override;
};

class TztMetadataObjectFetcherFromDataset : public TztBaseMetadataObjectsFetcherVariants
{
public:
    using TztBaseMetadataObjectsFetcherVariants::TztBaseMetadataObjectsFetcherVariants;
    ~TztMetadataObjectFetcherFromDataset() override;

    QString SchemaFieldName, NameFieldName, TypeFieldName, SystemFieldName, UserFieldName;
    QString DescriptionFieldName, LongDescriptionFieldName;
    QString ReferencedNameFieldName, ReferencedDatabaseFieldName, ReferencedSchemaFieldName;
    QString ReferencedObjectFieldName;

    /// The open data set to read (not owned by this class).
    void SetRowSource(TDataSet *rows) { m_rows = rows; }
    TDataSet *RowSource() const { return m_rows; }

    void Open() override;
    bool Eof() override;
    void Next() override;
    void GetObjectName(TastTokenIdentifier *schema, TastTokenIdentifier *name) override;
    void GetSynonymTarget(TSQLQualifiedName *database, TastTokenIdentifier *schema,
                          TastTokenIdentifier *name) override;
    QString GetDescription() override;
    QString GetLongDescription() override;
    QVariant GetTypeValue() override;
    QVariant GetSystemValue() override;
    QVariant GetUserValue() override;

protected:
    TDataSet *m_rows = nullptr;
    TField *m_schema = nullptr, *m_name = nullptr, *m_type = nullptr, *m_system = nullptr,
           *m_user = nullptr, *m_description = nullptr, *m_longDescription = nullptr,
           *m_refName = nullptr, *m_refDatabase = nullptr, *m_refSchema = nullptr,
           *m_refObject = nullptr;
};

class TztMetadataObjectFetcherFromQuery : public TztMetadataObjectFetcherFromDataset
{
public:
    using TztMetadataObjectFetcherFromDataset::TztMetadataObjectFetcherFromDataset;
    ~TztMetadataObjectFetcherFromQuery() override;

    QString SQL;
    /// Literals of the filter condition double backslashes (MySQL-family servers).
    bool BackslashEscapes = false;

    /// Substitutes the filter placeholders and opens the query.
    void RunQuery();
    bool IsQueryActive() const;
    void CloseQuery();
    void Open() override;
    void Close() override;

private:
    std::unique_ptr<TDataSet> m_query;
};

/// The name column is the first result column, whatever its name ("show tables").
class TztMySQLMetadataObjectFetcherFromQuery : public TztMetadataObjectFetcherFromQuery
{
public:
    using TztMetadataObjectFetcherFromQuery::TztMetadataObjectFetcherFromQuery;
    void Open() override;
};

/// System objects are those whose name begins "pg_".
class TztPgSQLMetadataObjectFetcherFromQuery : public TztMetadataObjectFetcherFromQuery
{
public:
    using TztMetadataObjectFetcherFromQuery::TztMetadataObjectFetcherFromQuery;
    bool IsSystemObject() override;
};

/// Type "T" a table, "V" or "S" a view.
class TztIfxSQLMetadataObjectFetcherFromQuery : public TztMetadataObjectFetcherFromQuery
{
public:
    using TztMetadataObjectFetcherFromQuery::TztMetadataObjectFetcherFromQuery;
    TztMetaClass GetObjectClass() override;
};

// ---- relations ---------------------------------------------------------------------------

class TztBaseMetadataRelationsFetcher
{
public:
    explicit TztBaseMetadataRelationsFetcher(TztBaseSQLContext *context);
    virtual ~TztBaseMetadataRelationsFetcher();
    TztBaseMetadataRelationsFetcher(const TztBaseMetadataRelationsFetcher &) = delete;
    TztBaseMetadataRelationsFetcher &operator=(const TztBaseMetadataRelationsFetcher &) = delete;

    TztBaseSQLContext *Context() const { return m_context; }
    bool TrimNames = false;

    void Fetch(TztMetadataContainer *container, TztMetadataFilter *filter,
               const TSQLQualifiedName *databaseName);

    virtual void Open() {}
    virtual void First() {}
    virtual void GetKeyObjectName(TSQLQualifiedName *, TastTokenIdentifier *,
                                  TastTokenIdentifier *) {}
    virtual void GetChildObjectName(TSQLQualifiedName *, TastTokenIdentifier *,
                                    TastTokenIdentifier *) {}
    virtual void BeginRelation(TztMetadataObject *, TztMetadataRelation *) {}
    virtual void BeginFields(TztMetadataObject *, TztMetadataRelation *) {}
    virtual void GetFieldPair(TztMetadataObject *, TztMetadataRelation *, TSQLQualifiedName *,
                              TSQLQualifiedName *) {}
    virtual bool FieldsEof(TztMetadataObject *, TztMetadataRelation *) { return true; }
    virtual void NextField(TztMetadataObject *, TztMetadataRelation *) {}
    virtual void EndFields(TztMetadataObject *, TztMetadataRelation *) {}
    virtual void EndRelation(TztMetadataObject *, TztMetadataRelation *) {}
    virtual void NextRelation() {}
    virtual bool Eof() { return true; }
    virtual void Close() {}

protected:
    bool CaseRule() const;
    void SkipRelation();

    TztBaseSQLContext *m_context;
    TztMetadataFilter *m_filter = nullptr;   // kept, never applied
    TztMetadataContainer *m_container = nullptr;
};

class TztMetadataRelationsFetcherFromDataset : public TztBaseMetadataRelationsFetcher
{
public:
    using TztBaseMetadataRelationsFetcher::TztBaseMetadataRelationsFetcher;

    QString KeyDatabaseFieldName, KeySchemaFieldName, KeyTableFieldName;
    QString ChildDatabaseFieldName, ChildSchemaFieldName, ChildTableFieldName;
    QString KeyColumnFieldName, ChildColumnFieldName, OrdinalFieldName, KeyIdFieldName;
    /// One row per foreign key with ';'-separated field lists when not empty.
    QString FieldListSeparator;

    void SetRowSource(TDataSet *rows) { m_rows = rows; }

    void Open() override;
    void First() override;
    void GetKeyObjectName(TSQLQualifiedName *database, TastTokenIdentifier *schema,
                          TastTokenIdentifier *name) override;
    void GetChildObjectName(TSQLQualifiedName *database, TastTokenIdentifier *schema,
                            TastTokenIdentifier *name) override;
    void BeginRelation(TztMetadataObject *key, TztMetadataRelation *relation) override;
    void BeginFields(TztMetadataObject *key, TztMetadataRelation *relation) override;
    void GetFieldPair(TztMetadataObject *key, TztMetadataRelation *relation,
                      TSQLQualifiedName *childField, TSQLQualifiedName *keyField) override;
    bool FieldsEof(TztMetadataObject *key, TztMetadataRelation *relation) override;
    void NextField(TztMetadataObject *key, TztMetadataRelation *relation) override;
    void NextRelation() override;
    bool Eof() override;

protected:
    TDataSet *m_rows = nullptr;

private:
    void ReadObjectName(TField *db, TField *schema, TField *table, TSQLQualifiedName *database,
                        TastTokenIdentifier *schemaId, TastTokenIdentifier *nameId);
    TField *m_keyDb = nullptr, *m_keySchema = nullptr, *m_keyTable = nullptr;
    TField *m_childDb = nullptr, *m_childSchema = nullptr, *m_childTable = nullptr;
    TField *m_keyColumn = nullptr, *m_childColumn = nullptr, *m_ordinal = nullptr,
           *m_keyId = nullptr;
    qint64 m_position = 0;
    qint64 m_currentKeyId = 0;
    QStringList m_keyFields, m_childFields;
};

class TztMetadataRelationsFetcherFromQuery : public TztMetadataRelationsFetcherFromDataset
{
public:
    using TztMetadataRelationsFetcherFromDataset::TztMetadataRelationsFetcherFromDataset;
    ~TztMetadataRelationsFetcherFromQuery() override;
    QString SQL;
    void RunQuery();
    void Open() override;
    void Close() override;

private:
    std::unique_ptr<TDataSet> m_query;
};

// ---- databases and schemas ---------------------------------------------------------------

/// Database names (one qualified name per row) or schema names (one identifier per row) from
/// the name column of a query; an empty SQL text gives an empty list.
class TztMetadataNamesFetcherFromQuery
{
public:
    explicit TztMetadataNamesFetcherFromQuery(TztBaseSQLContext *context) : m_context(context) {}
    virtual ~TztMetadataNamesFetcherFromQuery();
    QString SQL;
    QString NameFieldName;
    bool TrimNames = false;
    void RunQuery();

protected:
    /// Runs the query when not yet run; calls \a row with each non-empty name text.
    template <class F> void ForEachName(F row);
    TztBaseSQLContext *m_context;
    std::unique_ptr<TDataSet> m_query;
    bool m_ran = false;
};

class TztMetadataDatabasesFetcherFromQuery : public TztMetadataNamesFetcherFromQuery
{
public:
    using TztMetadataNamesFetcherFromQuery::TztMetadataNamesFetcherFromQuery;
    void Fetch(TSQLQualifiedNamesList &list);
};

class TztMetadataSchemasFetcherFromQuery : public TztMetadataNamesFetcherFromQuery
{
public:
    using TztMetadataNamesFetcherFromQuery::TztMetadataNamesFetcherFromQuery;
    void Fetch(TSQLIdentifiersCollection &collection);
};

} // namespace Qb
