// The Access query-properties dialog on a union member: select mode with DISTINCTROW,
// TOP n [PERCENT] and INTO, what it loads, what each control writes back, the refusals that
// keep it open, and the text parsed again.

#include "DialogDriver.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztQBLanguageSource.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/access/ztACCESSSynProvider.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/dialogs/ztQueryPropsAc.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>

#include <gtest/gtest.h>

using namespace Qb;
using dialogtest::RunProperties;

namespace {

// The controls whose state is read when the dialog opens. The Loaded texts below list them in this
// same order, so a change here means changing each of those. In them + and - show ticked or not;
// with cbTop off, eTop and cbTopPercent carry a "~".
const QString kAcControls =
    "rbNone|rbDistinct|rbDistinctRow|rbAll|cbTop|eTop|cbTopPercent|pInto|cbInto|eInto";

// Gives each test a builder that speaks the Access dialect, and reaches the TOP node behind the
// SQL text.
class AcPropsTest : public ::testing::Test
{
protected:
    // Must stay above qb: members are destroyed in reverse order, so the provider outlives the
    // builder that points to it.
    TztMSAccessSyntaxProvider provider;
    qbtest::QbBuilder qb;
    void SetUp() override
    {
        RegisterDialectDialogs();
        qb->SetSyntaxProvider(&provider);
    }
    void TearDown() override
    {
        provider.SetDenyIntoClause(false);
        qb->SetSyntaxProvider(&qb.Provider);
    }
    // Looks the node up afresh on each call, so a test can compare the node before and after a
    // dialog run. The extender isn't checked for null, so call it just while the Access provider
    // is set.
    TSQLSubQueryTopRows *TopNode() const
    {
        return qb.Member()->SelectNode()->ExtenderAs<TAccessSubQuerySelectExpressionExtender>()
            ->TopNode;
    }
};

} // namespace

