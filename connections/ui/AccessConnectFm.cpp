/*
 * Lets the user enter an Access file, user name and password and passes them to the connection
 * logic in TBaseConnectFrame. A text change in an edit goes through PropertiesChange to DoChange,
 * which runs the base's step and then sets the test action again. The getters and setters work
 * straight on the controls, so the frame keeps no second copy of the values. Loading, saving and
 * applying also run the base's step first, then add the recent files or the database name.
 */
#include "connections/ui/AccessConnectFm.h"

#include "core/meta/ConnectionKinds.h"
#include "core/meta/CoreMeta.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/cxDvsEdit.h"

#include <QAction>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TAccessConnectFrame::TAccessConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("AccessConnectFrame"));
    cbAccessDB = new TMRUEdit(this);
    cbAccessDB->setObjectName(QStringLiteral("cbAccessDB"));
    bBrowseAccessDB = new QToolButton(this);
    bBrowseAccessDB->setObjectName(QStringLiteral("bBrowseAccessDB"));
    bBrowseAccessDB->setText(QStringLiteral("..."));
    edAccessDBLogin = new QLineEdit(this);
    edAccessDBLogin->setObjectName(QStringLiteral("edAccessDBLogin"));
    edAccessDBPassword = new QLineEdit(this);
    edAccessDBPassword->setObjectName(QStringLiteral("edAccessDBPassword"));
    edAccessDBPassword->setEchoMode(QLineEdit::Password);
    laAccessDB = NewBuddyLabel(this, QStringLiteral("laAccessDB"), QStringLiteral("&Database"),
                               cbAccessDB);
    laAccessDBLogin = NewBuddyLabel(this, QStringLiteral("laAccessDBLogin"),
                                    QStringLiteral("&User name"), edAccessDBLogin);
    laAccessDBPassword = NewBuddyLabel(this, QStringLiteral("laAccessDBPassword"),
                                       QStringLiteral("Pa&ssword"), edAccessDBPassword);
    // The button only mirrors aTestConnect, which the base constructor has already created;
    // enabling or disabling the action is enough to change the button.
    bTestConnection = NewActionButton(aTestConnect, this, QStringLiteral("bTestConnection"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(laAccessDB, 0, 0);
    grid->addWidget(cbAccessDB, 0, 1);
    grid->addWidget(bBrowseAccessDB, 0, 2);
    grid->addWidget(laAccessDBLogin, 1, 0);
    grid->addWidget(edAccessDBLogin, 1, 1, 1, 2);
    grid->addWidget(laAccessDBPassword, 2, 0);
    grid->addWidget(edAccessDBPassword, 2, 1, 1, 2);
    grid->addWidget(bTestConnection, 3, 1, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    // Connected after all controls exist, because the handler reads them. The closing
    // UpdateTestButton call sets the state for the still untouched edits.
    connect(cbAccessDB, &TMRUEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    for (QLineEdit *edit : {edAccessDBLogin, edAccessDBPassword})
        connect(edit, &QLineEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    connect(bBrowseAccessDB, &QToolButton::clicked, this,
            &TAccessConnectFrame::cxMRUEdit1PropertiesButtonClick);
    UpdateTestButton();
}

QString TAccessConnectFrame::AccessFileFilter()
{
    // Description and mask alternate, separated by "|", with ";" between the masks of one entry.
    // TcxFilenameEdit::NameFilters turns this text into the list that QFileDialog takes.
    return QStringLiteral("Microsoft Access Databases (*.mdb,*.accdb)|*.mdb;*.accdb|"
                          "Microsoft Access Databases (*.mdb)|*.mdb|"
                          "Microsoft Access 2007 Databases (*.accdb)|*.accdb|"
                          "All Files (*.*)|*");
}

QString TAccessConnectFrame::GetDatabaseName() const { return cbAccessDB->Text(); }
void TAccessConnectFrame::SetDatabaseName(const QString &value) { cbAccessDB->SetText(value); }
QString TAccessConnectFrame::GetLogin() const { return edAccessDBLogin->text(); }
void TAccessConnectFrame::SetLogin(const QString &value) { edAccessDBLogin->setText(value); }
QString TAccessConnectFrame::GetPassword() const { return edAccessDBPassword->text(); }
void TAccessConnectFrame::SetPassword(const QString &value) { edAccessDBPassword->setText(value); }
// Narrower than the base check, which would also demand a user name because UsesSetting reports
// csLogin. Here only the file is required.
bool TAccessConnectFrame::IsComplete() const { return !GetDatabaseName().isEmpty(); }

bool TAccessConnectFrame::UsesSetting(int index) const
{
    // The base consults this before it loads, saves or passes on a setting, so host, port and
    // timeouts stay blank or 0 for Access.
    return index == csDBName || index == csLogin || index == csPassword;
}

int TAccessConnectFrame::GetConnectionKind() const { return ckAccess; }

void TAccessConnectFrame::DoChange()
{
    TBaseConnectFrame::DoChange();
    UpdateTestButton();
}

void TAccessConnectFrame::UpdateTestButton()
{
    aTestConnect->setEnabled(!GetDatabaseName().isEmpty());
}

void TAccessConnectFrame::LoadFromRegistry(const QString &key)
{
    TBaseConnectFrame::LoadFromRegistry(key);
    LoadMRUList(cbAccessDB, key + QStringLiteral("\\RecentFiles"));
}

void TAccessConnectFrame::SaveToRegistry(const QString &key)
{
    TBaseConnectFrame::SaveToRegistry(key);
    SaveMRUList(cbAccessDB, GetDatabaseName(), key + QStringLiteral("\\RecentFiles"));
}

void TAccessConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    TBaseConnectFrame::ApplyToDatabase(database);
    // The base accepts a null database, but ApplyCommonSettings dereferences it. Of the common
    // settings only the name is applied here, since the frame uses neither timeout.
    if (database)
        ApplyCommonSettings(database);
}

void TAccessConnectFrame::cxMRUEdit1PropertiesButtonClick()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(TcxFilenameEdit::NameFilters(AccessFileFilter()));
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    // Opens the dialog at the file already entered. If the user cancels, the edit keeps its text.
    if (!GetDatabaseName().isEmpty())
        dialog.selectFile(GetDatabaseName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetDatabaseName(dialog.selectedFiles().constFirst());
}
