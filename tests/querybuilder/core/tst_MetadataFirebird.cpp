// The InterBase/Firebird catalog on a real database: made with the server's isql tool and
// opened embedded (lock files in the test's folder) through a data set over Qt's Firebird
// driver.

#include "QbServers.h"

#include "tests/support/TestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztServerMetadata.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

// Creates a small Firebird database from a script, opens it through Qt's QIBASE driver and checks
// what the catalog queries put into a metadata container. The connection name ties the parts
// together: the test registers and opens the connection under it, and the provider's data sets
// find it by that name, so it must be open before anything is loaded. The same checks run under
// the Firebird and the InterBase syntax, each time with a new context and container. The
// connection is closed and removed only after both rounds.
const QString Connection = QStringLiteral("qb_firebird");

// Supplies only the data sets; the rest of the provider's behaviour comes from the base class.
class TFirebirdProvider : public TztBaseMetadataProvider
{
public:
    std::unique_ptr<TDataSet> CreateDataSet(const QString &sql) override
    {
        // Each call makes a new data set for its SQL on the shared connection, and the caller owns
        // it.
        return NewQtSqlDataSet(Connection, sql);
    }
};

// The %1 is replaced by the path of the database file. SET TERM changes the terminator to ^
// because the procedure's body holds semicolons, which would otherwise end the statement early.
// The two-column foreign key from CHILD to PARENT is what the relation checks look for.
const char *Script = R"(CREATE DATABASE '%1' USER 'SYSDBA';
CREATE TABLE PARENT (A INTEGER NOT NULL, B INTEGER NOT NULL, TITLE VARCHAR(40),
  PRIMARY KEY (A, B));
CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY, PA INTEGER, PB INTEGER,
  CONSTRAINT FK_CHILD FOREIGN KEY (PA, PB) REFERENCES PARENT (A, B));
CREATE VIEW V_PARENT AS SELECT A, B, TITLE FROM PARENT;
SET TERM ^ ;
CREATE PROCEDURE P_LIST RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^
SET TERM ; ^
COMMIT;
)";

} // namespace

