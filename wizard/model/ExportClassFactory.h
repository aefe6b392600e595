#pragma once

#include "wizard/model/BaseAppClassFactory.h"

/// Export projects (TProjectInfo) and their descriptor (TExportProjectDescriptor).
class TExportClassFactory : public TBaseAppClassFactory
{
public:
    std::unique_ptr<TBaseProject> CreateProject() const override;
    std::unique_ptr<TBaseProjectDescriptor> CreateProjectDescriptor() const override;
};

/// The factory of the export wizard program; changes nothing of its base.
class TZavErozerClassFactory : public TExportClassFactory
{
};
