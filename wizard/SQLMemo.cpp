/*
 * Paints the line number gutter, keeps two marked lines attached to their text, and turns names
 * under the mouse or the caret into links. The marks live in the text blocks as user data:
 * MarkLine sets them, and ContentsChange reads them back after an edit to refresh the stored line
 * numbers. For links, the mouse and key handlers go through FindLink, which takes a word from
 * ScanLine's tokens, normalizes it and asks the TSQLSyn highlighter whether it is known; a hit
 * ends in DoLink. The word search also relies on the block states the highlighter stores for
 * comments that run over lines.
 */
#include "wizard/SQLMemo.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

namespace {

/// The longest word the link lookup takes.
constexpr int MaxLinkWord = 255;

// Marks the error and the debug line's block: a mark travels with its block through edits
// elsewhere and is gone with it when the line is deleted.
class TLineMark : public QTextBlockUserData
{
public:
    // Both flags share one object because a block holds a single user data pointer; one line can
    // be the error line and the debug line at once.
    bool Error = false;
    bool Debug = false;
};

} // namespace

// ---- The gutter ----

class TSQLGutter : public QWidget
{
public:
    // The gutter is a child of the memo, not of its viewport, so it does not move with the
    // scrolled text; UpdateGutter shifts it instead.
    explicit TSQLGutter(TSQLMemo *memo) : QWidget(memo), m_memo(memo)
    {
        setCursor(Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return {m_memo->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { m_memo->PaintGutter(event); }

private:
    TSQLMemo *m_memo;
};

// ---- The editor ----

TSQLMemo::TSQLMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    m_debugLineColor = {palette().color(QPalette::Highlight), Qt::white};
    // The gutter must exist before the viewport margins are set below, because the resize they
    // cause reaches resizeEvent, which uses m_gutter without a check.
    m_gutter = new TSQLGutter(this);
    SetHighlighter(new TSQLHighlighter(this));
    // Without tracking, moves arrive only while a button is held, and hovering with Ctrl could not
    // show a link.
    viewport()->setMouseTracking(true);
    m_names = new QStringListModel(this);
    m_completer = new QCompleter(m_names, this);
    m_completer->setWidget(this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &name) {
                // Moving to the start of the word with the anchor kept selects the part already
                // typed, so insertText replaces it instead of adding the name after it.
                QTextCursor cursor = textCursor();
                cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
                cursor.insertText(name);
                setTextCursor(cursor);
            });
    // The margin depends on the number of digits: going from 99 to 100 lines widens it by one
    // digit, and the viewport's resize then lets resizeEvent fit the gutter.
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &TSQLMemo::UpdateGutter);
    connect(document(), &QTextDocument::contentsChange, this, &TSQLMemo::ContentsChange);
    setViewportMargins(GutterWidth(), 0, 0, 0);
}

TSQLMemo::~TSQLMemo() = default;

void TSQLMemo::SetHighlighter(TSQLHighlighter *highlighter)
{
    // Setting the current highlighter again must do nothing, since the delete below would destroy
    // the very object that is then attached.
    if (highlighter == m_highlighter)
        return;
    delete m_highlighter;
    m_highlighter = highlighter;
    if (highlighter) {
        highlighter->setParent(this);
        highlighter->setDocument(document());
    }
}

int TSQLMemo::GutterWidth() const
{
    const int digits = int(QString::number(qMax(1, blockCount())).size());
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(2, digits);
}

void TSQLMemo::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect rect = contentsRect();
    m_gutter->setGeometry(rect.left(), rect.top(), GutterWidth(), rect.height());
}

void TSQLMemo::UpdateGutter(const QRect &rect, int dy)
{
    // A nonzero dy means the text was scrolled by that many pixels, so the painted numbers are
    // shifted along; otherwise the rows of the changed rectangle are repainted.
    if (dy)
        m_gutter->scroll(0, dy);
    else
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
}

