#pragma once

// The system's message dialogs: a message with an icon and a row of buttons, a message with a
// check box, and a one-line input prompt. They are laid out from the text itself (margins
// from the width and height of "W" in the dialog's font, the message wrapped at two thirds of
// the screen width) rather than from a form design, and return the system's modal results.
// Built on QDialog: a QMessageBox cannot follow these layout and result rules. Keys: Tab moves
// the focus, Return and Space press the focused button (Return on another control the default
// one), Escape answers like the cancel button; the default button starts with the focus, the
// prompt's edit in the input dialog.
//
// Threads: the GUI thread only. Each Show/Confirm/Input function creates its dialog, shows it
// modally and frees it, also when an exception passes.

#include <QDialog>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/// Dialog type: caption and icon.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

/// The eleven buttons, in the order the dialog shows them.
enum TMsgDlgBtn {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp
};
/// A set of buttons: bit (1 << TMsgDlgBtn).
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn button) { return 1u << unsigned(button); }
constexpr TMsgDlgButtons mbYesNo = MsgDlgButton(mbYes) | MsgDlgButton(mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | MsgDlgButton(mbCancel);
constexpr TMsgDlgButtons mbOKCancel = MsgDlgButton(mbOK) | MsgDlgButton(mbCancel);

/// Modal results (what QDialog::exec returns for these dialogs).
enum TModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
    mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};

using TArrayOfString = QStringList;
using TArrayOfInteger = QVector<int>;

/// Captions and modal results of the buttons in \a buttons, in dialog order; the default
/// index is the last of Yes and OK present, the cancel index the last of No and Cancel
/// present, -1 when none is.
void BuildDialogButtons(TMsgDlgButtons buttons, TArrayOfString &captions,
                        TArrayOfInteger &results, int &defaultIndex, int &cancelIndex);

/// The message dialog form, built in code. Layout measures come from the dialog's font.
class TMessageDlgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageDlgForm(QWidget *parent = nullptr);
    ~TMessageDlgForm() override;

    /// Lays the dialog out for \a text, its type and buttons (see the class comment).
    virtual void Build(const QString &text, TMsgDlgType dlgType, const TArrayOfString &captions,
                       const TArrayOfInteger &results, int defaultIndex, int cancelIndex);

    QWidget *MessagePanel() const { return m_panel; }
    QLabel *MessageLabel() const { return m_label; }
    QLabel *Image() const { return m_image; }   ///< null for the custom type
    QList<QPushButton *> Buttons() const { return m_buttons; }
    QPushButton *CancelButton() const { return m_cancelButton; }

    int HorzMargin() const { return m_horzMargin; }
    int VertMargin() const { return m_vertMargin; }
    int HorzSpacing() const { return m_horzSpacing; }
    int VertSpacing() const { return m_vertSpacing; }
    int ButtonSpacing() const { return m_buttonSpacing; }

    /// Width of the widest line of \a text in the dialog's font.
    int WidestLine(const QString &text) const;
    /// Two thirds of the width of the screen the dialog is on.
    int MaxTextWidth() const;

protected:
    /// Adds controls inside the message panel below the label; empty here.
    virtual void AddExtraControls() {}
    /// Gives the label the panel's width and fits the panel's height to the wrapped text.
    void FitLabel();
    /// Escape and the close box end the dialog like its cancel button; without one as Cancel.
    void reject() override;

    QWidget *m_panel = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_image = nullptr;
    int m_horzMargin = 0;
    int m_vertMargin = 0;
    int m_horzSpacing = 0;
    int m_vertSpacing = 0;
    int m_buttonSpacing = 0;

private:
    QList<QPushButton *> m_buttons;
    QPushButton *m_cancelButton = nullptr;
};

/// A message dialog with a (multi-line) check box under the text.
class TMessageCheckDlgForm : public TMessageDlgForm
{
    Q_OBJECT
public:
    TMessageCheckDlgForm(const QString &checkCaption, bool checked, QWidget *parent = nullptr);
    QCheckBox *CheckBox() const { return m_check; }

protected:
    void AddExtraControls() override;

private:
    QCheckBox *m_check = nullptr;
};

/// A message dialog with a one-line edit under the prompt.
class TInputQueryDlgForm : public TMessageDlgForm
{
    Q_OBJECT
public:
    explicit TInputQueryDlgForm(const QString &value, QWidget *parent = nullptr);
    QLineEdit *Edit() const { return m_edit; }

protected:
    void AddExtraControls() override;

private:
    QLineEdit *m_edit = nullptr;
};

void ShowInfo(const QString &text);
void ShowWarning(const QString &text);
void ShowError(const QString &text);
/// Confirmation with Yes and No: true for Yes.
bool ConfirmYesNo(const QString &text);
/// Warning with Yes and No: true for Yes.
bool ConfirmWarningYesNo(const QString &text);
/// Warning with Yes and No whose default (the focus, and Return) is No: true for Yes.
bool ConfirmWarningDefaultNo(const QString &text);
/// The modal result; \a helpContext is accepted and not used.
int MessageDlgEx(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                 int helpContext = 0);
/// The modal result; \a checked becomes the check box's state whatever button closed it.
int MessageCheckDlg(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                    bool &checked, const QString &checkCaption);
/// One button per caption, in order, each closing the dialog with its own result (the one at
/// \a defaultIndex is the default, the last answers Escape); the answer is that result.
int MessageDlgButtons(const QString &text, TMsgDlgType dlgType, const TArrayOfString &captions,
                      const TArrayOfInteger &results, int defaultIndex = 0);
/// True when closed with OK, and then \a value is the edit's text; else \a value is kept.
bool InputQueryDlg(const QString &caption, const QString &prompt, QString &value);

/// Built, unshown forms; the caller shows and frees them.
TMessageDlgForm *CreateMessageDlg(const QString &text, TMsgDlgType dlgType,
                                  const TArrayOfString &captions, const TArrayOfInteger &results,
                                  int defaultIndex, int cancelIndex);
TMessageCheckDlgForm *CreateMessageCheckDlg(const QString &text, TMsgDlgType dlgType,
                                            const TArrayOfString &captions,
                                            const TArrayOfInteger &results, int defaultIndex,
                                            int cancelIndex, bool checked,
                                            const QString &checkCaption);
