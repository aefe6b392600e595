#pragma once

// Indexes of a MySQL table with their ordered key parts: loaded from SHOW INDEX, written as
// KEY clauses inside CREATE TABLE, changed with ALTER TABLE statements that drop and re-add
// the index. The primary key is the index named PRIMARY.

#include "metadata/mysql/MySQLMeta.h"

namespace Meta {

class TMyIndex;

enum TMyIndexCollation { icAscending, icNotSorted };

/// One key part: a column, its prefix length (0: the whole column) and the server's estimate
/// of distinct values.
class TMyIndexPart
{
public:
    explicit TMyIndexPart(TMyIndex *index) : m_index(index) {}

    QString GetFieldName() const { return m_fieldName; }
    void SetFieldName(const QString &value);
    qint64 GetCardinality() const { return m_cardinality; }
    void SetCardinality(qint64 value);
    int GetSubPart() const { return m_subPart; }
    void SetSubPart(int value);
    /// Whether the column is declared NOT NULL (looked up in the table's loaded fields).
    bool GetNotNull() const;

    bool IsChanged() const { return m_changed != 0; }
    void ClearChanged() { m_changed = 0; }
    /// Copies the values without marking changes.
    void Assign(const TMyIndexPart &source);

private:
    void Changed(int bit);
    TMyIndex *m_index;
    QString m_fieldName;
    qint64 m_cardinality = 0;
    int m_subPart = 0;
    quint8 m_changed = 0;
};

class TMyIndexParts
{
public:
    explicit TMyIndexParts(TMyIndex *index) : m_index(index) {}
    int Count() const { return int(m_items.size()); }
    TMyIndexPart *GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    TMyIndexPart *Add();
    void Clear() { m_items.clear(); }
    bool IsChanged() const;
    void Assign(const TMyIndexParts &source);

private:
    TMyIndex *m_index;
    std::vector<std::unique_ptr<TMyIndexPart>> m_items;
};

class TMyIndex : public TMetaIndex
{
public:
    explicit TMyIndex(TMetaNamedItemCollection *collection);
    ~TMyIndex() override;

    TMyIndexCollation Collation = icAscending;
    TMyIndexParts &Parts() { return m_parts; }
    const TMyIndexParts &Parts() const { return m_parts; }
    void SetParts(const TMyIndexParts &value);
    bool GetFullText() const { return m_fullText; }
    void SetFullText(bool value);

    static bool IsPrimaryName(const QString &name);
    bool IsPrimary() const { return IsPrimaryName(GetName()); }
    /// Whether every key column is NOT NULL (the table's fields reloaded first).
    bool AllPartsNotNull();

    void Assign(const TMetaNamedItem &source) override;
    bool GetModified() const override;
    void ClearChanges(bool keep) override;
    QString GetColumnsText() const override;
    /// The KEY clause inside CREATE TABLE (inline) or a CREATE INDEX statement.
    QString GetDefinition(bool inLine) const;
    QString GetCreateSQL() const override { return GetDefinition(true); }
    QString GetAlterSQL() const override;
    void DoRefresh() override;
    void ApplyChanges() override;

    TMyDatabase *GetMyDatabase() const { return dynamic_cast<TMyDatabase *>(GetDatabase()); }
    /// Fills the index (and adds one key part) from a row of SHOW INDEX.
    void ReadIndexRow(TDataSet &row);

private:
    QString AddClause() const;
    QString DropClause(const QString &name) const;
    TMyIndexParts m_parts;
    bool m_fullText = false;
};

class TMyIndices : public TMetaIndices
{
public:
    using TMetaIndices::TMetaIndices;
    /// The index whose parts the current load fills.
    QString LastLoadedIndex;

    bool GetCaseSensitive() const override { return false; }
    void DoRefresh() override;
    void DoRefreshList() override;
    TMyIndex *GetItem(int index) const
    {
        return static_cast<TMyIndex *>(TMetaIndices::GetItem(index));
    }
    TMyIndex *Add() { return static_cast<TMyIndex *>(TMetaIndices::Add()); }

protected:
    std::unique_ptr<TMetaIndex> NewItem() override { return std::make_unique<TMyIndex>(this); }

private:
    void Load(bool listOnly);
};

} // namespace Meta
