/*
 * Shows the closing message of an export and returns the user's choice to open the folder or the
 * files. Both public functions go through RunCompleted, which builds the dialog, sets its look and
 * text, runs it modally and reads the boxes. The caller's variables are written only after OK, and
 * their incoming values are never shown in the boxes.
 */
#include "wizard/ExportCompletedDialogF.h"

#include "core/system/NamedTexts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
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
    imStatus = new QLabel(paDialog());
    imStatus->setObjectName(QStringLiteral("imStatus"));
    imStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(14, 12, 14, 8);
    layout->setSpacing(8);
    auto *status = new QHBoxLayout;
    status->setSpacing(12);
    status->addWidget(imStatus, 0, Qt::AlignTop);
    status->addWidget(laExportStatus, 1);
    layout->addLayout(status, 1);
    layout->addWidget(cbOpenFolder);
    layout->addWidget(cbOpenFiles);
    // The icon label has no picture until this call, so it gives the dialog its information look
    // by default.
    SetWithErrors(false);
    resize(380, 230);
}

void TfmExportCompletedDialog::SetWithErrors(bool withErrors)
{
    setWindowTitle(withErrors ? GetNamedText(QStringLiteral("sWarningCaption"),
                                             QStringLiteral("Warning"))
                              : GetNamedText(QStringLiteral("sInformationCaption"),
                                             QStringLiteral("Information")));
    // The size comes from the current style, so the icon is as large as in the platform's message
    // boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    imStatus->setPixmap(style()
                            ->standardIcon(withErrors ? QStyle::SP_MessageBoxWarning
                                                      : QStyle::SP_MessageBoxInformation,
                                           nullptr, this)
                            .pixmap(size, size));
    // Keeps the state readable from the label, since the picture does not tell which icon it is.
    imStatus->setProperty("WithErrors", withErrors);
}

namespace {

bool RunCompleted(const QString &text, bool withFiles, bool &openFiles, bool &openFolder,
                  bool withErrors)
{
    TfmExportCompletedDialog form;
    form.SetWithErrors(withErrors);
    form.laExportStatus->setText(text);
    if (!withFiles) {
        form.cbOpenFiles->hide();
        // Takes back the height of the hidden box: the 230 set in the constructor becomes 206.
        form.resize(form.width(), form.height() - 24);
    }
    // 1 is QDialog::Accepted. With any other result the out values stay as the caller had them.
    if (form.exec() != 1)
        return false;
    openFolder = form.cbOpenFolder->isChecked();
    // A hidden files box never counts as a choice, whatever its state.
    openFiles = withFiles && form.cbOpenFiles->isChecked();
    return true;
}

} // namespace

bool ShowExportCompleted(const QString &text, bool &openFiles, bool &openFolder,
                         bool withErrors)
{
    return RunCompleted(text, true, openFiles, openFolder, withErrors);
}

bool ShowExportCompletedNoFiles(const QString &text, bool &openFolder, bool withErrors)
{
    // RunCompleted needs a variable to bind to; without files it only ever receives false.
    bool ignored = false;
    return RunCompleted(text, false, ignored, openFolder, withErrors);
}
