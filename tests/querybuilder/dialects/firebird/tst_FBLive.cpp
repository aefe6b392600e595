// The Firebird dialect on a real database, opened embedded through Qt's Firebird driver: the
// fixture statements and every catalog query the provider and the Firebird metadata loaders
// send parse, are written back in two layouts, parse again to the same text, and the written
// texts return the rows of the original; the provider loads the fixture tables' fields and
// answers the server probe.

#include "FBTestSupport.h"

#include "tests/support/TestSupport.h"
#include "tests/support/qb/QbEmbeddedFirebird.h"
#include "tests/support/qb/QbOutsideReader.h"
#include "tests/support/qb/QbQtSqlDataSet.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztServerMetadata.h"
#include "querybuilder/core/ztStatements.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;
using namespace qbtest;

namespace {

const QString Connection = QStringLiteral("qb_firebird_dialect");

const char *Script = R"(SET NAMES UTF8;
CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL, NAME VARCHAR(40), CITY VARCHAR(30),
  CREDIT NUMERIC(10,2), CONSTRAINT PK_CUSTOMER PRIMARY KEY (ID));
CREATE TABLE ORDERS (CUST_ID INTEGER NOT NULL, LINE_NO INTEGER NOT NULL, ITEM VARCHAR(20),
  QTY INTEGER, PRIMARY KEY (CUST_ID, LINE_NO));
CREATE INDEX IX_ORDERS_ITEM ON ORDERS (ITEM);
COMMENT ON COLUMN CUSTOMER.NAME IS 'the name';
INSERT INTO CUSTOMER VALUES (1, 'Müller', 'Praha', 150.50);
INSERT INTO CUSTOMER VALUES (2, 'Žofie Nováková', 'Brno', 20);
INSERT INTO CUSTOMER VALUES (3, '東京 Trading', NULL, NULL);
INSERT INTO CUSTOMER VALUES (4, 'O''Hara', 'Praha', 300);
INSERT INTO CUSTOMER VALUES (5, NULL, 'Ostrava', 0);
INSERT INTO ORDERS VALUES (1, 1, 'Bolt', 3);
INSERT INTO ORDERS VALUES (1, 2, 'Nut', NULL);
INSERT INTO ORDERS VALUES (2, 1, 'Bracket', 1);
INSERT INTO ORDERS VALUES (4, 1, 'Nut', 10);
INSERT INTO ORDERS VALUES (4, 2, NULL, 2);
COMMIT;
)";

/// The rows of \a sql, each row's values joined by "|" (NULL for a null), in the order the
/// server returns them; "ERROR: " and the driver's text when the server refuses the query.
QStringList Rows(const QString &sql)
{
    QSqlQuery query(QSqlDatabase::database(Connection));
    query.setForwardOnly(true);
    if (!query.exec(sql))
        return {QStringLiteral("ERROR: ") + query.lastError().text()};
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

/// Rows compared as the query promises them: in order with an ORDER BY, else as a multiset.
QStringList Comparable(const QString &sql, QStringList rows)
{
    if (!sql.contains(QLatin1String("order by"), Qt::CaseInsensitive))
        rows.sort();
    return rows;
}

class FBLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString problem =
            OpenEmbeddedFirebird(*s_dir, QStringLiteral("dialect.fdb"), Script, Connection);
        s_problem = problem.toStdString();
        s_fail = ::testsupport::UnderCI();
    }

    static void TearDownTestSuite()
    {
        CloseEmbeddedFirebird(Connection);
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        if (s_problem.empty())
            return;
        if (s_fail)
            FAIL() << s_problem << " (under CI)";
        GTEST_SKIP() << s_problem;
    }

    /// Parses \a sql, writes it on one line and in the piped layout, checks that each written
    /// text parses to the same text and returns the rows of the original. Answers the
    /// one-line text ("" after a failure).
    static QString RoundTrip(FbEnv &env, const QString &sql)
    {
        const QStringList original = Rows(sql);
        EXPECT_FALSE(!original.isEmpty() && original.first().startsWith("ERROR: "))
            << "the server refuses the original: " << original.first().toStdString() << "\n"
            << sql.toStdString();
        TSQLBuilderPiped piped;
        QString oneLine;
        for (TSQLBuilder *builder : {static_cast<TSQLBuilder *>(&env.Fast),
                                     static_cast<TSQLBuilder *>(&piped)}) {
            QString written;
            try {
                TastPtr<TSQLSelectStatement> tree(env.Parse(sql));
                written = env.Write(tree.get(), builder);
                TastPtr<TSQLSelectStatement> again(env.Parse(written));
                EXPECT_EQ(env.Write(again.get(), builder).toStdString(), written.toStdString());
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what() << "\n" << sql.toStdString();
                return QString();
            }
            EXPECT_EQ(Comparable(sql, Rows(written)), Comparable(sql, original))
                << sql.toStdString() << "\nwritten: " << written.toStdString();
            if (builder == &env.Fast)
                oneLine = written;
        }
        return oneLine;
    }

    static QTemporaryDir *s_dir;
    static std::string s_problem;
    static bool s_fail;
};

