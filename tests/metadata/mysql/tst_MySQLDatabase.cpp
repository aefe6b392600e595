// The MySQL loader of the metadata library against the MariaDB server of the test run: what a
// database learns at connect, its lists and columns, scripts, and DDL that the server runs
// and reads back the same.

#include "connections/mymeta.h"
#include "drivers/mariadb/MariaDBApi.h"
#include "drivers/mariadb/MariaDBDataSet.h"
#include "metadata/mysql/MySQLCollations.h"
#include "metadata/mysql/MySQLHost.h"
#include "metadata/mysql/MySQLTables.h"
#include "metadata/mysql/MySQLViews.h"
#include "tests/metadata/mysql/MySQLTestServer.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Meta;
using namespace testsupport;

namespace {

// The scratch database of the fixture. It is built once for the suite and keeps its tables from
// test to test, so a new test must pick table names that no other test here creates.
const char kDb[] = "meta_lib";

// Fills in the address and login of the test server without connecting. RefreshOnConnect is
// switched off, so tests that need lists ask for them with RefreshList or Refresh and can tell the
// two apart.
void Settle(TMyDatabase &db, const QString &name)
{
    const TestServer &s = MariaDbServer();
    db.SetHost(QStringLiteral("127.0.0.1"));
    db.SetPort(QString::number(s.Port));
    db.SetLogin(s.User);
    db.SetPassword(s.Password);
    db.SetName(name);
    db.RefreshOnConnect = false;
}

/// The MySQL connection kind's source database on the test server, for database \a name.
void Settle(TMySqlDatabase &source, const QString &name = QString())
{
    const TestServer &s = MariaDbServer();
    source.Host = QStringLiteral("127.0.0.1");
    source.Port = QString::number(s.Port);
    source.Login = s.User;
    source.Password = s.Password;
    source.SetName(name);
}

// Returns a database that has already tried to connect. The check is EXPECT and not ASSERT because
// ASSERT can stand only in a function that returns void; after a failed connect the caller still
// gets the object, with the failure recorded.
std::unique_ptr<TMyDatabase> Open(const QString &name = QString::fromLatin1(kDb))
{
    auto db = std::make_unique<TMyDatabase>();
    Settle(*db, name);
    EXPECT_TRUE(db->Connect());
    return db;
}

/// One text of SHOW CREATE TABLE, with the table's own name put as \a as.
QString ServerCreateText(TMyDatabase &db, const QString &table, const QString &as)
{
    QString text;
    // The statement text is the second column of the answer. Swapping the quoted name, backticks
    // included, lets a copy be compared with its original: `heap_copy` becomes `heap`, while a
    // longer name that merely begins the same stays as it is. A column with the table's exact name
    // would be changed as well. Without a row the text stays empty.
    ForEachRow(&db, QStringLiteral("SHOW CREATE TABLE %1").arg(QuoteMyName(table, &db)),
               [&](TDataSet &row) { text = row.Field(1)->AsString(); });
    return text.replace(QuoteMyName(table, &db), QuoteMyName(as, &db));
}

// Keeps the order of the collection, so a comparison of the joined names checks the order of the
// items along with their presence.
QStringList Names(const TMetaNamedItemCollection &c)
{
    QStringList names;
    for (int i = 0; i < c.Count(); ++i)
        names << c.GetItem(i)->Name;
    return names;
}

class MySQLDatabaseTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the fixture. Without a server it leaves quietly, and the
    // requirement in SetUp deals with the tests one by one.
    static void SetUpTestSuite()
    {
        if (!MariaDbServer().Available)
            return;
        // The drop comes first so that a database left by an earlier run does not make CREATE
        // DATABASE fail. The utf8mb4 given here is the charset that ConnectReadsTheServerFacts
        // expects to read back.
        ExecOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS meta_lib;"
                                        "CREATE DATABASE meta_lib CHARACTER SET utf8mb4"));
    }
    void SetUp() override { TW_REQUIRE_SERVER(MariaDbServer()); }
};

} // namespace

// Needs no server: the values come from the constructor and from setters on an object that is not
// connected.
TEST(MySQLDatabaseDefaults, ANewObjectStartsWithTheUsualSettings)
{
    TMyDatabase db;
    EXPECT_EQ(db.GetHost(), QStringLiteral("localhost"));
    EXPECT_EQ(db.GetPort(), QStringLiteral("3306"));
    EXPECT_EQ(db.GetLogin(), QStringLiteral("root"));
    EXPECT_EQ(db.SSHPort, 22);
    EXPECT_TRUE(db.UseQuotes);
    EXPECT_TRUE(db.KeepAlive);
    EXPECT_EQ(db.ServerVersionText, QStringLiteral("?"));
    EXPECT_EQ(db.ServerVersion, 0);
    EXPECT_EQ(db.GetQuoteFormat(), QStringLiteral("`%s`"));
    db.UseQuotes = false;
    EXPECT_EQ(db.GetQuoteFormat(), QStringLiteral("%s"));
    // The test for the system database is case-sensitive: "mysql" counts as one, "MySQL" does not.
    db.SetName(QStringLiteral("mysql"));
    EXPECT_TRUE(db.IsSystemDatabase());
    db.SetName(QStringLiteral("MySQL"));
    EXPECT_FALSE(db.IsSystemDatabase());
    // GetSSL stays false on this object even after SetSSL(true), so callers cannot take the getter
    // as an echo of the setter.
    db.SetSSL(true);
    EXPECT_FALSE(db.GetSSL());

    // One field holds the kind of connection, so switching off a kind that is not in use must
    // leave the current one alone. Otherwise a form that clears HTTP and then SSH would turn a
    // tunnelled connection into a direct one.
    db.DBConnectionType = dbctSSH;
    db.SetUseHttp(false);
    EXPECT_EQ(db.DBConnectionType, dbctSSH);
    db.DBConnectionType = dbctHTTP;
    db.SetUseSSH(false);
    EXPECT_EQ(db.DBConnectionType, dbctHTTP);
    // The connection kind is still HTTP from the steps above, and that alone decides the answer
    // here. Versions are packed as major * 10000 + minor * 100 + patch, so 50100 is 5.1.0.
    db.ServerVersion = 50100;
    EXPECT_FALSE(db.SupportsTransactions());   // never over HTTP
}

