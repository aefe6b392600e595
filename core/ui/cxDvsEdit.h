#pragma once

// A file-name edit: a text edit with a button at its right that opens the open or save file
// dialog and puts the chosen path into the edit.

#include <QWidget>

class QLineEdit;
class QToolButton;

enum TDialogKind { dkOpen, dkSave };

class TcxFilenameEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName)
public:
    explicit TcxFilenameEdit(QWidget *parent = nullptr);

    QString GetFileName() const;
    void SetFileName(const QString &fileName);

    TDialogKind Kind() const { return m_kind; }
    void SetKind(TDialogKind kind);
    /// Pairs of description and pattern separated by "|" ("CSV files|*.csv|All|*.*").
    QString Filter;
    QString InitialDir;
    QString DefaultExt;
    QString Title;

    QLineEdit *Edit() const { return m_edit; }
    QToolButton *Button() const { return m_button; }

    /// Shows the dialog; on OK the edit takes the chosen path.
    void BrowseFile();
    /// The dialog's start: folder and file name for the current text (see BrowseFile).
    void DialogStart(QString &folder, QString &fileName) const;

    /// The "|"-separated filter as file-dialog name filters ("CSV files (*.csv)").
    static QStringList NameFilters(const QString &filter);

signals:
    void textChanged(const QString &text);
    /// The button was clicked; sent before the dialog opens.
    void buttonClick(int index);

private:
    QLineEdit *m_edit = nullptr;
    QToolButton *m_button = nullptr;
    TDialogKind m_kind = dkOpen;
};
