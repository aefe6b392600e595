// The formula compiler and the text builder: token bytes of the cases that show the encoding,
// the structural faults the compiler refuses, texts that come back from their own bytes, and
// token lists of other writers (no parentheses, shared formulas, tokens outside the
// language). Workbooks with these formulas, recalculated by LibreOffice, are checked in the
// XLS library's own tests.

#include "writers/xls/formula/XLSErrors.h"
#include "writers/xls/formula/XLSFormula.h"
#include "writers/xls/formula/XLSPtgParser.h"
#include "writers/xls/formula/XLSReferences.h"

#include <gtest/gtest.h>

using namespace Xls;

namespace {

// The position in this list is the sheet number inside 3-D tokens: Sheet1 is 1 and It's is 4. The
// last three names need quotes in a formula, for a space, a hyphen and an apostrophe, which is
// also doubled.
const QStringList kSheets = {QStringLiteral("First"), QStringLiteral("Sheet1"),
                             QStringLiteral("My Sheet"), QStringLiteral("Q1-2024"),
                             QStringLiteral("It's")};

QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

// Gives the number token as Hex prints it: 0x1F and the eight bytes of the double in memory order,
// so the expected texts hold on a little-endian host. Num(1) is "1F 00 00 00 00 00 00 F0 3F".
QString Num(double value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return QStringLiteral("1F ") + Hex(bytes);
}

// Returns 0 when the text compiles, otherwise the code of the EXLSError. Exceptions of other types
// go on to the test.
int CompileError(const QString &text, QChar separator = QLatin1Char('.'))
{
    try {
        TXLSFormulaParser(kSheets, separator).Compile(text);
        return 0;
    } catch (const EXLSError &e) {
        return e.Code();
    }
}

QString Text(const QByteArray &tokens, int *code = nullptr, int row = 0, int column = 0)
{
    // The second list maps the sheet index of a token to a sheet. Its sixth entry, -1, stands for
    // a reference that is not to a sheet of this book; index 9 lies beyond the list. Both must
    // fail.
    TPtgParser builder(kSheets, {0, 1, 2, 3, 4, -1});
    // Row and column are the cell that holds the formula. They matter for shared-formula tokens,
    // whose references are offsets from it.
    const int result = builder.GetFormulaText(0, row, tokens, 0, column);
    if (code)
        *code = result;
    return result == 0 ? builder.ResultText() : QStringLiteral("<fails>");
}

} // namespace

TEST(XLSReferencesTest, CellsAreasAndSheets)
{
    struct Case
    {
        const char *text;
        bool ok;
        // Expected values are first and last row, first and last column, all from 0, then the
        // marks for "$". The low two bits of the marks belong to the first corner, the next two to
        // the second: $A$1:B$2 gives 3 + 8 = 11. A single cell fills both corners, so $B$3 gives
        // 0x0F.
        TAreaRef area;
    };
    const Case cases[] = {
        {"$B$3", true, {2, 2, 1, 1, 0x0F}},
        {"b3", true, {2, 2, 1, 1, 0}},
        {"IV65536", true, {65535, 65535, 255, 255, 0}},
        {"A1:B2", true, {0, 1, 0, 1, 0}},
        {"$A$1:B$2", true, {0, 1, 0, 1, 11}},
        {"A0", false, {}},
        {"A65537", false, {}},
        {"IW1", false, {}},
        {"AB", false, {}},
        {"12", false, {}},
        {"A$$1", false, {}},
        {"A+1", false, {}},
        {"A1:", false, {}},
    };
    for (const Case &c : cases) {
        // The nines are a pattern no case expects, so a refused text that had written part of its
        // result would show.
        TAreaRef area{9, 9, 9, 9, 9};
        EXPECT_EQ(ParseAreaRef(QString::fromLatin1(c.text), area), c.ok) << c.text;
        if (c.ok)
            EXPECT_TRUE(area == c.area) << c.text;
        else
            EXPECT_TRUE((area == TAreaRef{9, 9, 9, 9, 9})) << c.text << ": output changed";
    }
    // Columns count from 0 and the letters have no zero digit: after Z (25) comes AA (26). IV
    // (255) is the last column that the parser accepts above.
    EXPECT_EQ(ColumnLetters(0), QStringLiteral("A"));
    EXPECT_EQ(ColumnLetters(26), QStringLiteral("AA"));
    EXPECT_EQ(ColumnLetters(255), QStringLiteral("IV"));

    TRangeRect3D r;
    ASSERT_TRUE(ParseAreaRef3D(u"'Q1 Data'!A1:B2", r));
    EXPECT_EQ(r.SheetName, QStringLiteral("Q1 Data"));
    // Inside quotes a doubled apostrophe stands for one and "!" is part of the name; the separator
    // is the "!" after the closing quote.
    ASSERT_TRUE(ParseAreaRef3D(u"'It''s!'!C4", r));
    EXPECT_EQ(r.SheetName, QStringLiteral("It's!"));
    TCellCoord3D c;
    ASSERT_TRUE(ParseCellRef3D(u"Sheet1!$C$4", c));
    EXPECT_EQ(c.Cell.AbsoluteMarks, 3);
    // In order: no sheet name, an empty quoted name, a quote left open, no reference after the
    // name, and no "!" after the quoted name.
    for (const char16_t *bad : {u"!A1", u"''!A1", u"'x!A1", u"x!", u"'x'A1"})
        EXPECT_FALSE(ParseAreaRef3D(bad, r)) << QString::fromUtf16(bad).toStdString();
}

