/*
 * Exports a data set as a text document by supplying the ODT component and, when an export begins,
 * copying the file name, caption switch and paragraph styles from the writer's properties into it.
 */
#include "writers/office/odf/OdtExport.h"

#include "core/writers/WriterFont.h"
#include "writers/office/odf/Tabrix4ODT.h"

namespace Office {

TOdtDataWriter::TOdtDataWriter(QObject *parent) : TOfficeDataWriter(parent) {}

TOdtDataWriter::~TOdtDataWriter() = default;

std::unique_ptr<TTabrix4> TOdtDataWriter::CreateComponent()
{
    return std::make_unique<TTabrix4ODT>();
}

void TOdtDataWriter::BeginExport(TDataSet *dataSet)
{
    TOfficeDataWriter::BeginExport(dataSet);
    // The unchecked cast relies on CreateComponent making a TTabrix4ODT; change both together.
    auto *odt = static_cast<TTabrix4ODT *>(Component());
    TOfficeWriterProperties *props = GetOfficeProperties();
    odt->FileName = WorkFileName();   // the working folder's file, committed when whole
    odt->AllowCaptions = props->CaptionProp()->GetWriteCaptions();
    // A document holds only the text: floats keep all their digits (see the DOCX writer).
    odt->Formats()->SetFloatFormat(QString());
    odt->ODTOptions()->Border()->BorderStyle = bsODFSolid;
    const struct
    {
        const TDocumentParagraphStyle *from;
        TODTCellParagraphStyle *to;
    } styles[] = {{props->CaptionStyle(), odt->ODTOptions()->CaptionRowStyle()},
                  {props->DataStyle(), odt->ODTOptions()->DataStyle()}};
    for (const auto &s : styles) {
        s.to->SetFont(s.from->Font());
        // The background is switched on for both styles, so the color set next applies to captions
        // and data alike.
        s.to->AllowBackground = true;
        s.to->BackgroundColor = s.from->BackgroundColor;
    }
}

} // namespace Office
