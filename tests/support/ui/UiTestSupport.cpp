/*
 * Answers modal dialogs from timers, which keep firing in a dialog's nested event loop while the
 * test's own call is blocked there. TModalResponder hands each queued action to the next new modal
 * window and lists the dialog in Answering() while the action runs. The guard that RunUiTests
 * keeps for the whole run reads that set, so a slow action is not cut short, and fails the test
 * when a message dialog gets no answer. Both timers hold back while a wait window exists. The
 * remaining helpers find widgets by object name or property, compare accelerators and sample
 * screenshots.
 */
#include "tests/support/ui/UiTestSupport.h"

#include "core/ui/MsgDialogs.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

/// The message dialogs a responder's action is answering now (it may take its time).
QSet<QWidget *> &Answering()
{
    static QSet<QWidget *> dialogs;
    return dialogs;
}

// Hidden windows count too, since topLevelWidgets() lists them as well.
bool WaitWindowOpen()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->inherits("TfmWaitThread"))
            return true;
    }
    return false;
}

/// Fails the running test when a message dialog stays unanswered, and closes it: a message no
/// test expected must not hold the test program until its time runs out.
class TUnansweredDialogGuard
{
public:
    TUnansweredDialogGuard()
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !qobject_cast<TMessageDlgForm *>(modal)
            || Answering().contains(modal) || WaitWindowOpen()) {
            // Forgetting the dialog restarts the count, so the limit applies to one unbroken
            // stretch without an answer.
            m_dialog = nullptr;
            return;
        }
        if (modal != m_dialog.data()) {
            m_dialog = modal;
            m_since.start();
            return;
        }
        if (m_since.elapsed() < kUnansweredDialogMs)
            return;
        // Cleared before the click, so a dialog that stays up gets a full new period before it is
        // reported again.
        m_dialog = nullptr;
        ADD_FAILURE() << "a message dialog nobody answers (closed after "
                      << kUnansweredDialogMs << " ms): " << modal->windowTitle().toStdString()
                      << ": " << DialogMessage(modal).toStdString();
        // The first button found wins: a Yes/No/Cancel dialog gets Cancel, a plain OK box gets OK,
        // and one with none of the three is closed below.
        for (int result : {mrCancel, mrNo, mrOk}) {
            if (ClickDialogButton(modal, result))
                return;
        }
        modal->close();
    }

    QTimer m_timer;
    QPointer<QWidget> m_dialog;
    QElapsedTimer m_since;
};

} // namespace

int RunUiTests(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick Tests"));
    RunRegistrations();
    ::testing::InitGoogleTest(&argc, argv);
    // Declared after app because its timer needs the application object; it is also destroyed
    // before app.
    TUnansweredDialogGuard guard;
    return RUN_ALL_TESTS();
}

TModalResponder::TModalResponder()
{
    m_timer = new QTimer;
    m_timer->setInterval(10);
    QObject::connect(m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer->start();
}

TModalResponder::~TModalResponder()
{
    // The timer goes first, so no further Poll can run on a responder that is being destroyed.
    delete m_timer;
    EXPECT_TRUE(m_actions.empty()) << m_actions.size() << " expected dialog(s) never came up";
}

TModalResponder &TModalResponder::Then(TAction action)
{
    m_actions.push_back(std::move(action));
    return *this;
}

TModalResponder &TModalResponder::Click(int result)
{
    return Then([result](QWidget *dialog) {
        EXPECT_TRUE(ClickDialogButton(dialog, result)) << "no button with result " << result;
    });
}

void TModalResponder::Poll()
{
    // m_last keeps a dialog that is still up on the next tick from using up a second action.
    QWidget *modal = QApplication::activeModalWidget();
    // The wait window of a server action is modal too, but it is no question to answer; and
    // while one exists (shown or still hidden) the window under it is busy in that action.
    if (!modal || modal == m_last.data() || m_actions.empty() || !modal->isVisible()
        || WaitWindowOpen())
        return;
    m_last = modal;
    m_seen << modal->windowTitle() + QStringLiteral(": ") + DialogMessage(modal);
    // Taken off the queue before it runs, so a dialog opened by this action gets the next one.
    TAction action = std::move(m_actions.front());
    m_actions.pop_front();
    // Answer from the event loop, not from inside the timer's slot of the nested loop.
    QTimer::singleShot(0, modal, [modal, action] {
        // The dialog is the context object of the single shot, so the action is dropped if the
        // dialog is destroyed first.
        Answering().insert(modal);
        action(modal);
        Answering().remove(modal);
    });
}

void ChooseInFileDialog(TModalResponder &responder, const QString &path, QString *title,
                        QStringList *filters)
{
    // The pointers title and filters are copied and written only when the dialog comes up, so
    // their targets must live until then.
    responder.Then([=](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr) << dialog->metaObject()->className();
        if (title)
            *title = files->windowTitle();
        if (filters)
            *filters = files->nameFilters();
        // This is the object name inside Qt's own file dialog; a native dialog has no such child
        // and fails the check.
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(files, "accept");
    });
}

