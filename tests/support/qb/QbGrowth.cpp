/*
 * Measures how the parser's effort grows when a construct is repeated. GrowthConstructs supplies
 * functions that build a statement for a given size, and CheckLinearGrowth parses each at rising
 * sizes. Effort is the parser's own count of way points divided by the number of tokens, not time,
 * so the speed of the machine plays no part.
 */
#include "QbGrowth.h"

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

using namespace Qb;

namespace qbtest {

namespace {

// Puts the index in every "%1" of the piece: "sum(v%1) as s%1" with n = 2 and ", " gives "sum(v0)
// as s0, sum(v1) as s1".
QString Joined(const char *piece, int n, const char *separator)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString::fromLatin1(piece).arg(i);
    return parts.join(QLatin1String(separator));
}

} // namespace

// The generated names (v1, s1, t1, ...) are words no dialect reserves: x509 is MySQL's.
const std::vector<TGrowthConstruct> &GrowthConstructs()
{
    // Make is a plain function pointer, so these lambdas can't capture anything. The trailing true
    // marks a construct whose depth grows with n, which CheckLinearGrowth then caps.
    static const std::vector<TGrowthConstruct> constructs = {
        {"aggregates with aliases",
         [](int n) {
             return QStringLiteral("select ") + Joined("sum(v%1) as s%1", n, ", ")
                    + QStringLiteral(" from t");
         }},
        {"aggregate conditions in HAVING",
         [](int n) {
             return QStringLiteral("select a from t group by a having ")
                    + Joined("sum(v%1) > %1", n, " and ");
         }},
        {"union members with aggregates",
         [](int n) { return Joined("select sum(v%1) as s, count(y) as c from t%1", n, " union "); }},
        {"nested brackets",
         [](int n) {
             // With n = 2: "select ((a)) from t where ((a = 1))".
             return QStringLiteral("select ") + QString(n, QLatin1Char('(')) + QStringLiteral("a")
                    + QString(n, QLatin1Char(')')) + QStringLiteral(" from t where ")
                    + QString(n, QLatin1Char('(')) + QStringLiteral("a = 1")
                    + QString(n, QLatin1Char(')'));
         },
         true},
        {"NOT chain",
         [](int n) {
             QString nots;
             for (int i = 0; i < n; ++i)
                 nots += QStringLiteral("not ");
             return QStringLiteral("select a from t where ") + nots + QStringLiteral("a = 1");
         },
         true},
        {"CASE arms",
         [](int n) {
             return QStringLiteral("select case ") + Joined("when a = %1 then sum(v%1)", n, " ")
                    + QStringLiteral(" else 0 end as c from t");
         }},
    };
    return constructs;
}

void CheckLinearGrowth(TztBaseSQLContext &context, double factor, const QStringList &skipped,
                       int deepestNesting)
{
    // Used only to count tokens; the context does the parsing.
    std::unique_ptr<TztBaseScanner> scanner(context.SyntaxProvider()->CreateScanner());
    for (const TGrowthConstruct &construct : GrowthConstructs()) {
        if (skipped.contains(QLatin1String(construct.Name)))
            continue;
        std::vector<double> perToken;
        for (int n : {10, 100, 1000}) {
            // A cap of 300 gives the sizes 10, 100 and 300; a cap of 50 gives 10, 50 and 50.
            if (construct.Nests)
                n = std::min(n, deepestNesting);
            const QString sql = construct.Make(n);
            try {
                TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(sql));
            } catch (const EztSQLError &e) {
                ADD_FAILURE() << construct.Name << " x " << n << ": " << e.what();
                // Keeps one entry for each size, so front() and back() below still stand for the
                // smallest and the largest.
                perToken.push_back(0);
                continue;
            }
            scanner->Scan(sql);
            // The way points are those of the latest parse, so no other parse in this context may
            // come between.
            perToken.push_back(double(context.LastParseWayPoints()) / scanner->GetTokenCount());
            std::cout << "[ GROWTH   ] " << construct.Name << " x " << n << ": "
                      << perToken.back() << " way points per token, most live paths "
                      << context.LastParseMostLivePaths() << std::endl;
        }
        // Only the ends are compared; the middle size is just printed. With factor 2, 12 way
        // points per token at the smallest size allow up to 24 at the largest. Linear work keeps
        // the figure about level, while quadratic work would raise it with n.
        EXPECT_LE(perToken.back(), factor * perToken.front())
            << construct.Name << ": the work per token grows with the repetition";
    }
}

} // namespace qbtest
