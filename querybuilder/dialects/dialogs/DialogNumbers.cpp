/*
 * Turns text typed into a dialog into a non-negative int, or raises an exception that quotes the
 * text.
 */
#include "querybuilder/dialects/dialogs/DialogNumbers.h"

#include "core/system/CoreExceptions.h"

namespace Qb::DialogNumbers {

int RowCount(const QString &text, const QString &clauses)
{
    bool ok = false;
    // toInt also clears ok on 32-bit overflow, so "3000000000" raises the first message.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    if (value < 0)
        throw Exception(QStringLiteral("'%1' is not a valid row count: %2 whole numbers from 0 up")
                            .arg(text, clauses));
    return value;
}

int LimitOrOffset(const QString &text)
{
    return RowCount(text, QStringLiteral("LIMIT and OFFSET take"));
}

} // namespace Qb::DialogNumbers
