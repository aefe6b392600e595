/*
 * Builds modal dialogs in code and turns the button pressed into an integer result. A set of
 * button flags first becomes parallel lists of captions and results with a default and a cancel
 * index; a form then measures its texts, places icon, message, extra controls and buttons, and
 * runs with exec(). The derived forms create their extra control in the constructor and place it
 * in a hook that the base layout calls after the message and before the buttons. Building must
 * therefore come after construction and before exec().
 */
#include "core/ui/MsgDialogs.h"

#include "core/system/NamedTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A row of the button table. The table is indexed with the TMsgDlgBtn value itself, so its rows
// must keep the order of that enum; a row put elsewhere would shift captions and results.
struct TButtonInfo
{
    // The key handed to GetNamedText; Caption goes along with it as the default text.
    const char *Name;
    const char *Caption;
    int Result;
};

// Dialog order, captions and modal results of the eleven buttons.
const TButtonInfo ButtonInfos[] = {
    {"SMsgDlgYes", "&Yes", mrYes},          {"SMsgDlgNo", "&No", mrNo},
    {"SMsgDlgOK", "OK", mrOk},              {"SMsgDlgCancel", "Cancel", mrCancel},
    {"SMsgDlgAbort", "&Abort", mrAbort},    {"SMsgDlgRetry", "&Retry", mrRetry},
    {"SMsgDlgIgnore", "&Ignore", mrIgnore}, {"SMsgDlgAll", "&All", mrAll},
    {"SMsgDlgNoToAll", "N&o to All", mrNoToAll},
    {"SMsgDlgYesToAll", "Yes to &All", mrYesToAll},
    {"SMsgDlgHelp", "&Help", mrNone},
};

QString TypeCaption(TMsgDlgType dlgType)
{
    switch (dlgType) {
    case mtWarning:
        return GetNamedText(QStringLiteral("SMsgDlgWarning"), QStringLiteral("Warning"));
    case mtError: return GetNamedText(QStringLiteral("SMsgDlgError"), QStringLiteral("Error"));
    case mtInformation:
        return GetNamedText(QStringLiteral("SMsgDlgInformation"), QStringLiteral("Information"));
    case mtConfirmation:
        return GetNamedText(QStringLiteral("SMsgDlgConfirm"), QStringLiteral("Confirm"));
    case mtCustom: break;
    }
    // Reached for mtCustom. The input prompt uses that type and puts its own title in place
    // afterwards.
    return QGuiApplication::applicationDisplayName();
}

// Leaves the icon parameter unset when it answers false, so a caller may read it only after true.
bool TypeIcon(TMsgDlgType dlgType, QStyle::StandardPixmap &icon)
{
    switch (dlgType) {
    case mtWarning: icon = QStyle::SP_MessageBoxWarning; return true;
    case mtError: icon = QStyle::SP_MessageBoxCritical; return true;
    case mtInformation: icon = QStyle::SP_MessageBoxInformation; return true;
    case mtConfirmation: icon = QStyle::SP_MessageBoxQuestion; return true;
    case mtCustom: break;
    }
    return false;
}

// Width of a caption as shown: the "&" of a mnemonic takes no room, "&&" shows one "&".
int CaptionWidth(const QFontMetrics &fm, QString caption)
{
    // The placeholder keeps a doubled "&" apart from mnemonics while those are removed: "A && &B"
    // becomes "A \x01 &B", then "A \x01 B", and is measured as "A & B".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return fm.horizontalAdvance(caption);
}

// Runs a dialog modally and frees it on every path.
template <class F> int RunModal(F *form)
{
    // Takes ownership before exec(), so the form is freed on a normal return and when an exception
    // passes.
    std::unique_ptr<F> owner(form);
    return owner->exec();
}

} // namespace

void BuildDialogButtons(TMsgDlgButtons buttons, TArrayOfString &captions,
                        TArrayOfInteger &results, int &defaultIndex, int &cancelIndex)
{
    // All four outputs are reset here, so callers may pass uninitialised indexes and reused lists.
    captions.clear();
    results.clear();
    defaultIndex = -1;
    cancelIndex = -1;
    for (int b = mbYes; b <= mbHelp; ++b) {
        if (!(buttons & MsgDlgButton(TMsgDlgBtn(b))))
            continue;
        // The size before the append is the index this button is about to get. For Yes, No and
        // Cancel the default becomes 0, and the cancel index is first 1 (No), then 2, because the
        // later Cancel overwrites it.
        if (b == mbYes || b == mbOK)
            defaultIndex = int(captions.size());
        if (b == mbNo || b == mbCancel)
            cancelIndex = int(captions.size());
        captions << GetNamedText(QString::fromLatin1(ButtonInfos[b].Name),
                                 QString::fromLatin1(ButtonInfos[b].Caption));
        // Added in step with the caption: index i must mean the same button in both lists.
        results << ButtonInfos[b].Result;
    }
}

