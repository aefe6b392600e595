#pragma once

// A small modeless "Please wait..." window with a busy indicator and a Stop button, shown while
// a background thread works. Stop asks the thread to end (requestInterruption) and says so;
// the window cannot be closed by the user: its owner frees it when the work has ended.

#include "core/ui/BaseF.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

class TfmWaitThread : public TfmBase
{
    Q_OBJECT
public:
    explicit TfmWaitThread(QWidget *owner = nullptr);

    /// Remembers \a thread (may be null), shows \a message when not empty, shows the window.
    void Start(QThread *thread, const QString &message);
    QLabel *laWait() const { return m_laWait; }
    QPushButton *bStop() const { return m_bStop; }
    bool StopRequested() const { return m_stopRequested; }

signals:
    void stopRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override {}

private:
    void bStopClick();

    QLabel *m_laWait = nullptr;
    QProgressBar *m_animator = nullptr;
    QPushButton *m_bStop = nullptr;
    QPointer<QThread> m_thread;
    bool m_stopRequested = false;
};

/// Creates the wait window for \a thread, starts it with \a message and returns it.
TfmWaitThread *ShowWaitDialog(QThread *thread, QWidget *owner, const QString &message);
/// Frees the window held in \a form and clears the variable.
void FreeWaitDialog(TfmWaitThread *&form);
