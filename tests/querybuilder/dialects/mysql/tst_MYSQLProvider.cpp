// The MySQL syntax provider: its answers, the version number both ways and the features it
// gates, copying, and the catalog on the tests' MariaDB server (fields by "show columns", the
// server's version and backslash mode); the MySQL clauses survive cloning.

#include "MYSQLTestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

// Starts from a provider as constructed, so the first answers are also the defaults: server
// version 5.02 and double quotes that mark strings. The order of the lines matters, because the
// ANSI setting made halfway stays on for the checks below it.
TEST(MYSQLProvider, AnswersOfTheDialect)
{
    TztMYSQLSyntaxProvider provider;
    EXPECT_EQ(provider.GetDisplayName(), "MySQL");
    EXPECT_EQ(provider.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_EQ(provider.GetServerVersion(), "5.02");
    EXPECT_STREQ(provider.GetScannerClass()->Name, "MYSQLScanner");
    // The setting changes which scanner class is given; parser and quote characters are checked
    // after it to show that the backtick stays the identifier quote even then.
    provider.SetAnsiQuotes(true);
    EXPECT_STREQ(provider.GetScannerClass()->Name, "MYSQLANSIScanner");
    EXPECT_STREQ(provider.GetParserClass()->Name, "MYSQLParser");
    EXPECT_EQ(provider.GetOpeningQuote(), "`");
    EXPECT_EQ(provider.GetClosingQuote(), "`");
    // An empty field list becomes "*". The condition 0<>0 together with limit 0 makes the server
    // describe the columns without returning rows.
    EXPECT_EQ(provider.GetColumnsProbeSQL(QString(), QStringLiteral("t")),
              "select * from t a where 0<>0 limit 0");
    EXPECT_EQ(provider.GetColumnsProbeSQL(QStringLiteral("x, y"), QStringLiteral("t")),
              "select x, y from t a where 0<>0 limit 0");
    EXPECT_FALSE(provider.IsTypeWithoutLength(QStringLiteral("VARCHAR")));
    EXPECT_TRUE(provider.IsTypeWithoutLength(QStringLiteral("int")));
    QStringList operators;
    provider.GetComparisonOperators(operators);
    EXPECT_EQ(operators.join(QLatin1Char(' ')), "= <=> < <= > >= <> !=");
    TSQLQualifiedNamesList names(nullptr);
    provider.GetOtherAggregateNames(names);
    // This count is exact, so adding or removing an aggregate name means changing it, while the
    // bound on the function names below is a minimum and leaves room for more.
    EXPECT_EQ(names.Count(), 10);
    provider.GetBuiltinFunctionNames(names);
    EXPECT_GE(names.Count(), 157);
}

// A version is held as major * 10000 + minor * 100 + release, and a minor or release of one digit
// counts as tens. So "4.1" is 4 * 10000 + 10 * 100 = 41000 but "4.01" is 40100, and "5.0.9" is
// 50090, above the 50051 of "5.0.51a". Text after the digits, such as "-MariaDB", is dropped.
TEST(MYSQLProvider, VersionNumbersAndTheFeaturesTheyAllow)
{
    struct Case
    {
        const char *Text;
        int Number;
        // The text made from the number again. It differs from Text where a suffix was cut off,
        // and a release of zero is left out.
        const char *Back;
        // The rows put the limits between neighbouring versions: unions are missing in 3.23.58 and
        // there in 4.0.18, derived tables come between 4.01 and 4.1, and the third feature between
        // 4.0.18 and 4.01.
        bool Unions, Derived, SubQueryDerived;
    };
    const Case cases[] = {
        {"4.0.18", 40018, "4.0.18", true, false, false},
        {"4.01", 40100, "4.01", true, false, true},
        {"4.1", 41000, "4.1", true, true, true},
        {"3.23.58", 32358, "3.23.58", false, false, false},
        {"5.0.9", 50090, "5.0.9", true, true, true},
        {"5.0.51a-community", 50051, "5.0.51", true, true, true},
        {"10.11.19-MariaDB", 101119, "10.11.19", true, true, true},
    };
    for (const Case &c : cases) {
        // A new provider for each case, so that a version which failed to be set would show the
        // default and not the number of the case before.
        TztMYSQLSyntaxProvider provider;
        provider.SetServerVersion(QString::fromLatin1(c.Text));
        EXPECT_EQ(provider.ServerVersionNumber(), c.Number) << c.Text;
        EXPECT_EQ(provider.GetServerVersion(), c.Back) << c.Text;
        EXPECT_EQ(provider.SupportsUnions(), c.Unions) << c.Text;
        EXPECT_EQ(provider.SupportsDerivedTables(), c.Derived) << c.Text;
        EXPECT_EQ(provider.SupportsSubQueryDerivedTables(), c.SubQueryDerived) << c.Text;
    }
    TztMYSQLSyntaxProvider provider;
    // The minor part 20 loses its trailing zero, the reverse of reading "2" as tens. Zero still
    // gives two parts, "0.0", and not an empty text.
    EXPECT_EQ(FormatMySQLVersionNumber(52000), "5.2");
    EXPECT_EQ(FormatMySQLVersionNumber(0), "0.0");
    try {
        provider.SetServerVersion(QStringLiteral("abc"));
        // Without this line the test would pass silently if the bad value were accepted, since the
        // checks of the message stand in the catch block.
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "abc is invalid version value");
    }
    // The refused "abc" leaves the number as it was: 50200 is the default 5.02.
    EXPECT_EQ(provider.ServerVersionNumber(), 50200);

    // Only a change of the number notifies.
    struct Counter
    {
        int Count = 0;
        void Changed(TztObject *) { ++Count; }
    } counter;
    provider.ChangeNotification().AddHandler(MakeMethod<Counter, &Counter::Changed>(&counter));
    // "5.02" is 50200, the number the provider already has, so the handler is not called; "5.0.9"
    // then gives 50090 and is the one change counted.
    provider.SetServerVersion(QStringLiteral("5.02"));
    EXPECT_EQ(counter.Count, 0);
    provider.SetServerVersion(QStringLiteral("5.0.9"));
    EXPECT_EQ(counter.Count, 1);
}

