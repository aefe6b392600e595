/*
 * Tests the message, confirmation, check-box and input dialogs in two ways. Layout tests build a
 * form without running it and read its geometry, buttons and captions directly. Behaviour tests
 * call the blocking functions, so a TModalResponder must be given its answers before the call, and
 * the call returns once the responder has closed the box. The two anonymous namespaces hold small
 * helpers that build forms and turn captions or key lists into comparable text. Expected results
 * are the mr constants, or a bool where the function reduces the answer to yes or no.
 */
#include "core/ui/MsgDialogs.h"

#include "tests/support/ui/UiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeySequence>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {

// Goes through the same two steps as a caller with its own captions: the button set becomes
// parallel lists of captions and results plus two indices, and these make the form. The form is
// neither shown nor run, so its layout can be measured without a responder. The caller owns it
// through the returned pointer.
std::unique_ptr<TMessageDlgForm> MakeDialog(const QString &text, TMsgDlgType type,
                                            TMsgDlgButtons buttons)
{
    TArrayOfString captions;
    TArrayOfInteger results;
    // Neither index has a value yet; BuildDialogButtons takes both as outputs and has to run
    // before CreateMessageDlg reads them.
    int defaultIndex, cancelIndex;
    BuildDialogButtons(buttons, captions, results, defaultIndex, cancelIndex);
    return std::unique_ptr<TMessageDlgForm>(
        CreateMessageDlg(text, type, captions, results, defaultIndex, cancelIndex));
}

// Keeps the order of Buttons() and the & that marks a shortcut letter, so a comparison with a list
// checks order, spelling and shortcuts at once.
QStringList Captions(const TMessageDlgForm &form)
{
    QStringList list;
    for (QPushButton *b : form.Buttons())
        list << b->text();
    return list;
}

} // namespace

TEST(MsgDialogs, DefaultAndCancelButtonPerButtonSet)
{
    struct Case
    {
        TMsgDlgButtons Buttons;
        QStringList Captions;
        QString Default;   // empty: none
        QString Cancel;
    };
    // The expected captions follow the form's own order, not the order in which the flags are
    // combined: Help is named first in the last row but expected last, after All, No to All and
    // Yes to All.
    const Case cases[] = {
        {MsgDlgButton(mbOK), {"OK"}, "OK", ""},
        {mbOKCancel, {"OK", "Cancel"}, "OK", "Cancel"},
        {mbYesNo, {"&Yes", "&No"}, "&Yes", "&No"},
        // No is neither default nor cancel when Cancel is present.
        {mbYesNoCancel, {"&Yes", "&No", "Cancel"}, "&Yes", "Cancel"},
        // OK comes after Yes: the last of the two present is the default.
        {MsgDlgButton(mbYes) | MsgDlgButton(mbOK), {"&Yes", "OK"}, "OK", ""},
        {MsgDlgButton(mbAbort) | MsgDlgButton(mbRetry) | MsgDlgButton(mbIgnore),
         {"&Abort", "&Retry", "&Ignore"}, "", ""},
        {MsgDlgButton(mbHelp) | MsgDlgButton(mbYesToAll) | MsgDlgButton(mbNoToAll)
             | MsgDlgButton(mbAll),
         {"&All", "N&o to All", "Yes to &All", "&Help"}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Captions.join(QLatin1Char(',')).toStdString());
        auto form = MakeDialog(QStringLiteral("Question?"), mtConfirmation, c.Buttons);
        EXPECT_EQ(Captions(*form), c.Captions);
        QString defaultCaption, cancelCaption;
        // The default button is found through Qt's own flag on the buttons, while the cancel
        // button comes from the form, since QPushButton has no such flag.
        for (QPushButton *b : form->Buttons()) {
            if (b->isDefault())
                defaultCaption = b->text();
        }
        if (form->CancelButton())
            cancelCaption = form->CancelButton()->text();
        EXPECT_EQ(defaultCaption, c.Default);
        EXPECT_EQ(cancelCaption, c.Cancel);
    }
}

