#include "writers/xls/ExcelDataWriter.h"

#include "core/meta/Bcd.h"
#include "core/meta/DataSet.h"
#include "core/writers/QuickFileStream.h"
#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/XLSCellSpool.h"
#include "writers/xls/XLSFile.h"

#include <QFile>

#include <algorithm>

TExcelFont::TExcelFont(QObject *parent)
    : TPersistent(parent), FontName(QStringLiteral("MS Sans Serif"))
{
}

TExcelDataFormats::TExcelDataFormats(QObject *parent) : TPersistent(parent) {}

TExcelWriterProperties::TExcelWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_font(new TExcelFont(this)),
      m_captionFont(new TExcelFont(this)),
      m_file(new TExcelFileWritableImplClass(this)),
      m_multipleFile(new TMultipleFileWritableImplClass(this)),
      m_caption(new TCaptionWritableImplClass(this)),
      m_excelFormats(new TExcelDataFormats(this))
{
    Delegate<IMultipleFileWritable>(m_multipleFile);
    Delegate<ICaptionWritable>(m_caption);
    Delegate<IFileWritable>(m_file);
    Delegate<IDestTableWritable>(this);
}

TExcelWriterProperties::~TExcelWriterProperties() = default;

void TExcelWriterProperties::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TExcelWriterProperties *>(source)) {
        SheetName = other->SheetName;
        OverwriteSheet = other->OverwriteSheet;
    }
    TDataWriterProperties::Assign(source);
}

// ---- TExcelDataWriter ----

namespace {

enum TValueKind {
    vkInteger, vkFloat, vkCurrency, vkDecimal, vkDate, vkTime, vkDateTime, vkBoolean,
    vkBinary, vkText
};

TValueKind KindOf(const TField *field)
{
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftShortint: case ftByte: case ftLongWord:
        return vkInteger;
    case ftFloat: case ftExtended:
        return vkFloat;
    case ftCurrency:
        return vkCurrency;
    case ftBCD: case ftFMTBcd:
        return vkDecimal;
    case ftDate:
        return vkDate;
    case ftTime:
        return vkTime;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return vkDateTime;
    case ftBoolean:
        return vkBoolean;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
        return vkBinary;
    default:
        return vkText;
    }
}

// The number format text the field's type selects; ftFMTBcd and every other type keep
// "General".
QString FormatTextOf(const TField *field, const TExcelDataFormats *formats)
{
    switch (field->DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftShortint: case ftByte: case ftLongWord:
        return formats->IntegerFormat;
    case ftFloat: case ftExtended:
        return formats->FloatFormat;
    case ftCurrency: case ftBCD:
        return formats->CurrencyFormat;
    case ftDate:
        return formats->DateFormat;
    case ftTime:
        return formats->TimeFormat;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return formats->DateTimeFormat;
    default:
        return QString();
    }
}

bool IsNumberKind(TValueKind kind)
{
    return kind == vkInteger || kind == vkFloat || kind == vkCurrency || kind == vkDecimal;
}

// Horizontal alignment: numbers to the right, everything else to the left.
quint8 AlignmentOf(TValueKind kind)
{
    return IsNumberKind(kind) ? 3 : 1;
}

// Width of a column in characters: the field's display width, at most 255 (the format keeps
// widths in 16 bits of 1/256 character); 0 when the field has none (the default stays).
int ColumnWidthOf(const TField *field)
{
    return std::clamp(field->DisplayWidth, 0, 255);
}

void ApplyFont(Xls::TCell *cell, const TExcelFont *font)
{
    cell->SetFontName(font->FontName);
    cell->SetFontSize(quint16(std::clamp(font->FontSize, 1, 409)));
    cell->SetBold(font->FontStyle.testFlag(TFont::fsBold));
    cell->SetItalic(font->FontStyle.testFlag(TFont::fsItalic));
    cell->SetStrikeOut(font->FontStyle.testFlag(TFont::fsStrikeOut));
}

// Significant digits of an exact decimal's text: from the first non-zero digit to the last.
int SignificantDigits(const QString &text)
{
    int first = -1, last = -1, n = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            continue;
        if (c != u'0') {
            if (first < 0)
                first = n;
            last = n;
        }
        ++n;
    }
    return first < 0 ? 0 : last - first + 1;
}

const QDate kFirstSerialDate(1900, 1, 1);

