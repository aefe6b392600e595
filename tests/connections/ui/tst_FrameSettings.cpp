/*
 * Checks the connection frames without any server: their defaults, when they count as complete,
 * which controls are enabled, and how settings travel to and from the settings store, database
 * objects and project data. Many tests are tables of cases, each with a factory, so every case
 * starts from an untouched frame. The storage tests write through one frame, load through a second
 * one and also look at the raw store, whose root key comes from the fixture. Passwords are
 * followed throughout: they reach the database objects but neither the store nor the project's
 * connection info.
 */
#include "connections/ui/AccessConnectFm.h"
#include "connections/ui/MsDBConnectFm.h"
#include "connections/ui/MyDBConnectFm.h"
#include "connections/ui/ODBCConnectFm.h"
#include "connections/ui/OleDBConnectFm.h"
#include "connections/ui/OraConnectFm.h"
#include "connections/ui/SSHConnectFm.h"
#include "connections/ui/UniConnectFm.h"

#include "connections/ODBCDatabase.h"
#include "connections/mymeta.h"
#include "core/meta/ConnectionKinds.h"
#include "core/project/ProjectClasses.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/cxDvsEdit.h"
#include "metadata/mysql/MySQLMeta.h"
#include "tests/connections/ui/FrameFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using TFrameFactory = std::function<std::unique_ptr<TBaseConnectFrame>()>;

// Wraps the creation of a frame class in a callable, so a table can name the class while the
// widget is only made in the loop. Each call gives a fresh frame owned by the caller, and no case
// sees the edits of another.
template <class F> TFrameFactory Factory()
{
    return [] { return std::make_unique<F>(); };
}

// Lists the settings a frame says it uses, joined by commas in the order of the names below. A
// frame that answers yes for 2, 3 and 4 gives "DBName,Login,Password", as the Access frame does.
QString UsedSettings(const TBaseConnectFrame &frame)
{
    // The position of a name is the setting number passed to UsesSetting, so the order must follow
    // that numbering.
    static const char *const names[] = {"Host", "Port", "DBName", "Login", "Password",
                                        "CommandTimeout", "ConnectionTimeout", "SpecAuth",
                                        "ConnectAs"};
    QStringList used;
    // 9 is the length of the list above; the two have to grow together.
    for (int i = 0; i < 9; ++i) {
        if (frame.UsesSetting(i))
            used << QLatin1String(names[i]);
    }
    return used.join(QLatin1Char(','));
}

} // namespace

