// The InterBase scanner: how it cuts text into kinds (numbers, quotes, date-time escapes, the
// characters that begin no token, nesting comments), where tokens stand, that token and
// skipped texts rebuild any input, and that strings, quoted names and comments end where the
// export core's InterBase tokenizer ends them.

#include "core/sql/uTokenizer.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/interbase/IBScan.h"
#include "tests/support/qb/QbScannerText.h"
#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

std::string Cut(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<IBScanner>());
    return qbtest::CutText(*scanner, text);
}

} // namespace

TEST(IBScanner, KindsAndTextsOfTheEdgeCases)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SELECT select Select", "227:SELECT 227:select 227:Select"},
        {"\"select\"", "5:\"select\""},
        {"a--b", "4:a"},
        {"a-b", "4:a 298:- 4:b"},
        // Block comments do not nest: the first "*/" closes, as on the server.
        {"/* x /* y */ z */ t", "4:z 300:* 301:/ 4:t"},
        {"/*/ x */ y", "4:y"},
        {"/* /* */ x", "4:x"},
        {"a /* open", "4:a"},
        {"1. .5 1e5 1.5E+3 12", "2:1. 2:.5 2:1e5 2:1.5E+3 1:12"},
        {"1e 1e+ 2.5ex", "315:1e 315:1e+ 315:2.5e 4:x"},
        {"0x1F 0XaB 0x 0xg", "6:0x1F 6:0XaB 315:0x 315:0x 4:g"},
        {"1..2 .e5", "2:1. 2:.2 306:. 4:e5"},
        {"_name $x [a]", "315:_ 4:name 315:$ 4:x 315:[ 4:a 315:]"},
        {"rdb$db_key RDB$DB_KEY a$b_1", "206:rdb$db_key 206:RDB$DB_KEY 4:a$b_1"},
        {"first skip true false count yearday action",
         "292:first 293:skip 295:true 296:false 57:count 287:yearday 8:action"},
        {"{d '2001-01-01'} {ts'2001-01-01 10:00:00'} { T n'10:00' }",
         "3:{d '2001-01-01'} 3:{ts'2001-01-01 10:00:00'} 3:{ T n'10:00' }"},
        {"{d  '2001'}", "315:{d  7:'2001' 315:}"},
        {"! | != <> !< !> < > <= >=",
         "315:! 315:| 314:!= 313:<> 311:!< 312:!> 307:< 308:> 309:<= 310:>="},
        {";,()=+-||*/~?:", "288:; 289:, 290:( 291:) 294:= 297:+ 298:- 299:|| 300:* 301:/ 302:~ "
                           "303:? 304::"},
        {"t.* x.y", "4:t 305:.* 4:x 306:. 4:y"},
        {"'it''s' \"a\"\"b\"", "7:'it''s' 5:\"a\"\"b\""},
        {"'abc", "315:'abc"},
        {"\"abc", "315:\"abc"},
        {"\xC3\xA4x #%&^`\\}@", "315:\xC3\xA4 4:x 315:# 315:% 315:& 315:^ 315:` 315:\\ 315:} "
                                "315:@"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(ibSelect, 227);
    EXPECT_EQ(ibYearday, 287);
    EXPECT_EQ(ibNoSym, 315);
}

TEST(IBScanner, PositionsLinesAndColumns)
{
    struct Case
    {
        const char *Text;
        int Index;
        int Position, Line, Column;
    };
    const Case cases[] = {
        {"", 0, 0, 1, 1},                   // the end token of an empty text
        {"a\r\nb", 1, 3, 2, 1},             // CR LF counts twice in positions, once in lines
        {"a\nb", 1, 2, 2, 1},
        {"a\n\rb", 1, 3, 2, 1},             // LF CR is one line break
        {"a\n\nb", 1, 3, 3, 1},             // two lone LFs are two lines
        {"/* x /* y */ z */ t", 3, 18, 1, 19},
        {"-- c\n  x", 0, 7, 2, 3},          // after a line comment
        {"/* 1\n2\n3 */ y", 0, 12, 3, 6},   // a block comment over three lines
    };
    for (const Case &c : cases) {
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<IBScanner>());
        scanner->Scan(QString::fromUtf8(c.Text));
        const TztToken &t = scanner->GetToken(c.Index);
        EXPECT_EQ(t.Position, c.Position) << c.Text;
        EXPECT_EQ(t.Line, c.Line) << c.Text;
        EXPECT_EQ(t.Column, c.Column) << c.Text;
    }
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<IBScanner>());
    scanner->Scan(QStringLiteral("'a\r\nb' x"));
    // A line break inside a token keeps its form, so that token texts rebuild the input.
    EXPECT_EQ(scanner->GetToken(0).Text, QStringLiteral("'a\r\nb'"));
    scanner.reset(NewScannerOf<IBScanner>());
    scanner->Scan(QString());
    EXPECT_EQ(scanner->GetToken(0).Text, QStringLiteral("EOF"));
}

TEST(IBScanner, TokenAndSkippedTextsRebuildAnyInput)
{
    const QStringList inputs = {
        QStringLiteral("select /* c /* d */ */ a -- x\r\nfrom \"t\"\n where 'q''"),
        QString(),
        QStringLiteral("\x01\x02 {d 'x' ]]@@ {ts  '1'} 0xg 1e+"),
        QString(QChar(u'\xD800')),
        QStringLiteral("select first 10 skip 2 a from t plan sort merge (t natural)"),
    };
    for (const QString &input : inputs) {
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<IBScanner>());
        ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
        EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, ibEof);
    }
}

TEST(IBScanner, StringsNamesAndCommentsEndWhereTheExportTokenizerEndsThem)
{
    // The export core cuts the same servers' SQL with its InterBase tokenizer: both must see
    // the same strings, quoted names and words, and skip the same comments.
    const char *const texts[] = {
        "select 'it''s', \"a\"\"b\" from t",
        "select a /* c */",
        "select a /* c */ from t /* end */",
        "select a -- one\nfrom t -- two",
        "select 'a -- b', \"c /* d */\" from t",
        "select a /* x /* y */ b */ from t",
        "select x from t where y = '' and \"\"\"q\" = 'z'",
    };
    for (const char *text : texts) {
        const QString sql = QString::fromUtf8(text);
        QStringList expected;
        TIBTokenizer tokenizer(true, false);
        tokenizer.SetText(sql);
        for (;;) {
            const TToken *t = tokenizer.Token();
            if (tokenizer.IsEndOfText())
                break;
            if (!t->HasKind(tokComment))
                expected << t->Text();
            tokenizer.NextToken();
        }
        QStringList actual;
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<IBScanner>());
        scanner->Scan(sql);
        for (int i = 0; i + 1 < scanner->GetTokenCount(); ++i)
            actual << scanner->GetToken(i).Text;
        EXPECT_EQ(actual, expected) << text;
    }
}