/// The text a spreadsheet program shows for \a value under the date and time number format
/// \a format (its first section: y, m, d, h, m after h or before s as minutes, s, the
/// fraction of a second as ".0" to ".000", cut rather than rounded as the project's own
/// date texts are, AM/PM and A/P, quoted and escaped literals; colours and locales in
/// brackets are passed over). False for what this does not write (elapsed times, "General",
/// texts), so that the caller keeps its own text.
bool DateTextOfNumberFormat(const QString &format, const QDateTime &value, QString &out)
{
    const TFormatSettings &names = TFormatSettings::Default();
    struct TToken
    {
        QChar Kind;   ///< y m d h s . a (AM/PM or A/P), or 0 for a literal
        int Count = 0;
        QString Text;
    };
    std::vector<TToken> tokens;
    bool twelveHours = false;
    const int n = int(format.size());
    for (int i = 0; i < n;) {
        const QChar c = format.at(i);
        const QChar lower = c.toLower();
        if (c == u';')
            break;
        if (c == u'"') {
            const int end = int(format.indexOf(u'"', i + 1));
            if (end < 0)
                return false;
            tokens.push_back({QChar(), 0, format.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == u'\\' && i + 1 < n) {
            tokens.push_back({QChar(), 0, QString(format.at(i + 1))});
            i += 2;
        } else if (c == u'_' && i + 1 < n) {
            tokens.push_back({QChar(), 0, QStringLiteral(" ")});
            i += 2;
        } else if (c == u'*' && i + 1 < n) {
            i += 2;
        } else if (c == u'[') {
            const int end = int(format.indexOf(u']', i));
            if (end < 0 || format.mid(i + 1, 1).toLower() == QLatin1String("h")
                || format.mid(i + 1, 1).toLower() == QLatin1String("m")
                || format.mid(i + 1, 1).toLower() == QLatin1String("s"))
                return false;   // elapsed times
            i = end + 1;
        } else if (format.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            tokens.push_back({u'a', 5, QString()});
            twelveHours = true;
            i += 5;
        } else if (format.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            tokens.push_back({u'a', 3, QString()});
            twelveHours = true;
            i += 3;
        } else if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h'
                   || lower == u's') {
            int j = i;
            while (j < n && format.at(j).toLower() == lower)
                ++j;
            tokens.push_back({lower, j - i, QString()});
            i = j;
        } else if (c == u'.' && i + 1 < n && format.at(i + 1) == u'0' && !tokens.empty()
                   && tokens.back().Kind == u's') {
            int j = i + 1;
            while (j < n && format.at(j) == u'0')
                ++j;
            tokens.push_back({u'.', j - i - 1, QString()});
            i = j;
        } else if (c.isLetter() || c == u'@' || c == u'0' || c == u'#' || c == u'?') {
            return false;   // "General", numbers, texts, eras
        } else {
            tokens.push_back({QChar(), 0, QString(c)});
            ++i;
        }
    }
    // "m" is minutes after an hour or before a second, else the month.
    int lastTime = -1;
    for (size_t k = 0; k < tokens.size(); ++k) {
        TToken &t = tokens[k];
        if (t.Kind == u'h') {
            lastTime = int(k);
        } else if (t.Kind == u'm' && t.Count <= 2) {
            bool minutes = lastTime >= 0 && tokens[size_t(lastTime)].Kind == u'h';
            for (size_t j = k + 1; j < tokens.size() && !minutes; ++j) {
                if (tokens[j].Kind == u's')
                    minutes = true;
                else if (!tokens[j].Kind.isNull())
                    break;
            }
            if (minutes)
                t.Kind = u'n';
            lastTime = int(k);
        } else if (!t.Kind.isNull() && t.Kind != u'.') {
            lastTime = int(k);
        }
    }
    const QDate date = value.date();
    const QTime time = value.time().isValid() ? value.time() : QTime(0, 0);
    auto number = [](int v, int digits) {
        return QStringLiteral("%1").arg(v, digits, 10, QLatin1Char('0'));
    };
    QString text;
    for (const TToken &t : tokens) {
        switch (t.Kind.unicode()) {
        case 'y':
            text += t.Count <= 2 ? number(date.year() % 100, 2) : number(date.year(), 4);
            break;
        case 'm':
            if (t.Count <= 2)
                text += number(date.month(), t.Count);
            else if (t.Count == 3)
                text += names.ShortMonthNames[date.month() - 1];
            else if (t.Count == 4)
                text += names.LongMonthNames[date.month() - 1];
            else
                text += names.LongMonthNames[date.month() - 1].left(1);
            break;
        case 'd':
            if (t.Count <= 2)
                text += number(date.day(), t.Count);
            else
                text += (t.Count == 3 ? names.ShortDayNames : names.LongDayNames)
                    [date.dayOfWeek() % 7];
            break;
        case 'h': {
            int hour = time.hour();
            if (twelveHours)
                hour = hour % 12 == 0 ? 12 : hour % 12;
            text += number(hour, qMin(t.Count, 2));
            break;
        }
        case 'n':
            text += number(time.minute(), qMin(t.Count, 2));
            break;
        case 's':
            text += number(time.second(), qMin(t.Count, 2));
            break;
        case '.':
            text += u'.' + number(time.msec(), 3).left(qMin(t.Count, 3));
            break;
        case 'a':
            if (t.Count == 5)
                text += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            else
                text += time.hour() < 12 ? u'A' : u'P';
            break;
        default:
            text += t.Text;
            break;
        }
    }
    out = text;
    return true;
}

} // namespace

