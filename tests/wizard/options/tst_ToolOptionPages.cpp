/*
 * Drives the pages for the dump, export utility and BLOB formats through their own controls and
 * checks what reaches the project's options object and its file. SavedBy turns a page into the
 * bytes of a saved project, and ExpectSameAfterLoading calls it before and after a reload to
 * compare the two files. That helper leaves first.xml in the given directory. The tests open it
 * again afterwards to look at single values, so those checks have to follow the helper call.
 */
#include "core/project/ProjectClasses.h"
#include "core/ui/cxDvsEdit.h"
#include "core/writers/MySQLDumpExport.h"
#include "core/writers/OraExport.h"
#include "core/writers/WriterRegistry.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/ExportTypeOptionsFm.h"
#include "wizard/OraExportPropsFm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

using namespace testsupport;

namespace {

/// \a page saved into a project of its format, the project written to \a file.
QByteArray SavedBy(TExportOptionsPage &page, const QString &file)
{
    // The options object is made to fit the format code, so the code is set before
    // RecreateExportOptions, and the page saves only once that object exists.
    TProjectInfo project;
    project.SetExportTypeCode(page.Format());
    project.RecreateExportOptions();
    page.SaveToProject(project);
    project.SaveToFile(file);
    return FileContents(file);
}

/// Save, load into a new page of the same kind, save: the same file.
template <class P> void ExpectSameAfterLoading(P &page, const QString &dir)
{
    // A setting that is saved but not loaded shows up only if it differs from what a new page
    // starts with. That is why the tests change the controls before calling this.
    const QByteArray first = SavedBy(page, dir + QStringLiteral("/first.xml"));
    TProjectInfo loaded;
    loaded.LoadFromFile(dir + QStringLiteral("/first.xml"));
    // The second page is built from scratch with its own starting values, so whatever matches in
    // the second file came through the project file or was a default.
    P again(page.Format(), nullptr);
    again.LoadFromProject(loaded);
    EXPECT_EQ(SavedBy(again, dir + QStringLiteral("/second.xml")), first);
}

} // namespace

// The dump page: every control changed goes through a project file unchanged; the rules of
// the dump kinds; the default character set is stored empty.
TEST_F(WizardTest, MySQLDumpPageRoundTripsAndFollowsTheDumpKind)
{
    TMySQLDumpOptionsPage page(etMySQLDump, nullptr);
    EXPECT_EQ(page.cbMySQLDumpCharacterSet->currentText(), QStringLiteral("(Default)"));
    EXPECT_EQ(page.cbMySQLDumpCharacterSet->count(), 37);
    {
        TProjectInfo fresh;
        fresh.SetExportTypeCode(etMySQLDump);
        fresh.RecreateExportOptions();
        page.SaveToProject(fresh);
        const auto *options = qobject_cast<TMySQLDumpOptions *>(fresh.ExportOptions());
        // The page shows "(Default)", but the project gets an empty string, not that label.
        EXPECT_EQ(options->CharacterSet, QString());
        EXPECT_TRUE(options->ExtractStoredProc);
        // The project keeps the trigger setting the other way round from the page: an extract box
        // left as built gives SkipTriggers false.
        EXPECT_FALSE(options->SkipTriggers);
    }
    // Structure only: no data options; data only: no triggers.
    page.rbMySQLDumpExportType->button(1)->click();
    EXPECT_FALSE(page.cbHexBlob->isEnabled());
    EXPECT_FALSE(page.gbDataOptions->isEnabled());
    EXPECT_TRUE(page.cbExtractTriggers->isEnabled());
    // The button ids choose the kind: 1 is structure only, 2 is data only, and 0 leaves both sets
    // of options available.
    page.rbMySQLDumpExportType->button(2)->click();
    EXPECT_TRUE(page.cbHexBlob->isEnabled());
    EXPECT_FALSE(page.cbExtractTriggers->isEnabled());
    // Going back to kind 0 enables all the boxes again, which the clicks further down rely on.
    page.rbMySQLDumpExportType->button(0)->click();
    EXPECT_TRUE(page.cbExtractTriggers->isEnabled());
    EXPECT_TRUE(page.cbDisableKeys->isEnabled());

    page.edMySQLDumpFileName->SetFileName(QStringLiteral("dump.sql"));
    page.cbMySQLDumpCharacterSet->setCurrentText(QStringLiteral(" utf8 "));
    // click() does nothing on a disabled button, so the boxes are flipped while kind 0 is active.
    // With data only chosen first, cbExtractTriggers would keep its old state.
    for (QCheckBox *box : {page.cbDontQuoteNames, page.cbExtractXML, page.cbDumpStored,
                           page.cbExtractTriggers, page.cbDisableKeys, page.cbOrderByPk,
                           page.cbHexBlob})
        box->click();
    // Only now is data only chosen, which is read back below as dumpData.
    page.rbMySQLDumpExportType->button(2)->click();
    page.resize(690, 430);
    SaveScreenshot(&page, QStringLiteral("wizard_options_mysqldump"));
    ExpectSameAfterLoading(page, Home());
    // Reads the file that ExpectSameAfterLoading has just left, so the values checked here have
    // been written and parsed once.
    TProjectInfo saved;
    saved.LoadFromFile(Home(QStringLiteral("first.xml")));
    const auto *options = qobject_cast<TMySQLDumpOptions *>(saved.ExportOptions());
    EXPECT_EQ(options->CharacterSet, QStringLiteral("utf8"));
    EXPECT_EQ(options->DumpType, TMySQLDumpOptions::dumpData);
    EXPECT_TRUE(options->SkipTriggers);
    EXPECT_TRUE(options->HexBLOB);
    EXPECT_EQ(saved.ExportFile, QStringLiteral("dump.sql"));

    TModalResponder responder;
    // The answer is queued before ValidateOptions, because a modal message blocks until it is
    // closed. No answer pending afterwards shows that the message did appear.
    responder.Click(mrOk);
    page.edMySQLDumpFileName->SetFileName(QString());
    EXPECT_FALSE(page.ValidateOptions());
    EXPECT_EQ(responder.Pending(), 0);
}

