#pragma once

// The value formats of a project (decimal and grouping symbols, date, time and date-time
// formats, currency, the texts of true, false and NULL) with a live sample of each. A new
// frame shows what a new project stores: no grouping symbols, "NULL", "true" and "false".

#include "core/ui/BaseFm.h"

#include <QDateTime>

class QComboBox;
class QLabel;
class QLineEdit;
class TDataWriterFormats;

class TDataFormatFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TDataFormatFrame(QWidget *parent = nullptr);

    /// Writes every control into \a formats.
    void SaveFormats(TDataWriterFormats &formats) const;
    /// Shows \a formats.
    void LoadFormats(const TDataWriterFormats &formats);

    /// The moment the date and time samples show (the frame's creation unless set).
    void SetSampleMoment(const QDateTime &moment);

    /// A separator as stored: "" is none (character 0), "SPACE" a blank, else the first
    /// character; and back.
    static QChar SeparatorFromText(const QString &text);
    static QString SeparatorToText(QChar separator);

    QComboBox *cbDecimalSymbol = nullptr;
    QComboBox *cbDigitGroupingSymbol = nullptr;
    QComboBox *cbDateFormat = nullptr;
    QComboBox *cbTimeFormat = nullptr;
    QComboBox *cbDateTimeFormat = nullptr;
    QComboBox *cbCurrencySymbol = nullptr;
    QComboBox *cbCurrDecimalSymbol = nullptr;
    QComboBox *cbCurrDigits = nullptr;
    QComboBox *cbCurrDigitGroupingSymbol = nullptr;
    QLineEdit *edBooleanTrue = nullptr;
    QLineEdit *edBooleanFalse = nullptr;
    QLineEdit *edNullValue = nullptr;
    QLabel *laNumberSample = nullptr;
    QLabel *laDateSample = nullptr;
    QLabel *laTimeSample = nullptr;
    QLabel *laDateTimeSample = nullptr;
    QLabel *laCurrencySample = nullptr;

private:
    void NumericPropertiesChange();
    void cbDateFormatPropertiesChange();
    void cbTimeFormatPropertiesChange();
    void cbDateTimeFormatPropertiesChange();
    void CurrencyPropertiesChange();

    QDateTime m_sampleMoment;
};

/// True when the wizard edits the value formats of format \a code: the format uses them and
/// its project options store them (XML writes its own value texts and stores none).
bool ExportTypeStoresDataFormats(int code);

/// \a value with \a decimals decimals, \a decimalSeparator and, unless it is character 0,
/// \a groupSeparator between groups of three digits.
QString FormatSampleNumber(double value, int decimals, QChar decimalSeparator,
                           QChar groupSeparator);
