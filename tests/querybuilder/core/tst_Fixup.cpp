// Binding parsed statements to a metadata container filled in code: which source each column
// reference binds to and how it is written then, common table expressions and scopes,
// alternate names, parameter descriptions, the columns a SELECT produces, virtual fields and
// objects, detaching, a failing field load, and the statistics of used objects and columns.

#include "QbTestSupport.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztPrepareAndFixup.h"
#include "querybuilder/core/ztStatistics.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// Tables a(x, y), b(x, z), c(k) and r(k), working offline.
struct FixupModel : QbModel
{
    FixupModel()
    {
        Container.SetWorkOffline(true);
        A = Add(nullptr, nullptr, "a", {"x", "y"});
        B = Add(nullptr, nullptr, "b", {"x", "z"});
        C = Add(nullptr, nullptr, "c", {"k"});
        R = Add(nullptr, nullptr, "r", {"k"});
    }

    TastPtr<TSQLSelectStatement> Prepared(const char *sql)
    {
        TastPtr<TSQLSelectStatement> statement = Env.Parse(QString::fromUtf8(sql));
        statement->PrepareAndFixup({}, {});
        return statement;
    }

    TztMetadataObject *A, *B, *C, *R;
};

template <class T>
std::vector<T *> NodesOf(TastNodeBase *root)
{
    TastNodeList all;
    all.push_back(root);
    CollectDescendants(root, all);
    std::vector<T *> found;
    for (TastNodeBase *n : all)
        if (auto *t = dynamic_cast<T *>(n);
            t && std::find(found.begin(), found.end(), t) == found.end())
            found.push_back(t);
    return found;
}

/// How columns refer to a source: its alias, else its name, else "derived".
QString Label(TSQLFromSource *source)
{
    if (!source)
        return QStringLiteral("-");
    if (TastTokenIdentifier *alias = source->AliasIdentifier())
        return alias->Text();
    if (auto *object = dynamic_cast<TSQLFromObject *>(source))
        return object->SourceName->GetUnquotedSQL();
    return QStringLiteral("derived");
}

/// Every column reference in tree order, as written, "@" and the source it is bound to.
std::string Columns(QbEnv &env, TastNodeBase *root)
{
    QStringList texts;
    for (TSQLObjectColumn *c : NodesOf<TSQLObjectColumn>(root))
        texts << env.Write(c) + "@" + Label(c->Source);
    return texts.join(QLatin1Char(' ')).toStdString();
}

std::string FieldNames(const TztMetadataFieldsList *fields)
{
    QStringList names;
    for (int i = 0; fields && i < fields->GetCount(); ++i)
        names << fields->GetField(i)->NameStr();
    return names.join(QLatin1Char(',')).toStdString();
}

std::vector<TSQLFromObject *> FromObjects(TastNodeBase *root)
{
    return NodesOf<TSQLFromObject>(root);
}

} // namespace

TEST(QbFixup, ColumnsBindToTheSourceInScope)
{
    struct Case
    {
        const char *Sql;
        const char *Columns;
    };
    const Case cases[] = {
        // The later source of one FROM clause wins; a qualifier names its source; a column no
        // source has stays as written.
        {"select x, a.x, y, z, q from a, b where x = 1", "b.x@b a.x@a a.y@a b.z@b q@- b.x@b"},
        {"select o.x, x from a o join b on o.y = z", "o.x@o b.x@b o.y@o b.z@b"},
        // The join's own ON condition finds the joined source's columns in the first run.
        {"select 1 from a join b on z = y", "b.z@b a.y@a"},
        // A correlated sub-query sees the outer sources; they come after its own.
        {"select x from a where exists (select 1 from b where z = y and x = 1)",
         "a.x@a b.z@b a.y@a b.x@b"},
        {"select (select max(x) from c) from a", "a.x@a"},
        // A derived table sees nothing around it; its columns are its select list's.
        {"select d.y, d.k from a, (select y, k from c) d", "d.y@d d.k@d y@- c.k@c"},
        // What a sub-query brings into scope ends with it.
        {"select x from a where y in (select k from c) and k = 1", "a.x@a a.y@a c.k@c k@-"},
        // Unquoted names compare upper-cased, so the quoted "X" is x and "x" is not.
        {"select X, A.Y, \"x\" from A", "A.x@A A.y@A \"x\"@-"},
        {"select \"X\" from a", "a.x@a"},
    };
    FixupModel m;
    for (const Case &c : cases) {
        TastPtr<TSQLSelectStatement> statement = m.Prepared(c.Sql);
        EXPECT_EQ(Columns(m.Env, statement.get()), c.Columns) << c.Sql;
        // A second run changes nothing.
        const QString once = m.Env.Write(statement.get());
        statement->PrepareAndFixup({}, {});
        EXPECT_EQ(m.Env.Write(statement.get()).toStdString(), once.toStdString()) << c.Sql;
    }
}

