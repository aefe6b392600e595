#include "tests/support/TestOdbc.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testsupport {

namespace {

QTemporaryDir *IniDir()
{
    // An object, not a pointer kept forever: the folder goes at exit like the servers' ones.
    static QTemporaryDir dir(QDir::tempPath() + "/tw-odbc-XXXXXX");
    return &dir;
}

bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Brace(const QString &v)
{
    for (QChar c : v)
        if (c == u';' || c == u'{' || c == u'}' || c == u'=' || c.isSpace())
            return u'{' + QString(v).replace(u'}', QStringLiteral("}}")) + u'}';
    return v;
}

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

/// Prefix that drops root rights for servers that refuse to run as root.
QStringList AsUser(const QString &user)
{
    if (geteuid() != 0)
        return {};
    return {QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=") + user,
            QStringLiteral("--regid=") + user, QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

void ChownTree(const QString &path, const QString &user)
{
    if (geteuid() != 0)
        return;
    Run(QStringLiteral("/usr/bin/chown"), {QStringLiteral("-R"), user + u':' + user, path});
}

/// A background server process, killed and reaped at program exit.
struct TServerProcess
{
    pid_t Pid = 0;
    int StopSignal = SIGTERM;
    int JanitorPipe = -1;   ///< write end; "done" tells the janitor the server was stopped
};

/// The janitor of a server: a process that outlives the test program. It waits on a pipe that
/// only the program holds open; when the program ends without saying "done" (a crash, a kill
/// by the test runner's time-out) it stops the server and removes its data folder, so that no
/// server keeps running and no folder is left behind. $1 pid, $2 signal name, $3 folder.
const char kJanitorScript[] =
    "read -r line; [ \"$line\" = done ] && exit 0;"
    " kill -s \"$2\" \"$1\" 2>/dev/null; i=0;"
    " while kill -0 \"$1\" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done;"
    " kill -s KILL \"$1\" 2>/dev/null; rm -rf -- \"$3\"";

/// Starts the janitor of server \a pid; returns the write end of its pipe (-1 on failure).
int StartJanitor(pid_t pid, int stopSignal, const QString &folder)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const QByteArray pidText = QByteArray::number(int(pid));
    const QByteArray signalName = stopSignal == SIGINT ? "INT" : "TERM";
    const QByteArray dir = QFile::encodeName(folder);
    const char *argv[] = {"/bin/sh", "-c", kJanitorScript, "tw-test-janitor",
                          pidText.constData(), signalName.constData(), dir.constData(),
                          nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    // Not the test runner's output pipes: it waits for those to close.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t janitor = 0;
    const int rc = posix_spawn(&janitor, argv[0], &fa, nullptr, const_cast<char **>(argv),
                               environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return -1;
    }
    return fds[1];
}

std::vector<TServerProcess> &Processes()
{
    // Never destroyed: the exit handler that stops the servers reads it.
    static auto *list = new std::vector<TServerProcess>;
    return *list;
}

void StopAll()
{
    // A janitor that is gone must not take the program down with SIGPIPE at its exit.
    std::signal(SIGPIPE, SIG_IGN);
    for (TServerProcess &p : Processes()) {
        if (p.Pid <= 0)
            continue;
        kill(p.Pid, p.StopSignal);
        for (int i = 0; i < 300; ++i) {   // up to 30 s for a clean shutdown
            if (waitpid(p.Pid, nullptr, WNOHANG) == p.Pid) {
                p.Pid = 0;
                break;
            }
            usleep(100000);
        }
        if (p.Pid > 0) {
            std::fprintf(stderr, "test server %d did not stop in time (signal %d); killed\n",
                         int(p.Pid), p.StopSignal);
            kill(p.Pid, SIGKILL);
            waitpid(p.Pid, nullptr, 0);
            p.Pid = 0;
        }
        if (p.JanitorPipe >= 0) {
            const ssize_t written = write(p.JanitorPipe, "done\n", 5);
            (void)written;   // a janitor that is gone has nothing left to do
            close(p.JanitorPipe);
            p.JanitorPipe = -1;
        }
    }
}

/// Starts a server in the background; \a folder is its data folder, removed by its janitor
/// should the test program end without stopping it.
pid_t Spawn(const QStringList &args, const QString &logFile, const QString &folder,
            int stopSignal = SIGTERM)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const QByteArray log = logFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return 0;
    // Registered after the server's data folder exists, so it runs before that folder goes.
    std::atexit(StopAll);
    Processes().push_back({pid, stopSignal, StartJanitor(pid, stopSignal, folder)});
    return pid;
}

bool Alive(pid_t pid)
{
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

QString FirstExisting(const QStringList &candidates)
{
    for (const QString &c : candidates)
        if (QFileInfo(c).isExecutable())
            return c;
    return QString();
}

QString PostgresBinDir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions)
        if (QFileInfo(root.filePath(v + "/bin/postgres")).isExecutable())
            return root.filePath(v + "/bin");
    return QString();
}

const char kPassword[] = "pw;x}y{z= 1";

TestServer StartMariaDb()
{
    TestServer s;
    s.DriverName = QStringLiteral("MariaDB");
    SetUpOdbcIni();
    const QString server = FirstExisting({"/usr/sbin/mariadbd", "/usr/sbin/mysqld"});
    const QString installDb = FirstExisting({"/usr/bin/mariadb-install-db",
                                             "/usr/bin/mysql_install_db"});
    const QString client = FirstExisting({"/usr/bin/mariadb", "/usr/bin/mysql"});
    if (server.isEmpty() || installDb.isEmpty() || client.isEmpty()) {
        s.SkipReason = QStringLiteral("MariaDB server programs are not installed "
                                      "(package mariadb-server)");
        return s;
    }
    if (FindOdbcDriver(QStringLiteral("libmaodbc.so")).isEmpty()) {
        s.SkipReason = QStringLiteral("MariaDB ODBC driver is not installed (odbc-mariadb)");
        return s;
    }
    static QTemporaryDir dir(QDir::tempPath() + "/tw-mariadb-XXXXXX");
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString sock = dir.filePath(QStringLiteral("sock"));
    const QString log = dir.filePath(QStringLiteral("server.log"));
    // SELECT ... INTO OUTFILE writes here and nowhere else.
    const QString files = dir.filePath(QStringLiteral("files"));
    QDir().mkpath(files);
    QStringList common{QStringLiteral("--no-defaults")};
    const QString user = geteuid() == 0 ? QStringLiteral("--user=root") : QString();
    QStringList init = {installDb, "--no-defaults", "--datadir=" + data,
                        "--auth-root-authentication-method=normal", "--skip-test-db",
                        "--skip-name-resolve",
                        // Its own temporary folder: installs of parallel test runs otherwise
                        // meet in /tmp and fail on each other's temporary tables.
                        "--tmpdir=" + dir.path()};
    if (!user.isEmpty())
        init << user;
    const ProcessResult r = Run(init.takeFirst(), init, 120000);
    if (r.ExitCode != 0) {
        ADD_FAILURE() << "mariadb-install-db failed: " << r.Err.constData() << r.Out.constData();
        return s;
    }
    s.Port = FreePort();
    QStringList args{server, "--no-defaults", "--datadir=" + data, "--socket=" + sock,
                     "--port=" + QString::number(s.Port), "--bind-address=127.0.0.1",
                     "--pid-file=" + dir.filePath("mariadb.pid"), "--skip-name-resolve",
                     "--skip-log-bin", "--innodb-buffer-pool-size=32M",
                     "--innodb-flush-log-at-trx-commit=0", "--tmpdir=" + dir.path(),
                     "--character-set-server=utf8mb4", "--collation-server=utf8mb4_unicode_ci",
                     // the tests' user-defined functions (tw_udf.so); no scheduled event runs
                     "--plugin-dir=" TARNWICK_BINARY_DIR "/tests/udf", "--event-scheduler=OFF",
                     "--secure-file-priv=" + files};
    if (!user.isEmpty())
        args << user;
    const pid_t pid = Spawn(args, log, dir.path());
    const QStringList ping{"--no-defaults", "-uroot", "--socket=" + sock, "-e", "SELECT 1"};
    bool up = false;
    for (int i = 0; i < 600 && Alive(pid); ++i) {
        if (Run(client, ping, 10000).ExitCode == 0) {
            up = true;
            break;
        }
        QThread::msleep(100);
    }
    if (!up) {
        ADD_FAILURE() << "MariaDB did not start: " << ReadFile(log).constData();
        return s;
    }
    s.User = QStringLiteral("tw_user");
    s.Password = QString::fromUtf8(kPassword);
    s.Database = QStringLiteral("tw");
    s.FileFolder = files;
    QString pw = s.Password;
    pw.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    const QString setup = QStringLiteral(
        "CREATE DATABASE tw CHARACTER SET utf8mb4; CREATE USER 'tw_user'@'%' IDENTIFIED BY '%1';"
        " GRANT ALL ON *.* TO 'tw_user'@'%' WITH GRANT OPTION;").arg(pw);
    const ProcessResult c = Run(client, {"--no-defaults", "-uroot", "--socket=" + sock, "-e",
                                         setup});
    if (c.ExitCode != 0) {
        ADD_FAILURE() << "MariaDB setup failed: " << c.Err.constData();
        return s;
    }
    s.Available = true;
    return s;
}

/// The temporary folder when every folder on its way lets other users through, else /tmp.
QString ReachableTempPath()
{
    QString path = QDir::tempPath();
    for (QFileInfo info(path); !info.isRoot(); info = QFileInfo(info.absolutePath())) {
        if (!(info.permissions() & QFileDevice::ExeOther))
            return QStringLiteral("/tmp");
    }
    return path;
}

TestServer StartPostgres()
{
    TestServer s;
    s.DriverName = QStringLiteral("PostgreSQL");
    SetUpOdbcIni();
    const QString bin = PostgresBinDir();
    if (bin.isEmpty()) {
        s.SkipReason = QStringLiteral("PostgreSQL server programs are not installed "
                                      "(package postgresql)");
        return s;
    }
    if (FindOdbcDriver(QStringLiteral("psqlodbcw.so")).isEmpty()) {
        s.SkipReason = QStringLiteral("PostgreSQL ODBC driver is not installed (odbc-postgresql)");
        return s;
    }
    const QString owner = QStringLiteral("postgres");
    if (geteuid() == 0 && !getpwnam("postgres")) {
        s.SkipReason = QStringLiteral("no 'postgres' user to run the server as");
        return s;
    }
    // The server runs as its own user, who must reach the data folder: a private temporary
    // folder of a test (TMPDIR of mode 0700) would hide it.
    static QTemporaryDir dir(ReachableTempPath() + "/tw-pg-XXXXXX");
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString pwFile = dir.filePath(QStringLiteral("pw"));
    const QString log = dir.filePath(QStringLiteral("server.log"));
    s.User = QStringLiteral("tw_user");
    s.Password = QString::fromUtf8(kPassword);
    s.Database = QStringLiteral("postgres");
    WriteFile(pwFile, s.Password.toUtf8() + '\n');
    QFile::setPermissions(pwFile, QFile::ReadOwner | QFile::WriteOwner);
    WriteFile(log, QByteArray());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ChownTree(dir.path(), owner);
    QStringList init = AsUser(owner);
    init << bin + "/initdb" << "-D" << data << "-U" << s.User << "--pwfile=" + pwFile
         << "-E" << "UTF8" << "--no-locale" << "--auth-local=trust"
         << "--auth-host=scram-sha-256" << "--no-sync";
    const ProcessResult r = Run(init.takeFirst(), init, 120000);
    if (r.ExitCode != 0) {
        ADD_FAILURE() << "initdb failed: " << r.Err.constData() << r.Out.constData();
        return s;
    }
    s.Port = FreePort();
    QStringList args = AsUser(owner);
    args << bin + "/postgres" << "-D" << data << "-h" << "127.0.0.1"
         << "-p" << QString::number(s.Port) << "-k" << dir.path() << "-F"
         << "-c" << "synchronous_commit=off" << "-c" << "full_page_writes=off";
    // SIGINT: fast shutdown (SIGTERM would wait for every session to end).
    const pid_t pid = Spawn(args, log, dir.path(), SIGINT);
    const QString isReady = bin + "/pg_isready";
    bool up = false;
    for (int i = 0; i < 600 && Alive(pid); ++i) {
        if (Run(isReady, {"-q", "-h", "127.0.0.1", "-p", QString::number(s.Port)}, 10000)
                .ExitCode == 0) {
            up = true;
            break;
        }
        QThread::msleep(100);
    }
    if (!up) {
        ADD_FAILURE() << "PostgreSQL did not start: " << ReadFile(log).constData();
        return s;
    }
    s.Available = true;
    return s;
}

} // namespace

