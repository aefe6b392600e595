/*
 * Wraps a SQL editor in a frame with edit and file actions, a context menu and a file chooser that
 * other dialogs can call too. The constructor makes the actions, but the menu exists only once
 * SetBarManager has received a manager. alFrameUpdate derives the states of the edit actions from
 * the editor, and a context click asks for an update before the menu opens. Text from a file goes
 * through SetText like any other; file errors are thrown, and the frame's own actions run under
 * Guarded.
 */
#include "wizard/SQLEditFm.h"

#include "core/system/SystemFunx.h"
#include "core/ui/BarFunx.h"
#include "wizard/BaseWizardF.h"
#include "wizard/SQLMemo.h"
#include "wizard/model/TreeListExportFunx.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

namespace {

enum TDrawnIcon { diCut, diCopy, diPaste };

/// Cut, copy and paste have no picture among the style's standard ones: small drawn ones
/// stand in where the icon theme has none.
QIcon DrawnIcon(TDrawnIcon kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    // Draws a white page with text lines. The white fill matters where shapes overlap: the page
    // drawn later hides what lies under it.
    auto sheet = [&](const QRectF &rect) {
        painter.setPen(QPen(ink, 1));
        painter.setBrush(Qt::white);
        painter.drawRect(rect);
        painter.setPen(QPen(QColor(120, 120, 160), 1));
        // For the first page of the copy icon, with top 1.5 and bottom 11.5, the lines fall at
        // 4.5, 7 and 9.5; the next, at 12, is beyond the limit of 10.5.
        for (qreal y = rect.top() + 3; y < rect.bottom() - 1; y += 2.5)
            painter.drawLine(QPointF(rect.left() + 2, y), QPointF(rect.right() - 2, y));
    };
    switch (kind) {
    case diCut:
        painter.setPen(QPen(ink, 1.4));
        painter.drawLine(QPointF(4.5, 10.5), QPointF(11, 1.5));
        painter.drawLine(QPointF(11.5, 10.5), QPointF(5, 1.5));
        painter.setPen(QPen(QColor(180, 0, 0), 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(4, 12.5), 2.5, 2.5);
        painter.drawEllipse(QPointF(12, 12.5), 2.5, 2.5);
        break;
    case diCopy:
        sheet(QRectF(1.5, 1.5, 8, 10));
        sheet(QRectF(6.5, 4.5, 8, 10));
        break;
    case diPaste:
        painter.setPen(QPen(QColor(90, 60, 20), 1));
        painter.setBrush(QColor(190, 140, 70));
        painter.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1.5, 1.5);
        painter.setBrush(QColor(160, 160, 160));
        painter.drawRect(QRectF(4.5, 1.5, 4, 2.5));
        sheet(QRectF(6.5, 6.5, 8, 8.5));
        break;
    }
    return QIcon(pixmap);
}

const char *const SQLFileFilters[] = {"SQL Files (*.sql)", "Text Files (*.txt)",
                                      "All Files (*)"};

} // namespace

