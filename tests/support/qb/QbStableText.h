#pragma once

// Parsing and writing in one line for the query builder's tests, on any dialect: a context
// with the dialect's provider, and the stable-text check (a statement's written text parses
// again to the same text).

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "tests/support/QStringPrint.h"

#include <QString>

#include <ostream>


namespace qbtest {

/// The statement's text as \a builder writes it.
QString WriteText(Qb::TastNode *node, Qb::TSQLBuilder *builder);

/// The query's text on one line, or "ERROR: " and the parse error's message.
QString OneLineText(Qb::TztBaseSQLContext &context, const QString &sql,
                    Qb::TSQLBuilder *builder);

/// Parses \a sql, writes it with \a builder, parses the text again and writes it: the two
/// texts must be equal (a test failure names both). Returns the first text; raises
/// EztSQLError when \a sql does not parse.
QString StableText(Qb::TztBaseSQLContext &context, const QString &sql, Qb::TSQLBuilder *builder);

/// A context with a dialect's provider (made here) and a one-line builder with the builder
/// defaults. Trees made in it must be freed before it.
template <class TProvider>
class TQbEnv
{
public:
    TQbEnv() { Context.SetSyntaxProvider(&Provider); }
    ~TQbEnv() { Context.SetSyntaxProvider(nullptr); }
    TQbEnv(const TQbEnv &) = delete;
    TQbEnv &operator=(const TQbEnv &) = delete;

    TProvider Provider;
    Qb::TztBaseSQLContext Context;
    Qb::TSQLBuilderFast Fast;

    Qb::TastPtr<Qb::TSQLSelectStatement> Parse(const QString &sql)
    {
        return Qb::TastPtr<Qb::TSQLSelectStatement>(Context.ParseSelectStatement(sql));
    }
    /// The statement's text on one line; "ERROR: " and the message when it does not parse.
    QString OneLine(const QString &sql) { return OneLineText(Context, sql, &Fast); }
    QString Write(Qb::TastNode *node, Qb::TSQLBuilder *builder = nullptr)
    {
        return WriteText(node, builder ? builder : &Fast);
    }
};

template <class TProvider>
QString StableText(TQbEnv<TProvider> &env, const QString &sql, Qb::TSQLBuilder *builder)
{
    return StableText(env.Context, sql, builder ? builder : &env.Fast);
}

} // namespace qbtest
