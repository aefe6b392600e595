/*
 * Shows the select list of a query as an editable grid: grid row 0 is the header, and the select
 * item with index n stands in row n + 1. Cell text is not kept in the grid; it is read from the
 * items on demand and written back through one path that asks a changing handler, calls the item's
 * setter, tells a changed handler and redraws. The delegate paints through the grid and opens a
 * combo box editor that works on the same path. The column layout depends on options and on the
 * items, so code must translate a column number into a column kind before acting on it.
 */
#include "querybuilder/ui/ztQBSelectListControl.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

namespace Qb {

namespace {

/// "Ascending" and "Descending" as the sort type column offers them.
QStringList SortTypeWords()
{
    // The order matters: GetPickListItems takes entry 0 as ascending and entry 1 as descending
    // when it builds the choices with null ordering. RebuildColumns measures the same words to
    // size the column.
    return {QBText(QStringLiteral("ztQBSortTypeAscending"), QStringLiteral("Ascending")),
            QBText(QStringLiteral("ztQBSortTypeDescending"), QStringLiteral("Descending"))};
}

// Indexed by column kind in GetCellText, so the entries must stay in the order of the kinds and in
// step with kCaptionDefaults. The conditions columns have no entry, because their caption depends
// on which of them is asked for.
const QString kCaptionKeys[] = {
    QStringLiteral("ztQBGCSelect"),    QStringLiteral("ztQBGCExpression"),
    QStringLiteral("ztQBGCAggregate"), QStringLiteral("ztQBGCAlias"),
    QStringLiteral("ztQBGCSortType"),  QStringLiteral("ztQBGCSortOrder"),
    QStringLiteral("ztQBGCGrouping"),  QStringLiteral("ztQBGCGroupBy"),
    QStringLiteral("ztQBGCCriteriaType")};
const QString kCaptionDefaults[] = {
    QStringLiteral("Output"),    QStringLiteral("Expression"), QStringLiteral("Aggregate"),
    QStringLiteral("Alias"),     QStringLiteral("Sort Type"),  QStringLiteral("Sort Order"),
    QStringLiteral("Grouping"),  QStringLiteral("Group By"),   QStringLiteral("Criteria for")};

// The cell text of an item whose condition type is ctWhere, and the first choice in the pick list
// of that column.
QString ForValues()
{
    return QBText(QStringLiteral("ztQBConditionsTypeWhere"), QStringLiteral("For values"));
}

// This text is shown, offered in the pick list and also compared with the input in SetCellText,
// ignoring case. All three must use the same localized string, or a picked entry would be taken
// for the other condition type.
QString ForGroups()
{
    return QBText(QStringLiteral("ztQBConditionsTypeHaving"), QStringLiteral("For groups"));
}

/// A row toolbar glyph: 0 up, 1 down, 2 insert, 3 delete.
QIcon ToolbarGlyph(int kind)
{
    // The pixmap starts transparent so that the button's own background shows around the shape.
    // The two arrows and the plus sign are filled areas, which is why the pen is switched off and
    // just a brush is set.
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    switch (kind) {
    case 0: p.drawPolygon(QPolygonF({QPointF(5, 1.5), QPointF(9, 8), QPointF(1, 8)})); break;
    case 1: p.drawPolygon(QPolygonF({QPointF(5, 8.5), QPointF(9, 2), QPointF(1, 2)})); break;
    case 2:
        p.drawRect(QRectF(4, 1, 2, 8));
        p.drawRect(QRectF(1, 4, 8, 2));
        break;
    default:
        // The cross consists of lines, which a brush does not draw, so a pen has to be set again
        // here.
        p.setPen(QPen(QColor(0xA0, 0x20, 0x20), 2));
        p.drawLine(QPointF(2, 2), QPointF(8, 8));
        p.drawLine(QPointF(8, 2), QPointF(2, 8));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

// ---- delegate -----------------------------------------------------------------------------------

class TztQueryBuilderSelectListControl::TDelegate : public QStyledItemDelegate
{
public:
    // The grid is the QObject parent and deletes the delegate, so the plain m_grid pointer does
    // not outlive its target.
    explicit TDelegate(TztQueryBuilderSelectListControl *grid)
        : QStyledItemDelegate(grid), m_grid(grid)
    {
    }
    // Replaces the default painting altogether: the text comes from the select item through
    // PaintCell and not from the model. The model index is turned into a grid row first, because
    // grid rows count the header.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        m_grid->PaintCell(painter, index.column(), m_grid->GridRow(index), option.rect,
                          option.state.testFlag(QStyle::State_Selected));
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        // The editor carries its cell as Column and Row. Its later reads and writes go through
        // these two numbers, so they must be set before setEditorData calls UpdateContents.
        auto *editor = new TztQueryBuilderSelectListInplaceEdit(m_grid, parent);
        editor->Column = index.column();
        editor->Row = m_grid->GridRow(index);
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &) const override
    {
        static_cast<TztQueryBuilderSelectListInplaceEdit *>(editor)->UpdateContents();
    }
    void setModelData(QWidget *editor, QAbstractItemModel *,
                      const QModelIndex &index) const override
    {
        // Writes through the grid and leaves the model alone. The comparison keeps an editor that
        // closes unchanged from raising the changing and changed handlers.
        auto *edit = static_cast<TztQueryBuilderSelectListInplaceEdit *>(editor);
        const int row = m_grid->GridRow(index);
        if (edit->currentText() != m_grid->GetCellText(index.column(), row))
            m_grid->SetCellText(index.column(), row, edit->currentText());
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    TztQueryBuilderSelectListControl *m_grid;
};

// ---- in-place editor ----------------------------------------------------------------------------

TztQueryBuilderSelectListInplaceEdit::TztQueryBuilderSelectListInplaceEdit(
    TztQueryBuilderSelectListControl *grid, QWidget *parent)
    : QComboBox(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("InplaceEdit"));
    setEditable(true);
    // NoInsert keeps typed text from becoming a new entry of the list when Enter is pressed. The
    // built-in completer is removed because AutoComplete does that work and the two would compete
    // for the text.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(12);
    setFrame(false);
    setFont(grid->font());
    // Keys, context menu requests and double clicks arrive at the inner line edit and not at the
    // combo box, so they are caught there by eventFilter.
    lineEdit()->installEventFilter(this);
    m_editButton = new QToolButton(this);
    m_editButton->setObjectName(QStringLiteral("EditButton"));
    m_editButton->setText(QStringLiteral("..."));
    // Without a focus policy of its own the button leaves the focus in the line edit when it is
    // clicked, so the editor stays active while its menu is prepared.
    m_editButton->setFocusPolicy(Qt::NoFocus);
    m_editButton->setAutoRaise(false);
    m_editButton->hide();
    // Exceptions are caught inside the slot, since Qt does not support letting them pass through
    // its event handling.
    QObject::connect(m_editButton, &QToolButton::clicked, this, [this] {
        try {
            ShowEditButtonMenu();
        } catch (const std::exception &e) {
            ShowQBError(this, e);
        }
    });
}

// Loads list, text and style afresh from the item and drops whatever was typed but not committed.
// eventFilter uses this both to revert on Escape and to show what was really stored after Enter.
void TztQueryBuilderSelectListInplaceEdit::UpdateContents()
{
    QStringList items;
    m_grid->GetPickListItems(Column, Row, items);
    const QString text = m_grid->GetCellText(Column, Row);
    m_style = m_grid->CellEditStyle(Column, Row);
    clear();
    addItems(items);
    // Must follow addItems: filling an empty combo box makes its first entry current and puts that
    // entry into the line edit.
    setEditText(text);
    lineEdit()->selectAll();
    LayoutEditor();
}

void TztQueryBuilderSelectListInplaceEdit::LayoutEditor()
{
    m_editButton->setVisible(m_style == esEllipsis);
    if (m_style == esPickList)
        return; // the combo box places its own line edit beside the arrow
    // The button is as wide as the cell is high, but at most 20 pixels: a height of 18 gives 18, a
    // height of 26 gives 20. A simple cell gets 0, so the line edit then covers the full width.
    const int button = m_style == esEllipsis ? qMin(height(), 20) : 0;
    if (button)
        m_editButton->setGeometry(width() - button, 0, button, height());
    lineEdit()->setGeometry(0, 0, width() - button, height());
    update();
}

void TztQueryBuilderSelectListInplaceEdit::resizeEvent(QResizeEvent *event)
{
    // The base class places the line edit for a combo box with an arrow. LayoutEditor has to run
    // after it to put back the geometry of cells without a list.
    QComboBox::resizeEvent(event);
    LayoutEditor();
}

void TztQueryBuilderSelectListInplaceEdit::paintEvent(QPaintEvent *event)
{
    if (m_style == esPickList) {
        QComboBox::paintEvent(event);
        return;
    }
    // No arrow: the line edit and the edit button cover the cell.
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Base));
}

