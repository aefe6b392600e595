// The InterBase and Firebird query-properties dialogs on a union member: select mode and
// FIRST n / SKIP m, the enabling chain, the counts kept as typed or put in brackets, the texts
// refused, and the captions their language-file sections change.

#include "DialogDriver.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztQBLanguageSource.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/dialogs/ztQueryPropsFb.h"
#include "querybuilder/dialects/firebird/ztFbSynProvider.h"
#include "querybuilder/dialects/interbase/ztIBSynProvider.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;
using dialogtest::RunProperties;

namespace {

// Order of the controls in the Loaded texts. Both dialogs use the same control names, so one list
// and one table of cases serve the two dialects.
const QString kFirstSkipControls = "rbNone|rbDistinct|rbAll|cbFirst|eFirst|cbSkip|eSkip";

/// One provider of each dialect, with the name its pictures and messages carry.
struct TDialect
{
    // Also becomes part of the picture names: "ib" gives qb_props_ib.
    const char *Name;
    std::unique_ptr<TztBaseSyntaxProvider> Provider;
};

// Filled with push_back because the unique_ptr makes TDialect move-only, and a braced list of
// elements would have to copy them into the vector.
std::vector<TDialect> Dialects()
{
    std::vector<TDialect> dialects;
    dialects.push_back({"ib", std::make_unique<TztIBSyntaxProvider>()});
    dialects.push_back({"fb", std::make_unique<TztFirebirdSyntaxProvider>()});
    return dialects;
}

// Holds one builder and both providers. The tests that need SQL switch qb to each provider in turn
// and repeat the same cases; the tests of enabling and captions create the two forms directly and
// leave the builder alone.
class FirstSkipPropsTest : public ::testing::Test
{
protected:
    // Declared ahead of qb so that the providers are destroyed after the builder that was pointed
    // at them.
    std::vector<TDialect> dialects = Dialects();
    qbtest::QbBuilder qb;
    void SetUp() override { RegisterDialectDialogs(); }
    // The last loop pass leaves qb on a provider owned by dialects, so the builder's own one is
    // put back here.
    void TearDown() override { qb->SetSyntaxProvider(&qb.Provider); }
};

} // namespace

