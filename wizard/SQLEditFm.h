#pragma once

// The SQL text editor of the query and filter dialogs: a plain text editor in the fixed-width
// system font with line numbers, SQL highlighting, an error line that stays on its text
// through edits, completion of the known names on Shift+Space, and open/save of query files
// (UTF-8).

#include "core/ui/BaseFm.h"

#include <QPlainTextEdit>

class QCompleter;
class QStringListModel;

/// How names are quoted by an SQL dialect, for NormalizeSQLName.
enum TSQLDialect {
    sqlStandard, sqlInterbase6, sqlFirebird2, sqlMSSQL2K, sqlMySQL, sqlMySQL5, sqlOracle,
    sqlSybase, sqlPostgreSQL, sqlDB2
};

/// The name as the dialect sees it: quoted parts lose their quotes (a doubled quote inside
/// made single) and keep their case unless \a caseFlag is 0 (then upper case); unquoted parts
/// are upper-cased (lower-cased with \a caseFlag 2). Dotted names are split for the dialects
/// that qualify names, unless \a singleToken. \a quoted tells whether a quoted part was seen.
QString NormalizeSQLName(const QString &text, TSQLDialect dialect, int langDialect,
                         bool singleToken, int caseFlag, bool *quoted = nullptr);

/// The editor: line numbers, highlighting, the error line.
class TSQLMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TSQLMemo(QWidget *parent = nullptr);
    ~TSQLMemo() override;

    /// The error line (1-based; shown only above 0). Text changes clear it; line edits
    /// elsewhere keep it on its text.
    int ErrorLine() const { return m_errorLine; }
    void SetErrorLine(int line);
    /// Names offered by the completion (Shift+Space).
    void SetCompletionNames(const QStringList &names);
    QCompleter *Completer() const { return m_completer; }

    int GutterWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TSQLGutter;
    void PaintGutter(QPaintEvent *event);
    void UpdateGutter(const QRect &rect, int dy);
    void ContentsChange(int position, int removed, int added);
    void ShowErrorLine();

    QWidget *m_gutter = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_names = nullptr;
    int m_errorLine = -1;
};

class TSQLEditFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TSQLEditFrame(QWidget *parent = nullptr);

    QString Text() const { return seSQLEdit->toPlainText(); }
    void SetText(const QString &text);
    void SetModified(bool modified) { seSQLEdit->document()->setModified(modified); }

    /// Loads \a fileName (UTF-8) into the editor, marked modified; raises EFileError.
    void LoadFromFile(const QString &fileName);
    /// Writes the text as UTF-8 without an added line end; raises EFileError.
    void SaveToFile(const QString &fileName) const;

    TSQLMemo *seSQLEdit = nullptr;

signals:
    void OnChange();
};
