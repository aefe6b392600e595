/*
 * Turns catalog rows into metadata objects, relations, and database and schema names. The two
 * Fetch methods that take a container hold the loops, and the steps they call supply the rows: the
 * dataset classes bind columns in Open, and the query classes run their SQL first. Control goes
 * Open, First, then rows until Eof; once Open has succeeded, Close runs on both the normal and the
 * failing path. Objects have to be loaded before relations, because a relation whose key object is
 * not in the container is skipped. Bound columns and the row pointer are shared state, valid only
 * while the dataset is open.
 */
#include "querybuilder/core/ztMetadataFetchers.h"

#include "core/meta/DataSet.h"
#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFilter.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <climits>

namespace Qb {

// Marks that a catalog SQL text may contain. TztMetadataObjectFetcherFromQuery::RunQuery puts a
// filter condition in place of each mark it finds, so SQL that uses one must place it where a
// boolean condition is legal.
const QString ztTablesFilterPlaceholder = QStringLiteral("{D2A96EA6-30C3-45CB-9C88-C71927284386}");
const QString ztViewsFilterPlaceholder = QStringLiteral("{ECDC625C-F3BD-4A65-AC25-828D3C06DAD0}");
const QString ztProceduresFilterPlaceholder =
    QStringLiteral("{C9B6D410-A51F-4FD8-9A70-F947D847697A}");
const QString ztSynonymsFilterPlaceholder =
    QStringLiteral("{9A785FEF-8428-4D8A-8059-21AA7B87C31E}");

// Has to throw on every path: callers use it as a guard and go on to dereference the metadata
// provider right after it.
void RaiseCannotExecSQL()
{
    throw Exception(QBText(QStringLiteral("ztQBMetadataProviderCantExecSQL"),
                           QStringLiteral("Executing SQL queries is not supported by this "
                                          "metadata provider.")));
}

// The checks run left to right, so a null context or a context without a provider gives false
// instead of a null dereference.
bool CanExecSQL(TztBaseSQLContext *context)
{
    return context && context->MetadataProvider() && context->MetadataProvider()->CanExecSQL();
}

// The caller owns the returned dataset. Throws before anything is opened when the provider cannot
// run SQL.
std::unique_ptr<TDataSet> OpenCatalogQuery(TztBaseSQLContext *context, const QString &sql)
{
    if (!CanExecSQL(context))
        RaiseCannotExecSQL();
    return context->MetadataProvider()->OpenQuery(sql);
}

// ---- row source helpers -------------------------------------------------------------------

QString ColumnText(const TField *field, bool trim)
{
    // A missing column and an SQL NULL both read as an empty text, so callers cannot tell the two
    // apart here; ColumnValue keeps them distinct.
    if (!field || field->IsNull())
        return QString();
    return trim ? field->AsString().trimmed() : field->AsString();
}

// Gives the value in a form fit for comparing with the configured type, system and user values.
// All the integer column types widen to one 64-bit type, so a match does not depend on which of
// them the catalog query returned.
QVariant ColumnValue(const TField *field)
{
    // An invalid variant means there is no such column, while a valid but null one means the
    // column exists and holds NULL. The variants fetcher tests for both.
    if (!field)
        return QVariant();
    if (field->IsNull())
        return QVariant(QMetaType::fromType<QString>());
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftShortint: case ftByte: case ftLongWord:
        return QVariant(field->AsLargeInt());
    case ftBoolean:
        return QVariant(field->AsBoolean());
    case ftFloat: case ftCurrency: case ftExtended:
        return QVariant(field->AsFloat());
    default:
        return QVariant(field->AsString());
    }
}

// Reads a number through its text, so it also works for columns that deliver numbers as strings or
// decimals. NULL, blank and non-numeric text all give 0.
qint64 ColumnInt(const TField *field)
{
    if (!field || field->IsNull())
        return 0;
    const QString text = field->AsString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // Text that is not a plain integer goes through double and loses its fraction: "3.0" gives 3
    // and "2.7" gives 2.
    return ok ? n : qint64(text.toDouble());
}

// Binds an optional column. An empty name means the column is not configured, and the null result
// then makes ColumnText, ColumnValue and ColumnInt return their empty values.
TField *BindColumn(TDataSet *rows, const QString &name)
{
    if (!rows || name.isEmpty())
        return nullptr;
    return rows->FindField(name);
}

namespace {

// A missing or closed dataset counts as being at the end, so the loops stop without touching it.
bool RowsEof(TDataSet *rows)
{
    return !rows || !rows->Active() || rows->Eof();
}

bool FetchedIdEmpty(const TastTokenIdentifier *id)
{
    return !id || id->Text().isEmpty();
}

bool FetchedNameEmpty(const TSQLQualifiedName *name)
{
    return IsQualifiedNameEmpty(name);
}

} // namespace

// ---- object fetchers ----------------------------------------------------------------------

