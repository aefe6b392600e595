/*
 * Connects the XLSX component to the data writer framework: it creates the component and, at the
 * start of an export, passes it the file name, the caption switch and two paragraph styles.
 */
#include "writers/office/ooxml/XlsxExport.h"

#include "core/writers/WriterFont.h"
#include "writers/office/ooxml/Tabrix4Xlsx.h"
#include "writers/office/ooxml/Tabrix4XlsxOptions.h"

namespace Office {

namespace {

// Copies only font and background; alignment, wrapping and border keep the values the component
// already has.
void CopyParagraphStyle(const TDocumentParagraphStyle *from, TXlsxCellStyle *to)
{
    to->Font()->Assign(from->Font());
    to->UseBackground = true;
    to->BackgroundColor = from->BackgroundColor;
}

} // namespace

TXlsxDataWriter::TXlsxDataWriter(QObject *parent) : TOfficeDataWriter(parent) {}

TXlsxDataWriter::~TXlsxDataWriter() = default;

TDataWriterProperties *TXlsxDataWriter::CreateProperties()
{
    return new TOfficeSheetWriterProperties();
}

std::unique_ptr<TTabrix4> TXlsxDataWriter::CreateComponent()
{
    return std::make_unique<TTabrix4Xlsx>();
}

void TXlsxDataWriter::BeginExport(TDataSet *dataSet)
{
    TOfficeDataWriter::BeginExport(dataSet);
    // The cast is unchecked and relies on CreateComponent making a TTabrix4Xlsx.
    auto *xlsx = static_cast<TTabrix4Xlsx *>(Component());
    TOfficeWriterProperties *props = GetOfficeProperties();
    // The file the core decided on (the option's name, numbered when split), written in its
    // working folder and committed when whole.
    xlsx->FileName = WorkFileName().isEmpty() ? props->FileProp()->GetFileName()
                                              : WorkFileName();
    xlsx->AllowCaptions = props->CaptionProp()->GetWriteCaptions();
    // The styles must be in place before the component's own BeginExport, which builds the style
    // table from them.
    CopyParagraphStyle(props->CaptionStyle(), xlsx->XlsxOptions()->CaptionRowStyle());
    CopyParagraphStyle(props->DataStyle(), xlsx->XlsxOptions()->DataStyle());
}

} // namespace Office
