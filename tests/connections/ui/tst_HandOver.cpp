/*
 * Checks that a database connected on a worker thread can be handed over to the calling thread,
 * and that a failed or stopped hand-over leaves no job behind. ConnectOnWorker runs the job
 * through the frame and passes back the database, the result, the error text and the thread used;
 * UseOnThisThread then queries the database and disconnects it here. The first test takes this
 * path for each kind of connection. The second expects no database, once from a refused connection
 * and once from a stopped wait, and then lets the blocked worker finish by cutting its connection.
 */
#include "connections/ui/MyDBConnectFm.h"
#include "connections/ui/ODBCConnectFm.h"
#include "connections/ui/SSHConnectFm.h"

#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/ui/WaitThreadF.h"
#include "tests/connections/ui/FrameFixture.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/TestSsh.h"
#include "tests/support/ui/UiTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace testsupport;

namespace {

// Connects and loads the table list on the worker, as the wizard does; answers the thread the
// work ran on.
std::unique_ptr<TCoreDatabase> ConnectOnWorker(TBaseConnectFrame &frame,
                                               TDatabaseJobResult &result, QString &error,
                                               QThread *&workerThread)
{
    // Shared between this function and the job, because a stopped wait returns from here while the
    // job still runs; a reference to a local would then dangle. Atomic, as one thread writes it
    // and another reads it.
    auto worker = std::make_shared<std::atomic<QThread *>>(nullptr);
    std::unique_ptr<TCoreDatabase> db = frame.RunDatabaseJobHandOver(
        frame.CreateDatabase(),
        [worker](TCoreDatabase &d) {
            *worker = QThread::currentThread();
            // A false answer becomes an exception, so the job ends as Failed and the lists are
            // never asked of an unconnected database.
            if (!d.Connect())
                throw Exception(QStringLiteral("not connected"));
            d.Tables().RefreshList();
            if (d.SupportsViews())
                d.Views().RefreshList();
        },
        QStringLiteral("Connecting..."), error, result);
    // Stays null when the job did not reach its first statement.
    workerThread = *worker;
    return db;
}

QStringList TableNames(TCoreDatabase &db)
{
    // Reads the list as the worker left it and does not refresh it, so a name found here shows
    // that the loaded list came over with the database.
    QStringList names;
    for (int i = 0; i < db.Tables().Count(); ++i)
        names << db.Tables().GetItem(i)->Name;
    return names;
}

// The database handed over is used on this thread: a query and the disconnection.
void UseOnThisThread(TCoreDatabase &db, const QString &table, const QString &sql)
{
    EXPECT_EQ(db.thread(), QThread::currentThread());
    EXPECT_TRUE(db.GetConnected());
    // The MariaDB cases pass an empty name, as they expect no particular table.
    if (!table.isEmpty()) {
        EXPECT_TRUE(TableNames(db).contains(table)) << TableNames(db).join(' ').toStdString();
    }
    std::unique_ptr<TDataSet> query = db.CreateQuery(sql, 0);
    query->Open();
    ASSERT_FALSE(query->Eof());
    EXPECT_GT(query->Field(0)->AsLargeInt(), 0);
    query->Close();
    // The data set is given up before the disconnection, so that it does not outlive the
    // connection it reads from.
    TCoreDatabase::ReleaseDataSet(query);
    db.Disconnect();
    EXPECT_FALSE(db.GetConnected());
}

} // namespace

