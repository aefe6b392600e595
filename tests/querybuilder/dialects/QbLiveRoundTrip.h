#pragma once

// The live round trips every standard dialect runs on the tests' servers: the fixture queries
// parse, are written in three layouts, parse again to the same text and return the original's
// rows; the servers' catalog scripts parse where the dialect reads them, what parses
// round-trips, and PostgreSQL's information schema bodies return the same rows there.

#include "querybuilder/core/ztSQLContext.h"

#include <QStringList>

class TODBCDatabase;

namespace qbtest {

/// Round-trips the fixture queries through \a context's dialect on \a db (PostgreSQL-only
/// queries only when \a postgres); answers how many written texts returned the rows. A query
/// the server itself refuses is left out when \a skipRefused (a server's own SQL), else it
/// fails the test.
int RoundTripFixtureQueries(Qb::TztBaseSQLContext &context, TODBCDatabase &db, bool postgres,
                            const char *label, bool skipRefused = false);

/// Parses the installed catalog scripts through \a context's dialect; each statement that
/// parses must round-trip, and with \a postgres the information schema bodies must return the
/// same rows there. Prints the counts; answers how many statements were built.
int RoundTripCatalogScripts(Qb::TztBaseSQLContext &context, TODBCDatabase *postgres);

/// Each of \a words (lower case) as a quoted column of tables made here on \a db (a text
/// column per word, rows 'alice' and 'bob'): "select <word> from <table> where <word> =
/// 'alice'" with the word in \a context's quotes is read, written on one line by the default
/// builder, and the written text must return the rows of the original; a word of \a mustQuote
/// must be written in quotes. The tables are dropped after. Answers how many words ran.
int RoundTripQuotedWords(Qb::TztBaseSQLContext &context, TODBCDatabase &db,
                         const QStringList &words, const QStringList &mustQuote);

/// Each of \a queries read, written on one line by the default builder (the written text
/// must still hold each of \a kept) and run again on \a db: the rows of the original.
/// Answers how many ran.
int RoundTripQueries(Qb::TztBaseSQLContext &context, TODBCDatabase &db,
                     const QStringList &queries, const QStringList &kept);

} // namespace qbtest