TztBaseMetadataObjectsFetcher::TztBaseMetadataObjectsFetcher(TztBaseSQLContext *context)
    : m_context(context), m_systemSchemas(new TSQLIdentifiersCollection(context))
{
}

TztBaseMetadataObjectsFetcher::~TztBaseMetadataObjectsFetcher() = default;

// Replaces the whole list by a copy of the given one; passing the fetcher's own list changes
// nothing. AddSystemSchemas, in contrast, adds to what is there.
void TztBaseMetadataObjectsFetcher::SetSystemSchemas(const TSQLIdentifiersCollection *schemas)
{
    if (schemas != m_systemSchemas.get())
        m_systemSchemas->Assign(schemas);
}

void TztBaseMetadataObjectsFetcher::AddSystemSchemas(const QStringList &sqlTexts)
{
    for (const QString &text : sqlTexts)
        m_systemSchemas->AddIdentifierText(text);
}

// The case sensitivity given to identifiers read from the catalog. It is the syntax provider's
// decision, and false when the context has no provider.
bool TztBaseMetadataObjectsFetcher::CaseRule() const
{
    TztBaseSyntaxProvider *sp = m_context->SyntaxProvider();
    return sp && sp->IsFoldingCaseSens();
}

// Sets text and case flag together, so a reused identifier cannot keep the flag of an earlier row.
void TztBaseMetadataObjectsFetcher::SetIdentifier(TastTokenIdentifier *id,
                                                  const QString &text) const
{
    id->SetText(text);
    id->SetCaseSensitive(CaseRule());
}

// Leaves both parts empty, and Fetch skips a row with an empty name. A fetcher that is to yield
// objects therefore has to override this.
void TztBaseMetadataObjectsFetcher::GetObjectName(TastTokenIdentifier *schema,
                                                  TastTokenIdentifier *name)
{
    schema->Clear();
    name->Clear();
}

// Fetch calls this for synonyms only, while the synonym's row is still the current one. Empty
// parts are a valid answer; Fetch then fills in the database.
void TztBaseMetadataObjectsFetcher::GetSynonymTarget(TSQLQualifiedName *database,
                                                     TastTokenIdentifier *schema,
                                                     TastTokenIdentifier *name)
{
    database->Clear();
    schema->Clear();
    name->Clear();
}

