// The SQL-92 syntax provider: its answers, and the column query of the INFORMATION_SCHEMA
// views: recorded (which variant runs, names with quotes and non-ASCII letters, keys and
// nullability) and live (fields and keys on PostgreSQL, a silent nothing on SQLite).

#include "SQL92TestSupport.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/connections/MetaFixture.h"
#include "tests/support/qb/QbRecordingProvider.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(SQL92Provider, AnswersOfTheDialect)
{
    TztSQL92SyntaxProvider provider;
    EXPECT_EQ(provider.GetDisplayName().toStdString(), "ANSI SQL92");
    EXPECT_EQ(provider.GetIdentCaseSens(), icsNonSensitive);
    QStringList unions;
    provider.GetUnionOperators(unions);
    EXPECT_EQ(unions.join(QLatin1Char(',')).toStdString(), "Union,Union All,Except,Intersect");
    // Mixed letter case and names of two or three words must all be recognised. "national
    // character" takes a length while plain "national" in the next loop does not, so a match on
    // the first word alone would break one of the two loops.
    for (const char *withLength : {"NATIONAL CHAR VARYING", "national character", "varchar",
                                   "Char", "varbinary"})
        EXPECT_FALSE(provider.IsTypeWithoutLength(QString::fromLatin1(withLength))) << withLength;
    for (const char *without : {"int", "date", "numeric", "national"})
        EXPECT_TRUE(provider.IsTypeWithoutLength(QString::fromLatin1(without))) << without;
    EXPECT_FALSE(provider.UseInformationSchema());
    // The check above shows that a new provider starts with the flag off, so the true read from
    // the copy can only have come through Assign.
    TztSQL92SyntaxProvider copy;
    provider.SetUseInformationSchema(true);
    copy.Assign(&provider);
    EXPECT_TRUE(copy.UseInformationSchema());
}

namespace {

/// A context of the SQL-92 dialect over a recording provider, with one table.
struct Recorded
{
    // Container takes the address of Env.Context, which works because Env is declared before it
    // and is therefore already built.
    Recorded() : Container(nullptr, &Env.Context)
    {
        // The flag is off by default, and without it the views are not consulted, as the last
        // block of the column query test checks.
        Env.Provider.SetUseInformationSchema(true);
        Env.Context.SetMetadataProvider(&Provider);
        Env.Context.SetMetadataContainer(&Container);
    }
    // Members are destroyed in reverse order, Container and Provider before Env. The context is
    // detached from both here, so that it holds no pointers to dead objects while Env goes down.
    ~Recorded()
    {
        Container.Clear();
        Env.Context.SetMetadataContainer(nullptr);
        Env.Context.SetMetadataProvider(nullptr);
    }
    /// Loads the fields of db.sch.name (no database part when \a database is empty).
    TztMetadataTable *Load(const QString &database, const QString &schema, const QString &name)
    {
        // The table is handed to Container below and never deleted here. Use the returned pointer
        // only while this Recorded lives, since the destructor clears the container.
        auto *table = new TztMetadataTable(&Container, &Env.Context);
        if (!database.isEmpty()) {
            // The database goes through the parser as SQL text, whereas schema and name become
            // identifier tokens directly. That lets the tests pass a raw name such as s'x for
            // those two.
            TastPtr<TSQLQualifiedName> db(Env.Context.ParseQualifiedName(database));
            table->SetDatabaseName(db.get());
        }
        TastPtr<TastTokenIdentifier> s(new TastTokenIdentifier(&Env.Context, true, schema));
        table->SetSchemaName(s.get());
        TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&Env.Context, true, name));
        table->SetObjectName(n.get());
        Container.AddObject(table);
        Env.Provider.LoadObjectFields(&Env.Context, table);
        return table;
    }
    SQL92Env Env;
    TRecordingMetadataProvider Provider;
    TztMetadataContainer Container;
};

// The order must match the values of each recorded row. PRIMARY_KEY carries the column's own name
// for a key column and null for others: "id" in the first row, an empty QVariant in the second.
const QStringList kColumns{"TABLE_CATALOG", "TABLE_SCHEMA",  "TABLE_NAME",
                           "COLUMN_NAME",   "DATA_TYPE",     "CHARACTER_MAXIMUM_LENGTH",
                           "NUMERIC_PRECISION", "IS_NULLABLE", "COLUMN_DEFAULT", "PRIMARY_KEY"};

} // namespace

