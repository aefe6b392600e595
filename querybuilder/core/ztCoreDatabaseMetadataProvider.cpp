/*
 * Passes the connection and query calls of a metadata provider on to a database it merely points
 * to, and treats a missing database as not connected.
 */
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"

#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "querybuilder/core/ztSQLContext.h"

namespace Qb {

// The factory passes an owner but no database, so SetDatabase has to follow before the provider
// can connect or run SQL.
const TztMetadataProviderClass TztCoreDatabaseMetadataProvider::Class{
    "TztCoreDatabaseMetadataProvider",
    [](TztObject *owner) -> TztBaseMetadataProvider * {
        return new TztCoreDatabaseMetadataProvider(owner);
    }};

TztCoreDatabaseMetadataProvider::TztCoreDatabaseMetadataProvider(TztObject *owner,
                                                                 TCoreDatabase *database)
    : TztBaseMetadataProvider(owner), m_database(database)
{
}

bool TztCoreDatabaseMetadataProvider::GetConnected() const
{
    return m_database && m_database->GetConnected();
}

void TztCoreDatabaseMetadataProvider::DoConnect()
{
    if (m_database)
        m_database->Connect();
}

void TztCoreDatabaseMetadataProvider::DoDisconnect()
{
    if (m_database)
        m_database->Disconnect();
}

// Without a database the base class handles the call.
std::unique_ptr<TDataSet> TztCoreDatabaseMetadataProvider::CreateDataSet(const QString &sql)
{
    if (!m_database)
        return TztBaseMetadataProvider::CreateDataSet(sql);
    return m_database->CreateQuery(sql, qfForwardOnly);
}

// The static local is initialised on the first call only, so further calls register nothing.
void RegisterCoreDatabaseMetadataProvider()
{
    static const bool registered = [] {
        GetMetadataProvidersList()->RegisterProvider(&TztCoreDatabaseMetadataProvider::Class);
        return true;
    }();
    (void)registered;
}

} // namespace Qb
