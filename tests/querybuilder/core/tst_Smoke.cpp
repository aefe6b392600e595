/*
 * Parses three SELECT texts with the test dialect and prints each tree as the piped builder writes
 * it. The check is that parsing yields a tree; the printed text is for reading. The syntax
 * provider must be set on the context before the first parse.
 */
#include "tests/support/qb/TestDialect.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"

#include <gtest/gtest.h>

using namespace Qb;

TEST(QbSmoke, ParsesAndWrites)
{
    qbtest::TTestSyntaxProvider provider;
    TztBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    TSQLBuilderPiped builder;
    for (const char *sql : {"select a, b from t where x = 1 order by a desc",
                            "select * from a left join b on a.x = b.x",
                            "select count(*), sum(distinct x) from t group by y having count(*) > 1"}) {
        TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(QString::fromLatin1(sql)));
        ASSERT_TRUE(tree);
        const QString text = GetNodeSQL(tree.get(), &builder);
        std::cout << text.toStdString() << "\n---\n";
    }
}
