#pragma once

// Small text routines shared by the metadata library and its loaders: a growing text buffer
// for long scripts, the escaping of MySQL string literals, trimming of line breaks and blank
// lines around generated DDL, splitting at a separator, zero-padded numbers, and the library's
// exception classes. Positions are 1-based; "blank" means a character of code 32 or less.

#include "core/system/CoreExceptions.h"

#include <QString>

namespace Meta {

/// A script's transaction was rolled back because its commit was not confirmed.
TW_DECLARE_EXCEPTION(ETransactionRollback, Exception)
/// The server version is not supported.
TW_DECLARE_EXCEPTION(EVersionNotSupported, Exception)
/// A named object does not exist.
TW_DECLARE_EXCEPTION(ENoItem, Exception)

/// A growing buffer of characters, grown by a fixed increment.
class TConcatStrings
{
public:
    explicit TConcatStrings(int capacity);
    void Append(const QString &text);
    QString GetText() const { return m_buffer.left(m_used); }
    int Capacity() const { return m_capacity; }

private:
    int m_capacity;
    int m_increment;
    int m_used = 0;
    QString m_buffer;
};

/// A text as the inside of a MySQL string literal: NUL, backspace, tab, LF, CR, ^Z, '"' and
/// '\' escaped with a backslash, "'" doubled; in single quotes with \a quoted.
QString EscapeMySQLString(const QString &text, bool quoted);
/// \a name back-quoted for a server of \a serverVersion (major * 10000 + minor * 100 +
/// patch) from 3.23.6 on, back-quotes inside doubled; unchanged when empty or for older
/// servers. A name that looks quoted already is still one name and is quoted again.
QString QuoteMySQLName(const QString &name, int serverVersion);
/// The part before the first \a separator (the whole text without one); \a text keeps what
/// follows it.
QString SplitAtSeparator(QString &text, const QString &separator);
/// The decimal text of \a value, \a padChar in front up to \a width characters.
QString IntToStrPadded(qint64 value, int width, QChar padChar);
/// The text without blanks at either end.
QString TrimCRLF(const QString &text);
/// Trailing, then leading CR LF pairs removed; other blanks kept.
QString StripCRLF(const QString &text);
QString StripTrailingCRLF(const QString &text);
QString StripLeadingCRLF(const QString &text);
/// Leading lines holding only blanks removed (a last line without CR is never removed).
QString RemoveLeadingBlankLines(const QString &text);
/// The trailing run of tabs, spaces and line breaks cut from its leftmost line break on.
QString RemoveTrailingWhitespace(const QString &text);
/// RemoveLeadingBlankLines of RemoveTrailingWhitespace.
QString TrimBlankLines(const QString &text);
/// Position of the last \a sub in \a text; 0 when empty, longer or absent.
int LastPos(const QString &sub, const QString &text);
/// The library's message texts: no translation exists here, so the default is shown.
QString GetLocalizedMetaText(const QString &id, const QString &defaultText);

} // namespace Meta
