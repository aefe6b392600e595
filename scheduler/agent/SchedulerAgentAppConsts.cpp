/*
 * Supplies the fixed names, pages and numbers of the agent and of the partner edition, and
 * registers them with the other products. Each descriptor is a stateless object created on the
 * first call of its Instance and kept until the process ends, so its address can be handed to
 * TAppEnumerator. RegisterAgentProducts ties them together and passes those addresses on in a
 * fixed order.
 */
#include "scheduler/agent/SchedulerAgentAppConsts.h"

#include "core/system/ZavErozerAppConsts.h"

#include <mutex>

namespace Sched {

namespace {

// Constructed during static initialization, so the getters that read it must not be called from
// the initializers of other files' globals. The trailing slash matters: GetSupportPage appends
// "support" directly to it.
const QString PartnerSite = QStringLiteral("https://www.quorlane.example/");

} // namespace

// --- the agent -------------------------------------------------------------------------------

const TSchedulerAgentAppConsts &TSchedulerAgentAppConsts::Instance()
{
    // A local static is created once even when several threads arrive together, and every caller
    // gets the same object.
    static const TSchedulerAgentAppConsts instance;
    return instance;
}

QString TSchedulerAgentAppConsts::GetRegistryKey() const
{
    return QStringLiteral("Task Scheduler");
}
QString TSchedulerAgentAppConsts::GetTitle() const
{
    return QStringLiteral("Norvalis Task Scheduler Agent");
}
// Follows the title, so a change there changes both.
QString TSchedulerAgentAppConsts::GetFullName() const { return GetTitle(); }
QDate TSchedulerAgentAppConsts::GetReleaseDate() const { return QDate(2011, 10, 16); }
QString TSchedulerAgentAppConsts::GetConsoleProgramName() const { return QString(); }
QString TSchedulerAgentAppConsts::GetUniqueMutexName() const
{
    return QStringLiteral("NorvalisTaskSchedulerAqentUniqueMutex");
}
// Taken from the scheduler's descriptor, so the agent has no address of its own to keep in step.
QString TSchedulerAgentAppConsts::GetHomePage() const
{
    return TSchedulerAppConsts::Instance().GetHomePage();
}
QString TSchedulerAgentAppConsts::GetSupportMail() const { return QString(); }
QString TSchedulerAgentAppConsts::GetInfoText() const { return QString(); }
int TSchedulerAgentAppConsts::GetProductId() const { return 305; }

// The output is emptied rather than left alone, so a command line the caller's string held before
// cannot be mistaken for a result.
void TSchedulerAgentAppConsts::BuildConsoleCommandLine(const QString &, bool,
                                                       QString &commandLine, bool,
                                                       const QString &) const
{
    // The agent runs no projects.
    commandLine.clear();
}

// --- the partner edition ---------------------------------------------------------------------

const TQuorlaneCompany &TQuorlaneCompany::Instance()
{
    static const TQuorlaneCompany instance;
    return instance;
}

QString TQuorlaneCompany::GetCompanyName() const { return QStringLiteral("Quorlane"); }
QString TQuorlaneCompany::GetHomePage() const { return PartnerSite; }
QString TQuorlaneCompany::GetSupportPage() const
{
    return PartnerSite + QStringLiteral("support");
}
QString TQuorlaneCompany::GetFolderName() const { return QStringLiteral("Quorlane"); }

// What this class does not override comes from TMigrateAppConsts, so a change to that base also
// reaches the partner edition.
const TQuorlaneAppConsts &TQuorlaneAppConsts::Instance()
{
    static const TQuorlaneAppConsts instance;
    return instance;
}

QString TQuorlaneAppConsts::GetRegistryKey() const { return QStringLiteral("Vexmoor"); }
QString TQuorlaneAppConsts::GetTitle() const { return QStringLiteral("Vexmoor"); }
QString TQuorlaneAppConsts::GetFullName() const { return QStringLiteral("Vexmoor"); }
QDate TQuorlaneAppConsts::GetReleaseDate() const { return QDate(2011, 3, 8); }
QString TQuorlaneAppConsts::GetConsoleProgramName() const
{
    return QStringLiteral("Vexmoor_capp.exe");
}
QString TQuorlaneAppConsts::GetHomePage() const { return PartnerSite; }
// Gives the site's root, whereas the company's own support page is the "support" path below it.
QString TQuorlaneAppConsts::GetSupportPage() const { return PartnerSite; }
QString TQuorlaneAppConsts::GetSupportMail() const
{
    return QStringLiteral("support@quorlane.example");
}
QString TQuorlaneAppConsts::GetInfoText() const { return QStringLiteral("SQL Server"); }
int TQuorlaneAppConsts::GetProductId() const { return 1000; }

void RegisterAgentProducts()
{
    static std::once_flag once;
    // Later calls return without registering anything again, and a call made from a second thread
    // meanwhile waits until the list is complete. Should a registration throw, the flag stays
    // unset and the next call starts again from the first product. A new descriptor has to be
    // added inside this block, at the place its order requires.
    std::call_once(once, [] {
        TAppEnumerator::RegisterAppConsts(&TSchedulerAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&TZavErozerAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&THalvardAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&TBrennoxAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&TSchedulerAgentAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&TExportEditionAppConsts::Standard());
        TAppEnumerator::RegisterAppConsts(&TExportEditionAppConsts::Professional());
        TAppEnumerator::RegisterAppConsts(&TExportEditionAppConsts::Enterprise());
        TAppEnumerator::RegisterAppConsts(&TQuorlaneAppConsts::Instance());
    });
}

} // namespace Sched
