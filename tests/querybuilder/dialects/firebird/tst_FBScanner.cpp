// The Firebird scanner: how it cuts text into kinds, where tokens stand, that token and
// skipped texts rebuild any input, and that strings, names and comments end where the export
// core's InterBase/Firebird tokenizer ends them.

#include "core/sql/uTokenizer.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/firebird/FBScan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

std::unique_ptr<TztBaseScanner> NewScanner()
{
    return std::unique_ptr<TztBaseScanner>(NewScannerOf<FBScanner>());
}

std::string Cut(const QString &text)
{
    return qbtest::CutText(*NewScanner(), text);
}

} // namespace

TEST(FBScanner, KindsAndTextsOfTheEdgeCases)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"SELECT a FROM t", "228:SELECT 4:a 109:FROM 4:t"},
        {"t.* t . * t.c", "4:t 333:.* 4:t 335:. 324:* 4:t 335:. 4:c"},
        {".5 1. 1.5e3 2E-7 1.e5 12e-3", "2:.5 2:1. 2:1.5e3 2:2E-7 2:1.e5 2:12e-3"},
        {"1e 1e+ 1ea", "344:1e 344:1e+ 344:1e 4:a"},
        {"0x1F 0X0a 0x 0xg 007", "6:0x1F 6:0X0a 344:0x 344:0x 4:g 1:007"},
        {"x'41' x xa1 X'4' x'", "8:x'41' 4:x 4:xa1 8:X'4' 344:x'"},
        {"'it''s' \"a\"\"b\" ''", "7:'it''s' 5:\"a\"\"b\" 7:''"},
        {"'abc", "344:'abc"},
        {"\"open", "344:\"open"},
        {"\"select\" rdb$db_key RDB$DB_KEY Select", "5:\"select\" 207:rdb$db_key 207:RDB$DB_KEY "
                                                     "228:Select"},
        {"_a $a a$_1", "344:_ 4:a 344:$ 4:a 4:a$_1"},
        {"a--b\nc", "4:a 4:c"},
        {"a -- end", "4:a"},
        {"a-b a - -b", "4:a 322:- 4:b 4:a 322:- 322:- 4:b"},
        {"/* x */ w a/b", "4:w 4:a 325:/ 4:b"},
        // Block comments do not nest: the first "*/" closes.
        {"/* x /* y */ z */ w", "4:z 324:* 325:/ 4:w"},
        {"/*/ a */ b", "4:b"},
        {"a /* open", "4:a"},
        {"{d '2001-01-01'} {ts'2001-01-01 10:00:00'} { t n'1'}",
         "3:{d '2001-01-01'} 3:{ts'2001-01-01 10:00:00'} 3:{ t n'1'}"},
        {"{d  '2001-01-01'}", "344:{d  7:'2001-01-01' 344:}"},
        {"{x '1'}", "344:{ 4:x 7:'1' 344:}"},
        {"! | != || <> !< !> <= >= < > =", "344:! 344:| 343:!= 323:|| 342:<> 340:!< 341:!> "
                                           "338:<= 339:>= 336:< 337:> 317:="},
        {"?:@;,()+~*/", "327:? 328:: 329:@ 309:; 310:, 311:( 312:) 321:+ 326:~ 324:* 325:/"},
        {"# % & [ ] ^ } \xC3\xA9", "344:# 344:% 344:& 344:[ 344:] 344:^ 344:} 344:\xC3\xA9"},
        {"caf\xC3\xA9", "4:caf 344:\xC3\xA9"},
        {"first skip nulls last true false similar", "314:first 316:skip 313:nulls 315:last "
                                                      "318:true 319:false 320:similar"},
        {"timezone_hour timezone_minute iif substring", "330:timezone_hour 331:timezone_minute "
                                                        "332:iif 334:substring"},
        {"action trailing bigint recursive", "9:action 308:trailing 289:bigint 302:recursive"},
        {"a\x01\x1f b", "4:a 4:b"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
    // The character 0 is not blank: it starts no token.
    std::unique_ptr<TztBaseScanner> scanner = NewScanner();
    scanner->Scan(QString(QChar(0)) + QStringLiteral("a"));
    ASSERT_EQ(scanner->GetTokenCount(), 3);
    EXPECT_EQ(scanner->GetToken(0).Kind, fbNoSymbol);
    EXPECT_EQ(scanner->GetToken(1).Kind, fbIdent);
}

