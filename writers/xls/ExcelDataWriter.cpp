#include "writers/xls/ExcelDataWriter.h"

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
