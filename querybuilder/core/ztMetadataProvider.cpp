#include "querybuilder/core/ztMetadataProvider.h"

#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQualifiedNames.h"

namespace Qb {

TztBaseMetadataProvider::TztBaseMetadataProvider(TztObject *owner) : m_owner(owner) {}

TztBaseMetadataProvider::~TztBaseMetadataProvider()
{
    m_destroyed.Notify(this);
}

void TztBaseMetadataProvider::Connect()
{
    if (GetConnected())
        return;
    DoConnect();
}

void TztBaseMetadataProvider::CannotRunSQL() const
{
    throw Exception(QStringLiteral("The metadata provider %1 cannot run SQL.").arg(ClassName()));
}

void TztBaseMetadataProvider::ExecSQL(const QString &)
{
    CannotRunSQL();
}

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
    if (IsQualifiedNameEmpty(databaseName))
        throw Exception(QStringLiteral(
            "Automatic loading of metadata is not supported by this metadata provider"));
    throw Exception(QStringLiteral("Automatic loading of metadata is not supported for database "
                                   "%1 by this metadata provider")
                        .arg(databaseName->GetSQL()));
}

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

void TztBaseMetadataProvider::LoadObjectFields(TztBaseSQLContext *, TztMetadataObject *)
{
    CannotRunSQL();
}

void TztBaseMetadataProvider::LoadTableFields(TztBaseSQLContext *context, TztMetadataTable *table)
{
    LoadObjectFields(context, table);
}

void TztBaseMetadataProvider::LoadViewFields(TztBaseSQLContext *context, TztMetadataView *view)
{
    LoadObjectFields(context, view);
}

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
    InUpdateBracket(fields, [&] { fields->Clear(); });
    if (CanExecSQL() && !sql.isEmpty())
        CannotRunSQL();
}

QString TztBaseMetadataProvider::GetDescription() const
{
    return ClassName();
}

} // namespace Qb
