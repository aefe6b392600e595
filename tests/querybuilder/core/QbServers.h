#pragma once

// Test syntax providers per server, built on the test dialect the way a dialect would use the
// catalog queries: probes, objects, relations, default names and a field fetcher over
// information_schema.columns. A provider that records the SQL it is sent and answers with
// canned rows stands in for the servers that do not run here. A data set over Qt's Firebird
// driver opens the embedded Firebird databases of the tests.

#include "QbTestSupport.h"

#include "querybuilder/core/ztMetadataProvider.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;

namespace qbtest {

enum class TQbServer { SQLite, PostgreSQL, MariaDB, Firebird, InterBase };

class TServerSyntaxProvider : public TTestSyntaxProvider
{
public:
    explicit TServerSyntaxProvider(TQbServer server);
    TQbServer Server;

    QString GetOpeningQuote() const override;
    QString GetClosingQuote() const override;
    int IsSupportConnectedServer(Qb::TztBaseMetadataProvider *provider) const override;
    void LoadMetadataObjects(Qb::TztBaseSQLContext *context, Qb::TztMetadataContainer *container,
                             Qb::TztMetadataFilter *filter,
                             const Qb::TSQLQualifiedName *databaseName) override;
    void LoadMetadataRelations(Qb::TztBaseSQLContext *context,
                               Qb::TztMetadataContainer *container, Qb::TztMetadataFilter *filter,
                               const Qb::TSQLQualifiedName *databaseName) override;
    Qb::TSQLQualifiedName *GetDefaultDatabaseName(Qb::TztBaseSQLContext *context) override;
    void GetDefaultSchemaNames(Qb::TztBaseSQLContext *context,
                               Qb::TSQLIdentifiersCollection &names) override;
    /// PostgreSQL and MariaDB: a field fetcher over information_schema.columns.
    void LoadObjectFields(Qb::TztBaseSQLContext *context, Qb::TztMetadataObject *object) override;
    bool UseColumnCatalog = true;
};

/// Canned answers: the first rule whose key the SQL text contains answers it, with rows or
/// by failing; SQL that no rule answers fails with "no such object".
struct TCannedRule
{
    QString Key;
    QStringList Columns;
    std::vector<std::vector<QVariant>> Rows;
    bool Fail = false;
};

class TRecordingMetadataProvider : public Qb::TztBaseMetadataProvider
{
public:
    bool ExecSQLAllowed = true;
    std::vector<TCannedRule> Rules;
    QStringList Sent;

    bool CanExecSQL() const override { return ExecSQLAllowed; }
    std::unique_ptr<TDataSet> CreateDataSet(const QString &sql) override;
    TRecordingMetadataProvider &Answer(const QString &key, const QStringList &columns,
                                       std::vector<std::vector<QVariant>> rows = {});
    TRecordingMetadataProvider &Fail(const QString &key);
    /// The SQL texts sent that are not existence probes ("select 1 as dummy_value ...").
    QStringList Queries() const;
};

/// A data set over one query of a Qt SQL connection (the Firebird tests).
std::unique_ptr<TDataSet> NewQtSqlDataSet(const QString &connectionName, const QString &sql);

} // namespace qbtest
