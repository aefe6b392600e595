#pragma once

// The one list of export formats. Every program (and test program) calls
// RegisterAllExportFormats() once at start, before it loads a project or runs an export.

/// Registers every format area's formats; a second call changes nothing.
void RegisterAllExportFormats();
