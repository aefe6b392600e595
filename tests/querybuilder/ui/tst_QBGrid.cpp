// The select-list grid, offscreen: its column sets, the in-place editor's type-ahead, Enter
// and Escape, check boxes, the cell-change events, field drops and the row toolbar.

#include "QbWidgetFixture.h"
#include "querybuilder/core/ztQBLanguageSource.h"
#include "querybuilder/core/ztQBLocalizer.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBSelectListControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace Qb;

namespace {

// Exercises the select-list grid through the same calls and key presses a user's actions lead to,
// and checks the outcome mostly in the SQL regenerated from the model. A test loads a statement
// with Show, picks a cell with SelectCell, which brings up the in-place editor, types into that
// editor's line edit, and commits with Enter or by selecting another cell. Row 0 holds the
// captions, items start at row 1, and an empty entry row follows the last item. Captions and
// Editor read the grid's current state afresh, since commits and option changes can alter its
// columns, rows and editor.
QStringList Captions(TztQueryBuilderSelectListControl *grid)
{
    QStringList list;
    for (int c = grid->FixedCols(); c < grid->ColCount(); ++c)
        list << grid->GetCellText(c, 0);
    return list;
}

// Looks among the grid's descendants for an editor that is visible and gives null when there is
// none, so callers assert the result before using it. Hidden editors are skipped because they do
// not belong to the cell being edited.
TztQueryBuilderSelectListInplaceEdit *Editor(TztQueryBuilderSelectListControl *grid)
{
    for (auto *editor : grid->findChildren<TztQueryBuilderSelectListInplaceEdit *>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

} // namespace

// The column set depends on the grouping option and on the statement: "Criteria for" comes with a
// GROUP BY in the plain style, while the MS style swaps Aggregate and Grouping for a single Group
// By column.
TEST_F(QbWidgetTest, GridColumnsFollowTheGroupingStyle)
{
    // Four criteria columns are present even when the statement has no WHERE clause.
    const QStringList criteria = {"Criteria", "Or...", "Or...", "Or..."};
    const struct
    {
        const char *Name;
        bool MSStyle;
        const char *Sql;
        QStringList Columns;
    } cases[] = {
        {"plain", false, "select parent.a from parent",
         QStringList{"Output", "Expression", "Aggregate", "Alias", "Sort Type", "Sort Order",
                     "Grouping"} + criteria},
        {"grouped", false, "select parent.a, Count(parent.b) from parent group by parent.a",
         QStringList{"Output", "Expression", "Aggregate", "Alias", "Sort Type", "Sort Order",
                     "Grouping", "Criteria for"} + criteria},
        {"ms style", true, "select parent.a from parent",
         QStringList{"Output", "Expression", "Alias", "Sort Type", "Sort Order", "Group By"}
             + criteria},
    };
    for (const auto &c : cases) {
        // Set before the statement is loaded, so the captions read afterwards belong to the style
        // under test.
        qb->SelectListOptions()->SetUseMSStyleGrouping(c.MSStyle);
        Show(QString::fromUtf8(c.Sql));
        EXPECT_EQ(Captions(Grid()), c.Columns) << c.Name;
    }
    // Four OR branches on one item: a fifth criteria column.
    Show("select parent.a from parent where parent.a = 1 or parent.a = 2 or parent.a = 3 or "
         "parent.a = 4");
    // The branches = 1 to = 4 fill four columns, and one empty "Or..." column stays free for the
    // next condition.
    EXPECT_EQ(Grid()->ConditionColumnCount(), 5);
    EXPECT_EQ(Grid()->GetCellText(Grid()->LastConditionColumn(), 0), "Or...");
}

// Typing completes from the pick list and leaves the added part selected, so the next key replaces
// it. The steps share one editor, and each starts from the text the previous one left.
TEST_F(QbWidgetTest, GridEditorCompletesFromItsPickList)
{
    Show("select parent.a, parent.b from parent");
    TztQueryBuilderSelectListControl *grid = Grid();
    const int aggregate = grid->ColumnIndex(slcAggregate);
    // Row 2 is parent.b, which has no aggregate yet; that is why Escape later brings back an empty
    // text.
    grid->SelectCell(aggregate, 2);
    TztQueryBuilderSelectListInplaceEdit *editor = Editor(grid);
    ASSERT_NE(editor, nullptr);
    ASSERT_GT(editor->count(), 2);
    EXPECT_EQ(editor->itemText(0), "");   // the list starts with an empty entry
    QLineEdit *edit = editor->lineEdit();
    QTest::keyClick(edit, Qt::Key_C);
    EXPECT_EQ(edit->text(), "Count");
    EXPECT_EQ(edit->selectedText(), "ount");
    // Removes the selected "ount" and must not complete again, or the user could never shorten a
    // completed word.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "C");

    // Escape puts the cell's text back; Enter commits and selects the whole text.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), "");
    QTest::keyClick(edit, Qt::Key_M);
    // The second letter replaces the selected completion of the first, so the typed text becomes
    // "Ma" and matches Max.
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(edit->text(), "Max");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(qb.Sql(), "Select parent.a, Max(parent.b) From parent");
    // The editor stays on the cell with the committed text selected.
    ASSERT_NE(Editor(grid), nullptr);
    EXPECT_EQ(Editor(grid)->lineEdit()->text(), "Max");
    EXPECT_EQ(Editor(grid)->lineEdit()->selectedText(), "Max");

    // Sort order lists one more than the sorted rows for an unsorted row.
    QStringList list;
    // No row is sorted here, so the list for row 1 holds 0 + 1 entries, just "1".
    grid->GetPickListItems(grid->ColumnIndex(slcSortOrder), 1, list);
    EXPECT_EQ(list, QStringList{"1"});
}

namespace {

/// Collects the warnings Qt prints while it lives.
class TWarnings
{
public:
    // The list pointer is set before the handler is installed, so a message arriving at once
    // already has a place to go. One instance at a time: a second would take over the shared
    // pointer, and its destructor would clear it for both.
    TWarnings() { s_list = &m_list; m_previous = qInstallMessageHandler(&Handler); }
    ~TWarnings()
    {
        // The previous handler goes back first, so no message reaches Handler on behalf of a list
        // about to be destroyed.
        qInstallMessageHandler(m_previous);
        s_list = nullptr;
    }
    // A copy would restore the message handler a second time and clear the shared pointer while
    // the first object still needs it.
    TWarnings(const TWarnings &) = delete;
    TWarnings &operator=(const TWarnings &) = delete;
    const QStringList &List() const { return m_list; }

private:
    // Static because Qt takes a plain function pointer, which leaves s_list as the way to the
    // living object. Messages of other types are dropped and not passed on to the previous
    // handler.
    static void Handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (s_list && type == QtWarningMsg)
            *s_list << text;
    }
    static inline QStringList *s_list = nullptr;
    QStringList m_list;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// A text committed from the editor that adds a row (the empty last row's expression) or a
// column (the last "Or..." criteria) grows the grid under the editor: the view keeps knowing
// its editor, so nothing is lost and Qt warns of nothing.
TEST_F(QbWidgetTest, CommitsThatGrowTheGridKeepTheEditorKnown)
{
    Show("select parent.a from parent");
    TztQueryBuilderSelectListControl *grid = Grid();
    // Created after the statement is loaded, so the list covers just the edits below and not the
    // set-up.
    TWarnings warnings;
    const int rows = grid->RowCount();
    const int columns = grid->ColCount();
    // The last row is the empty entry row; text committed there creates a new select item.
    grid->SelectCell(grid->ColumnIndex(slcExpression), rows - 1);
    ASSERT_NE(Editor(grid), nullptr);
    QTest::keyClicks(Editor(grid)->lineEdit(), QStringLiteral("parent.b"));
    // Leaving the cell commits the text, as a click elsewhere does.
    grid->SelectCell(grid->ColumnIndex(slcAlias), 1);
    // The entry row at rows - 1 has become the item parent.b, and a new empty row has been added
    // below it.
    EXPECT_EQ(grid->RowCount(), rows + 1);
    EXPECT_EQ(grid->GetCellText(grid->ColumnIndex(slcExpression), rows - 1), "parent.b");

    // Filling the last "Or..." column uses up the spare one, which makes the grid append another.
    grid->SelectCell(grid->LastConditionColumn(), 1);
    ASSERT_NE(Editor(grid), nullptr);
    QTest::keyClicks(Editor(grid)->lineEdit(), QStringLiteral("= 3"));
    // Selecting a cell in another row commits the criterion, just as moving along the same row did
    // above.
    grid->SelectCell(grid->ColumnIndex(slcAlias), 2);
    EXPECT_EQ(grid->ColCount(), columns + 1);
    // Row 1 supplies the left operand: "= 3" beside parent.a becomes parent.a = 3. As the only
    // condition it stands alone in WHERE, although it was typed in the last criteria column.
    EXPECT_TRUE(qb.Sql().endsWith(" From parent Where parent.a = 3")) << qb.Sql().toStdString();
    // Lets queued events run before the warnings are read, so one raised by deferred work is
    // caught too.
    QApplication::processEvents();
    EXPECT_EQ(warnings.List(), QStringList());
}

// The changing handler runs before a value is stored and may rewrite or refuse it; the changed
// handler reports the old and new text afterwards. Both handlers stay set from one step to the
// next until they are replaced.
TEST_F(QbWidgetTest, GridOutputCheckBoxAndCellChangeEvents)
{
    Show("select parent.a, parent.b as bb from parent");
    TztQueryBuilderSelectListControl *grid = Grid();
    const int output = grid->ColumnIndex(slcSelect);
    QStringList changed;
    qb->OnGridCellChanged = [&](TztQueryBuilder *, TztUnionSubQuery *, TztSelectList *,
                                TztSelectItem *, QObject *, int column, int row,
                                const QString &oldText, const QString &newText) {
        // One entry per change in the form column,row:old>new, for example "1,0>1" after the
        // column number when a box in row 1 is ticked.
        changed << QStringLiteral("%1,%2:%3>%4").arg(column).arg(row).arg(oldText, newText);
    };
    // Space on the Output cell toggles it.
    grid->SelectCell(output, 1);
    // Space has to reach the grid itself; with the focus in an in-place editor it would be typed
    // as text.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(qb.Sql(), "Select parent.b As bb From parent");
    // A handler may turn the new value round: the item stays unchecked.
    qb->OnGridCellChanging = [](TztQueryBuilder *, TztUnionSubQuery *, TztSelectList *,
                                TztSelectItem *, QObject *, int, int, const QString &,
                                QString &newText, bool &) { newText = "0"; };
    // The box is off, so Space proposes 1, the handler turns it into 0, and the item stays out of
    // the output. The change is still reported, as 0>0.
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(qb.Member()->SelectList()->GetItem(0)->Output());
    EXPECT_EQ(changed, QStringList({QStringLiteral("%1,1:1>0").arg(output),
                                    QStringLiteral("%1,1:0>0").arg(output)}));
    // A veto leaves the alias as it was; a setter's refusal is shown, not raised.
    qb->OnGridCellChanging = [](TztQueryBuilder *, TztUnionSubQuery *, TztSelectList *,
                                TztSelectItem *, QObject *, int, int, const QString &,
                                QString &, bool &allow) { allow = false; };
    // With the change vetoed, parent.b keeps the alias bb and "cc" never reaches the model.
    grid->SetCellText(grid->ColumnIndex(slcAlias), 2, "cc");
    EXPECT_EQ(qb.Sql(), "Select parent.b As bb From parent");
    // The entry row cannot be output: Space does nothing there.
    qb->OnGridCellChanging = nullptr;
    // Two items fill rows 1 and 2, so row 3 is the entry row.
    grid->SelectCell(output, 3);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    // The count of 3 takes in the entry row's item beside the two real ones; Space must neither
    // add an item nor change the SQL.
    EXPECT_EQ(qb.Member()->SelectList()->ItemCount(), 3);
    EXPECT_EQ(qb.Sql(), "Select parent.b As bb From parent");
}

// A dropped field is inserted before the row it lands on, while a drop on the header appends it
// after the last item.
TEST_F(QbWidgetTest, GridTakesFieldsDroppedOnItsRows)
{
    Show("select parent.a, parent.b from parent");
    TztQueryBuilderSelectListControl *grid = Grid();
    TztQueryBuilderDatasourceFieldsList *list = Window("parent")->FieldsList();
    // Builds the drag data a field list would supply and hands it to the grid directly, so no real
    // mouse drag is needed. fieldRow counts in the table window's list, where 2 is b and 3 is
    // title.
    auto drop = [&](int fieldRow, int gridRow) {
        TztQBDragData data(TztQBDragData::dkField, list);
        data.Row = fieldRow;
        return grid->DropField(&data, gridRow);
    };
    EXPECT_TRUE(drop(3, 0));   // title on the header: before the entry row
    EXPECT_EQ(qb.Sql(), "Select parent.a, parent.b, parent.title From parent");
    // b is already selected, and dropping it again gives a second item: a duplicate field is
    // allowed.
    EXPECT_TRUE(drop(2, 1));   // b on row 1: first
    EXPECT_EQ(qb.Sql(), "Select parent.b, parent.a, parent.b, parent.title From parent");
    // Something else is refused.
    QMimeData foreign;
    foreign.setText("parent.a");
    // Plain text is turned down even though it spells a valid field name; the grid wants its own
    // drag data.
    EXPECT_FALSE(grid->DropField(&foreign, 1));
}

// The inserted text adapts to its surroundings: inside existing parentheses it is bare, in an
// empty expression it brings its own, and in an empty criterion it also brings the In operator.
// The new part ends up selected.
TEST_F(QbWidgetTest, GridInsertsSubQueryTexts)
{
    Show("select parent.a from parent");
    TztQueryBuilderSelectListControl *grid = Grid();
    const struct
    {
        int Column;
        const char *Text;
        // Caret position before the insertion. In "x in ()" position 6 lies between the two
        // parentheses, so no second pair is added.
        int Caret;
        const char *Result, *Selected;
    } cases[] = {
        {grid->ColumnIndex(slcExpression), "x in ()", 6, "x in (Select From)", "Select From"},
        {grid->ColumnIndex(slcExpression), "", 0, "(Select From)", "(Select From)"},
        {grid->ColumnIndex(slcConditions), "", 0, "In (Select From)", "In (Select From)"}};
    for (const auto &c : cases) {
        grid->SelectCell(c.Column, 1);
        TztQueryBuilderSelectListInplaceEdit *editor = Editor(grid);
        ASSERT_NE(editor, nullptr);
        editor->lineEdit()->setText(QString::fromUtf8(c.Text));
        editor->lineEdit()->setCursorPosition(c.Caret);
        editor->InsertSubQuery();
        EXPECT_EQ(editor->lineEdit()->text(), c.Result);
        EXPECT_EQ(editor->lineEdit()->selectedText(), c.Selected);
        editor->UpdateContents();
    }
}

// The buttons of a row are enabled by what can be done with it, and they are created anew when
// rows change. For that reason the buttons are fetched from the grid on each use and no pointer is
// kept.
TEST_F(QbWidgetTest, GridToolbarButtonsFollowTheRows)
{
    // Set before loading; the toolbar takes a second fixed column, which moves the data columns
    // one to the right.
    qb->SelectListOptions()->SetShowToolbarColumn(true);
    Show("select parent.a, parent.b from parent");
    TztQueryBuilderSelectListControl *grid = Grid();
    EXPECT_EQ(grid->FixedCols(), 2);
    EXPECT_EQ(grid->columnWidth(1), 50);
    // Writes one digit per button from left to right, so "0111" means that just the first button
    // is disabled.
    auto enabled = [&](int row) {
        QString flags;
        for (QToolButton *button : grid->ToolbarButtonsOf(row))
            flags += button->isEnabled() ? '1' : '0';
        return flags;
    };
    EXPECT_EQ(enabled(1), "0111");   // first row: not up
    EXPECT_EQ(enabled(2), "1111");
    EXPECT_EQ(enabled(3), "0000");   // the entry row
    testsupport::SaveScreenshot(widget.get(), "qb_grid_toolbar");
    // The delete button frees its row; the buttons are remade.
    grid->ToolbarButtonsOf(1)[3]->click();
    Settle();
    EXPECT_EQ(qb.Sql(), "Select parent.b From parent");
    // The former row 2 has moved up to row 1 and can no longer go up.
    EXPECT_EQ(enabled(1), "0111");
    // The expand button says in words what it does, shown or not.
    EXPECT_EQ(grid->ExpandButton()->toolTip(), "Hide the row buttons");
    // The same button collapses the toolbar: the fixed columns drop from 2 to 1 and the tooltip
    // switches to the opposite action.
    grid->ExpandButton()->click();
    Settle();
    EXPECT_EQ(grid->FixedCols(), 1);
    EXPECT_TRUE(grid->ExpandButton()->toolTip().startsWith("Show the row buttons"))
        << grid->ExpandButton()->toolTip().toStdString();
}

// What the editor offers depends on the column, on whether the criterion holds a sub-query and on
// whether the host supplies an expression builder. In the statement, row 1 has the sub-query
// criterion and row 2 has the alias and no criterion.
TEST_F(QbWidgetTest, GridEditorShowsArrowButtonOrNeitherByCell)
{
    Show("select parent.a, parent.b as x from parent where parent.a in "
         "(select child.pa from child)");
    TztQueryBuilderSelectListControl *grid = Grid();
    const int criteria = grid->ColumnIndex(slcConditions);
    int expressionBuilderRuns = 0;
    QString builderText;
    // Stands in for the host's builder: it counts its runs and keeps the text it was handed,
    // without changing the expression.
    qb->OnCustomExpressionBuilder = [&](TztQueryBuilder *, IztExpressionBuilderParams *params) {
        ++expressionBuilderRuns;
        builderText = params->GetExpression();
    };
    const struct
    {
        const char *Name;
        bool Custom;
        int Column, Row;
        TztCellEditStyle Style;
    } cases[] = {
        {"expression", false, grid->ColumnIndex(slcExpression), 1, esPickList},
        {"alias", false, grid->ColumnIndex(slcAlias), 2, esSimple},
        {"criterion with sub-query", false, criteria, 1, esEllipsis},
        {"criterion without", false, criteria, 2, esSimple},
        {"expression, host builder", true, grid->ColumnIndex(slcExpression), 1, esEllipsis},
        {"criterion, host builder", true, criteria, 2, esEllipsis},
    };
    for (const auto &c : cases) {
        // Switched before the cell is selected, so the editor takes its style with the right
        // setting.
        qb->UseCustomExpressionBuilder = c.Custom;
        grid->SelectCell(c.Column, c.Row);
        TztQueryBuilderSelectListInplaceEdit *editor = Editor(grid);
        ASSERT_NE(editor, nullptr) << c.Name;
        editor->UpdateContents();
        EXPECT_EQ(editor->EditStyle(), c.Style) << c.Name;
        EXPECT_EQ(editor->EditButton()->isVisible(), c.Style == esEllipsis) << c.Name;
        // Without a pick list the line edit takes the whole cell (no arrow beside it)...
        if (c.Style != esPickList) {
            // The line edit and the ellipsis button together must fill the editor's width; for a
            // plain cell the button counts as 0.
            const int button = c.Style == esEllipsis ? editor->EditButton()->width() : 0;
            EXPECT_EQ(editor->lineEdit()->width() + button, editor->width()) << c.Name;
        }
        // ... and Alt+Down drops nothing down.
        QTest::keyClick(editor->lineEdit(), Qt::Key_Down, Qt::AltModifier);
        EXPECT_EQ(editor->view()->isVisible(), c.Style == esPickList) << c.Name;
        // Closes the drop-down that Alt+Down opened for the pick-list case, so the next case
        // starts with it hidden.
        editor->hidePopup();
    }
    testsupport::SaveScreenshot(widget.get(), "qb_grid_edit_button");

    // Host builder on: the button of a criterion without sub-query runs it with the cell text.
    qb->UseCustomExpressionBuilder = true;
    // The cell text is parent.b without the alias x, which has its own column; that is what the
    // builder must receive.
    grid->SelectCell(grid->ColumnIndex(slcExpression), 2);
    Editor(grid)->EditButton()->click();
    EXPECT_EQ(expressionBuilderRuns, 1);
    EXPECT_EQ(builderText, "parent.b");
    // With a sub-query too it offers a menu: the builder (default), a line, the sub-query.
    grid->SelectCell(criteria, 1);
    // Comes back while the menu is still showing, so its entries can be checked here and the popup
    // closed by hand afterwards.
    Editor(grid)->ShowEditButtonMenu();
    TztPopupMenu *menu = qb->PopupMenu();
    ASSERT_EQ(menu->Items().Count(), 3);
    EXPECT_EQ(menu->Items().Item(0)->Key, "ztQBExpressionBuilder");
    EXPECT_TRUE(menu->Items().Item(0)->Default);
    EXPECT_TRUE(menu->Items().Item(1)->IsSeparator());
    EXPECT_TRUE(menu->Items().Item(2)->Caption.contains("child"));
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // Host builder off: the one sub-query is opened directly.
    qb->UseCustomExpressionBuilder = false;
    grid->SelectCell(criteria, 1);
    // Remembered before the click, because opening the sub-query makes it the active one.
    TztSubQuery *before = qb->ActiveSubQuery();
    Editor(grid)->EditButton()->click();
    Settle();
    EXPECT_NE(qb->ActiveSubQuery(), before);
}

// The menu depends on the column: Expression and Criteria offer the sub-query and editing entries,
// a host builder adds its own entry in front, and Alias has no menu.
TEST_F(QbWidgetTest, GridEditorContextMenuOffersSubQueryAndEditing)
{
    Show("select parent.a, parent.b from parent");
    TztQueryBuilderSelectListControl *grid = Grid();
    const struct
    {
        const char *Name;
        bool Custom;
        int Column;
        QStringList Keys; // empty: no menu of ours
    } cases[] = {
        {"expression", false, grid->ColumnIndex(slcExpression),
         {"ztQBInsertSubQuery", "ztQBEditSubMenu"}},
        {"criteria, host builder", true, grid->ColumnIndex(slcConditions),
         {"ztQBExpressionBuilder", "ztQBInsertSubQuery", "ztQBEditSubMenu"}},
        {"alias", false, grid->ColumnIndex(slcAlias), {}},
    };
    for (const auto &c : cases) {
        qb->UseCustomExpressionBuilder = c.Custom;
        grid->SelectCell(c.Column, 1);
        TztQueryBuilderSelectListInplaceEdit *editor = Editor(grid);
        ASSERT_NE(editor, nullptr) << c.Name;
        TztPopupMenu *menu = editor->GetEditPopupMenu();
        // A null menu counts as an empty key list, which lets the Alias case share this
        // comparison.
        EXPECT_EQ(menu ? menu->Keys() : QStringList(), c.Keys) << c.Name;
    }
    qb->UseCustomExpressionBuilder = false;
    grid->SelectCell(grid->ColumnIndex(slcExpression), 1);
    TztQueryBuilderSelectListInplaceEdit *editor = Editor(grid);
    // Cut and Copy need a selection.
    editor->lineEdit()->setCursorPosition(0);
    TztPopupMenu *menu = editor->GetEditPopupMenu();
    EXPECT_FALSE(menu->Find("ztQBCut")->Enabled);
    EXPECT_FALSE(menu->Find("ztQBCopy")->Enabled);
    EXPECT_TRUE(menu->Find("ztQBSelectAll")->Enabled);
    menu->Find("ztQBSelectAll")->Trigger();
    // Asked for again after Select All, because the enabled state of Cut and Copy is worked out
    // from the selection when the menu is built.
    menu = editor->GetEditPopupMenu();
    EXPECT_TRUE(menu->Find("ztQBCut")->Enabled);
    // The keyboard's menu key opens it below the editor; choosing Insert Sub-Query types.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0),
                          editor->lineEdit()->mapToGlobal(QPoint(0, 0)));
    // Delivered synchronously, yet control returns with the menu still open, so the popup can be
    // inspected on the next line.
    QApplication::sendEvent(editor->lineEdit(), &key);
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->pos().y(), editor->mapToGlobal(QPoint(0, editor->height())).y());
    testsupport::SaveScreenshot(popup, "qb_grid_editor_menu");
    popup->close();
    // The text is emptied first so that the insertion gives the stand-alone form in parentheses
    // and not one fitted into parent.a.
    editor->lineEdit()->setText(QString());
    qb->PopupMenu()->Trigger("ztQBInsertSubQuery");
    EXPECT_EQ(editor->lineEdit()->text(), "(Select From)");
}

// Switching the language must relabel a grid that is already on screen: the statement is loaded
// once, before the loop, and not again after a switch.
TEST_F(QbWidgetTest, GridCaptionsFollowTheActiveLanguage)
{
    // The ORDER BY gives row 2, parent.title, an ascending sort, whose displayed name is checked
    // in each language below.
    Show("select parent.a, parent.title from parent where parent.a > 1 order by parent.title");
    TztQueryBuilderSelectListControl *grid = Grid();
    const std::pair<TztQueryBuilderSelectListControlColumn, const char *> columns[] = {
        {slcExpression, "ztQBGCExpression"}, {slcAggregate, "ztQBGCAggregate"},
        {slcAlias, "ztQBGCAlias"},           {slcSortType, "ztQBGCSortType"},
        {slcSortOrder, "ztQBGCSortOrder"},   {slcConditions, "ztQBGCCriteria"}};
    struct Case
    {
        const char *language;
        // A fixed word beside the lookup through the language source: if a string were absent,
        // grid and source could agree on the same fallback text, and this comparison would still
        // fail.
        const char *expression;   // the Expression column's caption in that language
        const char *shot;
    };
    const Case cases[] = {{"German", "Ausdruck", "qb_language_german"},
                          {"Russian", "Выражение", "qb_language_russian"},
                          {"English", "Expression", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(GetQBLanguageManager()->SetActiveLanguage(QString::fromUtf8(c.language)));
        Settle();
        // Fetched inside the loop, since each switch makes another source the active one.
        TztQBLanguageSourceBase *source = GetQBLanguageManager()->ActiveSource();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(grid->GetCellText(grid->ColumnIndex(slcExpression), 0),
                  QString::fromUtf8(c.expression));
        for (auto [kind, key] : columns)
            EXPECT_EQ(grid->GetCellText(grid->ColumnIndex(kind), 0),
                      source->ReadWideString(QStringLiteral("Zentrova"),
                                             QString::fromLatin1(key), QString()))
                << key;
        // The sort type the model holds is shown in the language too.
        EXPECT_EQ(grid->GetCellText(grid->ColumnIndex(slcSortType), 2),
                  source->ReadWideString(QStringLiteral("Zentrova"),
                                         QStringLiteral("ztQBSortTypeAscending"), QString()));
        if (c.shot) {
            widget->update();
            grid->viewport()->update();
            Settle();
            testsupport::SaveScreenshot(widget.get(), QString::fromLatin1(c.shot));
        }
    }
    // The manager is shared by the whole process, so the setting is put back for later tests that
    // compare captions.
    GetQBLanguageManager()->SetActiveLanguage(QString());
}

TEST_F(QbWidgetTest, GroupByFollowsRowsMovedByKeys)
{
    // A statement's GROUP BY keeps the order read until the user moves a row in the grid
    // (Ctrl+Up, Ctrl+Down); then it is in the grid's order.
    Show("select parent.a, parent.b, count(*) from parent group by parent.b, parent.a");
    EXPECT_EQ(qb.Sql(), "Select parent.a, parent.b, count(*) From parent "
                        "Group By parent.b, parent.a");
    TztQueryBuilderSelectListControl *grid = Grid();
    grid->SelectCell(grid->ColumnIndex(slcExpression), 1);
    grid->setFocus();
    // Moves row 1, parent.a, below parent.b.
    QTest::keyClick(grid, Qt::Key_Down, Qt::ControlModifier);
    Settle();
    // The moved rows happen to match the order first read, so this step alone cannot tell a kept
    // GROUP BY from one that follows the grid; the second move can.
    EXPECT_EQ(qb.Sql(), "Select parent.b, parent.a, count(*) From parent "
                        "Group By parent.b, parent.a");
    Grid()->SelectCell(Grid()->ColumnIndex(slcExpression), 1);
    QTest::keyClick(Grid(), Qt::Key_Down, Qt::ControlModifier);
    Settle();
    // Now the grouping is a, b, the reverse of what the statement was loaded with, which proves
    // that it follows the rows. count(*) has no grouping and stays last.
    EXPECT_EQ(qb.Sql(), "Select parent.a, parent.b, count(*) From parent "
                        "Group By parent.a, parent.b");
    EXPECT_EQ(Grid()->GetCellText(Grid()->ColumnIndex(slcExpression), 1), "parent.a");
    testsupport::SaveScreenshot(widget.get(), "qb_grid_group_by_moved");
}
