#pragma once

// Cell styles of the XLSX component: a style (font, background, alignment, wrapping,
// border), a list of styles (the style table and the stripe lists), and the component's
// options (header, footer, caption and data styles, stripes).
//
// A style also carries the ids the style table gives it (number format, font, fill, border
// and its cell format, XfIndex); -1 means "not given yet".

#include "core/system/Collections.h"
#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"

#include <QString>

class TFont;

namespace Office {

/// The default font of the XLSX styles: Calibri 11, black, no style.
const TFont &XlsxDefaultFont();

class TXlsxBorder : public TPersistent
{
    Q_OBJECT
public:
    explicit TXlsxBorder(QObject *parent = nullptr);
    TXlsxBorderStyle Style = xbsThin;
    int Color = 0;   ///< black
    void Assign(const TPersistent *source) override;
};

class TXlsxCellStyle : public TPersistent
{
    Q_OBJECT
public:
    explicit TXlsxCellStyle(QObject *parent = nullptr);
    ~TXlsxCellStyle() override;

    TFont *Font() const { return m_font; }
    int BackgroundColor = 0xFFFFFF;
    bool UseBackground = false;
    TMSCellAlignment Alignment = caLeft;
    TMSCellVerticalAligment VerticalAligment = cvaBottom;
    bool WrapText = false;
    bool UseBorder = false;
    TXlsxBorder *Border() const { return m_border; }

    // Filled by the style table.
    QString FormatCode;
    int XfIndex = -1;
    QString ColumnName;
    int NumFmtId = -1;
    int FontId = -1;
    int FillId = -1;
    int BorderId = -1;

    /// Every published value, the border and the font back to their defaults; ids to -1;
    /// FormatCode empty. ColumnName stays.
    virtual void SetDefault();
    /// Copies everything but ColumnName.
    void Assign(const TPersistent *source) override;

    /// The text that decides whether two styles are written alike: font, fill (colour and
    /// whether it is used), border, alignment, wrapping and number format code.
    QString StyleKey() const;

private:
    TFont *m_font;
    TXlsxBorder *m_border;
};

class TXlsxStyleItem : public TCollectionItem
{
    Q_OBJECT
public:
    TXlsxStyleItem();
    ~TXlsxStyleItem() override;
    TXlsxCellStyle *Options() const { return m_options; }
    void SetOptions(const TXlsxCellStyle *value) { m_options->Assign(value); }
    void Assign(const TPersistent *source) override;

private:
    TXlsxCellStyle *m_options;
};

class TXlsxStyleList : public TCollection
{
    Q_OBJECT
public:
    explicit TXlsxStyleList(QObject *parent = nullptr);
    ~TXlsxStyleList() override;

    TXlsxStyleItem *Add() { return static_cast<TXlsxStyleItem *>(TCollection::Add()); }
    /// A new item holding a copy of \a style.
    TXlsxStyleItem *AddStyle(const TXlsxCellStyle *style);
    TXlsxStyleItem *Items(int index) const { return ItemAs<TXlsxStyleItem>(index); }

    /// XfIndex of the first item of that column name (case-sensitive), -1 when none.
    int FindXfByColumnName(const QString &name) const;
    /// The first item of that cell format, nullptr when none.
    TXlsxStyleItem *FindByXf(int xf) const;
    /// XfIndex of the first item written like \a style (StyleKey), -1 when none.
    int FindSameStyle(const TXlsxCellStyle *style) const;

    int XfCount = 0;
    int NumFmtCount = 0;
    int FontCount = 0;
    int FillCount = 0;
    int BorderCount = 0;
};

class TTabrix4XlsxOptions : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(bool AutoCalcColWidth MEMBER AutoCalcColWidth)
public:
    explicit TTabrix4XlsxOptions(QObject *parent = nullptr);
    ~TTabrix4XlsxOptions() override;

    TXlsxCellStyle *HeaderStyle() const { return m_header; }
    TXlsxCellStyle *FooterStyle() const { return m_footer; }
    TXlsxCellStyle *CaptionRowStyle() const { return m_caption; }
    TXlsxCellStyle *DataStyle() const { return m_data; }
    TMSStripStyleType StripStyleType = ssNone;
    TXlsxStyleList *StripStylesList() const { return m_strips; }
    /// Stored with the options; the writer does not read it.
    bool AutoCalcColWidth = false;

    /// From other options: the four styles, StripStyleType and StripStylesList.
    void Assign(const TPersistent *source) override;

private:
    TXlsxCellStyle *m_header;
    TXlsxCellStyle *m_footer;
    TXlsxCellStyle *m_caption;
    TXlsxCellStyle *m_data;
    TXlsxStyleList *m_strips;
};

} // namespace Office
