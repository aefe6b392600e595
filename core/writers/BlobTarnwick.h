#pragma once

// The BLOB files writer (export format "BLOB data to files"): the value of each BLOB field of
// each record goes into a file of its own, named from a template with the macros
// {field_name}, {table_name} and {row_index} (any letter case). Optionally a BMP or JPEG
// picture is taken out of the OLE-object wrapper that Access stores around embedded objects.
//
// Safety: the macro values come from the data's own names, so they are cleaned of path
// separators, ".." and control characters, and every file must lie inside ExportDir (else
// the row fails naming the file). An existing file is replaced only with OverwriteFiles;
// without it the row fails with "File '%s' already exists!". Files are created exclusively
// (never through a link someone put in the way).
//
// Memory: one value at a time. Failures: EDataWriterError naming the file and the system's
// reason; "Field '%s' not found" for a listed field the data set does not hold.

#include "core/system/Collections.h"
#include "core/writers/CoreDataWriter.h"

#include <QByteArray>

#include <memory>
#include <vector>

class TWorkingFolder;

/// A BLOB field to write; the writer uses FieldName only.
class TBlob2FileExportedField : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName MEMBER FieldName)
    Q_PROPERTY(QString ExportDir MEMBER ExportDir)
public:
    TBlob2FileExportedField();

    QString FieldName;
    QString ExportDir;

};

class TBlob2FileExportedFields : public TCollection
{
    Q_OBJECT
public:
    explicit TBlob2FileExportedFields(QObject *parent = nullptr);

    TBlob2FileExportedField *Add();
    TBlob2FileExportedField *GetItem(int index) const
    {
        return ItemAs<TBlob2FileExportedField>(index);
    }
};

/// Property object of the BLOB files writer (no capability interfaces: it names its files
/// itself). Only the two switches are stored in a project; the rest is set by the wizard or
/// by the export worker per object and copied by Assign.
class TBlob2FileWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    Q_PROPERTY(bool ExtractPicturesFromOleObjects MEMBER ExtractPicturesFromOleObjects)
    Q_PROPERTY(bool SkipNullValues MEMBER SkipNullValues)
public:
    Q_INVOKABLE explicit TBlob2FileWriterProperties(QObject *parent = nullptr);
    ~TBlob2FileWriterProperties() override;

    bool ExtractPicturesFromOleObjects = false;
    bool SkipNullValues = false;

    QString FileNameTemplate;
    bool OverwriteFiles = false;
    QString ExportDir;
    QString TableName;
    /// The fields to write; empty means every BLOB field. Owned.
    TBlob2FileExportedFields *Fields() const { return m_fields; }

    void Assign(const TPersistent *source) override;
    /// ExportDir, TableName, OverwriteFiles and (when the project has one) FileNameTemplate.
    void SetObjectValues(const TWriterObjectValues &values) override;

private:
    TBlob2FileExportedFields *m_fields;
};

/// Takes a BMP or JPEG picture out of an OLE-object value (the header Access stores around
/// embedded objects); false when \a value is not such a picture. Every offset is checked
/// against the value's length.
bool ExtractOlePicture(const QByteArray &value, QByteArray &picture);

/// A text taken from the data for use inside a file name: path separators become "_", ".."
/// becomes "_", control characters are left out.
QString CleanFileNamePart(const QString &text);

class TBlob2FileDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TBlob2FileDataWriter(QObject *parent = nullptr);
    ~TBlob2FileDataWriter() override;

    TBlob2FileWriterProperties *BlobProperties();

    /// The file of \a field in the current record (before the folder checks).
    QString BuildFileName(const TField *field);

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void BeginExport(TDataSet *dataSet) override;
    void WriteRecord(TDataSet *dataSet) override;
    void Completed() override;
    void EndExport() override;

private:
    QString CheckedPath(const QString &name) const;
    void WriteFile(const QString &path, const QString &name, const QByteArray &bytes) const;

    std::vector<TField *> m_fields;
    qint64 m_rowIndex = 0;
    qint64 m_fileCount = 0;
    QString m_folder;   ///< ExportDir made absolute and clean
    /// Each file is written here, then moved to its name whole (one folder per object).
    std::unique_ptr<TWorkingFolder> m_work;
};
