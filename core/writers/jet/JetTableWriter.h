#pragma once

// The writer of one new table of a Jet 4 database: rows go onto data pages as they come, long
// values (memo, OLE) stay in the row while it fits a page and otherwise go onto long value
// pages, as one row or a chain of rows. Finish() writes the table's definition and usage maps
// and adds its row to the catalog; the database's Commit() makes it visible in the target.
//
// Ownership: made by TJetDatabase::CreateTable; works on the database's page file and catalog,
// which outlive it.
// Memory: one data page, one long value page and the current row.
// Failures: EJetError; value errors name the table, the column, the row and the size.

#include "core/writers/jet/JetTableLayout.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace Jet {

class TJetCatalog;
class TJetDatabase;

/// Writes the rows of one new table. Set every column of a row (columns not set are NULL),
/// then PostRow(). Finish() writes the table's definition and maps and adds it to the catalog;
/// the database's Commit() makes it visible in the target.
class TJetTableWriter
{
public:
    ~TJetTableWriter();
    TJetTableWriter(const TJetTableWriter &) = delete;
    TJetTableWriter &operator=(const TJetTableWriter &) = delete;

    const QString &TableName() const;
    int ColumnCount() const;
    const TColumnDef &Column(int index) const;
    /// Rows posted so far.
    qint64 RowCount() const { return m_rowCount; }

    void SetNull(int column);
    /// Byte, 16-bit, 32-bit and autonumber columns; raises for a value outside the column.
    void SetInteger(int column, qint64 value);
    void SetBoolean(int column, bool value);
    void SetDouble(int column, double value);
    /// Currency as ten-thousandths.
    void SetMoney(int column, qint64 tenThousandths);
    /// Days since 1899-12-30 (see DateTimeToJet).
    void SetDateTime(int column, double days);
    /// Text and memo columns; raises for a text longer than its column.
    void SetText(int column, const QString &text);
    /// Binary and OLE columns; raises for bytes longer than a binary column.
    void SetBytes(int column, const QByteArray &bytes);

    /// Stores the row and starts the next one (every column NULL).
    void PostRow();
    /// Writes the last pages, the definition and the maps; adds the catalog row.
    void Finish();

private:
    friend class TJetDatabase;
    TJetTableWriter(TJetPageFile &file, TJetCatalog &catalog, const QString &name,
                    std::unique_ptr<TTableLayout> layout);

    [[noreturn]] void ValueError(int column, const QString &text) const;
    void CheckIndex(int column) const;
    void CheckColumn(int column, std::initializer_list<TColumnType> types) const;
    void Set64(int column, quint64 bits);
    quint32 StoreLongValue(const QByteArray &bytes, quint32 &typeBits);
    void FlushDataPage();
    void FlushLongValuePage();

    TJetPageFile &m_file;
    TJetCatalog &m_catalog;
    QString m_name;
    std::unique_ptr<TTableLayout> m_layout;
    std::vector<TCellValue> m_cells;
    QByteArray m_row;
    qint64 m_rowCount = 0;
    qint64 m_nextAutoNumber = 1;
    quint32 m_definitionPage = 0;
    quint32 m_mapPage = 0;
    quint32 m_dataPage = 0;        ///< page of m_data, 0 when none started
    quint32 m_longValuePage = 0;   ///< page of m_longValues, 0 when none started
    std::unique_ptr<TDataPageBuilder> m_data;
    std::unique_ptr<TDataPageBuilder> m_longValues;
    TUsageMap m_dataPages;
    TUsageMap m_longValuePages;
    bool m_finished = false;
};

} // namespace Jet
