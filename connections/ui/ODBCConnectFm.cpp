/*
 * Lets the user choose an ODBC data source, either by name from the driver manager's list or as a
 * .dsn file, with optional credentials and a time-out. The checked radio button is the mode that
 * most of the code depends on: it decides which field supplies and receives the database name,
 * which connection kind is reported and which controls are enabled. For that reason the mode has
 * to be set before the name. The name list is read at construction, on each opening of the
 * drop-down and after a data source is created, and its first entry is a placeholder that counts
 * as no choice.
 */
#include "connections/ui/ODBCConnectFm.h"

#include "connections/ODBCDataSources.h"
#include "connections/ODBCDatabase.h"
#include "core/meta/ConnectionKinds.h"
#include "core/system/NamedTexts.h"
#include "core/system/RegistryFunx.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/MsgDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TODBCConnectFrame::TODBCConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("ODBCConnectFrame"));
    auto *layout = new QVBoxLayout(this);

    gbDSN = new QGroupBox(GetNamedText(QStringLiteral("gbDSN"),
                                       QStringLiteral(" ODBC Data Source Name (DSN) ")), this);
    // Both radio buttons have gbDSN as parent, which makes Qt treat them as an exclusive pair:
    // checking one unchecks the other. Giving one a different parent would break the mode switch.
    rbUserDSN = new QRadioButton(GetNamedText(QStringLiteral("rbUserDSN"),
                                              QStringLiteral("System/User DSN")), gbDSN);
    rbUserDSN->setObjectName(QStringLiteral("rbUserDSN"));
    rbUserDSN->setChecked(true);
    cbUserODBCDSN = new TMRUEdit(gbDSN, false);
    cbUserODBCDSN->setObjectName(QStringLiteral("cbUserODBCDSN"));
    rbFileDSN = new QRadioButton(GetNamedText(QStringLiteral("rbFileDSN"),
                                              QStringLiteral("File DSN")), gbDSN);
    rbFileDSN->setObjectName(QStringLiteral("rbFileDSN"));
    cbFileODBCDSN = new TMRUEdit(gbDSN);
    cbFileODBCDSN->setObjectName(QStringLiteral("cbFileODBCDSN"));
    buBrowseFileODBCDSN = new QPushButton(GetNamedText(QStringLiteral("buBrowseFileODBCDSN"),
                                                       QStringLiteral("Browse")), gbDSN);
    buBrowseFileODBCDSN->setObjectName(QStringLiteral("buBrowseFileODBCDSN"));
    auto *dsn = new QGridLayout(gbDSN);
    dsn->addWidget(rbUserDSN, 0, 0);
    dsn->addWidget(cbUserODBCDSN, 0, 1, 1, 2);
    dsn->addWidget(rbFileDSN, 1, 0);
    dsn->addWidget(cbFileODBCDSN, 1, 1);
    dsn->addWidget(buBrowseFileODBCDSN, 1, 2);
    dsn->setColumnStretch(1, 1);
    layout->addWidget(gbDSN);

    buCreateNewODBCDataSource = new QPushButton(
        GetNamedText(QStringLiteral("buCreateNewODBCDataSource"),
                     QStringLiteral("Create New ODBC Data Source")), this);
    buCreateNewODBCDataSource->setObjectName(QStringLiteral("buCreateNewODBCDataSource"));
    // No data-source administrator exists on this system.
    bStartODBCManager = new QPushButton(
        GetNamedText(QStringLiteral("bStartODBCManager"),
                     QStringLiteral("Start ODBC Data Source Administrator")), this);
    bStartODBCManager->setObjectName(QStringLiteral("bStartODBCManager"));
    bStartODBCManager->hide();
    bODBCTestConnection = NewActionButton(aTestConnect, this,
                                          QStringLiteral("bODBCTestConnection"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(buCreateNewODBCDataSource);
    buttons->addStretch(1);
    buttons->addWidget(bODBCTestConnection);
    layout->addLayout(buttons);

    gbAuthentication = new QGroupBox(
        GetNamedText(QStringLiteral("gbAuthentication"), QStringLiteral(" Authentication ")),
        this);
    cbUseSpecificAuth = new QCheckBox(
        GetNamedText(QStringLiteral("cbUseSpecificAuth"),
                     QStringLiteral("Use a specific user name and password")), gbAuthentication);
    cbUseSpecificAuth->setObjectName(QStringLiteral("cbUseSpecificAuth"));
    edUserName = new QLineEdit(gbAuthentication);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edPassword = new QLineEdit(gbAuthentication);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    laUserName = NewBuddyLabel(gbAuthentication, QStringLiteral("laUserName"),
                               QStringLiteral("User name"), edUserName);
    laPassword = NewBuddyLabel(gbAuthentication, QStringLiteral("laPassword"),
                               QStringLiteral("Password"), edPassword);
    auto *auth = new QGridLayout(gbAuthentication);
    auth->addWidget(cbUseSpecificAuth, 0, 0, 1, 2);
    auth->addWidget(laUserName, 1, 0);
    auth->addWidget(edUserName, 1, 1);
    auth->addWidget(laPassword, 2, 0);
    auth->addWidget(edPassword, 2, 1);
    layout->addWidget(gbAuthentication);

    gbOptions = new QGroupBox(GetNamedText(QStringLiteral("gbOptions"),
                                           QStringLiteral(" Connection Options ")), this);
    seODBCConnectionTimeout = new QSpinBox(gbOptions);
    seODBCConnectionTimeout->setObjectName(QStringLiteral("seODBCConnectionTimeout"));
    // The spin box limits what SetConnectionTimeout stores: a value of 900 becomes 600, and a
    // negative one becomes 0.
    seODBCConnectionTimeout->setRange(0, 600);
    seODBCConnectionTimeout->setValue(30);
    laODBCConnectionTimeout = NewBuddyLabel(gbOptions, QStringLiteral("laODBCConnectionTimeout"),
                                            QStringLiteral("Connection timeout (sec.)"),
                                            seODBCConnectionTimeout);
    auto *options = new QHBoxLayout(gbOptions);
    options->addWidget(laODBCConnectionTimeout);
    options->addWidget(seODBCConnectionTimeout);
    options->addStretch(1);
    layout->addWidget(gbOptions);
    layout->addStretch(1);

    // One button of the pair is enough: a switch in either direction toggles rbUserDSN, so the
    // handler runs once per switch and not twice.
    connect(rbUserDSN, &QRadioButton::toggled, this, &TODBCConnectFrame::rbUserDSNClick);
    connect(cbUseSpecificAuth, &QCheckBox::toggled, this,
            &TODBCConnectFrame::cbUseSpecificAuthPropertiesChange);
    connect(buBrowseFileODBCDSN, &QPushButton::clicked, this,
            &TODBCConnectFrame::buBrowseFileODBCDSNClick);
    connect(buCreateNewODBCDataSource, &QPushButton::clicked, this,
            &TODBCConnectFrame::buCreateNewODBCDataSourceClick);
    // The list is read again at each opening, so data sources added meanwhile appear. Here the
    // user asked for the list, so a failure is shown. It is caught inside the slot because Qt does
    // not support exceptions that leave a slot through the signal that called it.
    connect(cbUserODBCDSN, &TMRUEdit::initPopup, this, [this] {
        try {
            FillDSNList(true);
        } catch (const Exception &e) {
            ShowError(e.Message());
        }
    });
    for (TMRUEdit *edit : {cbUserODBCDSN, cbFileODBCDSN})
        connect(edit, &TMRUEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    for (QLineEdit *edit : {edUserName, edPassword})
        connect(edit, &QLineEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    connect(seODBCConnectionTimeout, &QSpinBox::valueChanged, this,
            &TBaseConnectFrame::PropertiesChange);

    // No signal has fired for the initial states, so the handlers are called directly to enable
    // the matching controls. The first fill ignores driver manager errors, so that the frame can
    // still be built and used with a .dsn file.
    rbUserDSNClick();
    cbUseSpecificAuthPropertiesChange();
    FillDSNList(false);
}

void TODBCConnectFrame::FillDSNList(bool reraise)
{
    // The selection is remembered before SetItems replaces the list, because it is searched for
    // again afterwards.
    const QString current = cbUserODBCDSN->Text();
    try {
        QStringList names;
        // If this call throws, neither the placeholder nor the list has been touched yet, so the
        // former entries and selection remain.
        GetOdbcDataSourceNames(names);
        m_selectDatabaseText = GetNamedText(QStringLiteral("sSelectDatabase"),
                                            QStringLiteral("(Select the database)"));
        names.prepend(m_selectDatabaseText);
        cbUserODBCDSN->SetItems(names);
        // With sources A and B the list is placeholder, A, B. A former choice of B is found at
        // index 2 and selected again; if B has since been removed, the search gives -1 and the
        // placeholder at index 0 is selected.
        const int index = cbUserODBCDSN->findText(current);
        cbUserODBCDSN->setCurrentIndex(index >= 0 ? index : 0);
    } catch (const Exception &) {
        if (reraise)
            throw;
    }
}

QString TODBCConnectFrame::FileDSNFolder() { return GetOdbcFileDataSourcesFolder(); }

bool TODBCConnectFrame::GetUseFileDSN() const { return rbFileDSN->isChecked(); }

// Checks the button of the wanted mode and leaves it to the exclusive pair to clear the other.
// Calling setChecked(false) on one button would not select its partner.
void TODBCConnectFrame::SetUseFileDSN(bool value)
{
    (value ? rbFileDSN : rbUserDSN)->setChecked(true);
}

QString TODBCConnectFrame::GetDatabaseName() const
{
    if (GetUseFileDSN())
        return cbFileODBCDSN->Text().trimmed();
    const QString name = cbUserODBCDSN->Text().trimmed();
    // The placeholder is turned into an empty name, so IsComplete is false until a real source is
    // chosen and the caption is not passed on as a data source name.
    return name == m_selectDatabaseText ? QString() : name;
}

// The value goes to the field of the current mode only. Callers must select the mode first with
// SetUseFileDSN or SelectConnectionKind; a path set in list mode would end up in the data source
// list.
void TODBCConnectFrame::SetDatabaseName(const QString &value)
{
    (GetUseFileDSN() ? cbFileODBCDSN : cbUserODBCDSN)->SetText(value);
}

QString TODBCConnectFrame::GetLogin() const { return edUserName->text(); }
void TODBCConnectFrame::SetLogin(const QString &value) { edUserName->setText(value); }
QString TODBCConnectFrame::GetPassword() const { return edPassword->text(); }
void TODBCConnectFrame::SetPassword(const QString &value) { edPassword->setText(value); }
bool TODBCConnectFrame::GetSpecAuth() const { return cbUseSpecificAuth->isChecked(); }
void TODBCConnectFrame::SetSpecAuth(bool value) { cbUseSpecificAuth->setChecked(value); }
int TODBCConnectFrame::GetConnectionTimeout() const { return seODBCConnectionTimeout->value(); }
void TODBCConnectFrame::SetConnectionTimeout(int value)
{
    seODBCConnectionTimeout->setValue(value);
}

bool TODBCConnectFrame::IsComplete() const { return !GetDatabaseName().isEmpty(); }

bool TODBCConnectFrame::UsesSetting(int index) const
{
    // The base is not consulted, so a setting that is missing here is reported as unused.
    return index == csDBName || index == csLogin || index == csPassword
        || index == csConnectionTimeout || index == csSpecAuth;
}

int TODBCConnectFrame::GetConnectionKind() const
{
    return GetUseFileDSN() ? ckODBCFileDSN : ckODBC;
}

void TODBCConnectFrame::SelectConnectionKind(int kind)
{
    // Each kind other than ckODBCFileDSN, not only ckODBC, selects the data source list.
    SetUseFileDSN(kind == ckODBCFileDSN);
}

void TODBCConnectFrame::LoadFromRegistry(const QString &key)
{
    // The mode first, so that the stored name goes to the list of the mode it was saved in
    // (loaded in the mode the frame happened to be in, a .dsn path was lost).
    bool fileDSN = false;
    if (ReadRegBool(key, QStringLiteral("FileDSN"), fileDSN))
        SetUseFileDSN(fileDSN);
    TBaseConnectFrame::LoadFromRegistry(key);
    // The path list has its own subkey below the frame's key, the same one that SaveToRegistry
    // writes.
    LoadMRUList(cbFileODBCDSN, key + QStringLiteral("\\FileDSNList"));
}

void TODBCConnectFrame::SaveToRegistry(const QString &key)
{
    TBaseConnectFrame::SaveToRegistry(key);
    // The current name is added to the path list only in file mode. In the other mode it is a data
    // source name, which would be a wrong entry among the .dsn paths, so the stored list is left
    // as it is.
    if (GetUseFileDSN())
        SaveMRUList(cbFileODBCDSN, GetDatabaseName(), key + QStringLiteral("\\FileDSNList"));
    // The mode is stored in both cases, because LoadFromRegistry needs it before it can place the
    // name.
    WriteRegBool(key, QStringLiteral("FileDSN"), GetUseFileDSN());
}

void TODBCConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    // The base has to run first: it writes the frame's login and password to the database. The two
    // fields keep their text while disabled, so clearing the credentials before this call would
    // let that text return.
    TBaseConnectFrame::ApplyToDatabase(database);
    if (!database)
        return;
    // Without specific credentials the data source's own are used.
    if (!GetSpecAuth()) {
        database->Login.clear();
        database->Password.clear();
    }
    ApplyCommonSettings(database);
    // The same name property holds a source name or a file path, and this flag tells the ODBC
    // database which of the two it is.
    if (auto *odbc = qobject_cast<TODBCDatabase *>(database))
        odbc->FileDSN = GetUseFileDSN();
}

void TODBCConnectFrame::rbUserDSNClick()
{
    // The browse button follows the path field, because its result goes there. The field of the
    // inactive mode keeps its text, so switching back shows the earlier choice.
    const bool user = rbUserDSN->isChecked();
    cbUserODBCDSN->setEnabled(user);
    cbFileODBCDSN->setEnabled(!user);
    buBrowseFileODBCDSN->setEnabled(!user);
    DoChange();
}

void TODBCConnectFrame::cbUseSpecificAuthPropertiesChange()
{
    DoChange();
    const bool on = cbUseSpecificAuth->isChecked();
    // The casts are needed because a braced list of QLabel and QLineEdit pointers has no common
    // type for the loop to deduce. The fields are only disabled, not emptied, so unchecking the
    // box and checking it again brings back the typed credentials.
    for (QWidget *w : {static_cast<QWidget *>(laUserName), static_cast<QWidget *>(edUserName),
                       static_cast<QWidget *>(laPassword), static_cast<QWidget *>(edPassword)})
        w->setEnabled(on);
}

void TODBCConnectFrame::buBrowseFileODBCDSNClick()
{
    QString folder;
    const QString text = cbFileODBCDSN->Text();
    // The dialog starts at the current path if there is one, otherwise in the driver manager's
    // folder if that exists. If neither applies, the empty string makes Qt start in the working
    // directory.
    if (text.isEmpty() && QDir(FileDSNFolder()).exists())
        folder = FileDSNFolder();
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), text.isEmpty() ? folder : text,
        GetNamedText(QStringLiteral("sFileDSNFilter"),
                     QStringLiteral("ODBC File Data Sources (*.dsn);;All Files (*)")));
    // A cancelled dialog returns an empty string, and the old path is then kept.
    if (!file.isEmpty())
        cbFileODBCDSN->SetText(file);
}

void TODBCConnectFrame::buCreateNewODBCDataSourceClick()
{
    try {
        // The list is refreshed only if the creation did not throw. An error from the refresh is
        // swallowed by FillDSNList(false), so the message below can only come from the creation
        // itself.
        CreateOdbcDataSource(window(), QString());
        FillDSNList(false);
    } catch (const Exception &e) {
        ShowInfo(e.Message());
    }
}
