#pragma once

// The base of the dialogs with OK and Cancel: a client panel (paDialog) for the subclass's
// controls above a button panel (paButtons) with a top line, "&OK" (default, modal result 1)
// and "&Cancel" (cancel, modal result 2) at its right. The keyboard starts in the client
// panel: its controls come first in Tab order, the buttons last.

#include "core/ui/BaseF.h"

class QAction;
class QFrame;
class QPushButton;

class TfmBaseDialog : public TfmBase, public TActionUpdateTarget
{
    Q_OBJECT
public:
    explicit TfmBaseDialog(QWidget *parent = nullptr);
    ~TfmBaseDialog() override;

    QWidget *paDialog() const { return m_paDialog; }
    QWidget *paButtons() const { return m_paButtons; }
    QPushButton *bOk() const { return m_bOk; }
    QPushButton *bCancel() const { return m_bCancel; }
    QAction *aOK() const { return m_aOK; }

    void UpdateActions() override { alDialogUpdate(); }

protected:
    /// The action list's update handler; subclasses call it first, then set their actions.
    virtual void alDialogUpdate() {}
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_paDialog = nullptr;
    QWidget *m_paButtons = nullptr;
    QFrame *m_blButtons = nullptr;
    QPushButton *m_bOk = nullptr;
    QPushButton *m_bCancel = nullptr;
    QAction *m_aOK = nullptr;
    bool m_tabOrderSet = false;
};
