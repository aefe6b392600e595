/*
 * Feeds generated texts to a parser and checks that what it accepts can be written and read back
 * unchanged. One random engine drives the generators and the choice of entry, so a run is repeated
 * by its seed together with the same corpus and vocabulary. Each input takes one path: generator,
 * entry, parse, write, parse again, write again, compare. Check reports a problem as text, and
 * RunParserFuzz turns that into test failures.
 */
#include "QbFuzz.h"

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <random>

using namespace Qb;

namespace qbtest {

namespace {

// About six characters in ten are from 1 to 126; NUL, a surrogate, a code unit from 0x80 up and a
// space take about one in ten each. A length of 0 gives the empty text, which is a wanted input
// too.
QString RandomCharacters(std::mt19937 &random)
{
    const int length = std::uniform_int_distribution<int>(0, 120)(random);
    QString text;
    for (int i = 0; i < length; ++i) {
        switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0:
            text += QChar(char16_t(0));   // NUL
            break;
        case 1:
            // Drawn singly, so a surrogate usually stands without its partner.
            text += QChar(char16_t(std::uniform_int_distribution<int>(0xD800, 0xDFFF)(random)));
            break;
        case 2:
            text += QChar(char16_t(std::uniform_int_distribution<int>(0x80, 0xFFFF)(random)));
            break;
        case 3:
            text += QLatin1Char(' ');
            break;
        default:
            text += QLatin1Char(char(std::uniform_int_distribution<int>(1, 126)(random)));
            break;
        }
    }
    return text;
}

// The vocabulary must not be empty: the index range would be 0 to -1, which the distribution does
// not allow.
QString TokenSoup(const QStringList &vocabulary, std::mt19937 &random)
{
    const int count = std::uniform_int_distribution<int>(1, 60)(random);
    const int size = int(vocabulary.size());
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << vocabulary.at(std::uniform_int_distribution<int>(0, size - 1)(random));
    return words.join(QLatin1Char(' '));
}

/// The token texts of \a sql as \a scanner cuts them.
QStringList Tokens(TztBaseScanner &scanner, const QString &sql)
{
    scanner.Scan(sql);
    QStringList tokens;
    // Stops one short of the count, so the scanner's last token is not in the list.
    for (int i = 0; i + 1 < scanner.GetTokenCount(); ++i)
        tokens << scanner.GetToken(i).Text;
    return tokens;
}

// Takes one corpus statement, which needs a corpus that is not empty, and applies one to four
// changes to its tokens. The result is joined with single spaces, so the original spacing is lost
// even where no token changed.
QString Mutated(TztBaseScanner &scanner, const QStringList &corpus, std::mt19937 &random)
{
    QStringList tokens = Tokens(
        scanner, corpus.at(std::uniform_int_distribution<int>(0, int(corpus.size()) - 1)(random)));
    const int mutations = std::uniform_int_distribution<int>(1, 4)(random);
    // Drops can use up a short statement, and the index draw below needs at least one token.
    for (int m = 0; m < mutations && !tokens.isEmpty(); ++m) {
        const int at = std::uniform_int_distribution<int>(0, int(tokens.size()) - 1)(random);
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0:
            tokens.removeAt(at);
            break;
        case 1: {
            const int times = std::uniform_int_distribution<int>(1, 30)(random);
            // The copies go in beside the original, so 30 rounds leave 31 equal tokens in a row.
            for (int i = 0; i < times; ++i)
                tokens.insert(at, tokens.at(at));
            break;
        }
        default: {
            const int other =
                std::uniform_int_distribution<int>(0, int(tokens.size()) - 1)(random);
            // Both positions may be the same, which leaves the list as it was.
            tokens.swapItemsAt(at, other);
            break;
        }
        }
    }
    return tokens.join(QLatin1Char(' '));
}

