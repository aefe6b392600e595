// The MySQL loader's object kinds against the MariaDB server of the test run: views,
// routines, triggers, events, UDFs, foreign keys and dependency lists of a fixture over two databases,
// loaded, scripted, run again on the server and compared in the server's own catalog.

#include "drivers/mariadb/MariaDBApi.h"
#include "drivers/mariadb/MariaDBDataSet.h"
#include "metadata/mysql/MySQLEvents.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLRoutines.h"
#include "metadata/mysql/MySQLTables.h"
#include "metadata/mysql/MySQLUDFs.h"
#include "metadata/mysql/MySQLViews.h"
#include "metadata/mysql/parser/MySQLParser.h"
#include "tests/metadata/mysql/MySQLTestServer.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Meta;
using namespace testsupport;

namespace {

// OpenObjects connects to this name by default. The fixture and CatalogQuery spell it out
// themselves, so a new name has to be put in there as well.
const char kObjDb[] = "meta_obj";
const char kObjDb2[] = "meta_obj2";

// Two databases with each kind of object; names with a blank, a back-quote, a quote, a
// non-ASCII letter and a reserved word.
const char kFixture[] = R"sql(
DROP DATABASE IF EXISTS meta_obj;
DROP DATABASE IF EXISTS meta_obj2;
CREATE DATABASE meta_obj CHARACTER SET utf8mb4;
CREATE DATABASE meta_obj2 CHARACTER SET utf8mb4;
CREATE TABLE meta_obj2.customers (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB;
CREATE TABLE meta_obj2.t2 (id INT PRIMARY KEY) ENGINE=InnoDB;
CREATE VIEW meta_obj2.v_other AS SELECT id FROM meta_obj2.t2;
USE meta_obj;
CREATE TABLE `order` (id INT PRIMARY KEY, ref INT, customer INT, total DECIMAL(10,2),
  INDEX (customer), INDEX (ref),
  CONSTRAINT `fk_cust` FOREIGN KEY (customer) REFERENCES meta_obj2.customers (id)
    ON DELETE SET NULL ON UPDATE CASCADE) ENGINE=InnoDB;
CREATE TABLE `item s` (oid INT, line INT, `qu``o'te` INT, `größe` INT,
  PRIMARY KEY (oid, line),
  FOREIGN KEY (oid) REFERENCES `order` (id) ON DELETE CASCADE) ENGINE=InnoDB;
CREATE TABLE notes (oid INT, line INT, txt VARCHAR(20),
  CONSTRAINT `fk multi` FOREIGN KEY (oid, line) REFERENCES `item s` (oid, line)
    ON UPDATE RESTRICT) ENGINE=InnoDB;
CREATE TABLE audit (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(40)) ENGINE=InnoDB;
CREATE FUNCTION `net`(x DECIMAL(10,2)) RETURNS decimal(10,2) DETERMINISTIC
  COMMENT 'it''s net' RETURN x * 0.8;
CREATE FUNCTION `größe f`(x INT) RETURNS int(11) RETURN x + 1;
CREATE PROCEDURE `p one`(IN a INT, OUT b VARCHAR(10) CHARSET utf8mb4, INOUT c DECIMAL(10,2),
    d DATETIME(6), e ENUM('x','y'))
  SQL SECURITY INVOKER COMMENT 'quote '' here'
BEGIN
  -- a line comment with a 'quote
  SELECT count(*) INTO a FROM `order`;
  SET b = 'x\\', c = net(c);
END;
CREATE PROCEDURE caller() CALL `p one`(1, @b, @c, NOW(), 'x');
CREATE VIEW v_base AS SELECT id, total FROM `order`;
CREATE VIEW v_over AS SELECT id FROM v_base;
CREATE VIEW `v join` AS SELECT o.id, i.line FROM `order` o JOIN `item s` i ON i.oid = o.id;
CREATE VIEW v_sub AS SELECT id, (SELECT count(*) FROM notes) AS n FROM `order`
  WHERE id IN (SELECT oid FROM `item s`);
CREATE VIEW v_cte AS WITH c AS (SELECT id FROM `order`) SELECT * FROM c;
CREATE VIEW v_win AS SELECT id, row_number() OVER (ORDER BY total) AS r, net(total) AS n
  FROM `order`;
CREATE VIEW `v'q` AS SELECT c.id FROM meta_obj2.customers c;
CREATE VIEW `v``bq ü` AS SELECT id AS `a``b` FROM `order`;
CREATE PROCEDURE `order`() SELECT 1;
CREATE TRIGGER `trg ins` BEFORE INSERT ON `order` FOR EACH ROW
BEGIN
  SET NEW.total = net(NEW.total);
  INSERT INTO audit (what) VALUES (concat('order ', NEW.id));
END;
CREATE TRIGGER trg_del AFTER DELETE ON `item s` FOR EACH ROW
  INSERT INTO audit (what) VALUES ('item');
CREATE TRIGGER trg_upd AFTER UPDATE ON notes FOR EACH ROW CALL caller();
CREATE EVENT `ev once` ON SCHEDULE AT '2030-01-02 03:04:05' ON COMPLETION PRESERVE DISABLE
  COMMENT 'one ''time''' DO INSERT INTO audit (what) VALUES ('once');
CREATE EVENT `order` ON SCHEDULE EVERY '1:30' HOUR_MINUTE STARTS '2030-01-01 00:00:00'
  ENDS '2031-01-01 00:00:00' ON COMPLETION NOT PRESERVE ENABLE
  DO BEGIN UPDATE audit SET what = 'x' WHERE id < 0; END;
CREATE EVENT ev_daily ON SCHEDULE EVERY 2 DAY STARTS '2030-05-06 07:08:09' DISABLE
  DO DELETE FROM audit WHERE id < 0;
DROP FUNCTION IF EXISTS tw_udf_twice;
DROP FUNCTION IF EXISTS tw_udf_total;
CREATE FUNCTION tw_udf_twice RETURNS INTEGER SONAME 'tw_udf.so';
CREATE AGGREGATE FUNCTION tw_udf_total RETURNS REAL SONAME 'tw_udf.so';
)sql";

// Makes a database object of its own for the caller, connected to the test server by address and
// port. The tests open a new one where state left in memory by an earlier step could disturb them.
std::unique_ptr<TMyDatabase> OpenObjects(const QString &name = QString::fromLatin1(kObjDb))
{
    const TestServer &s = MariaDbServer();
    auto db = std::make_unique<TMyDatabase>();
    db->SetHost(QStringLiteral("127.0.0.1"));
    db->SetPort(QString::number(s.Port));
    db->SetLogin(s.User);
    db->SetPassword(s.Password);
    db->SetName(name);
    db->RefreshOnConnect = false;
    // ASSERT_TRUE can't be used in a function that returns a value, so a failed connect is noted
    // and the object is still returned; the test goes on with it.
    EXPECT_TRUE(db->Connect());
    return db;
}

/// The rows of \a sql, each row's columns joined by "|", rows joined by "\n".
std::string CatalogRows(TMyDatabase &db, const QString &sql)
{
    // A null column is written as NULL to keep it apart from an empty one. No rows gives an empty
    // string, which the tests below read as "object not there".
    QStringList rows;
    ForEachRow(&db, sql, [&](TDataSet &row) {
        QStringList cols;
        for (int i = 0; i < row.FieldCount(); ++i)
            cols << (row.Field(i)->IsNull() ? QStringLiteral("NULL") : row.Field(i)->AsString());
        rows << cols.join(u'|');
    });
    return rows.join(u'\n').toStdString();
}

// The fixture is built once for the whole suite and shared, so a test that drops or edits an
// object must put it back as it was, or a later test compares against the wrong state.
class MySQLObjectsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!MariaDbServer().Available)
            return;
        // The text is UTF-8; read as Latin-1, the ö in größe would become two other characters and
        // the lookups by name would miss.
        ExecOnTestServer(QString::fromUtf8(kFixture));
    }
    void SetUp() override { TW_REQUIRE_SERVER(MariaDbServer()); }
};

} // namespace

