/*
 * Runs the ODBC database class against live data sources and checks what it reports: catalog,
 * types, keys, queries, transactions, threads and errors. Many tests loop over the back ends with
 * FOR_EACH_BACKEND, open one through Connected, and then read metadata that loads in steps, first
 * the list of tables, then the fields or keys of one table. These tests read the same named
 * tables, so one that writes rows has to take them out again. The later tests leave those tables
 * aside and use a file data source, bare mapping functions, or a Jet file read through an ODBC 2
 * driver.
 */
#include "MetaFixture.h"

#include "connections/ODBCDataSources.h"
#include "core/meta/DataSet.h"
#include "core/writers/jet/JetDatabase.h"
#include "drivers/odbc/ODBCApi.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

using namespace testsupport;

namespace {

// Expands to a loop whose body is the else branch of an if, so the block written after the macro
// runs for a back end without a SkipReason, while one with a reason is just noted. Inside that
// block, continue goes on to the next back end, but a failing ASSERT_ macro returns from the whole
// test, and the back ends after it are not tried.
#define FOR_EACH_BACKEND(b)                                                              \
    for (const MetaBackend &b : MetaBackends())                                          \
        if (!b.SkipReason.isEmpty()) {                                                   \
            NoteMissing(b.Label.toStdString() + ": " + b.SkipReason.toStdString());      \
        } else

// Uses EXPECT_TRUE because the ASSERT_ macros return without a value and so do not compile in a
// function with a result. The database is therefore returned even when Connect gave false, and the
// failure is on record by then.
std::unique_ptr<TODBCDatabase> Connected(const MetaBackend &b)
{
    std::unique_ptr<TODBCDatabase> db = b.NewDatabase();
    EXPECT_TRUE(db->Connect());
    return db;
}

// Keeps the order of the collection, so a test that compares the result with a list also checks
// the order of the columns or tables.
QStringList Names(const TCoreNamedItemCollection &c)
{
    QStringList names;
    for (int i = 0; i < c.Count(); ++i)
        names << c.GetItem(i)->Name;
    return names;
}

// Find looks in the list already read, so the list is loaded first. The search includes the back
// end's schema, and the callers check the result for null before they use it.
TCoreTable *Table(TODBCDatabase &db, const QString &name, const MetaBackend &b)
{
    db.Tables().EnsureListLoaded();
    return db.Tables().Find(name, b.Schema);
}

// Gives the first field of the first row as text. With no row the test is marked as failed and an
// empty string comes back, so the caller's comparison still runs.
QString ScalarText(TODBCDatabase &db, const QString &sql)
{
    // The data set is the one the database shares between ExecuteQuery calls, so it is closed here
    // and not deleted. The value is copied out before the close.
    TDataSet *q = db.ExecuteQuery(sql, qfForwardOnly);
    EXPECT_FALSE(q->Eof()) << sql.toStdString();
    const QString value = q->Eof() ? QString() : q->Field(0)->AsString();
    q->Close();   // no read lock left behind (SQLite locks the file for readers)
    return value;
}

TEST(ODBCDatabase, DescribesTheDataSource)
{
    // One row per back end with the server kind, the quote characters and whether schemas are
    // used. Open and Close are plain chars, turned into QLatin1Char for the comparison.
    struct Expect { TBackend Kind; TServerKind Server; char Open, Close; bool Schemas; };
    const Expect expects[] = {
        {TBackend::SQLite, ServerKind::Generic, '"', '"', false},
        {TBackend::PostgreSQL, ServerKind::PostgreSQL, '"', '"', true},
        {TBackend::MariaDB, ServerKind::MySQL, '`', '`', false},
    };
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = Connected(b);
        // The kind serves as the array index, so the rows of expects have to stay in the order of
        // the TBackend values. The Kind stored in a row is not compared with b.Kind, and a new
        // back end needs a row of its own.
        const Expect &e = expects[int(b.Kind)];
        EXPECT_TRUE(db->GetConnected());
        EXPECT_EQ(db->ServerKind(), e.Server) << db->Description().DBMSName.toStdString();
        EXPECT_EQ(db->GetOpenQuote(), QLatin1Char(e.Open));
        EXPECT_EQ(db->GetCloseQuote(), QLatin1Char(e.Close));
        EXPECT_EQ(db->UsesSchemas(), e.Schemas);
        EXPECT_FALSE(db->GetCatalogName().isEmpty());
        EXPECT_TRUE(db->SupportsIsolationLevel(tilDefault));
        EXPECT_TRUE(db->SupportsIsolationLevel(tilSerializable));
        EXPECT_FALSE(db->KindCapability());

        // The type list is read anew at every connect, never appended to.
        const int types = db->Description().TypeDefs.Count();
        // Drivers report different numbers of types, so this count is just a lower bound. The
        // exact number is kept in types and compared after the second connect: with 20 types, a
        // list that was appended to would show 40.
        EXPECT_GT(types, 5);
        db->Disconnect();
        EXPECT_FALSE(db->GetConnected());
        db->Connect();
        EXPECT_EQ(db->Description().TypeDefs.Count(), types);
        EXPECT_NE(db->Description().TypeDefs.FindByName("varchar"), nullptr);
    }
}

