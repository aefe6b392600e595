#pragma once

// The SQL text view of the query and filter dialogs (TSQLEditFrame): the SQL editor (TSQLMemo)
// with edit actions and open/save of query files (UTF-8). Given the owning dialog's toolbar
// manager (SetBarManager), the frame builds its context menu there: Cut, Copy, Paste | Undo,
// Redo | Select All | Save As..., Open..., its actions filed under the hidden category
// "TSQLEditFrame". Without a manager the editor keeps its standard menu.

#include "core/ui/BaseFm.h"

class QAction;
class QMenu;
class TSQLMemo;

/// The open or save dialog of query files: titles "Open File" and "Save File As", SQL files
/// first, then text and all files, default extension ".sql"; saving asks before replacing a
/// file. \a fileName is the name offered (saving). The chosen path, or empty on Cancel.
QString ChooseSQLFile(QWidget *parent, bool save, const QString &fileName = {});

class TSQLEditFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TSQLEditFrame(QWidget *parent = nullptr);
    ~TSQLEditFrame() override;

    QString Text() const;
    void SetText(const QString &text);
    void SetModified(bool modified);

    /// Loads \a fileName (UTF-8) into the editor, marked modified; raises EOSError.
    void LoadFromFile(const QString &fileName);
    /// Writes the text as UTF-8 without an added line end, whole or not at all; raises
    /// EStorageError.
    void SaveToFile(const QString &fileName) const;

    /// Builds the context menu in \a manager's hidden category "TSQLEditFrame" the first
    /// time a manager is given; later calls only store the manager.
    void SetBarManager(TBarManager *manager) override;
    /// Shows the context menu at \a globalPos; false when the frame has none.
    bool FrameContextPopup(const QPoint &globalPos);

    void aOpenExecute();
    void aSaveAsExecute();

    TSQLMemo *seSQLEdit = nullptr;
    QAction *aUndo = nullptr;
    QAction *aRedo = nullptr;
    QAction *aCut = nullptr;
    QAction *aCopy = nullptr;
    QAction *aPaste = nullptr;
    /// Deletes the selection; enabled with Cut. It is in no menu.
    QAction *aDelete = nullptr;
    QAction *aSelectAll = nullptr;
    QAction *aSaveAs = nullptr;
    QAction *aOpen = nullptr;
    /// The menu built by SetBarManager (null until then).
    QMenu *ContextMenu = nullptr;
    /// The manager's category of the frame's actions (-1 until SetBarManager).
    int CategoryIndex = -1;

signals:
    void OnChange();

protected:
    void alFrameUpdate() override;
};