void TztQueryBuilderSelectListInplaceEdit::showPopup()
{
    // A cell without a pick list never drops a list down (Alt+Down included).
    if (m_style == esPickList)
        QComboBox::showPopup();
}

// Tells the cells that hold SQL text from the rest. Just these get the sub-query commands, the
// expression builder and the menu of this class.
bool TztQueryBuilderSelectListInplaceEdit::IsExpressionOrCriteria() const
{
    const int kind = m_grid->KindOfColumn(Column);
    return kind == slcExpression || kind == slcConditions;
}

// Brings the typed text into the item before an action that reads the item. An unchanged text is
// skipped so that no handlers run for it; errors from the item's setter are reported within
// SetCellText and do not come out here.
void TztQueryBuilderSelectListInplaceEdit::Commit()
{
    if (currentText() != m_grid->GetCellText(Column, Row))
        m_grid->SetCellText(Column, Row, currentText());
}

void TztQueryBuilderSelectListInplaceEdit::RunExpressionBuilder()
{
    TztQueryBuilder *qb = m_grid->QueryBuilder();
    TztSelectItem *item = m_grid->ItemAtRow(Row);
    if (!item || !qb || !qb->OnCustomExpressionBuilder)
        return;
    // Committing runs handlers and setters that may alter the list, so the item is looked up again
    // and may be gone.
    Commit();
    item = m_grid->ItemAtRow(Row);
    if (!item)
        return;
    // Read back from the item and not from the line edit, so the builder receives the text as it
    // stands after the commit.
    const QString text = m_grid->GetCellText(Column, Row);
    // The bounds are given in the query builder widget's coordinates.
    QWidget *host = m_grid;
    // The loop has no break, so the outermost matching ancestor wins; the grid itself serves when
    // there is none. The class is matched by name and therefore needs no include of its header.
    for (QWidget *w = m_grid; w; w = w->parentWidget())
        if (w->inherits("Qb::TztQueryBuilderWidget"))
            host = w;
    // Both positions are taken relative to the window they share and subtracted. With the editor
    // at (300, 400) and the host at (20, 50) in that window, the result is (280, 350).
    const QPoint topLeft = mapTo(host->window(), QPoint(0, 0)) - host->mapTo(host->window(),
                                                                              QPoint(0, 0));
    // The builder gets the position of the criterion, counted from 0 at the first conditions
    // column, or -1 when the expression itself is edited.
    const int index = m_grid->KindOfColumn(Column) == slcConditions
                          ? Column - m_grid->ColumnIndex(slcConditions)
                          : -1;
    TztExpressionBuilderParams params(item, index, topLeft.x(), topLeft.y(), width(), height(),
                                      text);
    qb->OnCustomExpressionBuilder(qb, &params);
    // The handler may have changed the item or moved the current cell, so the cell is selected
    // again and the editor reloaded from the item.
    m_grid->SelectCell(Column, Row);
    UpdateContents();
}

void TztQueryBuilderSelectListInplaceEdit::ShowEditButtonMenu()
{
    // The typed text is committed first, because the search for sub-queries below looks at the
    // item's parsed nodes and not at the line edit.
    Commit();
    TztQueryBuilder *qb = m_grid->QueryBuilder();
    TztSelectItem *item = m_grid->ItemAtRow(Row);
    if (!qb || !item || !IsExpressionOrCriteria())
        return;
    TastNodeBase *node = nullptr;
    if (m_grid->KindOfColumn(Column) == slcExpression) {
        node = item->Expression();
    } else {
        const int i = Column - m_grid->ColumnIndex(slcConditions);
        // The grid shows more conditions columns than an item has criteria. For such an empty cell
        // the node stays null and no proxies are collected.
        if (i < item->CriteriaCount())
            node = item->GetCriterion(i);
    }
    TztProxyList proxies;
    if (node)
        item->FindSubQueryProxies(node, proxies);
    const bool custom = qb->UseCustomExpressionBuilder;
    // The choice depends on the number of sub-queries in the cell and on the custom builder. None
    // with a builder opens the builder at once; exactly one without a builder goes straight into
    // that sub-query. The remaining cases get a menu, for example two sub-queries, or one
    // sub-query together with the builder.
    if (proxies.empty() && custom) {
        RunExpressionBuilder();
        return;
    }
    if (proxies.size() == 1 && !custom) {
        qb->SetActiveSubQuery(proxies.front()->SubQuery());
        return;
    }
    // The menu object belongs to the query builder and is reused, so the entries of its previous
    // use are cleared first.
    TztPopupMenu *menu = qb->PopupMenu();
    menu->ClearMenu();
    // The menu entry holds a guarded pointer, since the grid may have closed and deleted this
    // editor by the time the entry is chosen.
    QPointer<TztQueryBuilderSelectListInplaceEdit> self(this);
    if (custom) {
        menu->AddMenuItem(nullptr, QStringLiteral("ztQBExpressionBuilder"),
                          QStringLiteral("Expression Builder"), nullptr, true, false, true,
                          [self] {
                              if (self)
                                  self->RunExpressionBuilder();
                          });
        menu->AddSeparator();
    }
    item->AddSubQueryMenuItems(proxies);
    qb->ValidatePopupMenu(item, this);
    // With the button hidden the menu drops from the lower edge of the whole editor.
    QWidget *anchor = m_editButton->isVisible() ? static_cast<QWidget *>(m_editButton) : this;
    ShowQBPopupMenu(menu, anchor->mapToGlobal(QPoint(0, anchor->height())), this);
}