// Two objects may describe one connection although only one of them has opened its tunnel. The
// local port is therefore compared only when both have one, whereas the SSH login counts
// regardless.
TEST(MySQLDatabaseDefaults, SameConnectionComparesTheTunnelOnlyWhereBothHoldOne)
{
    TMyDatabase a, b;
    for (TMyDatabase *d : {&a, &b}) {
        d->DBConnectionType = dbctSSH;
        d->SSHHost = QStringLiteral("gate");
    }
    // Only a has a port now, so the ports are left out of the comparison and the two still match.
    // Once b gets 3308 against 3307 they differ.
    a.TunnelLocalPort = 3307;
    EXPECT_TRUE(SameMyConnection(&a, &b));
    b.TunnelLocalPort = 3308;
    EXPECT_FALSE(SameMyConnection(&a, &b));
    // The ports are made equal again first, so that the different login is the sole reason for the
    // next answer.
    b.TunnelLocalPort = 3307;
    b.SSHLogin = QStringLiteral("other");
    EXPECT_FALSE(SameMyConnection(&a, &b));
    EXPECT_FALSE(SameMyConnection(&a, nullptr));
    a.TunnelLocalPort = b.TunnelLocalPort = 0;   // these objects hold no tunnel of the registry
}

TEST(MySQLDatabaseDefaults, OldServersGetTheirOwnTexts)
{
    struct Case { int Version; const char *Engine; bool Quotes; bool BitLength; bool FloatAuto; };
    // The rows sit on both sides of a change in syntax. ENGINE replaces TYPE at 40102, yet 50000
    // goes back to TYPE and 50001 to ENGINE, so one "version at least" test is not enough. The
    // length of BIT appears between 50001 and 50003, quoting between 32305 and 40001, and
    // AUTO_INCREMENT on a FLOAT between 40001 and 40101.
    const Case cases[] = {
        {32305, "TYPE=InnoDB", false, false, false}, {40001, "TYPE=InnoDB", true, false, false},
        {40101, "TYPE=InnoDB", true, false, true},    {40102, "ENGINE=InnoDB", true, false, true},
        {50000, "TYPE=InnoDB", true, false, true},    {50001, "ENGINE=InnoDB", true, false, true},
        {50003, "ENGINE=InnoDB", true, true, true},
    };
    for (const Case &c : cases) {
        TMyDatabase db;
        db.ClearChanges(false);
        db.ServerVersion = c.Version;
        TMyTable *t = db.Tables().Add();
        t->SetName(QStringLiteral("t"));
        t->SetTableType(myttInnoDB);
        TMyField *f = t->Fields().Add();
        f->SetName(QStringLiteral("b"));
        f->SetFieldType(myftBit);
        f->SetSize(3);
        f->UseDimension = true;
        TMyField *real = t->Fields().Add();
        real->SetName(QStringLiteral("r"));
        real->SetFieldType(myftFloat);
        const QString sql = t->GetAlterSQL();
        EXPECT_TRUE(sql.contains(QLatin1String(c.Engine))) << c.Version << sql.toStdString();
        // The pattern contains the backticks, so it is found only if the script quotes names. For
        // 32305 the column must come out unquoted.
        EXPECT_EQ(sql.contains(u"`b` BIT"), c.Quotes) << c.Version << sql.toStdString();
        EXPECT_TRUE(sql.contains(u"FLOAT DEFAULT NULL")) << sql.toStdString();   // no size yet
        // The size is 3 and UseDimension is set in every case, but the script must still drop
        // "(3)" for the older versions: 50001 writes plain BIT, 50003 writes BIT(3).
        EXPECT_EQ(sql.contains(u"BIT(3)"), c.BitLength) << c.Version << sql.toStdString();
        EXPECT_EQ(real->AllowsFlag(myffAutoIncrement), c.FloatAuto) << c.Version;
    }
    // The same question for the database object itself: its name and login are changed, but at
    // 40000, below the limit of 40101, no script comes out.
    TMyDatabase db;
    db.ClearChanges(false);
    db.ServerVersion = 40000;
    db.SetName(QStringLiteral("d"));
    db.SetLogin(QStringLiteral("someone"));   // kind 4: nothing to say before 4.1.1
    EXPECT_EQ(db.GetAlterSQL(), QString());
}