TEST(QbMetadataFirebird, EmbeddedCatalog)
{
    // Decides what a missing tool or driver means: a failure under CI, a skipped test elsewhere.
    const bool ci = ::testsupport::UnderCI();
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty() || !QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"))) {
        if (ci)
            FAIL() << "isql-fb or Qt's Firebird driver missing under CI";
        GTEST_SKIP() << "firebird3.0-utils or libqt6sql6-ibase not installed";
    }
    // Holds the database and the lock files, and deletes them with the folder when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath(QStringLiteral("lock")));
    // Embedded Firebird keeps its lock files here instead of the system's folder.
    qputenv("FIREBIRD_LOCK", dir.filePath(QStringLiteral("lock")).toLocal8Bit());
    const QString path = dir.filePath(QStringLiteral("meta.fdb"));
    const testsupport::ProcessResult made =
        testsupport::Run(isql, {QStringLiteral("-q")}, 60000,
                         QString::fromLatin1(Script).arg(path).toUtf8());
    // A zero exit code is not enough; the file must exist too.
    if (made.ExitCode != 0 || !QFile::exists(path))
        TW_SKIP_MISSING("embedded Firebird cannot create a database: "
                        << made.Err.toStdString() << made.Out.toStdString());
    {
        // The handle lives only in this inner block. Qt wants no QSqlDatabase object of a
        // connection left when it is removed, and removal comes at the end of the test.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), Connection);
        db.setDatabaseName(path);
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open())
            TW_SKIP_MISSING("embedded Firebird cannot open the database: "
                            << db.lastError().text().toStdString());
    }
    // One real database serves both rounds; only the syntax provider differs.
    for (TQbServer server : {TQbServer::Firebird, TQbServer::InterBase}) {
        SCOPED_TRACE(server == TQbServer::Firebird ? "Firebird" : "InterBase");
        TServerSyntaxProvider syntax(server);
        TFirebirdProvider provider;
        TztBaseSQLContext context;
        TztMetadataContainer container(nullptr, &context);
        context.SetSyntaxProvider(&syntax);
        context.SetMetadataProvider(&provider);
        context.SetMetadataContainer(&container);

        // The same server gets a different answer depending on who asks: 1 with the Firebird
        // syntax, 2 with the InterBase syntax.
        EXPECT_EQ(syntax.IsSupportConnectedServer(&provider),
                  server == TQbServer::Firebird ? 1 : 2);
        // Neither a filter nor a database is given, so the system tables are loaded along with the
        // user's.
        container.LoadMetadata(nullptr, nullptr);
        QStringList user;
        int system = 0;
        for (int i = 0; i < container.GetObjectCount(); ++i) {
            TztMetadataObject *o = container.GetObject(i);
            if (o->System)
                ++system;
            else
                user << o->GetKindName() + QLatin1Char(':') + o->GetObjectNameStr();
        }
        // Sorting makes the comparison independent of the order in which the catalog returns the
        // objects.
        user.sort();
        EXPECT_EQ(user, QStringList({"procedure:P_LIST", "table:CHILD", "table:PARENT",
                                     "view:V_PARENT"}));
        EXPECT_GT(system, 10);   // the RDB$ tables, names trimmed of their padding
        TastPtr<TSQLQualifiedName> name(
            context.ParseQualifiedName(QStringLiteral("rdb$relations")));
        // Unquoted names fold to upper case in this dialect, so the lower-case text finds
        // RDB$RELATIONS.
        TztMetadataObject *relations = container.FindObject(name.get());
        ASSERT_NE(relations, nullptr);
        EXPECT_TRUE(relations->System);

        // The two-column key, pairs in order, on the referenced table.
        name.reset(context.ParseQualifiedName(QStringLiteral("parent")));
        TztMetadataObject *parent = container.FindObject(name.get());
        ASSERT_NE(parent, nullptr);
        // The foreign key is declared on CHILD, but the relation is kept on PARENT, the table it
        // refers to, and names CHILD as its child.
        ASSERT_EQ(parent->GetRelations()->GetCount(), 1);
        TztMetadataRelation *r = parent->GetRelations()->GetRelation(0);
        EXPECT_EQ(r->ChildObjectName()->Text(), QStringLiteral("CHILD"));
        ASSERT_EQ(r->KeyFields()->GetCount(), 2);
        // Equal positions in the two lists form a pair: A with PA, then B with PB.
        EXPECT_EQ(r->KeyFields()->GetItem(0)->GetUnquotedSQL(), QStringLiteral("A"));
        EXPECT_EQ(r->KeyFields()->GetItem(1)->GetUnquotedSQL(), QStringLiteral("B"));
        EXPECT_EQ(r->ChildFields()->GetItem(0)->GetUnquotedSQL(), QStringLiteral("PA"));
        EXPECT_EQ(r->ChildFields()->GetItem(1)->GetUnquotedSQL(), QStringLiteral("PB"));

        // Fields through the column probe.
        parent->EnsureMetadataLoaded();
        ASSERT_EQ(parent->GetFields()->GetCount(), 3);
        EXPECT_EQ(parent->GetFields()->GetField(2)->NameStrNotQuoted(), QStringLiteral("TITLE"));

        // A named database: nothing is read.
        TastPtr<TSQLQualifiedName> other(context.ParseQualifiedName(QStringLiteral("other")));
        EXPECT_FALSE(FirebirdLoadMetadataObjects(&context, &container, nullptr, other.get()));
        // The context holds plain pointers to these locals. The container and the provider are
        // destroyed before or around it, so they are emptied and detached while all of them still
        // exist.
        container.Clear();
        context.SetMetadataContainer(nullptr);
        context.SetMetadataProvider(nullptr);
        context.SetSyntaxProvider(nullptr);
    }
    // The false keeps Qt from opening the connection again just to return it. The temporary handle
    // is gone at the end of the statement, before the removal.
    QSqlDatabase::database(Connection, false).close();
    QSqlDatabase::removeDatabase(Connection);
}