// Adds one object per accepted row and keeps what the container already holds. A row is dropped
// when it has no class, has no name, repeats an object of the same class and full name, or is
// refused by the filter. Each of those branches must call Next before continuing, or the loop
// would stay on the same row forever.
void TztBaseMetadataObjectsFetcher::Fetch(TztMetadataContainer *container,
                                          TztMetadataFilter *filter,
                                          const TSQLQualifiedName *databaseName)
{
    // Set before Open, because the query fetcher writes the filter into its SQL when Open runs the
    // query.
    MetadataFilter = filter;
    m_container = container;
    TztBaseSyntaxProvider *sp = m_context->CheckedSyntaxProvider();
    InUpdateBracket(container, [&] {
        TastPtr<TSQLQualifiedName> database(new TSQLQualifiedName(m_context));
        if (databaseName)
            database->Assign(databaseName);
        // With no database given, the container's default is used, and it is first asked from the
        // syntax provider if the container has none. The objects then carry an explicit database
        // name that later lookups can match.
        if (sp->SupportsMultipleDatabases() && FetchedNameEmpty(database.get())) {
            if (FetchedNameEmpty(container->DefaultDatabaseName())) {
                TastPtr<TSQLQualifiedName> def(sp->GetDefaultDatabaseName(m_context));
                container->SetDefaultDatabaseName(def.get());
            }
            database->Assign(container->DefaultDatabaseName());
        }
        if (sp->SupportsSchemas() && container->DefaultSchemaNames()->GetCount() == 0)
            sp->GetDefaultSchemaNames(m_context, *container->DefaultSchemaNames());

        Open();
        try {
            First();
            TastPtr<TastTokenIdentifier> schema(new TastTokenIdentifier(m_context));
            TastPtr<TastTokenIdentifier> name(new TastTokenIdentifier(m_context));
            TastPtr<TastTokenIdentifier> defaultSchema(sp->GetDefaultSchema(m_context));
            // Objects in the default schema are stored without a schema. With default schema
            // "dbo", a row "dbo.orders" is kept as "orders", while "sales.orders" keeps its
            // schema.
            auto clearDefaultSchema = [&](TastTokenIdentifier *s) {
                if (defaultSchema && !FetchedIdEmpty(s)
                    && m_context->SameIdentifiers(s, defaultSchema.get()))
                    s->Clear();
            };
            const bool schemas = sp->SupportsSchemas();
            // AbortLoading is looked at once per row. Objects added before the abort stay in the
            // container, and Close still runs.
            while (!Eof() && !container->AbortLoading) {
                const TztMetaClass cls = GetObjectClass();
                if (!cls) {
                    Next();
                    continue;
                }
                bool system = IsSystemObject();
                // Resets the reused identifiers to empty text with the current case rule, so a
                // fetcher that fills only the name does not inherit the schema of the previous
                // row.
                SetIdentifier(schema.get(), QString());
                SetIdentifier(name.get(), QString());
                GetObjectName(schema.get(), name.get());
                if (FetchedIdEmpty(name.get())) {
                    Next();
                    continue;
                }
                std::unique_ptr<TztMetadataObject> object(
                    static_cast<TztMetadataObject *>(cls->Create(container, m_context)));
                // Has to come before clearDefaultSchema: once the schema is cleared, an object in
                // a default schema that is also listed as a system schema would no longer be
                // recognised.
                if (!system && schemas && !FetchedIdEmpty(schema.get())
                    && m_systemSchemas->GetCount() > 0)
                    system = m_systemSchemas->ContainsIdentifier(schema.get());
                clearDefaultSchema(schema.get());
                object->SetDatabaseName(database.get());
                object->SetSchemaName(schema.get());
                object->SetObjectName(name.get());
                object->System = system;
                object->ShortDescription = GetDescription();
                object->LongDescription = GetLongDescription();
                // The lookup uses the names as stored on the new object, after the default schema
                // was removed, so it compares them in the same form in which earlier loads stored
                // them.
                TztMetadataObject *existing = container->FindObjectByParts(
                    object->ObjectName(), object->SchemaName(), object->DatabaseName(), cls);
                if (existing && existing->MetaClass() == cls) {
                    // Loading again keeps what the container holds (its loaded fields too).
                    object->SetOwner(nullptr);
                    Next();
                    continue;
                }
                // The filter is applied to the finished object even when the SQL was already
                // narrowed by it, so fetchers whose rows were not filtered by a query give the
                // same result.
                if (filter && !filter->AcceptsObject(object.get())) {
                    // The object was created with the container as its owner, so it is detached
                    // before the unique_ptr deletes it.
                    object->SetOwner(nullptr);
                    Next();
                    continue;
                }
                TztMetadataObject *added = object.release();
                container->AddObject(added);
                if (auto *synonym = dynamic_cast<TztMetadataSynonym *>(added)) {
                    TastPtr<TSQLQualifiedName> refDb(new TSQLQualifiedName(m_context));
                    TastPtr<TastTokenIdentifier> refSchema(new TastTokenIdentifier(m_context));
                    TastPtr<TastTokenIdentifier> refName(new TastTokenIdentifier(m_context));
                    GetSynonymTarget(refDb.get(), refSchema.get(), refName.get());
                    // A synonym whose target names no database points into the database being
                    // loaded.
                    if (FetchedNameEmpty(refDb.get()))
                        refDb->Assign(database.get());
                    // The target's schema follows the same rule as the object's own, so a target
                    // in the default schema is stored without one. The system check below then
                    // sees an empty schema and leaves the synonym's flag alone.
                    clearDefaultSchema(refSchema.get());
                    synonym->SetRefDatabaseName(refDb.get());
                    synonym->SetRefSchemaName(refSchema.get());
                    synonym->SetRefObjectName(refName.get());
                    if (!synonym->System && schemas && !FetchedIdEmpty(refSchema.get())
                        && m_systemSchemas->GetCount() > 0)
                        synonym->System = m_systemSchemas->ContainsIdentifier(refSchema.get());
                }
                try {
                    added->Visible = container->IsObjectVisible(added);
                } catch (...) {
                    // A failing visibility handler leaves the flag as it was.
                }
                Next();
            }
        } catch (...) {
            Close();
            throw;
        }
        Close();
        // Done after Close, so the object rows are released before the field loading starts. A
        // failure here does not undo the objects already added.
        if (container->WorkOffline()) {
            try {
                container->LoadAllObjectsMetadata();
            } catch (...) {
                // Offline work keeps what could be loaded.
            }
        }
    });
}

// Picks the class from the type column. The tests run in the order table, view, procedure,
// synonym, and the first match wins, so a value configured for two kinds counts as the earlier
// one. A type that matches nothing gives DefaultObjectClass, and if that is null Fetch skips the
// row.
TztMetaClass TztBaseMetadataObjectsFetcherVariants::GetObjectClass()
{
    const QVariant type = GetTypeValue();
    if (!type.isValid() || type.isNull())
        return TztBaseMetadataObjectsFetcher::GetObjectClass();
    if (VarMatchesAny(type, TableTypeValue) || VarMatchesAny(type, SystemTableTypeValue))
        return &TztMetadataTable::StaticClass;
    if (VarMatchesAny(type, ViewTypeValue) || VarMatchesAny(type, SystemViewTypeValue))
        return &TztMetadataView::StaticClass;
    if (VarMatchesAny(type, ProcedureTypeValue) || VarMatchesAny(type, SystemProcedureTypeValue))
        return &TztMetadataProcedure::StaticClass;
    if (VarMatchesAny(type, SynonymTypeValue) || VarMatchesAny(type, SystemSynonymTypeValue))
        return &TztMetadataSynonym::StaticClass;
    return DefaultObjectClass;
}

