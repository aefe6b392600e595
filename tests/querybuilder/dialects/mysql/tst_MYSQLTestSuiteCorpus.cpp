// MariaDB's regression suite (mariadb-test-data, mysql-test/main/*.test) as a corpus: the
// SELECT statements the suite expects to succeed (not under an "--error" line), cut out of the
// test scripts past their own commands; what parses must round-trip to a stable text. The
// counts and the first tokens the grammar refuses are printed. The normal run reads every
// fifth script; QB_CORPUS_FULL=1 reads them all.

#include "MYSQLTestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace Qb;
using namespace qbtest;

TEST(MYSQLTestSuiteCorpus, SuiteSelectsThatParseRoundTrip)
{
    const QStringList files = MariaDBSuiteScripts();
    if (files.isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << "mariadb-test-data is not installed";
        GTEST_SKIP() << "mariadb-test-data is not installed";
    }
    const bool full = qgetenv("QB_CORPUS_FULL") == "1";
    int total = 0, built = 0, unstable = 0, read = 0;
    QHash<QString, int> refused;
    MySQLEnv env;
    for (int i = 0; i < files.size(); ++i) {
        if (!full && i % 5 != 0)
            continue;
        QFile f(files[i]);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++read;
        for (const QString &query : SuiteSelects(QString::fromUtf8(f.readAll()))) {
            ++total;
            QString first;
            try {
                first = env.OneLine(query);
            } catch (const EztSQLError &e) {
                ++refused[e.TokenText().toLower()];
                continue;
            }
            if (first.startsWith(QLatin1String("ERROR: "))) {
                TastPtr<TSQLSelectStatement> tree;
                try {
                    tree = env.Parse(query);
                } catch (const EztSQLError &e) {
                    ++refused[e.TokenText().toLower()];
                }
                continue;
            }
            ++built;
            const QString second = env.OneLine(first);
            if (second != first) {
                ++unstable;
                ADD_FAILURE() << files[i].toStdString() << ":\n  " << query.toStdString()
                              << "\n  " << first.toStdString() << "\n  " << second.toStdString();
            }
        }
    }
    std::vector<std::pair<int, QString>> ranked;
    for (auto it = refused.begin(); it != refused.end(); ++it)
        ranked.emplace_back(it.value(), it.key());
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList top;
    for (size_t i = 0; i < ranked.size() && i < 15; ++i)
        top << QStringLiteral("%1 (%2)").arg(ranked[i].second).arg(ranked[i].first);
    std::cout << "[ CORPUS   ] mysql-test/main: " << read << " scripts, " << total
              << " SELECTs, " << built << " parsed and written, " << unstable
              << " unstable; first refused tokens: "
              << top.join(QStringLiteral(", ")).toStdString() << std::endl;
    EXPECT_GT(built, total / 4);
}
