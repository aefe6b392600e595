/*
 * Checks the text helpers: trimming of blanks and line breaks, MySQL quoting and escaping, number
 * padding, searching, splitting and string building. The trimming functions share one signature
 * and run from a single table; the others are checked call by call.
 */
#include "metadata/MetaTextFunx.h"

#include <gtest/gtest.h>

using namespace Meta;

TEST(MetaTextFunx, LineAndBlankTrimming)
{
    // TrimCRLF also takes blanks and tabs at both ends, while StripCRLF takes line breaks only.
    // StripLeadingCRLF removes whole CR LF pairs, so a lone LF stays.
    struct Case { QString (*Fn)(const QString &); const char *In; const char *Out; };
    const Case cases[] = {
        {RemoveTrailingWhitespace, "x \r\n", "x "},            // the space before CR stays
        {RemoveTrailingWhitespace, "x\r\n  ", "x"},
        {RemoveTrailingWhitespace, "x  ", "x  "},              // no line break: kept
        {RemoveLeadingBlankLines, " \r\n\t\r\nx\r\ny", "x\r\ny"},
        {RemoveLeadingBlankLines, "   ", "   "},               // a last line stays
        {TrimBlankLines, "\r\n a\r\n\r\n", " a"},
        {TrimCRLF, "\r\n\t a b \r\n", "a b"},
        {StripCRLF, "\r\n\r\n a \r\n", " a "},
        {StripTrailingCRLF, "a\r\n\r\n", "a"},
        {StripLeadingCRLF, "\r\n\na", "\na"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Fn(QString::fromLatin1(c.In)).toStdString(), std::string(c.Out)) << c.In;
}

TEST(MetaTextFunx, LiteralsNumbersAndSplitting)
{
    // With true the text is wrapped in single quotes and an inner one is doubled; with false no
    // quotes are added and special characters get a backslash.
    EXPECT_EQ(EscapeMySQLString(QStringLiteral("it's"), true), QStringLiteral("'it''s'"));
    EXPECT_EQ(EscapeMySQLString(QStringLiteral("a\\b\"c"), false),
              QStringLiteral("a\\\\b\\\"c"));
    EXPECT_EQ(EscapeMySQLString(QString(QChar(0)) + QChar(26) + u'\n', false),
              QStringLiteral("\\0\\Z\\n"));
    EXPECT_EQ(QuoteMySQLName(QStringLiteral("a`b"), 50000), QStringLiteral("`a``b`"));
    // Backquotes already around a name count as part of it: each is doubled and then enclosed,
    // giving three at either end.
    EXPECT_EQ(QuoteMySQLName(QStringLiteral("`x`"), 50000), QStringLiteral("```x```"));
    EXPECT_EQ(QuoteMySQLName(QStringLiteral("t"), 32305), QStringLiteral("t"));
    EXPECT_EQ(IntToStrPadded(7, 3, u'0'), QStringLiteral("007"));
    EXPECT_EQ(IntToStrPadded(1234, 3, u'0'), QStringLiteral("1234"));
    // Positions count from 1, so the second "ab" in "abcab" is at 4. 0 means not found, also for
    // an empty or overlong search text.
    EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("abcab")), 4);
    EXPECT_EQ(LastPos(QString(), QStringLiteral("abc")), 0);
    EXPECT_EQ(LastPos(QStringLiteral("abcd"), QStringLiteral("abc")), 0);
    QString text = QStringLiteral("a,b,c");
    EXPECT_EQ(SplitAtSeparator(text, QStringLiteral(",")), QStringLiteral("a"));
    EXPECT_EQ(text, QStringLiteral("b,c"));
    text = QStringLiteral("abc");
    // Without a separator the whole text is returned and the variable emptied, so a loop can run
    // until nothing is left.
    EXPECT_EQ(SplitAtSeparator(text, QStringLiteral(",")), QStringLiteral("abc"));
    EXPECT_TRUE(text.isEmpty());

    // The 4 is no limit: 16 and then 1 more characters are kept in full.
    TConcatStrings buffer(4);
    const QString longer = QStringLiteral("0123456789abcdef");
    buffer.Append(longer);
    buffer.Append(QStringLiteral("!"));
    EXPECT_EQ(buffer.GetText(), longer + u'!');
}
