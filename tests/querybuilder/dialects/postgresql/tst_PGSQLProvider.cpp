// The PostgreSQL provider: its answers, its comparison operators (default, edited, copied into
// each new parser), Assign, the field query (live on the tests' server for the fixture tables,
// the odd table and a table named O'Brien; recorded for the silent fallback when a catalog
// cannot be read), and the clause nodes kept by a clone and by a switch of provider.

#include "PGSQLTestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/postgresql/PGSQLPars.h"
#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbRecordingProvider.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace Qb;
using namespace qbtest;

TEST(PGSQLProvider, AnswersOfTheDialect)
{
    TztPGSQLSyntaxProvider provider;
    EXPECT_EQ(provider.GetDisplayName(), "PostgreSQL");
    EXPECT_EQ(provider.GetIdentCaseSens(), icsSensitiveLowerCase);
    EXPECT_TRUE(provider.AllowsLogicalSelectItems());
    EXPECT_TRUE(provider.SupportsNullsOrdering());
    EXPECT_TRUE(provider.RequiresAsForColumnAlias());
    EXPECT_FALSE(provider.DenyIntoClause());
    // The condition 0<>0 holds for no row, so the server describes the columns without sending
    // data. An empty column list becomes *.
    EXPECT_EQ(provider.GetColumnsProbeSQL(QString(), QStringLiteral("s.t")),
              "select * from s.t a where 0<>0 limit 1");
    EXPECT_EQ(provider.GetColumnsProbeSQL(QStringLiteral("a, b"), QStringLiteral("t")),
              "select a, b from t a where 0<>0 limit 1");

    TztBaseSQLContext context;
    TSQLQualifiedNamesList names(&context);
    provider.GetAggregateNames(names);
    EXPECT_EQ(names.Count(), 12);
    // One list gives 12, then 1, then 0, which shows that the later calls replace its contents
    // instead of adding to them.
    provider.GetStarAggregateNames(names);
    EXPECT_EQ(names.Count(), 1);
    provider.GetOtherAggregateNames(names);
    EXPECT_EQ(names.Count(), 0);

    // The second member is the expected answer. Letter case does not matter, and "bit varying"
    // gives false while "bit(3)", which already carries its length, gives true.
    const std::pair<const char *, bool> types[] = {
        {"VARCHAR", false}, {"varchar", false},  {"character varying", false},
        {"Char", false},    {"bit varying", false}, {"varbit", false},
        {"text", true},     {"integer", true},   {"numeric", true}, {"bit(3)", true}};
    for (const auto &[type, without] : types)
        EXPECT_EQ(provider.IsTypeWithoutLength(QString::fromLatin1(type)), without) << type;
    // An object that is neither a link, a data source nor a union sub-query has no dialog.
    TztObject other;
    EXPECT_EQ(provider.GetPropertiesFormClass(&other), nullptr);
}

TEST(PGSQLProvider, ComparisonOperatorsAreCopiedIntoEveryNewParser)
{
    TztPGSQLSyntaxProvider provider;
    const QStringList defaults = {"=",  ">",  "<",   ">=",  "<=",   "<>", "!=", "~~",
                                  "~~*", "!~~", "!~~*", "~", "~*", "!~", "!~*"};
    EXPECT_EQ(provider.ComparisonOperators(), defaults);
    QStringList listed;
    provider.GetComparisonOperators(listed);
    EXPECT_EQ(listed.join(QLatin1Char('\n')), defaults.join(QLatin1Char('\n')));

    TztBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    // Makes a new parser on each call, because the list is handed over at creation, and returns
    // that list by value, so it outlives the parser. The scanner is declared first so that it is
    // destroyed after the parser that was given its address.
    auto parserList = [&] {
        std::unique_ptr<TztBaseScanner> scanner(provider.CreateScanner());
        scanner->Scan(QString());
        std::unique_ptr<TztBaseParser> parser(provider.CreateParser(scanner.get(), &context));
        return static_cast<PGSQLParser *>(parser.get())->ComparisonOperators();
    };
    EXPECT_EQ(parserList(), defaults);
    // The provider keeps its own copy: editing the caller's list afterwards changes nothing.
    QStringList edited = {QStringLiteral("="), QStringLiteral("@@")};
    provider.SetComparisonOperators(edited);
    edited << QStringLiteral("<");
    EXPECT_EQ(parserList(), (QStringList{"=", "@@"}));
    provider.SetComparisonOperators({});
    EXPECT_TRUE(parserList().isEmpty());
    // The context was given the address of a local provider, so it is detached before either is
    // destroyed.
    context.SetSyntaxProvider(nullptr);
}

