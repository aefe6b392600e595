#pragma once

// The Firebird dialect's test context: the provider at a chosen server version.

#include "querybuilder/dialects/firebird/ztFbSynProvider.h"
#include "tests/support/qb/QbEntries.h"
#include "tests/support/qb/QbStableText.h"

namespace qbtest {

using FbEnv = TQbEnv<Qb::TztFirebirdSyntaxProvider>;

} // namespace qbtest
