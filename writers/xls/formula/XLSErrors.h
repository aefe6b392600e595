#pragma once

// Failures of the workbook library. EXLSError carries a numbered code with a fixed message
// table (the %s of a message takes the argument; other messages get the argument appended,
// so a failure can name the sheet or file at fault). ERangeError is a list index out of range.

#include "core/system/CoreExceptions.h"

namespace Xls {

class EXLSError : public Exception
{
public:
    explicit EXLSError(int code, const QString &argument = QString());
    int Code() const { return m_code; }
    /// The fixed message of \a code, "%s" unfilled.
    static QString CodeText(int code);
    /// An error of \a code whose whole message is \a message.
    static EXLSError WithMessage(int code, const QString &message);

private:
    EXLSError(int code, const QString &message, bool);
    int m_code;
};

TW_DECLARE_EXCEPTION(ERangeError, Exception)

} // namespace Xls