struct TExcelDataWriter::TColumn
{
    TField *Field = nullptr;
    TValueKind Kind = vkText;
    int FormatIndex = 0;
    QString NumberFormat;         ///< the text of the number format FormatIndex names
    TDateTimeFormat DateText;     ///< the value's text under "General" (and before 1900)
    TDateTimeFormat TimeText;     ///< date-times: the time part, left out at midnight
    int XFIndex = 0;              ///< the format of the column's data cells
};

TExcelDataWriter::TExcelDataWriter(QObject *parent) : TCoreDataWriter(parent) {}

TExcelDataWriter::~TExcelDataWriter() = default;

TExcelWriterProperties *TExcelDataWriter::GetExcelProperties()
{
    return static_cast<TExcelWriterProperties *>(Properties());
}

TDataWriterProperties *TExcelDataWriter::CreateProperties()
{
    return new TExcelWriterProperties();
}

int TExcelDataWriter::FindOrAddFormat(const QString &text)
{
    if (text.isEmpty() || !m_file)
        return 0;
    Xls::TFormatStrings *formats = m_file->Workbook()->FormatStrings();
    const int position = formats->FindText(text);
    return position >= 0 ? position : formats->Add(text);
}

void TExcelDataWriter::CheckSheetName(const QString &name)
{
    if (name.isEmpty())
        throw Xls::EXLSError::WithMessage(
            7, QStringLiteral("Sheet name must have a length 1..31: the object has no "
                              "destination name for its sheet"));
    if (name.size() > 31)
        throw Xls::EXLSError::WithMessage(
            7, QStringLiteral("Sheet name must have a length 1..31: \"%1\"").arg(name));
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    bool blank = true;
    for (QChar c : name) {
        if (forbidden.contains(c))
            throw Xls::EXLSError(
                6, QStringLiteral("\"%1\" (a sheet name holds none of [ ] : * ? / \\)").arg(name));
        if (!c.isSpace() && c.category() != QChar::Other_Control)
            blank = false;
    }
    if (blank)
        throw Xls::EXLSError(6, QStringLiteral("\"%1\"").arg(name));
}

// ---- Opening ----

void TExcelDataWriter::OpenFile(const QString &fileName, TDataSet *dataSet)
{
    TExcelWriterProperties *props = GetExcelProperties();
    m_fileName = fileName;
    // Everything that can refuse the object is checked before a file is touched.
    if (dataSet->FieldCount() > 256)
        throw Xls::EXLSError(5, QStringLiteral("%1 fields, a sheet holds 256 columns")
                               .arg(dataSet->FieldCount()));
    CheckSheetName(props->SheetName);
    // An existing workbook is read from the target; either way the workbook is written whole
    // into the working file, which replaces the target when the object is complete.
    if (FileExisted()) {
        OpenExisting(CurrentFileName());
    } else {
        m_file = std::make_unique<Xls::TXLSFile>();
        m_sheet = m_file->Workbook()->Sheets()->Items(0);
        m_sheet->SetName(props->SheetName);
    }
    auto stream = std::make_unique<QFile>(fileName);
    if (!stream->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(fileName, stream->errorString()));
    m_stream = std::move(stream);
    m_currentRow = 0;
    PrepareColumns(dataSet);
    if (props->CaptionProp()->GetWriteCaptions()) {
        WriteCaptions();
        m_currentRow = 1;
    }
    FormatColumns();
    // The data rows go to a scratch file beside the output, not into the model, and so does
    // the workbook's stream when it is saved.
    m_spool = m_sheet->StartCellSpool(ScratchFolder(), fileName);
    m_file->ScratchFolder = ScratchFolder();
}

