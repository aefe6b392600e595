#include "metadata/ssh/SSHTunnels.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <libssh/libssh.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace Meta {

namespace {

/// What makes two tunnels the same: one SSH login and one destination.
struct TTunnelKey
{
    QString Host;
    int Port = 22;
    QString Login;
    bool UseKeyFile = false;
    QString KeyFile;
    QString Password;   ///< compared only; never shown
    QString DestHost;
    int DestPort = 0;

    bool operator==(const TTunnelKey &o) const
    {
        return Host == o.Host && Port == o.Port && Login == o.Login
               && UseKeyFile == o.UseKeyFile && DestHost == o.DestHost
               && DestPort == o.DestPort
               && (UseKeyFile ? KeyFile == o.KeyFile : Password == o.Password);
    }
};

QString Where(const TTunnelKey &k)
{
    return QStringLiteral("%1:%2").arg(k.Host).arg(k.Port);
}

/// Whether a private key file is protected by a pass phrase (OpenSSH or PEM form).
bool KeyFileIsEncrypted(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.read(1 << 20);
    if (text.contains("Proc-Type: 4,ENCRYPTED") || text.contains("BEGIN ENCRYPTED PRIVATE KEY"))
        return true;
    const QByteArray begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = text.indexOf("-----END OPENSSH PRIVATE KEY-----");
    if (from < 0 || to < 0)
        return false;
    const QByteArray body = QByteArray::fromBase64(
        text.mid(from + begin.size(), to - from - begin.size()).simplified().replace(' ', ""));
    // "openssh-key-v1\0", then the cipher name as a length-prefixed string.
    const QByteArray magic("openssh-key-v1\0", 15);
    if (!body.startsWith(magic) || body.size() < 19)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(body.constData() + 15);
    const quint32 len = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8)
                        | quint32(p[3]);
    return body.mid(19, qsizetype(len)) != "none";
}

/// One tunnel: its thread owns the SSH session, the listener and every forwarded connection.
class TTunnel
{
public:
    explicit TTunnel(const TTunnelKey &key) : Key(key) {}
    ~TTunnel() { Stop(); }

    TTunnelKey Key;
    int RefCount = 1;
    int LocalPort = 0;

    /// Connects, checks the host key, logs in and listens; raises ESSHTunnelError.
    void Start(int timeoutSeconds, const QString &knownHosts);
    /// Ends the thread; the listener and every channel are closed when it returns.
    void Stop();

private:
    struct TPair
    {
        int Socket = -1;
        ssh_channel Channel = nullptr;
    };

    void Run(int timeoutSeconds, QByteArray knownHosts, std::promise<int> started);
    void Connect(int timeoutSeconds, const QByteArray &knownHosts);
    void CheckHostKey(const QByteArray &knownHosts);
    void Login();
    void Listen();
    void Pump();
    void ClosePair(TPair &pair);
    [[noreturn]] void Fail(const QString &what);

    ssh_session m_session = nullptr;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::vector<TPair> m_pairs;
    std::thread m_thread;
};

void TTunnel::Fail(const QString &what)
{
    QString detail;
    if (m_session) {
        const char *e = ssh_get_error(m_session);
        if (e && *e)
            detail = QStringLiteral(": ") + QString::fromUtf8(e);
    }
    throw ESSHTunnelError(what + detail);
}

void TTunnel::Start(int timeoutSeconds, const QString &knownHosts)
{
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        throw ESSHTunnelError(QStringLiteral("Cannot create the SSH tunnel's wake-up pipe"));
    std::promise<int> started;
    std::future<int> result = started.get_future();
    m_thread = std::thread(&TTunnel::Run, this, timeoutSeconds, QFile::encodeName(knownHosts),
                           std::move(started));
    try {
        LocalPort = result.get();
    } catch (...) {
        m_thread.join();
        throw;
    }
}

