#pragma once

// The items of a sheet: cells, rows and columns. Each item carries its formatting only as an
// index into the workbook's shared XF table, whose entries name a font-table entry and a
// number format. A setter loads the item's entry, changes one field and interns the result,
// so equal formats share one entry however many items use them.
//
// An item joins its collection (and so the file) only when something is set on it: a cell
// that is only read stays pending and is dropped when the next one is requested. A row's or
// column's format reaches the stored cells of that row or column, and a new cell inherits it.
//
// Memory: every stored cell is one object of about 80 bytes plus its text; a sheet holds at
// most 65,536 rows of 256 cells.
// Failures: EXLSError 3 for a value of no cell kind or a text over 65,535 characters, 5 for a
// row above 65,535 or a column above 255; ERangeError for an item position out of range.

#include "writers/xls/XLSFormats.h"
#include "writers/xls/support/XLSSupport.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>

class QDateTime;

namespace Xls {

class TSheet;
class TCustomXLSItems;

/// The workbook's tables, handed to every sheet and item.
struct TSharedTables
{
    TVirtualFontTable *FontTable = nullptr;
    TVirtualXFTable *XFTable = nullptr;
    TFormatStrings *FormatStrings = nullptr;
};

/// Base of cells, rows and columns: an XF index and the setters that change it.
/// Colours are palette positions 1..58; the RGB forms map a colour to the nearest position.
class TCustomXLSItem
{
public:
    explicit TCustomXLSItem(TCustomXLSItems *owner);
    virtual ~TCustomXLSItem();
    TCustomXLSItem(const TCustomXLSItem &) = delete;
    TCustomXLSItem &operator=(const TCustomXLSItem &) = delete;

    bool Stored() const { return m_stored; }
    int XFIndex() const { return m_xfIndex; }
    TCustomXLSItems *Owner() const { return m_owner; }

    virtual void SetBackgroundColor(quint8 color);
    virtual void SetPatternColor(quint8 color);
    virtual void SetBackgroundRGB(TColor color);
    virtual void SetPatternRGB(TColor color);
    virtual void SetFillPattern(quint8 pattern);
    virtual void SetHorzAlignment(quint8 alignment);
    virtual void SetVertAlignment(quint8 alignment);
    virtual void SetMerged(bool merged);
    virtual void SetWrapText(bool wrap);
    virtual void SetRotation(quint8 rotation);
    virtual void SetIndent(quint8 indent);
    virtual void SetBorderColor(quint8 side, quint8 color);
    virtual void SetBorderRGB(quint8 side, TColor color);
    virtual void SetBorderStyle(quint8 side, quint8 style);
    virtual void SetNumberFormat(int formatIndex);
    virtual void SetBold(bool bold);
    virtual void SetItalic(bool italic);
    virtual void SetUnderline(bool underline);
    virtual void SetStrikeOut(bool strikeOut);
    virtual void SetUnderlineStyle(quint8 style);
    virtual void SetEscapement(quint8 escapement);
    virtual void SetFontName(const QString &name);
    virtual void SetFontColor(quint8 color);
    virtual void SetFontRGB(TColor color);
    virtual void SetFontSize(quint16 size);

    /// The item's XF entry and its font entry.
    TXFRecord XF() const;
    TFontRecord Font() const;
    quint8 BackgroundColor() const { return XF().BackgroundColor; }
    quint8 PatternColor() const { return XF().PatternColor; }
    quint8 FillPattern() const { return XF().FillPattern; }
    quint8 HorzAlignment() const { return XF().HorzAlignment; }
    quint8 VertAlignment() const { return XF().VertAlignment; }
    bool Merged() const { return XF().Merged; }
    bool WrapText() const { return XF().Wrap; }
    quint8 Rotation() const { return XF().Rotation; }
    quint8 Indent() const { return XF().Indent; }
    /// Colour 58 and style 0 for a side other than 0..3.
    quint8 BorderColor(quint8 side) const;
    quint8 BorderStyle(quint8 side) const;
    int NumberFormat() const { return XF().FormatIndex; }
    bool Bold() const { return Font().Bold; }
    bool Italic() const { return Font().Italic; }
    bool Underline() const { return Font().Underline; }
    bool StrikeOut() const { return Font().StrikeOut; }
    quint8 UnderlineStyle() const { return Font().UnderlineStyle; }
    quint8 Escapement() const { return Font().Escapement; }
    QString FontName() const { return Font().FontName(); }
    quint8 FontColor() const { return Font().Color; }
    quint16 FontSize() const { return Font().Size; }

    int FontIndex() const { return XF().FontIndex; }
    /// Sets the XF entry's font index; notifies unless \a index is 0.
    void SetFontIndex(int index);
    /// Takes XF entry \a index as it is (no entry is copied); notifies when it differs.
    void SetXFIndex(int index);
    /// Makes a pending item join its collection as it is (a formatted blank cell).
    void MarkStored() { Changed(); }