TEST(SQL92Provider, ColumnQueryTakesTheViewsThatWereFound)
{
    const QString probe = QStringLiteral("select 1 as dummy_value from ");
    // The bytes C3 BC are the UTF-8 form of ü. The quote after them also ends the hex escape; a b
    // placed directly behind \xBC would be read as another hex digit.
    const std::vector<std::vector<QVariant>> rows{
        {"db", "s'x", QString::fromUtf8("t\xC3\xBC'b"), "id", "integer", QVariant(), 10, "NO",
         QVariant(), "id"},
        {"db", "s'x", QString::fromUtf8("t\xC3\xBC'b"), "note", "varchar", 20, QVariant(), "YES",
         "'n'", QVariant()}};
    const QString name = QString::fromUtf8("t\xC3\xBC'b");
    {
        // The database's views answer: the prefixed query, filtered by the catalog too.
        Recorded r;
        r.Provider.Answer(probe + "db.INFORMATION_SCHEMA", {"dummy_value"}, {{1}})
            .Answer("db.INFORMATION_SCHEMA.COLUMNS c", kColumns, rows);
        TztMetadataTable *t = r.Load(QStringLiteral("db"), QStringLiteral("s'x"), name);
        // Only the column query is expected in Queries(), although a probe was answered first. The
        // assertion stops the test before first() could run on an empty list.
        ASSERT_EQ(r.Provider.Queries().size(), 1);
        const QString sql = r.Provider.Queries().first();
        // The left join keeps columns that belong to no constraint, so a column like note still
        // yields a row.
        EXPECT_TRUE(sql.contains("from db.INFORMATION_SCHEMA.COLUMNS c left join "
                                 "(db.INFORMATION_SCHEMA.TABLE_CONSTRAINTS tc inner join "
                                 "db.INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE ccu"))
            << sql.toStdString();
        // Each quote inside a literal is doubled: s'x becomes 's''x'. Since endsWith is used, the
        // ordering by position must also be the last thing in the query.
        EXPECT_TRUE(sql.endsWith(QString::fromUtf8(
            "where c.TABLE_CATALOG = 'db' and c.TABLE_SCHEMA = 's''x' and "
            "c.TABLE_NAME = 't\xC3\xBC''b' order by c.ORDINAL_POSITION")))
            << sql.toStdString();
        // Guards the two GetField calls below, which need both rows to have been loaded.
        ASSERT_EQ(t->GetFields()->GetCount(), 2);
        const TztMetadataField *id = t->GetFields()->GetField(0);
        const TztMetadataField *note = t->GetFields()->GetField(1);
        EXPECT_EQ(id->NameStr().toStdString(), "id");
        EXPECT_TRUE(id->PrimaryKey);
        EXPECT_FALSE(id->Nullable);
        EXPECT_FALSE(note->PrimaryKey);
        EXPECT_TRUE(note->Nullable);
        // The size comes from CHARACTER_MAXIMUM_LENGTH, the only 20 in the row.
        EXPECT_EQ(note->Size, 20);
    }
    {
        // Only the unprefixed views answer: the unprefixed query without a catalog filter.
        Recorded r;
        // A probe for the db. views fits both rules, because its text begins with the shorter one
        // as well. The case depends on the failure winning there, leaving the answer to the
        // unprefixed probe.
        r.Provider.Fail(probe + "db.").Answer(probe, {"dummy_value"}, {{1}})
            .Answer("INFORMATION_SCHEMA.COLUMNS c", kColumns, rows);
        TztMetadataTable *t = r.Load(QStringLiteral("db"), QStringLiteral("s'x"), name);
        ASSERT_EQ(r.Provider.Queries().size(), 1);
        const QString sql = r.Provider.Queries().first();
        // The blank and "from" directly before the view name rule out a db. prefix.
        EXPECT_TRUE(sql.contains(" from INFORMATION_SCHEMA.COLUMNS c left join")) << sql.toStdString();
        // The opening quote limits the check to a comparison with a literal; comparing catalogs
        // between joined views would not trip it.
        EXPECT_FALSE(sql.contains("c.TABLE_CATALOG = '")) << sql.toStdString();
        EXPECT_EQ(t->GetFields()->GetCount(), 2);
    }
    {
        // No views: nothing is asked and nothing loaded, without an error.
        Recorded r;
        // The bare prefix fits a probe of any view location, so none of them can succeed.
        r.Provider.Fail(probe);
        TztMetadataTable *t = r.Load(QString(), QStringLiteral("s"), QStringLiteral("t"));
        EXPECT_TRUE(r.Provider.Queries().isEmpty());
        EXPECT_EQ(t->GetFields()->GetCount(), 0);
    }
    {
        // Without UseInformationSchema nothing goes to the views at all.
        Recorded r;
        r.Env.Provider.SetUseInformationSchema(false);
        r.Load(QStringLiteral("db"), QStringLiteral("s"), QStringLiteral("t"));
        // Asking for the default database is a second route that could reach the views, so it runs
        // before Sent is searched. The result itself is not examined.
        TastPtr<TSQLQualifiedName> name(r.Env.Provider.GetDefaultDatabaseName(&r.Env.Context));
        EXPECT_TRUE(r.Provider.Sent.filter(QStringLiteral("INFORMATION_SCHEMA")).isEmpty())
            << r.Provider.Sent.join('\n').toStdString();
    }
}

