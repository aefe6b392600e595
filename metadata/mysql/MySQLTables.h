#pragma once

// Tables of a MySQL database: the table list (without views), each table's status (engine,
// row count, sizes, times, options), the server's own CREATE TABLE text, its columns and
// indexes, the vocabulary of storage engines, and the table's DDL (CREATE, ALTER, RENAME,
// DROP, and the copy of another table's rows).

#include "metadata/mysql/MySQLFields.h"
#include "metadata/mysql/MySQLForeignKeys.h"
#include "metadata/mysql/MySQLIndexes.h"
#include "metadata/mysql/MySQLTableOptions.h"
#include "metadata/mysql/MySQLTriggers.h"

#include <QDateTime>

namespace Meta {

enum TMyTableType : int {
    myttMyISAM, myttISAM, myttHeap, myttMerge, myttInnoDB, myttBDB, myttGemini, myttExample,
    myttFederated, myttArchive, myttCSV, myttNDBCluster, myttBlackHole
};

/// The DDL keyword of an engine ("InnoDB"); empty for other values.
QString MyEngineName(TMyTableType type);
/// The engine a name stands for (upper-case comparison); anything unknown is MyISAM.
TMyTableType MyTableTypeFromEngine(const QString &name);
/// The text without every back-quote that stands outside a quoted string.
QString RemoveBackquotes(const QString &text);

class TMyTable : public TMetaTable
{
public:
    explicit TMyTable(TMetaNamedItemCollection *collection);
    ~TMyTable() override;

    bool Temporary = false;
    // Status, as the server last reported it (64-bit: sizes and counts pass 2^31).
    qint64 RowCount = 0;
    qint64 DataLength = 0;
    qint64 MaxDataLength = 0;
    qint64 IndexLength = 0;
    qint64 DataFree = 0;
    QDateTime CreateTime, UpdateTime, CheckTime;
    QString RowFormatVersion;
    qint64 AutoIncrementValue = 0;
    QString ChecksumValue;
    /// The server's CREATE TABLE statement as last read.
    QString CreateText;

    TMyFields &Fields() const { return static_cast<TMyFields &>(TMetaTable::Fields()); }
    TMyIndices &Indices() const { return static_cast<TMyIndices &>(TMetaTable::Indices()); }
    TMyForeignKeys &ForeignKeys() const { return *m_foreignKeys; }
    TMyTriggers &Triggers() const { return *m_triggers; }
    /// Replaces the keys or triggers by copies of \a value's (a property change).
    void SetForeignKeys(const TMyForeignKeys &value);
    void SetTriggers(const TMyTriggers &value);
    TMyTableOptions &Options() { return m_options; }
    const TMyTableOptions &Options() const { return m_options; }
    void SetOptions(const TMyTableOptions &value);
    TMyTableType GetTableType() const { return m_tableType; }
    void SetTableType(TMyTableType value);
    QString GetEngineName() const { return MyEngineName(m_tableType); }

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    bool GetModified() const override;
    QString GetAlterSQL() const override;
    void DoRefresh() override;
    void ApplyChanges() override;
    void ClearChanges(bool keep) override;
    void SetName(const QString &value) override;
    void SetComment(const QString &value) override;
    QString GetColumnList() const override;
    void CopyDataFrom(TMetaTable *source) override;
    TMetaItemsCollection *GetCollectionOf(TMetaChildKind kind) const override;

    TMyDatabase *GetMyDatabase() const { return dynamic_cast<TMyDatabase *>(GetDatabase()); }
    /// Reads the server's CREATE TABLE text.
    void LoadCreateText();
    /// Fills the table from a row of SHOW TABLE STATUS (or of the table list), then reads its
    /// CREATE text, columns and indexes.
    void ReadTableRow(TDataSet &row);

protected:
    std::unique_ptr<TMetaFields> CreateFields() const override;
    std::unique_ptr<TMetaIndices> CreateIndices() const override;

private:
    QString EngineClause() const;
    QString CreatedStatement() const;
    QString OptionsAlterStatement(bool cleanAnyComment);

    TMyTableOptions m_options;
    TMyTableType m_tableType = myttMyISAM;
    std::unique_ptr<TMyForeignKeys> m_foreignKeys;
    std::unique_ptr<TMyTriggers> m_triggers;
};

class TMyTables : public TMetaTables
{
public:
    using TMetaTables::TMetaTables;

    /// The server folds table names to lower case (set at connect).
    bool FoldNames = false;
    /// The last load was a list load, or the server has no table status.
    bool ListOnly = false;

    bool GetCaseSensitive() const override;
    void DoRefresh() override;
    void DoRefreshList() override;
    TMyTable *GetItem(int index) const
    {
        return static_cast<TMyTable *>(TMetaTables::GetItem(index));
    }
    TMyTable *FindTable(const QString &name) const;
    TMyTable *Add() { return static_cast<TMyTable *>(TMetaTables::Add()); }
    void Assign(const TMyTables &source);

protected:
    std::unique_ptr<TMetaTable> NewItem() override { return std::make_unique<TMyTable>(this); }

private:
    void Load(bool listOnly);
};

} // namespace Meta
