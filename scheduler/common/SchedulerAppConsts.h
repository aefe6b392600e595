#pragma once

// The product table of the scheduler: the scheduler's own descriptor, the descriptors of the
// maker's two migration products (which the scheduler knows by id but cannot run here: their
// programs do not exist on this platform) and three further editions of the export program
// that are registered but never run. The runner picks its wrapper by comparing a task's
// product id with these descriptors' ids.

#include "core/system/BaseExportAppConsts.h"

namespace Sched {

class TSchedulerAppConsts : public TBaseAppConsts
{
public:
    static const TSchedulerAppConsts &Instance();
    /// The name of the per-user service unit ("NorvalisScheduler").
    static QString GetServiceName();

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

/// Base of the migration products: their console command line is built like the export
/// programs' (quoted project, " -log=" with the quoted log, " /O").
class TMigrateAppConsts : public TBaseExportAppConsts
{
public:
    QDate GetReleaseDate() const override;
    QString GetUniqueMutexName() const override;
    QString GetHomePage() const override;
    QString GetSupportMail() const override;
    QString GetInfoText() const override;
};

class THalvardAppConsts : public TMigrateAppConsts
{
public:
    static const THalvardAppConsts &Instance();
    QString GetRegistryKey() const override;
    QString GetTitle() const override;
    QString GetFullName() const override;
    QString GetConsoleProgramName() const override;
    int GetProductId() const override;
};

class TBrennoxAppConsts : public TMigrateAppConsts
{
public:
    static const TBrennoxAppConsts &Instance();
    QString GetRegistryKey() const override;
    QString GetTitle() const override;
    QString GetFullName() const override;
    QString GetConsoleProgramName() const override;
    int GetProductId() const override;
};

/// A further edition of the export program: known to the table, never run by the scheduler.
class TExportEditionAppConsts : public TBaseExportAppConsts
{
public:
    TExportEditionAppConsts(const QString &key, const QString &title, int productId);
    static const TExportEditionAppConsts &Standard();
    static const TExportEditionAppConsts &Professional();
    static const TExportEditionAppConsts &Enterprise();

    QString GetRegistryKey() const override { return m_key; }
    QString GetTitle() const override { return m_title; }
    QString GetFullName() const override { return m_title; }
    QDate GetReleaseDate() const override { return QDate(); }
    QString GetConsoleProgramName() const override;
    QString GetUniqueMutexName() const override { return QString(); }
    QString GetHomePage() const override;
    QString GetSupportMail() const override;
    QString GetInfoText() const override { return QString(); }
    int GetProductId() const override { return m_productId; }

private:
    QString m_key;
    QString m_title;
    int m_productId;
};

/// Start-up of the service: registers the table in its order (export program, the two
/// migration products, the scheduler, the three editions) once per process.
void RegisterSchedulerProducts();

} // namespace Sched
