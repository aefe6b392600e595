#pragma once

// The "Data Sorting" dialog: edits the ORDER BY text of one exported table or view, as fields
// moved from "Available Fields" to "Order By Fields", each with its direction (design view),
// or typed (SQL view). Only lists of field names with ASC or DESC are shown in the design
// view; any other text stays on the SQL view.

#include "core/ui/BaseDialogF.h"

#include <QList>
#include <QString>
#include <QStringList>

class ICoreFieldsOwner;
class QPlainTextEdit;
class QTabWidget;
class TCoreDatabase;
class TcxDualListDestOrder;

/// One field of an ORDER BY list and its direction ("", "ASC" or "DESC").
struct TOrderByItem
{
    QString FieldName;
    QString Direction;
    bool operator==(const TOrderByItem &other) const = default;
};

/// Reads an ORDER BY text of field names (quoted as \a database quotes) with ASC or DESC,
/// separated by commas, a trailing comma allowed. Raises with "Unexpected token ..." for any
/// other text, and with "Unknown field ..." for a name that is not one of \a fields or comes
/// twice.
QList<TOrderByItem> ParseOrderText(const QString &text, const TCoreDatabase &database,
                                   const QStringList &fields);
/// The ORDER BY text of \a items: each name quoted by \a database, then " ASC" or " DESC".
QString BuildOrderText(const QList<TOrderByItem> &items, const TCoreDatabase &database);