void TExcelDataWriter::OpenExisting(const QString &fileName)
{
    const TExcelWriterProperties *props = GetExcelProperties();
    auto file = std::make_unique<Xls::TXLSFile>();
    try {
        file->Open(fileName);
    } catch (const Xls::EXLSError &e) {
        throw Xls::EXLSError::WithMessage(
            e.Code(), QStringLiteral("%1 (%2)").arg(e.Message(), fileName));
    }
    if (!file->Unsupported.isEmpty())
        throw EDataWriterError(
            QStringLiteral("The workbook '%1' holds what this export cannot write back, so it "
                           "was left as it is: %2")
                .arg(fileName, file->Unsupported.join(QStringLiteral("; "))));
    Xls::TSheets *sheets = file->Workbook()->Sheets();
    for (int i = 0; i < sheets->Count(); ++i) {
        if (sheets->Items(i)->Name().compare(props->SheetName, Qt::CaseInsensitive) != 0)
            continue;
        if (!props->OverwriteSheet)
            throw EDataWriterError(
                QStringLiteral("Sheet '%1' already exists!").arg(props->SheetName));
        sheets->Delete(i);
        break;
    }
    m_sheet = sheets->Add(props->SheetName);
    // Only a workbook that was read whole is written back (CloseFile).
    m_file = std::move(file);
}

void TExcelDataWriter::PrepareColumns(TDataSet *dataSet)
{
    const TDataWriterFormats *data = Properties()->DataFormats();
    const TFormatSettings &settings = TFormatSettings::Default();
    m_columns.clear();
    m_columns.resize(size_t(dataSet->FieldCount()));
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TColumn &c = m_columns[size_t(i)];
        c.Field = dataSet->Field(i);
        c.Kind = KindOf(c.Field);
        if (c.Kind == vkDate || c.Kind == vkDateTime)
            c.DateText = TDateTimeFormat(data->DateFormat, settings);
        if (c.Kind == vkTime || c.Kind == vkDateTime)
            c.TimeText = TDateTimeFormat(data->TimeFormat, settings);
    }
}

void TExcelDataWriter::WriteCaptions()
{
    const TExcelFont *font = GetExcelProperties()->CaptionFont();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const TColumn &c = m_columns[i];
        Xls::TCell *cell = m_sheet->Cells()->GetCell(0, int(i));
        cell->SetValue(c.Field->DisplayLabel.isEmpty() ? c.Field->FieldName
                                                       : c.Field->DisplayLabel);
        cell->SetHorzAlignment(AlignmentOf(c.Kind));
        // The caption font's underline has no effect: a caption row is never underlined.
        ApplyFont(cell, font);
        if (const int width = ColumnWidthOf(c.Field))
            m_sheet->Columns()->GetItem(int(i))->SetSize(width);
    }
}

void TExcelDataWriter::FormatColumns()
{
    const TExcelDataFormats *formats = GetExcelProperties()->ExcelFormats();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        TColumn &c = m_columns[i];
        Xls::TCustomRowCol *column = m_sheet->Columns()->GetItem(int(i));
        column->SetHorzAlignment(AlignmentOf(c.Kind));
        if (const int width = ColumnWidthOf(c.Field))
            column->SetSize(width);
        c.NumberFormat = FormatTextOf(c.Field, formats);
        c.FormatIndex = FindOrAddFormat(c.NumberFormat);
        // Every data cell of a column starts from the column's format and gets the same font
        // and number format: the setters run once, on a cell the sheet never stores.
        const TExcelFont *font = GetExcelProperties()->Font();
        c.XFIndex = m_sheet->Cells()->NewCellFormat(m_currentRow, int(i), [&](Xls::TCell &cell) {
            ApplyFont(&cell, font);
            cell.SetNumberFormat(c.FormatIndex);
        });
    }
}

// ---- Rows ----

void TExcelDataWriter::WriteRecord(TDataSet *)
{
    if (m_currentRow >= 65536)
        throw Xls::EXLSError(5, QStringLiteral("row %1 of sheet '%2': a sheet holds at most "
                                               "65,536 rows; split the object into files "
                                               "(UseMultipleFiles, RecordsPerFile)")
                                    .arg(m_currentRow + 1)
                                    .arg(GetExcelProperties()->SheetName));
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const TColumn &c = m_columns[i];
        if (c.Field->IsNull()) {
            m_spool->Add(m_currentRow, int(i), c.XFIndex, QVariant());   // a formatted blank
            continue;
        }
        try {
            m_spool->Add(m_currentRow, int(i), c.XFIndex, CellValue(c, c.Field));
        } catch (const Xls::EXLSError &e) {
            if (e.Code() != 3)
                throw;
            m_spool->Add(m_currentRow, int(i), c.XFIndex, QStringLiteral("ERROR"));
        }
    }
    ++m_currentRow;
}

