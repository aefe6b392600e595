#pragma once

// A small in-memory data set for writer and driver tests: columns with the system's field
// types and rows of QVariant values (a null QVariant is SQL NULL). It implements the same
// data-set interface as the drivers, so the code under test runs unchanged.

#include "core/meta/DataSet.h"

#include <QVariant>

#include <vector>

class TMemoryDataSet : public TDataSet
{
public:
    struct Column
    {
        QString Name;
        TFieldType Type;
        int Precision = 0;
        int Scale = 0;
        int Size = 0;
    };

    TMemoryDataSet(std::vector<Column> columns, std::vector<std::vector<QVariant>> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows))
    {
    }

    /// Number of rows fetched so far (how far a reader walked).
    int Fetched() const { return m_row + 1; }
    /// When >= 0, fetching that row index raises (a driver failing mid-way).
    int FailAtRow = -1;

    bool ValueIsNull(int col) override { return Cell(col).isNull(); }
    QString ValueAsString(int col) override { return Cell(col).toString(); }
    qint64 ValueAsLargeInt(int col) override { return Cell(col).toLongLong(); }
    double ValueAsFloat(int col) override { return Cell(col).toDouble(); }
    bool ValueAsBoolean(int col) override { return Cell(col).toBool(); }
    QDateTime ValueAsDateTime(int col) override
    {
        const QVariant &v = Cell(col);
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
        if (v.typeId() == QMetaType::QTime)
            return QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
        return v.toDateTime();
    }
    QByteArray ValueAsBytes(int col) override
    {
        const QVariant &v = Cell(col);
        return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    }

protected:
    void DoOpen() override
    {
        m_row = -1;
        for (const Column &c : m_columns)
            AddField(c.Name, c.Type, c.Size, c.Precision, c.Scale);
    }
    void DoClose() override {}
    bool DoFetch() override
    {
        ++m_row;
        if (m_row == FailAtRow)
            throw EDataSetError(QStringLiteral("fetch failed at row %1").arg(m_row));
        return m_row < int(m_rows.size());
    }

private:
    const QVariant &Cell(int col) const { return m_rows.at(size_t(m_row)).at(size_t(col)); }

    std::vector<Column> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    int m_row = -1;
};
