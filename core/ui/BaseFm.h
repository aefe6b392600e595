#pragma once

// The base of every embedded page or option panel (TBaseFrame): an action list whose enabled
// states are refreshed when the program is idle, and a reference to the owning form's
// toolbar manager for frames that build menus.

#include "core/ui/BaseF.h"

#include <QFrame>

class QLabel;
class TBarManager;

class TBaseFrame : public QFrame, public TActionUpdateTarget
{
    Q_OBJECT
public:
    explicit TBaseFrame(QWidget *parent = nullptr);
    ~TBaseFrame() override;

    /// The frame's actions (its action list alFrame).
    QObject *alFrame() const { return m_alFrame; }
    /// Stores the owning form's toolbar manager (not owned); frames with menus override it.
    virtual void SetBarManager(TBarManager *manager) { m_barManager = manager; }
    TBarManager *BarManager() const { return m_barManager; }

    void UpdateActions() override { alFrameUpdate(); }

protected:
    /// The action list's update handler; subclasses call it first, then set their actions.
    virtual void alFrameUpdate() {}

private:
    QObject *m_alFrame = nullptr;
    TBarManager *m_barManager = nullptr;
};

/// A label named \a name showing the named text \a name (default \a caption) for \a buddy,
/// whose "&" mnemonic moves the focus to it.
QLabel *NewBuddyLabel(QWidget *parent, const QString &name, const QString &caption,
                      QWidget *buddy);

/// Enables or disables \a control and every control inside it.
void SetControlEnabled(QWidget *control, bool enabled);