// The source's settings are changed before Assign, so that a property left out of the copying
// would show up as the copy's own value. The setting for links via the driver is the exception: it
// is true in the source and must stay false in the copy.
TEST(MYSQLProvider, AssignCopiesAllButTheLinksSetting)
{
    TztMYSQLSyntaxProvider source;
    source.SetServerVersion(QStringLiteral("4.1"));
    source.SetAnsiQuotes(true);
    source.SetAutoCalcServerVersion(false);
    source.SetTryToSelectLinksViaDriver(true);
    source.SetDenyIntoClause(true);
    TztMYSQLSyntaxProvider copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.ServerVersionNumber(), 41000);
    EXPECT_TRUE(copy.AnsiQuotes());
    EXPECT_FALSE(copy.AutoCalcServerVersion());
    EXPECT_TRUE(copy.DenyIntoClause());
    EXPECT_FALSE(copy.TryToSelectLinksViaDriver());
}

// The statement combines the select options, INTO OUTFILE, WITH ROLLUP, LIMIT, PROCEDURE and the
// lock clause, so a clone that forgets one of these parts writes a shorter text. A clause added to
// the select block should be added to this statement as well.
TEST(MYSQLProvider, ClonesKeepTheMySQLClauses)
{
    MySQLEnv env;
    const QString sql = QStringLiteral(
        "select distinctrow high_priority sql_no_cache a into outfile 'f' fields terminated "
        "by ',' optionally enclosed by '\"' lines starting by '>' from t group by a with "
        "rollup limit 2, 3 procedure p(1) lock in share mode");
    TastPtr<TSQLSelectStatement> tree = env.Parse(sql);
    const QString written = env.Write(tree.get());
    EXPECT_EQ(written,
              "Select DistinctRow High_Priority SQL_No_Cache a Into Outfile 'f' Fields Terminated "
              "By ',' Optionally Enclosed By '\"' Lines Starting By '>' From t Group By a With "
              "Rollup Limit 2, 3 Procedure p(1) Lock In Share Mode");
    MySQLEnv other;
    // The clone is made in the context of a second env, so writing it must not depend on the
    // context the tree was parsed in.
    TastPtr<TSQLSelectStatement> clone(CloneAs(tree.get(), &other.Context));
    // Let go of the original before the clone is written; a clone that still leaned on nodes of
    // the first tree would otherwise go unnoticed.
    tree.reset();
    EXPECT_EQ(other.Write(clone.get()), written);
}

