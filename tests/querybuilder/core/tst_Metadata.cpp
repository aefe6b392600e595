// The in-memory metadata model: the container's name hash and lookups, objects, fields,
// relations, synonyms and virtual objects, copying.

#include "QbTestSupport.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

// Builds the metadata model in memory, with no server behind it, and checks what lookups, fields,
// relations, copies and sorts make of it. Each test has its own QbModel, so nothing carries over
// from one test to the next. Within a test the steps depend on each other: dialect flags on the
// model's provider, default names and renames change what later lookups find among the same stored
// objects. Expected objects are compared by pointer, which tells two objects of the same name
// apart.
TEST(QbMetadata, HashBucketsAndCaseRules)
{
    QbModel m;
    // The bucket of a name: its upper-cased code units rotated and xored, modulo 1024.
    EXPECT_EQ(TztMetadataObjectHash::HashOf(QStringLiteral("ab")), (65u << 2) ^ 66u);
    TztMetadataObject *lower = m.Add(nullptr, nullptr, "\"orders\"");
    TztMetadataObject *upper = m.Add(nullptr, nullptr, "\"ORDERS\"");
    // Both names become ORDERS once upper-cased, so they hash alike even though the quoted
    // spellings differ. The bucket only narrows the search, and the dialect's case rule then
    // decides between the two.
    EXPECT_EQ(m.Container.BucketIndexOfObject(lower), m.Container.BucketIndexOfObject(upper));
    TztMetadataObject *nameless = m.Add(nullptr, nullptr, "x");
    nameless->SetObjectName(nullptr);
    // An object without a name has nothing to hash, and the last of the 1024 buckets takes it.
    EXPECT_EQ(m.Container.BucketIndexOfObject(nameless), 1023);
    // The two tables share one bucket and the nameless object sits in another, hence at least two.
    EXPECT_GE(m.Container.CalcUsedBuckets(), 2);

    // With case ignored both objects match, so the order of entry decides. The rule is changed on
    // the provider alone, and the objects already stored need not be added again.
    m.Env.Provider.SetIdentCaseSens(icsNonSensitive);
    EXPECT_EQ(m.Find("Orders"), lower);   // the first that entered the bucket
    m.Env.Provider.SetIdentCaseSens(icsSensitiveUpperCase);
    EXPECT_EQ(m.Find("orders"), upper);   // folded to upper case
    // Quotes keep the spelling as written, so the folding that sent the unquoted name to the other
    // object does not apply.
    EXPECT_EQ(m.Find("\"orders\""), lower);

    // Alternate names ignore letter case whatever the dialect.
    upper->SetAltName(QStringLiteral("Big Orders"));
    EXPECT_EQ(m.Container.FindObjectByAltName(QStringLiteral("BIG orders")), upper);
    // A null string takes the alternate name away, and the text that found the object before now
    // finds nothing.
    upper->SetAltName(QString());
    EXPECT_EQ(m.Container.FindObjectByAltName(QStringLiteral("Big Orders")), nullptr);

    // A rename is found at once under the new name only.
    TastPtr<TastTokenIdentifier> renamed(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("sales")));
    // The new name hashes on other letters, so the rename has to bring the object under its new
    // bucket as well as change the text.
    lower->SetObjectName(renamed.get());
    // The object named ORDERS is still in the container, but under the case-sensitive rule the
    // quoted lower-case name does not match it.
    EXPECT_EQ(m.Find("\"orders\""), nullptr);
    EXPECT_EQ(m.Find("sales"), lower);
}