    /// The key of the item in its collection, written into \a buffer (16 bytes).
    virtual QByteArrayView KeyBytes(char *buffer) const = 0;

protected:
    /// Tells the owner that the item changed: a pending item joins its collection.
    void Changed();
    const TSharedTables &Tables() const;
    /// Back to the default format, without notifying.
    void ResetFormat() { m_xfIndex = 0; }

private:
    friend class TCustomXLSItems;
    template <class F> bool UpdateXF(F &&change);
    template <class F> bool UpdateFont(F &&change);

    TCustomXLSItems *m_owner;
    int m_xfIndex = 0;
    bool m_stored = false;
};

/// Base of the cell, row and column collections: the stored items in storage order with an
/// index by key, and at most one pending item.
class TCustomXLSItems
{
public:
    TCustomXLSItems(TSheet *sheet, const TSharedTables *tables);
    virtual ~TCustomXLSItems();
    TCustomXLSItems(const TCustomXLSItems &) = delete;
    TCustomXLSItems &operator=(const TCustomXLSItems &) = delete;

    /// A pending item joins the list (and stops being pending).
    virtual void ItemChanged(TCustomXLSItem *item);
    virtual QByteArray GetKey(const TCustomXLSItem *item) const;
    /// Position of \a item in the list, or -1.
    virtual int IndexOfItem(const TCustomXLSItem *item) const;

    int Count() const { return int(m_items.Count()); }
    TSheet *Sheet() const { return m_sheet; }
    const TSharedTables &Tables() const { return *m_tables; }

protected:
    /// Raises ERangeError for a position out of range.
    TCustomXLSItem *ItemAt(int index) const;
    TCustomXLSItem *FindKey(QByteArrayView key) const;
    /// \a item becomes the pending item; a previous pending item that never joined goes.
    void SetPending(std::unique_ptr<TCustomXLSItem> item);

private:
    static QByteArrayView ItemKey(const void *item, char *buffer);

protected:
    /// Gives a pending \a item XF entry \a index without notifying (format inheritance).
    static void TakeXFIndex(TCustomXLSItem *item, int index) { item->m_xfIndex = index; }
    /// \a item never joins a collection: its changes reach the shared tables only.
    static void Detach(TCustomXLSItem *item) { item->m_stored = true; }

private:
    TSheet *m_sheet;
    const TSharedTables *m_tables;
    std::unique_ptr<TCustomXLSItem> m_pending;
    THashedList m_items;
};

/// One cell: a value, its position, and optionally a formula, a hyperlink and rich text runs.
class TCell : public TCustomXLSItem
{
public:
    TCell(TCustomXLSItems *owner, quint16 row, quint16 column);
    ~TCell() override;

    quint16 Row() const { return m_row; }
    quint16 Column() const { return m_column; }
    const QVariant &Value() const { return m_value; }

    /// Accepted: booleans, every integer and floating kind, QDateTime (naive: its date and time
    /// as they stand; QDate and QTime are taken as date-times), QString up to 65,535 UTF-16
    /// units. An integer beyond +-2^53 or a non-finite double is kept as its text, so no value
    /// changes. Anything else raises EXLSError 3 and leaves the value as it was. A date-time on
    /// a cell of number format 0 gives the cell the built-in date format (position 13).
    void SetValue(const QVariant &value);
    const QString &Hyperlink() const;
    /// A new link colours the font blue (palette 5), underlines it and, on a cell without a
    /// value, becomes the value. An empty text removes the link.
    void SetHyperlink(const QString &link);
    /// The formula text (compiled when the workbook is saved; the value is kept as its
    /// result); an empty text removes it.
    const QString &Formula() const;
    void SetFormula(const QString &formula);
    /// The rich text description of a text value ("1-3(style:b);5-6(color:FF0000)", see
    /// XLSRichText.h); an empty text removes it.
    const QString &RichRuns() const;
    void SetRichRuns(const QString &description);
    /// Formatting runs of a text value as a file that was read holds them (4 bytes each:
    /// character index, font in file numbering); written back as they are.
    const QByteArray &FileRuns() const;
    void SetFileRuns(const QByteArray &runs);
    /// No value, no formula, link or runs, the default format.
    void Reset();

    QByteArrayView KeyBytes(char *buffer) const override;

private:
    struct TAttributes;
    TAttributes &Attributes();

    QVariant m_value;
    std::unique_ptr<TAttributes> m_attributes;
    quint16 m_row;
    quint16 m_column;
};

/// The cells of a sheet.
class TCells : public TCustomXLSItems
{
public:
    using TCustomXLSItems::TCustomXLSItems;

