// The SQL Server syntax provider: its answers by server generation, the version settled from
// the server, user-defined aggregates, default schemas and the column queries of the catalog
// views and the system tables, all against recorded answers (no SQL Server runs here).

#include "MSSQLTestSupport.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztUpdatable.h"
#include "tests/support/qb/QbRecordingProvider.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// Counts the change notifications of a provider.
struct ChangeCounter
{
    // Subscribes for the lifetime of the object. The provider is held by reference and used again
    // in the destructor, so declare the counter after the provider it watches.
    explicit ChangeCounter(TztBaseSyntaxProvider &p) : Provider(p)
    {
        // The hint returned here is needed again on removal, together with an equal method value.
        Hint = Provider.ChangeNotification().AddHandler(Method());
    }
    ~ChangeCounter() { Provider.ChangeNotification().RemoveHandler(Hint, Method()); }
    // Builds the handler from this object's address each time, so adding and removing name the
    // same target. A counter must therefore stay where it was built: a copy would try to remove a
    // handler that was registered for another address.
    TztMethod Method() { return MakeMethod<ChangeCounter, &ChangeCounter::Changed>(this); }
    void Changed(TztObject *) { ++Count; }
    TztBaseSyntaxProvider &Provider;
    int Hint = 0;
    int Count = 0;
};

/// A SQL Server context over a recording provider.
struct Recorded
{
    // The container receives the address of the context inside Env, which works because Env is
    // declared, and so constructed, before Container.
    Recorded() : Container(nullptr, &Env.Context)
    {
        // The context keeps pointers to members of this object, so a Recorded must not be copied
        // or moved while it is in use.
        Env.Context.SetMetadataProvider(&Provider);
        Env.Context.SetMetadataContainer(&Container);
    }
    ~Recorded()
    {
        // The container is emptied while the context and the provider are still attached. Both
        // pointers are then reset, because Container and Provider are destroyed before Env and the
        // context would otherwise be left pointing at dead members.
        Container.Clear();
        Env.Context.SetMetadataContainer(nullptr);
        Env.Context.SetMetadataProvider(nullptr);
    }
    /// Loads the fields of [database.]schema.name.
    TztMetadataTable *Load(const QString &database, const QString &schema, const QString &name)
    {
        // The table goes to the container and is not deleted here, so treat the returned pointer
        // as usable only until Container is cleared.
        auto *table = new TztMetadataTable(&Container, &Env.Context);
        // An empty database leaves the table without a database name. Otherwise the text is parsed
        // as SQL and must be a valid name as written.
        if (!database.isEmpty()) {
            TastPtr<TSQLQualifiedName> db(Env.Context.ParseQualifiedName(database));
            table->SetDatabaseName(db.get());
        }
        // Schema and object names are built as tokens from raw text and not parsed. A name such as
        // s'x can be passed as it is, without quoting.
        TastPtr<TastTokenIdentifier> s(new TastTokenIdentifier(&Env.Context, true, schema));
        table->SetSchemaName(s.get());
        TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&Env.Context, true, name));
        table->SetObjectName(n.get());
        Container.AddObject(table);
        Env.Provider.LoadObjectFields(&Env.Context, table);
        return table;
    }
    // Declaration order matters: Env comes first because Container is built on its context, and it
    // goes last because members are destroyed in reverse order.
    MSSQLEnv Env;
    TRecordingMetadataProvider Provider;
    TztMetadataContainer Container;
};

// A fragment and not a whole statement. The tests use it to script the answer to the version query
// and to count how often that query was sent.
const QString kVersionQuery = QStringLiteral("@@microsoftversion");
// The start of the query that tests whether a catalog can be read. Adding a prefix such as
// "shop.sys." narrows it to one catalog.
const QString kProbe = QStringLiteral("select 1 as dummy_value from ");

// Joining a list lets one comparison check its contents, order and length at once.
QString Joined(const QStringList &list)
{
    return list.join(QLatin1Char(','));
}

} // namespace