int FreeLoopbackPort()
{
    return FreePort();
}

int StartBackgroundServer(const QStringList &args, const QString &logFile, const QString &folder)
{
    return int(Spawn(args, logFile, folder));
}

bool BackgroundServerAlive(int pid)
{
    return Alive(pid_t(pid));
}

QString FindOdbcDriver(const QString &fileName)
{
    QStringList dirs{QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/lib64/odbc"),
                     QStringLiteral("/usr/local/lib/odbc"), QStringLiteral("/usr/lib64"),
                     QStringLiteral("/usr/local/lib")};
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString &sub : lib.entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs))
        dirs.prepend(lib.filePath(sub + QStringLiteral("/odbc")));
    for (const QString &d : dirs) {
        const QString path = d + u'/' + fileName;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString SetUpOdbcIni()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QTemporaryDir *dir = IniDir();
        QByteArray inst = "[ODBC]\nTrace=No\n\n";
        auto addDriver = [&](const char *name, const char *file, const char *extra) {
            const QString path = FindOdbcDriver(QString::fromLatin1(file));
            if (path.isEmpty())
                return;
            inst += QByteArray("[") + name + "]\nDriver=" + path.toUtf8() + "\n" + extra + "\n";
        };
        addDriver("SQLite3", "libsqlite3odbc.so", "");
        addDriver("MDBTools", "libmdbodbc.so", "");
        addDriver("MariaDB", "libmaodbc.so", "");
        // psqlODBC logs to /tmp per process unless its driver section says otherwise.
        addDriver("PostgreSQL", "psqlodbcw.so", "Debug=0\nCommLog=0\n");
        addDriver("FreeTDS", "libtdsodbc.so", "");
        WriteFile(dir->filePath(QStringLiteral("odbcinst.ini")), inst);
        WriteFile(dir->filePath(QStringLiteral("odbc.ini")), QByteArray());
        WriteFile(dir->filePath(QStringLiteral("user-odbc.ini")), QByteArray());
        qputenv("ODBCSYSINI", dir->path().toUtf8());
        qputenv("ODBCINSTINI", "odbcinst.ini");
        qputenv("ODBCINI", dir->filePath(QStringLiteral("user-odbc.ini")).toUtf8());
    });
    return IniDir()->path();
}

