#include "writers/xls/ExcelDataWriter.h"

TExcelFont::TExcelFont(QObject *parent)
    : TPersistent(parent), FontName(QStringLiteral("MS Sans Serif"))
{
}

void TExcelFont::Assign(const TPersistent *source)
{
    if (const auto *font = qobject_cast<const TExcelFont *>(source)) {
        FontName = font->FontName;
        FontSize = font->FontSize;
        FontStyle = font->FontStyle;
        return;
    }
    TPersistent::Assign(source);
}

TExcelDataFormats::TExcelDataFormats(QObject *parent) : TPersistent(parent) {}

void TExcelDataFormats::Assign(const TPersistent *source)
{
    if (const auto *formats = qobject_cast<const TExcelDataFormats *>(source)) {
        DateTimeFormat = formats->DateTimeFormat;
        DateFormat = formats->DateFormat;
        TimeFormat = formats->TimeFormat;
        IntegerFormat = formats->IntegerFormat;
        FloatFormat = formats->FloatFormat;
        CurrencyFormat = formats->CurrencyFormat;
        return;
    }
    TPersistent::Assign(source);
}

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
}

TExcelWriterProperties::~TExcelWriterProperties() = default;

void TExcelWriterProperties::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TExcelWriterProperties *>(source)) {
        m_excelFormats->Assign(other->m_excelFormats);
        m_font->Assign(other->m_font);
        m_captionFont->Assign(other->m_captionFont);
        SheetName = other->SheetName;
        OverwriteSheet = other->OverwriteSheet;
    }
    TDataWriterProperties::Assign(source);
}
