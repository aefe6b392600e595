// The expression language of the DBF engine: operators and their grouping, literals, the
// built-in functions, names of a table through its link, the exact compile and run errors,
// and random texts that must end in those errors.

#include "tests/writers/dbf/DbfTestTables.h"
#include "writers/dbf/Halcn6db.h"
#include "writers/dbf/TableObject.h"
#include "writers/dbf/expr/ExpFunctions.h"
#include "writers/dbf/expr/ExpHandler.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace Dbf;

namespace {

/// The value of \a text as "<type letter> <value>": N number, T text (between | |), D date
/// (yyyymmdd), B logical; errors as "! <message>".
QString Show(TgsExpUserLink *link, const QString &text, bool caseInsensitive = false)
{
    // Compile and evaluation share one try block, so an error from either stage comes back in the
    // same "! " form. Only EHalcyonExpression is turned into text; an exception of another type
    // leaves Show and fails the test.
    try {
        TgsExpHandler h(link, QString());
        // The handler is built with an empty text so that this flag is already in place when
        // SetExpression compiles the real one.
        h.CaseInsensitive = caseInsensitive;
        h.SetExpression(text);
        QVariant v;
        h.Evaluate(v);
        switch (h.ResultType()) {
        case Dbf::etNumber: case Dbf::etInteger: case Dbf::etDateTime:
            // Fifteen significant digits hide the noise in the last bits of a double, and the 'g'
            // format drops trailing zeros: the square root of 2 rounds to 1.41421356237310 and
            // prints as 1.4142135623731.
            return QStringLiteral("N ") + QString::number(v.toDouble(), 'g', 15);
        case Dbf::etText:
            // The bars make leading and trailing blanks visible, which matters for the padding and
            // trimming cases. The bytes are read as UTF-8, so a result that is not valid UTF-8
            // can't be checked this way.
            return QStringLiteral("T |") + QString::fromUtf8(v.toByteArray()) + u'|';
        case Dbf::etDate:
            // A date result arrives as a Julian day number, which is turned back into yyyymmdd
            // text here.
            return QStringLiteral("D ")
                   + QString::fromLatin1(TgsDBFDate::Instance().JulianToDTOS(int(v.toDouble())));
        case Dbf::etBoolean:
            return v.toBool() ? QStringLiteral("B T") : QStringLiteral("B F");
        default:
            // The number of an unexpected result type goes into the text, so a failing comparison
            // shows which type came back.
            return QStringLiteral("? %1").arg(int(h.ResultType()));
        }
    } catch (const EHalcyonExpression &e) {
        return QStringLiteral("! ") + e.Message();
    }
}

// One expression with its expected result in the notation of Show. The text is read as UTF-8,
// which the cases with accented letters rely on.
struct Case
{
    const char *text;
    const char *expected;
};

// Uses EXPECT rather than ASSERT so that one wrong case doesn't hide the rest of the table. Both
// sides are compared as std::string to get readable failure output, and the expression itself is
// added to the message.
void CheckCases(TgsExpUserLink *link, const Case *cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(Show(link, QString::fromUtf8(cases[i].text)).toStdString(),
                  std::string(cases[i].expected))
            << cases[i].text;
}

class DbfExpressionTest : public ::testing::Test
{
protected:
    // Pins the default locale so that conversions which depend on it give the same result on every
    // machine. The setting holds for the whole process and is not restored afterwards.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    TgsExpUserLink m_link;   ///< no table: built-in names only
};

} // namespace

