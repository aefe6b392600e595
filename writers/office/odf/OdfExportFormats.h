#pragma once

/// Gives the OpenDocument formats of this area their writers (format 9, "OpenDocument Text",
/// and format 10, "OpenDocument Spreadsheet"); the formats themselves are registered by
/// RegisterOfficeExportFormats, which runs first.
void RegisterOdfExportFormats();
