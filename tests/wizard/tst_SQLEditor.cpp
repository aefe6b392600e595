// The SQL editor: its context menu in the dialogs' toolbar managers, Save As and Open of query
// files, links followed with Ctrl in each dialect, and the error and debug lines.

#include "core/ui/BarFunx.h"
#include "tests/support/ui/UiTestSupport.h"
#include "wizard/DataFilterBuilderF.h"
#include "wizard/QueryBuilderF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/SQLMemo.h"
#include "wizard/SQLSyn.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <iostream>

using namespace testsupport;

namespace {

/// The menu's entries, separators as "|".
QStringList MenuEntries(const QMenu *menu)
{
    QStringList entries;
    for (const QAction *a : menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return entries;
}

// Unlike MenuEntries this gives separators no mark, so it suits lists of plain actions such as a
// manager's category.
QStringList Texts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *a : actions)
        texts << a->text();
    return texts;
}

// A file that can't be opened yields "<missing>" instead of an empty array, so a comparison tells
// a file that was never written from one written empty.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// The middle of the character at \a position of the memo's text, in viewport coordinates.
QPoint CharCentre(TSQLMemo &memo, int position)
{
    // The character's box is taken from the caret rectangles before and after it: with left edges
    // at 100 and 108, x is 104. Both positions must lie on the same visual line, and position + 1
    // must exist in the document, or the midpoint falls elsewhere.
    QTextCursor cursor(memo.document());
    cursor.setPosition(position);
    const QRect left = memo.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = memo.cursorRect(cursor);
    return {(left.left() + right.left()) / 2, left.center().y()};
}

// Sends the move straight to the viewport with no button held. The event is handled before the
// call returns, and the modifiers are those passed here, whatever the real keyboard holds.
void MoveMouse(TSQLMemo &memo, const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), memo.viewport()->mapToGlobal(QPointF(pos)),
                     Qt::NoButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(memo.viewport(), &move);
}

/// A shown memo with a TSQLSyn whose links are \a links, in \a dialect.
struct LinkedMemo
{
    explicit LinkedMemo(const QStringList &links)
    {
        Syn = new TSQLSyn;
        Syn->SetLinks(links);
        Memo.SetHighlighter(Syn);
        Memo.resize(700, 160);
        // The memo has to be on screen before mouse positions are worked out from its layout; the
        // test using it waits for the exposure first.
        Memo.show();
    }
    // The dialect goes to the memo, which resolves the word under the mouse, and to the
    // highlighter, which marks links in the text. The line is set last, so that it comes in under
    // the new dialect. It replaces the line before it, which lets one memo serve a whole table of
    // cases.
    void Load(TSQLDialect dialect, const QString &line)
    {
        Memo.SetSQLDialect(dialect);
        Syn->SetSQLDialect(dialect);
        Memo.setPlainText(line);
    }
    TSQLMemo Memo;
    TSQLSyn *Syn = nullptr;
};

/// The formats the highlighter gave the first line at \a position.
QTextCharFormat FormatAt(const QTextDocument *document, int position)
{
    // A syntax highlighter keeps its formats in the block's layout and not in the document's
    // character formats, so they are read from there. A range is half open: start 14 with length 6
    // covers 14 to 19. A position without a range gets a default format: no underline, not italic,
    // normal weight.
    for (const QTextLayout::FormatRange &range : document->begin().layout()->formats()) {
        if (range.start <= position && position < range.start + range.length)
            return range.format;
    }
    return {};
}

} // namespace

