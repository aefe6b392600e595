#pragma once

// The Access dialect's test context; grammar rows through the shared entry shapes.

#include "querybuilder/dialects/access/ztACCESSSynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

namespace qbtest {

using AccessEnv = TQbEnv<Qb::TztMSAccessSyntaxProvider>;

} // namespace qbtest