// Pins down what each frame holds before anyone touches it, including which settings it claims to
// use. A changed default shows up here under the name of its frame.
TEST_F(FrameTest, DefaultsOfEveryFrame)
{
    struct Case
    {
        const char *Name;
        TFrameFactory Make;
        QString Key;
        int Kind;
        QString Used;
        // Expected for the untouched frame, and also the expected enabled state of its test
        // action.
        bool Complete;
        QString Host, Port, Login;
        int ConnectionTimeout, CommandTimeout;
        // The meaning differs by frame. For ODBC true means that the entered credentials are used;
        // for SQL Server false selects SQL Server authentication, and true, the default, leaves
        // the login fields disabled.
        bool SpecAuth;
    };
    // The server-only SQL Server and MySQL frames start complete because their defaults fill every
    // required field. Their database variants differ by the DBName setting, which starts empty and
    // keeps them incomplete.
    const Case cases[] = {
        {"ODBC", Factory<TODBCConnectFrame>(), "ODBCConnection", ckODBC,
         "DBName,Login,Password,ConnectionTimeout,SpecAuth", false, "", "", "", 30, 0, false},
        {"OLE DB", Factory<TOleDBConnectFrame>(), "OleDBConnection", ckOleDb,
         "DBName,CommandTimeout,ConnectionTimeout", false, "", "", "", 30, 15, false},
        {"SQL Server", Factory<TMsConnectFrame>(), "SQLServerConnection", ckSQLServer,
         "Host,Login,Password,CommandTimeout,ConnectionTimeout,SpecAuth", true, "(local)", "",
         "", 60, 0, true},
        {"SQL Server database", Factory<TMsDBConnectFrame>(), "SQLServerConnection",
         ckSQLServer, "Host,DBName,Login,Password,CommandTimeout,ConnectionTimeout,SpecAuth",
         false, "(local)", "", "", 60, 0, true},
        {"MySQL", Factory<TMyConnectFrame>(), "MySQLConnection", ckMySQL,
         "Host,Port,Login,Password", true, "localhost", "3306", "root", 0, 0, false},
        {"MySQL database", Factory<TMyDBConnectFrame>(), "MySQLConnection", ckMySQL,
         "Host,Port,DBName,Login,Password", false, "localhost", "3306", "root", 0, 0, false},
        {"Access", Factory<TAccessConnectFrame>(), "AccessConnection", ckAccess,
         "DBName,Login,Password", false, "", "", "", 0, 0, false},
        {"Oracle", Factory<TOraConnectFrame>(), "OracleConnection", ckOracle,
         "DBName,Login,Password,ConnectAs", false, "", "", "", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto frame = c.Make();
        EXPECT_EQ(frame->GetRegistryKeyName(), c.Key);
        EXPECT_EQ(frame->GetConnectionKind(), c.Kind);
        EXPECT_EQ(UsedSettings(*frame), c.Used);
        EXPECT_EQ(frame->IsComplete(), c.Complete);
        EXPECT_EQ(frame->GetHost(), c.Host);
        EXPECT_EQ(frame->GetPort(), c.Port);
        EXPECT_EQ(frame->GetLogin(), c.Login);
        EXPECT_EQ(frame->GetDatabaseName(), "");
        EXPECT_EQ(frame->GetConnectionTimeout(), c.ConnectionTimeout);
        EXPECT_EQ(frame->GetCommandTimeout(), c.CommandTimeout);
        EXPECT_EQ(frame->GetSpecAuth(), c.SpecAuth);
        // Called by hand, as no event loop runs here to bring the action's enabled state up to
        // date.
        frame->UpdateActions();
        EXPECT_EQ(frame->aTestConnect->isEnabled(), c.Complete);
    }
    // Settings that only some frames have are checked outside the table.
    TOraConnectFrame oracle;
    EXPECT_EQ(oracle.GetConnectAs(), "Normal");
    TMyConnectFrame my;
    EXPECT_TRUE(my.cbUseCompressedProtocol->isChecked());
    EXPECT_FALSE(my.GetUseSSH());
    EXPECT_EQ(my.pcMain->currentWidget(), my.tsMySQL);
    TSSHConnectFrame ssh;
    EXPECT_EQ(ssh.GetHost(), "");
    EXPECT_EQ(ssh.GetPort(), "22");
    EXPECT_EQ(ssh.GetLogin(), "root");
    EXPECT_FALSE(ssh.GetKeyAuth());
    // Only the host is missing, as port and user have defaults; filling in the host alone
    // completes the page.
    EXPECT_FALSE(ssh.IsComplete());
}

// Each case makes a fresh frame, applies one step and checks IsComplete together with the test
// action, which must agree. Most steps first fill in what the frame lacks, so that a single field
// decides the result.
TEST_F(FrameTest, CompletenessOfEveryFrame)
{
    using TStep = std::function<void(TBaseConnectFrame &)>;
    // Turns a step written for the MySQL database frame into one that takes the base class. The
    // cast is unchecked, so it may only be used in cases whose factory makes that very frame. The
    // step is captured by value and so outlives the call.
    auto my = [](const std::function<void(TMyDBConnectFrame &)> &f) {
        return [f](TBaseConnectFrame &frame) { f(static_cast<TMyDBConnectFrame &>(frame)); };
    };
    struct Case
    {
        const char *Name;
        TFrameFactory Make;
        TStep Step;
        bool Complete;
    };
    const Case cases[] = {
        {"MySQL: database entered", Factory<TMyDBConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetDatabaseName(QStringLiteral("shop")); }, true},
        {"MySQL: blank database name", Factory<TMyDBConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetDatabaseName(QStringLiteral("  ")); }, false},
        {"MySQL: port 0", Factory<TMyDBConnectFrame>(),
         [](TBaseConnectFrame &f) {
             f.SetDatabaseName(QStringLiteral("shop"));
             // With the database name given, the port is the only thing left that can make the
             // frame incomplete.
             f.SetPort(QStringLiteral("0"));
         }, false},
        {"MySQL: port 00", Factory<TMyDBConnectFrame>(),
         [](TBaseConnectFrame &f) {
             f.SetDatabaseName(QStringLiteral("shop"));
             // Unlike "0", the text "00" is accepted, so the check does not go by the numeric
             // value.
             f.SetPort(QStringLiteral("00"));
         }, true},
        {"MySQL: no user", Factory<TMyDBConnectFrame>(),
         [](TBaseConnectFrame &f) {
             f.SetDatabaseName(QStringLiteral("shop"));
             // The user has a default, root, so it must be emptied on purpose.
             f.SetLogin(QString());
         }, false},
        {"MySQL: tunnel on, SSH user empty", Factory<TMyDBConnectFrame>(),
         my([](TMyDBConnectFrame &f) {
             f.SetDatabaseName(QStringLiteral("shop"));
             f.SetUseSSH(true);
             f.SSHConnectFrame->SetHost(QStringLiteral("gate"));
             // The SSH user also defaults to root; with the host filled in, the emptied user is
             // the only gap.
             f.SSHConnectFrame->SetLogin(QString());
         }), false},
        {"MySQL: tunnel on, SSH page complete", Factory<TMyDBConnectFrame>(),
         my([](TMyDBConnectFrame &f) {
             f.SetDatabaseName(QStringLiteral("shop"));
             f.SetUseSSH(true);
             // Host alone is enough, as the default port, user and password authentication stay in
             // place; an empty SSH password does not count as a gap.
             f.SSHConnectFrame->SetHost(QStringLiteral("gate"));
         }), true},
        {"MySQL: tunnel off, SSH page incomplete", Factory<TMyDBConnectFrame>(),
         my([](TMyDBConnectFrame &f) {
             f.SetDatabaseName(QStringLiteral("shop"));
             // The same gap would matter with the tunnel on; while it is off, the SSH page has no
             // say.
             f.SSHConnectFrame->SetPort(QString());
         }), true},
        {"MySQL: tunnel on, key auth without key file", Factory<TMyDBConnectFrame>(),
         my([](TMyDBConnectFrame &f) {
             f.SetDatabaseName(QStringLiteral("shop"));
             f.SetUseSSH(true);
             f.SSHConnectFrame->SetHost(QStringLiteral("gate"));
             // Switching to key authentication makes the key file a required field, and it is
             // still empty.
             f.SSHConnectFrame->SetKeyAuth(true);
         }), false},
        {"ODBC: select entry", Factory<TODBCConnectFrame>(), [](TBaseConnectFrame &) {}, false},
        {"ODBC: file DSN path", Factory<TODBCConnectFrame>(),
         [](TBaseConnectFrame &f) {
             // The mode comes first, because each mode has its own list and the name goes to that
             // of the active one.
             static_cast<TODBCConnectFrame &>(f).SetUseFileDSN(true);
             f.SetDatabaseName(QStringLiteral("  /data/shop.dsn "));
         }, true},
        {"ODBC: empty file DSN path", Factory<TODBCConnectFrame>(),
         [](TBaseConnectFrame &f) { static_cast<TODBCConnectFrame &>(f).SetUseFileDSN(true); },
         false},
        {"OLE DB: blanks", Factory<TOleDBConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetDatabaseName(QStringLiteral("   ")); }, false},
        {"OLE DB: string", Factory<TOleDBConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetDatabaseName(QStringLiteral(" Provider=x")); }, true},
        {"SQL Server: SQL auth without user", Factory<TMsConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetSpecAuth(false); }, false},
        {"SQL Server: SQL auth, user, no password", Factory<TMsConnectFrame>(),
         [](TBaseConnectFrame &f) {
             f.SetSpecAuth(false);
             // A user is required under SQL Server authentication, but an empty password is
             // allowed.
             f.SetLogin(QStringLiteral("sa"));
         }, true},
        {"SQL Server: blank server", Factory<TMsConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetHost(QStringLiteral(" ")); }, false},
        {"SQL Server database: name", Factory<TMsDBConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetDatabaseName(QStringLiteral("master")); }, true},
        {"Access: path", Factory<TAccessConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetDatabaseName(QStringLiteral("/data/a.mdb")); }, true},
        {"Oracle: database without credentials", Factory<TOraConnectFrame>(),
         [](TBaseConnectFrame &f) { f.SetDatabaseName(QStringLiteral("ORCL")); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto frame = c.Make();
        c.Step(*frame);
        EXPECT_EQ(frame->IsComplete(), c.Complete);
        // Refreshes the action after the step, so that its state can be compared with IsComplete.
        frame->UpdateActions();
        EXPECT_EQ(frame->aTestConnect->isEnabled(), c.Complete);
    }
}

