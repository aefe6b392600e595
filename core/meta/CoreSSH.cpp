/*
 * Copies SSH settings, reads the port text and opens tunnels through a function registered at run
 * time. OpenSSHForward needs RegisterSSHForwardOpener to have run first, since the two share one
 * pointer.
 */
#include "core/meta/CoreSSH.h"

#include <atomic>

namespace {

std::atomic<TSSHForwardOpener> &ForwardOpener()
{
    // A function-local static is set up on first use, so registering during static initialization
    // of another source file works; the atomic lets threads read it while it is set.
    static std::atomic<TSSHForwardOpener> opener{nullptr};
    return opener;
}

} // namespace

void CopySSHSettings(const ISSHCore &source, ISSHCore &target)
{
    target.SetSSHEnable(source.GetSSHEnable());
    target.SetSSHHost(source.GetSSHHost());
    target.SetSSHKeyAuth(source.GetSSHKeyAuth());
    target.SetSSHLogin(source.GetSSHLogin());
    target.SetSSHPassword(source.GetSSHPassword());
    target.SetSSHPort(source.GetSSHPort());
    target.SetSSHPrivateKey(source.GetSSHPrivateKey());
}

int SSHPortNumber(const QString &port)
{
    const QString text = port.trimmed();
    if (text.isEmpty())
        return 22;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // " 2222 " gives 2222, while "0", "70000" and "22a" throw; the message quotes the text
    // untrimmed.
    if (!ok || value < 1 || value > 65535)
        throw ESSHSettingsError(
            QStringLiteral("The SSH port \"%1\" is not a number from 1 to 65535").arg(port));
    return value;
}

void RegisterSSHForwardOpener(TSSHForwardOpener opener)
{
    ForwardOpener() = opener;
}

std::unique_ptr<TSSHForward> OpenSSHForward(const ISSHCore &settings, const QString &destHost,
                                            int destPort, int connectTimeout)
{
    const TSSHForwardOpener opener = ForwardOpener();
    if (!opener)
        throw ESSHSettingsError(QStringLiteral("SSH tunnels are not available in this program."));
    return opener(settings, destHost, destPort, connectTimeout);
}