void TTunnel::Stop()
{
    if (m_thread.joinable()) {
        const ssize_t n = write(m_wake[1], "x", 1);
        (void)n;   // the thread also ends when the session is gone
        m_thread.join();
    }
    for (int &fd : m_wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void TTunnel::Run(int timeoutSeconds, QByteArray knownHosts, std::promise<int> started)
{
    try {
        m_session = ssh_new();
        if (!m_session)
            throw ESSHTunnelError(QStringLiteral("Cannot create an SSH session"));
        Connect(timeoutSeconds, knownHosts);
        CheckHostKey(knownHosts);
        Login();
        Listen();
    } catch (...) {
        if (m_session) {
            ssh_disconnect(m_session);
            ssh_free(m_session);
            m_session = nullptr;
        }
        if (m_listener >= 0)
            close(m_listener);
        m_listener = -1;
        started.set_exception(std::current_exception());
        return;
    }
    started.set_value(LocalPort);
    Pump();
    for (TPair &p : m_pairs)
        ClosePair(p);
    m_pairs.clear();
    close(m_listener);
    m_listener = -1;
    ssh_disconnect(m_session);
    ssh_free(m_session);
    m_session = nullptr;
}

void TTunnel::Connect(int timeoutSeconds, const QByteArray &knownHosts)
{
    const QByteArray host = Key.Host.toUtf8();
    const QByteArray user = Key.Login.toUtf8();
    unsigned int port = unsigned(Key.Port);
    long timeout = timeoutSeconds > 0 ? timeoutSeconds : 30;
    int no = 0;
    ssh_options_set(m_session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(m_session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &timeout);
    // The user's ~/.ssh/config must not redirect a connection the settings describe.
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    if (ssh_connect(m_session) != SSH_OK)
        Fail(QStringLiteral("Cannot connect to the SSH server %1").arg(Where(Key)));
}

void TTunnel::CheckHostKey(const QByteArray &knownHosts)
{
    const QString file = QFile::decodeName(knownHosts);
    ssh_key key = nullptr;
    QString fingerprint;
    if (ssh_get_server_publickey(m_session, &key) == SSH_OK) {
        unsigned char *hash = nullptr;
        size_t hashLen = 0;
        if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLen) == 0) {
            char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLen);
            if (text) {
                fingerprint = QString::fromLatin1(text);
                ssh_string_free_char(text);
            }
            ssh_clean_pubkey_hash(&hash);
        }
        ssh_key_free(key);
    }
    switch (ssh_session_is_known_server(m_session)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED: case SSH_KNOWN_HOSTS_OTHER:
        throw ESSHTunnelError(
            QStringLiteral("The host key of the SSH server %1 has changed: it offers the key %2, "
                           "which differs from the key stored for it in %3. The connection was "
                           "refused; if the server's key was changed on purpose, remove its "
                           "line from that file.")
                .arg(Where(Key), fingerprint, file));
    case SSH_KNOWN_HOSTS_UNKNOWN: case SSH_KNOWN_HOSTS_NOT_FOUND:
        // First contact: the key is trusted and remembered for this host and port.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile::setPermissions(QFileInfo(file).absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (ssh_session_update_known_hosts(m_session) != SSH_OK)
            Fail(QStringLiteral("Cannot store the host key of the SSH server %1 in %2")
                     .arg(Where(Key), file));
        return;
    default:
        Fail(QStringLiteral("Cannot check the host key of the SSH server %1 against %2")
                 .arg(Where(Key), file));
    }
}