// Fills the query builder's reused menu for the line edit of an expression or criteria cell and
// returns null for other cells. A missing item still yields a menu, but ValidatePopupMenu is then
// skipped because it is passed the item.
TztPopupMenu *TztQueryBuilderSelectListInplaceEdit::GetEditPopupMenu()
{
    TztQueryBuilder *qb = m_grid->QueryBuilder();
    TztSelectItem *item = m_grid->ItemAtRow(Row);
    if (!qb || !IsExpressionOrCriteria())
        return nullptr;
    TztPopupMenu *menu = qb->PopupMenu();
    menu->ClearMenu();
    QPointer<TztQueryBuilderSelectListInplaceEdit> self(this);
    // Wraps an action so that it runs only while the editor still exists. The actions capture
    // nothing, which lets them convert to the plain function pointer expected here; they receive
    // the editor as their argument.
    auto run = [self](void (*action)(TztQueryBuilderSelectListInplaceEdit *)) {
        return [self, action] {
            if (self)
                action(self);
        };
    };
    if (qb->UseCustomExpressionBuilder)
        menu->AddMenuItem(nullptr, QStringLiteral("ztQBExpressionBuilder"),
                          QStringLiteral("Expression Builder"), nullptr, true, false, true,
                          run([](auto *e) { e->RunExpressionBuilder(); }));
    menu->AddMenuItem(nullptr, QStringLiteral("ztQBInsertSubQuery"),
                      QStringLiteral("Insert Sub-Query"), nullptr, true, false, false,
                      run([](auto *e) { e->InsertSubQuery(); }));
    QLineEdit *edit = lineEdit();
    TztMenuItem *sub = menu->AddMenuItem(nullptr, QStringLiteral("ztQBEditSubMenu"),
                                         QStringLiteral("Edit"), nullptr, true, false, false,
                                         nullptr);
    // Cut, copy and paste are enabled from the state at the time the menu is built: the first two
    // need a selection, paste needs text on the clipboard.
    const bool selected = edit->hasSelectedText();
    const bool clip = QGuiApplication::clipboard()
                      && !QGuiApplication::clipboard()->text().isEmpty();
    menu->AddMenuItem(sub, QStringLiteral("ztQBCut"), QStringLiteral("Cut"), nullptr, selected,
                      false, false, run([](auto *e) { e->lineEdit()->cut(); }),
                      QStringLiteral("Ctrl+X"));
    menu->AddMenuItem(sub, QStringLiteral("ztQBCopy"), QStringLiteral("Copy"), nullptr,
                      selected, false, false, run([](auto *e) { e->lineEdit()->copy(); }),
                      QStringLiteral("Ctrl+C"));
    menu->AddMenuItem(sub, QStringLiteral("ztQBPaste"), QStringLiteral("Paste"), nullptr, clip,
                      false, false, run([](auto *e) { e->lineEdit()->paste(); }),
                      QStringLiteral("Ctrl+V"));
    menu->AddSeparator(sub);
    menu->AddMenuItem(sub, QStringLiteral("ztQBSelectAll"), QStringLiteral("Select All"),
                      nullptr, true, false, false,
                      run([](auto *e) { e->lineEdit()->selectAll(); }),
                      QStringLiteral("Ctrl+A"));
    if (item)
        qb->ValidatePopupMenu(item, this);
    return menu;
}

// Completes typed text from the pick list. True means that the key has been dealt with and must
// not reach the line edit; false leaves the key to the normal handling. Cells without list entries
// do not take part.
bool TztQueryBuilderSelectListInplaceEdit::AutoComplete(QKeyEvent *event)
{
    QLineEdit *edit = lineEdit();
    if (count() == 0)
        return false;
    // Keeps the text as it was before this key takes effect.
    SearchText = edit->text();
    // Backspace is handled without a new search, otherwise the completion just deleted would come
    // straight back. With a selection it removes exactly the selected part, so "orders.id" with
    // "ders.id" selected becomes "or".
    if (event->key() == Qt::Key_Backspace) {
        if (edit->hasSelectedText()) {
            const int start = edit->selectionStart();
            QString text = edit->text();
            text.remove(start, edit->selectedText().size());
            edit->setText(text);
            edit->setCursorPosition(start);
        } else if (!edit->text().isEmpty() && edit->cursorPosition() > 0) {
            edit->backspace();
        }
        return true;
    }
    // Escape, keys that produce no text and control characters below the space cannot extend a
    // completion.
    if (event->key() == Qt::Key_Escape || event->text().isEmpty() || event->text()[0] < QChar(32))
        return false;
    const QString typed = event->text();
    // The selected tail counts as a suggestion that the new character replaces. With "or" typed,
    // "ders.id" selected and "d" pressed, the candidate is "ord".
    const QString candidate = edit->hasSelectedText()
                                  ? edit->text().left(edit->selectionStart()) + typed
                                  : edit->text() + typed;
    for (int i = 0; i < count(); ++i) {
        const QString entry = itemText(i);
        if (!entry.startsWith(candidate, Qt::CaseInsensitive))
            continue;
        // The entry's own spelling replaces the typed letters, as the match ignores case. The part
        // not typed yet is selected: for "ord" and the entry "orders.id" the selection starts at 3
        // and covers 6 characters. The first match in list order wins.
        edit->setText(entry);
        edit->setSelection(candidate.size(), entry.size() - candidate.size());
        return true;
    }
    return false;
}

// Puts a sub-query skeleton in place of the selection, or at the cursor when nothing is selected.
// Just the line edit changes; the item sees the text when it is committed.
void TztQueryBuilderSelectListInplaceEdit::InsertSubQuery()
{
    QLineEdit *edit = lineEdit();
    const QString text = edit->text();
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int length = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
    QString insert;
    // Inside an existing pair of parentheses no second pair is added. In "x In ()" with the cursor
    // at 6, the characters at 5 and 6 are the parentheses, so the result is "x In (Select From)".
    // The bounds are tested before the characters are read.
    if (!text.isEmpty() && start > 0 && text[start - 1] == QLatin1Char('(')
        && start + length < text.size() && text[start + length] == QLatin1Char(')'))
        insert = QStringLiteral("Select From");
    else if (m_grid->KindOfColumn(Column) == slcExpression)
        insert = QStringLiteral("(Select From)");
    else
        insert = QStringLiteral("In (Select From)");
    QString result = text;
    result.replace(start, length, insert);
    edit->setText(result);
    // Setting the text moves the cursor and clears the selection, so the inserted part is selected
    // afterwards.
    edit->setSelection(start, insert.size());
}

// Takes over the events of the line edit. Returning true consumes an event, so the order of the
// tests decides who gets a key: first Enter, Escape, Tab and the arrows, then AutoComplete, and
// last the combo box.
bool TztQueryBuilderSelectListInplaceEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::ContextMenu
        && IsExpressionOrCriteria()) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        try {
            if (TztPopupMenu *menu = GetEditPopupMenu()) {
                // A request from the keyboard has no useful mouse position, so the menu opens at
                // the lower left corner of the editor.
                const QPoint at = menuEvent->reason() == QContextMenuEvent::Keyboard
                                      ? mapToGlobal(QPoint(0, height()))
                                      : menuEvent->globalPos();
                ShowQBPopupMenu(menu, at, this);
            }
        } catch (const std::exception &e) {
            ShowQBError(this, e);
        }
        // Consumed even when no menu was built, so that the line edit's standard menu does not
        // appear in these cells.
        return true;
    }
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonDblClick
        && IsExpressionOrCriteria() && m_grid->QueryBuilder()
        && m_grid->QueryBuilder()->UseCustomExpressionBuilder) {
        try {
            RunExpressionBuilder();
        } catch (const std::exception &e) {
            ShowQBError(this, e);
        }
        return true;
    }
    if (watched != lineEdit() || event->type() != QEvent::KeyPress)
        return QComboBox::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // While the list is open, Enter, Escape, Tab and the arrows are left to the combo box, as they
    // choose or leave an entry there.
    const bool listOpen = view() && view()->isVisible();
    if (!listOpen && key->modifiers() == Qt::NoModifier
        && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        // Enter commits but keeps the editor open. Reloading afterwards shows the text the item
        // holds now, which differs from the typed one when a handler refused or changed it.
        if (currentText() != m_grid->GetCellText(Column, Row))
            m_grid->SetCellText(Column, Row, currentText());
        UpdateContents();
        return true;
    }
    if (!listOpen && key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Escape) {
        // Escape throws the typed text away by reading the cell again; the editor stays open.
        UpdateContents();
        return true;
    }
    if (!listOpen && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        && m_grid->tabKeyNavigation() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // With AcceptTabs, Tab walks the cells, committing the text first.
        Commit();
        QApplication::sendEvent(m_grid, key);
        return true;
    }
    if (key->modifiers() == Qt::NoModifier
        && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !listOpen) {
        // Arrows move between rows of the grid while the list is closed.
        QApplication::sendEvent(m_grid, key);
        return true;
    }
    // Combinations with Ctrl or Alt are shortcuts such as copy and paste and must not be taken for
    // typed characters. Shift is allowed, as it belongs to capital letters.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && AutoComplete(key))
        return true;
    return QComboBox::eventFilter(watched, event);
}

// ---- grid ---------------------------------------------------------------------------------------