void TSQLMemo::PaintGutter(QPaintEvent *event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    // Painting starts at the first block in view and adds up block heights until it passes the
    // bottom of the area to redraw, so the cost depends on the visible lines and not on the size
    // of the text.
    QTextBlock block = firstVisibleBlock();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = int(blockBoundingRect(block).height());
        if (block.isVisible()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(0, top, m_gutter->width() - 4, height, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        }
        top += height;
        block = block.next();
    }
}

// ---- The error and the debug line ----

void TSQLMemo::MarkLine(int line, bool debug)
{
    // The old mark is searched for in the blocks, not taken from the stored number. Just the flag
    // of the wanted kind is cleared, so moving the debug line leaves the error line alone.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (auto *mark = dynamic_cast<TLineMark *>(block.userData())) {
            (debug ? mark->Debug : mark->Error) = false;
            // Setting null user data deletes the mark object, so it must not be touched after
            // this.
            if (!mark->Debug && !mark->Error)
                block.setUserData(nullptr);
        }
    }
    (debug ? m_debugLine : m_errorLine) = line;
    // A number outside 1 to blockCount() is stored but marks no block, which is how
    // SetDebugLine(-1) takes the debug line away.
    if (line > 0 && line <= blockCount()) {
        QTextBlock block = document()->findBlockByNumber(line - 1);
        auto *mark = dynamic_cast<TLineMark *>(block.userData());
        if (!mark) {
            mark = new TLineMark;
            block.setUserData(mark);
        }
        (debug ? mark->Debug : mark->Error) = true;
    }
    ShowSpecialLines();
}

void TSQLMemo::SetErrorLine(int line)
{
    MarkLine(line, false);
}

void TSQLMemo::SetDebugLine(int line)
{
    MarkLine(line, true);
}

void TSQLMemo::SetDebugLineColor(const TSelectedColor &colors)
{
    m_debugLineColor = colors;
    ShowSpecialLines();
}

void TSQLMemo::ShowSpecialLines()
{
    QList<QTextEdit::ExtraSelection> selections;
    auto add = [&](int line, const QColor &background, const QColor &foreground) {
        if (line <= 0 || line > blockCount())
            return;
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(background);
        selection.format.setForeground(foreground);
        // The cursor of the selection selects no text; this property makes the colors cover the
        // whole width of its line.
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(document()->findBlockByNumber(line - 1));
        selections << selection;
    };
    add(m_errorLine, QColor(128, 0, 0), Qt::white);
    add(m_debugLine, m_debugLineColor.Background, m_debugLineColor.Foreground);
    // This replaces the editor's complete list of extra selections, so both lines are built anew
    // on each call, and other selections set from outside would be lost.
    setExtraSelections(selections);
}

void TSQLMemo::ContentsChange(int, int, int)
{
    // This runs on every change of the text; with no line set, the walk over the blocks is saved.
    if (m_errorLine <= 0 && m_debugLine <= 0)
        return;
    int error = -1;
    int debug = -1;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (auto *mark = dynamic_cast<TLineMark *>(block.userData())) {
            if (mark->Error)
                error = block.blockNumber() + 1;
            if (mark->Debug)
                debug = block.blockNumber() + 1;
        }
    }
    // A line number of 0 or below was never marked and stays as it is.
    if (m_errorLine <= 0)
        error = m_errorLine;
    if (m_debugLine <= 0)
        debug = m_debugLine;
    // Typing within a line changes no line number, so the selections are rebuilt only when a mark
    // has moved or vanished.
    if (error != m_errorLine || debug != m_debugLine) {
        m_errorLine = error;
        m_debugLine = debug;
        ShowSpecialLines();
    }
}

// ---- Links ----