// Follows Qt's focus chain instead of sending Tab keys, so the frame need not be shown or active.
// Both authentication modes are walked, since they end in different controls.
TEST_F(FrameTest, TabWalksTheSshPageInItsVisualOrder)
{
    // From the tunnel box, Tab reaches every control of the SSH page as it stands on the page:
    // host, port, user, authentication, then the password or the key file.
    TMyDBConnectFrame my;
    // With the box off the SSH controls are disabled, and Tab would pass them by.
    my.cbUseSSHTunnel->setChecked(true);
    TSSHConnectFrame *ssh = my.SSHConnectFrame;
    for (const bool key : {false, true}) {
        SCOPED_TRACE(key ? "key" : "password");
        ssh->SetKeyAuth(key);
        // The last stop depends on the mode: the key file edit or the password edit, whichever of
        // the two is shown.
        QWidget *last = key ? static_cast<QWidget *>(ssh->edPrivateKey) : ssh->edPassword;
        const std::vector<QWidget *> expected = {ssh->cbHost, ssh->edPort, ssh->edLogin,
                                                 ssh->cbAuthType, last};
        std::vector<QWidget *> walked;
        QWidget *w = my.cbUseSSHTunnel;
        // Stops when enough controls have been found. The focus chain is a ring, so coming back to
        // the tunnel box ends the walk when some are missing.
        while (walked.size() < expected.size()) {
            w = w->nextInFocusChain();
            if (w == my.cbUseSSHTunnel)
                break;
            // The widgets Tab stops at: focusable by Tab and shown on the page.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(ssh)
                && !w->focusProxy() && ssh->isAncestorOf(w)) {
                // A compound control may give the focus to a widget inside it, so such a widget is
                // counted as the expected control that contains it. A widget that belongs to none
                // of them stays itself and makes the comparison fail.
                QWidget *owner = w;
                for (QWidget *c : expected)
                    if (c == w || c->isAncestorOf(w))
                        owner = c;
                // Several inner widgets of one control in a row count as a single stop.
                if (walked.empty() || walked.back() != owner)
                    walked.push_back(owner);
            }
        }
        EXPECT_EQ(walked, expected);
    }
}

