#pragma once

// The fixed parts of a DOCX package, each written whole into its own file: the package and
// document relationships, the extended and core document properties, the font table, the
// settings, the web settings and the content types. The package has no styles and no theme
// part; "word/document.xml" is streamed by TDocxFileMaker.

#include <QDateTime>
#include <QString>

namespace Office {

/// Writes every fixed part below \a folder (the package's temporary folder); \a time is the
/// time of the export for the created and modified properties.
void WriteDocxFixedParts(const QString &folder, const QDateTime &time);

} // namespace Office
