#pragma once

// The process-wide registry of SSH tunnels (local port forwarding over libssh).
//
// A database server behind SSH is reached through a port on 127.0.0.1 that forwards every
// connection made to it over one SSH session to the destination host and port, as seen from
// the SSH server. Several database objects of one process may need the same forwarding at the
// same time (each export worker has its own connection), so the registry opens a tunnel on
// first demand, shares it with every user that asks for the same SSH host, port, login,
// credentials and destination, counts its users and closes it when the last one lets go.
//
// Each tunnel has one thread of its own that owns the SSH session and its channels (libssh
// sessions are not shared between threads). The listener takes a port the kernel chooses.
//
// Host keys: an OpenSSH known-hosts file in the per-user config folder (SSHKnownHostsFile),
// one entry per host and port. A server met for the first time is trusted and its key stored;
// a key that differs from the stored one is refused, naming the host, the file and the
// offered key's fingerprint.
//
// Threads: every operation is safe from any thread (one lock; a tunnel's SSH connect runs
// under it, bounded by the connect time-out). Failures raise ESSHTunnelError with a message
// that names the SSH host and port and says what failed; passwords are never in messages.
//
// Other programs' use: a dump utility run through a tunnel opens one with TSSHTunnel (the
// settings of the connection and the database server's host and port) and points the utility
// at 127.0.0.1 and LocalPort() over TCP.

#include "core/system/CoreExceptions.h"

#include <QString>

namespace Meta {

TW_DECLARE_EXCEPTION(ESSHTunnelError, Exception)

/// SSH settings of an object that reaches its server through a tunnel; the registry reads
/// them and writes the tunnel's local port back.
class ISSHTunnelSettings
{
public:
    virtual ~ISSHTunnelSettings() = default;

    virtual QString GetSSHLogin() const = 0;
    virtual void SetSSHLogin(const QString &value) = 0;
    virtual QString GetSSHPassword() const = 0;
    virtual void SetSSHPassword(const QString &value) = 0;
    virtual QString GetSSHHost() const = 0;
    virtual void SetSSHHost(const QString &value) = 0;
    virtual int GetSSHPort() const = 0;
    virtual void SetSSHPort(int value) = 0;
    virtual QString GetSSHKeyFile() const = 0;
    virtual void SetSSHKeyFile(const QString &value) = 0;
    virtual QString GetSSHKeyPassphrase() const = 0;
    virtual void SetSSHKeyPassphrase(const QString &value) = 0;
    virtual int GetTunnelLocalPort() const = 0;
    virtual void SetTunnelLocalPort(int value) = 0;
    virtual bool GetUseSSH() const = 0;
    virtual void SetUseSSH(bool value) = 0;
    virtual bool GetSSHUseKeyFile() const = 0;
    virtual void SetSSHUseKeyFile(bool value) = 0;
    /// Seconds allowed for reaching and logging in to the SSH server; 0 means 30.
    virtual int GetSSHConnectTimeout() const { return 0; }
};

/// The settings as plain values (for callers that are no database object).
class TSSHTunnelSettings : public ISSHTunnelSettings
{
public:
    QString Login, Password, Host, KeyFile, KeyPassphrase;
    int Port = 22;
    int LocalPort = 0;
    bool UseSSH = true;
    bool UseKeyFile = false;
    int ConnectTimeout = 0;

    QString GetSSHLogin() const override { return Login; }
    void SetSSHLogin(const QString &value) override { Login = value; }
    QString GetSSHPassword() const override { return Password; }
    void SetSSHPassword(const QString &value) override { Password = value; }
    QString GetSSHHost() const override { return Host; }
    void SetSSHHost(const QString &value) override { Host = value; }
    int GetSSHPort() const override { return Port; }
    void SetSSHPort(int value) override { Port = value; }
    QString GetSSHKeyFile() const override { return KeyFile; }
    void SetSSHKeyFile(const QString &value) override { KeyFile = value; }
    QString GetSSHKeyPassphrase() const override { return KeyPassphrase; }
    void SetSSHKeyPassphrase(const QString &value) override { KeyPassphrase = value; }
    int GetTunnelLocalPort() const override { return LocalPort; }
    void SetTunnelLocalPort(int value) override { LocalPort = value; }
    bool GetUseSSH() const override { return UseSSH; }
    void SetUseSSH(bool value) override { UseSSH = value; }
    bool GetSSHUseKeyFile() const override { return UseKeyFile; }
    void SetSSHUseKeyFile(bool value) override { UseKeyFile = value; }
    int GetSSHConnectTimeout() const override { return ConnectTimeout; }
};

/// Makes sure a tunnel to \a destHost:\a destPort (as the SSH server sees them) exists for
/// these settings and counts one more user of it; writes its local port into the settings.
/// A settings object that holds a local port already lets go of it first. Raises
/// ESSHTunnelError (nothing is registered then).
void AcquireTunnel(ISSHTunnelSettings &settings, const QString &destHost, const QString &destPort);
/// One user lets go of the tunnel on \a localPort; the last one closes it (the port is free
/// when this returns). A port no tunnel uses changes nothing.
void ReleaseTunnel(int localPort);
/// The key file needs nothing further: always 0 (no pass phrase is ever asked for).
int GetKeyState(const ISSHTunnelSettings &settings);
/// Number of open tunnels (for tests and diagnostics).
int OpenTunnelCount();
/// The known-hosts file: <per-user config folder>/Orrivane/SSH/known_hosts.
QString SSHKnownHostsFile();

/// A tunnel held for the lifetime of the object.
class TSSHTunnel
{
public:
    TSSHTunnel(const ISSHTunnelSettings &settings, const QString &destHost, int destPort);
    ~TSSHTunnel();
    TSSHTunnel(const TSSHTunnel &) = delete;
    TSSHTunnel &operator=(const TSSHTunnel &) = delete;

    /// The port on 127.0.0.1 that forwards to the destination.
    int LocalPort() const { return m_localPort; }

private:
    int m_localPort = 0;
};

} // namespace Meta
