/*
 * Supplies records through callbacks, described by a list of columns whose names are compared
 * without regard to case. First or GoTo sets the record number, ColumnValue asks OnGetColumnValue
 * for one cell of that record, and Next asks OnGetNextRecord whether the data ends there. These
 * calls share the record number and the end flag, so a reader positions first, then alternates
 * between reading cells and Next.
 */
#include "writers/office/Tabrix4CustomSource.h"

namespace Office {

// ---- TtbCustomColumn ----

TtbCustomColumn::TtbCustomColumn() = default;
TtbCustomColumn::~TtbCustomColumn() = default;

// A refused name is dropped silently; a caller that must know compares ColumnName() afterwards.
void TtbCustomColumn::SetColumnName(const QString &value)
{
    if (value == m_columnName || value.isEmpty())
        return;
    if (const auto *columns = static_cast<const TtbCustomColumns *>(Collection())) {
        // Any column of that name refuses it, this column's own name in other letters too.
        if (columns->IndexOfName(value) >= 0)
            return;
    }
    m_columnName = value;
}

void TtbCustomColumn::Assign(const TPersistent *source)
{
    const auto *s = qobject_cast<const TtbCustomColumn *>(source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    // Copies into a collection keep the names unique: a refused name leaves the old one.
    SetColumnName(s->m_columnName);
    ColumnType = s->ColumnType;
    Caption = s->Caption;
    Width = s->Width;
    Size = s->Size;
    Tag = s->Tag;
}

// ---- TtbCustomColumns ----

TtbCustomColumns::TtbCustomColumns(QObject *parent)
    : TCollection(TCollection::ItemClass<TtbCustomColumn>(), parent)
{
}

TtbCustomColumns::~TtbCustomColumns() = default;

TtbCustomColumn *TtbCustomColumns::Add()
{
    int n = 0;
    QString name;
    do {
        name = QStringLiteral("Column%1").arg(n++);
    } while (IndexOfName(name) >= 0);
    // The free name is found before the item joins the collection, so the search sees the existing
    // columns alone: with "Column0" and "column2" present, the new one becomes "Column1".
    auto *column = static_cast<TtbCustomColumn *>(TCollection::Add());
    column->m_columnName = name;
    column->Caption = name;
    return column;
}

int TtbCustomColumns::IndexOfName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ColumnName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- TtbCustomSource4 ----

TtbCustomSource4::TtbCustomSource4(QObject *parent)
    : TPersistent(parent), m_columns(new TtbCustomColumns(this))
{
}

TtbCustomSource4::~TtbCustomSource4() = default;

void TtbCustomSource4::SetColumns(const TtbCustomColumns *value)
{
    if (value && value != m_columns)
        m_columns->Assign(value);
}

void TtbCustomSource4::First()
{
    m_recNo = 1;
    m_eof = false;
}

void TtbCustomSource4::Next()
{
    if (m_eof)
        return;
    // The handler receives the number of the record being left. At record 3 it gets 3; if it sets
    // the flag the number stays 3, otherwise it becomes 4.
    if (OnGetNextRecord)
        OnGetNextRecord(this, m_recNo, m_eof);
    if (!m_eof)
        ++m_recNo;
}

void TtbCustomSource4::GoTo(int recNo)
{
    m_recNo = recNo;
    // Clearing the flag lets Next advance again after a read-ahead that reached the end.
    m_eof = false;
}

QVariant TtbCustomSource4::ColumnValue(TtbCustomColumn *column)
{
    // Stays an invalid QVariant when no handler is set.
    QVariant value;
    if (OnGetColumnValue)
        OnGetColumnValue(this, m_recNo, column, value);
    return value;
}

} // namespace Office
