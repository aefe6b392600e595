/*
 * Shows a wait window for a running thread and passes on the user's wish to stop it.
 * ShowWaitDialog builds and starts the form, bStopClick interrupts the thread and emits
 * stopRequested, and FreeWaitDialog deletes the form. Nothing here watches for the thread's end,
 * so the caller has to free the form.
 */
#include "core/ui/WaitThreadF.h"

#include "core/system/NamedTexts.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

TfmWaitThread::TfmWaitThread(QWidget *owner) : TfmBase(owner)
{
    setWindowTitle(GetNamedText(QStringLiteral("sPleaseWait"), QStringLiteral("Please wait...")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    m_laWait = new QLabel(QStringLiteral("Processing...."), this);
    m_laWait->setObjectName(QStringLiteral("laWait"));
    m_laWait->setWordWrap(true);
    m_animator = new QProgressBar(this);
    m_animator->setObjectName(QStringLiteral("WaitAnimator"));
    m_animator->setRange(0, 0);   // a busy indicator
    m_animator->setTextVisible(false);
    m_bStop = new QPushButton(GetNamedText(QStringLiteral("sStop"), QStringLiteral("Stop")), this);
    m_bStop->setObjectName(QStringLiteral("bStop"));
    layout->addWidget(m_laWait);
    layout->addWidget(m_animator);
    layout->addWidget(m_bStop, 0, Qt::AlignHCenter);
    // As wide as its title needs on a title bar (the program's name follows it there, and the
    // window manager's buttons), so that "Please wait..." is never cut.
    QString title = windowTitle();
    if (!QGuiApplication::applicationDisplayName().isEmpty())
        title += QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    QFont titleFont = font();
    titleFont.setBold(true);
    // A title 200 pixels wide gives a 340 pixel window; one of 100 gives the minimum of 300.
    resize(qMax(300, QFontMetrics(titleFont).horizontalAdvance(title) + 140), 120);
    connect(m_bStop, &QPushButton::clicked, this, &TfmWaitThread::bStopClick);
}

void TfmWaitThread::Start(QThread *thread, const QString &message)
{
    // Kept in a QPointer, so a thread deleted while the window is up reads as null in bStopClick.
    m_thread = thread;
    if (!message.isEmpty())
        m_laWait->setText(message);
    show();
    raise();
}

void TfmWaitThread::bStopClick()
{
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    // This only sets a flag; the thread's own code has to poll isInterruptionRequested() to end
    // early.
    if (m_thread)
        m_thread->requestInterruption();
    m_bStop->setText(GetNamedText(QStringLiteral("sStopping"), QStringLiteral("Stopping...")));
    m_bStop->setEnabled(false);
    emit stopRequested();
}

// Together with the empty reject(), which Escape leads to, this keeps the window open; the delete
// in FreeWaitDialog does not pass through here.
void TfmWaitThread::closeEvent(QCloseEvent *event) { event->ignore(); }

TfmWaitThread *ShowWaitDialog(QThread *thread, QWidget *owner, const QString &message)
{
    auto *form = new TfmWaitThread(owner);
    form->Start(thread, message);
    return form;
}

void FreeWaitDialog(TfmWaitThread *&form)
{
    delete form;
    form = nullptr;
}
