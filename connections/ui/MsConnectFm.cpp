/*
 * Builds the SQL Server settings panel and answers the base frame's questions from it. The widgets
 * are the only store: getters read them and setters write them, with no second copy to keep in
 * step. Edits reach the base through PropertiesChange, while a switch of authentication first
 * updates the credential fields and then calls DoChange. The credentials are usable only with SQL
 * Server authentication on an enabled frame, and UpdateAuthControls restores that rule after each
 * event that can break it.
 */
#include "connections/ui/MsConnectFm.h"

#include "core/meta/ConnectionKinds.h"
#include "core/meta/CoreMeta.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MRUEdit.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {
// Shared by the initial text and LoadFromRegistry, whose removal of the entry needs the exact same
// spelling.
const char LocalServer[] = "(local)";
}

TMsConnectFrame::TMsConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("SQLServerConnectFrame"));
    cbServer = new TMRUEdit(this);
    cbServer->setObjectName(QStringLiteral("cbServer"));
    cbServer->SetItems({QStringLiteral("localhost")});
    cbServer->SetText(QLatin1String(LocalServer));
    rbWinAuth = new QRadioButton(
        GetNamedText(QStringLiteral("rbWinAuth"), QStringLiteral("Use &Windows authentication")),
        this);
    rbWinAuth->setObjectName(QStringLiteral("rbWinAuth"));
    // The two radio buttons exclude each other because they have the same parent; moving one to
    // another container would break that.
    rbWinAuth->setChecked(true);
    rbSQLAuth = new QRadioButton(GetNamedText(QStringLiteral("rbSQLAuth"),
                                              QStringLiteral("Use S&QL Server authentication")),
                                 this);
    rbSQLAuth->setObjectName(QStringLiteral("rbSQLAuth"));
    edLogin = new QLineEdit(this);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edConnectionTimeout = new QSpinBox(this);
    edConnectionTimeout->setObjectName(QStringLiteral("edConnectionTimeout"));
    // The spin box clamps what the setters pass in: 9000 becomes 6000 and -1 becomes 0.
    edConnectionTimeout->setRange(0, 6000);
    edConnectionTimeout->setValue(60);
    edCommandTimeout = new QSpinBox(this);
    edCommandTimeout->setObjectName(QStringLiteral("edCommandTimeout"));
    edCommandTimeout->setRange(0, 6000);
    edCommandTimeout->setValue(0);
    laServer = NewBuddyLabel(this, QStringLiteral("laServer"), QStringLiteral("Server"), cbServer);
    laLogin =
        NewBuddyLabel(this, QStringLiteral("laLogin"), QStringLiteral("&User name"), edLogin);
    laPassword = NewBuddyLabel(this, QStringLiteral("laPassword"), QStringLiteral("Pa&ssword"),
                               edPassword);
    laConnectionTimeout = NewBuddyLabel(this, QStringLiteral("laConnectionTimeout"),
                                        QStringLiteral("Connection timeout (sec.)"),
                                        edConnectionTimeout);
    laCommandTimeout = NewBuddyLabel(this, QStringLiteral("laCommandTimeout"),
                                     QStringLiteral("Command timeout (sec.)"), edCommandTimeout);
    m_grid = new QGridLayout(this);
    m_grid->addWidget(laServer, 0, 0);
    m_grid->addWidget(cbServer, 0, 1, 1, 3);
    m_grid->addWidget(rbWinAuth, 1, 0, 1, 4);
    m_grid->addWidget(rbSQLAuth, 2, 0, 1, 4);
    m_grid->addWidget(laLogin, 3, 0);
    m_grid->addWidget(edLogin, 3, 1, 1, 3);
    m_grid->addWidget(laPassword, 4, 0);
    m_grid->addWidget(edPassword, 4, 1, 1, 3);
    m_grid->addWidget(laConnectionTimeout, 5, 0);
    m_grid->addWidget(edConnectionTimeout, 5, 1);
    m_grid->addWidget(laCommandTimeout, 5, 2);
    m_grid->addWidget(edCommandTimeout, 5, 3);
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnStretch(3, 1);
    // Rows 0 to 5 are filled; the empty row 10 takes the spare height and keeps them at the top.
    // Rows 6 to 9 stay free for a derived class, which can reach m_grid.
    m_grid->setRowStretch(10, 1);

    // Connected only after the defaults are set, so building the frame reports no change.
    connect(cbServer, &TMRUEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    for (QLineEdit *edit : {edLogin, edPassword})
        connect(edit, &QLineEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    for (QSpinBox *spin : {edConnectionTimeout, edCommandTimeout})
        connect(spin, &QSpinBox::valueChanged, this, &TBaseConnectFrame::PropertiesChange);
    // One button is enough to watch: a switch in either direction toggles rbWinAuth, and watching
    // both would report each switch twice.
    connect(rbWinAuth, &QRadioButton::toggled, this, [this] {
        UpdateAuthControls();
        DoChange();
    });
    // The default choice was checked before the handler was connected, so the credentials must be
    // disabled here.
    UpdateAuthControls();
}

// On a disabled frame this disables the credentials explicitly, whichever button is checked. After
// SetSpecAuth(false) on such a frame they stay off until changeEvent calls this again on enabling,
// when both conditions hold.
void TMsConnectFrame::UpdateAuthControls()
{
    const bool sql = rbSQLAuth->isChecked() && isEnabled();
    for (QWidget *w : {static_cast<QWidget *>(laLogin), static_cast<QWidget *>(edLogin),
                       static_cast<QWidget *>(laPassword), static_cast<QWidget *>(edPassword)})
        w->setEnabled(sql);
    update();
}

void TMsConnectFrame::changeEvent(QEvent *event)
{
    // Disabling needs no step of its own, since Qt disables the children along with the frame.
    TBaseConnectFrame::changeEvent(event);
    // Enabling the frame again must not enable the credentials under Windows authentication.
    if (event->type() == QEvent::EnabledChange && isEnabled())
        UpdateAuthControls();
}

// Trimmed on reading only, so a host of blanks counts as empty in IsComplete. Login and password
// are returned exactly as typed.
QString TMsConnectFrame::GetHost() const { return cbServer->Text().trimmed(); }
void TMsConnectFrame::SetHost(const QString &value) { cbServer->SetText(value); }
QString TMsConnectFrame::GetLogin() const { return edLogin->text(); }
void TMsConnectFrame::SetLogin(const QString &value) { edLogin->setText(value); }
QString TMsConnectFrame::GetPassword() const { return edPassword->text(); }
void TMsConnectFrame::SetPassword(const QString &value) { edPassword->setText(value); }
bool TMsConnectFrame::GetSpecAuth() const { return rbWinAuth->isChecked(); }

// Checks the wanted button instead of unchecking the other, because Qt does not let the checked
// button of an exclusive pair be unchecked directly. The toggled handler runs only on a real
// switch; the explicit update covers the rest.
void TMsConnectFrame::SetSpecAuth(bool value)
{
    (value ? rbWinAuth : rbSQLAuth)->setChecked(true);
    UpdateAuthControls();
}

int TMsConnectFrame::GetCommandTimeout() const { return edCommandTimeout->value(); }
void TMsConnectFrame::SetCommandTimeout(int value) { edCommandTimeout->setValue(value); }
int TMsConnectFrame::GetConnectionTimeout() const { return edConnectionTimeout->value(); }
void TMsConnectFrame::SetConnectionTimeout(int value) { edConnectionTimeout->setValue(value); }

// "(local)" with Windows authentication is enough; with SQL Server authentication a login is
// needed too. An empty password is accepted.
bool TMsConnectFrame::IsComplete() const
{
    return !GetHost().isEmpty() && (GetSpecAuth() || !GetLogin().isEmpty());
}

// Port, database name and connect-as are left out, and this class leaves their base getters as
// they are.
bool TMsConnectFrame::UsesSetting(int index) const
{
    return index == csHost || index == csLogin || index == csPassword
        || index == csCommandTimeout || index == csConnectionTimeout || index == csSpecAuth;
}

int TMsConnectFrame::GetConnectionKind() const { return ckSQLServer; }

void TMsConnectFrame::LoadFromRegistry(const QString &key)
{
    TBaseConnectFrame::LoadFromRegistry(key);
    // Taken after the base has loaded. Removing the entry before appending it avoids a duplicate:
    // "(local)", "srv1", "srv2" becomes "srv1", "srv2", "(local)".
    QStringList servers = cbServer->Items();
    servers.removeAll(QLatin1String(LocalServer));
    servers << QLatin1String(LocalServer);
    cbServer->SetItems(servers);
}

void TMsConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    TBaseConnectFrame::ApplyToDatabase(database);
    if (database)
        ApplyCommonSettings(database);
}
