#pragma once

#include "core/system/Persistent.h"

#include <QString>

/// Font of the document writers' options (HTML, RTF, office paragraph styles, the default
/// options of the program). Only what a written document can carry is kept: face name, size
/// in points, colour and styles. No screen font is ever resolved from it, so core code stays
/// free of Qt Gui.
///
/// Colours here and in every writer option are integers with red in the lowest byte, green in
/// the next and blue in the third (0x0000FF is red), the way project files store them.
class TFont : public TPersistent
{
    Q_OBJECT
public:
    enum TFontStyle {
        fsBold = 0x1,
        fsItalic = 0x2,
        fsUnderline = 0x4,
        fsStrikeOut = 0x8,
    };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    Q_PROPERTY(int Color MEMBER Color)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(int Size MEMBER Size)
    Q_PROPERTY(TFontStyles Style READ GetStyle WRITE SetStyle)

    explicit TFont(QObject *parent = nullptr);

    static constexpr int DefaultColor = 0x000000;
    static constexpr int DefaultSize = 10;
    static QString DefaultName();

    int Color = DefaultColor;
    QString Name;
    int Size = DefaultSize;
    TFontStyles Style;

    TFontStyles GetStyle() const { return Style; }
    void SetStyle(TFontStyles value) { Style = value; }

    bool operator==(const TFont &other) const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

/// Colours the writers' options start with.
constexpr int clBlack = 0x000000;
constexpr int clWhite = 0xFFFFFF;
constexpr int clGray = 0x808080;