// A count is written bare when it is a plain number or a parameter: " 7 " gives First 7 and :n
// gives First :n. Other expressions get brackets, so 5+5 becomes (5 + 5) and -5 becomes ( -5).
// Brackets already present are not doubled, whether typed as (2+3) or loaded from the statement.
TEST_F(FirstSkipPropsTest, LoadsEditsAndWritesTheMember)
{
    const struct
    {
        const char *Name;
        const char *Sql;
        // Index of the union member whose dialog is opened: 0 is the first select, 1 the one after
        // the union. The row with 1 also proves that the first member's text stays as it was.
        int Member;
        const char *Loaded;   ///< nil: not checked
        // Applied from left to right. cbFirst+ comes before eFirst, and cbSkip+ before eSkip,
        // because each field is disabled until its box is ticked.
        const char *Steps;
        bool Ok;
        // Written as First, Skip, then Distinct or All, whatever the order of the steps: the
        // "every control" row ticks rbDistinct first and still expects First 10 Skip 20 Distinct.
        const char *Expected;
    } cases[] = {
        {"defaults", "select parent.a from parent", 0,
         "rbNone+|rbDistinct-|rbAll-|cbFirst-|eFirst=0~|cbSkip-~|eSkip=0~", "", true,
         "Select parent.a From parent"},
        {"FIRST alone", "select parent.a from parent", 0, nullptr, "cbFirst+|eFirst=10", true,
         "Select First 10 parent.a From parent"},
        {"every control", "select parent.a from parent order by parent.a", 0, nullptr,
         "rbDistinct+|cbFirst+|eFirst=10|cbSkip+|eSkip=20", true,
         "Select First 10 Skip 20 Distinct parent.a From parent Order By parent.a"},
        {"everything loaded, OK unchanged", "select first 3 skip 1 all parent.a from parent", 0,
         "rbNone-|rbDistinct-|rbAll+|cbFirst+|eFirst=3|cbSkip+|eSkip=1", "", true,
         "Select First 3 Skip 1 All parent.a From parent"},
        {"FIRST loaded without SKIP", "select first 3 distinct parent.a from parent", 0,
         "rbNone-|rbDistinct+|rbAll-|cbFirst+|eFirst=3|cbSkip-|eSkip=0~", "", true,
         "Select First 3 Distinct parent.a From parent"},
        {"SKIP dropped", "select first 3 skip 1 parent.a from parent", 0, nullptr, "cbSkip-",
         true, "Select First 3 parent.a From parent"},
        {"FIRST off takes SKIP with it", "select first 3 skip 1 distinct parent.a from parent",
         0, nullptr, "cbFirst-|rbNone+", true, "Select parent.a From parent"},
        {"a loaded bracketed count, OK unchanged",
         "select first (5+5) skip (2*3) parent.a from parent", 0,
         "rbNone+|rbDistinct-|rbAll-|cbFirst+|eFirst=(5 + 5)|cbSkip+|eSkip=(2 * 3)", "", true,
         "Select First (5 + 5) Skip (2 * 3) parent.a From parent"},
        // Bare, "First 5 + 5 a" reads back as FIRST 5 and a select item "+ 5 a".
        {"a sum goes in brackets", "select parent.a from parent", 0, nullptr,
         "cbFirst+|eFirst=5+5|cbSkip+|eSkip=2*3", true,
         "Select First (5 + 5) Skip (2 * 3) parent.a From parent"},
        {"a negative count goes in brackets", "select parent.a from parent", 0, nullptr,
         "cbFirst+|eFirst=-5", true, "Select First ( -5) parent.a From parent"},
        {"brackets typed are kept", "select parent.a from parent", 0, nullptr,
         "cbFirst+|eFirst=(2+3)", true, "Select First (2 + 3) parent.a From parent"},
        {"a parameter is kept", "select parent.a from parent", 0, nullptr,
         "cbFirst+|eFirst=:n|cbSkip+|eSkip=:m", true,
         "Select First :n Skip :m parent.a From parent"},
        {"blanks around a number", "select parent.a from parent", 0, nullptr,
         "cbFirst+|eFirst= 7 ", true, "Select First 7 parent.a From parent"},
        {"the second member of a union",
         "select parent.a from parent union select child.score from child", 1,
         "rbNone+|rbDistinct-|rbAll-|cbFirst-|eFirst=0~|cbSkip-~|eSkip=0~",
         "rbAll+|cbFirst+|eFirst=2", true,
         "Select parent.a From parent union Select First 2 All child.score From child"},
        {"cancel", "select first 3 parent.a from parent", 0, nullptr,
         "rbDistinct+|cbFirst-", false, "Select First 3 parent.a From parent"},
    };
    // The expected texts are shared, so the two dialects must write identical SQL for each row.
    for (TDialect &d : dialects) {
        qb->SetSyntaxProvider(d.Provider.get());
        for (const auto &c : cases) {
            const std::string name = std::string(d.Name) + ": " + c.Name;
            // Reloading for each row keeps one case's edits out of the next.
            qb.Load(QString::fromUtf8(c.Sql));
            const QString shot = QString::fromUtf8(c.Name) == "every control"
                                     ? QStringLiteral("qb_props_%1").arg(d.Name)
                                     : QString();
            // The false is the flag that the refusal test below sets to true. It is spelled out
            // here only to reach the member index after it.
            const dialogtest::TRun run = RunProperties(
                qb, kFirstSkipControls, QString::fromUtf8(c.Steps), c.Ok, shot, false, c.Member);
            if (c.Loaded)
                EXPECT_EQ(run.Loaded, QString::fromUtf8(c.Loaded)) << name;
            EXPECT_EQ(run.Sql, QString::fromUtf8(c.Expected)) << name;
            EXPECT_TRUE(run.Messages.isEmpty()) << name;
            // Counted per accepted dialog, not per changed control: the "every control" row
            // changes several and still reports 1.
            EXPECT_EQ(run.Updates, c.Ok ? 1 : 0) << name;
            // The text reads back to itself.
            EXPECT_EQ(qb.Load(run.Sql), run.Sql) << name;
        }
    }
}

