// The DB2 scanner: how it cuts text into kinds (END-EXEC, national strings, numbers, datetime
// escapes, the characters that begin no token, comments that do not nest), where tokens stand
// (position, line, column, across CR, LF and CR LF), the keyword list, and that token and
// skipped texts rebuild any input.

#include "core/sql/uTokenizer.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace Qb;

namespace {

// Renders the tokens of a text as kind:text pairs separated by blanks, without the end token. Each
// call makes a new scanner, so no switch or state carries over from one text to the next.
std::string Cut(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<DB2Scanner>());
    return qbtest::CutText(*scanner, text);
}

} // namespace

TEST(DB2Scanner, KindsAndTextsOfTheEdgeCases)
{
    // Blanks and comments leave no pair. Kind 569 appears for unterminated strings, incomplete
    // numbers and characters that begin no token. A hyphen right after END is taken as the start
    // of END-EXEC, so END--note gives 569:END-, then 532:- and 4:note, and no comment begins; with
    // a blank before the hyphens, END --note is a keyword and a comment. Likewise an escape allows
    // one blank after the brace and one after the letter: a second blank in {d  '2001-01-31'}
    // breaks it into three tokens.
    const std::pair<const char *, const char *> cases[] = {
        {"select * from t", "340:select 524:* 167:from 4:t"},
        {"SeLeCt \"SELECT\"", "340:SeLeCt 5:\"SELECT\""},
        {"t.* t . *", "4:t 526:.* 4:t 9:. 524:*"},
        {"a--b", "4:a"},
        {"a-b", "4:a 532:- 4:b"},
        {"/* x /* y */ z */", "4:z 524:* 534:/"},
        {"/* a **/ b /* open", "4:b"},
        {"'it''s' 'abc", "7:'it''s' 569:'abc"},
        {"N'abc' n 'abc' nx n", "8:N'abc' 4:n 7:'abc' 4:nx 4:n"},
        {"N'abc", "569:N'abc"},
        {"\"a\"\"b\" \"open", "5:\"a\"\"b\" 569:\"open"},
        {"{d '2001-01-31'}", "3:{d '2001-01-31'}"},
        {"{ d '2001-01-31' }", "3:{ d '2001-01-31' }"},
        {"{TS '2001-01-31 10:00:00'} {t n'10:00'}",
         "3:{TS '2001-01-31 10:00:00'} 3:{t n'10:00'}"},
        {"{d  '2001-01-31'}", "569:{d  7:'2001-01-31' 569:}"},
        {"{x '1'}", "569:{ 4:x 7:'1' 569:}"},
        {"0x1F 0x 0xg 00x1", "6:0x1F 569:0x 569:0x 4:g 1:00 4:x1"},
        {"007 1. .5 1e5 1.5E-3", "1:007 2:1. 2:.5 2:1e5 2:1.5E-3"},
        {"1e", "569:1e"},
        {"1.5e+ 2", "569:1.5e+ 1:2"},
        {"end-exec END-EXEC End-Exec", "144:end-exec 144:END-EXEC 144:End-Exec"},
        {"end - exec", "143:end 532:- 437:exec"},
        {"end-x", "569:end- 4:x"},
        {"END--note", "569:END- 532:- 4:note"},
        {"END --note", "143:END"},
        {"e en end ex endx", "4:e 4:en 143:end 4:ex 4:endx"},
        {"<> != <= !> >= !< < > <=>",
         "561:<> 562:!= 563:<= 564:!> 566:>= 567:!< 565:< 568:> 563:<= 568:>"},
        {"! | & a||b", "569:! 569:| 569:& 4:a 533:|| 4:b"},
        {";,()*=+-/%?:", "509:; 10:, 518:( 519:) 524:* 525:= 531:+ 532:- 534:/ 535:% 537:? 538::"},
        {"[x] \\ ^ ` }", "569:[ 4:x 569:] 569:\\ 569:^ 569:` 569:}"},
        {"~ ~a ~~ a~", "536:~ 4:~a 4:~~ 4:a~"},
        {"#tmp @v $x a#b", "4:#tmp 4:@v 4:$x 4:a#b"},
        {"\xC3\xA4x year ZONE wrkstnname", "4:\xC3\xA4x 405:year 540:ZONE 560:wrkstnname"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
}

TEST(DB2Scanner, PositionsLinesAndColumnsAcrossLineBreaks)
{
    struct Case
    {
        const char *Text;
        int Index;
        int Position, Line, Column;
    };
    const Case cases[] = {
        {"a\rb", 1, 2, 2, 1},
        {"a\nb", 1, 2, 2, 1},
        {"a\r\nb", 1, 3, 2, 1},            // CR LF counts twice in positions, once in lines
        {"a\r\nb", 2, 4, 2, 2},            // the end token
        {"-- c\rx", 0, 5, 2, 1},           // each break ends a line comment
        {"-- c\nx", 0, 5, 2, 1},
        {"-- c\r\nx", 0, 6, 2, 1},
        {"/* 1\r2\r\n3\n */ y", 0, 14, 4, 5},   // a block comment over four lines
        {"x 'a\r\nb' z", 2, 9, 2, 4},      // a line break inside a string
        {"\xF0\x9F\x98\x80 x", 1, 3, 1, 4},    // a 4-byte character counts twice
    };
    for (const Case &c : cases) {
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<DB2Scanner>());
        scanner->Scan(QString::fromUtf8(c.Text));
        // GetToken must not be reached with an index past the end, so a short token list ends the
        // test here instead of merely recording a failure.
        ASSERT_LT(c.Index, scanner->GetTokenCount()) << c.Text;
        const TztToken &t = scanner->GetToken(c.Index);
        EXPECT_EQ(t.Position, c.Position) << c.Text;
        EXPECT_EQ(t.Line, c.Line) << c.Text;
        EXPECT_EQ(t.Column, c.Column) << c.Text;
    }
}

TEST(DB2Scanner, SwitchesOffMakeBlanksAndCommentsTokens)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<DB2Scanner>());
    scanner->SkipBlanks = false;
    scanner->SkipComments = false;
    EXPECT_EQ(qbtest::CutText(*scanner, QStringLiteral("a b--c/*d")),
              "4:a 569:  4:b 532:- 532:- 4:c 534:/ 524:* 4:d");
}

