// The MySQL query-properties dialog on a union member: options, INTO OUTFILE / DUMPFILE with
// the values in escape notation, WITH ROLLUP, both LIMIT forms and the locks; the refusals.

#include "DialogDriver.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/dialogs/ztQueryPropsMY.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"

#include <gtest/gtest.h>

using namespace Qb;
using dialogtest::RunProperties;

namespace {

// The controls are split into three lists so that a row can describe just the part it is about.
// The "defaults" row joins kGeneral and kLock.
const QString kGeneral = "cbHighPriority|cbStraightJoin|cbBigResult|cbBufferResult|"
                         "cbSmallResult|cbCalcFoundRows|cbCacheOp|rbCache|rbNoCache|"
                         "cbGroupByWithRollup";
const QString kInto = "tsSelectInto|cbInto|eFileName|rbOutFile|rbDumpFile|cbFTerminated|eFTerm|"
                      "cbFEnclosed|eFEnc|cbFEnclosedOpt|cbFEscaped|eFEsc|cbRStarting|eRStart|"
                      "cbRTerminated|eRTerm";
const QString kLock = "cbLimit|eLimit|cbOffset|eOffset|cbLock|rbLockForUpdate|rbLockInShareMode";

// Pairs a builder with the MySQL provider. Besides the statement, two provider settings shape the
// dialog, the server version and the INTO switch, and the table test sets both for each row.
class MYPropsTest : public ::testing::Test
{
protected:
    // Comes before qb so that it is still alive when the builder set to it is destroyed.
    TztMYSQLSyntaxProvider provider;
    qbtest::QbBuilder qb;
    void SetUp() override
    {
        RegisterDialectDialogs();
        // Set before the provider is handed to the builder; the table test replaces it with each
        // row's own version.
        provider.SetServerVersionNumber(50100);
        qb->SetSyntaxProvider(&provider);
    }
};

} // namespace

// Uses no fixture, because ShowEscaped and ReadEscaped are called on the class without a form. The
// C++ literals double each backslash: the second column's "\\t" is a backslash and a t, standing
// for the single tab in the first. An apostrophe gets a backslash but a double quote does not.
TEST(MYEscapes, ShownInEscapeNotationAndReadBack)
{
    const struct
    {
        const char *Value, *Shown;
    } cases[] = {{"\t", "\\t"},         {"\r\n", "\\r\\n"},   {"\\", "\\\\"},
                 {"it's", "it\\'s"},    {"'q.txt'", "\\'q.txt\\'"}, {"a\"b", "a\"b"},
                 {"", ""}};
    for (const auto &c : cases) {
        // Each pair is checked in both directions, so text that is shown and left unedited reads
        // back as the same value.
        EXPECT_EQ(TztQueryPropsMYForm::ShowEscaped(QString::fromUtf8(c.Value)), c.Shown);
        EXPECT_EQ(TztQueryPropsMYForm::ReadEscaped(QString::fromUtf8(c.Shown)), c.Value);
    }
    // Typed without escapes: a lone apostrophe is itself; \% keeps its backslash.
    EXPECT_EQ(TztQueryPropsMYForm::ReadEscaped("it's"), "it's");
    EXPECT_EQ(TztQueryPropsMYForm::ReadEscaped("50\\%"), "50\\%");
}