TEST(FBScanner, PositionsLinesAndColumns)
{
    struct Case
    {
        const char *Text;
        int Index;
        int Kind, Position, Line, Column;
    };
    const Case cases[] = {
        {"a\r\nb", 1, fbIdent, 3, 2, 1},   // CR LF: two positions, one line
        {"a\rb", 1, fbIdent, 2, 2, 1},
        {"a\n\nb", 1, fbIdent, 3, 3, 1},
        {"-- c\n  x", 0, fbIdent, 7, 2, 3},
        {"/* 1\n2 */ y", 0, fbIdent, 10, 2, 6},
        {"x 'a\r\nb' z", 2, fbIdent, 9, 2, 4},
        {"\xF0\x9F\x98\x80 x", 2, fbIdent, 3, 1, 4},   // a 4-byte character: two tokens
        {"select 'open", 1, fbNoSymbol, 7, 1, 8},
        {"select 'open", 2, fbEof, 12, 1, 13},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TztBaseScanner> scanner = NewScanner();
        scanner->Scan(QString::fromUtf8(c.Text));
        const TztToken &t = scanner->GetToken(c.Index);
        EXPECT_EQ(t.Kind, c.Kind) << c.Text;
        EXPECT_EQ(t.Position, c.Position) << c.Text;
        EXPECT_EQ(t.Line, c.Line) << c.Text;
        EXPECT_EQ(t.Column, c.Column) << c.Text;
    }
    std::unique_ptr<TztBaseScanner> scanner = NewScanner();
    scanner->Scan(QString());
    ASSERT_EQ(scanner->GetTokenCount(), 1);
    EXPECT_EQ(scanner->GetToken(0).Kind, fbEof);
    EXPECT_EQ(scanner->GetToken(0).Text, "EOF");
}

TEST(FBScanner, TokenAndSkippedTextsRebuildAnyInput)
{
    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select /* c /* d */ a -- x\r\nfrom \"t\"\n where 'q''")
           << QString() << QStringLiteral("\x01\x02 {d '1'} {ts  x'4 0x 1e+ _$ !|")
           << QString(QChar(u'\xD800')) << QStringLiteral("a--\rb/*/c*/");
    for (const QString &input : inputs) {
        std::unique_ptr<TztBaseScanner> scanner = NewScanner();
        ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
        EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, fbEof);
    }
}

namespace {

/// The text with every character of a string or quoted name marked 'Q', of a comment 'C'
/// (blanks inside comments stay blanks), of anything else '.', as the scanner reads it.
std::string ScannerMask(const QString &text)
{
    std::string mask(size_t(text.size()), ' ');
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i).unicode() > 32)
            mask[size_t(i)] = 'C';   // skipped text is blanks and comments
    std::unique_ptr<TztBaseScanner> scanner = NewScanner();
    scanner->Scan(text);
    for (int i = 0; i + 1 < scanner->GetTokenCount(); ++i) {
        const TztToken &t = scanner->GetToken(i);
        const bool quoted = t.Kind == fbString || t.Kind == fbQuotedIdent
                            || t.Kind == fbHexString
                            || (t.Kind == fbNoSymbol && t.Text.size() > 1);   // unterminated
        for (qsizetype k = 0; k < t.Text.size(); ++k)
            mask[size_t(t.Position + k)] = quoted ? 'Q' : '.';
    }
    return mask;
}

/// The same as the export core's InterBase/Firebird tokenizer reads it.
std::string TokenizerMask(const QString &text)
{
    std::string mask(size_t(text.size()), ' ');
    TIBTokenizer tokenizer(false, false);
    tokenizer.SetText(text);
    for (const TToken *t = tokenizer.Token(); !t->HasKind(tokEnd); t = tokenizer.NextToken()) {
        const char mark = t->HasKind(tokComment) ? 'C' : t->HasKind(tokQuoted) ? 'Q' : '.';
        for (qsizetype k = 0; k < t->Text().size(); ++k) {
            const qsizetype at = t->Position() - 1 + k;
            mask[size_t(at)] = mark == 'C' && text.at(at).unicode() <= 32 ? ' ' : mark;
        }
    }
    return mask;
}

} // namespace

TEST(FBScanner, StringsNamesAndCommentsEndWhereTheExportTokenizerEndsThem)
{
    // One reading of Firebird SQL: a string, name or comment that the query builder ends
    // elsewhere than the export core would let one of them see SQL the other does not.
    const char *const rows[] = {
        "select 'it''s', \"a\"\"b\" from t",
        "select x'41', X'', x'a -- b' from t",
        "a /* x */ b /**/ c /***/ d",
        "a /* x /* y */ z */ b",
        "a /*/ b */ c",
        "a -- c\rb",
        "a -- c\r\nb -- d\ne",
        "select 'a /* b' /* 'c */ from t",
        "select \"a -- b\", 'c -- d' from t",
        "a /* */",
        "'abc",
        "\"abc",
        "/* open",
        "x -- end",
    };
    for (const char *row : rows) {
        const QString text = QString::fromUtf8(row);
        EXPECT_EQ(ScannerMask(text), TokenizerMask(text)) << row;
    }
}