TEST(ODBCDatabase, ListsTablesAndViewsLazilyWithTheSystemSwitch)
{
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = Connected(b);
        // Connecting alone does not read the table list; that waits for EnsureListLoaded.
        EXPECT_FALSE(db->Tables().ListLoaded);
        db->Tables().EnsureListLoaded();
        db->Views().EnsureListLoaded();
        const QStringList tables = Names(db->Tables());
        for (const QString &t : {QString("parent"), QString("child"), QString("a_b"),
                                 QString("axb"), QString("alltypes"), OddTableName()})
            EXPECT_TRUE(tables.contains(t)) << t.toStdString();
        // The view must show up in the view list alone. The tables are checked with contains,
        // which allows further tables, while the list of views has to match exactly.
        EXPECT_FALSE(tables.contains("v_parent"));
        EXPECT_EQ(Names(db->Views()), QStringList{"v_parent"});
        for (int i = 0; i < db->Tables().Count(); ++i) {
            EXPECT_FALSE(db->Tables().GetItem(i)->System);
            EXPECT_EQ(db->Tables().GetItem(i)->NameSpace, b.Schema);
        }
        // Details wait until asked for.
        TCoreTable *parent = db->Tables().Find("parent", b.Schema);
        ASSERT_NE(parent, nullptr);
        // Having the table in the list does not mean its fields or indexes were read. These checks
        // have to come before the EnsureLoaded call below, which changes the state they look at.
        EXPECT_FALSE(parent->Fields().Loaded);
        EXPECT_FALSE(parent->Indexes().Loaded);
        parent->Fields().EnsureLoaded();
        EXPECT_EQ(Names(parent->Fields()), (QStringList{"a", "b", "title"}));
        TCoreView *view = db->Views().Find("v_parent", b.Schema);
        ASSERT_NE(view, nullptr);
        view->Fields().EnsureLoaded();
        EXPECT_EQ(Names(view->Fields()), (QStringList{"a", "b", "title"}));

        // With the switch on, the server's own tables come too, marked as system objects.
        std::unique_ptr<TODBCDatabase> all = b.NewDatabase();
        // Set before the list is loaded, as the switch decides what goes into it. A second
        // database is used because the list of the first one is already read and serves as the
        // measure.
        all->ShowSystemObjects = true;
        all->Connect();
        all->Tables().EnsureListLoaded();
        int system = 0;
        for (int i = 0; i < all->Tables().Count(); ++i)
            system += all->Tables().GetItem(i)->System ? 1 : 0;
        EXPECT_GE(all->Tables().Count(), db->Tables().Count());
        // Taking the system tables away has to leave just what the plain list holds. If the full
        // list has 70 tables and 64 are marked System, the plain list must have 6.
        EXPECT_EQ(all->Tables().Count() - system, db->Tables().Count());
    }
}

TEST(ODBCDatabase, LoadsFieldsWithTypesSizesAndNullability)
{
    // Type and Size hold one value per back end, picked by int(b.Kind). A Size of -1 means that
    // the size is not compared for that back end, as with c_dec and c_ts on SQLite.
    struct Col { const char *Name; TSQLFieldType Type[3]; qint64 Size[3]; bool NotNull; };
    // Per back end: SQLite, PostgreSQL, MariaDB (as their drivers report the columns).
    const Col cols[] = {
        {"c_int", {sqlftInteger, sqlftInteger, sqlftInteger}, {9, 10, 10}, true},
        {"c_small", {sqlftSmallint, sqlftSmallint, sqlftSmallint}, {5, 5, 5}, false},
        {"c_big", {sqlftBigint, sqlftBigint, sqlftBigint}, {19, 19, 19}, false},
        {"c_dec", {sqlftVarchar, sqlftNumeric, sqlftDecimal}, {-1, 10, 10}, false},
        {"c_char", {sqlftChar, sqlftChar, sqlftChar}, {5, 5, 5}, false},
        {"c_varchar", {sqlftVarchar, sqlftVarchar, sqlftVarchar}, {30, 30, 30}, true},
        {"c_text", {sqlftLongvarchar, sqlftLongvarchar, sqlftLongvarchar}, {0, 0, 0}, false},
        {"c_date", {sqlftDate, sqlftDate, sqlftDate}, {0, 0, 0}, false},
        {"c_time", {sqlftTime, sqlftTime, sqlftTime}, {0, 8, 8}, false},
        {"c_ts", {sqlftTimestamp, sqlftTimestamp, sqlftTimestamp}, {-1, 26, 19}, false},
        {"c_bin", {sqlftLongvarbinary, sqlftLongvarbinary, sqlftLongvarbinary}, {0, 0, 0},
         false},
    };
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = Connected(b);
        TCoreTable *t = Table(*db, "alltypes", b);
        ASSERT_NE(t, nullptr);
        t->Fields().EnsureLoaded();
        // cols describes 11 of the 13 columns; the other two are covered by this count alone. It
        // is an ASSERT, so a wrong number of columns ends the test before the columns are looked
        // up one by one.
        ASSERT_EQ(t->Fields().Count(), 13);
        const int k = int(b.Kind);
        for (const Col &c : cols) {
            TCoreField *f = t->Fields().Find(c.Name);
            ASSERT_NE(f, nullptr) << c.Name;
            EXPECT_EQ(f->FieldType, c.Type[k]) << c.Name << " " << f->TypeName.toStdString();
            if (c.Size[k] >= 0) {
                EXPECT_EQ(f->Size, c.Size[k]) << c.Name;
            }
            EXPECT_EQ(f->NotNull, c.NotNull) << c.Name;
            EXPECT_FALSE(f->AutoIncrement) << c.Name;
            EXPECT_FALSE(f->TypeName.isEmpty()) << c.Name;
            // The type name reported for the column must also be found in the database's own list
            // of types, so that a field can be traced to its type description.
            EXPECT_NE(db->DataTypes().FindDataType(f->TypeName), nullptr) << c.Name;
        }
        // c_dec has Size 10 and Precision 2 where the driver reports a numeric or decimal type.
        // SQLite's driver reports the same column as varchar, so its Precision stays 0.
        EXPECT_EQ(t->Fields().Find("c_dec")->Precision, b.Kind == TBackend::SQLite ? 0 : 2);
    }
}

