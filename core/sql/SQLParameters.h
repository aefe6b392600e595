#pragma once

// Named parameters in an SQL text, for the drivers that bind them by position.

#include <QString>
#include <QStringList>

/// Replaces every ":name" parameter of an SQL text by "?" and lists the names in order.
/// Quoted texts and identifiers ('..', "..", `..`, [..]), comments (-- and /* */) and "::"
/// casts are left alone; "::name" is never a parameter. With \a backslashEscapes (servers of
/// the MySQL family) a backslash inside a '..' or ".." string escapes the next character.
QString ParseSQLParameters(const QString &sql, QStringList &names, bool backslashEscapes = false);
