#pragma once

// Options shared by the writers that run an office export component (DOCX, XLSX, ODT, ODS).
// The bridge writer itself is not built yet; these classes exist so that projects of these
// formats load and save now.

#include "core/writers/CoreDataWriter.h"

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

private:
    TFileWritableImplClass *m_file;
    TCaptionWritableImplClass *m_caption;
};
