// MySQL accounts and their privileges against the MariaDB server of the test run: accounts
// with global, database, table, column and routine privileges and limits, two of one name on
// different hosts and one that may only execute routines; loaded, scripted, dropped and
// rebuilt, changed through pending grants and revokes, renamed.

#include "core/meta/DataSet.h"
#include "drivers/mariadb/MariaDBApi.h"
#include "metadata/mysql/MySQLHost.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLRoutines.h"
#include "metadata/mysql/MySQLUsers.h"
#include "tests/metadata/mysql/MySQLTestServer.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Meta;
using namespace testsupport;

namespace {

// The accounts' own database, tables and routines, then the accounts; run again by a test
// that changes them.
const char kAccounts[] = R"sql(
CREATE DATABASE IF NOT EXISTS meta_acct CHARACTER SET utf8mb4;
CREATE TABLE IF NOT EXISTS meta_acct.`order` (id INT PRIMARY KEY, ref INT, total INT);
CREATE TABLE IF NOT EXISTS meta_acct.notes (id INT);
CREATE OR REPLACE PROCEDURE meta_acct.`p one`() SELECT 1;
CREATE OR REPLACE FUNCTION meta_acct.net(x INT) RETURNS INT RETURN x;
DROP USER IF EXISTS 'tw acct'@'localhost', 'tw acct'@'10.0.%', 'tw_exec'@'%',
  'tw''ü`'@'localhost', 'tw_all'@'localhost';
CREATE USER 'tw acct'@'localhost' IDENTIFIED BY 'pw one'
  WITH MAX_QUERIES_PER_HOUR 10 MAX_UPDATES_PER_HOUR 20 MAX_CONNECTIONS_PER_HOUR 30;
GRANT SELECT, PROCESS ON *.* TO 'tw acct'@'localhost';
GRANT INSERT, UPDATE, TRIGGER ON meta_acct.* TO 'tw acct'@'localhost';
GRANT SELECT, DELETE ON meta_acct.`order` TO 'tw acct'@'localhost';
GRANT SELECT (ref), UPDATE (total, ref) ON meta_acct.`order` TO 'tw acct'@'localhost';
GRANT EXECUTE ON PROCEDURE meta_acct.`p one` TO 'tw acct'@'localhost';
GRANT EXECUTE, ALTER ROUTINE ON FUNCTION meta_acct.net TO 'tw acct'@'localhost'
  WITH GRANT OPTION;
CREATE USER 'tw acct'@'10.0.%' IDENTIFIED BY 'pw two';
GRANT SELECT ON meta_acct.* TO 'tw acct'@'10.0.%';
CREATE USER 'tw_exec'@'%' IDENTIFIED BY 'pw exec';
GRANT EXECUTE ON meta_acct.* TO 'tw_exec'@'%';
CREATE USER 'tw''ü`'@'localhost' IDENTIFIED BY 'pw q';
GRANT SELECT ON meta_acct.`order` TO 'tw''ü`'@'localhost';
CREATE USER 'tw_all'@'localhost' IDENTIFIED BY 'pw all';
GRANT ALL PRIVILEGES ON meta_acct.* TO 'tw_all'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, REFERENCES, INDEX, ALTER,
  CREATE TEMPORARY TABLES, LOCK TABLES, EXECUTE, CREATE VIEW, SHOW VIEW, CREATE ROUTINE,
  ALTER ROUTINE, EVENT ON meta_obj.* TO 'tw_all'@'localhost';
)sql";

// The password is kept beside the account because the server does not give it back in plain form,
// and a rebuild needs it.
struct Account
{
    const char *name, *host, *password;
};

// Must agree with the CREATE USER statements above in name, host and password; an account added
// there is covered by the rebuild test only if it is listed here too.
const Account kFixtureAccounts[] = {{"tw acct", "localhost", "pw one"},
                                    {"tw acct", "10.0.%", "pw two"},
                                    {"tw_exec", "%", "pw exec"},
                                    {"tw'ü`", "localhost", "pw q"},
                                    {"tw_all", "localhost", "pw all"}};

class MySQLAccountsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without a server there is nothing to prepare. This returns quietly and leaves it to
        // SetUp to deal with the missing server for each test.
        if (!MariaDbServer().Available)
            return;
        // Runs once for the whole suite, so a test that changes an account has to restore it. The
        // script drops its accounts before creating them and can therefore be run again at any
        // time.
        ExecOnTestServer(QString::fromUtf8(kAccounts));
    }
    void SetUp() override { TW_REQUIRE_SERVER(MariaDbServer()); }

    /// A host connected as the test server's account, with every account loaded.
    static std::unique_ptr<TMyHost> OpenHost()
    {
        const TestServer &s = MariaDbServer();
        auto host = std::make_unique<TMyHost>();
        host->SetHost(QStringLiteral("127.0.0.1"));
        host->SetPort(QString::number(s.Port));
        host->SetLogin(s.User);
        host->SetPassword(s.Password);
        // An EXPECT, since the ASSERT form returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(host->DoConnect());
        host->RefreshUsers();
        return host;
    }

    // The cast is unchecked and relies on a MySQL host keeping its accounts in this type.
    static TMyUsers &Users(TMyHost &host) { return static_cast<TMyUsers &>(host.Users()); }

    /// SHOW GRANTS of an account, sorted, one line each.
    static std::string ShowGrants(TMyHost &host, const QString &name, const QString &at)
    {
        QStringList lines;
        // Name and host are quoted separately, since an account is the pair of both; the quote in
        // tw'ü` would otherwise end the literal early.
        host.ForEachHostRow(QStringLiteral("SHOW GRANTS FOR %1@%2")
                                .arg(MyAccountLiteral(name), MyAccountLiteral(at)),
                            [&](TDataSet &row) { lines << row.Field(0)->AsString(); });
        // Sorted so that two readings compare equal even if the server lists the same grants in
        // another order.
        lines.sort();
        return lines.join(u'\n').toStdString();
    }
};

} // namespace

