#pragma once

// The one list of the query builder's SQL dialects: registers every dialect's syntax-provider
// class with the providers list of the query builder core (once; registration is explicit,
// since static libraries drop self-registering objects).

namespace Qb {

void RegisterAllDialects();

} // namespace Qb
