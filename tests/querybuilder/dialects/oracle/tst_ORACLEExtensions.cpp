// The Oracle parts of the tree (FOR UPDATE, the restrictions, START WITH / CONNECT BY, MODEL,
// PARTITION and SAMPLE, ONLY and TABLE sources): written in the builder's keyword case and
// layout, and kept by a clone and by a switch to another Oracle provider.

#include "ORACLETestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztStatements.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

const char *const kAllParts =
    "with q as (select a, d, m from t) "
    "select unique a, sum(m) over (partition by a order by d) s "
    "from only (s.v@lnk) partition (p1) sample block (10) seed (3) x, "
    "table(f(1)) c, (select a from u with read only) y "
    "where x.a = c.a(+) connect by nocycle prior a = d start with a = 1 "
    "group by a having count(*) > 0 "
    "model main mm dimension by (a) measures (m) rules upsert all sequential order "
    "(m[1] = 0) "
    "order siblings by a nulls first for update of x.a, y.a wait 5 "
    "with check option constraint ck";

const char *const kWritten =
    "With q As (Select a, d, m From t) "
    "Select Unique a, Sum(m) Over (Partition By a Order By d) s "
    "From Only(s.v@lnk) Partition(p1) Sample Block (10) Seed (3) x, "
    "Table(f(1)) c, (Select a From u With Read Only) y "
    "Where x.a = c.a(+) Start With a = 1 Connect By NoCycle Prior a = d "
    "Group By a Having count(*) > 0 "
    "Model MAIN mm Dimension By (a) Measures (m) Rules Upsert All Sequential Order "
    "(m[1] = 0) "
    "Order Siblings By a Nulls First For Update Of x.a, y.a Wait 5 "
    "With Check Option Constraint ck";

} // namespace

TEST(ORACLEExtensions, WrittenInTheKeywordCaseOfTheBuilder)
{
    OracleEnv env;
    EXPECT_EQ(StableText(env, QString::fromLatin1(kAllParts), nullptr), kWritten);
    // Keywords follow the builder's case; PRIOR is a built-in word and names are names.
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(StableText(env, QString::fromLatin1(kAllParts), &upper),
              "WITH q AS (SELECT a, d, m FROM t) "
              "SELECT UNIQUE a, Sum(m) OVER (PARTITION BY a ORDER BY d) s "
              "FROM ONLY(s.v@lnk) PARTITION(p1) SAMPLE BLOCK (10) SEED (3) x, "
              "TABLE(f(1)) c, (SELECT a FROM u WITH READ ONLY) y "
              "WHERE x.a = c.a(+) START WITH a = 1 CONNECT BY NOCYCLE Prior a = d "
              "GROUP BY a HAVING count(*) > 0 "
              "MODEL MAIN mm DIMENSION BY (a) MEASURES (m) RULES UPSERT ALL SEQUENTIAL ORDER "
              "(m[1] = 0) "
              "ORDER SIBLINGS BY a NULLS FIRST FOR UPDATE OF x.a, y.a WAIT 5 "
              "WITH CHECK OPTION CONSTRAINT ck");
    TSQLBuilderFast lower;
    lower.SetKeywordFormat(akfLowerCase);
    const QString text = StableText(env, QString::fromLatin1(kAllParts), &lower);
    EXPECT_TRUE(text.contains(QStringLiteral("model MAIN mm dimension by"))) << text.toStdString();
}

TEST(ORACLEExtensions, ClausesFollowTheLayout)
{
    OracleEnv env;
    TSQLBuilderPiped piped;
    TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(QStringLiteral(
        "select a from t where b = 1 connect by a = b model dimension by (a) measures (m) "
        "rules (m[1] = 0) for update")));
    const QString text = env.Write(tree.get(), &piped);
    for (const char *part : {"\nStart", "\nConnect By", "\nModel", "\nFor Update"}) {
        if (QLatin1String(part) == QLatin1String("\nStart"))
            EXPECT_FALSE(text.contains(QLatin1String(part))) << text.toStdString();
        else
            EXPECT_TRUE(text.contains(QLatin1String(part))) << text.toStdString();
    }
    // On one line a CONNECT BY follows the WHERE condition after one blank.
    EXPECT_EQ(env.Write(tree.get()).toStdString(),
              "Select a From t Where b = 1 Connect By a = b Model Dimension By (a) "
              "Measures (m) Rules (m[1] = 0) For Update");
}

TEST(ORACLEExtensions, CloneAndProviderSwitchKeepTheDialectsParts)
{
    const QString sql = QString::fromLatin1(kAllParts);
    OracleEnv env;
    const QString written = StableText(env, sql, nullptr);
    TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(sql));
    TastPtr<TastNode> copy(static_cast<TastNode *>(tree->Clone(&env.Context)));
    EXPECT_EQ(env.Write(copy.get()), written);

    // Another Oracle provider: the extenders are replaced and keep what the old ones held.
    TztOracleSyntaxProvider other;
    other.SetServerVersion(svOracle9);
    env.Context.SetSyntaxProvider(&other);
    EXPECT_EQ(env.Write(tree.get()), written);
    EXPECT_EQ(env.Write(copy.get()), written);
    tree.reset();
    copy.reset();
    env.Context.SetSyntaxProvider(&env.Provider);
}
