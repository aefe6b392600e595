// Texts every dialect must refuse as syntax errors rather than read leniently: an empty quoted
// name (written back as nothing, so the text no longer parsed), checked next to the same text
// made whole, which must parse. A FROM with nothing after it is no such text: every dialect
// reads it as an empty FROM clause, and the data filter builder's condition depends on that.

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "tests/support/qb/QbDialects.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

struct LenientCase
{
    const char *Refused;   ///< %1 and %2: the dialect's opening and closing quote
    const char *Whole;
};

const LenientCase kCases[] = {
    {"select a, %1%2 from t", "select a, %1b%2 from t"},
    {"select %1%2.a from t", "select %1t%2.a from t"},
    {"select a from %1%2", "select a from %1t%2"},
    {"select a as %1%2 from t", "select a as %1c%2 from t"},
};

} // namespace

TEST(SyntaxErrors, EmptyQuotedNameRefusedInEveryDialect)
{
    for (const QString &dialect : KnownDialects()) {
        if (dialect == QLatin1String("TTestSyntaxProvider"))
            continue;   // the tests' own dialect, not one the product offers
        std::unique_ptr<TztBaseSyntaxProvider> provider = NewSyntaxProvider(dialect);
        ASSERT_TRUE(provider) << dialect.toStdString();
        const QString open = provider->GetOpeningQuote();
        const QString close = provider->GetClosingQuote();
        for (const LenientCase &c : kCases) {
            const QString refused = QString::fromLatin1(c.Refused).arg(open, close);
            const QString whole = QString::fromLatin1(c.Whole).arg(open, close);
            EXPECT_TRUE(ParsesInDialect(provider.get(), whole))
                << dialect.toStdString() << ": " << whole.toStdString();
            EXPECT_FALSE(ParsesInDialect(provider.get(), refused))
                << dialect.toStdString() << ": " << refused.toStdString();
        }
    }
}

TEST(SyntaxErrors, EmptyFromReadInEveryDialect)
{
    // The data filter builder sets its condition after "select * from where ".
    for (const QString &dialect : KnownDialects()) {
        std::unique_ptr<TztBaseSyntaxProvider> provider = NewSyntaxProvider(dialect);
        ASSERT_TRUE(provider) << dialect.toStdString();
        for (const char *sql : {"select id, name from", "select * from where a = 1 or b = 2",
                                "select a from v1 where exists (select b from)"}) {
            EXPECT_TRUE(ParsesInDialect(provider.get(), QString::fromLatin1(sql)))
                << dialect.toStdString() << ": " << sql;
        }
    }
}