// Operators of equal priority group from the left, the power operator included: 2 ^ 3 ^ 2 is (2 ^
// 3) ^ 2 = 64, not 2 ^ 9 = 512, and 10 - 4 - 3 is 3, not 9.
TEST_F(DbfExpressionTest, OperatorsGroupByPriorityFromTheLeft)
{
    // Many operators have several spellings that must stay equal: ** and ^ for power, #, <>, !=
    // and NE for unequal, >=, => and GE, <=, =< and LE. Logical words work with or without their
    // periods, and the logical literals in either case.
    const Case cases[] = {
        {"2 ** 3", "N 8"},
        {"2 ^ 0", "N 1"},
        {"2 ^ 0.5", "N 1.4142135623731"},
        {"2 ^ 3 ^ 2", "N 64"},
        {"10 - 4 - 3", "N 3"},
        {"2 + 3 * 4", "N 14"},
        {"(2 + 3) * 4", "N 20"},
        {"7 / 2", "N 3.5"},
        {"-3 + 5", "N 2"},
        {"1 < 2 .AND. 2 < 3", "B T"},
        {"1 = 2 OR 2 = 2", "B T"},
        {"1 # 2", "B T"},
        {"1 <> 1", "B F"},
        {"1 != 1", "B F"},
        {"2 >= 2 and 2 <= 2 and 3 => 2 and 2 =< 3", "B T"},
        {"2 GT 1 .AND. 1 LT 2 .AND. 1 EQ 1 .AND. 1 NE 2 .AND. 1 GE 1 .AND. 1 LE 1", "B T"},
        // NOT binds only its operand: (F AND (NOT F)) OR T.
        {"FALSE .AND. .NOT. FALSE .OR. TRUE", "B T"},
        {".F. .AND. .NOT. .F. .OR. .T.", "B T"},
        {".NOT. 1 = 2", "B T"},
        {"!.F.", "B T"},
        {"NOT NOT .T.", "B T"},
        {".T. = .T.", "B T"},
        {".t. # .f.", "B T"},
        {"PI > 3.14 .AND. PI < 3.15", "B T"},
    };
    CheckCases(&m_link, cases, std::size(cases));
}

// Equality ignores trailing blanks and treats * and ? in the right-hand text as wildcards. The $
// operator asks whether the left text occurs inside the right one. Minus joins like plus but moves
// the trailing blanks of the left text to the end: 'ab  ' - 'cd' gives "abcd" followed by two
// blanks.
TEST_F(DbfExpressionTest, TextsCompareAndJoin)
{
    const Case cases[] = {
        {"'abc' = 'abc   '", "B T"},
        {"'ABC' = 'abc'", "B F"},
        {"'ABCD' = 'AB*'", "B T"},
        {"'ABCD' = '*CD'", "B T"},
        {"'ABCD' = 'A?C*'", "B T"},
        {"'ABCD' = 'X*'", "B F"},
        {"'AB' = 'ABCD*'", "B F"},
        {"'ABCD' = '*'", "B T"},
        {"'' = ''", "B T"},
        {"'' < 'a'", "B T"},
        {"'a' > ''", "B T"},
        {"'a' < 'b'", "B T"},
        {"'ab  ' - 'cd'", "T |abcd  |"},
        {"'ab' + 'cd'", "T |abcd|"},
        {"\"ab\" + [cd] + 'ef'", "T |abcdef|"},
        {"'ab' $ 'xabx'", "B T"},
        {"'ba' $ 'xabx'", "B F"},
    };
    CheckCases(&m_link, cases, std::size(cases));
    // The same pair compares as unequal in the table above, so only the flag can make the
    // difference.
    EXPECT_EQ(Show(&m_link, QStringLiteral("'ABC' = 'abc'"), true), QStringLiteral("B T"));
}