// Missing parts are filled in from the left: a bare name gets the default database and each
// default schema in turn, and a name with a schema gets only the database.
TEST(QbMetadata, LookupsCompleteNamesWithTheDefaults)
{
    QbModel m;
    TastPtr<TSQLQualifiedName> db(m.Env.Context.ParseQualifiedName(QStringLiteral("shop")));
    m.Container.SetDefaultDatabaseName(db.get());
    // The order of these two calls is the search order: main is tried before extra.
    m.Container.DefaultSchemaNames()->AddIdentifierText(QStringLiteral("main"));
    m.Container.DefaultSchemaNames()->AddIdentifierText(QStringLiteral("extra"));
    TztMetadataObject *orders = m.Add("shop", "main", "orders");
    TztMetadataObject *archive = m.Add("shop", "extra", "archive");
    // It differs from the first orders table in its database alone, so a lookup that skipped the
    // database part could return the wrong one.
    TztMetadataObject *elsewhere = m.Add("other", "main", "orders");
    auto *view = m.Add<TztMetadataView>("shop", "main", "v");

    struct Case
    {
        // The name as a user would type it; it also labels the failing case in the output.
        const char *Name;
        TztMetadataObject *Found;
    };
    // Two traces: "archive" is tried as shop.main.archive, which does not exist, then as
    // shop.extra.archive, which does. "other.orders" reads other as a schema and becomes
    // shop.other.orders, so the table in the database other is not found.
    const Case cases[] = {
        {"orders", orders},                // default database and first default schema
        {"archive", archive},              // the second default schema
        {"main.orders", orders},           // a given schema is never replaced
        {"extra.orders", nullptr},
        {"shop.main.orders", orders},
        {"other.main.orders", elsewhere},
        {"other.orders", nullptr},         // the default schema is not added to a given one
        {"ORDERS", orders},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.Find(c.Name), c.Found) << c.Name;

    TastPtr<TSQLQualifiedName> vName(m.Env.Context.ParseQualifiedName(QStringLiteral("v")));
    // The typed lookups also check the kind of the object: the name resolves to a view, so the
    // table lookup gives null while the general one finds it.
    EXPECT_EQ(m.Container.FindTable(vName.get()), nullptr);
    EXPECT_EQ(m.Container.FindObject(vName.get()), view);
    EXPECT_EQ(m.Container.FindView(vName.get()), view);

    // On a server without schemas the second part stays part of the database name.
    m.Env.Provider.SupportsSchemasFlag = false;
    TztMetadataObject *flat = m.Add("db1.sub", nullptr, "t");
    EXPECT_EQ(m.Find("db1.sub.t"), flat);
    // Here sub would be the whole database name, and that is not equal to db1.sub.
    EXPECT_EQ(m.Find("sub.t"), nullptr);
    // Switched back because the lookup by parts below passes a schema again.
    m.Env.Provider.SupportsSchemasFlag = true;

    // FindObjectByParts compares each part; an empty part equals an empty one.
    TastPtr<TastTokenIdentifier> name(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("orders")));
    TastPtr<TastTokenIdentifier> schema(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("main")));
    TastPtr<TSQLQualifiedName> other(m.Env.Context.ParseQualifiedName(QStringLiteral("other")));
    // Name and schema fit two tables. The database given as other selects the second, although the
    // default database is shop.
    EXPECT_EQ(m.Container.FindObjectByParts(name.get(), schema.get(), other.get()), elsewhere);
}

