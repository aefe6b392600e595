#include "core/writers/BlobTarnwick.h"

TBlob2FileExportedField::TBlob2FileExportedField() = default;

TBlob2FileExportedFields::TBlob2FileExportedFields(QObject *parent)
    : TCollection(ItemClass<TBlob2FileExportedField>(), parent)
{
}

TBlob2FileExportedField *TBlob2FileExportedFields::Add()
{
    return static_cast<TBlob2FileExportedField *>(TCollection::Add());
}

TBlob2FileWriterProperties::TBlob2FileWriterProperties(QObject *parent)
    : TDataWriterProperties(parent), m_fields(new TBlob2FileExportedFields(this))
{
}

TBlob2FileWriterProperties::~TBlob2FileWriterProperties() = default;

void TBlob2FileWriterProperties::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TBlob2FileWriterProperties *>(source)) {
        FileNameTemplate = other->FileNameTemplate;
        OverwriteFiles = other->OverwriteFiles;
        ExportDir = other->ExportDir;
        TableName = other->TableName;
        m_fields->Assign(other->m_fields);
    }
    TDataWriterProperties::Assign(source);
}