void TTunnel::Login()
{
    if (Key.UseKeyFile) {
        if (!QFileInfo(Key.KeyFile).isReadable())
            throw ESSHTunnelError(QStringLiteral("The SSH key file '%1' cannot be read")
                                      .arg(Key.KeyFile));
        if (KeyFileIsEncrypted(Key.KeyFile))
            throw ESSHTunnelError(QStringLiteral("The SSH key file '%1' is protected by a pass "
                                                 "phrase; use a key file without one")
                                      .arg(Key.KeyFile));
        ssh_key key = nullptr;
        const QByteArray path = QFile::encodeName(Key.KeyFile);
        if (ssh_pki_import_privkey_file(path.constData(), nullptr, nullptr, nullptr, &key)
            != SSH_OK)
            throw ESSHTunnelError(QStringLiteral("The SSH key file '%1' holds no private key "
                                                 "that can be used")
                                      .arg(Key.KeyFile));
        const int rc = ssh_userauth_publickey(m_session, nullptr, key);
        ssh_key_free(key);
        if (rc != SSH_AUTH_SUCCESS)
            Fail(QStringLiteral("The SSH server %1 refused the key file '%2' for the user '%3'")
                     .arg(Where(Key), Key.KeyFile, Key.Login));
        return;
    }
    // The server names the ways it takes in its answer to an empty login, so that a server
    // that takes no password from this user is told apart from a wrong password.
    const int none = ssh_userauth_none(m_session, nullptr);
    if (none == SSH_AUTH_SUCCESS)
        return;
    if (none == SSH_AUTH_ERROR)
        Fail(QStringLiteral("The SSH server %1 did not answer the login of the user '%2'")
                 .arg(Where(Key), Key.Login));
    if (!(ssh_userauth_list(m_session, nullptr) & SSH_AUTH_METHOD_PASSWORD))
        Fail(QStringLiteral("The SSH server %1 takes no password logins for the user '%2'")
                 .arg(Where(Key), Key.Login));
    const QByteArray password = Key.Password.toUtf8();
    if (ssh_userauth_password(m_session, nullptr, password.constData()) != SSH_AUTH_SUCCESS)
        Fail(QStringLiteral("The SSH server %1 refused the password of the user '%2'")
                 .arg(Where(Key), Key.Login));
}

void TTunnel::Listen()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;   // the kernel chooses a free port
    socklen_t len = sizeof a;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || listen(m_listener, 16) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        throw ESSHTunnelError(QStringLiteral("Cannot open a local port for the SSH tunnel: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
    LocalPort = ntohs(a.sin_port);
}

void TTunnel::ClosePair(TPair &pair)
{
    if (pair.Channel) {
        if (ssh_channel_is_open(pair.Channel)) {
            ssh_channel_send_eof(pair.Channel);
            ssh_channel_close(pair.Channel);
        }
        ssh_channel_free(pair.Channel);
        pair.Channel = nullptr;
    }
    if (pair.Socket >= 0)
        close(pair.Socket);
    pair.Socket = -1;
}

namespace {

bool SendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

void TTunnel::Pump()
{
    const QByteArray destHost = Key.DestHost.toUtf8();
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listener, POLLIN, 0});
        fds.push_back({ssh_get_fd(m_session), POLLIN, 0});
        for (const TPair &p : m_pairs)
            fds.push_back({p.Socket, POLLIN, 0});
        const int ready = poll(fds.data(), nfds_t(fds.size()), 50);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (!ssh_is_connected(m_session))
            return;
        if (fds[1].revents & POLLIN) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int client = accept4(m_listener, reinterpret_cast<sockaddr *>(&peer), &len,
                                       SOCK_CLOEXEC);
            if (client >= 0) {
                TPair pair;
                pair.Socket = client;
                pair.Channel = ssh_channel_new(m_session);
                if (pair.Channel
                    && ssh_channel_open_forward(pair.Channel, destHost.constData(),
                                                Key.DestPort, "127.0.0.1",
                                                ntohs(peer.sin_port)) == SSH_OK)
                    m_pairs.push_back(pair);
                else
                    ClosePair(pair);   // the client sees the connection end at once
            }
        }
        // Client to server, for the connections that were polled (one just accepted has no
        // entry in this round).
        for (size_t i = 0; i + 3 < fds.size(); ++i) {
            const pollfd &fd = fds[3 + i];
            if (fd.fd != m_pairs[i].Socket || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = recv(m_pairs[i].Socket, buffer.data(), buffer.size(), 0);
            if (n <= 0 || ssh_channel_write(m_pairs[i].Channel, buffer.data(), uint32_t(n))
                              != int(n))
                ClosePair(m_pairs[i]);
        }
        // Server to client: everything the session holds for each channel.
        for (TPair &p : m_pairs) {
            while (p.Channel) {
                const int n = ssh_channel_read_nonblocking(p.Channel, buffer.data(),
                                                           uint32_t(buffer.size()), 0);
                if (n > 0) {
                    if (!SendAll(p.Socket, buffer.data(), size_t(n)))
                        ClosePair(p);
                    continue;
                }
                if (n == SSH_ERROR || ssh_channel_is_eof(p.Channel)
                    || !ssh_channel_is_open(p.Channel))
                    ClosePair(p);
                break;
            }
        }
        std::erase_if(m_pairs, [](const TPair &p) { return p.Socket < 0; });
    }
}