TEST(QbMetadata, ObjectsNamesAndProbes)
{
    QbModel m;
    TastPtr<TSQLQualifiedName> db(m.Env.Context.ParseQualifiedName(QStringLiteral("shop")));
    m.Container.SetDefaultDatabaseName(db.get());
    m.Container.DefaultSchemaNames()->AddIdentifierText(QStringLiteral("main"));
    TztMetadataObject *t = m.Add("shop", "main", "\"Order Lines\"");
    // The name holds a space, so its quotes stay part of the written text.
    EXPECT_EQ(t->GetNameStr().toStdString(), "shop.main.\"Order Lines\"");
    TSQLBuilderFast builder;
    // The same object is written three times, and only the builder's setting differs. With
    // opsSkipNone the prefix is written even though it equals the default database and schema.
    for (const auto &[skipping, written] :
         std::vector<std::pair<TztObjectPrefixSkipping, std::string>>{
             {opsSkipAll, "\"Order Lines\""},
             {opsSkipDatabase, "main.\"Order Lines\""},
             {opsSkipNone, "shop.main.\"Order Lines\""}}) {
        builder.SetObjectPrefixSkipping(skipping);
        EXPECT_EQ(t->GetSQLName(true, true, &builder, true).toStdString(), written);
    }
    // The condition 0<>0 is false for every row, so the query returns no data and still describes
    // its columns.
    EXPECT_EQ(t->GetColumnsProbeSQL(nullptr).toStdString(),
              "select * from shop.main.\"Order Lines\" a where 0<>0");

    auto *procedure = m.Add<TztMetadataProcedure>("shop", "main", "report");
    EXPECT_TRUE(procedure->GetColumnsProbeSQL(nullptr).isEmpty());   // parameters not loaded
    // Each parameter becomes one null in the call, so three of them give (null,null,null).
    for (int i = 0; i < 3; ++i)
        procedure->Parameters()->AddNew();
    // Set by hand because no provider loads the parameters here. Without it the probe text could
    // not be told from that of a procedure whose parameters are unknown.
    procedure->Parameters()->Loaded = true;
    EXPECT_EQ(procedure->GetColumnsProbeSQL(nullptr).toStdString(),
              "select * from shop.main.report(null,null,null) a where 0<>0");

    // Field names: a text that is not a name even quoted is refused, nothing added.
    TztMetadataFieldsList *fields = t->GetFields();
    fields->AddFieldByNameStr(QStringLiteral("Amount"));
    // With its space this is no plain identifier, so it is accepted only in quotes and is stored
    // with them, as the check of field 1 shows.
    fields->AddFieldByNameStr(QStringLiteral("unit price"));   // the quoted retry
    EXPECT_EQ(fields->GetCount(), 2);
    EXPECT_EQ(fields->GetField(1)->NameStr().toStdString(), "\"unit price\"");
    EXPECT_EQ(fields->IndexOfNameStr(QStringLiteral("AMOUNT")), 0);
    EXPECT_EQ(fields->IndexOfNameStr(QStringLiteral("\"unit price\"")), 1);
    // The list counts as loaded although no metadata provider took part.
    EXPECT_TRUE(fields->Loaded);

    // A virtual calculated field parses its expression; a bad one changes nothing.
    TztMetadataField *virtualField = fields->AddFieldByNameStr(QStringLiteral("total"));
    virtualField->SetExpression(QStringLiteral("Amount * 2"));
    EXPECT_TRUE(virtualField->IsVirtualCalculatedField());
    // The operand after the asterisk is missing, so parsing throws. The old expression is still
    // there afterwards, so the new text must parse before it replaces anything.
    EXPECT_THROW(virtualField->SetExpression(QStringLiteral("Amount *")), EztSQLError);
    EXPECT_EQ(virtualField->Expression().toStdString(), "Amount * 2");
    // A virtual object likewise, with the FROM error.
    try {
        // The comma after a promises another column, and the closing bracket comes instead.
        t->SetExpression(QStringLiteral("(select a,) q"));
        // ADD_FAILURE records the failure and lets the rest of the test run, where FAIL would
        // return at once.
        ADD_FAILURE() << "no error";
    } catch (const EztSQLError &e) {
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("Invalid FROM object expression")));
    }
    EXPECT_FALSE(t->ExpressionAST());

    // Relations: the child's full name follows its parts; duplicates are found.
    TztMetadataRelation *r = t->GetRelations()->AddRelation();
    TastPtr<TastTokenIdentifier> child(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("lines")));
    TastPtr<TastTokenIdentifier> schema(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("main")));
    // The three parts are set one by one, and ChildFullName puts them together as database, schema
    // and name.
    r->SetChildName(child.get());
    r->SetChildSchema(schema.get());
    r->SetChildDatabase(db.get());
    TastPtr<TSQLQualifiedName> key(m.Env.Context.ParseQualifiedName(QStringLiteral("id")));
    r->KeyFields()->AddName(key.get());
    r->ChildFields()->AddName(key.get());
    EXPECT_EQ(r->ChildFullName()->GetUnquotedSQL().toStdString(), "shop.main.lines");
    // The search compares contents: key fields, child schema, child database, child fields and
    // child name. Index 0 is the relation just built.
    EXPECT_EQ(t->GetRelations()->IndexOfRelation(r->KeyFields(), schema.get(), db.get(),
                                                 r->ChildFields(), child.get()),
              0);
    // Nothing above set a cardinality, so 1 on the key side and 2 on the child side are the values
    // a relation has by itself.
    EXPECT_EQ(r->KeyCardinality(), 1);
    EXPECT_EQ(r->ChildCardinality(), 2);
}

