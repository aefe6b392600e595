#include "writers/office/odf/OdsExport.h"

#include "core/writers/WriterFont.h"
#include "writers/office/odf/Tabrix4ODS.h"

namespace Office {

TOdsDataWriter::TOdsDataWriter(QObject *parent) : TOfficeDataWriter(parent) {}

TOdsDataWriter::~TOdsDataWriter() = default;

TDataWriterProperties *TOdsDataWriter::CreateProperties()
{
    return new TOfficeSheetWriterProperties();
}

std::unique_ptr<TTabrix4> TOdsDataWriter::CreateComponent()
{
    return std::make_unique<TTabrix4ODS>();
}

void TOdsDataWriter::BeginExport(TDataSet *dataSet)
{
    TOfficeDataWriter::BeginExport(dataSet);
    auto *ods = static_cast<TTabrix4ODS *>(Component());
    TOfficeWriterProperties *props = GetOfficeProperties();
    // The file the core decided on (the option's name, numbered when split), written in its
    // working folder and committed when whole.
    ods->FileName = WorkFileName().isEmpty() ? props->FileProp()->GetFileName()
                                             : WorkFileName();
    ods->AllowCaptions = props->CaptionProp()->GetWriteCaptions();
    // Floats keep all their digits in the text shown with the value (see the DOCX writer).
    ods->Formats()->SetFloatFormat(QString());
    const struct
    {
        const TDocumentParagraphStyle *from;
        TODSCellParagraphStyle *to;
    } styles[] = {{props->CaptionStyle(), ods->ODSOptions()->CaptionRowStyle()},
                  {props->DataStyle(), ods->ODSOptions()->DataStyle()}};
    for (const auto &s : styles) {
        s.to->SetFont(s.from->Font());
        s.to->AllowBackground = true;
        s.to->BackgroundColor = s.from->BackgroundColor;
    }
}

} // namespace Office
