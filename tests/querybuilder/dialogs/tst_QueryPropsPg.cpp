// The PostgreSQL query-properties dialog on a union member: select mode, LIMIT and OFFSET shared
// by every member of the member's group, INTO [TEMPORARY] TABLE, the refusals that keep it open,
// and the text parsed again.

#include "DialogDriver.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"

#include <gtest/gtest.h>

using namespace Qb;
using dialogtest::RunProperties;

namespace {

const QString kPgControls = "rbNone|rbDistinct|rbAll|cbLimit|eLimit|cbOffset|eOffset|pInto|"
                          "checkIntoClause|checkTemporary|lblTable|editTableName";

class PgPropsTest : public ::testing::Test
{
protected:
    TztPGSQLSyntaxProvider provider;
    qbtest::QbBuilder qb;
    void SetUp() override
    {
        RegisterDialectDialogs();
        qb->SetSyntaxProvider(&provider);
    }
    void TearDown() override { qb->SetSyntaxProvider(&qb.Provider); }
};

} // namespace

TEST_F(PgPropsTest, LoadsEditsAndWritesTheMember)
{
    const struct
    {
        const char *Name;
        bool DenyInto;
        const char *Sql;
        int Member;
        const char *Loaded;   ///< nil: not checked
        const char *Steps;
        bool Ok;
        const char *Expected;
    } cases[] = {
        {"defaults", false, "select parent.a from parent", 0,
         "rbNone+|rbDistinct-|rbAll-|cbLimit-|eLimit=0~|cbOffset-|eOffset=0~|pInto|"
         "checkIntoClause-|checkTemporary-~|lblTable~|editTableName=~",
         "", true, "Select parent.a From parent"},
        {"every control", false, "select parent.a from parent", 0, nullptr,
         "rbDistinct+|cbLimit+|eLimit=10|cbOffset+|eOffset=5|checkIntoClause+|checkTemporary+|"
         "editTableName=newtab",
         true,
         "Select Distinct parent.a Into Temporary Table newtab From parent Limit 10 Offset 5"},
        {"limit loaded, offset not", false, "select parent.a from parent limit 10", 0,
         "rbNone+|rbDistinct-|rbAll-|cbLimit+|eLimit=10|cbOffset-|eOffset=0~|pInto|"
         "checkIntoClause-|checkTemporary-~|lblTable~|editTableName=~",
         "", true, "Select parent.a From parent Limit 10"},
        {"everything loaded", false,
         "select all parent.a into temporary table t9 from parent order by parent.a "
         "limit 3 offset 2",
         0,
         "rbNone-|rbDistinct-|rbAll+|cbLimit+|eLimit=3|cbOffset+|eOffset=2|pInto|"
         "checkIntoClause+|checkTemporary+|lblTable|editTableName=t9",
         "", true,
         "Select All parent.a Into Temporary Table t9 From parent Order By parent.a Limit 3 "
         "Offset 2"},
        {"everything off", false,
         "select distinct parent.a into table t9 from parent limit 3 offset 2", 0, nullptr,
         "rbNone+|cbLimit-|cbOffset-|checkIntoClause-", true, "Select parent.a From parent"},
        {"offset alone, signed and spaced numbers", false, "select parent.a from parent", 0,
         nullptr, "cbOffset+|eOffset= +7|cbLimit+|eLimit=+0", true,
         "Select parent.a From parent Limit 0 Offset 7"},
        {"DISTINCT kept once, temporary dropped", false,
         "select distinct parent.a into temp t9 from parent", 0, nullptr,
         "rbDistinct+|checkTemporary-", true,
         "Select Distinct parent.a Into Table t9 From parent"},
        {"a qualified name and one that needs quotes", false, "select parent.a from parent", 0,
         nullptr, "checkIntoClause+|editTableName=My Tab", true,
         "Select parent.a Into Table \"My Tab\" From parent"},
        {"a quote inside the name is doubled", false, "select parent.a from parent", 0,
         nullptr, "checkIntoClause+|editTableName=a\"b", true,
         "Select parent.a Into Table \"a\"\"b\" From parent"},
        {"a schema", false, "select parent.a from parent", 0, nullptr,
         "checkIntoClause+|editTableName=s1.t9", true,
         "Select parent.a Into Table s1.t9 From parent"},
        {"second member shares the group's LIMIT", false,
         "select parent.a from parent union select child.id from child limit 4", 1,
         "rbNone+|rbDistinct-|rbAll-|cbLimit+|eLimit=4|cbOffset-|eOffset=0~|pInto|"
         "checkIntoClause-|checkTemporary-~|lblTable~|editTableName=~",
         "eLimit=6|cbOffset+|eOffset=1|rbAll+", true,
         "Select parent.a From parent union Select All child.id From child Limit 6 Offset 1"},
        {"INTO denied: hidden and dropped", true, "select parent.a into t9 from parent", 0,
         "rbNone+|rbDistinct-|rbAll-|cbLimit-|eLimit=0~|cbOffset-|eOffset=0~|pInto(hidden)|"
         "checkIntoClause(hidden)|checkTemporary(hidden)|lblTable(hidden)|"
         "editTableName(hidden)",
         "", true, "Select parent.a From parent"},
        {"cancel changes nothing", false, "select parent.a from parent limit 3", 0, nullptr,
         "rbAll+|cbLimit-|checkIntoClause+|editTableName=x", false,
         "Select parent.a From parent Limit 3"},
    };
    for (const auto &c : cases) {
        provider.SetDenyIntoClause(false);
        const QString sql = qb.Load(QString::fromUtf8(c.Sql));
        provider.SetDenyIntoClause(c.DenyInto);
        const QString name = QString::fromUtf8(c.Name);
        const dialogtest::TRun run = RunProperties(
            qb, kPgControls, QString::fromUtf8(c.Steps), c.Ok,
            name == "every control"           ? QStringLiteral("qb_props_pg")
            : name.startsWith("INTO denied") ? QStringLiteral("qb_props_pg_no_into")
                                              : QString(),
            false, c.Member);
        if (c.Loaded) {
            EXPECT_EQ(run.Loaded, QString::fromUtf8(c.Loaded)) << c.Name;
        }
        EXPECT_EQ(run.Sql, QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_TRUE(run.Messages.isEmpty()) << c.Name;
        EXPECT_EQ(run.Updates, c.Ok ? 1 : 0) << c.Name;
        if (!c.Ok) {
            EXPECT_EQ(run.Sql, sql) << c.Name;
        }
        EXPECT_EQ(qb.Load(run.Sql), run.Sql) << c.Name;
    }
    provider.SetDenyIntoClause(false);
}

TEST_F(PgPropsTest, BothMembersOfAGroupShowTheSameLimit)
{
    qb.Load("select parent.a from parent union select child.id from child limit 4 offset 2");
    const QString names = "cbLimit|eLimit|cbOffset|eOffset";
    const dialogtest::TRun first = RunProperties(qb, names, "eLimit=9|cbOffset-", true);
    EXPECT_EQ(first.Loaded, "cbLimit+|eLimit=4|cbOffset+|eOffset=2");
    const dialogtest::TRun second = RunProperties(qb, names, "", false, QString(), false, 1);
    EXPECT_EQ(second.Loaded, "cbLimit+|eLimit=9|cbOffset-|eOffset=0~");
    EXPECT_EQ(second.Sql, "Select parent.a From parent union Select child.id From child Limit 9");
}

TEST_F(PgPropsTest, AGroupWithoutLimitsLeavesThemAlone)
{
    // The bracketed group's node takes no LIMIT/OFFSET: the section is disabled, OK writes the
    // member's other parts and the outer query's LIMIT stays.
    const QString sql = qb.Load("(select parent.a from parent union select parent.b from parent) "
                                "union select child.id from child limit 5");
    ASSERT_EQ(sql, "(Select parent.a From parent union Select parent.b From parent) union "
                   "Select child.id From child Limit 5");
    const dialogtest::TRun run =
        RunProperties(qb, "cbLimit|eLimit|cbOffset|eOffset", "rbDistinct+", true,
                      QStringLiteral("qb_props_pg_no_limits"));
    EXPECT_EQ(run.Loaded, "cbLimit-~|eLimit=0~|cbOffset-~|eOffset=0~");
    EXPECT_EQ(run.Sql, "(Select Distinct parent.a From parent union Select parent.b From parent) "
                       "union Select child.id From child Limit 5");
    EXPECT_EQ(run.Updates, 1);
}

TEST_F(PgPropsTest, WrongInputKeepsTheDialogOpen)
{
    const struct
    {
        const char *Steps;
        const char *Message;
    } cases[] = {
        {"cbOffset+|eOffset=abc", "'abc' is not a valid integer value"},
        {"cbLimit+|eLimit=-1", "'-1' is not a valid row count"},
        {"cbLimit+|eLimit=10 +", "'10 +' is not a valid integer value"},
        {"cbLimit+|eLimit=99999999999", "'99999999999' is not a valid integer value"},
        {"checkIntoClause+|editTableName=", "INTO TABLE: Invalid object name"},
        {"checkIntoClause+|editTableName=   ", "INTO TABLE: Invalid object name"},
    };
    for (const auto &c : cases) {
        qb.Load("select parent.a from parent limit 3");
        const QString steps = QString::fromUtf8(c.Steps);
        const dialogtest::TRun run = RunProperties(
            qb, kPgControls, steps, true,
            steps.startsWith("cbOffset") ? QStringLiteral("qb_props_pg_bad_offset") : QString(),
            true);
        ASSERT_EQ(run.Messages.size(), 1) << c.Steps;
        EXPECT_TRUE(run.Messages[0].startsWith(QString::fromUtf8(c.Message)))
            << run.Messages[0].toStdString();
        EXPECT_EQ(run.Sql, "Select parent.a From parent Limit 3") << c.Steps;
        EXPECT_EQ(run.Updates, 0) << c.Steps;
    }
}