QTemporaryDir *FBLive::s_dir = nullptr;
std::string FBLive::s_problem;
bool FBLive::s_fail = false;

} // namespace

TEST_F(FBLive, FixtureStatementsReturnTheRowsOfTheOriginal)
{
    const QStringList statements = FixtureStatements(
        testsupport::SourceDir()
        + QStringLiteral("/tests/querybuilder/dialects/firebird/fixtures/firebird.sql"));
    ASSERT_GT(statements.size(), 30);
    FbEnv env;
    env.Provider.SetServerVersion(svFirebird2_5);
    for (const QString &sql : statements)
        RoundTrip(env, sql);
    // The Firebird parts written as the server reads them.
    EXPECT_EQ(RoundTrip(env, QStringLiteral("select first 2 skip 1 id from customer "
                                            "plan (customer natural) order by id")),
              "Select First 2 Skip 1 id From customer Plan (customer Natural) Order By id");
    EXPECT_EQ(RoundTrip(env, QStringLiteral("select list(distinct city) from customer")),
              "Select list(Distinct city) From customer");
}

TEST_F(FBLive, CatalogQueriesOfTheProviderRoundTrip)
{
    FbEnv env;
    TQtSqlRecordingProvider recorded(Connection);
    TztMetadataContainer container(nullptr, &env.Context);
    env.Context.SetMetadataProvider(&recorded);
    env.Context.SetMetadataContainer(&container);

    EXPECT_EQ(env.Provider.IsSupportConnectedServer(&recorded), 1);
    ASSERT_TRUE(FirebirdLoadMetadataObjects(&env.Context, &container, nullptr, nullptr));
    ASSERT_TRUE(FirebirdLoadMetadataRelations(&env.Context, &container, nullptr, nullptr));

    // The fields of the fixture tables: trimmed names, the NOT NULL flags, the key columns
    // (two of them in ORDERS), the types and the description.
    QStringList fields;
    for (const char *table : {"CUSTOMER", "ORDERS"}) {
        TastPtr<TSQLQualifiedName> name(env.Context.ParseQualifiedName(QLatin1String(table)));
        TztMetadataObject *object = container.FindObject(name.get());
        ASSERT_NE(object, nullptr) << table;
        object->GetFields()->Clear();
        env.Provider.LoadObjectFields(&env.Context, object);
        for (int i = 0; i < object->GetFields()->GetCount(); ++i) {
            const TztMetadataField *f = object->GetFields()->GetField(i);
            fields << f->NameStr() + QLatin1Char(':') + f->FieldTypeName
                          + (f->PrimaryKey ? QStringLiteral("*") : QString())
                          + (f->Nullable ? QString() : QStringLiteral("!"))
                          + (f->LongDescription.isEmpty() ? QString()
                                                          : QLatin1Char(' ') + f->LongDescription);
        }
    }
    EXPECT_EQ(fields.join(QLatin1Char(',')).toStdString(),
              "ID:LONG*!,NAME:VARYING the name,CITY:VARYING,CREDIT:INT64,"
              "CUST_ID:LONG*!,LINE_NO:LONG*!,ITEM:VARYING,QTY:LONG");

    // Every statement sent, existence probes included, is Firebird SQL of this dialect.
    const QStringList sent = recorded.Sent;
    EXPECT_GE(sent.size(), 5) << sent.join('\n').toStdString();
    container.Clear();
    env.Context.SetMetadataContainer(nullptr);
    env.Context.SetMetadataProvider(nullptr);
    env.Provider.SetServerVersion(svFirebird2_5);
    for (const QString &sql : sent)
        RoundTrip(env, sql);
}
