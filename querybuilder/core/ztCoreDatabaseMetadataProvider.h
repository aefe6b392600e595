#pragma once

// A metadata provider that runs SQL on a connected source database (any connection kind of
// the export system): data sets come from TCoreDatabase::CreateQuery. It does not own the
// database, which must outlive it and be used on the same thread.

#include "querybuilder/core/ztMetadataProvider.h"

class TCoreDatabase;

namespace Qb {

class TztCoreDatabaseMetadataProvider : public TztBaseMetadataProvider
{
public:
    explicit TztCoreDatabaseMetadataProvider(TztObject *owner = nullptr,
                                             TCoreDatabase *database = nullptr);
    static const TztMetadataProviderClass Class;

    TCoreDatabase *Database() const { return m_database; }
    void SetDatabase(TCoreDatabase *database) { m_database = database; }

    bool CanExecSQL() const override { return m_database != nullptr; }
    bool GetConnected() const override;
    void DoConnect() override;
    void DoDisconnect() override;
    /// A forward-only query of the database; raises when no database is set.
    std::unique_ptr<TDataSet> CreateDataSet(const QString &sql) override;

private:
    TCoreDatabase *m_database;
};

/// Registers the provider class in the registry of metadata-provider classes (once).
void RegisterCoreDatabaseMetadataProvider();

} // namespace Qb