// Asks three sources in order of precedence: the user column, the system column, then the type. An
// empty or NULL value passes the question on to the next source, and a row with none of the three
// is not a system object.
bool TztBaseMetadataObjectsFetcherVariants::IsSystemObject()
{
    auto empty = [](const QVariant &v) {
        return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString
                                              && v.toString().isEmpty());
    };
    const QVariant user = GetUserValue();
    // The user column marks the opposite of system, hence the negation: with a UserValue of 1, a
    // row holding 0 is a system object.
    if (!empty(user))
        return !VarMatchesAny(user, UserValue);
    const QVariant system = GetSystemValue();
    if (!empty(system))
        return VarMatchesAny(system, SystemValue);
    const QVariant type = GetTypeValue();
    if (empty(type))
        return false;
    return VarMatchesAny(type, SystemTableTypeValue) || VarMatchesAny(type, SystemViewTypeValue)
           || VarMatchesAny(type, SystemProcedureTypeValue)
           || VarMatchesAny(type, SystemSynonymTypeValue);
}

TztMetadataObjectFetcherFromDataset::~TztMetadataObjectFetcherFromDataset() = default;

// Looks the columns up again on each Open, because a new query brings a new dataset and the old
// field pointers do not belong to it. Columns that are not configured stay null and read as empty.
void TztMetadataObjectFetcherFromDataset::Open()
{
    m_schema = BindColumn(m_rows, SchemaFieldName);
    m_name = BindColumn(m_rows, NameFieldName);
    m_type = BindColumn(m_rows, TypeFieldName);
    m_system = BindColumn(m_rows, SystemFieldName);
    m_user = BindColumn(m_rows, UserFieldName);
    m_description = BindColumn(m_rows, DescriptionFieldName);
    m_longDescription = BindColumn(m_rows, LongDescriptionFieldName);
    m_refName = BindColumn(m_rows, ReferencedNameFieldName);
    m_refDatabase = BindColumn(m_rows, ReferencedDatabaseFieldName);
    m_refSchema = BindColumn(m_rows, ReferencedSchemaFieldName);
    m_refObject = BindColumn(m_rows, ReferencedObjectFieldName);
}

bool TztMetadataObjectFetcherFromDataset::Eof()
{
    return RowsEof(m_rows);
}

void TztMetadataObjectFetcherFromDataset::Next()
{
    if (!RowsEof(m_rows))
        m_rows->Next();
}

void TztMetadataObjectFetcherFromDataset::GetObjectName(TastTokenIdentifier *schema,
                                                        TastTokenIdentifier *name)
{
    if (m_name)
        SetIdentifier(name, ColumnText(m_name, TrimNames));
    if (m_schema) {
        const QString text = ColumnText(m_schema, TrimNames);
        // An empty schema text is not written, so the schema stays as the caller prepared it.
        if (!text.isEmpty())
            SetIdentifier(schema, text);
    }
}

// Knows two layouts. If a column for the target's object name is bound, the parts are read from
// separate columns; otherwise one column holds the whole qualified name, which is parsed. The
// database parts are appended in the first layout, so the name passed in has to be empty.
void TztMetadataObjectFetcherFromDataset::GetSynonymTarget(TSQLQualifiedName *database,
                                                           TastTokenIdentifier *schema,
                                                           TastTokenIdentifier *name)
{
    if (m_refObject) {
        SetIdentifier(name, ColumnText(m_refObject, TrimNames));
        const QString s = ColumnText(m_refSchema, TrimNames);
        if (m_refSchema && !s.isEmpty())
            SetIdentifier(schema, s);
        const QString d = ColumnText(m_refDatabase, TrimNames);
        if (m_refDatabase && !d.isEmpty())
            database->AppendIdentifier(d, CaseRule());
        return;
    }
    if (!m_refName)
        return;
    TastPtr<TSQLQualifiedName> parsed(
        m_context->ParseQualifiedNameQuoted(ColumnText(m_refName, TrimNames)));
    if (!parsed || parsed->PartCount() == 0)
        return;
    // Parts are taken from the right. For "db1.dbo.orders" the name becomes "orders", the schema
    // "dbo", and what remains, "db1", is the database. Without schema support the second step is
    // left out, so "db1.orders" gives the database "db1".
    TastPtr<TastNode> last(parsed->ExtractLastPart());
    if (auto *id = dynamic_cast<TastTokenIdentifier *>(last.get()))
        name->Assign(id);
    TztBaseSyntaxProvider *sp = m_context->SyntaxProvider();
    if (sp && sp->SupportsSchemas() && parsed->PartCount() > 0) {
        TastPtr<TastNode> s(parsed->ExtractLastPart());
        if (auto *id = dynamic_cast<TastTokenIdentifier *>(s.get()))
            schema->Assign(id);
    }
    database->Assign(parsed.get());
}

QString TztMetadataObjectFetcherFromDataset::GetDescription()
{
    return ColumnText(m_description);
}

