#pragma once

/// Registers the binary Excel format of this area.
void RegisterXlsExportFormats();
