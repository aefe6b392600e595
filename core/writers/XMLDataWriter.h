#pragma once

// Options of the XML writer (export format "XML"). The writer and its schema file are not
// built yet: the property class exists so that projects of this format load and save now.

#include "core/writers/CoreDataWriter.h"

#include <QStringList>

/// File options of the XML writer: an existing file is not refused (several objects may go
/// into one file); the writer recreates it all the same.
class TXMLFileWritableImplClass : public TFileWritableImplClass
{
    Q_OBJECT
public:
    using TFileWritableImplClass::TFileWritableImplClass;
    bool AcceptsExistingFile() const override { return true; }
};

/// Property object of the XML writer. Values are never quoted (no ITextWritable) and the
/// value formats are not stored for this format; they still come from the project by Assign.
class TXMLWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
    // The key keeps the spelling of existing project files.
    Q_PROPERTY(bool CenerateXsd MEMBER CenerateXsd)
    Q_PROPERTY(bool EnableEncodingAttr MEMBER EnableEncodingAttr)
    Q_PROPERTY(QString EncodingAttr MEMBER EncodingAttr)
public:
    Q_INVOKABLE explicit TXMLWriterProperties(QObject *parent = nullptr);
    ~TXMLWriterProperties() override;

    bool CenerateXsd = false;
    bool EnableEncodingAttr = false;
    QString EncodingAttr;
    /// Name of the export object; set by the export worker before each object. Not stored.
    QString TableName;

    void Assign(const TPersistent *source) override;

private:
    TXMLFileWritableImplClass *m_file;
    TMultipleFileWritableImplClass *m_multipleFile;
};

/// Fills \a list with the encoding names offered for EncodingAttr, in the order of the
/// options page.
void GetXmlEncodingList(QStringList &list);
