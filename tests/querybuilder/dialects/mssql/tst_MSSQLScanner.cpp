// The SQL Server scanner: how it cuts T-SQL into kinds (names in brackets and quotes, national
// strings, parameters with their names, "@@", numbers, comments that nest), where tokens stand,
// that token and skipped texts rebuild any input, and that strings, names and comments end
// where the batch splitter's tokenizer ends them.

#include "core/sql/uTokenizer.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"
#include "tests/support/qb/QbStableText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

std::unique_ptr<TztBaseScanner> NewScanner()
{
    return std::unique_ptr<TztBaseScanner>(NewScannerOf<MSSQLScanner>());
}

std::string Cut(const QString &text)
{
    return qbtest::CutText(*NewScanner(), text);
}

} // namespace

TEST(MSSQLScanner, KindsAndTextsOfTheEdgeCases)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SELECT select [select] \"select\"", "103:SELECT 103:select 5:[select] 6:\"select\""},
        {"#tmp _x $x", "4:#tmp 4:_x 333:$ 4:x"},
        {"n na n1 N'abc' n'abc' N 'abc'", "4:n 4:na 4:n1 9:N'abc' 9:n'abc' 4:N 8:'abc'"},
        {"@my_var @a#b @[my var] @ @@rowcount @@version",
         "12:@my_var 12:@a 4:#b 12:@[my var] 12:@ 251:@@ 88:rowcount 251:@@ 4:version"},
        {"@\"a b\" :[x] @#x @$ @~", "12:@\"a b\" 11::[x] 12:@ 4:#x 12:@ 333:$ 12:@~"},
        {":x ? ?1 ?p", "11::x 10:? 10:?1 10:?p"},
        {"@[open", "333:@[open"},
        {"0x 0x1F 0X1f 0xg", "333:0x 7:0x1F 7:0X1f 333:0x 4:g"},
        {"1. .5 1.5e10 1e5 1E+5 12ab", "2:1. 2:.5 2:1.5e10 2:1e5 2:1E+5 1:12 4:ab"},
        {"1e 1e+ 12eb 1..2", "333:1e 333:1e+ 333:12e 4:b 2:1. 2:.2"},
        {"t.* t. * a.b", "4:t 250:.* 4:t 267:. 232:* 4:a 267:. 4:b"},
        {"'it''s' [a]]b] \"a\"\"b\"", "8:'it''s' 5:[a]]b] 6:\"a\"\"b\""},
        {"'abc", "333:'abc"},
        {"N'abc", "333:N'abc"},
        {"{d '2001-02-03'} { ts '2001-02-03 10:00:00' } {t N'10:00'}",
         "3:{d '2001-02-03'} 3:{ ts '2001-02-03 10:00:00' } 3:{t N'10:00'}"},
        {"{d  '2001'}", "333:{d  8:'2001' 333:}"},
        {"{fn now()}", "333:{ 4:fn 4:now 203:( 204:) 333:}"},
        {"<>= ! != !< !> <= >= < >",
         "325:<> 228:= 333:! 326:!= 331:!< 328:!> 327:<= 330:>= 329:< 332:>"},
        {"*= =*", "232:* 228:= 228:= 232:*"},
        {"~ ~x ~1", "240:~ 4:~x 4:~1"},
        {"a--b", "4:a"},
        {"a - -b a/b", "4:a 236:- 236:- 4:b 4:a 238:/ 4:b"},
        {"/* x /* y */ z */ w", "4:w"},
        {"/* x", ""},
        {"/*/ x */ y", "4:y"},
        {"a^b a|b a&b a||b a%b",
         "4:a 233:^ 4:b 4:a 234:| 4:b 4:a 237:& 4:b 4:a 234:| 234:| 4:b 4:a 239:% 4:b"},
        {";,()=*+-/", "200:; 202:, 203:( 204:) 228:= 232:* 235:+ 236:- 238:/"},
        {"go GO f_rowcount F_Version count_big", "201:go 201:GO 290:f_rowcount 300:F_Version 16:count_big"},
        {"\\ ] ` }", "333:\\ 333:] 333:` 333:}"},
        {"\xC2\xA0y \xC3\xA4x", "4:\xC2\xA0y 4:\xC3\xA4x"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(msSelect, 103);
    EXPECT_EQ(msNumeric, 324);
    EXPECT_EQ(msGo, 201);
    EXPECT_EQ(msTilde, 240);
}

