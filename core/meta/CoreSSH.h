#pragma once

#include "core/system/CoreExceptions.h"

#include <QString>

#include <memory>

TW_DECLARE_EXCEPTION(ESSHSettingsError, Exception)

/// SSH tunnel settings of the connection kinds that can reach their server through a tunnel.
/// A source database offers them by also deriving from this interface; callers find it with
/// dynamic_cast. The private key is the path of a key file, never key text: no key material
/// is kept in the settings. The port is text, as the connection forms edit it; use
/// SSHPortNumber to turn it into a number once, where the tunnel is opened.
class ISSHCore
{
public:
    virtual ~ISSHCore() = default;

    virtual bool GetSSHEnable() const = 0;
    virtual QString GetSSHHost() const = 0;
    virtual bool GetSSHKeyAuth() const = 0;
    virtual QString GetSSHLogin() const = 0;
    virtual QString GetSSHPassword() const = 0;
    virtual QString GetSSHPort() const = 0;
    virtual QString GetSSHPrivateKey() const = 0;   ///< path of the private key file

    virtual void SetSSHEnable(bool value) = 0;
    virtual void SetSSHHost(const QString &value) = 0;
    virtual void SetSSHKeyAuth(bool value) = 0;
    virtual void SetSSHLogin(const QString &value) = 0;
    virtual void SetSSHPassword(const QString &value) = 0;
    virtual void SetSSHPort(const QString &value) = 0;
    virtual void SetSSHPrivateKey(const QString &value) = 0;
};

/// Copies all seven SSH settings from \a source to \a target.
void CopySSHSettings(const ISSHCore &source, ISSHCore &target);

/// The SSH port as a number 1..65535 (surrounding blanks allowed); an empty text means the
/// default port 22. Anything else raises ESSHSettingsError naming the text.
int SSHPortNumber(const QString &port);

/// The seven settings as plain values (a snapshot that another thread may read).
class TSSHCoreSettings : public ISSHCore
{
public:
    bool Enable = false;
    QString Host, Login, Password, Port, PrivateKey;
    bool KeyAuth = false;

    bool GetSSHEnable() const override { return Enable; }
    QString GetSSHHost() const override { return Host; }
    bool GetSSHKeyAuth() const override { return KeyAuth; }
    QString GetSSHLogin() const override { return Login; }
    QString GetSSHPassword() const override { return Password; }
    QString GetSSHPort() const override { return Port; }
    QString GetSSHPrivateKey() const override { return PrivateKey; }

    void SetSSHEnable(bool value) override { Enable = value; }
    void SetSSHHost(const QString &value) override { Host = value; }
    void SetSSHKeyAuth(bool value) override { KeyAuth = value; }
    void SetSSHLogin(const QString &value) override { Login = value; }
    void SetSSHPassword(const QString &value) override { Password = value; }
    void SetSSHPort(const QString &value) override { Port = value; }
    void SetSSHPrivateKey(const QString &value) override { PrivateKey = value; }
};

/// A local port forwarding over SSH, open for as long as the object lives: connections to
/// 127.0.0.1:LocalPort() reach the destination as the SSH server sees it. For outside
/// programs that must reach a server behind SSH (the dump utilities).
class TSSHForward
{
public:
    virtual ~TSSHForward() = default;
    virtual int LocalPort() const = 0;
};

/// Opens a forwarding to \a destHost:\a destPort with \a settings, allowing \a connectTimeout
/// seconds (0: the default) to reach the SSH server; raises with the SSH server's reason.
using TSSHForwardOpener = std::unique_ptr<TSSHForward> (*)(const ISSHCore &settings,
                                                           const QString &destHost,
                                                           int destPort, int connectTimeout);

/// Sets the opener; the tunnel registry's area registers it at program start.
void RegisterSSHForwardOpener(TSSHForwardOpener opener);
/// Opens a forwarding through the registered opener. Raises ESSHSettingsError when no opener
/// is registered in this program, and the opener's error when it fails.
std::unique_ptr<TSSHForward> OpenSSHForward(const ISSHCore &settings, const QString &destHost,
                                            int destPort, int connectTimeout);
