#pragma once
// The InterBase dialect's test context; grammar rows through the shared entry shapes, which
// show the InterBase nodes' settings (plan and access kinds, NOT and WITH flags).

#include "querybuilder/dialects/interbase/ztIBSynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

namespace qbtest {

/// Adds the InterBase nodes' settings to the tree dumps (once).
void DescribeIBNodes();

class IBEnv : public TQbEnv<Qb::TztIBSyntaxProvider>
{
public:
    IBEnv() { DescribeIBNodes(); }
};

} // namespace qbtest
