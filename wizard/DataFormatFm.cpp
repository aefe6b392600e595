/*
 * Shows and edits the text formats of an export, with a live sample beside the number, date, time
 * and currency settings. The constructor builds the groups, fills the lists with default values
 * and then connects each list to the method that redraws its sample. LoadFormats puts a
 * TDataWriterFormats into the controls and SaveFormats reads the controls back; between the two
 * the controls themselves hold the state. Separators pass through SeparatorToText and
 * SeparatorFromText, which have to stay each other's inverse. Two free functions tell whether an
 * export type stores such formats and format the sample numbers.
 */
#include "wizard/DataFormatFm.h"

#include "core/project/ExportCommon.h"
#include "core/system/NamedTexts.h"
#include "core/writers/CoreDataWriter.h"
#include "core/writers/WriterRegistry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <QRegularExpressionValidator>

namespace {

// Seven digits before the point show the grouping twice, and two after it show the decimal symbol.
constexpr double SampleValue = 1234567.89;

QComboBox *NewList(QWidget *parent, const char *name, bool editable)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setEditable(editable);
    // By default Qt adds typed text to an editable list on Enter; here it stays in the edit field
    // only.
    if (editable)
        list->setInsertPolicy(QComboBox::NoInsert);
    return list;
}

QLabel *NewSample(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Room for 12 digits, the length of "1,234,567.89". It is a minimum, so a longer sample can
    // still widen the label.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    return label;
}

/// A group of rows "label, control, sample".
class TGroupRows
{
public:
    // A helper for building only: the group box belongs to parent and the grid to the box, so both
    // live on when this object goes out of scope.
    TGroupRows(QWidget *parent, const char *name, const char *caption)
    {
        // A doubled ampersand shows as one.
        Group = new QGroupBox(GetNamedText(QLatin1String(name), QString::fromUtf8(caption)),
                              parent);
        Group->setObjectName(QLatin1String(name));
        m_grid = new QGridLayout(Group);
        // The column of controls takes the spare width; labels and samples keep their own.
        m_grid->setColumnStretch(1, 1);
    }
    template <class W> W *Add(W *control, const char *label, const char *caption,
                              QLabel *sample = nullptr)
    {
        // Controls and samples are created with the frame as parent and move into the group here.
        // The control comes back in its own type, so the caller can store it in the same
        // statement.
        control->setParent(Group);
        m_grid->addWidget(NewBuddyLabel(Group, QLatin1String(label), QString::fromUtf8(caption),
                                        control),
                          m_row, 0);
        m_grid->addWidget(control, m_row, 1);
        if (sample) {
            sample->setParent(Group);
            m_grid->addWidget(sample, m_row, 2);
        }
        ++m_row;
        return control;
    }
    QGroupBox *Group;

private:
    QGridLayout *m_grid;
    int m_row = 0;
};

/// Shows \a text in a fixed list, adding it when the list lacks it (a loaded value is kept).
void ShowFixed(QComboBox *list, const QString &text)
{
    // The list cannot be edited, so setCurrentText would ignore a text it lacks. The missing text
    // is inserted at the top instead: 12 currency digits, which the list of 0 to 9 lacks, become
    // entry 0 and are selected.
    int index = list->findText(text);
    if (index < 0) {
        list->insertItem(0, text);
        index = 0;
    }
    list->setCurrentIndex(index);
}

void CopyList(const QComboBox *from, QComboBox *to)
{
    to->clear();
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->itemText(i));
    // The entries were copied in the same order, so the index selects the same text; -1 leaves
    // both without a selection.
    to->setCurrentIndex(from->currentIndex());
}

} // namespace

bool ExportTypeStoresDataFormats(int code)
{
    // The quick test by code comes first and spares creating an options object for types without
    // formats.
    if (!ExportTypeHasDataFormats(code))
        return false;
    // A temporary options object is made just to ask its meta-object for a "DataFormats" property,
    // inherited ones included. A code without options gives false.
    const std::unique_ptr<TDataWriterProperties> options(CreateExportOptions(code));
    return options && options->metaObject()->indexOfProperty("DataFormats") >= 0;
}

QString FormatSampleNumber(double value, int decimals, QChar decimalSeparator,
                           QChar groupSeparator)
{
    // The sign is taken off so that it does not count as a digit in the grouping, and goes back on
    // at the end. QString::number writes a point whatever the locale is, which the next line
    // relies on.
    const QString fixed = QString::number(std::abs(value), 'f', qBound(0, decimals, 15));
    const int point = fixed.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? fixed : fixed.left(point);
    QString text;
    for (int i = 0; i < whole.size(); ++i) {
        // A separator goes before a digit when the digits left, this one included, are a multiple
        // of three. For "1234567" that is at i = 1 (6 left) and i = 4 (3 left), giving
        // "1,234,567". A null separator turns grouping off.
        if (i > 0 && (whole.size() - i) % 3 == 0 && !groupSeparator.isNull())
            text += groupSeparator;
        text += whole.at(i);
    }
    // With 0 decimals there is no point in the text, so the decimal symbol is left out too:
    // 1234567.89 becomes 1234568, rounded.
    if (point >= 0)
        text += decimalSeparator + fixed.mid(point + 1);
    return value < 0 ? QLatin1Char('-') + text : text;
}