TEST(DB2Scanner, KeywordListHas536UniqueKindsAroundTheSymbols)
{
    // Kinds between 11 and 560 that are not keywords. The range holds 550 numbers, and taking
    // these 14 away leaves the 536 keywords counted at the end; a kind added or moved inside the
    // range has to be reflected here.
    const std::set<int> symbols = {144, 509, 518, 519, 524, 525, 526, 531,
                                   532, 533, 534, 535, 537, 538};
    std::set<QString> spellings;
    int keywords = 0;
    for (int kind = 0; kind < dbKindCount; ++kind) {
        const QString text = DB2Scanner::KeywordText(kind);
        const bool keywordKind = kind >= 11 && kind <= 560 && !symbols.count(kind);
        // Checked for every kind in both directions: a keyword without a spelling fails, and so
        // does a symbol or other kind that has one.
        EXPECT_EQ(!text.isEmpty(), keywordKind) << kind;
        if (text.isEmpty())
            continue;
        ++keywords;
        // insert reports false when the spelling is already in the set, which would mean that two
        // kinds share one word.
        EXPECT_TRUE(spellings.insert(text).second) << text.toStdString();
        EXPECT_EQ(text, text.toLower()) << kind;
        EXPECT_EQ(DB2Scanner::KeywordKind(text.toUpper()), kind) << text.toStdString();
        // Each keyword scans as itself, whatever its case.
        const std::string cut = Cut(text.toUpper());
        // The scan must give exactly one token, with the text kept as typed; only the lookup
        // ignores case.
        EXPECT_EQ(cut, std::to_string(kind) + ":" + text.toUpper().toStdString()) << kind;
    }
    // The first check ties the declared constant to the list, the second ties the list to a fixed
    // number, so changing both together still shows up.
    EXPECT_EQ(keywords, DB2KeywordCount);
    EXPECT_EQ(keywords, 536);
    EXPECT_EQ(DB2Scanner::KeywordKind(QStringLiteral("end-exec")), dbIdent);   // a symbol kind
    EXPECT_EQ(DB2Scanner::KeywordKind(QStringLiteral("note")), dbIdent);
}

