/*
 * Turns the settings of InterBase-only nodes into short text for the tree dumps and registers that
 * describer once per process, so that rows can compare plan kinds, access kinds and flags.
 */
#include "IBTestSupport.h"

#include "tests/support/qb/QbTreeDump.h"

#include <QStringList>

#include <mutex>

using namespace Qb;

namespace qbtest {

namespace {

// Each cast is tried independently; a node of another type, or null, matches none and gives an
// empty string.
QString DescribeIB(const TastNodeBase *node)
{
    QStringList s;
    if (auto *p = dynamic_cast<const TIBSQLPlanExpression *>(node))
        s << QStringLiteral("PlanKind=%1").arg(p->PlanKind);
    if (auto *p = dynamic_cast<const TIBSQLPlanItem *>(node))
        s << QStringLiteral("AccessKind=%1").arg(p->AccessKind);
    if (auto *c = dynamic_cast<const Interbase::TSQLExpressionContaining *>(node))
        if (c->Negated)
            s << QStringLiteral("Negated");
    if (auto *c = dynamic_cast<const Interbase::TSQLExpressionStarting *>(node)) {
        if (c->Negated)
            s << QStringLiteral("Negated");
        if (c->WithWritten)
            s << QStringLiteral("WithWritten");
    }
    return s.join(QLatin1Char(' '));
}

} // namespace

void DescribeIBNodes()
{
    // Every IBEnv constructor comes through here, so without the flag each environment would
    // register the same describer again.
    static std::once_flag once;
    std::call_once(once, [] { AddDumpDescriber(&DescribeIB); });
}

} // namespace qbtest