TEST(PGSQLProvider, AssignCopiesTheOperatorsOnlyFromAPostgreSQLProvider)
{
    TztPGSQLSyntaxProvider target;
    TztSQL92SyntaxProvider sql92;
    // Both values differ from the PostgreSQL defaults, false and icsSensitiveLowerCase, so the
    // checks can tell a copied setting from an untouched one.
    sql92.SetDenyIntoClause(true);
    sql92.SetIdentCaseSens(icsSensitiveUpperCase);
    target.Assign(&sql92);
    EXPECT_TRUE(target.DenyIntoClause());
    EXPECT_EQ(target.GetIdentCaseSens(), icsSensitiveUpperCase);
    // From a SQL-92 source the operator list is left alone and keeps its 15 default entries.
    EXPECT_EQ(target.ComparisonOperators().size(), 15);

    TztPGSQLSyntaxProvider source;
    source.SetComparisonOperators({QStringLiteral("~")});
    // A source of the same dialect passes on its operators too, and its general settings undo the
    // two taken from the SQL-92 provider.
    target.Assign(&source);
    EXPECT_EQ(target.ComparisonOperators(), QStringList{QStringLiteral("~")});
    EXPECT_FALSE(target.DenyIntoClause());
    EXPECT_EQ(target.GetIdentCaseSens(), icsSensitiveLowerCase);
}

// Names stand between single quotes in the query, so a quote inside them has to be doubled:
// O'Brien becomes O''Brien, or the literal would end after the O. The object name is the first
// argument, the schema the second.
TEST(PGSQLProvider, FieldQueryWritesNamesAsLiteralContents)
{
    const QString sql = TztPGSQLSyntaxProvider::FieldsQuery(QStringLiteral("O'Brien"),
                                                            QStringLiteral("it's"));
    EXPECT_TRUE(sql.contains(QStringLiteral("WHERE cl.relname='O''Brien' AND na.nspname='it''s'"
                                            " AND attnum > 0 AND attisdropped IS FALSE ORDER BY "
                                            "attnum")))
        << sql.toStdString();
}

namespace {

struct Loaded
{
    QString Fields;     ///< name:type(size)[*][!] joined by ","
    QStringList Sent;   ///< the recorded queries
};

/// The fields of \a name in \a schema as the provider loads them through \a metadata.
QString LoadFields(PgEnv &env, TztBaseMetadataProvider *metadata, const QString &schema,
                   const QString &name, bool descriptions = false)
{
    // Sets up a container with one table that has a name and a schema, then lets the provider load
    // its fields. The context is given the metadata provider and the container before that load.
    TztMetadataContainer container(nullptr, &env.Context);
    env.Context.SetMetadataProvider(metadata);
    env.Context.SetMetadataContainer(&container);
    auto *table = new TztMetadataTable(&container, &env.Context);
    TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&env.Context, true, name));
    TastPtr<TastTokenIdentifier> s(new TastTokenIdentifier(&env.Context, true, schema));
    table->SetObjectName(n.get());
    table->SetSchemaName(s.get());
    container.AddObject(table);
    env.Provider.LoadObjectFields(&env.Context, table);
    QStringList fields;
    for (int i = 0; i < table->GetFields()->GetCount(); ++i) {
        // A size above zero is put in brackets, * marks a primary key column and ! one that
        // refuses null, as in "name:character varying(20)! 'the name'".
        const TztMetadataField *f = table->GetFields()->GetField(i);
        QString text = f->NameStr() + QLatin1Char(':') + f->FieldTypeName;
        if (f->Size > 0)
            text += QStringLiteral("(%1)").arg(f->Size);
        text += QString(f->PrimaryKey ? QStringLiteral("*") : QString())
                + (f->Nullable ? QString() : QStringLiteral("!"));
        if (descriptions && !f->ShortDescription.isEmpty())
            text += QStringLiteral(" '") + f->ShortDescription + QLatin1Char('\'');
        fields << text;
    }
    // The fields are plain text by now. The context's pointers are cleared because the container
    // ends with this function while the caller goes on using env.
    container.Clear();
    env.Context.SetMetadataContainer(nullptr);
    env.Context.SetMetadataProvider(nullptr);
    return fields.join(QLatin1Char(','));
}

} // namespace