// Checks the controls that follow another control: which are enabled or shown after a box, mode,
// authentication or path changes. The frames are not shown, so visibility is asked relative to the
// parent.
TEST_F(FrameTest, FrameSideControls)
{
    // MySQL: the tunnel box switches the SSH page with every control on it.
    TMyDBConnectFrame my;
    EXPECT_FALSE(my.SSHConnectFrame->edLogin->isEnabled());
    my.cbUseSSHTunnel->setChecked(true);
    EXPECT_TRUE(my.SSHConnectFrame->edLogin->isEnabled());
    EXPECT_TRUE(my.SSHConnectFrame->cbHost->isEnabled());
    // Key authentication shows the key file instead of the password.
    my.SSHConnectFrame->SetKeyAuth(true);
    EXPECT_TRUE(my.SSHConnectFrame->GetKeyAuth());
    // isVisibleTo tells whether the edit would be seen if the frame were shown; isVisible would be
    // false for both edits here.
    EXPECT_TRUE(my.SSHConnectFrame->edPrivateKey->isVisibleTo(my.SSHConnectFrame));
    EXPECT_FALSE(my.SSHConnectFrame->edPassword->isVisibleTo(my.SSHConnectFrame));

    // ODBC: the credentials follow the check box, the lists the mode.
    TODBCConnectFrame odbc;
    EXPECT_FALSE(odbc.edUserName->isEnabled());
    odbc.cbUseSpecificAuth->setChecked(true);
    EXPECT_TRUE(odbc.edPassword->isEnabled());
    EXPECT_TRUE(odbc.cbUserODBCDSN->isEnabled());
    EXPECT_FALSE(odbc.buBrowseFileODBCDSN->isEnabled());
    odbc.SetUseFileDSN(true);
    EXPECT_FALSE(odbc.cbUserODBCDSN->isEnabled());
    EXPECT_TRUE(odbc.buBrowseFileODBCDSN->isEnabled());
    // The file mode is a connection kind of its own, although it shares the ODBC frame.
    EXPECT_EQ(odbc.GetConnectionKind(), ckODBCFileDSN);
    EXPECT_TRUE(odbc.bStartODBCManager->isHidden());
    // The first entry is a prompt, not a data source; a frame left on it is incomplete.
    EXPECT_EQ(odbc.cbUserODBCDSN->itemText(0), "(Select the database)");

    // SQL Server: credentials only under SQL Server authentication, also after the frame is
    // enabled again.
    TMsConnectFrame ms;
    EXPECT_FALSE(ms.edLogin->isEnabled());
    // When a parent is enabled again, Qt enables the children that were not disabled explicitly.
    // The login field must therefore carry its own disabled state, or this pair of calls would
    // open it.
    ms.setEnabled(false);
    ms.setEnabled(true);
    EXPECT_FALSE(ms.edLogin->isEnabled());
    ms.rbSQLAuth->setChecked(true);
    EXPECT_TRUE(ms.edLogin->isEnabled());

    // Access: the test button follows the path.
    TAccessConnectFrame access;
    EXPECT_FALSE(access.bTestConnection->isEnabled());
    // No UpdateActions call here: setting the path must reach the button by itself.
    access.SetDatabaseName(QStringLiteral("/data/a.mdb"));
    EXPECT_TRUE(access.bTestConnection->isEnabled());

    // OLE DB: both actions need a string.
    TOleDBConnectFrame ole;
    // Brings the initial state up to date; after the string is set, the action has to follow
    // without a second call.
    ole.UpdateActions();
    EXPECT_FALSE(ole.aEditOLEDBConnectionString->isEnabled());
    ole.SetDatabaseName(QStringLiteral("Provider=x"));
    EXPECT_TRUE(ole.aEditOLEDBConnectionString->isEnabled());
}

