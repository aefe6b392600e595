#include "wizard/ExportCompletedDialogF.h"

#include "core/system/NamedTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

TfmExportCompletedDialog::TfmExportCompletedDialog(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmExportCompletedDialog"));
    setWindowTitle(GetNamedText(QStringLiteral("sInformationCaption"),
                                QStringLiteral("Information")));
    laExportStatus = new QLabel(paDialog());
    laExportStatus->setObjectName(QStringLiteral("laExportStatus"));
    laExportStatus->setWordWrap(true);
    laExportStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    laExportStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cbOpenFolder = new QCheckBox(GetNamedText(QStringLiteral("sOpenExportFolder"),
                                              QStringLiteral("Open export folder")),
                                 paDialog());
    cbOpenFolder->setObjectName(QStringLiteral("cbOpenFolder"));
    cbOpenFiles = new QCheckBox(GetNamedText(QStringLiteral("sOpenSavedFiles"),
                                             QStringLiteral("Open saved file(s)")),
                                paDialog());
    cbOpenFiles->setObjectName(QStringLiteral("cbOpenFiles"));
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(14, 12, 14, 8);
    layout->setSpacing(8);
    layout->addWidget(laExportStatus, 1);
    layout->addWidget(cbOpenFolder);
    layout->addWidget(cbOpenFiles);
    resize(380, 230);
}

namespace {

bool RunCompleted(const QString &text, bool withFiles, bool &openFiles, bool &openFolder)
{
    TfmExportCompletedDialog form;
    form.laExportStatus->setText(text);
    if (!withFiles) {
        form.cbOpenFiles->hide();
        form.resize(form.width(), form.height() - 24);
    }
    if (form.exec() != 1)
        return false;
    openFolder = form.cbOpenFolder->isChecked();
    openFiles = withFiles && form.cbOpenFiles->isChecked();
    return true;
}

} // namespace

bool ShowExportCompleted(const QString &text, bool &openFiles, bool &openFolder)
{
    return RunCompleted(text, true, openFiles, openFolder);
}

bool ShowExportCompletedNoFiles(const QString &text, bool &openFolder)
{
    bool ignored = false;
    return RunCompleted(text, false, ignored, openFolder);
}