TEST_F(MySQLDatabaseTest, ConnectReadsTheServerFacts)
{
    auto db = Open();
    // 100000 stands for 10.0.0 in the packed form.
    EXPECT_GT(db->ServerVersion, 100000);
    EXPECT_TRUE(db->ServerVersionText.contains(u"MariaDB"));
    EXPECT_EQ(db->ServerOS, 1);
    EXPECT_FALSE(db->LowerCaseTableNames);
    EXPECT_EQ(db->DatabaseCharset, QStringLiteral("utf8mb4"));
    EXPECT_FALSE(db->DatabaseCollation.isEmpty());
    EXPECT_TRUE(db->Engines.contains(u"InnoDB"));
    EXPECT_EQ(db->DefaultEngine, myttInnoDB);
    EXPECT_EQ(db->ServerDatabaseName, QString::fromLatin1(kDb));
    EXPECT_TRUE(db->InTransaction());   // uses transactions: one is open from the connect
    EXPECT_NE(db->Collations().FindByFullName(QStringLiteral("utf8mb4_bin")), nullptr);
    // This collation is the default one of latin1, so it shows that the loader fills in both the
    // charset and the default mark, and not just the name.
    const auto *c = db->Collations().FindByFullName(QStringLiteral("latin1_swedish_ci"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Charset, QStringLiteral("latin1"));
    EXPECT_TRUE(c->DefaultForCharset);
    // Disconnecting also forgets what the connect had learned: the version goes back to 0 and the
    // engine list is emptied. Code that needs these facts must read them while connected.
    EXPECT_TRUE(db->Disconnect());
    EXPECT_FALSE(db->GetConnected());
    EXPECT_EQ(db->ServerVersion, 0);
    EXPECT_TRUE(db->Engines.isEmpty());
}

TEST_F(MySQLDatabaseTest, DatabasesAreListedAndCreatedWhateverTheirNames)
{
    // The backtick has to be doubled inside a quoted identifier and the apostrophe would end a
    // string literal, so this name breaks any statement that puts it in unescaped.
    const QString odd = QStringLiteral("we`ird 'db");
    auto db = std::make_unique<TMyDatabase>();
    Settle(*db, odd);
    // Set before CreateOnServer so that the new database is made with it. As latin1 differs from
    // the utf8mb4 of the other databases here, reading it back after Connect shows that the
    // charset reached the server.
    db->DatabaseCharset = QStringLiteral("latin1");
    db->CreateOnServer();
    QStringList names;
    // The list is fetched before db itself is connected; the temporary host is connected inside
    // the callback.
    RunOnTemporaryHost(*db, [&](TMyHost &host) {
        host.GetDatabaseNames(names);
        EXPECT_TRUE(host.GetConnected());
    });
    EXPECT_TRUE(names.contains(odd)) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QString::fromLatin1(kDb)));
    ASSERT_TRUE(db->Connect());
    EXPECT_EQ(db->DatabaseCharset, QStringLiteral("latin1"));
    // A database that stayed behind would be in the way of CreateOnServer in the next run.
    db->ExecSQL(QStringLiteral("DROP DATABASE ") + QuoteMyName(odd, db.get()));

    // The source database lists the same through its own temporary host.
    TMySqlDatabase source;
    // No name is given: listing databases needs the server settings alone, and it leaves the
    // source unconnected.
    Settle(source);
    EXPECT_TRUE(source.GetDatabaseNames().contains(QString::fromLatin1(kDb)));
    EXPECT_FALSE(source.GetConnected());
}

