// The MySQL scanners: the kinds they give (cut as the server cuts: backslash escapes, "--"
// before a blank only, "#" comments, "/*!" code), where tokens stand in UTF-16 positions,
// lines and columns, the ANSI-quotes form, and that token and skipped texts rebuild any input.

#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/mysql/MYSQLANSIScan.h"
#include "querybuilder/dialects/mysql/MYSQLScan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

// Makes either scanner behind the base type. The casts give both branches of the conditional one
// common pointer type, which they would lack otherwise, and the returned pointer owns the scanner.
// The backslash mode is set here, before a text is scanned.
std::unique_ptr<MYSQLScanner> NewScanner(bool ansiQuotes, bool noBackslashEscapes = false)
{
    std::unique_ptr<MYSQLScanner> scanner(
        ansiQuotes ? static_cast<MYSQLScanner *>(NewScannerOf<MYSQLANSIScanner>())
                   : static_cast<MYSQLScanner *>(NewScannerOf<MYSQLScanner>()));
    scanner->NoBackslashEscapes = noBackslashEscapes;
    return scanner;
}

// Scans the text with a new scanner, so that nothing carries over between cases, and gives the
// tokens as "kind:text" separated by blanks. Skipped text such as comments does not appear.
std::string Cut(const QString &text, bool ansiQuotes = false, bool noBackslashEscapes = false)
{
    auto scanner = NewScanner(ansiQuotes, noBackslashEscapes);
    return qbtest::CutText(*scanner, text);
}

} // namespace

TEST(MYSQLScanner, KindsAndTextsOfTheEdgeCases)
{
    // Kinds: 1 integer, 2 float, 3 ODBC escape, 4 identifier, 5 quoted name, 6 hex, 7 string,
    // 8 "?", 9 ":", 10 "@", 11 no symbol; symbols 20-41; keywords from 100 (281 SELECT).
    const std::pair<const char *, const char *> cases[] = {
        {"`a``b` FROM", "5:`a``b` 188:FROM"},
        {"'it''s' \"a\"\"b\"", "7:'it''s' 7:\"a\"\"b\""},
        {"'it\\'s' 'C:\\\\' x", "7:'it\\'s' 7:'C:\\\\' 4:x"},
        {"'abc", "11:'abc"},
        // As for the server, a word may begin with digits.
        {"1.5e10 .5 1. 007 0x1F 12ab", "2:1.5e10 2:.5 2:1. 1:007 6:0x1F 4:12ab"},
        {"<=> <= <> != < > >=", "41:<=> 35:<= 33:<> 34:!= 37:< 40:> 38:>="},
        {"x -- c", "4:x"},
        {"x # c\ny", "4:x 4:y"},
        {"5--1", "1:5 28:- 28:- 1:1"},
        {"5-- 1", "1:5"},
        {"- -1", "28:- 28:- 1:1"},
        {"/* a */ b", "4:b"},
        {"SELECT 1 /*! + 1 */", "281:SELECT 1:1 27:+ 1:1"},
        {"1 /*!50001 + 2 */ /*!99999 + 3 */", "1:1 27:+ 1:2"},
        {"/* open", ""},
        {"{d '2001-02-03'} { ts '2001-02-03 10:00:00'}",
         "3:{d '2001-02-03'} 3:{ ts '2001-02-03 10:00:00'}"},
        {"Select sElEcT f_error", "281:Select 281:sElEcT 391:f_error"},
        {"~ ~x", "31:~ 31:~ 4:x"},
        {"t.* t.from", "4:t 25:.* 4:t 32:. 4:from"},
        {"? ?a :b @v @`q r`", "8:? 8:?a 9::b 10:@v 10:@`q r`"},
        {";,()=*+-/%", "20:; 21:, 22:( 23:) 26:= 24:* 27:+ 28:- 29:/ 30:%"},
        {"a && b", "4:a 11:&& 4:b"},
        {"0x 1e+ !a", "4:0x 4:1e 27:+ 11:! 4:a"},
        {"@@x @@global.y", "10:@ 10:@x 10:@ 10:@global 32:. 4:y"},
        {"{x '1'} {d 1}", "11:{ 4:x 7:'1' 11:} 11:{d  1:1 11:}"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
    // The expected texts above hold keyword numbers as digits. These two checks tie them to the
    // constants, so a keyword put in or taken out shows here as a shift in the numbering.
    EXPECT_EQ(mySelect, 281);
    EXPECT_EQ(myFError, 391);
}

// With plain backslashes a string ends at the next single quote. After C++ escaping the second
// case is 'it\'s', cut as the string 'it\', the name s and an unclosed quote of kind 11. Doubling
// the quote still works.
TEST(MYSQLScanner, NoBackslashEscapesMakesTheBackslashPlain)
{
    const std::pair<const char *, const char *> cases[] = {
        {"'C:\\' x", "7:'C:\\' 4:x"},
        {"'it\\'s'", "7:'it\\' 4:s 11:'"},
        {"'a''b'", "7:'a''b'"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text), false, true), expected) << text;
}

// In this mode a double-quoted text is a quoted name, kind 5 instead of 7, and it can also follow
// ":" or "?" to form one parameter token. Single-quoted strings stay as they were.
TEST(MYSQLScanner, AnsiQuotesChangeOnlyDoubleQuotedText)
{
    const std::pair<const char *, const char *> cases[] = {
        {"\"a\"\"b\" 'x'", "5:\"a\"\"b\" 7:'x'"},
        {":\"p q\" ?\"r\"", "9::\"p q\" 8:?\"r\""},
        {"\"open", "11:\"open"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text), true), expected) << text;
    // In the plain scanner the colon stands alone before a string.
    EXPECT_EQ(Cut(QStringLiteral(":\"p\"")), "9:: 7:\"p\"");

    // Everything without double quotes is cut alike.
    for (const QString &query : qbtest::CorpusQueries()) {
        // Queries with a double quote are left out, because there the two scanners are meant to
        // differ.
        if (query.contains(QLatin1Char('"')))
            continue;
        EXPECT_EQ(Cut(query, true), Cut(query)) << query.toStdString();
    }
}

