// The DB2 provider: its answers (probe text, aggregates, set operators, type lengths, table
// functions), and the catalog reads against a recording metadata provider (no DB2 server
// runs here): the SYSCOLUMNS field query and its bindings, the fallback to the base when the
// catalog helpers fail.

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "tests/support/qb/QbRecordingProvider.h"
#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// Start of the query that decides whether the catalog can be read, cut off before the table name.
// Tests hand it to the recording provider with Answer or Fail; when it fails, the field query is
// never sent.
const QString kProbe = QStringLiteral("select 1 as dummy_value from ");

/// A DB2 context over a recording provider.
struct Recorded
{
    // Container takes the address of Env.Context, so Env must stay declared before it: members are
    // constructed in declaration order, whatever this list says.
    Recorded() : Container(nullptr, &Env.Context)
    {
        Env.Context.SetMetadataProvider(&Provider);
        Env.Context.SetMetadataContainer(&Container);
    }
    ~Recorded()
    {
        // Provider and Container are destroyed before Env, because members go in reverse order of
        // declaration. Emptying the container and clearing both pointers keeps the context from
        // pointing at destroyed members while Env is torn down.
        Container.Clear();
        Env.Context.SetMetadataContainer(nullptr);
        Env.Context.SetMetadataProvider(nullptr);
    }
    // Puts a table that has only a schema and a name into the container and runs the dialect's
    // field loading on it, so the fields a test then finds come from the recorded answers.
    TztMetadataTable *Load(const QString &schema, const QString &name)
    {
        auto *table = new TztMetadataTable(&Container, &Env.Context);
        TastPtr<TastTokenIdentifier> s(new TastTokenIdentifier(&Env.Context, true, schema));
        table->SetSchemaName(s.get());
        TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&Env.Context, true, name));
        table->SetObjectName(n.get());
        Container.AddObject(table);
        // Both names must be set by now, because the field query is built from them: SHOP becomes
        // its TBCREATOR value and O'Brien its TBNAME value.
        Env.Provider.LoadObjectFields(&Env.Context, table);
        return table;
    }
    TQbEnv<TztDB2SyntaxProvider> Env;
    TRecordingMetadataProvider Provider;
    TztMetadataContainer Container;
};

// Writes the names as SQL in list order, so a comparison with the joined text pins their order as
// well as their spelling.
QStringList Names(const TSQLQualifiedNamesList &list)
{
    QStringList names;
    TSQLBuilderFast fast;
    for (int i = 0; i < list.Count(); ++i)
        names << GetNodeSQL(list.GetItem(i), &fast);
    return names;
}

} // namespace

TEST(DB2Provider, AnswersOfTheDialect)
{
    TztDB2SyntaxProvider provider;
    EXPECT_EQ(provider.GetDisplayName(), "IBM DB2");
    EXPECT_EQ(provider.GetIdentCaseSens(), icsSensitiveUpperCase);
    EXPECT_TRUE(provider.SupportsNullsOrdering());
    // An empty column list turns into a star. The condition 0<>0 never holds, so the statement
    // describes its columns without returning a row.
    EXPECT_EQ(provider.GetColumnsProbeSQL(QString(), QStringLiteral("S.T")),
              "select * from S.T a where 0<>0 fetch first row only");
    EXPECT_EQ(provider.GetColumnsProbeSQL(QStringLiteral("a, b"), QStringLiteral("T")),
              "select a, b from T a where 0<>0 fetch first row only");
    EXPECT_EQ(provider.FormatFromFunctionText(QStringLiteral("F(1, 'x')")), "TABLE(F(1, 'x'))");

    QStringList unions;
    provider.GetUnionOperators(unions);
    EXPECT_EQ(unions.join(u'|'),
              "Union|Union All|Except|Except All|Intersect|Intersect All");

    TztBaseSQLContext context;
    TSQLQualifiedNamesList names(&context);
    provider.GetStarAggregateNames(names);
    EXPECT_EQ(Names(names).join(u'|'), "Count|Count_Big");
    // The list still holds Count and Count_Big from the call before, so a count of zero also shows
    // that the provider empties the list it is given.
    provider.GetOtherAggregateNames(names);
    EXPECT_EQ(names.Count(), 0);
    provider.GetAggregateNames(names);
    EXPECT_EQ(Names(names).join(u'|'),
              "Avg|Count|Count_Big|Grouping|Max|Min|StdDev|Sum|Var|Variance");

    // True marks a type written without a length. Character and graphic types give false in any
    // letter case; decimal, date, clob and a qualified name such as S.T give true.
    const std::pair<const char *, bool> types[] = {
        {"char", false},     {"CHARACTER", false}, {"VarChar", false}, {"graphic", false},
        {"vargraphic", false}, {"decimal", true},  {"date", true},     {"clob", true},
        {"S.T", true}};
    for (const auto &[type, without] : types)
        EXPECT_EQ(provider.IsTypeWithoutLength(QString::fromLatin1(type)), without) << type;
}

