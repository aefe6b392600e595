/*
 * Builds a throwaway sshd for the tunnel tests and hands its details out as one shared record. The
 * first request creates keys, account files and a config in a temporary folder, starts sshd
 * through the background-server helper, which also stops it at exit, and polls the port. Missing
 * programs give a skip reason; later failures raise a test failure. In both cases Available stays
 * false, since it is set only once a connection succeeds.
 */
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

// A file that cannot be opened reads as empty, so callers cannot tell the two apart.
QByteArray ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The passphrase is always passed, even when empty, because ssh-keygen would otherwise prompt for
// it. The public half lands beside the key as path + ".pub".
bool MakeKey(const QString &path, const QString &passphrase)
{
    return Run(QStringLiteral("/usr/bin/ssh-keygen"),
               {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                QStringLiteral("-N"), passphrase, QStringLiteral("-C"), QStringLiteral("tw-test"),
                QStringLiteral("-f"), path})
               .ExitCode == 0;
}

// Only a TCP connect, closed at once without any SSH exchange.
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

/// Copies of /etc/passwd and /etc/shadow in \a dir that also hold \a users, each with
/// \a password, a home folder in \a dir and a free user id; false when they cannot be made.
bool WriteAccountFiles(const QDir &dir, const QStringList &users, const QString &password)
{
    const ProcessResult hash =
        Run(QStringLiteral("/usr/bin/openssl"),
            {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-salt"),
             QStringLiteral("twsshtest"), password});
    if (hash.ExitCode != 0)
        return false;
    // /etc/shadow is normally closed to ordinary users; the empty read then makes the whole
    // function return false.
    QByteArray passwd = ReadText(QStringLiteral("/etc/passwd"));
    QByteArray shadow = ReadText(QStringLiteral("/etc/shadow"));
    if (passwd.isEmpty() || shadow.isEmpty())
        return false;
    // Without a final newline the first added account would be glued to the last existing line.
    if (!passwd.endsWith('\n'))
        passwd += '\n';
    if (!shadow.endsWith('\n'))
        shadow += '\n';
    uid_t uid = 64100;
    for (const QString &user : users) {
        // getpwuid sees only the machine's accounts, not those added here, hence the extra ++uid
        // below. If 64100 is taken, the two users get 64101 and 64102.
        while (getpwuid(uid))
            ++uid;
        const QString home = dir.filePath(user);
        QDir().mkpath(home);
        passwd += QStringLiteral("%1:x:%2:%2::%3:/bin/sh\n").arg(user).arg(uid).arg(home)
                      .toUtf8();
        // trimmed() removes the newline openssl prints, which would break the entry in two.
        shadow += user.toUtf8() + ':' + hash.Out.trimmed() + ":19000:0:99999:7:::\n";
        ++uid;
    }
    return WriteText(dir.filePath(QStringLiteral("passwd")), passwd)
           && WriteText(dir.filePath(QStringLiteral("shadow")), shadow);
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
    // Static, because sshd and the tests use these files long after this function returns.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tw-sshd-XXXXXX"));
    s.Folder = dir.path();
    const passwd *pw = getpwuid(geteuid());
    // The name is copied at once: later getpwuid calls may overwrite the record pw points to.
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
    // Keeps type and base64 of "ssh-ed25519 AAAA... tw-test" and drops the key comment.
    s.OtherHostKeyPub = QString::fromLatin1(other.value(0) + ' ' + other.value(1));
    const QString authorized = dir.filePath(QStringLiteral("authorized_keys"));
    // The stranger key is left out, so the server refuses it.
    WriteText(authorized, ReadText(s.KeyFile + QStringLiteral(".pub"))
                              + ReadText(s.LockedKeyFile + QStringLiteral(".pub")));
    // sshd checks its privilege separation folder when it runs as root.
    if (geteuid() == 0)
        QDir().mkpath(QStringLiteral("/run/sshd"));
    s.PasswordUser = QStringLiteral("twsshpass");
    s.RefusedUser = QStringLiteral("twsshnopass");
    s.Password = QStringLiteral("Tunnel p\u00e4ss 7");
    const QDir accounts(dir.path());
    if (!WriteAccountFiles(accounts, {s.PasswordUser, s.RefusedUser}, s.Password)) {
        ADD_FAILURE() << "the SSH server's account files cannot be made";
        return s;
    }
    s.Port = FreeLoopbackPort();
    const QString config = dir.filePath(QStringLiteral("sshd_config"));
    // The Match block must stay last, as it applies up to the next Match or the end of the file.
    // It allows passwords for PasswordUser alone; RefusedUser has the same valid hash but falls
    // under the global "no".
    WriteText(config, QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\n"
                                     "PidFile %3\nAuthorizedKeysFile %4\nUsePAM no\n"
                                     "StrictModes no\nPasswordAuthentication no\n"
                                     "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                                     "PermitRootLogin prohibit-password\nAllowTcpForwarding yes\n"
                                     "LogLevel VERBOSE\n"
                                     "Match User %5\n  PasswordAuthentication yes\n")
                          .arg(s.Port)
                          .arg(hostKey, dir.filePath(QStringLiteral("sshd.pid")), authorized,
                               s.PasswordUser)
                          .toUtf8());
    s.LogFile = dir.filePath(QStringLiteral("sshd.log"));
    // The account copies are seen by this sshd only.
    const QString script =
        QStringLiteral("mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/shadow && "
                       "shift 2 && exec \"$@\"");
    // "sshd-accounts" becomes $0 and the two copies $1 and $2; after the shift, "$@" is the sshd
    // command. exec keeps the process id, so the returned pid is sshd's own. A failed mount ends
    // the shell before sshd starts.
    const int pid = StartBackgroundServer(
        {QStringLiteral("/usr/bin/unshare"), QStringLiteral("--mount"),
         QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("/bin/sh"),
         QStringLiteral("-c"), script, QStringLiteral("sshd-accounts"),
         accounts.filePath(QStringLiteral("passwd")), accounts.filePath(QStringLiteral("shadow")),
         sshd, QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config},
        s.LogFile, dir.path());
    // Up to 200 pauses of 50 ms, about 10 s; it ends early when the process dies or never started
    // (pid 0).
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

// Rereads the whole log and counts from server start, so a test for one login compares the values
// before and after.
int SshServer::AcceptedLogins(const char *method) const
{
    return int(ReadText(LogFile).count(QByteArray("Accepted ") + method));
}

// StartSsh runs once per program; a failed start is kept too and not retried.
const SshServer &TestSshServer()
{
    static const SshServer server = StartSsh();
    return server;
}

} // namespace testsupport