TEST(QbMetadata, SynonymsShowTheirObjectsColumns)
{
    QbModel m;
    TztMetadataObject *table = m.Add(nullptr, "s", "t", {"a", "b"});
    auto *synonym = m.Add<TztMetadataSynonym>(nullptr, "s", "syn");
    TastPtr<TastTokenIdentifier> refName(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("t")));
    TastPtr<TastTokenIdentifier> refSchema(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("s")));
    // The synonym is given only names; the table is found through them when it is asked for.
    synonym->SetRefObjectName(refName.get());
    synonym->SetRefSchemaName(refSchema.get());
    EXPECT_EQ(synonym->GetReferencedObject(), table);
    // The pointers are equal: the synonym hands out the table's own list, so a change made through
    // one is seen through the other.
    EXPECT_EQ(synonym->GetFields(), table->GetFields());

    // Copying a synonym copies the referenced object's columns.
    TztMetadataSynonym copy(nullptr, &m.Env.Context);
    copy.Assign(synonym);
    // The copy is not a member of the model's container, yet it has the columns a and b.
    EXPECT_EQ(copy.GetFields()->GetCount(), 2);
    EXPECT_EQ(copy.RefFullName()->GetUnquotedSQL().toStdString(), "s.t");

    // Two synonyms naming each other: each shows its own list instead of running in circles.
    auto *loopA = m.Add<TztMetadataSynonym>(nullptr, nullptr, "la");
    auto *loopB = m.Add<TztMetadataSynonym>(nullptr, nullptr, "lb");
    TastPtr<TastTokenIdentifier> la(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("la")));
    TastPtr<TastTokenIdentifier> lb(
        new TastTokenIdentifier(&m.Env.Context, false, QStringLiteral("lb")));
    // The references now run from la to lb and back to la, so following them without a stop would
    // never end.
    loopA->SetRefObjectName(lb.get());
    loopB->SetRefObjectName(la.get());
    EXPECT_NE(loopA->GetFields(), nullptr);
    // Neither synonym was given columns, so the list it falls back on is empty, but it is not
    // null.
    EXPECT_EQ(loopA->GetFields()->GetCount(), 0);
}

TEST(QbMetadata, CopyingAndNotifications)
{
    QbModel m;
    TastPtr<TSQLQualifiedName> db(m.Env.Context.ParseQualifiedName(QStringLiteral("shop")));
    m.Container.SetDefaultDatabaseName(db.get());
    m.Container.DefaultSchemaNames()->AddIdentifierText(QStringLiteral("main"));
    m.Add("shop", "main", "orders", {"id", "total"});
    m.Add<TztMetadataView>("shop", "main", "v", {"x"});
    TastPtr<TSQLQualifiedName> custom(m.Env.Context.ParseQualifiedName(QStringLiteral("median")));
    m.Container.CustomAggregateFunctions()->AddName(custom.get());

    TztMetadataContainer copy(nullptr, &m.Env.Context);
    copy.Assign(&m.Container);
    EXPECT_EQ(copy.GetObjectCount(), 2);
    // The second object went in as a view and must come out as one, so copying keeps the class of
    // each object and not just its names.
    EXPECT_TRUE(dynamic_cast<TztMetadataView *>(copy.GetObject(1)));
    EXPECT_EQ(copy.GetObject(0)->GetFields()->GetCount(), 2);
    EXPECT_EQ(copy.DefaultDatabaseName()->GetUnquotedSQL().toStdString(), "shop");
    EXPECT_EQ(copy.DefaultSchemaNames()->GetCount(), 1);
    EXPECT_EQ(copy.CustomAggregateFunctions()->GetCount(), 0);   // not copied
    EXPECT_TRUE(copy.HasMetadata);

    // The update handlers see ObjectsChanged set; it is cleared after them.
    struct Watch
    {
        TztMetadataContainer *Container;
        // Starts as false, so a true value later proves both that the handler ran and that the
        // flag was set at that moment.
        bool SawChanged = false;
        void Handle(TztObject *) { SawChanged = Container->ObjectsChanged; }
    } watch{&m.Container};
    m.Container.AddUpdateHandler(MakeMethod<Watch, &Watch::Handle>(&watch));
    int added = 0;
    // Subscribed after the first two objects were added, so only the addition below is counted.
    m.Container.ObjectAdded.Subscribers.push_back(
        [&](TztMetadataContainer *, TztMetadataObject *) { ++added; });
    m.Add(nullptr, nullptr, "third");
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(watch.SawChanged);
    EXPECT_FALSE(m.Container.ObjectsChanged);

    // Clear empties the object list, resets HasMetadata and leaves the names found nowhere, while
    // the custom aggregate functions stay.
    m.Container.Clear();
    EXPECT_EQ(m.Container.GetObjectCount(), 0);
    EXPECT_FALSE(m.Container.HasMetadata);
    EXPECT_EQ(m.Find("orders"), nullptr);
    EXPECT_EQ(m.Container.CustomAggregateFunctions()->GetCount(), 1);   // Clear keeps them
}