// In the pattern arguments of the ODBC catalog functions an underscore stands for one character of
// whatever kind. Passed on unescaped, "a_b" would match "axb" too, and the fields of a_b would
// come back as x1, y1 and y2 instead of x1 alone.
TEST(ODBCDatabase, UnderscoreInATableNameMatchesOnlyThatTable)
{
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = Connected(b);
        TCoreTable *ab = Table(*db, "a_b", b);
        TCoreTable *axb = Table(*db, "axb", b);
        ASSERT_TRUE(ab && axb);
        ab->Fields().EnsureLoaded();
        axb->Fields().EnsureLoaded();
        EXPECT_EQ(Names(ab->Fields()), QStringList{"x1"});
        EXPECT_EQ(Names(axb->Fields()), (QStringList{"y1", "y2"}));
    }
}

TEST(ODBCDatabase, IndexesPrimaryKeyAndForeignKeys)
{
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = Connected(b);

        // The composite key is one primary index over (a, b), never listed twice under the
        // key's name; the equal unique index is either that index or stays a plain unique one.
        TCoreTable *parent = Table(*db, "parent", b);
        ASSERT_NE(parent, nullptr);
        parent->Indexes().EnsureLoaded();
        TCoreIndex *pk = nullptr;
        // Walks through the whole list instead of stopping at the first primary index, so that a
        // second one is noticed: pk is then no longer null when the check is reached.
        for (int i = 0; i < parent->Indexes().Count(); ++i) {
            TCoreIndex *ix = parent->Indexes().GetItem(i);
            EXPECT_TRUE(ix->Unique) << ix->Name.toStdString();
            if (ix->Primary) {
                EXPECT_EQ(pk, nullptr) << "second primary index " << ix->Name.toStdString();
                pk = ix;
            }
        }
        ASSERT_NE(pk, nullptr);
        // The text holds the quoted column names in key order, joined by a comma and a blank, so
        // it also proves that a comes before b. The expected value is built with QuoteName because
        // the quote character differs between the back ends.
        EXPECT_EQ(GetIndexColumnsText(*pk), db->QuoteName("a") + ", " + db->QuoteName("b"));
        EXPECT_EQ(parent->Indexes().Count(), 2);   // and parent_ab or SQLite's own index
        TCoreIndex *ab = parent->Indexes().Find("parent_ab");
        ASSERT_NE(ab, nullptr);
        EXPECT_EQ(ab->Primary, b.Kind == TBackend::SQLite);   // SQLite's key has no name

        // The descending part, where the driver reports directions (SQLite's does not).
        TCoreTable *child = Table(*db, "child", b);
        ASSERT_NE(child, nullptr);
        child->Indexes().EnsureLoaded();
        TCoreIndex *desc = child->Indexes().Find("child_desc");
        ASSERT_NE(desc, nullptr);
        EXPECT_FALSE(desc->Unique);
        ASSERT_EQ(desc->Parts.Count(), 2);
        EXPECT_EQ(desc->Parts.GetItem(0)->FieldName, "score");
        EXPECT_EQ(desc->Parts.GetItem(1)->FieldName, "note");
        EXPECT_EQ(desc->Parts.GetItem(0)->Desc, b.Kind != TBackend::SQLite);
        EXPECT_FALSE(desc->Parts.GetItem(1)->Desc);
        // Index counts from 1 while GetItem counts from 0, so the second part has Index 2.
        EXPECT_EQ(desc->Parts.GetItem(1)->Index, 2);

        // The foreign key with its rules; SQLite names no keys, and its key still loads.
        child->ForeignKeys().EnsureLoaded();
        ASSERT_EQ(child->ForeignKeys().Count(), 1);
        // Taken by position, since the key has an empty name on SQLite and could not be looked up
        // by name there.
        TCoreForeignKey *fk = child->ForeignKeys().GetItem(0);
        EXPECT_EQ(fk->Name, b.Kind == TBackend::SQLite ? QString() : QString("fk_child_parent"));
        EXPECT_EQ(fk->KeyColumns, (QStringList{"pa", "pb"}));
        EXPECT_EQ(fk->ForeignTableName, "parent");
        EXPECT_EQ(fk->ForeignTableSchema, b.Schema);
        EXPECT_TRUE(fk->ForeignTableCatalog.isEmpty());   // the database's own catalog
        EXPECT_EQ(fk->ForeignKeyColumns, (QStringList{"a", "b"}));
        EXPECT_EQ(fk->DeleteAction, fkaCascade);
        // The MariaDB driver reports RESTRICT where the other two report NO ACTION, so the
        // expected rule depends on the back end. MariaDB treats the two rules alike.
        EXPECT_EQ(fk->UpdateAction, b.Kind == TBackend::MariaDB ? fkaRestrict : fkaNoAction);
    }
}