TEST(QbFixup, CommonTableExpressions)
{
    FixupModel m;
    TastPtr<TSQLSelectStatement> chained =
        m.Prepared("with c1(n) as (select x from a), c2 as (select n from c1) select n from c2");
    EXPECT_EQ(Columns(m.Env, chained.get()), "a.x@a c1.n@c1 c2.n@c2");
    std::vector<TSQLFromObject *> objects = FromObjects(chained.get());
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]->GetMetadataObject(), m.A);
    auto *c1 = objects[1]->WithItem;
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->QueryName->Text().toStdString(), "c1");
    EXPECT_EQ(FieldNames(c1->ColumnFields()), "n");   // renamed by the column list
    ASSERT_NE(objects[2]->WithItem, nullptr);
    EXPECT_EQ(FieldNames(objects[2]->Fields()), "n");

    // An item cannot see itself: inside, r is the table; outside, the item.
    TastPtr<TSQLSelectStatement> shadow =
        m.Prepared("with r as (select * from r) select k from r");
    objects = FromObjects(shadow.get());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->WithItem, nullptr);
    EXPECT_EQ(objects[0]->GetMetadataObject(), m.R);
    ASSERT_NE(objects[1]->WithItem, nullptr);
    EXPECT_EQ(objects[1]->GetMetadataObject(), nullptr);
    EXPECT_EQ(FieldNames(objects[1]->WithItem->ColumnFields()), "k");

    // A column list longer than the columns adds fields; a derived table's list renames.
    TastPtr<TSQLSelectStatement> longer =
        m.Prepared("with w(p, q2) as (select x from a) select w.q2, d.m from w, "
                   "(select k from c) d(m)");
    EXPECT_EQ(Columns(m.Env, longer.get()), "a.x@a w.q2@w d.m@d c.k@c");
    // A derived table does not see the WITH items around it.
    TastPtr<TSQLSelectStatement> hidden =
        m.Prepared("with w as (select x from a) select * from (select * from w) d");
    objects = FromObjects(hidden.get());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1]->WithItem, nullptr);
}

TEST(QbFixup, AlternateNamesAndDefaults)
{
    FixupModel m;
    TastPtr<TSQLQualifiedName> db(m.Env.Context.ParseQualifiedName(QStringLiteral("shop")));
    m.Container.SetDefaultDatabaseName(db.get());
    m.Container.DefaultSchemaNames()->AddIdentifierText(QStringLiteral("main"));
    TztMetadataObject *orders = m.Add("shop", "main", "orders", {"id", "total"});
    orders->SetAltName(QStringLiteral("Sales"));

    // Written by its alternate name, the object is bound and named by its full name.
    TastPtr<TSQLSelectStatement> statement =
        m.Prepared("select sales.id, total from SALES where main.orders.id > 0");
    std::vector<TSQLFromObject *> objects = FromObjects(statement.get());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetMetadataObject(), orders);
    EXPECT_EQ(objects[0]->SourceName->GetPartsSQL().toStdString(), "shop.main.orders");
    EXPECT_EQ(Columns(m.Env, statement.get()), "Sales.id@orders Sales.total@orders "
                                               "Sales.id@orders");
    const char *written = "Select Sales.id, Sales.total From Sales Where Sales.id > 0";
    EXPECT_EQ(m.Env.Write(statement.get()).toStdString(), written);
    TSQLBuilderFast plain;
    plain.SetUseAltNames(false);
    EXPECT_EQ(m.Env.Write(statement.get(), &plain).toStdString(),
              "Select orders.id, orders.total From orders Where orders.id > 0");
    // Running again starts from the alternate name and ends in the same place.
    statement->PrepareAndFixup({}, {});
    EXPECT_EQ(objects[0]->GetMetadataObject(), orders);
    EXPECT_EQ(m.Env.Write(statement.get()).toStdString(), written);

    // The default database and schema complete a short name; another schema does not match.
    TastPtr<TSQLSelectStatement> other = m.Prepared("select * from main.orders, extra.orders");
    objects = FromObjects(other.get());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->GetMetadataObject(), orders);
    EXPECT_EQ(objects[1]->GetMetadataObject(), nullptr);
}

