#pragma once

// Support of the window tests (offscreen): answering modal dialogs as they come up, reading
// and clicking the system's message dialogs, and screenshots kept in the test output folder.

#include "tests/support/TestSupport.h"   // WaitFor, which the window tests use throughout

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QTimer;
class QWidget;

namespace testsupport {

/// Entry of a window test program: a QApplication, the formats and connection kinds
/// registered, then every test, with a guard that closes message dialogs nobody answers.
int RunUiTests(int argc, char **argv);

/// Answers the modal dialogs that come up while it lives, in order: each queued action gets
/// the next new modal window. Records the title and message of each dialog it answers. An
/// action still queued at the end fails the test.
class TModalResponder
{
public:
    using TAction = std::function<void(QWidget *dialog)>;

    TModalResponder();
    ~TModalResponder();
    TModalResponder(const TModalResponder &) = delete;
    TModalResponder &operator=(const TModalResponder &) = delete;

    /// Queues \a action for the next modal dialog.
    TModalResponder &Then(TAction action);
    /// Queues a click on the button with modal result \a result.
    TModalResponder &Click(int result);
    /// Dialogs answered so far, as "title: message".
    const QStringList &Seen() const { return m_seen; }
    int Pending() const { return int(m_actions.size()); }

private:
    void Poll();

    std::deque<TAction> m_actions;
    QStringList m_seen;
    QPointer<QWidget> m_last;   ///< null again once that dialog is freed
    QTimer *m_timer = nullptr;
};

/// Answers the next file dialog with \a path typed into its name box; \a title and \a filters,
/// when given, receive the dialog's title and name filters.
void ChooseInFileDialog(TModalResponder &responder, const QString &path,
                        QString *title = nullptr, QStringList *filters = nullptr);

/// The widget inside \a dialog that has the keyboard focus; null when none of them has it.
QWidget *FocusIn(QWidget *dialog);
/// Sends \a keys as a user types them: each to the widget that has the focus in \a dialog (or
/// to the dialog), until the dialog closes.
void TypeKeys(QWidget *dialog, const QList<Qt::Key> &keys);

/// The message text of a message dialog.
QString DialogMessage(QWidget *dialog);
/// Clicks the dialog's button with modal result \a result; false when it has none.
bool ClickDialogButton(QWidget *dialog, int result);
/// The captions (as shown, accelerator marks kept) of the dialog's default buttons.
QStringList DefaultButtonTexts(QWidget *dialog);
/// How long a message dialog may stay up with nobody answering it (no responder's action
/// queued or running, no wait window) before the running test fails and the dialog is closed.
inline constexpr int kUnansweredDialogMs = 5000;

/// The accelerator letter of a caption ("&Next >" gives 'n'); 0 when it has none.
QChar Accelerator(const QString &text);
/// The captions with the same accelerator among what \a window shows now: labels with a
/// buddy, buttons and boxes, tabs of the tab bars, and the menu bar; "" when all differ.
QString SharedAccelerators(QWidget *window);

/// Grabs \a widget into <build>/tests/screenshots/<name>.png (kept) and returns the picture.
QImage SaveScreenshot(QWidget *widget, const QString &name);
/// The number of distinct colours of a picture (a blank picture has one).
int DistinctColours(const QImage &image);

} // namespace testsupport