// Help is left out of the table because it does not end the dialog; the next test covers it.
TEST(MsgDialogs, EachButtonReturnsItsModalResult)
{
    const struct
    {
        TMsgDlgBtn Button;
        int Result;
    } cases[] = {{mbYes, mrYes},       {mbNo, mrNo},         {mbOK, mrOk},
                 {mbCancel, mrCancel}, {mbAbort, mrAbort},   {mbRetry, mrRetry},
                 {mbIgnore, mrIgnore}, {mbAll, mrAll},       {mbNoToAll, mrNoToAll},
                 {mbYesToAll, mrYesToAll}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Button));
        // All eleven buttons present: the click must reach the right one.
        TModalResponder responder;
        // The click is chosen by result, not by caption or position, and is queued first because
        // MessageDlgEx does not return while the box is open.
        responder.Click(c.Result);
        // 0x7FF is binary 111 1111 1111, eleven bits set, one for each button of the set.
        EXPECT_EQ(MessageDlgEx(QStringLiteral("Pick one"), mtWarning, 0x7FF), c.Result);
    }
}

// The call has to outlive the click on Help and end with the later click on OK. If Help closed the
// box, the visibility check inside the responder would fail.
TEST(MsgDialogs, HelpButtonDoesNotCloseTheDialog)
{
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        // Help is addressed by mrNone, the result of a button that leaves the dialog open. An
        // ASSERT inside a lambda leaves the lambda and not the test, so the lines after
        // MessageDlgEx still run.
        ASSERT_TRUE(ClickDialogButton(dialog, mrNone));   // Help
        EXPECT_TRUE(dialog->isVisible());
        ClickDialogButton(dialog, mrOk);
    });
    EXPECT_EQ(MessageDlgEx(QStringLiteral("Help?"), mtInformation,
                           MsgDlgButton(mbOK) | MsgDlgButton(mbHelp), 42),
              mrOk);
}

TEST(MsgDialogs, EscapeEndsTheDialogLikeItsCancelButton)
{
    TModalResponder responder;
    // QDialog answers the Escape key by calling reject(), so calling it directly takes the same
    // path without a key event. The form must then give the result of its cancel button: mrCancel
    // here, and No, hence false, in the second half.
    responder.Then([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    EXPECT_EQ(MessageDlgEx(QStringLiteral("Save?"), mtConfirmation, mbYesNoCancel), mrCancel);
    TModalResponder second;
    second.Then([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Go on?")));   // No is the cancel button
}

TEST(MsgDialogs, ShowAndConfirmFunctionsUseTheirTypeAndButtons)
{
    TModalResponder responder;
    // The answers are used up in order, one per box: three times OK for the Show functions, then
    // Yes and No for the two confirmations. Adding or moving a call below means changing this
    // chain too.
    responder.Click(mrOk).Click(mrOk).Click(mrOk).Click(mrYes).Click(mrNo);
    ShowInfo(QStringLiteral("info text"));
    ShowWarning(QStringLiteral("warning text"));
    ShowError(QStringLiteral("error text"));
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("confirm text")));
    EXPECT_FALSE(ConfirmWarningYesNo(QStringLiteral("warn confirm")));
    // Seen() gives one string per box in the order they opened, with the box's kind before its
    // text. This catches a function that shows the right text under the wrong type, which the
    // return values alone would not.
    EXPECT_EQ(responder.Seen(),
              QStringList({"Information: info text", "Warning: warning text",
                           "Error: error text", "Confirm: confirm text",
                           "Warning: warn confirm"}));
}

// Unlike the input prompt, which drops its value on Cancel, the check state comes back even then.
// In the last row the box starts unchecked, is clicked once and closed with Cancel, and the caller
// still gets true.
TEST(MsgDialogs, CheckStateIsReturnedWhateverButtonClosed)
{
    const struct
    {
        bool Initial;
        bool Toggle;
        int Close;
        bool Expected;
    } cases[] = {{false, true, mrNo, true},
                 {true, true, mrNo, false},
                 {true, false, mrYes, true},
                 {false, true, mrCancel, true}};
    for (const auto &c : cases) {
        TModalResponder responder;
        // Capturing the loop's row by reference works because the lambda runs inside
        // MessageCheckDlg below, while the row is still alive.
        responder.Then([&](QWidget *dialog) {
            auto *check = dialog->findChild<QCheckBox *>();
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->isChecked(), c.Initial);
            if (c.Toggle)
                check->click();
            ClickDialogButton(dialog, c.Close);
        });
        // This variable goes both ways: it sets the box's first state and receives the last one.
        bool checked = c.Initial;
        EXPECT_EQ(MessageCheckDlg(QStringLiteral("Overwrite?"), mtConfirmation, mbYesNoCancel,
                                  checked, QStringLiteral("Do not ask again")),
                  c.Close);
        EXPECT_EQ(checked, c.Expected);
    }
}

// Both rows type the same text, so the closing button alone decides: OK returns true and hands
// back "typed", Cancel returns false and leaves "start" in the caller's variable.
TEST(MsgDialogs, InputQueryKeepsTheValueOnCancel)
{
    const struct
    {
        int Close;
        bool Result;
        QString Value;
    } cases[] = {{mrOk, true, "typed"}, {mrCancel, false, "start"}};
    for (const auto &c : cases) {
        TModalResponder responder;
        responder.Then([&](QWidget *dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Create new database");
            auto *edit = dialog->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), "start");
            edit->setText(QStringLiteral("typed"));
            ClickDialogButton(dialog, c.Close);
        });
        QString value = QStringLiteral("start");
        EXPECT_EQ(InputQueryDlg(QStringLiteral("Create new database"),
                                QStringLiteral("Database name"), value),
                  c.Result);
        EXPECT_EQ(value, c.Value);
    }
}

