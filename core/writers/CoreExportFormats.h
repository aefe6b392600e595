#pragma once

// Registers the formats whose options and writers live in core/writers: CSV, Text, XML,
// Access, RTF, Word, HTML, BLOB files and the two dump utilities.
void RegisterCoreExportFormats();
