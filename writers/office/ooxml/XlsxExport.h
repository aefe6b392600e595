#pragma once

// The data writer of format 12 ("MS Excel 2007"): runs the XLSX component over the engine's
// data set and hands it the project's file name, caption switch and the caption and data
// paragraph styles. Everything about the workbook itself is in Tabrix4Xlsx.h.

#include "writers/office/OfficeExport.h"

namespace Office {

class TXlsxDataWriter : public TOfficeDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TXlsxDataWriter(QObject *parent = nullptr);
    ~TXlsxDataWriter() override;

protected:
    /// A TOfficeSheetWriterProperties: the rows may be split over files.
    TDataWriterProperties *CreateProperties() override;
    std::unique_ptr<TTabrix4> CreateComponent() override;
    void BeginExport(TDataSet *dataSet) override;
};

} // namespace Office