// Edge rules of the text functions: LEFT pads a short text to the width asked for, RIGHT with 0
// returns the whole text, and SUBSTR treats a start before the text as its first character. PADL
// drops trailing blanks before it pads, while PADR leaves a text that is already too long uncut.
// STR fills the width with stars when the number doesn't fit, and STRZERO puts its zeros in front
// of the sign, so -5 in width 4 is "00-5".
TEST_F(DbfExpressionTest, BuiltInFunctions)
{
    // Some expected numbers worked out: MOD uses the whole parts, so MOD(7.9, 3.2) is 7 mod 3 = 1.
    // FV(100, 0.1, 2) is 100 * 1.1 + 100 = 210, and PV with the same arguments is 100 / 1.1 + 100
    // / 1.21 = 173.5537. ROUND takes halves away from zero, -2.5 to -3, and a negative digit count
    // rounds left of the decimal point. IIF must not evaluate the branch it doesn't take, or the
    // 1/0 case would end in an error.
    const Case cases[] = {
        {"AT('a', 'banana', 2)", "N 4"},
        {"AT('a', 'banana', 3)", "N 6"},
        {"AT('a', 'banana', 4)", "N 0"},   // fewer occurrences than asked
        {"AT('ana', 'banana', 2)", "N 4"},   // occurrences overlap
        {"AT('x', 'banana')", "N 0"},
        {"ATC('A', 'banana')", "N 2"},
        {"LEFT('ab', 4)", "T |ab  |"},
        {"LEFT('abc', 0.01)", "T ||"},
        {"RIGHT('abc', 0)", "T |abc|"},
        {"RIGHT('abc', 2)", "T |bc|"},
        {"SUBSTR('abcdef', 3, 2)", "T |cd|"},
        {"SUBSTR('abc', 4)", "T ||"},
        {"SUBSTR('abc', -1, 2)", "T |ab|"},
        {"PADL('ab  ', 5)", "T |   ab|"},
        {"PADC('ab', 5, '*')", "T |*ab**|"},
        {"PADR('abcdef', 3)", "T |abcdef|"},
        {"PADR(12, 4, '-')", "T |12--|"},
        {"STR(3.14159, 6, 2)", "T |  3.14|"},
        {"STR(123456, 3)", "T |***|"},
        {"STR(42)", "T |        42|"},
        {"STRZERO(5, 4)", "T |0005|"},
        {"STRZERO(-5, 4)", "T |00-5|"},
        {"SOUNDEX('Robert')", "T |R163|"},
        {"SOUNDEX('Allen')", "T |A450|"},
        {"SOUNDEX('Lloyd')", "T |L300|"},
        {"SOUNDEX('')", "T ||"},
        {"EMPTY('   ')", "B T"},
        {"EMPTY(0)", "B T"},
        {"EMPTY(.F.)", "B T"},
        {"EMPTY('a')", "B F"},
        {"EMPTY(CTOD(''))", "B T"},
        {"MAX(3, 7, 5)", "N 7"},
        {"MIN(3, 7, 5)", "N 3"},
        {"MAX('b', 'c', 'a')", "T |c|"},
        {"IIF(.T., 1, 1/0)", "N 1"},
        {"IIF(.F., 1, 'x')", "T |x|"},
        {"ASC('A')", "N 65"},
        {"ASC('')", "N 0"},
        {"ASC('é')", "N 233"},
        {"CHR(65)", "T |A|"},
        {"LEN('héllo')", "N 5"},
        {"UPPER('abc')", "T |ABC|"},
        {"LOWER('ABC')", "T |abc|"},
        {"TRIM('  ab  ')", "T |  ab|"},
        {"RTRIM('ab  ')", "T |ab|"},
        {"LTRIM('  ab')", "T |ab|"},
        {"ALLTRIM('  ab  ')", "T |ab|"},
        {"SPACE(3)", "T |   |"},
        {"SPACE(-1)", "T ||"},
        {"ROUND(2.675, 2)", "N 2.68"},
        {"ROUND(-2.5)", "N -3"},
        {"ROUND(2.5)", "N 3"},
        {"ROUND(1234.5, -2)", "N 1200"},
        {"INT(-2.7)", "N -2"},
        {"CEILING(2.1)", "N 3"},
        {"FLOOR(-2.1)", "N -3"},
        {"ABS(-4)", "N 4"},
        {"MOD(7, 3)", "N 1"},
        {"MOD(-7, 3)", "N -1"},
        {"MOD(7.9, 3.2)", "N 1"},
        {"INLIST('b  ', 'a', 'b')", "B T"},
        {"INLIST(2, 1, 3)", "B F"},
        {"BETWEEN(5, 1, 10)", "B T"},
        {"BETWEEN('m', 'a', 'k')", "B F"},
        {"STRTRAN('aaa', 'a', 'b', 2, 1)", "T |aba|"},
        {"STRTRAN('abcabc', 'bc')", "T |aa|"},
        {"STRTRAN('abc', '', 'x')", "T |abc|"},
        {"PROPER(\"o'neil mc-donald\")", "T |O'neil Mc-Donald|"},
        {"VAL('12.5')", "N 12.5"},
        {"VAL('x')", "N 0"},
        {"DTOS({20240131})", "T |20240131|"},
        {"DTOS({20240131} + 1)", "T |20240201|"},
        {"DTOS(CTOD('20240229'))", "T |20240229|"},
        {"DTOS(CTOD(''))", "T |        |"},
        {"DTOC({20240131}, 1)", "T |20240131|"},
        {"DOW({20240131})", "N 4"},   // a Wednesday; Sunday is 1
        {"DTOS(DESCEND(DESCEND({20240131})))", "T |20240131|"},
        {"DESCEND(5)", "N -5"},
        {"DESCEND(.T.)", "B F"},
        {"RTOD(PI())", "N 180"},
        {"DTOR(180) = PI", "B T"},
        {"FV(100, 0, 10)", "N 1000"},
        {"ROUND(FV(100, 0.1, 2), 2)", "N 210"},
        {"ROUND(PV(100, 0.1, 2), 4)", "N 173.5537"},
        {"ROUND(ATN2(1, -1), 4)", "N 2.3562"},
        {"ROUND(LOG10(1000), 6)", "N 3"},
    };
    CheckCases(&m_link, cases, std::size(cases));
    // Checked outside the table because the result is raw bytes that are not valid UTF-8, so the
    // conversion in Show would lose them. 'A' is 0x41 and 256 - 0x41 = 0xBF; 'B' is 0x42 and gives
    // 0xBE.
    TgsExpHandler descend(&m_link, QStringLiteral("DESCEND('AB')"));
    QVariant reversed;
    descend.Evaluate(reversed);
    EXPECT_EQ(reversed.toByteArray(), QByteArray("\xBF\xBE")) << "each byte becomes 256 - it";
    // Pins the size of the function registry, so adding or removing a built-in means updating this
    // number.
    EXPECT_EQ(GlobalFunctionReg().Count(), 56);
}

