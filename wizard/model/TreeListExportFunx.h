#pragma once

// A table view's contents as a plain text table (the progress page's "Save Log to File").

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
