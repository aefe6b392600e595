// The SQL-92 scanner: how it cuts text into kinds (END-EXEC, numbers, quotes, the characters
// that begin no token, comments that do not nest), where tokens stand (position, line,
// column), and that token and skipped texts rebuild any input.

#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"
#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

std::string Cut(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<SQL92Scanner>());
    return qbtest::CutText(*scanner, text);
}

} // namespace

TEST(SQL92Scanner, KindsAndTextsOfTheEdgeCases)
{
    const std::pair<const char *, const char *> cases[] = {
        {"END-EXEC", "87:END-EXEC"},
        {"end-exec", "87:end-exec"},
        {"end", "86:end"},
        {"END-1", "259:END- 1:1"},
        {"END - 1", "86:END 244:- 1:1"},
        {"end-execute", "87:end-exec 4:ute"},
        {"endx e1", "4:endx 4:e1"},
        {"1e1 1.5E+10 1. .5 12ab", "2:1e1 2:1.5E+10 2:1. 2:.5 1:12 4:ab"},
        {"1e 1e+ 0x 0x1F 0XaB 0xg", "259:1e 259:1e+ 259:0x 6:0x1F 6:0XaB 259:0x 4:g"},
        {"[x]", "259:[ 4:x 259:]"},
        {"@v :v ? ?1", "259:@ 4:v 250:: 4:v 249:? 249:? 1:1"},
        {"N'abc' X'4D' b'01' N 'a' nx x b", "7:N'abc' 6:X'4D' 6:b'01' 4:N 7:'a' 4:nx 4:x 4:b"},
        {"a||b a|b", "4:a 245:|| 4:b 4:a 259:| 4:b"},
        {"#t $x x$y a@b", "259:# 4:t 4:$x 4:x$y 4:a 259:@ 4:b"},
        {"a&b a^b", "4:a 259:& 4:b 4:a 259:^ 4:b"},
        {"/* a /* b */ c */", "4:c 240:* 246:/"},
        {"~ ~x", "248:~ 4:~x"},
        {"t.* x.y", "4:t 242:.* 4:x 8:. 4:y"},
        {"'it''s' \"a\"\"b\"", "7:'it''s' 5:\"a\"\"b\""},
        {"'abc", "259:'abc"},
        {"\"abc", "259:\"abc"},
        {"{d '2001-02-03'} { ts '2001-02-03 10:00:00' } {t N'10:00'}",
         "3:{d '2001-02-03'} 3:{ ts '2001-02-03 10:00:00' } 3:{t N'10:00'}"},
        {"{fn now()}", "259:{ 4:fn 4:now 238:( 239:) 259:}"},
        {"<>= ! != !< !> <= >= < >", "251:<> 241:= 259:! 252:!= 257:!< 254:!> 253:<= 256:>= "
                                     "255:< 258:>"},
        {"a--b", "4:a"},
        {"a - -b a/b", "4:a 244:- 244:- 4:b 4:a 246:/ 4:b"},
        {"SELECT select Select", "188:SELECT 188:select 188:Select"},
        {"\"select\" \xC3\xA4x \xC2\xA0y", "5:\"select\" 4:\xC3\xA4x 4:\xC2\xA0y"},
        {"/* open", ""},
        {";,()=*+-/%", "237:; 9:, 238:( 239:) 241:= 240:* 243:+ 244:- 246:/ 247:%"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(sqSelect, 188);
    EXPECT_EQ(sqYear, 235);
}

TEST(SQL92Scanner, PositionsLinesAndColumns)
{
    struct Case
    {
        const char *Text;
        int Index;
        int Position, Line, Column;
    };
    const Case cases[] = {
        {"a\r\nb", 1, 3, 2, 1},            // CR LF counts twice in positions, once in lines
        {"a\r\nb", 2, 4, 2, 2},            // the end token
        {"a\n\nb", 1, 3, 3, 1},            // two lone LFs are two lines
        {"-- c\n  x", 0, 7, 2, 3},         // after a line comment
        {"/* 1\n2\n3 */ y", 0, 12, 3, 6},  // a block comment over three lines
        {"x 'a\nb' z", 2, 8, 2, 4},        // a line break inside a string
    };
    for (const Case &c : cases) {
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<SQL92Scanner>());
        scanner->Scan(QString::fromUtf8(c.Text));
        const TztToken &t = scanner->GetToken(c.Index);
        EXPECT_EQ(t.Position, c.Position) << c.Text;
        EXPECT_EQ(t.Line, c.Line) << c.Text;
        EXPECT_EQ(t.Column, c.Column) << c.Text;
    }
    // With blanks not skipped (the identifier entry), a leading blank is a token of its own.
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<SQL92Scanner>());
    scanner->SkipBlanks = false;
    scanner->Scan(QStringLiteral(" x"));
    EXPECT_EQ(scanner->GetToken(0).Kind, sqNoSym);
    EXPECT_EQ(scanner->GetToken(0).Text.toStdString(), " ");
}

TEST(SQL92Scanner, TokenAndSkippedTextsRebuildAnyInput)
{
    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select /* c */ a -- x\r\nfrom \"t\"\n where 'q''") << QString()
           << QStringLiteral("\x01\x02 {d 'x' ]]@@") << QString(QChar(u'\xD800'));
    for (const QString &input : inputs) {
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<SQL92Scanner>());
        ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
        EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, sqEof);
    }
}
