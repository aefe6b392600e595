#pragma once

// The desktop shortcut of a project: a desktop entry that runs the console program on the
// project, with or without a log.

#include "core/ui/BaseDialogF.h"

class QLineEdit;
class TConsoleOptionsFrame;

class TfmCreateDesktopShortcut : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmCreateDesktopShortcut(QWidget *parent = nullptr);

    /// The name trimmed of blanks; the setter takes it unchanged.
    QString ShortcutName() const;
    void SetShortcutName(const QString &name);
    /// The file the last OK wrote.
    QString LinkFile() const { return m_linkFile; }

    QLineEdit *edShortcutName = nullptr;
    TConsoleOptionsFrame *ConsoleOptionsFrame = nullptr;

    /// Writes the shortcut; raises on failure (the dialog stays open then).
    void CreateShortcut();

protected:
    void alDialogUpdate() override;
    void done(int result) override;

private:
    QString m_linkFile;
};

/// An empty \a shortcutName proposes "<project name> (<product title>)". True on OK (the
/// shortcut written).
bool ShowCreateDesktopShortcut(const QString &shortcutName, const QString &projectFile,
                               const QString &logFile);
