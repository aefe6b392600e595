#pragma once

#include "wizard/model/BaseProjectDescriptor.h"

/// Describes an export project (TProjectInfo): the source database, the format and where
/// it writes, each object with its destination, and the thread count. Other projects get no
/// summary.
class TExportProjectDescriptor : public TBaseProjectDescriptor
{
public:
    void Describe(const TBaseProject *project, IProjectSummaryWriter &writer) const override;
};