// One universal frame stores values that differ from the defaults, and a second one loads them.
// Everything must come back except the passwords, which must not be in the file at all.
TEST_F(FrameTest, SettingsRoundTripWithoutPasswords)
{
    // Holds only letters, digits and a hyphen, which the INI format writes as they stand, so a
    // plain byte search finds it.
    const QString secret = QStringLiteral("s3cr3t-Pa55");
    {
        TUniConnectFrame uni;
        // Loading from the still empty store tells the frames their root key; StoreSettings takes
        // no key of its own.
        uni.LoadSettings(Root);
        // The mode is set before the name, so that the path lands in the file list.
        uni.Frame<TODBCConnectFrame>()->SetUseFileDSN(true);
        uni.Frame<TODBCConnectFrame>()->SetDatabaseName(QStringLiteral("/data/shop.dsn"));
        uni.Frame<TODBCConnectFrame>()->SetSpecAuth(true);
        uni.Frame<TODBCConnectFrame>()->SetLogin(QStringLiteral("odbcuser"));
        uni.Frame<TODBCConnectFrame>()->SetPassword(secret);
        uni.Frame<TODBCConnectFrame>()->SetConnectionTimeout(77);
        uni.Frame<TOleDBConnectFrame>()->SetDatabaseName(
            QStringLiteral("Provider=SQLOLEDB;Data Source=x"));
        uni.Frame<TOleDBConnectFrame>()->SetCommandTimeout(99);
        uni.Frame<TMsDBConnectFrame>()->SetHost(QStringLiteral("mssql.example"));
        uni.Frame<TMsDBConnectFrame>()->SetSpecAuth(false);
        uni.Frame<TMsDBConnectFrame>()->SetLogin(QStringLiteral("sa"));
        uni.Frame<TMsDBConnectFrame>()->SetPassword(secret);
        uni.Frame<TMsDBConnectFrame>()->SetDatabaseName(QStringLiteral("sales"));
        uni.Frame<TMyDBConnectFrame>()->SetHost(QStringLiteral("db.example"));
        uni.Frame<TMyDBConnectFrame>()->SetPort(QStringLiteral("3307"));
        uni.Frame<TMyDBConnectFrame>()->SetPassword(secret);
        uni.Frame<TMyDBConnectFrame>()->SetDatabaseName(QStringLiteral("shop"));
        uni.Frame<TMyDBConnectFrame>()->cbUseCompressedProtocol->setChecked(false);
        uni.Frame<TMyDBConnectFrame>()->SetUseSSH(true);
        uni.Frame<TMyDBConnectFrame>()->SSHConnectFrame->SetHost(QStringLiteral("gate.example"));
        uni.Frame<TMyDBConnectFrame>()->SSHConnectFrame->SetPort(QStringLiteral("2222"));
        uni.Frame<TMyDBConnectFrame>()->SSHConnectFrame->SetLogin(QStringLiteral("tunnel"));
        // The SSH password contains the other one, so a single search of the file covers both.
        uni.Frame<TMyDBConnectFrame>()->SSHConnectFrame->SetPassword(
            secret + QStringLiteral("-ssh"));
        uni.Frame<TMyDBConnectFrame>()->SSHConnectFrame->SetKeyAuth(true);
        uni.Frame<TMyDBConnectFrame>()->SSHConnectFrame->SetPrivateKey(
            QStringLiteral("/keys/id_ed25519"));
        uni.Frame<TAccessConnectFrame>()->SetDatabaseName(QStringLiteral("/data/a.mdb"));
        uni.Frame<TAccessConnectFrame>()->SetPassword(secret);
        uni.Frame<TOraConnectFrame>()->SetDatabaseName(QStringLiteral("ORCL"));
        uni.Frame<TOraConnectFrame>()->SetConnectAs(QStringLiteral("SYSOPER"));
        uni.SetConnectionPage(4);   // saved together, whichever page is active
        uni.StoreSettings();
    }
    // The raw file is searched, so a password stored under an unexpected name is found as well.
    EXPECT_FALSE(StoredBytes().contains(secret.toUtf8()));
    EXPECT_EQ(Stored(QStringLiteral("OracleConnection/ConnectAs")), "SYSOPER");
    // 1 stands for key authentication, which was switched on above.
    EXPECT_EQ(Stored(QStringLiteral("MySQLConnection/SSHAuthType")), "1");
    EXPECT_FALSE(StoredNames().contains(QStringLiteral("MySQLConnection/Password")));

    TUniConnectFrame uni;
    int changes = 0;
    // The handler is attached before loading, so that any event fired by the load would be
    // counted.
    uni.SetOnChange([&](TBaseConnectFrame *) { ++changes; });
    uni.LoadSettings(Root);
    EXPECT_EQ(changes, 0);   // no change event while loading
    EXPECT_TRUE(uni.Frame<TODBCConnectFrame>()->GetUseFileDSN());
    EXPECT_EQ(uni.Frame<TODBCConnectFrame>()->GetDatabaseName(), "/data/shop.dsn");
    EXPECT_EQ(uni.Frame<TODBCConnectFrame>()->GetFileDSNList()->Items(),
              QStringList({"/data/shop.dsn"}));
    // The stored path did not land in the data-source list of the other mode.
    EXPECT_FALSE(
        uni.Frame<TODBCConnectFrame>()->cbUserODBCDSN->Items().contains("/data/shop.dsn"));
    EXPECT_TRUE(uni.Frame<TODBCConnectFrame>()->GetSpecAuth());
    EXPECT_EQ(uni.Frame<TODBCConnectFrame>()->GetLogin(), "odbcuser");
    // The other credentials return while the password is empty and must be entered again.
    EXPECT_EQ(uni.Frame<TODBCConnectFrame>()->GetPassword(), "");
    EXPECT_EQ(uni.Frame<TODBCConnectFrame>()->GetConnectionTimeout(), 77);
    EXPECT_EQ(uni.Frame<TOleDBConnectFrame>()->GetDatabaseName(),
              "Provider=SQLOLEDB;Data Source=x");
    EXPECT_EQ(uni.Frame<TOleDBConnectFrame>()->GetCommandTimeout(), 99);
    EXPECT_EQ(uni.Frame<TMsDBConnectFrame>()->GetHost(), "mssql.example");
    EXPECT_FALSE(uni.Frame<TMsDBConnectFrame>()->GetSpecAuth());
    EXPECT_EQ(uni.Frame<TMsDBConnectFrame>()->GetLogin(), "sa");
    EXPECT_EQ(uni.Frame<TMsDBConnectFrame>()->GetDatabaseName(), "sales");
    // "(local)" is the last recent server whether stored or not.
    EXPECT_EQ(uni.Frame<TMsDBConnectFrame>()->GetHostList()->Items(),
              QStringList({"mssql.example", "(local)"}));
    auto *my = uni.Frame<TMyDBConnectFrame>();
    EXPECT_EQ(my->GetHost(), "db.example");
    EXPECT_EQ(my->GetPort(), "3307");
    EXPECT_EQ(my->GetPassword(), "");
    EXPECT_EQ(my->GetDatabaseName(), "shop");
    EXPECT_FALSE(my->cbUseCompressedProtocol->isChecked());
    EXPECT_TRUE(my->GetUseSSH());
    EXPECT_EQ(my->SSHConnectFrame->GetHost(), "gate.example");
    EXPECT_EQ(my->SSHConnectFrame->GetPort(), "2222");
    EXPECT_EQ(my->SSHConnectFrame->GetLogin(), "tunnel");
    EXPECT_EQ(my->SSHConnectFrame->GetPassword(), "");
    EXPECT_TRUE(my->SSHConnectFrame->GetKeyAuth());
    EXPECT_EQ(my->SSHConnectFrame->GetPrivateKey(), "/keys/id_ed25519");
    // The SSH page keeps a recent host list of its own, apart from the database hosts.
    EXPECT_EQ(my->SSHConnectFrame->GetHostList()->Items(), QStringList({"gate.example"}));
    EXPECT_EQ(uni.Frame<TAccessConnectFrame>()->GetDatabaseName(), "/data/a.mdb");
    EXPECT_EQ(uni.Frame<TAccessConnectFrame>()->cbAccessDB->Items(), QStringList({"/data/a.mdb"}));
    EXPECT_EQ(uni.Frame<TOraConnectFrame>()->GetConnectAs(), "SYSOPER");

    // A user edit after loading is a change.
    my->edLogin->setText(QStringLiteral("admin"));
    EXPECT_EQ(changes, 1);
}

