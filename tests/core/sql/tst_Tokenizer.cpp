#include "core/sql/TokenizerUtils.h"
#include "core/sql/uTokenizer.h"

#include "core/system/CoreExceptions.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Server kinds that reach each dialect once: generic, SQL Server, Oracle, InterBase, MySQL,
// PostgreSQL, DB2.
const int DialectKinds[] = {0, 1, 3, 4, 5, 6, 9};

struct Tok
{
    QString Text;
    QString Blanks;
    TTokenKinds Kinds;
    int Line = 0;
    int Column = 0;
    int Position = 0;
};

Tok Copy(const TToken *t)
{
    return {t->Text(), t->Blanks(), t->Kinds(), t->Line(), t->Column(), t->Position()};
}

bool operator==(const Tok &a, const Tok &b)
{
    return a.Text == b.Text && a.Blanks == b.Blanks && a.Kinds == b.Kinds && a.Line == b.Line
        && a.Column == b.Column && a.Position == b.Position;
}

// Every token up to and including the end token; fails instead of looping forever. Each
// token is peeked at before it is read, and the peek must neither move nor differ.
std::vector<Tok> ReadAll(TTokenizer &tokenizer, const QString &text)
{
    std::vector<Tok> tokens;
    tokenizer.SetText(text);
    for (;;) {
        tokens.push_back(Copy(tokenizer.Token()));
        if (tokenizer.IsEndOfText())
            break;
        if (tokens.size() > size_t(text.size()) + 1) {
            ADD_FAILURE() << "tokenizer does not reach the end";
            break;
        }
        const Tok peeked = Copy(tokenizer.PeekToken());
        if (!(Copy(tokenizer.Token()) == tokens.back()))
            ADD_FAILURE() << "peeking moved the current token at " << tokens.back().Position;
        if (!(Copy(tokenizer.NextToken()) == peeked))
            ADD_FAILURE() << "peeked token differs at " << peeked.Position;
    }
    return tokens;
}

std::vector<Tok> ReadAll(int serverKind, const QString &text)
{
    return ReadAll(*TokenizerHelper::CreateTokenizer(serverKind), text);
}

QString KindCode(TTokenKinds k)
{
    if (k & tokQuoted) {
        QString code = QStringLiteral("Q");
        if (k & tokIdentifier)
            code += u'i';
        if (k & tokString)
            code += u's';
        return code;
    }
    if (k == tokKeyword)
        return QStringLiteral("K");
    if (k == tokIdentifier)
        return QStringLiteral("I");
    if (k == tokWord)
        return QStringLiteral("W");
    if (k == tokSymbol)
        return QStringLiteral("S");
    if (k == tokComment)
        return QStringLiteral("C");
    if (k == tokEnd)
        return QStringLiteral("E");
    return QStringLiteral("?%1").arg(k.toInt());
}

// "K:select I:a" - kind code and text of every token but the end token.
std::string Describe(const std::vector<Tok> &tokens)
{
    QStringList parts;
    for (const Tok &t : tokens) {
        if (!(t.Kinds & tokEnd))
            parts << KindCode(t.Kinds) + u':' + t.Text;
    }
    return parts.join(u' ').toStdString();
}