// In a LIKE pattern "_" stands for any one character, so 'a_b' also matches axb and 'c_1' also
// matches cx1. The tables are built in such pairs, with different columns and comments, so that a
// loader that takes the wrong row is caught.
TEST_F(MySQLDatabaseTest, LookalikeNamesLoadTheirOwnObjects)
{
    auto db = Open();
    db->ExecScript(QStringLiteral(
        "CREATE TABLE a_b (only_a_b int) COMMENT 'of a_b';"
        "CREATE TABLE axb (only_axb int, more int) COMMENT 'of axb';"
        "CREATE TABLE c_1 (c_1 bigint COMMENT 'the real one', cx1 varchar(3));"
        "CREATE TABLE cx1 (z int);"
        "CREATE TABLE `a/b` (slash int);"
        "CREATE TABLE `a//b` (slashes int, second int);"
        "CREATE VIEW v_ab AS SELECT only_a_b FROM a_b;"));
    TMyTables &tables = db->Tables();
    tables.RefreshList();
    for (const char *name : {"a_b", "axb", "c_1", "cx1", "a/b", "a//b"})
        ASSERT_NE(tables.FindTable(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(tables.FindTable(QStringLiteral("v_ab")), nullptr);   // views are no tables
    struct Case { const char *Table; const char *Columns; };
    for (const Case &c : {Case{"a_b", "only_a_b"}, Case{"axb", "only_axb,more"},
                          Case{"a/b", "slash"}, Case{"a//b", "slashes,second"},
                          Case{"c_1", "c_1,cx1"}}) {
        TMyTable *t = tables.FindTable(QString::fromLatin1(c.Table));
        t->Fields().RefreshList();
        EXPECT_EQ(Names(t->Fields()).join(u','), QString::fromLatin1(c.Columns)) << c.Table;
        t->Refresh();   // the status row of exactly this table
        // Of the five tables only a_b and axb were created with a comment. They are the ones that
        // start with "a" and hold no "/", so a_b expects "of a_b", while a/b and c_1 expect an
        // empty comment.
        EXPECT_EQ(t->Comment, QString::fromLatin1(c.Table).startsWith(u'a')
                                      && !QString::fromLatin1(c.Table).contains(u'/')
                                  ? QStringLiteral("of ") + QString::fromLatin1(c.Table)
                                  : QString())
            << c.Table;
    }
    // Here the column and its table share the name c_1, and the column cx1 stands beside it as the
    // wrong match.
    TMyField *real = tables.FindTable(QStringLiteral("c_1"))->Fields().FindField(
        QStringLiteral("c_1"));
    real->Refresh();   // one column re-read: the LIKE pattern would match cx1 too
    EXPECT_EQ(real->GetFieldType(), myftBigInt);
    EXPECT_EQ(real->GetComment(), QStringLiteral("the real one"));
    db->Views().RefreshList();
    ASSERT_NE(db->Views().FindView(QStringLiteral("v_ab")), nullptr);
    TMyView *view = db->Views().FindView(QStringLiteral("v_ab"));
    // Refreshing the view brings in its columns too; nothing here refreshes the field list on its
    // own.
    view->Refresh();
    EXPECT_EQ(Names(view->Fields()).join(u','), QStringLiteral("only_a_b"));
    EXPECT_TRUE(view->GetCreateSQL().startsWith(u"CREATE ")) << view->GetCreateSQL().toStdString();
    EXPECT_TRUE(view->GetCreateSQL().endsWith(u";"));
}

TEST_F(MySQLDatabaseTest, ATableNamedWithASlashListsItsColumnsUnderItsNameAsItStands)
{
    // A name goes to the server as it stands, "/" included: with the "/" doubled the server
    // looks for another table.
    ExecOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS meta_slash;"
                                    "CREATE DATABASE meta_slash CHARACTER SET utf8mb4;"
                                    "CREATE TABLE meta_slash.`a/b` (slash int COMMENT 'one',"
                                    " other varchar(5) NOT NULL);"
                                    "CREATE VIEW meta_slash.`v/w` AS"
                                    " SELECT other FROM meta_slash.`a/b`"));
    // A database of its own is used because meta_lib holds both `a/b` and `a//b` after the
    // lookalike test. Here `a//b` does not exist, so a doubled slash ends in an error and cannot
    // land on another table.
    auto db = Open(QStringLiteral("meta_slash"));
    EXPECT_EQ(db->ServerOS, 1);
    EXPECT_GE(db->ServerVersion, 50105);
    // Checks the premise of the test on the server itself: the doubled name is a different table,
    // and asking for it fails.
    const QString doubled = MessageOf(
        [&] { ForEachRow(db.get(), QStringLiteral("SHOW FULL COLUMNS FROM `a//b`"),
                         [](TDataSet &) {}); });
    EXPECT_TRUE(doubled.contains(u"doesn't exist")) << doubled.toStdString();

    db->Tables().RefreshList();
    TMyTable *t = db->Tables().FindTable(QStringLiteral("a/b"));
    ASSERT_NE(t, nullptr);
    t->Fields().RefreshList();
    EXPECT_EQ(Names(t->Fields()).join(u','), QStringLiteral("slash,other"));
    // RefreshList was enough for the names; the types and comments checked below are read after
    // this fuller Refresh.
    t->Fields().Refresh();
    ASSERT_EQ(t->Fields().Count(), 2);
    TMyField *slash = t->Fields().FindField(QStringLiteral("slash"));
    EXPECT_EQ(slash->GetFieldType(), myftInteger);
    EXPECT_EQ(slash->GetComment(), QStringLiteral("one"));
    TMyField *other = t->Fields().FindField(QStringLiteral("other"));
    other->Refresh();   // one column re-read
    EXPECT_EQ(other->GetFieldType(), myftVarChar);
    EXPECT_TRUE(other->GetFlags().Has(myffNotNull));
    db->Views().RefreshList();
    TMyView *view = db->Views().FindView(QStringLiteral("v/w"));
    ASSERT_NE(view, nullptr);
    view->Fields().RefreshList();
    EXPECT_EQ(Names(view->Fields()).join(u','), QStringLiteral("other"));

    // The MySQL connection kind lists them the same way.
    TMySqlDatabase source;
    // The source classes are separate from the TMyDatabase ones, so the name has to pass through
    // their own column query as well.
    Settle(source, QStringLiteral("meta_slash"));
    ASSERT_TRUE(source.Connect());
    source.Tables().RefreshList();
    TCoreTable *table = source.Tables().Find(QStringLiteral("a/b"));
    ASSERT_NE(table, nullptr);
    table->Fields().Refresh();
    ASSERT_EQ(table->Fields().Count(), 2);
    EXPECT_EQ(table->Fields().GetItem(0)->Name, QStringLiteral("slash"));
    EXPECT_EQ(table->Fields().GetItem(1)->Name, QStringLiteral("other"));
    EXPECT_TRUE(table->Fields().GetItem(1)->NotNull);
    // Comes last because the source above still reads from this database.
    db->ExecSQL(QStringLiteral("DROP DATABASE meta_slash"));
}