// The export utility page: hidden size options keep their values, feedback follows rows.
TEST_F(WizardTest, OraExportPageRoundTripsAndFollowsRowsAndFeedback)
{
    TOraExportOptionsFrame page(etOraExport, nullptr);
    {
        TProjectInfo fresh;
        fresh.SetExportTypeCode(etOraExport);
        fresh.RecreateExportOptions();
        page.SaveToProject(fresh);
        const auto *options = qobject_cast<TOraExportOptions *>(fresh.ExportOptions());
        // The size and its unit are stored even while the size option is off, so the 2048 KB
        // survive a save.
        EXPECT_FALSE(options->UseFileSize);
        EXPECT_EQ(options->FileSize, 2048);
        EXPECT_EQ(options->FileSizeDim, TOraExportOptions::dimKB);
        EXPECT_EQ(options->Feedback, 1000);
    }
    // The enabling is a chain: exporting rows enables the feedback box, and ticking that box
    // enables the number.
    EXPECT_TRUE(page.cbEnableFeedback->isEnabled());
    EXPECT_FALSE(page.edFeedback->isEnabled());
    page.cbExportRows->click();
    EXPECT_FALSE(page.cbEnableFeedback->isEnabled());
    page.cbExportRows->click();
    EXPECT_TRUE(page.cbEnableFeedback->isEnabled());
    // Rows are back on, but the feedback box is still not ticked, so the number stays disabled.
    EXPECT_FALSE(page.edFeedback->isEnabled());
    page.cbEnableFeedback->click();
    EXPECT_TRUE(page.edFeedback->isEnabled());
    EXPECT_TRUE(page.laFeedback->isEnabled());
    EXPECT_FALSE(page.edLogFile->isEnabled());
    page.cbEnableLogFile->click();
    EXPECT_TRUE(page.edLogFile->isEnabled());

    page.SetDefaultFileName(QStringLiteral("/work/x/ORCL"));
    EXPECT_EQ(page.edFile->GetFileName(), QStringLiteral("/work/x/ORCL.dmp"));
    // The first call added .dmp to the name; a second default does not replace a name that is
    // already there.
    page.SetDefaultFileName(QStringLiteral("/work/x/other"));
    EXPECT_EQ(page.edFile->GetFileName(), QStringLiteral("/work/x/ORCL.dmp"));
    page.edLogFile->SetFileName(QStringLiteral("exp.log"));
    page.edFeedback->setValue(250);
    for (QCheckBox *box : {page.cbExportGrants, page.cbExportConstraints, page.cbExportIndexes,
                           page.cbExportTriggers})
        box->click();
    page.cbMultipleExportFiles->setChecked(true);
    page.edFileSize->setValue(10);
    // The enum value serves as the combo box index, so the items must stay in the order of the
    // enum.
    page.cbFileSizeDim->setCurrentIndex(TOraExportOptions::dimGB);
    page.resize(690, 430);
    SaveScreenshot(&page, QStringLiteral("wizard_options_oracle_export"));
    ExpectSameAfterLoading(page, Home());
    TProjectInfo saved;
    saved.LoadFromFile(Home(QStringLiteral("first.xml")));
    const auto *options = qobject_cast<TOraExportOptions *>(saved.ExportOptions());
    EXPECT_EQ(options->FileSizeDim, TOraExportOptions::dimGB);
    EXPECT_EQ(options->FileSize, 10);
    EXPECT_EQ(options->Feedback, 250);
    // One click turned the box off, so it starts out ticked.
    EXPECT_FALSE(options->Grants);
    EXPECT_EQ(options->LogFileName, QStringLiteral("exp.log"));

    TModalResponder responder;
    responder.Click(mrOk);
    page.edFile->SetFileName(QString());
    EXPECT_FALSE(page.ValidateOptions());
    EXPECT_EQ(responder.Pending(), 0);
}

// The BLOB page keeps its two choices through a project file.
TEST_F(WizardTest, BlobPageRoundTrips)
{
    TBlobOptionsPage page(etBlob, nullptr);
    page.cbBlobSkipNulls->click();
    ExpectSameAfterLoading(page, Home());
    // Looks for the word anywhere in the file, whichever setting wrote it.
    EXPECT_TRUE(FileContents(Home(QStringLiteral("first.xml"))).contains("False"));
}
