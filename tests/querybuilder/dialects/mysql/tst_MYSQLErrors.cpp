// What a MySQL text that does not parse reports: the message, and the token, line and column
// where the parse stopped (UTF-16 columns after CR LF and after a four-byte character).

#include "MYSQLTestSupport.h"

#include "querybuilder/core/ztParser.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(MYSQLErrors, MessageTokenLineAndColumn)
{
    struct Case
    {
        const char *Text;
        const char *Token;
        int Line, Column;
    };
    const Case cases[] = {
        {"", "EOF", 1, 1},
        {"FROM t", "FROM", 1, 1},
        {"SELECT a FROM t t2 t3", "t3", 1, 20},
        {"SELECT a FROM t WHERE ITERATE (2.5)", "ITERATE", 1, 23},
        {"SELECT 'abc", "'abc", 1, 8},
        {"SELECT a\r\nFROM t\r\nWHERE", "EOF", 3, 6},
        {"SELECT '\xF0\x9D\x84\x9E' x y", "y", 1, 15},
        {"SELECT a;;", ";", 1, 10},
        {"SELECT a && b", "&&", 1, 10},
    };
    MySQLEnv env;
    for (const Case &c : cases) {
        try {
            TastPtr<TSQLSelectStatement> tree = env.Parse(QString::fromUtf8(c.Text));
            ADD_FAILURE() << "parsed: " << c.Text;
        } catch (const EztSQLError &e) {
            EXPECT_EQ(e.TokenText(), QString::fromUtf8(c.Token)) << c.Text;
            EXPECT_EQ(e.ErrorPos().Line, c.Line) << c.Text;
            EXPECT_EQ(e.ErrorPos().Column, c.Column) << c.Text;
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("Invalid SELECT statement.")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Token))) << c.Text;
        }
    }
}
