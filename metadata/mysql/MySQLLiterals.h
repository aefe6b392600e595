#pragma once

// MySQL vocabulary shared by every MySQL class: the character sets the server knows, string
// literals, and the keywords of triggers, events, foreign-key actions and privileges.

#include "core/meta/DataSet.h"

#include <QString>
#include <QStringList>

namespace Meta {

class TMyDatabase;

// ---- Character sets

/// utf8 or ucs2 (any case).
bool IsUnicodeCharset(const QString &name);
/// "latin1 (ISO 8859-1 West European)" for a known set (the given case kept); else the name.
QString CharsetDisplayName(const QString &name);
/// The 36 known sets, sorted, optionally without the Unicode ones, with descriptions, and
/// with "DEFAULT" first.
QStringList GetMySQLCharsetList(bool withDefault, bool withDescriptions, bool withUnicode);

// ---- String literals (for text written without a connection; statements run on a
// connection take TMyDatabase::QuoteLiteral)

/// The text in single quotes with quotes inside doubled ('' for an empty text). Always
/// quotes: a text that looks quoted already is still one value.
QString QuoteMyString(const QString &text);
/// Single quotes and backslashes doubled.
QString EscapeMyString(const QString &text);
/// One character as it stands inside a literal: NUL, backspace, tab, LF, CR, ^Z, '"' and '\'
/// escaped with a backslash, "'" doubled.
QString EscapeMyChar(QChar c);
/// Numeric field types as they stand; every other value with control characters, quotes and
/// backslashes escaped, in single quotes when \a quote.
QString MyValueLiteral(const QString &value, TFieldType type, bool quote);

// ---- Keywords

QString TriggerTimingText(int code);     ///< 0 AFTER, 1 BEFORE
QString TriggerEventText(int code);      ///< 0 INSERT, 1 UPDATE, 2 DELETE
QString IntervalUnitText(int code);      ///< 1 YEAR .. 15 MINUTE_SECOND
QString ReferentialActionText(int code); ///< 0 RESTRICT .. 4 SET DEFAULT
int ParseTriggerEvent(const QString &text);
int ParseTriggerTiming(const QString &text);
int ParseIntervalUnit(const QString &text);
int ParseReferentialAction(const QString &text);
/// Bits 0-3 (RESTRICT, NO ACTION, CASCADE, SET NULL) for ON DELETE (clause 0) or ON UPDATE
/// (clause 1) where the server supports the clause; 0 otherwise.
int AllowedReferentialActions(int clause, const TMyDatabase *database);
/// The privilege list of a GRANT for the bits, the server version and a column list.
/// \a allowAll false lists every privilege where ALL PRIVILEGES would stand.
QString PrivilegesText(quint32 bits, int version, const QString &columns, bool allowAll = true);

} // namespace Meta
