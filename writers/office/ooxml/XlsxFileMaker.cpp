/*
 * Builds an XLSX package as a tree of temporary files and then zips it into the target. The calls
 * have a fixed order: CreateFolders, WritePackageParts, StartSheet, the cells, WriteColumnWidths
 * if widths were asked for, FinishSheet, ZipPackage. The style table is filled in
 * WritePackageParts but written only in FinishSheet, so styles can still be added while rows are
 * being written. Cell texts go to the shared strings, and the sheet refers to them by index.
 */
#include "writers/office/ooxml/XlsxFileMaker.h"

#include "writers/office/Tabrix4Common.h"
#include "writers/office/ooxml/Tabrix4XlsxOptions.h"
#include "writers/office/ooxml/XlsxPackageParts.h"
#include "writers/office/ooxml/XlsxStyles.h"
#include "writers/office/ooxml/XlsxWorksheet.h"
#include "writers/office/package/QXMLWriter.h"
#include "writers/office/package/Tabrix4BaseArchiveClass.h"

#include "core/writers/QuickFileStream.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace Office {

namespace {

const char *const Folders[] = {"xl", "xl/_rels", "xl/theme", "xl/worksheets", "docProps",
                               "_rels"};

} // namespace

// Throws on the first rule the name breaks and returns quietly when it can be used. The length is
// counted in UTF-16 units, so a character outside the basic plane takes two of the 31.
void CheckXlsxSheetName(const QString &name)
{
    if (name.isEmpty())
        throw ETabrixError(QStringLiteral("The sheet name is empty"));
    if (name.size() > 31)
        throw ETabrixError(QStringLiteral("The sheet name '%1' is longer than 31 characters")
                               .arg(name));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (QStringView(u"[]:*?/\\").contains(c))
            throw ETabrixError(
                QStringLiteral("The sheet name '%1' holds '%2', which a sheet name cannot hold "
                               "(none of [ ] : * ? / \\)")
                    .arg(name, c));
        // A character such as U+1F600 is stored as the pair D83D DE00. The pair is accepted as a
        // whole and both units are skipped; half a pair on its own falls through to the check
        // below and is refused.
        const bool pair = c.isHighSurrogate() && i + 1 < name.size()
                          && name.at(i + 1).isLowSurrogate();
        if (pair) {
            ++i;
            continue;
        }
        // The test for values below 0x20 also refuses tab and line breaks, which XML itself would
        // allow.
        if (c.isSurrogate() || !IsXmlChar(c.unicode()) || c.unicode() < 0x20)
            throw ETabrixError(QStringLiteral("The sheet name '%1' holds a control character")
                                   .arg(name));
    }
}

// Formats and options are kept as pointers, not copied, so both must outlive this object.
TXlsxFileMaker::TXlsxFileMaker(const QString &fileName, const TTabrixFormats *formats,
                               const TTabrix4XlsxOptions *options)
    : m_fileName(fileName), m_formats(formats), m_options(options),
      m_archive(std::make_unique<TBaseArchiveClass>()),
      m_styleTable(std::make_unique<TXlsxStyleList>()),
      m_extraList(std::make_unique<TXlsxStyleList>()),
      m_styleSheet(std::make_unique<TXlsxStyleSheet>(m_styleTable.get()))
{
    m_archive->SetFileName(fileName);
}

TXlsxFileMaker::~TXlsxFileMaker()
{
    // Part streams first, then the tree they live in.
    m_sheet.reset();
    m_strings.reset();
    m_archive.reset();
}

QString TXlsxFileMaker::Path(const QString &relative) const
{
    return m_archive->TempPath(relative);
}

// Must be called before WritePackageParts, which writes the name into app.xml and workbook.xml. An
// empty name keeps the current one.
void TXlsxFileMaker::SetSheetName(const QString &name)
{
    if (name.isEmpty())
        return;
    CheckXlsxSheetName(name);
    m_sheetName = name;
}

void TXlsxFileMaker::CreateFolders()
{
    for (const char *folder : Folders) {
        const QString path = Path(QLatin1String(folder));
        // mkpath creates missing parents and also succeeds when the folder is already there, so
        // the order of the list does not matter and a second call does no harm.
        if (!QDir().mkpath(path))
            throw ETabrixError(FormatText(sDirectoryNotCreated, path));
    }
}

bool TXlsxFileMaker::FoldersExist() const
{
    if (m_archive->TempFolder().isEmpty() || !QFileInfo(m_archive->TempFolder()).isDir())
        return false;
    for (const char *folder : Folders)
        if (!QFileInfo(Path(QLatin1String(folder))).isDir())
            return false;
    return true;
}

