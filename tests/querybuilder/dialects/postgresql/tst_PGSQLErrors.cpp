// What a PostgreSQL text that does not parse reports: the message, and the token, line and
// column where the parse stopped (UTF-16 columns after CR LF and after a four-byte character);
// a LIMIT beyond 32 bits gives the conversion error.

#include "PGSQLTestSupport.h"

#include "querybuilder/core/ztParser.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

// Each text has to throw; reaching the line after Parse is itself the failure. Lines and columns
// count from 1, and the end of the text is reported as the token EOF.
TEST(PGSQLErrors, MessageTokenLineAndColumn)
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
        {"SELECT a FROM t LIMIT ALL", "ALL", 1, 23},
        {"SELECT a FROM t OFFSET 1 LIMIT 2", "LIMIT", 1, 26},
        {"SELECT DISTINCT ON (a) a FROM t", "ON", 1, 17},
        {"SELECT 'abc", "'abc", 1, 8},
        {"SELECT E'abc\\'", "E'abc\\'", 1, 8},
        {"SELECT a\r\nFROM t\r\nWHERE", "EOF", 3, 6},
        {"SELECT '\xF0\x9D\x84\x9E' x y", "x", 1, 13},
        {"SELECT a;;", ";", 1, 10},
        {"SELECT a FROM t\n  WHERE a = >= 1", ">=", 2, 13},
        {"SELECT 1 \\ 2", "\\", 1, 10},
    };
    PgEnv env;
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
        }
    }
}

// 2147483648 is one above the largest signed 32-bit value, and 4294967296 would become 0 if cut to
// 32 bits, so a silent wrap would show here.
TEST(PGSQLErrors, NumbersBeyondThirtyTwoBitsGiveTheConversionError)
{
    PgEnv env;
    for (const char *text : {"SELECT a FROM t LIMIT 2147483648", "SELECT a OFFSET 4294967296",
                             "SELECT $2147483648"}) {
        try {
            TastPtr<TSQLSelectStatement> tree = env.Parse(QString::fromUtf8(text));
            ADD_FAILURE() << "parsed: " << text;
        } catch (const EztSQLError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("is not a valid integer value")))
                << e.Message().toStdString();
        }
    }
    // The largest value that fits must still parse and come back unchanged.
    TastPtr<TSQLSelectStatement> tree = env.Parse(QStringLiteral("SELECT a LIMIT 2147483647"));
    EXPECT_EQ(env.Write(tree.get()), "Select a Limit 2147483647");
}