TEST_F(MySQLDatabaseTest, ColumnsReadTheirTypesAttributesAndDefaults)
{
    auto db = Open();
    // The comment passes through two layers of escaping: four backslashes in C++ are two in the
    // SQL and one in the stored text, and the doubled apostrophe becomes one. The expected value
    // below, with its two backslashes in C++, is that same single one.
    db->ExecSQL(QStringLiteral(
        "CREATE TABLE cols (id int(10) unsigned zerofill NOT NULL AUTO_INCREMENT PRIMARY KEY,"
        " price decimal(10,2) NOT NULL DEFAULT 3.10, ratio double, flag tinyint(1),"
        " kind enum('a','b''c') DEFAULT 'a', bits bit(8) DEFAULT b'101', empty_text varchar(10)"
        " DEFAULT '', maybe int DEFAULT NULL, stamp timestamp NULL DEFAULT current_timestamp(),"
        " fine datetime(6) DEFAULT current_timestamp(6), u uuid, p point,"
        " note varchar(20) CHARACTER SET latin1 COLLATE latin1_bin COMMENT 'it''s a \\\\ note',"
        " UNIQUE KEY ux (note))"));
    TMyTable *t = nullptr;
    db->Tables().RefreshList();
    t = db->Tables().FindTable(QStringLiteral("cols"));
    ASSERT_NE(t, nullptr);
    t->Fields().Refresh();
    // Reports a missing column and returns null, which the loop over the cases skips, so one
    // absent column does not hide the results of the others.
    auto field = [&](const char *name) {
        TMyField *f = t->Fields().FindField(QString::fromLatin1(name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    };
    struct Case
    {
        const char *Name;
        TMyFieldType Type;
        int Size, Precision;
        bool UseDimension;
        std::initializer_list<TMyFieldFlag> Flags;
        // Three states have to stay apart: no default is an empty string, an empty text as default
        // is a pair of quotes, and NULL is a marker of its own.
        const char *Default;   ///< "<null>" for the NULL marker
        const char *Definition;
    };
    // The odd rows matter most. id reads the NULL marker although it is NOT NULL, and its script
    // leaves the default out. b'101' is read as 5 and written without quotes. The 6 of datetime(6)
    // lands in Size, not in Precision. uuid and point are unknown types, so their definitions
    // repeat the server's own type name and give no default.
    const Case cases[] = {
        {"id", myftInteger, 10, 0, true,
         {myffUnsigned, myffZeroFill, myffNotNull, myffPriKey, myffAutoIncrement}, "<null>",
         "`id` INTEGER(10) UNSIGNED ZEROFILL NOT NULL AUTO_INCREMENT PRIMARY KEY"},
        {"price", myftDecimal, 10, 2, true, {myffNotNull}, "3.10",
         "`price` DECIMAL(10,2) NOT NULL DEFAULT '3.10'"},
        {"ratio", myftDouble, 0, 0, false, {}, "<null>", "`ratio` DOUBLE DEFAULT NULL"},
        {"flag", myftTinyInt, 1, 0, true, {}, "<null>", "`flag` TINYINT(1) DEFAULT NULL"},
        {"kind", myftEnum, 0, 0, true, {}, "a", "`kind` ENUM('a','b''c') DEFAULT 'a'"},
        {"bits", myftBit, 8, 0, true, {}, "5", "`bits` BIT(8) DEFAULT 5"},
        {"empty_text", myftVarChar, 10, 0, true, {}, "''",
         "`empty_text` VARCHAR(10) COLLATE utf8mb4_uca1400_ai_ci DEFAULT ''"},
        {"maybe", myftInteger, 11, 0, true, {}, "<null>", "`maybe` INTEGER(11) DEFAULT NULL"},
        {"stamp", myftTimestamp, 0, 0, false, {}, "current_timestamp()",
         "`stamp` TIMESTAMP DEFAULT current_timestamp()"},
        {"fine", myftDateTime, 6, 0, true, {}, "current_timestamp(6)",
         "`fine` DATETIME(6) DEFAULT current_timestamp(6)"},
        {"u", myftUnknown, 0, 0, false, {}, "<null>", "`u` uuid"},
        {"p", myftUnknown, 0, 0, false, {}, "<null>", "`p` point"},
    };
    for (const Case &c : cases) {
        TMyField *f = field(c.Name);
        if (!f)
            continue;
        EXPECT_EQ(f->GetFieldType(), c.Type) << c.Name;
        EXPECT_EQ(f->Size, c.Size) << c.Name;
        EXPECT_EQ(f->Precision, c.Precision) << c.Name;
        EXPECT_EQ(f->UseDimension, c.UseDimension) << c.Name;
        // Comparing the whole set of bits makes a flag too many fail just as a missing one does.
        EXPECT_EQ(f->GetFlags().Bits(), TMyFieldFlags(c.Flags).Bits()) << c.Name;
        const QString def = QString::fromLatin1(c.Default) == u"<null>"
                                ? MyNullDefault()
                                : QString::fromLatin1(c.Default);
        EXPECT_EQ(f->GetDefaultValue(), def) << c.Name;
        QString definition = f->GetCreateSQL();
        if (QLatin1String(c.Name) == u"empty_text")   // the server's default collation varies
            definition.replace(f->GetCollation(), QStringLiteral("utf8mb4_uca1400_ai_ci"));
        EXPECT_EQ(definition.toStdString(), std::string(c.Definition)) << c.Name;
    }
    TMyField *kind = field("kind");
    // GetValues keeps the SQL form of the list; GetPureValues takes off the brackets and quotes
    // and undoes the doubling, so 'b''c' becomes b'c.
    EXPECT_EQ(kind->GetValues(), QStringLiteral("('a','b''c')"));
    EXPECT_EQ(kind->GetPureValues(), QStringLiteral("a,b'c"));
    TMyField *note = field("note");
    EXPECT_EQ(note->GetCollation(), QStringLiteral("latin1_bin"));
    EXPECT_EQ(note->GetComment(), QStringLiteral("it's a \\ note"));
    // The column itself was declared without UNIQUE; the flag comes from the separate key ux.
    EXPECT_TRUE(note->GetFlags().Has(myffUnique));
    TMyField *maybe = field("maybe");
    // This is a copy, so including a flag changes nothing in the field until SetFlags is called.
    // Going through SetFlags is also what clears the default: a script with NOT NULL and DEFAULT
    // NULL together would be refused by the server.
    TMyFieldFlags flags = maybe->GetFlags();
    flags.Include(myffNotNull);
    maybe->SetFlags(flags);   // NOT NULL drops the NULL default
    EXPECT_EQ(maybe->GetDefaultValue(), QString());
    EXPECT_FALSE(field("empty_text")->AllowsFlag(myffAutoIncrement));
    EXPECT_TRUE(field("ratio")->AllowsFlag(myffAutoIncrement));
}

TEST_F(MySQLDatabaseTest, AHalfFailedScriptLeavesNothing)
{
    auto db = Open();
    // InnoDB is named outright because the test depends on rollback, which an engine without
    // transactions cannot do.
    db->ExecSQL(QStringLiteral("CREATE TABLE ledger (n int) ENGINE=InnoDB"));
    // The first two inserts succeed and the third names a table that does not exist. The message
    // has to count statements from 1, and the two good rows have to be undone.
    const QString m = MessageOf([&] {
        db->ExecScript(QStringLiteral("INSERT INTO ledger VALUES (1); INSERT INTO ledger VALUES"
                                      " (2); INSERT INTO nowhere VALUES (3)"));
    });
    EXPECT_TRUE(m.contains(u"statement 3")) << m.toStdString();
    // A single statement with one good and one bad row: the second row gives two values for a
    // table of one column, so the whole insert is refused.
    EXPECT_THROW(db->ExecSQL(QStringLiteral("INSERT INTO ledger VALUES (1), ('x', 2)")),
                 Exception);
    // Starts at -1 so that a count query that returned no row cannot pass for an empty table.
    int rows = -1;
    ForEachRow(db.get(), QStringLiteral("SELECT count(*) FROM ledger"),
               [&](TDataSet &row) { rows = int(row.Field(0)->AsLargeInt()); });
    EXPECT_EQ(rows, 0);
}

TEST_F(MySQLDatabaseTest, TablesCopiedIntoNewObjectsAreCreatedTheSame)
{
    auto db = Open();
    // Quotes and backslashes in names and comments must come through either backslash mode.
    db->ExecScript(QStringLiteral(
        "CREATE TABLE keyed (id int NOT NULL, a varchar(50), b text, c int, `it's` int,"
        " `back\\slash` varchar(5) COMMENT 'x''y \\\\ z', PRIMARY KEY (id), UNIQUE KEY ux (a, c),"
        " KEY pre (a(10)), FULLTEXT KEY ft (b)) ENGINE=InnoDB MAX_ROWS=100"
        " COMMENT='it''s \\\\ here';"
        "CREATE TABLE plain_myisam (a int, b char(3) NOT NULL DEFAULT 'x') ENGINE=MyISAM"
        " CHECKSUM=1 PACK_KEYS=1 DELAY_KEY_WRITE=1 ROW_FORMAT=FIXED;"
        "CREATE TABLE heap (k int NOT NULL, v varchar(10), PRIMARY KEY (k)) ENGINE=MEMORY"
        " CHARACTER SET latin1 COLLATE latin1_general_ci;"
        "CREATE TABLE typed (i tinyint(1) DEFAULT 1, d decimal(65,30), t time(3),"
        " dt datetime(6) DEFAULT current_timestamp(6), bt bit(5) DEFAULT b'101',"
        " e set('x','y') DEFAULT 'x,y', f float NOT NULL, u uuid)"));
    const char *const tables[] = {"keyed", "plain_myisam", "heap", "typed"};
    // Under NO_BACKSLASH_ESCAPES a backslash in a literal is an ordinary character, so a script
    // that doubles it would store two. In the default mode, one that is not doubled would be
    // swallowed or change the next character. Running both modes shows that literals are written
    // to suit the session.
    for (const char *mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        db->ExecSQL(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QLatin1String(mode)));
        // The originals are loaded afresh under the new mode, so both the reading and the writing
        // of the texts are tested with it.
        db->Tables().Refresh();
        for (const char *name : tables) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            TMyTable *orig = db->Tables().FindTable(QString::fromLatin1(name));
            ASSERT_NE(orig, nullptr);
            const QString copyName = QString::fromLatin1(name) + QStringLiteral("_copy");
            TMyTable *copy = db->Tables().Add();   // a new object: created from its script
            // Assign comes before SetName, so that whatever it carries over from the original, the
            // script is made for the name of the copy.
            copy->Assign(*orig);
            copy->SetName(copyName);
            const QString script = copy->GetAlterSQL();
            // An ASSERT, because the script is run next: anything other than a CREATE TABLE must
            // not reach the server.
            ASSERT_TRUE(script.startsWith(u"CREATE TABLE")) << script.toStdString();
            db->ExecScript(script);
            const QString want = ServerCreateText(*db, QString::fromLatin1(name),
                                                  QString::fromLatin1(name));
            // Guards the comparison below, which would also succeed if both texts were empty.
            ASSERT_TRUE(want.contains(u"CREATE TABLE")) << want.toStdString();
            EXPECT_EQ(ServerCreateText(*db, copyName, QString::fromLatin1(name)).toStdString(),
                      want.toStdString())
                << script.toStdString();
            // Both the table and its object have to go before the second mode, which creates a
            // copy of the same name. The table is dropped by SQL here, so DeleteItem gets false;
            // AlterEditsRunOnTheServer passes true, where the removal has to become part of the
            // script.
            db->ExecSQL(QStringLiteral("DROP TABLE ") + QuoteMyName(copyName, db.get()));
            db->Tables().DeleteItem(db->Tables().IndexOf(copy), false);
        }
    }
}

