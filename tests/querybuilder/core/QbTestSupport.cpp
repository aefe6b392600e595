/*
 * Gives the tests a parse and write round trip over one shared context. Parse turns text into an
 * owned tree, Write turns a tree back into text, and OneLine joins the two, returning a syntax
 * error as text. StableText goes round twice to show that written text parses back to itself.
 */
#include "QbTestSupport.h"

#include "querybuilder/core/ztParser.h"

#include <gtest/gtest.h>

using namespace Qb;

namespace qbtest {

QbEnv::QbEnv()
{
    Context.SetSyntaxProvider(&Provider);
}

QbEnv::~QbEnv()
{
    // Provider is a member of this object, so the context lets go of it before members are
    // destroyed.
    Context.SetSyntaxProvider(nullptr);
}

TastPtr<TSQLSelectStatement> QbEnv::Parse(const QString &sql)
{
    return TastPtr<TSQLSelectStatement>(Context.ParseSelectStatement(sql));
}

QString QbEnv::OneLine(const QString &sql)
{
    try {
        TastPtr<TSQLSelectStatement> tree = Parse(sql);
        return Write(tree.get());
    } catch (const EztSQLError &e) {
        return QStringLiteral("ERROR: ") + e.Message();
    }
}

QString QbEnv::Write(TastNode *node, TSQLBuilder *builder)
{
    return GetNodeSQL(node, builder ? builder : &Fast);
}

QString StableText(QbEnv &env, const QString &sql, TSQLBuilder *builder)
{
    TastPtr<TSQLSelectStatement> first = env.Parse(sql);
    const QString text = env.Write(first.get(), builder);
    TastPtr<TSQLSelectStatement> second;
    try {
        second = env.Parse(text);
    } catch (const EztSQLError &e) {
        // Without a second tree there is nothing to compare, so the failure is recorded and the
        // first text returned.
        ADD_FAILURE() << "written text does not parse: " << text.toStdString() << "\n"
                      << e.what();
        return text;
    }
    const QString again = env.Write(second.get(), builder);
    EXPECT_EQ(again.toStdString(), text.toStdString()) << "from: " << sql.toStdString();
    return text;
}

} // namespace qbtest
