// SSH tunnels against an sshd started by the test program: sharing, forwarding, closing,
// host keys and every way a login fails; then whole exports of a MySQL source through a tunnel
// by tarnwick_capp.

#include "core/project/ProjectClasses.h"
#include "drivers/mariadb/MariaDBApi.h"
#include "drivers/mariadb/MariaDBDataSet.h"
#include "metadata/ssh/SSHTunnels.h"
#include "tests/support/MySqlFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSsh.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Meta;
using namespace testsupport;

namespace {

/// The known-hosts file and everything else of the per-user config folder go to a folder of
/// this test program (the console program runs inherit it).
void UseOwnConfigFolder()
{
    // Static, so each call sets the same folder, and it lasts until the program exits, when it is
    // removed. SetUp calls this before a test body touches the known-hosts file.
    static QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
}

// Returns settings with which a login works. Failure tests start from them and change one thing,
// so the error they get comes from that change. LocalPort is left alone, because AcquireTunnel
// fills it in.
TSSHTunnelSettings KeySettings()
{
    const SshServer &ssh = TestSshServer();
    TSSHTunnelSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = ssh.Port;
    s.Login = ssh.User;
    s.UseKeyFile = true;
    s.KeyFile = ssh.KeyFile;
    s.ConnectTimeout = 10;
    return s;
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

/// A port that accepts connections and never says a word.
class TSilentPeer
{
public:
    // The port in the address stays 0, so the system picks a free one and getsockname tells which.
    // Nothing here calls accept: the kernel completes the handshake for connections waiting in the
    // queue, so a client connects and then waits for a greeting that does not come.
    TSilentPeer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(m_socket, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(m_socket, 8);
        getsockname(m_socket, reinterpret_cast<sockaddr *>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~TSilentPeer() { close(m_socket); }
    int Port = 0;

private:
    int m_socket = -1;
};

/// Replaces the known-hosts lines of the test SSH server by one with another key.
void StoreWrongHostKey()
{
    const SshServer &ssh = TestSshServer();
    QFile f(SSHKnownHostsFile());
    QByteArray kept;
    // A missing file is no error: kept stays empty and the wrong key becomes the only line, as
    // after ForgetHostKeys.
    if (f.open(QIODevice::ReadOnly)) {
        // Lines of other servers are kept. The space after the port belongs to the prefix: without
        // it, a server on port 2200 would also lose the line of port 22001.
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty() && !line.startsWith(QStringLiteral("[127.0.0.1]:%1 ")
                                                        .arg(ssh.Port).toLatin1()))
                kept += line + '\n';
        f.close();
    }
    kept += QStringLiteral("[127.0.0.1]:%1 %2\n").arg(ssh.Port).arg(ssh.OtherHostKeyPub)
                .toLatin1();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(kept);
}

// The result is ignored, since the file may not exist. The next login is then a first contact,
// which stores the server's key instead of comparing it.
void ForgetHostKeys()
{
    QFile::remove(SSHKnownHostsFile());
}

class SSHTunnelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TW_REQUIRE_SERVER(TestSshServer());
        TW_REQUIRE_SERVER(MariaDbServer());
        UseOwnConfigFolder();
    }
};

} // namespace

