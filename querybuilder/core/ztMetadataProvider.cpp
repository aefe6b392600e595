/*
 * Supplies the default behaviour of a metadata provider: connecting on demand, running SQL through
 * data sets that a derived class creates, and reading an object's columns. The load methods for
 * tables, views, procedures and synonyms end in one shared routine, which asks the object for a
 * probe query, opens it and merges the column definitions of the result into the object's fields
 * list. Should that fail, it probes the known fields one at a time. Questions about databases and
 * schemas get empty answers here, while loading the objects themselves raises.
 */
#include "querybuilder/core/ztMetadataProvider.h"

#include "core/meta/DataSet.h"
#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

TztBaseMetadataProvider::TztBaseMetadataProvider(TztObject *owner) : m_owner(owner) {}

// Listeners are told while only the base part still exists: the derived destructor has already
// run, so they must not use the provider as its derived class.
TztBaseMetadataProvider::~TztBaseMetadataProvider()
{
    m_destroyed.Notify(this);
}

// ---- connection and queries -----------------------------------------------------------------

void TztBaseMetadataProvider::Connect()
{
    // The events fire only on a real change of state. An exception from OnBeforeConnect or
    // DoConnect leaves OnAfterConnect uncalled.
    if (GetConnected())
        return;
    if (OnBeforeConnect)
        OnBeforeConnect(this);
    DoConnect();
    if (OnAfterConnect)
        OnAfterConnect(this);
}

void TztBaseMetadataProvider::Disconnect()
{
    if (!GetConnected())
        return;
    if (OnBeforeDisconnect)
        OnBeforeDisconnect(this);
    DoDisconnect();
    if (OnAfterDisconnect)
        OnAfterDisconnect(this);
}

// A derived class that can run SQL has to override this; ExecSQL and RunQuery both depend on it.
std::unique_ptr<TDataSet> TztBaseMetadataProvider::CreateDataSet(const QString &)
{
    throw Exception(QStringLiteral("The metadata provider %1 cannot run SQL.").arg(ClassName()));
}

void TztBaseMetadataProvider::ExecSQL(const QString &sql)
{
    // The existence probes of the catalog functions come first on a fresh provider: connect
    // as OpenQuery does, or every probe would fail on a closed connection.
    if (!GetConnected())
        Connect();
    // Opening the data set is what runs the statement, and any rows are discarded. Errors reach
    // the caller as raised, without the message RunQuery builds.
    std::unique_ptr<TDataSet> ds = CreateDataSet(sql);
    ds->Open();
    ds->Close();
}

std::unique_ptr<TDataSet> TztBaseMetadataProvider::RunQuery(const QString &sql, bool open)
{
    // This hook runs before the connection check, and both stand outside the try block, so a
    // failed connection is not reported as a failed query.
    BeforeExecute();
    if (!GetConnected())
        Connect();
    try {
        std::unique_ptr<TDataSet> ds = CreateDataSet(sql);
        if (open)
            ds->Open();
        return ds;
    } catch (const EztQueryBuilderError &) {
        // Passed on unchanged, so a message already in this form is not wrapped a second time.
        throw;
    } catch (const Exception &e) {
        // The SQL after the first line break, the server's message after the third.
        throw EztQueryBuilderError(QStringLiteral("Error executing query:\r") + sql
                                   + QStringLiteral("\rMessage:\r") + e.Message());
    }
}

std::unique_ptr<TDataSet> TztBaseMetadataProvider::OpenQuery(const QString &sql)
{
    return RunQuery(sql, true);
}

// The data set comes back without being opened here, so the caller opens it and meets errors of
// Open unwrapped, inside its own try block.
std::unique_ptr<TDataSet> TztBaseMetadataProvider::PrepareQuery(const QString &sql)
{
    return RunQuery(sql, false);
}

// ---- metadata questions ---------------------------------------------------------------------

void TztBaseMetadataProvider::GetDatabases(TztBaseSQLContext *, TSQLQualifiedNamesList &list)
{
    list.Clear();
}

void TztBaseMetadataProvider::GetSchemas(TztBaseSQLContext *, TSQLIdentifiersCollection &list,
                                         const TSQLQualifiedName *)
{
    list.Clear();
}

