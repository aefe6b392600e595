#pragma once

// A date box that keeps what the user types (TDateTextEdit), the date counterpart of
// TTimeTextEdit: the whole text is read as one date when it is typed, and the box never
// changes a part on its own (a section-wise date box kept only the section the typing began
// in). Accepted: day, month and year in the order of the locale's short date format, separated
// by '/', '.', '-' or blanks ("1/5/27" is 5 January 2027 in en_US, "1.5.27" is 1 May 2027 in
// de_DE); the month also by its name ("5 Jan 2027"); and year-month-day with a four-digit year
// ("2027-01-05") in every locale. A two-digit year is of this century. Anything else leaves
// date() invalid and the box marked, until it is mended; a valid text is shown in the display
// format when the box loses the focus. The button at its end (and Alt+Down, F4) opens a
// calendar to pick from.

#include <QDate>
#include <QLineEdit>
#include <QLocale>

class QCalendarWidget;

namespace Sched {

class TDateTextEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDateTextEdit(QWidget *parent = nullptr, const QLocale &locale = QLocale());

    /// The locale's short date format ("M/d/yy", "dd.MM.yy", "d MMM yyyy").
    QString displayFormat() const { return m_format; }
    /// The date the text gives; invalid when it gives none.
    QDate date() const { return ParseDate(text(), m_locale); }
    bool HasValidDate() const { return date().isValid(); }
    /// Shows \a date in the display format.
    void setDate(const QDate &date);
    /// Opens the calendar under the box (the button at its end does).
    void ShowCalendar();
    /// The calendar while it is open, else null.
    QCalendarWidget *Calendar() const { return m_calendar; }

    /// \a text as a date of \a locale; invalid when it is none (see the head of this file).
    static QDate ParseDate(const QString &text, const QLocale &locale);

Q_SIGNALS:
    void dateChanged();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLocale m_locale;
    QString m_format;
    QCalendarWidget *m_calendar = nullptr;
};

} // namespace Sched
