#pragma once

// Options of the Access database writer (export format "MS Access"). The writer is not built
// yet: the property class exists so that projects of this format load and save now.

#include "core/writers/CoreDataWriter.h"

#include <QStringList>

/// File options of the Access writer: an existing database file receives further tables.
class TAccessFileWritableImplClass : public TFileWritableImplClass
{
    Q_OBJECT
public:
    using TFileWritableImplClass::TFileWritableImplClass;
    bool AcceptsExistingFile() const override { return true; }
};

/// Property object of the Access writer. Nothing of its own is stored in a project: the
/// export worker sets the target table and its replace flag before each object.
class TAccessWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAccessWriterProperties(QObject *parent = nullptr);
    ~TAccessWriterProperties() override;

    QString TableName;
    bool DropExistingTable = false;

    void Assign(const TPersistent *source) override;

private:
    TAccessFileWritableImplClass *m_file;
};

/// An Access-safe table name for \a name: control characters and ! " ' . [ ] ` removed,
/// leading blanks removed, at most 64 characters; \a defaultName (followed by the list's
/// count plus one when a list is given) when nothing is left. With \a usedNames the result is
/// made unique against it without regard to case by a suffix "_1", "_2" ...; the caller adds
/// the result to its list.
QString MakeAccessTableName(const QString &name, const QStringList *usedNames,
                            const QString &defaultName);
