#pragma once

// A tiny writer for contract and driver tests: writes one line per record into a real file
// and records the order in which the contract called it.

#include "core/meta/DataSet.h"
#include "core/writers/CoreDataWriter.h"

#include <QFile>
#include <QStringList>

class TRecordingProperties : public TDataWriterProperties
{
public:
    explicit TRecordingProperties(bool acceptsExisting = false)
        : m_file(acceptsExisting ? new TAcceptingHolder(this) : new TFileWritableImplClass(this)),
          m_multi(new TMultipleFileWritableImplClass(this))
    {
        Delegate<IFileWritable>(m_file);
        Delegate<IMultipleFileWritable>(m_multi);
    }
    TFileWritableImplClass *File() const { return m_file; }
    TMultipleFileWritableImplClass *Multi() const { return m_multi; }

private:
    class TAcceptingHolder : public TFileWritableImplClass
    {
    public:
        using TFileWritableImplClass::TFileWritableImplClass;
        bool AcceptsExistingFile() const override { return true; }
    };
    TFileWritableImplClass *m_file;
    TMultipleFileWritableImplClass *m_multi;
};

class TRecordingWriter : public TCoreDataWriter
{
public:
    explicit TRecordingWriter(bool acceptsExisting = false, bool selfDriven = false)
        : m_acceptsExisting(acceptsExisting), m_selfDriven(selfDriven)
    {
    }

    TRecordingProperties *Props() { return static_cast<TRecordingProperties *>(Properties()); }

    QStringList Calls;          ///< "open:<name>", "close", "begin", "end", "completed", "write"
    QStringList WorkFiles;      ///< the files OpenFile was given
    QString FailOpenWith;       ///< when set, OpenFile raises this message
    QString FailCloseWith;      ///< when set, CloseFile raises this message (a lost last write)
    int SelfDrivenRecords = 0;  ///< records a self-driven run "writes"

    bool IsSelfDriven() const override { return m_selfDriven; }

protected:
    TDataWriterProperties *CreateProperties() override
    {
        return new TRecordingProperties(m_acceptsExisting);
    }
    void OpenFile(const QString &fileName, TDataSet *) override
    {
        // The target; the file written is its working copy until the object completes.
        Calls << QStringLiteral("open:") + CurrentFileName();
        WorkFiles << fileName;
        if (!FailOpenWith.isEmpty())
            throw EDataWriterError(FailOpenWith);
        m_file.setFileName(fileName);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EDataWriterError(QStringLiteral("cannot open ") + fileName);
    }
    void CloseFile() override
    {
        if (!m_file.isOpen())
            return;
        Calls << QStringLiteral("close");
        m_file.close();
        if (!FailCloseWith.isEmpty())
            throw EDataWriterError(FailCloseWith);
    }
    void BeginExport(TDataSet *) override { Calls << QStringLiteral("begin"); }
    void EndExport() override { Calls << QStringLiteral("end"); }
    void Completed() override { Calls << QStringLiteral("completed"); }
    void WriteRecord(TDataSet *dataSet) override
    {
        Calls << QStringLiteral("write");
        QString text;
        GetFieldText(dataSet->Field(0), text);
        m_file.write(text.toUtf8() + '\n');
    }
    void ExportSelfDriven(TSelfDrivenStep step, TPersistent *exporter) override
    {
        for (int i = 0; i < SelfDrivenRecords; ++i) {
            bool abort = false;
            Calls << QStringLiteral("write");
            step(exporter, abort);
            if (abort)
                break;
        }
    }

private:
    bool m_acceptsExisting;
    bool m_selfDriven;
    QFile m_file;
};

/// What the record driver does, without the driver: the contract's own sequence.
inline void DriveWriter(TCoreDataWriter &writer, TDataSet &ds)
{
    try {
        writer.BeginWrite(&ds);
        while (!ds.Eof()) {
            writer.WriteNextRecord(&ds);
            ds.Next();
        }
        writer.CompleteWrite();
    } catch (...) {
        writer.EndWrite();
        throw;
    }
    writer.EndWrite();
}
