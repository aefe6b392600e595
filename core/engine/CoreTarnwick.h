#pragma once

// The record driver: moves every record of one open data set into one data writer. It starts
// the writer, walks the data set from its current position to its end (or lets a self-driven
// writer walk it), counts records, reports progress after each one, honours an abort request,
// and always closes the writer's output.
//
// Ownership: neither the writer nor the data set is owned; the driver neither opens nor
// closes the data set. One driver per worker thread, reused for every object.
// Failures: ETarnwickError for a missing writer or data set; anything the writer or the data
// set raises passes through after the writer's output was closed.

#include "core/system/Persistent.h"

#include <functional>

class TCoreDataWriter;
class TDataSet;

TW_DECLARE_EXCEPTION(ETarnwickError, Exception)

class TCoreTarnwick : public TPersistent
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCoreTarnwick(QObject *parent = nullptr);
    ~TCoreTarnwick() override;

    TCoreDataWriter *DataWriter = nullptr;
    TDataSet *DataSet = nullptr;

    int RecordCount() const { return m_recordCount; }
    bool Aborted() const { return m_aborted; }

    std::function<void(TCoreTarnwick *sender)> OnBeforeExport;
    std::function<void(TCoreTarnwick *sender)> OnAfterExport;
    /// After each record handed to the writer; setting \a abort stops the export.
    std::function<void(TCoreTarnwick *sender, int recordCount, bool &abort)> OnProgress;

    /// Exports the data set into the writer.
    void Execute();
    /// Per-record bookkeeping; also what a self-driven writer calls for each record.
    void Step(bool &abort);

private:
    void Drive();
    static void StepCallback(TPersistent *exporter, bool &abort);

    int m_recordCount = 0;
    bool m_aborted = false;
};
