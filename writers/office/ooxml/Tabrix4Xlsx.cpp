#include "writers/office/ooxml/Tabrix4Xlsx.h"

#include "core/writers/WriterFont.h"
#include "writers/office/TabrixIniFile.h"
#include "writers/office/ooxml/Tabrix4XlsxOptions.h"
#include "writers/office/ooxml/XlsxFileMaker.h"

#include <QDateTime>

#include <charconv>
#include <cmath>

namespace Office {

namespace {

/// Largest integer a spreadsheet number (a double) holds exactly.
constexpr qint64 MaxExactInteger = qint64(1) << 53;

bool IsTextColType(TTabrixColType type)
{
    return type == ectString || type == ectBoolean || type == ectUnknown;
}

/// The day number of a spreadsheet for \a value (the 1900 date system, which counts a 29
/// February 1900 that never was); NaN for a day before 1 January 1900.
double SpreadsheetSerial(const QDateTime &value, TTabrixColType type)
{
    const QTime time = value.time().isValid() ? value.time() : QTime(0, 0);
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    if (type == ectTime)
        return fraction;
    const QDate date = value.date();
    if (!date.isValid() || date < QDate(1900, 1, 1))
        return std::nan("");
    qint64 days = QDate(1899, 12, 30).daysTo(date);
    if (date < QDate(1900, 3, 1))
        --days;
    return double(days) + fraction;
}

} // namespace

TTabrix4Xlsx::TTabrix4Xlsx(QObject *owner)
    : TTabrix4FormatText(owner), m_options(new TTabrix4XlsxOptions(this))
{
}

TTabrix4Xlsx::~TTabrix4Xlsx() = default;

void TTabrix4Xlsx::SetSheetName(const QString &value)
{
    if (!value.isEmpty())
        m_sheetName = value;
}

void TTabrix4Xlsx::SetXlsxOptions(const TTabrix4XlsxOptions *value)
{
    if (value && value != m_options)
        m_options->Assign(value);
}

void TTabrix4Xlsx::Execute()
{
    RunExport();
    AfterExecute();
}

void TTabrix4Xlsx::SaveToIni(TTabrixIniFile &ini)
{
    TTabrix4FormatText::SaveToIni(ini);
    const QString section = QStringLiteral("XLSX");
    ini.WriteBool(section, QStringLiteral("AutoTruncateValue"), AutoTruncateValue);
    ini.WriteBool(section, QStringLiteral("AutoCalcColWidth"), AutoCalcColWidth);
    ini.WriteBool(section, QStringLiteral("RightToLeft"), RightToLeft);
}

void TTabrix4Xlsx::LoadFromIni(const TTabrixIniFile &ini)
{
    TTabrix4FormatText::LoadFromIni(ini);
    const QString section = QStringLiteral("XLSX");
    AutoTruncateValue =
        ini.ReadBool(section, QStringLiteral("AutoTruncateValue"), AutoTruncateValue);
    AutoCalcColWidth = ini.ReadBool(section, QStringLiteral("AutoCalcColWidth"), AutoCalcColWidth);
    RightToLeft = ini.ReadBool(section, QStringLiteral("RightToLeft"), RightToLeft);
}

// ---- Begin ----

void TTabrix4Xlsx::BeginExport()
{
    TTabrix4FormatText::BeginExport();
    m_currentRow = 0;
    m_dataRowCount = 0;
    if (AutoCalcColWidth)
        for (int i = 0; i < Columns()->Count(); ++i)
            if (!ListHasName(ColumnsWidth, Columns()->Items(i)->Name))
                Columns()->Items(i)->Width = 0;
    // Everything that can be refused is checked before any file is made.
    if (FileName.isEmpty())
        throw ETabrixError(QStringLiteral("The file name of the XLSX export is not set"));
    CheckXlsxSheetName(m_sheetName);
    const QString target = ResolvedFileName(FileName);
    ForceFileFolder(target);
    try {
        m_fileMaker = std::make_unique<TXlsxFileMaker>(target, Formats(), m_options);
        m_fileMaker->SetSheetName(m_sheetName);
        m_fileMaker->EncodeControlChars = EncodeControlChars;
        m_fileMaker->RightToLeft = RightToLeft;
        m_fileMaker->CreateFolders();
        m_fileMaker->WritePackageParts(Columns());
        m_fileMaker->StartSheet(AutoCalcColWidth);
        WriteLines(Header, 1);
    } catch (...) {
        m_fileMaker.reset();   // the temporary tree goes with it
        throw;
    }
}

void TTabrix4Xlsx::WriteLines(const QStringList &lines, int xf)
{
    for (const QString &line : lines) {
        CheckSheetRoom(m_currentRow, FileName);
        ++m_currentRow;
        m_fileMaker->WriteCell(0, m_currentRow, xf, ectString, line, 1);
        if (AutoCalcColWidth && Columns()->Count() > 0)
            Measure(line, xf, Columns()->Items(0));
    }
}

// ---- Rows ----

void TTabrix4Xlsx::WriteCaptionRow()
{
    if (!m_fileMaker)
        return;
    CheckSheetRoom(m_currentRow, FileName);
    ++m_currentRow;
    const int n = Columns()->Count();
    for (int i = 0; i < n; ++i) {
        const QString caption = GetColumnCaption(i);
        m_fileMaker->WriteCell(i, m_currentRow, 3, ectString, caption, n);
        if (AutoCalcColWidth)
            Measure(caption, 3, Columns()->Items(i));
    }
}

int TTabrix4Xlsx::DataCellFormat(int column) const
{
    const TXlsxStyleList *strips = m_options->StripStylesList();
    if (strips->Count() > 0 && m_options->StripStyleType != ssNone) {
        const int strip = m_options->StripStyleType == ssRow ? m_dataRowCount % strips->Count()
                                                              : 0;
        return m_fileMaker->ColumnXf(strip, column);
    }
    if (IsTextColType(Columns()->Items(column)->ColType))
        return 4;
    return m_fileMaker->ColumnXf(0, column);
}

bool TTabrix4Xlsx::CellTextsNeeded() const
{
    // Numbers and dates are written by their values; the texts are measured for widths.
    return AutoCalcColWidth;
}

void TTabrix4Xlsx::WriteDataRow()
{
    if (!m_fileMaker)
        return;
    CheckSheetRoom(m_currentRow, FileName);
    ++m_currentRow;
    const int n = Row()->Count();
    const QString &nullText = Formats()->NULLString();
    char digits[GeneralNumberRoom];
    for (int j = 0; j < n; ++j) {
        const TTabrixCol *item = Row()->Items(j);
        TTabrixColumn *column = Columns()->Items(j);
        const TTabrixColType colType = column->ColType;
        const QVariant &value = item->Value;
        // A number cell of digits[0, count) when count >= 0; else a cell of text, a text
        // cell unless cellType says a number.
        int count = -1;
        TTabrixColType cellType = ectString;
        QString &text = m_cellText;
        if (!value.isValid() || value.isNull()) {
            // A NULL, or a text that did not convert: the text as it stands, never 0.
            const QString &own = CellText(j);
            text = own.isEmpty() ? nullText : own;
        } else if (IsTextColType(colType)) {
            text = CellText(j);
        } else if (colType == ectInteger || colType == ectBigint) {
            bool ok = false;
            const qint64 v = value.toLongLong(&ok);
            if (ok && v >= -MaxExactInteger && v <= MaxExactInteger)
                count = int(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
            else
                text = ok ? QString::number(v) : CellText(j);
        } else if (colType == ectFloat || colType == ectCurrency) {
            if (value.typeId() == QMetaType::QString) {
                // An exact decimal: a number cell while a double keeps all its digits.
                text = value.toString();
                if (DecimalSignificantDigits(text) <= 15)
                    cellType = colType;
                else
                    text = CellText(j);
            } else {
                count = GeneralNumberChars(value.toDouble(), digits);
                if (count == 0) {
                    count = -1;
                    text = CellText(j);   // NaN, infinity
                }
            }
        } else {   // dates and times
            const double serial = SpreadsheetSerial(value.toDateTime(), colType);
            if (std::isfinite(serial))
                count = GeneralNumberChars(serial, digits);
            else
                text = CellText(j);
        }
        if (count < 0 && text.size() > MaxCellText) {
            if (!AutoTruncateValue)
                throw ETabrixError(QStringLiteral("String too large!"));
            text.truncate(text.at(MaxCellText - 1).isHighSurrogate() ? MaxCellText - 1
                                                                     : MaxCellText);
        }
        int xf = DataCellFormat(j);
        if (OnGetDataParams) {
            TXlsxCellStyle style;
            if (const TXlsxStyleItem *entry = m_fileMaker->StyleTable()->FindByXf(xf))
                style.Assign(entry->Options());
            bool useStyle = false;
            OnGetDataParams(this, j + 1, m_currentRow, &style, useStyle);
            if (useStyle) {
                style.XfIndex = -1;
                xf = m_fileMaker->FindSameStyle(&style);
                if (xf < 0)
                    xf = m_fileMaker->AddExtraStyle(&style);
            }
        }
        if (count >= 0)
            m_fileMaker->WriteNumberCell(j, m_currentRow, xf, digits, count, n);
        else
            m_fileMaker->WriteCell(j, m_currentRow, xf, cellType, text, n);
        if (AutoCalcColWidth)
            Measure(item->Text, xf, column);
    }
    ++m_dataRowCount;
}

void TTabrix4Xlsx::Measure(const QString &text, int xf, TTabrixColumn *column)
{
    if (ListHasName(ColumnsWidth, column->Name))
        return;
    // Widths in characters of the default font's digit, from a fixed table rather than the
    // fonts of this machine, so the same data gives the same sheet everywhere: a character is
    // one digit wide (two for the wide East Asian ones), scaled by the font's size and bold
    // weight, plus the 5 pixels of cell padding of a 7-pixel digit.
    const TXlsxStyleItem *entry = m_fileMaker->StyleTable()->FindByXf(xf);
    const TFont &font = entry ? *entry->Options()->Font() : XlsxDefaultFont();
    double units = 0;
    for (char32_t c : text.toUcs4())
        units += (c >= 0x1100 && (c <= 0x115F || (c >= 0x2E80 && c <= 0xA4CF)
                                  || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
                                  || (c >= 0xFF00 && c <= 0xFF60) || c >= 0x20000))
                     ? 2
                     : 1;
    units *= (font.Size > 0 ? font.Size : 11) / 11.0;
    if (font.Style & TFont::fsBold)
        units *= 1.1;
    const int width = int(std::ceil(units + 5.0 / 7.0));
    column->Width = qMax(column->Width, width);
}

// ---- End ----

void TTabrix4Xlsx::EndExport()
{
    if (m_fileMaker) {
        try {
            // A failing run drops its document; a finished or stopped one is saved.
            if (!RunFailed()) {
                WriteLines(Footer, 2);
                if (AutoCalcColWidth)
                    m_fileMaker->WriteColumnWidths(Columns());
                m_fileMaker->FinishSheet();
                m_fileMaker->ZipPackage();
            }
        } catch (...) {
            m_fileMaker.reset();
            TTabrix4FormatText::EndExport();
            throw;
        }
        m_fileMaker.reset();
    }
    TTabrix4FormatText::EndExport();
}

} // namespace Office