void AddOdbcDataSource(const QString &name, const QString &driver, const QStringList &attributes)
{
    const QString path = SetUpOdbcIni() + QStringLiteral("/user-odbc.ini");
    QString text = QString::fromUtf8(ReadFile(path));
    // Drop an earlier section of the same name.
    const QString head = u'[' + name + u']';
    const qsizetype at = text.indexOf(head);
    if (at >= 0) {
        qsizetype end = text.indexOf(QStringLiteral("\n["), at + 1);
        text.remove(at, end < 0 ? text.size() - at : end + 1 - at);
    }
    text += head + QStringLiteral("\nDriver=") + driver + u'\n' + attributes.join(u'\n')
            + QStringLiteral("\n\n");
    WriteFile(path, text.toUtf8());
}

QString TestServer::ConnectionString() const
{
    QString s = QStringLiteral("Driver=%1;Server=127.0.0.1;Port=%2;Database=%3;UID=%4;PWD=%5;")
                    .arg(DriverName).arg(Port).arg(Database, User, Brace(Password));
    return s;
}

const TestServer &MariaDbServer()
{
    static const TestServer server = StartMariaDb();
    return server;
}

const TestServer &PostgresServer()
{
    static const TestServer server = StartPostgres();
    return server;
}

} // namespace testsupport
