// The Oracle syntax provider: its answers by server version (levels, aggregates, joins), the
// change notification, the column probe, the field query with its literals and the current
// schema for an object without one, and the catalog queries it sends, which the Oracle
// dialect itself reads and writes back (no Oracle server runs here: recorded answers).

#include "ORACLETestSupport.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/core/ztUpdatable.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"
#include "querybuilder/dialects/oracle/ORACLEPars.h"
#include "querybuilder/dialects/oracle/ORACLEScan.h"
#include "tests/support/qb/QbRecordingProvider.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;
using namespace qbtest;

namespace {

/// Counts the change notifications of a provider.
struct ChangeCounter
{
    // The value returned by AddHandler is kept because the destructor has to hand it back to
    // RemoveHandler. The provider is held by reference and must outlive the counter, which a test
    // gets by declaring the counter after the environment.
    explicit ChangeCounter(TztBaseSyntaxProvider &p) : Provider(p)
    {
        Hint = Provider.ChangeNotification().AddHandler(Method());
    }
    ~ChangeCounter() { Provider.ChangeNotification().RemoveHandler(Hint, Method()); }
    // The method is bound to this object's address and built anew for both adding and removing, so
    // the counter must stay at one address while it is registered.
    TztMethod Method() { return MakeMethod<ChangeCounter, &ChangeCounter::Changed>(this); }
    void Changed(TztObject *) { ++Count; }
    TztBaseSyntaxProvider &Provider;
    int Hint = 0;
    int Count = 0;
};

/// An Oracle context over a recording provider.
struct Recorded
{
    // Members are built in declaration order, so Env exists before its context's address goes to
    // Container. Moving Container above Env would hand out the address of a context not yet
    // constructed.
    Recorded() : Container(nullptr, &Env.Context)
    {
        Env.Context.SetMetadataProvider(&Provider);
        Env.Context.SetMetadataContainer(&Container);
    }
    // Container is emptied while the context still points at it and the provider. Then both
    // pointers are reset, because Provider and Container are destroyed before Env, whose context
    // would otherwise be left pointing at dead objects.
    ~Recorded()
    {
        Container.Clear();
        Env.Context.SetMetadataContainer(nullptr);
        Env.Context.SetMetadataProvider(nullptr);
    }
    /// Loads the fields of [schema.]name.
    TztMetadataTable *Load(const QString &schema, const QString &name)
    {
        // The table is handed to Container below and not deleted here, so callers may use the
        // returned pointer only until the container is cleared.
        auto *table = new TztMetadataTable(&Container, &Env.Context);
        // An empty schema leaves the schema name unset instead of setting an empty identifier.
        // That is the case in which the provider has to find an owner by itself.
        if (!schema.isEmpty()) {
            TastPtr<TastTokenIdentifier> s(new TastTokenIdentifier(&Env.Context, true, schema));
            table->SetSchemaName(s.get());
        }
        TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&Env.Context, true, name));
        table->SetObjectName(n.get());
        Container.AddObject(table);
        Env.Provider.LoadObjectFields(&Env.Context, table);
        return table;
    }
    OracleEnv Env;
    TRecordingMetadataProvider Provider;
    TztMetadataContainer Container;
};

// Common beginning of the queries that test whether a catalog view can be read. Used alone it
// answers them for every view; with a view name appended it picks out one.
const QString kProbe = QStringLiteral("select 1 as dummy_value from ");

int AggregateCount(TztOracleSyntaxProvider &provider, TztBaseSQLContext &context)
{
    TSQLQualifiedNamesList names(&context);
    provider.GetAggregateNames(names);
    return names.Count();
}

// Gets the level without parsing anything: scanner and parser are created from the provider's own
// classes, and PrepareParser then carries the server version into ParserLevel. The parser is
// declared after the scanner it was given, so it is destroyed first.
int LevelOf(TztOracleSyntaxProvider &provider, TztBaseSQLContext &context)
{
    std::unique_ptr<TztBaseScanner> scanner(provider.GetScannerClass()->Create());
    std::unique_ptr<TztBaseParser> parser(
        provider.GetParserClass()->Create(scanner.get(), &context));
    provider.PrepareParser(parser.get());
    return parser->ParserLevel;
}

} // namespace