TEST(SQLEditor, ContextMenuInTheDialogsToolbarManagers)
{
    // Eight actions and three separators; the manager's category checked below holds the same
    // eight in the same order, without the separators.
    const QStringList expected = {"Cut",    "Copy", "Paste",      "|",  "Undo",    "Redo",
                                  "|",      "Select All", "|", "Save As...", "Open..."};
    TSQLEditFrame bare;
    EXPECT_EQ(bare.ContextMenu, nullptr);   // no manager: the editor's standard menu
    EXPECT_FALSE(bare.FrameContextPopup(QPoint()));

    TBarManager manager;
    // Takes index 0 in the manager, which is why the frame's own category is expected at index 1.
    BarHelper::CategoryIndex(&manager, QStringLiteral("Default"), true);
    TSQLEditFrame frame;
    frame.SetBarManager(&manager);
    ASSERT_NE(frame.ContextMenu, nullptr);
    EXPECT_EQ(MenuEntries(frame.ContextMenu), expected);
    ASSERT_EQ(frame.CategoryIndex, 1);
    EXPECT_EQ(manager.Category(1).Name, "TSQLEditFrame");
    EXPECT_FALSE(manager.Category(1).Visible);
    EXPECT_EQ(Texts(manager.Category(1).Actions),
              (QStringList{"Cut", "Copy", "Paste", "Undo", "Redo", "Select All", "Save As...",
                           "Open..."}));
    // A second manager is only stored: the menu and the first manager's category stay.
    TBarManager other;
    // Kept to compare the pointer: the menu must be the same object afterwards, not a new one with
    // equal entries.
    QMenu *menu = frame.ContextMenu;
    frame.SetBarManager(&other);
    EXPECT_EQ(frame.ContextMenu, menu);
    EXPECT_EQ(frame.BarManager(), &other);
    EXPECT_EQ(other.CategoryCount(), 0);
    EXPECT_EQ(manager.Category(1).Actions.size(), 8);

    // Both dialogs hand their manager to the SQL view.
    TfmQueryBuilder builder;
    ASSERT_NE(builder.SQLEditFrame->ContextMenu, nullptr);
    EXPECT_EQ(MenuEntries(builder.SQLEditFrame->ContextMenu), expected);
    EXPECT_EQ(builder.bmMain->FindCategory(QStringLiteral("Default")), 0);
    const int query = builder.bmMain->FindCategory(QStringLiteral("Query"));
    ASSERT_EQ(query, 1);
    EXPECT_EQ(builder.bmMain->Category(query).Actions.first(), builder.aLoadQuery);
    EXPECT_GE(builder.bmMain->FindCategory(QStringLiteral("TSQLEditFrame")), 0);
    TfmDataFilterBuilder filter;
    ASSERT_NE(filter.SQLEditFrame->ContextMenu, nullptr);
    EXPECT_EQ(filter.SQLEditFrame->BarManager(), filter.bmMain);

    // States: Copy and Cut (and Delete with them) need a selection in the focused editor.
    frame.resize(420, 160);
    frame.show();
    frame.activateWindow();
    // An editor in an inactive window doesn't hold the keyboard focus, and the action states below
    // depend on that focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.SetText(QStringLiteral("select a, b\nfrom orders\nwhere a > 1"));
    frame.seSQLEdit->setFocus();
    // Puts known text on the clipboard, so that Paste is enabled whatever was there before the
    // test.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    // The states are recomputed on this call, so each change below is followed by one before the
    // actions are checked.
    frame.UpdateActions();
    EXPECT_FALSE(frame.aCopy->isEnabled());
    EXPECT_FALSE(frame.aCut->isEnabled());
    EXPECT_FALSE(frame.aUndo->isEnabled());
    EXPECT_TRUE(frame.aPaste->isEnabled());
    EXPECT_TRUE(frame.aSelectAll->isEnabled());
    // SetText left nothing to undo; typing does. The caret still stands at the start, so the first
    // line becomes "-- select a, b", which the cut further down relies on.
    QTest::keyClicks(frame.seSQLEdit, QStringLiteral("-- "));
    frame.seSQLEdit->selectAll();
    frame.UpdateActions();
    EXPECT_TRUE(frame.aUndo->isEnabled());
    for (QAction *a : {frame.aCopy, frame.aCut, frame.aDelete})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // With all text still selected, read-only takes away the actions that change the text and
    // leaves Copy.
    frame.seSQLEdit->setReadOnly(true);
    frame.UpdateActions();
    EXPECT_TRUE(frame.aCopy->isEnabled());
    EXPECT_FALSE(frame.aCut->isEnabled());
    EXPECT_FALSE(frame.aDelete->isEnabled());
    frame.seSQLEdit->setReadOnly(false);
    frame.setEnabled(false);
    frame.UpdateActions();
    EXPECT_FALSE(frame.aSelectAll->isEnabled());
    frame.setEnabled(true);
    // A disabled widget can't keep the focus, so it is given back once the frame is enabled again.
    frame.seSQLEdit->setFocus();

    // A right click opens the frame's menu, not the editor's own.
    QTextCursor part(frame.seSQLEdit->document());
    // Positions 7 to 10 of "-- select a, b" are "ct a"; the anchor ends up at 7 and the caret at
    // 11.
    part.setPosition(7);
    part.setPosition(11, QTextCursor::KeepAnchor);
    frame.seSQLEdit->setTextCursor(part);
    const QPoint at(60, 20);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                            frame.seSQLEdit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(frame.seSQLEdit->viewport(), &click);
    ASSERT_TRUE(WaitFor([&] { return frame.ContextMenu->isVisible(); }, 2000));
    EXPECT_EQ(QApplication::activePopupWidget(), frame.ContextMenu);
    // The test last called UpdateActions while the frame was disabled, so Copy being enabled here
    // shows that the states were refreshed without its help by the time the menu is open.
    EXPECT_TRUE(frame.aCopy->isEnabled());
    SaveScreenshot(frame.ContextMenu, QStringLiteral("wizard_sql_edit_menu"));
    // Removes the selected "ct a": "-- sele" and ", b" are left and join up.
    frame.aCut->trigger();
    EXPECT_EQ(frame.Text().section(QLatin1Char('\n'), 0, 0), "-- sele, b");
    frame.ContextMenu->close();
    // The menu key opens it too, at the caret.
    QContextMenuEvent press(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(frame.seSQLEdit, &press);
    ASSERT_TRUE(WaitFor([&] { return frame.ContextMenu->isVisible(); }, 2000));
    // The key event carries null points, so the expected place is worked out from the caret's
    // rectangle alone.
    EXPECT_EQ(frame.ContextMenu->pos(), frame.seSQLEdit->viewport()->mapToGlobal(
                                            frame.seSQLEdit->cursorRect().center()));
    frame.ContextMenu->close();
}

TEST(SQLEditor, SaveAsWritesUtf8AndOpenReadsItBack)
{
    QTemporaryDir dir;
    // Holds characters outside Latin-1 and ends with a newline. The byte comparison below
    // therefore also fails on a lost character, an added byte order mark, a changed line end or a
    // dropped last newline.
    const QString text = QStringLiteral("select 'Grüße', '日本語' as x\nfrom t -- ø\n");
    TSQLEditFrame frame;
    frame.SetText(text);
    {
        // The answers are queued before the action is triggered, because trigger() returns only
        // after the modal dialog has closed. Title and filters are filled in while it is open,
        // hence the checks after the trigger.
        TModalResponder responder;
        QString title;
        QStringList filters;
        // Typed without an extension: the dialog adds ".sql".
        ChooseInFileDialog(responder, dir.filePath(QStringLiteral("saved")), &title, &filters);
        frame.aSaveAs->trigger();
        EXPECT_EQ(title, "Save File As");
        EXPECT_EQ(filters, (QStringList{"SQL Files (*.sql)", "Text Files (*.txt)",
                                        "All Files (*)"}));
    }
    const QString saved = dir.filePath(QStringLiteral("saved.sql"));
    EXPECT_EQ(FileBytes(saved), text.toUtf8());

    // Saving over it asks first: No leaves the file, Yes replaces it.
    frame.SetText(QStringLiteral("select 2"));
    // Keeping comes first: that pass expects the text saved above, and the replacing pass then
    // overwrites it with "select 2".
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        TModalResponder responder;
        ChooseInFileDialog(responder, saved);
        QString question;
        responder.Then([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            ASSERT_NE(box, nullptr);
            question = box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // After No a dialog is still open, and trigger() would not return until it is closed; this
        // third answer cancels it. After Yes no further answer is needed.
        if (!replace)
            responder.Then([](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "reject"); });
        frame.aSaveAs->trigger();
        EXPECT_TRUE(question.contains("saved.sql")) << question.toStdString();
        EXPECT_EQ(FileBytes(saved), replace ? QByteArray("select 2") : text.toUtf8());
    }

    // Open reads the UTF-8 text back, marked modified.
    QFile file(saved);
    // The replacing pass left "select 2" in the file, so the original text is written again.
    // Closing flushes it to disk before the editor reads it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    TSQLEditFrame other;
    {
        TModalResponder responder;
        QString title;
        ChooseInFileDialog(responder, saved, &title);
        other.aOpen->trigger();
        EXPECT_EQ(title, "Open File");
    }
    EXPECT_EQ(other.Text(), text);
    EXPECT_TRUE(other.seSQLEdit->document()->isModified());
    // Cancel changes nothing.
    {
        TModalResponder responder;
        responder.Then([](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "reject"); });
        // Text that differs from the file's, so that an Open carried out in spite of the cancel
        // would show.
        other.SetText(QStringLiteral("kept"));
        other.aOpen->trigger();
    }
    EXPECT_EQ(other.Text(), "kept");
}

