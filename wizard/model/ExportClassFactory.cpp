/*
 * Creates a new TProjectInfo or TExportProjectDescriptor on each call and passes ownership to the
 * caller through a base class pointer.
 */
#include "wizard/model/ExportClassFactory.h"

#include "core/project/ProjectClasses.h"
#include "wizard/model/ExportProjectDescriptor.h"

std::unique_ptr<TBaseProject> TExportClassFactory::CreateProject() const
{
    return std::make_unique<TProjectInfo>();
}

std::unique_ptr<TBaseProjectDescriptor> TExportClassFactory::CreateProjectDescriptor() const
{
    return std::make_unique<TExportProjectDescriptor>();
}