TEST(MsgDialogs, WidthsFollowTheTextAndTheButtons)
{
    // A one-word message with OK: wide enough for the button and both margins.
    auto small = MakeDialog(QStringLiteral("Done"), mtInformation, MsgDlgButton(mbOK));
    // 75 is the least button width, and the margin counts once on each side.
    EXPECT_GE(small->width(), 75 + 2 * small->HorzMargin());
    EXPECT_GE(small->width(), 50);
    ASSERT_NE(small->Image(), nullptr);
    EXPECT_EQ(small->Image()->geometry(), QRect(small->HorzMargin(), small->VertMargin(), 32, 32));
    EXPECT_EQ(small->MessagePanel()->x(), small->HorzMargin() + 32 + small->HorzSpacing());
    // The buttons sit under the icon and are centred.
    QPushButton *ok = small->Buttons().at(0);
    // QRect::bottom() is the last row inside the rectangle, y + height - 1. An icon 32 high at y =
    // 10 ends at 41, so the + 1 gives 42, the first row below it, before the spacing is added.
    EXPECT_GE(ok->y(), small->Image()->geometry().bottom() + 1 + small->VertSpacing());
    EXPECT_EQ(ok->x(), (small->width() - ok->width()) / 2);
    EXPECT_EQ(ok->width(), 75);
    EXPECT_GE(ok->height(), 25);

    // A very long single line wraps at two thirds of the screen width.
    const QString longLine = QString(QStringLiteral("word ")).repeated(200).trimmed();
    auto wide = MakeDialog(longLine, mtWarning, MsgDlgButton(mbOK));
    const int maxText = wide->MaxTextWidth();
    // The panel's x already holds the left margin, the icon and the gap after it, so only the text
    // width and the right margin are added.
    EXPECT_EQ(wide->width(), maxText + wide->MessagePanel()->x() + wide->HorzMargin());
    EXPECT_EQ(wide->MessageLabel()->width(), maxText);
    const QFontMetrics fm(wide->font());
    // A height above three lines shows that the text really wrapped and was not cut off at the
    // width limit.
    EXPECT_GT(wide->MessageLabel()->height(), 3 * fm.height());
    EXPECT_GE(wide->Buttons().at(0)->y(), wide->MessagePanel()->geometry().bottom());

    // Many buttons: the row decides the width; the widest caption the button width.
    auto row = MakeDialog(QStringLiteral("x"), mtCustom, 0x7FF);
    const int buttonWidth = row->Buttons().at(0)->width();
    // Eleven buttons have ten gaps between them. The one-letter text is far too short to matter,
    // so the row must account for the whole width.
    EXPECT_EQ(row->width(), 11 * buttonWidth + 10 * row->ButtonSpacing() + 2 * row->HorzMargin());
    for (QPushButton *b : row->Buttons())
        EXPECT_EQ(b->width(), buttonWidth);
}

