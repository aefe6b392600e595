// The Firebird syntax provider and its tree parts: the answers by server version, the change
// notification, the probe and field-list texts, the fields loaded from recorded rows, and the
// FIRST/SKIP, TRANSACTION, WITH RECURSIVE, PLAN and FOR UPDATE parts written in the builder's
// keyword case and layout and kept by a clone and a provider switch.

#include "FBTestSupport.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztUpdatable.h"
#include "querybuilder/dialects/firebird/FBPars.h"
#include "querybuilder/dialects/firebird/FBScan.h"
#include "tests/support/qb/QbRecordingProvider.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;
using namespace qbtest;

namespace {

/// Counts the change notifications of a provider.
struct ChangeCounter
{
    explicit ChangeCounter(TztBaseSyntaxProvider &p) : Provider(p)
    {
        // The method carries this object's address, so the counter has to stay where it was built
        // for as long as it is registered. The returned hint is kept because removal takes it
        // together with the method.
        Hint = Provider.ChangeNotification().AddHandler(Method());
    }
    // Calls through the provider reference, so the provider must outlive the counter; declaring
    // the counter after it is enough, as locals are destroyed in reverse order.
    ~ChangeCounter() { Provider.ChangeNotification().RemoveHandler(Hint, Method()); }
    // Builds the same pair of function and object for adding and for removing, so the removal
    // names the handler that was added.
    TztMethod Method() { return MakeMethod<ChangeCounter, &ChangeCounter::Changed>(this); }
    void Changed(TztObject *) { ++Count; }
    TztBaseSyntaxProvider &Provider;
    int Hint = 0;
    int Count = 0;
};

// One query holding the dialect's parts together with the common clauses, shared by the
// keyword-case and the clone tests. Its keywords are all lower case, so any capital in the written
// text comes from the builder.
const char *const kAllParts =
    "with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r "
    "where n < 3) "
    "select transaction tr first 10 skip 20 distinct a, b from t "
    "where a starting with 'x' and not b containing 'y' group by a, b having count(*) > 1 "
    "plan join (t natural, u index (ix_a, ix_b)) "
    "order by a desc nulls first for update of a, b";

} // namespace

TEST(FBProvider, AnswersFollowTheServerVersion)
{
    // One expected line per version: the parser level is the version times ten (1.5 gives 15),
    // NULLS ordering is answered from 1.5 on, derived tables only from 2 on.
    struct Row
    {
        TztFirebirdVersion Version;
        int Level;
        bool Derived, Nulls;
    };
    const Row rows[] = {{svFirebird1, 10, false, false},
                        {svFirebird1_5, 15, false, true},
                        {svFirebird2, 20, true, true},
                        {svFirebird2_5, 25, true, true}};
    for (const Row &row : rows) {
        TztFirebirdSyntaxProvider provider;
        provider.SetServerVersion(row.Version);
        FbEnv env;
        // The parser receives a bare pointer, so the scanner is declared first and outlives it.
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<FBScanner>());
        FBParser parser(scanner.get(), &env.Context);
        // This call hands the version over to the parser. The provider under test is the local
        // one; the environment only lends its context.
        provider.PrepareParser(&parser);
        EXPECT_EQ(parser.ParserLevel, row.Level) << row.Level;
        EXPECT_EQ(provider.SupportsDerivedTables(), row.Derived) << row.Level;
        EXPECT_EQ(provider.SupportsSubQueryDerivedTables(), row.Derived) << row.Level;
        EXPECT_EQ(provider.SupportsNullsOrdering(), row.Nulls) << row.Level;
    }
    // A fresh provider with no version set, so the answers below are those of the default,
    // svFirebird2.
    TztFirebirdSyntaxProvider provider;
    EXPECT_EQ(provider.ServerVersion(), svFirebird2);
    EXPECT_EQ(provider.GetDisplayName(), "Firebird");
    EXPECT_FALSE(provider.SupportsCrossJoin());
    EXPECT_FALSE(provider.SupportsUnionBrackets());
    EXPECT_FALSE(provider.SupportsSubQueryUnionBrackets());
    EXPECT_TRUE(provider.SupportsSubQueryUnions());
    EXPECT_FALSE(provider.SupportsSchemas());
    EXPECT_FALSE(provider.SupportsMultipleDatabases());
    EXPECT_FALSE(provider.RequiresInnerKeyword());
    // An empty column list becomes "*", while a given one is copied as it stands. The condition
    // 0<>0 is never true, so the probe describes the columns without returning rows.
    EXPECT_EQ(provider.GetColumnsProbeSQL(QString(), QStringLiteral("t")),
              "select first 1 * from t a where 0<>0");
    EXPECT_EQ(provider.GetColumnsProbeSQL(QStringLiteral("a, b"), QStringLiteral("t")),
              "select first 1 a, b from t a where 0<>0");

    TztBaseSQLContext context;
    TSQLQualifiedNamesList names(&context);
    provider.GetAggregateNames(names);
    // The same list goes through all three calls without being cleared here. The counts 5, 1 and
    // 0, rather than 5, 6 and 6, show that each call replaces what the list held.
    EXPECT_EQ(names.Count(), 5);
    provider.GetStarAggregateNames(names);
    EXPECT_EQ(names.Count(), 1);
    provider.GetOtherAggregateNames(names);
    EXPECT_EQ(names.Count(), 0);
    QStringList operators;
    provider.GetComparisonOperators(operators);
    EXPECT_EQ(operators.join(' '), "= < > <= >= !< !> <> !=");
    // The flag is true for a type that takes no length. The character types, including the
    // two-word names, expect false, and the mixed "VARCHAR" and "char" show that either letter
    // case is recognised.
    const std::pair<const char *, bool> types[] = {
        {"VARCHAR", false},      {"char", false},    {"national character", false},
        {"char varying", false}, {"nchar", false},   {"integer", true},
        {"blob", true},          {"numeric", true}};
    for (const auto &[type, without] : types)
        EXPECT_EQ(provider.IsTypeWithoutLength(QString::fromLatin1(type)), without) << type;
}

