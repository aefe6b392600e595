#pragma once

// The options of one run of the console program: the project file, the log file and whether
// the log opens afterwards.

#include "core/ui/BaseFm.h"

class QCheckBox;
class QLabel;
class TcxFilenameEdit;

class TConsoleOptionsFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TConsoleOptionsFrame(QWidget *parent = nullptr);

    /// The texts as typed (no trimming).
    QString ProjectFile() const;
    void SetProjectFile(const QString &file);
    bool EnableLog() const;
    QString LogFile() const;
    void SetLogFile(const QString &file);
    bool OpenLogFile() const;

    QLabel *laProjectFile = nullptr;
    TcxFilenameEdit *edProjectFile = nullptr;
    QCheckBox *cbEnableLog = nullptr;
    QLabel *laLogFile = nullptr;
    TcxFilenameEdit *edLogFile = nullptr;
    QCheckBox *cbOpenLogFile = nullptr;

private:
    void cbEnableLogClick();
};

/// The project files' filter, title and extension of the file edits ("%s Project Files").
void SetupProjectFileEdit(TcxFilenameEdit *edit, bool save);