// Each row loads one line and tries the same character in turn: plain move, Ctrl pressed and
// released in place, Ctrl+move, Ctrl+click, plain click and Ctrl+Enter. The steps share one memo
// and one signal spy, so the spy is cleared before each step that counts signals.
TEST(SQLEditor, CtrlOverALinkShowsTheHandAndClickRaisesOnLink)
{
    // The case of an entry doesn't decide the look-up here: SALES.ORDERS finds the lower-case
    // entry. An operator such as <= can be a link as well.
    LinkedMemo linked({QStringLiteral("sales.orders"), QStringLiteral("DBO.ORDERS"),
                       QStringLiteral("customers"), QStringLiteral("<=")});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&linked.Memo));
    TSQLMemo &memo = linked.Memo;
    QSignalSpy links(&memo, &TSQLMemo::OnLink);
    struct Row
    {
        TSQLDialect Dialect;
        const char *DialectName;
        const char *Line;
        const char *Over;   ///< the mouse rests on the second character of this text
        const char *Link;   ///< what OnLink gets; empty: no link, the I-beam stays
    };
    // In a qualified name the last part is the link and the qualifier is not. The link text
    // depends on the dialect: the PostgreSQL, Oracle, SQL Server and MySQL rows report upper case,
    // while the DB2 and standard rows report the name as written.
    const Row rows[] = {
        {sqlPostgreSQL, "PostgreSQL", "select * from sales.orders", "orders", "SALES.ORDERS"},
        {sqlPostgreSQL, "PostgreSQL", "select * from \"Sales\".\"Orders\"", "\"Orders\"",
         "SALES.ORDERS"},
        {sqlPostgreSQL, "PostgreSQL", "select * from sales.orders", "sales", ""},
        {sqlPostgreSQL, "PostgreSQL", "select * from sales.orders", "from", ""},
        {sqlPostgreSQL, "PostgreSQL", "where a <= b", "<=", "<="},
        {sqlOracle, "Oracle", "select * from SALES.\"ORDERS\" o", "\"ORDERS\"", "SALES.ORDERS"},
        {sqlMSSQL2K, "SQL Server 2000", "select * from [dbo].[Orders]", "[Orders]",
         "DBO.ORDERS"},
        {sqlMSSQL7, "SQL Server 7", "select * from dbo.Orders", "Orders", "DBO.ORDERS"},
        {sqlDB2, "DB2", "select * from sales.orders", "orders", "sales.orders"},
        {sqlMySQL, "MySQL", "select * from sales.orders", "orders", ""},
        {sqlMySQL, "MySQL", "select * from `customers`", "customers", "CUSTOMERS"},
        {sqlStandard, "standard", "select * from Customers", "Customers", "Customers"},
    };
    QString table = QStringLiteral("dialect          | line | over | OnLink\n");
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.DialectName) + ": " + row.Line + " @ " + row.Over);
        linked.Load(row.Dialect, QString::fromUtf8(row.Line));
        // In "select * from sales.orders" the text "orders" starts at 20, so the mouse rests on
        // 21. For a quoted name the second character is the first one inside the quotes. Over must
        // occur in Line: a failed search gives -1, which would become position 0 unnoticed.
        const int position = int(QString::fromUtf8(row.Line).indexOf(QLatin1String(row.Over)))
                             + 1;
        const QPoint pos = CharCentre(memo, position);
        const bool link = *row.Link != 0;

        // Brings the mouse to the character without Ctrl, so that the key press after it has a
        // position to act on.
        MoveMouse(memo, pos, Qt::NoModifier);
        EXPECT_EQ(memo.viewport()->cursor().shape(), Qt::IBeamCursor);
        EXPECT_TRUE(memo.LinkWord().isEmpty());
        // Ctrl pressed without a move shows the hand at once; released, the I-beam is back.
        QTest::keyPress(&memo, Qt::Key_Control, Qt::ControlModifier);
        EXPECT_EQ(memo.viewport()->cursor().shape(),
                  link ? Qt::PointingHandCursor : Qt::IBeamCursor);
        QTest::keyRelease(&memo, Qt::Key_Control, Qt::NoModifier);
        EXPECT_EQ(memo.viewport()->cursor().shape(), Qt::IBeamCursor);

        MoveMouse(memo, pos, Qt::ControlModifier);
        EXPECT_EQ(memo.viewport()->cursor().shape(),
                  link ? Qt::PointingHandCursor : Qt::IBeamCursor);
        EXPECT_EQ(memo.LinkWord(), QString::fromUtf8(row.Link));
        links.clear();
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::ControlModifier, pos);
        // Must be an ASSERT: the next line reads the first argument of the first signal, which
        // exists only if one was raised.
        ASSERT_EQ(links.size(), link ? 1 : 0);
        const QString clicked = link ? links.at(0).at(0).toString() : QString();
        EXPECT_EQ(clicked, QString::fromUtf8(row.Link));
        // A plain click follows nothing.
        links.clear();
        MoveMouse(memo, pos, Qt::NoModifier);
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        EXPECT_EQ(links.size(), 0);
        // Ctrl+Enter follows the link at the caret, and adds no line.
        QTextCursor caret(memo.document());
        // The caret goes to the character the mouse was over, so the key must give the same
        // outcome as the click. The spy is still empty from the plain click, so the signal counted
        // next comes from the key.
        caret.setPosition(position);
        memo.setTextCursor(caret);
        QTest::keyClick(&memo, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_EQ(links.size(), link ? 1 : 0);
        // Holds for the rows without a link too: Ctrl+Enter adds no line even when there is
        // nothing to follow.
        EXPECT_EQ(memo.blockCount(), 1);
        table += QStringLiteral("%1 | %2 | %3 | %4\n")
                     .arg(QString::fromLatin1(row.DialectName).leftJustified(16),
                          QString::fromUtf8(row.Line), QString::fromUtf8(row.Over),
                          link ? clicked : QStringLiteral("-"));
    }
    std::cout << table.toStdString();

    // Right of the line's end, or over the gutter, there is no link.
    linked.Load(sqlStandard, QStringLiteral("select * from Customers"));
    // Character 22 is the last one of the line and 23 its end, the furthest CharCentre can
    // measure. 200 pixels further right is still inside the 700 wide memo but past the text.
    const QPoint beyond = CharCentre(memo, 22) + QPoint(200, 0);
    MoveMouse(memo, beyond, Qt::ControlModifier);
    EXPECT_TRUE(memo.LinkWord().isEmpty());
    EXPECT_EQ(memo.viewport()->cursor().shape(), Qt::IBeamCursor);

    // Links show in the text as links.
    MoveMouse(memo, CharCentre(memo, 16), Qt::ControlModifier);
    SaveScreenshot(&memo, QStringLiteral("wizard_sql_edit_links"));
}