TEST(SQL92Provider, LiveColumnsAndKeys)
{
    // Counts the backends that ran to the end, so that a run in which all were skipped cannot
    // pass.
    int checked = 0;
    for (const MetaBackend &backend : MetaBackends()) {
        if (backend.Kind == TBackend::MariaDB)
            continue;
        if (!backend.SkipReason.isEmpty()) {
            // A backend that is unavailable is an error under CI, but is passed over quietly on a
            // developer's machine.
            if (::testsupport::UnderCI())
                ADD_FAILURE() << backend.Label.toStdString() << ": "
                              << backend.SkipReason.toStdString();
            continue;
        }
        std::unique_ptr<TODBCDatabase> db = backend.NewDatabase();
        ASSERT_TRUE(db->Connect()) << backend.Label.toStdString();
        SQL92Env env;
        env.Provider.SetUseInformationSchema(true);
        TztCoreDatabaseMetadataProvider metadata(nullptr, db.get());
        TztMetadataContainer container(nullptr, &env.Context);
        env.Context.SetMetadataProvider(&metadata);
        env.Context.SetMetadataContainer(&container);
        auto *table = new TztMetadataTable(&container, &env.Context);
        if (!backend.Schema.isEmpty()) {
            TastPtr<TastTokenIdentifier> s(
                new TastTokenIdentifier(&env.Context, false, backend.Schema));
            table->SetSchemaName(s.get());
        }
        TastPtr<TastTokenIdentifier> n(new TastTokenIdentifier(&env.Context, false, QStringLiteral("child")));
        table->SetObjectName(n.get());
        container.AddObject(table);
        // On SQLite the views are missing, and that must not surface as an exception.
        EXPECT_NO_THROW(env.Provider.LoadObjectFields(&env.Context, table));
        QStringList fields;
        for (int i = 0; i < table->GetFields()->GetCount(); ++i) {
            const TztMetadataField *f = table->GetFields()->GetField(i);
            // Packs the flags into the name: * marks a key and ! a column that is not nullable, so
            // "id*!" is both and "pa" is neither.
            fields << f->NameStr() + (f->PrimaryKey ? "*" : "") + (f->Nullable ? "" : "!");
        }
        if (backend.Kind == TBackend::PostgreSQL)
            EXPECT_EQ(fields.join(',').toStdString(), "id*!,pa,pb,score,note");
        else   // SQLite has no INFORMATION_SCHEMA: nothing, silently
            EXPECT_TRUE(fields.isEmpty()) << fields.join(',').toStdString();
        ++checked;
        // The context outlives container and metadata, which were declared after it, so both are
        // detached before the iteration ends.
        container.Clear();
        env.Context.SetMetadataContainer(nullptr);
        env.Context.SetMetadataProvider(nullptr);
        db->Disconnect();
    }
    EXPECT_GT(checked, 0);
}