TEST(ORACLEProvider, AnswersFollowTheServerVersion)
{
    struct Row
    {
        TztQBServerVersionOracle Version;
        int Level;
        int Aggregates;
        bool AnsiJoins;
    };
    // Versions 7 and 8 differ only in level, ANSI joins start with 9, and 11 answers exactly as 10
    // does. Cross joins follow the same switch as ANSI joins, while the (+) joins are expected at
    // each version.
    for (const Row &row : {Row{svOracle7, 7, 16, false}, Row{svOracle8, 8, 16, false},
                           Row{svOracle9, 9, 26, true}, Row{svOracle10, 10, 37, true},
                           Row{svOracle11, 10, 37, true}}) {
        OracleEnv env;
        env.Provider.SetServerVersion(row.Version);
        EXPECT_EQ(LevelOf(env.Provider, env.Context), row.Level) << int(row.Version);
        EXPECT_EQ(AggregateCount(env.Provider, env.Context), row.Aggregates) << int(row.Version);
        EXPECT_EQ(env.Provider.SupportsAnsiJoins(), row.AnsiJoins);
        EXPECT_EQ(env.Provider.SupportsCrossJoin(), row.AnsiJoins);
        EXPECT_TRUE(env.Provider.SupportsPlusOuterJoins());
        QStringList unions;
        env.Provider.GetUnionOperators(unions);
        // Joining the list checks the spelling and the order of the operators as well as their
        // number.
        EXPECT_EQ(unions.join(QLatin1Char(',')),
                  QStringLiteral("Union,Union All,Intersect,Minus"));
    }
    // No version is set here, so this pins the default, svOracle11, on which other tests rely when
    // they leave the version alone.
    OracleEnv fresh;
    EXPECT_EQ(fresh.Provider.ServerVersion(), svOracle11);
    EXPECT_EQ(fresh.Provider.GetDisplayName(), QStringLiteral("Oracle"));
    TSQLQualifiedNamesList builtins(&fresh.Context);
    fresh.Provider.GetBuiltinFunctionNames(builtins);
    EXPECT_EQ(builtins.Count(), 171);
}

TEST(ORACLEProvider, AggregateFamiliesMatchByTheirBeginning)
{
    // "Regr_" and (from version 10) "Stats_T_Test_" stand for families of aggregates: a
    // member is no plain function that a GROUP BY would have to list.
    struct Row
    {
        TztQBServerVersionOracle Version;
        const char *Name;
        bool Aggregate;
    };
    // The comparison ignores case and needs the whole family beginning: "REGR_SLOPE" starts with
    // "Regr_" and matches, while "Regression" has an "e" where the underscore should be and does
    // not. The Stats_T_Test_ and Median rows show the same name changing its answer between
    // versions 9 and 10.
    for (const Row &row : {Row{svOracle8, "REGR_SLOPE", true}, Row{svOracle8, "Regr_", true},
                           Row{svOracle9, "Stats_T_Test_Paired", false},
                           Row{svOracle10, "stats_t_test_paired", true},
                           Row{svOracle11, "Regression", false},
                           Row{svOracle11, "Median", true}, Row{svOracle9, "Median", false}}) {
        OracleEnv env;
        env.Provider.SetServerVersion(row.Version);
        TastPtr<TSQLQualifiedName> name(
            env.Context.ParseQualifiedName(QString::fromLatin1(row.Name)));
        EXPECT_EQ(env.Context.IsAggregateName(name.get()), row.Aggregate) << row.Name;
    }
}

TEST(ORACLEProvider, EqualVersionIsNoChangeAndAssignCopiesTheVersion)
{
    OracleEnv env;
    ChangeCounter counter(env.Provider);
    // A new provider already stands at svOracle11, so this call must leave the count at 0. The
    // next one really changes the version and raises it to 1.
    env.Provider.SetServerVersion(svOracle11);
    EXPECT_EQ(counter.Count, 0);
    env.Provider.SetServerVersion(svOracle9);
    EXPECT_EQ(counter.Count, 1);

    OracleEnv copy;
    copy.Provider.Assign(&env.Provider);
    EXPECT_EQ(copy.Provider.ServerVersion(), svOracle9);
    // A provider of another dialect has no Oracle version to give, so assigning from it must keep
    // the svOracle9 copied just before.
    TztMYSQLSyntaxProvider other;
    copy.Provider.Assign(&other);
    EXPECT_EQ(copy.Provider.ServerVersion(), svOracle9);
}