// Tokens come in postfix order, operands before their operator, so 1-2-3 and 1-(2-3) differ in
// where the 04 stands. Parentheses leave a token of their own, 15, which changes no value but lets
// the text be rebuilt as it was typed.
TEST(XLSFormulaTest, CompilesToTheseBytes)
{
    const QString one = Num(1), two = Num(2), three = Num(3), four = Num(4);
    struct Case
    {
        QString text;
        QString bytes;
    };
    // In the first case 25 is an area: rows 0 and 1, then columns 0 and 1 as the words C000 and
    // C001, whose top two bits mark row and column as relative. The number 3 follows, then 42 with
    // 02 arguments and function 0004. With "$" the bits are clear, so B$2 gives 4001. A1:A1 is
    // stored as the single cell 44.
    const Case cases[] = {
        {QStringLiteral("SUM(A1:B2;3)"),
         QStringLiteral("25 00 00 01 00 00 C0 01 C0 ") + three + QStringLiteral(" 42 02 04 00")},
        {QStringLiteral("(1+2)*3"),
         one + ' ' + two + QStringLiteral(" 03 15 ") + three + QStringLiteral(" 05")},
        {QStringLiteral("SUM((1))"), one + QStringLiteral(" 15 42 01 04 00")},
        {QStringLiteral("=NOW()"), QStringLiteral("42 00 4A 00")},
        // Equal precedence groups from the left.
        {QStringLiteral("1-2-3"),
         one + ' ' + two + QStringLiteral(" 04 ") + three + QStringLiteral(" 04")},
        {QStringLiteral("8/2/2"), Num(8) + ' ' + two + QStringLiteral(" 06 ") + two
                                      + QStringLiteral(" 06")},
        {QStringLiteral("2*3+4"),
         two + ' ' + three + QStringLiteral(" 05 ") + four + QStringLiteral(" 03")},
        {QStringLiteral("1<=2"), one + ' ' + two + QStringLiteral(" 0A")},
        {QStringLiteral("Sheet1!$A$1"), QStringLiteral("5A 01 00 00 00 00 00")},
        {QStringLiteral("'It''s'!A1"), QStringLiteral("5A 04 00 00 00 00 C0")},
        {QStringLiteral("$A$1:B$2"), QStringLiteral("25 00 00 01 00 00 00 01 40")},
        {QStringLiteral("A1:A1"), QStringLiteral("44 00 00 00 C0")},
        {QStringLiteral("TRUE"), QStringLiteral("1D 01")},
        {QStringLiteral("true"), QStringLiteral("1D 01")},
        {QStringLiteral("\"a\"\"b\""), QStringLiteral("17 03 01 61 00 22 00 62 00")},
        {QStringLiteral("1E-05"), Num(0.00001)},
        {QString(), QString()},
    };
    // One parser compiles all cases, so a text must leave nothing behind that changes the next.
    TXLSFormulaParser parser(kSheets);
    for (const Case &c : cases)
        EXPECT_EQ(Hex(parser.Compile(c.text)), c.bytes) << c.text.toStdString();

    // The decimal separator of the settings.
    TXLSFormulaParser comma(kSheets, QLatin1Char(','));
    EXPECT_EQ(Hex(comma.Compile(QStringLiteral("1,5"))), Num(1.5));
    // With a comma as separator the point belongs to no number, and the text is refused as a
    // syntax fault.
    EXPECT_EQ(CompileError(QStringLiteral("1.5"), QLatin1Char(',')), 8);
    // String constants up to 255 characters.
    EXPECT_EQ(CompileError(QLatin1Char('"') + QString(255, QLatin1Char('x')) + QLatin1Char('"')),
              0);
    // The token keeps the string length in one byte, so 255 is the limit. A longer string has its
    // own code, 10, apart from the 8 of malformed texts.
    EXPECT_EQ(CompileError(QLatin1Char('"') + QString(256, QLatin1Char('x')) + QLatin1Char('"')),
              10);
}

