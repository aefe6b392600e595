/*
 * Edits how result files are named and whether existing ones are deleted, and previews a dated
 * file name. Changes of the template, the export type or the list's closing lead to UpdateSample,
 * which combines the trimmed template, a sample name and the time from Clock. The date check box
 * only enables or disables the template controls. The getters read the controls directly, so no
 * second copy of the values has to be kept in step.
 */
#include "wizard/ExportFileOptionsFm.h"

#include "core/engine/ExportClasses.h"
#include "core/project/ExportCommon.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MRUEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TExportFileOptionsFrame::TExportFileOptionsFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("ExportFileOptionsFrame"));
    // Must be set before the first UpdateSample, which the constructor reaches through
    // SetExportType; calling an empty std::function throws. Assigning another clock later does not
    // refresh the sample by itself.
    Clock = [] { return QDateTime::currentDateTime(); };
    cbDeleteExistingFiles = new QCheckBox(
        GetNamedText(QStringLiteral("cbDeleteExistingFiles"),
                     QStringLiteral("Delete files if exist")),
        this);
    cbDeleteExistingFiles->setObjectName(QStringLiteral("cbDeleteExistingFiles"));
    pnTemplate = new QWidget(this);
    pnTemplate->setObjectName(QStringLiteral("pnTemplate"));
    cbAddExportDate = new QCheckBox(GetNamedText(QStringLiteral("cbAddExportDate"),
                                                 QStringLiteral("Add export date to filenames")),
                                    pnTemplate);
    cbAddExportDate->setObjectName(QStringLiteral("cbAddExportDate"));
    cbFilenameTemplate = new TMRUEdit(pnTemplate);
    cbFilenameTemplate->setObjectName(QStringLiteral("cbFilenameTemplate"));
    cbFilenameTemplate->SetItems(Templates());
    cbFilenameTemplate->setCurrentIndex(0);
    laFilenameTemplate = NewBuddyLabel(pnTemplate, QStringLiteral("laFilenameTemplate"),
                                       QStringLiteral("Filename template"),
                                       cbFilenameTemplate);
    laSampleCaption = new QLabel(
        GetNamedText(QStringLiteral("laSampleCaption"), QStringLiteral("Sample:")), pnTemplate);
    laSampleCaption->setObjectName(QStringLiteral("laSampleCaption"));
    laSample = new QLabel(pnTemplate);
    laSample->setObjectName(QStringLiteral("laSample"));
    laSample->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QGridLayout(pnTemplate);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(cbAddExportDate, 0, 0, 1, 2);
    grid->addWidget(laFilenameTemplate, 1, 0);
    grid->addWidget(cbFilenameTemplate, 1, 1);
    grid->addWidget(laSampleCaption, 2, 0);
    grid->addWidget(laSample, 2, 1);
    grid->setColumnStretch(1, 1);
    auto *column = new QVBoxLayout(this);
    column->addWidget(cbDeleteExistingFiles);
    column->addWidget(pnTemplate);
    column->addStretch(1);

    connect(cbAddExportDate, &QCheckBox::toggled, this,
            &TExportFileOptionsFrame::cbAddExportDatePropertiesChange);
    connect(cbFilenameTemplate, &QComboBox::currentTextChanged, this,
            &TExportFileOptionsFrame::UpdateSample);
    connect(cbFilenameTemplate, &TMRUEdit::closeUp, this, &TExportFileOptionsFrame::UpdateSample);
    // The box starts unchecked and has sent no signal yet, so this call disables the template
    // controls to match.
    cbAddExportDatePropertiesChange();
    SetExportType(2);
}

// The order matters, because the constructor selects entry 0 as the initial template. The list is
// built once and lives until the program ends, so the returned reference stays valid.
const QStringList &TExportFileOptionsFrame::Templates()
{
    static const QStringList templates = {
        QStringLiteral("{file_name} yyyy-MM-dd hhmmss.{file_ext}"),
        QStringLiteral("{file_name} yyyy-MM-dd hhmm.{file_ext}"),
        QStringLiteral("{file_name}yyyy-MM-dd.{file_ext}"),
        QStringLiteral("{file_name}yyyyMMddhhmmss.{file_ext}"),
        QStringLiteral("{file_name}yyyyMMddhhmm.{file_ext}"),
        QStringLiteral("{file_name}yyyyMMdd.{file_ext}"),
    };
    return templates;
}

void TExportFileOptionsFrame::SetExportType(int code)
{
    m_exportType = code;
    // Hiding the panel does not reset it: GetAddExportDate can still return true for a BLOB type.
    pnTemplate->setVisible(!IsBlobExportType(code));
    UpdateSample();
}

void TExportFileOptionsFrame::cbAddExportDatePropertiesChange()
{
    const bool on = cbAddExportDate->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{
             laFilenameTemplate, cbFilenameTemplate, laSampleCaption, laSample})
        control->setEnabled(on);
}

// No dot is added between the sample name and the extension, so it has to come with the result of
// GetExportTypeExt.
void TExportFileOptionsFrame::UpdateSample()
{
    laSample->setText(FormatDatedFileName(GetFilenameTemplate(),
                                          QStringLiteral("employee")
                                              + GetExportTypeExt(m_exportType),
                                          Clock()));
}

bool TExportFileOptionsFrame::GetAddExportDate() const { return cbAddExportDate->isChecked(); }

void TExportFileOptionsFrame::SetAddExportDate(bool value) { cbAddExportDate->setChecked(value); }

bool TExportFileOptionsFrame::GetDeleteExistingFiles() const
{
    return cbDeleteExistingFiles->isChecked();
}

void TExportFileOptionsFrame::SetDeleteExistingFiles(bool value)
{
    cbDeleteExistingFiles->setChecked(value);
}

QString TExportFileOptionsFrame::GetFilenameTemplate() const
{
    // A template of blanks only comes back empty. The sample uses this getter too, so it shows the
    // same template that callers receive.
    return cbFilenameTemplate->currentText().trimmed();
}

void TExportFileOptionsFrame::SetFilenameTemplate(const QString &value)
{
    cbFilenameTemplate->SetText(value);
    // Setting a text equal to the current one sends no change signal, so the sample is refreshed
    // explicitly, which also picks up the present time of Clock.
    UpdateSample();
}