TEST(ORACLEProvider, ProbeAndTypeLengths)
{
    OracleEnv env;
    // An empty field list turns into "*". The condition can never hold, so the query describes its
    // columns without returning rows, and the object always gets the alias "a".
    EXPECT_EQ(env.Provider.GetColumnsProbeSQL(QString(), QStringLiteral("s.t")),
              QStringLiteral("select * from s.t a where rownum<0 and 0<>0"));
    EXPECT_EQ(env.Provider.GetColumnsProbeSQL(QStringLiteral("a, b"), QStringLiteral("t")),
              QStringLiteral("select a, b from t a where rownum<0 and 0<>0"));
    // These types take a length, and the lookup ignores case. The whole type name counts: "raw"
    // needs a length, but "LONG RAW" in the next list does not.
    for (const char *type : {"VARCHAR2", "varchar2", "NChar", "raw", "nvarchar2"})
        EXPECT_FALSE(env.Provider.IsTypeWithoutLength(QString::fromLatin1(type))) << type;
    for (const char *type : {"NUMBER", "DATE", "CLOB", "LONG RAW"})
        EXPECT_TRUE(env.Provider.IsTypeWithoutLength(QString::fromLatin1(type))) << type;
    TastPtr<TastTokenIdentifier> schema(env.Provider.GetDefaultSchema(&env.Context));
    EXPECT_EQ(schema->Text(), QStringLiteral("PUBLIC"));
}

TEST(ORACLEProvider, FieldQueryNamesTheObjectAsLiteralsInItsSchema)
{
    // The values in each row below stand in this column order. ID therefore has precision 10,
    // scale 0 and a primary key mark of 1, while NAME has a character length of 40 and a null key
    // mark.
    const QStringList columns{"COLUMN_NAME", "DATA_TYPE",    "CHAR_LENGTH", "DATA_PRECISION",
                              "DATA_SCALE",  "NULLABLE",     "DATA_DEFAULT", "PK",
                              "COMMENTS"};
    const std::vector<std::vector<QVariant>> rows{
        {"ID", "NUMBER", QVariant(), 10, 0, "N", QVariant(), 1, "key"},
        {"NAME", "VARCHAR2", 40, QVariant(), QVariant(), "Y", "'x'", QVariant(), QVariant()}};
    struct Row
    {
        const char *Case;
        const char *Schema;
        bool CurrentSchemaAnswers;
        const char *Owner;   ///< the owner literal in the query
    };
    // The three cases show the order in which the owner is chosen. A given schema wins even though
    // the current schema would answer APP; without one, APP is used; and when that query fails,
    // the default schema PUBLIC takes its place.
    for (const Row &row : {Row{"schema given", "S'X", true, "'S''X'"},
                           Row{"current schema", "", true, "'APP'"},
                           Row{"no current schema", "", false, "'PUBLIC'"}}) {
        Recorded r;
        if (row.CurrentSchemaAnswers)
            r.Provider.Answer(QStringLiteral("current_schema"), {"SCHEMA"},
                              {{QStringLiteral("APP")}});
        else
            r.Provider.Fail(QStringLiteral("current_schema"));
        // A row for each probe makes the catalog views count as present; without it the field
        // query would not be sent.
        r.Provider.Answer(kProbe, {"dummy_value"}, {{1}})
            .Answer(QStringLiteral("ALL_TAB_COLUMNS C"), columns, rows);
        TztMetadataTable *t =
            r.Load(QString::fromLatin1(row.Schema), QStringLiteral("O'Brien"));
        QString sql;
        for (const QString &q : r.Provider.Queries())
            if (q.contains(QLatin1String("ALL_TAB_COLUMNS C")))
                sql = q;
        ASSERT_FALSE(sql.isEmpty()) << row.Case;
        // Owner holds the quoted literal, but FieldsQuery takes the bare name. Stripping the outer
        // quotes and halving the doubled ones turns 'S''X' into S'X, which FieldsQuery must quote
        // again.
        EXPECT_EQ(sql, TztOracleSyntaxProvider::FieldsQuery(
                           QString::fromLatin1(row.Owner).mid(1).chopped(1).replace(
                               QStringLiteral("''"), QStringLiteral("'")),
                           QStringLiteral("O'Brien")))
            << row.Case;
        // The literals are spelled out here independently of FieldsQuery. The check above uses
        // that function on its expected side, so it alone could not notice a change in the
        // quoting.
        EXPECT_TRUE(sql.contains(QStringLiteral("C.OWNER = ") + QString::fromLatin1(row.Owner)
                                 + QStringLiteral(" AND C.TABLE_NAME = 'O''Brien'")))
            << row.Case << ": " << sql.toStdString();
        // The fields are fetched by index next, so a wrong count has to end the test here.
        ASSERT_EQ(t->GetFields()->GetCount(), 2) << row.Case;
        const TztMetadataField *id = t->GetFields()->GetField(0);
        const TztMetadataField *name = t->GetFields()->GetField(1);
        // A key mark of 1 gives a primary key and a null mark gives none; NULLABLE is read from
        // "N" and "Y", and the size of NAME comes from CHAR_LENGTH.
        EXPECT_TRUE(id->PrimaryKey);
        EXPECT_FALSE(id->Nullable);
        EXPECT_EQ(id->ShortDescription, QStringLiteral("key"));
        EXPECT_FALSE(name->PrimaryKey);
        EXPECT_TRUE(name->Nullable);
        EXPECT_EQ(name->Size, 40);
    }

    // A missing catalog view leaves the field list alone and raises nothing.
    Recorded missing;
    // The text for the one failing view also contains the general probe text, so the narrower
    // entry is registered ahead of the general one.
    missing.Provider.Fail(kProbe + QStringLiteral("ALL_CONSTRAINTS"))
        .Answer(kProbe, {"dummy_value"}, {{1}});
    TztMetadataTable *t = missing.Load(QStringLiteral("S"), QStringLiteral("T"));
    EXPECT_EQ(t->GetFields()->GetCount(), 0);
    for (const QString &q : missing.Provider.Queries())
        EXPECT_FALSE(q.contains(QLatin1String("ALL_TAB_COLUMNS C"))) << q.toStdString();
}

