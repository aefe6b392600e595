/*
 * Checks how two frames turn typed text into stored settings and into the samples they display.
 * The value format frame takes a formats object through LoadFormats and gives one back through
 * SaveFormats, while its sample labels follow the controls without a save. The result file frame
 * builds a sample name from a template, the export format and the current time. Both take their
 * time from the test, through SetSampleMoment and Clock, so the expected texts can be constants.
 */
#include "core/project/ExportCommon.h"
#include "core/ui/MRUEdit.h"
#include "core/writers/CoreDataWriter.h"
#include "core/writers/WriterRegistry.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/DataFormatFm.h"
#include "wizard/ExportFileOptionsFm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Year, month, day and hour all read differently here, so parts that change places show up in a
// sample.
const QDateTime EndOf2009(QDate(2009, 12, 31), QTime(23, 59, 59));

} // namespace

// Separators: none, a blank, any other character; and back.
TEST(ValueFormatTexts, SeparatorsConvertBothWays)
{
    // Only the first character counts: ";x" is stored as ';' and comes back as ";", the one row
    // whose text does not return unchanged.
    const struct
    {
        const char *text;
        QChar stored;
        const char *shown;
    } rows[] = {
        {"", QChar(), ""}, {"SPACE", QLatin1Char(' '), "SPACE"}, {",", QLatin1Char(','), ","},
        {".", QLatin1Char('.'), "."}, {";x", QLatin1Char(';'), ";"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const QChar stored = TDataFormatFrame::SeparatorFromText(QString::fromLatin1(row.text));
        EXPECT_EQ(stored, row.stored);
        EXPECT_EQ(TDataFormatFrame::SeparatorToText(stored), QString::fromLatin1(row.shown));
    }
}

// A new frame stores no grouping symbols and its own texts for true, false and NULL, whatever
// a fresh formats object holds.
TEST_F(WizardTest, NewValueFormatsAreWhatANewProjectStores)
{
    TDataFormatFrame frame;
    TDataWriterFormats formats;
    // A fresh object holds "null" and a grouping symbol, so the values found after SaveFormats
    // must have been written by the frame.
    EXPECT_EQ(formats.NullValue, QStringLiteral("null"));
    EXPECT_FALSE(formats.DecimalThousandSeparator.isNull());
    frame.SaveFormats(formats);
    EXPECT_TRUE(formats.DecimalThousandSeparator.isNull());
    EXPECT_TRUE(formats.CurrencyThousandSeparator.isNull());
    EXPECT_EQ(formats.NullValue, QStringLiteral("NULL"));
    EXPECT_EQ(formats.BooleanTrue, QStringLiteral("true"));
    EXPECT_EQ(formats.BooleanFalse, QStringLiteral("false"));
    EXPECT_EQ(formats.DecimalSeparator, TDataWriterFormats().DecimalSeparator);
    EXPECT_EQ(formats.DateFormat, TDataWriterFormats().DateFormat);
}

// Loading and saving: blanks, unknown date formats, empty digits, trimmed texts; the samples
// follow on a fixed moment.
TEST_F(WizardTest, ValueFormatsLoadSaveAndSamples)
{
    TDataFormatFrame frame;
    frame.SetSampleMoment(EndOf2009);
    TDataWriterFormats formats;
    formats.DecimalSeparator = QLatin1Char(',');
    formats.DecimalThousandSeparator = QLatin1Char(' ');
    // A null character means no grouping and is shown as an empty text, while a blank is shown as
    // the word SPACE.
    formats.CurrencyThousandSeparator = QChar();
    formats.DateFormat = QStringLiteral("yy/dd/mm");
    formats.CurrencyString = QStringLiteral("EUR");
    const int dateItems = frame.cbDateFormat->count();
    frame.LoadFormats(formats);
    EXPECT_EQ(frame.cbDigitGroupingSymbol->currentText(), QStringLiteral("SPACE"));
    EXPECT_EQ(frame.cbCurrDigitGroupingSymbol->currentText(), QString());
    EXPECT_EQ(frame.cbDateFormat->currentText(), QStringLiteral("yy/dd/mm"));
    // The unknown format is shown as the current text without being added to the list.
    EXPECT_EQ(frame.cbDateFormat->count(), dateItems);
    EXPECT_EQ(frame.laNumberSample->text(), QStringLiteral("1 234 567,89"));
    // In this date format mm is the month, 12, not the minutes, which would be 59. The slashes
    // come out as dashes.
    EXPECT_EQ(frame.laDateSample->text(), QStringLiteral("09-31-12"));

    // On a combo box that is not editable, setCurrentText can only pick an existing item, so an
    // empty text needs this first. Without digits, 1234567.89 is rounded to 1234568 in the sample.
    frame.cbCurrDigits->setEditable(true);
    frame.cbCurrDigits->setCurrentText(QString());
    frame.edBooleanTrue->setText(QStringLiteral("  yes "));
    frame.edNullValue->setText(QStringLiteral("   "));
    frame.cbDateTimeFormat->setCurrentText(QStringLiteral("YYYY-MM-DDTHH:mm:ss"));
    EXPECT_EQ(frame.laDateTimeSample->text(), QStringLiteral("2009-12-31T23:59:59"));
    // No digits given: the sample has none, the project stores two.
    EXPECT_EQ(frame.laCurrencySample->text(), QStringLiteral("EUR1234568"));
    TDataWriterFormats saved;
    frame.SaveFormats(saved);
    EXPECT_EQ(saved.DecimalThousandSeparator, QLatin1Char(' '));
    EXPECT_EQ(saved.CurrencyString, QStringLiteral("EUR"));
    EXPECT_EQ(saved.CurrencyDigits, 2);
    EXPECT_EQ(saved.BooleanTrue, QStringLiteral("yes"));
    // Three blanks are trimmed to nothing and stored as such, not replaced by the frame's usual
    // "NULL".
    EXPECT_EQ(saved.NullValue, QString());
    EXPECT_EQ(saved.DateFormat, QStringLiteral("yy/dd/mm"));
}

// The sample of a dated result file, the panel per format and its enabling rule.
TEST_F(WizardTest, ResultFileTemplateSampleAndPanel)
{
    TExportFileOptionsFrame frame;
    // Replaces the time source before the date is switched on, so that no checked sample depends
    // on the real time.
    frame.Clock = [] { return EndOf2009; };
    EXPECT_EQ(frame.GetFilenameTemplate(), TExportFileOptionsFrame::Templates().value(0));
    EXPECT_FALSE(frame.cbFilenameTemplate->isEnabled());
    frame.SetAddExportDate(true);
    EXPECT_TRUE(frame.cbFilenameTemplate->isEnabled());
    EXPECT_TRUE(frame.laSample->isEnabled());
    const struct
    {
        int format;
        const char *dateTemplate;
        const char *sample;
    } rows[] = {
        {etText, "{file_name}yyyyMMdd.{file_ext}", "employee20091231.txt"},
        {etText, " {FILE_NAME} yyyy-MM-dd hhmmss.{File_Ext} ", "employee 2009-12-31 235959.txt"},
        {etCSV, "{file_name}yyyy-MM-dd.{file_ext}", "employee2009-12-31.csv"},
        {etXlsx, "{file_name}yyyyMMddhhmm.{file_ext}", "employee200912312359.xlsx"},
    };
    // Placeholders match in any case, and the format supplies the extension. In the second row the
    // outer blanks go and the inner ones stay: MM gives month 12, and mm after hh gives minutes
    // 59, hence "employee 2009-12-31 235959.txt".
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dateTemplate);
        frame.SetExportType(row.format);
        frame.cbFilenameTemplate->setCurrentText(QString::fromLatin1(row.dateTemplate));
        EXPECT_EQ(frame.laSample->text(), QString::fromLatin1(row.sample));
        // The template is returned with its placeholders as typed, only trimmed.
        EXPECT_EQ(frame.GetFilenameTemplate(), QString::fromLatin1(row.dateTemplate).trimmed());
    }
    frame.SetExportType(etBlob);
    // The frame is never shown, so isVisible would be false in any case; isHidden tells whether
    // the panel itself was hidden.
    EXPECT_TRUE(frame.pnTemplate->isHidden());
    // Hiding the panel does not reset the choice to add a date.
    EXPECT_TRUE(frame.GetAddExportDate());
    frame.SetExportType(etCSV);
    EXPECT_FALSE(frame.pnTemplate->isHidden());
}