TEST(MSSQLProvider, AnswersFollowTheServerGeneration)
{
    MSSQLEnv env;
    TztMSSQLSyntaxProvider &p = env.Provider;
    EXPECT_EQ(p.GetDisplayName(), "MS SQL Server");
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_EQ(p.GetOpeningQuote() + p.GetClosingQuote(), "[]");
    EXPECT_EQ(p.DefaultSchema(), "dbo");
    EXPECT_EQ(p.GetColumnsProbeSQL(QString(), QStringLiteral("T")),
              "select top 0 * from T a where 0<>0");
    EXPECT_EQ(p.GetColumnsProbeSQL(QStringLiteral("a, b"), QStringLiteral("T")),
              "select top 0 a, b from T a where 0<>0");
    // The mixed spellings show that the type name is compared without regard to case.
    for (const char *withLength : {"NVarChar", "char", "VARBINARY", "binary"})
        EXPECT_FALSE(p.IsTypeWithoutLength(QString::fromLatin1(withLength))) << withLength;
    for (const char *without : {"int", "decimal", "text", "national"})
        EXPECT_TRUE(p.IsTypeWithoutLength(QString::fromLatin1(without))) << without;
    QStringList ops;
    p.GetComparisonOperators(ops);
    EXPECT_EQ(Joined(ops), "=,<,<=,>,>=,<>,!=,!>,!<");

    // Generation, union operators, "*=" joins (only where the parser reads them), level.
    struct Row
    {
        TztQBServerVersionMSSQL Version;
        const char *Unions;
        bool StarEqual;
        int Level;
    };
    // The default version parses at level 9 like 2005 but offers only the two Union forms,
    // although the parser then reads Except and Intersect as well. The "*=" flag is true for 7 and
    // 2000 alone.
    for (const Row &row : {Row{svMSSQLAuto, "Union,Union All", false, 9},
                           Row{svMSSQL7, "Union,Union All", true, 7},
                           Row{svMSSQL2000, "Union,Union All", true, 8},
                           Row{svMSSQL2005, "Union,Union All,Except,Intersect", false, 9},
                           Row{svMSSQL2008, "Union,Union All,Except,Intersect", false, 10}}) {
        // The same provider passes through all the rows, so the answers must follow each change of
        // version and not stay with the first one asked for.
        p.SetServerVersion(row.Version);
        QStringList unions;
        p.GetUnionOperators(unions);
        EXPECT_EQ(Joined(unions), row.Unions) << row.Version;
        EXPECT_EQ(p.SupportsStarEqualJoins(), row.StarEqual) << row.Version;
        EXPECT_EQ(TztMSSQLSyntaxProvider::ParserLevelOf(row.Version), row.Level);
        // What the flag offers, the parser reads.
        EXPECT_EQ(env.OneLine(QStringLiteral("select a from t, u where t.a *= u.a"))
                      .startsWith(QStringLiteral("Select")),
                  row.StarEqual)
            << row.Version;
    }
}

TEST(MSSQLProvider, NameListsHoldEachNameOnce)
{
    MSSQLEnv env;
    TSQLQualifiedNamesList builtins(&env.Context);
    env.Provider.GetBuiltinFunctionNames(builtins);
    QStringList names;
    for (int i = 0; i < builtins.Count(); ++i)
        names << builtins.GetItem(i)->GetSQL();
    // The exact count makes an added or dropped built-in name visible. Change it together with the
    // list.
    EXPECT_EQ(names.size(), 134);
    QStringList lower;
    for (const QString &n : names)
        lower << n.toLower();
    // Names are compared in lower case, so two spellings that differ only in case count as a
    // duplicate and shorten the list.
    lower.removeDuplicates();
    EXPECT_EQ(lower.size(), names.size()) << Joined(names).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Ident_Incr")));
    EXPECT_FALSE(names.contains(QStringLiteral("IdntT_Incr")));

    TSQLQualifiedNamesList aggregates(&env.Context);
    env.Provider.GetAggregateNames(aggregates);
    QStringList aggr;
    for (int i = 0; i < aggregates.Count(); ++i)
        aggr << aggregates.GetItem(i)->GetSQL();
    EXPECT_EQ(Joined(aggr), "Avg,Count,Count_Big,Checksum_Agg,Max,Min,Sum,StDev,StDevP,Var,VarP");
    TSQLQualifiedNamesList star(&env.Context);
    env.Provider.GetStarAggregateNames(star);
    EXPECT_EQ(star.Count(), 2);
}

