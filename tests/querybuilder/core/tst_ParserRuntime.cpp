// The parser runtime: way points and their pools, the filters, the grammar interpreter's
// order rules, the bounds that keep every input finite, and the checks of the build pass.

#include "QbTestSupport.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztGrammar.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztScanner.h"

#include <QHash>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace Qb;
using namespace Qb::G;
using namespace qbtest;

namespace {

/// Words separated by blanks; each word's kind comes from a table (unknown words: 999).
class TWordScanner : public TztBaseScanner
{
public:
    explicit TWordScanner(QHash<QString, int> kinds) : m_kinds(std::move(kinds)) {}

protected:
    void CheckLiteral(TztToken &token) override { token.Kind = m_kinds.value(token.Text, 999); }
    TztToken NextToken() override
    {
        while (m_currentChar == ' ')
            NextChar();
        TztToken token = StartToken();
        if (m_currentChar == -1)
            return token;
        const int start = m_charStart;
        while (m_currentChar != -1 && m_currentChar != ' ')
            NextChar();
        token.Text = SourceText(start);
        CheckLiteral(token);
        return token;
    }
    void Init() override {}

private:
    QHash<QString, int> m_kinds;
};

enum { kX = 1, kY, kComma, kZ, kA, kB, kBig = 570 };

const QHash<QString, int> &Words()
{
    static const QHash<QString, int> words = {{"X", kX}, {"Y", kY}, {",", kComma},
                                              {"Z", kZ}, {"a", kA}, {"b", kB}, {"big", kBig}};
    return words;
}

/// The decisions of the built path (the root left out), as "0,1,..."; the node the start
/// production's builder returns carries them.
TastNode *BuildDecisions(TztBuild &build, TztMatch, TastNode *)
{
    const TztWayPointsList *path = build.Parser().BuildPath();
    QStringList alternatives;
    for (int i = 1; i < path->Count(); ++i)
        alternatives << QString::number(path->GetItem(i)->GetAlternative());
    return new TastTokenKeyword(build.Context(), alternatives.join(QLatin1Char(',')));
}

/// Drives one parse of \a production over \a text the way the SQL context does; the built
/// node's text, or "FAIL@<token index>".
struct Run
{
    QString Result;
    int FurthestToken = -1;
};

Run Drive(const TztGrammar &grammar, int production, const QString &text,
          void (*prepare)(TztGrammarParser &) = nullptr)
{
    TztBaseSQLContext context;
    TWordScanner scanner(Words());
    scanner.Initialize();
    scanner.Scan(text);
    TztGrammarParser parser(grammar, &scanner, &context);
    if (prepare)
        prepare(parser);
    TztWayPoint *root = TztQBWayPointsCache::Instance().AcquireWayPoint(nullptr, 0);
    root->AddRef();
    Run run;
    {
        TztPooledList list;
        list->Add(root);
        parser.Recognize(list.Get(), production);
        parser.Expect(list.Get(), 0);
        if (list->IsEmpty()) {
            run.Result = QStringLiteral("FAIL@%1").arg(parser.GetFurthestTokenIndex());
        } else {
            parser.StartBuild(list->GetItem(0));
            parser.NextWayPoint();
            TastPtr<TastNode> node(parser.Build(production));
            run.Result = static_cast<TastToken *>(node.get())->Text();
        }
    }
    root->Release();
    return run;
}

} // namespace

namespace {

enum { rR, rS, rQ, rG, rH };

const TztGrammar &ExampleGrammar()
{
    static const TztGrammar *grammar = [] {
        auto *g = new TztGrammar();
        g->Rule(rR, "R", Seq({T(kX), Opt(T(kY)), Rep(Seq({T(kComma), T(kZ)}))}), BuildDecisions);
        g->Finalize();
        return g;
    }();
    return *grammar;
}

struct WayPointState
{
    int Alternative;
    int ParentIndex;   // index in the same vector, -1 for none
    int TokenIndex;
};

} // namespace

