#pragma once

// The query-properties dialogs of the SQL dialects, made known by the names the dialects'
// syntax providers give them. Until this runs no union member has "Properties...".

namespace Qb {

/// Binds each dialect's dialog class name to its maker (idempotent).
void RegisterDialectDialogs();
/// Takes the bindings away again (a program that offers no dialect dialogs).
void UnregisterDialectDialogs();

} // namespace Qb