QString TztMetadataObjectFetcherFromDataset::GetLongDescription()
{
    return ColumnText(m_longDescription);
}

QVariant TztMetadataObjectFetcherFromDataset::GetTypeValue()
{
    return ColumnValue(m_type);
}

QVariant TztMetadataObjectFetcherFromDataset::GetSystemValue()
{
    return ColumnValue(m_system);
}

QVariant TztMetadataObjectFetcherFromDataset::GetUserValue()
{
    return ColumnValue(m_user);
}

TztMetadataObjectFetcherFromQuery::~TztMetadataObjectFetcherFromQuery() = default;

// Completes the SQL with the filter conditions and opens it. SQL itself is left unchanged, so a
// later run can use another filter.
void TztMetadataObjectFetcherFromQuery::RunQuery()
{
    if (!CanExecSQL(m_context))
        RaiseCannotExecSQL();
    QString text = SQL;
    // The position in this array is the kind number passed to BuildMetadataFilterCondition, so the
    // order must be kept: 0 tables, 1 views, 2 procedures, 3 synonyms.
    const QString *placeholders[] = {&ztTablesFilterPlaceholder, &ztViewsFilterPlaceholder,
                                     &ztProceduresFilterPlaceholder,
                                     &ztSynonymsFilterPlaceholder};
    for (int kind = 0; kind < 4; ++kind) {
        if (!text.contains(*placeholders[kind]))
            continue;
        QString condition =
            MetadataFilter ? BuildMetadataFilterCondition(MetadataFilter, m_context,
                                                          SchemaFieldName, NameFieldName, kind,
                                                          u'%', u'_', BackslashEscapes)
                           : QString();
        // No filter, or one that gives no condition for this kind, must still leave valid SQL. The
        // always-true condition keeps a clause such as "WHERE mark" complete.
        if (condition.isEmpty())
            condition = QStringLiteral("(0=0)");
        text.replace(*placeholders[kind], condition);
    }
    CloseQuery();
    m_query = m_context->MetadataProvider()->OpenQuery(text);
    m_rows = m_query.get();
}

bool TztMetadataObjectFetcherFromQuery::IsQueryActive() const
{
    return m_query && m_query->Active();
}

void TztMetadataObjectFetcherFromQuery::CloseQuery()
{
    // m_rows points into m_query, so it is cleared before the dataset is destroyed. From then on
    // Eof reports true.
    m_rows = nullptr;
    if (m_query && m_query->Active())
        m_query->Close();
    m_query.reset();
}

// A query that is already active is reused, so RunQuery may be called ahead of Fetch; in that case
// the SQL holds the filter that was set at that earlier time.
void TztMetadataObjectFetcherFromQuery::Open()
{
    if (!IsQueryActive())
        RunQuery();
    TztMetadataObjectFetcherFromDataset::Open();
}

void TztMetadataObjectFetcherFromQuery::Close()
{
    CloseQuery();
}

void TztMySQLMetadataObjectFetcherFromQuery::Open()
{
    TztMetadataObjectFetcherFromQuery::Open();
    // Takes the first column whatever it is called. This suits a statement like SHOW TABLES, where
    // MySQL builds the column name from the database name.
    m_name = m_rows && m_rows->FieldCount() > 0 ? m_rows->Field(0) : nullptr;
}

// Decides by the name prefix alone and ignores the user, system and type columns: "pg_class" is a
// system object, "orders" is not. Fetch can still mark an object as system by its schema.
bool TztPgSQLMetadataObjectFetcherFromQuery::IsSystemObject()
{
    return ColumnText(m_name, TrimNames).startsWith(QLatin1String("pg_"));
}

TztMetaClass TztIfxSQLMetadataObjectFetcherFromQuery::GetObjectClass()
{
    // Trimmed regardless of TrimNames, because a padded code such as "T " would fail the exact
    // comparison below.
    const QString type = ColumnText(m_type, true);
    if (type == QLatin1String("T"))
        return &TztMetadataTable::StaticClass;
    if (type == QLatin1String("V") || type == QLatin1String("S"))
        return &TztMetadataView::StaticClass;
    return TztMetadataObjectFetcherFromQuery::GetObjectClass();
}

// ---- relation fetchers --------------------------------------------------------------------

TztBaseMetadataRelationsFetcher::TztBaseMetadataRelationsFetcher(TztBaseSQLContext *context)
    : m_context(context)
{
}

TztBaseMetadataRelationsFetcher::~TztBaseMetadataRelationsFetcher() = default;

bool TztBaseMetadataRelationsFetcher::CaseRule() const
{
    TztBaseSyntaxProvider *sp = m_context->SyntaxProvider();
    return sp && sp->IsFoldingCaseSens();
}

// Passes over a relation that cannot be stored. At least one step is made before the end test, so
// in the one-row-per-field layout the loop in Fetch always moves on. In the separator layout the
// row itself is advanced by the NextRelation that follows.
void TztBaseMetadataRelationsFetcher::SkipRelation()
{
    BeginFields(nullptr, nullptr);
    try {
        do
            NextField(nullptr, nullptr);
        while (!FieldsEof(nullptr, nullptr));
    } catch (...) {
        EndFields(nullptr, nullptr);
        throw;
    }
    EndFields(nullptr, nullptr);
}