TztQueryBuilderSelectListControl::TztQueryBuilderSelectListControl(TztSelectList *selectList)
    : m_selectList(selectList), m_queryBuilder(selectList->QueryBuilder())
{
    setObjectName(QStringLiteral("SelectListControl"));
    // The default order is that of the kinds themselves, with the conditions last. RebuildColumns
    // relies on this place, because the conditions spread over several columns to the right of
    // their first one.
    for (int k = slcSelect; k <= slcConditions; ++k)
        m_columnOrder.push_back(TztQueryBuilderSelectListControlColumn(k));
    // The value -1 marks a kind that is not shown; until RebuildColumns has run this holds for
    // each kind.
    m_columnIndex.fill(-1);
    setItemDelegate(new TDelegate(this));
    SetFixedRows(1);
    verticalHeader()->hide();
    horizontalHeader()->setFixedHeight(18);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // RebuildColumns gives the grip column a width of 8 pixels, so the minimum must not be larger
    // than that.
    horizontalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Rows follow the font so the editor's text fits; 16 pixels at the least.
    verticalHeader()->setDefaultSectionSize(qMax(16, fontMetrics().height() + 4));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // CurrentChanged opens the editor as soon as a cell becomes current, so moving through the
    // grid is enough to start editing.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    setFrameStyle(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Off until UpdateControl applies the AcceptTabs option. The in-place editor asks this same
    // setting before it sends Tab to the grid.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_expandButton = new QToolButton(horizontalHeader());
    m_expandButton->setObjectName(QStringLiteral("ExpandButton"));
    m_expandButton->setAutoRaise(true);
    // The button just flips the option; it does not touch the columns itself. They follow when the
    // layout is rebuilt from the options.
    connect(m_expandButton, &QToolButton::clicked, this, [this] {
        if (m_queryBuilder) {
            TztSelectListOptions *options = m_queryBuilder->SelectListOptions();
            options->SetShowToolbarColumn(!options->ShowToolbarColumn());
        }
    });
    // Places the grid in the columns pane of its union sub-query's page. Each step may fail, with
    // no sub-query, no page or a pane of another type, and the grid is then simply not placed
    // here.
    if (auto *page = dynamic_cast<IztUnionSubQueryControl *>(
            selectList->UnionSubQuery() ? selectList->UnionSubQuery()->GetTabSheet() : nullptr))
        if (auto *pane = dynamic_cast<TztPanel *>(page->GetColumnsPane()))
            pane->SetClient(this);
}

TztQueryBuilderSelectListControl::~TztQueryBuilderSelectListControl() = default;

void TztQueryBuilderSelectListControl::Report(const std::exception &e)
{
    ShowQBError(this, e);
}

void TztQueryBuilderSelectListControl::UpdateControl(TztQueryBuilderControlOwner *)
{
    if (!m_queryBuilder)
        return;
    RebuildColumns();
    setShowGrid(true);
    setFont(m_queryBuilder->GridFont());
    QPalette p = palette();
    // An invalid colour means that none was chosen, and the base colour of the palette stays as it
    // is.
    if (m_queryBuilder->GridColor().isValid())
        p.setColor(QPalette::Base, m_queryBuilder->GridColor());
    setPalette(p);
    setTabKeyNavigation(m_queryBuilder->SelectListOptions()->AcceptTabs());
}

// Returns the index of the item and not the grid row: grid row 1 gives 0. Without a current cell
// the result is -1.
int TztQueryBuilderSelectListControl::GetCurrentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? GridRow(index) - FixedRows() : -1;
}

void TztQueryBuilderSelectListControl::SetCurrentRow(int index)
{
    // Keeps the current column, or takes the first one behind the fixed columns when no cell is
    // current.
    const int column = currentIndex().isValid() ? currentIndex().column() : m_fixedCols;
    setCurrentIndex(CellIndex(column, index + FixedRows()));
}

// Counts from the first column behind the fixed ones, so the same number means the same data
// column whether or not the row buttons are shown. SetCurrentColumn adds the offset back.
int TztQueryBuilderSelectListControl::GetCurrentColumn() const
{
    return currentIndex().isValid() ? currentIndex().column() - m_fixedCols : -1;
}

void TztQueryBuilderSelectListControl::SetCurrentColumn(int index)
{
    const int row = currentIndex().isValid() ? GridRow(currentIndex()) : 1;
    setCurrentIndex(CellIndex(index + m_fixedCols, row));
}

// The inverse of m_columnIndex: gives the kind shown in a column, or -1 for a fixed or unknown
// column. Callers rely on it instead of fixed numbers, since options and grouping move the
// columns.
int TztQueryBuilderSelectListControl::KindOfColumn(int column) const
{
    if (column < m_fixedCols)
        return -1;
    // The conditions are the one kind that covers a range of columns, so they are tested by their
    // bounds. The last bound is -1 while they are hidden.
    if (m_lastConditionColumn >= 0 && column >= m_columnIndex[slcConditions]
        && column <= m_lastConditionColumn)
        return slcConditions;
    for (int k = 0; k < slcConditions; ++k)
        if (m_columnIndex[size_t(k)] == column)
            return k;
    return -1;
}

// Null for the header, for row -1 and for a row past the last item. Callers use this null as their
// range check, so they need no test of their own.
TztSelectItem *TztQueryBuilderSelectListControl::ItemAtRow(int row) const
{
    if (!m_selectList || row <= 0 || row - 1 >= m_selectList->ItemCount())
        return nullptr;
    return m_selectList->GetItem(row - 1);
}

