/*
 * Supplies metadata by asking handlers set by the host instead of reading a database itself.
 * Object loading turns lists of names into container entries, and relation loading walks the
 * tables in that container, so objects have to be loaded first. Loading one object runs the base
 * class step, then the host's handler, and falls back to a column probe while the field list is
 * not marked as loaded. With OnExecSQLEvent set, the probe goes through the base class; without
 * it, OnGetSQLFieldNames supplies bare names.
 */
#include "querybuilder/control/ztQBEventMetaProvider.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFilter.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"

namespace Qb {

const TztMetadataProviderClass TztEventMetadataProvider::Class{
    "TztEventMetadataProvider",
    [](TztObject *owner) -> TztBaseMetadataProvider * {
        return new TztEventMetadataProvider(owner);
    }};

void RegisterEventMetadataProvider()
{
    // The flag outlives the call, so a repeated call returns before it can put the class into the
    // registry twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    GetMetadataProvidersList()->RegisterProvider(&TztEventMetadataProvider::Class);
}

namespace {

/// A part of a name as an identifier; a part of another kind is refused as the invalid cast
/// it is.
const TastTokenIdentifier *IdentifierPart(TastNode *part)
{
    // A null part fails the cast too, so a missing part throws just like one of another kind.
    auto *identifier = dynamic_cast<TastTokenIdentifier *>(part);
    if (!identifier)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return identifier;
}

} // namespace

// Returns null when no handler is set. Otherwise the handler fills the data set, and the caller
// owns whatever it left there, which may also be null.
std::unique_ptr<TDataSet> TztEventMetadataProvider::CreateDataSet(const QString &sql)
{
    if (!OnExecSQLEvent)
        return nullptr;
    std::unique_ptr<TDataSet> dataset;
    try {
        OnExecSQLEvent(this, sql, dataset);
    } catch (const Exception &e) {
        // Drops a data set the handler had already created before it failed. Exceptions not
        // derived from Exception skip this block and reach the caller as they are.
        dataset.reset();
        throw EztQueryBuilderError(
            QBFormat(QBText(QStringLiteral("ztQBErrorExecQuery"),
                            QStringLiteral("Error executing query:\r%s\rMessage:\r%s")),
                     {sql, QString::fromUtf8(e.what())}));
    }
    return dataset;
}

void TztEventMetadataProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                   TztMetadataContainer *container,
                                                   TztMetadataFilter *filter,
                                                   const TSQLQualifiedName *databaseName)
{
    // The name events carry no database argument, so a request for a named database is left to the
    // base class.
    if (!IsQualifiedNameEmpty(databaseName)) {
        TztBaseMetadataProvider::LoadMetadataObjects(context, container, filter, databaseName);
        return;
    }
    struct Row
    {
        TztGetObjectNamesEvent *Event;
        TztMetaClass Class;
        bool System;
    };
    // Pairs each event with the class to create and the System value to store. The order matters
    // for duplicates, because the object added first is the one kept.
    const Row rows[] = {
        {&OnGetTables, &TztMetadataTable::StaticClass, false},
        {&OnGetSystemTables, &TztMetadataTable::StaticClass, true},
        {&OnGetViews, &TztMetadataView::StaticClass, false},
        {&OnGetSystemViews, &TztMetadataView::StaticClass, true},
        {&OnGetProcedures, &TztMetadataProcedure::StaticClass, false},
        {&OnGetSystemProcedures, &TztMetadataProcedure::StaticClass, true},
        {&OnGetSynonyms, &TztMetadataSynonym::StaticClass, false},
        {&OnGetSystemSynonyms, &TztMetadataSynonym::StaticClass, true},
    };
    TSQLDatabaseObjectsList names(context);
    for (const Row &row : rows) {
        if (!*row.Event)
            continue;
        // One list serves all events, so it must be emptied before each call or the names of the
        // previous event would be added again under the next class.
        names.Clear();
        (*row.Event)(this, names);
        for (int i = 0; i < names.Count(); ++i) {
            TSQLQualifiedName *name = names.GetItem(i);
            // Holds the new object until the container takes it over; an object that is filtered
            // out or already held is destroyed at the end of the pass.
            std::unique_ptr<TztMetadataObject> object(
                static_cast<TztMetadataObject *>(row.Class->Create(container, context)));
            // Parts are counted from the right: for dbo.Orders, part 0 is Orders and part 1 is
            // dbo. A name with one part leaves the schema unset.
            if (name->PartCount() >= 2)
                object->SetSchemaName(IdentifierPart(name->GetItem(1)));
            if (name->PartCount() >= 1)
                object->SetObjectName(IdentifierPart(name->GetItem(0)));
            object->System = row.System;
            // The filter runs after names and System are set, so it can judge by them.
            if (filter && !filter->AcceptsObject(object.get()))
                continue;
            // A second load (a refresh) finds the objects of the first: keep those.
            TztMetadataObject *held = container->FindObjectByParts(
                object->ObjectName(), object->SchemaName(), nullptr, row.Class);
            if (held && held->MetaClass() == row.Class)
                continue;
            container->AddObject(object.release());
        }
    }
}

void TztEventMetadataProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                     TztMetadataContainer *container,
                                                     TztMetadataFilter *filter,
                                                     const TSQLQualifiedName *databaseName)
{
    if (!IsQualifiedNameEmpty(databaseName)) {
        TztBaseMetadataProvider::LoadMetadataRelations(context, container, filter, databaseName);
        return;
    }
    if (!OnGetTableRelations)
        return;
    std::vector<std::unique_ptr<TSQLMetadataRelation>> relations;
    // Asks the host once per table in the container; objects of other kinds are passed over.
    for (int i = 0; i < container->GetObjectCount(); ++i) {
        auto *table = dynamic_cast<TztMetadataTable *>(container->GetObject(i));
        if (!table)
            continue;
        relations.clear();
        OnGetTableRelations(this, table->FullName(), relations);
        for (const auto &item : relations) {
            // Null entries are skipped, as are relations whose key table is not the table asked
            // about, since they would end up in the wrong list.
            if (!item || !context->SameQualifiedNames(item->KeyObjectName.get(), table->FullName()))
                continue;
            TztMetadataRelationsList *list = table->Relations();
            // The relation joins the list before it is filled, and is taken out again below if it
            // proves to be a duplicate.
            TztMetadataRelation *relation = list->AddRelation();
            for (int k = 0; item->KeyFields && k < item->KeyFields->Count(); ++k)
                relation->KeyFields()->AddName(item->KeyFields->GetItem(k));
            for (int k = 0; item->ChildFields && k < item->ChildFields->Count(); ++k)
                relation->ChildFields()->AddName(item->ChildFields->GetItem(k));
            if (TSQLQualifiedName *child = item->ChildObjectName.get()) {
                if (child->PartCount() >= 2)
                    relation->SetChildSchema(IdentifierPart(child->GetItem(1)));
                if (child->PartCount() >= 1)
                    relation->SetChildName(IdentifierPart(child->GetItem(0)));
            }
            const int j = list->IndexOfRelation(relation->KeyFields(), relation->ChildSchemaName(),
                                                relation->ChildDatabaseName(),
                                                relation->ChildFields(),
                                                relation->ChildObjectName());
            // A match at a lower index is an equal relation from an earlier load. If the new one
            // sits at 3 and the search returns 0, the new one goes; if it returns 3, it has only
            // found itself and stays.
            if (j >= 0 && j < list->IndexOf(relation))
                list->Remove(relation);
        }
    }
}

void TztEventMetadataProvider::LoadObjectMetadata(TztBaseSQLContext *context,
                                                  TztMetadataObject *object)
{
    // The host goes first. A handler that fills the fields itself must also set Loaded, otherwise
    // the probe below runs and may replace them.
    if (OnLoadObjectMetadata)
        OnLoadObjectMetadata(this, context, object);
    TztMetadataFieldsList *fields = object->GetFields();
    if (fields && !fields->Loaded)
        LoadFieldsFromSQL(context, object->GetColumnsProbeSQL(nullptr), fields);
}

void TztEventMetadataProvider::LoadTableMetadata(TztBaseSQLContext *context,
                                                 TztMetadataTable *table)
{
    // The base class step comes before the host's handler, here and in the three loads that
    // follow.
    TztBaseMetadataProvider::LoadTableMetadata(context, table);
    LoadObjectMetadata(context, table);
}

void TztEventMetadataProvider::LoadViewMetadata(TztBaseSQLContext *context, TztMetadataView *view)
{
    TztBaseMetadataProvider::LoadViewMetadata(context, view);
    LoadObjectMetadata(context, view);
}

void TztEventMetadataProvider::LoadProcedureMetadata(TztBaseSQLContext *context,
                                                     TztMetadataProcedure *procedure)
{
    TztBaseMetadataProvider::LoadProcedureMetadata(context, procedure);
    LoadObjectMetadata(context, procedure);
}

void TztEventMetadataProvider::LoadSynonymMetadata(TztBaseSQLContext *context,
                                                   TztMetadataSynonym *synonym)
{
    TztBaseMetadataProvider::LoadSynonymMetadata(context, synonym);
    LoadObjectMetadata(context, synonym);
}

void TztEventMetadataProvider::LoadFieldsFromSQL(TztBaseSQLContext *context, const QString &sql,
                                                 TztMetadataFieldsList *fields)
{
    if (CanExecSQL()) {
        TztBaseMetadataProvider::LoadFieldsFromSQL(context, sql, fields);
        return;
    }
    // The names are fetched before the field list is touched, so an exception from the handler
    // leaves the old fields in place.
    TztFieldsList names(context);
    if (OnGetSQLFieldNames)
        OnGetSQLFieldNames(this, sql, names);
    fields->BeginUpdate();
    try {
        fields->Clear();
        // Only names are known on this path, so the other attributes get the same fixed values for
        // each field.
        for (int i = 0; i < names.Count(); ++i)
            fields->AddFieldWithAttributes(names.GetItem(i), 0, 0, true, false, QString(),
                                           QString(), QString());
        // Set even when no names came back, so an object without known fields is not probed again
        // by LoadObjectMetadata. An exception while adding leaves the flag unset here.
        fields->Loaded = true;
    } catch (...) {
        // BeginUpdate must be matched on the failure path too, or the list would stay locked for
        // updates.
        fields->EndUpdate();
        throw;
    }
    fields->EndUpdate();
}

} // namespace Qb