// Follows one tunnel from its first user to its last. The steps build on each other, since each
// OpenTunnelCount check counts what the earlier calls left open.
TEST_F(SSHTunnelTest, SharedTunnelsForwardAndCloseWithTheirLastUser)
{
    ForgetHostKeys();
    const QString destPort = QString::number(MariaDbServer().Port);
    TSSHTunnelSettings a = KeySettings(), b = KeySettings();
    // AcquireTunnel reports the port by writing LocalPort into the settings it is given. Equal
    // ports for a and b mean that the second call joined the first tunnel.
    AcquireTunnel(a, QStringLiteral("127.0.0.1"), destPort);
    AcquireTunnel(b, QStringLiteral("127.0.0.1"), destPort);
    EXPECT_NE(a.LocalPort, 0);
    EXPECT_EQ(a.LocalPort, b.LocalPort);
    EXPECT_EQ(OpenTunnelCount(), 1);
    // The first contact stored the server's key for its host and port.
    QFile known(SSHKnownHostsFile());
    ASSERT_TRUE(known.open(QIODevice::ReadOnly));
    EXPECT_TRUE(known.readAll().contains(
        QStringLiteral("[127.0.0.1]:%1 ").arg(TestSshServer().Port).toLatin1()));

    // Another destination name is another tunnel.
    TSSHTunnelSettings c = KeySettings();
    AcquireTunnel(c, QStringLiteral("localhost"), destPort);
    EXPECT_NE(c.LocalPort, a.LocalPort);
    EXPECT_EQ(OpenTunnelCount(), 2);
    ReleaseTunnel(c.LocalPort);

    // Rows come through whole, also many of them at once.
    const TestServer &s = MariaDbServer();
    TMariaDBConnection conn;
    conn.Settings.Port = a.LocalPort;
    conn.Settings.User = s.User;
    conn.Settings.Password = s.Password;
    conn.Settings.Database = s.Database;
    conn.Open();
    TMariaDBDataSet ds(conn);
    // seq_1_to_100000 is a table of MariaDB's SEQUENCE engine, so no data has to be loaded. With
    // 200 letters a row about 20 MB pass through the tunnel, and the letter changes from row to
    // row, so mixed-up data shows.
    ds.SetSQL(QStringLiteral("SELECT seq, repeat(char(65 + seq % 26), 200) FROM seq_1_to_100000"));
    ds.Open();
    qint64 sum = 0;
    int rows = 0;
    for (; !ds.Eof(); ds.Next(), ++rows) {
        sum += ds.Field(0)->AsLargeInt();
        // Repeats the server's formula: row 1 holds code 66, the letter B, and row 26 is back at
        // A.
        const char16_t letter = char16_t(u'A' + ds.Field(0)->AsLargeInt() % 26);
        if (ds.Field(1)->AsString() != QString(200, QChar(letter)))
            ADD_FAILURE() << "row " << rows << " came through changed";
    }
    EXPECT_EQ(rows, 100000);
    // 100000 * 100001 / 2. One row lost and another doubled would keep the count right but change
    // this sum.
    EXPECT_EQ(sum, 5000050000LL);
    conn.Close();

    // Each acquire needs its own release. a and b hold the same port number, so the first release
    // leaves one user and the second closes the tunnel.
    ReleaseTunnel(a.LocalPort);
    EXPECT_TRUE(PortAnswers(b.LocalPort));   // one user left
    ReleaseTunnel(12345);                     // nobody's port: nothing happens
    EXPECT_EQ(OpenTunnelCount(), 1);
    ReleaseTunnel(b.LocalPort);
    EXPECT_EQ(OpenTunnelCount(), 0);
    EXPECT_FALSE(PortAnswers(b.LocalPort));   // closed with its last user
}

