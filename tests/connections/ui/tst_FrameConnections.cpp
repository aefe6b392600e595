/*
 * Runs the connection frames' own actions (test, list databases, create database, stop) against a
 * demo ODBC source, a MariaDB server, an SSH server and dead endpoints, and checks what the user
 * is told. An action blocks in modal dialogs, so each test queues its answers in a responder
 * first, triggers the action, and then reads the recorded "title: message" texts. Database work
 * runs in a worker behind a wait window. The count of running jobs is shared by all frames, so a
 * test that leaves a worker behind must wait for it before it ends.
 */
#include "connections/ui/AccessConnectFm.h"
#include "connections/ui/MsDBConnectFm.h"
#include "connections/ui/MyDBConnectFm.h"
#include "connections/ui/ODBCConnectFm.h"
#include "connections/ui/OleDBConnectFm.h"
#include "connections/ui/OraConnectFm.h"
#include "connections/ui/UniConnectFm.h"

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/MsgDialogs.h"
#include "core/ui/WaitThreadF.h"
#include "tests/connections/ui/FrameFixture.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/MySqlFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSsh.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace testsupport;

namespace {

// Runs the frame's test action and answers the message it shows; returns "title: message".
QString RunTest(TBaseConnectFrame &frame)
{
    // The responder has to exist before the trigger, because the trigger returns only after the
    // message has been answered. With no message shown, value(0) yields an empty string, so the
    // caller's comparison fails instead of the read going out of range.
    TModalResponder responder;
    responder.Then([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
    frame.aTestConnect->trigger();
    return responder.Seen().value(0);
}

} // namespace

TEST_F(FrameTest, OdbcTestOnTheDemoDataSources)
{
    const DemoDatabase &demo = Demo();
    // File data sources are where the driver manager of the test run keeps them.
    EXPECT_EQ(TODBCConnectFrame::FileDSNFolder(),
              QDir(qEnvironmentVariable("ODBCSYSINI")).filePath("ODBCDataSources"));
    TODBCConnectFrame frame;
    // The data source list comes from the driver manager (the test run's ini files).
    EXPECT_TRUE(frame.cbUserODBCDSN->Items().contains(QStringLiteral("TarnwickDemo")));
    // The name goes in while the frame is in its initial data source mode; the file mode is tried
    // further down.
    frame.SetDatabaseName(QStringLiteral("TarnwickDemo"));
    EXPECT_EQ(RunTest(frame), "Information: Test connection succeeded!");

    // A named object, so it stays in force until the test ends and also covers the failing cases
    // below.
    CurrentDir here(demo.Dir());
    frame.SetUseFileDSN(true);
    frame.SetDatabaseName(demo.FileDSN());
    EXPECT_EQ(RunTest(frame), "Information: Test connection succeeded!");

    // The failure text must name the file, so the user can tell which path was wrong.
    frame.SetDatabaseName(demo.Dir() + QStringLiteral("/missing.dsn"));
    const QString failed = RunTest(frame);
    EXPECT_TRUE(failed.startsWith(QStringLiteral("Error: Connection Failed:\n")))
        << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("missing.dsn"))) << failed.toStdString();

    // Back in the data source mode, the unknown name is typed straight into the list's edit, as a
    // user would do it.
    frame.SetUseFileDSN(false);
    frame.cbUserODBCDSN->SetText(QStringLiteral("NoSuchSource"));
    const QString bad = RunTest(frame);
    EXPECT_TRUE(bad.startsWith(QStringLiteral("Error: Connection Failed:\n")))
        << bad.toStdString();
    // Successful and failed tests alike must have ended their workers by the time the message is
    // answered.
    EXPECT_EQ(TBaseConnectFrame::RunningDatabaseJobs(), 0);
}

