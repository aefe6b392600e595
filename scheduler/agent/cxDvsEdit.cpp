/*
 * Gives edit boxes buttons that browse for a folder or offer a list of known files. On each press
 * the folder box copies its settings into a temporary TcxBrowseFolder and takes Directory back
 * only when Execute returns true. The project-file box builds a new menu from its LookupItems
 * whenever the arrow is pressed, and leaves the other button indexes to its base class.
 */
#include "scheduler/agent/cxDvsEdit.h"

#include "core/system/SystemFunx.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QDialogButtonBox>

namespace Sched {

QString BrowseStatusText(const QString &path)
{
    const QString text = path.trimmed();
    // A text of 50 characters is shown whole; one of 51 is cut to 50 and becomes 53 with the dots.
    return text.size() > 50 ? text.left(50) + QStringLiteral("...") : text;
}

// --- the folder dialog -----------------------------------------------------------------------

TcxBrowseFolder::TcxBrowseFolder(QObject *parent) : QObject(parent) {}

bool TcxBrowseFolder::Execute(QWidget *owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    QFileDialog dialog(owner, Title);
    dialog.setObjectName(QStringLiteral("BrowseFolderDialog"));
    // The code below adds a label to the dialog's layout and looks up its button box, which works
    // only with Qt's own widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);

    // The status line under the view: the chosen folder.
    auto *status = new QLabel(&dialog);
    status->setObjectName(QStringLiteral("laStatus"));
    // rowCount() is the first row below the existing ones, and the label spans all columns.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
    status->setVisible(PathInStatus);
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [&](const QString &path) {
        m_lastPath = path;
        if (PathInStatus)
            status->setText(BrowseStatusText(path));
        // OK only for a folder of the file system.
        if (auto *box = dialog.findChild<QDialogButtonBox *>()) {
            if (QPushButton *ok = box->button(QDialogButtonBox::Open))
                ok->setEnabled(QFileInfo(path).isDir());
        }
        if (OnChange)
            OnChange(path);
    });

    QString start = Directory;
    // Without its trailing slash the folder can be selected inside its parent: "/data/jobs/" opens
    // "/data" with "jobs" selected. The size test keeps the root "/" intact.
    while (start.size() > 1 && start.endsWith(QLatin1Char('/')))
        start.chop(1);
    // An empty or missing start folder leaves the dialog at its default place and m_lastPath at
    // its earlier value.
    if (!start.isEmpty() && QFileInfo(start).isDir()) {
        const QFileInfo info(start);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.absoluteFilePath());
        m_lastPath = info.absoluteFilePath();
        if (PathInStatus)
            status->setText(BrowseStatusText(m_lastPath));
    }
    if (OnInitialized)
        OnInitialized();
    // Cancelling leaves Directory as it was, though m_lastPath may have moved with the folders
    // highlighted meanwhile.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString chosen = dialog.selectedFiles().constFirst();
    if (!chosen.isEmpty() && !chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    Directory = chosen;
    m_lastPath = chosen;
    return true;
}

// --- the folder box --------------------------------------------------------------------------

TcxDirectoryEdit::TcxDirectoryEdit(QWidget *parent) : TcxCustomFilenameEdit(parent)
{
    // Called here because an override such as CreateButtons takes effect only after the base
    // constructor has finished.
    RebuildButtons();
}

QString TcxDirectoryEdit::Directory() const
{
    return Edit()->text();
}

void TcxDirectoryEdit::SetDirectory(const QString &directory)
{
    Edit()->setText(directory);
}

QString TcxDirectoryEdit::BrowseStart() const
{
    return Directory().isEmpty() ? GetProgramFolder() : Directory();
}

void TcxDirectoryEdit::CreateButtons()
{
    AddButton(3);   // the folder glyph
}

void TcxDirectoryEdit::ButtonAction(int)
{
    TcxBrowseFolder browse(this);
    browse.ViewFlags = ViewFlags;
    browse.RootFolder = RootFolder;
    browse.PathInStatus = PathInStatus;
    browse.Title = Title;
    browse.Directory = BrowseStart();
    if (browse.Execute(window()))
        SetDirectory(browse.Directory);
}

// --- the project-file box --------------------------------------------------------------------

TcxFilenameHCEdit::TcxFilenameHCEdit(QWidget *parent) : TcxFilenameEdit(parent)
{
    RebuildButtons();
}

TcxFilenameHCEdit::~TcxFilenameHCEdit() = default;

void TcxFilenameHCEdit::CreateButtons()
{
    // The arrow must be added before the base's buttons: ButtonAction takes index 0 for it.
    AddButton(2);   // the drop-down arrow
    TcxFilenameEdit::CreateButtons();
}

void TcxFilenameHCEdit::ButtonAction(int index)
{
    if (index != 0) {
        TcxFilenameEdit::ButtonAction(index);
        return;
    }
    // The previous menu lives until the next press, and clearing the pointer before the empty test
    // makes Menu() null when there are no items.
    delete m_menu;
    m_menu = nullptr;
    const QStringList items = Properties().LookupItems;
    if (items.isEmpty())
        return;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmLookup"));
    for (const QString &item : items) {
        // No accelerators: an "&" in a path stays a character.
        QAction *action = m_menu->addAction(QString(item).replace(QLatin1Char('&'),
                                                                  QStringLiteral("&&")));
        // The lambda keeps its own copy of the path as listed, not the menu text with doubled "&".
        connect(action, &QAction::triggered, this, [this, item] { SetFileName(item); });
    }
    // popup() returns at once, so the menu has to outlive this call and is held in m_menu.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace Sched