TEST(XLSFormulaTest, RefusesWhatIsNoWholeFormula)
{
    // The faults are missing operands or arguments, unbalanced brackets and quotes, cells outside
    // the sheet, unknown sheets and functions, and text left over after a whole formula. "-5" is
    // here because the language has no sign operator. The last two literals join to "SUM(1;2))".
    for (const char *text :
         {"1+", "(1", "1)", "SUM(1;)", "SUM(;1)", "-5", "A0", "A65537", "IW1", "1;2", "SUM(1 2)",
          "\"abc", "'Sheet1!A1", "'No such'!A1", "FOO(1)", "SUM(1)(2)", "1 2", "*1", "()", "SUM"
          "(1;2))"})
        EXPECT_EQ(CompileError(QString::fromLatin1(text)), 8) << text;
}

// Goes from text to bytes, to text and to bytes again. The second compilation must give the same
// bytes even where the built text differs from the typed one, as for 0.00001, which comes back as
// 1E-05.
TEST(XLSFormulaTest, TextsComeBackFromTheirBytes)
{
    struct Case
    {
        const char *text;
        const char *built;   ///< the builder's text when it differs
    };
    const Case cases[] = {
        {"1-2-3", nullptr},
        {"1-(2-3)", nullptr},
        {"8/2/2", nullptr},
        {"(1+2)*3", nullptr},
        {"SUM(A1:B2;3)", nullptr},
        {"IF(A1>1;\"a \"\"b\"\"\";\"c\")", nullptr},
        {"ROUND(2.345;2)", nullptr},
        {"MOD(7;3)+DATE(2024;2;29)", nullptr},
        {"TRUE", nullptr},
        {"1<>2", nullptr},
        {"'My Sheet'!B2*2", nullptr},
        {"SUM('Q1-2024'!A1:B2)", nullptr},
        {"'It''s'!$A$1+B$2", nullptr},
        {"0.00001", "1E-05"},
        {"now()", "NOW()"},
        {"A1:A1", "A1"},
    };
    TXLSFormulaParser parser(kSheets);
    for (const Case &c : cases) {
        const QByteArray bytes = parser.Compile(QString::fromLatin1(c.text));
        int code = 0;
        const QString text = Text(bytes, &code);
        EXPECT_EQ(code, 0) << c.text;
        EXPECT_EQ(text.toStdString(), c.built ? c.built : c.text);
        EXPECT_EQ(Hex(parser.Compile(text)), Hex(bytes)) << c.text;
    }
}