TEST(QbFixup, ParametersLearnTheColumnTheyAreComparedWith)
{
    FixupModel m;
    m.A->GetFields()->GetField(0)->FieldType = 3;
    m.A->GetFields()->GetField(1)->FieldType = 7;
    TastPtr<TSQLSelectStatement> statement = m.Prepared(
        "select 1 from a t where x > :p1 and :p2 > x and :p3 <= t.y and x = (:p4) "
        "and x like :p5 and :p6 like x and y not like :p7 and x between :p8 and :p9 "
        "and y not between :p10 and :p11 and x in (:p12, 1, :p13) and y not in (:p14) "
        "and q = :p15 and :p16 = :p17 and x + 1 = :p18 and x || :p19 = 'a'");
    std::vector<TSQLExpressionParameter *> parameters =
        NodesOf<TSQLExpressionParameter>(statement.get());
    QStringList described;
    for (TSQLExpressionParameter *p : parameters)
        described << QStringLiteral("%1[%2 %3 %4.%5]")
                         .arg(m.Env.Write(p), p->CompareOperator, QString::number(p->DataType),
                              p->ObjectText, p->ColumnName);
    EXPECT_EQ(described.join(QLatin1Char('\n')).toStdString(),
              ":p1[> 3 t.x]\n"
              ":p2[< 3 t.x]\n"
              ":p3[>= 7 t.y]\n"
              ":p4[= 3 t.x]\n"
              ":p5[Like 3 t.x]\n"
              ":p6[ 0 .]\n"
              ":p7[Not Like 7 t.y]\n"
              ":p8[>= 3 t.x]\n"
              ":p9[<= 3 t.x]\n"
              ":p10[< 7 t.y]\n"
              ":p11[> 7 t.y]\n"
              ":p12[In 3 t.x]\n"
              ":p13[In 3 t.x]\n"
              ":p14[Not In 7 t.y]\n"
              ":p15[= 0 .q]\n"
              ":p16[ 0 .]\n"
              ":p17[ 0 .]\n"
              ":p18[ 0 .]\n"
              ":p19[ 0 .]");
    ASSERT_GE(parameters.size(), 1u);
    EXPECT_EQ(parameters[0]->MetadataObject, m.A);
    ASSERT_NE(parameters[0]->MetadataField, nullptr);
    EXPECT_EQ(parameters[0]->MetadataField->NameStr().toStdString(), "x");
}

TEST(QbFixup, TheColumnsASelectProduces)
{
    FixupModel m;
    m.A->GetFields()->AddFieldByNameStr(QStringLiteral("twice"))->SetExpression(
        QStringLiteral("x * 2"));
    struct Case
    {
        const char *Sql;
        const char *Fields;
    };
    const Case cases[] = {
        {"select x, y as yy, x + 1, x + 1 as calc, (((z))), q from a, b", "x,yy,calc,z,q"},
        // Stars list every source's columns in order, virtual fields left out.
        {"select a.*, 0 from a", "x,y"},
        {"select * from a join (b cross join c) on 1 = 1", "x,y,x,z,k"},
        {"select * from a, (select k as kk from c) d", "x,y,kk"},
        {"select 1", ""},
    };
    for (const Case &c : cases) {
        TastPtr<TSQLSelectStatement> statement = m.Prepared(c.Sql);
        TSQLSubQuerySelectExpression *block = FindFirstSelectBlock(statement.get());
        ASSERT_NE(block, nullptr) << c.Sql;
        EXPECT_EQ(FieldNames(block->ResultFields()), c.Fields) << c.Sql;
    }
}

