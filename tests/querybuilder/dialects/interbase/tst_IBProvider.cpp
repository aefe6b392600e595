// The InterBase provider without a server: its answers, the field-list query (the object's
// name as a string literal, the flags read from the system tables' values, a missing system
// table), the server probe, and the catalog queries the provider sends as a corpus the
// dialect reads and writes back.

#include "IBTestSupport.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "tests/support/qb/QbRecordingProvider.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// An InterBase context over a recording provider.
struct Recorded
{
    // Members are built in declaration order, so Env must stay declared above Container, whose
    // constructor takes the address of Env.Context.
    Recorded() : Container(nullptr, &Env.Context)
    {
        Env.Context.SetMetadataProvider(&Provider);
        Env.Context.SetMetadataContainer(&Container);
    }
    // This body runs before any member is destroyed. The container is emptied while its context is
    // still whole, then both pointers are taken out so that the context, which outlives Container
    // and Provider, is not left pointing at destroyed objects.
    ~Recorded()
    {
        Container.Clear();
        Env.Context.SetMetadataContainer(nullptr);
        Env.Context.SetMetadataProvider(nullptr);
    }
    // Puts one table into the container by hand instead of loading the whole catalog, then has the
    // provider read its fields. The result is not deleted here; use it only while this Recorded
    // lives.
    TztMetadataTable *Load(const QString &name)
    {
        auto *table = new TztMetadataTable(&Container, &Env.Context);
        // The name becomes an identifier token directly, without parsing, so a test can pass one
        // such as O'HARA as it is.
        TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&Env.Context, true, name));
        table->SetObjectName(n.get());
        Container.AddObject(table);
        Env.Provider.LoadObjectFields(&Env.Context, table);
        return table;
    }
    IBEnv Env;
    TRecordingMetadataProvider Provider;
    TztMetadataContainer Container;
};

// The probed table's name comes last, so this prefix fits the probe of whichever system table is
// asked for.
const QString kProbe = QStringLiteral("select 1 as dummy_value from ");
const QString kFieldQuery = QStringLiteral("From RDB$RELATION_FIELDS r");

} // namespace

TEST(IBProvider, AnswersAreTheDialects)
{
    IBEnv env;
    TztIBSyntaxProvider &p = env.Provider;
    EXPECT_EQ(p.GetDisplayName(), QStringLiteral("Interbase"));
    TSQLQualifiedNamesList names(&env.Context);
    p.GetAggregateNames(names);
    QStringList aggregates;
    for (int i = 0; i < names.Count(); ++i)
        aggregates << GetNodeSQL(names.GetItem(i), env.Context.SQLBuilderExpandedQuoteNone());
    EXPECT_EQ(aggregates, QStringList({"Avg", "Count", "Max", "Min", "Sum"}));
    // The list still holds the five names from the call above, so a count of 0 shows that this
    // call empties it.
    p.GetOtherAggregateNames(names);
    EXPECT_EQ(names.Count(), 0);
    QStringList operators;
    p.GetComparisonOperators(operators);
    EXPECT_EQ(operators, QStringList({"=", "<", ">", "<=", ">=", "!<", "!>", "<>", "!="}));
    EXPECT_FALSE(p.RequiresInnerKeyword());
    EXPECT_FALSE(p.SupportsCrossJoin());
    EXPECT_FALSE(p.SupportsUnionBrackets());
    EXPECT_FALSE(p.SupportsDerivedTables());
    EXPECT_FALSE(p.SupportsSubQueryUnions());
    EXPECT_FALSE(p.SupportsSchemas());
    EXPECT_FALSE(p.SupportsMultipleDatabases());
    // With an empty first argument the table name stands unqualified; 0<>0 is never true, so the
    // query yields columns but no rows.
    EXPECT_EQ(p.GetColumnsProbeSQL(QString(), QStringLiteral("T")),
              QStringLiteral("select * from T a where 0<>0"));
    // "(size)" follows exactly the character types.
    const std::pair<const char *, bool> types[] = {
        {"CHAR", false},          {"character", false}, {"NChar", false},
        {"national char", false}, {"National Character", false}, {"varchar", false},
        {"char varying", false},  {"CHARACTER VARYING", false},  {"integer", true},
        {"blob", true},           {"varchar2", true},
    };
    // Mixed-case entries show that case is ignored, and varchar2 that the whole name must match,
    // not just its beginning.
    for (const auto &[type, without] : types)
        EXPECT_EQ(p.IsTypeWithoutLength(QString::fromLatin1(type)), without) << type;
}

