#include "writers/office/ooxml/DocxExport.h"

#include "core/writers/WriterFont.h"
#include "writers/office/ooxml/Tabrix4Docx.h"
#include "writers/office/ooxml/Tabrix4DocxOptions.h"

namespace Office {

namespace {

void CopyParagraphStyleToCell(const TDocumentParagraphStyle *from, TDocxCellStyle *to)
{
    to->SetFont(from->Font());
    to->UseBackground = true;
    to->BackgroundColor = from->BackgroundColor;
}

} // namespace

TDocxDataWriter::TDocxDataWriter(QObject *parent) : TOfficeDataWriter(parent) {}

TDocxDataWriter::~TDocxDataWriter() = default;

std::unique_ptr<TTabrix4> TDocxDataWriter::CreateComponent()
{
    return std::make_unique<TTabrix4Docx>();
}

void TDocxDataWriter::BeginExport(TDataSet *dataSet)
{
    TOfficeDataWriter::BeginExport(dataSet);
    auto *docx = static_cast<TTabrix4Docx *>(Component());
    TOfficeWriterProperties *props = GetOfficeProperties();
    docx->FileName = WorkFileName();   // the working folder's file, committed when whole
    docx->AllowCaptions = props->CaptionProp()->GetWriteCaptions();
    // A document holds only the text: floats keep all their digits in the general form
    // rather than the two decimals of the default pattern.
    docx->Formats()->SetFloatFormat(QString());
    TTabrix4DocxOptions *options = docx->DocxOptions();
    options->UseBorder = true;
    options->Border()->Style = dbsSingle;
    CopyParagraphStyleToCell(props->CaptionStyle(), options->CaptionRowStyle());
    CopyParagraphStyleToCell(props->DataStyle(), options->DataStyle());
}

} // namespace Office