TEST(ODBCDatabase, OddNameRoundTripsThroughAGeneratedSelect)
{
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = Connected(b);
        TCoreTable *odd = Table(*db, OddTableName(), b);
        ASSERT_NE(odd, nullptr);
        odd->Fields().EnsureLoaded();
        ASSERT_EQ(Names(odd->Fields()), (QStringList{"id", OddColumnName()}));
        // Builds the statement from the names as the catalog returned them and not from the
        // constants, so a name damaged on its way in would fail in the server as well. Both names
        // go in quoted, the table through GetQualifiedName(true).
        const QString sql = "SELECT " + db->QuoteName(odd->Fields().GetItem(1)->Name) + " FROM "
                            + odd->GetQualifiedName(true);
        std::unique_ptr<TDataSet> q = db->CreateQuery(sql, qfForwardOnly);
        q->Open();
        ASSERT_FALSE(q->Eof());
        EXPECT_EQ(q->Field(0)->FieldName, OddColumnName());
        EXPECT_EQ(q->Field(0)->AsString(), QString::fromUtf8("gr\xC3\xBC\xC3\x9F"));
        TCoreDatabase::ReleaseDataSet(q);
    }
}

// A table outside the default schema, with names outside ASCII in schema, table and column,
// is listed, found by its qualified name and read through a generated select, as the export
// does. psqlODBC listed only the schemas on the search path, so such a table was never found.
TEST(ODBCDatabase, NonAsciiNamesOutsideTheDefaultSchemaAreFound)
{
    const QString schema = QString::fromUtf8("g\xC3\xABo_\xC3\xBC");
    // The literal is split because a hex escape takes in as many hex digits as follow it. Written
    // in one piece, the d of "dte" would become part of the escape. The same goes for the "e" at
    // the end of the column name.
    const QString table = QString::fromUtf8("st\xC3\xA4" "dte_\xC3\xBC");
    const QString column = QString::fromUtf8("gr\xC3\xB6\xC3\x9F" "e");
    const QString value = QString::fromUtf8("Z\xC3\xBCrich \xE2\x82\xAC");
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = Connected(b);
        // Schemas on PostgreSQL; the others list their connection's own database.
        const bool schemas = b.Kind == TBackend::PostgreSQL;
        const QString qualified = schemas ? db->QuoteName(schema) + u'.' + db->QuoteName(table)
                                          : db->QuoteName(table);
        // The schema is created only if it is not there yet, because the DROP TABLE at the end of
        // the loop leaves it in place and a later run finds it again.
        if (schemas)
            db->ExecuteQuery("CREATE SCHEMA IF NOT EXISTS " + db->QuoteName(schema),
                             qfNoResultSet);
        // Clears away a table left by a run that stopped at one of the ASSERT_ lines below, which
        // return before the final DROP TABLE. Without this, the CREATE TABLE would fail on the
        // next run.
        db->ExecuteQuery("DROP TABLE IF EXISTS " + qualified, qfNoResultSet);
        db->ExecuteQuery("CREATE TABLE " + qualified + " (id INTEGER, " + db->QuoteName(column)
                             + " VARCHAR(30))",
                         qfNoResultSet);
        db->ExecuteQuery("INSERT INTO " + qualified + " VALUES (1, '" + value + "')",
                         qfNoResultSet);

        // The table list is first read here, after the CREATE TABLE. Loaded any earlier, it would
        // lack the new table, as EnsureListLoaded does not read a loaded list again.
        db->Tables().EnsureListLoaded();
        TCoreNamedItem *item = db->Tables().FindByQualifiedName(
            schemas ? schema + u'.' + table : table);
        ASSERT_NE(item, nullptr) << Names(db->Tables()).join(", ").toStdString();
        // On PostgreSQL the item must carry the schema the table was created in, not the back
        // end's default one. This is what tells it from a table of the same name elsewhere.
        EXPECT_EQ(item->NameSpace, schemas ? schema : b.Schema);
        TCoreFields *fields = item->GetFields();
        fields->Refresh();
        ASSERT_EQ(Names(*fields), (QStringList{"id", column}));
        std::unique_ptr<TDataSet> q = db->CreateQuery(
            "select " + db->QuoteName(column) + " from " + item->GetQualifiedName(true),
            qfForwardOnly);
        q->Open();
        ASSERT_FALSE(q->Eof());
        EXPECT_EQ(q->Field(0)->FieldName, column);
        EXPECT_EQ(q->Field(0)->AsString(), value);
        TCoreDatabase::ReleaseDataSet(q);
        db->ExecuteQuery("DROP TABLE " + qualified, qfNoResultSet);
    }
}

