// The DB2 clauses of the tree (FETCH FIRST, FOR ..., OPTIMIZE FOR, isolation, TABLESAMPLE,
// ONLY / OUTER around a table, the derived-table prefixes, TABLE( ) around a table function):
// written in the builder's keyword case and layout, copied by Clone and Assign, and gone after
// a switch to another dialect.
// The trees are read by the SQL-92 parser and then attached to the DB2 provider, so these
// tests hold whatever DB2 reader exists.

#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"
#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qb;
using namespace qbtest;

namespace {

/// The first node of class T in the tree, in tree order.
template <class T>
T *First(TastNodeBase *tree, int skip = 0)
{
    TastNodeList list;
    CollectDescendants(tree, list);
    for (TastNodeBase *node : list) {
        // The cast also accepts classes derived from T, so such nodes count towards skip as well.
        if (auto *found = dynamic_cast<T *>(node)) {
            // Only nodes of the wanted type use up skip. With skip 1 the first match lowers it to
            // 0 and the second match is returned.
            if (skip-- == 0)
                return found;
        }
    }
    // Null means the tree has no more than skip nodes of the type. Most callers use the result at
    // once, so their SQL must contain enough of them.
    return nullptr;
}

// The count is kept as text, not as a value, which is why "01" can be written back as 01. The
// caller hands the new token to a clause, which then owns it.
TastTokenNumber *Number(TztBaseSQLContext *c, const char *text)
{
    return new TastTokenNumber(c, QString::fromLatin1(text));
}

TastTokenKeyword *Keyword(TztBaseSQLContext *c, const char *text)
{
    return new TastTokenKeyword(c, QString::fromLatin1(text));
}

/// A tree read as SQL-92 and then put into a DB2 context. The DB2 provider outlives the
/// context's environment, and the tree is freed before either.
struct TDb2Tree
{
    explicit TDb2Tree(const char *sql)
    {
        Tree = Env.Parse(QString::fromLatin1(sql));
        // The switch has to follow the parse, which runs under the SQL-92 provider. It is also
        // what gives the existing nodes their DB2 extenders, so Statement() and Block() have
        // something to return.
        Env.Context.SetSyntaxProvider(&Db2);
    }
    ~TDb2Tree()
    {
        // The tree goes first, while the DB2 provider is still set, so that the switch back on the
        // next line finds no tree to work on.
        Tree.reset();
        Env.Context.SetSyntaxProvider(&Env.Provider);
    }
    TztBaseSQLContext *Ctx() { return &Env.Context; }
    TDB2SQLSelectStatementExtender *Statement()
    {
        return Tree->ExtenderAs<TDB2SQLSelectStatementExtender>();
    }
    // Blocks are numbered in tree order: 0 is the outer SELECT and 1 the SELECT of the first
    // derived table.
    TDB2SubQuerySelectExpressionExtender *Block(int skip = 0)
    {
        return First<TSQLSubQuerySelectExpression>(Tree.get(), skip)
            ->ExtenderAs<TDB2SubQuerySelectExpressionExtender>();
    }
    QString Write(TSQLBuilder *builder = nullptr) { return Env.Write(Tree.get(), builder); }

