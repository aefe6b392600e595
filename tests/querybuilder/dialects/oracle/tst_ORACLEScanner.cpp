// The Oracle scanner: the kinds it gives for the edge cases (national strings, parameters,
// names with "#" and "$", nesting comments, numbers, ODBC escapes), where tokens stand, that
// token and skipped texts rebuild any input, and that strings, quoted names and comments end
// where the export core's Oracle tokenizer ends them.

#include "core/sql/uTokenizer.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/oracle/ORACLEScan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

std::string Cut(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<ORACLEScanner>());
    return qbtest::CutText(*scanner, text);
}

} // namespace

TEST(ORACLEScanner, KindsAndTextsOfTheEdgeCases)
{
    // Kinds: 1 integer, 2 float, 3 ODBC escape, 4 identifier, 5 quoted name, 6 hex, 7 string,
    // 8 national string, 9 "?", 10 ":", 11 "&", 12 no symbol; symbols 20-42; keywords from
    // 100 (190 select, 227 sequential).
    const std::pair<const char *, const char *> cases[] = {
        {"SELECT Select select Sequential", "190:SELECT 190:Select 190:select 227:Sequential"},
        {"N'abc' n'abc' N 'abc' nx", "8:N'abc' 8:n'abc' 4:N 7:'abc' 4:nx"},
        {"0x1F 0x 1e 1.e5 .5 1. 007", "6:0x1F 12:0x 12:1e 2:1.e5 2:.5 2:1. 1:007"},
        {"a.* a.b", "4:a 32:.* 4:a 33:. 4:b"},
        {"'it''s' 'abc", "7:'it''s' 12:'abc"},
        {"\"a\"\"b\" \"open", "5:\"a\"\"b\" 12:\"open"},
        {":1 :name :\"Q q\" &var ? :", "10::1 10::name 10::\"Q q\" 11:&var 9:? 10::"},
        {"a--b\nc a-b", "4:a 4:c 4:a 29:- 4:b"},
        {"/* a /* b */ c */ d", "4:c 31:* 21:/ 4:d"},
        {"/* a", ""},
        {"_x x_y#1$", "12:_ 4:x 4:x_y#1$"},
        {"a|b a||b", "4:a 12:| 4:b 4:a 30:|| 4:b"},
        {"{d '2009-01-01'} {ts '2009-01-01 10:00:00'}",
         "3:{d '2009-01-01'} 3:{ts '2009-01-01 10:00:00'}"},
        {"{  d '1'}", "12:{  4:d 7:'1' 12:}"},
        {"t@link (+) [x]", "4:t 34:@ 4:link 23:( 28:+ 24:) 26:[ 4:x 27:]"},
        {"<> != <= !> < >= !< > ! ;/",
         "35:<> 36:!= 37:<= 38:!> 39:< 40:>= 41:!< 42:> 12:! 20:; 21:/"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(orSelect, 190);
    EXPECT_EQ(orXmldata, 342);
}

TEST(ORACLEScanner, PositionsAndRebuiltTexts)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<ORACLEScanner>());
    scanner->Scan(QStringLiteral("a\r\n/* 1\n2 */ b"));
    EXPECT_EQ(scanner->GetToken(1).Position, 13);
    EXPECT_EQ(scanner->GetToken(1).Line, 3);
    EXPECT_EQ(scanner->GetToken(1).Column, 6);

    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select /* c /* d */ a -- x\r\nfrom \"t\"\n where 'q''")
           << QString() << QStringLiteral("\x01\x02 {d 'x' ]]@@ &") << QString(QChar(u'\xD800'));
    for (const QString &input : inputs) {
        std::unique_ptr<TztBaseScanner> s(NewScannerOf<ORACLEScanner>());
        ASSERT_EQ(qbtest::RebuiltText(*s, input).toStdString(), input.toStdString());
        EXPECT_EQ(s->GetToken(s->GetTokenCount() - 1).Kind, orEof);
    }
}

namespace {

/// The quoted tokens (strings, quoted names) as "position:text", and the positions where
/// code resumes after a comment, as the export core's Oracle tokenizer reads the text.
QStringList TokenizerQuotedParts(const QString &text)
{
    TOraTokenizer tokenizer(false, false);
    tokenizer.SetText(text);
    QStringList parts;
    for (const TToken *t = tokenizer.Token(); t && !t->HasKind(tokEnd);
         t = tokenizer.NextToken()) {
        if (t->HasKind(tokQuoted) || t->HasKind(tokString))
            parts << QStringLiteral("%1:%2").arg(t->Position() - 1).arg(t->Text());   // 1-based
    }
    return parts;
}

QStringList ScannerQuotedParts(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<ORACLEScanner>());
    scanner->Scan(text);
    QStringList parts;
    for (int i = 0; i + 1 < scanner->GetTokenCount(); ++i) {
        const TztToken &t = scanner->GetToken(i);
        if (t.Kind == orString || t.Kind == orQuotedIdent || t.Kind == orNationalString)
            parts << QStringLiteral("%1:%2").arg(t.Position).arg(t.Text);
    }
    return parts;
}

} // namespace

TEST(ORACLEScanner, QuotesAndCommentsEndWhereTheExportTokenizerEndsThem)
{
    const char *const texts[] = {
        "select 'it''s', \"a\"\"b\" from t",
        "select 'a -- b', \"/* c */\" from t -- 'x'\n where y = 'z'",
        "select /* a /* 'b' */ 'c' */ 'd' from t",
        "select 'multi\nline' from \"T\"\"q\"",
        "select a from t where b = 'x''' -- tail 'q'",
    };
    for (const char *text : texts) {
        const QString input = QString::fromUtf8(text);
        EXPECT_EQ(ScannerQuotedParts(input).join(QLatin1Char(' ')).toStdString(),
                  TokenizerQuotedParts(input).join(QLatin1Char(' ')).toStdString())
            << text;
    }
}
