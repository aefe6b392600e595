/*
 * Runs a text through one chosen parser entry and turns the outcome into a single string that a
 * table row can be compared with. ShapeOfEntry describes the tree and WrittenOfEntry writes it
 * back to SQL, both over the same dispatch and the same failure format. CheckSelectParseErrors
 * goes the other way and compares the details of errors that must occur.
 */
#include "tests/support/qb/QbEntries.h"

#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/support/qb/QbStableText.h"
#include "tests/support/qb/QbTreeDump.h"

#include <gtest/gtest.h>

using namespace Qb;

namespace qbtest {

namespace {

// The caller owns the returned node and has to wrap it at once, as both callers do. The two
// operand flags reach the parser for enCondition only; the other entries ignore them.
TastNode *ParseEntry(TztBaseSQLContext &c, TEntry entry, const QString &text,
                     bool requireLeftOperand, bool leftOperandLogical)
{
    // Holds the different node types under their common base until release() gives the node up.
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

// A nil node and a parse error stay distinct results, so a row can tell an entry that answers
// nothing from one that refuses the text.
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
        // Statements bypass ParseEntry, because StableText takes the text itself and does its own
        // parsing; its parse errors still end in the catch below.
        if (entry == enStatement)
            return StableText(c, text, builder).toStdString();
        TastPtr<TastNode> node(ParseEntry(c, entry, text, requireLeftOperand, false));
        return node ? WriteText(node.get(), builder).toStdString() : std::string("nil");
    } catch (const EztSQLError &e) {
        return Failure(e);
    }
}

void CheckSelectParseErrors(Qb::TztBaseSQLContext &context,
                            const std::vector<TParseErrorCase> &cases)
{
    // The failures recorded here are not fatal, so one wrong case does not hide the cases after
    // it.
    for (const TParseErrorCase &c : cases) {
        try {
            Qb::TastPtr<Qb::TSQLSelectStatement> tree(
                context.ParseSelectStatement(QString::fromUtf8(c.Text)));
            // Reached only when no error was thrown, which is itself the failure.
            ADD_FAILURE() << "parsed: " << c.Text;
        } catch (const Qb::EztSQLError &e) {
            // The whole message is compared, including its CR LF and the space after it, so a
            // change of wording in the parser must be repeated here.
            EXPECT_EQ(e.Message().toStdString(),
                      QStringLiteral("Invalid SELECT statement.\r\n Unexpected token \"%1\" at "
                                     "line %2, pos %3")
                          .arg(QString::fromUtf8(c.Token))
                          .arg(c.Line)
                          .arg(c.Column)
                          .toStdString());
            EXPECT_EQ(e.TokenText().toStdString(), c.Token) << c.Text;
            EXPECT_EQ(e.ErrorPos().Position, c.Position) << c.Text;
            EXPECT_EQ(e.ErrorPos().Line, c.Line) << c.Text;
            EXPECT_EQ(e.ErrorPos().Column, c.Column) << c.Text;
        }
    }
}

} // namespace qbtest
