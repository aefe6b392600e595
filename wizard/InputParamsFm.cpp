/*
 * Converts parameter values between a fixed stored text form and the user's locale, and edits them
 * in a scrolling frame with one row per parameter. SetParams builds the rows, NullChanged and
 * ValueTyped keep the Null box and the editor of a row in agreement, and ApplyValues writes the
 * result back. ParamStoredValue and ParamShownValue are the two directions of the conversion; the
 * validator uses the former too, so what it accepts as complete is what can be stored. The row
 * lists share one index and must grow and empty together.
 */
#include "wizard/InputParamsFm.h"

#include "core/meta/DataSet.h"
#include "core/project/QueryParams.h"
#include "core/system/NamedTexts.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QValidator>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString NullText = QStringLiteral("Null");

bool IsInvariant(const QLocale &locale)
{
    return locale.language() == QLocale::C;
}

const QString IsoDate = QStringLiteral("yyyy-MM-dd");
const QString IsoTime = QStringLiteral("HH:mm:ss");

/// The locale's short date form with a four-digit year (a two-digit one reads 2024 as 1924).
QString ShownDateFormat(const QLocale &locale)
{
    if (IsInvariant(locale))
        return IsoDate;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A short form such as "dd.MM.yy" becomes "dd.MM.yyyy"; a run of y of another length ends up
    // as four as well.
    format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

/// The locale's short time form with seconds.
QString ShownTimeFormat(const QLocale &locale)
{
    if (IsInvariant(locale))
        return IsoTime;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    const int minutes = format.indexOf(QStringLiteral("mm"));
    // The separator is copied from in front of the minutes, so "h:mm AP" becomes "h:mm:ss AP" and
    // "H.mm" becomes "H.mm.ss". A form that already has seconds stays as it is.
    if (!format.contains(QLatin1Char('s')) && minutes > 0)
        format.insert(minutes + 2, format.at(minutes - 1) + QStringLiteral("ss"));
    return format;
}

/// The time form without its seconds (the user may leave them out).
QString WithoutSeconds(QString format)
{
    const int seconds = format.indexOf(QStringLiteral("ss"));
    // Takes the separator along with the two letters: "h:mm:ss AP" becomes "h:mm AP".
    if (seconds > 0)
        format.remove(seconds - 1, 3);
    return format;
}

/// A form that also reads one-digit days, months, hours, minutes and seconds.
QString Lenient(QString format)
{
    // Matches a letter that occurs exactly twice in a row, so "dd.MM.yyyy" becomes "d.M.yyyy"
    // while "MMM" and the year keep their length.
    static const QRegularExpression pairs(
        QStringLiteral("(?<![dMHhms])([dMHhms])\\1(?![dMHhms])"));
    return format.replace(pairs, QStringLiteral("\\1"));
}

// Tries the locale's form first and the ISO form second, so a text that both could read is taken
// the locale's way.
QDate ReadDate(const QString &text, const QLocale &locale)
{
    // A two-digit year is refused rather than read as one of the first century.
    QDate date = QDate::fromString(text, Lenient(ShownDateFormat(locale)));
    if (!date.isValid() || date.year() < 1000)
        date = QDate::fromString(text, Qt::ISODate);
    return date;
}

/// Narrow and no-break blanks (some locales put them before AM and PM) as the blank typed.
QString PlainBlanks(QString text)
{
    text.replace(QChar(0x202F), QLatin1Char(' '));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

QTime ReadTime(const QString &text, const QLocale &locale)
{
    // Form and text both get plain blanks, otherwise a typed blank before PM would not match a
    // locale that uses a narrow one.
    const QString shown = PlainBlanks(ShownTimeFormat(locale));
    // The forms run from the locale's to the stored one, each with and without seconds. With
    // "HH:mm:ss" as the shown form, "9:05" fails on "H:m:s", then fits "H:m" and is read as
    // 09:05:00.
    for (const QString &format : {shown, WithoutSeconds(shown), IsoTime, QStringLiteral("HH:mm")}) {
        const QTime time = locale.toTime(PlainBlanks(text), Lenient(format));
        if (time.isValid())
            return time;
    }
    return QTime();
}

// Rewrites the typed text instead of printing the parsed double, so the digits stay as typed and
// "1.50" is not shortened. The locale's reading comes first: in a German locale "1.234" means
// 1234, and the stored form is tried when that reading fails.
QString StoredNumber(const QString &text, const QLocale &locale)
{
    bool ok = false;
    if (!IsInvariant(locale)) {
        locale.toDouble(text, &ok);
        if (ok) {
            QString stored = text;
            // Group separators have to go before the decimal sign is replaced. German "1.234,5"
            // becomes "1234,5" and then "1234.5"; in the other order the new point would be
            // removed too.
            stored.remove(locale.groupSeparator());
            stored.replace(locale.decimalPoint(), QStringLiteral("."));
            stored.replace(locale.negativeSign(), QStringLiteral("-"));
            stored.replace(locale.positiveSign(), QStringLiteral("+"));
            stored.replace(locale.exponential(), QStringLiteral("e"), Qt::CaseInsensitive);
            // The rewritten text must itself read as a C locale number, or it is not returned as a
            // stored value.
            QLocale::c().toDouble(stored, &ok);
            if (ok)
                return stored;
        }
    }
    QLocale::c().toDouble(text, &ok);   // the stored form itself
    return ok ? text : QString();
}

QString Placeholder(TParamEditorKind kind, const QLocale &locale)
{
    switch (kind) {
    case pekNumber: return QStringLiteral("0") + locale.decimalPoint() + QStringLiteral("0");
    case pekDate: return ShownDateFormat(locale).toLower();
    case pekTime: return ShownTimeFormat(locale).toLower();
    case pekDateTime:
        return (ShownDateFormat(locale) + QLatin1Char(' ') + ShownTimeFormat(locale)).toLower();
    default: return QString();
    }
}

/// Lets through what may be typed on the way to a value of the kind, in the locale's form or
/// the stored one.
class TParamValidator : public QValidator
{
public:
    TParamValidator(TParamEditorKind kind, const QLocale &locale, QObject *parent)
        : QValidator(parent), m_kind(kind), m_locale(locale)
    {
        QString allowed = QStringLiteral("0123456789 ");
        if (kind == pekNumber) {
            allowed += QStringLiteral("+-eE.,") + locale.decimalPoint() + locale.groupSeparator()
                       + locale.negativeSign() + locale.positiveSign() + locale.exponential();
        } else {
            allowed += QStringLiteral("-:T./,") + Placeholder(kind, locale)
                       + locale.amText() + locale.pmText();
        }
        for (const QChar c : allowed) {
            if (c.isLetter() && kind != pekNumber && c != QLatin1Char('T')
                && !(locale.amText() + locale.pmText()).contains(c, Qt::CaseInsensitive))
                continue;   // the letters of a format's placeholder are no input
            // Both cases go in, so "pm" can be typed where the locale writes "PM".
            m_allowed.insert(c.toLower());
            m_allowed.insert(c.toUpper());
        }
    }
    // Intermediate keeps unfinished text in the editor, while Invalid makes it refuse the
    // keystroke. For a date, "2024-0" is Intermediate and "2024-03-01" is Acceptable.
    State validate(QString &input, int &) const override
    {
        if (input.trimmed().isEmpty())
            return Intermediate;
        // The complete value is tried before the characters are checked, so m_allowed matters just
        // for unfinished text.
        if (!ParamStoredValue(m_kind, input, m_locale).isNull())
            return Acceptable;
        for (const QChar c : input) {
            if (!m_allowed.contains(c))
                return Invalid;
        }
        return Intermediate;
    }

private:
    TParamEditorKind m_kind;
    QLocale m_locale;
    QSet<QChar> m_allowed;
};

} // namespace

QString ParamShownValue(TParamEditorKind kind, const QString &stored, const QLocale &locale)
{
    const QString t = stored.trimmed();
    // Returned as given, so that an empty text is not mistaken for the null text that means "no
    // value of this kind".
    if (t.isEmpty())
        return stored;
    switch (kind) {
    case pekNumber: {
        bool ok = false;
        QLocale::c().toDouble(t, &ok);
        if (!ok)
            return QString();
        if (IsInvariant(locale))
            return t;
        QString shown = t;
        // No group separators are added: "-1234.5" shows as "-1234,5" in a German locale, which
        // StoredNumber reads back to the same text.
        shown.replace(QLatin1Char('.'), locale.decimalPoint());
        shown.replace(QLatin1Char('-'), locale.negativeSign());
        return shown;
    }
    case pekDate: {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        return date.isValid() ? locale.toString(date, ShownDateFormat(locale)) : QString();
    }
    case pekTime: {
        QTime time = QTime::fromString(t, IsoTime);
        if (!time.isValid())
            time = QTime::fromString(t, QStringLiteral("HH:mm"));
        return time.isValid() ? locale.toString(time, ShownTimeFormat(locale)) : QString();
    }
    case pekDateTime: {
        // A "T" between date and time is accepted as well as a blank. If that fails, the text is
        // tried as a date alone and gets midnight as its time.
        QDateTime at = QDateTime::fromString(QString(t).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                             IsoDate + QLatin1Char(' ') + IsoTime);
        if (!at.isValid())
            at = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        if (!at.isValid())
            return QString();
        return locale.toString(at.date(), ShownDateFormat(locale)) + QLatin1Char(' ')
               + locale.toString(at.time(), ShownTimeFormat(locale));
    }
    default: return stored;
    }
}

// Gives the stored form or a null text, which callers test with isNull. German "1.3.2024 9:05" as
// a date-time is cut at the blank, read as two parts and returned as "2024-03-01 09:05:00".
QString ParamStoredValue(TParamEditorKind kind, const QString &shown, const QLocale &locale)
{
    const QString t = shown.trimmed();
    switch (kind) {
    case pekNumber: return t.isEmpty() ? QString() : StoredNumber(t, locale);
    case pekDate: {
        const QDate date = ReadDate(t, locale);
        return date.isValid() ? date.toString(IsoDate) : QString();
    }
    case pekTime: {
        const QTime time = ReadTime(t, locale);
        return time.isValid() ? time.toString(IsoTime) : QString();
    }
    case pekDateTime: {
        // The date and the time part at the first blank (or "T") after the date.
        const qsizetype cut = t.indexOf(QRegularExpression(QStringLiteral("[ T]")));
        const QDate date = ReadDate(cut < 0 ? t : t.left(cut), locale);
        if (!date.isValid())
            return QString();
        // A date with nothing after it means midnight, but a time that was begun and cannot be
        // read, as in "2024-03-01 9", makes the whole value null.
        QTime time(0, 0);
        if (cut >= 0 && !t.mid(cut + 1).trimmed().isEmpty())
            time = ReadTime(t.mid(cut + 1).trimmed(), locale);
        if (!time.isValid())
            return QString();
        return date.toString(IsoDate) + QLatin1Char(' ') + time.toString(IsoTime);
    }
    default: return shown;
    }
}

TParamEditorKind ParamEditorKind(int dataType)
{
    switch (dataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return pekNumber;
    case ftDate: return pekDate;
    case ftTime: return pekTime;
    case ftDateTime: return pekDateTime;
    // Types not listed above, ftUnknown among them, get a plain text editor without a validator.
    default: return pekText;
    }
}

TInputParamsFrame::TInputParamsFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("InputParamsFrame"));
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    // Makes m_rows follow the width of the viewport. The rows have no layout of their own, so the
    // event filter installed below passes the new width on to the editors.
    m_scrollBox->setWidgetResizable(true);
    m_scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("paRows"));
    m_scrollBox->setWidget(m_rows);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollBox);
    m_rows->installEventFilter(this);
}

