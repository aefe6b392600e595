#pragma once

// Rich text runs: a text cell may carry a description of character ranges of its value and
// the font changes that apply to them; the writer turns it into the formatting runs of the
// cell's shared string, finding or adding the fonts the runs need.
//
// Description: runs "first-last(attributes);" one after another, first and last 1-based
// character positions (both included). Attributes, separated by ";": "style:" any of b, i, u
// (bold, italic, underline); "script:" sub or super; "color:" a hexadecimal colour value of
// the system's form $BBGGRR ("$0000FF" and "0000FF" are red), taken to the nearest palette
// colour; "size:" points; "font:" a font name. Other keys are passed over; a run without a
// known key keeps the cell's font.
//
// Runs are sorted and merged, a later run wins where two overlap, and what lies at or past
// the text's end is dropped. Failures: EXLSError 4 for a position, size or colour that is no
// number.

#include <QByteArray>
#include <QString>

namespace Xls {

class TVirtualFontTable;

/// The formatting runs (4 bytes each: the 0-based character where the run starts, the font
/// in file numbering) of \a description for a text of \a length characters in the font at
/// \a fontPosition of \a fonts. Empty when no character changes its font.
QByteArray BuildRichRuns(const QString &description, int fontPosition, TVirtualFontTable &fonts,
                         int length);
/// The font position for the attributes \a attributes of one run, starting from the font at
/// \a fontPosition; that position itself when no key is known.
int ParseRunFont(const QString &attributes, int fontPosition, TVirtualFontTable &fonts);

} // namespace Xls