TEST(XLSFormulaTest, BuildsTextsOfOtherWritersTokens)
{
    struct Case
    {
        const char *what;
        QByteArray tokens;
        // An empty text is not the same as nullptr: it expects success with no text, as for an
        // empty token list.
        const char *text;   ///< nullptr: the text fails
        int row = 0;
        int column = 0;
    };
    // The lengths are given because the tokens contain zero bytes; without them the array would
    // end after the first byte.
    const QByteArray a1("\x44\x00\x00\x00\xC0", 5), b1("\x44\x00\x00\x01\xC0", 5),
        c1("\x44\x00\x00\x02\xC0", 5);
    // Without parenthesis tokens the builder has to add brackets by precedence: 03 joins B1 and C1
    // before 04 subtracts them, so the right side needs brackets, while A1-B1+C1 needs none. The
    // attribute tokens (19) that mark volatility or the jumps of IF leave no text, but the one
    // with 10 is itself a SUM of one operand. The split literals keep a following "b" from being
    // read as part of the hexadecimal escape.
    const Case cases[] = {
        {"no parenthesis token", a1 + b1 + c1 + "\x03\x04", "A1-(B1+C1)"},
        {"left grouping kept", a1 + b1 + "\x04" + c1 + "\x03", "A1-B1+C1"},
        {"weaker left operand", a1 + b1 + "\x03" + c1 + "\x05", "(A1+B1)*C1"},
        {"a sum attribute", QByteArray("\x25\x00\x00\x02\x00\x00\xC0\x01\xC0\x19\x10\x00\x00", 13),
         "SUM(A1:B3)"},
        {"a volatile mark", QByteArray("\x19\x01\x00\x00\x22\x00\x4A\x00", 8), "NOW()"},
        {"an if with its jumps",
         a1 + QByteArray("\x19\x02\x04\x00", 4) + b1 + QByteArray("\x19\x08\x03\x00", 4) + c1
             + QByteArray("\x19\x08\x03\x00\x42\x03\x01\x00", 8),
         "IF(A1;B1;C1)"},
        {"a fixed ROUND", a1 + QByteArray("\x1E\x02\x00\x41\x1B\x00", 6), "ROUND(A1;2)"},
        {"a string in 8 bits", QByteArray("\x17\x04\x00" "a\"\xE9" "b", 7),
         "\"a\"\"\xC3\xA9" "b\""},
        {"an empty string", QByteArray("\x17\x00\x00", 3), "\"\""},
        {"a string cut short", QByteArray("\x17\x02\x01" "a\x00", 5), nullptr},
        {"0x16 missing argument", QByteArray("\x16", 1), nullptr},
        {"0x1C error constant", QByteArray("\x1C\x07", 2), nullptr},
        {"unary minus", a1 + "\x13", nullptr},
        {"concatenation", a1 + b1 + "\x08", nullptr},
        {"a function outside the table", a1 + QByteArray("\x41\x64\x00", 3), nullptr},
        {"an operator short of operands", a1 + "\x03", nullptr},
        {"two results", a1 + b1, nullptr},
        {"a truncated number", QByteArray("\x1F\x00\x00", 3), nullptr},
        {"a 3-D reference to another book", QByteArray("\x5A\x05\x00\x00\x00\x00\xC0", 7),
         nullptr},
        {"a 3-D reference beyond the list", QByteArray("\x5A\x09\x00\x00\x00\x00\xC0", 7),
         nullptr},
        {"nothing at all", QByteArray(), ""},
        // Shared-formula references resolve against the cell: row offset 0xFFFF is the row
        // above (row 10 0-based prints 10); an absolute reference stays as it is.
        {"shared relative", QByteArray("\x4C\xFF\xFF\x01\xC0", 5), "C10", 10, 1},
        {"shared absolute", QByteArray("\x4C\x04\x00\x03\x00", 5), "$D$5", 10, 1},
        {"shared area", QByteArray("\x2D\x00\x00\x01\x00\xFF\xC0\x00\xC0", 9), "A11:B12", 10,
         1},
    };
    for (const Case &c : cases) {
        int code = 0;
        // For the shared cases the offsets are signed and added to the cell. In "shared area", the
        // column byte FF is -1, so column 1 leads to A, and rows 0 and 1 after row 10 print as 11
        // and 12.
        const QString text = Text(c.tokens, &code, c.row, c.column);
        if (c.text) {
            EXPECT_EQ(code, 0) << c.what;
            EXPECT_EQ(text.toStdString(), c.text) << c.what;
        } else {
            EXPECT_EQ(code, -1) << c.what << ": " << text.toStdString();
        }
    }

    // Shared formulas are found by the cell's position; a cell marked shared without one
    // fails rather than losing its formula.
    TPtgParser builder(kSheets, {0});
    // The record covers rows 2 to 5 of column 1 and ends with the token length, 5, and one token:
    // the cell a row above, in the same column.
    ASSERT_TRUE(builder.SharedFormulas().Add(
        0, QByteArray("\x02\x00\x05\x00\x01\x01\x00\x04\x05\x00\x4C\xFF\xFF\x00\xC0", 15)));
    // The cell brings no tokens of its own; 0x0008 marks it as shared, and the formula is looked
    // up by position. Row 3 lies in the range, and one row above it is row 2, printed as B3. Row 9
    // below lies outside the range and must fail.
    EXPECT_EQ(builder.GetFormulaText(0, 3, QByteArray(), 0x0008, 1), 0);
    EXPECT_EQ(builder.ResultText(), QStringLiteral("B3"));
    EXPECT_EQ(builder.GetFormulaText(0, 9, QByteArray(), 0x0008, 1), -1);

    // Numbers take the settings' decimal separator.
    TPtgParser comma(kSheets, {0}, QLatin1Char(','));
    // The eight bytes after 1F are the double 0.5, lowest byte first.
    EXPECT_EQ(comma.GetFormulaText(0, 0, QByteArray::fromHex("1F000000000000E03F"), 0, 0), 0);
    EXPECT_EQ(comma.ResultText(), QStringLiteral("0,5"));
}