TEST(ODBCDatabase, QueriesWithFlagsAndTransactions)
{
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = Connected(b);

        // A caller's query: closed, named, with parameters parsed from the text.
        std::unique_ptr<TDataSet> q = db->CreateQuery(
            "SELECT title FROM parent WHERE a = :a AND b = :b", qfForwardOnly | qfParseParams);
        // CreateQuery prepares the data set without running it. The parameters have to be set
        // between creating and opening, as done below.
        EXPECT_FALSE(q->Active());
        EXPECT_EQ(q->Name, "ODBCDataSet");
        q->SetParam("a", 1);
        q->SetParam("b", 2);
        q->Open();
        ASSERT_FALSE(q->Eof());
        EXPECT_EQ(q->Field(0)->AsString(), "two");
        // A query from CreateQuery is held by the caller and handed back through ReleaseDataSet.
        // The one from ExecuteQuery stays with the database and must not be released this way.
        TCoreDatabase::ReleaseDataSet(q);

        // The shared query is reused and stays the database's.
        TDataSet *first = db->ExecuteQuery("SELECT COUNT(*) FROM parent", qfForwardOnly);
        EXPECT_EQ(first->Field(0)->AsInteger(), 3);
        // Runs in the same data set object as the first query, so the result of the first is gone
        // from here on. That is why its count is read before this call.
        TDataSet *second = db->ExecuteQuery("SELECT COUNT(*) FROM child", 0);
        EXPECT_EQ(first, second);
        EXPECT_TRUE(second->Active());
        EXPECT_EQ(second->Field(0)->AsInteger(), 3);

        const QString count = "SELECT COUNT(*) FROM axb WHERE y1 = 77";
        EXPECT_FALSE(db->InTransaction());
        db->StartTransaction();
        EXPECT_TRUE(db->InTransaction());
        // No row with y1 = 77 may exist beforehand, as the counts below rely on it: 1 inside the
        // transaction, seen by the connection that inserted it, and 0 after the rollback.
        db->ExecuteQuery("INSERT INTO axb (y1, y2) VALUES (77, 1)", qfNoResultSet);
        EXPECT_EQ(ScalarText(*db, count), "1");
        db->Rollback();
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(ScalarText(*db, count), "0");

        db->StartTransaction();
        db->ExecuteQuery("INSERT INTO axb (y1, y2) VALUES (77, 2)", qfNoResultSet);
        db->Commit();
        EXPECT_FALSE(db->InTransaction());
        // Seen from another connection: it was committed.
        std::unique_ptr<TODBCDatabase> other = Connected(b);
        EXPECT_EQ(ScalarText(*other, count), "1");
        // Runs outside a transaction, so it takes effect at once, which the other connection
        // confirms with a count of 0. It also puts axb back as it was for the tests that follow.
        db->ExecuteQuery("DELETE FROM axb WHERE y1 = 77", qfNoResultSet);
        EXPECT_EQ(ScalarText(*other, count), "0");
    }
}

