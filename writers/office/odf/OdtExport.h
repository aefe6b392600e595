#pragma once

// The data writer of format 9 ("OpenDocument Text"): runs the ODT component over the engine's
// data set and hands it the project's file name, caption switch and the caption and data
// paragraph styles; the table's grid is solid. Everything about the document itself is in
// Tabrix4ODT.h.

#include "writers/office/OfficeExport.h"

namespace Office {

class TOdtDataWriter : public TOfficeDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TOdtDataWriter(QObject *parent = nullptr);
    ~TOdtDataWriter() override;

protected:
    std::unique_ptr<TTabrix4> CreateComponent() override;
    void BeginExport(TDataSet *dataSet) override;
};

} // namespace Office
