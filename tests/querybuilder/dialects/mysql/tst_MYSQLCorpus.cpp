// MariaDB's sys schema as a corpus: its SELECT statements and view bodies parse, round-trip,
// and on the tests' server return the rows of the original (the bodies over volatile server
// state only need to run).

#include "MYSQLTestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztParser.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbCorpus.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qb;
using namespace qbtest;

namespace {

/// Whether a body's rows can be compared: it reads the information schema only, not the
/// server's activity (performance schema, process list, clock).
bool Stable(const QString &query)
{
    if (!query.contains(QLatin1String("information_schema"), Qt::CaseInsensitive))
        return false;
    for (const char *word : {"performance_schema", "processlist", "now()", "sysdate"})
        if (query.contains(QLatin1String(word), Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace

TEST(MYSQLCorpus, SysSchemaParsesRoundTripsAndRuns)
{
    const QString path = QStringLiteral("/usr/share/mysql/mysql_sys_schema.sql");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (::testsupport::UnderCI())
            FAIL() << "mariadb-server's sys schema script is not installed";
        GTEST_SKIP() << "mariadb-server's sys schema script is not installed";
    }
    const QStringList queries = CutQueries(QString::fromUtf8(f.readAll()), 5);
    std::unique_ptr<TODBCDatabase> db;
    if (const MetaBackend *backend = MariaDBBackend()) {
        db = backend->NewDatabase();
        ASSERT_TRUE(db->Connect());
    }
    MySQLEnv env;
    int built = 0, ran = 0, sameRows = 0;
    QStringList refused;
    for (const QString &query : queries) {
        QString text;
        try {
            text = StableText(env, query, nullptr);
        } catch (const EztSQLError &e) {
            refused << e.TokenText();
            continue;
        }
        ++built;
        if (!db)
            continue;
        QStringList expected;
        try {
            expected = QueryRows(*db, query);
        } catch (const Exception &) {
            continue;   // the original does not run here (a sys object that is not installed)
        }
        QStringList rows;
        try {
            rows = QueryRows(*db, text);
        } catch (const Exception &e) {
            ADD_FAILURE() << e.what() << "\n" << text.left(400).toStdString();
            continue;
        }
        ++ran;
        if (!Stable(query))
            continue;
        EXPECT_EQ(rows, expected) << text.left(400).toStdString();
        ++sameRows;
    }
    std::cout << "[ CORPUS   ] mysql_sys_schema.sql: " << built << " of " << queries.size()
              << " built, " << ran << " ran, " << sameRows << " returned the same rows"
              << std::endl;
    if (!refused.isEmpty())
        std::cout << "[ CORPUS   ] first refused tokens: "
                  << refused.mid(0, 20).join(QLatin1Char(' ')).toStdString() << std::endl;
    EXPECT_GT(built, 0);
}