// Checks the enabling chain on bare forms with no statement loaded. cbFirst enables eFirst and
// cbSkip, while eSkip needs both boxes ticked. Unticking cbFirst disables the SKIP pair but keeps
// its tick, so ticking cbFirst again brings eSkip back without a second click.
TEST_F(FirstSkipPropsTest, SkipFollowsFirst)
{
    TztQueryPropsIbForm ib;
    TztQueryPropsFbForm fb;
    const char *names = "cbFirst|eFirst|cbSkip|eSkip";
    const struct
    {
        // Seen is the state after this row's step and all the rows before it, so the rows can't be
        // reordered or run alone.
        const char *Steps, *Seen;
    } cases[] = {
        {"cbFirst+", "cbFirst+|eFirst=0|cbSkip-|eSkip=0~"},
        {"cbSkip+", "cbFirst+|eFirst=0|cbSkip+|eSkip=0"},
        // SKIP stays ticked but cannot be used without FIRST.
        {"cbFirst-", "cbFirst-|eFirst=0~|cbSkip+~|eSkip=0~"},
        {"cbFirst+", "cbFirst+|eFirst=0|cbSkip+|eSkip=0"},
    };
    // The casts give both list elements the type QWidget *. With two different pointer types the
    // braced list would have no common type to deduce.
    for (QWidget *form : {static_cast<QWidget *>(&ib), static_cast<QWidget *>(&fb)}) {
        for (const auto &c : cases) {
            // The form is not reset between rows; the fourth row's enabled eSkip depends on the
            // tick made in the second.
            dialogtest::Apply(form, QString::fromUtf8(c.Steps));
            EXPECT_EQ(dialogtest::Describe(form, names), QString::fromUtf8(c.Seen))
                << form->objectName().toStdString() << " after " << c.Steps;
        }
    }
    // The group title is a visible difference between the two forms, so it is checked for each of
    // them separately.
    EXPECT_EQ(ib.findChild<QGroupBox *>("gbSelectType")->title(), "SELECT");
    EXPECT_EQ(fb.findChild<QGroupBox *>("gbSelectType")->title(), "SELECT Type");
}

// An unfinished expression, an empty field, two numbers in a row and a stray bracket are all
// refused. In the two SKIP rows eFirst holds a valid 5, yet the statement must keep First 3: a bad
// SKIP also holds back the good FIRST.
TEST_F(FirstSkipPropsTest, WrongCountsKeepTheDialogOpen)
{
    const struct
    {
        const char *Steps;
        const char *Message;
    } cases[] = {
        {"cbFirst+|eFirst=10 +", "Bad expression"},
        {"cbFirst+|eFirst=", "Bad expression"},
        {"cbFirst+|eFirst=5|cbSkip+|eSkip=2 3", "Bad expression"},
        {"cbFirst+|eFirst=5|cbSkip+|eSkip=)", "Bad expression"},
    };
    for (TDialect &d : dialects) {
        qb->SetSyntaxProvider(d.Provider.get());
        for (const auto &c : cases) {
            // Starts from a statement that already has FIRST 3, so a partly written change would
            // show in the final SQL.
            qb.Load("select first 3 parent.a from parent");
            const QString steps = QString::fromUtf8(c.Steps);
            // The last argument is true in the runs where OK is expected to be refused.
            const dialogtest::TRun run = RunProperties(
                qb, kFirstSkipControls, steps, true,
                steps.endsWith("10 +") ? QStringLiteral("qb_props_%1_bad_first").arg(d.Name)
                                       : QString(),
                true);
            // Ends the test unless there is exactly one message, which keeps the Messages[0] below
            // within range.
            ASSERT_EQ(run.Messages.size(), 1) << d.Name << " " << c.Steps;
            EXPECT_TRUE(run.Messages[0].startsWith(QString::fromUtf8(c.Message)))
                << run.Messages[0].toStdString();
            EXPECT_EQ(run.Sql, "Select First 3 parent.a From parent") << c.Steps;
            EXPECT_EQ(run.Updates, 0) << c.Steps;
        }
    }
}

