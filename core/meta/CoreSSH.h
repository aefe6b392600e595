#pragma once

#include "core/system/CoreExceptions.h"

#include <QString>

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
