#pragma once

// The data writer of format 10 ("OpenDocument Spreadsheet"): runs the ODS component over the
// engine's data set and hands it the project's file name, caption switch and the caption and
// data paragraph styles. Everything about the spreadsheet itself is in Tabrix4ODS.h.

#include "writers/office/OfficeExport.h"

namespace Office {

class TOdsDataWriter : public TOfficeDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TOdsDataWriter(QObject *parent = nullptr);
    ~TOdsDataWriter() override;

protected:
    /// A TOfficeSheetWriterProperties: the rows may be split over files.
    TDataWriterProperties *CreateProperties() override;
    std::unique_ptr<TTabrix4> CreateComponent() override;
    void BeginExport(TDataSet *dataSet) override;
};

} // namespace Office
