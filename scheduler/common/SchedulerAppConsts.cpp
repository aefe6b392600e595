/*
 * Supplies the fixed names, ids and addresses of the scheduler and of the programs it knows, one
 * constant object per product. The scheduler and the two migration products have a class each, the
 * latter sharing TMigrateAppConsts for what they have in common, while the three export editions
 * are instances of one class that differ by constructor arguments. RegisterSchedulerProducts hands
 * all of them, and the export program's own constants, to TAppEnumerator; call it before relying
 * on that list.
 */
#include "scheduler/common/SchedulerAppConsts.h"

#include "core/system/ZavErozerAppConsts.h"

#include <mutex>

namespace Sched {

namespace {

// Used by the scheduler alone; the migration products and export editions take their home page
// from GetCompany().
const QString HomePage = QStringLiteral("https://www.orrivane.example/scheduler");
// Shared by the migration products and the export editions.
const QString SupportMail = QStringLiteral("support@orrivane.example");

} // namespace

// --- the scheduler ---------------------------------------------------------------------------

const TSchedulerAppConsts &TSchedulerAppConsts::Instance()
{
    // Created on first use and kept until the process ends, so references and pointers to it can
    // be held without ownership.
    static const TSchedulerAppConsts instance;
    return instance;
}

// Static, so TServiceManager can ask for it without an instance. It appends ".service" to get the
// unit name, so the installed unit file must change along with this text.
QString TSchedulerAppConsts::GetServiceName() { return QStringLiteral("NorvalisScheduler"); }
QString TSchedulerAppConsts::GetRegistryKey() const { return QStringLiteral("Task Scheduler"); }
QString TSchedulerAppConsts::GetTitle() const
{
    return QStringLiteral("Norvalis Task Scheduler");
}
// Follows the title, so a changed title shows up in both places.
QString TSchedulerAppConsts::GetFullName() const { return GetTitle(); }
QDate TSchedulerAppConsts::GetReleaseDate() const { return QDate(2011, 10, 16); }
// Empty because the scheduler has no console program, in line with BuildConsoleCommandLine, which
// yields no command.
QString TSchedulerAppConsts::GetConsoleProgramName() const { return QString(); }
QString TSchedulerAppConsts::GetUniqueMutexName() const
{
    return QStringLiteral("NorvalisTaskSchedulerUniqueMutex");
}
QString TSchedulerAppConsts::GetHomePage() const { return HomePage; }
QString TSchedulerAppConsts::GetSupportMail() const { return QString(); }
QString TSchedulerAppConsts::GetInfoText() const { return QString(); }
int TSchedulerAppConsts::GetProductId() const { return 3; }

// Clears the output argument rather than leaving it alone, so a command line the caller's string
// held before cannot be taken for this product's. The other arguments have no influence.
void TSchedulerAppConsts::BuildConsoleCommandLine(const QString &, bool, QString &commandLine,
                                                  bool, const QString &) const
{
    // The scheduler runs no projects of its own.
    commandLine.clear();
}

// --- the migration products ------------------------------------------------------------------

QDate TMigrateAppConsts::GetReleaseDate() const { return QDate(2008, 5, 8); }
// Both migration products inherit this empty name, whereas the scheduler returns a real one.
QString TMigrateAppConsts::GetUniqueMutexName() const { return QString(); }
QString TMigrateAppConsts::GetHomePage() const
{
    return GetCompany().GetHomePage();
}
QString TMigrateAppConsts::GetSupportMail() const { return SupportMail; }
QString TMigrateAppConsts::GetInfoText() const { return QString(); }

// This class and TBrennoxAppConsts add only what differs between the migration products: key,
// titles, console program and id. A value that should apply to both belongs in TMigrateAppConsts.
const THalvardAppConsts &THalvardAppConsts::Instance()
{
    static const THalvardAppConsts instance;
    return instance;
}
QString THalvardAppConsts::GetRegistryKey() const { return QStringLiteral("Halvard"); }
QString THalvardAppConsts::GetTitle() const { return QStringLiteral("Norvalis Halvard"); }
QString THalvardAppConsts::GetFullName() const
{
    return QStringLiteral("Norvalis Halvard (MySQL migration)");
}
QString THalvardAppConsts::GetConsoleProgramName() const
{
    return QStringLiteral("halvard_capp.exe");
}
int THalvardAppConsts::GetProductId() const { return 1; }

const TBrennoxAppConsts &TBrennoxAppConsts::Instance()
{
    static const TBrennoxAppConsts instance;
    return instance;
}
QString TBrennoxAppConsts::GetRegistryKey() const { return QStringLiteral("Brennox"); }
QString TBrennoxAppConsts::GetTitle() const { return QStringLiteral("Norvalis Brennox"); }
QString TBrennoxAppConsts::GetFullName() const
{
    return QStringLiteral("Norvalis Brennox (SQL Server migration)");
}
QString TBrennoxAppConsts::GetConsoleProgramName() const
{
    return QStringLiteral("brennox_capp.exe");
}
int TBrennoxAppConsts::GetProductId() const { return 2; }

// --- further editions of the export program --------------------------------------------------

TExportEditionAppConsts::TExportEditionAppConsts(const QString &key, const QString &title,
                                                 int productId)
    : m_key(key), m_title(title), m_productId(productId)
{
}

// Standard, Professional and Enterprise each hold their own static object, so the addresses differ
// and each edition can be registered separately. The arguments are registry key, title and product
// id.
const TExportEditionAppConsts &TExportEditionAppConsts::Standard()
{
    static const TExportEditionAppConsts instance(
        QStringLiteral("Tarnwick Standard"), QStringLiteral("Norvalis Tarnwick Standard"), 40);
    return instance;
}

const TExportEditionAppConsts &TExportEditionAppConsts::Professional()
{
    // Has the same id as Standard, 40, so code that must tell these two editions apart has to
    // compare the key or title instead.
    static const TExportEditionAppConsts instance(QStringLiteral("Tarnwick Professional"),
                                                  QStringLiteral("Norvalis Tarnwick Professional"),
                                                  40);
    return instance;
}

const TExportEditionAppConsts &TExportEditionAppConsts::Enterprise()
{
    static const TExportEditionAppConsts instance(QStringLiteral("Tarnwick Enterprise"),
                                                  QStringLiteral("Norvalis Tarnwick Enterprise"),
                                                  100);
    return instance;
}

// One console program serves all three editions; the name does not depend on the constructor
// arguments.
QString TExportEditionAppConsts::GetConsoleProgramName() const
{
    return QStringLiteral("tarnwick_capp");
}
QString TExportEditionAppConsts::GetHomePage() const { return GetCompany().GetHomePage(); }
QString TExportEditionAppConsts::GetSupportMail() const { return SupportMail; }

void RegisterSchedulerProducts()
{
    static std::once_flag once;
    // Makes repeated or concurrent calls harmless: one caller registers the seven entries while
    // others wait, and later calls do nothing. Raw pointers suffice for the objects defined above,
    // since they are function statics. A new product needs its own line here.
    std::call_once(once, [] {
        TAppEnumerator::RegisterAppConsts(&TZavErozerAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&THalvardAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&TBrennoxAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&TSchedulerAppConsts::Instance());
        TAppEnumerator::RegisterAppConsts(&TExportEditionAppConsts::Standard());
        TAppEnumerator::RegisterAppConsts(&TExportEditionAppConsts::Professional());
        TAppEnumerator::RegisterAppConsts(&TExportEditionAppConsts::Enterprise());
    });
}

} // namespace Sched
