/*
 * Turns Oracle statements and tree nodes into text that tests can compare with plain strings. One
 * path parses a statement and writes it again, folding a parse error into the same kind of string.
 * The other hooks a describer into the shared tree dump, so that the Oracle nodes' scalar fields
 * show up beside their children.
 */
#include "ORACLETestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "tests/support/qb/QbTreeDump.h"

#include <mutex>

using namespace Qb;

namespace qbtest {

// Other exception types pass through and fail the calling test. JOIN at level 8, for example,
// comes back as "FAIL JOIN 1:17".
std::string OracleWritten(OracleEnv &env, const QString &sql)
{
    try {
        return StableText(env, sql, nullptr).toStdString();
    } catch (const EztSQLError &e) {
        return QStringLiteral("FAIL %1 %2:%3")
            .arg(e.TokenText())
            .arg(e.ErrorPos().Line)
            .arg(e.ErrorPos().Column)
            .toStdString();
    }
}

namespace {

// A null node or a type not listed gives an empty string. Modes print as their numbers, so
// expected shapes depend on the enum order.
QString Describe(const TastNodeBase *node)
{
    if (auto *n = dynamic_cast<const ToraSQLForUpdateClause *>(node))
        return QStringLiteral("Wait=%1/%2").arg(n->WaitMode).arg(n->WaitTime);
    if (auto *n = dynamic_cast<const ToraSQLHierarchicalQueryClause *>(node))
        return n->NoCycle ? QStringLiteral("NoCycle") : QString();
    if (auto *n = dynamic_cast<const ToraSQLPartitionClause *>(node))
        return QStringLiteral("Kind=%1").arg(n->PartitionKind);
    if (auto *n = dynamic_cast<const ToraSQLSampleClause *>(node))
        return QStringLiteral("%1%2 Seed=%3")
            .arg(n->Block ? QStringLiteral("Block ") : QString(), n->SamplePercent, n->Seed);
    if (auto *n = dynamic_cast<const ToraSQLSubQueryRestrictionClause *>(node))
        return QStringLiteral("Kind=%1").arg(n->RestrictionKind);
    if (auto *n = dynamic_cast<const ToraSQLModelCellReferenceOptions *>(node))
        return QStringLiteral("Nav=%1 Unique=%2").arg(n->NavMode).arg(n->UniqueMode);
    if (auto *n = dynamic_cast<const ToraSQLModelReturnRowsClause *>(node))
        return QStringLiteral("Rows=%1").arg(n->ReturnRows);
    if (auto *n = dynamic_cast<const ToraSQLModelRulesClause *>(node))
        return QStringLiteral("Update=%1 Order=%2").arg(n->UpdateMode).arg(n->OrderMode);
    if (auto *n = dynamic_cast<const ToraSQLModelRuleItem *>(node))
        return QStringLiteral("Update=%1").arg(n->UpdateMode);
    return QString();
}

} // namespace

void AddOracleDumpDescriber()
{
    // Several tests call this; the flag keeps Describe from being registered again.
    static std::once_flag once;
    std::call_once(once, [] { AddDumpDescriber(Describe); });
}

} // namespace qbtest
