#pragma once

// Options of the BLOB files writer (export format "BLOB data to files"). The writer itself is
// not built yet: the property class exists so that projects of this format load and save now.

#include "core/system/Collections.h"
#include "core/writers/CoreDataWriter.h"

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

private:
    TBlob2FileExportedFields *m_fields;
};