namespace {

// Gives the first column of the first row as text. The query must return at least one row, and the
// value is copied into a QString before Close ends the result.
QString FirstValue(TODBCDatabase &db, const QString &sql)
{
    std::unique_ptr<TDataSet> q = db.CreateQuery(sql, qfForwardOnly);
    q->Open();
    const QString value = q->Field(0)->AsString();
    q->Close();
    return value;
}


} // namespace

TEST(MYSQLProvider, LiveFieldsVersionAndBackslashMode)
{
    const MetaBackend *backend = MariaDBBackend();
    // Without a MariaDB backend the test ends here and counts as passed, so a green run alone does
    // not show that the live checks ran.
    if (!backend)
        return;
    std::unique_ptr<TODBCDatabase> db = backend->NewDatabase();
    ASSERT_TRUE(db->Connect());
    MySQLEnv env;
    TztCoreDatabaseMetadataProvider metadata(nullptr, db.get());
    TztMetadataContainer container(nullptr, &env.Context);
    env.Context.SetMetadataProvider(&metadata);
    env.Context.SetMetadataContainer(&container);

    // Adds a table of the given name to the container, has the provider load its fields and joins
    // them with commas. A "*" marks a primary key and a "!" a field that is not nullable: "id*!"
    // is a key that refuses null, "pa" a plain nullable column.
    auto load = [&](const QString &name) {
        auto *table = new TztMetadataTable(&container, &env.Context);
        TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&env.Context, true, name));
        table->SetObjectName(n.get());
        container.AddObject(table);
        env.Provider.LoadObjectFields(&env.Context, table);
        QStringList fields;
        for (int i = 0; i < table->GetFields()->GetCount(); ++i) {
            const TztMetadataField *f = table->GetFields()->GetField(i);
            fields << f->NameStr() + (f->PrimaryKey ? "*" : "") + (f->Nullable ? "" : "!");
        }
        return fields.join(QLatin1Char(','));
    };
    EXPECT_EQ(load(QStringLiteral("child")), "id*!,pa,pb,score,note");
    // A name that needs quotes is shown quoted.
    EXPECT_EQ(load(OddTableName()),
              QString::fromUtf8("id!,`Wert \xC3\x9F \"x\" ``y```"));

    // Loading the objects reads the server's version and its backslash mode.
    const QString version = FirstValue(*db, QStringLiteral("select version()"));
    env.Provider.LoadMetadataObjects(&env.Context, &container, nullptr, nullptr);
    EXPECT_EQ(env.Provider.ServerVersionNumber(), MySQLParseServerVersion(version));
    // Above 100000 means major version 10 or later. The default of 50200 would fail here, which
    // proves that the number was really replaced.
    EXPECT_GT(env.Provider.ServerVersionNumber(), 100000);
    EXPECT_FALSE(env.Provider.NoBackslashEscapes());

    // The context holds plain pointers to the container and the metadata provider, which are
    // declared after env and so are destroyed before it. Both pointers are taken back here, and
    // the connection is closed last because the metadata provider was built on it.
    container.Clear();
    env.Context.SetMetadataContainer(nullptr);
    env.Context.SetMetadataProvider(nullptr);
    db->Disconnect();
}
