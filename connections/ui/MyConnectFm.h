#pragma once

// The MySQL server frame: host, port, user, password, the compressed protocol, and an
// optional SSH tunnel on its own page (the SSH frame, switched by a check box).

#include "connections/ui/BaseConnectFm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

class TMyConnectFrame : public TBaseConnectFrame, public ISSHFrameHost
{
    Q_OBJECT
public:
    explicit TMyConnectFrame(QWidget *parent = nullptr);

    TMRUEdit *GetHostList() const override { return cbHost; }
    QString GetHost() const override;
    void SetHost(const QString &value) override;
    QString GetPort() const override;
    void SetPort(const QString &value) override;
    QString GetLogin() const override;
    void SetLogin(const QString &value) override;
    QString GetPassword() const override;
    void SetPassword(const QString &value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override;
    int GetConnectionKind() const override;
    QString GetRegistryKeyName() const override { return QStringLiteral("MySQLConnection"); }
    void *QueryFrameInterface(TFrameInterface id) override;
    using TBaseConnectFrame::QueryFrameInterface;
    void LoadFromRegistry(const QString &key) override;
    void SaveToRegistry(const QString &key) override;
    void ApplyToDatabase(TCoreDatabase *database) const override;
    void ApplyToManagerDatabase(Meta::TMetaDatabase *database) const override;

    // ISSHFrameHost
    bool GetUseSSH() const override;
    void SetUseSSH(bool value) override;

    QTabWidget *pcMain;
    QWidget *tsMySQL, *tsSSH, *tsOptions;
    QLabel *laHost, *laPort, *laLogin, *laPassword;
    TMRUEdit *cbHost;
    QLineEdit *edPort, *edLogin, *edPassword;
    QCheckBox *cbUseSSHTunnel, *cbUseCompressedProtocol;
    TSSHConnectFrame *SSHConnectFrame;

protected:
    /// The grid of the MySQL page, for the database frame's additions.
    class QGridLayout *m_mySQLGrid = nullptr;

private:
    void cbUseSSHTunnelPropertiesChange();
};