TEST(MsgDialogs, CustomTypeHasNoIconAndTheApplicationTitle)
{
    auto form = MakeDialog(QStringLiteral("Plain"), mtCustom, MsgDlgButton(mbOK));
    EXPECT_EQ(form->Image(), nullptr);
    EXPECT_EQ(form->windowTitle(), QApplication::applicationDisplayName());
    // Without an icon the panel moves left to the margin, leaving no gap where the icon would be.
    EXPECT_EQ(form->MessagePanel()->x(), form->HorzMargin());
}

TEST(MsgDialogs, CheckBoxCaptionWidensTheDialog)
{
    TArrayOfString captions;
    TArrayOfInteger results;
    int d, c;
    BuildDialogButtons(MsgDlgButton(mbOK), captions, results, d, c);
    const QString caption = QStringLiteral("Do not show this message again in this session");
    std::unique_ptr<TMessageCheckDlgForm> form(
        CreateMessageCheckDlg(QStringLiteral("Hi"), mtInformation, captions, results, d, c,
                              true, caption));
    // The 40 pixels are the room allowed beside the caption. "Hi" is much shorter, so the check
    // box sets the width of the panel and with it that of the dialog.
    const int needed = form->WidestLine(caption) + 40;
    EXPECT_EQ(form->CheckBox()->width(), needed);
    EXPECT_EQ(form->width(), needed + form->MessagePanel()->x() + form->HorzMargin());
    EXPECT_TRUE(form->CheckBox()->isChecked());
    // The check box sits under the text, inside the panel; the buttons under the panel.
    EXPECT_GT(form->CheckBox()->y(), form->MessageLabel()->geometry().bottom());
    EXPECT_GT(form->Buttons().at(0)->y(), form->MessagePanel()->geometry().bottom());
}

TEST(MsgDialogs, InputDialogIsAtLeast250Wide)
{
    auto form = std::make_unique<TInputQueryDlgForm>(QStringLiteral("v"));
    TArrayOfString captions;
    TArrayOfInteger results;
    int d, c;
    BuildDialogButtons(mbOKCancel, captions, results, d, c);
    // The constructor takes only the start value; Build adds the prompt and the buttons, so the
    // geometry is read after it.
    form->Build(QStringLiteral("Name"), mtCustom, captions, results, d, c);
    // Both sides include two margins, so the choice is between 250 and two buttons of 75 plus
    // their gap. The 250 wins unless the gap is above 100.
    EXPECT_EQ(form->width(), std::max(2 * form->HorzMargin() + 250,
                                      2 * 75 + form->ButtonSpacing() + 2 * form->HorzMargin()));
    // The + 1 steps from the label's last row to the next one, so the edit follows the label with
    // no gap.
    EXPECT_EQ(form->Edit()->y(), form->MessageLabel()->geometry().bottom() + 1);
    EXPECT_EQ(form->Edit()->width(), form->MessageLabel()->width());
}

TEST(MsgDialogs, ScreenshotOfAMessageDialog)
{
    auto form = MakeDialog(QStringLiteral("The export finished.\nThree objects were written."),
                           mtInformation, mbYesNoCancel);
    // show() returns at once, unlike a modal run, so this test needs no responder.
    form->show();
    const QImage image = SaveScreenshot(form.get(), QStringLiteral("message-dialog"));
    EXPECT_EQ(image.size(), form->size());
    EXPECT_GT(image.width(), 200);
    EXPECT_LT(image.width(), 2000);
    // A window that was never painted would be one flat colour; more than four shows that text,
    // icon and buttons left something in the image.
    EXPECT_GT(DistinctColours(image), 4);
}

