#pragma once

// The SQL editor control: a plain text editor with line numbers, SQL highlighting, an error
// line and a debug line that stay on their text through line edits, completion of known names
// on Shift+Space, and links: with a TSQLSyn highlighter, holding Ctrl over a name of its Links
// shows the hand cursor, and Ctrl+click or Ctrl+Enter raises OnLink with the name as the
// dialect compares it (dotted names as one name in the dialects that qualify names).

#include "wizard/SQLSyn.h"

#include <QColor>
#include <QPlainTextEdit>

class QCompleter;
class QStringListModel;
class QTextBlock;

/// The colours of a marked line.
struct TSelectedColor
{
    QColor Background;
    QColor Foreground;
};

class TSQLMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TSQLMemo(QWidget *parent = nullptr);
    ~TSQLMemo() override;

    /// The error line (1-based; shown white on maroon only above 0). Line edits elsewhere
    /// keep it on its text; deleting the line clears it.
    int ErrorLine() const { return m_errorLine; }
    void SetErrorLine(int line);
    /// The debugger's current line (1-based, -1 none), shown in DebugLineColor and kept on its
    /// text like the error line.
    int DebugLine() const { return m_debugLine; }
    void SetDebugLine(int line);
    TSelectedColor DebugLineColor() const { return m_debugLineColor; }
    void SetDebugLineColor(const TSelectedColor &colors);

    /// The dialect of the names looked up as links (initially PostgreSQL).
    TSQLDialect SQLDialect() const { return m_dialect; }
    void SetSQLDialect(TSQLDialect dialect) { m_dialect = dialect; }
    int SQLLangDialect() const { return m_langDialect; }
    void SetSQLLangDialect(int value) { m_langDialect = value; }

    /// The highlighter (owned); links need a TSQLSyn.
    TSQLHighlighter *Highlighter() const { return m_highlighter; }
    /// Replaces the highlighter and takes \a highlighter over (null: no highlighting).
    void SetHighlighter(TSQLHighlighter *highlighter);

    /// The link under the mouse while Ctrl is held, else empty.
    QString LinkWord() const { return m_linkWord; }
    /// The word of \a block at caret position \a column (0-based): the first token (with
    /// \a qualified, dotted names joined) whose range holds the column, passed through
    /// AdjustWord; empty when there is none. At most 255 characters.
    QString GetWordAt(const QTextBlock &block, int column, bool qualified) const;
    /// NormalizeSQLName of a (dotted) name in the memo's dialect and the links' case rule.
    virtual QString NormalizeName(const QString &text) const;

    /// Names offered by the completion (Shift+Space).
    void SetCompletionNames(const QStringList &names);
    QCompleter *Completer() const { return m_completer; }

    int GutterWidth() const;

signals:
    void OnLink(const QString &linkName);
    /// Asked before the editor's own context menu shows (mouse or keyboard); a handler that
    /// shows a menu of its own sets *\a handled.
    void OnContextPopup(const QPoint &globalPos, bool *handled);

protected:
    /// Raises OnLink.
    virtual void DoLink(const QString &linkName);
    /// PostgreSQL operators are names too: a one-character operator found as the word
    /// becomes the whole run of operator characters around it (\a start, \a end: its range).
    virtual QString AdjustWord(const QString &word, const QString &line, int start,
                               int end) const;

    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class TSQLGutter;
    void PaintGutter(QPaintEvent *event);
    void UpdateGutter(const QRect &rect, int dy);
    void ContentsChange(int position, int removed, int added);
    void MarkLine(int line, bool debug);
    void ShowSpecialLines();
    /// The mouse-move step of the links: LinkWord and the cursor for the mouse at \a pos.
    void UpdateLink(const QPoint &pos, Qt::KeyboardModifiers modifiers);
    /// The link at caret position \a column of \a block (dotted first where names qualify).
    QString FindLink(const QTextBlock &block, int column) const;

    QWidget *m_gutter = nullptr;
    TSQLHighlighter *m_highlighter = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_names = nullptr;
    int m_errorLine = -1;
    int m_debugLine = -1;
    TSelectedColor m_debugLineColor;
    TSQLDialect m_dialect = sqlPostgreSQL;
    int m_langDialect = 0;
    QString m_linkWord;
    /// The mouse's last place on the text, for Ctrl pressed or released without a move.
    QPoint m_mousePos;
    bool m_mouseInside = false;
};
