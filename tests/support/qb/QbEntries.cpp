#include "tests/support/qb/QbEntries.h"

#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/support/qb/QbTreeDump.h"

using namespace Qb;

namespace qbtest {

std::string ShapeOfEntry(TztBaseSQLContext &c, TEntry entry, const QString &text,
                         bool requireLeftOperand, bool leftOperandLogical)
{
    try {
        TastPtr<TastNode> node;
        switch (entry) {
        case enStatement:
            node.reset(c.ParseSelectStatement(text));
            break;
        case enExpression:
            node.reset(c.ParseExpression(text));
            break;
        case enCondition:
            node.reset(c.ParseSearchCondition(text, requireLeftOperand, leftOperandLogical));
            break;
        case enSelectItem:
            node.reset(c.ParseSelectItem(text));
            break;
        case enFrom:
            node.reset(c.ParseFromObject(text));
            break;
        case enName:
            node.reset(c.ParseQualifiedName(text));
            break;
        case enIdentifier:
            node.reset(c.ParseIdentifier(text));
            break;
        }
        return node ? TreeShape(node.get()).toStdString() : std::string("nil");
    } catch (const EztSQLError &e) {
        return QStringLiteral("FAIL %1 %2:%3")
            .arg(e.TokenText())
            .arg(e.ErrorPos().Line)
            .arg(e.ErrorPos().Column)
            .toStdString();
    }
}

} // namespace qbtest
