/*
 * Turns a piece of MySQL text into a single string that a test can compare, and picks the database
 * server for tests that need one. Text goes through the parser entry the caller names, and the
 * resulting tree is written back through the same environment. A parse error becomes a string too,
 * so accepted and refused input can share one table. The server lookup is independent of this and
 * shares no state with it.
 */
#include "MYSQLTestSupport.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/connections/MetaFixture.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;

namespace qbtest {

std::string WrittenEntry(MySQLEnv &env, TMyEntry entry, const QString &text)
{
    TztBaseSQLContext &c = env.Context;
    try {
        TastPtr<TastNode> node;
        switch (entry) {
        case meStatement:
            return StableText(env, text, nullptr).toStdString();
        case meExpression:
            node.reset(c.ParseExpression(text));
            break;
        case meCondition:
            // Conditions and criteria use the same parser call and differ only in this second
            // argument.
            node.reset(c.ParseSearchCondition(text, true, false));
            break;
        case meCriterion:
            node.reset(c.ParseSearchCondition(text, false, false));
            break;
        case meFrom:
            node.reset(c.ParseFromObject(text));
            break;
        case meName:
            node.reset(c.ParseQualifiedName(text));
            break;
        }
        // An empty result without a parse error gives "nil", which keeps it distinct from the FAIL
        // form.
        return node ? env.Write(node.get()).toStdString() : std::string("nil");
    } catch (const EztSQLError &e) {
        return QStringLiteral("FAIL %1 %2:%3")
            .arg(e.TokenText())
            .arg(e.ErrorPos().Line)
            .arg(e.ErrorPos().Column)
            .toStdString();
    }
}

const MetaBackend *MariaDBBackend()
{
    for (const MetaBackend &backend : MetaBackends()) {
        if (backend.Kind != TBackend::MariaDB)
            continue;
        if (backend.SkipReason.isEmpty())
            return &backend;
        // The search goes on after a skipped entry, so a later usable one would still be returned.
        if (qgetenv("CI") == "true")
            ADD_FAILURE() << backend.SkipReason.toStdString();
        else
            std::cout << "[ SKIPPED  ] " << backend.SkipReason.toStdString() << std::endl;
    }
    return nullptr;
}

} // namespace qbtest