// Covers kinds whose database may not be available: the test action must answer with a plain
// error. A kind that the registry reports as available is skipped, so the table can stay as it is
// when one is added.
TEST_F(FrameTest, KindsNotBuiltYetSaySo)
{
    struct Case
    {
        const char *Name;
        // A factory instead of a frame, so each widget is created inside the loop and gone before
        // the next case.
        std::function<std::unique_ptr<TBaseConnectFrame>()> Make;
        int Kind;
    };
    const Case cases[] = {
        {"OLE DB", [] { return std::make_unique<TOleDBConnectFrame>(); }, 1},
        {"SQL Server", [] { return std::make_unique<TMsDBConnectFrame>(); }, 3},
        {"Access", [] { return std::make_unique<TAccessConnectFrame>(); }, 5},
        {"Oracle", [] { return std::make_unique<TOraConnectFrame>(); }, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto frame = c.Make();
        // These frames are incomplete without a database name, and an incomplete frame has its
        // test action disabled, so there would be no message to check.
        frame->SetDatabaseName(QStringLiteral("x"));
        if (IsSourceDatabaseKindAvailable(c.Kind))
            continue;   // the kind has landed: its own tests cover it
        const QString shown = RunTest(*frame);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Error: Connection Failed:\n")));
        EXPECT_TRUE(shown.contains(QStringLiteral("is not available yet"))) << shown.toStdString();
    }
}

// The OLE DB frame has no login fields: the database it makes keeps the connection string's
// User ID and Password, whichever kind the provider leads to (they were blanked).
TEST_F(FrameTest, OleDbDatabaseKeepsTheLoginOfItsString)
{
    for (const char *provider : {"SQLOLEDB", "MSDAORA", "Microsoft.Jet.OLEDB.4.0", "MSDASQL"}) {
        SCOPED_TRACE(provider);
        TOleDBConnectFrame frame;
        // The password is quoted because it holds the separator: cutting the string at each
        // semicolon would give "ti instead of ti;ger.
        frame.SetDatabaseName(
            QStringLiteral("Provider=%1;Data Source=x;User ID=scott;Password=\"ti;ger\"")
                .arg(QLatin1String(provider)));
        // The object is only made and inspected here; the test does not call Connect on it.
        const std::unique_ptr<TCoreDatabase> db = frame.CreateDatabase();
        ASSERT_TRUE(db);
        EXPECT_EQ(db->Login, QStringLiteral("scott"));
        EXPECT_EQ(db->Password, QStringLiteral("ti;ger"));
    }
}

TEST_F(FrameTest, MySqlDatabasesListedAndCreated)
{
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    TMyDBConnectFrame frame;
    SetServer(frame, server);
    EXPECT_EQ(RunTest(frame), "Information: Test connection succeeded!");

    // The popup handlers are called directly, so no drop-down list has to be opened on screen.
    frame.edDatabasePropertiesInitPopup();
    QStringList names = frame.edDatabase->Items();
    // The only fatal check after the server requirement stands before the database is created;
    // later failures still reach the drop at the end.
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), "<Create new database>");
    EXPECT_TRUE(names.contains(server.Database));

    // A name with a back-quote, a quote and a blank is one identifier on the server.
    const QString odd = QStringLiteral("tw`frame's db");
    {
        TModalResponder responder;
        // Two dialogs come in turn: the name prompt, then the result message. The prompt is
        // therefore Seen() entry 0 and the message entry 1.
        responder
            .Then([&](QWidget *dialog) {
                // The leading blanks must not become part of the name: the check below expects the
                // bare name.
                dialog->findChild<QLineEdit *>()->setText(QStringLiteral("  ") + odd);
                ClickDialogButton(dialog, mrOk);
            })
            .Click(mrOk);
        // Choosing the create entry and closing the list is what opens the prompt.
        frame.edDatabase->SetText(TBaseConnectFrame::GetCreateNewDatabaseText());
        frame.edDatabasePropertiesCloseUp();
        EXPECT_EQ(responder.Seen().value(1),
                  "Information: New database has been successfully created.");
    }
    EXPECT_EQ(frame.GetDatabaseName(), odd);
    frame.edDatabasePropertiesInitPopup();
    EXPECT_TRUE(frame.edDatabase->Items().contains(odd));

    // The same name again: the server's error, and the name emptied.
    {
        TModalResponder responder;
        responder
            .Then([&](QWidget *dialog) {
                dialog->findChild<QLineEdit *>()->setText(odd);
                ClickDialogButton(dialog, mrOk);
            })
            .Click(mrOk);
        // This time the action is called directly, without going through the list.
        frame.CreateNewDatabase();
        EXPECT_TRUE(responder.Seen().value(1).startsWith(QStringLiteral("Error: ")));
        EXPECT_TRUE(responder.Seen().value(1).contains(QStringLiteral("exists")))
            << responder.Seen().value(1).toStdString();
    }
    EXPECT_EQ(frame.GetDatabaseName(), "");
    // Inside a back-quoted identifier a back-quote is written twice, so tw`frame's db becomes
    // `tw``frame's db`. A leftover database would make the first creation fail on a server that is
    // used again.
    ExecMariaDb(QStringLiteral("drop database `tw``frame's db`"));
}