TEST(MYSQLScanner, PositionsLinesAndColumnsCountUtf16)
{
    struct Case
    {
        const char *Text;
        // Counts the tokens from zero, without skipped comments and blanks; the end token can be
        // asked for as well.
        int Index;
        int Position, Line, Column;
    };
    const Case cases[] = {
        {"a\r\nb", 1, 3, 2, 1},
        {"a\r\nb", 2, 4, 2, 2},               // the end token
        {"a\n\nb", 1, 3, 3, 1},
        {"# c\n  x", 0, 6, 2, 3},
        {"/* 1\n2\n3 */ y", 0, 12, 3, 6},
        {"x 'a\nb' z", 2, 8, 2, 4},
        {"\xC3\xA4x y", 1, 3, 1, 4},         // a two-byte letter is one UTF-16 unit
        {"\xF0\x9D\x84\x9E y", 1, 3, 1, 4},  // a four-byte letter is two
        {"'\xE2\x82\xAC' z", 1, 4, 1, 5},
    };
    for (const Case &c : cases) {
        auto scanner = NewScanner(false);
        scanner->Scan(QString::fromUtf8(c.Text));
        const TztToken &t = scanner->GetToken(c.Index);
        EXPECT_EQ(t.Position, c.Position) << c.Text;
        EXPECT_EQ(t.Line, c.Line) << c.Text;
        EXPECT_EQ(t.Column, c.Column) << c.Text;
    }
    EXPECT_EQ(Cut(QString::fromUtf8("\xC3\xA4x \xF0\x9D\x84\x9E")),
              "4:\xC3\xA4x 4:\xF0\x9D\x84\x9E");
}

TEST(MYSQLScanner, TokenAndSkippedTextsRebuildAnyInput)
{
    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select /* c */ a -- x\r\nfrom `t`\n where 'q''") << QString()
           << QStringLiteral("\x01\x02 {d 'x' ]]@@ /*!1 a") << QString(QChar(u'\xD800'))
           << QStringLiteral("x;");
    for (const bool ansi : {false, true}) {
        for (const QString &input : inputs) {
            auto scanner = NewScanner(ansi);
            ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
            // The token list ends with the end token even for an empty input, so there is a last
            // token to ask for.
            EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, myEof);
        }
    }
    EXPECT_EQ(Cut(QStringLiteral("x;")), "4:x 20:;");
}