TEST(IBProvider, FieldQueryNamesTheObjectAsALiteralAndReadsTheFlags)
{
    // Each row below gives its nine values in this order, so a column added or moved here has to
    // change in both rows too.
    const QStringList columns{"FIELD_NAME",    "FIELD_TYPE",          "FIELD_LENGTH",
                              "FIELD_PRECISION", "FIELD_SCALE",       "FIELD_NOT_NULL_CONSTRAINT",
                              "FIELD_DEFAULT_VALUE", "FIELD_PK",      "FIELD_DESCRIPTION"};
    // Names and type names come padded with blanks; the key position counts from 0.
    const std::vector<std::vector<QVariant>> rows{
        {"ID                 ", "LONG     ", 4, 0, 0, 1, QVariant(), 0, " the key "},
        {"NAME               ", "VARYING  ", 40, QVariant(), 0, QVariant(), QVariant(),
         QVariant(), QVariant()},
    };
    Recorded r;
    r.Provider.Answer(kProbe, {"dummy_value"}, {{1}}).Answer(kFieldQuery, columns, rows);
    TztMetadataTable *t = r.Load(QStringLiteral("O'HARA"));
    QString sql;
    // Picks the field query out from among the probes; if none was sent, sql stays empty and the
    // comparison below fails.
    for (const QString &q : r.Provider.Queries())
        if (q.contains(kFieldQuery))
            sql = q;
    EXPECT_EQ(sql, TztIBSyntaxProvider::FieldsQuery(QStringLiteral("O'HARA")));
    // The apostrophe is doubled inside the literal: O'HARA becomes 'O''HARA'. The ending also pins
    // the sort by field position.
    EXPECT_TRUE(sql.endsWith(QLatin1String(
        "Where r.RDB$RELATION_NAME = 'O''HARA' Order By r.RDB$FIELD_POSITION")))
        << sql.toStdString();
    ASSERT_EQ(t->GetFields()->GetCount(), 2);
    const TztMetadataField *id = t->GetFields()->GetField(0);
    const TztMetadataField *name = t->GetFields()->GetField(1);
    EXPECT_EQ(id->NameStr(), QStringLiteral("ID"));
    // The key column holds 0 for ID and null for NAME. It is the presence of a value that marks a
    // key, so testing for non-zero would lose the first key column.
    EXPECT_TRUE(id->PrimaryKey);
    EXPECT_FALSE(id->Nullable);
    EXPECT_EQ(id->FieldTypeName, QStringLiteral("LONG"));
    EXPECT_EQ(id->LongDescription, QStringLiteral("the key"));
    EXPECT_EQ(name->NameStr(), QStringLiteral("NAME"));
    EXPECT_FALSE(name->PrimaryKey);
    // A null not-null flag means the column accepts nulls; ID, with 1 there, does not.
    EXPECT_TRUE(name->Nullable);
    EXPECT_EQ(name->Size, 40);

    // The query is InterBase SQL the dialect reads and writes back.
    EXPECT_EQ(StableText(r.Env, sql, nullptr), sql);

    // A missing system table leaves the field list alone and raises nothing.
    Recorded missing;
    // The probe of RDB$TYPES matches both patterns, and the test depends on the failure winning;
    // probes of other tables still get an answer.
    missing.Provider.Fail(kProbe + QStringLiteral("RDB$TYPES"))
        .Answer(kProbe, {"dummy_value"}, {{1}});
    TztMetadataTable *none = missing.Load(QStringLiteral("T"));
    EXPECT_EQ(none->GetFields()->GetCount(), 0);
    // The failed probe has to stop the load before the field query is sent, not merely leave its
    // result unused.
    for (const QString &q : missing.Provider.Queries())
        EXPECT_FALSE(q.contains(kFieldQuery)) << q.toStdString();
}

// Covers the three outcomes: 2 when the query succeeds, 0 when it fails, 3 when the provider may
// not run SQL at all.
TEST(IBProvider, TheServerProbeAsksForTheRelationsTable)
{
    struct Row
    {
        const char *Case;
        bool CanRun;
        bool Fails;
        int Answer;
    };
    for (const Row &row : {Row{"answers", true, false, 2}, Row{"fails", true, true, 0},
                           Row{"no SQL", false, false, 3}}) {
        IBEnv env;
        TRecordingMetadataProvider provider;
        provider.ExecSQLAllowed = row.CanRun;
        if (row.Fails)
            provider.Fail(QStringLiteral("rdb$relations"));
        else
            provider.Answer(QStringLiteral("rdb$relations"), {"RDB$RELATION_NAME"}, {{"T"}});
        EXPECT_EQ(env.Provider.IsSupportConnectedServer(&provider), row.Answer) << row.Case;
        if (row.CanRun) {
            // One query must settle the answer. The assertion also protects front() from an empty
            // list.
            ASSERT_EQ(provider.Sent.size(), 1) << row.Case;
            EXPECT_EQ(provider.Sent.front(), QStringLiteral("select * from rdb$relations"));
        }
    }
}
