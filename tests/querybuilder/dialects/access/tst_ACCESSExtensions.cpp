// The Access parts of a select block (DISTINCTROW, TOP n [PERCENT], INTO): written in Access
// order in the builder's keyword case and layout, the block exactly the plain one without
// them, and kept by a clone and by a switch to another Access provider.

#include "ACCESSTestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(ACCESSExtensions, BlockPartsWrittenInAccessOrder)
{
    AccessEnv env;
    struct Row
    {
        const char *Text;
        const char *Written;
    };
    const Row rows[] = {
        {"select distinctrow top 10 percent a, b into t from x",
         "Select DistinctRow Top 10 Percent a, b Into t From x"},
        {"SELECT TOP 3 * INTO [my db].[new table] FROM x ORDER BY a",
         "Select Top 3 * Into [my db].[new table] From x Order By a"},
        {"select all top (1 + 1) a from x", "Select All Top (1 + 1) a From x"},
        {"select distinct a into d!t from x", "Select Distinct a Into d.t From x"},
        // The set operator keeps its spelling.
        {"select top 5 a from x union select top 10 percent b from y",
         "Select Top 5 a From x union Select Top 10 Percent b From y"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(StableText(env, QString::fromUtf8(row.Text), nullptr),
                  QString::fromUtf8(row.Written))
            << row.Text;
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(StableText(env, QString::fromUtf8(rows[0].Text), &upper),
              QStringLiteral("SELECT DISTINCTROW TOP 10 PERCENT a, b INTO t FROM x"));
}

TEST(ACCESSExtensions, WithoutTopAndIntoTheBlockIsThePlainOne)
{
    // Under a provider without a block extender the core writes the block itself: the Access
    // writer must give the same text in every layout.
    const char *const texts[] = {
        "select distinct a, b as c from x where a = 1 group by a, b having count(*) > 1 "
        "order by a desc",
        "select * from a inner join (b left join c on c.y = b.y) on b.x = a.x",
        "select a from t union all (select b from u)",
    };
    AccessEnv access;
    TQbEnv<TztSQL92SyntaxProvider> plain;
    TSQLBuilderPiped pipedAccess;
    TSQLBuilderPiped pipedPlain;
    for (const char *text : texts) {
        TastPtr<TSQLSelectStatement> a(access.Context.ParseSelectStatement(QString::fromUtf8(text)));
        TastPtr<TSQLSelectStatement> p(plain.Context.ParseSelectStatement(QString::fromUtf8(text)));
        EXPECT_EQ(access.Write(a.get()), plain.Write(p.get())) << text;
        EXPECT_EQ(access.Write(a.get(), &pipedAccess), plain.Write(p.get(), &pipedPlain))
            << text;
    }
}

TEST(ACCESSExtensions, IntoFollowsTheLayout)
{
    AccessEnv env;
    TSQLBuilderPiped piped;
    TastPtr<TSQLSelectStatement> tree(
        env.Context.ParseSelectStatement(QStringLiteral("select top 10 a, b into t from u")));
    const QString text = env.Write(tree.get(), &piped);
    EXPECT_TRUE(text.indexOf(QStringLiteral("Top 10")) < text.indexOf(QStringLiteral("Into")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nInto"))) << text.toStdString();
    EXPECT_TRUE(text.indexOf(QStringLiteral("Into")) < text.indexOf(QStringLiteral("From")))
        << text.toStdString();
}

TEST(ACCESSExtensions, CloneAndProviderSwitchKeepTheDialectsParts)
{
    const QString sql =
        QStringLiteral("select distinctrow top 10 percent a, b into d.t from x "
                       "where a in (select top 2 c from y)");
    const QString written =
        QStringLiteral("Select DistinctRow Top 10 Percent a, b Into d.t From x "
                       "Where a In (Select Top 2 c From y)");
    AccessEnv env;
    TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(sql));
    EXPECT_EQ(env.Write(tree.get()), written);
    TastPtr<TastNode> copy(static_cast<TastNode *>(tree->Clone(&env.Context)));
    EXPECT_EQ(env.Write(copy.get()), written);

    // Another Access provider (JET 3): the extenders are replaced and keep TOP and INTO.
    TztMSAccessSyntaxProvider other;
    other.SetServerVersion(svMSJET3);
    env.Context.SetSyntaxProvider(&other);
    EXPECT_EQ(env.Write(tree.get()), written);
    EXPECT_EQ(env.Write(copy.get()), written);
    // A version change on the provider in use re-attaches them too.
    other.SetServerVersion(svMSJET4);
    EXPECT_EQ(env.Write(tree.get()), written);
    tree.reset();
    copy.reset();
    env.Context.SetSyntaxProvider(&env.Provider);
}
