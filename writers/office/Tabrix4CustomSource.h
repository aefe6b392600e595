#pragma once

// The custom record source of the office export components: records and values come from two
// handlers. Records are numbered from 1; after each record OnGetNextRecord is asked whether
// another one follows, so a source with that handler always yields its first record, and a
// source without it yields none (and is never "empty").
//
// Ownership: the source owns its column collection. Threads: belongs to the thread of the
// component that reads it.

#include "core/system/Collections.h"
#include "writers/office/Tabrix4Types.h"

#include <QVariant>

#include <functional>

namespace Office {

class TtbCustomSource4;

/// One column of a custom source. A column name is never empty and unique in its collection
/// (compared ignoring case); a refused name leaves the old one.
class TtbCustomColumn : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString ColumnName READ ColumnName WRITE SetColumnName)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(int Size MEMBER Size)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    TtbCustomColumn();
    ~TtbCustomColumn() override;

    const QString &ColumnName() const { return m_columnName; }
    void SetColumnName(const QString &value);
    QString DisplayName() const { return m_columnName; }

    TTabrixColType ColumnType = ectString;
    QString Caption;
    int Width = 15;
    int Size = 15;
    int Tag = 0;

    void Assign(const TPersistent *source) override;

private:
    friend class TtbCustomColumns;
    QString m_columnName;
};

class TtbCustomColumns : public TCollection
{
    Q_OBJECT
public:
    explicit TtbCustomColumns(QObject *parent = nullptr);
    ~TtbCustomColumns() override;

    /// A new column named "Column<n>" with the first n from 0 not in use; its caption is
    /// the same text.
    TtbCustomColumn *Add();
    TtbCustomColumn *Items(int index) const { return ItemAs<TtbCustomColumn>(index); }
    /// Position of the first column named \a name (ignoring case), -1 when none.
    int IndexOfName(const QString &name) const;
};

class TtbCustomSource4 : public TPersistent
{
    Q_OBJECT
public:
    /// Called after each record with its number; setting \a eof ends the records.
    using TGetNextRecordEvent = std::function<void(TtbCustomSource4 *sender, int recNo,
                                                   bool &eof)>;
    /// Gives the value of \a column in record \a recNo; a null value is an empty cell.
    using TGetColumnValueEvent = std::function<void(TtbCustomSource4 *sender, int recNo,
                                                    TtbCustomColumn *column, QVariant &value)>;

    explicit TtbCustomSource4(QObject *parent = nullptr);
    ~TtbCustomSource4() override;

    TtbCustomColumns *Columns() const { return m_columns; }
    /// Copies the given columns into the owned collection.
    void SetColumns(const TtbCustomColumns *value);

    int RecNo() const { return m_recNo; }
    void SetRecNo(int value) { m_recNo = value; }
    bool Eof() const { return m_eof; }

    TGetNextRecordEvent OnGetNextRecord;
    TGetColumnValueEvent OnGetColumnValue;

    /// Record 1, Eof cleared.
    void First();
    /// Asks OnGetNextRecord whether another record follows; nothing once Eof is set.
    void Next();
    /// Returns to record \a recNo with Eof cleared.
    void GoTo(int recNo);
    /// The value of \a column in the current record (null without a handler).
    QVariant ColumnValue(TtbCustomColumn *column);

private:
    TtbCustomColumns *m_columns;
    int m_recNo = 1;
    bool m_eof = false;
};

} // namespace Office