bool TInputParamsFrame::SetEditorValue(QLineEdit *editor, TParamEditorKind kind,
                                       const QString &text) const
{
    const QString shown = ParamShownValue(kind, text, m_locale);
    // A null result for a text that was not null means the kind refused it; a null text itself
    // just empties the editor.
    if (shown.isNull() && !text.isNull())
        return false;
    // setText does not emit textEdited, so filling an editor here does not reach ValueTyped and
    // leaves the Null box alone.
    editor->setText(shown);
    return true;
}

QString TInputParamsFrame::EditorValue(int index) const
{
    const QString typed = m_editors[size_t(index)]->text();
    const TParamEditorKind kind = m_kinds[size_t(index)];
    if (kind == pekText || typed.trimmed().isEmpty())
        return typed;
    const QString stored = ParamStoredValue(kind, typed, m_locale);
    return stored.isNull() ? typed : stored;   // an unfinished value as typed, for its error
}

void TInputParamsFrame::ClearControls()
{
    // Last first, as the rows were made.
    const QList<QWidget *> children = m_rows->findChildren<QWidget *>(
        QString(), Qt::FindDirectChildrenOnly);
    // Deleting the widgets also ends their connections, whose handlers hold row numbers that are
    // no longer valid.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        delete *it;
    m_labels.clear();
    m_nullBoxes.clear();
    m_editors.clear();
    m_kinds.clear();
    m_savedValues.clear();
    m_nextTop = 8;
    m_rows->setMinimumHeight(0);
}

