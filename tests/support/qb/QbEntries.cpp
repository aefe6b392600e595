#include "tests/support/qb/QbEntries.h"

#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/support/qb/QbStableText.h"
#include "tests/support/qb/QbTreeDump.h"

using namespace Qb;

namespace qbtest {

namespace {

TastNode *ParseEntry(TztBaseSQLContext &c, TEntry entry, const QString &text,
                     bool requireLeftOperand, bool leftOperandLogical)
{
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
    return node.release();
}

std::string Failure(const EztSQLError &e)
{
    return QStringLiteral("FAIL %1 %2:%3")
        .arg(e.TokenText())
        .arg(e.ErrorPos().Line)
        .arg(e.ErrorPos().Column)
        .toStdString();
}

} // namespace

std::string ShapeOfEntry(TztBaseSQLContext &c, TEntry entry, const QString &text,
                         bool requireLeftOperand, bool leftOperandLogical)
{
    try {
        TastPtr<TastNode> node(ParseEntry(c, entry, text, requireLeftOperand, leftOperandLogical));
        return node ? TreeShape(node.get()).toStdString() : std::string("nil");
    } catch (const EztSQLError &e) {
        return Failure(e);
    }
}

std::string WrittenOfEntry(TztBaseSQLContext &c, TEntry entry, const QString &text,
                           TSQLBuilder *builder, bool requireLeftOperand)
{
    try {
        if (entry == enStatement)
            return StableText(c, text, builder).toStdString();
        TastPtr<TastNode> node(ParseEntry(c, entry, text, requireLeftOperand, false));
        return node ? WriteText(node.get(), builder).toStdString() : std::string("nil");
    } catch (const EztSQLError &e) {
        return Failure(e);
    }
}

} // namespace qbtest
