#pragma once

// The progress page of the export wizard: the object table with a bar of objects done (the
// engine's writers), or the log of a dump utility's output, the buttons to save the log and
// the project, and the log's menu (open the focused object's files, save the log).

#include "core/ui/BaseFm.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTreeView;
class TExportProgressModel;

class TExportProgressFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TExportProgressFrame(QWidget *parent = nullptr);

    /// Detail (the table) or the log of a dump utility.
    void ShowLog(bool log);
    bool LogShown() const;
    /// The table's rows for the objects; shows the file column or not.
    void Prepare(const QStringList &objectNames, const QStringList &fileNames, bool fileColumn);
    /// One object ended: the bar moves on.
    void ObjectEnded();
    /// Adds a line of the dump utility (red for its errors).
    void AddLogLine(const QString &text, bool error);
    /// The files of the focused row, one per line of its file cell.
    QStringList FocusedFiles() const;

    QLabel *laStatus = nullptr;
    QStackedWidget *pcExportProgress = nullptr;
    QProgressBar *pbTotalProgress = nullptr;
    QTreeView *tlProgress = nullptr;
    QTextEdit *reLogProgress = nullptr;
    QPushButton *buSaveLog = nullptr;
    QPushButton *bSaveProjectAfterDone = nullptr;
    QMenu *pmLog = nullptr;
    QAction *aOpenExportedFile = nullptr;
    QAction *aSaveLog = nullptr;
    QAction *aSaveProjectAfterDone = nullptr;
    TExportProgressModel *Model = nullptr;

    /// The bar's text "Objects exported: %d of %d".
    void UpdateBarText();
};