// The messages are compared to the letter, so any change of wording shows up here.
TEST_F(DbfExpressionTest, CompileAndRunErrorsSayWhat)
{
    // Syntax errors quote the whole expression, while errors of a single function name that
    // function and, for a wrong type, the argument position. The length limit is inclusive at
    // 65535, so LEFT with 65536 is already refused. A lone ".T" lacks its closing period, whereas
    // ".X." is closed but holds neither logical letter.
    const Case cases[] = {
        {"2 +", "! Syntax Error in expression \"2 +\""},
        {"1 2", "! Syntax Error in expression \"1 2\""},
        {"@", "! Syntax Error in expression \"@\""},
        {"1 @ 2", "! Syntax Error in expression \"1 @ 2\""},
        {".NOT.", "! Syntax Error in expression \".NOT.\""},
        {".T. + 1", "! The two sides of an operation do not match"},
        {"(1 + 2", "! Missing closing parentheses"},
        {"LEN('a'", "! Missing closing parentheses"},
        {".T", "! Missing closing period"},
        {".X.", "! Expecting \".T.\" or \".F.\""},
        {"'abc", "! Missing closing \"'\" on literal"},
        {"[abc", "! Missing closing \"[\" on literal"},
        {"NOSUCH", "! There is no function for NOSUCH"},
        {"NOSUCH(1)", "! There is no function for NOSUCH"},
        {"MAX(3, 'a')", "! All arguments for Max() must be of the same type"},
        {"ACOS(2)", "! Argument for ACOS must be -1 to +1"},
        {"LOG(0)", "! Argument for LOG must be > 0"},
        {"SPACE(70000)", "! Argument for SPACE must be 0 to 65535"},
        {"STR(1, 70000)", "! Argument for STR must be 0 to 65535"},
        {"LEFT('a', 65536)", "! Argument for LEFT must be 0 to 65535"},
        {"PADL('a', 99999)", "! Argument for PADL must be 0 to 65535"},
        {"MOD(1, 0)", "! Division by zero"},
        {"1 / 0", "! Division by zero"},
        {"LEN(5)", "! Text needed for Argument 1 of LEN"},
        {"SUBSTR('a')", "! Number needed for Argument 2 of SUBSTR"},
        {"DTOS('x')", "! Date needed for Argument 1 of DTOS"},
        {"CHR(300)", "! A Byte value is required but invalid"},
        {".T. * .T.", "! A number value is required but invalid"},
        {".T. > .F.", "! A assigned value is required but invalid"},
        {"'a' * 'b'", "! A assigned value is required but invalid"},
        {"1 $ 2", "! A assigned value is required but invalid"},
        {"FV(1, 0.1, 2, 0, 3)", "! Argument for FV PaymentTime must be 0 or 1"},
        {"PV(1, 0.1, 2, 0, -2)", "! Argument for PV PaymentTime must be 0 or 1"},
        {"PADC('a', 5, 3)", "! A Char value is required but invalid"},
        {"PADC('a', 5, '')", "! A Char value is required but invalid"},
        {"MAX()", "! A value is required for Max()"},
        {"CTOD('31/31/31x')", "! '31/31/31x' is not a valid date"},
    };
    CheckCases(&m_link, cases, std::size(cases));
    // Without a link even the constants are unknown.
    EXPECT_EQ(Show(nullptr, QStringLiteral("TRUE")),
              QStringLiteral("! Field/variable TRUE is unknown"));
    // With parentheses the name is looked up as a function, so the message is the same as with a
    // link; a bare name is reported as an unknown field or variable instead.
    EXPECT_EQ(Show(nullptr, QStringLiteral("NOSUCH(1)")),
              QStringLiteral("! There is no function for NOSUCH"));
    // Built-in functions called with parentheses need no link.
    EXPECT_EQ(Show(nullptr, QStringLiteral("LEN('abc')")), QStringLiteral("N 3"));

    // A failed compile leaves no tree; an empty text gives none either.
    TgsExpHandler h(&m_link, QStringLiteral("1 + 1"));
    EXPECT_TRUE(h.HasTree());
    // The handler held a good tree just before. The failed compile must drop it, or a later
    // Evaluate would still run the previous expression.
    EXPECT_THROW(h.SetExpression(QStringLiteral("1 +")), EHalcyonExpression);
    EXPECT_FALSE(h.HasTree());
    // A blank text is not an error: neither SetExpression nor Evaluate may throw here, and the
    // result type is simply unknown.
    h.SetExpression(QStringLiteral("   "));
    QVariant v;
    h.Evaluate(v);
    EXPECT_EQ(h.ResultType(), Dbf::etUnknown);
}