TEST(DB2Provider, FieldQueryQuotesNamesAsLiterals)
{
    // The object name comes first and the schema second, the reverse of how Load takes them. The
    // two different names make a swap visible in the conditions below.
    const QString sql =
        TztDB2SyntaxProvider::FieldsQuery(QStringLiteral("O'Brien"), QStringLiteral("it's"));
    // The condition has to occur twice in the one statement, each time with the apostrophes
    // doubled; a single quoted copy would not be enough.
    EXPECT_EQ(sql.count(QStringLiteral("TBCREATOR = 'it''s' AND TBNAME = 'O''Brien' AND "
                                       "HIDDEN <> 'S'")),
              2)
        << sql.toStdString();
    // COLTYPE is put together as a quoted, qualified name: schema S and type MONEY give
    // "S"."MONEY", with the quotes as part of the value.
    EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT COLNO, NAME, '\"' || TRIM(TYPESCHEMA) || "
                                              "'\".\"' || TRIM(TYPENAME) || '\"' AS COLTYPE")))
        << sql.toStdString();
    EXPECT_TRUE(sql.endsWith(QStringLiteral("ORDER BY COLNO FOR FETCH ONLY")));
}

TEST(DB2Provider, FieldsFromTheCatalog)
{
    const QStringList columns{"COLNO",  "NAME",     "COLTYPE",  "LENGTH",    "SCALE",  "DEFAULT",
                              "NULLS",  "KEYSEQ",   "IDENTITY", "GENERATED", "REMARKS"};
    // The cells follow the order of the column names above. ID is a generated key, NAME a nullable
    // column with no key position, PRICE has a type that arrives quoted and qualified, and AMOUNT
    // has a type whose text already carries length and scale.
    const std::vector<std::vector<QVariant>> rows{
        {0, "ID", "INTEGER", 4, 0, QVariant(), "N", 1, "Y", "A", "the key"},
        {1, "NAME", "VARCHAR", 20, 0, "'x'", "Y", QVariant(), "N", " ", QVariant()},
        {2, "PRICE", "\"S\".\"MONEY\"", 8, 2, QVariant(), "Y", QVariant(), "N", "D", ""},
        {3, "AMOUNT", "DECIMAL(10,2)", 10, 2, QVariant(), "N", QVariant(), "N", " ", ""}};
    Recorded r;
    r.Provider.Answer(kProbe, {"dummy_value"}, {{1}})
        .Answer(QStringLiteral("SYSIBM.SYSCOLUMNS"), columns, rows);
    TztMetadataTable *t = r.Load(QStringLiteral("SHOP"), QStringLiteral("O'Brien"));
    const QStringList queries = r.Provider.Queries();
    // Only the field query is counted: the probe was answered too, but it does not show up in
    // Queries().
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(queries.first(),
              TztDB2SyntaxProvider::FieldsQuery(QStringLiteral("O'Brien"),
                                                QStringLiteral("SHOP")));
    ASSERT_EQ(t->GetFields()->GetCount(), 4);
    const TztMetadataField *id = t->GetFields()->GetField(0);
    const TztMetadataField *name = t->GetFields()->GetField(1);
    const TztMetadataField *price = t->GetFields()->GetField(2);
    const TztMetadataField *amount = t->GetFields()->GetField(3);
    // KEYSEQ 1 makes ID a key column, while the null KEYSEQ of NAME leaves it out. ID is read-only
    // with IDENTITY Y and GENERATED A; NAME, with N and a blank, is not.
    EXPECT_TRUE(id->PrimaryKey);
    EXPECT_FALSE(id->Nullable);
    EXPECT_TRUE(id->ReadOnly);
    EXPECT_EQ(id->LongDescription, "the key");
    EXPECT_FALSE(name->PrimaryKey);
    EXPECT_TRUE(name->Nullable);
    EXPECT_FALSE(name->ReadOnly);
    EXPECT_EQ(name->FieldTypeName, "VARCHAR");
    EXPECT_EQ(name->Size, 20);
    EXPECT_EQ(price->FieldTypeName, "\"S\".\"MONEY\"");
    EXPECT_FALSE(price->ReadOnly);   // GENERATED 'D' (by default) stays writable
    // The bracketed part is dropped from the type name, so DECIMAL(10,2) is stored as DECIMAL,
    // whereas the quoted name of PRICE is kept whole.
    EXPECT_EQ(amount->FieldTypeName, "DECIMAL");

    // No readable catalog: nothing is asked and nothing loaded.
    Recorded none;
    // The field rows are on offer here as well, so an empty table can only mean that the failed
    // probe stopped the loading before the query.
    none.Provider.Fail(kProbe).Answer(QStringLiteral("SYSIBM.SYSCOLUMNS"), columns, rows);
    TztMetadataTable *empty = none.Load(QStringLiteral("SHOP"), QStringLiteral("T"));
    EXPECT_TRUE(none.Provider.Queries().isEmpty());
    EXPECT_EQ(empty->GetFields()->GetCount(), 0);
}

