// The SQL Server parts of the tree (TOP, INTO, COMPUTE, COLLATE, GROUP BY ALL / WITH, table
// hints, full-text sources and predicates, FOR and OPTION): written in the builder's keyword
// case and layout, and kept by a clone and by a switch to another SQL Server provider.

#include "MSSQLTestSupport.h"

#include "querybuilder/core/ztParser.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

const char *const kAllParts =
    "select distinct top 10 percent with ties a collate Latin1_General_CI_AS, sum(b) "
    "into archive.dbo.t "
    "from t with (nolock, index(ix_a, 2)) inner hash join containstable(u, *, 'x', 5) k "
    "on k.[key] = t.id "
    "where contains(t.c, N'word') group by all a with rollup having count(*) > 1 "
    "order by a compute sum(b), avg(b) by a for xml auto option (maxdop 1)";

} // namespace

TEST(MSSQLExtensions, WrittenInTheKeywordCaseOfTheBuilder)
{
    MSSQLEnv env;
    EXPECT_EQ(StableText(env, QString::fromLatin1(kAllParts), nullptr),
              "Select Distinct Top 10 Percent With Ties a Collate Latin1_General_CI_AS, Sum(b) "
              "Into archive.dbo.t "
              "From t With(NoLock, Index(ix_a, 2)) Inner Hash Join ContainsTable(u,*,'x',5) k "
              "On k.[key] = t.id "
              "Where Contains(t.c,N'word') Group By All a With Rollup Having count(*) > 1 "
              "Order By a Compute Sum(b), Avg(b) By a for xml auto option (maxdop 1)");
    // Aggregate names are names (the provider's spelling), not keywords.
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(StableText(env, QString::fromLatin1(kAllParts), &upper),
              "SELECT DISTINCT TOP 10 PERCENT WITH TIES a COLLATE Latin1_General_CI_AS, Sum(b) "
              "INTO archive.dbo.t "
              "FROM t WITH(NOLOCK, INDEX(ix_a, 2)) INNER HASH JOIN CONTAINSTABLE(u,*,'x',5) k "
              "ON k.[key] = t.id "
              "WHERE CONTAINS(t.c,N'word') GROUP BY ALL a WITH ROLLUP HAVING count(*) > 1 "
              "ORDER BY a COMPUTE Sum(b), Avg(b) BY a FOR XML AUTO OPTION (MAXDOP 1)");
    // Without TOP and INTO the block is the plain one; WITH CUBE; FREETEXTTABLE without a
    // limit keeps three arguments.
    EXPECT_EQ(StableText(env,
                         QStringLiteral("select a from freetexttable(t, *, 'x') f "
                                        "group by a with cube"),
                         nullptr),
              "Select a From FreeTextTable(t,*,'x') f Group By a With Cube");
}

TEST(MSSQLExtensions, BlockPartsFollowTheLayout)
{
    MSSQLEnv env;
    TSQLBuilderPiped piped;
    TastPtr<TSQLSelectStatement> tree(
        env.Context.ParseSelectStatement(QStringLiteral("select top 10 a, b into t from u")));
    const QString text = env.Write(tree.get(), &piped);
    // Select, Top, the list, Into, then From, each main part on a line of its own.
    EXPECT_TRUE(text.indexOf(QStringLiteral("Top 10")) < text.indexOf(QStringLiteral("Into")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nInto"))) << text.toStdString();
    EXPECT_TRUE(text.indexOf(QStringLiteral("Into")) < text.indexOf(QStringLiteral("From")))
        << text.toStdString();
}

TEST(MSSQLExtensions, CloneAndProviderSwitchKeepTheDialectsParts)
{
    const QString sql = QString::fromLatin1(kAllParts);
    MSSQLEnv env;
    const QString written = StableText(env, sql, nullptr);
    TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(sql));
    TastPtr<TastNode> copy(static_cast<TastNode *>(tree->Clone(&env.Context)));
    EXPECT_EQ(env.Write(copy.get()), written);

    // Another SQL Server provider (the generation differs): the extenders are replaced and
    // keep what the old ones held, GROUP BY ALL and WITH ROLLUP included.
    TztMSSQLSyntaxProvider other;
    other.SetServerVersion(svMSSQL2008);
    env.Context.SetSyntaxProvider(&other);
    EXPECT_EQ(env.Write(tree.get()), written);
    EXPECT_EQ(env.Write(copy.get()), written);
    tree.reset();
    copy.reset();
    env.Context.SetSyntaxProvider(&env.Provider);
}