// The tokens cover the text exactly, in order, with positions, lines and columns that agree
// with an independent count (lines start after every LF).
void ExpectCoversText(const std::vector<Tok> &tokens, const QString &text, const char *what)
{
    ASSERT_FALSE(tokens.empty()) << what;
    QString joined;
    qsizetype index = 0;
    int line = 1;
    int column = 1;
    const auto walk = [&](qsizetype count) {
        for (qsizetype i = 0; i < count; ++i, ++index) {
            if (text.at(index) == u'\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Tok &t = tokens[i];
        const bool last = i + 1 == tokens.size();
        ASSERT_EQ(bool(t.Kinds & tokEnd), last) << what << " token " << i;
        ASSERT_EQ(t.Text.isEmpty(), last) << what << " token " << i;
        joined += t.Blanks;
        joined += t.Text;
        ASSERT_EQ(text.mid(index, t.Blanks.size()), t.Blanks) << what << " token " << i;
        walk(t.Blanks.size());
        ASSERT_EQ(t.Position, index + 1) << what << " token " << i;
        ASSERT_EQ(t.Line, line) << what << " token " << i;
        ASSERT_EQ(t.Column, column) << what << " token " << i;
        if (!(t.Kinds & tokQuoted)) {
            // exactly one kind outside quoted tokens
            ASSERT_EQ(qPopulationCount(quint32(t.Kinds.toInt())), 1U) << what << " token " << i;
        }
        walk(t.Text.size());
    }
    ASSERT_EQ(joined, text) << what;
}

QStringList CorpusFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral("/usr/share/postgresql"), {QStringLiteral("*.sql")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

TEST(Tokenizer, GivesTheCorpusBackExactlyInEveryDialect)
{
    const QStringList files = CorpusFiles();
    ASSERT_GE(files.size(), 10) << "the postgresql package's SQL files are missing";
    qsizetype total = 0;
    for (const QString &path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString lf = QString::fromUtf8(file.readAll());
        QString crlf = lf;
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        total += lf.size();
        for (int kind : DialectKinds) {
            const std::string what = path.toStdString() + " kind " + std::to_string(kind);
            const auto tokens = ReadAll(kind, lf);
            ExpectCoversText(tokens, lf, what.c_str());
            ExpectCoversText(ReadAll(kind, crlf), crlf, (what + " CR LF").c_str());
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(total, 100000);
}

TEST(Tokenizer, SurvivesArbitraryTextInEveryDialect)
{
    // Fragments that open and close quotes, comments, operators and exponents in odd places,
    // including unterminated ones at the end of the text.
    const QStringList alphabet = {
        QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("E"), QStringLiteral("+"),
        QStringLiteral("-"), QStringLiteral("/"), QStringLiteral("*"), QStringLiteral("'"),
        QStringLiteral("\""), QStringLiteral("`"), QStringLiteral("["), QStringLiteral("]"),
        QStringLiteral("\\"), QStringLiteral("#"), QStringLiteral("N"), QStringLiteral(" "),
        QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("<"), QStringLiteral("="),
        QStringLiteral(">"), QStringLiteral("|"), QStringLiteral("é"), QStringLiteral("$"),
        QStringLiteral("~"), QStringLiteral("?"), QStringLiteral("@"), QStringLiteral("&"),
        QStringLiteral("!"), QStringLiteral("."), QString(QChar(0)), QStringLiteral("😀"),
    };
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += alphabet.at(pick(random));
        for (int kind : DialectKinds) {
            const std::string what = "kind " + std::to_string(kind) + " text "
                + text.toHtmlEscaped().toStdString();
            ExpectCoversText(ReadAll(kind, text), text, what.c_str());
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(Tokenizer, CutsTextAsEachDialectDoes)
{
    struct Case
    {
        int kind;
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        // numbers: digits are identifier characters; an exponent keeps its sign
        {0, "1E+5", "W:1E+5"},
        {0, "1e-5x", "W:1e-5x"},
        {0, "1.5", "I:1 S:. I:5"},
        {0, "e+5", "I:e S:+ I:5"},
        {0, "1E+x", "I:1E S:+ I:x"},
        // doubled quotes and backslash-apostrophe stay inside one string, in every dialect
        {0, "'it''s' x", "Qs:'it''s' I:x"},
        {1, "'it''s' x", "Qs:'it''s' I:x"},
        {3, "'a\\'b' x", "Qs:'a\\'b' I:x"},
        // Standard-conforming strings: a backslash escapes only in E'...'.
        {6, "'a\\'b' x", "Qs:'a\\' Qs:b' x"},
        {6, "E'a\\'b' x", "Qs:E'a\\'b' I:x"},
        {6, "u&'a' X'1f' x", "Qs:u&'a' Qs:X'1f' I:x"},
        {6, "$q$a 'b$q$ $1", "Qs:$q$a 'b$q$ S:$ I:1"},
        {6, "$$ a $ b$$ x", "Qs:$$ a $ b$$ I:x"},
        {6, "/* a /* b */ c */x", "C:/* a /* b */ c */ I:x"},
        {6, "a--b\rc", "I:a C:--b\r I:c"},
        {9, "'a\\'b' x", "Qs:'a\\'b' I:x"},
        {0, "''''", "Qs:''''"},
        // quote kinds per dialect
        {0, "\"a\"\"b\"", "Qi:\"a\"\"b\""},
        {5, "`a``b` \"s\"", "Qi:`a``b` Qs:\"s\""},
        {6, "\"x\"", "Qis:\"x\""},
        {4, "\"x\"", "Qis:\"x\""},
        {1, "\"x\" [y]", "Qs:\"x\" Qi:[y]"},
        {0, "[y]", "S:[ I:y S:]"},
        // SQL Server brackets do not nest ("[a[b]" is the name a[b); a doubled closing
        // bracket belongs to the name
        {1, "[a[b]c] x", "Qi:[a[b] I:c S:] I:x"},
        {1, "[a]]b] x", "Qi:[a]]b] I:x"},
        {1, "[x]] from y] z", "Qi:[x]] from y] I:z"},
        // SQL Server: N' and N'[ start one string at the N, whatever it holds; other quotes
        // inside words stay there
        {1, "N'[x]' y", "Qs:N'[x]' I:y"},
        {1, "N'abc'", "Qs:N'abc'"},
        {1, "N'a]b, c' n'd''e' N''", "Qs:N'a]b, c' Qs:n'd''e' Qs:N''"},
        {1, "xN'abc'", "W:xN'abc'"},
        // MySQL: a quote ends the word before it; elsewhere it stays in the word
        {5, "abc'def'", "I:abc Qs:'def'"},
        {0, "abc'def'", "W:abc'def'"},
        {5, "_utf8\"x\"", "I:_utf8 Qs:\"x\""},
        // comments
        {0, "/*/", "C:/*/"},
        {0, "/**/x", "C:/**/ I:x"},
        {0, "a--b\r\nc", "I:a C:--b\r\n I:c"},
        {0, "a--b\nc", "I:a C:--b\n I:c"},
        {5, "# c\nselect", "C:# c\n K:select"},
        {0, "# c", "S:# I:c"},
        {9, "/* x */", "C:/* x */"},
        {9, "/* a /* b */ c", "C:/* a /* b */ I:c"},
        {9, "/*/ x */y", "C:/*/ x */ I:y"},
        {9, "-- x\r\ny", "C:-- x\r\n I:y"},
        {9, "-- x\ry", "C:-- x\r I:y"},
        // SQL Server: block comments nest, "/*/" opens one, a line comment ends at a CR too
        {1, "/* a /* b */ c */x", "C:/* a /* b */ c */ I:x"},
        {1, "/*/ a */x", "C:/*/ a */ I:x"},
        {1, "/* a /* b */ c", "C:/* a /* b */ c"},
        {1, "a--b\rc", "I:a C:--b\r I:c"},
        {1, "a--b\r\nc", "I:a C:--b\r\n I:c"},
        // InterBase and Firebird: block comments do not nest, "/*/" opens one, a line
        // comment ends at a CR too
        {10, "/* a /* b */ c */x", "C:/* a /* b */ I:c S:* S:/ I:x"},
        {10, "/*/ a */x", "C:/*/ a */ I:x"},
        {4, "a--b\rc", "I:a C:--b\r I:c"},
        {10, "x'a -- b' ax'1'", "Qs:x'a -- b' W:ax'1'"},
        {10, "a--b\r\nc", "I:a C:--b\r\n I:c"},
        // operators: the first in list order wins
        {5, "<=>", "S:<= S:>"},
        {6, "a||/b", "I:a S:|| S:/ I:b"},
        {6, "a ~= b", "I:a S:~= I:b"},
        {3, "a ~= b", "I:a S:~ S:= I:b"},
        {0, "a ~= b", "I:a W:~ S:= I:b"},
        {6, "a~=b", "W:a~ S:= I:b"},
        {6, "p<->q", "I:p S:<-> I:q"},
        {0, "a<>b!=c", "I:a S:<> I:b S:!= I:c"},
        // words: colon, at sign and non-ASCII letters make plain words; Oracle names take # $
        {6, "x::text", "W:x::text"},
        {1, "@var", "W:@var"},
        {0, "café", "W:café"},
        {3, "a#b$c", "I:a#b$c"},
        {0, "a#b", "I:a S:# I:b"},
        {6, "$1", "S:$ I:1"},
        // unterminated tokens run to the end of the text
        {0, "x 'abc", "I:x Qs:'abc"},
        {0, "x /* abc", "I:x C:/* abc"},
        {0, "x -- abc", "I:x C:-- abc"},
        {1, "x [abc", "I:x Qi:[abc"},
        {1, "N'[abc", "Qs:N'[abc"},
        {0, "'abc\\'", "Qs:'abc\\'"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Describe(ReadAll(c.kind, QString::fromUtf8(c.in))), c.out)
            << "kind " << c.kind << ": " << c.in;
    }
}

TEST(Tokenizer, MarksKeywordsOfItsOwnDialectOnly)
{
    struct Case
    {
        int kind;
        const char *word;
        const char *code;
    };
    const Case cases[] = {
        {0, "select", "I"},      {7, "SELECT", "I"},      {5, "select", "K"},
        {5, "SeLeCt", "K"},      {5, "ZEROFILL", "K"},    {5, "VACUUM", "I"},
        {6, "VACUUM", "K"},      {6, "_int4", "K"},       {6, "ZEROFILL", "I"},
        {1, "TOP", "K"},         {2, "nolock", "I"},      {1, "holdlock", "K"},
        {3, "ROWNUM", "K"},      {3, "RETURNING", "K"},   {3, "TOP", "I"},
        {4, "GENERATOR", "K"},   {10, "suspend", "K"},    {4, "ROWNUM", "I"},
        {9, "FENCED", "K"},      {9, "ZONE", "K"},        {9, "GENERATOR", "I"},
        {5, "SELECTX", "I"},     {5, "SELEC", "I"},       {6, "1", "I"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Describe(ReadAll(c.kind, QString::fromLatin1(c.word))),
                  std::string(c.code) + ":" + c.word)
            << "kind " << c.kind;
    }
}

TEST(Tokenizer, LoadsEveryKeywordOfEachDialect)
{
    // The lists keep their stored words (MySQL has BINARY twice, Oracle NORMAL twice).
    const std::pair<int, qsizetype> sizes[] = {{0, 0},   {5, 451}, {6, 320}, {4, 282},
                                               {1, 367}, {9, 448}, {3, 396}};
    for (const auto &[kind, size] : sizes) {
        const auto tokenizer = TokenizerHelper::CreateTokenizer(kind);
        EXPECT_EQ(tokenizer->Keywords().size(), size) << "kind " << kind;
        for (const QString &word : tokenizer->Keywords()) {
            if (tokenizer->IsIdentifier(word)) {
                EXPECT_TRUE(tokenizer->IsKeyword(word.toLower())) << word.toStdString();
            }
        }
    }
    TSQLTokenizer own;
    own.SetKeywords(QStringLiteral(" zeta ,Alpha,, beta "));
    EXPECT_EQ(own.Keywords(), QStringList({"Alpha", "beta", "zeta"}));
    EXPECT_TRUE(own.IsKeyword(u"ALPHA"));
    EXPECT_FALSE(own.IsKeyword(u""));
}

TEST(Tokenizer, CountsLinesAndColumns)
{
    struct Case
    {
        const char *in;
        int index;   // of the token checked
        const char *text;
        int line;
        int column;
        int position;
    };
    const Case cases[] = {
        {"select  a", 1, "a", 1, 9, 9},
        {"a\r\nb", 1, "b", 2, 1, 4},
        {"a\nb", 1, "b", 2, 1, 3},
        {"a\rb", 1, "b", 1, 3, 3},
        {"a\n\r\n  b", 1, "b", 3, 3, 7},
        {"/* x\n y */ z", 1, "z", 2, 7, 12},
        {"-- c\r\n  d", 1, "d", 2, 3, 9},
        {"'a\nb' c", 1, "c", 2, 4, 7},
    };
    for (const Case &c : cases) {
        const auto tokens = ReadAll(0, QString::fromLatin1(c.in));
        ASSERT_GT(tokens.size(), size_t(c.index)) << c.in;
        const Tok &t = tokens[c.index];
        EXPECT_EQ(t.Text.toStdString(), c.text) << c.in;
        EXPECT_EQ(t.Line, c.line) << c.in;
        EXPECT_EQ(t.Column, c.column) << c.in;
        EXPECT_EQ(t.Position, c.position) << c.in;
    }
    const auto tokens = ReadAll(0, QStringLiteral("select  a"));
    EXPECT_EQ(tokens[1].Blanks, QStringLiteral("  "));
}

TEST(Tokenizer, SkipsCommentsAndAbortsAtTheEndWhenAsked)
{
    TPgSQLTokenizer skipping(true, false);
    const auto tokens = ReadAll(skipping, QStringLiteral("a /* c */ b -- d\n"));
    EXPECT_EQ(Describe(tokens), "I:a I:b");

    TPgSQLTokenizer aborting(false, true);
    aborting.SetText(QStringLiteral("a"));
    EXPECT_EQ(aborting.Token()->Text(), QStringLiteral("a"));
    EXPECT_THROW(aborting.NextToken(), EAbort);
    EXPECT_THROW(aborting.SetText(QString()), EAbort);

    // Once at the end, every read gives the end token again.
    TMySQLTokenizer plain;
    plain.SetText(QStringLiteral("x "));
    plain.NextToken();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(plain.IsEndOfText());
        EXPECT_TRUE(plain.NextToken()->Text().isEmpty());
    }
}

TEST(Tokenizer, PeeksWithoutMoving)
{
    TMSSQLTokenizer tokenizer(false, true);
    tokenizer.SetText(QStringLiteral("a\r\n  [b] c"));
    const TToken *peeked = tokenizer.PeekToken();
    EXPECT_EQ(peeked->Text(), QStringLiteral("[b]"));
    EXPECT_EQ(peeked->Line(), 2);
    EXPECT_EQ(tokenizer.Token()->Text(), QStringLiteral("a"));
    EXPECT_EQ(tokenizer.NextToken()->Text(), QStringLiteral("[b]"));
    EXPECT_EQ(tokenizer.Token()->Column(), 3);
    EXPECT_EQ(tokenizer.NextToken()->Text(), QStringLiteral("c"));
    // Peeking at the end raises, and the current token and position are kept.
    EXPECT_THROW(tokenizer.PeekToken(), EAbort);
    EXPECT_EQ(tokenizer.Token()->Text(), QStringLiteral("c"));
    EXPECT_EQ(tokenizer.Token()->Position(), 10);

    TToken copy;
    copy.Assign(tokenizer.Token());
    EXPECT_EQ(copy.Text(), QStringLiteral("c"));
    EXPECT_EQ(copy.Position(), 10);
    EXPECT_EQ(copy.Kinds(), TTokenKinds(tokIdentifier));
}

TEST(Tokenizer, FactoryPicksTheDialectOfTheServerKind)
{
    const std::pair<int, const char *> cases[] = {
        {0, "TSQLTokenizer"},   {1, "TMSSQLTokenizer"}, {2, "TMSSQLTokenizer"},
        {3, "TOraTokenizer"},   {4, "TIBTokenizer"},    {5, "TMySQLTokenizer"},
        {6, "TPgSQLTokenizer"}, {7, "TSQLTokenizer"},   {8, "TSQLTokenizer"},
        {9, "TDB2Tokenizer"},   {10, "TIBTokenizer"},   {11, "TSQLTokenizer"},
        {-1, "TSQLTokenizer"},
    };
    for (const auto &[kind, name] : cases) {
        const auto tokenizer = TokenizerHelper::CreateTokenizer(kind);
        EXPECT_STREQ(tokenizer->metaObject()->className(), name) << "kind " << kind;
        EXPECT_FALSE(tokenizer->SkipBlanks());
        EXPECT_FALSE(tokenizer->AbortAtEnd());
        EXPECT_EQ(tokenizer->parent(), nullptr);
    }
}

TEST(Tokenizer, MySqlEscapedBackslashBeforeTheClosingQuoteEndsTheString)
{
    // '\\' is one backslash in a string: the quote after it closes the string. Read as an
    // escaped quote, the string ran on into the text after it.
    struct Case
    {
        bool escapes;
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {true, "'a\\\\' b 'c'", "Qs:'a\\\\' I:b Qs:'c'"},
        {true, "\"a\\\\\" b", "Qs:\"a\\\\\" I:b"},
        {true, "'it\\'s' x", "Qs:'it\\'s' I:x"},
        {true, "'\\\\\\'' x", "Qs:'\\\\\\'' I:x"},
        {true, "'a\\\"b' x", "Qs:'a\\\"b' I:x"},
        {true, "`a\\` x", "Qi:`a\\` I:x"},   // no escapes in quoted names
        {true, "'abc\\", "Qs:'abc\\"},
        // NO_BACKSLASH_ESCAPES: a backslash is a plain character
        {false, "'a\\' b 'c'", "Qs:'a\\' I:b Qs:'c'"},
        {false, "'a\\\\' b", "Qs:'a\\\\' I:b"},
        {false, "'it''s\\' x", "Qs:'it''s\\' I:x"},
    };
    for (const Case &c : cases) {
        TMySQLTokenizer tokenizer;
        tokenizer.SetBackslashEscapes(c.escapes);
        const QString text = QString::fromUtf8(c.in);
        const auto tokens = ReadAll(tokenizer, text);
        EXPECT_EQ(Describe(tokens), c.out) << c.in << (c.escapes ? "" : " (no escapes)");
        ExpectCoversText(tokens, text, c.in);
    }
}