void TInputParamsFrame::FocusValue(int index)
{
    if (index < 0 || size_t(index) >= m_editors.size())
        return;
    QLineEdit *editor = m_editors[size_t(index)];
    m_scrollBox->ensureWidgetVisible(editor);
    editor->setFocus(Qt::TabFocusReason);
    editor->selectAll();
}

// Looks the value up by name, so rows sharing a name start from the same value, although
// ApplyValues writes each row to its own parameter. m_params must be set and index must be in
// range.
QString TInputParamsFrame::GetParamValue(int index) const
{
    const TQueryParameter *own = m_params->GetItem(index);
    const TQueryParameter *found = m_params->FindParam(own->Name);
    return found ? found->Value : NullText;
}

void TInputParamsFrame::SetParams(TQueryParameters *params)
{
    ClearControls();
    m_params = params;
    // Taken anew for each list and then kept, so that showing and reading back a row use the same
    // locale.
    m_locale = QLocale();
    if (!params)
        return;
    const QFontMetrics metrics(window()->font());
    m_labelWidth = 0;
    // The widest name is needed before the first row is placed, because the columns of all rows
    // line up.
    for (int i = 0; i < params->Count(); ++i)
        m_labelWidth = qMax(m_labelWidth, metrics.horizontalAdvance(params->GetItem(i)->Name));
    m_labelWidth += 8;
    const QString nullCaption = GetNamedText(QStringLiteral("sNullValue"), NullText);
    m_nullBoxWidth = metrics.horizontalAdvance(nullCaption) + 29;
    // The viewport may not have its final width yet; the event filter corrects the editors when
    // the rows are resized.
    const int width = qMax(m_scrollBox->viewport()->width(), 200);
    for (int i = 0; i < params->Count(); ++i) {
        const TQueryParameter *param = params->GetItem(i);
        auto *label = new QLabel(param->Name, m_rows);
        label->setObjectName(QStringLiteral("laParam%1").arg(i));
        label->setGeometry(8, m_nextTop, m_labelWidth, 21);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *box = new QCheckBox(nullCaption, m_rows);
        box->setObjectName(QStringLiteral("cbNull%1").arg(i));
        box->setGeometry(m_labelWidth + 16, m_nextTop, m_nullBoxWidth, 21);
        // Set before the signal is connected: NullChanged needs the entries of row i, which are
        // appended further down.
        box->setChecked(GetParamValue(i).compare(NullText, Qt::CaseInsensitive) == 0);
        const TParamEditorKind kind = ParamEditorKind(param->DataType);
        auto *editor = new QLineEdit(m_rows);
        editor->setObjectName(QStringLiteral("edParam%1").arg(i));
        editor->setPlaceholderText(Placeholder(kind, m_locale));
        if (kind != pekText)
            editor->setValidator(new TParamValidator(kind, m_locale, editor));
        // Leaves gaps of 8 between the columns. A label width of 60 and a box width of 70 put the
        // box at 76 to 146 and the editor at 154; in a width of 400 the editor is 238 wide.
        const int left = m_labelWidth + m_nullBoxWidth + 24;
        editor->setGeometry(left, m_nextTop, qMax(60, width - left - 8),
                            editor->sizeHint().height());
        label->setBuddy(editor);
        m_labels.push_back(label);
        m_nullBoxes.push_back(box);
        m_editors.push_back(editor);
        m_kinds.push_back(kind);
        m_savedValues.push_back(GetParamValue(i));
        connect(box, &QCheckBox::toggled, this, [this, i] { NullChanged(i); });
        connect(editor, &QLineEdit::textEdited, this,
                [this, i](const QString &text) { ValueTyped(i, text); });
        // Gives the row its first content by hand. An unticked row shows its stored value; a
        // ticked one saves the still empty editor's text, so unticking it later starts empty.
        NullChanged(i);
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(box),
                           static_cast<QWidget *>(editor)}) {
            w->setProperty("ParamIndex", i);
            // Children added to a parent that is already visible stay hidden until they are shown.
            w->show();
        }
        m_nextTop += qMax(editor->height(), 21) + 4;
    }
    // With this minimum the scroll area scrolls instead of squeezing the rows. Three editors 24
    // high give 8 + 3 * 28 = 92, so 96 is needed.
    m_rows->setMinimumHeight(GetNeededHeight());
}

