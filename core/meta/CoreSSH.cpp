#include "core/meta/CoreSSH.h"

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
    if (!ok || value < 1 || value > 65535)
        throw ESSHSettingsError(
            QStringLiteral("The SSH port \"%1\" is not a number from 1 to 65535").arg(port));
    return value;
}