TEST(SQLEditor, LinkLookupCaseAndQualifier)
{
    // The look-up works on the list of links alone, so no document is needed for this half of the
    // test.
    TSQLSyn syn;
    syn.SetLinks({QStringLiteral("ORDERS"), QStringLiteral("SALES.ITEMS")});
    for (const char *name : {"Orders", "orders", "ORDERS"})
        EXPECT_TRUE(syn.IsLink(QLatin1String(name))) << name;
    // The list has this name only as SALES.ITEMS. With the default qualifier below, "items" is
    // looked up as Sales.items and found, as case doesn't count here.
    EXPECT_FALSE(syn.IsLink(QStringLiteral("items")));
    syn.DefaultQualifier = QStringLiteral("Sales");
    EXPECT_TRUE(syn.IsLink(QStringLiteral("items")));
    EXPECT_FALSE(syn.IsLink(QStringLiteral("other.items")));   // dotted: no qualifier added

    // In the text: case-sensitive Oracle links ORDERS unquoted, not "Orders" quoted.
    QTextDocument document;
    document.documentLayout();   // a document without a layout announces no edits
    auto *highlighter = new TSQLSyn(&document);
    // A new highlighter's first pass waits for the event loop; later edits are immediate.
    QCoreApplication::processEvents();
    highlighter->SetLinks({QStringLiteral("ORDERS"), QStringLiteral("DBO.ORDERS")});
    highlighter->SetSQLDialect(sqlOracle);
    highlighter->SetCaseSensitive(true);
    // The three names have their first letters at 14, 23 and 33. Oracle folds an unquoted name to
    // upper case, so Orders matches ORDERS, while the quoted "Orders" keeps its case and doesn't.
    // Links, dialect and case rule are set before the text, so that it is highlighted under them.
    document.setPlainText(QStringLiteral("select * from Orders, \"Orders\", \"ORDERS\""));
    EXPECT_TRUE(FormatAt(&document, 15).fontUnderline());    // Orders
    EXPECT_FALSE(FormatAt(&document, 23).fontUnderline());   // "Orders"
    EXPECT_TRUE(FormatAt(&document, 33).fontUnderline());    // "ORDERS"
    EXPECT_TRUE(FormatAt(&document, 1).fontWeight() == QFont::Bold);   // select
    // SQL Server: [dbo].[Orders] is looked up as DBO.ORDERS, the name part shown as the link.
    highlighter->SetLinks({QStringLiteral("DBO.ORDERS")});
    highlighter->SetSQLDialect(sqlMSSQL2K);
    highlighter->SetCaseSensitive(false);
    // Offsets: [dbo] spans 14 to 18, [Orders] 20 to 27, and the comment starts at 29, so 15, 22
    // and 33 each fall inside one of them.
    document.setPlainText(QStringLiteral("select * from [dbo].[Orders] -- orders"));
    EXPECT_FALSE(FormatAt(&document, 15).fontUnderline());   // [dbo]
    EXPECT_TRUE(FormatAt(&document, 22).fontUnderline());    // [Orders]
    EXPECT_TRUE(FormatAt(&document, 33).fontItalic());       // the comment
    EXPECT_FALSE(FormatAt(&document, 33).fontUnderline());
}