QChar TDataFormatFrame::SeparatorFromText(const QString &text)
{
    // Empty text gives the null character, which means "no separator" to FormatSampleNumber and to
    // SeparatorToText.
    if (text.isEmpty())
        return QChar();
    if (text == QLatin1String("SPACE"))
        return QLatin1Char(' ');
    // Only the first character counts; a separator is a single character.
    return text.at(0);
}

QString TDataFormatFrame::SeparatorToText(QChar separator)
{
    if (separator.isNull())
        return QString();
    // A blank would look like the empty entry in a list, so it is shown as a word that
    // SeparatorFromText turns back into a blank.
    if (separator == QLatin1Char(' '))
        return QStringLiteral("SPACE");
    return QString(separator);
}

TDataFormatFrame::TDataFormatFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("DataFormatFrame"));
    m_sampleMoment = QDateTime::currentDateTime();
    const TFormatSettings &settings = TFormatSettings::Default();
    // A default-constructed object supplies the start values for most of the controls below.
    const TDataWriterFormats defaults;

    TGroupRows number(this, "gbNumberFormat", " Number Format ");
    laNumberSample = NewSample(this, "laNumberSample");
    cbDecimalSymbol = number.Add(NewList(this, "cbDecimalSymbol", false), "laDecimalSymbol",
                                 "Decimal symbol:", laNumberSample);
    cbDigitGroupingSymbol = number.Add(NewList(this, "cbDigitGroupingSymbol", false),
                                       "laDigitGroupingSymbol", "Digit grouping symbol:");
    TGroupRows dates(this, "gbDateTimeFormat", " Date && Time Format ");
    laDateSample = NewSample(this, "laDateSample");
    laTimeSample = NewSample(this, "laTimeSample");
    laDateTimeSample = NewSample(this, "laDateTimeSample");
    cbDateFormat = dates.Add(NewList(this, "cbDateFormat", true), "laDateFormat",
                             "Date format:", laDateSample);
    cbTimeFormat = dates.Add(NewList(this, "cbTimeFormat", true), "laTimeFormat",
                             "Time format:", laTimeSample);
    cbDateTimeFormat = dates.Add(NewList(this, "cbDateTimeFormat", true), "laDateTimeFormat",
                                 "DateTime format:", laDateTimeSample);
    TGroupRows currency(this, "gbCurrencyFormat", " Currency Format ");
    laCurrencySample = NewSample(this, "laCurrencySample");
    cbCurrencySymbol = currency.Add(NewList(this, "cbCurrencySymbol", true), "laCurrencySymbol",
                                    "Currency symbol:", laCurrencySample);
    cbCurrDecimalSymbol = currency.Add(NewList(this, "cbCurrDecimalSymbol", false),
                                       "laCurrDecimalSymbol", "Decimal symbol:");
    cbCurrDigits = currency.Add(NewList(this, "cbCurrDigits", false), "laCurrDigits",
                                "No. of digits after decimal:");
    cbCurrDigitGroupingSymbol = currency.Add(NewList(this, "cbCurrDigitGroupingSymbol", false),
                                             "laCurrDigitGroupingSymbol",
                                             "Digit grouping symbol:");
    TGroupRows texts(this, "gbBooleanNullFormat", " Boolean && Null Format ");
    auto newEdit = [this](const char *name, const char *text) {
        auto *edit = new QLineEdit(QLatin1String(text), this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    edBooleanTrue = texts.Add(newEdit("edBooleanTrue", "true"), "laBooleanTrue",
                              "Boolean TRUE:");
    edBooleanFalse = texts.Add(newEdit("edBooleanFalse", "false"), "laBooleanFalse",
                               "Boolean FALSE:");
    edNullValue = texts.Add(newEdit("edNullValue", "NULL"), "laNullValue", "NULL value:");

    // Dates run across the top; numbers and currency stand below each other on the left, and the
    // Boolean and null texts span both of those rows on the right. The empty row 3 takes the spare
    // height.
    auto *grid = new QGridLayout(this);
    grid->addWidget(dates.Group, 0, 0, 1, 2);
    grid->addWidget(number.Group, 1, 0);
    grid->addWidget(texts.Group, 1, 1, 2, 1, Qt::AlignTop);
    grid->addWidget(currency.Group, 2, 0);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // The lists and what a new project stores.
    cbDecimalSymbol->addItems({QStringLiteral("."), QStringLiteral(",")});
    // A default separator that is not among the entries is added rather than lost.
    ShowFixed(cbDecimalSymbol, SeparatorToText(defaults.DecimalSeparator));
    cbDigitGroupingSymbol->addItems(
        {QString(), QStringLiteral(","), QStringLiteral("."), QStringLiteral("SPACE")});
    // The first entry is the empty one: a new frame starts without digit grouping.
    cbDigitGroupingSymbol->setCurrentIndex(0);
    // Copied after the selections are made, so the currency lists start with the same entries and
    // the same choice as the number lists.
    CopyList(cbDecimalSymbol, cbCurrDecimalSymbol);
    CopyList(cbDigitGroupingSymbol, cbCurrDigitGroupingSymbol);
    cbCurrencySymbol->addItem(QStringLiteral("$"));
    // One character typed; a longer loaded symbol is kept as it is.
    cbCurrencySymbol->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".?")), this));
    if (cbCurrencySymbol->findText(defaults.CurrencyString) < 0)
        cbCurrencySymbol->insertItem(0, defaults.CurrencyString);
    cbCurrencySymbol->setCurrentText(defaults.CurrencyString);
    for (int digits = 0; digits <= 9; ++digits)
        cbCurrDigits->addItem(QString::number(digits));
    // The entries are 0 to 9 in order, so the number of digits is also its index. A negative
    // default selects nothing, and one above 9 selects 9.
    cbCurrDigits->setCurrentIndex(qBound(-1, defaults.CurrencyDigits, 9));
    cbDateFormat->addItems({QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd.MM.yy"),
                            QStringLiteral("d.M.yy"), QStringLiteral("dd/MM/yy"),
                            QStringLiteral("yyyy-MM-dd")});
    if (cbDateFormat->findText(defaults.DateFormat) < 0)
        cbDateFormat->insertItem(0, defaults.DateFormat);
    // The combined date and time format is offered for plain dates as well, as the last entry.
    if (cbDateFormat->findText(defaults.DateTimeFormat) < 0)
        cbDateFormat->addItem(defaults.DateTimeFormat);
    cbDateFormat->setCurrentText(defaults.DateFormat);
    cbTimeFormat->addItems({QStringLiteral("H:mm:ss"), QStringLiteral("HH:mm:ss")});
    // Each format is looked up after the one before has been added, so two equal ones give a
    // single entry.
    for (const QString &format : {defaults.TimeFormat, settings.LongTimeFormat}) {
        if (cbTimeFormat->findText(format) < 0)
            cbTimeFormat->addItem(format);
    }
    cbTimeFormat->setCurrentText(defaults.TimeFormat);
    cbDateTimeFormat->addItems(
        {settings.ShortDateFormat + QLatin1Char(' ') + settings.ShortTimeFormat,
         settings.LongDateFormat + QLatin1Char(' ') + settings.LongTimeFormat,
         QStringLiteral("YYYY-MM-DDTHH:mm:ss")});
    // The start value is the short date and short time of the default format settings, not a value
    // from defaults.
    cbDateTimeFormat->setCurrentIndex(0);

    // The signals are connected only after the lists are filled, so filling them draws no samples;
    // the call at the end of the constructor draws them all once.
    for (QComboBox *list : {cbDecimalSymbol, cbDigitGroupingSymbol})
        connect(list, &QComboBox::currentTextChanged, this,
                &TDataFormatFrame::NumericPropertiesChange);
    connect(cbDateFormat, &QComboBox::currentTextChanged, this,
            &TDataFormatFrame::cbDateFormatPropertiesChange);
    connect(cbTimeFormat, &QComboBox::currentTextChanged, this,
            &TDataFormatFrame::cbTimeFormatPropertiesChange);
    connect(cbDateTimeFormat, &QComboBox::currentTextChanged, this,
            &TDataFormatFrame::cbDateTimeFormatPropertiesChange);
    for (QComboBox *list : {cbCurrencySymbol, cbCurrDecimalSymbol, cbCurrDigits,
                            cbCurrDigitGroupingSymbol})
        connect(list, &QComboBox::currentTextChanged, this,
                &TDataFormatFrame::CurrencyPropertiesChange);
    SetSampleMoment(m_sampleMoment);
}

