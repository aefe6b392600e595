#pragma once

// The values of a query's parameters: one row per parameter with its name, a "Null" box and
// an editor for its data type (numbers, dates, times and date-times checked as typed; any
// other type a plain text). Values are stored as texts in one form whatever the user's locale:
// dates "2024-03-01", times "13:45:00", date-times "2024-03-01 13:45:00", numbers with a "."
// (SetDataSetParameters reads these, under any locale); "Null" stands for SQL NULL. The
// editors show and take them in the user's locale. The frame never owns the list; values change only through
// ApplyValues.
//
// A value's editor takes the keyboard also while its Null is ticked: typing a value there
// unticks Null (the editor is then no longer empty). An empty editor with Null unticked is an
// empty text.

#include "core/ui/BaseFm.h"

#include <QLocale>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class TQueryParameters;

/// What kind of editor a parameter gets.
enum TParamEditorKind { pekText, pekNumber, pekDate, pekTime, pekDateTime };
/// The editor kind of a field type.
TParamEditorKind ParamEditorKind(int dataType);

/// A stored value (the invariant form above) as the editor of \a kind shows it in \a locale:
/// dates in the locale's short date form with a four-digit year, times with seconds, numbers
/// with the locale's decimal sign. The C locale shows the stored form itself. A null text
/// when \a stored is no value of that kind; an empty text stays empty.
QString ParamShownValue(TParamEditorKind kind, const QString &stored, const QLocale &locale);
/// What the user typed in \a locale, in the stored form: the locale's form or the stored
/// form itself is accepted. A null text when \a shown is no complete value of that kind.
QString ParamStoredValue(TParamEditorKind kind, const QString &shown, const QLocale &locale);

class TInputParamsFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TInputParamsFrame(QWidget *parent = nullptr);

    /// Shows \a params (not owned): one row per parameter.
    void SetParams(TQueryParameters *params);
    TQueryParameters *Params() const { return m_params; }
    /// Writes the rows into the parameters: "Null" for a checked box, else the editor's value
    /// in the stored form (a text that is no complete value as typed; an empty editor an
    /// empty text).
    void ApplyValues();
    /// The height the rows need.
    int GetNeededHeight() const { return m_nextTop + 4; }
    /// Removes every row.
    void ClearControls();
    /// The keyboard goes to row \a index: its editor with all its text selected. Nothing when
    /// there is no such row.
    void FocusValue(int index);

    QScrollArea *ScrollBox() const { return m_scrollBox; }
    QCheckBox *NullBox(int index) const { return m_nullBoxes.at(size_t(index)); }
    QLineEdit *Editor(int index) const { return m_editors.at(size_t(index)); }
    TParamEditorKind EditorKind(int index) const { return m_kinds.at(size_t(index)); }

    /// Shows the stored value \a text in \a editor when its kind accepts it; false (editor
    /// unchanged) otherwise.
    bool SetEditorValue(QLineEdit *editor, TParamEditorKind kind, const QString &text) const;
    /// The value of an editor in the stored form.
    QString EditorValue(int index) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString GetParamValue(int index) const;
    void NullChanged(int index);
    /// The user typed \a text into the editor of row \a index.
    void ValueTyped(int index, const QString &text);

    QScrollArea *m_scrollBox = nullptr;
    QWidget *m_rows = nullptr;
    TQueryParameters *m_params = nullptr;
    std::vector<QLabel *> m_labels;
    std::vector<QCheckBox *> m_nullBoxes;
    std::vector<QLineEdit *> m_editors;
    std::vector<TParamEditorKind> m_kinds;
    std::vector<QString> m_savedValues;
    int m_nextTop = 8;
    int m_labelWidth = 0;
    int m_nullBoxWidth = 0;
    bool m_typing = false;   ///< Null is being unticked by a value typed
    QLocale m_locale;   ///< the user's, as the rows were made
};
