// The DB2 parser's frame: the order in which a choice hands on its paths, the readings chosen
// apart from that order (a select mode, a two-word register) with path merging on, where a
// failed parse points, the identifier entry's refusals, and a long keyword-named select list.

#include "DB2GrammarEnv.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztStatements.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;
using namespace qbtest;

namespace {

/// A DB2 parser that merges no two paths (each path is its own key), so that every reading
/// stays in the list in the order the choices hand them on.
class TUnmergedDB2Parser : public DB2Parser
{
public:
    using DB2Parser::DB2Parser;
    bool UsesPathKeys() const override { return true; }
    bool RanksByPathKey() const override { return false; }
    std::int64_t PathKey(const TztWayPoint *point) const override
    {
        return std::int64_t(reinterpret_cast<std::uintptr_t>(point));
    }
};

/// The root below which \a point stands, and the alternative of the first decision after it.
std::pair<const TztWayPoint *, int> RootAndFirstChoice(const TztWayPoint *point)
{
    const TztWayPoint *child = nullptr;
    while (point->GetParent()) {
        child = point;
        point = point->GetParent();
    }
    return {point, child ? child->GetAlternative() : -1};
}

} // namespace

TEST(DB2Frame, AChoiceHandsOnItsPathsGroupedByAlternative)
{
    // [p, q] through ValuesRow on "(1)": both alternatives (a bracketed expression, a row of
    // one) read it, and the list comes out p.A0, q.A0, p.A1, q.A1.
    TDB2GrammarEnv env;
    std::unique_ptr<TztBaseScanner> scanner(env.Provider.CreateScanner());
    scanner->Scan(QStringLiteral("(1)"));
    TUnmergedDB2Parser parser(scanner.get(), &env.Context);
    TztWayPoint *p = parser.WayPoints().AcquireWayPoint(nullptr, 0);
    TztWayPoint *q = parser.WayPoints().AcquireWayPoint(nullptr, 1);
    {
        TztPooledList list(parser.Lists());
        list->Add(p);
        list->Add(q);
        p->AddRef();
        q->AddRef();
        parser.Recognize(list.Get(), dpValuesRow);
        parser.Expect(list.Get(), dbEof);
        ASSERT_EQ(list->Count(), 4);
        const std::pair<const TztWayPoint *, int> expected[] = {{p, 0}, {q, 0}, {p, 1}, {q, 1}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(RootAndFirstChoice(list->GetItem(i)), expected[i]) << i;
    }
    p->Release();
    q->Release();
}

TEST(DB2Frame, MarkedReadingsLoseToTheirTwinsWithMergingOn)
{
    // Each text also reads the other way (the word as a name, CURRENT as a column with an
    // alias); the select mode and the register win.
    CheckDB2Rows({
        {enStatement, "SELECT DISTINCT a FROM t",
         "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectI"
         "temExpression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObjec"
         "t(Identifier't')))))"},
        {enStatement, "SELECT ALL a FROM t",
         "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectItemEx"
         "pression(Column(ObjectColumn(Identifier'a')))) FromClause(FromObject(DatabaseObject(Ide"
         "ntifier't')))))"},
        {enStatement, "SELECT DISTINCT, a FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Object"
         "Column(Identifier'DISTINCT'))) SelectItemExpression(Column(ObjectColumn(Identifier'a'))"
         ")) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "SELECT CURRENT DATE FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(Buil"
         "tin'Current' NodeSpace{Kind=2} Builtin'Date'))) FromClause(FromObject(DatabaseObject(Id"
         "entifier't')))))"},
        {enStatement, "SELECT a, current timestamp FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Object"
         "Column(Identifier'a'))) SelectItemExpression(Constant(Builtin'Current' NodeSpace{Kind=2"
         "} Builtin'TimeStamp'))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "SELECT CURRENT FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(Object"
         "Column(Identifier'CURRENT')))) FromClause(FromObject(DatabaseObject(Identifier't')))))"},
        {enStatement, "SELECT CURRENT x FROM t",
         "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressi"
         "onAlias(Identifier'x') Column(ObjectColumn(Identifier'CURRENT')))) FromClause(FromObjec"
         "t(DatabaseObject(Identifier't')))))"},
    });
}

TEST(DB2Frame, FailuresNameTheTokenAfterTheFurthestReached)
{
    TDB2GrammarEnv env;
    CheckSelectParseErrors(env.Context, {
        {"", "EOF", 0, 1, 1},
        {"select a from t where", "EOF", 21, 1, 22},              // the end token
        {"select 'abc", "'abc", 7, 1, 8},                          // an unterminated string
        {"select t . * from t", "*", 11, 1, 12},
        // a six-part name: it may still begin a function name, so "(" is missing at FROM
        {"select a.b.c.d.e.f from t", "from", 19, 1, 20},
        {"(select a from t order by a)", ")", 27, 1, 28},
        {"select a from t ; ;", ";", 18, 1, 19},
        {"select a\r\n from t where x = 1 )", ")", 30, 2, 21},     // after CR LF
        {"select a \xF0\x9F\x98\x80 b from t", "b", 12, 1, 13},    // a 4-byte character
        {"select a from t fetch first 1.5 rows only", "1.5", 28, 1, 29},
    });
}

TEST(DB2Frame, IdentifierEntryRefusesBlanksAndCommentsAndTheQuotedRetryFollows)
{
    TDB2GrammarEnv env;
    for (const char *text : {"a b", "a/*c*/", " a", "a--", "YEAR"})
        EXPECT_EQ(TastPtr<TastTokenIdentifier>(env.Context.ParseIdentifier(
                      QString::fromUtf8(text))).get(),
                  nullptr)
            << text;
    TastPtr<TastTokenIdentifier> plain(env.Context.ParseIdentifier(QStringLiteral("select")));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Text().toStdString(), "select");
    for (const char *text : {"a b", "a/*c*/", "YEAR"}) {
        TastPtr<TastTokenIdentifier> quoted(
            env.Context.ParseIdentifierQuoted(QString::fromUtf8(text)));
        ASSERT_TRUE(quoted) << text;
        EXPECT_EQ(quoted->Text().toStdString(), text);
        EXPECT_TRUE(quoted->CaseSensitive()) << text;
    }
}

TEST(DB2Frame, ThreeHundredKeywordNamedColumnsParse)
{
    QStringList names;
    const std::vector<int> kinds = DB2NonReservedKeywords().Kinds();
    for (int i = 0; i < 300; ++i) {
        const int kind = kinds[size_t(i * 7) % kinds.size()];
        names << (kind == dbEndExec ? QStringLiteral("END-EXEC")
                                    : DB2Scanner::KeywordText(kind).toUpper());
    }
    TDB2GrammarEnv env;
    TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(
        QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM t")));
    ASSERT_TRUE(tree);
    auto *block = dynamic_cast<TSQLSubQuerySelectExpression *>(tree->GetItem(0));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->SelectItems->GetCount(), 300);
}
