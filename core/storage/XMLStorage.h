#pragma once

// TXMLStorage binds the key tree of TBaseStorage to the storage XML (XMLReaderWriter.h) and to
// files and streams. A class either derives from it and stores itself (StoreSelf, the project)
// or hands another object to it as Target (the program options).
//
// Files are saved whole or not at all: SaveToFile writes a temporary file beside the target and
// renames it over the old one only when everything was written. A file that ends before its
// root element is closed raises EXMLReaderTruncated naming the file and loads nothing.

#include "core/storage/CommonStorage.h"

#include <functional>
#include <memory>

class QIODevice;
class TXMLReader;
class TXMLWriter;

class TXMLStorage : public TBaseStorage
{
    Q_OBJECT
public:
    explicit TXMLStorage(QObject *parent = nullptr);
    ~TXMLStorage() override;

    bool Indent = true;
    /// Asked while a file loads; true ends the load with EAbort. Any thread may answer.
    std::function<bool()> AbortCheck;

    /// Raises EStorageError naming the file when it cannot be opened, is no regular file or
    /// is larger than MaxReadFileSize (SystemFunx.h); never blocks on a pipe or a device.
    void LoadFromFile(const QString &fileName);
    /// Creates missing folders; raises EStorageError naming the file on any write failure,
    /// leaving an existing file untouched.
    void SaveToFile(const QString &fileName);
    virtual void LoadFromStream(QIODevice *stream);
    virtual void SaveToStream(QIODevice *stream);

protected:
    /// Hook after the file was parsed and before its values are loaded.
    virtual void AfterParse(TXMLReader *reader);

    void BeginWriteKey(const QString &name) override;
    void EndWriteKey(const QString &name) override;
    bool BeginReadKey(const QString &name) override;
    void EndReadKey() override;
    void WriteInteger(const QString &name, qint64 value) override;
    void WriteFloat(const QString &name, double value) override;
    void WriteString(const QString &name, const QString &value) override;
    bool ReadInteger(const QString &name, qint64 &value) override;
    bool ReadFloat(const QString &name, double &value) override;
    bool ReadString(const QString &name, QString &value) override;

private:
    TXMLReader *Reader() const;
    TXMLWriter *Writer() const;

    std::unique_ptr<TXMLReader> m_reader;
    std::unique_ptr<TXMLWriter> m_writer;
    QString m_sourceName;   ///< the file LoadFromFile reads, for the reader's messages
};
