#pragma once

/// Gives the Office Open XML formats of this area their writers (format 12, "MS Excel 2007");
/// the formats themselves are registered by RegisterOfficeExportFormats, which runs first.
void RegisterOoxmlExportFormats();
