// The Access fixture: every statement is written as expected and its written text parses to
// the same tree; the statements on one table run through the mdbtools ODBC driver on a file
// made by our Jet writer and return the same rows as read and as written.

#include "ACCESSTestSupport.h"

#include "connections/AccessMeta.h"
#include "core/writers/jet/JetDatabase.h"
#include "querybuilder/core/ztParser.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/qb/QbOutsideReader.h"
#include "tests/support/qb/QbTreeDump.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

QString FixturePath(const QString &name)
{
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/access/fixtures/")
           + name;
}

QStringList ExpectedLines(const QString &name)
{
    QFile file(FixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

/// The tree's shape without the quoted marks: Access compares names without regard to case,
/// and the writer brackets a keyword that names a column ("t.from" comes back as "t.[from]").
QString Shape(AccessEnv &env, const QString &sql)
{
    TastPtr<TSQLSelectStatement> tree(env.Context.ParseSelectStatement(sql));
    return TreeShape(tree.get()).remove(QStringLiteral("{CaseSensitive}"));
}

/// Each statement of \a sqlFile written as the line of \a expectedFile, and parsing back to the
/// tree of the original; answers the written texts.
QStringList CheckFixture(const QString &sqlFile, const QString &expectedFile)
{
    const QStringList statements = FixtureStatements(FixturePath(sqlFile));
    const QStringList expected = ExpectedLines(expectedFile);
    EXPECT_EQ(statements.size(), expected.size());
    AccessEnv env;
    QStringList written;
    for (int i = 0; i < statements.size(); ++i) {
        QString text;
        try {
            text = StableText(env, statements[i], nullptr);
            EXPECT_EQ(Shape(env, text), Shape(env, statements[i])) << text.toStdString();
        } catch (const EztSQLError &e) {
            ADD_FAILURE() << statements[i].toStdString() << "\n" << e.what();
        }
        if (i < expected.size()) {
            EXPECT_EQ(text, expected[i]) << statements[i].toStdString();
        }
        written << text;
    }
    return written;
}

/// The fixture file: two tables with blanks in their names, NULLs and non-ASCII text.
void WriteFixtureFile(const QString &file)
{
    using namespace Jet;
    auto db = TJetDatabase::CreateNew(file);
    {
        auto t = db->CreateTable(QStringLiteral("Orders"),
                                 {{"Id", ctLong, 0, false, true}, {"Qty", ctLong},
                                  {"Ship Name", ctText, 40}, {"Ordered", ctDateTime}});
        const struct
        {
            int Id, Qty;
            const char *Ship;
            double Ordered;
        } rows[] = {{1, 1, "M\xC3\xBCller", 36526.5},   // 2000-01-01 12:00
                    {2, 3, "Smith", 40000.0},
                    {3, 2, nullptr, 45000.25},
                    {4, 5, "M\xC3\xA4rz & Co", 1.0}};
        for (const auto &r : rows) {
            t->SetInteger(0, r.Id);
            t->SetInteger(1, r.Qty);
            if (r.Ship)
                t->SetText(2, QString::fromUtf8(r.Ship));
            else
                t->SetNull(2);
            t->SetDateTime(3, r.Ordered);
            t->PostRow();
        }
        t->Finish();
    }
    {
        auto t = db->CreateTable(QStringLiteral("Order Details"),
                                 {{"OrderId", ctLong}, {"Unit Price", ctDouble}, {"Qty", ctLong}});
        const struct
        {
            int Order;
            double Price;
            int Qty;
        } rows[] = {{1, 2.5, 4}, {1, 10.0, 1}, {2, 0.125, 8}, {4, 99.0, 2}};
        for (const auto &r : rows) {
            t->SetInteger(0, r.Order);
            t->SetDouble(1, r.Price);
            t->SetInteger(2, r.Qty);
            t->PostRow();
        }
        t->Finish();
    }
    db->Commit();
}

} // namespace

TEST(ACCESSStatements, FixtureWrittenAsExpectedAndReparsedToTheSameTree)
{
    CheckFixture(QStringLiteral("access.sql"), QStringLiteral("access.expected"));
}

TEST(ACCESSStatements, OneTableStatementsReturnTheSameRowsAsWritten)
{
    const QStringList originals = FixtureStatements(FixturePath(QStringLiteral("live.sql")));
    const QStringList written = CheckFixture(QStringLiteral("live.sql"),
                                             QStringLiteral("live.expected"));
    ASSERT_EQ(originals.size(), written.size());
    if (testsupport::FindOdbcDriver(QStringLiteral("libmdbodbc.so")).isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << "the mdbtools ODBC driver is not installed (odbc-mdbtools)";
        GTEST_SKIP() << "the mdbtools ODBC driver is not installed (odbc-mdbtools)";
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.mdb"));
    WriteFixtureFile(file);
    TAccessDatabase db;
    db.SetName(file);
    ASSERT_TRUE(db.Connect());
    int withRows = 0;
    for (int i = 0; i < originals.size(); ++i) {
        const QStringList rows = QueryRows(db, originals[i]);
        EXPECT_EQ(QueryRows(db, written[i]), rows) << written[i].toStdString();
        withRows += rows.isEmpty() ? 0 : 1;
    }
    // Every statement returns rows: no comparison is between two empty answers.
    EXPECT_EQ(withRows, originals.size());
}
