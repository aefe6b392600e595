#include "core/meta/Bcd.h"

#include <gtest/gtest.h>

TEST(Bcd, ParsesAndPrintsKeepingScale)
{
    struct Case { const char *in; bool ok; const char *out; int precision; int scale; };
    const Case cases[] = {
        {"12.500", true, "12.500", 5, 3},
        {"-0.50", true, "-0.50", 2, 2},
        {"-0", true, "0", 1, 0},
        {"007", true, "7", 1, 0},
        {"123456789012345678.1234", true, "123456789012345678.1234", 22, 4},
        {".5", true, "0.5", 1, 1},
        {"1e3", false, "", 0, 0},
        {"", false, "", 0, 0},
        {"12.3.4", false, "", 0, 0},
    };
    for (const Case &c : cases) {
        TBcd b;
        ASSERT_EQ(TryStrToBcd(QString::fromLatin1(c.in), b), c.ok) << c.in;
        if (!c.ok)
            continue;
        EXPECT_EQ(BcdToPlainText(b).toStdString(), c.out) << c.in;
        EXPECT_EQ(b.Precision, c.precision) << c.in;
        EXPECT_EQ(b.Scale(), c.scale) << c.in;
    }
}
