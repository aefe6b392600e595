// The servers' own catalog SQL as a corpus: each SELECT statement and view body of the
// PostgreSQL information schema and system views and of MariaDB's sys schema, cut out with
// the export core's tokenizer, either builds a tree whose text parses again to itself or fails
// with EztSQLError at a token inside the statement.

#include "tests/support/qb/QbCorpus.h"
#include "QbTestSupport.h"

#include "querybuilder/core/ztParser.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace Qb;
using namespace qbtest;

TEST(QbCorpus, ServerCatalogSQLBuildsOrFailsInsideTheStatement)
{
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.size() < 3) {
        const std::string why = "the postgresql and mariadb-server scripts are not installed";
        if (::testsupport::UnderCI())
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    QbEnv env;
    int total = 0;
    int built = 0;
    for (const CorpusFile &file : files) {
        QFile f(file.Path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.Path.toStdString();
        const QString script = QString::fromUtf8(f.readAll());
        const QStringList queries = CutQueries(script, file.ServerKind);
        EXPECT_GT(queries.size(), 20) << file.Path.toStdString();
        int fileBuilt = 0;
        for (const QString &query : queries) {
            ++total;
            try {
                TastPtr<TSQLSelectStatement> tree = env.Parse(query);
                const QString text = env.Write(tree.get());
                TastPtr<TSQLSelectStatement> again = env.Parse(text);
                EXPECT_EQ(env.Write(again.get()).toStdString(), text.toStdString());
                ++built;
                ++fileBuilt;
            } catch (const EztSQLError &e) {
                const TztPos &pos = e.ErrorPos();
                ASSERT_GE(pos.Position, 0) << query.toStdString();
                ASSERT_LE(pos.Position, query.size()) << query.toStdString();
                if (pos.Position < query.size()) {
                    EXPECT_EQ(query.mid(pos.Position, e.TokenText().size()).toStdString(),
                              e.TokenText().toStdString())
                        << query.toStdString();
                }
            }
        }
        std::cout << "[ CORPUS   ] " << QDir(file.Path).dirName().toStdString() << ": "
                  << fileBuilt << " of " << queries.size() << " built" << std::endl;
    }
    std::cout << "[ CORPUS   ] " << built << " of " << total << " statements built" << std::endl;
}
