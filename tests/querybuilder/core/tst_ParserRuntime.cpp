// The parser runtime: way points and their pools, the filters, the grammar interpreter's
// order rules, the bounds that keep every input finite, and the checks of the build pass.

#include "QbTestSupport.h"
#include "tests/support/qb/QbGrowth.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztGrammar.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztScanner.h"

#include <QHash>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include <functional>
#include <pthread.h>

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
    TztWayPoint *root = parser.WayPoints().AcquireWayPoint(nullptr, 0);
    root->AddRef();
    Run run;
    {
        TztPooledList list(parser.Lists());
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
    TztQBWayPointsCache &points = parser.WayPoints();

    // The runtime operations, step by step as the documented table lays them out.
    TztWayPoint *r = points.AcquireWayPoint(nullptr, 0);
    r->AddRef();
    TztPooledList list(parser.Lists());
    list->Add(r);
    EXPECT_EQ(r->GetTokenIndex(), -1);
    parser.Expect(list.Get(), kX);
    EXPECT_EQ(r->GetTokenIndex(), 0);
    TztPooledList skip(parser.Lists());   // [ Y ]
    skip->CopyFrom(*list);
    parser.Branch(skip.Get(), 0);
    TztWayPoint *w1 = skip->GetItem(0);
    EXPECT_EQ(w1->GetParent(), r);
    EXPECT_EQ(w1->GetTokenIndex(), 0);
    EXPECT_FALSE(parser.KeepIfNext(list.Get(), kY));
    list->AddList(*skip);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItem(0), w1);
    TztPooledList done(parser.Lists());   // { "," Z }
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

/// BuildDecisions for a choice whose production calls carry no meaning of their own.
TastNode *BuildSkippingChoice(TztBuild &build, TztMatch body, TastNode *target)
{
    std::vector<TztMatch> pending{body};
    while (!pending.empty()) {
        TztMatch part = pending.back();
        pending.pop_back();
        if (part.IsCall()) {
            build.Skip(part);
            continue;
        }
        for (TztMatch child : part)
            pending.push_back(child);
    }
    return BuildDecisions(build, body, target);
}