// Works out which kinds are shown, where they stand and how wide they are, and then resizes the
// grid. The old layout must be read before it is overwritten: first the current cell and widths,
// then the new indexes, then the sizes, and at the end the current cell is restored.
void TztQueryBuilderSelectListControl::RebuildColumns()
{
    // Resizing the grid and moving the current cell can cause further calls while the layout is
    // half built; the flag turns those away.
    if (!m_selectList || !m_queryBuilder || m_rebuilding)
        return;
    m_rebuilding = true;
    const QModelIndex current = currentIndex();
    int currentColumn = current.isValid() ? current.column() : -1;
    const int currentRow = current.isValid() ? GridRow(current) : -1;
    TztSelectListOptions *options = m_queryBuilder->SelectListOptions();
    // Ordered by kind, like the captions, because the entries are addressed with the kind's
    // number.
    std::array<int, 9> widths = {options->SelectColumnWidth(),
                                 options->ExpressionColumnWidth(),
                                 options->AggregateColumnWidth(),
                                 options->AliasColumnWidth(),
                                 options->SortTypeColumnWidth(),
                                 options->SortOrderColumnWidth(),
                                 options->GroupingColumnWidth(),
                                 options->GroupingTypeColumnWidth(),
                                 options->ConditionsTypeColumnWidth()};
    // Widths the user dragged survive the rebuild.
    std::vector<int> conditionWidths;
    std::array<bool, 9> kept{};
    // KindOfColumn still answers for the old layout here, so this loop has to run before
    // m_columnIndex is reset.
    for (int c = m_fixedCols; c < ColCount(); ++c) {
        const int kind = KindOfColumn(c);
        if (kind == slcConditions) {
            conditionWidths.push_back(columnWidth(c));
        } else if (kind >= 0) {
            widths[size_t(kind)] = columnWidth(c);
            kept[size_t(kind)] = true;
        }
    }
    const int rows = m_selectList->ItemCount() + 1;
    // Starts from the base number and grows so that each item has at least one free conditions
    // column. An item with 5 criteria therefore leads to 6 columns or more.
    m_conditionColumnCount = m_baseConditionColumns;
    bool grouped = false;
    for (int i = 0; i < m_selectList->ItemCount(); ++i) {
        TztSelectItem *item = m_selectList->GetItem(i);
        if (item->CriteriaCount() >= m_conditionColumnCount)
            m_conditionColumnCount = item->CriteriaCount() + 1;
        grouped = grouped || item->Grouping();
    }
    m_visibleColumns.clear();
    for (TztQueryBuilderSelectListControlColumn kind : m_columnOrder) {
        // With MS style grouping the grouping type column replaces the aggregate, grouping and
        // condition type columns. Otherwise the grouping type is hidden, and the condition type
        // shows just while some item is grouped.
        if (options->UseMSStyleGrouping()) {
            if (kind == slcAggregate || kind == slcGrouping || kind == slcConditionsType)
                continue;
        } else if (grouped) {
            if (kind == slcGroupingType)
                continue;
        } else if (kind == slcGroupingType || kind == slcConditionsType) {
            continue;
        }
        m_visibleColumns.push_back(kind);
    }
    m_columnIndex.fill(-1);
    const int fixed = options->ShowToolbarColumn() ? 2 : 1;
    // Keeps the same data column current when the button column appears or goes: with one fixed
    // column becoming two, column 3 becomes 4.
    if (fixed != m_fixedCols && currentColumn >= 0)
        currentColumn += fixed - m_fixedCols;
    m_fixedCols = fixed;
    int index = fixed;
    for (TztQueryBuilderSelectListControlColumn kind : m_visibleColumns)
        m_columnIndex[size_t(kind)] = index++;
    const bool criteria = m_columnIndex[slcConditions] >= 0;
    // With one fixed column, eight visible kinds and four conditions columns, the conditions start
    // at 8 and end at 8 + 4 - 1 = 11. The total below is then 1 + 8 + 3 = 12 columns.
    m_lastConditionColumn =
        criteria ? m_columnIndex[slcConditions] + m_conditionColumnCount - 1 : -1;
    const int columns = fixed + int(m_visibleColumns.size()) + (criteria ? m_conditionColumnCount - 1 : 0);
    SetGridSize(columns, rows);
    setColumnWidth(0, 8);
    // A column shown for the first time is at least as wide as its caption.
    const QFontMetrics header = horizontalHeader()->fontMetrics();
    for (TztQueryBuilderSelectListControlColumn kind : m_visibleColumns) {
        const int c = m_columnIndex[size_t(kind)];
        if (kind != slcConditions) {
            int captionWidth = header.horizontalAdvance(GetCellText(c, 0)) + 10;
            if (kind == slcSortType) {
                // The choices of the sort type are short words: they show whole, with the
                // arrow of their list.
                for (const QString &choice : SortTypeWords())
                    captionWidth = qMax(captionWidth, fontMetrics().horizontalAdvance(choice)
                                                          + style()->pixelMetric(
                                                              QStyle::PM_ScrollBarExtent)
                                                          + 12);
            }
            // A width taken over from the old layout is used as it is, even if narrower than the
            // caption. A kind that was not shown before gets the larger of its option and its
            // caption.
            int width = kept[size_t(kind)] ? widths[size_t(kind)]
                                           : qMax(widths[size_t(kind)], captionWidth);
            if (kind == slcExpression) {
                // The expressions show whole, up to a third of the grid's width: a column
                // grows for a longer one added, never shrinks under the user's width.
                int longest = 0;
                for (int row = 1; row < rows; ++row)
                    longest = qMax(longest, fontMetrics().horizontalAdvance(GetCellText(c, row)));
                // In a viewport of 900 pixels the limit is 300: a longest text of 420 gives 300,
                // while a width of 350 set before stays 350. In a narrow grid the limit does not
                // fall below 150.
                width = qMax(width, qMin(longest + 16, qMax(viewport()->width() / 3, 150)));
            }
            setColumnWidth(c, width);
            continue;
        }
        // "Criteria" and "Or..." show whole in their header.
        const int conditionCaption =
            header.horizontalAdvance(QBText(QStringLiteral("ztQBGCOr"), QStringLiteral("Or...")))
            + 16;
        // Kept widths are matched by position, so the third conditions column keeps the third
        // width; columns added since then get the default.
        for (int k = 0; k < m_conditionColumnCount; ++k)
            setColumnWidth(c + k, k < int(conditionWidths.size())
                                      ? conditionWidths[size_t(k)]
                                      : qMax(options->ConditionsColumnWidth(), conditionCaption));
    }
    if (fixed == 2)
        setColumnWidth(1, m_toolbarButtonSize * 4 + 2);
    RefreshCells();
    // The cell is restored just when it still exists, as columns or items may have gone in the
    // meantime.
    if (currentColumn >= 0 && currentColumn < columns && currentRow >= 1 && currentRow < rows)
        setCurrentIndex(CellIndex(currentColumn, currentRow));
    // Must be cleared before UpdateToolbar, which returns at once while the flag is set.
    m_rebuilding = false;
    UpdateToolbar();
}

// The single source of cell texts for painting, editing and measuring. Row 0 gives the captions.
// The check box columns yield an empty text, as they are painted and toggled separately.
QString TztQueryBuilderSelectListControl::GetCellText(int column, int row) const
{
    const int kind = KindOfColumn(column);
    if (row == 0) {
        if (kind < 0)
            return QString();
        if (kind == slcConditions)
            return column == m_columnIndex[slcConditions]
                       ? QBText(QStringLiteral("ztQBGCCriteria"), QStringLiteral("Criteria"))
                       : QBText(QStringLiteral("ztQBGCOr"), QStringLiteral("Or..."));
        return QBText(kCaptionKeys[kind], kCaptionDefaults[kind]);
    }
    TztSelectItem *item = ItemAtRow(row);
    if (!item)
        return QString();
    switch (kind) {
    case slcExpression: return item->GetExpressionText();
    case slcAggregate: return item->GetAggregateText();
    case slcAlias: return item->GetAliasText();
    case slcSortType: return item->GetSortTypeText();
    case slcSortOrder: return item->GetSortOrderText();
    case slcGroupingType: return item->GetGroupingTypeText();
    case slcConditionsType:
        // Items that cannot have criteria show nothing here, and so do condition types other than
        // the two named below.
        if (!item->CanHaveCriteria())
            return QString();
        return item->ConditionType() == ctWhere    ? ForValues()
               : item->ConditionType() == ctHaving ? ForGroups()
                                                   : QString();
    case slcConditions: return item->GetCriteriaText(column - m_columnIndex[slcConditions]);
    default: return QString();
    }
}

// Asks the handler before a change. It can refuse through allow or replace newText, so callers
// must go on with newText and not with the text they passed in. Without a handler the change is
// allowed.
bool TztQueryBuilderSelectListControl::RaiseChanging(TztSelectItem *item, int column, int row,
                                                     const QString &oldText, QString &newText)
{
    bool allow = true;
    if (m_queryBuilder && m_queryBuilder->OnGridCellChanging)
        m_queryBuilder->OnGridCellChanging(m_queryBuilder, m_selectList->UnionSubQuery(),
                                           m_selectList, item, this, column, row, oldText,
                                           newText, allow);
    return allow;
}

void TztQueryBuilderSelectListControl::RaiseChanged(TztSelectItem *item, int column, int row,
                                                    const QString &oldText,
                                                    const QString &newText)
{
    if (m_queryBuilder && m_queryBuilder->OnGridCellChanged)
        m_queryBuilder->OnGridCellChanged(m_queryBuilder, m_selectList->UnionSubQuery(),
                                          m_selectList, item, this, column, row, oldText,
                                          newText);
}