TEST(ORACLEProvider, CatalogQueriesAreOracleTheDialectReadsAndWritesBack)
{
    // Every query the Oracle catalog routines and the field list send, as a corpus: each
    // parses at level 10 and writes a text that parses to the same text.
    Recorded r;
    // Answers that list columns but no rows stand for empty catalog views: the loading routines
    // still send their queries but find nothing to add.
    r.Provider.Answer(QStringLiteral("current_schema"), {"SCHEMA"}, {{QStringLiteral("APP")}})
        .Answer(kProbe, {"dummy_value"}, {{1}})
        .Answer(QStringLiteral("V_$VERSION"), {"BANNER"}, {{QStringLiteral("Oracle 11g")}})
        .Answer(QStringLiteral("ALL_USERS"), {"USERNAME"}, {{QStringLiteral("APP")}})
        .Answer(QStringLiteral("ALL_TAB_COLUMNS C"), {"COLUMN_NAME"})
        .Answer(QStringLiteral("from all_constraints"),
                {"owner", "constraint_name", "constraint_type", "r_owner", "r_constraint_name"})
        .Answer(QStringLiteral("from all_cons_columns"),
                {"owner", "constraint_name", "table_name", "column_name", "position"})
        .Answer(QStringLiteral("select * from"), {"OWNER", "TABLE_NAME", "VIEW_NAME",
                                                  "SYNONYM_NAME", "TABLE_OWNER", "DB_LINK",
                                                  "COMMENTS"});
    EXPECT_EQ(OracleIsSupportConnectedServer(&r.Provider), 2);   // an Oracle server
    TSQLIdentifiersCollection names(&r.Env.Context);
    EXPECT_TRUE(OracleGetDefaultSchemaNames(&r.Env.Context, names));
    EXPECT_TRUE(OracleGetSchemasList(&r.Env.Context, names, nullptr));
    OracleLoadMetadataObjects(&r.Env.Context, &r.Container, nullptr, nullptr);
    OracleLoadMetadataRelations(&r.Env.Context, &r.Container, nullptr, nullptr);
    // Loading without a schema brings the current schema query into the corpus along with the
    // field query.
    r.Load(QString(), QStringLiteral("T"));
    QStringList sent = r.Provider.Sent;
    sent.removeDuplicates();
    // Guards the loop below, which would pass without checking anything if the routines had sent
    // no queries.
    ASSERT_GE(sent.size(), 8);
    // OracleWritten reports a failure as text beginning with "FAIL". Calling rfind with position 0
    // looks only at the very start, so the same letters further inside a query do not count.
    for (const QString &sql : sent)
        EXPECT_EQ(OracleWritten(r.Env, sql).rfind("FAIL", 0), std::string::npos)
            << sql.toStdString() << " -> " << OracleWritten(r.Env, sql);
}