TEST(FBProvider, EqualVersionIsNoChangeAndAssignCopiesTheVersion)
{
    TztFirebirdSyntaxProvider a;
    ChangeCounter changes(a);
    a.SetServerVersion(svFirebird2);   // the default: nothing changes
    EXPECT_EQ(changes.Count, 0);
    a.SetServerVersion(svFirebird1_5);
    a.SetServerVersion(svFirebird1_5);
    // Of the two equal calls only the first changes the version, so the count is 1 and not 2.
    EXPECT_EQ(changes.Count, 1);
    TztFirebirdSyntaxProvider b;
    // The target starts at the default svFirebird2, so 1.5 can only have come from the source.
    b.Assign(&a);
    EXPECT_EQ(b.ServerVersion(), svFirebird1_5);
}

TEST(FBProvider, FieldQueryWritesTheNameAsLiteralContents)
{
    FbEnv env;
    TRecordingMetadataProvider recorded;
    TztMetadataContainer container(nullptr, &env.Context);
    env.Context.SetMetadataProvider(&recorded);
    env.Context.SetMetadataContainer(&container);
    auto *table = new TztMetadataTable(&container, &env.Context);
    TastPtr<TastTokenIdentifier> name(new TastTokenIdentifier(&env.Context, true, "O'HARA"));
    table->SetObjectName(name.get());
    container.AddObject(table);

    // One system table missing: no field query, no error.
    for (const char *t : {"RDB$RELATION_FIELDS", "RDB$FIELDS", "RDB$RELATION_CONSTRAINTS",
                          "RDB$INDICES", "RDB$INDEX_SEGMENTS"})
        recorded.Answer(QStringLiteral("from %1 where").arg(QLatin1String(t)),
                        {QStringLiteral("dummy_value")});
    // RDB$TYPES has no answer yet, and that one gap among the six tables must be enough to hold
    // the field query back.
    env.Provider.LoadObjectFields(&env.Context, table);
    EXPECT_TRUE(recorded.Queries().isEmpty()) << recorded.Queries().join('\n').toStdString();
    EXPECT_EQ(table->GetFields()->GetCount(), 0);

    // All six there: the statement as written, the name's quote doubled; names trimmed, a
    // key column has an index position, a nullable column no NOT NULL flag.
    recorded.Answer(QStringLiteral("from RDB$TYPES where"), {QStringLiteral("dummy_value")});
    // Values stand in the order of the column names above them. The first row has 0 as field_pk
    // and the second a null: 0 is a valid index position, so the test for a key has to ask for
    // null and not for zero.
    recorded.Answer(QStringLiteral("Select r.RDB$FIELD_NAME"),
                    {"field_name", "field_type", "field_length", "field_precision",
                     "field_scale", "field_not_null_constraint", "field_default_value",
                     "field_pk", "field_description"},
                    {{"ID                 ", "LONG   ", 4, 0, 0, 1, QVariant(), 0, QVariant()},
                     {"NAME ", "VARYING", 20, QVariant(), 0, QVariant(), "'x'", QVariant(),
                      "the name"}});
    // The table needs no clearing before this second load, because the first one added no fields.
    env.Provider.LoadObjectFields(&env.Context, table);
    ASSERT_EQ(recorded.Queries().size(), 1);
    // The first check ties the sent text to FieldsQuery; the next one spells out the ending, so a
    // quoting mistake inside FieldsQuery itself would still show.
    EXPECT_EQ(recorded.Queries().first(),
              TztFirebirdSyntaxProvider::FieldsQuery(QStringLiteral("O'HARA")));
    EXPECT_TRUE(recorded.Queries().first().endsWith(
        "Where r.RDB$RELATION_NAME = 'O''HARA' Order By r.RDB$FIELD_POSITION"));
    ASSERT_EQ(table->GetFields()->GetCount(), 2);
    const TztMetadataField *id = table->GetFields()->GetField(0);
    const TztMetadataField *text = table->GetFields()->GetField(1);
    EXPECT_EQ(id->NameStr(), "ID");
    EXPECT_EQ(id->FieldTypeName, "LONG");
    EXPECT_TRUE(id->PrimaryKey);
    EXPECT_FALSE(id->Nullable);
    EXPECT_EQ(text->NameStr(), "NAME");
    EXPECT_EQ(text->Size, 20);
    EXPECT_FALSE(text->PrimaryKey);
    EXPECT_TRUE(text->Nullable);
    EXPECT_EQ(text->LongDescription, "the name");
    // The context belongs to the environment, which is declared first and destroyed last.
    // Detaching both objects here keeps it from holding pointers to a container and a provider
    // that are already gone.
    container.Clear();
    env.Context.SetMetadataContainer(nullptr);
    env.Context.SetMetadataProvider(nullptr);
}