TEST(ODBCDatabase, ACopyConnectsOnAnotherThread)
{
    FOR_EACH_BACKEND(b)
    {
        SCOPED_TRACE(b.Label.toStdString());
        std::unique_ptr<TODBCDatabase> db = b.NewDatabase();
        db->IsolationLevel = tilReadCommitted;
        // The source has not been connected, so the copy takes over settings and not an open
        // connection. Name, password and isolation level are checked before the copy is used.
        std::unique_ptr<TCoreDatabase> copy = db->Clone();
        ASSERT_NE(qobject_cast<TODBCDatabase *>(copy.get()), nullptr);
        EXPECT_EQ(copy->GetName(), b.Dsn);
        EXPECT_EQ(copy->Password, b.Password);
        EXPECT_EQ(copy->IsolationLevel, tilReadCommitted);

        QString result, error;
        int tables = 0;
        // The exception is caught inside the thread, because one that leaves the thread function
        // ends the whole program through std::terminate. Connecting, querying and disconnecting
        // all happen on this thread, and the results go out through variables captured by
        // reference.
        std::thread worker([&] {
            try {
                copy->Connect();
                copy->Tables().EnsureListLoaded();
                tables = copy->Tables().Count();
                TDataSet *q = copy->ExecuteQuery("SELECT title FROM parent WHERE a = 2", 0);
                result = q->Field(0)->AsString();
                copy->Disconnect();
            } catch (const Exception &e) {
                error = e.Message();
            }
        });
        // Has to come before the checks below: the worker writes to result, error and tables, and
        // reading them earlier would be a data race.
        worker.join();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(result, "three");
        // Six is the number of tables that the listing test looks for by name: parent, child, a_b,
        // axb, alltypes and the one called OddTableName().
        EXPECT_GE(tables, 6);
        EXPECT_FALSE(db->GetConnected());
    }

    // Copying between two unconnected objects needs no data source, so the path does not have to
    // exist. The FileDSN flag must travel with the name, as it decides whether the name is read as
    // a file or as a data source.
    TODBCDatabase source, target;
    source.FileDSN = true;
    source.SetName("/some/file.dsn");
    source.CopyConnectionTo(&target);
    EXPECT_TRUE(target.FileDSN);
    EXPECT_EQ(target.GetName(), "/some/file.dsn");
}

TEST(ODBCDatabase, FileDataSourceConnects)
{
    // Paths with blanks: the file's own and the database's (the SQLite driver reads no braced
    // values, so the path must reach it unbraced).
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("d ir"));
    const QString dsnPath = dir.filePath("d ir/sqlite dsn.dsn");
    const QString dbPath = dir.filePath("d ir/f b.db");
    QFile file(dsnPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[ODBC]\nDRIVER=SQLite3\nDatabase=" + dbPath.toUtf8() + "\n");
    // Closing writes the buffered text to disk, and the driver manager needs the complete file
    // when Connect reads it.
    file.close();

    TODBCDatabase db;
    db.FileDSN = true;
    db.SetName(dsnPath);
    ASSERT_TRUE(db.Connect());
    // The database file does not exist before this point. Finding it at dbPath afterwards shows
    // that the path arrived whole; cut at the first blank, it would have named another file.
    db.ExecuteQuery("CREATE TABLE t (v INTEGER)", qfNoResultSet);
    // The database file is the one the .dsn names.
    EXPECT_TRUE(QFileInfo::exists(dbPath));
    db.Tables().EnsureListLoaded();
    // The database is new, so the list can be compared exactly and must hold t alone.
    EXPECT_EQ(Names(db.Tables()), QStringList{"t"});
    EXPECT_EQ(db.Connection().DriverKind(), TODBCDriverKind::SQLite);
    db.Disconnect();

    TODBCDatabase missing;
    missing.FileDSN = true;
    missing.SetName(dir.filePath("none.dsn"));
    try {
        missing.Connect();
        // Reached only when Connect throws nothing. Without this line, a connection that wrongly
        // succeeds would let the test pass.
        ADD_FAILURE() << "connected to a missing file DSN";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains("none.dsn")) << e.what();
    }
}

TEST(ODBCDatabase, ConnectionFailuresAreClearAndQuick)
{
    // An empty Expect means that the driver's wording is not checked for that case.
    struct Case { QString Label, Dsn, Login, Password, Expect; };
    std::vector<Case> cases;
    MetaBackends();   // writes the data sources, also those of this test
    cases.push_back({"missing driver", "tw_meta_nodriver", "", "", "libnosuchodbc.so"});
    for (const MetaBackend &b : MetaBackends()) {
        // SQLite has neither a password nor a port to get wrong, and a back end that is skipped
        // has no server to refuse the login.
        if (b.Kind == TBackend::SQLite || !b.SkipReason.isEmpty())
            continue;
        const QString denied = b.Kind == TBackend::PostgreSQL
                                   ? "password authentication failed" : "Access denied";
        // The password holds a semicolon and a closing brace, which both have a meaning in an ODBC
        // connection string. It has to be put in braces with its own brace doubled, as
        // {wrong;pw}}}; otherwise the text after the semicolon would be read as another attribute.
        // A refusal that comes from the server shows that the string was accepted.
        cases.push_back({b.Label + " wrong password", b.Dsn, b.Login, "wrong;pw}", denied});
        const QString closed = b.Dsn + "_closed";
        cases.push_back({b.Label + " unreachable port", closed, b.Login, b.Password, ""});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label.toStdString());
        TODBCDatabase db;
        db.SetName(c.Dsn);
        db.Login = c.Login;
        db.Password = c.Password;
        // Bounds the wait, in case an attempt gets no answer at all.
        db.ConnectionTimeout = 10;
        try {
            db.Connect();
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(c.Dsn)) << e.what();
            EXPECT_FALSE(e.SqlState().isEmpty()) << e.what();
            // The driver's own text follows the context line.
            EXPECT_GT(e.Message().split('\n').size(), 1) << e.what();
            if (!c.Expect.isEmpty()) {
                EXPECT_TRUE(e.Message().contains(c.Expect)) << e.what();
            }
            EXPECT_FALSE(e.Message().contains("wrong;pw}")) << "password in the message";
        }
        // Checked after the exception: a failed Connect must leave the object unconnected.
        EXPECT_FALSE(db.GetConnected());
    }
}