void TDataFormatFrame::SetSampleMoment(const QDateTime &moment)
{
    // The constructor passes m_sampleMoment itself, and assigning it to itself changes nothing.
    // All five samples are redrawn, also the two that do not depend on the moment, which lets the
    // constructor use this as its first refresh.
    m_sampleMoment = moment;
    NumericPropertiesChange();
    cbDateFormatPropertiesChange();
    cbTimeFormatPropertiesChange();
    cbDateTimeFormatPropertiesChange();
    CurrencyPropertiesChange();
}

// ---- Samples ----

void TDataFormatFrame::NumericPropertiesChange()
{
    // The number sample has two decimals whatever the settings are; the number group has no
    // setting for them.
    laNumberSample->setText(FormatSampleNumber(
        SampleValue, 2, SeparatorFromText(cbDecimalSymbol->currentText()),
        SeparatorFromText(cbDigitGroupingSymbol->currentText())));
}

void TDataFormatFrame::cbDateFormatPropertiesChange()
{
    // The list is editable, so this runs at each change while a format is being typed, and the
    // sample follows half-finished formats too.
    laDateSample->setText(FormatDateTimeText(cbDateFormat->currentText(), m_sampleMoment));
}

void TDataFormatFrame::cbTimeFormatPropertiesChange()
{
    laTimeSample->setText(FormatDateTimeText(cbTimeFormat->currentText(), m_sampleMoment));
}