TEST_F(AcPropsTest, LoadsEditsAndWritesTheMember)
{
    const struct
    {
        const char *Name;
        // Applied after Sql is parsed and before the dialog opens, so a query can already hold an
        // INTO that the dialog must then hide and drop.
        bool DenyInto;
        const char *Sql;
        const char *Loaded;   ///< nil: not checked
        const char *Steps;
        // True presses OK, false cancels. It also decides the expected number of updates: 1 or 0.
        bool Ok;
        const char *Expected;
        // Name of the screenshot to take, or nullptr for none.
        const char *Shot;
    } cases[] = {
        {"defaults", false, "select parent.a from parent",
         "rbNone+|rbDistinct-|rbDistinctRow-|rbAll-|cbTop-|eTop=0~|cbTopPercent-~|pInto|cbInto-|"
         "eInto=~",
         "", true, "Select parent.a From parent", nullptr},
        {"every control", false, "select parent.a from parent", nullptr,
         "rbDistinctRow+|cbTop+|eTop=10|cbTopPercent+|cbInto+|eInto=newtab", true,
         "Select DistinctRow Top 10 Percent parent.a Into newtab From parent", "qb_props_access"},
        {"loaded, OK unchanged", false,
         "select distinctrow top 5 percent parent.a into t9 from parent where parent.b = 1 "
         "order by parent.a",
         "rbNone-|rbDistinct-|rbDistinctRow+|rbAll-|cbTop+|eTop=5|cbTopPercent+|pInto|cbInto+|"
         "eInto=t9",
         "", true,
         "Select DistinctRow Top 5 Percent parent.a Into t9 From parent Where parent.b = 1 Order "
         "By parent.a",
         nullptr},
        {"rows to percent", false, "select top 10 parent.a from parent",
         "rbNone+|rbDistinct-|rbDistinctRow-|rbAll-|cbTop+|eTop=10|cbTopPercent-|pInto|cbInto-|"
         "eInto=~",
         "cbTopPercent+", true, "Select Top 10 Percent parent.a From parent", nullptr},
        {"percent to rows, new count", false, "select top 10 percent parent.a from parent",
         nullptr, "cbTopPercent-|eTop=3", true, "Select Top 3 parent.a From parent", nullptr},
        {"Default drops DISTINCTROW", false, "select distinctrow parent.a from parent", nullptr,
         "rbNone+", true, "Select parent.a From parent", nullptr},
        {"DISTINCTROW to DISTINCT", false, "select distinctrow parent.a from parent", nullptr,
         "rbDistinct+", true, "Select Distinct parent.a From parent", nullptr},
        {"ALL", false, "select distinct parent.a from parent",
         "rbNone-|rbDistinct+|rbDistinctRow-|rbAll-|cbTop-|eTop=0~|cbTopPercent-~|pInto|cbInto-|"
         "eInto=~",
         "rbAll+", true, "Select All parent.a From parent", nullptr},
        {"top and into off", false, "select top 5 parent.a into t9 from parent", nullptr,
         "cbTop-|cbInto-", true, "Select parent.a From parent", nullptr},
        {"into a name with an underscore", false, "select parent.a from parent", nullptr,
         "cbInto+|eInto=order_items", true, "Select parent.a Into [order_items] From parent",
         nullptr},
        {"into a name with a blank", false, "select parent.a from parent", nullptr,
         "cbInto+|eInto=  My Tab ", true, "Select parent.a Into [My Tab] From parent", nullptr},
        // Read plain it is no name; inside brackets (the closing one doubled) it is.
        {"into a name with brackets", false, "select parent.a from parent", nullptr,
         "cbInto+|eInto=[a]b", true, "Select parent.a Into [[a]]b] From parent", nullptr},
        {"top as an expression", false, "select parent.a from parent", nullptr,
         "cbTop+|eTop=2 * 3", true, "Select Top 2 * 3 parent.a From parent", nullptr},
        {"top as a parameter", false, "select parent.a from parent", nullptr,
         "cbTop+|eTop=:n|cbTopPercent+", true, "Select Top :n Percent parent.a From parent",
         nullptr},
        {"INTO denied: hidden and dropped", true, "select parent.a into t9 from parent",
         "rbNone+|rbDistinct-|rbDistinctRow-|rbAll-|cbTop-|eTop=0~|cbTopPercent-~|"
         "pInto(hidden)|cbInto(hidden)|eInto(hidden)",
         "cbTop+|eTop=4", true, "Select Top 4 parent.a From parent", "qb_props_access_no_into"},
        {"cancel changes nothing", false, "select distinctrow top 2 parent.a from parent",
         nullptr, "rbAll+|cbTop-|cbInto+|eInto=t1", false,
         "Select DistinctRow Top 2 parent.a From parent", nullptr},
    };
    // The INTO cases show how a name is written: newtab stays bare, order_items gets brackets, and
    // "  My Tab " loses its outer blanks and becomes [My Tab]. TOP takes more than a number: 2 * 3
    // and :n are written as typed.
    for (const auto &c : cases) {
        // INTO has to be allowed while the query is loaded, or the denied case would have no INTO
        // t9 to drop. The case's own setting follows once the text is parsed.
        provider.SetDenyIntoClause(false);
        // Keeps the text as the builder writes it, with its own capitals, rather than the case's
        // input. That is the form a cancelled dialog has to leave unchanged.
        const QString sql = qb.Load(QString::fromUtf8(c.Sql));
        provider.SetDenyIntoClause(c.DenyInto);
        const dialogtest::TRun run =
            RunProperties(qb, kAcControls, QString::fromUtf8(c.Steps), c.Ok,
                          c.Shot ? QString::fromUtf8(c.Shot) : QString());
        if (c.Loaded) {
            EXPECT_EQ(run.Loaded, QString::fromUtf8(c.Loaded)) << c.Name;
        }
        EXPECT_EQ(run.Sql, QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_TRUE(run.Messages.isEmpty()) << c.Name;
        // OK counts as one update even where the text stays the same, as in the case that presses
        // OK on what was loaded.
        EXPECT_EQ(run.Updates, c.Ok ? 1 : 0) << c.Name;
        if (!c.Ok) {
            EXPECT_EQ(run.Sql, sql) << c.Name;
        }
        // The text reads back to itself (INTO read while allowed).
        provider.SetDenyIntoClause(false);
        // Loading the written SQL must give the same text again, which shows that the parser
        // accepts what the dialog wrote, such as [[a]]b] with its doubled bracket.
        EXPECT_EQ(qb.Load(run.Sql), run.Sql) << c.Name;
    }
}

TEST_F(AcPropsTest, NewCountKeepsTheTopNodeAndAKindSwitchReplacesIt)
{
    qb.Load("select top 10 parent.a from parent");
    // Kept for comparing addresses. After the switch to percent it is not used again.
    TSQLSubQueryTopRows *before = TopNode();
    RunProperties(qb, QString(), "eTop=20", true);
    EXPECT_EQ(qb.Sql(), "Select Top 20 parent.a From parent");
    // A new count edits the existing node, so a pointer to it held elsewhere stays good.
    EXPECT_EQ(TopNode(), before);
    // The count isn't typed again: the 20 from the run before must carry over to the new node.
    RunProperties(qb, QString(), "cbTopPercent+", true);
    EXPECT_EQ(qb.Sql(), "Select Top 20 Percent parent.a From parent");
    // Checks the node's type instead of comparing addresses, since a new node could be given the
    // address the former one had.
    EXPECT_NE(dynamic_cast<TSQLSubQueryTopPercent *>(TopNode()), nullptr);
}

TEST_F(AcPropsTest, WrongInputKeepsTheDialogOpen)
{
    const struct
    {
        // "10 +" breaks off after the operator, so it is no expression. An INTO name of blanks is
        // refused with the same message as an empty one, because the blanks around a name don't
        // count.
        const char *Steps;
        const char *Message;
        const char *Shot;
    } cases[] = {
        {"cbTop+|eTop=10 +", "Bad expression", "qb_props_access_bad_top"},
        {"cbInto+|eInto=", "INTO: Invalid object name", "qb_props_access_bad_into"},
        {"cbInto+|eInto=   ", "INTO: Invalid object name", nullptr},

    };
    for (const auto &c : cases) {
        // Loaded again for each case, so that a change that slipped through in one can't hide in
        // the next.
        qb.Load("select top 3 parent.a from parent");
        // The true at the end is passed just in this test, where OK is pressed and the dialog has
        // to refuse it.
        const dialogtest::TRun run =
            RunProperties(qb, QString(), QString::fromUtf8(c.Steps), true,
                          c.Shot ? QString::fromUtf8(c.Shot) : QString(), true);
        // EXPECT with continue rather than ASSERT: Messages[0] below needs an entry, and the
        // remaining cases should still run.
        EXPECT_EQ(run.Messages.size(), 1) << c.Steps;
        if (run.Messages.size() != 1)
            continue;
        // Just the start of the message is compared, so whatever follows it may change without
        // breaking the test.
        EXPECT_TRUE(run.Messages[0].startsWith(QString::fromUtf8(c.Message)))
            << run.Messages[0].toStdString();
        EXPECT_EQ(run.Sql, "Select Top 3 parent.a From parent") << c.Steps;
        // A refused OK must leave no trace: Top 3 is still there and no update was sent.
        EXPECT_EQ(run.Updates, 0) << c.Steps;
    }
}

TEST(AcPropsCaptions, TheListedCaptionsFollowTheLanguage)
{
    TztQueryPropsAccessForm form;
    // The paths a language file may translate on this form. The test relies on the list twice:
    // listed captions must change, and the others must keep their text.
    EXPECT_EQ(form.Localizer()->Properties,
              QStringList({"Caption", "pButtons.bOk.Caption", "pButtons.bCancel.Caption",
                           "pSelectType.gbSelectType.rbNone.Caption", "pTop.Caption"}));
    // The captions are held as Unicode here and turned into code page 1256 below, the Arabic one
    // that the file's CharSet line announces. The same strings then serve as the expected texts.
    const QString title = QString::fromUtf8("\xD8\xAE\xD8\xB5\xD8\xA7\xD8\xA6\xD8\xB5");
    const QString ok = QString::fromUtf8("\xD9\x85\xD9\x88\xD8\xA7\xD9\x81\xD9\x82");
    const QString cancel = QString::fromUtf8("\xD8\xA5\xD9\x84\xD8\xBA\xD8\xA7\xD8\xA1");
    const QString plain = QString::fromUtf8("\xD8\xB9\xD8\xA7\xD8\xAF\xD9\x8A");
    // A byte array, since the file isn't UTF-8: each caption is added as encoded bytes. The
    // section carries the name of the form's class.
    QByteArray file = "[General Settings]\r\nCharSet=ARABIC_CHARSET\r\n"
                      "[TztQueryPropsAccessForm]\r\n";
    file += "Caption=" + EncodeCodePage(title, 1256) + "\r\n";
    file += "pButtons.bOk.Caption=" + EncodeCodePage(ok, 1256) + "\r\n";
    file += "pButtons.bCancel.Caption=" + EncodeCodePage(cancel, 1256) + "\r\n";
    file += "pSelectType.gbSelectType.rbNone.Caption=" + EncodeCodePage(plain, 1256) + "\r\n";
    // A panel without a caption: read, and nothing changes. The rest are not listed.
    file += "pTop.Caption=X\r\npTop.cbTop.Caption=X\r\npInto.cbInto.Caption=X\r\n"
            "pSelectType.gbSelectType.rbDistinctRow.Caption=X\r\n"
            "pSelectType.gbSelectType.Caption=X\r\n";
    GetQBLanguageManager()->AddLanguageSource(
        new TztQBLanguageSourceBytes(QStringLiteral("Arabic (Access dialog)"), file));
    // The name must be the one the source was added under. ASSERT stops here because the
    // comparisons below mean nothing without the language.
    ASSERT_TRUE(
        GetQBLanguageManager()->SetActiveLanguage(QStringLiteral("Arabic (Access dialog)")));

    // The order sets the order of the expected lists, after the window title and the group title.
    const char *const names[] = {"bOk", "bCancel", "rbNone", "rbDistinct", "rbDistinctRow",
                                 "rbAll", "cbTop", "cbTopPercent", "cbInto"};
    // Reads the widgets anew at each call, so the same lambda serves both the Arabic and the
    // restored state.
    auto captions = [&] {
        QStringList texts{form.windowTitle(),
                          form.findChild<QGroupBox *>("gbSelectType")->title()};
        for (const char *name : names)
            texts << form.findChild<QAbstractButton *>(QString::fromLatin1(name))->text();
        return texts;
    };
    // Four captions and the window title change. Each X in the file must be missing here, because
    // its path is either not listed or, for pTop, belongs to a panel that shows no text.
    EXPECT_EQ(captions(), QStringList({title, "SELECT", ok, cancel, plain, "DISTINCT",
                                       "DISTINCTROW", "ALL", "TOP", "PERCENT", "INTO"}));
    EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
    // The form is shown and its events are handled first, so that the picture has the mirrored
    // layout.
    form.show();
    QApplication::processEvents();
    testsupport::SaveScreenshot(&form, "qb_props_access_right_to_left");

    // Turning the language off must bring back both the built-in captions and the left-to-right
    // layout on the form that is still open. The manager is shared, so an active language would
    // also carry over into later tests.
    GetQBLanguageManager()->SetActiveLanguage(QString());
    EXPECT_EQ(captions(), QStringList({"Query Properties", "SELECT", "OK", "Cancel", "Default",
                                       "DISTINCT", "DISTINCTROW", "ALL", "TOP", "PERCENT",
                                       "INTO"}));
    EXPECT_EQ(form.layoutDirection(), Qt::LeftToRight);
}
