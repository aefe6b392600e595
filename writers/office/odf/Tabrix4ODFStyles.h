#pragma once

// The look of the OpenDocument writers: paragraph styles (font, background, alignment), text
// paragraph styles with a highlight, cell styles with a vertical alignment and a border, and
// the lists of stripe styles. Each style can be saved to and loaded from a section of the
// settings file.
//
// Colours are integers with red in the lowest byte; system colours resolve through the
// family's palette when written (ResolveColor). A style copies from a style of its own kind
// (Assign); from anything else it raises EConvertError.

#include "core/system/Collections.h"

#include <QStringList>

class TFont;

namespace Office {

class TTabrixIniFile;

enum TODFTextAlignment { taODFLeft, taODFRight, taODFCenter, taODFJustify };
enum TODFTextVerticalAligment { taODFTop, taODFMiddle, taODFBottom };
enum TODFStripStyleType { sstNone, sstColumn, sstRow };
enum TODFBorderStyle { bsODFNone, bsODFSolid };

/// The default font of the ODF styles: Arial 10, black, no style.
const TFont &DefaultODFFont();

class TODFBorder : public TPersistent
{
    Q_OBJECT
public:
    explicit TODFBorder(QObject *parent = nullptr);
    TODFBorderStyle BorderStyle = bsODFNone;
    int BorderWidth() const { return m_width; }
    /// Kept within 0 ... 10.
    void SetBorderWidth(int value);
    int BorderColor = 0;
    void Assign(const TPersistent *source) override;

private:
    int m_width = 1;
};

class TODSParagraphStyle : public TCollectionItem
{
    Q_OBJECT
public:
    TODSParagraphStyle();
    ~TODSParagraphStyle() override;

    TFont *Font() const { return m_font; }
    void SetFont(const TFont *value);
    int BackgroundColor = 0xFFFFFF;
    bool AllowBackground = true;
    TODFTextAlignment Alignment = taODFLeft;

    virtual bool IsDefault() const;
    virtual void SetDefault();
    virtual void LoadFromIni(const TTabrixIniFile &ini, const QString &section);
    virtual void SaveToIni(TTabrixIniFile &ini, const QString &section) const;
    void Assign(const TPersistent *source) override;

private:
    TFont *m_font;
};

class TODTParagraphStyle : public TODSParagraphStyle
{
    Q_OBJECT
public:
    TODTParagraphStyle();
    int HighlightColor = 0xFFFFFF;
    bool AllowHighlight = false;

    bool IsDefault() const override;
    void SetDefault() override;
    void LoadFromIni(const TTabrixIniFile &ini, const QString &section) override;
    void SaveToIni(TTabrixIniFile &ini, const QString &section) const override;
    void Assign(const TPersistent *source) override;
};

class TODSCellParagraphStyle : public TODSParagraphStyle
{
    Q_OBJECT
public:
    TODSCellParagraphStyle();
    TODFTextVerticalAligment VerticalAligment = taODFBottom;
    TODFBorder *Border() const { return m_border; }
    void SetBorder(const TODFBorder *value);

    bool IsDefault() const override;
    void SetDefault() override;
    void LoadFromIni(const TTabrixIniFile &ini, const QString &section) override;
    void SaveToIni(TTabrixIniFile &ini, const QString &section) const override;
    void Assign(const TPersistent *source) override;

private:
    TODFBorder *m_border;
};

class TODSStripCellParagraphStyle : public TODSCellParagraphStyle
{
    Q_OBJECT
public:
    TODSStripCellParagraphStyle();
    bool UseDataStyleBorder = true;

    /// With UseDataStyleBorder: the border of the data style of the spreadsheet options that
    /// own this style's list, or nullptr (no border) when there are none; else the own border.
    const TODFBorder *GetEffectiveBorder() const;

    bool IsDefault() const override;
    void SetDefault() override;
    void LoadFromIni(const TTabrixIniFile &ini, const QString &section) override;
    void SaveToIni(TTabrixIniFile &ini, const QString &section) const override;
    void Assign(const TPersistent *source) override;
};

class TODTCellParagraphStyle : public TODTParagraphStyle
{
    Q_OBJECT
public:
    TODTCellParagraphStyle();
    TODFTextVerticalAligment VerticalAligment = taODFBottom;

    bool IsDefault() const override;
    void SetDefault() override;
    void LoadFromIni(const TTabrixIniFile &ini, const QString &section) override;
    void SaveToIni(TTabrixIniFile &ini, const QString &section) const override;
    void Assign(const TPersistent *source) override;
};

/// Stripe styles of the spreadsheet options (their owner), which name their data style so
/// that a stripe can draw its border.
class TODSStylesList : public TCollection
{
    Q_OBJECT
public:
    explicit TODSStylesList(QObject *owner = nullptr,
                            const TODSCellParagraphStyle *dataStyle = nullptr);
    TODSStripCellParagraphStyle *Add()
    {
        return static_cast<TODSStripCellParagraphStyle *>(TCollection::Add());
    }
    TODSStripCellParagraphStyle *Items(int index) const
    {
        return ItemAs<TODSStripCellParagraphStyle>(index);
    }
    QObject *Owner() const { return parent(); }
    /// The owning options' data style; nullptr for a list without such options.
    const TODSCellParagraphStyle *DataStyle() const { return m_dataStyle; }

private:
    const TODSCellParagraphStyle *m_dataStyle;
};

/// Stripe styles of the text options (their owner).
class TODTStylesList : public TCollection
{
    Q_OBJECT
public:
    explicit TODTStylesList(QObject *owner = nullptr);
    TODTCellParagraphStyle *Add()
    {
        return static_cast<TODTCellParagraphStyle *>(TCollection::Add());
    }
    TODTCellParagraphStyle *Items(int index) const
    {
        return ItemAs<TODTCellParagraphStyle>(index);
    }
    QObject *Owner() const { return parent(); }
};

// ---- Writing styles ----

/// "#" and the red, green and blue bytes in upper-case hexadecimal (system colours resolved).
QString ODFColor(int color);
/// A border width of \a width units of \a unitCm centimetres: "0cm" for 0, else the number
/// cut to its first five characters and "cm" (1 x 0.0352 gives "0.035cm").
QString ODFBorderWidth(int width, double unitCm);
/// Appends the text properties of \a font: font name, size, colour, then italic, bold,
/// underline (the width attribute with its namespace) and strike-out when set.
void AppendODFTextProperties(const TFont &font, QStringList &names, QStringList &values);
/// "start", "end", "center", "justify".
QString ODFTextAlign(TODFTextAlignment value);
/// "top", "middle", "bottom".
QString ODFVerticalAlign(TODFTextVerticalAligment value);

} // namespace Office
