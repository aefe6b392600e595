/*
 * Parses SQL and writes the tree back as text, with variants that report a parse error as text or
 * check that a second round gives the same result. The trees are held in TastPtr, so they are
 * freed when a function returns or throws.
 */
#include "QbStableText.h"

#include "querybuilder/core/ztParser.h"

#include <gtest/gtest.h>

using namespace Qb;

namespace qbtest {

QString WriteText(TastNode *node, TSQLBuilder *builder)
{
    return GetNodeSQL(node, builder);
}

QString OneLineText(TztBaseSQLContext &context, const QString &sql, TSQLBuilder *builder)
{
    try {
        TastPtr<TSQLSelectStatement> tree(context.ParseSelectStatement(sql));
        return WriteText(tree.get(), builder);
    } catch (const EztSQLError &e) {
        return QStringLiteral("ERROR: ") + e.Message();
    }
}

QString StableText(TztBaseSQLContext &context, const QString &sql, TSQLBuilder *builder)
{
    // Outside the try block: an error in the input goes to the caller, while one in the written
    // text becomes a test failure.
    TastPtr<TSQLSelectStatement> first(context.ParseSelectStatement(sql));
    const QString text = WriteText(first.get(), builder);
    TastPtr<TSQLSelectStatement> second;
    try {
        second.reset(context.ParseSelectStatement(text));
    } catch (const EztSQLError &e) {
        ADD_FAILURE() << "written text does not parse: " << text.toStdString() << "\n"
                      << e.what();
        return text;
    }
    const QString again = WriteText(second.get(), builder);
    EXPECT_EQ(again.toStdString(), text.toStdString()) << "from: " << sql.toStdString();
    return text;
}

} // namespace qbtest