// ---- TMessageDlgForm ----

TMessageDlgForm::TMessageDlgForm(QWidget *parent) : QDialog(parent)
{
    setLayoutDirection(QApplication::layoutDirection());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    // The font of the program's main window when there is one.
    if (QWidget *main = QApplication::activeWindow())
        setFont(main->font());
    // Measured after setFont, because all margins and spacings, and later the button sizes, derive
    // from this font.
    const QFontMetrics fm(font());
    m_horzMargin = fm.horizontalAdvance(QLatin1Char('W'));
    m_horzSpacing = m_horzMargin;
    m_vertMargin = fm.height();
    m_vertSpacing = m_vertMargin;
    m_buttonSpacing = m_horzMargin / 2;

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("MessagePanel"));
    // A child of the panel, so its geometry is relative to the panel and not to the dialog.
    m_label = new QLabel(m_panel);
    m_label->setObjectName(QStringLiteral("Message"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Markup in a message is shown as typed, and WidestLine can measure the text as it stands.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

TMessageDlgForm::~TMessageDlgForm() = default;

int TMessageDlgForm::WidestLine(const QString &text) const
{
    const QFontMetrics fm(font());
    int widest = 0;
    // Each line is measured on its own, so the result is the width needed to show the text without
    // wrapping. An empty text gives 0.
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

int TMessageDlgForm::MaxTextWidth() const
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // On a screen 1920 wide the limit is 1280; the fixed 640 serves when there is no screen at
    // all.
    return s ? s->geometry().width() * 2 / 3 : 640;
}

// Takes the panel's present width as given and derives the heights from it, so set the panel's
// width first. It also resets the panel's height to that of the label, so controls below the label
// must be placed afterwards.
void TMessageDlgForm::FitLabel()
{
    const int width = m_panel->width();
    // heightForWidth may answer a value below 1; the label and the panel keep at least one pixel.
    m_label->setGeometry(0, 0, width, std::max(1, m_label->heightForWidth(width)));
    m_panel->resize(width, m_label->height());
}

// Call it once per form: each call creates a new icon label and a new row of buttons. The hook for
// extra controls runs from here and not from the constructor, where the derived part would not
// exist yet.
void TMessageDlgForm::Build(const QString &text, TMsgDlgType dlgType,
                            const TArrayOfString &captions, const TArrayOfInteger &results,
                            int defaultIndex, int cancelIndex)
{
    setWindowTitle(TypeCaption(dlgType));
    const QFontMetrics fm(font());

    // Icon and message panel.
    int panelLeft = m_horzMargin;
    QStyle::StandardPixmap icon;
    if (TypeIcon(dlgType, icon)) {
        m_image = new QLabel(this);
        m_image->setObjectName(QStringLiteral("Image"));
        m_image->setGeometry(m_horzMargin, m_vertMargin, 32, 32);
        m_image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(32, 32));
        // right() is the last pixel inside the rectangle, hence the + 1. With margin and spacing
        // of 10 the icon covers 10 to 41 and the panel starts at 52.
        panelLeft = m_image->geometry().right() + 1 + m_horzSpacing;
    }

    // Buttons.
    const int buttonHeight = std::max(25, int(std::lround(m_vertMargin * 1.9)));
    // All buttons share one width, that of the widest caption plus spacing on both sides, and at
    // least 75.
    int buttonWidth = 0;
    for (const QString &caption : captions)
        buttonWidth = std::max(buttonWidth, CaptionWidth(fm, caption));
    buttonWidth = std::max(75, buttonWidth + 2 * m_buttonSpacing);
    const int count = int(captions.size());
    // Gaps lie between buttons only: three buttons of 75 with a spacing of 5 take 225 + 10 = 235.
    // The inner max keeps the gap count at 0 for an empty list.
    const int groupWidth = count * buttonWidth + std::max(0, count - 1) * m_buttonSpacing;

    // Width: the button row or the widest line of the text, whichever needs more.
    const int textWidth = std::min(WidestLine(text), MaxTextWidth());
    // For example, two buttons of 75 with spacing 5 and margins of 10 need 175, while a text of
    // 300 beside an icon (panel at 52) needs 362, so the dialog becomes 362 wide.
    const int clientWidth = std::max(std::max(groupWidth + 2 * m_horzMargin, 50),
                                     textWidth + panelLeft + m_horzMargin);
    resize(clientWidth, height());
    // The height of 1 is provisional: FitLabel replaces it once the text is set and its wrapped
    // height is known.
    m_panel->setGeometry(panelLeft, m_vertMargin, clientWidth - panelLeft - m_horzMargin, 1);
    m_label->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    FitLabel();

    // May widen the dialog and make the panel higher, so the button row is placed only after it
    // returns.
    AddExtraControls();
    // A control the hook gave the focus (the prompt's edit) keeps it; else the default button
    // starts with it, so that Return at once gives the default answer.
    const bool extraHasFocus = focusWidget() != nullptr;

    // Read anew because the hook may have resized the dialog; clientWidth can be out of date here.
    const int finalWidth = width();
    int buttonTop = m_panel->geometry().bottom() + 1 + m_vertSpacing;
    if (m_image)
        buttonTop = std::max(buttonTop, m_image->geometry().bottom() + 1 + m_vertSpacing);
    // Centres the row in the final width: 362 with a row of 155 starts it at 103 (integer
    // division).
    int left = (finalWidth - groupWidth) / 2;
    setFixedSize(finalWidth, buttonTop + buttonHeight + m_vertMargin);

    for (int i = 0; i < count; ++i) {
        auto *button = new QPushButton(captions[i], this);
        button->setObjectName(QStringLiteral("Button%1").arg(i));
        button->setGeometry(left, buttonTop, buttonWidth, buttonHeight);
        // Return and Space press the button that has the focus, and the one Return presses
        // is drawn as the default one; a focus on no button lets Return press the default.
        button->setAutoDefault(true);
        // A results list shorter than the captions gives the surplus buttons mrNone, and such a
        // button is not connected to done().
        const int result = i < results.size() ? results[i] : mrNone;
        button->setProperty("ModalResult", result);
        if (i == defaultIndex) {
            button->setDefault(true);
            if (!extraHasFocus)
                button->setFocus();
        } else if (i == cancelIndex) {
            m_cancelButton = button;
        }
        // A button without a modal result (Help) does not close the dialog.
        if (result != mrNone)
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        m_buttons << button;
        left += buttonWidth + m_buttonSpacing;
    }
}

void TMessageDlgForm::reject()
{
    // Clicking goes through the button's own handler, so Escape in a Yes/No question returns mrNo.
    // A dialog with a single OK button has no cancel index and ends with mrCancel.
    if (m_cancelButton)
        m_cancelButton->click();
    else
        done(mrCancel);
}

// ---- TMessageCheckDlgForm ----

TMessageCheckDlgForm::TMessageCheckDlgForm(const QString &checkCaption, bool checked,
                                           QWidget *parent)
    : TMessageDlgForm(parent)
{
    // Created before Build runs, since the hook measures its caption and places it.
    m_check = new QCheckBox(m_panel);
    m_check->setObjectName(QStringLiteral("CheckBox"));
    m_check->setText(QString(checkCaption).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_check->setChecked(checked);
}

void TMessageCheckDlgForm::AddExtraControls()
{
    const int needed = WidestLine(m_check->text()) + 40;
    int checkWidth = m_panel->width();
    // A caption wider than the panel widens the dialog too, up to the text limit. With a caption
    // line of 320 in a panel of 300 at x 52, needed is 360 and the dialog becomes 360 + 52 + 10 =
    // 422 for a margin of 10. The label is fitted again because its wrapping depends on the width.
    if (needed >= m_panel->width()) {
        checkWidth = std::min(needed, MaxTextWidth());
        resize(checkWidth + m_panel->x() + m_horzMargin, height());
        m_panel->resize(checkWidth, m_panel->height());
        FitLabel();
    }
    const int top = m_label->geometry().bottom() + 1 + m_vertSpacing;
    m_check->setGeometry(0, top, checkWidth, m_check->sizeHint().height());
    // The panel must enclose the check box, because Build takes the top of the buttons from the
    // panel's bottom edge.
    m_panel->resize(m_panel->width(), m_check->geometry().bottom() + 1);
}

// ---- TInputQueryDlgForm ----

TInputQueryDlgForm::TInputQueryDlgForm(const QString &value, QWidget *parent)
    : TMessageDlgForm(parent)
{
    m_edit = new QLineEdit(m_panel);
    m_edit->setObjectName(QStringLiteral("Edit"));
    m_edit->setText(value);
}

void TInputQueryDlgForm::AddExtraControls()
{
    // Gives the edit a usable width under a short prompt. Without an icon the panel starts at the
    // margin, so a margin of 10 makes the dialog 270 and the panel exactly 250 wide.
    if (m_panel->width() < 250) {
        resize(2 * m_horzMargin + 250, height());
        m_panel->resize(width() - m_panel->x() - m_horzMargin, m_panel->height());
        FitLabel();
    }
    const QRect label = m_label->geometry();
    m_edit->setGeometry(label.left(), label.bottom() + 1, m_panel->width() - label.left(),
                        m_edit->sizeHint().height());
    // Grows the panel over the edit, as the buttons are placed below the panel.
    m_panel->resize(m_panel->width(),
                    std::max(label.bottom(), m_edit->geometry().bottom()) + 1);
    // With the whole text selected, typing replaces the suggested value. The focus set next is
    // what Build tests before it would give the focus to the default button.
    m_edit->selectAll();
    m_edit->setFocus();
}

// ---- Functions ----

TMessageDlgForm *CreateMessageDlg(const QString &text, TMsgDlgType dlgType,
                                  const TArrayOfString &captions, const TArrayOfInteger &results,
                                  int defaultIndex, int cancelIndex)
{
    // Owned here until release(), so a form whose Build throws is freed; from then on the caller
    // owns it.
    auto form = std::make_unique<TMessageDlgForm>();
    form->Build(text, dlgType, captions, results, defaultIndex, cancelIndex);
    return form.release();
}

TMessageCheckDlgForm *CreateMessageCheckDlg(const QString &text, TMsgDlgType dlgType,
                                            const TArrayOfString &captions,
                                            const TArrayOfInteger &results, int defaultIndex,
                                            int cancelIndex, bool checked,
                                            const QString &checkCaption)
{
    auto form = std::make_unique<TMessageCheckDlgForm>(checkCaption, checked);
    form->Build(text, dlgType, captions, results, defaultIndex, cancelIndex);
    return form.release();
}

int MessageDlgEx(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                 int helpContext)
{
    Q_UNUSED(helpContext);
    TArrayOfString captions;
    TArrayOfInteger results;
    // Left without values, as BuildDialogButtons sets both in every case.
    int defaultIndex, cancelIndex;
    BuildDialogButtons(buttons, captions, results, defaultIndex, cancelIndex);
    return RunModal(CreateMessageDlg(text, dlgType, captions, results, defaultIndex,
                                     cancelIndex));
}

// These three offer OK alone, so the result carries no decision and is dropped.
void ShowInfo(const QString &text) { MessageDlgEx(text, mtInformation, MsgDlgButton(mbOK)); }
void ShowWarning(const QString &text) { MessageDlgEx(text, mtWarning, MsgDlgButton(mbOK)); }
void ShowError(const QString &text) { MessageDlgEx(text, mtError, MsgDlgButton(mbOK)); }

bool ConfirmYesNo(const QString &text)
{
    // Everything but mrYes counts as a refusal, including the mrNo that Escape returns.
    return MessageDlgEx(text, mtConfirmation, mbYesNo) == mrYes;
}

bool ConfirmWarningYesNo(const QString &text)
{
    return MessageDlgEx(text, mtWarning, mbYesNo) == mrYes;
}

bool ConfirmWarningDefaultNo(const QString &text)
{
    TArrayOfString captions;
    TArrayOfInteger results;
    int defaultIndex = -1, cancelIndex = -1;
    BuildDialogButtons(mbYesNo, captions, results, defaultIndex, cancelIndex);
    // No is the last button: it answers Escape, and here Return too.
    return MessageDlgButtons(text, mtWarning, captions, results, cancelIndex) == mrYes;
}

int MessageCheckDlg(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                    bool &checked, const QString &checkCaption)
{
    TArrayOfString captions;
    TArrayOfInteger results;
    int defaultIndex, cancelIndex;
    BuildDialogButtons(buttons, captions, results, defaultIndex, cancelIndex);
    // Held here and not passed to RunModal, which would free the form before the check box could
    // be read.
    std::unique_ptr<TMessageCheckDlgForm> form(CreateMessageCheckDlg(
        text, dlgType, captions, results, defaultIndex, cancelIndex, checked, checkCaption));
    const int result = form->exec();
    checked = form->CheckBox()->isChecked();
    return result;
}

int MessageDlgButtons(const QString &text, TMsgDlgType dlgType, const TArrayOfString &captions,
                      const TArrayOfInteger &results, int defaultIndex)
{
    // The last button answers Escape and the close box.
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDlg(
        text, dlgType, captions, results, defaultIndex, int(captions.size()) - 1));
    return form->exec();
}

bool InputQueryDlg(const QString &caption, const QString &prompt, QString &value)
{
    TArrayOfString captions;
    TArrayOfInteger results;
    int defaultIndex, cancelIndex;
    BuildDialogButtons(mbOKCancel, captions, results, defaultIndex, cancelIndex);
    auto form = std::make_unique<TInputQueryDlgForm>(value);
    form->Build(prompt, mtCustom, captions, results, defaultIndex, cancelIndex);
    // Must follow Build, which sets the title itself (the application's name for mtCustom).
    form->setWindowTitle(caption);
    // Leaves before the assignment below, so the caller's value is unchanged unless OK was
    // pressed.
    if (form->exec() != mrOk)
        return false;
    value = form->Edit()->text();
    return true;
}
