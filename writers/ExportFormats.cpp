/*
 * Registers the formats of six areas behind one run-once guard.
 */
#include "writers/ExportFormats.h"

#include "core/writers/CoreExportFormats.h"
#include "writers/dbf/DbfExportFormats.h"
#include "writers/office/OfficeExportFormats.h"
#include "writers/office/odf/OdfExportFormats.h"
#include "writers/office/ooxml/OoxmlExportFormats.h"
#include "writers/xls/XlsExportFormats.h"

#include <mutex>

void RegisterAllExportFormats()
{
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished; if a registration throws, the
    // next call runs the list again from the top.
    std::call_once(once, [] {
        RegisterCoreExportFormats();
        RegisterXlsExportFormats();
        RegisterDbfExportFormats();
        RegisterOfficeExportFormats();
        RegisterOoxmlExportFormats();
        RegisterOdfExportFormats();
    });
}
