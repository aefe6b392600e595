#pragma once

// A seeded generator of SELECT statements over n1(a, b, c), n2(a, b, d), n3(a, c, e)
// (QbNameMeaning.h) as a user's SQL would try the model: join trees of one to five items with
// every join kind, nested brackets, derived tables, self-joins, sub-queries in every clause,
// GROUP BY and HAVING, set operators, ORDER BY by alias, position and expression, LIMIT and
// OFFSET, names shared by tables and names in quotes. Every statement is one the server should
// answer: names are qualified where a bare name would be ambiguous or would reach another
// source, grouped queries select only what they group or aggregate, and ORDER BY with LIMIT
// orders every output column. The same seed and number give the same statement.

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace qbtest {

/// What the server of the statements reads.
struct TQueryProfile
{
    QChar Quote = QLatin1Char('"');   ///< around names
    /// Also the names of the tables and their columns, not only the names the statement gives
    /// (aliases). A quoted "a" is the column a on these servers, not where a dialect keeps
    /// quoted names' case and folds others (SQL-92, DB2).
    bool QuoteTableNames = false;
    bool FullJoin = true;
    bool IntersectExcept = true;
    bool With = true;
    bool AliasInHaving = false;       ///< HAVING may name an output alias
    /// ON clauses find bare names in the whole FROM clause (SQLite), not in their join chain.
    bool OnSeesWholeFrom = false;
    /// A bare ORDER BY name is an output column only when it is an alias (SQLite).
    bool OrderByAliasesOnly = false;
    /// ORDER BY may name one column twice, once through each of two select items.
    bool DuplicateSortKeys = false;
};

struct TGeneratedQuery
{
    QString Sql;
    bool Ordered = false;   ///< the rows' order is part of the meaning
};

class TQueryGenerator
{
public:
    explicit TQueryGenerator(const TQueryProfile &profile) : m_profile(profile) {}

    /// Statement \a number of \a seed.
    TGeneratedQuery Make(std::uint64_t seed, int number);

private:
    /// A FROM item: the name that qualifies its columns, and its columns.
    struct Source
    {
        QString Ref;
        QStringList Columns;
    };
    struct Level;
    struct Scope;
    struct Block;

    int Pick(int count);
    bool Chance(int percent);
    QString Name(const QString &name);
    /// A column of the scope as a name the server finds; \a resolved gets "source.column".
    QString Column(const Scope &scope, bool innerOnly = false, QString *resolved = nullptr);
    QString Condition(const Scope &scope, int depth);
    QString Comparison(const Scope &scope, int depth);
    QString SubQuery(const Scope &scope, int depth, bool scalar);
    QString FromItem(Scope &scope, Level &block, int depth, int &budget);
    QString FromTree(Scope &scope, Level &block, int depth, int items);
    QString Select(const Scope &outer, int depth, Block &block, int columns = 0);
    QString OrderBy(const Block &block, bool inputsAllowed, bool &total);
    QString SetOperator();

    TQueryProfile m_profile;
    std::mt19937_64 m_random;
    int m_aliasCount = 0;
    int m_subQueries = 0;
    bool m_qualifyAll = false;   ///< every column name is written qualified
    /// Per name of the statement: written in quotes. A name is quoted everywhere or nowhere
    /// in a statement, so that dialects that keep quoted names' case read them as the servers do.
    std::map<QString, bool> m_quoted;   ///< sub-queries and derived tables the statement may still take
    bool TakeSubQuery(int depth);
    std::vector<Source> m_with;   ///< the WITH items of the statement being made
};

} // namespace qbtest