QString TSQLMemo::GetWordAt(const QTextBlock &block, int column, bool qualified) const
{
    const QString line = block.text();
    if (!block.isValid() || line.isEmpty())
        return {};
    // State 1 is what highlightBlock stores for a line that ends inside a block comment, so a name
    // in the middle of a long comment is scanned as comment text here too.
    const bool inComment = block.previous().isValid() && block.previous().userState() == 1;
    QString word;
    int start = 0;
    int end = 0;
    bool afterDot = false;
    for (const TSQLToken &token : TSQLHighlighter::ScanLine(line, m_dialect, inComment)) {
        // A dot is not a word of its own here but joins its neighbors. For "sch.tab", column 5
        // lies in the second name and gives "sch.tab", while column 1 is already matched by the
        // first token and gives "sch".
        if (qualified && token.Text == QLatin1String(".")) {
            afterDot = true;
            continue;
        }
        if (qualified && afterDot && !word.isEmpty()) {
            word += QLatin1Char('.') + token.Text;
        } else {
            word = token.Text;
            start = token.Start;
        }
        end = token.End();
        afterDot = false;
        // Both ends count, so a caret between two adjoining tokens belongs to the left one.
        if (start <= column && column <= end)
            return AdjustWord(word, line, start, end).left(MaxLinkWord);
    }
    return {};
}

QString TSQLMemo::AdjustWord(const QString &word, const QString &line, int start, int end) const
{
    static const QString operators = QStringLiteral("!#$%&*+-/<=>?^|~@`");
    if (m_dialect != sqlPostgreSQL || word.size() != 1 || !operators.contains(word.front()))
        return word;
    // ScanLine cuts operators into single characters, so the range grows both ways: in "a <= b"
    // the token "<" at 2 to 3 becomes "<=" at 2 to 4.
    while (start > 0 && operators.contains(line.at(start - 1)))
        --start;
    while (end < line.size() && operators.contains(line.at(end)))
        ++end;
    return line.mid(start, end - start);
}

QString TSQLMemo::NormalizeName(const QString &text) const
{
    // Flag 1 keeps the case of quoted names and flag 0 ignores it, matching how IsLink compares.
    // The dialect used is the memo's own field, which is stored apart from the highlighter's.
    const auto *syn = qobject_cast<const TSQLSyn *>(m_highlighter);
    return NormalizeSQLName(text, m_dialect, m_langDialect, false,
                            syn && syn->CaseSensitive() ? 1 : 0);
}

QString TSQLMemo::FindLink(const QTextBlock &block, int column) const
{
    const auto *syn = qobject_cast<const TSQLSyn *>(m_highlighter);
    if (!syn)
        return {};
    // The dotted name is tried first because it is the more exact one. On the second part of
    // "sch.tab" in PostgreSQL this asks for "SCH.TAB" and then for "TAB".
    for (const bool qualified : {true, false}) {
        if (qualified && !QualifiesNames(m_dialect))
            continue;
        const QString word = GetWordAt(block, column, qualified);
        if (word.trimmed().isEmpty())
            continue;
        const QString name = NormalizeName(word);
        if (syn->IsLink(name))
            return name;
    }
    return {};
}