QVariant TExcelDataWriter::CellValue(const TColumn &column, TField *field)
{
    switch (column.Kind) {
    case vkInteger:
        return field->AsLargeInt();
    case vkFloat:
    case vkCurrency:
        return field->AsFloat();
    case vkDecimal: {
        // Up to 15 significant digits a double holds the decimal exactly enough to give its
        // digits back; longer ones keep their exact digits as text.
        const QString text = BcdToText(field->AsBCD(), QLatin1Char('.'));
        if (SignificantDigits(text) <= 15)
            return text.toDouble();
        return text;
    }
    case vkDate:
    case vkTime:
    case vkDateTime: {
        const QDateTime value = field->AsDateTime();
        const bool beforeSerials = column.Kind != vkTime && value.date() < kFirstSerialDate;
        if (column.FormatIndex != 0 && !beforeSerials) {
            return column.Kind == vkTime
                       ? QDateTime(QDate(1899, 12, 30), value.time(), Qt::UTC)
                       : value;
        }
        // Before 1900 a date has no day number: its text is the one its number format
        // shows (with the fraction of a second the format asks for), where there is one.
        QString text;
        if (column.FormatIndex != 0
            && DateTextOfNumberFormat(column.NumberFormat, value, text))
            return text;
        if (column.Kind == vkTime) {
            column.TimeText.AppendTo(value, text);
        } else {
            column.DateText.AppendTo(value, text);
            if (column.Kind == vkDateTime && value.time() != QTime(0, 0)) {
                text += QLatin1Char(' ');
                column.TimeText.AppendTo(value, text);
            }
        }
        return text;
    }
    case vkBoolean:
        return field->AsBoolean();
    case vkBinary:
        return field->AsBytes();   // no cell kind: "ERROR"
    case vkText:
        return field->AsString();
    }
    return QVariant();
}

// ---- Closing ----

void TExcelDataWriter::CloseFile()
{
    std::unique_ptr<Xls::TXLSFile> file = std::move(m_file);
    std::unique_ptr<QFile> stream = std::move(m_stream);
    m_sheet = nullptr;
    m_spool = nullptr;
    m_columns.clear();
    if (!file || !stream)
        return;
    try {
        file->SaveToStream(*stream);
        stream->close();
        if (stream->error() != QFileDevice::NoError)
            throw EWriteError(QStringLiteral("Cannot write to '%1': %2")
                                  .arg(m_fileName, stream->errorString()));
    } catch (...) {
        // A workbook is written whole or not at all.
        stream->close();
        QFile::remove(m_fileName);
        throw;
    }
}

// ---- Built-in formats ----

const QStringList &ExcelBuiltinFormats()
{
    static const QStringList formats = [] {
        QStringList list;
        for (int i = 0; i < Xls::TFormatStrings::kBuiltinCount; ++i)
            list << Xls::BuiltinFormatText(i);
        // The options page offers the short month and day forms.
        list[13] = QStringLiteral("m/d/yy");
        list[14] = QStringLiteral("d-mmm-yy");
        list[15] = QStringLiteral("d-mmm");
        list[21] = QStringLiteral("m/d/yy h:mm");
        return list;
    }();
    return formats;
}

bool IsExcelIntegerFormat(int position) { return position >= 1 && position <= 3; }

bool IsExcelFloatFormat(int position)
{
    return (position >= 1 && position <= 3) || position == 10 || position == 34;
}

bool IsExcelDateFormat(int position)
{
    return (position >= 13 && position <= 16) || position == 21;
}

bool IsExcelDateTimeFormat(int position) { return IsExcelDateFormat(position); }

bool IsExcelTimeFormat(int position)
{
    return (position >= 17 && position <= 20) || (position >= 31 && position <= 33);
}

bool IsExcelCurrencyFormat(int position)
{
    return (position >= 4 && position <= 7) || (position >= 22 && position <= 30);
}

QString GetDefaultExcelIntegerFormat() { return ExcelBuiltinFormats().at(1); }
QString GetDefaultExcelFloatFormat() { return ExcelBuiltinFormats().at(0); }
QString GetDefaultExcelDateFormat() { return ExcelBuiltinFormats().at(0); }
QString GetDefaultExcelDateTimeFormat() { return ExcelBuiltinFormats().at(0); }
QString GetDefaultExcelTimeFormat() { return ExcelBuiltinFormats().at(0); }
QString GetDefaultExcelCurrencyFormat() { return ExcelBuiltinFormats().at(24); }