// Numbers outside the known range settle on the nearest generation: 6 gives svMSSQL7 and 11 gives
// svMSSQL2008. When the query fails or SQL is not allowed the result is svMSSQL2005, but without a
// provider it is svMSSQL2008.
TEST(MSSQLProvider, VersionIsSettledByTheFirstLoad)
{
    // The server's major number, or what stands in for it, and the generation it settles.
    struct Row
    {
        const char *Case;
        int Answer;   ///< 0: the query fails; -1: no metadata provider; -2: no SQL allowed
        TztQBServerVersionMSSQL Expected;
    };
    for (const Row &row : {Row{"6", 6, svMSSQL7}, Row{"7", 7, svMSSQL7},
                           Row{"8", 8, svMSSQL2000}, Row{"9", 9, svMSSQL2005},
                           Row{"10", 10, svMSSQL2008}, Row{"11", 11, svMSSQL2008},
                           Row{"failing", 0, svMSSQL2005}, Row{"no SQL", -2, svMSSQL2005},
                           Row{"no provider", -1, svMSSQL2008}}) {
        Recorded r;
        // Positive answers script a result row and 0 scripts a failure. The two negative markers
        // script nothing, since they stand for states in which no query can be run.
        if (row.Answer > 0)
            r.Provider.Answer(kVersionQuery, {"VersionMajor"}, {{row.Answer}});
        else if (row.Answer == 0)
            r.Provider.Fail(kVersionQuery);
        r.Provider.ExecSQLAllowed = row.Answer != -2;
        if (row.Answer == -1)
            r.Env.Context.SetMetadataProvider(nullptr);
        // Created after the setup, so it counts only the changes made by the load.
        ChangeCounter changes(r.Env.Provider);
        try {
            r.Env.Provider.LoadMetadataObjects(&r.Env.Context, &r.Container, nullptr, nullptr);
        } catch (const std::exception &) {
            // the objects themselves: the recording provider knows no catalog
        }
        EXPECT_EQ(r.Env.Provider.ServerVersion(), row.Expected) << row.Case;
        // One notification is expected even where the version comes from a fallback.
        EXPECT_EQ(changes.Count, 1) << row.Case;
        // Settled once: a later load asks no more.
        const int asked = r.Provider.Sent.filter(kVersionQuery).size();
        try {
            r.Env.Provider.LoadMetadataObjects(&r.Env.Context, &r.Container, nullptr, nullptr);
        } catch (const std::exception &) {
        }
        EXPECT_EQ(r.Provider.Sent.filter(kVersionQuery).size(), asked) << row.Case;
    }
}

// Setting svMSSQL2000 twice gives one notification, so listeners are not disturbed by a value that
// is already in force.
TEST(MSSQLProvider, EqualVersionIsNoChangeAndAssignCopiesTheDialectsSettings)
{
    TztMSSQLSyntaxProvider a;
    ChangeCounter changes(a);
    a.SetServerVersion(svMSSQL2000);
    a.SetServerVersion(svMSSQL2000);
    EXPECT_EQ(changes.Count, 1);
    a.SetDefaultSchema(QStringLiteral("sales"));
    a.SetDenyIntoClause(true);
    TztMSSQLSyntaxProvider b;
    b.Assign(&a);
    EXPECT_EQ(b.ServerVersion(), svMSSQL2000);
    EXPECT_EQ(b.DefaultSchema(), "sales");
    EXPECT_TRUE(b.DenyIntoClause());
}

// A user named guest gives "guest,dbo". For dbo the user's schema and the fixed last entry
// coincide, and the name must appear once.
TEST(MSSQLProvider, DefaultSchemasEndWithDboOnce)
{
    for (const char *user : {"dbo", "guest"}) {
        Recorded r;
        r.Provider.Answer(QStringLiteral("USER_NAME()"), {"user_name"},
                          {{QString::fromLatin1(user)}});
        TSQLIdentifiersCollection names(&r.Env.Context);
        r.Env.Provider.GetDefaultSchemaNames(&r.Env.Context, names);
        QStringList texts;
        for (int i = 0; i < names.GetCount(); ++i)
            texts << names.GetItem(i)->Text();
        EXPECT_EQ(Joined(texts), std::string(user) == "dbo" ? "dbo" : "guest,dbo");
    }
}