TEST_F(MySQLDatabaseTest, AlterEditsRunOnTheServer)
{
    auto db = Open();
    // The row is there to be kept: renaming a datetime(6) column must restate its full type, since
    // a plain DATETIME would cut .123456 from the stored value.
    db->ExecScript(QStringLiteral(
        "CREATE TABLE edits (id int NOT NULL PRIMARY KEY, seen datetime(6), gone int,"
        " note varchar(10), KEY ix (note)) ENGINE=InnoDB COMMENT 'before';"
        "INSERT INTO edits VALUES (1, '2024-01-02 03:04:05.123456', 7, 'n')"));
    db->Tables().RefreshList();
    TMyTable *t = db->Tables().FindTable(QStringLiteral("edits"));
    ASSERT_NE(t, nullptr);
    // Loads the fields and indices that are edited below. The edits then gather in the object, and
    // nothing is sent before ApplyChanges.
    t->Refresh();
    t->Fields().FindField(QStringLiteral("seen"))->SetName(QStringLiteral("seen_at"));
    t->Fields().FindField(QStringLiteral("note"))->SetComment(QStringLiteral("it's \\ new"));
    t->Fields().DeleteItem(t->Fields().IndexOf(t->Fields().FindField(QStringLiteral("gone"))),
                           true);
    TMyField *added = t->Fields().Add();
    added->SetName(QStringLiteral("added"));
    added->SetFieldType(myftVarChar);
    added->SetSize(5);
    // A failed search gives null, which the cast passes on unchanged, so the check after it still
    // works.
    TMyIndex *ix = static_cast<TMyIndex *>(t->Indices().FindByFullName(QStringLiteral("ix")));
    ASSERT_NE(ix, nullptr);
    ix->SetName(QStringLiteral("ix2"));
    t->SetComment(QStringLiteral("after's \\"));
    t->ApplyChanges();
    EXPECT_FALSE(t->GetModified());

    // Reads the table back from the server; without this the checks would only see the values set
    // above.
    t->Refresh();
    EXPECT_EQ(Names(t->Fields()).join(u','), QStringLiteral("id,seen_at,note,added"));
    EXPECT_EQ(t->Comment, QStringLiteral("after's \\"));
    EXPECT_EQ(t->Fields().FindField(QStringLiteral("note"))->GetComment(),
              QStringLiteral("it's \\ new"));
    EXPECT_NE(t->Indices().FindByFullName(QStringLiteral("ix2")), nullptr);
    EXPECT_EQ(t->Indices().FindByFullName(QStringLiteral("ix")), nullptr);
    // The cast makes the server write the value as text, so the comparison does not depend on how
    // the client reads a date with fractions.
    QString seen;
    ForEachRow(db.get(), QStringLiteral("SELECT CAST(seen_at AS CHAR) FROM edits"),
               [&](TDataSet &row) { seen = row.Field(0)->AsString(); });
    EXPECT_EQ(seen, QStringLiteral("2024-01-02 03:04:05.123456"));   // microseconds kept
}

