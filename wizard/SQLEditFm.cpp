#include "wizard/SQLEditFm.h"

#include "core/system/SystemFunx.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QStringListModel>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

// ---- Names ----

namespace {

QString NormalizeNamePart(const QString &part, QChar open, QChar close, int caseFlag,
                          bool *quoted)
{
    if (part.size() >= 2 && part.front() == open && part.back() == close) {
        if (quoted)
            *quoted = true;
        QString inner = part.mid(1, part.size() - 2);
        if (open == close)
            inner.replace(QString(2, open), QString(open));
        return caseFlag ? inner : inner.toUpper();
    }
    return caseFlag == 2 ? part.toLower() : part.toUpper();
}

bool Unbalanced(const QString &part, QChar open, QChar close)
{
    if (part.size() <= 1)
        return false;
    return part.front() == open ? part.back() != close : part.back() == close;
}

} // namespace

QString NormalizeSQLName(const QString &text, TSQLDialect dialect, int langDialect,
                         bool singleToken, int caseFlag, bool *quoted)
{
    if (quoted)
        *quoted = false;
    QChar open;
    QChar close;
    switch (dialect) {
    case sqlOracle:
    case sqlPostgreSQL:
        open = close = QLatin1Char('"');
        break;
    case sqlInterbase6:
    case sqlFirebird2:
        if (langDialect == 1)
            return text;
        open = close = QLatin1Char('"');
        break;
    case sqlMSSQL2K:
        if (text.startsWith(QLatin1Char('"'))) {
            open = close = QLatin1Char('"');
        } else {
            open = QLatin1Char('[');
            close = QLatin1Char(']');
        }
        break;
    case sqlMySQL:
        open = close = QLatin1Char('`');
        break;
    default:
        return text;
    }
    const bool qualifies = dialect == sqlMSSQL2K || dialect == sqlOracle
                           || dialect == sqlPostgreSQL || dialect == sqlDB2;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (!singleToken && qualifies && dot >= 1 && dot < text.size() - 1) {
        const QString first = text.left(dot);
        const QString second = text.mid(dot + 1);
        if (!Unbalanced(first, open, close) && !Unbalanced(second, open, close))
            return NormalizeNamePart(first, open, close, caseFlag, quoted) + QLatin1Char('.')
                   + NormalizeNamePart(second, open, close, caseFlag, quoted);
    }
    return NormalizeNamePart(text, open, close, caseFlag, quoted);
}

// ---- Highlighting ----

namespace {

class TSQLHighlighter : public QSyntaxHighlighter
{
public:
    explicit TSQLHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
    {
        m_keyword.setForeground(QColor(0, 0, 160));
        m_keyword.setFontWeight(QFont::Bold);
        m_string.setForeground(QColor(160, 0, 0));
        m_number.setForeground(QColor(0, 128, 128));
        m_comment.setForeground(QColor(0, 128, 0));
        m_comment.setFontItalic(true);
        m_parameter.setForeground(QColor(128, 0, 128));
    }

protected:
    void highlightBlock(const QString &text) override
    {
        static const QRegularExpression keywords(
            QStringLiteral(
                "\\b(SELECT|FROM|WHERE|AND|OR|NOT|IN|IS|NULL|LIKE|BETWEEN|EXISTS|AS|ON|JOIN|"
                "INNER|LEFT|RIGHT|FULL|OUTER|CROSS|GROUP|BY|ORDER|HAVING|UNION|ALL|DISTINCT|"
                "ASC|DESC|CASE|WHEN|THEN|ELSE|END|INTO|INSERT|UPDATE|DELETE|SET|VALUES|WITH|"
                "LIMIT|OFFSET|TOP|CAST|COUNT|SUM|MIN|MAX|AVG|UPPER|LOWER)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression numbers(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
        static const QRegularExpression parameters(QStringLiteral(":[A-Za-z_]\\w*"));
        for (auto it = keywords.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), m_keyword);
        }
        for (auto it = numbers.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), m_number);
        }
        for (auto it = parameters.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), m_parameter);
        }
        // Strings and comments last, over whatever matched inside them; a block comment
        // may run over lines (state 1).
        int i = 0;
        if (previousBlockState() == 1) {
            const qsizetype end = text.indexOf(QLatin1String("*/"));
            if (end < 0) {
                setFormat(0, int(text.size()), m_comment);
                setCurrentBlockState(1);
                return;
            }
            setFormat(0, int(end + 2), m_comment);
            i = int(end + 2);
        }
        setCurrentBlockState(0);
        while (i < text.size()) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\'')) {
                int j = i + 1;
                while (j < text.size()) {
                    if (text.at(j) == QLatin1Char('\'')) {
                        if (j + 1 < text.size() && text.at(j + 1) == QLatin1Char('\''))
                            j += 2;
                        else
                            break;
                    } else {
                        ++j;
                    }
                }
                setFormat(i, j - i + 1, m_string);
                i = j + 1;
            } else if (text.mid(i, 2) == QLatin1String("--")) {
                setFormat(i, int(text.size()) - i, m_comment);
                return;
            } else if (text.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
                if (end < 0) {
                    setFormat(i, int(text.size()) - i, m_comment);
                    setCurrentBlockState(1);
                    return;
                }
                setFormat(i, int(end) + 2 - i, m_comment);
                i = int(end) + 2;
            } else {
                ++i;
            }
        }
    }

