#pragma once

// The one list of connection kinds. Every program (and test program) that opens a source
// database calls RegisterAllSourceDatabases() once at start, before other threads; the kinds
// themselves are made through the registry (connections/SourceDatabaseRegistry.h).

/// Registers every connection kind and the process-wide SSH forwarding; a second call changes
/// nothing.
void RegisterAllSourceDatabases();