    // Members are destroyed in reverse order of declaration, so moving this one below Env would
    // let the provider die before the context that used it.
    TztDB2SyntaxProvider Db2;
    TQbEnv<TztSQL92SyntaxProvider> Env;
    TastPtr<TSQLSelectStatement> Tree;
};

/// Sets every DB2 clause of "select a, b from t x, (select c from u) q, f(1, 'x') g", the
/// statement's clauses in the reverse of their written order.
void SetAllClauses(TDb2Tree &t)
{
    TztBaseSQLContext *c = t.Ctx();
    auto *isolation = new TDB2SQLIsolationClause(c);
    isolation->IsolationLevel = Keyword(c, "RS");
    isolation->LockMode = Keyword(c, "Share");
    t.Statement()->IsolationClause = isolation;
    auto *optimize = new TDB2SQLOptimizeForClause(c);
    optimize->RowCount = Number(c, "20");
    t.Statement()->OptimizeForClause = optimize;
    auto *forUpdate = new TDB2SQLForUpdateClause(c);
    // The loop takes the first two columns of the tree, a and b, and adds clones of them, because
    // the originals still belong to the select list. The result is "For Update Of a, b".
    for (int i = 0; i < 2; ++i)
        forUpdate->AddItem(static_cast<TastNode *>(
            First<TSQLObjectColumn>(t.Tree.get(), i)->Clone(c)));
    t.Statement()->ForClause = forUpdate;

    // FETCH FIRST hangs on the SELECT block and not on the statement like the three clauses above,
    // though it is written before them.
    auto *fetch = new TSQLFetchFirst(c);
    fetch->RowCount = Number(c, "5");
    t.Block()->FetchFirst = fetch;

    // The sample clause is a free list of tokens, so its blanks are decided here. Bernoulli, the
    // one part added with true, gets a blank before it, and the bracket follows without one:
    // "TableSample Bernoulli(10)".
    auto *sample = new TastNodeWithList(c);
    sample->AddKeyword(QStringLiteral("TableSample"), false, 3);
    sample->AddKeyword(QStringLiteral("Bernoulli"), true, 3);
    sample->AddSymbol(QStringLiteral("("), false, 3);
    sample->AddNumber(QStringLiteral("10"), false, 3);
    sample->AddSymbol(QStringLiteral(")"), false, 3);
    // The first plain table in tree order is t, ahead of the u inside the derived table, so the
    // sample lands behind the alias x.
    First<TSQLFromObject>(t.Tree.get())->ExtenderAs<TDB2SQLFromObjectExtender>()->TableSample =
        sample;
    First<TSQLFromQuery>(t.Tree.get())->ExtenderAs<TDB2SQLFromQueryExtender>()->PrefixKeyword =
        Keyword(c, "Lateral");
}

const char *const kAllSources = "select a, b from t x, (select c from u) q, f(1, 'x') g";
// TABLE( ) around f is not set by SetAllClauses. It comes from the DB2 provider as soon as the
// tree is attached to it.
const char *const kAllWritten =
    "Select a, b From t x TableSample Bernoulli(10), Lateral (Select c From u) q, "
    "TABLE(f(1, 'x')) g Fetch First 5 Rows Only For Update Of a, b Optimize For 20 Rows "
    "With RS Use And Keep Share Locks";

} // namespace

TEST(DB2Extensions, ClauseWriters)
{
    // (setup on "select a from t", written text); one clause per row.
    using Setup = std::function<void(TDb2Tree &)>;
    // Each of these helpers returns a setup to run later on a fresh tree. A null count leaves
    // RowCount unset, which is written as "Fetch First Row Only".
    auto fetch = [](const char *count) {
        return Setup([count](TDb2Tree &t) {
            auto *node = new TSQLFetchFirst(t.Ctx());
            if (count)
                node->RowCount = Number(t.Ctx(), count);
            t.Block()->FetchFirst = node;
        });
    };
    auto optimize = [](const char *count) {
        return Setup([count](TDb2Tree &t) {
            auto *node = new TDB2SQLOptimizeForClause(t.Ctx());
            node->RowCount = Number(t.Ctx(), count);
            t.Statement()->OptimizeForClause = node;
        });
    };
    // A null lock leaves LockMode unset, and the whole "Use And Keep ... Locks" part is then left
    // out.
    auto isolation = [](const char *level, const char *lock) {
        return Setup([level, lock](TDb2Tree &t) {
            auto *node = new TDB2SQLIsolationClause(t.Ctx());
            node->IsolationLevel = Keyword(t.Ctx(), level);
            if (lock)
                node->LockMode = Keyword(t.Ctx(), lock);
            t.Statement()->IsolationClause = node;
        });
    };
    // Row or Rows depends on the text of the count and not on its value: "1" gives Row, while "01"
    // gives Rows.
    const struct
    {
        Setup setup;
        const char *written;
    } rows[] = {
        {fetch("1"), "Select a From t Fetch First 1 Row Only"},
        {fetch("10"), "Select a From t Fetch First 10 Rows Only"},
        {fetch("01"), "Select a From t Fetch First 01 Rows Only"},
        {fetch(nullptr), "Select a From t Fetch First Row Only"},
        {optimize("1"), "Select a From t Optimize For 1 Row"},
        {optimize("100"), "Select a From t Optimize For 100 Rows"},
        {isolation("UR", nullptr), "Select a From t With UR"},
        {isolation("RR", "Exclusive"), "Select a From t With RR Use And Keep Exclusive Locks"},
        {[](TDb2Tree &t) { t.Statement()->ForClause = new TDB2SQLForUpdateClause(t.Ctx()); },
         "Select a From t For Update"},
        {[](TDb2Tree &t) { t.Statement()->ForClause = new TDB2SQLForReadOnlyClause(t.Ctx()); },
         "Select a From t For Read Only"},
        {[](TDb2Tree &t) { t.Statement()->ForClause = new TDB2SQLForFetchOnlyClause(t.Ctx()); },
         "Select a From t For Fetch Only"},
        {[](TDb2Tree &t) {
             // A scope keyword makes the writer put the table name in brackets, so t becomes
             // "Outer (t)".
             First<TSQLFromObject>(t.Tree.get())
                 ->ExtenderAs<TDB2SQLFromObjectExtender>()
                 ->ScopeKeyword = Keyword(t.Ctx(), "Outer");
         },
         "Select a From Outer (t)"},
    };
    for (const auto &row : rows) {
        // A new tree for every row keeps the clause of one row out of the text of the next.
        TDb2Tree t("select a from t");
        row.setup(t);
        EXPECT_EQ(t.Write().toStdString(), row.written);
    }
}