TEST(QbParserRuntime, WorkedExampleWayPointByWayPoint)
{
    TztBaseSQLContext context;
    TWordScanner scanner(Words());
    scanner.Initialize();
    scanner.Scan(QStringLiteral("X , Z"));
    ASSERT_EQ(scanner.GetTokenCount(), 4);
    TztGrammarParser parser(ExampleGrammar(), &scanner, &context);
    TztQBWayPointsCache &points = TztQBWayPointsCache::Instance();

    // The runtime operations, step by step as the documented table lays them out.
    TztWayPoint *r = points.AcquireWayPoint(nullptr, 0);
    r->AddRef();
    TztPooledList list;
    list->Add(r);
    EXPECT_EQ(r->GetTokenIndex(), -1);
    parser.Expect(list.Get(), kX);
    EXPECT_EQ(r->GetTokenIndex(), 0);
    TztPooledList skip;   // [ Y ]
    skip->CopyFrom(*list);
    parser.Branch(skip.Get(), 0);
    TztWayPoint *w1 = skip->GetItem(0);
    EXPECT_EQ(w1->GetParent(), r);
    EXPECT_EQ(w1->GetTokenIndex(), 0);
    EXPECT_FALSE(parser.KeepIfNext(list.Get(), kY));
    list->AddList(*skip);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItem(0), w1);
    TztPooledList done;   // { "," Z }
    done->CopyFrom(*list);
    parser.Branch(done.Get(), 0);
    TztWayPoint *w2 = done->GetItem(0);
    EXPECT_TRUE(parser.KeepIfNext(list.Get(), kComma));
    parser.Branch(list.Get(), 1);
    TztWayPoint *w3 = list->GetItem(0);
    EXPECT_EQ(w3->GetParent(), w1);
    parser.Expect(list.Get(), kComma);
    parser.Expect(list.Get(), kZ);
    EXPECT_EQ(w3->GetTokenIndex(), 2);
    parser.AddBranches(done.Get(), list.Get(), 0);
    TztWayPoint *w4 = done->GetItem(1);
    EXPECT_EQ(w4->GetParent(), w3);
    EXPECT_EQ(w4->GetTokenIndex(), 2);
    EXPECT_FALSE(parser.KeepIfNext(list.Get(), kComma));
    list->MoveFrom(*done);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(0), w2);
    EXPECT_EQ(list->GetItem(1), w4);
    parser.Expect(list.Get(), 0);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItem(0), w4);
    parser.StartBuild(w4);
    const TztWayPointsList *path = parser.BuildPath();
    ASSERT_EQ(path->Count(), 4);
    EXPECT_EQ(path->GetItem(0), r);
    EXPECT_EQ(path->GetItem(1), w1);
    EXPECT_EQ(path->GetItem(2), w3);
    EXPECT_EQ(path->GetItem(3), w4);
    r->Release();

    // The grammar interpreter makes the same path: decisions 0 (no Y), 1 (one iteration),
    // 0 (stop).
    EXPECT_EQ(Drive(ExampleGrammar(), rR, QStringLiteral("X , Z")).Result.toStdString(), "0,1,0");
    EXPECT_EQ(Drive(ExampleGrammar(), rR, QStringLiteral("X Y , Z , Z")).Result.toStdString(),
              "1,1,1,0");
    EXPECT_EQ(Drive(ExampleGrammar(), rR, QStringLiteral("X , Y")).Result.toStdString(), "FAIL@2");
}

namespace {

struct OrderCase
{
    const char *Name;
    TztRule Rule;
    const char *Text;
    const char *Decisions;
};

} // namespace

TEST(QbParserRuntime, WhichCompleteParseIsBuilt)
{
    const OrderCase cases[] = {
        // At one decision: present before absent, the earlier alternative, fewer iterations.
        {"optional present wins", Seq({Opt(T(kA)), Rep(T(kA))}), "a", "1,0"},
        {"earlier alternative wins", Choice({T(kA), T(kA)}), "a", "0"},
        {"fewer iterations win", Seq({Rep(T(kA)), Rep(T(kA))}), "a a", "1,1,0,0"},
        // The later merge decides: the second optional group puts its present path first.
        {"later optional decides", Seq({Opt(T(kA)), Opt(T(kA))}), "a", "0,1"},
        // A choice, then an optional group the two readings pass differently.
        {"optional after choice decides", Seq({Choice({Seq({T(kA), T(kB)}), T(kA)}), Opt(T(kB))}),
         "a b", "1,1"},
        // An empty body stops a repetition instead of looping.
        {"empty iteration stops", Rep(Opt(T(kA))), "a a", "1,1,1,1,0"},
        // A closed gate removes its alternative.
        {"gate closed",
         Choice({Alt(T(kA)).Gate([](const TztBaseParser &) { return false; }), T(kA)}), "a", "1"},
        // A drop filter changes the language: "a" only when "b" does not follow it.
        {"drop filter",
         Seq({Choice({Alt(T(kA)).Drop(DropIfSecondNextIn({kB})), Seq({T(kA), T(kB)})}),
              Opt(T(kB))}),
         "a b", "1,0"},
        // Kind sets up to 570 and more.
        {"wide kind set", Choice({Alt(T(kBig)).Keep(KeepIfNextIn({kA, kBig})), T(kBig)}), "big",
         "0"},
    };
    for (const OrderCase &c : cases) {
        TztGrammar g;
        g.Rule(rS, "S", c.Rule, BuildDecisions);
        g.Finalize();
        EXPECT_EQ(Drive(g, rS, QString::fromLatin1(c.Text)).Result.toStdString(), c.Decisions)
            << c.Name;
    }
}