void TXlsxFileMaker::WritePackageParts(const TTabrixColumns *columns)
{
    // Set before BuildStyles, which reads the columns to make their entries. Only the pointer is
    // kept.
    m_columns = columns;
    WriteXlsxPackageRelationships(Path(QStringLiteral("_rels/.rels")));
    WriteXlsxAppProperties(Path(QStringLiteral("docProps/app.xml")), m_sheetName);
    WriteXlsxCoreProperties(Path(QStringLiteral("docProps/core.xml")),
                            QDateTime::currentDateTimeUtc());
    WriteXlsxWorkbookRelationships(Path(QStringLiteral("xl/_rels/workbook.xml.rels")));
    BuildStyles();
    WriteXlsxWorkbook(Path(QStringLiteral("xl/workbook.xml")), m_sheetName);
    WriteXlsxContentTypes(Path(QStringLiteral("[Content_Types].xml")));
}

// Fills the style table and m_columnXf, which gives the cell format for a stripe and a column
// position. The component writes header lines with format 1, footer lines with 2, captions with 3
// and unstriped text data with 4, so the five fixed entries must come first and in this order.
void TXlsxFileMaker::BuildStyles()
{
    m_styleSheet->Clear();
    TXlsxCellStyle normal;
    m_styleSheet->AddEntry(&normal);
    m_styleSheet->AddEntry(m_options->HeaderStyle());
    m_styleSheet->AddEntry(m_options->FooterStyle());
    m_styleSheet->AddEntry(m_options->CaptionRowStyle());
    m_styleSheet->AddEntry(m_options->DataStyle());

    m_columnXf.clear();
    if (m_columns) {
        // A column entry: a copy of a source style with the column's number format. Entries
        // are found by the column's position, so two columns of one name keep their own.
        auto addColumn = [this](const TXlsxCellStyle *source, const TTabrixColumn *column) {
            TXlsxCellStyle style;
            style.Assign(source);
            // Assign has copied the ids of the source style; they are cleared because this copy
            // becomes an entry of its own.
            style.XfIndex = style.NumFmtId = style.FontId = style.FillId = style.BorderId = -1;
            switch (column->ColType) {
            case ectInteger: case ectBigint: case ectFloat: case ectCurrency:
                style.FormatCode = NormalizeNumberText(column->Format, *m_formats);
                break;
            case ectDate: case ectTime: case ectDateTime:
                style.FormatCode = DateTimePatternToNumberFormat(
                    column->Format, m_formats->DateSeparator, m_formats->TimeSeparator);
                break;
            default:
                style.FormatCode.clear();
                break;
            }
            style.ColumnName = column->Name;
            return m_styleSheet->AddEntry(&style);
        };
        const TXlsxStyleList *strips = m_options->StripStylesList();
        const int stripCount = strips->Count();
        const TMSStripStyleType stripType = m_options->StripStyleType;
        const int n = m_columns->Count();
        if (stripCount == 0 || stripType == ssNone) {
            m_columnXf.emplace_back(size_t(n), -1);
            for (int i = 0; i < n; ++i) {
                const TTabrixColumn *column = m_columns->Items(i);
                // Text columns need no number format, so they stay at -1 here, and the component's
                // DataCellFormat uses the plain data style, 4, for them.
                if (column->ColType != ectString && column->ColType != ectBoolean
                    && column->ColType != ectUnknown)
                    m_columnXf[0][size_t(i)] = addColumn(m_options->DataStyle(), column);
            }
        } else if (stripType == ssColumn) {
            m_columnXf.emplace_back(size_t(n), -1);
            // With 2 stripes and 5 columns, columns 0, 2 and 4 take the first stripe and columns 1
            // and 3 the second. The stripe is already worked into the entry, so cells look it up
            // with strip 0 on every row.
            for (int i = 0; i < n; ++i)
                m_columnXf[0][size_t(i)] = addColumn(strips->Items(i % stripCount)->Options(),
                                                     m_columns->Items(i));
        } else {
            // One entry for each pair of stripe and column: 3 stripes and 4 columns make 12. The
            // component picks the stripe by data row count modulo stripe count, so the row after 7
            // written ones uses stripe 7 % 3 = 1.
            for (int s = 0; s < stripCount; ++s) {
                m_columnXf.emplace_back(size_t(n), -1);
                for (int i = 0; i < n; ++i)
                    m_columnXf[size_t(s)][size_t(i)] =
                        addColumn(strips->Items(s)->Options(), m_columns->Items(i));
            }
        }
    }
    // In a run of the component this list is still empty here, as extra styles arrive only with
    // the data rows.
    for (int i = 0; i < m_extraList->Count(); ++i)
        m_styleSheet->AddEntry(m_extraList->Items(i)->Options());
}