TEST(ODBCDataSources, ListsTheTestIniFilesAndSaysThereIsNoDialog)
{
    MetaBackends();   // writes the data sources
    // The entry put in beforehand must be gone afterwards, which shows that the function replaces
    // the contents of the list and does not append to it.
    QStringList sources{"stale"};
    GetOdbcDataSourceNames(sources);
    EXPECT_FALSE(sources.contains("stale"));
    EXPECT_TRUE(sources.contains("tw_meta_sqlite"));
    QStringList drivers;
    GetOdbcDriverNames(drivers);
    EXPECT_TRUE(drivers.contains("SQLite3"));
    for (const MetaBackend &b : MetaBackends()) {
        if (!b.SkipReason.isEmpty())
            continue;
        EXPECT_TRUE(sources.contains(b.Dsn)) << b.Dsn.toStdString();
    }
    // The driver is required only where the matching server is available, so a machine without
    // that server passes.
    EXPECT_TRUE(drivers.contains("PostgreSQL") || !PostgresServer().Available);
    EXPECT_TRUE(drivers.contains("MariaDB") || !MariaDbServer().Available);

    const TOdbcIniFiles files = GetOdbcIniFiles();
    EXPECT_EQ(files.UserDataSources, QString::fromLocal8Bit(qgetenv("ODBCINI")));
    EXPECT_EQ(files.Drivers, SetUpOdbcIni() + "/odbcinst.ini");
    // Both functions must fail alike, so one loop checks them with the same catch: the message
    // says that there is no dialog and names the ini file of the user's data sources.
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0)
                ManageOdbcDataSources(nullptr);
            else
                CreateOdbcDataSource(nullptr, QString());
            ADD_FAILURE() << "a dialog was promised";
        } catch (const TODBCException &e) {
            EXPECT_TRUE(e.Message().contains("no ODBC")) << e.what();
            EXPECT_TRUE(e.Message().contains(files.UserDataSources)) << e.what();
        }
    }
}

TEST(ODBCMappings, TypesRulesAndPatterns)
{
    struct TypeCase { int Data, SqlData, Sub; TServerKind Kind; TSQLFieldType Expect; };
    // A known Data code decides by itself. For the unknown 555, SqlData and Sub decide: 9 with 2
    // gives a time, 10 with 7 a year-to-month interval, two zeros give unknown. A Data of 0 is not
    // helped this way and stays unknown even with 9 and 1. Some codes need the right server kind:
    // 802 is XML for Oracle and unknown for kind 0.
    const TypeCase types[] = {
        {4, 0, 0, 0, sqlftInteger}, {-9, 0, 0, 0, sqlftWVarchar},
        {93, 0, 0, 0, sqlftTimestamp}, {101, 0, 0, 0, sqlftIntervalYear},
        {113, 0, 0, 0, sqlftIntervalMinuteToSecond}, {555, 9, 2, 0, sqlftTime},
        {555, 10, 7, 0, sqlftIntervalYearToMonth}, {555, 0, 0, 0, sqlftUnknown},
        {-152, 0, 0, 0, sqlftXml}, {802, 0, 0, ServerKind::Oracle, sqlftXml},
        {802, 0, 0, 0, sqlftUnknown}, {-98, 0, 0, ServerKind::DB2, sqlftBlob},
        {-114, 0, 0, ServerKind::Informix, sqlftBigint}, {0, 9, 1, 0, sqlftUnknown},
    };
    for (const TypeCase &c : types)
        EXPECT_EQ(MapODBCFieldType(c.Data, c.SqlData, c.Sub, c.Kind), c.Expect) << c.Data;

    EXPECT_EQ(MapODBCRuleAction(0), fkaCascade);
    EXPECT_EQ(MapODBCRuleAction(1), fkaRestrict);
    EXPECT_EQ(MapODBCRuleAction(2), fkaSetNull);
    EXPECT_EQ(MapODBCRuleAction(3), fkaNoAction);
    EXPECT_EQ(MapODBCRuleAction(4), fkaSetDefault);
    EXPECT_EQ(MapODBCDeferrability(5), frdDeferred);
    EXPECT_EQ(MapODBCDeferrability(6), frdImmediate);
    EXPECT_EQ(MapODBCDeferrability(7), fkaNotDeferrable);
    // A code outside 5 to 7, here 0, comes out as fkaUnknown and not as one of the real settings.
    EXPECT_EQ(MapODBCDeferrability(0), fkaUnknown);
    EXPECT_EQ(MapODBCIndexType(1), sqlitClustered);
    EXPECT_EQ(MapODBCIndexType(3), sqlitOther);
    EXPECT_EQ(StripBackquotes("`t`"), "t");
    // A leading backquote is removed even when no closing one matches it. One in the middle of the
    // name stays, as the next check shows.
    EXPECT_EQ(StripBackquotes("`t"), "t");
    EXPECT_EQ(StripBackquotes("t`x"), "t`x");

    // The quote rules of a data source whose server kind has no quote of its own.
    TODBCDatabase db;
    // This object was never connected, so it has no quote character. QuoteName then returns the
    // name unchanged, and the default isolation level is accepted while the serializable one is
    // not.
    EXPECT_TRUE(db.GetOpenQuote().isNull());
    EXPECT_EQ(db.QuoteName("x"), "x");
    EXPECT_TRUE(db.SupportsIsolationLevel(tilDefault));
    EXPECT_FALSE(db.SupportsIsolationLevel(tilSerializable));
}

} // namespace