    /// The stored cell at (row, column), else a new pending cell that inherits its row's and
    /// column's format. EXLSError 5 for a row above 65,535 or a column above 255.
    TCell *GetCell(int row, int column);
    /// The stored cell at (row, column), or nullptr.
    TCell *Find(int row, int column) const;
    TCell *Items(int index) const { return static_cast<TCell *>(ItemAt(index)); }
    /// The XF entry a new cell at (row, column) ends with when \a format has run on it: the
    /// cell never joins the sheet (cells written through the sheet's spool are not stored).
    int NewCellFormat(int row, int column, const std::function<void(TCell &)> &format);

private:
    /// Gives a new \a cell the format of its row and column.
    void Inherit(TCell *cell) const;
};

/// Base of rows and columns: size, outline level and the pass-on of formats to their cells.
class TCustomRowCol : public TCustomXLSItem
{
public:
    TCustomRowCol(TCustomXLSItems *owner, quint16 index, bool isRow);
    ~TCustomRowCol() override;

    quint16 Index() const { return m_index; }
    bool IsRow() const { return m_isRow; }
    quint8 OutlineLevel() const { return m_outlineLevel; }
    /// Points for a row, characters for a column.
    double Size() const { return m_size; }
    int SizePixels() const { return m_sizePixels; }
    bool CustomSize() const { return m_customSize; }

    void SetSize(double size);
    void SetSizePixels(int pixels);
    /// Up by one, to at most 7.
    void RaiseOutlineLevel();
    void ClearCustomSize() { m_customSize = false; }

    // Every setter but SetMerged changes the item, then the same on its stored cells. The RGB
    // forms go through the palette setters, so they reach the cells too.
    void SetBackgroundColor(quint8 color) override;
    void SetPatternColor(quint8 color) override;
    void SetFillPattern(quint8 pattern) override;
    void SetHorzAlignment(quint8 alignment) override;
    void SetVertAlignment(quint8 alignment) override;
    void SetWrapText(bool wrap) override;
    void SetRotation(quint8 rotation) override;
    void SetIndent(quint8 indent) override;
    void SetBorderColor(quint8 side, quint8 color) override;
    void SetBorderStyle(quint8 side, quint8 style) override;
    void SetNumberFormat(int formatIndex) override;
    void SetBold(bool bold) override;
    void SetItalic(bool italic) override;
    void SetUnderline(bool underline) override;
    void SetStrikeOut(bool strikeOut) override;
    void SetUnderlineStyle(quint8 style) override;
    void SetEscapement(quint8 escapement) override;
    void SetFontName(const QString &name) override;
    void SetFontColor(quint8 color) override;
    void SetFontSize(quint16 size) override;

    QByteArrayView KeyBytes(char *buffer) const override;

private:
    template <class... A>
    void PassOn(void (TCustomXLSItem::*setter)(A...), std::type_identity_t<A>... args);

    double m_size = 0;
    int m_sizePixels = 0;
    quint16 m_index;
    quint8 m_outlineLevel = 0;
    bool m_isRow;
    bool m_customSize = false;
};

class TRow : public TCustomRowCol
{
public:
    TRow(TCustomXLSItems *owner, quint16 index) : TCustomRowCol(owner, index, true) {}
};

class TColumn : public TCustomRowCol
{
public:
    TColumn(TCustomXLSItems *owner, quint16 index) : TCustomRowCol(owner, index, false) {}
};

/// Rows or columns of a sheet.
class TCustomRowCols : public TCustomXLSItems
{
public:
    TCustomRowCols(TSheet *sheet, const TSharedTables *tables, bool rows);

    /// The stored item with that index, else a new pending item. EXLSError 5 for a row above
    /// 65,535 or a column above 255.
    TCustomRowCol *GetItem(int index);
    bool Exists(int index) const { return Find(index) != nullptr; }
    TCustomRowCol *Find(int index) const;
    TCustomRowCol *Items(int index) const { return static_cast<TCustomRowCol *>(ItemAt(index)); }

private:
    bool m_rows;
};

class TRows : public TCustomRowCols
{
public:
    TRows(TSheet *sheet, const TSharedTables *tables) : TCustomRowCols(sheet, tables, true) {}
};

class TColumns : public TCustomRowCols
{
public:
    TColumns(TSheet *sheet, const TSharedTables *tables) : TCustomRowCols(sheet, tables, false) {}
};

/// \a value as a cell keeps it (TCell::SetValue); EXLSError 3 for a value no cell holds.
QVariant CellValueOf(const QVariant &value);

/// Serial number of a naive date-time in the 1900 date system: days since 30 December 1899
/// plus the fraction of the day, less one before 1 March 1900 (the system counts a 29
/// February 1900 that never was); a time of day alone (below 1) stays as it is.
double DateTimeToSerial(const QDateTime &value);

} // namespace Xls