void TDataFormatFrame::cbDateTimeFormatPropertiesChange()
{
    laDateTimeSample->setText(
        FormatDateTimeText(cbDateTimeFormat->currentText(), m_sampleMoment));
}

void TDataFormatFrame::CurrencyPropertiesChange()
{
    bool ok = false;
    const int digits = cbCurrDigits->currentText().toInt(&ok);
    // The symbol stands directly before the number: "$", two digits, "." and "," give
    // "$1,234,567.89".
    laCurrencySample->setText(
        cbCurrencySymbol->currentText()
        + FormatSampleNumber(SampleValue, ok ? digits : 0,
                             SeparatorFromText(cbCurrDecimalSymbol->currentText()),
                             SeparatorFromText(cbCurrDigitGroupingSymbol->currentText())));
}

// ---- Project ----

void TDataFormatFrame::SaveFormats(TDataWriterFormats &formats) const
{
    // Values are read as text and not by index, because ShowFixed may have put an extra entry at
    // the top and shifted the others.
    formats.DecimalSeparator = SeparatorFromText(cbDecimalSymbol->currentText());
    formats.DecimalThousandSeparator = SeparatorFromText(cbDigitGroupingSymbol->currentText());
    formats.DateFormat = cbDateFormat->currentText();
    formats.TimeFormat = cbTimeFormat->currentText();
    formats.DateTimeFormat = cbDateTimeFormat->currentText();
    formats.CurrencyString = cbCurrencySymbol->currentText();
    formats.CurrencyDecimalSeparator = SeparatorFromText(cbCurrDecimalSymbol->currentText());
    formats.CurrencyThousandSeparator =
        SeparatorFromText(cbCurrDigitGroupingSymbol->currentText());
    bool ok = false;
    const int digits = cbCurrDigits->currentText().toInt(&ok);
    // With nothing selected the text is empty and is no number; 2 digits are stored then.
    formats.CurrencyDigits = ok ? digits : 2;
    // Blanks around the three texts are dropped, so a text of blanks alone is stored as empty.
    formats.BooleanTrue = edBooleanTrue->text().trimmed();
    formats.BooleanFalse = edBooleanFalse->text().trimmed();
    formats.NullValue = edNullValue->text().trimmed();
}

void TDataFormatFrame::LoadFormats(const TDataWriterFormats &formats)
{
    // Lists that cannot be edited go through ShowFixed, which adds unknown values; the editable
    // ones below take any text directly. The samples need no call here, since each changed text
    // sends the signal that redraws its own.
    ShowFixed(cbDecimalSymbol, SeparatorToText(formats.DecimalSeparator));
    ShowFixed(cbDigitGroupingSymbol, SeparatorToText(formats.DecimalThousandSeparator));
    cbDateFormat->setCurrentText(formats.DateFormat);
    cbTimeFormat->setCurrentText(formats.TimeFormat);
    cbDateTimeFormat->setCurrentText(formats.DateTimeFormat);
    cbCurrencySymbol->setCurrentText(formats.CurrencyString);
    ShowFixed(cbCurrDecimalSymbol, SeparatorToText(formats.CurrencyDecimalSeparator));
    // The number is matched as text, so 2 finds the entry "2".
    ShowFixed(cbCurrDigits, QString::number(formats.CurrencyDigits));
    ShowFixed(cbCurrDigitGroupingSymbol, SeparatorToText(formats.CurrencyThousandSeparator));
    edBooleanTrue->setText(formats.BooleanTrue);
    edBooleanFalse->setText(formats.BooleanFalse);
    edNullValue->setText(formats.NullValue);
}
