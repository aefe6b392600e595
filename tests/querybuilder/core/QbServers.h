#pragma once

// Test syntax providers per server, built on the test dialect the way a dialect would use the
// catalog queries: probes, objects, relations, default names and a field fetcher over
// information_schema.columns. The recording provider and the Qt SQL data set of the shared
// query builder test support stand in for the servers that do not run here.

#include "QbTestSupport.h"
#include "tests/support/qb/QbQtSqlDataSet.h"
#include "tests/support/qb/QbRecordingProvider.h"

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

} // namespace qbtest