TEST(DB2Extensions, EveryClauseInItsPlaceAndOrder)
{
    TDb2Tree t(kAllSources);
    SetAllClauses(t);
    EXPECT_EQ(t.Write().toStdString(), kAllWritten);

    TSQLBuilderFast upper;
    // The format reaches the tokens set by hand as well as the fixed words of the clauses: Share
    // becomes SHARE, while the names a, b and x and the string 'x' stay as they are.
    upper.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(t.Write(&upper).toStdString(),
              "SELECT a, b FROM t x TABLESAMPLE BERNOULLI(10), LATERAL (SELECT c FROM u) q, "
              "TABLE(f(1, 'x')) g FETCH FIRST 5 ROWS ONLY FOR UPDATE OF a, b "
              "OPTIMIZE FOR 20 ROWS WITH RS USE AND KEEP SHARE LOCKS");
}

TEST(DB2Extensions, MainPartsFromNewLineBreaksBeforeEachClause)
{
    TDb2Tree t("select a from t");
    auto *fetch = new TSQLFetchFirst(t.Ctx());
    fetch->RowCount = Number(t.Ctx(), "3");
    t.Block()->FetchFirst = fetch;
    t.Statement()->ForClause = new TDB2SQLForReadOnlyClause(t.Ctx());
    auto *optimize = new TDB2SQLOptimizeForClause(t.Ctx());
    optimize->RowCount = Number(t.Ctx(), "1");
    t.Statement()->OptimizeForClause = optimize;
    auto *isolation = new TDB2SQLIsolationClause(t.Ctx());
    isolation->IsolationLevel = Keyword(t.Ctx(), "UR");
    t.Statement()->IsolationClause = isolation;

    TSQLBuilderPiped piped;
    // With this setting each DB2 clause counts as a main part of the query like FROM and starts a
    // line of its own, ended by \r\n.
    piped.MainQueryFormat()->SetMainPartsFromNewLine(true);
    EXPECT_EQ(t.Write(&piped).toStdString(),
              "Select a\r\nFrom t\r\nFetch First 3 Rows Only\r\nFor Read Only\r\n"
              "Optimize For 1 Row\r\nWith UR");
    // The same builder and tree now give one line, which shows that the breaks come from the
    // format at the time of writing and are not stored in the tree.
    piped.MainQueryFormat()->SetMainPartsFromNewLine(false);
    EXPECT_EQ(t.Write(&piped).toStdString(),
              "Select a From t Fetch First 3 Rows Only For Read Only Optimize For 1 Row With UR");
}

TEST(DB2Extensions, StatementClausesOnlyOnTheWholeQuery)
{
    // FETCH FIRST belongs to every SELECT block, the FOR / OPTIMIZE / isolation clauses only to
    // the whole query: a derived table's statement gets no statement extender.
    TDb2Tree t("select a from (select c from u) q");
    auto *inner = First<TSQLFromQuery>(t.Tree.get())->Statement.Get();
    // ASSERT ends the test here, because the next line calls through the pointer.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->ExtenderAs<TDB2SQLSelectStatementExtender>(), nullptr);
    EXPECT_NE(t.Statement(), nullptr);
    auto *fetch = new TSQLFetchFirst(t.Ctx());
    fetch->RowCount = Number(t.Ctx(), "2");
    // Block 1 is the SELECT inside the brackets, so the clause must be written before the closing
    // bracket and not at the end of the whole text.
    t.Block(1)->FetchFirst = fetch;
    EXPECT_EQ(t.Write().toStdString(), "Select a From (Select c From u Fetch First 2 Rows Only) q");
}

