#pragma once

/// Registers the DBF format of this area.
void RegisterDbfExportFormats();
