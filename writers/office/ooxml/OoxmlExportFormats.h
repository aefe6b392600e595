#pragma once

/// Gives the Office Open XML formats of this area their writers (format 11, "MS Word 2007", and format 12, "MS Excel 2007");
/// the formats themselves are registered by RegisterOfficeExportFormats, which runs first.
void RegisterOoxmlExportFormats();