TEST(SQLEditor, DebugLineInItsColoursKeepsToItsText)
{
    TSQLMemo memo;
    // -1 stands for no debug line; real lines count from 1.
    EXPECT_EQ(memo.DebugLine(), -1);
    EXPECT_EQ(memo.SQLDialect(), sqlPostgreSQL);
    EXPECT_EQ(memo.DebugLineColor().Background, memo.palette().color(QPalette::Highlight));
    TSQLEditFrame frame;
    // The frame sets up its editor differently from a bare memo: another dialect and a red debug
    // line instead of the palette's highlight colour.
    EXPECT_EQ(frame.seSQLEdit->SQLDialect(), sqlStandard);
    EXPECT_EQ(frame.seSQLEdit->DebugLineColor().Background, QColor(Qt::red));
    frame.SetText(QStringLiteral("select a\nfrom t\nwhere b = 1\norder by a"));
    TSQLMemo &edit = *frame.seSQLEdit;
    edit.SetDebugLine(2);
    edit.SetErrorLine(4);
    // Gives each marked line as its text and background colour, read anew from the editor on each
    // call. The marks come in the order the editor keeps them, the error line before the debug
    // line, and not from top to bottom.
    auto lines = [&] {
        QStringList shown;
        for (const QTextEdit::ExtraSelection &s : edit.extraSelections())
            shown << s.cursor.block().text() + QLatin1Char('=')
                         + s.format.background().color().name();
        return shown;
    };
    EXPECT_EQ(lines(), (QStringList{"order by a=#800000", "from t=#ff0000"}));
    QTextCursor top(edit.document());
    // A new cursor stands at the start of the document, so this adds a line above both marks:
    // debug 2 becomes 3 and error 4 becomes 5, while the marked texts stay the same.
    top.insertText(QStringLiteral("-- run\n"));
    EXPECT_EQ(edit.DebugLine(), 3);
    EXPECT_EQ(edit.ErrorLine(), 5);
    // The first colour is the background, #000080 in the check below; the error line keeps its
    // own.
    edit.SetDebugLineColor({Qt::darkBlue, Qt::yellow});
    EXPECT_EQ(lines(), (QStringList{"order by a=#800000", "from t=#000080"}));
    frame.resize(360, 130);
    SaveScreenshot(&frame, QStringLiteral("wizard_sql_edit_lines"));
    // Deleting the debug line clears it, the error line moves up.
    QTextCursor line(edit.document()->findBlockByNumber(2));
    // Selecting up to the start of the next block takes in the line break, so the whole line goes
    // and no empty one is left in its place.
    line.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    line.removeSelectedText();
    EXPECT_EQ(edit.DebugLine(), -1);
    EXPECT_EQ(edit.ErrorLine(), 4);
    EXPECT_EQ(lines(), (QStringList{"order by a=#800000"}));
}