private:
    QTextCharFormat m_keyword;
    QTextCharFormat m_string;
    QTextCharFormat m_number;
    QTextCharFormat m_comment;
    QTextCharFormat m_parameter;
};

} // namespace

// ---- The gutter ----

class TSQLGutter : public QWidget
{
public:
    explicit TSQLGutter(TSQLMemo *memo) : QWidget(memo), m_memo(memo) {}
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
    m_gutter = new TSQLGutter(this);
    new TSQLHighlighter(document());
    m_names = new QStringListModel(this);
    m_completer = new QCompleter(m_names, this);
    m_completer->setWidget(this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &name) {
                QTextCursor cursor = textCursor();
                cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
                cursor.insertText(name);
                setTextCursor(cursor);
            });
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &TSQLMemo::UpdateGutter);
    connect(document(), &QTextDocument::contentsChange, this, &TSQLMemo::ContentsChange);
    setViewportMargins(GutterWidth(), 0, 0, 0);
}

TSQLMemo::~TSQLMemo() = default;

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

namespace {

// Marks the error line's block: the mark travels with the block through edits elsewhere and
// is gone with it when the line is deleted.
class TErrorLineMark : public QTextBlockUserData
{
};

} // namespace

void TSQLMemo::SetErrorLine(int line)
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (dynamic_cast<TErrorLineMark *>(block.userData()))
            block.setUserData(nullptr);
    }
    m_errorLine = line;
    if (line > 0 && line <= blockCount())
        document()->findBlockByNumber(line - 1).setUserData(new TErrorLineMark);
    ShowErrorLine();
}

void TSQLMemo::ShowErrorLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (m_errorLine > 0 && m_errorLine <= blockCount()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(128, 0, 0));
        selection.format.setForeground(Qt::white);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = QTextCursor(document()->findBlockByNumber(m_errorLine - 1));
        selections << selection;
    }
    setExtraSelections(selections);
}

void TSQLMemo::ContentsChange(int, int, int)
{
    if (m_errorLine <= 0)
        return;
    int line = -1;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (dynamic_cast<TErrorLineMark *>(block.userData())) {
            line = block.blockNumber() + 1;
            break;
        }
    }
    if (line != m_errorLine) {
        m_errorLine = line;
        ShowErrorLine();
    }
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
        rect.setWidth(m_completer->popup()->sizeHintForColumn(0)
                      + m_completer->popup()->verticalScrollBar()->sizeHint().width());
        m_completer->complete(rect);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- The frame ----

TSQLEditFrame::TSQLEditFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("SQLEditFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    seSQLEdit = new TSQLMemo(this);
    seSQLEdit->setObjectName(QStringLiteral("seSQLEdit"));
    layout->addWidget(seSQLEdit);
    setFocusProxy(seSQLEdit);
    connect(seSQLEdit, &QPlainTextEdit::textChanged, this, &TSQLEditFrame::OnChange);
}

void TSQLEditFrame::SetText(const QString &text)
{
    seSQLEdit->setPlainText(text);
    seSQLEdit->SetErrorLine(-1);
}

void TSQLEditFrame::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Cannot open file \"%1\". %2")
                           .arg(fileName, file.errorString()));
    SetText(QString::fromUtf8(file.readAll()));
    SetModified(true);
}

void TSQLEditFrame::SaveToFile(const QString &fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Text().toUtf8()) < 0 || !file.commit())
        throw EOSError(QStringLiteral("Cannot create file \"%1\". %2")
                           .arg(fileName, file.errorString()));
}