// Storing puts the current host at the head of the recent list and cuts the list to ten. A second
// frame then shows what survived, and the stored names show how many were really written.
TEST_F(FrameTest, RecentHostsKeepTenNewestFirst)
{
    {
        TMyDBConnectFrame frame;
        frame.LoadSettings(Root);
        // One host more than the list holds: after the loop it runs from host11 down to host2, and
        // both localhost and host1 have fallen out.
        for (int i = 1; i <= 11; ++i) {
            frame.SetHost(QStringLiteral("host%1").arg(i));
            frame.StoreSettings();
        }
        frame.SetHost(QStringLiteral("host5"));   // already there: moves up, no duplicate
        frame.StoreSettings();
    }
    TMyDBConnectFrame frame;
    frame.LoadSettings(Root);
    // Storing host5 moves it from the middle to the head and leaves the others in order, which
    // makes ten. The built-in localhost is added on loading as an eleventh entry.
    const QStringList expected = {"host5", "host11", "host10", "host9", "host8",
                                  "host7", "host6",  "host4",  "host3", "host2",
                                  // "localhost" fell out and is appended again on loading
                                  "localhost"};
    EXPECT_EQ(frame.GetHostList()->Items(), expected);
    QStringList names;
    for (const QString &name : StoredNames()) {
        // Keeps what follows the second slash: "MySQLConnection/Hosts/A" gives "A".
        if (name.startsWith(QStringLiteral("MySQLConnection/Hosts/")))
            names << name.section(QLatin1Char('/'), 2);
    }
    // Sorted so that the check does not depend on the order in which the store lists its names.
    names.sort();
    // Ten entries, lettered A to J; the localhost added on loading is not among the stored ones.
    EXPECT_EQ(names, QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));
}

// Covers an empty store, a password that is already in the store, a tunnel that is saved while
// off, and the ODBC file list after a change of mode.
TEST_F(FrameTest, LoadingEdgeCases)
{
    // An empty key changes no control and fires no event.
    TMyDBConnectFrame empty;
    int changes = 0;
    empty.SetOnChange([&](TBaseConnectFrame *) { ++changes; });
    empty.LoadSettings(Root);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(empty.GetHost(), "localhost");
    EXPECT_EQ(empty.GetPort(), "3306");
    // With nothing stored, the list still offers the built-in host.
    EXPECT_EQ(empty.GetHostList()->Items(), QStringList({"localhost"}));

    // A password found in the store is read; the tunnel saved off writes none of its values.
    const QString key = Root + QStringLiteral("\\MySQLConnection");
    // The temporary QSettings is destroyed at the end of the statement and writes its value to the
    // file then, before the frame below loads it.
    QSettings(SettingsFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("MySQLConnection/Password"), QStringLiteral("from-store"));
    TMyDBConnectFrame frame;
    frame.LoadSettings(Root);
    EXPECT_EQ(frame.GetPassword(), "from-store");
    // A host is entered but the tunnel stays off, so there is a value that could wrongly be
    // written.
    frame.SSHConnectFrame->SetHost(QStringLiteral("gate"));
    frame.StoreSettings();
    EXPECT_EQ(Stored(QStringLiteral("MySQLConnection/SSHEnable")), "0");
    for (const char *name : {"SSHHost", "SSHPort", "SSHLogin", "SSHAuthType", "SSHKey"})
        EXPECT_FALSE(StoredNames().contains(QStringLiteral("MySQLConnection/") + name)) << name;
    // A third frame confirms that the stored "0" is read back as off.
    TMyDBConnectFrame again;
    again.LoadSettings(Root);
    EXPECT_FALSE(again.GetUseSSH());

    // ODBC in System/User mode leaves the file list alone.
    TODBCConnectFrame odbc;
    odbc.LoadSettings(Root);
    odbc.SetUseFileDSN(true);
    odbc.SetDatabaseName(QStringLiteral("/data/one.dsn"));
    // Saved in file mode, the path becomes the list's first entry, A.
    odbc.StoreSettings();
    odbc.SetUseFileDSN(false);
    // The second save is in the other mode: it may change the mode flag to 0 but must neither add
    // an entry B nor remove A.
    odbc.StoreSettings();
    EXPECT_EQ(Stored(QStringLiteral("ODBCConnection/FileDSNList/A")), "/data/one.dsn");
    EXPECT_FALSE(StoredNames().contains(QStringLiteral("ODBCConnection/FileDSNList/B")));
    EXPECT_EQ(Stored(QStringLiteral("ODBCConnection/FileDSN")), "0");
}