// Ticking Null puts the editor's value aside and empties the editor; unticking brings the value
// back, so a box ticked by mistake loses nothing.
void TInputParamsFrame::NullChanged(int index)
{
    QCheckBox *box = m_nullBoxes[size_t(index)];
    QLineEdit *editor = m_editors[size_t(index)];
    const TParamEditorKind kind = m_kinds[size_t(index)];
    if (box->isChecked()) {
        // Must come before clear(), which would leave nothing to save.
        m_savedValues[size_t(index)] = EditorValue(index);
        editor->clear();
        editor->setPlaceholderText(box->text());
        return;
    }
    editor->setPlaceholderText(Placeholder(kind, m_locale));
    if (m_typing)
        return;   // the value typed stays
    const QString &saved = m_savedValues[size_t(index)];
    if (saved == NullText || (saved.isEmpty() && kind != pekText))
        editor->clear();
    else
        SetEditorValue(editor, kind, saved);   // a text it cannot take leaves it
}

void TInputParamsFrame::ValueTyped(int index, const QString &text)
{
    QCheckBox *box = m_nullBoxes[size_t(index)];
    if (!box->isChecked() || text.isEmpty())
        return;
    // setChecked runs NullChanged before it returns, and the flag stops that call from replacing
    // the typed character with the saved value.
    m_typing = true;
    box->setChecked(false);
    m_typing = false;
}

void TInputParamsFrame::ApplyValues()
{
    if (!m_params)
        return;
    // The second bound matters after ClearControls: m_params may still be set although there are
    // no rows, and then nothing is written.
    for (int i = 0; i < m_params->Count() && i < int(m_editors.size()); ++i) {
        TQueryParameter *param = m_params->GetItem(i);
        param->Value = m_nullBoxes[size_t(i)]->isChecked() ? NullText : EditorValue(i);
    }
}

bool TInputParamsFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The editors reach to the right edge of the rows, whatever the scroll bar leaves.
    if (watched == m_rows && event->type() == QEvent::Resize) {
        // Keeps a right margin of 8 and a minimum width of 60, the same limits SetParams uses.
        for (QLineEdit *editor : m_editors)
            editor->resize(qMax(60, m_rows->width() - editor->x() - 8), editor->height());
    }
    return TBaseFrame::eventFilter(watched, event);
}
