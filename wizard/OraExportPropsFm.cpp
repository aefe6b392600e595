/*
 * Edits the settings of the Oracle export format on one wizard page. The constructor builds the
 * controls with their defaults, LoadFromProject overwrites them from a project, and SaveToProject
 * writes them back into the options object the project already holds. Both do nothing when the
 * project's options are of another type. UpdateControls derives the enabled state of dependent
 * controls from the check boxes alone, and the toggled signals rerun it, so loading needs no call
 * of its own. Disabled and hidden controls keep their values and are saved like the others.
 */
#include "wizard/OraExportPropsFm.h"

#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "core/system/NamedTexts.h"
#include "core/ui/cxDvsEdit.h"
#include "core/writers/OraExport.h"
#include "core/writers/WriterRegistry.h"
#include "wizard/ExportTypeOptionsFm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString OraText(const char *name, const char *text)
{
    return GetNamedText(QLatin1String(name), QString::fromUtf8(text));
}

// Returns the widget with its own type, so a new widget can be named and assigned to its field in
// one expression.
template <class W> W *OraNamed(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The name is both the key of the translated caption and the object name.
QCheckBox *NewCheck(QWidget *parent, const char *name, const char *caption)
{
    return OraNamed(new QCheckBox(OraText(name, caption), parent), name);
}

// The range has to be set before the value: a new QSpinBox ends at 99 and would cut the 2048 of
// the file size to 99. Values loaded later are held to 0 to 999999999 in the same way.
QSpinBox *NewSpin(QWidget *parent, const char *name, int value)
{
    auto *spin = OraNamed(new QSpinBox(parent), name);
    spin->setRange(0, 999999999);
    spin->setValue(value);
    return spin;
}

} // namespace

// Builds the page in a fixed order: controls first, then the layouts, the unit list, the default
// checks, and the signals last. Each edit is created before its label, because the label takes it
// as its buddy.
TOraExportOptionsFrame::TOraExportOptionsFrame(int format, QWidget *parent)
    : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsOraExport"));
    auto *files = new QGroupBox(OraText("gbOraFileOptions", " File Options "), this);
    files->setObjectName(QStringLiteral("gbOraFileOptions"));
    edFile = OraNamed(new TcxFilenameEdit(files), "edFile");
    edFile->SetKind(dkSave);
    edFile->DefaultExt = QStringLiteral(".dmp");
    edFile->Filter = OraText("sOraExportFileFilter",
                             "Oracle Export Files (*.dmp)|*.dmp|All Files (*.*)|*.*");
    laFile = NewBuddyLabel(files, QStringLiteral("laFile"), QStringLiteral("Export File"), edFile);
    cbEnableLogFile = NewCheck(files, "cbEnableLogFile", "Enable Log File");
    edLogFile = OraNamed(new TcxFilenameEdit(files), "edLogFile");
    edLogFile->SetKind(dkSave);
    laLogFile = NewBuddyLabel(files, QStringLiteral("laLogFile"), QStringLiteral("Log File"),
                              edLogFile);
    cbMultipleExportFiles = NewCheck(files, "cbMultipleExportFiles", "Use multiple export files");
    edFileSize = NewSpin(files, "edFileSize", 2048);
    laFileSize = NewBuddyLabel(files, QStringLiteral("laFileSize"), QStringLiteral("File Size"),
                               edFileSize);
    cbFileSizeDim = OraNamed(new QComboBox(files), "cbFileSizeDim");
    auto *fileGrid = new QGridLayout(files);
    fileGrid->addWidget(laFile, 0, 0);
    fileGrid->addWidget(edFile, 0, 1, 1, 2);
    fileGrid->addWidget(cbEnableLogFile, 1, 0, 1, 3);
    fileGrid->addWidget(laLogFile, 2, 0);
    fileGrid->addWidget(edLogFile, 2, 1, 1, 2);
    fileGrid->addWidget(cbMultipleExportFiles, 3, 0, 1, 3);
    fileGrid->addWidget(laFileSize, 4, 0);
    fileGrid->addWidget(edFileSize, 4, 1);
    fileGrid->addWidget(cbFileSizeDim, 4, 2);
    fileGrid->setColumnStretch(1, 1);
    // An explicit hide keeps these four out of sight when the page itself is shown. They still
    // exist with live values, which lets loading and saving treat them like visible controls.
    for (QWidget *hidden : std::initializer_list<QWidget *>{cbMultipleExportFiles, laFileSize,
                                                             edFileSize, cbFileSizeDim})
        hidden->hide();

    auto *objects = new QGroupBox(OraText("gbOraObjectOptions", " Object Options "), this);
    objects->setObjectName(QStringLiteral("gbOraObjectOptions"));
    cbExportGrants = NewCheck(objects, "cbExportGrants", "Export Grants");
    cbExportConstraints = NewCheck(objects, "cbExportConstraints", "Export Constraints");
    cbExportIndexes = NewCheck(objects, "cbExportIndexes", "Export Indexes");
    cbExportTriggers = NewCheck(objects, "cbExportTriggers", "Export Triggers");
    cbExportRows = NewCheck(objects, "cbExportRows", "Export Rows");
    cbEnableFeedback = NewCheck(objects, "cbEnableFeedback", "Enable Feedback");
    edFeedback = NewSpin(objects, "edFeedback", 1000);
    laFeedback = NewBuddyLabel(objects, QStringLiteral("laFeedback"), QStringLiteral("Feedback"),
                               edFeedback);
    auto *objectGrid = new QGridLayout(objects);
    objectGrid->addWidget(cbExportGrants, 0, 0);
    objectGrid->addWidget(cbExportConstraints, 0, 1);
    objectGrid->addWidget(cbExportIndexes, 1, 0);
    objectGrid->addWidget(cbExportTriggers, 1, 1);
    objectGrid->addWidget(cbExportRows, 2, 0);
    objectGrid->addWidget(cbEnableFeedback, 2, 1);
    objectGrid->addWidget(laFeedback, 3, 0, Qt::AlignRight);
    objectGrid->addWidget(edFeedback, 3, 1);

    auto *column = new QVBoxLayout(this);
    column->addWidget(files);
    column->addWidget(objects);
    column->addStretch(1);

    // The units are added in enum order because LoadFromProject selects an item by its enum
    // number. Reordering or sorting the list would select the wrong unit on load, while saving
    // goes by the item's text.
    for (int dim = TOraExportOptions::dimDefault; dim <= TOraExportOptions::dimGB; ++dim)
        cbFileSizeDim->addItem(
            GetOraFileSizeDimText(TOraExportOptions::TOraExportFileDimension(dim)));
    cbFileSizeDim->setCurrentIndex(TOraExportOptions::dimKB);
    // Log file, multiple files and feedback stay off for a new page; these five start on.
    for (QCheckBox *box : {cbExportGrants, cbExportConstraints, cbExportIndexes, cbExportTriggers,
                           cbExportRows})
        box->setChecked(true);
    // Only the boxes that other controls depend on are connected. The defaults above were set
    // before this, so no signal has run yet and the call below sets the first enabled states.
    for (QCheckBox *box : {cbEnableLogFile, cbMultipleExportFiles, cbExportRows,
                           cbEnableFeedback})
        connect(box, &QCheckBox::toggled, this, &TOraExportOptionsFrame::UpdateControls);
    UpdateControls();
}