// The SSH page's values reach the tunnel: the test sshd takes keys from the current user and
// a password from one account only, so a wrong mapping (host, port, user, key file or
// password) shows up as a failed login.
TEST_F(FrameTest, MySqlTestThroughAnSshTunnel)
{
    const TestServer &server = MariaDbServer();
    TW_REQUIRE_SERVER(server);
    const SshServer &ssh = TestSshServer();
    TW_REQUIRE_SERVER(ssh);
    struct Case
    {
        const char *Label;
        QString Login;
        QString KeyFile;    ///< empty: the password below
        QString Password;
        QString Expected;
        // How many logins the SSH server must have accepted through this case: 1 for a success, 0
        // for a refusal.
        int Logins;
    };
    // The wrong password is the right one in upper case, so the test password needs at least one
    // lower-case letter. The last case sends the right password to an account that may not use
    // one, which must read differently from a wrong password.
    const Case cases[] = {
        {"authorized key", ssh.User, ssh.KeyFile, QString(),
         QStringLiteral("Test connection succeeded!"), 1},
        {"unknown key", ssh.User, ssh.StrangerKeyFile, QString(),
         QStringLiteral("refused the key file"), 0},
        {"key with a pass phrase", ssh.User, ssh.LockedKeyFile, QString(),
         QStringLiteral("pass phrase"), 0},
        {"password", ssh.PasswordUser, QString(), ssh.Password,
         QStringLiteral("Test connection succeeded!"), 1},
        {"wrong password", ssh.PasswordUser, QString(), ssh.Password.toUpper(),
         QStringLiteral("refused the password"), 0},
        {"password refused by the server", ssh.RefusedUser, QString(), ssh.Password,
         QStringLiteral("takes no password logins"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        TMyDBConnectFrame frame;
        // Seen from the SSH server, the database server is on its own loopback.
        SetServer(frame, server);
        frame.SetUseSSH(true);
        frame.SSHConnectFrame->SetHost(QStringLiteral("127.0.0.1"));
        frame.SSHConnectFrame->SetPort(QString::number(ssh.Port));
        frame.SSHConnectFrame->SetLogin(c.Login);
        // The key file alone decides the mode: an empty one means password authentication.
        frame.SSHConnectFrame->SetKeyAuth(!c.KeyFile.isEmpty());
        frame.SSHConnectFrame->SetPrivateKey(c.KeyFile);
        frame.SSHConnectFrame->SetPassword(c.Password);
        ASSERT_TRUE(frame.IsComplete());
        const char *method = c.KeyFile.isEmpty() ? "password" : "publickey";
        // The server's count runs on over the cases, so only the difference counts. After the
        // authorized key has added one publickey login, the unknown key must add none.
        const int before = ssh.AcceptedLogins(method);
        const QString shown = RunTest(frame);
        EXPECT_TRUE(shown.contains(c.Expected)) << shown.toStdString();
        // The title must agree with the outcome: Information only where a login was expected, an
        // error title otherwise.
        EXPECT_EQ(shown.startsWith(QStringLiteral("Information: ")), c.Logins == 1)
            << shown.toStdString();
        EXPECT_EQ(ssh.AcceptedLogins(method) - before, c.Logins);
        // No message may show the password. The size test is needed because every string contains
        // the empty string, which would fail the key cases.
        EXPECT_FALSE(c.Password.size() && shown.contains(c.Password)) << shown.toStdString();
    }
    EXPECT_EQ(TBaseConnectFrame::RunningDatabaseJobs(), 0);
}

TEST_F(FrameTest, CreateDatabaseCancelledOrUnnamed)
{
    TMyDBConnectFrame frame;
    frame.SetDatabaseName(QStringLiteral("before"));
    {
        TModalResponder responder;
        responder.Click(mrCancel);
        frame.CreateNewDatabase();
    }
    EXPECT_EQ(frame.GetDatabaseName(), "");
    // Cancelling has emptied the name, so it is filled again; otherwise the second half could not
    // show that an error empties it too.
    frame.SetDatabaseName(QStringLiteral("before"));
    {
        TModalResponder responder;
        responder
            .Then([](QWidget *dialog) {
                // A name of blanks counts as empty. The prompt closes first and the error follows
                // as the second dialog.
                dialog->findChild<QLineEdit *>()->setText(QStringLiteral("   "));
                ClickDialogButton(dialog, mrOk);
            })
            .Click(mrOk);
        frame.CreateNewDatabase();
        EXPECT_EQ(responder.Seen().value(1), "Error: Database name can't be empty!");
    }
    EXPECT_EQ(frame.GetDatabaseName(), "");
}

TEST_F(FrameTest, DatabaseListOfAnUnreachableServerHoldsOnlyTheCreateEntry)
{
    TMyDBConnectFrame frame;
    frame.SetHost(QStringLiteral("127.0.0.1"));
    frame.SetPort(QString::number(FreeLoopbackPort()));   // nobody listens
    TModalResponder responder;
    responder.Click(mrOk);
    // The stale entry shows that the list is replaced even when the server cannot be asked.
    QStringList list = {"stale"};
    frame.FillDatabaseList(list);
    EXPECT_EQ(list, QStringList({"<Create new database>"}));
    EXPECT_TRUE(responder.Seen().value(0).startsWith(QStringLiteral("Error: ")));
}

TEST_F(FrameTest, StopEndsTheWaitForADeadServerAtOnce)
{
    // A server that accepts connections and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> peers;
    // The server lives in the test's thread, so connections are picked up by the event loop that
    // runs while the action waits. The sockets are kept but nothing is written to them: a MySQL
    // client waits for the server to speak first.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            peers << s;
    });
    TMyDBConnectFrame frame;
    frame.SetHost(QStringLiteral("127.0.0.1"));
    frame.SetPort(QString::number(silent.serverPort()));
    frame.SetDatabaseName(QStringLiteral("any"));

    QElapsedTimer timer;
    // Armed before the trigger, which does not return while the wait window is open. The timer
    // fires inside that wait and presses the stop button of the visible wait window.
    QTimer::singleShot(300, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *wait = qobject_cast<TfmWaitThread *>(w); wait && wait->isVisible())
                wait->bStop()->click();
        }
    });
    timer.start();
    TModalResponder none;   // no message after a stop
    frame.aTestConnect->trigger();
    // Well above the 300 ms before the click, yet short enough to show that the action did not sit
    // out the dead connection.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(none.Seen().isEmpty());
    EXPECT_EQ(TBaseConnectFrame::RunningDatabaseJobs(), 1);   // the worker still waits

    // The server goes away: the worker ends on its own and frees its database.
    ASSERT_TRUE(WaitFor([&] { return !peers.isEmpty(); }, 5000));
    // Dropping the connections ends the worker's read, and closing the listener leaves it nothing
    // to connect to again. The worker must be gone before the test ends, since other tests expect
    // a job count of 0.
    for (QTcpSocket *s : peers)
        s->abort();
    silent.close();
    EXPECT_TRUE(WaitFor([] { return TBaseConnectFrame::RunningDatabaseJobs() == 0; }, 60000));
}