namespace {

/// BuildDecisions for a sequence whose production calls carry no meaning of their own.
TastNode *BuildSkippingCalls(TztBuild &build, TztMatch body, TastNode *target)
{
    for (TztMatch part : body) {
        if (part.IsCall())
            build.Skip(part);
        else if (part.Count() == 1 && part[0].IsCall())
            build.Skip(part[0]);
    }
    return BuildDecisions(build, body, target);
}

/// A dialect parser with data of its own that a filter reads.
class TWordsParser : public TztGrammarParser
{
public:
    using TztGrammarParser::TztGrammarParser;
    QStringList Reserved;
};

} // namespace

TEST(QbParserRuntime, ScopesFlagsAndDialectData)
{
    // Q sets RequireLeftOperand false for its own span; G's alternative is gated on the live
    // value, so G reads "a" inside Q and refuses it after Q (the flag is restored).
    TztGrammar g;
    g.Rule(rS, "S", Seq({P(rQ), Opt(P(rG))}), BuildSkippingCalls);
    g.Rule(rQ, "Q", P(rG));
    g.Rule(
        rG, "G",
        Choice({Alt(T(kA)).Gate([](const TztBaseParser &p) { return !p.RequireLeftOperand; })}));
    g.Scope(
        rQ,
        [](TztBaseParser &p) {
            const int saved = p.RequireLeftOperand;
            p.RequireLeftOperand = false;
            return saved;
        },
        [](TztBaseParser &p, int saved) { p.RequireLeftOperand = saved != 0; });
    g.Finalize();
    EXPECT_EQ(Drive(g, rS, QStringLiteral("a")).Result.toStdString(), "0,0");
    EXPECT_EQ(Drive(g, rS, QStringLiteral("a a")).Result.toStdString(), "FAIL@1");

    // A filter that reads the parser's own data (the words it was prepared with).
    TztGrammar h;
    h.Rule(rS, "S",
           Choice({Alt(T(999)).Drop(DropIfNextTextIn([](const TztBaseParser &p) {
                       return &static_cast<const TWordsParser &>(p).Reserved;
                   })),
                   Seq({T(999), T(999)})}),
           BuildDecisions);
    h.Finalize();
    for (const auto &[reserved, text, expected] :
         std::vector<std::tuple<QStringList, QString, std::string>>{
             {{}, "w", "0"}, {{"W"}, "w", "FAIL@1"}, {{"w"}, "w v", "1"}}) {
        TztBaseSQLContext context;
        TWordScanner scanner(Words());
        scanner.Initialize();
        scanner.Scan(text);
        TWordsParser parser(h, &scanner, &context);
        parser.Reserved = reserved;
        TztWayPoint *root = TztQBWayPointsCache::Instance().AcquireWayPoint(nullptr, 0);
        root->AddRef();
        std::string result;
        {
            TztPooledList list;
            list->Add(root);
            parser.Recognize(list.Get(), rS);
            parser.Expect(list.Get(), 0);
            if (list->IsEmpty()) {
                result = "FAIL@" + std::to_string(parser.GetFurthestTokenIndex());
            } else {
                parser.StartBuild(list->GetItem(0));
                parser.NextWayPoint();
                TastPtr<TastNode> node(parser.Build(rS));
                result = static_cast<TastToken *>(node.get())->Text().toStdString();
            }
        }
        root->Release();
        EXPECT_EQ(result, expected) << text.toStdString();
    }
}

