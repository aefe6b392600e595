#pragma once

// The bridge between the export engine and the office export components (DOCX, XLSX, ODT,
// ODS). The engine writes every format through the data-writer contract; the office formats
// are written by components that walk their source themselves. TTabrixDataWriter is a
// self-driven writer that creates the format's component when an object's export begins,
// points it at the engine's data set, copies the project's value formats into it, runs it,
// reports every written record back to the engine, stops it when the engine asks, and frees
// it at the end.
//
// How to add an office format: derive from TOfficeDataWriter (OfficeExport.h), return the
// format's component from CreateComponent, and in BeginExport copy the format's own settings
// into the component after the base's BeginExport.
//
// Ownership: the writer owns its component from BeginExport to EndExport. Threads: one
// worker thread. Failures: whatever the component raises passes through unchanged; a stop
// requested by the engine is no failure (the document is saved with the rows so far).

#include "core/writers/CoreDataWriter.h"

#include <memory>

/// Property object of the office component writers: file options (not stored in a project;
/// the worker fills them), the caption switch and the value formats.
class TTabrixWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    Q_PROPERTY(TDataWriterFormats *DataFormats READ DataFormats)
    Q_PROPERTY(TCaptionWritableImplClass *CaptionProp READ CaptionProp)
public:
    Q_INVOKABLE explicit TTabrixWriterProperties(QObject *parent = nullptr);
    ~TTabrixWriterProperties() override;

    TCaptionWritableImplClass *CaptionProp() const { return m_caption; }
    TFileWritableImplClass *FileProp() const { return m_file; }

private:
    TFileWritableImplClass *m_file;
    TCaptionWritableImplClass *m_caption;
};

namespace Office {

class TTabrix4;

class TTabrixDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    explicit TTabrixDataWriter(QObject *parent = nullptr);
    ~TTabrixDataWriter() override;

    bool IsSelfDriven() const override;
    /// The component of the current object, nullptr outside BeginExport ... EndExport.
    TTabrix4 *Component() const { return m_component.get(); }
    /// Records the component wrote for the current object.
    int ExportedRecords() const { return m_exported; }

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void BeginExport(TDataSet *dataSet) override;
    void EndExport() override;
    void WriteRecord(TDataSet *dataSet) override;
    /// Runs the component; with split files (SplitSize) one component per file, each taking
    /// the next RecordsPerFile records, the next file started where the last one stopped.
    void ExportSelfDriven(TSelfDrivenStep step, TPersistent *exporter) override;
    /// The component writes the whole file: it is empty only when no record was written.
    void DeleteEmptyFile() override;

    /// A new component of the writer's format, without owner.
    virtual std::unique_ptr<TTabrix4> CreateComponent() = 0;

private:
    void RecordCallback();

    std::unique_ptr<TTabrix4> m_component;
    TSelfDrivenStep m_step = nullptr;
    TPersistent *m_exporter = nullptr;
    TDataSet *m_dataSet = nullptr;
    int m_exported = 0;
    int m_exportedInFile = 0;   ///< records of the current file
};

} // namespace Office