// Does not look for an equal style first; the component calls FindSameStyle before this, otherwise
// every styled cell would add an entry.
int TXlsxFileMaker::AddExtraStyle(const TXlsxCellStyle *style)
{
    m_extraList->AddStyle(style);
    const int xf = m_styleSheet->AddEntry(style);
    // The copy in the list was made before the index was known, so the index is stored in it
    // afterwards.
    m_extraList->Items(m_extraList->Count() - 1)->Options()->XfIndex = xf;
    return xf;
}

int TXlsxFileMaker::FindSameStyle(const TXlsxCellStyle *style) const
{
    return m_styleSheet->FindSameStyle(style);
}

// Gives -1 for a position outside the table, and also for a text column when there are no stripes.
int TXlsxFileMaker::ColumnXf(int strip, int column) const
{
    if (strip < 0 || size_t(strip) >= m_columnXf.size() || column < 0
        || size_t(column) >= m_columnXf[size_t(strip)].size())
        return -1;
    return m_columnXf[size_t(strip)][size_t(column)];
}

// The folders must exist by now, and RightToLeft must be set, because it is read only here. The
// widths are known only after the last row, so the sheet writer is told at the start whether they
// will follow.
void TXlsxFileMaker::StartSheet(bool withWidths)
{
    m_strings = std::make_unique<TXlsxSharedStrings>(*m_archive,
                                                     QStringLiteral("xl/sharedStrings.xml"));
    m_sheet = std::make_unique<TXlsxSheetWriter>(
        *m_archive, QStringLiteral("xl/") + XlsxSheetPartName(), withWidths, RightToLeft);
}

int TXlsxFileMaker::AddSharedString(const QString &text)
{
    // The text is escaped before it is added, so the returned index belongs to the escaped form.
    return m_strings->Add(EscapeXmlString(text, EncodeControlChars));
}

void TXlsxFileMaker::WriteCell(int column, int row, int xf, TTabrixColType type,
                               const QString &text, int rowWidth)
{
    // The type only chooses between a number and a string cell. For a number the text is passed on
    // as it stands, so it must already be a valid number.
    if (type != ectString && type != ectBoolean && type != ectUnknown)
        m_sheet->WriteNumberCell(column, row, xf, text, rowWidth);
    else
        m_sheet->WriteStringCell(column, row, xf, text.isEmpty() ? -1 : AddSharedString(text),
                                 rowWidth);
}

// The size is passed along because the component's digits come from a buffer without a closing
// zero.
void TXlsxFileMaker::WriteNumberCell(int column, int row, int xf, const char *text,
                                     qsizetype size, int rowWidth)
{
    m_sheet->WriteNumberCell(column, row, xf, text, size, rowWidth);
}

// Must come before FinishSheet, which drops the sheet writer.
void TXlsxFileMaker::WriteColumnWidths(const TTabrixColumns *columns)
{
    std::vector<int> widths;
    for (int i = 0; i < columns->Count(); ++i)
        widths.push_back(columns->Items(i)->Width);
    m_sheet->WriteColumnWidths(widths);
}

void TXlsxFileMaker::FinishSheet()
{
    // The style table is written as built: the hook's styles were added in place, at the
    // indexes their cells carry.
    {
        TQuickFileStream stream(Path(QStringLiteral("xl/styles.xml")), 65536);
        TQXMLWriter writer(&stream);
        writer.WriteDeclaration(QStringLiteral("1.0"), QStringLiteral("UTF-8"),
                                QStringLiteral("yes"));
        m_styleSheet->Write(writer);
        stream.Close();
    }
    // Written only now because any cell up to the last footer line may still add a string. After
    // this method both writers are gone, and no more cells can be written.
    m_strings->WritePart();
    m_strings.reset();
    m_sheet->Finish();
    m_sheet.reset();
}

// Call it after FinishSheet, since styles.xml does not exist before that. On a failing run the
// component skips this step and just drops the maker.
void TXlsxFileMaker::ZipPackage()
{
    m_archive->ZipFolder({QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                          QStringLiteral("xl/workbook.xml")});
}

} // namespace Office
