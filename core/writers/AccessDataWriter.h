#pragma once

// The Access writer (export format "MS Access"): each export object becomes one table of a
// Jet 4 database file (.mdb), made with our own file layer (core/writers/jet). A missing file
// is created; an existing file of this writer's layout receives further tables.
//
// Whole or not at all: an object writes into a working copy beside the target (new, or a copy
// of the existing file) that replaces the target by rename once table, catalog and maps are
// complete. A failure, an abort or a killed process leaves the previous file, or none. With
// DropFileIsExist the file as it was before the run is replaced once, by the first object that
// completes; later objects of the run add their tables to it.
//
// Types: text up to 255 characters (longer: memo), fixed text for char(n) and GUIDs (38),
// 16- and 32-bit integers (64-bit values must fit 32 bits), boolean (NULL is false: the format
// keeps booleans in its null mask), double (also for decimals), currency, date-time, binary
// up to 255 bytes, OLE and memo. Nothing is cut: a value that does not fit its column fails the
// object with the table, column, row and size.
//
// Memory: one data page, one long value page and the current row; rows stream to the file.
// Failures: EDataWriterError with the texts of the system; value errors from the file layer
// (Jet::EJetError) pass unchanged.

#include "core/writers/CoreDataWriter.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace Jet {
class TJetDatabase;
class TJetTableWriter;
}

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
class TAccessWriterProperties : public TDataWriterProperties, public IDestTableWritable
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAccessWriterProperties(QObject *parent = nullptr);
    ~TAccessWriterProperties() override;

    QString TableName;
    bool DropExistingTable = false;

    void Assign(const TPersistent *source) override;

    QString GetDestTableName() const override { return TableName; }
    void SetDestTableName(const QString &value) override { TableName = value; }
    bool GetDropExistingDestTable() const override { return DropExistingTable; }
    void SetDropExistingDestTable(bool value) override { DropExistingTable = value; }

private:
    TAccessFileWritableImplClass *m_file;
};

class TAccessDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAccessDataWriter(QObject *parent = nullptr);
    ~TAccessDataWriter() override;

    TAccessWriterProperties *AccessProperties();
    /// An object without rows still gets its table.
    bool WritesEmptyObjects() const override { return true; }

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void BeginExport(TDataSet *dataSet) override;
    void EndExport() override;
    void Completed() override;
    void WriteRecord(TDataSet *dataSet) override;
    bool ReplacesFileItself() const override;

private:
    struct TColumn;
    void PrepareColumns(TDataSet *dataSet);

    std::vector<TColumn> m_columns;
    std::unique_ptr<Jet::TJetDatabase> m_database;
    std::unique_ptr<Jet::TJetTableWriter> m_table;
    /// The file as it was before the run was replaced by this writer (DropFileIsExist).
    bool m_replacedOldFile = false;
};

/// An Access-safe table name for \a name: control characters and ! " ' . [ ] ` removed,
/// leading blanks removed, at most 64 characters; \a defaultName (followed by the list's
/// count plus one when a list is given) when nothing is left. With \a usedNames the result is
/// made unique against it without regard to case by a suffix "_1", "_2" ...; the caller adds
/// the result to its list.
QString MakeAccessTableName(const QString &name, const QStringList *usedNames,
                            const QString &defaultName);