TEST(DB2Provider, CatalogAnswersAndTheFallbackToTheBase)
{
    // Lists the schemas as one text joined by bars. An empty text stands for an empty list, which
    // is what the fallback gives below.
    auto schemas = [](Recorded &r) {
        TSQLIdentifiersCollection list(&r.Env.Context);
        r.Env.Provider.GetSchemasList(&r.Env.Context, nullptr, list);
        QStringList names;
        for (int i = 0; i < list.GetCount(); ++i)
            names << list.GetItem(i)->Text();
        return names.join(u'|');
    };
    Recorded answered;
    // Each answer is tied to a fragment of the query it serves, so the tests do not repeat the
    // full catalog statements.
    answered.Provider.Answer(kProbe, {"dummy_value"}, {{1}})
        .Answer(QStringLiteral("SYSCAT.SCHEMATA"), {"NAME"}, {{"HR"}, {"SHOP"}})
        .Answer(QStringLiteral("CURRENT_SERVER"), {"CATALOG_NAME"}, {{"SAMPLE"}})
        .Answer(QStringLiteral("USER_NAME"), {"USER_NAME"}, {{"ME"}});
    EXPECT_EQ(schemas(answered), "HR|SHOP");
    TastPtr<TSQLQualifiedName> db(answered.Env.Provider.GetDefaultDatabaseName(
        &answered.Env.Context));
    ASSERT_NE(db.get(), nullptr);
    EXPECT_EQ(GetNodeSQL(db.get(), &answered.Env.Fast), "SAMPLE");
    EXPECT_EQ(answered.Env.Provider.IsSupportConnectedServer(&answered.Provider), 2);

    // Every DB2 catalog query fails: the base answers (the metadata provider's own lists,
    // empty here).
    Recorded failing;
    failing.Provider.Fail(QStringLiteral("SYSCAT")).Fail(QStringLiteral("SYSIBM"));
    EXPECT_EQ(schemas(failing), "");
    // The catalog query must have been tried before the base took over; without this check, a
    // provider that never asked would also pass with an empty list.
    EXPECT_FALSE(failing.Provider.Queries().filter(QStringLiteral("SYSCAT.SCHEMATA")).isEmpty());
    TastPtr<TSQLQualifiedName> none(failing.Env.Provider.GetDefaultDatabaseName(
        &failing.Env.Context));
    EXPECT_EQ(none.get(), nullptr);
    // The base hands object loading to the metadata provider, which cannot do it here.
    try {
        // The fallback shows itself by throwing. If the call returns, the next line records a
        // failure, and the check of the message tells the expected refusal from any other error.
        failing.Env.Provider.LoadMetadataObjects(&failing.Env.Context, &failing.Container,
                                                 nullptr, nullptr);
        ADD_FAILURE() << "the base was not asked";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("not supported")))
            << e.what();
    }
    // The same question gave 2 when the catalog queries were answered, so the result depends on
    // what the server replies and not on the dialect alone.
    EXPECT_EQ(failing.Env.Provider.IsSupportConnectedServer(&failing.Provider), 0);
}
