/*
 * Keeps one table that links a connection kind to the page and factory of its frame, and fills it
 * with the built-in frames. Registration writes to the table and the lookups read it.
 * FindConnectFrame and ConnectFrames hand out the table's own storage, so a later registration of
 * a new kind can move the records and leave a kept pointer dangling.
 */
#include "connections/ui/ConnectFrameRegistry.h"

#include "connections/ui/AccessConnectFm.h"
#include "connections/ui/MsDBConnectFm.h"
#include "connections/ui/MyDBConnectFm.h"
#include "connections/ui/ODBCConnectFm.h"
#include "connections/ui/OleDBConnectFm.h"
#include "connections/ui/OraConnectFm.h"
#include "core/meta/ConnectionKinds.h"

#include <mutex>

namespace {

// Built on the first call, so it is ready even for code that registers during static
// initialization.
std::vector<TConnectFrameKind> &Frames()
{
    static std::vector<TConnectFrameKind> frames;
    return frames;
}

} // namespace

void RegisterConnectFrame(const TConnectFrameKind &frame)
{
    if (frame.PageName.isEmpty() || !frame.Create)
        return;
    for (TConnectFrameKind &f : Frames()) {
        if (f.Kind == frame.Kind) {
            f = frame;
            return;
        }
    }
    Frames().push_back(frame);
}

const TConnectFrameKind *FindConnectFrame(int kind)
{
    for (const TConnectFrameKind &f : Frames()) {
        if (f.Kind == kind)
            return &f;
    }
    return nullptr;
}

const std::vector<TConnectFrameKind> &ConnectFrames()
{
    return Frames();
}

// Kinds registered before this call lose their record to the built-in one; to replace a built-in
// frame, register after it.
void RegisterAllConnectFrames()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Both ODBC kinds get the same page name and factory, which is what makes them one page.
        const auto odbc = &NewConnectFrame<TODBCConnectFrame>;
        const QString odbcPage = QStringLiteral("tsSourceDatabaseODBC");
        RegisterConnectFrame({ckODBC, odbcPage, odbc});
        RegisterConnectFrame({ckODBCFileDSN, odbcPage, odbc});
        RegisterConnectFrame({ckOleDb, QStringLiteral("tsSourceDatabaseOleDB"),
                              &NewConnectFrame<TOleDBConnectFrame>});
        RegisterConnectFrame({ckSQLServer, QStringLiteral("tsSourceDatabaseSQLServer"),
                              &NewConnectFrame<TMsDBConnectFrame>, true, true});
        RegisterConnectFrame({ckMySQL, QStringLiteral("tsSourceDatabaseMySQL"),
                              &NewConnectFrame<TMyDBConnectFrame>, true});
        RegisterConnectFrame({ckAccess, QStringLiteral("tsSourceDatabaseAccess"),
                              &NewConnectFrame<TAccessConnectFrame>, true});
        RegisterConnectFrame({ckOracle, QStringLiteral("tsSourceDatabaseOracle"),
                              &NewConnectFrame<TOraConnectFrame>, true});
    });
}
