#pragma once

// The progress page's "Save Log to File": a table view's contents as a plain text table, or
// the log's text, each written whole or not at all.

#include <QList>
#include <QString>

class QAbstractItemModel;

/// Writes the rows of \a model, columns \a columns in that order, to \a fileName: a header
/// line of the captions, then one line per row; each cell is a blank, its text padded to the
/// column's width (the longest of caption and cells) and " |"; lines end with CR LF. Columns
/// whose caption is right-aligned are padded on the left. Texts with line breaks are written
/// as they are. Raises EStorageError naming the file when it cannot be written.
void SaveTreeListAsText(const QAbstractItemModel &model, const QList<int> &columns,
                        const QString &fileName);

/// Writes \a text as UTF-8 to \a fileName through a temporary file renamed over it, so an
/// existing file is replaced only by a whole new one. Raises EStorageError naming the file.
void SaveTextWhole(const QString &fileName, const QString &text);