TEST(PGSQLProvider, FieldsLoadSilentlyNothingWhenACatalogCannotBeRead)
{
    PgEnv env;
    TRecordingMetadataProvider recorded;
    // Five catalogs get an answer and pg_description gets none. One unreadable catalog is enough
    // to give up the whole load, leaving an empty result.
    for (const char *catalog : {"pg_attribute", "pg_type", "pg_namespace", "pg_class",
                                "pg_attrdef"})
        recorded.Answer(QStringLiteral("from %1 where").arg(QLatin1String(catalog)),
                        {QStringLiteral("dummy_value")});
    // pg_description cannot be read: no field query, no error.
    EXPECT_EQ(LoadFields(env, &recorded, QStringLiteral("public"), QStringLiteral("t")), "");
    EXPECT_TRUE(recorded.Queries().isEmpty()) << recorded.Queries().join('\n').toStdString();

    // With every catalog readable, the query's rows become the fields; attnotnull true means
    // NOT NULL.
    recorded.Answer(QStringLiteral("from pg_description where"), {QStringLiteral("dummy_value")});
    const QStringList columns = {"attname", "typname", "size", "defval", "attnotnull", "ispk",
                                 "description"};
    // Values follow the order of the names in columns. The first row's size 0 and two true flags
    // give "id:integer*!"; the second row's size 20 and two false flags give "(20)" and no marks.
    recorded.Answer(QStringLiteral("SELECT cl.relname"), columns,
                    {{"id", "integer", 0, QVariant(), true, true, QVariant()},
                     {"name", "character varying", 20, "'x'", false, false, "the name"}});
    EXPECT_EQ(LoadFields(env, &recorded, QStringLiteral("public"), QStringLiteral("t"), true),
              "id:integer*!,name:character varying(20) 'the name'");
    // All fields come from one query. The size is asserted because first() needs a list that is
    // not empty.
    ASSERT_EQ(recorded.Queries().size(), 1);
    EXPECT_TRUE(recorded.Queries().first().contains(
        QStringLiteral("cl.relname='t' AND na.nspname='public'")));
}

TEST(PGSQLProvider, FieldsLoadLiveWithTypesKeysAndDescriptions)
{
    const MetaBackend *backend = nullptr;
    for (const MetaBackend &b : MetaBackends())
        if (b.Kind == TBackend::PostgreSQL)
            backend = &b;
    ASSERT_NE(backend, nullptr);
    if (!backend->SkipReason.isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << backend->SkipReason.toStdString();
        GTEST_SKIP() << backend->SkipReason.toStdString();
    }
    std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
    ASSERT_TRUE(db->Connect());
    // The schema is dropped first, since an interrupted run may have left it behind and creating
    // it again would fail. The table combines a quote in its name, a key, a default, a comment and
    // a column dropped after creation.
    for (const char *sql :
         {"drop schema if exists pgqbp cascade", "create schema pgqbp",
          "create table pgqbp.\"O'Brien\" (id integer primary key, name varchar(20) not null "
          "default 'x', code char(3), flags bit varying(5), price numeric(8, 2), note text)",
          "comment on column pgqbp.\"O'Brien\".name is 'the name'",
          "alter table pgqbp.\"O'Brien\" drop column price"})
        db->ExecuteQuery(QString::fromLatin1(sql), qfNoResultSet);
    PgEnv env;
    TztCoreDatabaseMetadataProvider metadata(nullptr, db.get());
    // A dropped column is left out; the length of the character and bit types is shown.
    EXPECT_EQ(LoadFields(env, &metadata, QStringLiteral("pgqbp"), QStringLiteral("O'Brien"), true),
              "id:integer*!,name:character varying(20)! 'the name',code:character(3),"
              "flags:bit varying(1),note:text");
    EXPECT_EQ(LoadFields(env, &metadata, QStringLiteral("public"), QStringLiteral("child")),
              "id:integer*!,pa:integer,pb:integer,score:integer,note:character varying(20)");
    // Here id refuses null but is not a key, hence ! without *. The odd column name comes back as
    // a quoted identifier with its inner quotes doubled.
    EXPECT_EQ(LoadFields(env, &metadata, QStringLiteral("public"), OddTableName()),
              "id:integer!,\"" + QString(OddColumnName()).replace(u'"', QStringLiteral("\"\""))
                  + "\":character varying(20)");
    // A failed EXPECT does not end the test, so the schema is removed even when a comparison above
    // goes wrong.
    db->ExecuteQuery(QStringLiteral("drop schema pgqbp cascade"), qfNoResultSet);
    db->Disconnect();
}

