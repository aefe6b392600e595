// The SQL Server query-properties dialog on a union member: what it loads, what each control
// writes back, the refusals that keep it open, and the text parsed again.

#include "DialogDriver.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/dialects/mssql/ztMSSQLSynProvider.h"

#include <gtest/gtest.h>

using namespace Qb;
using dialogtest::RunProperties;

namespace {

// Names of the controls in the order used by the Loaded texts. pInto has neither a tick nor a
// value, so it appears as its bare name, or as pInto(hidden) when INTO is denied.
const QString kControls =
    "rbNone|rbDistinct|rbAll|cbTop|eTop|cbTopPercent|cbTopWithTies|pInto|cbInto|eInto|"
    "cbGroupByAll|cbGroupByWith";

// Pairs a builder with the SQL Server provider. The tests set the provider's INTO switch around
// loading, then let RunProperties open the dialog on the member and return what it showed and
// wrote.
class MSPropsTest : public ::testing::Test
{
protected:
    // Has to stay ahead of qb: the builder keeps this provider to the end of the test, and members
    // are destroyed in reverse order.
    TztMSSQLSyntaxProvider provider;
    qbtest::QbBuilder qb;
    void SetUp() override
    {
        RegisterDialectDialogs();
        qb->SetSyntaxProvider(&provider);
    }
};

} // namespace