// Adds relations to key objects that the container already holds. The child object need not be
// loaded, only named. Depending on the fetcher, a relation covers several consecutive rows, one
// per field pair, or a single row with field lists.
void TztBaseMetadataRelationsFetcher::Fetch(TztMetadataContainer *container,
                                            TztMetadataFilter *filter,
                                            const TSQLQualifiedName *databaseName)
{
    m_filter = filter;
    m_container = container;
    TztBaseSyntaxProvider *sp = m_context->CheckedSyntaxProvider();
    const bool databases = sp->SupportsMultipleDatabases();
    InUpdateBracket(container, [&] {
        TastPtr<TSQLQualifiedName> fallback;
        if (databases && FetchedNameEmpty(databaseName))
            fallback.reset(CloneQualifiedName(container->DefaultDatabaseName(), m_context));
        // Fills in a database only where the row gave none: first the database passed to Fetch,
        // then the container's default. Without support for multiple databases names are left as
        // they are.
        auto defaultDatabase = [&](TSQLQualifiedName *db) {
            if (!databases || !FetchedNameEmpty(db))
                return;
            if (!FetchedNameEmpty(databaseName))
                db->Assign(databaseName);
            else if (fallback && !FetchedNameEmpty(fallback.get()))
                db->Assign(fallback.get());
        };
        Open();
        try {
            First();
            TastPtr<TSQLQualifiedName> keyDb(new TSQLQualifiedName(m_context));
            TastPtr<TSQLQualifiedName> childDb(new TSQLQualifiedName(m_context));
            TastPtr<TastTokenIdentifier> keySchema(new TastTokenIdentifier(m_context));
            TastPtr<TastTokenIdentifier> keyName(new TastTokenIdentifier(m_context));
            TastPtr<TastTokenIdentifier> childSchema(new TastTokenIdentifier(m_context));
            TastPtr<TastTokenIdentifier> childName(new TastTokenIdentifier(m_context));
            TastPtr<TSQLQualifiedName> keyField(new TSQLQualifiedName(m_context));
            TastPtr<TSQLQualifiedName> childField(new TSQLQualifiedName(m_context));
            while (!Eof()) {
                // The name objects are reused for all rows and the database parts are appended, so
                // without clearing them a row would pick up parts of the one before.
                keyName->Clear();
                keySchema->Clear();
                keyName->SetCaseSensitive(CaseRule());
                keySchema->SetCaseSensitive(CaseRule());
                keyDb->Clear();
                childDb->Clear();
                GetKeyObjectName(keyDb.get(), keySchema.get(), keyName.get());
                defaultDatabase(keyDb.get());
                TztMetadataObject *key =
                    FetchedIdEmpty(keyName.get())
                        ? nullptr
                        : container->FindObjectByParts(keyName.get(), keySchema.get(),
                                                       keyDb.get());
                if (key) {
                    childName->Clear();
                    childSchema->Clear();
                    childName->SetCaseSensitive(true);
                    childSchema->SetCaseSensitive(true);
                    GetChildObjectName(childDb.get(), childSchema.get(), childName.get());
                    defaultDatabase(childDb.get());
                    if (FetchedIdEmpty(childName.get()))
                        key = nullptr;
                }
                // Reached for a missing key name, a key object that is not in the container and a
                // missing child name alike.
                if (!key) {
                    SkipRelation();
                    NextRelation();
                    continue;
                }
                TztMetadataRelationsList *relations = key->GetRelations();
                TztMetadataRelation *relation = relations->AddRelation();
                relation->SetChildSchema(childSchema.get());
                relation->SetChildName(childName.get());
                relation->SetChildDatabase(childDb.get());
                // BeginRelation has to come first: it resets the position and notes the key id,
                // and BeginFields may then set the position to 0 for the separator layout.
                BeginRelation(key, relation);
                BeginFields(key, relation);
                while (!FieldsEof(key, relation)) {
                    keyField->Clear();
                    childField->Clear();
                    GetFieldPair(key, relation, childField.get(), keyField.get());
                    relation->KeyFields()->AddName(keyField.get());
                    relation->ChildFields()->AddName(childField.get());
                    NextField(key, relation);
                }
                EndFields(key, relation);
                EndRelation(key, relation);
                // Loading again replaces a relation instead of doubling it. The comparison needs
                // the field lists, so it can only be made now. If the new relation is at index 3
                // and an equal one is found at 1, the older one is deleted; if the search finds
                // only the new one, i equals j and nothing happens.
                const int i = relations->IndexOf(relation);
                const int j = relations->IndexOfRelation(
                    relation->KeyFields(), relation->ChildSchemaName(),
                    relation->ChildDatabaseName(), relation->ChildFields(),
                    relation->ChildObjectName());
                if (i >= 0 && j >= 0 && j < i)
                    relations->Delete(j);
                NextRelation();
            }
        } catch (...) {
            Close();
            throw;
        }
        Close();
    });
}

