#pragma once

// Saving the current wizard settings as a project, with the offers to make a desktop shortcut
// that runs it with the console program and to hand it to the task scheduler.

#include "core/ui/BaseDialogF.h"

#include <functional>

class QCheckBox;
class QLabel;
class TBaseOptions;
class TcxFilenameEdit;

/// Writes the project to the file it is given; raises on failure.
using TSaveProjectEvent = std::function<void(const QString &fileName)>;

class TfmSaveProjectDialog : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmSaveProjectDialog(QWidget *parent = nullptr);

    /// The file trimmed; the setter takes it unchanged.
    QString ProjectFile() const;
    void SetProjectFile(const QString &file);
    bool CreateShortcut() const;
    bool ScheduleTask() const;
    bool DontShowAgain() const;

    TSaveProjectEvent OnSave;
    TBaseOptions *Options = nullptr;
    /// The file of the project the wizard holds: Save writes over it without a question.
    QString OwnFile;

    TcxFilenameEdit *edProjectFile = nullptr;
    QCheckBox *cbCreateShortcut = nullptr;
    QCheckBox *cbScheduleTask = nullptr;
    QCheckBox *cbDontShowAgain = nullptr;
    QLabel *laSaveHint = nullptr;

protected:
    void alDialogUpdate() override;
    void done(int result) override;

private:
    /// False when the file names an existing file other than OwnFile and the user does not
    /// want it replaced.
    bool MayWriteProjectFile() const;
    /// Save, shortcut, scheduling, in this order; raises what fails.
    void SaveSteps();
};

/// Proposes \a fileName; on Save it gets the trimmed file, the options' AskSaveProject
/// becomes the negation of the don't-show-again box, and \a onSave has written the project.
/// An existing file other than \a ownFile (the held project's) is replaced only when the
/// user says so.
bool ShowSaveProjectDialog(QString &fileName, TBaseOptions *options,
                           const TSaveProjectEvent &onSave, const QString &ownFile = QString());
