// The InterBase dialect on a real database: an embedded Firebird database made with the
// server's isql tool (the SQL InterBase and Firebird share). The fixture queries and every
// catalog query the provider sends parse, are written in two layouts, parse again to the same
// text and return the original's rows; the provider reads the fixture tables' fields (not-null
// flags, the two-column key, trimmed names, descriptions) and knows the server.

#include "IBTestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "tests/support/qb/QbEmbeddedFirebird.h"
#include "tests/support/qb/QbOutsideReader.h"
#include "tests/support/qb/QbQtSqlDataSet.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qb;
using namespace qbtest;

namespace {

const QString Connection = QStringLiteral("qb_interbase");

const char *Script = R"(SET NAMES UTF8;
CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;
CREATE TABLE PARENT (A INTEGER NOT NULL, B INTEGER NOT NULL, TITLE VARCHAR(40),
  PRICE NUMERIC(10,2), CONSTRAINT PK_PARENT PRIMARY KEY (A, B));
CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY, PA INTEGER, PB INTEGER, NAME VARCHAR(30),
  CONSTRAINT FK_CHILD FOREIGN KEY (PA, PB) REFERENCES PARENT (A, B));
CREATE INDEX IX_CHILD_NAME ON CHILD (NAME);
CREATE TABLE "Odd Table" ("Key" INTEGER NOT NULL, "a""b" VARCHAR(5));
COMMENT ON COLUMN PARENT.TITLE IS 'The title';
COMMENT ON COLUMN CHILD.NAME IS 'Name of the child';
SET TERM ^ ;
CREATE PROCEDURE P_LIST (N INTEGER) RETURNS (X INTEGER) AS
BEGIN X = N; SUSPEND; X = N + 1; SUSPEND; END^
SET TERM ; ^
INSERT INTO PARENT VALUES (1, 1, 'Äpfel und Birnen', 1.50);
INSERT INTO PARENT VALUES (1, 2, 'Plain', NULL);
INSERT INTO PARENT VALUES (2, 1, NULL, 3.25);
INSERT INTO PARENT VALUES (3, 1, 'Ünïcode ✓', 0);
INSERT INTO CHILD VALUES (10, 1, 1, 'alpha');
INSERT INTO CHILD VALUES (11, 1, 1, 'Alpine');
INSERT INTO CHILD VALUES (12, 1, 2, NULL);
INSERT INTO CHILD VALUES (13, NULL, NULL, 'orphan');
INSERT INTO CHILD VALUES (14, 2, 1, 'beta it''s');
INSERT INTO "Odd Table" VALUES (1, 'x"y');
INSERT INTO "Odd Table" VALUES (2, NULL);
COMMIT;
)";

/// Queries over the fixture in the SQL InterBase and Firebird share.
/// Queries over the fixture in the SQL InterBase and Firebird share.
QStringList FixtureQueries()
{
    return FixtureStatements(QStringLiteral(
        TARNWICK_SOURCE_DIR "/tests/querybuilder/dialects/interbase/fixtures/interbase.sql"));
}

/// The rows in a stable order: as the query orders them, else sorted.
QStringList RowsOf(const QString &sql)
{
    QStringList rows = QtSqlRows(Connection, sql);
    if (!sql.contains(QLatin1String("order by"), Qt::CaseInsensitive))
        rows.sort();
    return rows;
}

class IBLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString problem =
            OpenEmbeddedFirebird(*s_dir, QStringLiteral("ib.fdb"), Script, Connection);
        s_problem = problem.toStdString();
        s_fatal = ::testsupport::UnderCI();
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
        if (s_fatal)
            FAIL() << s_problem << " under CI";
        GTEST_SKIP() << s_problem;
    }

    /// \a sql parses, is written on one line and in the piped layout, each text parses again
    /// to itself and returns the original's rows.
    static void RoundTrip(IBEnv &env, const QString &sql)
    {
        QString oneLine;
        try {
            oneLine = StableText(env, sql, nullptr);
        } catch (const EztSQLError &e) {
            ADD_FAILURE() << sql.toStdString() << ": " << e.what();
            return;
        }
        TSQLBuilderPiped piped;
        piped.MainQueryFormat()->SetMainPartsFromNewLine(true);
        const QString lines = StableText(env.Context, sql, &piped);
        QStringList expected;
        try {
            expected = RowsOf(sql);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the server refuses " << sql.toStdString() << ": " << e.what();
            return;
        }
        EXPECT_EQ(RowsOf(oneLine), expected) << oneLine.toStdString();
        EXPECT_EQ(RowsOf(lines), expected) << lines.toStdString();
    }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline std::string s_problem;
    static inline bool s_fatal = false;
};

} // namespace

