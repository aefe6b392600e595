/*
 * Keeps a map from export format code to the function that builds that format's options page,
 * filled at start and read when a page is wanted.
 */
#include "wizard/ExportOptionsPages.h"

#include "wizard/CaptionDataStyleFm.h"
#include "wizard/ExcelExportPropsFm.h"
#include "wizard/ExportTypeOptionsFm.h"
#include "wizard/OraExportPropsFm.h"

#include <QMap>
#include <mutex>

namespace {

QMap<int, TExportOptionsPageFactory> &Pages()
{
    // Built on first use, so a registration that runs during static initialisation still finds the
    // map.
    static QMap<int, TExportOptionsPageFactory> pages;
    return pages;
}

} // namespace

TExportOptionsPage::TExportOptionsPage(int format, QWidget *parent)
    : TBaseFrame(parent), m_format(format)
{
}

void RegisterExportOptionsPage(int format, TExportOptionsPageFactory factory)
{
    Pages()[format] = factory;
}

bool HasExportOptionsPage(int format) { return Pages().contains(format); }

TExportOptionsPage *CreateExportOptionsPage(int format, QWidget *parent)
{
    // value() gives a null pointer for an unknown code and adds no entry; operator[] would, and
    // HasExportOptionsPage would then answer true.
    if (const TExportOptionsPageFactory factory = Pages().value(format))
        return factory(format, parent);
    throw EExportOptionsPageError(
        QStringLiteral("No options page is registered for the export format %1.").arg(format));
}

void RegisterAllExportOptionsPages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterExportTypeOptionsPages();
        RegisterExcelExportPropsPage();
        RegisterCaptionDataStylePages();
        RegisterOraExportOptionsPage();
    });
}