TEST(QbFixup, VirtualFieldsAndObjectsWrittenAsTheirExpressions)
{
    FixupModel m;
    m.A->GetFields()->AddFieldByNameStr(QStringLiteral("twice"))->SetExpression(
        QStringLiteral("x * 2"));
    TztMetadataObject *big = m.Add<TztMetadataView>(nullptr, nullptr, "big");
    big->SetExpression(QStringLiteral("(select x, y from a where x > 100) q"));
    big->EnsureMetadataLoaded();

    TastPtr<TSQLSelectStatement> statement =
        m.Prepared("select t.twice, twice + 1 as more from a t, big where big.y = t.x");
    TSQLBuilderFast expanded;
    expanded.SetExpandVirtualFields(true);
    expanded.SetExpandVirtualObjects(true);
    EXPECT_EQ(m.Env.Write(statement.get()).toStdString(),
              "Select t.twice, t.twice + 1 As more From a t, big Where big.y = t.x");
    // The field's expression binds by the object's name and is written by its alias.
    EXPECT_EQ(m.Env.Write(statement.get(), &expanded).toStdString(),
              "Select t.x * 2 As twice, t.x * 2 + 1 As more From a t, "
              "(Select a.x, a.y From a Where a.x > 100) big Where big.y = t.x");
    EXPECT_EQ(m.Env.Write(statement.get()).toStdString(),
              "Select t.twice, t.twice + 1 As more From a t, big Where big.y = t.x");
}

TEST(QbFixup, DetachedColumnsKeepTheirText)
{
    FixupModel m;
    TastPtr<TSQLSelectStatement> statement =
        m.Prepared("select o.x, y, z, b.*, q from a o, b where o.x = b.x");
    const QString bound = m.Env.Write(statement.get());
    EXPECT_EQ(bound.toStdString(), "Select o.x, o.y, b.z, b.*, q From a o, b Where o.x = b.x");
    statement->DetachFromSources(true);
    for (TSQLObjectColumn *c : NodesOf<TSQLObjectColumn>(statement.get()))
        EXPECT_EQ(c->Source, nullptr);
    for (TSQLDatabaseObject *d : NodesOf<TSQLDatabaseObject>(statement.get()))
        EXPECT_EQ(d->Source != nullptr, d->IsOwnSourceName()) << d->GetPartsSQL().toStdString();
    EXPECT_EQ(m.Env.Write(statement.get()).toStdString(), bound.toStdString());
    // The detached names stand on their own: the columns keep their qualifiers.
    EXPECT_EQ(Columns(m.Env, statement.get()), "o.x@- o.y@- b.z@- q@- o.x@- b.x@-");
}

TEST(QbFixup, AFailingFieldLoadLeavesTheNextRunClean)
{
    FixupModel m;
    m.Container.SetWorkOffline(false);
    // A table whose columns are not loaded yet asks the metadata provider; there is none.
    m.Add(nullptr, nullptr, "bare");
    TastPtr<TSQLSelectStatement> statement =
        m.Env.Parse(QStringLiteral("select x from a where y in (select 1 from bare)"));
    try {
        statement->PrepareAndFixup({}, {});
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message().toStdString(), "Metadata provider is not specified");
    }
    m.Container.SetWorkOffline(true);
    statement->PrepareAndFixup({}, {});
    EXPECT_EQ(Columns(m.Env, statement.get()), "a.x@a a.y@a");
}

TEST(QbFixup, StatisticsOfUsedObjectsAndColumns)
{
    FixupModel m;
    TastPtr<TSQLSelectStatement> statement =
        m.Prepared("select o.x, p.y, o.y, z, u.w from a o, a p, b, unknown u where o.x = p.x");
    ResetNodeStatistics(statement.get());
    int rounds = 0;
    while (statement->GatherStatisticsRecursive() > 0 && rounds < 10)
        ++rounds;
    EXPECT_LT(rounds, 10);
    TztStatsObjects *objects = statement->ObjectStats();
    ASSERT_NE(objects, nullptr);
    QStringList used;
    for (int i = 0; i < objects->GetCount(); ++i) {
        TztStatsObject *o = objects->GetItem(i);
        QStringList aliases;
        for (int j = 0; j < o->Aliases->GetCount(); ++j)
            aliases << o->Aliases->GetItem(j)->Text();
        used << QStringLiteral("%1%2(%3)")
                    .arg(o->ObjectName->GetUnquotedSQL(), o->MetadataObject ? "" : "?",
                         aliases.join(QLatin1Char(',')));
    }
    EXPECT_EQ(used.join(QLatin1Char(' ')).toStdString(), "a(o,p) b() unknown?(u)");
    QStringList columns;
    TztStatsColumns *columnStats = statement->ColumnStats();
    for (int i = 0; i < columnStats->GetCount(); ++i) {
        TztStatsColumn *c = columnStats->GetItem(i);
        columns << c->ObjectName->GetUnquotedSQL() + "." + c->ColumnName->GetUnquotedSQL()
                       + (c->MetadataField ? "" : "?");
    }
    EXPECT_EQ(columns.join(QLatin1Char(' ')).toStdString(), "a.x a.y b.z unknown.w?");
}

