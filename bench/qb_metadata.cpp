// Query builder metadata loading: an SQLite database (over ODBC) of TABLES tables with 20
// columns each is loaded into the metadata container with every object's fields (the column
// probe per table), then a million name lookups run on the container. Prints the rates and the
// peak memory of the process.
// Usage: qb_metadata [tables]   (default 5000)

#include "tests/support/qb/TestDialect.h"

#include "connections/ODBCDatabase.h"
#include "querybuilder/core/ztCoreDatabaseMetadataProvider.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztServerMetadata.h"

#include "bench/BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>


#include <cstdio>
#include <vector>

using namespace Qb;

namespace {

// Adapts the test syntax provider to SQLite: objects are read by the SQLite loader, while the
// relations step is left empty, so the timed load does no work for relations.
class TSQLiteBenchProvider : public qbtest::TTestSyntaxProvider
{
public:
    TSQLiteBenchProvider()
    {
        // With schemas and databases off, a table is known by its bare name. Case-insensitive
        // identifiers let the lookups for "T0" find table t0.
        SupportsSchemasFlag = SupportsDatabasesFlag = false;
        SetIdentCaseSens(icsNonSensitive);
    }
    void LoadMetadataObjects(TztBaseSQLContext *context, TztMetadataContainer *container,
                             TztMetadataFilter *filter, const TSQLQualifiedName *database) override
    {
        SQLiteLoadMetadataObjects(context, container, filter, database);
    }
    void LoadMetadataRelations(TztBaseSQLContext *, TztMetadataContainer *, TztMetadataFilter *,
                               const TSQLQualifiedName *) override
    {
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At least one table, because the lookup loop takes a remainder by this number.
    const int tables = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("meta.db"));
    // One transaction around all the tables, so SQLite commits once instead of after each CREATE
    // TABLE.
    QByteArray script = "BEGIN;\n";
    for (int t = 0; t < tables; ++t) {
        script += "CREATE TABLE t" + QByteArray::number(t) + " (";
        // Column types alternate, giving "c0 TEXT, c1 INTEGER, c2 TEXT" and so on up to c19.
        for (int c = 0; c < 20; ++c)
            script += (c ? ", c" : "c") + QByteArray::number(c) + (c % 2 ? " INTEGER" : " TEXT");
        script += ");\n";
    }
    script += "COMMIT;\n";
    QProcess sqlite;
    // The sqlite3 command-line program has to be on the path. It reads the script from standard
    // input and exits when the closed write channel signals the end.
    sqlite.start(QStringLiteral("sqlite3"), {file});
    sqlite.write(script);
    sqlite.closeWriteChannel();
    // Waits up to ten minutes. This also returns false when the program could not be started, so
    // that case ends here too.
    if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
        return 1;
    }
    // Our own ODBC ini files: the SQLite3 driver and one data source (streaming on).
    QFile inst(dir.filePath(QStringLiteral("odbcinst.ini")));
    QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
    if (!inst.open(QIODevice::WriteOnly) || !ini.open(QIODevice::WriteOnly))
        return 1;
    inst.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    ini.write("[qb_bench]\nDriver=SQLite3\nDatabase=" + file.toUtf8() + "\nStepAPI=1\n");
    // Closed before the first connection, so that the driver manager finds complete files.
    inst.close();
    ini.close();
    // ODBCSYSINI names the directory that holds odbcinst.ini, ODBCINI the data source file itself.
    // Both must be set before the driver manager is first used; the user's own ODBC setup stays
    // untouched.
    qputenv("ODBCSYSINI", dir.path().toUtf8());
    qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toUtf8());
    TODBCDatabase db;
    // Must match the section name written to odbc.ini above.
    db.SetName(QStringLiteral("qb_bench"));

    TSQLiteBenchProvider syntax;
    TztBaseSQLContext context;
    TztCoreDatabaseMetadataProvider provider(nullptr, &db);
    TztMetadataContainer container(nullptr, &context);
    // The context is the meeting point: loading and name parsing reach the syntax, the provider
    // and the container through it, so all three are set before the first load.
    context.SetSyntaxProvider(&syntax);
    context.SetMetadataProvider(&provider);
    context.SetMetadataContainer(&container);

    QElapsedTimer timer;
    timer.start();
    container.LoadMetadata(nullptr, nullptr);
    // restart() returns the elapsed time and starts again at zero, so the two load phases are
    // measured back to back without overlapping.
    const qint64 objectsMs = timer.restart();
    container.LoadAllObjectsMetadata();
    const qint64 fieldsMs = timer.restart();
    int fields = 0;
    // Counted after the timing. With 20 columns per table, 5000 tables should give 100000 fields,
    // so the printed number shows whether the probe saw every column.
    for (int i = 0; i < container.GetObjectCount(); ++i)
        fields += container.GetObject(i)->GetFields()->GetCount();
    // A phase shorter than a millisecond counts as one, which avoids a division by zero.
    std::printf("objects: %d in %lld ms (%.0f objects/s)\n", container.GetObjectCount(),
                objectsMs, container.GetObjectCount() * 1000.0 / std::max<qint64>(1, objectsMs));
    std::printf("fields: %d of %d tables in %lld ms (%.0f tables/s, %.0f fields/s)\n", fields,
                container.GetObjectCount(), fieldsMs,
                container.GetObjectCount() * 1000.0 / std::max<qint64>(1, fieldsMs),
                fields * 1000.0 / std::max<qint64>(1, fieldsMs));

    std::vector<TastPtr<TSQLQualifiedName>> names;
    // The names are parsed ahead so that only the search is timed. They use a capital T while the
    // tables were created with a small t, so every lookup depends on case-insensitive matching.
    for (int t = 0; t < tables; ++t)
        names.emplace_back(context.ParseQualifiedName("T" + QString::number(t)));
    const int lookups = 1000000;
    int found = 0;
    timer.restart();
    // Goes round the tables in order; with 5000 of them each name is looked up 200 times. found
    // equals lookups when every search succeeds.
    for (int i = 0; i < lookups; ++i)
        found += container.FindObject(names[size_t(i % tables)].get()) != nullptr;
    const qint64 lookupMs = timer.elapsed();
    std::printf("lookups: %d (%d found) in %lld ms (%.0f lookups/s)\n", lookups, found,
                lookupMs, lookups * 1000.0 / std::max<qint64>(1, lookupMs));
    std::printf("peak memory %.1f MiB\n", PeakMiB());
    // The container is emptied while the context is still complete. The context then drops its
    // pointers, because the container and the provider were declared after it and are destroyed
    // before it.
    container.Clear();
    context.SetMetadataContainer(nullptr);
    context.SetMetadataProvider(nullptr);
    context.SetSyntaxProvider(nullptr);
    return 0;
}
