#include "core/ui/MsgDialogs.h"

#include "tests/support/ui/UiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

std::unique_ptr<TMessageDlgForm> MakeDialog(const QString &text, TMsgDlgType type,
                                            TMsgDlgButtons buttons)
{
    TArrayOfString captions;
    TArrayOfInteger results;
    int defaultIndex, cancelIndex;
    BuildDialogButtons(buttons, captions, results, defaultIndex, cancelIndex);
    return std::unique_ptr<TMessageDlgForm>(
        CreateMessageDlg(text, type, captions, results, defaultIndex, cancelIndex));
}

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
        responder.Click(c.Result);
        EXPECT_EQ(MessageDlgEx(QStringLiteral("Pick one"), mtWarning, 0x7FF), c.Result);
    }
}

TEST(MsgDialogs, HelpButtonDoesNotCloseTheDialog)
{
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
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
    responder.Then([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    EXPECT_EQ(MessageDlgEx(QStringLiteral("Save?"), mtConfirmation, mbYesNoCancel), mrCancel);
    TModalResponder second;
    second.Then([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Go on?")));   // No is the cancel button
}

TEST(MsgDialogs, ShowAndConfirmFunctionsUseTheirTypeAndButtons)
{
    TModalResponder responder;
    responder.Click(mrOk).Click(mrOk).Click(mrOk).Click(mrYes).Click(mrNo);
    ShowInfo(QStringLiteral("info text"));
    ShowWarning(QStringLiteral("warning text"));
    ShowError(QStringLiteral("error text"));
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("confirm text")));
    EXPECT_FALSE(ConfirmWarningYesNo(QStringLiteral("warn confirm")));
    EXPECT_EQ(responder.Seen(),
              QStringList({"Information: info text", "Warning: warning text",
                           "Error: error text", "Confirm: confirm text",
                           "Warning: warn confirm"}));
}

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
        responder.Then([&](QWidget *dialog) {
            auto *check = dialog->findChild<QCheckBox *>();
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->isChecked(), c.Initial);
            if (c.Toggle)
                check->click();
            ClickDialogButton(dialog, c.Close);
        });
        bool checked = c.Initial;
        EXPECT_EQ(MessageCheckDlg(QStringLiteral("Overwrite?"), mtConfirmation, mbYesNoCancel,
                                  checked, QStringLiteral("Do not ask again")),
                  c.Close);
        EXPECT_EQ(checked, c.Expected);
    }
}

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
    EXPECT_GE(small->width(), 75 + 2 * small->HorzMargin());
    EXPECT_GE(small->width(), 50);
    ASSERT_NE(small->Image(), nullptr);
    EXPECT_EQ(small->Image()->geometry(), QRect(small->HorzMargin(), small->VertMargin(), 32, 32));
    EXPECT_EQ(small->MessagePanel()->x(), small->HorzMargin() + 32 + small->HorzSpacing());
    // The buttons sit under the icon and are centred.
    QPushButton *ok = small->Buttons().at(0);
    EXPECT_GE(ok->y(), small->Image()->geometry().bottom() + 1 + small->VertSpacing());
    EXPECT_EQ(ok->x(), (small->width() - ok->width()) / 2);
    EXPECT_EQ(ok->width(), 75);
    EXPECT_GE(ok->height(), 25);

    // A very long single line wraps at two thirds of the screen width.
    const QString longLine = QString(QStringLiteral("word ")).repeated(200).trimmed();
    auto wide = MakeDialog(longLine, mtWarning, MsgDlgButton(mbOK));
    const int maxText = wide->MaxTextWidth();
    EXPECT_EQ(wide->width(), maxText + wide->MessagePanel()->x() + wide->HorzMargin());
    EXPECT_EQ(wide->MessageLabel()->width(), maxText);
    const QFontMetrics fm(wide->font());
    EXPECT_GT(wide->MessageLabel()->height(), 3 * fm.height());
    EXPECT_GE(wide->Buttons().at(0)->y(), wide->MessagePanel()->geometry().bottom());

    // Many buttons: the row decides the width; the widest caption the button width.
    auto row = MakeDialog(QStringLiteral("x"), mtCustom, 0x7FF);
    const int buttonWidth = row->Buttons().at(0)->width();
    EXPECT_EQ(row->width(), 11 * buttonWidth + 10 * row->ButtonSpacing() + 2 * row->HorzMargin());
    for (QPushButton *b : row->Buttons())
        EXPECT_EQ(b->width(), buttonWidth);
}

TEST(MsgDialogs, CustomTypeHasNoIconAndTheApplicationTitle)
{
    auto form = MakeDialog(QStringLiteral("Plain"), mtCustom, MsgDlgButton(mbOK));
    EXPECT_EQ(form->Image(), nullptr);
    EXPECT_EQ(form->windowTitle(), QApplication::applicationDisplayName());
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
    form->Build(QStringLiteral("Name"), mtCustom, captions, results, d, c);
    EXPECT_EQ(form->width(), std::max(2 * form->HorzMargin() + 250,
                                      2 * 75 + form->ButtonSpacing() + 2 * form->HorzMargin()));
    EXPECT_EQ(form->Edit()->y(), form->MessageLabel()->geometry().bottom() + 1);
    EXPECT_EQ(form->Edit()->width(), form->MessageLabel()->width());
}

TEST(MsgDialogs, ScreenshotOfAMessageDialog)
{
    auto form = MakeDialog(QStringLiteral("The export finished.\nThree objects were written."),
                           mtInformation, mbYesNoCancel);
    form->show();
    const QImage image = SaveScreenshot(form.get(), QStringLiteral("message-dialog"));
    EXPECT_EQ(image.size(), form->size());
    EXPECT_GT(image.width(), 200);
    EXPECT_LT(image.width(), 2000);
    EXPECT_GT(DistinctColours(image), 4);
}

TEST(MsgDialogs, AMessageNobodyAnswersFailsTheTestInsteadOfHanging)
{
    // The guard of every window test program closes it with Cancel and fails the test.
    static int answer = -1;
    EXPECT_NONFATAL_FAILURE(answer = MessageDlgEx(QStringLiteral("Nobody expects this."),
                                                  mtConfirmation, mbYesNoCancel),
                            "Nobody expects this.");
    EXPECT_EQ(answer, mrCancel);
    // A dialog a responder answers is no failure.
    TModalResponder responder;
    responder.Click(mrYes);
    EXPECT_EQ(MessageDlgEx(QStringLiteral("Expected."), mtConfirmation, mbYesNoCancel), mrYes);
}
