#pragma once

// The registry of the wizard's format option pages: export format code -> the page that edits
// the format's writer options ("<format> Options" on the options page). A format's page
// registers itself through one explicit call, and RegisterAllExportOptionsPages lists those
// calls once, as the writer registry lists the formats. Every registered format has a page;
// asking for a code without one is a programming error and raises EExportOptionsPageError.
//
// How to add a page (the CSV format's page shows each step):
//   1. A TExportOptionsPage that loads its controls from the project's writer options, saves
//      them back and checks them: TCsvOptionsPage in wizard/ExportTypeOptionsFm.h/.cpp (a
//      format with many options gets a unit of its own, as wizard/ExcelExportPropsFm.h).
//   2. Its area's registration function calling RegisterExportOptionsPage(etCSV,
//      NewExportOptionsPage<TCsvOptionsPage>) (RegisterExportTypeOptionsPages).
//   3. A new registration function: one line in RegisterAllExportOptionsPages
//      (wizard/ExportOptionsPages.cpp).
//   tests/wizard/options/tst_FormatOptionPages.cpp checks that every format has its page.
//
// Threads: register at program start; the GUI thread only.

#include "core/system/CoreExceptions.h"
#include "core/ui/BaseFm.h"

class TExportOptions;
class TProjectInfo;

/// One format's page of options.
class TExportOptionsPage : public TBaseFrame
{
    Q_OBJECT
public:
    TExportOptionsPage(int format, QWidget *parent);
    int Format() const { return m_format; }

    /// Fills the page from \a project (its writer options and result file).
    virtual void LoadFromProject(const TProjectInfo &project) = 0;
    /// Writes the page into \a project, whose writer options were just made for the format;
    /// also sets ExportFile and UseSingleExportFile.
    virtual void SaveToProject(TProjectInfo &project) = 0;
    /// Checks the options on Next; shows its own message and answers false when they fail.
    virtual bool ValidateOptions() { return true; }
    /// The proposed result file of a single-file format, without extension.
    virtual void SetDefaultFileName(const QString &fileName) { Q_UNUSED(fileName) }
    /// Shows the program's default options of the format, if it keeps any, and remembers
    /// \a options (not owned) for the page's "Set as Default".
    virtual void LoadDefaults(TExportOptions *options) { Q_UNUSED(options) }

private:
    int m_format;
};

using TExportOptionsPageFactory = TExportOptionsPage *(*)(int format, QWidget *parent);

/// The factory of a page class whose constructor takes (format, parent).
template <class Page> TExportOptionsPage *NewExportOptionsPage(int format, QWidget *parent)
{
    return new Page(format, parent);
}

/// Sets the page of \a format, replacing an earlier one.
void RegisterExportOptionsPage(int format, TExportOptionsPageFactory factory);
/// True when a page is registered for \a format.
bool HasExportOptionsPage(int format);
TW_DECLARE_EXCEPTION(EExportOptionsPageError, Exception)

/// A new page for \a format; raises EExportOptionsPageError when no page is registered for it.
TExportOptionsPage *CreateExportOptionsPage(int format, QWidget *parent);
/// The one list of option pages; a second call changes nothing.
void RegisterAllExportOptionsPages();