TEST(QbFixup, StatisticsLists)
{
    FixupModel m;
    TztBaseSQLContext *c = &m.Env.Context;
    TastPtr<TSQLQualifiedName> aName(c->ParseQualifiedName(QStringLiteral("a")));
    TastPtr<TSQLQualifiedName> upperA(c->ParseQualifiedName(QStringLiteral("A")));
    TastPtr<TSQLQualifiedName> uName(c->ParseQualifiedName(QStringLiteral("u")));
    TastPtr<TSQLQualifiedName> xName(c->ParseQualifiedName(QStringLiteral("x")));
    auto alias = [&](const char *text) {
        auto *a = new TSQLAliasObjectAlias(c);
        a->AliasName = new TastTokenIdentifier(c, false, QString::fromLatin1(text));
        return TastPtr<TSQLAliasObjectAlias>(a);
    };
    TastPtr<TSQLAliasObjectAlias> o = alias("o"), p = alias("p"), upperO = alias("O");
    TastPtr<TSQLAliasObjectAlias> none(new TSQLAliasObjectAlias(c));

    TztStatsObjects objects(c);
    EXPECT_EQ(objects.AddObjectUsage(m.A, aName.get(), o.get()), 1);
    EXPECT_EQ(objects.AddObjectUsage(m.A, aName.get(), p.get()), 0);
    EXPECT_EQ(objects.AddObjectUsage(m.A, aName.get(), upperO.get()), 0);   // same alias
    EXPECT_EQ(objects.AddObjectUsage(m.A, aName.get(), none.get()), 0);
    // A bound entry is never found by name; unbound ones compare names by the case rule.
    EXPECT_EQ(objects.AddObjectUsage(nullptr, aName.get(), nullptr), 1);
    EXPECT_EQ(objects.AddObjectUsage(nullptr, upperA.get(), o.get()), 0);
    ASSERT_EQ(objects.GetCount(), 2);
    EXPECT_EQ(objects.GetItem(0)->Aliases->GetCount(), 2);
    EXPECT_EQ(objects.GetItem(1)->Aliases->GetCount(), 1);

    TztStatsObjects merged(c);
    EXPECT_EQ(merged.MergeFrom(&objects), 2);
    EXPECT_EQ(merged.MergeFrom(&objects), 0);
    EXPECT_EQ(merged.GetItem(0)->Aliases->GetCount(), 2);
    TztStatsObjects copy(c);
    copy.Assign(&objects);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetItem(0)->Aliases->GetCount(), 0);
    EXPECT_EQ(copy.GetItem(0)->MetadataObject, m.A);

    TztMetadataField *ax = m.A->GetFields()->GetField(0);
    TztMetadataField *bx = m.B->GetFields()->GetField(0);
    TztStatsColumns columns(c);
    EXPECT_EQ(columns.AddColumnUsage(m.A, aName.get(), xName.get(), ax), 1);
    EXPECT_EQ(columns.AddColumnUsage(m.A, aName.get(), xName.get(), ax), 0);
    EXPECT_EQ(columns.AddColumnUsage(m.B, aName.get(), xName.get(), bx), 1);
    EXPECT_EQ(columns.AddColumnUsage(nullptr, uName.get(), xName.get(), nullptr), 1);
    EXPECT_EQ(columns.AddColumnUsage(nullptr, aName.get(), xName.get(), nullptr), 0);
    struct Find
    {
        TztMetadataObject *Object;
        TSQLQualifiedName *ObjectName;
        TztMetadataField *Field;
        int Entry;
    };
    const Find finds[] = {
        {m.A, nullptr, ax, 0},              // object and field: both by identity
        {m.A, nullptr, bx, -1},
        {m.B, nullptr, nullptr, 1},         // object and column name
        {nullptr, upperA.get(), bx, 1},     // object name and field
        {nullptr, upperA.get(), nullptr, 0}, // names only, bound entries too
    };
    for (const Find &f : finds) {
        TztStatsColumn *found = columns.FindColumn(f.Object, f.ObjectName, xName.get(), f.Field);
        EXPECT_EQ(found, f.Entry < 0 ? nullptr : columns.GetItem(f.Entry)) << &f - finds;
    }
    TztStatsColumns columnCopy(c);
    EXPECT_EQ(columnCopy.MergeFrom(&columns), 3);
    EXPECT_EQ(columnCopy.MergeFrom(&columns), 0);
}
