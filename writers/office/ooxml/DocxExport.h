#pragma once

// The data writer of format 11 ("MS Word 2007"): runs the DOCX component over the engine's
// data set and hands it the project's file name, caption switch and the caption and data
// paragraph styles; the table always has a single black border. Everything about the
// document itself is in Tabrix4Docx.h.

#include "writers/office/OfficeExport.h"

namespace Office {

class TDocxDataWriter : public TOfficeDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDocxDataWriter(QObject *parent = nullptr);
    ~TDocxDataWriter() override;

protected:
    std::unique_ptr<TTabrix4> CreateComponent() override;
    void BeginExport(TDataSet *dataSet) override;
};

} // namespace Office
