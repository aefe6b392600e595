#pragma once

// The words each server family reserves: a name spelled like one of them means the keyword
// (or a pseudo-column, a niladic function) when written bare, so a name read in quotes that is
// one of them keeps its quotes when the query builder writes it again.

#include <QString>
#include <QStringList>

namespace Qb {

enum TztReservedWordsFamily {
    rwSQL92,        // the SQL-92 standard's reserved words
    rwPostgreSQL,   // reserved, and reserved but usable as a function or type name
    rwMySQL,        // MySQL 8 and MariaDB reserved words together
    rwMSSQL,        // the server's reserved keywords and the ODBC reserved keywords
    rwOracle,       // reserved words, pseudo-columns and niladic functions read as names
    rwDB2,
    rwInterBase,
    rwFirebird,
    rwAccess,
    rwAllFamilies   // every family's words: for a dialect that writes for any server
};

/// True when \a word (any letter case) is reserved by the servers of \a family.
bool IsReservedWordOf(TztReservedWordsFamily family, const QString &word);

/// The reserved words of \a family in upper case, sorted.
QStringList ReservedWordsOf(TztReservedWordsFamily family);

} // namespace Qb