// Checks that the database objects made by the ODBC and MySQL frames get the values on the page,
// with blanks around names and hosts removed. No connection is opened.
TEST_F(FrameTest, ApplyToDatabaseOfTheKindsBuiltHere)
{
    // ODBC: without specific credentials the database gets none.
    TODBCConnectFrame odbc;
    odbc.SetUseFileDSN(true);
    // The blanks around the path are there to be trimmed; GetName below must give the bare path.
    odbc.SetDatabaseName(QStringLiteral(" /data/shop.dsn "));
    odbc.SetLogin(QStringLiteral("u"));
    odbc.SetPassword(QStringLiteral("p"));
    odbc.SetConnectionTimeout(12);
    // The same frame is used for both passes and keeps its login and password throughout; only the
    // check box decides whether they are handed over.
    for (const bool specific : {false, true}) {
        odbc.SetSpecAuth(specific);
        // This variable owns the object; db is only a typed view of it and must not outlive it.
        auto database = odbc.CreateDatabase();
        auto *db = qobject_cast<TODBCDatabase *>(database.get());
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->Login, specific ? "u" : "");
        EXPECT_EQ(db->Password, specific ? "p" : "");
        EXPECT_EQ(db->GetName(), "/data/shop.dsn");
        EXPECT_TRUE(db->FileDSN);
        EXPECT_EQ(db->ConnectionTimeout, 12);
    }

    TMyDBConnectFrame my;
    my.SetHost(QStringLiteral(" db.example "));
    my.SetPort(QStringLiteral("3307"));
    my.SetLogin(QStringLiteral("shopper"));
    my.SetPassword(QStringLiteral("pw"));
    my.SetDatabaseName(QStringLiteral("shop"));
    // The SSH port and user are left alone, so the database must receive the page's defaults, 22
    // and root.
    my.SetUseSSH(true);
    my.SSHConnectFrame->SetHost(QStringLiteral("gate"));
    my.SSHConnectFrame->SetPassword(QStringLiteral("sshpw"));
    auto database = my.CreateDatabase();
    auto *db = qobject_cast<TMySqlDatabase *>(database.get());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->Host, "db.example");
    EXPECT_EQ(db->Port, "3307");
    // Comes from the compression box, which is checked by default.
    EXPECT_TRUE(db->Compress);
    EXPECT_EQ(db->GetName(), "shop");
    EXPECT_EQ(db->Login, "shopper");
    EXPECT_EQ(db->Password, "pw");
    EXPECT_TRUE(db->GetSSHEnable());
    EXPECT_EQ(db->GetSSHHost(), "gate");
    EXPECT_EQ(db->GetSSHPort(), "22");
    EXPECT_EQ(db->GetSSHLogin(), "root");
    EXPECT_EQ(db->GetSSHPassword(), "sshpw");

    // The project's view of the same settings: no password in it.
    TDatabaseConnectionInfo info;
    // Filled from a frame that holds both passwords, so the empty password fields below show that
    // they were left out on purpose.
    my.FillConnectionInfo(info);
    EXPECT_EQ(info.ConnectionType, "MySQL");
    EXPECT_EQ(info.Host, "db.example");
    EXPECT_EQ(info.DBName, "shop");
    EXPECT_TRUE(info.SSHEnable);
    EXPECT_EQ(info.SSHHost, "gate");
    EXPECT_TRUE(info.Password.isEmpty());
    EXPECT_TRUE(info.SSHPassword.isEmpty());
}

// Follows a connection from a frame into a metadata database and back into another frame.
// ConnectionChanged must be true while the two differ and false right after
// ApplyToManagerDatabase.
TEST_F(FrameTest, MetadataDatabaseExchange)
{
    TMyDBConnectFrame frame;
    frame.SetHost(QStringLiteral("db.example"));
    frame.SetPassword(QStringLiteral("pw"));
    frame.SetDatabaseName(QStringLiteral("shop"));
    Meta::TMyDatabase meta;
    // A fresh metadata database does not match the frame yet.
    EXPECT_TRUE(frame.ConnectionChanged(&meta));
    frame.ApplyToManagerDatabase(&meta);
    EXPECT_EQ(meta.GetHost(), "db.example");
    EXPECT_EQ(meta.GetName(), "shop");
    EXPECT_FALSE(frame.ConnectionChanged(&meta));
    frame.SetPassword(QStringLiteral("other"));   // only the password differs
    EXPECT_TRUE(frame.ConnectionChanged(&meta));

    frame.SetUseSSH(true);
    frame.SSHConnectFrame->SetHost(QStringLiteral("gate"));
    frame.SSHConnectFrame->SetPort(QStringLiteral("2200"));
    // Also carries over the changed password from above; otherwise ConnectionChanged would still
    // be true two checks below.
    frame.ApplyToManagerDatabase(&meta);
    EXPECT_TRUE(meta.GetUseSSH());
    // The frame holds the port as text, the metadata database as a number, so the text "2200" has
    // to be converted.
    EXPECT_EQ(meta.GetSSHPort(), 2200);
    EXPECT_FALSE(frame.ConnectionChanged(&meta));
    frame.SSHConnectFrame->SetPort(QStringLiteral("x"));
    EXPECT_THROW(frame.ApplyToManagerDatabase(&meta), Exception);   // not a port number

    TMyDBConnectFrame copy;
    // Read after the failed apply: the database still holds port 2200, not the refused text.
    copy.AssignFromDatabase(&meta);
    EXPECT_EQ(copy.GetHost(), "db.example");
    EXPECT_EQ(copy.GetDatabaseName(), "shop");
    EXPECT_TRUE(copy.GetUseSSH());
    EXPECT_EQ(copy.SSHConnectFrame->GetPort(), "2200");
}