TEST(QbParserRuntime, GrammarFaultsAreFoundWhenTheGrammarIsMade)
{
    {
        TztGrammar g;
        g.Rule(rS, "S", Seq({Opt(T(kA)), P(rS), T(kB)}));
        EXPECT_THROW(g.Finalize(), std::logic_error);   // left recursion through a nullable prefix
    }
    {
        TztGrammar g;
        g.Rule(rS, "S", P(rQ));
        EXPECT_THROW(g.Finalize(), std::logic_error);   // Q is not defined
    }
    {
        TztGrammar g;
        g.Rule(rS, "S", Seq({T(kA)}).Keep(KeepIfNext(kA)));
        EXPECT_THROW(g.Finalize(), std::logic_error);   // a filter on a plain sequence
    }
    {
        TztGrammar g;
        g.Rule(rS, "S", Seq({T(kA), Alt(T(kB))}));
        EXPECT_THROW(g.Finalize(), std::logic_error);   // Alt outside a choice
    }
}

TEST(QbParserRuntime, BuildChecksEveryProductionIsBuilt)
{
    // A builder that forgets its child production loses SQL: the build refuses that.
    TztGrammar g;
    g.Rule(rS, "S", Seq({T(kA), P(rQ)}), BuildDecisions);
    g.Rule(rQ, "Q", T(kB), BuildDecisions);
    g.Finalize();
    try {
        Drive(g, rS, QStringLiteral("a b"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("production Q was not built")))
            << e.what();
    }
}

TEST(QbParserRuntime, FirstSetsComeFromTheGrammar)
{
    const TztGrammar &g = TestGrammar();
    const TztKindSet identifierStart{tkIdent,   tkQuotedIdent, tkBackQuotedIdent, tkCount,
                                     tkSum,     tkAvg,         tkMin,             tkMax,
                                     tkFirst,   tkLast,        tkNulls,           tkRecursive};
    EXPECT_TRUE(g.FirstSet(tpIdentifier) == identifierStart);
    EXPECT_TRUE(g.FirstSet(tpQualifiedName) == identifierStart);
    const TztKindSet predicateTailStart{tkEq,  tkNe,  tkNe2, tkLt,      tkLe,
                                        tkGt,  tkGe,  tkNot, tkIn,      tkBetween,
                                        tkLike, tkIs, tkStarEq, tkEqStar};
    EXPECT_TRUE(g.FirstSet(tpPredicateTail) == predicateTailStart);
    const TztKindSet selectStart{tkWith, tkSelect, tkLParen};
    EXPECT_TRUE(g.FirstSet(tpSelectStatement) == selectStart);
    EXPECT_TRUE(g.IsNullable(tpJoinType));
    EXPECT_FALSE(g.IsNullable(tpExpression));
}

TEST(QbParserRuntime, PoolsReuseTheirObjects)
{
    QbEnv env;
    const QString sql = QStringLiteral(
        "select a, b from t left join u on t.x = u.x where a in (1, 2, 3) order by b");
    env.Parse(sql);   // warms the pools
    TztQBWayPointsCache &points = TztQBWayPointsCache::Instance();
    TztQBWayPointListsCache &lists = TztQBWayPointListsCache::Instance();
    const int pooledPoints = points.PooledCount();
    const int pooledLists = lists.PooledCount();
    EXPECT_GT(pooledPoints, 0);
    EXPECT_GT(pooledLists, 0);
    env.Parse(sql);
    // The second parse took what the first gave back and returned all of it.
    EXPECT_EQ(points.PooledCount(), pooledPoints);
    EXPECT_EQ(lists.PooledCount(), pooledLists);
    TztWayPoint *reused = points.AcquireWayPoint(nullptr, 0);
    reused->AddRef();
    EXPECT_EQ(points.PooledCount(), pooledPoints - 1);
    reused->Release();
    EXPECT_TRUE(points.Contains(reused));

    // Releasing a path's last reference pools every way point it alone held, nothing shared.
    TztWayPoint *root = points.AcquireWayPoint(nullptr, 0);
    root->AddRef();
    TztWayPoint *a = points.AcquireWayPoint(root, 0);
    TztWayPoint *b = points.AcquireWayPoint(a, 1);
    TztWayPoint *c = points.AcquireWayPoint(b, 1);
    TztWayPoint *d = points.AcquireWayPoint(a, 2);
    c->AddRef();
    d->AddRef();
    c->Release();
    EXPECT_TRUE(points.Contains(c));
    EXPECT_TRUE(points.Contains(b));
    EXPECT_FALSE(points.Contains(a));
    EXPECT_FALSE(points.Contains(root));
    d->Release();
    EXPECT_TRUE(points.Contains(a));
    root->Release();
    EXPECT_TRUE(points.Contains(root));
}