// An object with an expression needs no metadata provider: its columns are read from the select
// list of the parsed subquery.
TEST(QbMetadata, VirtualObjectsTakeTheirColumnsFromTheirExpression)
{
    QbModel m;
    m.Add(nullptr, nullptr, "orders", {"id", "total", "customer"});
    TztMetadataObject *big = m.Add<TztMetadataView>(nullptr, nullptr, "big_orders");
    big->SetExpression(
        QStringLiteral("(select id, total as amount from orders where total > 100) q"));
    int loading = 0;
    int loaded = 0;
    m.Container.OnObjectMetadataLoading = [&](TztMetadataContainer *, TztMetadataObject *) {
        ++loading;
    };
    m.Container.OnObjectMetadataLoaded = [&](TztMetadataContainer *, TztMetadataObject *) {
        ++loaded;
    };
    big->EnsureMetadataLoaded();
    // The select list has two items, id and "total as amount". The second is named by its alias,
    // so field 1 is amount and not total.
    ASSERT_EQ(big->GetFields()->GetCount(), 2);
    EXPECT_EQ(big->GetFields()->GetField(1)->NameStr().toStdString(), "amount");
    EXPECT_EQ(loading, 1);
    EXPECT_EQ(loaded, 1);
    big->EnsureMetadataLoaded();   // loaded already: no events
    EXPECT_EQ(loading, 1);

    // A table without loaded fields and without a metadata provider cannot load them.
    TztMetadataObject *bare = m.Add(nullptr, nullptr, "bare");
    try {
        bare->EnsureMetadataLoaded();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message().toStdString(), "Metadata provider is not specified");
    }
    EXPECT_FALSE(bare->GetFields()->Loaded);
    // The failed attempt raised no loaded event, so the count still stands at the one from the
    // view.
    EXPECT_EQ(loaded, 1);
}

// Three objects are enough to separate the orders: a view a.zeta, a table b.alpha and a table
// a.Beta.
TEST(QbMetadata, SortOrders)
{
    QbModel m;
    auto *view = m.Add<TztMetadataView>(nullptr, "a", "zeta");
    auto *table = m.Add(nullptr, "b", "alpha");
    auto *other = m.Add(nullptr, "a", "Beta");
    std::vector<TztMetadataObject *> objects{view, table, other};
    // Captures the vector by reference, so each call shows the order left by the latest sort.
    auto names = [&] {
        QStringList list;
        for (TztMetadataObject *o : objects)
            list << o->GetObjectNameStr();
        return list.join(QLatin1Char(',')).toStdString();
    };
    SortMetadataObjects(objects, ostName);
    // The schema counts before the name: both objects of schema a precede b.alpha.
    EXPECT_EQ(names(), "Beta,zeta,alpha");
    SortMetadataObjects(objects, ostTypeName);
    // Tables come before views, and the schema orders the tables among themselves: a.Beta,
    // b.alpha, then the view a.zeta.
    EXPECT_EQ(names(), "Beta,alpha,zeta");
    SortMetadataObjects(objects, ostSchemaTypeName);
    // Schema first, then kind, then name: in schema a the table precedes the view, and schema b
    // follows.
    EXPECT_EQ(names(), "Beta,zeta,alpha");
    other->SetAltName(QStringLiteral("zz"));
    // Beta now sorts as zz within schema a, which puts it behind zeta but still ahead of schema b.
    // The helper prints the object name, so the list still says Beta.
    SortMetadataObjects(objects, ostName);
    EXPECT_EQ(names(), "zeta,Beta,alpha");   // the display name is the alternate name
}