TEST_F(MySQLObjectsTest, RoutinesLoadWithTheirParameters)
{
    auto db = OpenObjects();
    db->Procedures().Refresh();
    db->Functions().Refresh();
    TMyStoredObject *p = static_cast<TMyStoredObject *>(db->Procedures().FindByName("p one"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSQLSecurity(), mypssInvoker);
    EXPECT_FALSE(p->GetDeterministic());
    EXPECT_EQ(p->Comment, QStringLiteral("quote ' here"));
    EXPECT_TRUE(p->GetBody().contains(QStringLiteral("-- a line comment with a 'quote")));
    // One expected parameter. size takes the length of a VARCHAR, all digits of a DECIMAL or the
    // fraction digits of a DATETIME, and prec the decimals, so DECIMAL(10,2) is 10 and 2 and
    // DATETIME(6) is 6 and 0. values holds an enum's list without its brackets.
    struct Param
    {
        const char *name;
        TMyParamType dir;
        TMyFieldType type;
        int size, prec;
        const char *values;
    };
    // d and e name no direction in the fixture and must come out as IN, the default for procedure
    // parameters. b also has a CHARSET clause, which must not upset its type or length. The commas
    // inside DECIMAL(10,2) and ENUM('x','y') must not split a parameter in two.
    const Param want[] = {{"a", myptIn, myftInteger, 0, 0, ""},
                          {"b", myptOut, myftVarChar, 10, 0, ""},
                          {"c", myptInOut, myftDecimal, 10, 2, ""},
                          {"d", myptIn, myftDateTime, 6, 0, ""},
                          {"e", myptIn, myftEnum, 0, 0, "'x','y'"}};
    ASSERT_EQ(p->Parameters().Count(), 5);
    for (int i = 0; i < 5; ++i) {
        const TMyParameter *got = p->Parameters().GetItem(i);
        EXPECT_EQ(got->Name, QString::fromUtf8(want[i].name));
        EXPECT_EQ(got->ParamType, want[i].dir) << want[i].name;
        EXPECT_EQ(got->DataType, want[i].type) << want[i].name;
        EXPECT_EQ(got->DataSize, want[i].size) << want[i].name;
        EXPECT_EQ(got->DataPrec, want[i].prec) << want[i].name;
        EXPECT_EQ(got->DataEnum, QString::fromUtf8(want[i].values)) << want[i].name;
    }
    auto *f = static_cast<TMyFunction *>(db->Functions().FindByName("net"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->GetDeterministic());
    EXPECT_EQ(f->GetReturns(), QStringLiteral("decimal(10,2)"));
    ASSERT_EQ(f->Parameters().Count(), 1);
    EXPECT_FALSE(f->IsGetDefinitionAccessDenied());
    EXPECT_NE(db->Functions().FindByName(QStringLiteral("größe f")), nullptr);
}


namespace {

/// "kind:db.name" (and "(table)" for triggers) of a dependency list, sorted.
std::string Deps(const TMyDepList &list)
{
    // The three names go into a single arg call, so a percent sign in one isn't taken for the
    // place of the next. The insert trigger on order gives 1:meta_obj.trg ins(order).
    QStringList out;
    for (const TMyDepInfo &e : list)
        out << QStringLiteral("%1:%2.%3%4")
                   .arg(e.Kind)
                   .arg(e.DatabaseName, e.Name,
                        e.TableName.isEmpty() ? QString() : u'(' + e.TableName + u')');
    out.sort();
    return out.join(u' ').toStdString();
}

// Searches views, functions, procedures and then each table's triggers, and returns the first
// match, whatever its kind. Only what is loaded can be found, apart from triggers, which are
// loaded on the way. Null means the name is in none of them; events and UDFs aren't searched.
TMyMetaItem *FindObject(TMyDatabase &db, const QString &name)
{
    if (TMyMetaItem *o = db.Views().FindView(name))
        return o;
    if (TMyMetaItem *o = db.Functions().FindByName(name))
        return o;
    if (TMyMetaItem *o = db.Procedures().FindByName(name))
        return o;
    for (int i = 0; i < db.Tables().Count(); ++i) {
        TMyTable *t = db.Tables().GetItem(i);
        t->Triggers().RefreshIfNeeded();
        if (TMyMetaItem *o = t->Triggers().FindByName(name))
            return o;
    }
    return nullptr;
}

} // namespace

TEST_F(MySQLObjectsTest, DependenciesBothWays)
{
    auto db = OpenObjects();
    db->Views().Refresh();
    db->Functions().Refresh();
    db->Procedures().Refresh();
    db->Tables().RefreshList();
    // Expected lists in the form Deps writes. As the rows show, the leading number tells the kind:
    // 0 a table, 1 a trigger, 3 a procedure, 5 a function, 6 a view, and 8 for customers, a table
    // of the other database.
    struct Case
    {
        const char *object;
        const char *uses;
        const char *usedBy;
    };
    const Case cases[] = {
        // view over view over table
        {"v_over", "6:meta_obj.v_base", ""},
        {"v_base", "0:meta_obj.order", "6:meta_obj.v_over"},
        // a function used by a view, a procedure and a trigger
        {"net", "", "1:meta_obj.trg ins(order) 3:meta_obj.p one 6:meta_obj.v_win"},
        // a procedure calling a function; a procedure called by a trigger
        {"p one", "0:meta_obj.order 5:meta_obj.net", ""},
        {"caller", "", "1:meta_obj.trg_upd(notes)"},
        // views with a join, a subquery, a CTE (its name is no table) and another database
        {"v join", "0:meta_obj.item s 0:meta_obj.order", ""},
        {"v_sub", "0:meta_obj.item s 0:meta_obj.notes 0:meta_obj.order", ""},
        {"v_cte", "0:meta_obj.order", ""},
        {"v'q", "8:meta_obj2.customers", ""},
        {"trg ins", "0:meta_obj.audit 0:meta_obj.order 5:meta_obj.net", ""},
    };
    // Views are followed one step only: v_over names v_base, not the table order beneath it. A
    // trigger counts its own table as used, as trg ins does with order.
    for (const Case &c : cases) {
        TMyMetaItem *o = FindObject(*db, QString::fromUtf8(c.object));
        ASSERT_NE(o, nullptr) << c.object;
        // Both lists have the same type and usedBy is passed first; swapping them would still
        // compile.
        TMyDepList usedBy, uses;
        o->GetDependencies(usedBy, uses, false);
        EXPECT_EQ(Deps(uses), c.uses) << c.object;
        EXPECT_EQ(Deps(usedBy), c.usedBy) << c.object;
    }
}

namespace {

// It goes through the same int as the mdk values in CatalogQuery and FindAny, so it must differ
// from each of them.
const int kEvent = 100;   // events have no dependency kind of their own

/// The catalog rows that describe object \a name of \a kind in meta_obj (no times).
QString CatalogQuery(int kind, const QString &name, const TMyDatabase &db)
{
    // The literal brings its own quotes, which is why %1 stands bare in the queries, and it copes
    // with a name such as v'q.
    const QString n = db.QuoteLiteral(name);
    // Creation and change times are left out because a dropped and rebuilt object gets new ones,
    // and the rows before and after would not match. CatalogRows joins the rest in this column
    // order, which the fragments in the edit test depend on.
    switch (kind) {
    case mdkView:
        return QStringLiteral("SELECT view_definition, check_option, is_updatable, definer, "
                              "security_type FROM information_schema.views WHERE "
                              "table_schema = 'meta_obj' AND table_name = %1").arg(n);
    case mdkTrigger:
        return QStringLiteral("SELECT event_manipulation, event_object_table, "
                              "action_statement, action_timing, sql_mode, definer FROM "
                              "information_schema.triggers WHERE trigger_schema = 'meta_obj' "
                              "AND trigger_name = %1").arg(n);
    case kEvent:
        return QStringLiteral("SELECT event_definition, event_type, execute_at, "
                              "interval_value, interval_field, starts, ends, status, "
                              "on_completion, event_comment, definer, sql_mode FROM "
                              "information_schema.events WHERE event_schema = 'meta_obj' AND "
                              "event_name = %1").arg(n);
    case mdkUDF:
        // UDFs belong to the server, not to a database, so there is no condition on one.
        return QStringLiteral("SELECT name, ret, dl, type FROM mysql.func WHERE name = %1")
            .arg(n);
    default:
        // Functions and procedures share mysql.proc. The type is selected, not filtered on, so a
        // function and a procedure of one name would give two rows; the fixture has no such pair.
        return QStringLiteral("SELECT type, param_list, `returns`, body, security_type, "
                              "is_deterministic, sql_data_access, comment, definer, sql_mode "
                              "FROM mysql.proc WHERE db = 'meta_obj' AND name = %1").arg(n);
    }
}

/// A connected database with its object collections loaded (tables listed only).
std::unique_ptr<TMyDatabase> OpenLoaded()
{
    auto db = OpenObjects();
    db->Views().Refresh();
    db->Functions().Refresh();
    db->Procedures().Refresh();
    db->Events().Refresh();
    db->UDFs().Refresh();
    // RefreshList, not Refresh: the tables are only listed here, and a test that needs keys or
    // triggers loads them itself.
    db->Tables().RefreshList();
    return db;
}

// Like FindObject, but events and UDFs are picked by kind first. That matters for events: the
// fixture has both an event and a procedure called order, and a search by name alone could return
// the wrong one. For the other kinds the number isn't used.
TMetaObject *FindAny(TMyDatabase &db, int kind, const QString &name)
{
    if (kind == kEvent)
        return db.Events().FindByName(name);
    if (kind == mdkUDF) {
        for (int i = 0; i < db.UDFs().Count(); ++i)
            if (db.UDFs().GetItem(i)->GetName() == name)
                return db.UDFs().GetItem(i);
        return nullptr;
    }
    return FindObject(db, name);
}

/// SHOW CREATE TABLE of a meta_obj table.
std::string CreateTable(TMyDatabase &db, const char *table)
{
    // SHOW CREATE TABLE gives the name in column 0 and the statement in column 1. The name is
    // quoted because order is a reserved word and item s has a blank.
    std::string out;
    ForEachRow(&db, QStringLiteral("SHOW CREATE TABLE %1").arg(QuoteMyName(
                        QString::fromUtf8(table), &db)),
               [&](TDataSet &row) { out = row.Field(1)->AsString().toStdString(); });
    return out;
}

} // namespace

TEST_F(MySQLObjectsTest, CreateTextsRebuildEqualObjects)
{
    auto db = OpenLoaded();
    const struct
    {
        int kind;
        const char *name;
    } cases[] = {{mdkView, "v_base"},    {mdkView, "v join"},        {mdkView, "v_sub"},
                 {mdkView, "v_cte"},     {mdkView, "v_win"},         {mdkView, "v'q"},
                 {mdkFunction, "net"},   {mdkFunction, "größe f"},   {mdkProcedure, "p one"},
                 {mdkProcedure, "caller"}, {mdkTrigger, "trg ins"}, {mdkTrigger, "trg_del"},
                 {mdkTrigger, "trg_upd"},  {kEvent, "ev once"},     {kEvent, "order"},
                 {kEvent, "ev_daily"},     {mdkUDF, "tw_udf_twice"}, {mdkUDF, "tw_udf_total"},
                 {mdkView, "v`bq ü"},      {mdkProcedure, "order"}};
    // Each round takes an object through its whole cycle: note its catalog rows, script it, drop
    // it, create it from the script and compare the rows. MySQL lets an object go while others
    // still use it, so v_base can be dropped under v_over and net under v_win, and the rebuilt
    // object serves them again.
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        TMetaObject *o = FindAny(*db, c.kind, name);
        ASSERT_NE(o, nullptr) << c.name;
        const QString query = CatalogQuery(c.kind, name, *db);
        const std::string before = CatalogRows(*db, query);
        // An empty text here would let the last comparison pass with nothing on either side.
        ASSERT_FALSE(before.empty()) << c.name;
        // Taken before the drop, while the object is still on the server to be read.
        const QString create = o->GetCreateSQL();
        db->ExecScript(o->GetDropSQL(QString()));
        EXPECT_EQ(CatalogRows(*db, query), "") << c.name;
        // FindAny returns the wider TMetaObject, and this second form of drop is called through
        // TMyMetaItem, so the cast decides whether there is one to run.
        if (auto *item = dynamic_cast<TMyMetaItem *>(o))
            db->ExecScript(item->GetDropIfExistsSQL(QString()));   // gone: still runs
        db->ExecScript(create);
        EXPECT_EQ(CatalogRows(*db, query), before) << c.name << "\n" << create.toStdString();
    }
    // the functions of the library answer again
    EXPECT_EQ(CatalogRows(*db, QStringLiteral("SELECT tw_udf_twice(21), "
                                              "tw_udf_total(total) FROM (SELECT 1.5 AS total "
                                              "UNION ALL SELECT 2) t")),
              "42|3.5");
}

TEST_F(MySQLObjectsTest, EventsAndUDFsLoadAsCreated)
{
    auto db = OpenLoaded();
    const struct
    {
        const char *name;
        // Type 1 is an event that runs once and fills only at; type 2 repeats and fills value,
        // unit and starts, with ends optional. The unused fields are expected to be empty. The
        // fixture quotes 1:30 in its EVERY clause, but the loaded value has no quotes.
        int type;
        const char *at, *value, *unit, *starts, *ends;
        bool enabled, preserve;
        const char *comment;
    } events[] = {
        {"ev once", 1, "2030-01-02 03:04:05", "", "", "", "", false, true, "one 'time'"},
        {"order", 2, "", "1:30", "HOUR_MINUTE", "2030-01-01 00:00:00", "2031-01-01 00:00:00",
         true, false, ""},
        {"ev_daily", 2, "", "2", "DAY", "2030-05-06 07:08:09", "", false, false, ""},
    };
    ASSERT_EQ(db->Events().Count(), 3);
    for (const auto &w : events) {
        auto *e = static_cast<TMyEvent *>(db->Events().FindByName(QString::fromUtf8(w.name)));
        ASSERT_NE(e, nullptr) << w.name;
        EXPECT_EQ(e->GetEventType(), w.type) << w.name;
        EXPECT_EQ(e->GetExecuteAt(), QString::fromUtf8(w.at)) << w.name;
        EXPECT_EQ(e->GetIntervalValue(), QString::fromUtf8(w.value)) << w.name;
        EXPECT_EQ(IntervalUnitText(e->GetIntervalField()), QString::fromUtf8(w.unit)) << w.name;
        EXPECT_EQ(e->GetStarts(), QString::fromUtf8(w.starts)) << w.name;
        EXPECT_EQ(e->GetEnds(), QString::fromUtf8(w.ends)) << w.name;
        EXPECT_EQ(e->GetEnabled(), w.enabled) << w.name;
        EXPECT_EQ(e->GetOnCompletionPreserve(), w.preserve) << w.name;
        EXPECT_EQ(e->Comment, QString::fromUtf8(w.comment)) << w.name;
        EXPECT_FALSE(e->GetBody().isEmpty()) << w.name;
    }
    const struct
    {
        const char *name;
        bool aggregate;
        TMyUDFResType returns;
    } udfs[] = {{"tw_udf_twice", false, myrtInteger}, {"tw_udf_total", true, myrtReal}};
    for (const auto &w : udfs) {
        auto *u = static_cast<TMyUDF *>(FindAny(*db, mdkUDF, QString::fromUtf8(w.name)));
        ASSERT_NE(u, nullptr) << w.name;
        EXPECT_EQ(u->LibName, QStringLiteral("tw_udf.so")) << w.name;
        EXPECT_EQ(u->GetAggregate(), w.aggregate) << w.name;
        EXPECT_EQ(u->GetReturns(), w.returns) << w.name;
    }
}

TEST_F(MySQLObjectsTest, ForeignKeysLoadEditAndRestore)
{
    auto db = OpenLoaded();
    const struct
    {
        const char *table, *name, *columns, *refDb, *refTable, *refColumns;
        // Rule numbers: 0 is RESTRICT, 2 CASCADE and 3 SET NULL. A key without a clause also reads
        // as 0, as with ON UPDATE of the key in item s. That key was declared without a name, and
        // item s_ibfk_1 is the one InnoDB made for it.
        int onDelete, onUpdate;
    } keys[] = {
        {"order", "fk_cust", "customer", "meta_obj2", "customers", "id", 3, 2},
        {"item s", "item s_ibfk_1", "oid", "meta_obj", "order", "id", 2, 0},
        {"notes", "fk multi", "oid,line", "meta_obj", "item s", "oid,line", 0, 0},
    };
    for (const auto &w : keys) {
        TMyTable *t = db->Tables().FindTable(QString::fromUtf8(w.table));
        ASSERT_NE(t, nullptr) << w.table;
        t->ForeignKeys().Refresh();
        ASSERT_EQ(t->ForeignKeys().Count(), 1) << w.table;
        TMyForeignKey *k = t->ForeignKeys().GetItem(0);
        EXPECT_EQ(k->GetName(), QString::fromUtf8(w.name));
        EXPECT_EQ(k->Columns.join(u','), QString::fromUtf8(w.columns)) << w.name;
        EXPECT_EQ(k->GetReferencedDatabase(), QString::fromUtf8(w.refDb)) << w.name;
        EXPECT_EQ(k->ReferencedTable, QString::fromUtf8(w.refTable)) << w.name;
        EXPECT_EQ(k->ReferencedColumns.join(u','), QString::fromUtf8(w.refColumns)) << w.name;
        EXPECT_EQ(k->GetOnDelete(), w.onDelete) << w.name;
        EXPECT_EQ(k->GetOnUpdate(), w.onUpdate) << w.name;
        EXPECT_FALSE(k->GetModified()) << w.name;

        // dropped, then added again as a new key: the same table
        const std::string before = CreateTable(*db, w.table);
        db->ExecScript(k->GetDropSQL(QString()));
        EXPECT_EQ(CreateTable(*db, w.table).find("FOREIGN KEY"), std::string::npos);
        // Assign copies the loaded key's definition, and marking the copy as created makes
        // GetAlterSQL write it as a key to add instead of a change to an existing one. The name is
        // copied too, so item s_ibfk_1 comes back as an explicit name.
        TMyForeignKey *added = t->ForeignKeys().Add();
        added->Assign(*k);
        added->Modify(mkCreated);
        db->ExecScript(added->GetAlterSQL());
        // The whole statement can match because dropping a foreign key leaves its index in place.
        EXPECT_EQ(CreateTable(*db, w.table), before) << w.name;
    }

    // redefinitions run, and the recorded restore text brings the key back as read
    const struct
    {
        const char *table;
        std::function<void(TMyForeignKey *)> edit;
        // A piece of SHOW CREATE TABLE that is there only after the edit. In the renamed key the
        // back-quote comes out doubled and the single quote as it is.
        const char *shows;
    } edits[] = {
        {"order", [](TMyForeignKey *k) { k->SetOnDelete(2); }, "ON DELETE CASCADE"},
        {"item s", [](TMyForeignKey *k) { k->SetName(QStringLiteral("fk `x' ü")); },
         "CONSTRAINT `fk ``x' ü` FOREIGN KEY"},
        {"notes",
         [](TMyForeignKey *k) {
             // Both lists shrink together, since a foreign key needs as many columns as it refers
             // to. oid alone can be referred to because it leads the primary key (oid, line) of
             // item s.
             k->SetColumns({QStringLiteral("oid")});
             k->SetReferencedColumns({QStringLiteral("oid")});
         },
         "FOREIGN KEY (`oid`) REFERENCES `item s` (`oid`)"},
    };
    for (const auto &e : edits) {
        // A new connection, because the key collections above now hold the dropped key and its
        // copy side by side.
        auto fresh = OpenLoaded();
        TMyTable *t = fresh->Tables().FindTable(QString::fromUtf8(e.table));
        t->ForeignKeys().Refresh();
        TMyForeignKey *k = t->ForeignKeys().GetItem(0);
        const std::string before = CreateTable(*fresh, e.table);
        e.edit(k);
        ASSERT_TRUE(k->GetModified()) << e.table;
        fresh->ExecScript(k->GetAlterSQL());
        EXPECT_NE(CreateTable(*fresh, e.table).find(e.shows), std::string::npos)
            << CreateTable(*fresh, e.table);
        // Read after GetAlterSQL, which records the text that undoes the change.
        const QString restore = k->GetRefreshedDDL();
        ASSERT_FALSE(restore.isEmpty()) << e.table;
        fresh->ExecScript(restore);
        EXPECT_EQ(CreateTable(*fresh, e.table), before) << e.table;
    }
}

TEST_F(MySQLObjectsTest, EditsRunAndTheRestoreTextBringsTheObjectBack)
{
    const struct
    {
        int kind;
        const char *name, *newName;
        std::function<void(TMetaObject *)> edit;
        const char *shows;   // in the catalog rows of the new name
    } cases[] = {
        {mdkView, "v_over", "v over'2",
         [](TMetaObject *o) { o->SetName(QStringLiteral("v over'2")); }, "v_base"},
        {mdkView, "v_base", "v_base",
         [](TMetaObject *o) {
             static_cast<TMyView *>(o)->SetDefinition(
                 QStringLiteral("CREATE VIEW `v_base` AS SELECT id, total * 2 AS total "
                                "FROM `order`"));
         },
         "* 2"},
        {mdkFunction, "größe f", "größe g",
         [](TMetaObject *o) { o->SetName(QStringLiteral("größe g")); }, "+ 1"},
        {mdkFunction, "net", "net",
         [](TMetaObject *o) {
             static_cast<TMyFunction *>(o)->SetParametersAsStr(QStringLiteral("x INT"));
         },
         "x INT"},
        {mdkProcedure, "caller", "caller",
         [](TMetaObject *o) {
             static_cast<TMyProcedure *>(o)->SetBody(
                 QStringLiteral("CALL `p one`(2, @b, @c, NOW(), 'y')"));
         },
         "'y'"},
        {mdkProcedure, "p one", "p one",
         [](TMetaObject *o) {
             auto *p = static_cast<TMyProcedure *>(o);
             p->SetSQLSecurity(mypssDefiner);
             p->SetComment(QStringLiteral("now a \\ backslash"));
         },
         "DEFINER|NO|CONTAINS_SQL|now a \\ backslash"},
        {mdkTrigger, "trg_del", "trg_del",
         [](TMetaObject *o) {
             static_cast<TMyTrigger *>(o)->SetStatement(
                 QStringLiteral("INSERT INTO audit (what) VALUES ('item gone')"));
         },
         "item gone"},
        {mdkTrigger, "trg_upd", "trg`upd",
         [](TMetaObject *o) { o->SetName(QStringLiteral("trg`upd")); }, "CALL caller()"},
        {kEvent, "ev once", "ev twice",
         [](TMetaObject *o) { o->SetName(QStringLiteral("ev twice")); }, "'once'"},
        {kEvent, "ev_daily", "ev_weekly",
         [](TMetaObject *o) {
             // A rename and a redefinition in one script. The interval value stays 2 while DAY
             // becomes WEEK, hence the fragment |2|WEEK|.
             auto *e = static_cast<TMyEvent *>(o);
             e->SetName(QStringLiteral("ev_weekly"));
             e->SetIntervalField(ParseIntervalUnit(QStringLiteral("WEEK")));
         },
         "|2|WEEK|"},
        {mdkUDF, "tw_udf_twice", "tw_udf_twice",
         [](TMetaObject *o) { static_cast<TMyUDF *>(o)->SetReturns(myrtReal); },
         "tw_udf_twice|1|"},
    };
    for (const auto &c : cases) {
        // Loaded again for each case, since the edited object keeps its new state in memory even
        // when the server is back to the old one.
        auto db = OpenLoaded();
        const QString name = QString::fromUtf8(c.name);
        const QString newName = QString::fromUtf8(c.newName);
        TMetaObject *o = FindAny(*db, c.kind, name);
        ASSERT_NE(o, nullptr) << c.name;
        const std::string before = CatalogRows(*db, CatalogQuery(c.kind, name, *db));
        c.edit(o);
        const QString alter = o->GetAlterSQL();
        ASSERT_FALSE(alter.isEmpty()) << c.name;
        db->ExecScript(alter);
        const std::string after = CatalogRows(*db, CatalogQuery(c.kind, newName, *db));
        EXPECT_NE(after.find(c.shows), std::string::npos)
            << c.name << "\n" << after << "\n" << alter.toStdString();
        if (newName != name) {
            EXPECT_EQ(CatalogRows(*db, CatalogQuery(c.kind, name, *db)), "") << c.name;
        }
        const QString restore = o->GetRefreshedDDL();
        ASSERT_FALSE(restore.isEmpty()) << c.name;
        o->GetAlterSQL();   // scripted again: the restore text is recorded once
        EXPECT_EQ(o->GetRefreshedDDL(), restore) << c.name;
        db->ExecScript(restore);
        EXPECT_EQ(CatalogRows(*db, CatalogQuery(c.kind, name, *db)), before)
            << c.name << "\n" << restore.toStdString();
        // The restore has to remove the renamed object too; otherwise größe g would stay beside
        // größe f and upset later tests, which count and compare the fixture's objects.
        if (newName != name) {
            EXPECT_EQ(CatalogRows(*db, CatalogQuery(c.kind, newName, *db)), "") << c.name;
        }
    }
}

TEST_F(MySQLObjectsTest, TriggersLoadAndTheListFindsThemByTable)
{
    auto db = OpenLoaded();
    const struct
    {
        const char *table, *name;
        const char *timing, *event, *statementStart;
    } cases[] = {
        {"order", "trg ins", "BEFORE", "INSERT", "BEGIN\n  SET NEW.total = net(NEW.total);"},
        {"item s", "trg_del", "AFTER", "DELETE", "INSERT INTO audit (what) VALUES ('item')"},
        {"notes", "trg_upd", "AFTER", "UPDATE", "CALL caller()"},
    };
    for (const auto &c : cases) {
        TMyTriggers *triggers = db->GetTableTriggers(QString::fromUtf8(c.table), true);
        ASSERT_NE(triggers, nullptr) << c.table;
        ASSERT_EQ(triggers->Count(), 1) << c.table;
        TMyTrigger *t = triggers->GetItem(0);
        EXPECT_EQ(t->GetName(), QString::fromUtf8(c.name));
        EXPECT_EQ(TriggerTimingText(t->GetTiming()), QString::fromUtf8(c.timing)) << c.name;
        EXPECT_EQ(TriggerEventText(t->GetEvent()), QString::fromUtf8(c.event)) << c.name;
        EXPECT_TRUE(t->GetStatement().startsWith(QString::fromUtf8(c.statementStart)))
            << c.name << ": " << t->GetStatement().toStdString();
        // Compared by address: the list must hand out the table's own trigger object, not a copy.
        EXPECT_EQ(db->TriggerList().FindItem(QString::fromUtf8(c.name),
                                             QString::fromUtf8(c.table), true),
                  t)
            << c.name;
    }
    // Name and table must both fit: trg ins exists, but on order, not on notes.
    EXPECT_EQ(db->TriggerList().FindItem(QStringLiteral("trg ins"), QStringLiteral("notes"),
                                         true),
              nullptr);
    // An unknown table gives null, not an empty collection, so callers must test the result.
    EXPECT_EQ(db->GetTableTriggers(QStringLiteral("no such table"), false), nullptr);
    // a table's full CREATE text carries its triggers
    TMyTable *order = db->Tables().FindTable(QStringLiteral("order"));
    ASSERT_NE(order, nullptr);
    order->Refresh();
    EXPECT_EQ(order->ForeignKeys().Count(), 1);   // the full load reads the keys too
    EXPECT_TRUE(order->GetCreateSQL().contains(QStringLiteral("CREATE TRIGGER `trg ins`")))
        << order->GetCreateSQL().toStdString();
}

TEST_F(MySQLObjectsTest, EveryFixtureTextParsesCleanly)
{
    auto db = OpenLoaded();
    // The pointers belong to the collections of db, so db must outlive this list and no collection
    // may be refreshed again while it is in use.
    std::vector<TMetaObject *> objects;
    for (TMyMetaItemsCollection *c : std::initializer_list<TMyMetaItemsCollection *>{
             &db->Views(), &db->Functions(), &db->Procedures(), &db->Events()})
        for (int i = 0; i < c->Count(); ++i)
            objects.push_back(c->GetItem(i));
    for (int i = 0; i < db->Tables().Count(); ++i) {
        TMyTriggers &triggers = db->Tables().GetItem(i)->Triggers();
        triggers.Refresh();
        for (int j = 0; j < triggers.Count(); ++j)
            objects.push_back(triggers.GetItem(j));
    }
    // 8 views, 2 functions, 3 procedures, 3 events and 3 triggers of meta_obj. UDFs have no SQL
    // body and aren't collected. An object of these kinds added to the fixture changes this
    // number.
    EXPECT_EQ(objects.size(), 19u);
    for (TMetaObject *o : objects) {
        const auto *item = static_cast<TMyMetaItem *>(o);
        // Two texts per object: the one generated now and the definition kept in CreateDefinition.
        // Either is passed over when empty.
        for (const QString &text : {item->GetCreateSQL(), item->CreateDefinition}) {
            if (text.isEmpty())
                continue;
            const TSqlParserCtx ctx = ParseMySQLReferences(text, false);
            EXPECT_TRUE(ctx.ErrorText.isEmpty())
                << o->GetName().toStdString() << ": " << ctx.ErrorText.toStdString() << "\n"
                << text.toStdString();
        }
    }
}

TEST(MySQLOlderServers, TextsFollowTheServerVersion)
{
    TMyDatabase db;
    db.SetName(QStringLiteral("shop"));
    // Nothing is connected; the version is set by hand and decides which syntax GetAlterSQL and
    // GetCreateSQL write from then on.
    auto version = [&](int v) { db.ServerVersion = v; };

    // routines: before 5.0.3 a rename is ALTER ... NAME and a redefinition moves the old
    // routine aside under a trial name, dropped once the new one is made
    version(50002);
    TMyProcedure *p = db.Procedures().Add();
    p->SetName(QStringLiteral("p a"));
    // Makes p a the saved state, so the next SetName is a rename and not part of creating the
    // routine.
    p->ClearChanges(false);
    p->SetName(QStringLiteral("p b"));
    EXPECT_EQ(p->GetAlterSQL(), QStringLiteral("ALTER PROCEDURE `p a`\r\n    NAME `p b`;"));
    p->ClearChanges(false);
    p->SetBody(QStringLiteral("SELECT 1"));
    const QString alter = p->GetAlterSQL();
    const QStringList lines = alter.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    // The end of the trial name isn't fixed, so only its start is compared.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("ALTER PROCEDURE `p b` NAME `p b_bak_")))
        << alter.toStdString();
    EXPECT_TRUE(alter.contains(QStringLiteral("CREATE PROCEDURE `p b`()")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("DROP PROCEDURE `p b_bak_")));
    // Undoing starts from the routine that was set aside, since it still has the old body.
    EXPECT_TRUE(p->GetRefreshedDDL().startsWith(QStringLiteral("ALTER PROCEDURE `p b_bak_")));
    // from 5.0.3 on a rename creates the routine under its new name and drops the old one
    version(50003);
    p->ClearChanges(false);
    p->SetName(QStringLiteral("p c"));
    // The drop comes last, so the old routine is there until the new one is made.
    EXPECT_EQ(p->GetAlterSQL().split(QStringLiteral("\r\n")).last(),
              QStringLiteral("DROP PROCEDURE `p b`;"));

    // foreign keys: ON UPDATE from 4.0.8, ON DELETE from 3.23.50
    version(50100);
    TMyTable *t = static_cast<TMyTable *>(db.Tables().Add());
    t->SetName(QStringLiteral("line"));
    TMyForeignKey *k = t->ForeignKeys().Add();
    k->SetName(QStringLiteral("fk"));
    k->SetColumns({QStringLiteral("oid")});
    k->SetReferencedTable(QStringLiteral("order"));
    k->SetReferencedColumns({QStringLiteral("id")});
    k->SetOnDelete(2);
    k->SetOnUpdate(3);
    const struct
    {
        // Versions just under each limit: 40007 is 4.0.7 and loses ON UPDATE, 32349 is 3.23.49 and
        // loses ON DELETE and the back-quotes as well.
        int version;
        const char *clause;
    } keys[] = {
        {50100, "CONSTRAINT `fk` FOREIGN KEY (`oid`) REFERENCES `order`(`id`) ON DELETE CASCADE "
                "ON UPDATE SET NULL"},
        {40007, "CONSTRAINT `fk` FOREIGN KEY (`oid`) REFERENCES `order`(`id`) ON DELETE CASCADE"},
        // key names are quoted in these clauses from 3.23.50 on
        {32349, "CONSTRAINT fk FOREIGN KEY (oid) REFERENCES order(id)"},
    };
    for (const auto &c : keys) {
        version(c.version);
        EXPECT_EQ(k->GetCreateSQL().toStdString(), c.clause) << c.version;
    }
}

TEST(MySQLRestoreTexts, RenamedTwiceTheRestoreDropsTheLatestName)
{
    TMyDatabase db;
    db.SetName(QStringLiteral("shop"));
    db.ServerVersion = 101100;
    TMyView *v = db.Views().Add();
    v->SetName(QStringLiteral("v"));
    v->SetCreateDefinition(QStringLiteral("CREATE VIEW `v` AS SELECT 1"));
    // Filled by hand in place of a load; ClearChanges then makes v and this text the state to go
    // back to.
    v->Definition = v->CreateDefinition;
    v->ClearChanges(false);
    v->SetName(QStringLiteral("a"));
    // Called for what it records: the restore text, which at this point has to drop a.
    v->GetAlterSQL();
    v->SetName(QStringLiteral("b"));
    v->GetAlterSQL();
    // Once the second script has run the view is called b, so the restore drops b, while the
    // CREATE still carries the first name and definition. With a kept in the drop, b would stay
    // behind.
    EXPECT_EQ(v->GetRefreshedDDL().toStdString(),
              "DROP VIEW IF EXISTS `b`;\r\nCREATE VIEW `v` AS SELECT 1;\r\n");
}
