/*
 * Implements a line edit that reads its whole text as one date. ParseDate does the work: it splits
 * the text into three tokens, finds out which is day, month and year, and lets QDate judge the
 * result. The date is not stored; date() parses the current text each time it is asked, so typing,
 * setDate and a pick from the calendar all act by changing the text. The textChanged signal then
 * updates the mark and emits dateChanged.
 */
#include "scheduler/agent/DateTextEdit.h"

#include "scheduler/agent/TimeTextEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>

namespace Sched {

namespace {

/// The order of day, month and year in \a format: "dMy", "Mdy", "yMd".
QString FieldOrderOf(const QString &format)
{
    // Keeps the first appearance of each letter: "M/d/yy" gives "Mdy" and "dd.MM.yy" gives "dMy".
    // A format that lacks one of the three falls back to "dMy", so callers can rely on three
    // distinct letters.
    QString order;
    for (const QChar c : format) {
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order += c;
    }
    return order.size() == 3 ? order : QStringLiteral("dMy");
}

// Accepts ASCII digits only; an empty token is not a number.
bool IsDigits(const QString &token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// ParseDate splits at dots, so its tokens hold none. A locale name such as "Jan." has to lose its
// dot before it can match the token "Jan".
QString WithoutDots(QString text)
{
    return text.remove(u'.').trimmed();
}

/// 1..12 for a month name of \a locale (long or short, as a date or on its own), else 0.
int MonthByName(const QString &token, const QLocale &locale)
{
    for (int m = 1; m <= 12; ++m) {
        for (const QString &name :
             {locale.monthName(m, QLocale::LongFormat), locale.monthName(m, QLocale::ShortFormat),
              locale.standaloneMonthName(m, QLocale::LongFormat),
              locale.standaloneMonthName(m, QLocale::ShortFormat)}) {
            if (!name.isEmpty() && WithoutDots(name).compare(token, Qt::CaseInsensitive) == 0)
                return m;
        }
    }
    return 0;
}

bool IsDayName(const QString &token, const QLocale &locale)
{
    for (int d = 1; d <= 7; ++d) {
        for (const QString &name :
             {locale.dayName(d, QLocale::LongFormat), locale.dayName(d, QLocale::ShortFormat)}) {
            if (!name.isEmpty() && WithoutDots(name).compare(token, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

/// A year of two digits is of this century, one of four is itself; else 0.
int YearOf(const QString &token)
{
    // "27" gives 2027 and "00" gives 2000. A length of one, three or five digits falls through to
    // 0, which ParseDate refuses.
    if (token.size() == 2)
        return 2000 + token.toInt();
    if (token.size() == 4)
        return token.toInt();
    return 0;
}

QIcon CalendarIcon(const QColor &ink)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 3.5, 11, 10), 1.5, 1.5);
    p.fillRect(QRectF(2.5, 3.5, 11, 3), ink);
    p.drawLine(QPointF(5.5, 2), QPointF(5.5, 4.5));
    p.drawLine(QPointF(10.5, 2), QPointF(10.5, 4.5));
    // Two rows of three day marks: the left edges are at 4.5, 7.2 and 9.9, the top edges at 8 and
    // 10.6, all inside the frame.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col)
            p.fillRect(QRectF(4.5 + col * 2.7, 8 + row * 2.6, 1.6, 1.6), ink);
    }
    return QIcon(pixmap);
}

} // namespace

TDateTextEdit::TDateTextEdit(QWidget *parent, const QLocale &locale)
    : QLineEdit(parent), m_locale(locale), m_format(locale.dateFormat(QLocale::ShortFormat))
{
    // The sample day 25 cannot be mistaken for a month, so the tip makes the order of the fields
    // plain.
    setToolTip(QStringLiteral("A date, such as %1")
                   .arg(m_locale.toString(QDate(2027, 1, 25), m_format)));
    QAction *button = addAction(CalendarIcon(palette().color(QPalette::Text)),
                                QLineEdit::TrailingPosition);
    button->setObjectName(QStringLiteral("aCalendar"));
    button->setToolTip(QStringLiteral("Choose the date from a calendar (Alt+Down)"));
    connect(button, &QAction::triggered, this, &TDateTextEdit::ShowCalendar);
    // textChanged comes for typed text and for setText alike, so a date set by code also updates
    // the mark and is announced.
    connect(this, &QLineEdit::textChanged, this, [this] {
        MarkTypedValue(this, "invalidDate", HasValidDate());
        emit dateChanged();
    });
}

void TDateTextEdit::setDate(const QDate &date)
{
    setText(date.isValid() ? m_locale.toString(date, m_format) : QString());
}

QDate TDateTextEdit::ParseDate(const QString &text, const QLocale &locale)
{
    // A run of separators counts as one, and empty parts are skipped, so "5. 1. 27" and a trailing
    // dot cause no extra tokens.
    static const QRegularExpression separators(QStringLiteral("[\\s./,-]+"));
    QStringList tokens;
    for (const QString &token : text.trimmed().split(separators, Qt::SkipEmptyParts)) {
        if (!IsDigits(token) && IsDayName(token, locale))
            continue;   // "Tuesday, 5 January 2027"
        tokens << token;
    }
    // All three parts are required; "5 January" without a year is no date.
    if (tokens.size() != 3)
        return QDate();
    int month = 0;
    int monthToken = -1;
    for (int i = 0; i < 3; ++i) {
        if (IsDigits(tokens[i]))
            continue;
        month = monthToken < 0 ? MonthByName(tokens[i], locale) : 0;
        if (month == 0)
            return QDate();   // a word that is no month, or a second one
        monthToken = i;
    }
    // Which token is which: a four-digit first number is a year (year-month-day); else the
    // locale's order.
    QString order = FieldOrderOf(locale.dateFormat(QLocale::ShortFormat));
    // When the month name comes first, the first number is the second token: in "Jan 5 2027" the
    // token tested for four digits is "5".
    const int firstNumber = monthToken == 0 ? 1 : 0;
    if (tokens[firstNumber].size() == 4)
        order = QStringLiteral("yMd");
    if (monthToken >= 0) {
        // The name is the month; the two numbers keep the order of day and year.
        QString rest = order;
        rest.remove(u'M');
        order.clear();
        // Puts M where the name stands and fills the other places from the remaining order. For "5
        // Jan 2027" in en_US the order "Mdy" leaves "dy", which becomes "dMy"; "2027 Jan 5" starts
        // from "yMd", leaves "yd" and becomes "yMd" again.
        for (int i = 0, r = 0; i < 3; ++i)
            order += i == monthToken ? QChar(u'M') : rest[r++];
    }
    int day = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString &token = tokens[i];
        switch (order[i].unicode()) {
        case u'd':
            if (token.size() > 2)
                return QDate();
            day = token.toInt();
            break;
        case u'M':
            if (i == monthToken)
                break;
            if (token.size() > 2)
                return QDate();
            month = token.toInt();
            break;
        case u'y':
            year = YearOf(token);
            if (year <= 0)
                return QDate();
            break;
        }
    }
    // QDate refuses what does not exist, such as 30 February. Fields are not swapped to make a
    // date fit: "25/1/27" in en_US means month 25 and is invalid.
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

void TDateTextEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A text that is no date stays as typed, so the user can mend it. One already in display form
    // is set again unchanged, which emits no dateChanged.
    const QDate value = date();
    if (value.isValid())
        setDate(value);
}

void TDateTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4
        || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        ShowCalendar();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDateTextEdit::ShowCalendar()
{
    // One calendar at a time: m_calendar stays set until the popup is destroyed.
    if (m_calendar || !isEnabled())
        return;
    // A popup of the box's own: it belongs to the box's (modal) dialog.
    auto *calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("calCalendar"));
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setLocale(m_locale);
    calendar->setFirstDayOfWeek(m_locale.firstDayOfWeek());
    calendar->setGridVisible(true);
    const QDate shown = date();
    calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    const auto take = [this, calendar](const QDate &picked) {
        setDate(picked);
        calendar->close();
        setFocus(Qt::PopupFocusReason);
    };
    // A click on a day gives clicked, while Enter or a double click gives activated; both have to
    // take the date.
    connect(calendar, &QCalendarWidget::clicked, this, take);
    connect(calendar, &QCalendarWidget::activated, this, take);
    // The popup deletes itself on closing, also when nothing was picked. Clearing the pointer here
    // keeps Calendar() from returning a dead object and lets ShowCalendar open a new one.
    connect(calendar, &QObject::destroyed, this, [this] { m_calendar = nullptr; });
    m_calendar = calendar;
    calendar->adjustSize();
    // A popup is a window of its own and is placed in screen coordinates, here at the lower left
    // corner of the box.
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

} // namespace Sched
