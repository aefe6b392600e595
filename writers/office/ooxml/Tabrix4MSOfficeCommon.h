#pragma once

// The small style vocabulary the Office Open XML writers (DOCX, XLSX) share: alignment,
// stripes, borders and highlight colours, the words ECMA-376 spells them with, the escaping of
// texts for element content and attribute values, and the colour notation.

#include <QString>

namespace Office {

enum TMSCellAlignment { caLeft, caRight, caCenter, caJustify };
enum TMSCellVerticalAligment { cvaTop, cvaMiddle, cvaBottom };
/// Stripes: none (every data row has the data style), per row or per column in turn.
enum TMSStripStyleType { ssNone, ssColumn, ssRow };
enum TXlsxBorderStyle {
    xbsThin, xbsDashed, xbsDashDot, xbsDashDotDot, xbsDotted, xbsHair, xbsDouble, xbsThick,
    xbsMedium, xbsMediumDashed, xbsMediumDashDot, xbsSlantDashDot, xbsMediumDashDotDot
};
enum TDocxBorderStyle {
    dbsSingle, dbsThick, dbsDouble, dbsHairline, dbsDot, dbsDashLargeGap, dbsDotDash,
    dbsDotDotDash, dbsTriple, dbsThinThickSmallGap, dbsThickThinSmallGap,
    dbsThinThickThinSmallGap, dbsThinThickMediumGap, dbsThickThinMediumGap,
    dbsThinThickThinMediumGap, dbsThinThickLargeGap, dbsThickThinLargeGap,
    dbsThinThickThinLargeGap, dbsWave, dbsDoubleWave, dbsDashSmallGap, dbsDashDotStroker,
    dbsEmboss3D, dbsEngrave3D
};
enum TMSHighlightColor {
    hcNone, hcYellow, hcGreen, hcCyan, hcMagenta, hcBlue, hcRed, hcDarkBlue, hcDarkCyan,
    hcDarkGreen, hcDarkMagenta, hcDarkRed, hcDarkYellow, hcDarkGray, hcLightGray, hcBlack
};

/// "left", "right", "center", "justify".
QString HorizontalAlignmentWord(TMSCellAlignment value);
/// "top", "center", "bottom".
QString VerticalAlignmentWord(TMSCellVerticalAligment value);
/// "thin", "dashed", ... "mediumDashDotDot".
QString XlsxBorderWord(TXlsxBorderStyle value);
/// "single", "thick", ... "engrave3D".
QString DocxBorderWord(TDocxBorderStyle value);
/// Empty for hcNone, else "yellow", ... "black".
QString HighlightWord(TMSHighlightColor value);

/// \a text safe for element content and attribute values: "&", ">", "<" and the double quote
/// become entity references. Characters XML 1.0 forbids are not touched here (see
/// EscapeXmlString).
QString EscapeXmlText(const QString &text);

/// \a text as the content of an OOXML string element (shared strings, inline text): escaped as
/// EscapeXmlText, a carriage return as a character reference (parsers would turn a literal one
/// into a line feed), every character XML 1.0 forbids as "_xHHHH_", and the "_" of a literal
/// "_xHHHH_" in the text as "_x005F_", so that the text reads back exactly. With
/// \a allControls every character below 32 takes the "_xHHHH_" form.
QString EscapeXmlString(const QString &text, bool allControls = false);

/// Whether \a c (a UTF-16 code unit, surrogate pairs judged as pairs by the caller) may appear
/// in an XML 1.0 document.
bool IsXmlChar(char32_t c);

/// Six upper-case hexadecimal digits red, green, blue of a colour that holds red in its
/// lowest byte.
QString ColorToHex(int color);

} // namespace Office
