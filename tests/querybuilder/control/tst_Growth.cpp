// Deep and long statements through the model of every dialect: nested derived tables, nested
// EXISTS, union members, a right-nested union, bracketed joins, a WITH chain and brackets around one query, each
// repeated 10, 100 and 1,000 times, set into the model and written back. The syntax-tree
// nodes the model makes per repetition must not grow with the repetition: a level that copies
// everything below it (and with it seconds and gigabytes at a depth of a few hundred) shows
// here as a count.

#include "QbControlSupport.h"
#include "tests/support/qb/QbDialects.h"
#include "tests/support/qb/QbModelGrowth.h"

#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <utility>

using namespace Qb;
using namespace qbtest;

namespace {

/// The constructs a dialect's grammar does not have (its parser refuses them at any size).
const std::set<std::pair<QString, QString>> kNotInDialect = {
    {"TztFirebirdSyntaxProvider", "brackets around one query"},
    {"TztFirebirdSyntaxProvider", "right-nested union"},
    {"TztIBSyntaxProvider", "WITH chain"},
    {"TztIBSyntaxProvider", "brackets around one query"},
    {"TztIBSyntaxProvider", "nested derived tables"},
    {"TztIBSyntaxProvider", "right-nested union"},
    {"TztMSAccessSyntaxProvider", "WITH chain"},
    {"TztMYSQLSyntaxProvider", "WITH chain"},
    {"TztPGSQLSyntaxProvider", "WITH chain"},
    {"TztSQL92SyntaxProvider", "WITH chain"},
    {"TztUniversalSyntaxProvider", "WITH chain"},
};

} // namespace

TEST(ModelGrowth, NodesPerRepetitionStayFlatInEveryDialect)
{
    std::set<std::pair<QString, QString>> notRead;
    for (const QString &dialect : KnownDialects()) {
        std::unique_ptr<TztBaseSyntaxProvider> provider = NewSyntaxProvider(dialect);
        ASSERT_TRUE(provider) << dialect.toStdString();
        for (const TModelConstruct &construct : ModelConstructs()) {
            const QString name = QLatin1String(construct.Name);
            if (!ParsesInDialect(provider.get(), construct.Make(10))) {
                notRead.insert({dialect, name});
                continue;
            }
            std::vector<double> perRepetition;
            for (int n : {10, 100, 1000}) {
                const QString sql = construct.Make(n);
                if (n > 10 && !ParsesInDialect(provider.get(), sql)) {
                    // Deeper than the dialect's parser reads: the model refuses it with the
                    // parser's message, and the growth is judged on the sizes it reads.
                    TztQueryBuilder qb;
                    qb.SetWorkOffline(true);
                    qb.SetSyntaxProvider(provider.get());
                    EXPECT_THROW(qb.SetSQL(sql), EztSQLError)
                        << dialect.toStdString() << ", " << construct.Name << " x " << n;
                    break;
                }
                TztQueryBuilder qb;
                qb.SetWorkOffline(true);
                qb.SetSyntaxProvider(provider.get());
                const quint64 before = TastNodeBase::NodesMade();
                QString written;
                try {
                    qb.SetSQL(sql);
                    written = qb.GetSQL();
                } catch (const std::exception &e) {
                    ADD_FAILURE() << dialect.toStdString() << ", " << construct.Name << " x " << n
                                  << ": " << e.what();
                    break;
                }
                perRepetition.push_back(double(TastNodeBase::NodesMade() - before) / n);
                std::cout << "[ GROWTH   ] " << dialect.toStdString() << ", " << construct.Name
                          << " x " << n << ": " << perRepetition.back()
                          << " nodes per repetition" << std::endl;
                if (n == 1000)
                    continue;
                // What the model wrote reads back into the same statement.
                TztQueryBuilder again;
                again.SetWorkOffline(true);
                again.SetSyntaxProvider(provider.get());
                again.SetSQL(written);
                EXPECT_EQ(again.GetSQL(), written)
                    << dialect.toStdString() << ", " << construct.Name << " x " << n;
            }
            ASSERT_GE(perRepetition.size(), 2u) << dialect.toStdString() << ", " << construct.Name;
            {
                EXPECT_LE(perRepetition.back(), 3 * perRepetition.front())
                    << dialect.toStdString() << ", " << construct.Name
                    << ": the model's work per repetition grows with the repetition";
            }
        }
    }
    for (const auto &[dialect, construct] : notRead)
        std::cout << "[ NOT READ ] " << dialect.toStdString() << ", " << construct.toStdString()
                  << std::endl;
    EXPECT_EQ(notRead, kNotInDialect);
}

