// The Access scanner: how it cuts text into kinds (END-EXEC, numbers, bracketed names, dates,
// parameters, the characters that begin no token, comments that do not nest), where tokens
// stand, and that token and skipped texts rebuild any input.

#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/access/ACCESSScan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"
#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

std::string Cut(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<ACCESSScanner>());
    return qbtest::CutText(*scanner, text);
}

} // namespace

TEST(ACCESSScanner, KindsAndTextsOfTheEdgeCases)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SELECT [Order Details].[Unit Price] FROM [Order Details]",
         "240:SELECT 4:[Order Details] 328:. 4:[Unit Price] 129:FROM 4:[Order Details]"},
        {"[a]]b] [[a]]", "4:[a]]b] 330:[[a]]"},
        {"[] [ ]", "330:[] 4:[ ]"},
        {"[select] select", "4:[select] 240:select"},
        {"#1/1/2000# ## #open", "7:#1/1/2000# 7:## 330:#open"},
        {"'it''s' \"a\"\"b\" 'open", "6:'it''s' 6:\"a\"\"b\" 330:'open"},
        {"1. 1.5 .5 0x1F 0x 00x1", "330:1. 2:1.5 2:.5 5:0x1F 330:0x 1:00 3:x1"},
        {"1.e5 1e 1.5e+ 1.5e+3x 12.34.5 .e5 .5e-2",
         "2:1.e5 330:1e 330:1.5e+ 2:1.5e+3 3:x 2:12.34 2:.5 328:. 3:e5 2:.5e-2"},
        {"END-EXEC end-exec end-1 end", "110:END-EXEC 110:end-exec 330:end- 1:1 109:end"},
        {"end-e end-ex end-exe1 e- en- xend- endx",
         "330:end-e 330:end-ex 330:end-exe 1:1 3:e 322:- 3:en 322:- 3:xend 322:- 3:endx"},
        {"end-execute", "110:end-exec 3:ute"},
        {"? ?name ?[a b] :p1 @p ?? ?[open",
         "8:? 8:?name 8:?[a b] 9::p1 10:@p 8:? 8:? 330:?[open"},
        {"<> <= >= < > != =", "316:<> 318:<= 320:>= 317:< 319:> 329:! 315:= 315:="},
        {";,()*.*+-&/\\^!", "305:; 307:, 308:( 309:) 311:* 312:.* 321:+ 322:- 323:& 324:/ "
                            "325:\\ 326:^ 329:!"},
        {"$ % ] ` { | } ~x _a", "330:$ 330:% 330:] 330:` 330:{ 330:| 330:} 3:~x 3:_a"},
        {"{d '2001-02-03'} {d  '2001-02-03'}",
         "330:{ 3:d 6:'2001-02-03' 330:} 330:{ 3:d 6:'2001-02-03' 330:}"},
        {"x'41'", "3:x 6:'41'"},
        {"order distinctrow on or mod Or MOD", "306:order 310:distinctrow 313:on 314:or 327:mod "
                                               "314:Or 327:MOD"},
        {"avg count varp absolute zone yes", "11:avg 15:count 19:varp 20:absolute 304:zone "
                                             "302:yes"},
        {"a--b", "3:a"},
        {"/* a /* b */ c */", "3:c 311:* 324:/"},
        {"/* unclosed", ""},
        {"x -- note", "3:x"},
        {"a - b a / b", "3:a 322:- 3:b 3:a 324:/ 3:b"},
        {"\xC3\xA4x \xC2\xA0y", "3:\xC3\xA4x 3:\xC2\xA0y"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(acSelect, 240);
    EXPECT_EQ(acFrom, 129);
    EXPECT_EQ(acEscape, 111);
    EXPECT_EQ(acZone, 304);
}

TEST(ACCESSScanner, PositionsLinesAndColumns)
{
    struct Case
    {
        const char *Text;
        int Index;
        int Position, Line, Column;
    };
    const Case cases[] = {
        {"a\r\nb", 1, 3, 2, 1},            // CR LF counts twice in positions, once in lines
        {"a\n\nb", 1, 3, 3, 1},            // two lone LFs are two lines
        {"-- c\n  x", 0, 7, 2, 3},         // after a line comment
        {"/* 1\n2\n3 */ y", 0, 12, 3, 6},  // a block comment over three lines
        {"x [a\nb] z", 2, 8, 2, 4},        // a line break inside a bracketed name
        {"x #1/1\n/2000# z", 2, 14, 2, 8}, // and inside a date
    };
    for (const Case &c : cases) {
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<ACCESSScanner>());
        scanner->Scan(QString::fromUtf8(c.Text));
        const TztToken &t = scanner->GetToken(c.Index);
        EXPECT_EQ(t.Position, c.Position) << c.Text;
        EXPECT_EQ(t.Line, c.Line) << c.Text;
        EXPECT_EQ(t.Column, c.Column) << c.Text;
    }
    // A line break inside a string or a bracketed name stays inside the one token.
    EXPECT_EQ(Cut(QStringLiteral("'a\nb' [c\r\nd]")), "6:'a\nb' 4:[c\r\nd]");
}

TEST(ACCESSScanner, TokenAndSkippedTextsRebuildAnyInput)
{
    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select /* c */ a -- x\r\nfrom [t]]x]\n where #1/1/2000# 'q''")
           << QString() << QStringLiteral("\x01\x02 {d 'x' ]]@@ ?[a end-e")
           << QStringLiteral("[open") << QString(QChar(u'\xD800'));
    for (const QString &input : inputs) {
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<ACCESSScanner>());
        ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
        EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, acEof);
    }
}
