#pragma once

// The SQL Server frame: the server with its recent servers ("(local)" always last), Windows or
// SQL Server authentication, and the connection and command time-outs. Servers are not browsed
// on the network here; "(local)" and typed names work.

#include "connections/ui/BaseConnectFm.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class TMsConnectFrame : public TBaseConnectFrame
{
    Q_OBJECT
public:
    explicit TMsConnectFrame(QWidget *parent = nullptr);

    TMRUEdit *GetHostList() const override { return cbServer; }
    QString GetHost() const override;
    void SetHost(const QString &value) override;
    QString GetLogin() const override;
    void SetLogin(const QString &value) override;
    QString GetPassword() const override;
    void SetPassword(const QString &value) override;
    /// Windows authentication.
    bool GetSpecAuth() const override;
    void SetSpecAuth(bool value) override;
    int GetCommandTimeout() const override;
    void SetCommandTimeout(int value) override;
    int GetConnectionTimeout() const override;
    void SetConnectionTimeout(int value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override;
    int GetConnectionKind() const override;
    QString GetRegistryKeyName() const override { return QStringLiteral("SQLServerConnection"); }
    void LoadFromRegistry(const QString &key) override;
    void ApplyToDatabase(TCoreDatabase *database) const override;

    QLabel *laServer, *laLogin, *laPassword, *laConnectionTimeout, *laCommandTimeout;
    TMRUEdit *cbServer;
    QRadioButton *rbWinAuth, *rbSQLAuth;
    QLineEdit *edLogin, *edPassword;
    QSpinBox *edConnectionTimeout, *edCommandTimeout;

protected:
    void changeEvent(QEvent *event) override;
    class QGridLayout *m_grid = nullptr;

private:
    void UpdateAuthControls();
};