// Logins by password: the right one forwards rows, a wrong one and one the server takes no
// password from are refused with their own words, and nothing stays registered.
TEST_F(SSHTunnelTest, PasswordLoginsForwardOrSayWhy)
{
    const SshServer &ssh = TestSshServer();
    const TestServer &db = MariaDbServer();
    const QString where = QStringLiteral("127.0.0.1:%1").arg(ssh.Port);
    const struct
    {
        const char *Label;
        QString Login, Password;
        QStringList Expected;   ///< parts of the message; empty: the login works
    } cases[] = {
        {"password", ssh.PasswordUser, ssh.Password, {}},
        {"wrong password", ssh.PasswordUser, ssh.Password + QStringLiteral("x"),
         {where, QStringLiteral("refused the password of the user '%1'").arg(ssh.PasswordUser)}},
        {"empty password", ssh.PasswordUser, QString(),
         {QStringLiteral("refused the password")}},
        {"server takes no password", ssh.RefusedUser, ssh.Password,
         {where, QStringLiteral("takes no password logins for the user '%1'")
                     .arg(ssh.RefusedUser)}},
        {"key user by password", ssh.User, ssh.Password,
         {QStringLiteral("takes no password logins")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        ForgetHostKeys();
        TSSHTunnelSettings s = KeySettings();
        // Turns off the key login that KeySettings sets up, so that the password is what decides
        // the case.
        s.UseKeyFile = false;
        s.KeyFile.clear();
        s.Login = c.Login;
        s.Password = c.Password;
        // The server's counter runs on over the tests, so only the difference counts: 0 for a
        // refusal, 1 for a login.
        const int before = ssh.AcceptedLogins("password");
        const QString m = MessageOf<ESSHTunnelError>(
            [&] { AcquireTunnel(s, QStringLiteral("127.0.0.1"), QString::number(db.Port)); });
        if (!c.Expected.isEmpty()) {
            for (const QString &e : c.Expected)
                EXPECT_TRUE(m.contains(e)) << m.toStdString() << " / " << e.toStdString();
            // The message must not give the password away. The wrong password is the right one
            // with an x added, so this check covers it too.
            EXPECT_FALSE(m.contains(ssh.Password)) << m.toStdString();
            EXPECT_EQ(s.LocalPort, 0);
            EXPECT_EQ(OpenTunnelCount(), 0);
            EXPECT_EQ(ssh.AcceptedLogins("password"), before);
            continue;
        }
        // MessageOf gives this text when nothing was thrown. The check is fatal because the rest
        // needs an open tunnel.
        ASSERT_EQ(m, QStringLiteral("<no exception>"));
        EXPECT_EQ(ssh.AcceptedLogins("password") - before, 1);
        TMariaDBConnection conn;
        conn.Settings.Port = s.LocalPort;
        conn.Settings.User = db.User;
        conn.Settings.Password = db.Password;
        conn.Settings.Database = db.Database;
        conn.Open();
        TMariaDBDataSet ds(conn);
        ds.SetSQL(QStringLiteral("SELECT SUM(seq) FROM seq_1_to_1000"));
        ds.Open();
        EXPECT_EQ(ds.Field(0)->AsLargeInt(), 500500);
        ds.Close();
        conn.Close();
        ReleaseTunnel(s.LocalPort);
        EXPECT_EQ(OpenTunnelCount(), 0);
    }
    ForgetHostKeys();
}

// Each case breaks one thing, in working settings or in the known-hosts file, and expects an
// ESSHTunnelError with the given words, no local port and no registered tunnel.
TEST_F(SSHTunnelTest, FailedLoginsSayWhyAndRegisterNothing)
{
    const SshServer &ssh = TestSshServer();
    TSilentPeer silent;
    const QString where = QStringLiteral("127.0.0.1:%1").arg(ssh.Port);
    struct Case
    {
        const char *Label;
        std::function<void(TSSHTunnelSettings &)> Change;
        QStringList Expected;
    };
    const Case cases[] = {
        {"unknown key", [&](TSSHTunnelSettings &s) { s.KeyFile = ssh.StrangerKeyFile; },
         {where, QStringLiteral("refused the key file")}},
        {"key with pass phrase", [&](TSSHTunnelSettings &s) { s.KeyFile = ssh.LockedKeyFile; },
         {QStringLiteral("pass phrase"), ssh.LockedKeyFile}},
        {"missing key", [&](TSSHTunnelSettings &s) { s.KeyFile = ssh.Folder + "/none"; },
         {QStringLiteral("cannot be read")}},
        {"changed host key", [&](TSSHTunnelSettings &) { StoreWrongHostKey(); },
         {where, SSHKnownHostsFile(), QStringLiteral("SHA256:"),
          QStringLiteral("has changed")}},
        {"port out of range", [&](TSSHTunnelSettings &s) { s.Port = 70000; },
         {QStringLiteral("70000")}},
        {"silent peer", [&](TSSHTunnelSettings &s) {
             // The peer accepts the connection but sends nothing, so only the timeout can end the
             // attempt; a short one keeps the test quick.
             s.Port = silent.Port;
             s.ConnectTimeout = 2;
         },
         {QStringLiteral("127.0.0.1:%1").arg(silent.Port)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        // Has to come before Change: StoreWrongHostKey writes its line to the file that is removed
        // here, and without that line the login would be a first contact and succeed.
        ForgetHostKeys();
        TSSHTunnelSettings s = KeySettings();
        c.Change(s);
        QElapsedTimer timer;
        timer.start();
        // No database has to listen on 3306, since these attempts fail before anything is
        // forwarded.
        const QString m = MessageOf<ESSHTunnelError>(
            [&] { AcquireTunnel(s, QStringLiteral("127.0.0.1"), QStringLiteral("3306")); });
        EXPECT_LT(timer.elapsed(), 15000);
        for (const QString &e : c.Expected)
            EXPECT_TRUE(m.contains(e)) << m.toStdString() << " / " << e.toStdString();
        EXPECT_EQ(s.LocalPort, 0);
        EXPECT_EQ(OpenTunnelCount(), 0);
    }
    ForgetHostKeys();
}

namespace {

// Puts the login of KeySettings into a project, where the port is text and can therefore hold
// something like 2x2. Callers may still change the connection before the run.
std::unique_ptr<TProjectInfo> TunnelProject(const QString &dir)
{
    const SshServer &ssh = TestSshServer();
    auto project = NewMySqlCsvProject(dir);
    TDatabaseConnectionInfo *c = project->DatabaseConnection();
    c->Host = QStringLiteral("127.0.0.1");   // as the SSH server sees the database server
    c->SSHEnable = true;
    c->SSHHost = QStringLiteral("127.0.0.1");
    c->SSHPort = QString::number(ssh.Port);
    c->SSHLogin = ssh.User;
    c->SSHKeyAuth = true;
    c->SSHPrivateKey = ssh.KeyFile;
    c->ConnectTimeout = 5;
    return project;
}

} // namespace

// Exports one table three times and a view once, so there are four objects for four workers and
// the tunnel can have several users at a time.
TEST_F(SSHTunnelTest, ExportsRunThroughOneSharedTunnel)
{
    CreateMySqlTypesFixture();
    ForgetHostKeys();
    QTemporaryDir dir;
    auto project = TunnelProject(dir.path());
    for (const char *file : {"a1.csv", "a2.csv", "a3.csv"}) {
        TExportedObjectInfo *o = project->ExportTables()->Add();
        o->ObjType = eotTable;
        o->TableName = QStringLiteral("all_types");
        o->FileName = QString::fromLatin1(file);
    }
    TExportedObjectInfo *v = project->ExportTables()->Add();
    v->ObjType = eotView;
    v->TableName = QStringLiteral("v_all_types");
    v->FileName = QStringLiteral("view.csv");
    project->PerformanceOptions()->UseMultipleThreads = true;
    project->PerformanceOptions()->ThreadCount = 4;
    // Taken just before the run, so that logins of earlier tests do not count.
    const int loginsBefore = TestSshServer().AcceptedLogins();
    const ConsoleRun run = RunConsoleProgram(project.get(), dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    // Four workers and the program's own connection: one SSH login for all of them.
    EXPECT_EQ(TestSshServer().AcceptedLogins() - loginsBefore, 1);
    for (const char *file : {"a1.csv", "a3.csv", "view.csv"})
        EXPECT_EQ(CompareWithMariaDbBatch(dir.filePath(QString::fromLatin1(file))).toStdString(),
                  "")
            << file;
}

// Sends failures like those above through the console program, where they must end in exit code 1
// and a message naming the cause, within a time limit.
TEST_F(SSHTunnelTest, ExportsThatCannotOpenTheirTunnelEndClearly)
{
    const SshServer &ssh = TestSshServer();
    TSilentPeer silent;
    struct Case
    {
        const char *Label;
        std::function<void(TDatabaseConnectionInfo *)> Change;
        QString Expected;
    };
    const Case cases[] = {
        {"port text", [](TDatabaseConnectionInfo *c) { c->SSHPort = QStringLiteral("2x2"); },
         QStringLiteral("2x2")},
        {"unknown key",
         [&](TDatabaseConnectionInfo *c) { c->SSHPrivateKey = ssh.StrangerKeyFile; },
         QStringLiteral("refused the key file")},
        {"pass phrase", [&](TDatabaseConnectionInfo *c) { c->SSHPrivateKey = ssh.LockedKeyFile; },
         QStringLiteral("pass phrase")},
        {"changed host key", [&](TDatabaseConnectionInfo *) { StoreWrongHostKey(); },
         QStringLiteral("has changed")},
        {"silent peer", [&](TDatabaseConnectionInfo *c) {
             c->SSHPort = QString::number(silent.Port);
             c->ConnectTimeout = 2;
         },
         QStringLiteral("Cannot connect to the SSH server")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        ForgetHostKeys();
        QTemporaryDir dir;
        // A fresh project for each case, so that one case's change does not reach the next.
        auto project = TunnelProject(dir.path());
        TExportedObjectInfo *o = project->ExportTables()->Add();
        o->ObjType = eotQuery;
        o->TableName = QStringLiteral("one");
        o->FileName = QStringLiteral("one.csv");
        o->QuerySQL = {QStringLiteral("SELECT 1")};
        // Applied last, over the working settings. For the changed host key it writes the
        // known-hosts file instead, which the console program finds because it inherits
        // XDG_CONFIG_HOME.
        c.Change(project->DatabaseConnection());
        QElapsedTimer timer;
        timer.start();
        const ConsoleRun run = RunConsoleProgram(project.get(), dir.path());
        EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(c.Expected)) << run.Output.toStdString();
        EXPECT_LT(timer.elapsed(), 30000);
        // Setting TW_SHOW_OUTPUT, even to an empty value, prints the program's messages for
        // reading; the checks stay the same.
        if (qEnvironmentVariableIsSet("TW_SHOW_OUTPUT"))
            std::cout << run.Output.toStdString() << std::endl;
    }
    ForgetHostKeys();
}