void TztBaseMetadataProvider::LoadMetadataObjects(TztBaseSQLContext *, TztMetadataContainer *,
                                                  TztMetadataFilter *,
                                                  const TSQLQualifiedName *databaseName)
{
    // Both branches raise; the name is read only after the check has shown there is one.
    if (IsQualifiedNameEmpty(databaseName))
        throw Exception(QStringLiteral(
            "Automatic loading of metadata is not supported by this metadata provider"));
    throw Exception(QStringLiteral("Automatic loading of metadata is not supported for database "
                                   "%1 by this metadata provider")
                        .arg(databaseName->GetSQL()));
}

// Does nothing rather than raise, so a provider without relations can still complete a load.
void TztBaseMetadataProvider::LoadMetadataRelations(TztBaseSQLContext *, TztMetadataContainer *,
                                                    TztMetadataFilter *,
                                                    const TSQLQualifiedName *)
{
}

TSQLQualifiedName *TztBaseMetadataProvider::GetDefaultDatabaseName(TztBaseSQLContext *)
{
    return nullptr;
}

void TztBaseMetadataProvider::GetDefaultSchemaNames(TztBaseSQLContext *,
                                                    TSQLIdentifiersCollection &names)
{
    names.Clear();
}

// Without SQL support the table is left as it is and no error is raised; views, procedures and
// synonyms follow the same rule.
void TztBaseMetadataProvider::LoadTableMetadata(TztBaseSQLContext *context,
                                                TztMetadataTable *table)
{
    if (CanExecSQL())
        LoadTableFields(context, table);
}

void TztBaseMetadataProvider::LoadViewMetadata(TztBaseSQLContext *context, TztMetadataView *view)
{
    if (CanExecSQL())
        LoadViewFields(context, view);
}

void TztBaseMetadataProvider::LoadProcedureMetadata(TztBaseSQLContext *context,
                                                    TztMetadataProcedure *procedure)
{
    if (!CanExecSQL())
        return;
    // One bracket spans both loads, so parameters and fields form a single update of the
    // procedure.
    InUpdateBracket(procedure, [&] {
        LoadProcedureParameters(context, procedure);
        LoadProcedureFields(context, procedure);
    });
}

void TztBaseMetadataProvider::LoadSynonymMetadata(TztBaseSQLContext *context,
                                                  TztMetadataSynonym *synonym)
{
    if (CanExecSQL())
        LoadSynonymFields(context, synonym);
}

// ---- field definitions ----------------------------------------------------------------------

void FillFieldFromDefinition(TztMetadataField *field, const TField *definition, bool overwrite,
                             const QString &quotedName)
{
    // With overwrite set, the field is new and takes its name from quotedName; otherwise that
    // argument is not read. The type is replaced in both cases, but size and precision only fill a
    // zero: a known size of 20 stays 20 even if the definition says 40.
    InUpdateBracket(field, [&] {
        if (overwrite)
            field->SetNameStr(quotedName);
        field->FieldType = int(definition->DataType);
        if (field->Size == 0)
            field->Size = definition->Size;
        if (field->Precision == 0)
            field->Precision = definition->Precision;
        // The data sets here know no read-only columns: a new field is writable, an existing
        // one keeps its flag. A not-nullable field stays so.
        if (overwrite) {
            field->Nullable = !definition->Required;
            field->ReadOnly = false;
        } else if (field->Nullable) {
            field->Nullable = !definition->Required;
        }
        field->Changed();
    });
}

namespace {

/// A column name between the dialect's quotes, closing quotes inside it doubled, so any name
/// reads back as one identifier.
QString QuotedColumnName(TztBaseSQLContext *context, const QString &name)
{
    // With [ and ] as quotes, a]b becomes [a]]b]. The opening quote needs no doubling.
    TztBaseSyntaxProvider *sp = context->CheckedSyntaxProvider();
    const QString close = sp->GetClosingQuote();
    QString inner = name;
    if (!close.isEmpty())
        inner.replace(close, close + close);
    return sp->GetOpeningQuote() + inner + close;
}

// Swallows every exception so that a failing close cannot undo a finished load or stop the
// fallback. A null pointer is accepted, and the pointer is empty afterwards.
void CloseQuietly(std::unique_ptr<TDataSet> &ds)
{
    try {
        if (ds && ds->Active())
            ds->Close();
    } catch (...) {
    }
    ds.reset();
}

} // namespace

