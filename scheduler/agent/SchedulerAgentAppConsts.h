#pragma once

// The desktop agent's product descriptors: its own (TSchedulerAgentAppConsts, product 305,
// never scheduled), the partner edition of the migration product (TQuorlaneAppConsts, product
// 1000, with its own maker TQuorlaneCompany: the agent's task editor never offers it), and the
// order in which the agent registers every descriptor at start-up.

#include "scheduler/common/SchedulerAppConsts.h"

namespace Sched {

class TSchedulerAgentAppConsts : public TBaseAppConsts
{
public:
    static const TSchedulerAgentAppConsts &Instance();

    QString GetRegistryKey() const override;
    QString GetTitle() const override;
    QString GetFullName() const override;
    QDate GetReleaseDate() const override;
    QString GetConsoleProgramName() const override;
    QString GetUniqueMutexName() const override;
    QString GetHomePage() const override;
    QString GetSupportMail() const override;
    QString GetInfoText() const override;
    int GetProductId() const override;
    void BuildConsoleCommandLine(const QString &projectFile, bool useLog, QString &commandLine,
                                 bool openLog, const QString &logFile) const override;
    bool GetProductFlag() const override { return false; }
};

class TQuorlaneCompany : public TCompany
{
public:
    static const TQuorlaneCompany &Instance();
    QString GetCompanyName() const override;
    QString GetHomePage() const override;
    QString GetSupportPage() const override;
    QString GetFolderName() const override;
};

class TQuorlaneAppConsts : public TMigrateAppConsts
{
public:
    static const TQuorlaneAppConsts &Instance();
    QString GetRegistryKey() const override;
    QString GetTitle() const override;
    QString GetFullName() const override;
    QDate GetReleaseDate() const override;
    QString GetConsoleProgramName() const override;
    QString GetHomePage() const override;
    QString GetSupportPage() const override;
    QString GetSupportMail() const override;
    QString GetInfoText() const override;
    int GetProductId() const override;
    const TCompany &GetCompany() const override { return TQuorlaneCompany::Instance(); }
};

/// Start-up of the agent, once per process: the scheduler (3), the export program (4), the
/// migration products (1, 2), the agent (305), the three editions of the export program and
/// the partner edition (1000), in this order.
void RegisterAgentProducts();

} // namespace Sched
