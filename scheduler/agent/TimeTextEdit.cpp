/*
 * Turns free text into a time of day and writes times back in the locale's long format. Each text
 * change parses the whole text again, updates the red mark and then emits timeChanged. No parsed
 * value is stored, so time() follows the text in the box. Only setTime and losing the focus
 * rewrite that text, and a rewrite that alters it passes through the same textChanged path.
 */
#include "scheduler/agent/TimeTextEdit.h"

#include <QFocusEvent>
#include <QRegularExpression>

namespace Sched {

namespace {

/// The locale's long time format without its time-zone part.
QString DisplayFormatOf(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The blanks around the zone letters go with them, so "h:mm:ss AP t" becomes "h:mm:ss AP".
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return format.trimmed();
}

} // namespace

TTimeTextEdit::TTimeTextEdit(QWidget *parent, const QLocale &locale)
    : QLineEdit(parent), m_locale(locale), m_format(DisplayFormatOf(locale))
{
    setToolTip(QStringLiteral("A time of day, such as %1")
                   .arg(m_locale.toString(QTime(18, 30, 0), m_format)));
    // The mark is brought up to date first, so a timeChanged handler finds it matching the new
    // text.
    connect(this, &QLineEdit::textChanged, this, [this] {
        MarkTypedValue(this, "invalidTime", HasValidTime());
        emit timeChanged();
    });
}

void TTimeTextEdit::setTime(const QTime &time)
{
    // An invalid time shows as midnight, not as an empty box.
    const QTime shown = time.isValid() ? QTime(time.hour(), time.minute(), time.second())
                                       : QTime(0, 0);
    setText(m_locale.toString(shown, m_format));
}

QTime TTimeTextEdit::ParseTime(const QString &text, const QLocale &locale)
{
    // Groups 1 to 3 are hour, minutes and seconds, group 4 is the AM/PM marker: "6 pm" gives "6",
    // nothing, nothing, "pm".
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2})(?:[:.](\\d{1,2}))?(?:[:.](\\d{1,2}))?\\s*(\\S+)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return QTime();
    int hour = m.captured(1).toInt();
    const bool hasMinutes = m.capturedLength(2) > 0;
    const int minute = hasMinutes ? m.captured(2).toInt() : 0;
    const int second = m.capturedLength(3) > 0 ? m.captured(3).toInt() : 0;
    // Two-digit minutes and seconds: "6:5" is no time anyone writes by intent.
    if ((hasMinutes && m.capturedLength(2) != 2)
        || (m.capturedLength(3) > 0 && m.capturedLength(3) != 2))
        return QTime();
    const QString marker = m.captured(4);
    if (marker.isEmpty()) {
        // A bare number is refused without a marker: "6" is invalid, "6:00" is six in the morning.
        if (!hasMinutes || hour > 23)
            return QTime();
    } else {
        const auto is = [&marker](const QString &word) {
            return !word.isEmpty() && marker.compare(word, Qt::CaseInsensitive) == 0;
        };
        const bool am = is(locale.amText()) || is(QStringLiteral("AM"));
        const bool pm = is(locale.pmText()) || is(QStringLiteral("PM"));
        // am == pm refuses a marker that matches neither text, and one that matches both.
        if (am == pm || hour < 1 || hour > 12)
            return QTime();
        // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12, 6
        // PM is 18.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (minute > 59 || second > 59)
        return QTime();
    return QTime(hour, minute, second);
}

void MarkTypedValue(QLineEdit *edit, const char *mark, bool valid)
{
    // A property never set reads as false, so an unmarked box counts as valid and the style sheet
    // changes only when validity does.
    if (edit->property(mark).toBool() == !valid)
        return;
    edit->setProperty(mark, !valid);
    edit->setStyleSheet(valid ? QString()
                              : QStringLiteral("QLineEdit { color: #b00000; border: 1px solid "
                                               "#d00000; }"));
}

void TTimeTextEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const QTime value = time();
    if (value.isValid())
        setTime(value);
}

} // namespace Sched
