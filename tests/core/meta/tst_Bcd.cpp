#include "core/meta/Bcd.h"

#include <gtest/gtest.h>

#include <cstring>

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
        {" +3.10\t", true, "3.10", 3, 2},
        {"\xc2\xa0" "5 ", true, "5", 1, 0},          // a no-break space is a blank too
        {"0.000", true, "0.000", 3, 3},
        {"1234567890123456789012345678901234567890123456789012345678901234", true,
         "1234567890123456789012345678901234567890123456789012345678901234", 64, 0},
        // DECIMAL(65,30), the widest decimal of the MySQL family, fits; a 66th digit does not.
        {"12345678901234567890123456789012345.678901234567890123456789012345", true,
         "12345678901234567890123456789012345.678901234567890123456789012345", 65, 30},
        {"123456789012345678901234567890123456789012345678901234567890123456", false, "", 0, 0},
        {"-", false, "", 0, 0},
    };
    for (const Case &c : cases) {
        TBcd b;
        // The UTF-8 form (used on driver bytes) must read every text as the QString form does.
        TBcd fromBytes;
        const bool bytesOk = TryStrToBcd(c.in, qsizetype(std::strlen(c.in)), fromBytes);
        ASSERT_EQ(TryStrToBcd(QString::fromUtf8(c.in), b), c.ok) << c.in;
        ASSERT_EQ(bytesOk, c.ok) << c.in;
        EXPECT_EQ(std::memcmp(&b, &fromBytes, sizeof b), 0) << c.in;
        if (!c.ok)
            continue;
        EXPECT_EQ(BcdToPlainText(b).toStdString(), c.out) << c.in;
        EXPECT_EQ(b.Precision, c.precision) << c.in;
        EXPECT_EQ(b.Scale(), c.scale) << c.in;
    }
}
