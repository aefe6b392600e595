#pragma once

// Tables of a Jet 4 database as this writer reads and writes them: the column types, where each
// column lives in a row and in the table definition (TTableLayout), a stored definition read
// back (ReadDefinition), and rows encoded and decoded. Shared by the catalog, the accounting
// of a foreign file's pages, the table writer and the database.
//
// Memory: a definition and a row at a time.
// Failures: EJetError where a function says so; ReadDefinition reports damage as Valid false.

#include "core/writers/jet/JetFile.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace Jet {

enum TColumnType : quint8 {
    ctBoolean = 0x01,
    ctByte = 0x02,
    ctInteger = 0x03,    ///< 16 bits
    ctLong = 0x04,       ///< 32 bits
    ctMoney = 0x05,      ///< 64 bits, ten-thousandths
    ctDouble = 0x07,
    ctDateTime = 0x08,   ///< days since 1899-12-30
    ctBinary = 0x09,     ///< up to 255 bytes
    ctText = 0x0A,       ///< up to 255 characters
    ctOle = 0x0B,        ///< long binary
    ctMemo = 0x0C        ///< long text
};

/// Name of a column type as Access shows it ("Long Integer").
QString ColumnTypeName(TColumnType type);

struct TColumnDef
{
    QString Name;
    TColumnType Type = ctLong;
    int Size = 0;                ///< characters of a text column, bytes of a binary column
    bool FixedLength = false;    ///< a text column padded with blanks to its size
    bool AutoIncrement = false;  ///< a long column numbered by the table's counter
};

/// Sort order "General" (1033, version 0) of text columns and of the database.
constexpr quint16 kGeneralSortOrder = 0x0409;

/// Memo and OLE columns: their values are long values.
bool IsLongType(TColumnType type);
/// Appends text as UTF-16LE.
void AppendUtf16(QByteArray &out, QStringView text);
/// Reads UTF-16LE text of \a bytes bytes.
QString FromUtf16(const char *p, int bytes);

/// Where one column lives in a row and in the table definition.
struct TColumnLayout
{
    TColumnDef Def;
    bool Fixed = false;
    int FixedOffset = 0;   ///< from the start of the fixed area
    int Size = 0;          ///< bytes in the fixed area, or declared bytes of a variable column
    int VarIndex = 0;
    int Number = 0;        ///< the column's number: its bit in a row's null mask
    quint32 SortOrder = 0;   ///< with its version in the upper half
    quint8 Flags = 0;
};

/// Where each column of a table lives in a row and in its definition.
struct TTableLayout
{
    std::vector<TColumnLayout> Columns;
    int FixedAreaSize = 0;
    int VarCount = 0;
    int ColumnSlots = 0;   ///< column numbers in use: a row's column count
    bool System = false;
    int AutoNumberColumn = -1;

    static std::unique_ptr<TTableLayout> Make(const std::vector<TColumnDef> &defs, bool system);
    int NullMaskSize() const { return (ColumnSlots + 7) / 8; }
    /// The column of this name, -1 when there is none.
    int Find(const QString &name) const
    {
        for (size_t i = 0; i < Columns.size(); ++i)
            if (Columns[i].Def.Name == name)
                return int(i);
        return -1;
    }
    /// Row bytes besides the variable data.
    int RowOverhead() const
    {
        return 2 + FixedAreaSize + NullMaskSize() + (VarCount > 0 ? 4 + 2 * VarCount : 0);
    }
    /// The definition bytes as one run (the first 8 bytes are the first page's header; the
    /// caller splits the run over pages). Every table gets one map page: row 0 its data pages,
    /// row 1 its pages with free space, rows 2 and 3 the same for its long value pages.
    QByteArray EncodeDefinition(qint32 rowCount, qint32 autoNumber, quint32 mapPage) const;
};

/// A real index of a stored table definition.
struct TStoredIndex
{
    std::vector<int> ColumnNumbers;
    bool Ascending = true;
    quint32 UsedPages = 0;   ///< row pointer of the usage map of its pages
    quint32 FirstPage = 0;   ///< its root page
    int RowCountAt = 0;      ///< offset of its row count in the definition
    QString Name;            ///< the first logical index over it, for messages
};

/// What a stored table definition says, as far as this writer reads it back.
struct TStoredDefinition
{
    std::vector<quint32> Pages;       ///< the definition's pages, first one first
    std::vector<TColumnDef> Columns;
    std::unique_ptr<TTableLayout> Layout;   ///< where the columns are in a row
    int IndexCount = 0;
    int RealIndexCount = 0;
    qint32 RowCount = 0;
    quint32 UsedPages = 0;
    quint32 FreePages = 0;
    std::vector<TStoredIndex> Indexes;
    std::vector<quint32> LongValueMaps;   ///< row pointers of the long value maps
    bool Valid = false;
};

/// Reads the definition starting at \a firstPage; Valid is false when it does not add up (its
/// blocks past its bytes, a count of variable columns other than the columns it describes, two
/// columns in one place, or more than a page holds for what every row carries).
TStoredDefinition ReadDefinition(const TJetPageFile &file, quint32 firstPage);

/// A value of the row being built.
struct TCellValue
{
    bool Null = true;
    bool Bool = false;
    char Fixed[8] = {};
    QByteArray Var;
};

/// Encodes a row: column count, fixed area, variable data, then (with variable columns) the
/// end of data, the variable offsets last to first and their count, then the null mask.
void EncodeRow(const TTableLayout &layout, const std::vector<TCellValue> &cells, QByteArray &out);

/// The values of a row: fixed and variable bytes per column, or a null QByteArray for NULL.
/// A row written before columns were added holds fewer of them (the rest read as NULL).
/// False when the row does not fit the layout.
bool DecodeRow(const TTableLayout &layout, const QByteArray &row, std::vector<QByteArray> &out);

} // namespace Jet