TEST_F(DbfExpressionTest, TableNamesThroughTheLink)
{
    // Declared before the table so that it is destroyed after it: the table goes first, then the
    // directory with its files is removed.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("people.dbf"));
    // The order of the specifications gives the field numbers used below, from 1 for NAME to 5 for
    // the memo NOTE. Each one reads name, type, width, decimals.
    dbftest::Build(file, TCreateHalcyonDataSet::DBaseIV,
                   {"NAME;C;10;0", "AGE;N;3;0", "BORN;D;8;0", "OK;L;1;0", "NOTE;M;10;0"});
    TgsDBFTable table(file, QByteArray(), true, false);
    table.Append();
    table.SetFieldString(1, "SMITH");
    table.SetFieldInteger(2, 42);
    table.SetFieldString(3, "20240131");
    table.SetFieldBoolean(4, true);
    table.SetFieldBlob(5, "a long note", 11);
    table.Post();
    // The second record leaves BORN, OK and NOTE unset; the checks on blank values further down
    // depend on that.
    table.Append();
    table.SetFieldString(1, "JONES");
    table.SetFieldInteger(2, 20);
    table.Post();
    GSO_dBaseFld *fields = table.Table();
    fields->GotoRecord(1);
    // The link reads the fields of the table's current record, so the same pointer gives other
    // values once the table moves to record 2.
    TgsExpUserLink *link = fields->UserLink();

    // A character field comes back at its full width: NAME is "SMITH" plus five blanks, so LEN
    // gives 10 and joining it needs TRIM. Comparisons still match because trailing blanks don't
    // count. Field names are found in either case.
    const Case cases[] = {
        {"NAME = 'SMITH' .AND. AGE > 30", "B T"},
        {"NAME = 'SMITH' AND AGE > 30", "B T"},
        {"NAME", "T |SMITH     |"},
        {"TRIM(NAME) + STR(AGE, 3)", "T |SMITH 42|"},
        {"DTOS(BORN)", "T |20240131|"},
        {"OK .AND. .NOT. DELETED()", "B T"},
        {"NOTE", "T |a long note|"},
        {"RECNO()", "N 1"},
        {"TYPE('AGE')", "T |N|"},
        {"FIELDNO('OK')", "N 4"},
        {"LEN(NAME)", "N 10"},   // the built-in LEN, never the table's
        {"UPPER(name) = 'SMITH'", "B T"},
    };
    CheckCases(link, cases, std::size(cases));

    // The alias goes where it stands as a name before "." or "->", nowhere else.
    TgsExpHandler aliased(link,
                          QStringLiteral("PEOPLE->NAME + PEOPLE.NAME + 'PEOPLE.X' + [PEOPLE->]"),
                          QStringLiteral("PEOPLE"));
    QVariant v;
    aliased.Evaluate(v);
    // Both qualified names lose their alias and yield the 10 characters of NAME, while the alias
    // inside the two literals is kept as text.
    EXPECT_EQ(v.toByteArray(), QByteArray("SMITH     SMITH     PEOPLE.XPEOPLE->"));
    // Without an alias the qualified name resolves through the link.
    EXPECT_EQ(Show(link, QStringLiteral("PEOPLE.AGE + 1")), QStringLiteral("N 43"));
    EXPECT_EQ(Show(link, QStringLiteral("PEOPLE->AGE + 1")), QStringLiteral("N 43"));

    TgsExpHandler h(link, QStringLiteral("NAME = 'SMITH' AND AGE > 30.25"));
    // The expression text is rebuilt in a uniform spelling: blanks around operators go, AND
    // becomes .AND., and the literal gets double quotes.
    EXPECT_EQ(h.ExpressionText(), QStringLiteral("NAME=\"SMITH\".AND.AGE>30.25"));
    EXPECT_EQ(h.CollectNames(17), QStringLiteral("NAME;AGE;"));
    // The width is the widest field, NAME with 10 against AGE with 3. The 2 decimals below come
    // from the literal 30.25, since AGE has none, and the four operands are two fields and two
    // literals.
    EXPECT_EQ(h.MaxWidth(), 10);
    EXPECT_EQ(h.MaxDecimals(), 2);
    EXPECT_EQ(h.OperandCount(), 4);

    fields->GotoRecord(2);
    // An unset date counts as empty and an unset logical field as false.
    EXPECT_EQ(Show(link, QStringLiteral("EMPTY(BORN) .AND. .NOT. OK")), QStringLiteral("B T"));
    TgsVariant key;
    TgsExpHandler keyExp(link, QStringLiteral("UPPER(NAME) + DTOS(BORN)"));
    keyExp.EvaluateTo(key);
    EXPECT_EQ(key.Type(), TgsVariant::gsvText);
    // A blank date still fills its 8 characters, so the key keeps its full length of 10 + 8 = 18:
    // "JONES" followed by 13 blanks.
    EXPECT_EQ(key.AsString(), QByteArray("JONES             "));
}