// The one way for text to get into an item. Errors from handlers and setters are reported here and
// the cells are redrawn, so that the grid shows the item's state again after a failed change too.
void TztQueryBuilderSelectListControl::SetCellText(int column, int row, const QString &text)
{
    TztSelectItem *item = ItemAtRow(row);
    if (!item)
        return;
    const QString oldText = GetCellText(column, row);
    QString newText = text;
    // The handlers and setters run code that may delete this control. The members are touched
    // afterwards just when the guarded pointer is still set.
    QPointer<TztQueryBuilderSelectListControl> self(this);
    try {
        // A handler that restores the old text has the same effect as a refusal: nothing is set
        // and no changed handler runs.
        if (!RaiseChanging(item, column, row, oldText, newText) || newText == oldText)
            return;
        switch (KindOfColumn(column)) {
        case slcExpression: item->SetExpressionText(newText); break;
        case slcAggregate: item->SetAggregateText(newText); break;
        case slcAlias: item->SetAlias(newText); break;
        case slcSortType: item->SetSortTypeText(newText); break;
        case slcSortOrder: item->SetSortOrderText(newText); break;
        case slcGroupingType: item->SetGroupingTypeText(newText); break;
        case slcConditions:
            item->SetCriteriaText(column - m_columnIndex[slcConditions], newText);
            break;
        case slcConditionsType: {
            // Blank input leaves the condition type alone. HAVING or the localized text for groups
            // selects ctHaving, and other input selects ctWhere.
            const QString s = newText.trimmed().toUpper();
            if (s.isEmpty())
                break;
            if (s == QLatin1String("HAVING") || s == ForGroups().toUpper())
                item->SetConditionType(ctHaving);
            else
                item->SetConditionType(ctWhere);
            break;
        }
        // Check box columns and fixed columns have no text to set; ToggleCheck serves the former.
        default: return;
        }
        // A setter may have removed the item from the list, so it is looked up before the changed
        // handler receives it.
        if (self && m_selectList && m_selectList->IndexOfItem(item) >= 0)
            RaiseChanged(item, column, row, oldText, newText);
    } catch (const std::exception &e) {
        if (self)
            Report(e);
    }
    if (self)
        RefreshCells();
}

// Flips the output or grouping flag of an item. Other columns, items that cannot be output and
// grouping on something other than an expression are ignored, so callers may pass a cell without
// testing it.
void TztQueryBuilderSelectListControl::ToggleCheck(int column, int row)
{
    TztSelectItem *item = ItemAtRow(row);
    const int kind = KindOfColumn(column);
    if (!item || (kind == slcSelect && !item->CanBeOutput())
        || (kind == slcGrouping && !item->IsExpressionItem())
        || (kind != slcSelect && kind != slcGrouping))
        return;
    const bool flag = kind == slcSelect ? item->Output() : item->Grouping();
    // The flag is passed to the handlers as the text "0" or "1", which lets the same pair of
    // handlers serve text and check box cells.
    const QString oldText = flag ? QStringLiteral("1") : QStringLiteral("0");
    QString newText = flag ? QStringLiteral("0") : QStringLiteral("1");
    try {
        if (!RaiseChanging(item, column, row, oldText, newText))
            return;
        // The text is compared again because the handler may have changed it: just "1" sets the
        // flag, and anything else clears it.
        if (kind == slcSelect)
            item->SetOutputByUser(newText == QLatin1String("1"));
        else
            item->SetGrouping(newText == QLatin1String("1"));
        RaiseChanged(item, column, row, oldText, newText);
    } catch (const std::exception &e) {
        Report(e);
    }
    RefreshCells();
}

// Builds the choices for one cell. The list is emptied first, so a missing item, a missing query
// builder or a column without choices gives an empty list.
void TztQueryBuilderSelectListControl::GetPickListItems(int column, int row,
                                                        QStringList &list) const
{
    list.clear();
    TztSelectItem *item = ItemAtRow(row);
    if (!item || !m_queryBuilder)
        return;
    TztBaseSQLContext *c = m_queryBuilder->SQLContext();
    TztBaseSyntaxProvider *p = c->SyntaxProvider();
    TSQLBuilder *builder = c->SQLBuilderDefault();
    switch (KindOfColumn(column)) {
    case slcExpression: {
        std::vector<TztDatasource *> sources;
        m_selectList->UnionSubQuery()->RootGroup()->CollectDatasources(sources);
        for (TztDatasource *ds : sources) {
            // The alias takes precedence. A datasource object without one is named by its SQL
            // source text, and a datasource that yields no name at all is left out, as its fields
            // could not be qualified.
            QString name = ds->GetAlias();
            if (name.isEmpty() && dynamic_cast<TztDataSourceObject *>(ds) && ds->FromSource())
                name = ds->FromSource()->GetSourceSQL(builder);
            if (name.isEmpty())
                continue;
            // Without a syntax provider the star form is offered as well.
            if (!p || p->SupportsAliasStar())
                list << name + QStringLiteral(".*");
            TztMetadataFieldsList *fields = ds->GetFields();
            for (int f = 0; fields && f < fields->GetCount(); ++f) {
                TztMetadataField *field = fields->GetField(f);
                QString text;
                if (builder->UseAltNames() && !field->AltName.isEmpty()) {
                    const TztIdentQuotation q = builder->QuoteIdentifiers();
                    // The alternative name stays bare when quoting is off, or when it is a plain
                    // identifier and quoting is not forced for all. Otherwise it gets the
                    // provider's quotes, or double quotes without a provider.
                    if (q == icNone || (c->IsPlainIdentifier(field->AltName) && q != icAll))
                        text = field->AltName;
                    else
                        text = (p ? p->GetOpeningQuote() : QStringLiteral("\"")) + field->AltName
                               + (p ? p->GetClosingQuote() : QStringLiteral("\""));
                } else {
                    text = field->Name()->GetSQL();
                }
                list << name + QLatin1Char('.') + text;
            }
        }
        break;
    }
    case slcAggregate: list = item->FillAggregateNames(); break;
    case slcSortType: {
        const QStringList words = SortTypeWords();
        const QString &asc = words[0];
        const QString &desc = words[1];
        // The empty entry at the top lets the user pick a blank sort type.
        list << QString() << asc << desc;
        if (p && p->SupportsNullsOrdering()
            && m_queryBuilder->SelectListOptions()->ShowNullOrderingInSortTypeColumn())
            list << asc + QStringLiteral(" Nulls First") << asc + QStringLiteral(" Nulls Last")
                 << desc + QStringLiteral(" Nulls First") << desc + QStringLiteral(" Nulls Last");
        break;
    }
    case slcSortOrder: {
        const int n = int(m_selectList->SortOrder().size());
        for (int i = 1; i <= n; ++i)
            list << QString::number(i);
        // An item that is not sorted yet may also go to the end. With two sorted items it is
        // offered 1, 2 and 3, while an item already among them is offered 1 and 2.
        if (item->GetSortIndex() < 0)
            list << QString::number(n + 1);
        break;
    }
    case slcGroupingType: list = item->FillGroupingTypes(); break;
    case slcConditionsType: list << ForValues() << ForGroups(); break;
    case slcConditions:
        // The style is a pick list here just for a logical expression, which can be compared with
        // the two truth values directly.
        if (CellEditStyle(column, row) == esPickList)
            list << QStringLiteral("= True") << QStringLiteral("= False");
        break;
    default: break;
    }
}

// An item without an expression lets just its expression be edited and, where the item allows it,
// alias and sorting; the other columns need an expression to refer to. Check box columns answer
// false, as they are toggled and not edited.
bool TztQueryBuilderSelectListControl::CanEditCell(int column, int row) const
{
    TztSelectItem *item = ItemAtRow(row);
    if (!item)
        return false;
    switch (KindOfColumn(column)) {
    case slcExpression: return true;
    case slcAlias: return item->CanHaveAlias();
    case slcSortType:
    case slcSortOrder: return item->CanSort();
    case slcAggregate:
    case slcGroupingType: return item->Expression() != nullptr;
    case slcConditionsType:
    case slcConditions: return item->Expression() != nullptr && item->CanHaveCriteria();
    default: return false;
    }
}

