// The PostgreSQL scanner: how it cuts text into kinds (standard-conforming and escape strings,
// continued strings, dollar quotes, bit strings, operator runs, comments that nest), where
// tokens stand, that token and skipped texts rebuild any input, and that strings, names and
// comments end where the export core's tokenizer ends them.

#include "core/sql/uTokenizer.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/postgresql/PGSQLScan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

std::unique_ptr<TztBaseScanner> NewScanner()
{
    return std::unique_ptr<TztBaseScanner>(NewScannerOf<PGSQLScanner>());
}

std::string Cut(const QString &text)
{
    return qbtest::CutText(*NewScanner(), text);
}

} // namespace

TEST(PGSQLScanner, KindsAndTextsOfTheEdgeCases)
{
    const std::pair<const char *, const char *> cases[] = {
        {"select SELECT \"select\"", "48:select 48:SELECT 2:\"select\""},
        {"a<>b a=-1", "1:a 10:<> 1:b 1:a 11:= 76:- 3:1"},
        {"a<-1 a<>-1 a>=-1", "1:a 13:< 76:- 3:1 1:a 10:<> 76:- 3:1 1:a 10:>= 76:- 3:1"},
        {"a+-b a@-1 a*-+1", "1:a 75:+ 76:- 1:b 1:a 10:@- 3:1 1:a 51:* 76:- 75:+ 3:1"},
        {"a !~~* b a||b", "1:a 10:!~~* 1:b 1:a 10:|| 1:b"},
        {"a*-- c\nb a+/* c */b", "1:a 51:* 1:b 1:a 75:+ 1:b"},
        {"x::int t.* x.y", "1:x 85::: 107:int 1:t 52:.* 1:x 86:. 1:y"},
        {".5 5. 1e5 1.5E-3 1e 1e+", "4:.5 4:5. 4:1e5 4:1.5E-3 213:1e 213:1e+"},
        {"0x'FF' x'FF' X'1f' 0x1F", "5:0x'FF' 6:x'FF' 6:X'1f' 213:0x 3:1 1:F"},
        {"x'FG' X''", "213:x'FG' 6:X''"},
        {"u&v u & v U&'a' u'a' U&''", "213:u& 1:v 1:u 10:& 1:v 8:U&'a' 1:u 9:'a' 8:U&''"},
        {"b'0101' b'012' B'' bx", "6:b'0101' 213:b'012' 6:B'' 1:bx"},
        {"E'it''s' E'it\\'s' E'' e", "7:E'it''s' 7:E'it\\'s' 7:E'' 1:e"},
        {"'C:\\' 'it''s' 'a\\'b'", "9:'C:\\' 9:'it''s' 9:'a\\' 213:b'"},
        {"$tag$ a 'b' $tag$", "9:$tag$ a 'b' $tag$"},
        {"$$x$$ $$$$ $1 $ 1 $abc $x", "9:$$x$$ 9:$$$$ 87:$ 3:1 87:$ 3:1 1:$abc 1:$x"},
        {"$a$b a$b$ $1x$", "1:$a$b 1:a$b$ 87:$ 3:1 1:x$"},
        {"$q$it's$Q$ $q$", "9:$q$it's$Q$ $q$"},
        {"'a' 'b'", "9:'a' 9:'b'"},
        {"'a'\n  'b'", "9:'ab'"},
        {"E'a\\''\r\n'b''c' x", "7:E'a\\'b''c' 1:x"},
        {"'a' -- c\n'b'", "9:'a' 9:'b'"},
        {"'abc", "213:'abc"},
        {"'a'\n'bc", "213:'abc"},
        {"\"a\"\"b\" \"open", "2:\"a\"\"b\" 213:\"open"},
        {"/* a /* b */ c */ x", "1:x"},
        {"/* a /* b */ c x", ""},
        {"x -- c", "1:x"},
        {"avg unnamed count", "17:avg 212:unnamed 21:count"},
        {"`` ``` \\ {}", "213:`` 9:``` 213:\\ 213:{ 213:}"},
        {"a[1:2] ?1 ;", "1:a 82:[ 3:1 83:: 3:2 84:] 89:? 3:1 25:;"},
        {"=><*+-/%^?", "10:=><*+-/%^?"},
        {"= > < * + - / % ^ ?", "11:= 12:> 13:< 51:* 75:+ 76:- 77:/ 78:% 79:^ 89:?"},
        {"a\xC2\x91" "b \xC3\xA4x", "1:a\xC2\x91" "b 1:\xC3\xA4x"},
        {"double precision timestamptz", "117:double 118:precision 138:timestamptz"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
}

TEST(PGSQLScanner, PositionsLinesAndColumns)
{
    struct Case
    {
        const char *Text;
        int Index;
        int Kind, Position, Line, Column;
    };
    const Case cases[] = {
        {"a\r\nb", 1, pgIdent, 3, 2, 1},             // CR LF: two positions, one line
        {"a\n\nb", 1, pgIdent, 3, 3, 1},
        {"-- c\n  x", 0, pgIdent, 7, 2, 3},
        {"/* 1\n/* 2 */\n3 */ y", 0, pgIdent, 18, 3, 6},
        {"'a'\n'b' x", 1, pgIdent, 8, 2, 5},          // after a continued string
        {"\xF0\x9F\x98\x80 x", 1, pgIdent, 3, 1, 4},  // a 4-byte character counts two
        {"$$a\nb$$ x", 1, pgIdent, 8, 2, 5},
        {"x 'a\r\nb' z", 2, pgIdent, 9, 2, 4},
        {"select 'open", 1, pgInvalid, 7, 1, 8},
        {"select 'open", 2, pgEof, 12, 1, 13},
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
    // With blanks not skipped (the identifier entry), a blank is an invalid token.
    std::unique_ptr<TztBaseScanner> scanner = NewScanner();
    scanner->SkipBlanks = false;
    scanner->Scan(QStringLiteral(" x"));
    EXPECT_EQ(scanner->GetToken(0).Kind, pgInvalid);
}

TEST(PGSQLScanner, TokenAndSkippedTextsRebuildAnyInput)
{
    // A continued string holds its joined contents, so those inputs are left out here.
    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select /* c /* d */ */ a -- x\r\nfrom \"t\"\n where 'q''")
           << QString() << QStringLiteral("\x01\x02 $a$ $$ ``` u& \\{ E'\\'") << QString(QChar(u'\xD800'))
           << QStringLiteral("$x$ '\n' $x$ a<=-+1 @@-");
    for (const QString &input : inputs) {
        std::unique_ptr<TztBaseScanner> scanner = NewScanner();
        ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
        EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, pgEof);
    }
}

TEST(PGSQLScanner, CorpusTextsScanWithoutAnInvalidToken)
{
    const QStringList queries = qbtest::CorpusQueries();
    ASSERT_FALSE(queries.isEmpty());
    for (const QString &query : queries) {
        std::unique_ptr<TztBaseScanner> scanner = NewScanner();
        scanner->Scan(query);
        for (int i = 0; i < scanner->GetTokenCount(); ++i)
            ASSERT_NE(scanner->GetToken(i).Kind, pgInvalid)
                << scanner->GetToken(i).Text.toStdString() << " in " << query.toStdString();
    }
}

namespace {

/// The text with every character of a string or quoted name marked 'Q' (its prefix such as
/// E or U& included), of a comment 'C' (blanks inside comments stay blanks), of anything
/// else '.', as the scanner reads it.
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
        const bool quoted = (t.Kind >= pgQuotedIdent && t.Kind <= pgString && t.Kind != pgIntNumber
                             && t.Kind != pgRealNumber)
                            || (t.Kind == pgInvalid && t.Text.size() > 1);   // unterminated
        for (qsizetype k = 0; k < t.Text.size(); ++k)
            mask[size_t(t.Position + k)] = quoted ? 'Q' : '.';
    }
    return mask;
}