TEST(PGSQLProvider, CloneAndProviderSwitchKeepLimitOffsetAndInto)
{
    PgEnv env;
    const QString sql =
        QStringLiteral("select a[1:2], $1, x operator(pg_catalog.||) y into temp table s.x "
                       "from t order by 1 limit 10 offset 5");
    const QString written = StableText(env, sql, nullptr);
    EXPECT_EQ(written, "Select a[1:2], $1, x Operator(pg_catalog.||) y Into Temporary Table s.x "
                       "From t Order By 1 Limit 10 Offset 5");
    TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(sql));
    // Clone has to copy the dialect's own parts too: the slice, the parameter, the qualified
    // operator, and the INTO, LIMIT and OFFSET clauses.
    TastPtr<TastNode> copy(static_cast<TastNode *>(tree->Clone(&env.Context)));
    EXPECT_EQ(env.Write(copy.get()), written);
    TztPGSQLSyntaxProvider other;
    // Another provider takes over while both trees exist. Their text must not change, as these
    // clauses are kept in the trees.
    env.Context.SetSyntaxProvider(&other);
    EXPECT_EQ(env.Write(tree.get()), written);
    EXPECT_EQ(env.Write(copy.get()), written);
    // The trees are released while the context still has a live provider, and the context returns
    // to env.Provider before the local one is destroyed.
    tree.reset();
    copy.reset();
    env.Context.SetSyntaxProvider(&env.Provider);
}

TEST(PGSQLProvider, LimitOffsetAndIntoFollowTheLayout)
{
    PgEnv env;
    TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(QStringLiteral(
        "select a into temporary s.x from t order by a limit 10 offset 5")));
    TSQLBuilderPiped piped;
    // With this on, Into, Limit and Offset each start a line just as From and Order By do, and the
    // lines are parted by CR LF.
    piped.MainQueryFormat()->SetMainPartsFromNewLine(true);
    EXPECT_EQ(env.Write(tree.get(), &piped).toStdString(),
              "Select a\r\nInto Temporary Table s.x\r\nFrom t\r\nOrder By a\r\nLimit 10\r\n"
              "Offset 5");
    piped.MainQueryFormat()->SetMainPartsFromNewLine(false);
    EXPECT_EQ(env.Write(tree.get(), &piped).toStdString(),
              "Select a Into Temporary Table s.x From t Order By a Limit 10 Offset 5");
    // Upper case applies to the keywords, while a, s.x and t stay as they are. The input has
    // TEMPORARY without TABLE, and the writer adds the second word.
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(env.Write(tree.get(), &upper).toStdString(),
              "SELECT a INTO TEMPORARY TABLE s.x FROM t ORDER BY a LIMIT 10 OFFSET 5");
    // Only an offset: no LIMIT is written.
    TastPtr<TSQLSelectStatement> offset(
        env.Context.ParseSelectStatement(QStringLiteral("select a from t offset 3")));
    EXPECT_EQ(env.Write(offset.get(), &piped).toStdString(), "Select a From t Offset 3");
}
