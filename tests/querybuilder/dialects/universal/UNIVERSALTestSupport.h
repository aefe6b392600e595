#pragma once

// The universal dialect's test context; grammar rows through the shared entry shapes.

#include "querybuilder/dialects/universal/ztUniversalSynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

namespace qbtest {

using UniversalEnv = TQbEnv<Qb::TztUniversalSyntaxProvider>;

} // namespace qbtest