TEST(MsgDialogs, AMessageNobodyAnswersFailsTheTestInsteadOfHanging)
{
    // The guard of every window test program closes it with Cancel and fails the test.
    static int answer = -1;
    // The macro catches the failure that the guard reports and passes only if there is exactly
    // one, non-fatal and containing this text. The call still returns, so its answer can be
    // checked afterwards.
    EXPECT_NONFATAL_FAILURE(answer = MessageDlgEx(QStringLiteral("Nobody expects this."),
                                                  mtConfirmation, mbYesNoCancel),
                            "Nobody expects this.");
    EXPECT_EQ(answer, mrCancel);
    // A dialog a responder answers is no failure.
    TModalResponder responder;
    responder.Click(mrYes);
    EXPECT_EQ(MessageDlgEx(QStringLiteral("Expected."), mtConfirmation, mbYesNoCancel), mrYes);
}

namespace {

// Gives readable trace text such as "Tab Tab Return", so a failing row can be told from the others
// of its box.
QString KeyNames(const QList<Qt::Key> &keys)
{
    QStringList names;
    for (Qt::Key key : keys)
        names << QKeySequence(key).toString();
    return names.join(u' ');
}

} // namespace

// Tab moves the focus along the controls, Return and Space press the button that has it, and
// the focus starts on the default button (in the input prompt on its edit), so Return at once
// still gives the default answer. Escape answers like the cancel button; Return on a control
// that is no button presses the default one.
TEST(MsgDialogs, ReturnAndSpacePressTheFocusedButtonInEveryBox)
{
    using TKeys = QList<Qt::Key>;
    // Each list is typed in order into a newly opened box, so the number of Tabs says how far the
    // focus has moved from its starting control.
    const TKeys ret{Qt::Key_Return}, space{Qt::Key_Space}, esc{Qt::Key_Escape},
        tabRet{Qt::Key_Tab, Qt::Key_Return}, tabSpace{Qt::Key_Tab, Qt::Key_Space},
        tab2Ret{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return},
        tab3Ret{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return};
    struct TBox
    {
        const char *Name;
        // Returns an mr constant for every kind of box, so one loop can compare them all.
        std::function<int()> Show;
        std::vector<std::pair<TKeys, int>> Answers;   ///< keys and the result they give
    };
    // This set has no default and no cancel button, yet its rows expect answers: Return presses
    // Abort, the first button, and Escape gives mrCancel although no button carries it.
    const TMsgDlgButtons abortRetryIgnore =
        MsgDlgButton(mbAbort) | MsgDlgButton(mbRetry) | MsgDlgButton(mbIgnore);
    const TBox boxes[] = {
        {"yes-no",
         [] { return MessageDlgEx(QStringLiteral("Drop them?"), mtConfirmation, mbYesNo); },
         {{ret, mrYes}, {space, mrYes}, {tabRet, mrNo}, {tabSpace, mrNo}, {tab2Ret, mrYes},
          {esc, mrNo}}},
        {"yes-no-cancel",
         [] {
             return MessageDlgEx(QStringLiteral("Save the changes?"), mtWarning, mbYesNoCancel);
         },
         {{ret, mrYes}, {tabRet, mrNo}, {tab2Ret, mrCancel}, {tab3Ret, mrYes}, {esc, mrCancel}}},
        {"ok-cancel",
         [] { return MessageDlgEx(QStringLiteral("Go on?"), mtInformation, mbOKCancel); },
         {{ret, mrOk}, {tabRet, mrCancel}, {tabSpace, mrCancel}, {esc, mrCancel}}},
        {"abort-retry-ignore",
         [=] { return MessageDlgEx(QStringLiteral("Failed."), mtError, abortRetryIgnore); },
         {{ret, mrAbort}, {tabRet, mrRetry}, {tab2Ret, mrIgnore}, {esc, mrCancel}}},
        {"check",
         [] {
             bool checked = false;
             return MessageCheckDlg(QStringLiteral("Overwrite?"), mtConfirmation, mbYesNo,
                                    checked, QStringLiteral("Do not ask again"));
         },
         // The third Tab reaches the check box: Return there presses the default button.
         {{ret, mrYes}, {tabRet, mrNo}, {tabSpace, mrNo}, {tab2Ret, mrYes}, {esc, mrNo}}},
        {"input",
         [] {
             // The focus starts on the edit, so the first Tab reaches OK, the second Cancel, and
             // the third comes back to the edit, where Return means OK again. The bool is turned
             // into mrOk or mrCancel to fit the table.
             QString value = QStringLiteral("db");
             return InputQueryDlg(QStringLiteral("Create new database"),
                                  QStringLiteral("Database name"), value) ? mrOk : mrCancel;
         },
         {{ret, mrOk}, {tabRet, mrOk}, {tab2Ret, mrCancel}, {tab3Ret, mrOk}, {esc, mrCancel}}},
        {"own",
         [] {
             // Captions and results pair up by position, so "&Quit" answers mrNo and "&Stop and
             // quit" answers mrYes. Reordering one list alone would change what the buttons mean.
             return MessageDlgButtons(QStringLiteral("An export is running."), mtConfirmation,
                                      {QStringLiteral("&Quit"), QStringLiteral("&Stop and quit"),
                                       QStringLiteral("Cancel")},
                                      {mrNo, mrYes, mrCancel});
         },
         {{ret, mrNo}, {tabRet, mrYes}, {tabSpace, mrYes}, {tab2Ret, mrCancel}, {esc, mrCancel}}},
    };
    for (const TBox &box : boxes)
        for (const auto &[keys, result] : box.Answers) {
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(QLatin1String(box.Name), KeyNames(keys))
                             .toStdString());
            TModalResponder responder;
            // The capture is spelled out because before C++20 a lambda cannot capture a structured
            // binding by its plain name.
            responder.Then([&keys = keys](QWidget *dialog) { TypeKeys(dialog, keys); });
            EXPECT_EQ(box.Show(), result);
        }
}

