// The universal scanner: every quoted form (square brackets, double and back quotes), the
// plain symbols "?", ":" and "@", the characters that begin no token, comments that do not
// nest, positions, and that token and skipped texts rebuild any input.

#include "querybuilder/core/ztScanner.h"
#include "querybuilder/dialects/universal/UNIVERSALScan.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/qb/QbScannerText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;

namespace {

// Makes a new scanner for this one text, so no case depends on the one before it. The result lists
// tokens as "kind:text" joined by blanks; comments leave no entry, so "a--b" gives just "4:a".
std::string Cut(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<UNIVERSALScanner>());
    return qbtest::CutText(*scanner, text);
}

} // namespace

TEST(UNIVERSALScanner, KindsAndTextsOfTheEdgeCases)
{
    const std::pair<const char *, const char *> cases[] = {
        {"`a``b` [a]]b] \"a\"\"b\"", "7:`a``b` 5:[a]]b] 6:\"a\"\"b\""},
        {"`open", "134:`open"},
        {"[open", "134:[open"},
        {"@v a@b :v ? ?1", "68:@ 4:v 4:a@b 67:: 4:v 66:? 66:? 1:1"},
        {"N'abc' X'4D' b'01' N 'a' nx x b", "9:N'abc' 8:X'4D' 8:b'01' 4:N 9:'a' 4:nx 4:x 4:b"},
        {"#t x$ $x", "4:#t 4:x$ 134:$ 4:x"},
        {"a||b a|b", "4:a 62:|| 4:b 4:a 134:| 4:b"},
        {"a&b a^b", "4:a 134:& 4:b 4:a 134:^ 4:b"},
        {"/* a /* b */ c */", "4:c 36:* 63:/"},
        {"~ ~x", "65:~ 4:~x"},
        {"t.* 0x1f x.y", "4:t 38:.* 8:0x1f 4:x 10:. 4:y"},
        {"1e1 .5 1e+ 0x", "2:1e1 2:.5 134:1e+ 134:0x"},
        {"end-exec", "78:end 61:- 4:exec"},
        {"SELECT select Select", "33:SELECT 33:select 33:Select"},
        {"{d '2001-02-03'} {fn x}", "3:{d '2001-02-03'} 134:{ 4:fn 4:x 134:}"},
        {"<>= ! != !< !> <= >= < >", "126:<> 37:= 134:! 127:!= 132:!< 129:!> 128:<= 131:>= "
                                     "130:< 133:>"},
        {"a--b", "4:a"},
        {";,()=*+-/%", "20:; 11:, 29:( 30:) 37:= 36:* 60:+ 61:- 63:/ 64:%"},
        {"microsecond system_user", "120:microsecond 125:system_user"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Cut(QString::fromUtf8(text)), expected) << text;
}

TEST(UNIVERSALScanner, PositionsAndRebuiltTexts)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<UNIVERSALScanner>());
    scanner->Scan(QStringLiteral("a\r\n/* x\r\ny */ `q\r\nr` b"));
    EXPECT_EQ(scanner->GetToken(1).Line, 3);
    EXPECT_EQ(scanner->GetToken(1).Column, 6);
    EXPECT_EQ(scanner->GetToken(2).Line, 4);
    EXPECT_EQ(scanner->GetToken(2).Column, 4);

    QStringList inputs = qbtest::CorpusQueries();
    inputs << QStringLiteral("select `a` from [b] where \"c\" = 'd' -- e\r\n") << QString()
           << QStringLiteral("\x01 {t '1' [[ ``` @@");
    // One scanner takes the inputs in turn, so state left over from an earlier text would show up
    // here too.
    for (const QString &input : inputs) {
        ASSERT_EQ(qbtest::RebuiltText(*scanner, input).toStdString(), input.toStdString());
    }
}