/// \a word \a count times, separated by blanks.
QString RepeatJoinedWords(const QString &word, int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << word;
    return words.join(QLatin1Char(' '));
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
        TztWayPoint *root = parser.WayPoints().AcquireWayPoint(nullptr, 0);
        root->AddRef();
        std::string result;
        {
            TztPooledList list(parser.Lists());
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
    // One parser's pools: a parse gives every way point and list back, and the next parse on
    // the same parser takes them again instead of allocating more.
    TztBaseSQLContext context;
    TWordScanner scanner(Words());
    scanner.Initialize();
    scanner.Scan(QStringLiteral("X Y , Z , Z"));
    TztGrammarParser parser(ExampleGrammar(), &scanner, &context);
    TztQBWayPointsCache &points = parser.WayPoints();
    TztQBWayPointListsCache &lists = parser.Lists();
    auto parseOnce = [&] {
        TztWayPoint *root = points.AcquireWayPoint(nullptr, 0);
        root->AddRef();
        {
            TztPooledList list(lists);
            list->Add(root);
            parser.Recognize(list.Get(), rR);
            parser.Expect(list.Get(), 0);
            ASSERT_EQ(list->Count(), 1);
            parser.StartBuild(list->GetItem(0));
        }
        parser.StartBuild(nullptr);   // the build path lets go of the chosen path
        root->Release();
    };
    parseOnce();
    const std::int64_t made = points.Acquired();
    const int pooledPoints = points.PooledCount();
    const int pooledLists = lists.PooledCount();
    EXPECT_GT(pooledPoints, 0);
    EXPECT_GT(pooledLists, 0);
    parseOnce();
    EXPECT_EQ(points.Acquired(), 2 * made);
    EXPECT_EQ(points.PooledCount(), pooledPoints);   // all given back, none added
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

    // A splice holds the segment it stands for; the segment goes when the splice does.
    TztWayPoint *base = points.AcquireSegmentBase(3);
    TztWayPoint *inside = points.AcquireWayPoint(base, 1);
    TztWayPoint *caller = points.AcquireWayPoint(nullptr, 0);
    caller->AddRef();
    TztWayPoint *splice = points.AcquireSplice(caller, inside);
    splice->AddRef();
    EXPECT_EQ(splice->GetTokenIndex(), 3);
    splice->Release();
    EXPECT_TRUE(points.Contains(inside));
    EXPECT_TRUE(points.Contains(base));
    EXPECT_FALSE(points.Contains(caller));
    caller->Release();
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
        QbEnv env;   // a context is used on one thread; each parse has its own pools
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

namespace {

/// A parser that keeps paths apart by the alternative of their last decision (as a dialect
/// that ranks finished paths by what they carry would) and lets the last one win.
class TKeyedParser : public TztGrammarParser
{
public:
    using TztGrammarParser::TztGrammarParser;
    bool UsesPathKeys() const override { return true; }
    std::int64_t PathKey(const TztWayPoint *point) const override
    {
        return point->GetAlternative();
    }
    void ReorderFinishedPaths(TztWayPointsList *list) override
    {
        Finished = list->Count();
        TztWayPoint *last = list->GetItem(list->Count() - 1);
        last->AddRef();
        list->Clear();
        list->Add(last);
        last->Release();
    }
    int Finished = 0;
};

/// Recognizes \a text with \a parser and builds the first finished path: its decisions, the
/// finished paths and the work.
struct Work
{
    std::string Decisions;
    int Finished = 0;
    TztParseWork Made;
};

Work RunOn(TztGrammarParser &parser, int production)
{
    Work work;
    TztWayPoint *root = parser.WayPoints().AcquireWayPoint(nullptr, 0);
    root->AddRef();
    {
        TztPooledList list(parser.Lists());
        list->Add(root);
        parser.Recognize(list.Get(), production);
        parser.Expect(list.Get(), 0);
        work.Finished = list->Count();
        parser.ReorderFinishedPaths(list.Get());
        work.Made = parser.Work();
        if (!list->IsEmpty()) {
            parser.StartBuild(list->GetItem(0));
            parser.NextWayPoint();
            TastPtr<TastNode> node(parser.Build(production));
            work.Decisions = static_cast<TastToken *>(node.get())->Text().toStdString();
        }
    }
    root->Release();
    return work;
}

} // namespace

TEST(QbParserRuntime, EqualFuturesAreMergedAndTheSameReadingIsBuilt)
{
    // Each "a" reads two ways; without merging the paths would double per word. The reading
    // built is the one of the earlier alternative everywhere, as before.
    TztGrammar g;
    g.Rule(rS, "S", Rep(Choice({T(kA), Seq({Opt(T(kB)), T(kA)})})), BuildDecisions);
    g.Finalize();
    const QString text = RepeatJoinedWords(QStringLiteral("a"), 40);
    TztBaseSQLContext context;
    TWordScanner scanner(Words());
    scanner.Initialize();
    scanner.Scan(text);
    TztGrammarParser parser(g, &scanner, &context);
    const Work merged = RunOn(parser, rS);
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected += "1,0,";
    EXPECT_EQ(merged.Decisions, expected + "0");
    EXPECT_EQ(merged.Finished, 1);
    // Merged, a pass holds at most two paths; the repetition keeps one stop per pass.
    EXPECT_LE(merged.Made.MostLivePaths, 40 + 3);
    EXPECT_LT(merged.Made.WayPoints, 40 * 12);

    // A dialect with path keys keeps the readings apart and chooses among them itself.
    TKeyedParser keyed(g, &scanner, &context);
    const Work apart = RunOn(keyed, rS);
    EXPECT_EQ(keyed.Finished, 1);   // the stops share the key 0
    TztGrammar h;
    h.Rule(rS, "S", Choice({T(kA), T(kA), T(kA)}), BuildDecisions);
    h.Finalize();
    TWordScanner one(Words());
    one.Initialize();
    one.Scan(QStringLiteral("a"));
    TKeyedParser chooser(h, &one, &context);
    EXPECT_EQ(RunOn(chooser, rS).Decisions, "2");
    EXPECT_EQ(chooser.Finished, 3);
    TztGrammarParser plain(h, &one, &context);
    EXPECT_EQ(RunOn(plain, rS).Decisions, "0");
    (void)apart;
}

TEST(QbParserRuntime, AProductionIsReadOncePerTokenAndItsReadingReused)
{
    // B = "(" B ")" | X ; C = "(" C ")" | Y ; S = B | C | "(" S ")" | Z. Nested brackets open
    // three readings per level; every level reads B and C again at the same token. Reused
    // readings keep the work linear in the depth, and the tree is the same either way.
    enum { pB = 10, pC };
    TztGrammar g;
    g.Rule(rS, "S",
           Choice({P(pB), P(pC), Seq({T(kComma), P(rS), T(kComma)}), T(kZ)}),
           BuildSkippingChoice);
    g.Rule(pB, "B", Choice({Seq({T(kComma), P(pB), T(kComma)}), T(kX)}), BuildSkippingChoice);
    g.Rule(pC, "C", Choice({Seq({T(kComma), P(pC), T(kComma)}), T(kY)}), BuildSkippingChoice);
    g.Finalize();
    std::vector<std::int64_t> perToken;
    for (int depth : {10, 100, 400}) {
        const QString text = RepeatJoinedWords(QStringLiteral(","), depth) + QStringLiteral(" Y ")
                             + RepeatJoinedWords(QStringLiteral(","), depth);
        TztBaseSQLContext context;
        TWordScanner scanner(Words());
        scanner.Initialize();
        scanner.Scan(text);
        TztGrammarParser reusing(g, &scanner, &context);
        const Work fast = RunOn(reusing, rS);
        TztGrammarParser again(g, &scanner, &context);
        again.ReuseReadings = false;
        const Work slow = RunOn(again, rS);
        EXPECT_EQ(fast.Decisions, slow.Decisions) << depth;
        EXPECT_EQ(fast.Decisions.substr(0, 2), "1,") << depth;   // read as C, the first fit
        perToken.push_back(fast.Made.WayPoints / scanner.GetTokenCount());
        if (depth == 400) {
            EXPECT_GT(slow.Made.WayPoints, 20 * fast.Made.WayPoints);
        }
    }
    EXPECT_LE(perToken.back(), 2 * perToken.front());
}

TEST(QbParserRuntime, WorkPerTokenStaysFlatAsReportConstructsRepeat)
{
    QbEnv env;
    CheckLinearGrowth(env.Context);
}

TEST(QbParserRuntime, TheDeepestTreesTheBoundLetsThroughFitAWorkerThreadsStack)
{
    // A thousand nested brackets and an 11,500-term sum (a tree as deep as the nesting bound
    // lets through) parse; building, writing, cloning and freeing them recurses that deep, so
    // they must fit well inside the 8 MiB a worker thread has (here: half of it).
    const QString brackets = GrowthConstructs()[3].Make(1000);
    const QString sum =
        QStringLiteral("select ") + RepeatJoinedWords(QStringLiteral("a +"), 11500) + " b from t";
    std::string outcome;
    auto work = [&] {
        QbEnv env;
        for (const QString &sql : {brackets, sum})
            outcome += ParseWriteAgain(env, sql).toStdString() + ";";
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's red zones make every frame several times larger.
    pthread_attr_setstacksize(&attributes, 16 << 20);
#else
    pthread_attr_setstacksize(&attributes, 4 << 20);
#endif
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void *job) -> void * {
                      std::unique_ptr<std::function<void()>> run(
                          static_cast<std::function<void()> *>(job));
                      (*run)();
                      return nullptr;
                  },
                  new std::function<void()>(work)),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(outcome, "OK;OK;");
}
