// The parser's work on long DB2 statements: the growth check every dialect runs, and DB2's
// own constructs that keep many readings alive (keywords as column names and as aliases,
// labelled durations, registers, OLAP calls, common table expressions, bracketed unions with
// FETCH FIRST, join chains) repeated 10, 100 and 1,000 times. Each must parse, and the way
// points per token at 1,000 must stay within twice those at 10.

#include "DB2GrammarEnv.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztScanner.h"
#include "tests/support/qb/QbGrowth.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace Qb;
using namespace qbtest;

namespace {

QString Joined(const char *piece, int n, const char *separator)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString::fromUtf8(piece).arg(i);
    return parts.join(QString::fromUtf8(separator));
}

/// The n-th keyword that is also a name, upper case as a user types it.
QString KeywordName(int n)
{
    const std::vector<int> kinds = DB2NonReservedKeywords().Kinds();
    const int kind = kinds[size_t(n * 7) % kinds.size()];
    return kind == dbEndExec ? QStringLiteral("END-EXEC")
                             : DB2Scanner::KeywordText(kind).toUpper();
}

/// n columns named by keywords, or n columns with keyword aliases written without AS (which
/// are never the words that go on to the next clause or union member).
QString KeywordNames(int n, bool aliased)
{
    static const QStringList clauseWords = {
        QStringLiteral("WHERE"), QStringLiteral("GROUP"), QStringLiteral("HAVING"),
        QStringLiteral("ORDER"), QStringLiteral("FETCH"), QStringLiteral("UNION"),
        QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("OPTIMIZE")};
    QStringList items;
    for (int i = 0; items.size() < n; ++i) {
        const QString name = KeywordName(i);
        if (!aliased)
            items << name;
        else if (!clauseWords.contains(name))
            items << QStringLiteral("c%1 %2").arg(i).arg(name);
    }
    return items.join(QStringLiteral(", "));
}

struct TDB2Construct
{
    const char *Name;
    QString (*Make)(int n);
};

const TDB2Construct kConstructs[] = {
    {"keyword-named columns",
     [](int n) { return "SELECT " + KeywordNames(n, false) + " FROM t"; }},
    {"keyword-named aliases without AS",
     [](int n) { return "SELECT " + KeywordNames(n, true) + " FROM t"; }},
    {"labelled durations",
     [](int n) {
         return "SELECT d " + Joined("+ %1 DAYS - 1 MONTH", n, " ") + " FROM t WHERE d < "
                + "CURRENT DATE " + Joined("- %1 YEARS", n, " ");
     }},
    {"special registers",
     [](int n) {
         return "SELECT "
                + Joined("CURRENT DATE, CURRENT TIMESTAMP AS ts%1, CURRENT SCHEMA", n, ", ")
                + " FROM SYSIBM.SYSDUMMY1";
     }},
    {"OLAP calls",
     [](int n) {
         return "SELECT "
                + Joined("SUM(v%1) OVER (PARTITION BY a, b ORDER BY c DESC) AS s%1", n, ", ")
                + " FROM t";
     }},
    {"common table expressions",
     [](int n) {
         return "WITH " + Joined("c%1 (x) AS (SELECT a FROM t%1)", n, ", ")
                + " SELECT x FROM c0";
     }},
    {"bracketed unions with FETCH FIRST",
     [](int n) {
         return Joined("(SELECT a FROM t%1 ORDER BY a FETCH FIRST %1 ROWS ONLY)", n, " UNION ")
                + " UNION SELECT a FROM u ORDER BY 1 FETCH FIRST 5 ROWS ONLY";
     }},
    {"join chain",
     [](int n) {
         return "SELECT * FROM t " + Joined("LEFT JOIN u%1 ON u%1.a = t.a", n, " ");
     }},
};

} // namespace

TEST(DB2Growth, StandardConstructsGrowLinearly)
{
    TDB2GrammarEnv env;
    CheckLinearGrowth(env.Context);
}

TEST(DB2Growth, DB2ConstructsGrowLinearly)
{
    TDB2GrammarEnv env;
    std::unique_ptr<TztBaseScanner> scanner(env.Provider.CreateScanner());
    for (const TDB2Construct &construct : kConstructs) {
        std::vector<double> perToken;
        for (int n : {10, 100, 1000}) {
            const QString sql = construct.Make(n);
            try {
                TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(sql));
            } catch (const EztSQLError &e) {
                ADD_FAILURE() << construct.Name << " x " << n << ": " << e.what();
                perToken.push_back(0);
                continue;
            }
            scanner->Scan(sql);
            perToken.push_back(double(env.Context.LastParseWayPoints())
                               / scanner->GetTokenCount());
            std::cout << "[ GROWTH   ] " << construct.Name << " x " << n << ": "
                      << perToken.back() << " way points per token, most live paths "
                      << env.Context.LastParseMostLivePaths() << std::endl;
        }
        EXPECT_LE(perToken.back(), 2.0 * perToken.front())
            << construct.Name << ": the work per token grows with the repetition";
    }
}