// The focus is drawn where the keys put it: after Tab the focused button looks pressed-to-be
// (the default look goes with the focus) and the one before it no longer does.
TEST(MsgDialogs, TheFocusedButtonIsDrawnAsTheOneReturnPresses)
{
    const struct
    {
        const char *Name;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
    } boxes[] = {{"yes-no", mtConfirmation, mbYesNo},
                 {"yes-no-cancel", mtWarning, mbYesNoCancel},
                 {"ok-cancel", mtInformation, mbOKCancel}};
    for (const auto &box : boxes) {
        SCOPED_TRACE(box.Name);
        TModalResponder responder;
        responder.Then([&](QWidget *dialog) {
            // The cast is unchecked and relies on MessageDlgEx opening a TMessageDlgForm. Every
            // row of the table has at least two buttons, so at(1) is in range.
            auto *form = static_cast<TMessageDlgForm *>(dialog);
            QPushButton *first = form->Buttons().at(0), *second = form->Buttons().at(1);
            ASSERT_EQ(FocusIn(dialog), first);
            const QImage before = SaveScreenshot(
                dialog, QStringLiteral("message-box-%1").arg(QLatin1String(box.Name)));
            TypeKeys(dialog, {Qt::Key_Tab});
            ASSERT_EQ(FocusIn(dialog), second);
            // An auto-default QPushButton becomes the default one when it gets the focus, so the
            // flag should move along with Tab.
            EXPECT_TRUE(second->isDefault());
            EXPECT_FALSE(first->isDefault());
            const QImage after = SaveScreenshot(
                dialog, QStringLiteral("message-box-%1-tab").arg(QLatin1String(box.Name)));
            ASSERT_EQ(before.size(), after.size());
            const qreal ratio = after.devicePixelRatio();
            // Geometry is in logical pixels and the image in device pixels. At a ratio of 2, a
            // button at (10, 20) of size 75 x 25 is cut out at (20, 40) with 150 x 50. The
            // geometry is relative to the button's parent, so this fits buttons placed directly on
            // the dialog.
            auto part = [ratio](const QImage &image, QWidget *button) {
                const QRect r = button->geometry();
                return image.copy(QRect(r.topLeft() * ratio, r.size() * ratio));
            };
            EXPECT_NE(part(before, second), part(after, second)) << "the focus is not drawn";
            EXPECT_NE(part(before, first), part(after, first))
                << "the button left keeps its look";
            // Escape closes the box so that the call below can return; its result is ignored
            // because this test is about the drawing.
            TypeKeys(dialog, {Qt::Key_Escape});
        });
        MessageDlgEx(QStringLiteral("Drop the objects the source has no table for?"), box.Type,
                     box.Buttons);
    }
}