TEST_F(FrameTest, ScreenshotsOfEveryFrame)
{
    TUniConnectFrame uni;
    uni.resize(520, 420);
    uni.show();
    // The position is the page number, so the order must match the universal frame's built-in
    // pages.
    const char *const pages[] = {"odbc", "oledb", "sqlserver", "mysql", "access", "oracle"};
    for (int page = 0; page < 6; ++page) {
        uni.SetConnectionPage(page);
        QApplication::processEvents();
        const QImage image =
            SaveScreenshot(&uni, QStringLiteral("frame-") + QLatin1String(pages[page]));
        EXPECT_EQ(image.size(), uni.size()) << pages[page];
        // The layout may widen the frame beyond the requested 520, but not without limit. A page
        // that painted nothing would show only a few colours.
        EXPECT_GE(image.width(), 520);
        EXPECT_LT(image.width(), 1200);
        EXPECT_GT(DistinctColours(image), 8) << pages[page];
    }
    // The SSH page is prepared while the Oracle page, the last of the loop, is still active; it
    // comes into view once page 3 is chosen.
    TMyDBConnectFrame *my = uni.Frame<TMyDBConnectFrame>();
    my->pcMain->setCurrentWidget(my->tsSSH);
    uni.Frame<TMyDBConnectFrame>()->SetUseSSH(true);
    uni.SetConnectionPage(3);
    QApplication::processEvents();
    EXPECT_GT(DistinctColours(SaveScreenshot(&uni, QStringLiteral("frame-ssh"))), 8);
}