// The universal frame answers for its active page only: completeness, the SSH interfaces, the kind
// and the setters all change with the page, while change events come from every page.
TEST_F(FrameTest, UniversalFrameForwardsToTheActivePage)
{
    TUniConnectFrame uni;
    EXPECT_EQ(uni.GetConnectionPage(), 2);   // SQL Server at first
    // Beyond the six built-in pages, numbered 0 to 5, and also beyond a single extra registered
    // one at 6. Such a number is ignored and the page stays.
    uni.SetConnectionPage(7);
    EXPECT_EQ(uni.GetConnectionPage(), 2);
    EXPECT_TRUE(uni.pcSourceDatabase->isVisible() || !uni.isVisible());

    // Completeness follows the page without any edit.
    uni.Frame<TMsDBConnectFrame>()->SetDatabaseName(QStringLiteral("sales"));
    // The SQL Server page is now complete and the Oracle page is not, so switching between them
    // must change the answer.
    uni.Frame<TOraConnectFrame>()->SetDatabaseName(QString());
    EXPECT_TRUE(uni.IsComplete());
    uni.SetConnectionPage(5);
    EXPECT_FALSE(uni.IsComplete());

    // Only the MySQL page answers the SSH interfaces.
    EXPECT_EQ(uni.QueryFrameInterface<ISSHFrameHost>(), nullptr);
    EXPECT_EQ(uni.QueryFrameInterface<ISSHSettingsFrame>(), nullptr);
    uni.SetConnectionPage(3);
    EXPECT_NE(uni.QueryFrameInterface<ISSHFrameHost>(), nullptr);
    EXPECT_NE(uni.QueryFrameInterface<ISSHSettingsFrame>(), nullptr);

    // Connection kinds and pages.
    const struct
    {
        // Two kinds share page 0: plain ODBC and file DSN, told apart by the frame's mode. Another
        // kind stands between them in the table, so the page really has to change back.
        int Kind, Page;
        bool FileDSN;
    } kinds[] = {{ckODBC, 0, false}, {ckOleDb, 1, false},  {ckODBCFileDSN, 0, true},
                 {ckSQLServer, 2, false}, {ckMySQL, 3, false}, {ckAccess, 4, false},
                 {ckOracle, 5, false}};
    for (const auto &k : kinds) {
        uni.SetConnectionKind(k.Kind);
        EXPECT_EQ(uni.GetConnectionPage(), k.Page) << k.Kind;
        // The kind is read back from the page, so for page 0 it also depends on the file mode
        // having been switched.
        EXPECT_EQ(uni.GetConnectionKind(), k.Kind) << k.Kind;
        if (k.Page == 0) {
            EXPECT_EQ(uni.Frame<TODBCConnectFrame>()->GetUseFileDSN(), k.FileDSN);
        }
    }

    // Setters reach the active page; the change event reaches every page's edits.
    int changes = 0;
    uni.SetOnChange([&](TBaseConnectFrame *) { ++changes; });
    // The handler is already attached: switching from the Oracle page must not count as a change.
    uni.SetConnectionPage(3);
    uni.SetHost(QStringLiteral("h"));
    EXPECT_EQ(uni.Frame<TMyDBConnectFrame>()->GetHost(), "h");
    // An edit on a page that is not active. With the host set on the active page this makes the
    // two changes expected below.
    uni.Frame<TOraConnectFrame>()->edLogin->setText(QStringLiteral("scott"));
    EXPECT_EQ(changes, 2);
}

// First checks the parser on a text of its own, then that the frame reads the alias file anew each
// time its list opens, instead of keeping an earlier result.
TEST_F(FrameTest, OracleAliasesAreReadOnEveryOpening)
{
    // Only names at the outer level count: the commented line and nested names such as ADDRESS are
    // passed over. "sales, sales.world" gives two aliases. The later "orcl" differs from "ORCL"
    // only in case, so it is dropped and the first spelling stays. The result is sorted.
    EXPECT_EQ(ParseTnsNamesAliases(QStringLiteral(
                  "# comment = (x)\n"
                  "ORCL =\n  (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1521))\n"
                  "    (CONNECT_DATA = (SERVICE_NAME = orcl)))\n"
                  "sales, sales.world = (DESCRIPTION = (ADDRESS = (HOST = s)))\n"
                  "orcl = (DESCRIPTION = (ADDRESS = (HOST = dup)))\n"
                  "Alpha=(DESCRIPTION=(ADDRESS=(HOST=a)))\n")),
              QStringList({"Alpha", "ORCL", "sales", "sales.world"}));

    QTemporaryDir dir;
    // The variable belongs to the whole process, so its value is kept and put back at the end for
    // the tests that follow.
    const QByteArray saved = qgetenv("TNS_ADMIN");
    qputenv("TNS_ADMIN", dir.path().toUtf8());
    // Replaces the whole file. The file is closed when f goes out of scope, so the text is on disk
    // before the list is opened. A failed ASSERT here only leaves the lambda, not the test.
    auto write = [&](const QByteArray &text) {
        QFile f(dir.filePath(QStringLiteral("tnsnames.ora")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    TOraConnectFrame frame;
    write("A = (DESCRIPTION = (ADDRESS = (HOST = a)))\n"
          "B = (DESCRIPTION = (ADDRESS = (HOST = b)))\n");
    frame.cbDatabasePropertiesInitPopup();
    EXPECT_EQ(frame.cbDatabase->Items(), QStringList({"A", "B"}));
    // A is gone from the file and must vanish from the list; merging with the earlier result would
    // keep it.
    write("B = (DESCRIPTION = (ADDRESS = (HOST = b)))\n");
    frame.cbDatabasePropertiesInitPopup();
    EXPECT_EQ(frame.cbDatabase->Items(), QStringList({"B"}));
    // A missing file must empty the list as well, without an error.
    QFile::remove(dir.filePath(QStringLiteral("tnsnames.ora")));
    frame.cbDatabasePropertiesInitPopup();
    EXPECT_TRUE(frame.cbDatabase->Items().isEmpty());
    // A null value means the variable was not set at all, which is not the same as set but empty,
    // so it is removed instead of written back.
    if (saved.isNull())
        qunsetenv("TNS_ADMIN");
    else
        qputenv("TNS_ADMIN", saved);
}
