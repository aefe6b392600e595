/*
 * Collects the settings of a MySQL server connection on three tab pages: server and credentials,
 * SSH tunnel, and options. The constructor builds the pages with their defaults, then routes edits
 * to PropertiesChange, so the setters and the user's typing raise the same notification. Values
 * reach the registry and the database objects through overrides that call the base first and then
 * add what is special to MySQL. The SSH page holds a separate frame, which outside code obtains
 * through QueryFrameInterface. The server page's grid stays open to derived frames.
 */
#include "connections/ui/MyConnectFm.h"

#include "connections/mymeta.h"
#include "core/meta/ConnectionKinds.h"
#include "core/system/NamedTexts.h"
#include "core/system/RegistryFunx.h"
#include "core/ui/MRUEdit.h"
#include "metadata/mysql/MySQLMeta.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

TMyConnectFrame::TMyConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("MySQLConnectFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    layout->addWidget(pcMain);

    // The page is created without a parent; addTab later hands it to the tab widget, which then
    // owns it and deletes it. The same holds for the other two pages.
    tsMySQL = new QWidget;
    tsMySQL->setObjectName(QStringLiteral("tsMySQL"));
    cbHost = new TMRUEdit(tsMySQL);
    cbHost->setObjectName(QStringLiteral("cbHost"));
    cbHost->SetItems({QStringLiteral("localhost")});
    cbHost->SetText(QStringLiteral("localhost"));
    edPort = NewPortEdit(tsMySQL, QStringLiteral("3306"));
    edPort->setObjectName(QStringLiteral("edPort"));
    edLogin = new QLineEdit(QStringLiteral("root"), tsMySQL);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPassword = new QLineEdit(tsMySQL);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    laHost =
        NewBuddyLabel(tsMySQL, QStringLiteral("laHost"), QStringLiteral("Hos&t name"), cbHost);
    laPort = NewBuddyLabel(tsMySQL, QStringLiteral("laPort"), QStringLiteral("&Port"), edPort);
    laLogin = NewBuddyLabel(tsMySQL, QStringLiteral("laLogin"), QStringLiteral("&User name"),
                            edLogin);
    laPassword = NewBuddyLabel(tsMySQL, QStringLiteral("laPassword"), QStringLiteral("Pa&ssword"),
                               edPassword);
    // This page uses rows 0 to 2, and the stretch sits on row 10. Rows 3 to 9 are therefore free
    // for a derived frame, whose controls stay directly below the password instead of being pushed
    // to the bottom.
    m_mySQLGrid = new QGridLayout(tsMySQL);
    m_mySQLGrid->addWidget(laHost, 0, 0);
    m_mySQLGrid->addWidget(cbHost, 0, 1);
    m_mySQLGrid->addWidget(laPort, 0, 2);
    m_mySQLGrid->addWidget(edPort, 0, 3);
    m_mySQLGrid->addWidget(laLogin, 1, 0);
    m_mySQLGrid->addWidget(edLogin, 1, 1, 1, 3);
    m_mySQLGrid->addWidget(laPassword, 2, 0);
    m_mySQLGrid->addWidget(edPassword, 2, 1, 1, 3);
    m_mySQLGrid->setColumnStretch(1, 1);
    m_mySQLGrid->setRowStretch(10, 1);
    edPort->setMaximumWidth(80);
    pcMain->addTab(tsMySQL, GetNamedText(QStringLiteral("tsMySQL"), QStringLiteral("MySQL")));

    tsSSH = new QWidget;
    tsSSH->setObjectName(QStringLiteral("tsSSH"));
    cbUseSSHTunnel = new QCheckBox(
        GetNamedText(QStringLiteral("cbUseSSHTunnel"),
                     QStringLiteral("Connect through Secure Shell (SSH) tunnel")), tsSSH);
    cbUseSSHTunnel->setObjectName(QStringLiteral("cbUseSSHTunnel"));
    SSHConnectFrame = new TSSHConnectFrame(tsSSH);
    auto *ssh = new QVBoxLayout(tsSSH);
    ssh->addWidget(cbUseSSHTunnel);
    ssh->addWidget(SSHConnectFrame, 1);
    pcMain->addTab(tsSSH, GetNamedText(QStringLiteral("tsSSH"), QStringLiteral("SSH Tunnel")));

    tsOptions = new QWidget;
    tsOptions->setObjectName(QStringLiteral("tsOptions"));
    cbUseCompressedProtocol = new QCheckBox(
        GetNamedText(QStringLiteral("cbUseCompressedProtocol"),
                     QStringLiteral("Use compressed protocol")), tsOptions);
    cbUseCompressedProtocol->setObjectName(QStringLiteral("cbUseCompressedProtocol"));
    cbUseCompressedProtocol->setChecked(true);
    auto *options = new QVBoxLayout(tsOptions);
    options->addWidget(cbUseCompressedProtocol);
    options->addStretch(1);
    pcMain->addTab(tsOptions,
                   GetNamedText(QStringLiteral("tsOptions"), QStringLiteral("Options")));

    // The connections come after the defaults are set, so filling in "localhost", "3306" and
    // "root" does not report a change while the frame is still being built.
    connect(cbHost, &TMRUEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    for (QLineEdit *edit : {edPort, edLogin, edPassword})
        connect(edit, &QLineEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    connect(cbUseCompressedProtocol, &QCheckBox::toggled, this,
            &TBaseConnectFrame::PropertiesChange);
    connect(SSHConnectFrame, &TSSHConnectFrame::changed, this,
            &TBaseConnectFrame::PropertiesChange);
    // The SSH fields are switched before the change is reported, so listeners see the frame in its
    // new state.
    connect(cbUseSSHTunnel, &QCheckBox::toggled, this, [this] {
        cbUseSSHTunnelPropertiesChange();
        PropertiesChange();
    });
    // The check box starts unchecked and has emitted no toggled signal, so the SSH fields must be
    // disabled by hand once.
    cbUseSSHTunnelPropertiesChange();
    pcMain->setCurrentWidget(tsMySQL);
}

void TMyConnectFrame::cbUseSSHTunnelPropertiesChange()
{
    SetControlEnabled(SSHConnectFrame, cbUseSSHTunnel->isChecked());
}

// Host and port are trimmed because stray blanks have no meaning there. Login and password are
// returned exactly as typed, since a blank can be part of either.
QString TMyConnectFrame::GetHost() const { return cbHost->Text().trimmed(); }
void TMyConnectFrame::SetHost(const QString &value) { cbHost->SetText(value); }
QString TMyConnectFrame::GetPort() const { return edPort->text().trimmed(); }
void TMyConnectFrame::SetPort(const QString &value) { edPort->setText(value); }
QString TMyConnectFrame::GetLogin() const { return edLogin->text(); }
void TMyConnectFrame::SetLogin(const QString &value) { edLogin->setText(value); }
QString TMyConnectFrame::GetPassword() const { return edPassword->text(); }
void TMyConnectFrame::SetPassword(const QString &value) { edPassword->setText(value); }
bool TMyConnectFrame::GetUseSSH() const { return cbUseSSHTunnel->isChecked(); }
void TMyConnectFrame::SetUseSSH(bool value) { cbUseSSHTunnel->setChecked(value); }

bool TMyConnectFrame::IsComplete() const
{
    // A port of "0" makes the frame incomplete, but an empty port does not: with host "localhost"
    // and port "" both tests on this line and the next pass, and the base check decides.
    return TBaseConnectFrame::IsComplete() && !GetHost().isEmpty()
        && GetPort() != QLatin1String("0");
}

bool TMyConnectFrame::UsesSetting(int index) const
{
    // The base is not asked, so this list is the full answer for this class. A setting added to
    // the frame must be added here too, and a derived frame has to add its own, as the database
    // frame does with csDBName.
    return index == csHost || index == csPort || index == csLogin || index == csPassword;
}

int TMyConnectFrame::GetConnectionKind() const { return ckMySQL; }

void *TMyConnectFrame::QueryFrameInterface(TFrameInterface id)
{
    // The cast to the interface has to happen before the pointer becomes void*. With several base
    // classes the interface part can lie at another address than the frame itself, and the
    // conversion to void* loses the type needed to adjust it. The caller must cast back to exactly
    // ISSHSettingsFrame.
    if (id == fiSSHSettingsFrame)
        return static_cast<ISSHSettingsFrame *>(SSHConnectFrame);
    return TBaseConnectFrame::QueryFrameInterface(id);
}

void TMyConnectFrame::LoadFromRegistry(const QString &key)
{
    TBaseConnectFrame::LoadFromRegistry(key);
    // Once the base has loaded, "localhost" is put at the end of the host list unless it is
    // already there. A list of "db1", "db2" becomes "db1", "db2", "localhost", and loading again
    // adds no second entry.
    QStringList hosts = cbHost->Items();
    if (!hosts.contains(QStringLiteral("localhost"))) {
        hosts << QStringLiteral("localhost");
        cbHost->SetItems(hosts);
    }
    bool compressed = false;
    // The check box is touched only if the read succeeds; otherwise it keeps its present state,
    // which is checked in a new frame.
    if (ReadRegBool(key, QStringLiteral("CompressedProtocol"), compressed))
        cbUseCompressedProtocol->setChecked(compressed);
}

void TMyConnectFrame::SaveToRegistry(const QString &key)
{
    TBaseConnectFrame::SaveToRegistry(key);
    // The value name must stay the same as in LoadFromRegistry, or the stored choice is not found
    // again.
    WriteRegBool(key, QStringLiteral("CompressedProtocol"), cbUseCompressedProtocol->isChecked());
}

void TMyConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    TBaseConnectFrame::ApplyToDatabase(database);
    // The cast gives null for a null pointer and for a database of another type, so in both cases
    // the MySQL fields are skipped and only the base has acted.
    if (auto *my = qobject_cast<TMySqlDatabase *>(database)) {
        my->Host = GetHost();
        my->Port = GetPort();
        my->Compress = cbUseCompressedProtocol->isChecked();
    }
}

void TMyConnectFrame::ApplyToManagerDatabase(Meta::TMetaDatabase *database) const
{
    TBaseConnectFrame::ApplyToManagerDatabase(database);
    // Only the compression flag is added to what the base applies; a null pointer or another
    // database type fails the cast and is left alone.
    if (auto *my = dynamic_cast<Meta::TMyDatabase *>(database))
        my->Compress = cbUseCompressedProtocol->isChecked();
}
