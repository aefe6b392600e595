#pragma once

// Cell styles and options of the DOCX component: a cell style (font, shading, highlight,
// alignment), the table border, stripe styles, and the component's options (header, caption,
// data and footer styles, stripes, border, page orientation).
//
// Every owned object is copied by its owner's setter and Assign; a style copies only from a
// style of its own class (from anything else nothing).

#include "core/system/Collections.h"
#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"

class TFont;

namespace Office {

enum TTabrixPageOrientation { poPortrait, poLandscape };

/// The default font of the DOCX cell styles: Calibri 11, black, no style.
const TFont &DocxDefaultFont();

class TDocxBorder : public TPersistent
{
    Q_OBJECT
public:
    explicit TDocxBorder(QObject *parent = nullptr);
    TDocxBorderStyle Style = dbsSingle;
    int Color = 0;   ///< black
    void Assign(const TPersistent *source) override;
};

class TDocxCellStyle : public TPersistent
{
    Q_OBJECT
public:
    explicit TDocxCellStyle(QObject *parent = nullptr);
    ~TDocxCellStyle() override;

    TFont *Font() const { return m_font; }
    void SetFont(const TFont *value);
    bool UseBackground = false;
    int BackgroundColor = 0xFFFFFF;
    bool UseHighlight = false;
    TMSHighlightColor HighlightColor = hcNone;
    TMSCellAlignment Alignment = caLeft;

    /// Every value back to its default, the font to Calibri 11 black.
    virtual void Reset();
    /// From another cell style: all six values; from anything else nothing.
    void Assign(const TPersistent *source) override;

private:
    TFont *m_font;
};

class TDocxStripStyle : public TCollectionItem
{
    Q_OBJECT
public:
    TDocxStripStyle();
    ~TDocxStripStyle() override;
    TDocxCellStyle *Options() const { return m_options; }
    void SetOptions(const TDocxCellStyle *value) { m_options->Assign(value); }
    void Assign(const TPersistent *source) override;

private:
    TDocxCellStyle *m_options;
};

class TDocxStripStyleList : public TCollection
{
    Q_OBJECT
public:
    explicit TDocxStripStyleList(QObject *parent = nullptr);
    ~TDocxStripStyleList() override;
    TDocxStripStyle *Add() { return static_cast<TDocxStripStyle *>(TCollection::Add()); }
    TDocxStripStyle *Items(int index) const { return ItemAs<TDocxStripStyle>(index); }
};

class TTabrix4DocxOptions : public TPersistent
{
    Q_OBJECT
public:
    explicit TTabrix4DocxOptions(QObject *parent = nullptr);
    ~TTabrix4DocxOptions() override;

    TDocxCellStyle *HeaderStyle() const { return m_header; }
    TDocxCellStyle *CaptionRowStyle() const { return m_caption; }
    TDocxCellStyle *DataStyle() const { return m_data; }
    TDocxCellStyle *FooterStyle() const { return m_footer; }
    TMSStripStyleType StripStyleType = ssNone;
    TDocxStripStyleList *StripStylesList() const { return m_strips; }
    bool UseBorder = false;
    TDocxBorder *Border() const { return m_border; }
    TTabrixPageOrientation PageOrientation = poPortrait;

    /// From other options: the four styles, the stripes, UseBorder, the border (only when
    /// the source uses one) and the orientation; from anything else nothing.
    void Assign(const TPersistent *source) override;

private:
    TDocxCellStyle *m_header;
    TDocxCellStyle *m_caption;
    TDocxCellStyle *m_data;
    TDocxCellStyle *m_footer;
    TDocxStripStyleList *m_strips;
    TDocxBorder *m_border;
};

} // namespace Office