// A FROM with nothing after it is read (the data filter builder's condition depends on it) and
// is written back as it was read: dropped, a sub-query's "select *" would no longer parse in
// the dialects whose SELECT needs a FROM.
TEST(ModelRoundTrip, AnEmptyFromIsWrittenBackAndReadsAgainInEveryDialect)
{
    const struct
    {
        const char *Sql;
        const char *Written;   ///< simplified
    } cases[] = {
        {"SELECT id, name FROM", "Select id, name From"},
        {"SELECT a FROM v1 WHERE a IN (SELECT * FROM)",
         "Select a From v1 Where a In (Select * From)"},
        {"select * from where a = 1 or b = 2", "Select * From Where a = 1 Or b = 2"},
    };
    for (const QString &dialect : KnownDialects()) {
        if (dialect == QLatin1String("TTestSyntaxProvider"))
            continue;   // the tests' own dialect, not one the product offers
        std::unique_ptr<TztBaseSyntaxProvider> provider = NewSyntaxProvider(dialect);
        ASSERT_TRUE(provider) << dialect.toStdString();
        for (const auto &c : cases) {
            const std::string where = dialect.toStdString() + ": " + c.Sql;
            TztQueryBuilder qb;
            qb.SetWorkOffline(true);
            qb.SetSyntaxProvider(provider.get());
            QString written;
            try {
                qb.SetSQL(QString::fromLatin1(c.Sql));
                written = qb.GetSQL();
            } catch (const std::exception &e) {
                ADD_FAILURE() << where << ": " << e.what();
                continue;
            }
            EXPECT_EQ(written.simplified(), QLatin1String(c.Written)) << where;
            EXPECT_TRUE(ParsesInDialect(provider.get(), written)) << where << "\n" << written.toStdString();
        }
    }
}

// The work of loading and writing back, counted in steps (children listed, nodes written,
// locks passed on, groups stepped through), per repetition of a construct at 250, 500 and
// 1,000: a walk of everything below at each level (a lock routed to the root, a key written
// with every level under it, a containment search down the whole join tree) makes the nodes
// per repetition no larger, but the steps per repetition grow with the depth.
TEST(ModelGrowth, StepsPerRepetitionStayFlatForNestedExistsJoinsAndUnions)
{
    const std::set<std::string> keys = {"exists", "joins", "union_right"};
    int judged = 0;
    for (const QString &dialect : KnownDialects()) {
        std::unique_ptr<TztBaseSyntaxProvider> provider = NewSyntaxProvider(dialect);
        ASSERT_TRUE(provider) << dialect.toStdString();
        for (const TModelConstruct &construct : ModelConstructs()) {
            if (!keys.count(construct.Key) || !ParsesInDialect(provider.get(), construct.Make(10)))
                continue;
            std::vector<std::pair<int, double>> perRepetition;
            for (int n : {250, 500, 1000}) {
                const QString sql = construct.Make(n);
                if (!ParsesInDialect(provider.get(), sql))
                    break;   // deeper than the dialect's parser reads (refused, checked above)
                TztQueryBuilder qb;
                qb.SetWorkOffline(true);
                qb.SetSyntaxProvider(provider.get());
                const quint64 before = TastNodeBase::StepsTaken();
                try {
                    qb.SetSQL(sql);
                    qb.GetSQL();
                } catch (const std::exception &e) {
                    ADD_FAILURE() << dialect.toStdString() << ", " << construct.Name << " x " << n
                                  << ": " << e.what();
                    break;
                }
                perRepetition.push_back({n, double(TastNodeBase::StepsTaken() - before) / n});
                std::cout << "[ STEPS    ] " << dialect.toStdString() << ", " << construct.Name
                          << " x " << n << ": " << perRepetition.back().second
                          << " steps per repetition" << std::endl;
            }
            if (perRepetition.size() < 2)
                continue;   // the dialect reads it only shallower than 500
            ++judged;
            // Linear work: the steps per repetition stay within a margin as the depth doubles
            // or quadruples (quadratic work would double them at each doubling).
            EXPECT_LE(perRepetition.back().second, 1.3 * perRepetition.front().second)
                << dialect.toStdString() << ", " << construct.Name << ": from x "
                << perRepetition.front().first << " to x " << perRepetition.back().first
                << " the work per repetition grows with the depth";
        }
    }
    EXPECT_GE(judged, 3);
}