TEST_F(MySQLDatabaseTest, ReloadsKeepTheObjectsCallersHold)
{
    auto db = Open();
    db->ExecScript(
        QStringLiteral("CREATE TABLE keep_b (x int, y int); CREATE TABLE keep_d (z int)"));
    TMyTables &tables = db->Tables();
    tables.RefreshList();
    TMyTable *b = tables.FindTable(QStringLiteral("keep_b"));
    ASSERT_NE(b, nullptr);
    b->Fields().Refresh();
    // This pointer and b are held across the reloads below. That is allowed only because a reload
    // matches items by name and reuses them; an object whose table is gone, such as keep_d, is not
    // kept.
    TMyField *y = b->Fields().FindField(QStringLiteral("y"));
    // The changes are made by SQL, behind the back of the loaded objects. keep_a adds a table
    // ahead of keep_b, and the new first column moves y from index 1 to index 2, so matching by
    // position would give the wrong object.
    db->ExecScript(QStringLiteral("CREATE TABLE keep_a (w int); DROP TABLE keep_d;"
                                  "ALTER TABLE keep_b ADD COLUMN first_one int FIRST"));
    tables.RefreshList();
    EXPECT_EQ(tables.FindTable(QStringLiteral("keep_b")), b);   // the same object, moved
    EXPECT_EQ(tables.FindTable(QStringLiteral("keep_d")), nullptr);
    EXPECT_NE(tables.FindTable(QStringLiteral("keep_a")), nullptr);
    b->Fields().Refresh();
    EXPECT_EQ(b->Fields().FindField(QStringLiteral("y")), y);
    EXPECT_EQ(y->GetName(), QStringLiteral("y"));
    EXPECT_EQ(Names(b->Fields()).join(u','), QStringLiteral("first_one,x,y"));
    tables.Refresh();   // a full load keeps them too
    EXPECT_EQ(tables.FindTable(QStringLiteral("keep_b")), b);
    EXPECT_EQ(b->Fields().FindField(QStringLiteral("y")), y);
}

