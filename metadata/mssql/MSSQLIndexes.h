#pragma once

// Indexes of SQL Server tables and views (primary keys, unique constraints, XML indexes and
// user-made statistics too) with their key and included columns, read from either catalog,
// and the statements that create, drop and rename them. Loading indexes also marks the
// columns that alone form a primary or unique key.

#include "metadata/mssql/MSSQLMeta.h"

#include <memory>
#include <vector>

namespace Meta {

class TMSIndex;

enum TMSIndexOrder { msioAscending, msioDescending };

/// One column of an index.
class TMSIndexPart
{
public:
    QString FieldName() const { return m_fieldName; }
    TMSIndexOrder Order() const { return m_order; }
    bool IsIncluded() const { return m_included; }
    bool Modified = false;

    void SetFieldName(const QString &value) { Set(m_fieldName, value); }
    void SetOrder(TMSIndexOrder value) { Set(m_order, value); }
    void SetIsIncluded(bool value) { Set(m_included, value); }
    void Assign(const TMSIndexPart &source);

private:
    template <class T> void Set(T &field, const T &value)
    {
        if (field != value) {
            field = value;
            Modified = true;
        }
    }
    QString m_fieldName;
    TMSIndexOrder m_order = msioAscending;
    bool m_included = false;
};

/// The columns of one index in key order.
class TMSIndexParts
{
public:
    explicit TMSIndexParts(TMSIndex *index) : m_index(index) {}

    TMSIndex *GetOwner() const { return m_index; }
    int Count() const { return int(m_items.size()); }
    TMSIndexPart *GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    TMSIndexPart *Add();
    void Clear() { m_items.clear(); }
    void Assign(const TMSIndexParts &source);
    bool IsModified() const;
    /// The first part of that column (exact name), or -1.
    int IndexOfField(const QString &name) const;
    void ClearModified(bool keep);

private:
    TMSIndex *m_index;
    std::vector<std::unique_ptr<TMSIndexPart>> m_items;
};

class TMSIndex : public TMSBaseSubItem
{
public:
    explicit TMSIndex(TMetaNamedItemCollection *collection);
    ~TMSIndex() override;

    bool Primary = false;
    bool Unique = false;
    bool Clustered = false;
    bool IsConstraint = false;
    QString FileGroup;
    quint16 FillFactor = 0;
    TMSIndexOptions Options = 0;
    int MaxDOP = -1;
    bool IsXML = false;
    QString PrimaryXMLIndex;
    TMSSecondaryXMLIndexType SecondaryXMLType = sxtValue;
    QString PartitionColumn;

    int IndexId = 0;
    bool Hypothetical = false;
    bool Statistics = false;       ///< user-made statistics, not an index
    bool AutoStatistics = false;
    bool WasConstraint = false;    ///< IsConstraint as last read: drop and rename go by it
    bool ClusteredSet = false;     ///< Clustered assigned since the last read or apply

    TMSIndexParts &Parts() const { return *m_parts; }
    void SetParts(const TMSIndexParts &parts);
    void SetPrimary(bool value);
    void SetUnique(bool value) { Change(Unique, value); }
    void SetClustered(bool value);
    void SetIsConstraint(bool value) { Change(IsConstraint, value); }
    void SetFileGroup(const QString &value) { Change(FileGroup, value); }
    void SetFillFactor(quint16 value) { Change(FillFactor, value); }
    void SetOptions(TMSIndexOptions value) { Change(Options, value); }
    void SetMaxDOP(int value) { Change(MaxDOP, value); }

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    bool GetModified() const override;
    void ChangesApplied() override;
    void ClearChanges(bool keep) override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &oldName) const override;

    QString GetColumnList(bool quoted) const;
    QString GetIncludedList(bool quoted) const;
    QString GetCreateIndexSQL(const QString &name) const;
    /// PRIMARY KEY or UNIQUE clause of CREATE TABLE.
    QString GetConstraintClause() const;
    /// The name is one the server made (PK__table__..., UQ__table__...).
    bool IsSystemConstraintName() const;
    /// Marks the table's column that alone forms this primary or unique key.
    void MarkKeyColumns();
    /// Reads one row of the index columns query as a part of this index.
    void ReadPart(TDataSet &row);

    bool ParentIsTable() const;

private:
    template <class T> void Change(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        MarkChanged(1);
    }
    std::unique_ptr<TMSIndexParts> m_parts;
};

class TMSIndices : public TMetaTypedCollection<TMSIndex, TMSBaseSubObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSIndices &source) { TMetaTypedCollection::Assign(source); }
    void DoRefresh() override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// Index columns of one index, of every index of the parent, or (\a allTables) of every
    /// index of every table or view of the parent's kind.
    QString GetIndexColumnsSQL(const QString &indexName, bool allTables) const;
    /// Reads the parts of every index with one query.
    void LoadAllParts();
    void MarkAllKeyColumns();
    TMSIndex *FindIndex(const QString &name) const;
    bool AllObjectsMode() const;
};

} // namespace Meta