void TSQLMemo::UpdateLink(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    // The old link is dropped first, so every way out of here without a hit leaves LinkWord empty.
    m_linkWord.clear();
    if (!qobject_cast<TSQLSyn *>(m_highlighter))
        return;
    if (modifiers & Qt::ControlModifier) {
        // cursorForPosition gives the nearest caret position even for a point beside the text,
        // hence the bounds check below. The mouse position and both rectangles are in viewport
        // coordinates.
        const QTextCursor cursor = cursorForPosition(pos);
        const QTextBlock block = cursor.block();
        // Below the last line or right of a line's end the mouse is over no word.
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        const QRectF lines = blockBoundingGeometry(block).translated(contentOffset());
        if (pos.y() <= lines.bottom()
            && pos.x() <= cursorRect(end).right() + fontMetrics().averageCharWidth() / 2)
            m_linkWord = FindLink(block, cursor.positionInBlock());
    }
    viewport()->setCursor(m_linkWord.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void TSQLMemo::DoLink(const QString &linkName)
{
    emit OnLink(linkName);
}

void TSQLMemo::mouseMoveEvent(QMouseEvent *event)
{
    m_mousePos = event->position().toPoint();
    m_mouseInside = true;
    QPlainTextEdit::mouseMoveEvent(event);
    UpdateLink(m_mousePos, event->modifiers());
}

void TSQLMemo::mousePressEvent(QMouseEvent *event)
{
    // The press itself may come without a move before it (a touch, a test): the link is
    // looked for where it happens.
    m_mousePos = event->position().toPoint();
    m_mouseInside = true;
    UpdateLink(m_mousePos, event->modifiers());
    // The name is copied before the base class handles the press, and the link is raised after it,
    // so the caret already stands at the clicked place when OnLink handlers run.
    const QString link = m_linkWord;
    QPlainTextEdit::mousePressEvent(event);
    if (!link.isEmpty() && event->button() == Qt::LeftButton)
        DoLink(link);
}

bool TSQLMemo::viewportEvent(QEvent *event)
{
    // Once the mouse has left, m_mousePos is stale, and the Ctrl key handlers must not look for a
    // link there.
    if (event->type() == QEvent::Leave) {
        m_mouseInside = false;
        m_linkWord.clear();
    }
    return QPlainTextEdit::viewportEvent(event);
}

void TSQLMemo::contextMenuEvent(QContextMenuEvent *event)
{
    // The signal carries a pointer to this local variable, so a handler must be connected
    // directly; a queued one would run after it is gone. With no handler it stays false and the
    // standard menu shows.
    bool handled = false;
    emit OnContextPopup(event->globalPos(), &handled);
    if (!handled)
        QPlainTextEdit::contextMenuEvent(event);
}

void TSQLMemo::SetCompletionNames(const QStringList &names)
{
    m_names->setStringList(names);
}

void TSQLMemo::keyPressEvent(QKeyEvent *event)
{
    if (m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
            // An ignored event goes on to the completer, which accepts or closes its list; handled
            // here, Enter or Tab would change the text instead.
            event->ignore();
            return;
        default:
            break;
        }
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ShiftModifier) {
        QTextCursor cursor = textCursor();
        cursor.select(QTextCursor::WordUnderCursor);
        m_completer->setCompletionPrefix(cursor.selectedText().trimmed());
        QRect rect = cursorRect();
        // The completer's popup takes its width from this rectangle, so it is made wide enough for
        // the names plus a scroll bar.
        rect.setWidth(m_completer->popup()->sizeHintForColumn(0)
                      + m_completer->popup()->verticalScrollBar()->sizeHint().width());
        m_completer->complete(rect);
        return;
    }
    // Ctrl+Enter is kept from the base class so that following a link does not also change the
    // text.
    const bool ctrlEnter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                           && event->modifiers().testFlag(Qt::ControlModifier);
    if (!ctrlEnter)
        QPlainTextEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Control && m_mouseInside) {
        // Ctrl alone shows the link cursor at once, without waiting for a move.
        UpdateLink(m_mousePos, event->modifiers() | Qt::ControlModifier);
    } else if (ctrlEnter && qobject_cast<TSQLSyn *>(m_highlighter)) {
        // This looks at the caret and not at the mouse, so it works wherever the mouse is and does
        // not change LinkWord.
        const QTextCursor caret = textCursor();
        const QString link = FindLink(caret.block(), caret.positionInBlock());
        if (!link.isEmpty())
            DoLink(link);
    }
}

void TSQLMemo::keyReleaseEvent(QKeyEvent *event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    // Ctrl is masked out so that the link and the hand cursor go away, whatever modifiers the
    // release event reports.
    if (event->key() == Qt::Key_Control && m_mouseInside)
        UpdateLink(m_mousePos, event->modifiers() & ~Qt::ControlModifier);
}
