#pragma once

#include "core/system/BaseExportAppConsts.h"

/// The descriptor of the export programs (wizard, console program, automation library).
/// Release date and single-instance name belong to the scheduler's descriptors: here the
/// release date is null (the version text then shows the build date) and the mutex name empty.
class TZavErozerAppConsts : public TBaseExportAppConsts
{
public:
    static const TZavErozerAppConsts &Instance();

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
};

/// Start-up of an export program: registers the descriptor and makes it current.
void RegisterZavErozerAppConsts();