// Each kind survives the hand-over: connected and listed on the worker, then queried and
// disconnected on this thread.
TEST_F(FrameTest, DatabaseConnectedOnAWorkerIsUsedOnTheGuiThread)
{
    struct Case
    {
        const char *Label;
        std::function<bool(std::unique_ptr<TBaseConnectFrame> &)> Make;   // false: skip
        QString Table;
        QString Sql;
    };
    // The SQLite case comes first and its Make always answers true, so it runs even where no
    // server is available. The MariaDB queries add 1 to the count: the value stays above zero even
    // if the count is 0.
    const Case cases[] = {
        {"SQLite demo by ODBC",
         [](std::unique_ptr<TBaseConnectFrame> &frame) {
             Demo();
             auto *odbc = new TODBCConnectFrame;
             odbc->SetDatabaseName(QStringLiteral("TarnwickDemo"));
             frame.reset(odbc);
             return true;
         },
         QStringLiteral("customers"), QStringLiteral("select count(*) from customers")},
        {"MariaDB",
         [](std::unique_ptr<TBaseConnectFrame> &frame) {
             auto *my = new TMyDBConnectFrame;
             SetServer(*my, MariaDbServer());
             // The frame gets its owner before the answer is given, so it is freed also when the
             // server is missing.
             frame.reset(my);
             return MariaDbServer().Available;
         },
         QString(), QStringLiteral("select 1 + count(*) from information_schema.tables")},
        {"MariaDB through the SSH tunnel",
         [](std::unique_ptr<TBaseConnectFrame> &frame) {
             auto *my = new TMyDBConnectFrame;
             SetServer(*my, MariaDbServer());
             const SshServer &ssh = TestSshServer();
             my->SetUseSSH(true);
             // Only the tunnel's end is set here; the address of the database itself comes from
             // SetServer, as in the case without a tunnel.
             my->SSHConnectFrame->SetHost(QStringLiteral("127.0.0.1"));
             my->SSHConnectFrame->SetPort(QString::number(ssh.Port));
             my->SSHConnectFrame->SetLogin(ssh.User);
             my->SSHConnectFrame->SetKeyAuth(true);
             my->SSHConnectFrame->SetPrivateKey(ssh.KeyFile);
             frame.reset(my);
             return MariaDbServer().Available && ssh.Available;
         },
         QString(), QStringLiteral("select 1 + count(*) from information_schema.tables")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        std::unique_ptr<TBaseConnectFrame> frame;
        if (!c.Make(frame)) {
            TW_REQUIRE_SERVER(MariaDbServer());
            TW_REQUIRE_SERVER(TestSshServer());
        }
        // Starts at the opposite of the expected value, so Done can only have come from the job.
        TDatabaseJobResult result = TDatabaseJobResult::Failed;
        QString error;
        QThread *worker = nullptr;
        std::unique_ptr<TCoreDatabase> db = ConnectOnWorker(*frame, result, error, worker);
        ASSERT_EQ(result, TDatabaseJobResult::Done) << error.toStdString();
        ASSERT_NE(db, nullptr);
        EXPECT_NE(worker, QThread::currentThread());
        UseOnThisThread(*db, c.Table, c.Sql);
    }
    EXPECT_TRUE(WaitFor([] { return TBaseConnectFrame::RunningDatabaseJobs() == 0; }, 30000));
}

TEST_F(FrameTest, FailedOrStoppedHandOverFreesTheDatabaseOnItsWorker)
{
    // A failure: no database, the server's message.
    TMyDBConnectFrame refused;
    refused.SetHost(QStringLiteral("127.0.0.1"));
    refused.SetPort(QString::number(FreeLoopbackPort()));   // nobody listens
    refused.SetDatabaseName(QStringLiteral("any"));
    TDatabaseJobResult result = TDatabaseJobResult::Done;
    QString error;
    QThread *worker = nullptr;
    EXPECT_EQ(ConnectOnWorker(refused, result, error, worker), nullptr);
    EXPECT_EQ(result, TDatabaseJobResult::Failed);
    EXPECT_FALSE(error.isEmpty());

    // A server that accepts connections and never answers: Stop gives control back at once.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Keeps the accepted sockets at hand for the abort below; the server remains their parent and
    // deletes them.
    QList<QTcpSocket *> peers;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            peers << s;
    });
    TMyDBConnectFrame frame;
    frame.SetHost(QStringLiteral("127.0.0.1"));
    frame.SetPort(QString::number(silent.serverPort()));
    frame.SetDatabaseName(QStringLiteral("any"));
    // Has to be set before ConnectOnWorker, which does not return until the wait is over. After
    // 300 ms the click reaches the wait window through the events handled during that call.
    QTimer::singleShot(300, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *wait = qobject_cast<TfmWaitThread *>(w); wait && wait->isVisible())
                wait->bStop()->click();
        }
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ConnectOnWorker(frame, result, error, worker), nullptr);
    EXPECT_EQ(result, TDatabaseJobResult::Cancelled);
    EXPECT_LT(timer.elapsed(), 5000);
    // The caller is free again, but the job still holds its database and waits for the server's
    // first answer.
    EXPECT_EQ(TBaseConnectFrame::RunningDatabaseJobs(), 1);   // the worker still waits
    // The sockets arrive through this thread's events. Without a peer there would be nothing to
    // abort, and the worker would go on waiting.
    ASSERT_TRUE(WaitFor([&] { return !peers.isEmpty(); }, 5000));
    // Cutting the connections ends the worker's wait. Closing the server next means that a further
    // attempt is refused and not left hanging, so the count can fall to 0.
    for (QTcpSocket *s : peers)
        s->abort();
    silent.close();
    EXPECT_TRUE(WaitFor([] { return TBaseConnectFrame::RunningDatabaseJobs() == 0; }, 60000));
}