// TOP keeps a plain 10, a parameter :n and a loaded (5) as they are, and brackets other
// expressions: 2 * 3 becomes (2 * 3). The input (1) + (2) begins and ends with a bracket but is
// still a sum, so it needs an outer pair and becomes ((1) + (2)).
TEST_F(MSPropsTest, LoadsEditsAndWritesTheMember)
{
    const struct
    {
        const char *Name;
        // Denies INTO while the dialog is open. The row that sets it has a statement with Into t9:
        // its three INTO controls are hidden, and OK with no steps drops the clause.
        bool DenyInto;
        const char *Sql;
        const char *Loaded;   ///< nil: not checked
        // The option boxes and eTop follow cbTop+ because they are disabled without TOP. On a
        // statement that already has TOP, cbTopPercent+ alone is enough and the count 10 is kept.
        const char *Steps;
        bool Ok;
        const char *Expected;
    } cases[] = {
        {"defaults", false, "select parent.a from parent",
         "rbNone+|rbDistinct-|rbAll-|cbTop-|eTop=0~|cbTopPercent-~|cbTopWithTies-~|pInto|cbInto-|"
         "eInto=~|cbGroupByAll-|cbGroupByWith=(none)",
         "", true, "Select parent.a From parent"},
        {"every control", false, "select parent.a from parent group by parent.a", nullptr,
         "rbDistinct+|cbTop+|eTop=10|cbTopPercent+|cbTopWithTies+|cbInto+|eInto=newtab|"
         "cbGroupByAll+|cbGroupByWith=WITH ROLLUP",
         true,
         "Select Distinct Top 10 Percent With Ties parent.a Into newtab From parent Group By All "
         "parent.a With Rollup"},
        {"loaded", false,
         "select all top (5) with ties parent.a into t9 from parent group by all parent.a "
         "with cube order by parent.a",
         "rbNone-|rbDistinct-|rbAll+|cbTop+|eTop=(5)|cbTopPercent-|cbTopWithTies+|pInto|cbInto+|"
         "eInto=t9|cbGroupByAll+|cbGroupByWith=WITH CUBE",
         "", true,
         "Select All Top (5) With Ties parent.a Into t9 From parent Group By All parent.a With "
         "Cube Order By parent.a"},
        {"percent on an existing top", false, "select top 10 parent.a from parent", nullptr,
         "cbTopPercent+", true, "Select Top 10 Percent parent.a From parent"},
        {"ties off, group options off", false,
         "select top 5 with ties parent.a from parent group by all parent.a with cube "
         "order by parent.a",
         nullptr, "cbTopWithTies-|cbGroupByAll-|cbGroupByWith=(none)|rbNone+", true,
         "Select Top 5 parent.a From parent Group By parent.a Order By parent.a"},
        {"top and into off", false, "select top 5 parent.a into t9 from parent", nullptr,
         "cbTop-|cbInto-", true, "Select parent.a From parent"},
        {"top as an expression", false, "select parent.a from parent", nullptr,
         "cbTop+|eTop=2 * 3", true, "Select Top (2 * 3) parent.a From parent"},
        {"top as two bracketed terms", false, "select parent.a from parent", nullptr,
         "cbTop+|eTop=(1) + (2)", true, "Select Top ((1) + (2)) parent.a From parent"},
        {"top negative", false, "select parent.a from parent", nullptr, "cbTop+|eTop=-5", true,
         "Select Top ( -5) parent.a From parent"},
        {"top as a parameter", false, "select parent.a from parent", nullptr,
         "cbTop+|eTop=:n", true, "Select Top :n parent.a From parent"},
        {"INTO denied: hidden and dropped", true, "select parent.a into t9 from parent",
         "rbNone+|rbDistinct-|rbAll-|cbTop-|eTop=0~|cbTopPercent-~|cbTopWithTies-~|"
         "pInto(hidden)|cbInto(hidden)|eInto(hidden)|cbGroupByAll-|cbGroupByWith=(none)",
         "", true, "Select parent.a From parent"},
        {"cancel changes nothing", false, "select parent.a from parent", nullptr,
         "rbAll+|cbTop+|eTop=3", false, "Select parent.a From parent"},
    };
    for (const auto &c : cases) {
        // INTO is allowed while loading, so the clause is in the statement when the dialog opens,
        // and denied only afterwards. Setting it on each pass also clears what the previous row
        // left behind.
        provider.SetDenyIntoClause(false);
        // Keeps the text as the builder writes it after parsing, for the comparison after Cancel.
        const QString sql = qb.Load(QString::fromUtf8(c.Sql));
        provider.SetDenyIntoClause(c.DenyInto);
        // Two rows get a picture, one with all controls in use and one with the INTO controls
        // hidden.
        const dialogtest::TRun run =
            RunProperties(qb, kControls, QString::fromUtf8(c.Steps), c.Ok,
                          QString::fromUtf8(c.Name) == "every control"
                              ? QStringLiteral("qb_props_mssql")
                              : QString::fromUtf8(c.Name).startsWith("INTO denied")
                                  ? QStringLiteral("qb_props_mssql_no_into")
                                  : QString());
        if (c.Loaded) {
            EXPECT_EQ(run.Loaded, QString::fromUtf8(c.Loaded)) << c.Name;
        }
        EXPECT_EQ(run.Sql, QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_TRUE(run.Messages.isEmpty()) << c.Name;
        // OK reports one change (also when nothing changed); Cancel none.
        EXPECT_EQ(run.Updates, c.Ok ? 1 : 0) << c.Name;
        // Cancel is compared with the text from before the dialog as well as with Expected, so the
        // row can't pass on a wrongly written expectation alone.
        if (!c.Ok) {
            EXPECT_EQ(run.Sql, sql) << c.Name;
        }
        // The text reads back to itself.
        EXPECT_EQ(qb.Load(run.Sql), run.Sql) << c.Name;
    }
    provider.SetDenyIntoClause(false);
}

// A name of blanks is refused just like an empty one. The INTO messages begin with the clause
// name, while a bad TOP gives the general expression error.
TEST_F(MSPropsTest, WrongInputKeepsTheDialogOpen)
{
    const struct
    {
        const char *Steps;
        const char *Message;
    } cases[] = {
        {"cbTop+|eTop=10 +", "Bad expression"},
        {"cbInto+|eInto=", "INTO: Invalid object name"},
        {"cbInto+|eInto=   ", "INTO: Invalid object name"},
    };
    for (const auto &c : cases) {
        qb.Load("select parent.a from parent");
        // OK is requested, and the final true marks a run in which the dialog is expected to
        // refuse it.
        const dialogtest::TRun run =
            RunProperties(qb, kControls, QString::fromUtf8(c.Steps), true,
                          QString::fromUtf8(c.Steps).startsWith("cbTop")
                              ? QStringLiteral("qb_props_mssql_bad_top")
                              : QString(),
                          true);
        // Stops the test when the count is not one, since Messages[0] is read next.
        ASSERT_EQ(run.Messages.size(), 1) << c.Steps;
        EXPECT_TRUE(run.Messages[0].startsWith(QString::fromUtf8(c.Message)))
            << run.Messages[0].toStdString();
        // The loaded statement has neither TOP nor INTO, so either word in the result would show
        // that refused input was written.
        EXPECT_EQ(run.Sql, "Select parent.a From parent") << c.Steps;
        EXPECT_EQ(run.Updates, 0) << c.Steps;
    }
}
