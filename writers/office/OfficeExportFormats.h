#pragma once

/// Registers the office document formats of this area: OpenDocument text and spreadsheet,
/// Word 2007 and Excel 2007.
void RegisterOfficeExportFormats();