TEST(QbParserRuntime, TwoThreadsParseAtOnce)
{
    const QString sql = QStringLiteral(
        "with w as (select x, y from s where y between 1 and 9) select a.x, count(*) from w a "
        "join t b on a.x = b.x and b.y in (1, 2, 3) left join (select z from u) q on q.z = a.y "
        "where a.x like 'p%' or exists (select 1 from v where v.k = a.x) group by a.x "
        "order by 2 desc nulls last limit 10");
    QString expected;
    {
        QbEnv env;
        expected = env.OneLine(sql);
    }
    ASSERT_FALSE(expected.startsWith("ERROR"));
    std::atomic<int> wrong{0};
    auto work = [&] {
        QbEnv env;   // a context is used on one thread; the pools are shared
        for (int i = 0; i < 200; ++i)
            if (env.OneLine(sql) != expected)
                ++wrong;
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {

QString Repeat(const QString &piece, int count, const QString &separator = QString())
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << piece.arg(i);
    return parts.join(separator);
}

/// Parses, writes, parses the text again and frees everything; the error text when refused.
QString ParseWriteAgain(QbEnv &env, const QString &sql)
{
    QString result;
    try {
        TastPtr<TSQLSelectStatement> tree = env.Parse(sql);
        const QString text = env.Write(tree.get());
        TastPtr<TastNode> copy(static_cast<TastNode *>(tree->Clone(&env.Context)));
        TastPtr<TSQLSelectStatement> again = env.Parse(text);
        EXPECT_EQ(env.Write(again.get()), text);
        EXPECT_EQ(env.Write(copy.get()), text);
        result = QStringLiteral("OK");
    } catch (const EztSQLError &e) {
        result = e.Message();
    }
    return result;
}

} // namespace

TEST(QbParserRuntime, LongAndDeepInputsEndInATreeOrTheClearError)
{
    QbEnv env;

    // 100,000 opening brackets: past the nesting bound, refused at the token reached.
    const QString brackets = QStringLiteral("select ") + QString(100000, QLatin1Char('('));
    const QString refused = ParseWriteAgain(env, brackets);
    EXPECT_TRUE(refused.startsWith(
        QStringLiteral("The statement is too complex to parse.\r\n Unexpected token \"(\"")))
        << refused.left(200).toStdString();

    // A 5,000-term AND chain, a 10,000-item IN list, a 300-item list of keyword names and
    // 200 nested sub-selects all parse, write and parse again.
    const QString andChain = QStringLiteral("select a from t where ")
                             + Repeat(QStringLiteral("c%1 = %1"), 5000, QStringLiteral(" and "));
    EXPECT_EQ(ParseWriteAgain(env, andChain).toStdString(), "OK");
    const QString inList = QStringLiteral("select a from t where a in (")
                           + Repeat(QStringLiteral("%1"), 10000, QStringLiteral(", ")) + ")";
    EXPECT_EQ(ParseWriteAgain(env, inList).toStdString(), "OK");
    QStringList keywordNames;
    for (int i = 0; i < 300; ++i)
        keywordNames << QStringList{"count", "sum", "avg", "min", "max", "first", "last", "nulls"}
                            .at(i % 8);
    EXPECT_EQ(ParseWriteAgain(env, QStringLiteral("select ") + keywordNames.join(", ")
                                       + " from t").toStdString(),
              "OK");
    QString nested = QStringLiteral("select 1");
    for (int i = 0; i < 200; ++i)
        nested = QStringLiteral("select * from (%1) q%2").arg(nested).arg(i);
    EXPECT_EQ(ParseWriteAgain(env, nested).toStdString(), "OK");
    QString inNested = QStringLiteral("select 1");
    for (int i = 0; i < 200; ++i)
        inNested = QStringLiteral("select a from t where a in (%1)").arg(inNested);
    EXPECT_EQ(ParseWriteAgain(env, inNested).toStdString(), "OK");

    // Left-folding chains deepen the tree per term: long ones parse, too long ones are refused
    // before they could make a tree the writers cannot walk.
    EXPECT_EQ(
        ParseWriteAgain(env, QStringLiteral("select ")
                                 + Repeat(QStringLiteral("a%1"), 2000, QStringLiteral(" + ")))
            .toStdString(),
        "OK");
    const QString longSum =
        ParseWriteAgain(env, QStringLiteral("select ")
                                 + Repeat(QStringLiteral("a%1"), 50000, QStringLiteral(" || ")));
    EXPECT_TRUE(longSum.startsWith(QStringLiteral("The statement is too complex to parse.")));
}
