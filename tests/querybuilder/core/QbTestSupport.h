#pragma once

// Shared helpers of the query builder core tests: a context with the test dialect, parsing and
// writing in one line.

#include "tests/support/qb/TestDialect.h"

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"

#include <QString>

#include <memory>

namespace qbtest {

/// A context with the test dialect's provider. Trees made in it must be freed before it.
class QbEnv
{
public:
    QbEnv();
    ~QbEnv();
    QbEnv(const QbEnv &) = delete;
    QbEnv &operator=(const QbEnv &) = delete;

    TTestSyntaxProvider Provider;
    Qb::TztBaseSQLContext Context;
    /// A one-line builder with the builder defaults (AND groups bracketed in OR).
    Qb::TSQLBuilderFast Fast;

    Qb::TastPtr<Qb::TSQLSelectStatement> Parse(const QString &sql);
    /// The statement's text on one line; empty when it does not parse.
    QString OneLine(const QString &sql);
    QString Write(Qb::TastNode *node, Qb::TSQLBuilder *builder = nullptr);
};

/// Parses \a sql, writes it with \a builder, parses the text again and writes it: the two
/// texts must be equal. Returns the first text (or the failure).
QString StableText(QbEnv &env, const QString &sql, Qb::TSQLBuilder *builder);

} // namespace qbtest
