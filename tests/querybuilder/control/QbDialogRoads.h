#pragma once

// The roads a typed statement takes through the wizard's query dialog, and what a server
// answers for a text, for the tables of statements whose meaning the model must keep: each
// statement is loaded offline in every dialect that reads it, without metadata and with the
// tables' fields, and written by GetSQL and by the plain-text builder the dialog keeps its
// text with; every written text must read back to itself and return on the servers the
// column names and rows of the statement as typed.

#include "QbNameMeaning.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class TODBCDatabase;
enum class TBackend;

namespace Qb {
class TztBaseSyntaxProvider;
}

namespace qbtest {

/// A table the metadata knows, its fields named as a fetcher of the dialect names them.
struct TRoadTable
{
    const char *Name;
    std::vector<const char *> Fields;
};

/// The texts the wizard's query dialog makes of a statement.
struct TDialogTexts
{
    QString Model;   ///< GetSQL
    QString Plain;   ///< the plain-text builder set up as the dialog sets it up
};

/// The texts of \a sql in a query builder of \a provider working offline, with the fields of
/// \a tables in its metadata when they are given.
TDialogTexts DialogTexts(Qb::TztBaseSyntaxProvider *provider,
                         const std::vector<TRoadTable> *tables, const QString &sql);

/// A line with the names of the result's columns, then its rows (in the server's order when
/// \a ordered, else sorted); the failure text alone when the server refuses the text. A name
/// the server makes of an expression's text (SQLite's and MariaDB's "count(*)") stands as
/// "<text>": the model spells expressions its own way.
QStringList NamedRowsOrError(TODBCDatabase &db, const QString &sql, bool ordered);

struct TRoadCase
{
    const char *Sql;
    unsigned Servers = kOnAll;     ///< the servers that run the statement as typed
    bool Ordered = false;          ///< the order of the rows is part of the meaning
};

/// A connected server with the tables of the cases.
struct TRoadServer
{
    TBackend Kind;
    QString Label;
    TODBCDatabase *Db;
};

/// Every case on every road (see above); the texts of a dialect are run on the servers that
/// speak it. Answers how many written texts returned the original's names and rows.
int CheckDialogRoads(const char *table, const TRoadCase *cases, size_t count,
                     const std::vector<TRoadTable> &tables,
                     const std::vector<TRoadServer> &servers);

} // namespace qbtest
