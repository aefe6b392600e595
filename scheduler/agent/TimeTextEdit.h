#pragma once

// A time-of-day box that keeps what the user types (TTimeTextEdit): the whole text is read as
// one time when it is typed, in the locale's long format or the usual other forms, and the
// box never changes a part on its own. Accepted: hours, minutes and optional seconds
// separated by ':' or '.', on a 24-hour clock, or 1..12 with the locale's AM/PM text (or
// "AM"/"PM"); "6:00:00 PM", "18:00", "18.00.00" and "6 pm" are all 18:00. Anything else
// leaves time() invalid and the box marked, until it is mended; a valid text is shown in
// the display format when the box loses the focus.

#include <QLineEdit>
#include <QLocale>
#include <QTime>

namespace Sched {

class TTimeTextEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TTimeTextEdit(QWidget *parent = nullptr, const QLocale &locale = QLocale());

    /// The locale's long time format without the time zone ("h:mm:ss AP", "HH:mm:ss").
    QString displayFormat() const { return m_format; }
    /// The time the text gives; invalid when it gives none.
    QTime time() const { return ParseTime(text(), m_locale); }
    bool HasValidTime() const { return time().isValid(); }
    /// Shows \a time in the display format (seconds kept, milliseconds dropped).
    void setTime(const QTime &time);

    /// \a text as a time of \a locale; invalid when it is none (see the head of this file).
    static QTime ParseTime(const QString &text, const QLocale &locale);

Q_SIGNALS:
    void timeChanged();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    QLocale m_locale;
    QString m_format;
};

/// Marks \a edit (a red frame and text) while it holds no valid value, and clears the mark
/// once it does; the dynamic property \a mark ("invalidTime", "invalidDate") tells which.
/// Nothing else of the box is changed for it.
void MarkTypedValue(QLineEdit *edit, const char *mark, bool valid);

} // namespace Sched
