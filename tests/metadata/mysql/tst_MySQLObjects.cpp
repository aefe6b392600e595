// The MySQL loader's object kinds against the MariaDB server of the test run: views,
// routines, triggers, foreign keys and dependency lists of a fixture over two databases,
// loaded, scripted, run again on the server and compared in the server's own catalog.

#include "connections/mariadb/MariaDBApi.h"
#include "connections/mariadb/MariaDBDataSet.h"
#include "metadata/mysql/MySQLRoutines.h"
#include "metadata/mysql/MySQLTables.h"
#include "metadata/mysql/MySQLViews.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Meta;
using namespace testsupport;

namespace {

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
CREATE TRIGGER `trg ins` BEFORE INSERT ON `order` FOR EACH ROW
BEGIN
  SET NEW.total = net(NEW.total);
  INSERT INTO audit (what) VALUES (concat('order ', NEW.id));
END;
CREATE TRIGGER trg_del AFTER DELETE ON `item s` FOR EACH ROW
  INSERT INTO audit (what) VALUES ('item');
CREATE TRIGGER trg_upd AFTER UPDATE ON notes FOR EACH ROW CALL caller();
)sql";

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
    EXPECT_TRUE(db->Connect());
    return db;
}

/// The rows of \a sql, each row's columns joined by "|", rows joined by "\n".
std::string CatalogRows(TMyDatabase &db, const QString &sql)
{
    QStringList rows;
    ForEachRow(&db, sql, [&](TDataSet &row) {
        QStringList cols;
        for (int i = 0; i < row.FieldCount(); ++i)
            cols << (row.Field(i)->IsNull() ? QStringLiteral("NULL") : row.Field(i)->AsString());
        rows << cols.join(u'|');
    });
    return rows.join(u'\n').toStdString();
}

class MySQLObjectsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!MariaDbServer().Available)
            return;
        TMariaDBConnection c;
        const TestServer &s = MariaDbServer();
        c.Settings.Port = s.Port;
        c.Settings.User = s.User;
        c.Settings.Password = s.Password;
        c.Open();
        c.ExecScript(QString::fromUtf8(kFixture));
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
    struct Param
    {
        const char *name;
        TMyParamType dir;
        TMyFieldType type;
        int size, prec;
        const char *values;
    };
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
    QStringList out;
    for (const TMyDepInfo &e : list)
        out << QStringLiteral("%1:%2.%3%4")
                   .arg(e.Kind)
                   .arg(e.DatabaseName, e.Name,
                        e.TableName.isEmpty() ? QString() : u'(' + e.TableName + u')');
    out.sort();
    return out.join(u' ').toStdString();
}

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
    for (const Case &c : cases) {
        TMyMetaItem *o = FindObject(*db, QString::fromUtf8(c.object));
        ASSERT_NE(o, nullptr) << c.object;
        TMyDepList usedBy, uses;
        o->GetDependencies(usedBy, uses, false);
        EXPECT_EQ(Deps(uses), c.uses) << c.object;
        EXPECT_EQ(Deps(usedBy), c.usedBy) << c.object;
    }
}

namespace {

/// The catalog rows that describe object \a name of \a kind in meta_obj (no times).
QString CatalogQuery(int kind, const QString &name, const TMyDatabase &db)
{
    const QString n = db.QuoteLiteral(name);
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
    default:
        return QStringLiteral("SELECT type, param_list, `returns`, body, security_type, "
                              "is_deterministic, sql_data_access, comment, definer, sql_mode "
                              "FROM mysql.proc WHERE db = 'meta_obj' AND name = %1").arg(n);
    }
}

} // namespace

TEST_F(MySQLObjectsTest, CreateTextsRebuildEqualObjects)
{
    auto db = OpenObjects();
    db->Views().Refresh();
    db->Functions().Refresh();
    db->Procedures().Refresh();
    db->Tables().RefreshList();
    const struct
    {
        int kind;
        const char *name;
    } cases[] = {{mdkView, "v_base"},    {mdkView, "v join"},        {mdkView, "v_sub"},
                 {mdkView, "v_cte"},     {mdkView, "v_win"},         {mdkView, "v'q"},
                 {mdkFunction, "net"},   {mdkFunction, "größe f"},   {mdkProcedure, "p one"},
                 {mdkProcedure, "caller"}, {mdkTrigger, "trg ins"}, {mdkTrigger, "trg_del"},
                 {mdkTrigger, "trg_upd"}};
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        TMyMetaItem *o = FindObject(*db, name);
        ASSERT_NE(o, nullptr) << c.name;
        const QString query = CatalogQuery(c.kind, name, *db);
        const std::string before = CatalogRows(*db, query);
        ASSERT_FALSE(before.empty()) << c.name;
        const QString create = o->GetCreateSQL();
        db->ExecScript(o->GetDropSQL(QString()));
        EXPECT_EQ(CatalogRows(*db, query), "") << c.name;
        db->ExecScript(o->GetDropIfExistsSQL(QString()));   // gone: still runs
        db->ExecScript(create);
        EXPECT_EQ(CatalogRows(*db, query), before) << c.name << "\n" << create.toStdString();
    }
}