// A driver of the ODBC 2 kind (the mdbtools one over an Access file made by our Jet writer): it
// knows no row arrays, no count of fetched rows, no 64-bit integers, writes bound indicators as
// 32 bits, keeps the previous result on a statement closed and used again, and writes through
// every SQLColAttribute pointer. Catalog and values still read whole and exact.
TEST(ODBCDatabase, Odbc2DriverReadsCatalogAndEveryValue)
{
    const QString driver = FindOdbcDriver("libmdbodbc.so");
    if (driver.isEmpty()) {
        // Under CI a missing driver counts as a failure, so the test cannot drop out there
        // unnoticed. Elsewhere it is skipped.
        if (::testsupport::UnderCI())
            FAIL() << "the mdbtools ODBC driver is not installed (odbc-mdbtools)";
        GTEST_SKIP() << "the mdbtools ODBC driver is not installed (odbc-mdbtools)";
    }
    SetUpOdbcIni();
    QTemporaryDir dir;
    const QString file = dir.filePath("odbc2.mdb");
    // Longer than the bound buffer; the mdbtools driver itself hands over at most 16,383 bytes.
    const QString memo = QString(12000, u'm') + QString::fromUtf8("\xC3\xA9nd");
    {
        using namespace Jet;
        // The writer lives in a block of its own, so it is destroyed before the ODBC driver opens
        // the same file.
        auto db = TJetDatabase::CreateNew(file);
        auto t = db->CreateTable("things", {{"id", ctLong}, {"name", ctText, 50},
                                            {"note", ctMemo}, {"amount", ctDouble}});
        for (int i = 0; i < 3; ++i) {
            // These values fit into 32 bits but lie close to the limit of 2,147,483,647. They are
            // read back with AsLargeInt, so a driver without 64-bit integers still has to deliver
            // them exactly.
            t->SetInteger(0, 2000000000 + i);
            // Row 1 gets nothing but its id, so its other columns stay null. The read loop below
            // expects nulls in just that row, between two filled ones.
            if (i != 1) {
                t->SetText(1, QString::fromUtf8("n\xC3\xA4me %1").arg(i));
                t->SetText(3 - 1, i == 0 ? memo : QStringLiteral("short"));
                t->SetDouble(3, 0.25 * i);
            }
            t->PostRow();
        }
        t->Finish();
        db->Commit();
    }
    const QString dsn = dir.filePath("odbc2.dsn");
    QFile f(dsn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[ODBC]\nDRIVER=" + driver.toUtf8() + "\nDBQ=" + file.toUtf8() + "\n");
    f.close();

    TODBCDatabase db;
    db.FileDSN = true;
    db.SetName(dsn);
    ASSERT_TRUE(db.Connect());
    // Makes sure that the driver is really treated as an ODBC 2 one; otherwise the checks below
    // would say nothing about that path.
    EXPECT_TRUE(db.Connection().DriverIsOdbc2());
    db.Tables().EnsureListLoaded();
    EXPECT_TRUE(Names(db.Tables()).contains("things")) << Names(db.Tables()).join(',').toStdString();
    std::unique_ptr<TDataSet> q = db.CreateQuery("SELECT id, name, note, amount FROM things",
                                                 qfForwardOnly);
    q->Open();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(q->Eof());
        EXPECT_EQ(q->Field(0)->AsLargeInt(), 2000000000 + i);
        EXPECT_EQ(q->Field(1)->IsNull(), i == 1);
        EXPECT_EQ(q->Field(2)->IsNull(), i == 1);
        if (i != 1) {
            EXPECT_EQ(q->Field(1)->AsString(), QString::fromUtf8("n\xC3\xA4me %1").arg(i));
            EXPECT_EQ(q->Field(2)->AsString(), i == 0 ? memo : QStringLiteral("short"));
            // Compared exactly, which is possible because 0.25 * i has an exact binary form: 0 for
            // row 0 and 0.5 for row 2.
            EXPECT_EQ(q->Field(3)->AsFloat(), 0.25 * i);
        }
        q->Next();
    }
    // After three calls of Next the data must be at its end. This driver gives no count of fetched
    // rows, so a row delivered twice or a missed end would show here.
    EXPECT_TRUE(q->Eof());
    TCoreDatabase::ReleaseDataSet(q);
}
