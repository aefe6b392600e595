/*
 * Supplies the fixed names, addresses and number that identify the export programs, all held by
 * one shared constant object. Start-up code calls RegisterZavErozerAppConsts, which passes that
 * object's address first to the enumerator and then to SetAppConsts.
 */
#include "core/system/ZavErozerAppConsts.h"

const TZavErozerAppConsts &TZavErozerAppConsts::Instance()
{
    // Built on the first call, thread-safely under C++11 rules, and kept until static destruction,
    // so the raw pointers registered below stay usable while the program runs.
    static const TZavErozerAppConsts instance;
    return instance;
}

QString TZavErozerAppConsts::GetRegistryKey() const { return QStringLiteral("Tarnwick"); }
QString TZavErozerAppConsts::GetTitle() const { return QStringLiteral("Norvalis Tarnwick"); }
QString TZavErozerAppConsts::GetFullName() const { return QStringLiteral("Norvalis Tarnwick"); }
QDate TZavErozerAppConsts::GetReleaseDate() const { return QDate(); }
QString TZavErozerAppConsts::GetConsoleProgramName() const
{
    // The console program of this build has no ".exe" suffix.
    return QStringLiteral("tarnwick_capp");
}
QString TZavErozerAppConsts::GetUniqueMutexName() const { return QString(); }
QString TZavErozerAppConsts::GetHomePage() const
{
    return QStringLiteral("https://www.orrivane.example/tarnwick");
}
QString TZavErozerAppConsts::GetSupportMail() const
{
    return QStringLiteral("support@orrivane.example");
}
QString TZavErozerAppConsts::GetInfoText() const { return QString(); }
int TZavErozerAppConsts::GetProductId() const { return 4; }

void RegisterZavErozerAppConsts()
{
    TAppEnumerator::RegisterAppConsts(&TZavErozerAppConsts::Instance());
    SetAppConsts(&TZavErozerAppConsts::Instance());
}