QWidget *FocusIn(QWidget *dialog)
{
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf() is false for the dialog itself, so focus on the dialog gives null.
    return focus && dialog->isAncestorOf(focus) ? focus : nullptr;
}

void TypeKeys(QWidget *dialog, const QList<Qt::Key> &keys)
{
    // A key may close and free the dialog; the QPointer then turns null and the remaining keys are
    // dropped.
    const QPointer<QWidget> alive(dialog);
    for (Qt::Key key : keys) {
        if (!alive || !dialog->isVisible())
            return;
        // Looked up again for each key, since a key such as Tab moves the focus.
        QWidget *focus = FocusIn(dialog);
        QTest::keyClick(focus ? focus : dialog, key);
    }
}

QString DialogMessage(QWidget *dialog)
{
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("Message"));
    return label ? label->text() : QString();
}

bool ClickDialogButton(QWidget *dialog, int result)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        const QVariant r = button->property("ModalResult");
        // Without isValid(), a button lacking the property would read as 0 and match a result of
        // 0.
        if (r.isValid() && r.toInt() == result) {
            button->click();
            return true;
        }
    }
    return false;
}

QStringList DefaultButtonTexts(QWidget *dialog)
{
    QStringList texts;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->isDefault())
            texts << button->text();
    }
    return texts;
}

/// The accelerator letter of a caption ("&Next >" gives 'n'); 0 when it has none.
QChar Accelerator(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        // A doubled mark is a literal ampersand and both characters are skipped: "A && &B" gives
        // 'b'.
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

/// The captions with the same accelerator among what \a window shows now: labels with a
/// buddy, buttons and boxes, tabs of the tab bars, and the menu bar; "" when all differ.
QString SharedAccelerators(QWidget *window)
{
    // Keyed by lower-case letter: "&Next >" and "&New" both go under 'n' and come out as "&Next >
    // / &New".
    QMap<QChar, QStringList> owners;
    auto add = [&owners](const QString &text) {
        const QChar key = Accelerator(text);
        if (!key.isNull())
            owners[key] << text;
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // isVisibleTo() also works before the window is shown and leaves out widgets on hidden
        // pages; the second test leaves out those in child windows.
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
            add(label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(button->text());
        else if (auto *bar = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    add(bar->tabText(i));
        else if (auto *menus = qobject_cast<QMenuBar *>(w))
            for (QAction *menu : menus->actions())
                add(menu->text());
    }
    QStringList shared;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it->size() > 1)
            shared << it->join(QStringLiteral(" / "));
    return shared.join(QStringLiteral("; "));
}

QImage SaveScreenshot(QWidget *widget, const QString &name)
{
    // Applies the style even if the widget was never shown, so the grab has its final look.
    widget->ensurePolished();
    const QImage image = widget->grab().toImage();
    const QString folder =
        QStringLiteral(TARNWICK_BINARY_DIR) + QStringLiteral("/tests/screenshots");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

int DistinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    // Every second pixel in both directions is sampled: a 100 x 80 picture gives 50 * 40 = 2000
    // samples. A line one pixel wide at an odd position can be missed.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace testsupport
