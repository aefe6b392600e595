/*
 * Builds the exceptions that workbook code throws. The public constructor makes the message from
 * the code's fixed text before the base class is set up, with the argument in place of %s or after
 * a colon. WithMessage goes round that table and keeps the caller's text as it is, next to the
 * code.
 */
#include "writers/xls/formula/XLSErrors.h"

namespace Xls {

QString EXLSError::CodeText(int code)
{
    static const char *const texts[] = {
        nullptr,
        "Buffer size is too small",
        "Stream not found: %s. File format is not Excel 97 or higher.",
        "Invalid cell value or type",
        "Invalid cell property value",
        "Invalid row or column number",
        "Invalid or duplicated sheet name",
        "Sheet name must have a length 1..255",
        "Invalid formula",
        "Invalid function in formula: %s",
        "String constants in formula must have a length 0..255",
        "Invalid range name: %s",
        "There are no sheets in the workbook",
        "Formula not recognized",
        "Reading of password-protected workbooks not supported",
    };
    // Guards the index: the first place of the table is a null pointer so that codes 1 to 14 index
    // it directly. Code 15 gives "Workbook error 15".
    if (code < 1 || code > 14)
        return QStringLiteral("Workbook error %1").arg(code);
    return QString::fromLatin1(texts[code]);
}

namespace {

QString Format(int code, const QString &argument)
{
    QString text = EXLSError::CodeText(code);
    if (text.contains(QLatin1String("%s")))
        return text.replace(QLatin1String("%s"), argument);
    return argument.isEmpty() ? text : text + QStringLiteral(": ") + argument;
}

} // namespace

EXLSError::EXLSError(int code, const QString &argument)
    : Exception(Format(code, argument)), m_code(code)
{
}

// The unnamed bool only tells this overload from the public one, which would take the text for an
// argument.
EXLSError::EXLSError(int code, const QString &message, bool) : Exception(message), m_code(code)
{
}

EXLSError EXLSError::WithMessage(int code, const QString &message)
{
    return EXLSError(code, message, true);
}

} // namespace Xls
