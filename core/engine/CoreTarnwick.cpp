/*
 * Runs one export: Execute checks both pointers, resets the state and brackets Drive with the
 * before and after events. Drive loops over the records or hands a self-driven writer the callback
 * into Step. The m_aborted flag Step sets then decides whether CompleteWrite runs.
 */
#include "core/engine/CoreTarnwick.h"

#include "core/meta/DataSet.h"
#include "core/writers/CoreDataWriter.h"

TCoreTarnwick::TCoreTarnwick(QObject *parent) : TPersistent(parent) {}

TCoreTarnwick::~TCoreTarnwick() = default;

void TCoreTarnwick::StepCallback(TPersistent *exporter, bool &abort)
{
    // The cast holds because Drive passes this as the exporter.
    static_cast<TCoreTarnwick *>(exporter)->Step(abort);
}

void TCoreTarnwick::Step(bool &abort)
{
    ++m_recordCount;
    if (OnProgress)
        OnProgress(this, m_recordCount, abort);
    // Kept in a member because Drive's local flag stays false when the writer drives itself.
    if (abort)
        m_aborted = true;
}

void TCoreTarnwick::Execute()
{
    if (!DataSet)
        throw ETarnwickError(QStringLiteral("DataSet is not specified!"));
    if (!DataWriter)
        throw ETarnwickError(QStringLiteral("DataWriter is not specified!"));
    m_aborted = false;
    m_recordCount = 0;   // also when the writer fails before the count starts
    if (OnBeforeExport)
        OnBeforeExport(this);
    try {
        Drive();
    } catch (...) {
        if (OnAfterExport)
            OnAfterExport(this);
        throw;
    }
    if (OnAfterExport)
        OnAfterExport(this);
}

void TCoreTarnwick::Drive()
{
    // EndWrite closes the output on every path, also after a failed BeginWrite. When it fails
    // while another exception is on its way, the first failure is the one reported.
    try {
        DataWriter->BeginWrite(DataSet);
        DataSet->DisableControls();
        m_recordCount = 0;
        bool abort = false;
        try {
            if (DataWriter->IsSelfDriven()) {
                DataWriter->RunSelfDriven(&TCoreTarnwick::StepCallback, this);
            } else {
                while (!DataSet->Eof() && !abort) {
                    DataWriter->WriteNextRecord(DataSet);
                    DataSet->Next();
                    // Runs after Next: an abort at record 2 of 3 leaves the data set on the
                    // unwritten third.
                    Step(abort);
                }
            }
        } catch (...) {
            DataSet->EnableControls();
            throw;
        }
        DataSet->EnableControls();
        if (!m_aborted)
            DataWriter->CompleteWrite();
    } catch (...) {
        try {
            DataWriter->EndWrite();
        } catch (...) {
        }
        throw;
    }
    // Outside the try, so a failure here passes on without a second EndWrite.
    DataWriter->EndWrite();
}