TEST_F(DbfExpressionTest, RandomTextsEndInTheNamedErrors)
{
    // Pieces of the language shuffled into texts: every compile and evaluation ends in a value
    // or an EHalcyonExpression, never another failure or a crash (run under ASan/UBSan too).
    const char *const pieces[] = {
        "(", ")", "'", "\"", "[", "]", "{", "}", ".", ",", "+", "-", "*", "/", "^", "**", "=",
        "#", "<>", "$", ".AND.", ".OR.", ".NOT.", "!", "NOT", "AND", "1", "2.5", "0", "-7",
        "'ab'", ".T.", ".F.", "TRUE", "PI", "LEN(", "SUBSTR(", "STR(", "PADC(", "MOD(",
        "IIF(", "AT(", "MAX(", "CTOD(", "DTOS(", "{20240131}", "SPACE(", "ROUND(", "x", " ",
        "->", "SOUNDEX(", "STRTRAN(", "DESCEND(", "LEFT(", "VAL(", "1e5", "99999999",
    };
    // The fixed seed repeats the same sequence of texts on each run, so a failing text can be
    // reproduced.
    QRandomGenerator random(20240131);
    int values = 0, errors = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The upper bound of bounded is exclusive, so a text has 1 to 12 pieces.
        const int n = 1 + int(random.bounded(12));
        // Pieces are joined without a separator, so neighbours can merge into new tokens: "1" and
        // "2.5" become 12.5.
        for (int k = 0; k < n; ++k)
            text += QLatin1String(pieces[random.bounded(int(std::size(pieces)))]);
        try {
            // The constructor compiles the text, so it has to stand inside the try along with
            // Evaluate.
            TgsExpHandler h(&m_link, text);
            QVariant v;
            h.Evaluate(v);
            ++values;
        } catch (const EHalcyonExpression &) {
            ++errors;
        } catch (const std::exception &e) {
            // Any other standard exception is a failure, reported with the text that caused it,
            // and the loop goes on to the next one.
            ADD_FAILURE() << text.toStdString() << ": " << e.what();
        }
    }
    // Without these lower limits the test would also pass if nearly every text ended the same way,
    // leaving either compile errors or evaluation hardly exercised.
    EXPECT_GT(values, 100);
    EXPECT_GT(errors, 100);
}

