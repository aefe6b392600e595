#pragma once

/// Registers the office document formats of this area: OpenDocument text and spreadsheet,
/// Word 2007 and Excel 2007.
void RegisterOfficeExportFormats();

struct QMetaObject;

/// Gives the registered office format \a code its writer class; raises EWriterRegistryError
/// when the format is not registered yet.
void SetOfficeFormatWriter(int code, const QMetaObject *writerClass);
