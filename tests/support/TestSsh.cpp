#include "tests/support/TestSsh.h"

#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

QByteArray ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool MakeKey(const QString &path, const QString &passphrase)
{
    return Run(QStringLiteral("/usr/bin/ssh-keygen"),
               {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                QStringLiteral("-N"), passphrase, QStringLiteral("-C"), QStringLiteral("tw-test"),
                QStringLiteral("-f"), path})
               .ExitCode == 0;
}

bool PortAnswers(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

SshServer StartSsh()
{
    SshServer s;
    const QString sshd = QStringLiteral("/usr/sbin/sshd");
    if (!QFileInfo(sshd).isExecutable()
        || !QFileInfo(QStringLiteral("/usr/bin/ssh-keygen")).isExecutable()) {
        s.SkipReason = QStringLiteral("the SSH server is not installed (openssh-server)");
        return s;
    }
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tw-sshd-XXXXXX"));
    s.Folder = dir.path();
    const passwd *pw = getpwuid(geteuid());
    s.User = QString::fromLocal8Bit(pw ? pw->pw_name : "root");
    const QString hostKey = dir.filePath(QStringLiteral("host_ed25519"));
    s.KeyFile = dir.filePath(QStringLiteral("client_key"));
    s.StrangerKeyFile = dir.filePath(QStringLiteral("stranger_key"));
    s.LockedKeyFile = dir.filePath(QStringLiteral("locked_key"));
    const QString otherHost = dir.filePath(QStringLiteral("other_host"));
    if (!MakeKey(hostKey, QString()) || !MakeKey(s.KeyFile, QString())
        || !MakeKey(s.StrangerKeyFile, QString())
        || !MakeKey(s.LockedKeyFile, QStringLiteral("pass phrase"))
        || !MakeKey(otherHost, QString())) {
        ADD_FAILURE() << "ssh-keygen failed";
        return s;
    }
    const QList<QByteArray> other = ReadText(otherHost + QStringLiteral(".pub")).split(' ');
    s.OtherHostKeyPub = QString::fromLatin1(other.value(0) + ' ' + other.value(1));
    const QString authorized = dir.filePath(QStringLiteral("authorized_keys"));
    WriteText(authorized, ReadText(s.KeyFile + QStringLiteral(".pub"))
                              + ReadText(s.LockedKeyFile + QStringLiteral(".pub")));
    // sshd checks its privilege separation folder when it runs as root.
    if (geteuid() == 0)
        QDir().mkpath(QStringLiteral("/run/sshd"));
    s.Port = FreeLoopbackPort();
    const QString config = dir.filePath(QStringLiteral("sshd_config"));
    WriteText(config, QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\n"
                                     "PidFile %3\nAuthorizedKeysFile %4\nUsePAM no\n"
                                     "StrictModes no\nPasswordAuthentication no\n"
                                     "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                                     "PermitRootLogin prohibit-password\nAllowTcpForwarding yes\n"
                                     "LogLevel VERBOSE\n")
                          .arg(s.Port)
                          .arg(hostKey, dir.filePath(QStringLiteral("sshd.pid")), authorized)
                          .toUtf8());
    s.LogFile = dir.filePath(QStringLiteral("sshd.log"));
    const int pid = StartBackgroundServer({sshd, QStringLiteral("-D"), QStringLiteral("-e"),
                                           QStringLiteral("-f"), config},
                                          s.LogFile, dir.path());
    for (int i = 0; i < 200 && BackgroundServerAlive(pid); ++i) {
        if (PortAnswers(s.Port)) {
            s.Available = true;
            return s;
        }
        QThread::msleep(50);
    }
    ADD_FAILURE() << "sshd did not start: " << ReadText(s.LogFile).constData();
    return s;
}

} // namespace

int SshServer::AcceptedLogins() const
{
    return int(ReadText(LogFile).count("Accepted publickey"));
}

const SshServer &TestSshServer()
{
    static const SshServer server = StartSsh();
    return server;
}

} // namespace testsupport