// Reads the boxes afresh on each call, so it gives the same result whichever box changed and in
// whatever order they are loaded.
void TOraExportOptionsFrame::UpdateControls()
{
    laLogFile->setEnabled(cbEnableLogFile->isChecked());
    edLogFile->setEnabled(cbEnableLogFile->isChecked());
    const bool sized = cbMultipleExportFiles->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{laFileSize, edFileSize,
                                                              cbFileSizeDim})
        control->setEnabled(sized);
    cbEnableFeedback->setEnabled(cbExportRows->isChecked());
    // Feedback needs both boxes. With rows off and feedback ticked, the feedback box stays ticked
    // but is disabled together with its number, and ticking rows again brings the number back.
    const bool feedback = cbExportRows->isChecked() && cbEnableFeedback->isChecked();
    laFeedback->setEnabled(feedback);
    edFeedback->setEnabled(feedback);
}

// The cast gives null for missing options or those of another format; the page then keeps what it
// shows, the file name included.
void TOraExportOptionsFrame::LoadFromProject(const TProjectInfo &project)
{
    const auto *options = qobject_cast<TOraExportOptions *>(project.ExportOptions());
    if (!options)
        return;
    edFile->SetFileName(project.ExportFile);
    cbEnableLogFile->setChecked(options->EnableLogFile);
    edLogFile->SetFileName(options->LogFileName);
    cbMultipleExportFiles->setChecked(options->UseFileSize);
    edFileSize->setValue(options->FileSize);
    // Works by position, so it relies on the item order built in the constructor.
    cbFileSizeDim->setCurrentIndex(int(options->FileSizeDim));
    cbExportGrants->setChecked(options->Grants);
    cbExportConstraints->setChecked(options->Constraints);
    cbExportIndexes->setChecked(options->Indexes);
    cbExportTriggers->setChecked(options->Triggers);
    cbExportRows->setChecked(options->Rows);
    cbEnableFeedback->setChecked(options->UseFeedback);
    edFeedback->setValue(options->Feedback);
}

// Changes the existing options object in place and does not create one. The file name belongs to
// the project rather than to the options, yet it too is left alone when the options are of another
// type.
void TOraExportOptionsFrame::SaveToProject(TProjectInfo &project)
{
    auto *options = qobject_cast<TOraExportOptions *>(project.ExportOptions());
    if (!options)
        return;
    project.ExportFile = edFile->GetFileName();
    options->EnableLogFile = cbEnableLogFile->isChecked();
    options->LogFileName = edLogFile->GetFileName();
    options->UseFileSize = cbMultipleExportFiles->isChecked();
    options->FileSize = edFileSize->value();
    // The unit is read back from the shown text, so the items must carry the texts of
    // GetOraFileSizeDimText that the constructor gave them.
    options->FileSizeDim = GetOraFileSizeDimFromText(cbFileSizeDim->currentText());
    options->Grants = cbExportGrants->isChecked();
    options->Constraints = cbExportConstraints->isChecked();
    options->Indexes = cbExportIndexes->isChecked();
    options->Triggers = cbExportTriggers->isChecked();
    options->Rows = cbExportRows->isChecked();
    options->UseFeedback = cbEnableFeedback->isChecked();
    options->Feedback = edFeedback->value();
}

// A name of blanks alone counts as empty, but trimming serves only this test: the name is saved as
// typed.
bool TOraExportOptionsFrame::ValidateOptions()
{
    if (edFile->GetFileName().trimmed().isEmpty())
        return RefuseEmptyExportFile(edFile);
    return true;
}

// Fills the name only while it is empty, so a loaded or typed name survives. An empty suggestion
// is ignored, as it would leave a bare extension as the file name.
void TOraExportOptionsFrame::SetDefaultFileName(const QString &fileName)
{
    if (edFile->GetFileName().isEmpty() && !fileName.isEmpty())
        edFile->SetFileName(fileName + GetExportTypeExt(Format()));
}

// Passes the factory function itself, so no page is created by registering.
void RegisterOraExportOptionsPage()
{
    RegisterExportOptionsPage(etOraExport, NewExportOptionsPage<TOraExportOptionsFrame>);
}