/// One input through one entry; an empty text when all is well, else what went wrong.
QString Check(TztBaseSQLContext &c, int entry, const QString &input, TSQLBuilder *builder)
{
    // Both parses go through this one function, so the written text is read by the same entry as
    // the input.
    auto parse = [&](const QString &text) -> TastNode * {
        switch (entry) {
        case 0:
            return c.ParseSelectStatement(text);
        case 1:
            return c.ParseExpression(text);
        case 2:
            return c.ParseSearchCondition(text, false);
        case 3:
            return c.ParseFromObject(text);
        case 4:
            return c.ParseSelectItem(text);
        case 5:
            return c.ParseQualifiedName(text);
        default:
            return c.ParseIdentifier(text);
        }
    };
    try {
        TastPtr<TastNode> tree(parse(input));
        // An entry may answer nil for the input, and that ends the check without a problem.
        if (!tree)
            return QString();
        const QString text = GetNodeSQL(tree.get(), builder);
        TastPtr<TastNode> again;
        // This parse has its own handler: a parse error here is a problem, while the outer handler
        // takes one as a proper refusal of the input.
        try {
            again.reset(parse(text));
        } catch (const EztSQLError &e) {
            return QStringLiteral("the written text does not parse: ") + text + "\n" + e.Message();
        }
        if (!again)
            return QStringLiteral("the written text does not parse: ") + text;
        const QString second = GetNodeSQL(again.get(), builder);
        // The first written text is the reference, not the input, whose spacing and case may
        // differ from what the builder writes.
        if (second != text)
            return QStringLiteral("written differently the second time:\n") + text + "\n" + second;
    } catch (const EztSQLError &) {
        return QString();
    } catch (const std::exception &e) {
        return QStringLiteral("unexpected exception: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// Each variable counts as soon as it is set. Qt reads a value that is not a number as 0, so such a
// count runs no inputs.
TFuzzRun FuzzRunFromEnvironment(unsigned seed, int count)
{
    TFuzzRun run;
    run.Seed = qEnvironmentVariableIsSet("QB_FUZZ_SEED")
                   ? unsigned(qEnvironmentVariableIntValue("QB_FUZZ_SEED"))
                   : seed;
    run.Count = qEnvironmentVariableIsSet("QB_FUZZ_COUNT")
                    ? qEnvironmentVariableIntValue("QB_FUZZ_COUNT")
                    : count;
    return run;
}

void RunParserFuzz(TztBaseSQLContext &context, const QStringList &corpus,
                   const QStringList &vocabulary, const TFuzzRun &run)
{
    // Seeded once for the whole run, so input 40 depends on all draws for inputs 0 to 39. A new
    // draw anywhere changes every later input of a known seed.
    std::mt19937 random(run.Seed);
    std::unique_ptr<TztBaseScanner> scanner(context.SyntaxProvider()->CreateScanner());
    TSQLBuilderFast fast;
    TSQLBuilderPiped piped;
    piped.SetRightMargin(20);
    int failures = 0;
    for (int i = 0; i < run.Count && failures < 5; ++i) {
        QString input;
        switch (i % 3) {
        case 0:
            input = Mutated(*scanner, corpus, random);
            break;
        case 1:
            input = TokenSoup(vocabulary, random);
            break;
        default:
            input = RandomCharacters(random);
            break;
        }
        const int entry = std::uniform_int_distribution<int>(0, 6)(random);
        // The generator goes by i % 3 and the builder by i % 2, so six inputs in a row pair each
        // generator with both builders: mutated text meets the fast one at 0 and the piped one at
        // 3. The cast gives both branches one pointer type.
        TSQLBuilder *builder = (i % 2) ? static_cast<TSQLBuilder *>(&piped) : &fast;
        const QString problem = Check(context, entry, input, builder);
        if (!problem.isEmpty()) {
            ++failures;
            ADD_FAILURE() << "seed " << run.Seed << ", input " << i << ", entry " << entry
                          << ":\n" << input.toStdString() << "\n" << problem.toStdString();
        }
    }
    if (failures)
        std::cout << "[ FUZZ     ] failing seed " << run.Seed << std::endl;
}

} // namespace qbtest
