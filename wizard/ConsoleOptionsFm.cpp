/*
 * Builds the panel for a console run and answers questions about it straight from the controls, so
 * no second copy of the values can go stale. The log check box governs the log file edit and the
 * open-afterwards box through cbEnableLogClick. The panel does not check its input: whoever embeds
 * it decides whether the values suffice. SetupProjectFileEdit stands apart from the class and
 * prepares any project file edit, for opening or for saving.
 */
#include "wizard/ConsoleOptionsFm.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/ui/cxDvsEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

// The save flag picks the title and the dialog kind together, so the two agree. With a full name
// of "Demo" the default titles are "Open Demo Project File" and "Save Demo Project File"; without
// application constants the name is empty.
void SetupProjectFileEdit(TcxFilenameEdit *edit, bool save)
{
    const QString fullName = GetAppConsts() ? GetAppConsts()->GetFullName() : QString();
    edit->Filter = FormatNamedText(QStringLiteral("sProjectFileFilter"),
                                   QStringLiteral("%s Project Files (*.xml)|*.xml|All Files "
                                                  "(*)|*"),
                                   {fullName});
    edit->Title = save ? FormatNamedText(QStringLiteral("sSaveProjectFileTitle"),
                                         QStringLiteral("Save %s Project File"), {fullName})
                       : FormatNamedText(QStringLiteral("sOpenProjectFileTitle"),
                                         QStringLiteral("Open %s Project File"), {fullName});
    edit->DefaultExt = QStringLiteral(".xml");
    edit->SetKind(save ? dkSave : dkOpen);
}

TConsoleOptionsFrame::TConsoleOptionsFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("ConsoleOptionsFrame"));
    edProjectFile = new TcxFilenameEdit(this);
    edProjectFile->setObjectName(QStringLiteral("edProjectFile"));
    // The project file is an input of the run, hence the open kind.
    SetupProjectFileEdit(edProjectFile, false);
    laProjectFile = NewBuddyLabel(this, QStringLiteral("laProjectFile"),
                                  QStringLiteral("&Project file"), edProjectFile);
    cbEnableLog = new QCheckBox(GetNamedText(QStringLiteral("cbEnableLog"),
                                             QStringLiteral("&Enable log")), this);
    cbEnableLog->setObjectName(QStringLiteral("cbEnableLog"));
    cbEnableLog->setChecked(true);
    edLogFile = new TcxFilenameEdit(this);
    edLogFile->setObjectName(QStringLiteral("edLogFile"));
    // The log is an output that may not exist yet, hence the save kind.
    edLogFile->SetKind(dkSave);
    edLogFile->DefaultExt = QStringLiteral(".txt");
    edLogFile->Filter = GetNamedText(QStringLiteral("sLogFileFilter"),
                                     QStringLiteral("Log Files (*.txt)|*.txt|All Files (*)|*"));
    // A relative name; CreateShortcut in the shortcut dialog turns it into a full path before
    // using it.
    edLogFile->SetFileName(QStringLiteral("log.txt"));
    laLogFile = NewBuddyLabel(this, QStringLiteral("laLogFile"), QStringLiteral("&Log file"),
                              edLogFile);
    cbOpenLogFile = new QCheckBox(GetNamedText(QStringLiteral("cbOpenLogFile"),
                                               QStringLiteral("Open log file after e&xecute")),
                                  this);
    cbOpenLogFile->setObjectName(QStringLiteral("cbOpenLogFile"));
    cbOpenLogFile->setChecked(true);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(laProjectFile, 0, 0);
    layout->addWidget(edProjectFile, 0, 1);
    layout->addWidget(cbEnableLog, 1, 0, 1, 2);
    layout->addWidget(laLogFile, 2, 0);
    layout->addWidget(edLogFile, 2, 1);
    layout->addWidget(cbOpenLogFile, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    connect(cbEnableLog, &QCheckBox::toggled, this, [this] { cbEnableLogClick(); });
    // The box was ticked before the connection was made, so the first update has to be called
    // directly.
    cbEnableLogClick();
}

// Disabling does not clear anything: with the log off, LogFile still returns the text and
// OpenLogFile still returns its tick. Callers must look at EnableLog before relying on either.
void TConsoleOptionsFrame::cbEnableLogClick()
{
    const bool on = cbEnableLog->isChecked();
    // The casts give the three different pointer types one common type, without which the list's
    // element type could not be deduced.
    for (QWidget *w : {static_cast<QWidget *>(laLogFile), static_cast<QWidget *>(edLogFile),
                       static_cast<QWidget *>(cbOpenLogFile)})
        w->setEnabled(on);
}

QString TConsoleOptionsFrame::ProjectFile() const { return edProjectFile->GetFileName(); }
void TConsoleOptionsFrame::SetProjectFile(const QString &file)
{
    edProjectFile->SetFileName(file);
}
bool TConsoleOptionsFrame::EnableLog() const { return cbEnableLog->isChecked(); }
QString TConsoleOptionsFrame::LogFile() const { return edLogFile->GetFileName(); }
void TConsoleOptionsFrame::SetLogFile(const QString &file) { edLogFile->SetFileName(file); }
bool TConsoleOptionsFrame::OpenLogFile() const { return cbOpenLogFile->isChecked(); }
