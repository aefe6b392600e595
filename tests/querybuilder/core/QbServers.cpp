#include "QbServers.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataFieldsFetchers.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "tests/support/MemoryDataSet.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qb;

namespace qbtest {

TServerSyntaxProvider::TServerSyntaxProvider(TQbServer server) : Server(server)
{
    switch (server) {
    case TQbServer::SQLite:
        SupportsSchemasFlag = SupportsDatabasesFlag = false;
        SetIdentCaseSens(icsNonSensitive);
        break;
    case TQbServer::PostgreSQL:
        SetIdentCaseSens(icsSensitiveLowerCase);
        break;
    case TQbServer::MariaDB:
        SupportsSchemasFlag = false;
        SetIdentCaseSens(icsNonSensitive);
        break;
    case TQbServer::Firebird:
    case TQbServer::InterBase:
        SupportsSchemasFlag = SupportsDatabasesFlag = false;
        SetIdentCaseSens(icsSensitiveUpperCase);
        break;
    }
}

QString TServerSyntaxProvider::GetOpeningQuote() const
{
    return Server == TQbServer::MariaDB ? QStringLiteral("`")
                                        : TTestSyntaxProvider::GetOpeningQuote();
}

QString TServerSyntaxProvider::GetClosingQuote() const
{
    return Server == TQbServer::MariaDB ? QStringLiteral("`")
                                        : TTestSyntaxProvider::GetClosingQuote();
}

int TServerSyntaxProvider::IsSupportConnectedServer(TztBaseMetadataProvider *provider) const
{
    switch (Server) {
    case TQbServer::SQLite: return SQLiteIsSupportConnectedServer(provider);
    case TQbServer::PostgreSQL: return PostgreSQLIsSupportConnectedServer(provider);
    case TQbServer::MariaDB: return MySQLIsSupportConnectedServer(provider);
    case TQbServer::Firebird: return FirebirdIsSupportConnectedServer(provider);
    case TQbServer::InterBase: return InterbaseIsSupportConnectedServer(provider);
    }
    return 3;
}

void TServerSyntaxProvider::LoadMetadataObjects(TztBaseSQLContext *context,
                                                TztMetadataContainer *container,
                                                TztMetadataFilter *filter,
                                                const TSQLQualifiedName *databaseName)
{
    bool done = false;
    switch (Server) {
    case TQbServer::SQLite:
        done = SQLiteLoadMetadataObjects(context, container, filter, databaseName);
        break;
    case TQbServer::PostgreSQL:
        done = PostgreSQLLoadMetadataObjects(context, container, filter, databaseName);
        break;
    case TQbServer::MariaDB:
        done = MySQLLoadMetadataObjects(context, container, filter, databaseName);
        break;
    case TQbServer::Firebird:
        done = FirebirdLoadMetadataObjects(context, container, filter, databaseName);
        break;
    case TQbServer::InterBase:
        done = InterbaseLoadMetadataObjects(context, container, filter, databaseName);
        break;
    }
    if (!done)
        TTestSyntaxProvider::LoadMetadataObjects(context, container, filter, databaseName);
}

void TServerSyntaxProvider::LoadMetadataRelations(TztBaseSQLContext *context,
                                                  TztMetadataContainer *container,
                                                  TztMetadataFilter *filter,
                                                  const TSQLQualifiedName *databaseName)
{
    switch (Server) {
    case TQbServer::SQLite: break;
    case TQbServer::PostgreSQL:
        PostgreSQLLoadMetadataRelations(context, container, filter, databaseName);
        break;
    case TQbServer::MariaDB:
        MySQLLoadMetadataRelations(context, container, filter, databaseName);
        break;
    case TQbServer::Firebird:
        FirebirdLoadMetadataRelations(context, container, filter, databaseName);
        break;
    case TQbServer::InterBase:
        InterbaseLoadMetadataRelations(context, container, filter, databaseName);
        break;
    }
}

TSQLQualifiedName *TServerSyntaxProvider::GetDefaultDatabaseName(TztBaseSQLContext *context)
{
    if (Server == TQbServer::MariaDB)
        return MySQLGetDefaultDatabaseName(context);
    if (Server == TQbServer::PostgreSQL)
        return PostgreSQLGetDefaultDatabaseName(context);
    return TTestSyntaxProvider::GetDefaultDatabaseName(context);
}

void TServerSyntaxProvider::GetDefaultSchemaNames(TztBaseSQLContext *context,
                                                  TSQLIdentifiersCollection &names)
{
    if (Server == TQbServer::PostgreSQL)
        PostgreSQLGetDefaultSchemaNames(context, names);
    else
        TTestSyntaxProvider::GetDefaultSchemaNames(context, names);
}

void TServerSyntaxProvider::LoadObjectFields(TztBaseSQLContext *context, TztMetadataObject *object)
{
    if (!UseColumnCatalog || (Server != TQbServer::PostgreSQL && Server != TQbServer::MariaDB))
        return;
    QString schema;
    bool escapes = false;
    if (Server == TQbServer::PostgreSQL) {
        schema = object->GetSchemaNameStr();
    } else {
        const TSQLQualifiedName *db = object->DatabaseName()->PartCount() > 0
                                          ? object->DatabaseName()
                                          : object->Container()->DefaultDatabaseName();
        schema = db->GetUnquotedSQL();
        escapes = MySQLBackslashEscapes(context->MetadataProvider());
    }
    TztMetadataFieldsFetcherFromQuery f(context);
    f.SQL = QStringLiteral("select column_name as NAME, data_type as TYPE_NAME, "
                           "character_maximum_length as SIZE_, numeric_precision as PREC, "
                           "numeric_scale as SCALE_, is_nullable as NULLABLE from "
                           "information_schema.columns where table_schema = ")
            + SQLStringLiteral(schema, escapes) + QStringLiteral(" and table_name = ")
            + SQLStringLiteral(object->GetObjectNameStr(), escapes)
            + QStringLiteral(" order by ordinal_position");
    f.NameFieldName = QStringLiteral("NAME");
    f.FieldTypeFieldName = QStringLiteral("TYPE_NAME");
    f.SizeFieldName = QStringLiteral("SIZE_");
    f.PrecisionFieldName = QStringLiteral("PREC");
    f.ScaleFieldName = QStringLiteral("SCALE_");
    f.NullableFieldName = QStringLiteral("NULLABLE");
    f.NullableTrueValue = QStringLiteral("YES");
    f.Fetch(object->GetFields());
}

// ---- recording provider -------------------------------------------------------------------

std::unique_ptr<TDataSet> TRecordingMetadataProvider::CreateDataSet(const QString &sql)
{
    Sent << sql;
    for (const TCannedRule &rule : Rules) {
        if (!sql.contains(rule.Key))
            continue;
        if (rule.Fail)
            throw EDataSetError(QStringLiteral("canned failure for ") + rule.Key);
        std::vector<TMemoryDataSet::Column> columns;
        for (int i = 0; i < rule.Columns.size(); ++i) {
            TFieldType type = ftString;
            for (const auto &row : rule.Rows)
                if (i < int(row.size()) && row[size_t(i)].typeId() == QMetaType::Int)
                    type = ftInteger;
            columns.push_back({rule.Columns.at(i), type});
        }
        return std::make_unique<TMemoryDataSet>(columns, rule.Rows);
    }
    throw EDataSetError(QStringLiteral("no such object: ") + sql);
}

TRecordingMetadataProvider &TRecordingMetadataProvider::Answer(
    const QString &key, const QStringList &columns, std::vector<std::vector<QVariant>> rows)
{
    Rules.push_back({key, columns, std::move(rows), false});
    return *this;
}

TRecordingMetadataProvider &TRecordingMetadataProvider::Fail(const QString &key)
{
    Rules.push_back({key, {}, {}, true});
    return *this;
}

QStringList TRecordingMetadataProvider::Queries() const
{
    QStringList out;
    for (const QString &s : Sent)
        if (!s.startsWith(QLatin1String("select 1 as dummy_value")))
            out << s;
    return out;
}

// ---- Qt SQL data set ----------------------------------------------------------------------

namespace {

class TQtSqlDataSet : public TDataSet
{
public:
    TQtSqlDataSet(const QString &connection, const QString &sql)
        : m_query(QSqlDatabase::database(connection, false))
    {
        SetSQL(sql);
        m_query.setForwardOnly(true);
    }
    bool ValueIsNull(int col) override { return m_query.isNull(col); }
    QString ValueAsString(int col) override { return m_query.value(col).toString(); }
    qint64 ValueAsLargeInt(int col) override { return m_query.value(col).toLongLong(); }
    double ValueAsFloat(int col) override { return m_query.value(col).toDouble(); }
    QDateTime ValueAsDateTime(int col) override { return m_query.value(col).toDateTime(); }
    QByteArray ValueAsBytes(int col) override { return m_query.value(col).toByteArray(); }

protected:
    void DoOpen() override
    {
        if (!m_query.exec(SQL()))
            throw EDataSetError(m_query.lastError().text());
        const QSqlRecord record = m_query.record();
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField f = record.field(i);
            TFieldType type = ftString;
            switch (f.metaType().id()) {
            case QMetaType::Int: case QMetaType::Short: type = ftInteger; break;
            case QMetaType::LongLong: type = ftLargeint; break;
            case QMetaType::Double: type = ftFloat; break;
            default: break;
            }
            TField *field = AddField(f.name(), type, f.length() > 0 ? int(f.length()) : 0);
            field->Required = f.requiredStatus() == QSqlField::Required;
        }
    }
    void DoClose() override { m_query.finish(); }
    bool DoFetch() override { return m_query.next(); }

private:
    QSqlQuery m_query;
};

} // namespace

std::unique_ptr<TDataSet> NewQtSqlDataSet(const QString &connectionName, const QString &sql)
{
    return std::make_unique<TQtSqlDataSet>(connectionName, sql);
}

} // namespace qbtest