void TztBaseMetadataProvider::LoadObjectFields(TztBaseSQLContext *context,
                                               TztMetadataObject *object)
{
    const QString sql = object->GetColumnsProbeSQL(nullptr);
    // An object that offers no probe for all its columns goes straight to the field-by-field pass.
    bool fallback = sql.isEmpty();
    if (!fallback) {
        // Stands outside the try block: failing to connect or to create the data set goes to the
        // caller, while a failing Open leads to the fallback.
        std::unique_ptr<TDataSet> ds = PrepareQuery(sql);
        try {
            if (!ds->Active())
                ds->Open();
            TztMetadataFieldsList *fields = object->GetFields();
            InUpdateBracket(fields, [&] {
                for (int i = 0; i < ds->FieldCount(); ++i) {
                    const TField *def = ds->Field(i);
                    // The lookup uses the quoted form, the same one new fields are stored under,
                    // so a repeated load finds them instead of adding them twice.
                    const QString n = QuotedColumnName(context, def->FieldName);
                    const int index = fields->IndexOfNameStr(n);
                    if (index < 0)
                        FillFieldFromDefinition(fields->AddField(), def, true, n);
                    else
                        FillFieldFromDefinition(fields->GetField(index), def, false, n);
                }
                // Reached only once all columns are merged. Fields missing from the result are not
                // removed.
                fields->Loaded = true;
            });
        } catch (const Exception &) {
            fallback = true;
        }
        CloseQuietly(ds);
    }
    if (!fallback)
        return;
    // One probe per known field: a server that refuses "select *" on the object may still
    // describe its columns one by one.
    TztMetadataFieldsList *fields = object->GetFields();
    // The second pass can only refine fields that an earlier load has put in the list; with none
    // there is nothing to ask about.
    if (!fields->Loaded || fields->GetCount() == 0)
        return;
    for (int i = 0; i < fields->GetCount(); ++i) {
        TztMetadataField *field = fields->GetField(i);
        const QString f = GetNodeSQL(field->Name(), context->SQLBuilderExpanded());
        const QString probe = object->GetColumnsProbeSQL(&f);
        if (probe.isEmpty())
            continue;
        std::unique_ptr<TDataSet> ds;
        try {
            ds = PrepareQuery(probe);
            if (!ds->Active())
                ds->Open();
            // The probe names one column, so only the first definition counts. The field keeps its
            // name, which is why an empty one is passed. A probe that raises leaves this field
            // unchanged and the loop moves on.
            if (ds->FieldCount() > 0)
                FillFieldFromDefinition(field, ds->Field(0), false, QString());
        } catch (const Exception &) {
        }
        CloseQuietly(ds);
    }
}

void TztBaseMetadataProvider::LoadTableFields(TztBaseSQLContext *context, TztMetadataTable *table)
{
    LoadObjectFields(context, table);
}

void TztBaseMetadataProvider::LoadViewFields(TztBaseSQLContext *context, TztMetadataView *view)
{
    LoadObjectFields(context, view);
}

// Parameters are not part of a column probe, so the base has nothing to load; a derived class can
// fill them in.
void TztBaseMetadataProvider::LoadProcedureParameters(TztBaseSQLContext *, TztMetadataProcedure *)
{
}

void TztBaseMetadataProvider::LoadProcedureFields(TztBaseSQLContext *context,
                                                  TztMetadataProcedure *procedure)
{
    LoadObjectFields(context, procedure);
}

void TztBaseMetadataProvider::LoadSynonymFields(TztBaseSQLContext *context,
                                                TztMetadataSynonym *synonym)
{
    LoadObjectFields(context, synonym);
}

void TztBaseMetadataProvider::LoadFieldsFromSQL(TztBaseSQLContext *, const QString &sql,
                                                TztMetadataFieldsList *fields)
{
    InUpdateBracket(fields, [&] {
        // Unlike LoadObjectFields, this replaces the list instead of merging, and it does so
        // before the checks: without SQL support or with an empty statement the list ends up
        // empty.
        fields->Clear();
        if (!CanExecSQL() || sql.isEmpty())
            return;
        std::unique_ptr<TDataSet> ds = PrepareQuery(sql);
        try {
            if (!ds->Active())
                ds->Open();
            for (int i = 0; i < ds->FieldCount(); ++i)
                fields->AddFieldFromFieldDef(ds->Field(i));
            // Not set when Open or a column fails; columns added before the failure stay in the
            // list, and the error is not passed on.
            fields->Loaded = true;
        } catch (const Exception &) {
        }
        CloseQuietly(ds);
    });
}

QString TztBaseMetadataProvider::GetDescription() const
{
    return ClassName();
}

} // namespace Qb
