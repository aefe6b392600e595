#pragma once

// The agent's edit controls beside the file-name edit of core/ui:
// - TcxFilenameHCEdit: a project-file box whose drop-down arrow (first button) lists the
//   lookup items the owner fills (the recent projects of a product) and whose second button
//   opens the file dialog;
// - TcxBrowseFolder: a folder dialog (Qt's own, not the desktop's: the status line below
//   shows the chosen path) around Directory;
// - TcxDirectoryEdit: a folder box whose button browses with TcxBrowseFolder.
// RootFolder and ViewFlags are kept for the settings that name them and have no effect: the
// folder dialog starts at the file system's root and lists folders only.

#include "core/ui/cxDvsEdit.h"

#include <functional>

class QMenu;

namespace Sched {

/// Root folders of the browse dialog (kept, without effect).
enum TcxBrowseFolders {
    bfControlPanel, bfDesktop, bfDesktopExpanded, bfDesktopDirectory, bfFavorites, bfFonts,
    bfMyComputer, bfNetwork, bfNetworkNeighborhood, bfPersonal, bfPrograms, bfPrinters,
    bfRecent, bfRecycleBin, bfSendto, bfStartMenu, bfStartup, bfTemplates
};

/// View flags of the browse dialog (kept, without effect).
enum TcxBrowseViewFlag {
    bvBrowseForComputer = 0x01,
    bvBrowseForPrinter = 0x02,
    bvDontGoBelowDomain = 0x04,
    bvFileSysAncestors = 0x08,
    bvFileSysDirsOnly = 0x10,
    bvStatusText = 0x20
};
using TcxBrowseViewFlags = unsigned;

/// The status line's text for a chosen folder: trimmed, at most 50 characters followed by
/// "..." when longer.
QString BrowseStatusText(const QString &path);

class TcxBrowseFolder : public QObject
{
    Q_OBJECT
public:
    explicit TcxBrowseFolder(QObject *parent = nullptr);

    QString Directory;
    QString Title;
    TcxBrowseViewFlags ViewFlags = bvFileSysDirsOnly | bvStatusText;
    bool PathInStatus = true;
    TcxBrowseFolders RootFolder = bfDesktopExpanded;
    std::function<void()> OnInitialized;
    std::function<void(const QString &path)> OnChange;

    /// The dialog modally, on \a owner's window (the active window when null); true when a
    /// folder was chosen: Directory then holds it with a trailing "/".
    bool Execute(QWidget *owner = nullptr);
    /// The last folder the dialog showed as chosen.
    QString LastPath() const { return m_lastPath; }

private:
    QString m_lastPath;
};

class TcxDirectoryEdit : public TcxCustomFilenameEdit
{
    Q_OBJECT
public:
    explicit TcxDirectoryEdit(QWidget *parent = nullptr);

    QString Directory() const;
    void SetDirectory(const QString &directory);
    TcxBrowseViewFlags ViewFlags = bvFileSysDirsOnly | bvStatusText;
    bool PathInStatus = true;
    TcxBrowseFolders RootFolder = bfDesktopExpanded;
    QString Title = QStringLiteral("Browse");

    /// The folder the browse dialog starts in: the text, or the program folder when empty.
    QString BrowseStart() const;

protected:
    void CreateButtons() override;
    void ButtonAction(int index) override;
};

class TcxFilenameHCEdit : public TcxFilenameEdit
{
    Q_OBJECT
public:
    explicit TcxFilenameHCEdit(QWidget *parent = nullptr);
    ~TcxFilenameHCEdit() override;

    /// The menu of the last arrow press (null before the first or when it had no items).
    QMenu *Menu() const { return m_menu; }

protected:
    void CreateButtons() override;
    void ButtonAction(int index) override;

private:
    QMenu *m_menu = nullptr;
};

} // namespace Sched