TEST_F(MySQLDatabaseTest, LoadMergesRowsByNameAndStopsWhenAsked)
{
    auto db = Open();
    // The rows come from a plain VALUES statement, so the merge is tested without any table. The
    // repeated b is deliberate.
    const QString rows = QStringLiteral("VALUES ('a'), ('b'), ('b'), ('c')");
    TMetaTables list(db.get());
    for (const char *n : {"c", "x", "a"})
        list.Add()->SetName(QString::fromLatin1(n));
    // The items were added as c, x, a, which puts a at 2 and c at 0. After the load they must be
    // the same objects at 0 and 2, with b created between them and x removed because no row names
    // it.
    TMetaItem *a = list.GetItem(2), *c = list.GetItem(0);
    int readerCalls = 0;
    list.Refreshing = true;
    LoadMyCollection(db.get(), &list, rows, false, 0, nullptr,
                     [&](TMetaItem *, TDataSet &) { ++readerCalls; });
    list.Refreshing = false;
    EXPECT_EQ(Names(list).join(u','), QStringLiteral("a,b,c"));
    EXPECT_EQ(list.GetItem(0), a);
    EXPECT_EQ(list.GetItem(2), c);
    EXPECT_EQ(readerCalls, 4);   // both rows of b read into one item
    // x vanished because the server did not list it, not because a user deleted it, so it must not
    // be noted as a drop that a later script would carry out.
    EXPECT_FALSE(db->ModifyList.HasKind(mkChildDropped));

    TMetaTables stopped(db.get());
    for (const char *n : {"x", "y", "z"})
        stopped.Add()->SetName(QString::fromLatin1(n));
    int seen = 0;
    // The count is raised first and then compared, so stop is set at the second row. That row is
    // still kept: a and b stay, c is not taken in, and the old x, y and z are gone although the
    // load ended early.
    stopped.OnRefreshItem = [&](TMetaNamedItem *, int, bool &stop) { stop = ++seen == 2; };
    LoadMyCollection(db.get(), &stopped, QStringLiteral("VALUES ('a'), ('b'), ('c')"), true, 0,
                     nullptr, nullptr);
    EXPECT_EQ(Names(stopped).join(u','), QStringLiteral("a,b"));
    EXPECT_TRUE(stopped.Aborted);

    // This object is not connected, so the call must fail with a message that names the database.
    TMyDatabase closed;
    closed.SetName(QStringLiteral("shop"));
    const QString m = MessageOf([&] { ForEachRow(&closed, QStringLiteral("DO 1"), nullptr); });
    EXPECT_EQ(m, QStringLiteral("Database 'shop' is not assigned or not opened."));
    // The answer depends on the wording of the message together with the object name: a denial
    // about 'proc' counts, another kind of error does not.
    EXPECT_TRUE(IsAccessDeniedError(db.get(),
                                    QStringLiteral("SELECT command denied to user 'u'@'h' for "
                                                   "table 'proc'"),
                                    QStringLiteral("proc")));
    EXPECT_FALSE(IsAccessDeniedError(db.get(), QStringLiteral("Unknown column 'x'"),
                                     QStringLiteral("proc")));
}

TEST_F(MySQLDatabaseTest, HostReadsItsServerAndReconnectsOnlyForNewSettings)
{
    auto db = Open();
    TMyHost host;
    db->ApplyToHost(&host);
    QStringList names;
    host.GetDatabaseNames(names);   // connects for the call only
    EXPECT_TRUE(names.contains(QString::fromLatin1(kDb)));
    EXPECT_FALSE(host.GetConnected());
    // Connected by hand this time, so GetDatabaseNames must leave the connection open. Together
    // with the call above this shows that it puts back the state it found.
    ASSERT_TRUE(host.DoConnect());
    host.GetDatabaseNames(names);
    EXPECT_TRUE(host.GetConnected());
    EXPECT_EQ(host.GetServerVersion(), db->ServerVersion);
    host.RefreshUsers();
    // Server variables and status counters share one collection, and IsStatus tells them apart:
    // version is a setting, Uptime a counter.
    const TMyVariable *version = host.Variables().FindVariable(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_FALSE(version->IsStatus);
    const TMyVariable *uptime = host.Variables().FindVariable(QStringLiteral("Uptime"));
    ASSERT_NE(uptime, nullptr);
    EXPECT_TRUE(uptime->IsStatus);
    EXPECT_GT(host.Processes().Count(), 0);

    // The server gives each session its own id, so an equal id proves that the connection is still
    // the same one, which GetConnected alone could not show.
    auto sessionId = [&] {
        qint64 id = 0;
        host.ForEachHostRow(QStringLiteral("SELECT CONNECTION_ID()"),
                            [&](TDataSet &row) { id = row.Field(0)->AsLargeInt(); });
        return id;
    };
    const qint64 first = sessionId();
    host.SetLogin(host.GetLogin());
    host.SetPort(host.GetPort());
    EXPECT_EQ(sessionId(), first);   // the same values: no reconnect
    host.SetHost(QStringLiteral("localhost"));
    EXPECT_TRUE(host.GetConnected());
    EXPECT_NE(sessionId(), first);   // another value: connected again with it
    // After the disconnect the loaded variables are gone, and a query is refused with an error
    // that names the current host, not the one it began with.
    host.DoDisconnect();
    EXPECT_EQ(host.Variables().Count(), 0);
    EXPECT_EQ(MessageOf([&] { host.ForEachHostRow(QStringLiteral("DO 1"), nullptr); }),
              QStringLiteral("Host 'localhost' is not assigned or not opened."));
}
