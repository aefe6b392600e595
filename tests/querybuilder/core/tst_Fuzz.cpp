// Fixed-seed fuzzing of the parser and the writers: corpus statements with tokens dropped,
// repeated or swapped, token soup, and random characters (NUL and lone surrogates included).
// Every input ends in a tree whose text parses again to itself, or in EztSQLError (or nil for
// the entries that answer nil). QB_FUZZ_SEED and QB_FUZZ_COUNT change the run;
// scripts/fuzz-parser.sh runs it with random seeds under the sanitizers.

#include "tests/support/qb/QbCorpus.h"
#include "QbTestSupport.h"

#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztScanner.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>

using namespace Qb;
using namespace qbtest;

namespace {

const char *const kVocabulary[] = {
    "select", "from", "where", "group", "by", "having", "order", "union", "all", "except",
    "intersect", "with", "recursive", "as", "on", "join", "left", "right", "full", "outer",
    "inner", "cross", "and", "or", "not", "in", "between", "like", "escape", "is", "null",
    "true", "false", "exists", "any", "some", "case", "when", "then", "else", "end", "cast",
    "limit", "offset", "into", "count", "sum", "min", "max", "distinct", "asc", "desc", "nulls",
    "first", "last", "a", "b", "t", "x1", "\"Q q\"", "`b`", "1", "2.5", "'s'", "'it''s'", "(",
    ")", ",", ".", ";", "*", "+", "-", "/", "%", "||", "=", "<>", "!=", "<", "<=", ">", ">=",
    "::", ":", "?", "[", "]", "--", "/*", "*/", "'", "\"", "\n", "\xC3\xA4", "\xF0\x9F\x98\x80"};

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

QString TokenSoup(std::mt19937 &random)
{
    const int count = std::uniform_int_distribution<int>(1, 60)(random);
    const int size = int(sizeof(kVocabulary) / sizeof(kVocabulary[0]));
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QString::fromUtf8(
            kVocabulary[std::uniform_int_distribution<int>(0, size - 1)(random)]);
    return words.join(QLatin1Char(' '));
}

/// The token texts of \a sql as the test dialect's scanner cuts them.
QStringList Tokens(const QString &sql)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<TTestScanner>());
    scanner->Scan(sql);
    QStringList tokens;
    for (int i = 0; i + 1 < scanner->GetTokenCount(); ++i)
        tokens << scanner->GetToken(i).Text;
    return tokens;
}

QString Mutated(const QStringList &corpus, std::mt19937 &random)
{
    QStringList tokens =
        Tokens(corpus.at(std::uniform_int_distribution<int>(0, int(corpus.size()) - 1)(random)));
    const int mutations = std::uniform_int_distribution<int>(1, 4)(random);
    for (int m = 0; m < mutations && !tokens.isEmpty(); ++m) {
        const int at = std::uniform_int_distribution<int>(0, int(tokens.size()) - 1)(random);
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0:
            tokens.removeAt(at);
            break;
        case 1: {
            const int times = std::uniform_int_distribution<int>(1, 30)(random);
            for (int i = 0; i < times; ++i)
                tokens.insert(at, tokens.at(at));
            break;
        }
        default: {
            const int other =
                std::uniform_int_distribution<int>(0, int(tokens.size()) - 1)(random);
            tokens.swapItemsAt(at, other);
            break;
        }
        }
    }
    return tokens.join(QLatin1Char(' '));
}

QStringList SmallCorpus()
{
    return {
        QStringLiteral(
            "select a, b from t where x = 1 and y in (1, 2) order by a desc nulls first"),
        QStringLiteral("with w(c) as (select 1 union all select c + 1 from w where c < 3) "
                       "select * from w"),
        QStringLiteral("select p.*, case when q.x is null then 'n' else q.y::text end as z from "
                       "p left join (select x, y from q) q on q.x = p.x limit 5 offset 1"),
        QStringLiteral("select count(distinct a) from t group by b having sum(c) > all "
                       "(select d from u) or exists (select 1) and e like 'x%' escape '!'"),
        QStringLiteral("select ?, :p, cast(a as numeric(10,2)) from \"T\u00e4\" t cross join "
                       "f(1, 2) g where not a between 1 and 2")};
}

/// One input through one entry; an empty text when all is well, else what went wrong.
QString Check(QbEnv &env, int entry, const QString &input, TSQLBuilder *builder)
{
    TztBaseSQLContext &c = env.Context;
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
        if (!tree)
            return QString();
        const QString text = GetNodeSQL(tree.get(), builder);
        TastPtr<TastNode> again;
        try {
            again.reset(parse(text));
        } catch (const EztSQLError &e) {
            return QStringLiteral("the written text does not parse: ") + text + "\n" + e.Message();
        }
        if (!again)
            return QStringLiteral("the written text does not parse: ") + text;
        const QString second = GetNodeSQL(again.get(), builder);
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

TEST(QbFuzz, EveryInputEndsInATreeOrTheParseError)
{
    const unsigned seed = qEnvironmentVariableIsSet("QB_FUZZ_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("QB_FUZZ_SEED"))
                              : 20240611U;
    const int count = qEnvironmentVariableIsSet("QB_FUZZ_COUNT")
                          ? qEnvironmentVariableIntValue("QB_FUZZ_COUNT")
                          : 3000;
    std::mt19937 random(seed);
    QStringList corpus = SmallCorpus();
    corpus << CorpusQueries();

    QbEnv env;
    TSQLBuilderPiped piped;
    piped.SetRightMargin(20);
    int failures = 0;
    for (int i = 0; i < count && failures < 5; ++i) {
        QString input;
        switch (i % 3) {
        case 0:
            input = Mutated(corpus, random);
            break;
        case 1:
            input = TokenSoup(random);
            break;
        default:
            input = RandomCharacters(random);
            break;
        }
        const int entry = std::uniform_int_distribution<int>(0, 6)(random);
        TSQLBuilder *builder = (i % 2) ? static_cast<TSQLBuilder *>(&piped) : &env.Fast;
        const QString problem = Check(env, entry, input, builder);
        if (!problem.isEmpty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << ", input " << i << ", entry " << entry << ":\n"
                          << input.toStdString() << "\n" << problem.toStdString();
        }
    }
    if (failures)
        std::cout << "[ FUZZ     ] failing seed " << seed << std::endl;
}
