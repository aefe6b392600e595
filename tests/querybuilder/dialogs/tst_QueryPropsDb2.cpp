// The DB2 query-properties dialog on a union member: select mode and FETCH FIRST n ROWS ONLY,
// what it loads, what it writes, and the counts it refuses.

#include "DialogDriver.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"

#include <gtest/gtest.h>

using namespace Qb;
using dialogtest::RunProperties;

namespace {

// The names fix the order of the state text compared with Loaded. In that text + means ticked, -
// unticked, = gives a field's content and a trailing ~ marks a control that is disabled, so
// eFirst=0~ is a disabled field holding 0.
const QString kDb2Controls = "rbNone|rbDistinct|rbAll|cbFirst|eFirst";

// Couples a builder with the DB2 provider. A test loads a statement into qb, RunProperties drives
// the dialog with the steps and ends it with OK or Cancel, and the returned run carries the
// opening state, the messages, the update count and the resulting SQL.
class Db2PropsTest : public ::testing::Test
{
protected:
    // Declared ahead of qb, so it is destroyed after the builder that was given its address.
    TztDB2SyntaxProvider provider;
    qbtest::QbBuilder qb;
    void SetUp() override
    {
        RegisterDialectDialogs();
        qb->SetSyntaxProvider(&provider);
    }
    // Gives the builder its own provider back before the members are destroyed.
    void TearDown() override { qb->SetSyntaxProvider(&qb.Provider); }

    /// Loads \a sql and gives its block a FETCH FIRST clause of \a count ("" for none, nil
    /// for FETCH FIRST ROW ONLY without a number).
    void LoadWithFetch(const char *sql, const char *count)
    {
        qb.Load(QString::fromUtf8(sql));
        // The null test has to come first: nullptr is a valid argument that goes on to add a
        // clause with no RowCount, and reading *count would dereference it.
        if (count && !*count)
            return;
        TSQLSubQuerySelectExpression *block = qb.Member()->SelectNode();
        auto *extender = block->ExtenderAs<TDB2SubQuerySelectExpressionExtender>();
        // ASSERT_NE needs a function that returns void. When it fails it leaves this helper, not
        // the test that called it.
        ASSERT_NE(extender, nullptr);
        auto *fetch = new TSQLFetchFirst(block->Context());
        if (count)
            fetch->RowCount = new TastTokenNumber(block->Context(), QString::fromUtf8(count));
        extender->FetchFirst = fetch;
    }
};

} // namespace

// Ticking cbFirst without typing a count writes the 0 already in the field, giving Fetch First 0
// Rows Only. A typed " +1" is reduced to the number 1, and 1 also selects the singular Row, where
// 5 gives Rows.
TEST_F(Db2PropsTest, LoadsEditsAndWritesTheMember)
{
    const struct
    {
        const char *Name;
        const char *Sql;
        const char *Fetch;   ///< "" none, nil FETCH FIRST ROW ONLY
        const char *Loaded;  ///< nil: not checked
        const char *Steps;
        bool Ok;
        const char *Expected;
    } cases[] = {
        {"defaults", "select parent.a from parent", "",
         "rbNone+|rbDistinct-|rbAll-|cbFirst-|eFirst=0~", "", true,
         "Select parent.a From parent"},
        {"FETCH FIRST 0 as designed", "select parent.a from parent", "", nullptr, "cbFirst+",
         true, "Select parent.a From parent Fetch First 0 Rows Only"},
        {"every control", "select parent.a from parent order by parent.a", "", nullptr,
         "rbDistinct+|cbFirst+|eFirst=5", true,
         "Select Distinct parent.a From parent Order By parent.a Fetch First 5 Rows Only"},
        {"signed and spaced counts as plain digits", "select parent.a from parent", "", nullptr,
         "rbAll+|cbFirst+|eFirst= +1", true,
         "Select All parent.a From parent Fetch First 1 Row Only"},
        {"loaded count", "select distinct parent.a from parent", "5",
         "rbNone-|rbDistinct+|rbAll-|cbFirst+|eFirst=5", "", true,
         "Select Distinct parent.a From parent Fetch First 5 Rows Only"},
        {"cleared", "select parent.a from parent", "5", nullptr, "cbFirst-|rbNone+", true,
         "Select parent.a From parent"},
        {"FETCH FIRST ROW ONLY opens with 1", "select parent.a from parent", nullptr,
         "rbNone+|rbDistinct-|rbAll-|cbFirst+|eFirst=1", "", true,
         "Select parent.a From parent Fetch First 1 Row Only"},
        {"cancel", "select parent.a from parent", "", nullptr, "rbAll+|cbFirst+|eFirst=3", false,
         "Select parent.a From parent"},
    };
    for (const auto &c : cases) {
        LoadWithFetch(c.Sql, c.Fetch);
        const QString name = QString::fromUtf8(c.Name);
        const dialogtest::TRun run =
            RunProperties(qb, kDb2Controls, QString::fromUtf8(c.Steps), c.Ok,
                          name == "every control" ? QStringLiteral("qb_props_db2") : QString());
        if (c.Loaded) {
            EXPECT_EQ(run.Loaded, QString::fromUtf8(c.Loaded)) << c.Name;
        }
        EXPECT_EQ(run.Sql, QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_TRUE(run.Messages.isEmpty()) << c.Name;
        // OK counts as one update even with no steps and unchanged text, as in the defaults row.
        EXPECT_EQ(run.Updates, c.Ok ? 1 : 0) << c.Name;
        // The text reads back to itself.
        EXPECT_EQ(qb.Load(run.Sql), run.Sql) << c.Name;
    }
}

// Text that is no integer and a negative integer get different messages. The row count message is
// matched by its beginning only, so its ending may change without breaking the test.
TEST_F(Db2PropsTest, WrongCountsKeepTheDialogOpen)
{
    const struct
    {
        const char *Steps;
        const char *Message;
    } cases[] = {
        {"cbFirst+|eFirst=abc", "'abc' is not a valid integer value"},
        {"cbFirst+|eFirst=-3", "'-3' is not a valid row count: FETCH FIRST takes"},
        {"cbFirst+|eFirst=10 +", "'10 +' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        qb.Load("select parent.a from parent");
        const QString steps = QString::fromUtf8(c.Steps);
        const dialogtest::TRun run = RunProperties(
            qb, kDb2Controls, steps, true,
            steps.endsWith("abc") ? QStringLiteral("qb_props_db2_bad_count") : QString(), true);
        // Must be an ASSERT, because the next check reads Messages[0].
        ASSERT_EQ(run.Messages.size(), 1) << c.Steps;
        EXPECT_TRUE(run.Messages[0].startsWith(QString::fromUtf8(c.Message)))
            << run.Messages[0].toStdString();
        EXPECT_EQ(run.Sql, "Select parent.a From parent") << c.Steps;
        EXPECT_EQ(run.Updates, 0) << c.Steps;
    }
}