// Returns the chosen path, or an empty string on Cancel, which callers must test before touching a
// file. Opening accepts only an existing file, while saving also takes a new name.
QString ChooseSQLFile(QWidget *parent, bool save, const QString &fileName)
{
    QFileDialog dialog(parent, save ? WizardText("sSaveFileAs", "Save File As")
                                    : WizardText("sOpenFile", "Open File"));
    dialog.setObjectName(save ? QStringLiteral("sdSaveFile") : QStringLiteral("odOpenFile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Applies to a name typed without a suffix: report becomes report.sql, while report.txt stays
    // as it is.
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    QStringList filters;
    for (const char *filter : SQLFileFilters)
        filters << QString::fromLatin1(filter);
    dialog.setNameFilters(filters);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// ---- The frame ----

TSQLEditFrame::TSQLEditFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("SQLEditFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    seSQLEdit = new TSQLMemo(this);
    seSQLEdit->setObjectName(QStringLiteral("seSQLEdit"));
    seSQLEdit->SetSQLDialect(sqlStandard);
    seSQLEdit->SetDebugLineColor({Qt::red, Qt::white});
    layout->addWidget(seSQLEdit);
    // Lets a caller focus the frame itself and have the keys reach the editor.
    setFocusProxy(seSQLEdit);
    connect(seSQLEdit, &QPlainTextEdit::textChanged, this, &TSQLEditFrame::OnChange);
    // The answer goes back through the pointer: true when the frame opened its own menu, false
    // while it has none.
    connect(seSQLEdit, &TSQLMemo::OnContextPopup, this,
            [this](const QPoint &globalPos, bool *handled) {
                *handled = FrameContextPopup(globalPos);
            });

    auto action = [this](const char *name, const char *caption, const QKeySequence &keys,
                         const char *theme, const QIcon &fallback) {
        // The desktop theme's icon is preferred; the fallback serves where the theme has none of
        // that name.
        auto *a = new QAction(QIcon::fromTheme(QLatin1String(theme), fallback),
                              WizardText(name, caption), alFrame());
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        // The editor answers these keys itself; the menu only shows them.
        a->setShortcutContext(Qt::WidgetShortcut);
        return a;
    };
    QStyle *look = style();
    aUndo = action("aUndo", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "edit-undo",
                   look->standardIcon(QStyle::SP_ArrowBack));
    aRedo = action("aRedo", "Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "edit-redo",
                   look->standardIcon(QStyle::SP_ArrowForward));
    aCut = action("aCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), "edit-cut",
                  DrawnIcon(diCut));
    aCopy = action("aCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "edit-copy",
                   DrawnIcon(diCopy));
    aPaste = action("aPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "edit-paste",
                    DrawnIcon(diPaste));
    aDelete = action("aDelete", "Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete), "edit-delete",
                     look->standardIcon(QStyle::SP_TrashIcon));
    aSelectAll = action("aSelectAll", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A), "",
                        QIcon());
    aSaveAs = action("aSaveAs", "Save As...", QKeySequence(), "document-save-as",
                     look->standardIcon(QStyle::SP_DialogSaveButton));
    aOpen = action("aOpen", "Open...", QKeySequence(), "document-open",
                   look->standardIcon(QStyle::SP_DialogOpenButton));
    connect(aUndo, &QAction::triggered, seSQLEdit, &QPlainTextEdit::undo);
    connect(aRedo, &QAction::triggered, seSQLEdit, &QPlainTextEdit::redo);
    connect(aCut, &QAction::triggered, seSQLEdit, &QPlainTextEdit::cut);
    connect(aCopy, &QAction::triggered, seSQLEdit, &QPlainTextEdit::copy);
    connect(aPaste, &QAction::triggered, seSQLEdit, &QPlainTextEdit::paste);
    // textCursor returns a copy, but its edits reach the document itself. Without a selection
    // nothing is removed.
    connect(aDelete, &QAction::triggered, this,
            [this] { seSQLEdit->textCursor().removeSelectedText(); });
    connect(aSelectAll, &QAction::triggered, seSQLEdit, &QPlainTextEdit::selectAll);
    connect(aSaveAs, &QAction::triggered, this,
            [this] { TfmBaseWizard::Guarded([this] { aSaveAsExecute(); }); });
    connect(aOpen, &QAction::triggered, this,
            [this] { TfmBaseWizard::Guarded([this] { aOpenExecute(); }); });
}

TSQLEditFrame::~TSQLEditFrame() = default;

QString TSQLEditFrame::Text() const
{
    return seSQLEdit->toPlainText();
}

// QPlainTextEdit drops the undo history along with the old text, so undo cannot bring that text
// back. A line marked as an error in the old text would mean nothing in the new one, hence the
// reset to -1.
void TSQLEditFrame::SetText(const QString &text)
{
    seSQLEdit->setPlainText(text);
    seSQLEdit->SetErrorLine(-1);
}

void TSQLEditFrame::SetModified(bool modified)
{
    seSQLEdit->document()->setModified(modified);
}

void TSQLEditFrame::SetBarManager(TBarManager *manager)
{
    TBaseFrame::SetBarManager(manager);
    // The menu is built once: with a null manager, or when the menu already exists, only the base
    // class is told.
    if (!manager || ContextMenu)
        return;
    ContextMenu = new QMenu(this);
    ContextMenu->setObjectName(QStringLiteral("ContextMenu"));
    CategoryIndex = BarHelper::CategoryIndex(manager, QStringLiteral("TSQLEditFrame"), false);
    // True starts a new group, which gives four: cut to paste, undo and redo, select all, and the
    // two file actions.
    const struct
    {
        QAction *Action;
        bool BeginGroup;
    } items[] = {{aCut, false},     {aCopy, false},  {aPaste, false},
                 {aUndo, true},     {aRedo, false},  {aSelectAll, true},
                 {aSaveAs, true},   {aOpen, false}};
    for (const auto &item : items)
        BarHelper::AddButton(ContextMenu, item.Action, item.BeginGroup, manager, CategoryIndex);
}

bool TSQLEditFrame::FrameContextPopup(const QPoint &globalPos)
{
    if (!ContextMenu)
        return false;
    // Refreshed before the menu opens, so its items match the present selection and clipboard.
    // popup then returns at once, without waiting for a choice.
    UpdateActions();
    ContextMenu->popup(globalPos);
    return true;
}

void TSQLEditFrame::alFrameUpdate()
{
    TBaseFrame::alFrameUpdate();
    const bool enabled = isEnabled();
    const QTextDocument *document = seSQLEdit->document();
    aUndo->setEnabled(enabled && document->isUndoAvailable());
    aRedo->setEnabled(enabled && document->isRedoAvailable());
    // canPaste already covers a read-only editor and a clipboard without usable text.
    aPaste->setEnabled(enabled && seSQLEdit->canPaste());
    aSelectAll->setEnabled(enabled && !document->isEmpty());
    // The open context menu holds the keyboard, not the editor, yet it edits the editor.
    const bool focused = seSQLEdit->hasFocus() || (ContextMenu && ContextMenu->isVisible());
    // These three build on each other and must stay in this order: cut needs all that copy needs
    // plus an editable text, and delete follows cut. In a read-only editor with a selection, copy
    // is enabled and the other two are not.
    aCopy->setEnabled(enabled && seSQLEdit->textCursor().hasSelection() && focused);
    aCut->setEnabled(aCopy->isEnabled() && !seSQLEdit->isReadOnly());
    aDelete->setEnabled(aCut->isEnabled());
}

// ---- Files ----

void TSQLEditFrame::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    // Thrown before the text is touched, so a file that cannot be opened leaves the editor as it
    // was.
    if (!file.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Cannot open file \"%1\". %2")
                           .arg(fileName, file.errorString()));
    // The file is taken as UTF-8; bytes that are not valid UTF-8 come out as replacement
    // characters.
    SetText(QString::fromUtf8(file.readAll()));
    // Set after SetText, since the loaded text counts as a change to the query being edited.
    SetModified(true);
}

// Leaves the modified flag alone, so writing a file does not make the query count as unchanged.
void TSQLEditFrame::SaveToFile(const QString &fileName) const
{
    SaveTextWhole(fileName, Text());
}

void TSQLEditFrame::aOpenExecute()
{
    // An empty name means the user cancelled, and the editor keeps its text.
    const QString fileName = ChooseSQLFile(this, false);
    if (!fileName.isEmpty())
        LoadFromFile(fileName);
}

void TSQLEditFrame::aSaveAsExecute()
{
    const QString fileName = ChooseSQLFile(this, true);
    if (!fileName.isEmpty())
        SaveToFile(fileName);
}