TEST(DB2Scanner, TokenAndSkippedTextsRebuildAnyInput)
{
    // The added inputs are mostly malformed: control characters, unclosed strings and comments,
    // broken escapes, incomplete numbers, an empty text and a lone surrogate. The scanner has to
    // account for each character of them, either in a token or in skipped text.
    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select /* c */ a -- x\r\nfrom \"t\"\r where 'q''") << QString()
           << QStringLiteral("\x01\x02 {d  'x' ]]@@ END--n end-") << QString(QChar(u'\xD800'))
           << QStringLiteral("n'a\r\nb' N' 1e+ 0x {ts '1'\n} /* x");
    for (const QString &input : inputs) {
        std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<DB2Scanner>());
        ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
        // Holds for the empty text too: the end token is always there, so the last index is never
        // negative.
        EXPECT_EQ(scanner->GetToken(scanner->GetTokenCount() - 1).Kind, dbEof);
    }
}

namespace {

/// Where strings, quoted names and comments end, as the scanner reads a text: the tokens that
/// hold a quote (an unterminated one as read) and the skipped text between tokens without its
/// blanks.
std::pair<QStringList, QString> ScannerQuotesAndComments(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<DB2Scanner>());
    scanner->Scan(text);
    QStringList quotes;
    QString comments;
    int end = 0;
    for (int i = 0; i < scanner->GetTokenCount(); ++i) {
        const TztToken &t = scanner->GetToken(i);
        // What lies between the end of the previous token and the start of this one was skipped,
        // so it is blanks and comments. The loop includes the end token, which picks up a trailing
        // comment: in "select a --" the a ends at 8 and the end token stands at 11, leaving " --".
        comments += text.mid(end, t.Position - end);
        end = t.Position + int(t.Text.size());
        if (t.Text.contains(u'\'') || t.Text.contains(u'"'))
            quotes << t.Text;
    }
    // Blanks and line breaks go, inside comments as well, because the gaps also hold the blanks
    // around a comment. Both functions strip the same way, so only visible characters are
    // compared.
    comments.removeIf([](QChar c) { return c.unicode() <= 32; });
    return {quotes, comments};
}

// Builds the same pair from the SQL tokenizer, which returns comments as tokens, so they are
// collected by kind and not from gaps. A comment containing a quote would enter the quotes list on
// this side only, so the compared texts keep quotes out of their comments.
std::pair<QStringList, QString> TokenizerQuotesAndComments(const QString &text)
{
    TDB2Tokenizer tokenizer;
    tokenizer.SetText(text);
    QStringList quotes;
    QString comments;
    // The bound ends the loop even if the tokenizer never reports the end of the text; a text of n
    // units gets at most n + 2 rounds.
    for (int guard = 0; guard <= text.size() + 1; ++guard) {
        const TToken *t = tokenizer.Token();
        if (t->Text().contains(u'\'') || t->Text().contains(u'"'))
            quotes << t->Text();
        if (t->Kinds() & tokComment)
            comments += t->Text();
        // Tested after the current token has been recorded, so a string or comment that runs to
        // the end of the text is not lost.
        if (tokenizer.IsEndOfText())
            break;
        tokenizer.NextToken();
    }
    comments.removeIf([](QChar c) { return c.unicode() <= 32; });
    return {quotes, comments};
}

} // namespace

TEST(DB2Scanner, StringsQuotedNamesAndCommentsEndWhereTheSqlTokenizerEndsThem)
{
    const char *const texts[] = {
        "select 'it''s', \"a\"\"b\" from t",
        "select a -- note\r\nfrom t",
        "select a -- note\rfrom t",
        "select a -- note\nfrom t -- last",
        "select /* x /* y */ z */ from t",
        "select /*/ x */ a, '/* no */', \"--\" from t",
        "select 'line\r\nbreak', N'national' from t",
        "select a /* open to the end",
        "select 'open to the end",
        "select \"open name",
        "select a --",
    };
    for (const char *text : texts) {
        const QString input = QString::fromUtf8(text);
        const auto scanner = ScannerQuotesAndComments(input);
        const auto tokenizer = TokenizerQuotesAndComments(input);
        // Quotes and comments are compared separately, so a failure tells which of the two ends in
        // a different place.
        EXPECT_EQ(scanner.first.join(u'|').toStdString(), tokenizer.first.join(u'|').toStdString())
            << text;
        EXPECT_EQ(scanner.second.toStdString(), tokenizer.second.toStdString()) << text;
    }
}