TEST_F(IBLive, FixtureQueriesComeBackWithTheSameRows)
{
    IBEnv env;
    const QStringList queries = FixtureQueries();
    EXPECT_GE(queries.size(), 30);
    for (const QString &sql : queries) {
        SCOPED_TRACE(sql.toStdString());
        RoundTrip(env, sql);
    }
    // The fixture has rows where the queries look: an empty result proves nothing.
    EXPECT_EQ(RowsOf(QStringLiteral("select id from child where name containing 'AL' "
                                    "order by id")),
              QStringList({"10", "11"}));
    EXPECT_EQ(RowsOf(QString::fromUtf8("select title from parent where title containing "
                                       "'\xC3\xBC'")),
              QStringList({QString::fromUtf8("\xC3\x9Cn\xC3\xAF" "code \xE2\x9C\x93")}));
}

TEST_F(IBLive, CatalogQueriesAreInterBaseThatReturnTheSameRows)
{
    // Every query the provider sends for the server probe, the objects, the relations and the
    // field lists is a corpus of the catalog's own SQL.
    IBEnv env;
    TQtSqlRecordingProvider recorder(Connection);
    TztMetadataContainer container(nullptr, &env.Context);
    env.Context.SetMetadataProvider(&recorder);
    env.Context.SetMetadataContainer(&container);
    EXPECT_EQ(env.Provider.IsSupportConnectedServer(&recorder), 2);
    container.LoadMetadata(nullptr, nullptr);
    QStringList user;
    for (int i = 0; i < container.GetObjectCount(); ++i)
        if (!container.GetObject(i)->System)
            user << container.GetObject(i)->GetObjectNameStr();
    user.sort();
    EXPECT_EQ(user, QStringList({"CHILD", "Odd Table", "PARENT", "P_LIST"}));

    for (const char *name : {"parent", "child"}) {
        TastPtr<TSQLQualifiedName> n(env.Context.ParseQualifiedName(QString::fromLatin1(name)));
        TztMetadataObject *object = container.FindObject(n.get());
        ASSERT_NE(object, nullptr) << name;
        env.Provider.LoadObjectFields(&env.Context, object);
    }
    const QStringList corpus = recorder.Sent;
    EXPECT_GE(corpus.size(), 8) << corpus.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(corpus.contains(TztIBSyntaxProvider::FieldsQuery(QStringLiteral("PARENT"))));
    container.Clear();
    env.Context.SetMetadataContainer(nullptr);
    env.Context.SetMetadataProvider(nullptr);
    for (const QString &sql : corpus) {
        SCOPED_TRACE(sql.toStdString());
        RoundTrip(env, sql);
    }
}

TEST_F(IBLive, FieldListsCarryFlagsKeysTrimmedNamesAndDescriptions)
{
    IBEnv env;
    TQtSqlRecordingProvider recorder(Connection);
    TztMetadataContainer container(nullptr, &env.Context);
    env.Context.SetMetadataProvider(&recorder);
    env.Context.SetMetadataContainer(&container);
    container.LoadMetadata(nullptr, nullptr);
    // Name, type, nullable, key, description.
    const std::pair<const char *, QStringList> expected[] = {
        {"parent",
         {"A:LONG:not null:key:", "B:LONG:not null:key:", "TITLE:VARYING:null::The title",
          "PRICE:INT64:null::"}},
        {"child",
         {"ID:LONG:not null:key:", "PA:LONG:null::", "PB:LONG:null::",
          "NAME:VARYING:null::Name of the child"}},
        {"\"Odd Table\"", {"Key:LONG:not null::", "a\"b:VARYING:null::"}},
    };
    for (const auto &[name, fields] : expected) {
        TastPtr<TSQLQualifiedName> n(env.Context.ParseQualifiedName(QString::fromLatin1(name)));
        TztMetadataObject *object = container.FindObject(n.get());
        ASSERT_NE(object, nullptr) << name;
        env.Provider.LoadObjectFields(&env.Context, object);
        QStringList actual;
        for (int i = 0; i < object->GetFields()->GetCount(); ++i) {
            const TztMetadataField *f = object->GetFields()->GetField(i);
            actual << QStringList{f->NameStrNotQuoted(), f->FieldTypeName,
                                  f->Nullable ? QStringLiteral("null")
                                              : QStringLiteral("not null"),
                                  f->PrimaryKey ? QStringLiteral("key") : QString(),
                                  f->LongDescription}
                          .join(QLatin1Char(':'));
        }
        EXPECT_EQ(actual, fields) << name;
    }
    container.Clear();
    env.Context.SetMetadataContainer(nullptr);
    env.Context.SetMetadataProvider(nullptr);
}
