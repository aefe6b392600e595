// Writing InterBase trees: the plan kinds and access methods, FOR UPDATE OF after the ORDER
// BY, TRANSACTION and FIRST/SKIP before the select mode, CONTAINING and STARTING [WITH], the
// layout's line breaks, and the clause nodes kept by a clone and by a switch of provider.

#include "IBTestSupport.h"

#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztStatements.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(IBWriting, ClausesComeBackInTheirPlaces)
{
    IBEnv env;
    const std::pair<const char *, const char *> cases[] = {
        // Plan kinds 0 to 4 and the three access methods.
        {"select a from t plan (t natural)", "Select a From t Plan (t Natural)"},
        {"select a from t, u plan join (t natural, u index (i1, i2))",
         "Select a From t, u Plan Join (t Natural, u Index (i1, i2))"},
        {"select a from t, u plan merge (t order ix, u natural)",
         "Select a From t, u Plan Merge (t Order ix, u Natural)"},
        {"select a from t plan sort (t natural)", "Select a From t Plan Sort (t Natural)"},
        {"select a from t, u plan sort merge (sort (t natural), join (u index (i)))",
         "Select a From t, u Plan Sort Merge (Sort (t Natural), Join (u Index (i)))"},
        // PLAN after HAVING and before the block's ORDER BY; FOR UPDATE OF after ORDER BY.
        {"select a, count(*) from t group by a having count(*) > 1 plan (t natural) "
         "order by a desc for update of a, t.b",
         "Select a, count(*) From t Group By a Having count(*) > 1 Plan (t Natural) "
         "Order By a Desc For Update Of a, t.b"},
        {"select a from t for update", "Select a From t For Update"},
        {"select transaction tr first 10 skip 20 distinct a from t",
         "Select Transaction tr First 10 Skip 20 Distinct a From t"},
        {"select first (5+5) all a from t", "Select First (5 + 5) All a From t"},
        {"select a from t where a containing 'x' and b not starting with 'y' and "
         "c starting :p and not d not containing ?",
         "Select a From t Where a Containing 'x' And b Not Starting With 'y' And "
         "c Starting :p And Not d Not Containing ?"},
        // Each union member keeps its own clauses (UNION as written); a sub-query its ORDER BY.
        {"select first 1 a from t plan (t natural) union all select b from u "
         "plan (u natural) order by 1",
         "Select First 1 a From t Plan (t Natural) union All Select b From u "
         "Plan (u Natural) Order By 1"},
        {"select a from t where a in (select first 2 b from u order by b)",
         "Select a From t Where a In (Select First 2 b From u Order By b)"},
        {"select cast(a as national char varying(5)) from t",
         "Select Cast(a As National Char Varying(5)) From t"},
        // Joins nested before an ON come back bracketed, which reads as the same joins.
        {"select a from t join u join v on v.x = u.x on u.y = t.y",
         "Select a From t Join (u Join v On v.x = u.x) On u.y = t.y"},
        {"select a from (t join u on u.y = t.y), v",
         "Select a From (t Join u On u.y = t.y), v"},
        {"select * from p(1, 2) x left join t on x.a = t.a",
         "Select * From p(1, 2) x Left Join t On x.a = t.a"},
    };
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(StableText(env, QString::fromUtf8(sql), nullptr).toStdString(), expected)
            << sql;
}

TEST(IBWriting, ClausesFollowTheLayout)
{
    IBEnv env;
    TastPtr<TSQLSelectStatement> tree(env.Parse(QStringLiteral(
        "select first 3 a from t where a > 1 plan (t natural) order by a for update of a")));
    TSQLBuilderPiped piped;
    piped.MainQueryFormat()->SetMainPartsFromNewLine(true);
    EXPECT_EQ(env.Write(tree.get(), &piped).toStdString(),
              "Select First 3 a\r\nFrom t\r\nWhere a > 1\r\nPlan (t Natural)\r\nOrder By a\r\n"
              "For Update Of a");
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(env.Write(tree.get(), &upper).toStdString(),
              "SELECT FIRST 3 a FROM t WHERE a > 1 PLAN (t NATURAL) ORDER BY a FOR UPDATE OF a");
}

TEST(IBWriting, CloneAndProviderSwitchKeepEveryClause)
{
    IBEnv env;
    const QString sql = QStringLiteral(
        "select transaction tr first 5 skip 1 a from t where a containing 'x' and "
        "b not starting with 'y' plan join (t index (i1, i2), u order o) order by a "
        "for update of a");
    const QString written = StableText(env, sql, nullptr);
    EXPECT_EQ(written, "Select Transaction tr First 5 Skip 1 a From t Where a Containing 'x' "
                       "And b Not Starting With 'y' Plan Join (t Index (i1, i2), u Order o) "
                       "Order By a For Update Of a");
    TastPtr<TSQLSelectStatement> tree(env.Parse(sql));
    TastPtr<TastNode> copy(static_cast<TastNode *>(tree->Clone(&env.Context)));
    EXPECT_EQ(env.Write(copy.get()), written);
    TztIBSyntaxProvider other;
    env.Context.SetSyntaxProvider(&other);
    EXPECT_EQ(env.Write(tree.get()), written);
    EXPECT_EQ(env.Write(copy.get()), written);
    tree.reset();
    copy.reset();
    env.Context.SetSyntaxProvider(&env.Provider);
}

TEST(IBWriting, AnUnknownPlanKindWritesNoWordAndNoBrackets)
{
    IBEnv env;
    TIBSQLPlanExpression plan(&env.Context);
    plan.PlanKind = 7;
    EXPECT_EQ(env.Write(&plan), QString());
}