// Covers the three control lists, each mostly in rows of its own. Options are written in a fixed
// order: the "every option" row ticks cbBigResult before cbSmallResult, yet SQL_Small_Result comes
// first in the text.
TEST_F(MYPropsTest, LoadsEditsAndWritesTheMember)
{
    const struct
    {
        const char *Name;
        // With 40000 the CALC_FOUND_ROWS box is ticked but disabled (+~), and OK must still write
        // the option it was loaded with.
        int Version;
        bool DenyInto;
        const char *Sql;
        // A QString and not a const char *, because some rows join or reuse the lists above.
        QString Names;
        const char *Loaded;   ///< nil: not checked
        // Typed values are read as escape notation and quoted when written: it's.txt becomes
        // 'it\'s.txt'. Apostrophes typed around a name belong to the name, so 'q.txt' is written
        // as '\'q.txt\''.
        const char *Steps;
        bool Ok;
        // The loaded LIMIT form decides the written one. Limit 5, 10 loads as offset 5 and count
        // 10 and keeps its comma, while an offset of 3 added to Limit 5 gives Limit 5 Offset 3. A
        // count typed as +7 is written as 7.
        const char *Expected;
    } cases[] = {
        {"defaults", 50100, false, "select parent.a from parent", kGeneral + "|" + kLock,
         "cbHighPriority-|cbStraightJoin-|cbBigResult-|cbBufferResult-|cbSmallResult-|"
         "cbCalcFoundRows-|cbCacheOp-|rbCache+~|rbNoCache-~|cbGroupByWithRollup-|cbLimit-|"
         "eLimit=0~|cbOffset-~|eOffset=0~|cbLock-|rbLockForUpdate+~|rbLockInShareMode-~",
         "", true, "Select parent.a From parent"},
        {"every option", 50100, false, "select parent.a from parent group by parent.a",
         kGeneral, nullptr,
         "cbHighPriority+|cbStraightJoin+|cbBigResult+|cbBufferResult+|cbSmallResult+|"
         "cbCalcFoundRows+|cbCacheOp+|rbNoCache+|cbGroupByWithRollup+",
         true,
         "Select High_Priority Straight_Join SQL_Small_Result SQL_Big_Result SQL_Buffer_Result "
         "SQL_No_Cache SQL_Calc_Found_Rows parent.a From parent Group By parent.a With Rollup"},
        {"SQL_NO_CACHE only", 50100, false, "select sql_no_cache parent.a from parent",
         "cbCacheOp|rbCache|rbNoCache", "cbCacheOp+|rbCache-|rbNoCache+", "", true,
         "Select SQL_No_Cache parent.a From parent"},
        {"cache option off", 50100, false, "select sql_cache parent.a from parent", kGeneral,
         nullptr, "cbCacheOp-", true, "Select parent.a From parent"},
        {"old server keeps CALC_FOUND_ROWS", 40000, false,
         "select sql_calc_found_rows parent.a from parent", "cbCalcFoundRows",
         "cbCalcFoundRows+~", "", true, "Select SQL_Calc_Found_Rows parent.a From parent"},
        {"OUTFILE without parts", 50100, false,
         "select parent.a into outfile 'x.txt' from parent", kInto,
         "tsSelectInto|cbInto+|eFileName=x.txt|rbOutFile+|rbDumpFile-|cbFTerminated-|eFTerm=~|"
         "cbFEnclosed-|eFEnc=~|cbFEnclosedOpt-~|cbFEscaped-|eFEsc=\\\\~|cbRStarting-|"
         "eRStart=~|cbRTerminated-|eRTerm=~",
         "", true, "Select parent.a Into Outfile 'x.txt' From parent"},
        {"OUTFILE every part", 50100, false, "select parent.a from parent", kInto,
         "tsSelectInto|cbInto-|eFileName=filename.dat~|rbOutFile+~|rbDumpFile-~|"
         "cbFTerminated-~|eFTerm=\\t~|cbFEnclosed-~|eFEnc=~|cbFEnclosedOpt-~|cbFEscaped-~|"
         "eFEsc=\\\\~|cbRStarting-~|eRStart=~|cbRTerminated-~|eRTerm=\\n~",
         "#1|cbInto+|eFileName=it's.txt|cbFTerminated+|eFTerm=,|cbFEnclosed+|eFEnc=\"|"
         "cbFEnclosedOpt+|cbFEscaped+|cbRStarting+|eRStart=>|cbRTerminated+",
         true,
         "Select parent.a Into Outfile 'it\\'s.txt' Fields Terminated By ',' Optionally "
         "Enclosed By '\"' Escaped By '\\\\' Lines Starting By '>' Terminated By '\\n' "
         "From parent"},
        {"OUTFILE parts loaded", 50100, false,
         "select parent.a into outfile 'a.txt' fields terminated by '\\t' enclosed by '''' "
         "lines terminated by '\\r\\n' from parent",
         "eFTerm|eFEnc|eRTerm", "eFTerm=\\t|eFEnc=\\'|eRTerm=\\r\\n", "", true,
         // '' inside the literal comes back in its escaped form
         "Select parent.a Into Outfile 'a.txt' Fields Terminated By '\\t' Enclosed By '\\'' "
         "Lines Terminated By '\\r\\n' From parent"},
        {"DUMPFILE", 50100, false, "select parent.a into dumpfile 'd.bin' from parent", kInto,
         "tsSelectInto|cbInto+|eFileName=d.bin|rbOutFile-|rbDumpFile+|cbFTerminated-~|"
         "eFTerm=\\t~|cbFEnclosed-~|eFEnc=~|cbFEnclosedOpt-~|cbFEscaped-~|eFEsc=\\\\~|"
         "cbRStarting-~|eRStart=~|cbRTerminated-~|eRTerm=\\n~",
         "", true, "Select parent.a Into Dumpfile 'd.bin' From parent"},
        {"name typed in apostrophes", 50100, false, "select parent.a from parent", "", nullptr,
         "cbInto+|eFileName='q.txt'", true,
         "Select parent.a Into Outfile '\\'q.txt\\'' From parent"},
        {"LIMIT comma form kept", 50100, false, "select parent.a from parent limit 5, 10",
         kLock,
         "cbLimit+|eLimit=10|cbOffset+|eOffset=5|cbLock-|rbLockForUpdate+~|rbLockInShareMode-~",
         "", true, "Select parent.a From parent Limit 5, 10"},
        {"OFFSET added", 50100, false, "select parent.a from parent limit 5", kLock, nullptr,
         "cbOffset+|eOffset=3", true, "Select parent.a From parent Limit 5 Offset 3"},
        {"OFFSET dropped", 50100, false, "select parent.a from parent limit 5 offset 3", kLock,
         nullptr, "cbOffset-|eLimit=+7", true, "Select parent.a From parent Limit 7"},
        {"LIMIT off, other lock", 50100, false,
         "select parent.a from parent limit 5 for update", kLock,
         "cbLimit+|eLimit=5|cbOffset-|eOffset=0~|cbLock+|rbLockForUpdate+|rbLockInShareMode-",
         "cbLimit-|rbLockInShareMode+", true, "Select parent.a From parent Lock In Share Mode"},
        {"lock off", 50100, false, "select parent.a from parent lock in share mode", kLock,
         nullptr, "cbLock-", true, "Select parent.a From parent"},
        {"INTO denied", 50100, true, "select parent.a into outfile 'x.txt' from parent",
         "tsSelectInto", "tsSelectInto(hidden)", "", true, "Select parent.a From parent"},
        {"cancel", 50100, false, "select parent.a from parent", kGeneral, nullptr,
         "cbHighPriority+|cbLimit+|eLimit=4", false, "Select parent.a From parent"},
    };
    for (const auto &c : cases) {
        // Set for each row before loading, so the old version of one row does not carry over to
        // the next.
        provider.SetServerVersionNumber(c.Version);
        // The statement is loaded with INTO allowed and the row's own setting follows, so the
        // "INTO denied" row opens the dialog on a statement that does contain the clause.
        provider.SetDenyIntoClause(false);
        const QString sql = qb.Load(QString::fromUtf8(c.Sql));
        provider.SetDenyIntoClause(c.DenyInto);
        const QString name = QString::fromUtf8(c.Name);
        const QString shot = name == "every option"          ? "qb_props_mysql_general"
                             : name == "OUTFILE every part"  ? "qb_props_mysql_into"
                             : name == "LIMIT comma form kept" ? "qb_props_mysql_limit"
                             : name == "INTO denied"         ? "qb_props_mysql_no_into"
                                                             : "";
        QString steps = QString::fromUtf8(c.Steps);
        // This row has no edits of its own. The step changes none of the values, as the expected
        // text is still Limit 5, 10.
        if (name == "LIMIT comma form kept")
            steps = "#2";
        // The last two arguments are left out, so the run uses their defaults, which suits rows
        // where no refusal is expected.
        const dialogtest::TRun run = RunProperties(qb, c.Names, steps, c.Ok, shot);
        if (c.Loaded) {
            EXPECT_EQ(run.Loaded, QString::fromUtf8(c.Loaded)) << c.Name;
        }
        EXPECT_EQ(run.Sql, QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_TRUE(run.Messages.isEmpty()) << c.Name;
        EXPECT_EQ(run.Updates, c.Ok ? 1 : 0) << c.Name;
        // After Cancel the text must equal the one returned by Load before the dialog opened.
        if (!c.Ok) {
            EXPECT_EQ(run.Sql, sql) << c.Name;
        }
        // Allows INTO again before the result is read back, so the switch can't influence the
        // comparison on the next line.
        provider.SetDenyIntoClause(false);
        EXPECT_EQ(qb.Load(run.Sql), run.Sql) << c.Name;
    }
}