/// The same as the export core's PostgreSQL tokenizer reads it.
std::string TokenizerMask(const QString &text)
{
    std::string mask(size_t(text.size()), ' ');
    TPgSQLTokenizer tokenizer(false, false);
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

TEST(PGSQLScanner, StringsNamesAndCommentsEndWhereTheExportTokenizerEndsThem)
{
    // One reading of PostgreSQL: a string, name or comment that the query builder ends
    // elsewhere than the export core would let one of them see SQL the other does not.
    const char *const rows[] = {
        "select 'it''s', \"x\"\"y\" from t",
        "select 'C:\\', 'a\\' from t",
        "select E'it\\'s', e'\\\\', E'a''b' from t",
        "select $$a 'b' $$, $tag$ $$ x $tag$, $1 from t",
        "select $a$b from t",
        "select $q$ -- not a comment $q$ from t",
        "a /* x /* y */ z */ b",
        "a /*/ b */ c",
        "a /* x */ b /**/ c /***/ d",
        "a -- c\rb",
        "a -- c\r\nb -- d\ne",
        "select 'a /* b' /* 'c */ from t",
        "select \"a -- b\", 'c -- d' from t",
        "select b'01', x'1f', U&'a' from t",
        "'abc",
        "\"abc",
        "E'abc\\'",
        "/* open",
        "/* open /* nested */ still open",
        "x -- end",
    };
    for (const char *row : rows) {
        const QString text = QString::fromUtf8(row);
        EXPECT_EQ(ScannerMask(text), TokenizerMask(text)) << row;
    }
}
