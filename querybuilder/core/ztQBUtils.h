#pragma once

// Small routines the query-builder component shares: SQL string literals, wide-text tests,
// kind-value matching of the catalog fetchers, the run-length decoding of embedded images and
// the tables that map type names and codes to the data-field type codes (TFieldType numbers).

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace Qb {

/// 'text' with every single quote doubled.
QString QuoteSQLString(const QString &text);
/// The one writer of literal values placed into catalog SQL: single quotes doubled and, for
/// servers that read backslash escapes in literals (the MySQL family without
/// NO_BACKSLASH_ESCAPES), backslashes doubled too, so no name can end the literal early.
QString SQLStringLiteral(const QString &text, bool backslashEscapes);
/// The inner text of a quoted literal with doubled quotes folded; other text unchanged.
QString UnquoteSQLString(const QString &text);
/// \a text starts with \a prefix, letter case ignored.
bool WideStartsText(const QString &prefix, const QString &text);
/// Every occurrence of \a oldText replaced, letter case ignored.
QString WideReplaceText(const QString &text, const QString &oldText, const QString &newText);

/// Two variants equal as the catalog fetchers compare them: numbers by value, anything else
/// by its text.
bool VarEquals(const QVariant &a, const QVariant &b);
/// \a candidates is a single value (equal to \a value) or a list (one element equal); an
/// invalid or null candidate and an empty list match nothing.
bool VarMatchesAny(const QVariant &value, const QVariant &candidates);
/// A variant as a boolean: booleans, numbers (non-zero true), "true"/"false"/"yes"/"no"/
/// "t"/"f"/"y"/"n" in any letter case; \a ok false for anything else.
bool VarToBool(const QVariant &value, bool *ok);

/// (count, value) byte pairs; each value appended count + 1 times. Raises "Bad encoded string
/// length" for an odd length.
QByteArray DecodeRunLengthString(const QByteArray &data);

int FieldTypeFromTypeName(const QString &name);
int FieldTypeFromJDBCType(int jdbcCode);
QString FieldTypeToDisplayName(int code);

} // namespace Qb