void TztMetadataRelationsFetcherFromDataset::Open()
{
    // Required columns raise when the result lacks them; optional ones stay unbound.
    auto required = [this](const QString &name) -> TField * {
        if (name.isEmpty() || !m_rows)
            return nullptr;
        return m_rows->FieldByName(name);
    };
    m_keyDb = BindColumn(m_rows, KeyDatabaseFieldName);
    m_keySchema = BindColumn(m_rows, KeySchemaFieldName);
    m_keyTable = required(KeyTableFieldName);
    m_childDb = BindColumn(m_rows, ChildDatabaseFieldName);
    m_childSchema = BindColumn(m_rows, ChildSchemaFieldName);
    m_childTable = required(ChildTableFieldName);
    m_keyColumn = required(KeyColumnFieldName);
    m_childColumn = required(ChildColumnFieldName);
    m_ordinal = BindColumn(m_rows, OrdinalFieldName);
    m_keyId = BindColumn(m_rows, KeyIdFieldName);
}

// Leaves the dataset where it is and only sets the position above any real ordinal or list length,
// so that a SkipRelation before the first stored relation ends after one step.
void TztMetadataRelationsFetcherFromDataset::First()
{
    m_position = INT_MAX;
}

// Appends the database part, so the database name has to arrive empty, as Fetch ensures. Without a
// schema column the schema identifier is not touched.
void TztMetadataRelationsFetcherFromDataset::ReadObjectName(TField *db, TField *schema,
                                                            TField *table,
                                                            TSQLQualifiedName *database,
                                                            TastTokenIdentifier *schemaId,
                                                            TastTokenIdentifier *nameId)
{
    nameId->SetText(ColumnText(table, TrimNames));
    nameId->SetCaseSensitive(CaseRule());
    if (schema) {
        schemaId->SetText(ColumnText(schema, TrimNames));
        schemaId->SetCaseSensitive(CaseRule());
    }
    const QString d = ColumnText(db, TrimNames);
    if (db && !d.isEmpty())
        database->AppendIdentifier(d, CaseRule());
}

void TztMetadataRelationsFetcherFromDataset::GetKeyObjectName(TSQLQualifiedName *database,
                                                              TastTokenIdentifier *schema,
                                                              TastTokenIdentifier *name)
{
    ReadObjectName(m_keyDb, m_keySchema, m_keyTable, database, schema, name);
}

void TztMetadataRelationsFetcherFromDataset::GetChildObjectName(TSQLQualifiedName *database,
                                                                TastTokenIdentifier *schema,
                                                                TastTokenIdentifier *name)
{
    ReadObjectName(m_childDb, m_childSchema, m_childTable, database, schema, name);
}

void TztMetadataRelationsFetcherFromDataset::BeginRelation(TztMetadataObject *,
                                                           TztMetadataRelation *)
{
    // Below any ordinal, so the first end test in Fetch does not stop before the first field pair
    // is read.
    m_position = -INT_MAX;
    if (m_keyId)
        m_currentKeyId = ColumnInt(m_keyId);
}

// Matters only for the separator layout, where one row holds all the fields: it splits both lists
// and starts at index 0. The null arguments from SkipRelation return early and keep the old
// position.
void TztMetadataRelationsFetcherFromDataset::BeginFields(TztMetadataObject *key,
                                                         TztMetadataRelation *relation)
{
    if (FieldListSeparator.isEmpty() || !key || !relation || !m_keyColumn || !m_childColumn)
        return;
    m_position = 0;
    auto split = [this](TField *f) {
        // Empty parts are kept so that the key and child lists stay aligned by index. Parts are
        // trimmed, so "a, b" split at a comma gives "a" and "b".
        QStringList parts = ColumnText(f).split(FieldListSeparator);
        for (QString &p : parts)
            p = p.trimmed();
        return parts;
    };
    m_keyFields = split(m_keyColumn);
    m_childFields = split(m_childColumn);
}

void TztMetadataRelationsFetcherFromDataset::GetFieldPair(TztMetadataObject *,
                                                          TztMetadataRelation *,
                                                          TSQLQualifiedName *childField,
                                                          TSQLQualifiedName *keyField)
{
    QString key, child;
    if (!FieldListSeparator.isEmpty()) {
        key = m_keyFields.value(int(m_position));
        child = m_childFields.value(int(m_position));
    } else {
        key = ColumnText(m_keyColumn, TrimNames);
        child = ColumnText(m_childColumn, TrimNames);
        // Remembers the ordinal just read; FieldsEof compares it with that of the next row.
        if (m_ordinal)
            m_position = ColumnInt(m_ordinal);
    }
    keyField->AppendIdentifier(key, CaseRule());
    childField->AppendIdentifier(child, CaseRule());
}