struct TRegistry
{
    std::recursive_mutex Lock;
    std::vector<std::unique_ptr<TTunnel>> Items;

    ~TRegistry()
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        Items.clear();
    }

    void Release(int localPort)
    {
        for (auto it = Items.begin(); it != Items.end(); ++it) {
            if ((*it)->LocalPort != localPort)
                continue;
            if (--(*it)->RefCount <= 0)
                Items.erase(it);
            return;
        }
    }
};

TRegistry &Registry()
{
    static TRegistry registry;
    return registry;
}

} // namespace

QString SSHKnownHostsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Orrivane/SSH/known_hosts"));
}

void AcquireTunnel(ISSHTunnelSettings &settings, const QString &destHost, const QString &destPort)
{
    bool ok = false;
    const int port = destPort.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw ESSHTunnelError(QStringLiteral("'%1' is not a valid port number of the server "
                                             "behind the SSH tunnel").arg(destPort));
    if (settings.GetSSHPort() <= 0 || settings.GetSSHPort() > 65535)
        throw ESSHTunnelError(QStringLiteral("%1 is not a valid SSH port number")
                                  .arg(settings.GetSSHPort()));
    if (settings.GetSSHHost().trimmed().isEmpty())
        throw ESSHTunnelError(QStringLiteral("No SSH server is given for the SSH tunnel"));
    TTunnelKey key;
    key.Host = settings.GetSSHHost().trimmed();
    key.Port = settings.GetSSHPort();
    key.Login = settings.GetSSHLogin();
    key.UseKeyFile = settings.GetSSHUseKeyFile();
    key.KeyFile = settings.GetSSHKeyFile();
    key.Password = settings.GetSSHPassword();
    key.DestHost = destHost;
    key.DestPort = port;

    TRegistry &r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    if (settings.GetTunnelLocalPort() != 0) {
        r.Release(settings.GetTunnelLocalPort());
        settings.SetTunnelLocalPort(0);
    }
    for (const auto &t : r.Items) {
        if (t->Key == key) {
            ++t->RefCount;
            settings.SetTunnelLocalPort(t->LocalPort);
            return;
        }
    }
    auto tunnel = std::make_unique<TTunnel>(key);
    tunnel->Start(settings.GetSSHConnectTimeout(), SSHKnownHostsFile());
    settings.SetTunnelLocalPort(tunnel->LocalPort);
    r.Items.push_back(std::move(tunnel));
}

void ReleaseTunnel(int localPort)
{
    if (localPort == 0)
        return;
    TRegistry &r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    r.Release(localPort);
}

int GetKeyState(const ISSHTunnelSettings &)
{
    return 0;
}

int OpenTunnelCount()
{
    TRegistry &r = Registry();
    std::lock_guard<std::recursive_mutex> guard(r.Lock);
    return int(r.Items.size());
}

TSSHTunnel::TSSHTunnel(const ISSHTunnelSettings &settings, const QString &destHost, int destPort)
{
    TSSHTunnelSettings s;
    s.Login = settings.GetSSHLogin();
    s.Password = settings.GetSSHPassword();
    s.Host = settings.GetSSHHost();
    s.Port = settings.GetSSHPort();
    s.KeyFile = settings.GetSSHKeyFile();
    s.UseKeyFile = settings.GetSSHUseKeyFile();
    s.ConnectTimeout = settings.GetSSHConnectTimeout();
    AcquireTunnel(s, destHost, QString::number(destPort));
    m_localPort = s.LocalPort;
}

TSSHTunnel::~TSSHTunnel()
{
    ReleaseTunnel(m_localPort);
}

} // namespace Meta