TEST_F(DbfExpressionTest, ThreadsShareTheBuiltIns)
{
    // The registries are made on first use from whichever thread comes first.
    auto work = [] {
        // Each thread has its own link and handlers, so what they share is the registries behind
        // the built-in names and functions.
        TgsExpUserLink link;
        for (int i = 0; i < 200; ++i) {
            TgsExpHandler h(&link, QStringLiteral("PADC(STR(%1), 12, '*') + SOUNDEX('Robert')")
                                       .arg(i));
            QVariant v;
            h.Evaluate(v);
            // PADC gives 12 characters and SOUNDEX 4, hence 16. A failing ASSERT returns only from
            // the lambda, so the thread still ends normally and can be joined.
            ASSERT_EQ(v.toByteArray().size(), 16);
        }
    };
    std::thread a(work), b(work);
    // Both threads must be joined before they are destroyed, because destroying a joinable
    // std::thread ends the program.
    a.join();
    b.join();
}

// Writes random rows to a file and keeps a copy in memory, then checks each filter by walking the
// table both ways and comparing with the same condition applied to the copy in plain C++.
TEST_F(DbfExpressionTest, FiltersAgreeWithBruteForce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.dbf"));
    dbftest::Build(file, TCreateHalcyonDataSet::DBaseIII, {"NAME;C;8;0", "AGE;N;3;0"});
    // The copy of one record in memory. Rows are stored in the order they are appended, so rows[i]
    // is record i + 1.
    struct Row { QByteArray name; int age; bool deleted; };
    std::vector<Row> rows;
    QRandomGenerator random(7);
    {
        // The inner scope destroys the writing table before the file is opened again for the
        // filter checks.
        TgsDBFTable t(file, QByteArray(), true, false);
        for (int i = 0; i < 400; ++i) {
            // A name is a letter from A to D and the row index, such as "C17": unique, at most 4
            // characters in a field of 8, and with digits for the '7' filter to find. Ages run
            // from 0 to 99, and about one row in five is deleted.
            Row r{QByteArray(1, char('A' + random.bounded(4))) + QByteArray::number(i),
                  int(random.bounded(100)), random.bounded(5) == 0};
            t.Append();
            t.SetFieldString(1, r.name);
            t.SetFieldInteger(2, r.age);
            t.Post();
            // Deletion comes after Post because it marks the current record, which is the one just
            // written.
            if (r.deleted)
                t.Table()->DeleteRecord();
            rows.push_back(r);
        }
    }
    // A filter text paired with the C++ condition it must agree with. The two have to be changed
    // together.
    struct Filter { const char *text; std::function<bool(const Row &)> passes; };
    const Filter filters[] = {
        {"AGE > 50", [](const Row &r) { return r.age > 50; }},
        {"NAME = 'A*'", [](const Row &r) { return r.name.startsWith('A'); }},
        {"AGE > 20 .AND. .NOT. NAME = 'B*'",
         [](const Row &r) { return r.age > 20 && !r.name.startsWith('B'); }},
        {"'7' $ NAME .OR. AGE < 10",
         [](const Row &r) { return r.name.contains('7') || r.age < 10; }},
        {".NOT. DELETED()", [](const Row &r) { return !r.deleted; }},
    };
    TgsDBFTable t(file, QByteArray(), true, false);
    DBFObject *table = t.Table();
    for (const Filter &f : filters) {
        for (const bool showDeleted : {true, false}) {
            SCOPED_TRACE(std::string(f.text) + (showDeleted ? " shown" : " hidden"));
            // Hiding deleted records works on top of the filter, so the expected list below
            // applies both conditions.
            table->ShowDeleted = showDeleted;
            // The filter is switched off while its text changes and on again afterwards, so each
            // round starts from a newly set filter.
            t.SetFiltered(false);
            t.SetFilter(QString::fromLatin1(f.text));
            t.SetFiltered(true);
            // Holds record numbers, which start at 1, hence the i + 1 below.
            std::vector<int> want, forward, backward;
            for (size_t i = 0; i < rows.size(); ++i)
                if (f.passes(rows[i]) && (showDeleted || !rows[i].deleted))
                    want.push_back(int(i) + 1);
            for (table->GotoRecord(gsmFirst); !table->Eof(); table->GotoRecord(gsmNext))
                forward.push_back(table->RecNumber());
            // Walking back from the last record yields falling numbers; inserting each at the
            // front puts them in rising order, so the result can be compared with the same list.
            for (table->GotoRecord(gsmLast); !table->Bof(); table->GotoRecord(gsmPrevious))
                backward.insert(backward.begin(), table->RecNumber());
            EXPECT_EQ(forward, want);
            EXPECT_EQ(backward, want);
            // While a filter is active, this count covers only the records that pass it.
            EXPECT_EQ(table->RecordCount(true), int(want.size()));
        }
    }

    // A record write moves the record into or out of the filter.
    table->ShowDeleted = true;
    // Filtering is still switched on from the last round of the loop, so the new text takes effect
    // at once.
    t.SetFilter(QStringLiteral("AGE > 50"));
    const int first = [&] {
        table->GotoRecord(gsmFirst);
        return table->RecNumber();
    }();
    // Field 2 is AGE. With 1 the record fails "AGE > 50" and must vanish from the walk; the 99
    // written later brings it back as the first match.
    table->PutFieldNumberNo(2, 1);
    table->WriteRecord(first);
    table->GotoRecord(gsmFirst);
    EXPECT_NE(table->RecNumber(), first);
    table->GotoRecord(first);   // by number: always reached
    table->PutFieldNumberNo(2, 99);
    table->WriteRecord(first);
    table->GotoRecord(gsmFirst);
    EXPECT_EQ(table->RecNumber(), first);

    // Only a logical expression filters; a failed compile leaves the filter off.
    try {
        // The text compiles but yields a number, so it is refused for its result type. ADD_FAILURE
        // is reached only if nothing was thrown.
        t.SetFilter(QStringLiteral("AGE + 1"));
        ADD_FAILURE();
    } catch (const EHalcyonError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Filter expression must return boolean result"));
    }
    // The refused text also ends the "AGE > 50" filter that was active before; the table doesn't
    // fall back to it.
    EXPECT_FALSE(table->FilterActive());
    EXPECT_THROW(t.SetFilter(QStringLiteral("AGE >")), EHalcyonExpression);
    EXPECT_FALSE(table->FilterActive());
    // With no filter and deleted records shown, the count is back to all 400 rows written.
    EXPECT_EQ(table->RecordCount(true), 400);
}