TEST(MSSQLScanner, PositionsLinesAndColumns)
{
    struct Case
    {
        const char *Text;
        int Index;
        int Position, Line, Column;
    };
    const Case cases[] = {
        {"a\r\nb", 1, 3, 2, 1},                   // CR LF counts twice in positions, once in lines
        {"a\r\nb", 2, 4, 2, 2},                   // the end token
        {"-- c\n  x", 0, 7, 2, 3},                // after a line comment
        {"/* 1\n2\n3 */ y", 0, 12, 3, 6},         // a block comment over three lines
        {"/* 1\n/* 2\n*/\n*/ y", 0, 16, 4, 4},    // nested, over four lines
        {"x [a\nb] z", 2, 8, 2, 4},               // a line break inside a bracketed name
        {"a\rb", 1, 2, 2, 1},                     // a lone CR is a line break
    };
    for (const Case &c : cases) {
        std::unique_ptr<TztBaseScanner> scanner = NewScanner();
        scanner->Scan(QString::fromUtf8(c.Text));
        const TztToken &t = scanner->GetToken(c.Index);
        EXPECT_EQ(t.Position, c.Position) << c.Text;
        EXPECT_EQ(t.Line, c.Line) << c.Text;
        EXPECT_EQ(t.Column, c.Column) << c.Text;
    }
    std::unique_ptr<TztBaseScanner> scanner = NewScanner();
    scanner->SkipBlanks = false;
    scanner->Scan(QStringLiteral(" x"));
    EXPECT_EQ(scanner->GetToken(0).Kind, msNoSym);
    EXPECT_EQ(scanner->GetToken(0).Text.toStdString(), " ");
}

TEST(MSSQLScanner, TokenAndSkippedTextsRebuildAnyInput)
{
    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select /* a /* b */ */ [x]]y] -- z\r\nfrom \"t\"\n where N'q''")
           << QString() << QStringLiteral("\x01\x02 {d 'x' ]]@@ @[a") << QString(QChar(u'\xD800'))
           << QStringLiteral("/* open /* twice */");
    for (const QString &input : inputs) {
        std::unique_ptr<TztBaseScanner> scanner = NewScanner();
        ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
        EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, msEof);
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
        const bool quoted = t.Kind == msString || t.Kind == msNString || t.Kind == msBracketIdent
                            || t.Kind == msDQuoteIdent
                            || (t.Kind == msNoSym && t.Text.size() > 1);   // unterminated
        for (qsizetype k = 0; k < t.Text.size(); ++k)
            mask[size_t(t.Position + k)] = quoted ? 'Q' : '.';
    }
    return mask;
}

/// The same as the batch splitter's tokenizer reads it.
std::string TokenizerMask(const QString &text)
{
    std::string mask(size_t(text.size()), ' ');
    TMSSQLTokenizer tokenizer(false, false);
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

TEST(MSSQLScanner, StringsNamesAndCommentsEndWhereTheBatchTokenizerEndsThem)
{
    // One reading of T-SQL: a string, name or comment that the query builder ends elsewhere
    // than the batch splitter would let one of them see SQL the other does not.
    const char *const rows[] = {
        "select 'it''s', N'a[b', [a]]b], \"x\"\"y\" from t",
        "select n'a' + N'b''c' from t",
        "a /* x /* y */ z */ b",
        "a /*/ b */ c",
        "a /* x */ b /**/ c /***/ d",
        "a -- c\rb",
        "a -- c\r\nb -- d\ne",
        "select [a[b] from t",
        "select \"a]b\", [a\"b] from t",
        "select 'a /* b' /* 'c */ from t",
        "select [a -- b], 'c -- d' from t",
        "'abc",
        "[abc",
        "N'abc",
        "/* open",
        "/* open /* nested */ still open",
        "x -- end",
    };
    for (const char *row : rows) {
        const QString text = QString::fromUtf8(row);
        EXPECT_EQ(ScannerMask(text), TokenizerMask(text)) << row;
    }
}
