#pragma once

// The SSH tunnel settings page of the frames whose servers can be reached through a tunnel:
// SSH host with its recent hosts, port, user, and a password or a private key file. Other code
// reaches it through ISSHSettingsFrame only. The SSH password is never stored.

#include "core/ui/BaseFm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TcxFilenameEdit;
class TMRUEdit;

/// Interfaces a connection frame may offer (QueryFrameInterface).
enum TFrameInterface { fiSSHSettingsFrame, fiSSHFrameHost };

/// The SSH tunnel settings of a settings page.
class ISSHSettingsFrame
{
public:
    static constexpr TFrameInterface InterfaceId = fiSSHSettingsFrame;
    virtual ~ISSHSettingsFrame() = default;

    virtual QString GetHost() const = 0;
    virtual bool GetKeyAuth() const = 0;
    virtual QString GetLogin() const = 0;
    virtual QString GetPassword() const = 0;
    virtual QString GetPort() const = 0;
    virtual QString GetPrivateKey() const = 0;
    virtual void SetHost(const QString &value) = 0;
    virtual void SetKeyAuth(bool value) = 0;
    virtual void SetLogin(const QString &value) = 0;
    virtual void SetPassword(const QString &value) = 0;
    virtual void SetPort(const QString &value) = 0;
    virtual void SetPrivateKey(const QString &value) = 0;
    /// The recent SSH hosts.
    virtual TMRUEdit *GetHostList() const = 0;
    /// Host, port and user filled, and a key file when key authentication is chosen.
    virtual bool IsComplete() const = 0;
};

class TSSHConnectFrame : public TBaseFrame, public ISSHSettingsFrame
{
    Q_OBJECT
public:
    explicit TSSHConnectFrame(QWidget *parent = nullptr);

    QString GetHost() const override;
    bool GetKeyAuth() const override;
    QString GetLogin() const override;
    QString GetPassword() const override;
    QString GetPort() const override;
    QString GetPrivateKey() const override;
    void SetHost(const QString &value) override;
    /// Chooses key-file authentication for true, password authentication for false.
    void SetKeyAuth(bool value) override;
    void SetLogin(const QString &value) override;
    void SetPassword(const QString &value) override;
    void SetPort(const QString &value) override;
    void SetPrivateKey(const QString &value) override;
    TMRUEdit *GetHostList() const override { return cbHost; }
    bool IsComplete() const override;

    QLabel *laLogin, *laPort, *laHost, *laPassword, *laPrivateKey, *laAuthType;
    QLineEdit *edLogin, *edPort, *edPassword;
    TMRUEdit *cbHost;
    TcxFilenameEdit *edPrivateKey;
    QComboBox *cbAuthType;

signals:
    /// Any setting changed.
    void changed();

private:
    void rgAuthTypePropertiesChange();
};

/// A line edit for a port number: digits only, right-aligned; it may be empty.
QLineEdit *NewPortEdit(QWidget *parent, const QString &value);