TztQueryBuilderSelectListControl::TEditStyle
TztQueryBuilderSelectListControl::CellEditStyle(int column, int row) const
{
    TztSelectItem *item = ItemAtRow(row);
    const bool custom = m_queryBuilder && m_queryBuilder->UseCustomExpressionBuilder;
    switch (KindOfColumn(column)) {
    case slcExpression:
        // The button replaces the list when there is something to open: the custom builder or a
        // sub-query inside the expression.
        return custom || (item && item->CountSubQueryProxies(item->Expression()) > 0)
                   ? esEllipsis
                   : esPickList;
    case slcAggregate:
    case slcSortType:
    case slcSortOrder:
    case slcGroupingType:
    case slcConditionsType: return esPickList;
    case slcConditions: {
        if (!item)
            return esSimple;
        TSQLExpressionItem *expression = AsExpression(item->Expression());
        // Tested before the custom builder, so a logical expression keeps its list of truth values
        // even when a builder is in use.
        if (expression && expression->IsLogical())
            return esPickList;
        const int i = column - m_columnIndex[slcConditions];
        if (custom
            || (i < item->CriteriaCount()
                && item->CountSubQueryProxies(item->GetCriterion(i)) > 0))
            return esEllipsis;
        return esSimple;
    }
    default: return esSimple;
    }
}

QRect TztQueryBuilderSelectListControl::CellRect(int column, int row) const
{
    // The header is a widget of its own and has no model index, so its rectangle is computed from
    // the sections and is in the header's coordinates.
    if (row == 0)
        return QRect(horizontalHeader()->sectionViewportPosition(column), 0,
                     columnWidth(column), horizontalHeader()->height());
    return visualRect(CellIndex(column, row));
}

// Paints one cell from the item's present state. The painter is shared with the view, so each way
// out has to restore it.
void TztQueryBuilderSelectListControl::PaintCell(QPainter *painter, int column, int row,
                                                 const QRect &rect, bool selected)
{
    painter->save();
    const int kind = KindOfColumn(column);
    if (column < m_fixedCols) {
        painter->fillRect(rect, palette().button());
        if (column == 0) {
            // The row grip: three dots with a highlight below right.
            for (int y : {3, 7, 11}) {
                painter->fillRect(QRect(rect.left() + 3, rect.top() + y, 2, 2),
                                  palette().color(QPalette::Dark));
                painter->fillRect(QRect(rect.left() + 4, rect.top() + y + 1, 2, 2),
                                  palette().color(QPalette::Base));
            }
        }
        painter->restore();
        return;
    }
    painter->fillRect(rect, selected ? palette().color(QPalette::Highlight).lighter(170)
                                     : palette().color(QPalette::Base));
    TztSelectItem *item = ItemAtRow(row);
    if (kind == slcSelect && item) {
        // An item that cannot be output shows an empty, disabled box, whatever its output flag
        // says.
        DrawCheckBox(painter, rect, item->CanBeOutput() && item->Output() ? 1 : 0,
                     item->CanBeOutput());
    } else if (kind == slcGrouping && item) {
        // Items that are not expressions get no grouping box at all, matching ToggleCheck, which
        // ignores clicks on them.
        if (item->IsExpressionItem())
            DrawCheckBox(painter, rect, item->Grouping() ? 1 : 0, true);
    } else {
        painter->setPen(palette().color(QPalette::Text));
        painter->setBrush(Qt::NoBrush);
        painter->setFont(font());
        // The text is centred vertically: a cell 20 pixels high and a font 14 pixels high leave 3
        // pixels above it.
        DrawWideText(painter, rect, rect.left() + 2,
                     rect.top() + (rect.height() - painter->fontMetrics().height()) / 2,
                     GetCellText(column, row));
    }
    painter->restore();
}

void TztQueryBuilderSelectListControl::SelectCell(int column, int row)
{
    setCurrentIndex(CellIndex(column, row));
}

void TztQueryBuilderSelectListControl::currentChanged(const QModelIndex &current,
                                                      const QModelIndex &previous)
{
    TztDrawGridBase::currentChanged(current, previous);
    // Keeps the structure tree on the item of the current cell. The header and an empty list have
    // no item to select.
    if (current.isValid() && GridRow(current) > 0 && m_queryBuilder && m_selectList
        && m_selectList->ItemCount() > 0)
        if (TztSelectItem *item = ItemAtRow(GridRow(current)))
            m_queryBuilder->SelectInStructureTree(item);
}

int TztQueryBuilderSelectListControl::DataRowAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? GridRow(index) : -1;
}

void TztQueryBuilderSelectListControl::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? GridRow(current) : -1;
    TztSelectItem *item = ItemAtRow(row);
    // Space is consumed in each column of an item row, but ToggleCheck acts in the check box
    // columns alone.
    if (item && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        ToggleCheck(current.column(), row);
        return;
    }
    // With exactly Ctrl held, the four keys do the same as the row buttons. They are consumed even
    // when the item refuses, so the base class does not move the cell instead.
    if (item && event->modifiers() == Qt::ControlModifier) {
        try {
            switch (event->key()) {
            case Qt::Key_Up:
                if (item->CanMoveUp())
                    item->MoveUp();
                return;
            case Qt::Key_Down:
                if (item->CanMoveDown())
                    item->MoveDown();
                return;
            case Qt::Key_Insert:
                if (item->CanInsertEmpty())
                    item->InsertEmptyItemBefore();
                return;
            case Qt::Key_Delete:
                if (item->CanRemove())
                    item->Free();
                return;
            default: break;
            }
        } catch (const std::exception &e) {
            Report(e);
            return;
        }
    }
    TztDrawGridBase::keyPressEvent(event);
}

void TztQueryBuilderSelectListControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const int row = index.isValid() ? GridRow(index) : -1;
    // Pressing on the grip remembers the row; mouseReleaseEvent completes the move.
    if (index.isValid() && index.column() == 0 && event->button() == Qt::LeftButton)
        m_dragRow = row;
    if (index.isValid() && event->modifiers() == Qt::NoModifier
        && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        int column = index.column();
        // A fixed cell cannot become current. A click on one selects its row in the column that
        // was current before, or in the expression column when there was none.
        if (column < m_fixedCols)
            column = currentIndex().isValid() && currentIndex().column() >= m_fixedCols
                         ? currentIndex().column()
                         : m_columnIndex[slcExpression];
        setCurrentIndex(CellIndex(column, row));
    }
    TztDrawGridBase::mousePressEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton
        && event->modifiers() == Qt::NoModifier) {
        const int kind = KindOfColumn(index.column());
        if (kind == slcSelect || kind == slcGrouping) {
            const QRect cell = visualRect(index);
            const QSize box = GetCheckBoxSize();
            // QRect::center rounds down for an even size, and the added term makes up for it: in a
            // cell of 20 pixels starting at 0, a box of 13 begins at 9 - 6 + 1 = 4. A click
            // toggles just when it hits the box, with one pixel more at the right and below.
            const QRect boxRect(cell.center().x() - box.width() / 2 + (cell.width() + 1) % 2,
                                cell.center().y() - box.height() / 2 + (cell.height() + 1) % 2,
                                box.width(), box.height());
            if (boxRect.adjusted(0, 0, 1, 1).contains(pos))
                ToggleCheck(index.column(), row);
        }
    }
}

void TztQueryBuilderSelectListControl::mouseReleaseEvent(QMouseEvent *event)
{
    const int from = m_dragRow;
    // Cleared before anything else happens, so a release that ends nowhere does not leave a row
    // behind for the next one.
    m_dragRow = -1;
    const int to = DataRowAt(event->position().toPoint());
    TztDrawGridBase::mouseReleaseEvent(event);
    if (from > 0 && to > 0 && from != to && m_selectList && from - 1 < m_selectList->ItemCount()
        && to - 1 < m_selectList->ItemCount()) {
        try {
            // Grid rows become item indexes by taking off the header: dragging row 3 onto row 1
            // calls MoveItem(2, 0).
            m_selectList->MoveItem(from - 1, to - 1);
        } catch (const std::exception &e) {
            Report(e);
        }
        UpdateToolbar();
    }
}

void TztQueryBuilderSelectListControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    TztDrawGridBase::mouseDoubleClickEvent(event);
}

void TztQueryBuilderSelectListControl::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // The item's menu belongs to the fixed columns; over other cells the request is not handled
    // here.
    if (!index.isValid() || index.column() >= m_fixedCols)
        return;
    if (TztSelectItem *item = ItemAtRow(GridRow(index)))
        ShowQBPopupMenu(item->GetPopupMenu(this), event->globalPos(), this);
}

// Turns a dragged field into a new output item. It accepts just a field from a datasource list of
// the same union sub-query, and returns false when nothing was added, be it for a foreign source,
// a refusal by the handler or an error.
bool TztQueryBuilderSelectListControl::DropField(const QMimeData *data, int row)
{
    auto *drag = TztQBDragData::Of(data, TztQBDragData::dkField);
    auto *list = drag ? dynamic_cast<TztQueryBuilderDatasourceFieldsList *>(drag->Source())
                      : nullptr;
    TztDatasource *ds = list ? list->Window()->Datasource() : nullptr;
    if (!ds || !m_selectList || ds->UnionSubQuery() != m_selectList->UnionSubQuery())
        return false;
    int target;
    // Row 4 of a longer list gives index 3. A drop outside the rows takes the index of the last
    // item, so with three items it is 2; an empty list gives 0.
    if (row == 1 || m_selectList->ItemCount() == 0)
        target = 0;
    else if (row <= 0 || row - 1 >= m_selectList->ItemCount())
        target = m_selectList->ItemCount() - 1;
    else
        target = row - 1;
    TztMetadataField *field = TztCheckListBox::FieldOf(list->item(drag->Row));
    try {
        if (!m_queryBuilder->DoDatasourceFieldAdding(ds, field))
            return false;
        // A row without a field passes a null name. The adding handler has been asked by now, so a
        // refusal leaves the list untouched.
        TztSelectItem *item =
            m_selectList->InsertFieldItem(target, ds, field ? field->Name() : nullptr);
        item->SetOutput(true);
        m_queryBuilder->DoDatasourceFieldAdded(ds, field, item);
    } catch (const std::exception &e) {
        Report(e);
        return false;
    }
    return true;
}

void TztQueryBuilderSelectListControl::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering checks just the kind of the data. Whether the field fits this list is decided in
    // dragMoveEvent.
    if (TztQBDragData::Of(event->mimeData(), TztQBDragData::dkField))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TztQueryBuilderSelectListControl::dragMoveEvent(QDragMoveEvent *event)
{
    // Applies the same source test as DropField, so the cursor already shows whether a drop here
    // can be taken.
    auto *drag = TztQBDragData::Of(event->mimeData(), TztQBDragData::dkField);
    auto *list = drag ? dynamic_cast<TztQueryBuilderDatasourceFieldsList *>(drag->Source())
                      : nullptr;
    TztDatasource *ds = list ? list->Window()->Datasource() : nullptr;
    if (ds && m_selectList && ds->UnionSubQuery() == m_selectList->UnionSubQuery())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TztQueryBuilderSelectListControl::dropEvent(QDropEvent *event)
{
    // The action is accepted just when an item was added, so the drag source is not told of a
    // success that did not happen.
    if (DropField(event->mimeData(), DataRowAt(event->position().toPoint())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TztQueryBuilderSelectListControl::scrollContentsBy(int dx, int dy)
{
    TztDrawGridBase::scrollContentsBy(dx, dy);
    // The row buttons are placed at viewport positions for the rows in view, so they are built
    // anew after each scroll.
    UpdateToolbar();
}

void TztQueryBuilderSelectListControl::resizeEvent(QResizeEvent *event)
{
    TztDrawGridBase::resizeEvent(event);
    UpdateToolbar();
}

std::vector<QToolButton *> TztQueryBuilderSelectListControl::ToolbarButtonsOf(int row) const
{
    // m_rowButtons starts at the first visible row and not at the first item. With model row 5 at
    // the top, grid row 6 has entry 0 and grid row 8 has entry 2; rows out of view give an empty
    // list.
    const int first = rowAt(0) + FixedRows();
    const int k = row - first;
    if (k < 0 || k >= int(m_rowButtons.size()))
        return {};
    return m_rowButtons[size_t(k)];
}

// Rebuilds the row buttons for the visible rows from the items' present abilities. It does nothing
// during RebuildColumns, which calls it at the end when the geometry is final.
void TztQueryBuilderSelectListControl::UpdateToolbar()
{
    if (m_rebuilding || !m_queryBuilder)
        return;
    // The old buttons go after the current event: one of them may be running its click.
    for (auto &rowButtons : m_rowButtons)
        for (QToolButton *button : rowButtons) {
            button->hide();
            button->deleteLater();
        }
    m_rowButtons.clear();
    const bool show = m_queryBuilder->SelectListOptions()->ShowToolbarColumn();
    // The button covers the header of the grip column and is placed even when the row buttons are
    // hidden, since it is what brings them back.
    m_expandButton->setGeometry(horizontalHeader()->sectionViewportPosition(0), 0,
                                qMax(8, columnWidth(0)), horizontalHeader()->height());
    m_expandButton->setText(show ? QStringLiteral("\u2039") : QStringLiteral("\u203A"));
    m_expandButton->setToolTip(
        show ? QBText(QStringLiteral("ztQBGridToolbarCollapse"),
                      QStringLiteral("Hide the row buttons"))
             : QBText(QStringLiteral("ztQBGridToolbarExpand"),
                      QStringLiteral("Show the row buttons (move up, move down, insert, "
                                     "delete)")));
    // The option may already be on while the columns still have the old layout; without a second
    // fixed column there is no place for the buttons.
    if (!show || !m_selectList || m_fixedCols < 2)
        return;
    const int size = m_toolbarButtonSize;
    const int firstRow = rowAt(0);
    for (int r = firstRow < 0 ? 0 : firstRow; r < model()->rowCount(); ++r) {
        const int row = r + FixedRows();
        const QRect cell = CellRect(1, row);
        // Rows below the visible area get no buttons, which keeps their number tied to the height
        // of the grid and not to the length of the list.
        if (cell.top() > viewport()->height())
            break;
        TztSelectItem *item = ItemAtRow(row);
        std::vector<QToolButton *> buttons;
        for (int k = 0; k < 4; ++k) {
            auto *button = new QToolButton(viewport());
            button->setAutoRaise(true);
            button->setIcon(ToolbarGlyph(k));
            button->setIconSize(QSize(size - 2, size - 2));
            // Four buttons side by side with one pixel before the first fit the column width that
            // RebuildColumns sets, four times the size plus 2.
            button->setGeometry(cell.left() + k * size + 1, cell.top() + 2, size, size);
            bool enabled = false;
            if (item) {
                switch (k) {
                case 0: enabled = item->CanMoveUp(); break;
                case 1: enabled = item->CanMoveDown(); break;
                case 2: enabled = item->CanInsertEmpty(); break;
                default: enabled = item->CanRemove(); break;
                }
            }
            button->setEnabled(enabled);
            QPointer<TztQueryBuilderSelectListControl> self(this);
            connect(button, &QToolButton::clicked, this, [self, item, k] {
                if (!self || !item)
                    return;
                try {
                    switch (k) {
                    case 0: item->MoveUp(); break;
                    case 1: item->MoveDown(); break;
                    case 2: item->InsertEmptyItemBefore(); break;
                    default: item->Free(); break;
                    }
                } catch (const std::exception &e) {
                    self->Report(e);
                }
            });
            button->show();
            buttons.push_back(button);
        }
        // One entry per row, in visible order and without gaps, as ToolbarButtonsOf finds a row by
        // its distance from the first visible one.
        m_rowButtons.push_back(std::move(buttons));
    }
}

} // namespace Qb