// The database argument is empty, so the name shop has to come from the CATALOG_NAME answer before
// it can appear in the aggregate query. The three answered rows hold dbo.Median twice, which
// leaves 2 functions.
TEST(MSSQLProvider, UserAggregatesAreAddedOnceAndRecognised)
{
    Recorded r;
    r.Provider.Answer(kProbe, {"dummy_value"}, {{1}})
        .Answer(QStringLiteral("CATALOG_NAME"), {"CATALOG_NAME"}, {{QStringLiteral("shop")}})
        .Answer(QStringLiteral("WHERE o.type = 'AF'"), {"SCHEMA_NAME", "OBJECT_NAME"},
                {{"dbo", "Median"}, {"dbo", "Median"}, {"stats", QString::fromUtf8("M\xC3\xBC")}});
    r.Env.Provider.LoadUserAggregateNames(&r.Env.Context, &r.Container, QString());
    const QStringList sent = r.Provider.Sent.filter(QStringLiteral("'AF'"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().contains(QStringLiteral("FROM shop.sys.objects o INNER JOIN "
                                                     "shop.sys.schemas u")))
        << sent.first().toStdString();
    EXPECT_EQ(r.Container.CustomAggregateFunctions()->GetCount(), 2);
    // A recognised user aggregate is an aggregate node, written with its full name.
    EXPECT_EQ(r.Env.OneLine(QStringLiteral("select shop.dbo.median(x) from t")),
              "Select shop.dbo.Median(x) From t");

    // Any failure ends the load quietly.
    Recorded failing;
    // The probe and the catalog name still succeed here, so the load gets as far as the aggregate
    // query and fails there, not earlier.
    failing.Provider.Answer(kProbe, {"dummy_value"}, {{1}})
        .Answer(QStringLiteral("CATALOG_NAME"), {"CATALOG_NAME"}, {{QStringLiteral("shop")}})
        .Fail(QStringLiteral("'AF'"));
    EXPECT_NO_THROW(failing.Env.Provider.LoadUserAggregateNames(&failing.Env.Context,
                                                                &failing.Container, QString()));
    EXPECT_EQ(failing.Container.CustomAggregateFunctions()->GetCount(), 0);
}

TEST(MSSQLProvider, ColumnQueryReadsTheCatalogWhoseProbePassed)
{
    // The order must match the rows below, which are given by position with 11 values each. For
    // the second row, Length 20 is checked later as Size, Nullable 1 as Nullable and Computed 1 as
    // ReadOnly.
    const QStringList columns{"Name",          "InPrimaryKey", "IsForeignKey", "DataType",
                              "SystemType",    "Length",       "NumericPrecision",
                              "NumericScale",  "Nullable",     "Computed",     "Description"};
    const std::vector<std::vector<QVariant>> rows{
        {"id", 1, 0, "int", "int", 4, 10, 0, 0, 0, QVariant()},
        {QString::fromUtf8("n\xC3\xBC"), 0, 0, "nvarchar", "nvarchar", 20, 0, 0, 1, 1,
         QVariant()}};
    const QString name = QString::fromUtf8("t\xC3\xBC'b");
    struct Row
    {
        const char *Case;
        TztQBServerVersionMSSQL Version;
        bool Views;    ///< the catalog views answer the probes
        bool Tables;   ///< the system tables answer
        const char *Expected;   ///< a part of the query sent, or "" for none
    };
    // At 2005 and 2008 the catalog views come first and the system tables serve when the views
    // fail. At 2000 the system tables are used even though the views would answer. With neither
    // readable, no column query is sent.
    for (const Row &row :
         {Row{"2005, views", svMSSQL2005, true, true, "from shop.sys.objects tbl"},
          Row{"2008, only tables", svMSSQL2008, false, true, "shop.dbo.sysobjects tbl"},
          Row{"2000, views too", svMSSQL2000, true, true, "shop.dbo.sysobjects tbl"},
          Row{"2005, nothing", svMSSQL2005, false, false, ""}}) {
        Recorded r;
        r.Env.Provider.SetServerVersion(row.Version);
        // The failing patterns are narrower than the general probe answer set below, and both
        // match the same probe text. Keep the narrower ones first.
        if (!row.Views)
            r.Provider.Fail(kProbe + "shop.sys.");
        if (!row.Tables)
            r.Provider.Fail(kProbe + "shop.dbo.sys");
        r.Provider.Answer(kProbe, {"dummy_value"}, {{1}})
            .Answer(QStringLiteral("Name"), columns, rows);
        TztMetadataTable *t = r.Load(QStringLiteral("shop"), QStringLiteral("s'x"), name);
        const QStringList queries = r.Provider.Queries();
        // An empty expectation means that the load ends without a column query, without fields and
        // without an exception.
        if (!*row.Expected) {
            EXPECT_TRUE(queries.isEmpty()) << row.Case;
            EXPECT_EQ(t->GetFields()->GetCount(), 0) << row.Case;
            continue;
        }
        // ASSERT is needed because first() below requires a non-empty list. It also ends the whole
        // test, so later rows do not run after this failure.
        ASSERT_EQ(queries.size(), 1) << row.Case;
        const QString sql = queries.first();
        EXPECT_TRUE(sql.contains(QString::fromLatin1(row.Expected)))
            << row.Case << ": " << sql.toStdString();
        // Names with a quote and a non-ASCII letter stand in the query as string literals.
        EXPECT_TRUE(sql.contains(QString::fromUtf8("'t\xC3\xBC''b'"))) << sql.toStdString();
        EXPECT_TRUE(sql.contains(QStringLiteral("'s''x'"))) << sql.toStdString();
        ASSERT_EQ(t->GetFields()->GetCount(), 2) << row.Case;
        const TztMetadataField *id = t->GetFields()->GetField(0);
        const TztMetadataField *n = t->GetFields()->GetField(1);
        EXPECT_TRUE(id->PrimaryKey);
        EXPECT_FALSE(id->Nullable);
        EXPECT_EQ(n->NameStr(), QString::fromUtf8("n\xC3\xBC"));
        EXPECT_TRUE(n->Nullable);
        EXPECT_TRUE(n->ReadOnly);
        EXPECT_EQ(n->Size, 20);
    }
}