// The registration is shared by the whole program and not tied to a builder. Each dialect is tried
// unregistered first and registered second, so the test also ends with the dialogs registered.
TEST_F(FirstSkipPropsTest, OfferedOnlyWhenRegistered)
{
    for (TDialect &d : dialects) {
        qb->SetSyntaxProvider(d.Provider.get());
        for (bool registered : {false, true}) {
            if (registered)
                RegisterDialectDialogs();
            else
                UnregisterDialectDialogs();
            // Loads again after the registration changed, then asks the new member for its menu.
            qb.Load("select parent.a from parent");
            TztMenuItem *item =
                qb.Member()->GetWorkAreaPopupMenu(nullptr)->Find(QStringLiteral("ztQBEdit"));
            // A missing menu item and a disabled one both count as not offered, since the && gives
            // false for either.
            EXPECT_EQ(item && item->Enabled, registered) << d.Name;
        }
    }
}

// Both forms are created before the language is switched, so this also covers retranslating forms
// that already exist. It checks the listed properties, the switch to the test language and the way
// back to the built-in texts.
TEST_F(FirstSkipPropsTest, CaptionsFollowTheLanguage)
{
    TztQueryPropsIbForm ib;
    TztQueryPropsFbForm fb;
    // QStringList equality includes the order and the length, so an added, removed or moved
    // property fails the test. The paths run through the parent controls, as in
    // pButtons.bOk.Caption.
    const QStringList listed = {"Caption", "pButtons.bOk.Caption", "pButtons.bCancel.Caption",
                                "pSelectType.gbSelectType.rbNone.Caption"};
    EXPECT_EQ(ib.Localizer()->Properties, listed);
    EXPECT_EQ(fb.Localizer()->Properties, listed);
    EXPECT_EQ(ib.Localizer()->GetSectionName(), "TztQueryPropsIbForm");
    EXPECT_EQ(fb.Localizer()->GetSectionName(), "TztQueryPropsFbForm");
    // The same QString is used twice, encoded into the language file and compared with the form's
    // text, so the check covers the whole way through encoding and decoding.
    const QString title = QString::fromUtf8("\xD8\xAE\xD8\xB5\xD8\xA7\xD8\xA6\xD8\xB5");
    const QString ok = QString::fromUtf8("\xD9\x85\xD9\x88\xD8\xA7\xD9\x81\xD9\x82");
    const QString cancel = QString::fromUtf8("\xD8\xA5\xD9\x84\xD8\xBA\xD8\xA7\xD8\xA1");
    const QString plain = QString::fromUtf8("\xD8\xB9\xD8\xA7\xD8\xAF\xD9\x8A");
    // The charset named here has to fit the bytes that follow: ARABIC_CHARSET goes with code page
    // 1256, the one passed to EncodeCodePage.
    QByteArray file = "[General Settings]\r\nCharSet=ARABIC_CHARSET\r\n";
    // Each form reads the section named after its own class, so the same lines are written once
    // for each.
    for (const char *section : {"TztQueryPropsIbForm", "TztQueryPropsFbForm"}) {
        file += QByteArray("[") + section + "]\r\n";
        file += "Caption=" + EncodeCodePage(title, 1256) + "\r\n";
        file += "pButtons.bOk.Caption=" + EncodeCodePage(ok, 1256) + "\r\n";
        file += "pButtons.bCancel.Caption=" + EncodeCodePage(cancel, 1256) + "\r\n";
        file += "pSelectType.gbSelectType.rbNone.Caption=" + EncodeCodePage(plain, 1256) + "\r\n";
        // Not among the dialog's texts: they stay.
        file += "pSelectType.gbSelectType.rbDistinct.Caption=X\r\n";
        file += "pTop.GroupBox1.cbFirst.Caption=X\r\n";
        file += "pSelectType.gbSelectType.Caption=X\r\n";
    }
    // The name given to the source is the one SetActiveLanguage looks for below, so the two
    // strings must stay equal.
    GetQBLanguageManager()->AddLanguageSource(
        new TztQBLanguageSourceBytes(QStringLiteral("Arabic (first/skip)"), file));
    ASSERT_TRUE(GetQBLanguageManager()->SetActiveLanguage(QStringLiteral("Arabic (first/skip)")));
    // QAbstractButton is the common base of push buttons, radio buttons and check boxes, so one
    // lambda reads bOk, rbNone and cbFirst alike. The name must exist on the form, because the
    // result of findChild is used directly.
    auto text = [](QWidget *form, const char *name) {
        return form->findChild<QAbstractButton *>(QString::fromLatin1(name))->text();
    };
    for (QWidget *form : {static_cast<QWidget *>(&ib), static_cast<QWidget *>(&fb)}) {
        const std::string name = form->objectName().toStdString();
        EXPECT_EQ(form->windowTitle(), title) << name;
        EXPECT_EQ(text(form, "bOk"), ok) << name;
        EXPECT_EQ(text(form, "bCancel"), cancel) << name;
        EXPECT_EQ(text(form, "rbNone"), plain) << name;
        // The file gave rbDistinct and cbFirst the caption X. Seeing DISTINCT and FIRST here
        // proves that a key outside the listed properties has no effect.
        EXPECT_EQ(text(form, "rbDistinct"), "DISTINCT") << name;
        EXPECT_EQ(text(form, "rbAll"), "ALL") << name;
        EXPECT_EQ(text(form, "cbFirst"), "FIRST") << name;
        EXPECT_EQ(text(form, "cbSkip"), "SKIP") << name;
        // The language turns the layout as well as the texts; the end of the test checks that it
        // turns back.
        EXPECT_EQ(form->layoutDirection(), Qt::RightToLeft) << name;
    }
    EXPECT_EQ(ib.findChild<QGroupBox *>("gbSelectType")->title(), "SELECT");
    EXPECT_EQ(fb.findChild<QGroupBox *>("gbSelectType")->title(), "SELECT Type");
    // Only fills the Firebird form for its picture, so that one shows enabled controls and the
    // other the initial state.
    dialogtest::Apply(&fb, "rbDistinct+|cbFirst+|eFirst=10|cbSkip+|eSkip=20");
    ib.show();
    fb.show();
    // Lets Qt handle the pending show, layout and paint events before the pictures are taken.
    QApplication::processEvents();
    testsupport::SaveScreenshot(&ib, "qb_props_ib_right_to_left");
    testsupport::SaveScreenshot(&fb, "qb_props_fb_right_to_left");
    // The language manager is shared, so the test language must not stay active for the tests that
    // follow. The loop below confirms that the forms return to their own captions and to left to
    // right.
    GetQBLanguageManager()->SetActiveLanguage(QString());
    for (QWidget *form : {static_cast<QWidget *>(&ib), static_cast<QWidget *>(&fb)}) {
        EXPECT_EQ(form->windowTitle(), "Query Properties");
        EXPECT_EQ(text(form, "bOk"), "OK");
        EXPECT_EQ(text(form, "bCancel"), "Cancel");
        EXPECT_EQ(text(form, "rbNone"), "Default");
        EXPECT_EQ(form->layoutDirection(), Qt::LeftToRight);
    }
}