TEST(FBProvider, DialectPartsWrittenInTheKeywordCaseOfTheBuilder)
{
    FbEnv env;
    const QString sql = QString::fromLatin1(kAllParts);
    // Names and literals keep their spelling while keywords are capitalised, also inside the plan.
    // The blank in "r (n)" is dropped, but the one after "Index" stays.
    EXPECT_EQ(StableText(env, sql, nullptr),
              "With Recursive r(n) As (Select 1 From rdb$database union All Select n + 1 From r "
              "Where n < 3) "
              "Select Transaction tr First 10 Skip 20 Distinct a, b From t "
              "Where a Starting With 'x' And Not b Containing 'y' Group By a, b Having count(*) > 1 "
              "Plan Join (t Natural, u Index (ix_a, ix_b)) "
              "Order By a Desc Nulls First For Update Of a, b");
    // Only keywords turn upper case: NATURAL inside the plan does, the names a and t do not.
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(StableText(env, QStringLiteral("select first 1 a from t plan (t natural) "
                                             "for update"),
                         &upper),
              "SELECT FIRST 1 a FROM t PLAN (t NATURAL) FOR UPDATE");
    // Without the Firebird parts the block is the plain one.
    EXPECT_EQ(StableText(env, QStringLiteral("select a from t order by a"), nullptr),
              "Select a From t Order By a");
}

TEST(FBProvider, PlanAndForUpdateFollowTheLayout)
{
    FbEnv env;
    TSQLBuilderPiped piped;
    TastPtr<TSQLSelectStatement> tree(env.Parse(
        QStringLiteral("select a from t where a = 1 plan (t natural) order by a for update")));
    // The searches below are case-sensitive and rely on the piped builder's default keyword case,
    // "Plan" and not "PLAN".
    const QString text = env.Write(tree.get(), &piped);
    // Each main part on a line of its own, the plan between WHERE and ORDER BY.
    EXPECT_TRUE(text.contains(QStringLiteral("\nPlan"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nFor Update"))) << text.toStdString();
    EXPECT_LT(text.indexOf(QStringLiteral("Where")), text.indexOf(QStringLiteral("Plan")));
    EXPECT_LT(text.indexOf(QStringLiteral("Plan")), text.indexOf(QStringLiteral("Order")));
}

TEST(FBProvider, CloneAndProviderSwitchKeepTheDialectsParts)
{
    const QString sql = QString::fromLatin1(kAllParts);
    FbEnv env;
    const QString written = StableText(env, sql, nullptr);
    TastPtr<TSQLSelectStatement> tree(env.Parse(sql));
    TastPtr<TastNode> copy(static_cast<TastNode *>(tree->Clone(&env.Context)));
    // The clone is compared with the text written from a separate parse of the same query, so a
    // part lost in cloning shows as a difference.
    EXPECT_EQ(env.Write(copy.get()), written);

    // Another Firebird provider (the version differs): the extenders are replaced and keep
    // what the old ones held.
    TztFirebirdSyntaxProvider other;
    other.SetServerVersion(svFirebird2_5);
    // Both trees are alive in this context during the switch, so the original and the clone must
    // each carry their parts over.
    env.Context.SetSyntaxProvider(&other);
    EXPECT_EQ(env.Write(tree.get()), written);
    EXPECT_EQ(env.Write(copy.get()), written);
    // The second provider is declared after the trees and would be destroyed before them, so they
    // are released by hand while it still exists.
    tree.reset();
    copy.reset();
    // The environment outlives the local provider, so its own provider is put back before the
    // local one goes out of scope.
    env.Context.SetSyntaxProvider(&env.Provider);
}