// Finds where a relation ends. With a separator that is the end of the shorter list, so "a,b"
// against "x" gives one pair. Otherwise the relation ends when the ordinal stops rising or the key
// id changes. One of these two columns is needed to tell neighbouring relations apart, and the
// rows must arrive grouped by relation and sorted by ordinal.
bool TztMetadataRelationsFetcherFromDataset::FieldsEof(TztMetadataObject *,
                                                       TztMetadataRelation *)
{
    if (RowsEof(m_rows))
        return true;
    if (!FieldListSeparator.isEmpty()
        && (m_position >= m_keyFields.size() || m_position >= m_childFields.size()))
        return true;
    // With ordinals 1, 2, 1, the second row continues the relation because 1 < 2, and the third
    // starts a new one because 2 >= 1.
    if (m_ordinal && m_position >= ColumnInt(m_ordinal))
        return true;
    return m_keyId && ColumnInt(m_keyId) != m_currentKeyId;
}

// Moves to the next row, or to the next list index in the separator layout, where the row must
// stay until NextRelation.
void TztMetadataRelationsFetcherFromDataset::NextField(TztMetadataObject *, TztMetadataRelation *)
{
    if (FieldListSeparator.isEmpty()) {
        if (!RowsEof(m_rows))
            m_rows->Next();
    } else if (m_position < m_keyFields.size() && m_position < m_childFields.size()) {
        ++m_position;
    }
}

// Advances only in the separator layout. With one row per field pair, NextField has already moved
// to the first row of the next relation, and another step would lose it.
void TztMetadataRelationsFetcherFromDataset::NextRelation()
{
    if (!FieldListSeparator.isEmpty() && !RowsEof(m_rows))
        m_rows->Next();
}

bool TztMetadataRelationsFetcherFromDataset::Eof()
{
    return RowsEof(m_rows);
}

TztMetadataRelationsFetcherFromQuery::~TztMetadataRelationsFetcherFromQuery() = default;

void TztMetadataRelationsFetcherFromQuery::RunQuery()
{
    m_query.reset();
    m_query = OpenCatalogQuery(m_context, SQL);
    m_rows = m_query.get();
}

void TztMetadataRelationsFetcherFromQuery::Open()
{
    // An active result is reused, as in the object fetcher; otherwise the query is run before the
    // columns are bound.
    if (!m_query || !m_query->Active())
        RunQuery();
    TztMetadataRelationsFetcherFromDataset::Open();
}

void TztMetadataRelationsFetcherFromQuery::Close()
{
    m_rows = nullptr;
    m_query.reset();
}

// ---- database and schema fetchers ---------------------------------------------------------

TztMetadataNamesFetcherFromQuery::~TztMetadataNamesFetcherFromQuery() = default;

void TztMetadataNamesFetcherFromQuery::RunQuery()
{
    m_query.reset();
    if (!CanExecSQL(m_context))
        RaiseCannotExecSQL();
    // Kept apart from m_query because an empty SQL counts as run but leaves no dataset;
    // ForEachName then yields no names.
    m_ran = true;
    if (!SQL.isEmpty())
        m_query = m_context->MetadataProvider()->OpenQuery(SQL);
}

// Calls row for each non-empty name and uses up the result: the dataset is released and m_ran
// reset both at the end and when row or the dataset throws, so the next call runs the query again.
// A query started earlier through RunQuery is used instead of a new one.
template <class F> void TztMetadataNamesFetcherFromQuery::ForEachName(F row)
{
    if (!m_ran)
        RunQuery();
    TField *name = NameFieldName.isEmpty() || !m_query ? nullptr
                                                       : m_query->FieldByName(NameFieldName);
    try {
        while (name && !RowsEof(m_query.get())) {
            const QString text = ColumnText(name, TrimNames);
            if (!text.isEmpty())
                row(text);
            m_query->Next();
        }
    } catch (...) {
        m_query.reset();
        m_ran = false;
        throw;
    }
    m_query.reset();
    m_ran = false;
}

// Appends to the list without clearing it or looking for duplicates. Each database name becomes a
// qualified name of one part.
void TztMetadataDatabasesFetcherFromQuery::Fetch(TSQLQualifiedNamesList &list)
{
    const bool quoted =
        m_context->SyntaxProvider() && m_context->SyntaxProvider()->IsFoldingCaseSens();
    ForEachName([&](const QString &text) {
        auto *name = new TSQLQualifiedName(m_context);
        name->AppendIdentifier(text, quoted);
        list.AddItem(name);
    });
}

// Appends as well, but here the collection creates the item and this method only fills it in.
void TztMetadataSchemasFetcherFromQuery::Fetch(TSQLIdentifiersCollection &collection)
{
    const bool quoted =
        m_context->SyntaxProvider() && m_context->SyntaxProvider()->IsFoldingCaseSens();
    ForEachName([&](const QString &text) {
        auto *id = static_cast<TastTokenIdentifier *>(collection.AddItem());
        id->SetText(text);
        id->SetCaseSensitive(quoted);
    });
}

} // namespace Qb