TEST_F(MySQLAccountsTest, AccountsLoadWithEveryGrantAndLimit)
{
    auto host = OpenHost();
    // Two rules show in the expected texts. The hourly limits belong to the account and are
    // written with the *.* grant alone. A column grant is stored by column: SELECT (ref), UPDATE
    // (total, ref) gives one entry for ref with both privileges and one for total with UPDATE.
    const struct
    {
        const char *name, *host, *object;
        quint8 kind;
        const char *grant;
    } cases[] = {
        {"tw acct", "localhost", "*.*", mgkServer,
         "GRANT SELECT, PROCESS ON *.* TO 'tw acct'@'localhost' WITH MAX_QUERIES_PER_HOUR 10 "
         "MAX_UPDATES_PER_HOUR 20 MAX_CONNECTIONS_PER_HOUR 30;"},
        {"tw acct", "localhost", "meta_acct.*", mgkDatabase,
         "GRANT INSERT, UPDATE, TRIGGER ON `meta_acct`.* TO 'tw acct'@'localhost';"},
        {"tw acct", "localhost", "meta_acct.order", mgkTable,
         "GRANT SELECT, DELETE ON `meta_acct`.`order` TO 'tw acct'@'localhost';"},
        {"tw acct", "localhost", "meta_acct.order.ref", mgkColumn,
         "GRANT SELECT (`ref`), UPDATE (`ref`) ON `meta_acct`.`order` TO "
         "'tw acct'@'localhost';"},
        {"tw acct", "localhost", "meta_acct.order.total", mgkColumn,
         "GRANT UPDATE (`total`) ON `meta_acct`.`order` TO 'tw acct'@'localhost';"},
        {"tw acct", "localhost", "meta_acct.p one", mgkProcedure,
         "GRANT EXECUTE ON PROCEDURE `meta_acct`.`p one` TO 'tw acct'@'localhost';"},
        {"tw acct", "localhost", "meta_acct.net", mgkFunction,
         "GRANT EXECUTE, ALTER ROUTINE ON FUNCTION `meta_acct`.`net` TO "
         "'tw acct'@'localhost' WITH GRANT OPTION;"},
        {"tw acct", "10.0.%", "meta_acct.*", mgkDatabase,
         "GRANT SELECT ON `meta_acct`.* TO 'tw acct'@'10.0.%';"},
        {"tw_exec", "%", "meta_acct.*", mgkDatabase,
         "GRANT EXECUTE ON `meta_acct`.* TO 'tw_exec'@'%';"},
        {"tw'ü`", "localhost", "meta_acct.order", mgkTable,
         "GRANT SELECT ON `meta_acct`.`order` TO 'tw''ü`'@'localhost';"},
        {"tw_all", "localhost", "meta_acct.*", mgkDatabase,
         "GRANT ALL PRIVILEGES ON `meta_acct`.* TO 'tw_all'@'localhost';"},
    };
    for (const auto &c : cases) {
        // The host is part of the key: there are two accounts called tw acct, and searching by
        // name alone could give the wrong one.
        TMyUser *u = Users(*host).FindAccount(QString::fromUtf8(c.name), QString::fromUtf8(c.host));
        ASSERT_NE(u, nullptr) << c.name << "@" << c.host;
        // The kind is needed beside the name, because meta_acct.net could as well be a table as a
        // function. A negative index means that the object has no entry.
        const int i = u->Grants().IndexOfObject(QString::fromUtf8(c.object), c.kind);
        ASSERT_GE(i, 0) << c.name << "@" << c.host << " " << c.object;
        EXPECT_EQ(u->Grants().GetItem(i)->GetGrantSQL().toStdString(), c.grant);
    }
    // holding every privilege of the bit table but not the newer ones is no ALL PRIVILEGES
    TMyUser *all = Users(*host).FindAccount(QStringLiteral("tw_all"), QStringLiteral("localhost"));
    ASSERT_NE(all, nullptr);
    // The fixture names seventeen privileges one by one for this database and leaves out TRIGGER,
    // for example. Writing ALL PRIVILEGES would give the account more than it holds when the
    // script is run. The database itself need not exist for such a grant.
    const int other = all->Grants().IndexOfObject(QStringLiteral("meta_obj.*"), mgkDatabase);
    ASSERT_GE(other, 0);
    const QString text = all->Grants().GetItem(other)->GetGrantSQL();
    EXPECT_FALSE(text.contains(QStringLiteral("ALL PRIVILEGES"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("EVENT"))) << text.toStdString();
}

TEST_F(MySQLAccountsTest, DroppedAccountsRebuildFromTheirTexts)
{
    auto host = OpenHost();
    for (const Account &a : kFixtureAccounts) {
        const QString name = QString::fromUtf8(a.name), at = QString::fromUtf8(a.host);
        TMyUser *u = Users(*host).FindAccount(name, at);
        ASSERT_NE(u, nullptr) << a.name << "@" << a.host;
        // The server's own view, taken before the drop, is the measure; comparing the object's
        // texts with each other would not show whether they work.
        const std::string before = ShowGrants(*host, name, at);
        u->IsNew = true;   // as a script of the account writes it
        // Has to be the fixture's password: MariaDB includes the password hash in SHOW GRANTS, so
        // another one would make the comparison fail.
        u->Password = QString::fromUtf8(a.password);
        // Both texts are taken from the loaded account before it is dropped, and the account is
        // created before its grants run, as they need an existing one.
        const QString create = u->GetChangeSQL();
        const QString grants = u->Grants().GetScript();
        host->ExecSQL(QStringLiteral("DROP USER %1@%2;")
                          .arg(MyAccountLiteral(name), MyAccountLiteral(at)));
        host->ExecSQL(create);
        // The script holds one statement per line, which makes the line break usable as a
        // separator. A statement spread over two lines would be torn apart here.
        for (const QString &statement : grants.split(QStringLiteral("\r\n")))
            host->ExecSQL(statement);
        EXPECT_EQ(ShowGrants(*host, name, at), before)
            << a.name << "@" << a.host << "\n" << create.toStdString() << "\n"
            << grants.toStdString();
    }
}

TEST_F(MySQLAccountsTest, PendingGrantsAndRevokesApplyToTheirAccountOnly)
{
    auto host = OpenHost();
    TMyUser *u = Users(*host).FindAccount(QStringLiteral("tw acct"), QStringLiteral("localhost"));
    ASSERT_NE(u, nullptr);
    // Taken before the change, to show afterwards that the account of the same name on the other
    // host was left alone.
    const std::string otherBefore =
        ShowGrants(*host, QStringLiteral("tw acct"), QStringLiteral("10.0.%"));
    // Bit positions in the privilege masks of a grant entry. The grant option has a bit of its own
    // and is granted and revoked like a privilege.
    const quint32 select = 1u << 0, insert = 1u << 1, update = 1u << 2, del = 1u << 3;
    const quint32 grantOption = 1u << 10, execute = 1u << 18;
    // There is no entry for this table yet, so one is added. The revokes below look up existing
    // entries instead, since something must have been granted before it can be taken away.
    u->Grants().FindOrAddObject(QStringLiteral("meta_acct.notes"), mgkTable)->PendingGrant =
        select | insert | grantOption;
    u->Grants().GetItem(u->Grants().IndexOfObject(QStringLiteral("meta_acct.*"), mgkDatabase))
        ->PendingRevoke = update;
    u->Grants().GetItem(u->Grants().IndexOfObject(QStringLiteral("meta_acct.order"), mgkTable))
        ->PendingRevoke = del;
    // Takes away the right to pass the privileges on, while EXECUTE and ALTER ROUTINE on the
    // function must remain.
    u->Grants().GetItem(u->Grants().IndexOfObject(QStringLiteral("meta_acct.net"), mgkFunction))
        ->PendingRevoke = grantOption;
    // A first privilege on the column id. The server joins it with the one on ref, which gives
    // SELECT (`id`, `ref`) in the lines expected below.
    u->Grants().FindOrAddObject(QStringLiteral("meta_acct.order.id"), mgkColumn)->PendingGrant =
        select;
    u->Grants().GetItem(u->Grants().IndexOfObject(QStringLiteral("meta_acct.p one"),
                                                  mgkProcedure))
        ->PendingRevoke = execute;
    // Sends the pending grants and revokes of all six objects in one call.
    u->ApplyChanges();

    const std::string grants = ShowGrants(*host, QStringLiteral("tw acct"),
                                          QStringLiteral("localhost"));
    // The server quotes accounts with backticks, unlike the scripts of the first test. For the
    // table order, losing DELETE leaves SELECT and the column privileges on one line; a line with
    // SELECT alone would mean that the columns were lost. The line for net ends in a line break,
    // to show that no WITH GRANT OPTION follows. The procedure had EXECUTE alone, so its line
    // disappears.
    const struct
    {
        const char *line;
        bool present;
    } lines[] = {
        {"GRANT SELECT, INSERT ON `meta_acct`.`notes` TO `tw acct`@`localhost` WITH GRANT "
         "OPTION", true},
        {"GRANT INSERT, TRIGGER ON `meta_acct`.* TO `tw acct`@`localhost`", true},
        {"GRANT SELECT ON `meta_acct`.`order` TO", false},
        {"GRANT SELECT, SELECT (`id`, `ref`), UPDATE (`ref`, `total`) ON `meta_acct`.`order` "
         "TO `tw acct`@`localhost`", true},
        {"GRANT EXECUTE, ALTER ROUTINE ON FUNCTION `meta_acct`.`net` TO "
         "`tw acct`@`localhost`\n", true},
        {"PROCEDURE `meta_acct`.`p one`", false},
    };
    for (const auto &l : lines)
        EXPECT_EQ(grants.find(l.line) != std::string::npos, l.present) << l.line << "\n"
                                                                       << grants;
    // a reload reads what was applied; the other account of that name kept its own
    auto again = OpenHost();
    // Read through a second connection with objects of its own, so the result cannot come from
    // what the first one still holds in memory.
    TMyUser *reread = Users(*again).FindAccount(QStringLiteral("tw acct"),
                                                QStringLiteral("localhost"));
    ASSERT_NE(reread, nullptr);
    EXPECT_GE(reread->Grants().IndexOfObject(QStringLiteral("meta_acct.notes"), mgkTable), 0);
    EXPECT_EQ(ShowGrants(*host, QStringLiteral("tw acct"), QStringLiteral("10.0.%")),
              otherBefore);
    ExecOnTestServer(QString::fromUtf8(kAccounts));   // back to the fixture for the other tests
}

TEST_F(MySQLAccountsTest, RenameAndHostChangeRun)
{
    auto host = OpenHost();
    TMyUser *u = Users(*host).FindAccount(QStringLiteral("tw'ü`"), QStringLiteral("localhost"));
    ASSERT_NE(u, nullptr);
    const std::string before = ShowGrants(*host, u->GetName(), u->Host);
    // Name and host are changed before anything is applied, and the two edits end up in a single
    // RENAME USER. The old pair must be remembered for it, since the server knows the account by
    // nothing else.
    u->SetName(QStringLiteral("tw renamed"));
    u->SetHost(QStringLiteral("127.0.0.%"));
    EXPECT_EQ(u->GetChangeSQL(),
              QStringLiteral("RENAME USER 'tw''ü`'@'localhost' TO 'tw renamed'@'127.0.0.%';"));
    u->ApplyChanges();
    std::string after = ShowGrants(*host, QStringLiteral("tw renamed"),
                                   QStringLiteral("127.0.0.%"));
    // RENAME USER carries the privileges along, so the table grant must appear under the new
    // account without having been granted again.
    EXPECT_NE(after.find("GRANT SELECT ON `meta_acct`.`order` TO `tw renamed`@`127.0.0.%`"),
              std::string::npos)
        << after;
    EXPECT_TRUE(u->GetChangeSQL().isEmpty());   // applied: nothing pending
    // Renames back for the sake of the other tests, which look for the old name. It also shows
    // that applying updated the remembered pair: this statement has to start from tw renamed, or
    // the server would not find the account.
    u->SetName(QStringLiteral("tw'ü`"));
    u->SetHost(QStringLiteral("localhost"));
    u->ApplyChanges();
    EXPECT_EQ(ShowGrants(*host, u->GetName(), u->Host), before);
}

TEST_F(MySQLAccountsTest, AnExecuteOnlyAccountReadsRoutinesWithoutBodies)
{
    const TestServer &s = MariaDbServer();
    auto db = std::make_unique<TMyDatabase>();
    db->SetHost(QStringLiteral("127.0.0.1"));
    db->SetPort(QString::number(s.Port));
    // Connects as the restricted fixture account, not as the test server's own, since the lack of
    // rights is what is tested.
    db->SetLogin(QStringLiteral("tw_exec"));
    db->SetPassword(QStringLiteral("pw exec"));
    db->SetName(QStringLiteral("meta_acct"));
    // Keeps the connect from loading lists by itself; the two lists the test needs are refreshed
    // by hand below.
    db->RefreshOnConnect = false;
    ASSERT_TRUE(db->Connect());
    db->Procedures().Refresh();
    db->Functions().Refresh();
    // An account with EXECUTE on one database cannot read the server's own routine table, so the
    // lists must come from INFORMATION_SCHEMA. That shows the routines but withholds their
    // definitions.
    EXPECT_TRUE(db->UseInformationSchemaRoutines);
    const struct
    {
        TMyMetaItemsCollection *list;
        const char *name;
    } cases[] = {{&db->Procedures(), "p one"}, {&db->Functions(), "net"}};
    for (const auto &c : cases) {
        // Gives null both for a routine that is missing and for an item of another type, so the
        // one assertion covers both.
        auto *r = dynamic_cast<TMyStoredObject *>(c.list->FindByName(QString::fromUtf8(c.name)));
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_TRUE(r->GetBody().isEmpty()) << c.name;
        // An empty body alone could be taken for a routine without text. This flag tells that the
        // definition was withheld, so a caller can avoid offering the empty text as the real one.
        EXPECT_TRUE(r->IsGetDefinitionAccessDenied()) << c.name;
    }
}