TEST(DB2Extensions, TableFunctionsAndDerivedTablePrefixes)
{
    {
        // A table function without arguments keeps its empty brackets inside TABLE( ).
        TDb2Tree t("select * from f() g");
        // Nothing was set on this tree, so the wrapper comes from the provider alone.
        EXPECT_EQ(t.Write().toStdString(), "Select * From TABLE(f()) g");
    }
    {
        TDb2Tree t("select * from (select c from u) q");
        auto *ext = First<TSQLFromQuery>(t.Tree.get())->ExtenderAs<TDB2SQLFromQueryExtender>();
        ext->PrefixKeyword = Keyword(t.Ctx(), "Table");
        auto *until = new TastNodeWithList(t.Ctx());
        until->AddKeyword(QStringLiteral("Return Data Until"), false, 3);
        until->AddKeyword(QStringLiteral("Within"), true, 3);
        // The clause is written between the prefix keyword and the opening bracket. Its list
        // supplies the blank before Within, again through the true argument.
        ext->ReturnDataUntil = until;
        EXPECT_EQ(t.Write().toStdString(),
                  "Select * From Table Return Data Until Within (Select c From u) q");
    }
}

TEST(DB2Extensions, CloneAndAssignCopyTheClauses)
{
    TDb2Tree t(kAllSources);
    SetAllClauses(t);
    // Both copies are declared after t and so are freed before it, while their context is still
    // alive.
    TastPtr<TastNode> copy(static_cast<TastNode *>(t.Tree->Clone(t.Ctx())));
    EXPECT_EQ(t.Env.Write(copy.get()).toStdString(), kAllWritten);
    TastPtr<TSQLSelectStatement> assigned(new TSQLSelectStatement(t.Ctx()));
    // Assign fills a statement that starts out empty, so each clause in its text must have been
    // carried over by the call.
    assigned->Assign(t.Tree.get());
    EXPECT_EQ(t.Env.Write(assigned.get()).toStdString(), kAllWritten);
    // The copies own their clauses: freeing the original leaves them whole.
    t.Tree.reset();
    EXPECT_EQ(t.Env.Write(copy.get()).toStdString(), kAllWritten);
    EXPECT_EQ(t.Env.Write(assigned.get()).toStdString(), kAllWritten);
}

TEST(DB2Extensions, AnotherDialectAndBackDropsTheClauses)
{
    TDb2Tree t(kAllSources);
    SetAllClauses(t);
    const std::string plain = "Select a, b From t x, (Select c From u) q, f(1, 'x') g";
    // Leaving DB2 discards the extenders together with the clauses they hold, and the function
    // loses its TABLE( ) as well.
    t.Env.Context.SetSyntaxProvider(&t.Env.Provider);
    EXPECT_EQ(t.Write().toStdString(), plain);
    // Coming back creates new, empty extenders. TABLE( ) returns because it depends on the
    // provider alone, but the clauses set earlier are gone for good.
    t.Env.Context.SetSyntaxProvider(&t.Db2);
    EXPECT_EQ(t.Write().toStdString(),
              "Select a, b From t x, (Select c From u) q, TABLE(f(1, 'x')) g");
    EXPECT_EQ(t.Statement()->ForClause.Get(), nullptr);
    EXPECT_EQ(t.Block()->FetchFirst.Get(), nullptr);
}

TEST(DB2Extensions, ProviderRegistersTheExtenders)
{
    // This provider is used for its name only. The tree below brings its own, and its extenders
    // exist without any clause being set.
    TztDB2SyntaxProvider provider;
    EXPECT_EQ(provider.GetDisplayName(), "IBM DB2");
    TDb2Tree t("select a from t");
    EXPECT_NE(First<TSQLFromObject>(t.Tree.get())->ExtenderAs<TDB2SQLFromObjectExtender>(),
              nullptr);
    EXPECT_NE(t.Block(), nullptr);
}
