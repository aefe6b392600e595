/*
 * Builds the list of test back ends once and loads the same tables, view and rows into those that
 * can be reached. MetaBackends triggers this on first use: MakeBackends writes the data sources,
 * then LoadFixture connects to each usable one and runs the statements. A back end that is missing
 * or whose fixture fails stays in the list with a SkipReason, and UsableMetaBackends leaves it
 * out. QueryRows turns a result into plain strings that tests can compare.
 */
#include "MetaFixture.h"

#include "core/meta/DataSet.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

using namespace testsupport;

// The two escaped bytes are the UTF-8 form of a capital A with diaeresis, so the name tests
// quoting and encoding together.
QString OddTableName()
{
    return QString::fromUtf8("Odd \"q\" `b` \xC3\x84rger");
}

QString OddColumnName()
{
    return QString::fromUtf8("Wert \xC3\x9F \"x\" `y`");
}

std::unique_ptr<TODBCDatabase> MetaBackend::NewDatabase() const
{
    // Login and Password are empty for SQLite, whose data source names a file and needs neither.
    auto db = std::make_unique<TODBCDatabase>();
    db->SetName(Dsn);
    db->Login = Login;
    db->Password = Password;
    db->ConnectionTimeout = 20;
    return db;
}

namespace {

/// The fixture DDL in the back end's own types; names are quoted by the database itself.
QStringList FixtureStatements(TBackend kind, const TODBCDatabase &db)
{
    const QString blob = kind == TBackend::PostgreSQL ? "BYTEA" : "BLOB";
    const QString dbl = kind == TBackend::SQLite ? "DOUBLE" : "DOUBLE PRECISION";
    const QString odd = db.QuoteName(OddTableName());
    const QString oddCol = db.QuoteName(OddColumnName());
    // The order counts: parent comes before child, which refers to it, parent rows before child
    // rows, and the view after its table. In ODBC catalog calls an underscore can act as a
    // wildcard, so a_b taken as a pattern also matches axb; their different columns make such a
    // mix-up visible.
    return {
        "CREATE TABLE parent (a INTEGER NOT NULL, b INTEGER NOT NULL, title VARCHAR(40), "
        "PRIMARY KEY (a, b))",
        "CREATE UNIQUE INDEX parent_ab ON parent (a, b)",
        "CREATE TABLE child (id INTEGER NOT NULL PRIMARY KEY, pa INTEGER, pb INTEGER, "
        "score INTEGER, note VARCHAR(20), CONSTRAINT fk_child_parent FOREIGN KEY (pa, pb) "
        "REFERENCES parent (a, b) ON DELETE CASCADE)",
        "CREATE INDEX child_desc ON child (score DESC, note)",
        "CREATE TABLE a_b (x1 INTEGER)",
        "CREATE TABLE axb (y1 INTEGER, y2 INTEGER)",
        "CREATE TABLE " + odd + " (id INTEGER NOT NULL, " + oddCol + " VARCHAR(20))",
        "CREATE VIEW v_parent AS SELECT a, b, title FROM parent",
        "CREATE TABLE alltypes (c_int INTEGER NOT NULL, c_small SMALLINT, c_big BIGINT, "
        "c_dec DECIMAL(10,2), c_real REAL, c_double " + dbl + ", c_char CHAR(5), "
        "c_varchar VARCHAR(30) NOT NULL, c_text TEXT, c_date DATE, c_time TIME, "
        "c_ts TIMESTAMP NULL, c_bin " + blob + ")",
        "INSERT INTO parent (a, b, title) VALUES (1, 1, 'one'), (1, 2, 'two'), (2, 1, 'three')",
        "INSERT INTO child (id, pa, pb, score, note) VALUES (10, 1, 1, 5, 'x'), "
        "(11, 1, 2, 7, 'y'), (12, 2, 1, 9, 'z')",
        "INSERT INTO " + odd + " (id, " + oddCol + ") VALUES (1, 'gr\xC3\xBC\xC3\x9F')",
    };
}

void LoadFixture(MetaBackend &backend)
{
    // Uses a connection of its own and closes it after loading. The statements drop nothing, so
    // they need a database without these tables; an exception goes to MakeBackends.
    std::unique_ptr<TODBCDatabase> db = backend.NewDatabase();
    db->Connect();
    // SQLite enforces foreign keys per connection and only when asked.
    if (backend.Kind == TBackend::SQLite)
        db->ExecuteQuery("PRAGMA foreign_keys = ON", qfNoResultSet);
    for (const QString &sql : FixtureStatements(backend.Kind, *db))
        db->ExecuteQuery(sql, qfNoResultSet);
    db->Disconnect();
}

std::vector<MetaBackend> MakeBackends()
{
    SetUpOdbcIni();
    std::vector<MetaBackend> list;

    // Static, because the cached list refers to meta.db for the rest of the program; a local
    // folder would be removed on return.
    static QTemporaryDir dir;
    MetaBackend sqlite;
    sqlite.Kind = TBackend::SQLite;
    sqlite.Label = "SQLite";
    sqlite.Dsn = "tw_meta_sqlite";
    AddOdbcDataSource(sqlite.Dsn, "SQLite3", {"Database=" + dir.filePath("meta.db"),
                                              "FKSupport=1"});
    list.push_back(sqlite);

    // A server back end: its data source names the server the test support started.
    auto addServer = [&list](TBackend kind, const QString &label, const QString &dsn,
                             const QString &schema, const TestServer &server,
                             const QString &serverKey) {
        MetaBackend b;
        b.Kind = kind;
        b.Label = label;
        b.Dsn = dsn;
        b.Schema = schema;
        // An unavailable server gets no data source but is still listed, so that its reason can be
        // reported when a test asks for it.
        if (server.Available) {
            b.Login = server.User;
            b.Password = server.Password;
            AddOdbcDataSource(dsn, server.DriverName,
                              {serverKey + "=127.0.0.1", "Port=" + QString::number(server.Port),
                               "Database=" + server.Database});
        } else {
            b.SkipReason = server.SkipReason;
        }
        list.push_back(b);
    };
    addServer(TBackend::PostgreSQL, "PostgreSQL", "tw_meta_pg", "public", PostgresServer(),
              "Servername");
    addServer(TBackend::MariaDB, "MariaDB", "tw_meta_maria", QString(), MariaDbServer(),
              "Server");

    // Data sources that must fail: written now, with the others, because the driver manager
    // may keep reading an ini file it has read within the same second.
    AddOdbcDataSource("tw_meta_nodriver", "/nonexistent/libnosuchodbc.so", {"Database=x"});
    // Port 1 on loopback: nothing listens there.
    AddOdbcDataSource("tw_meta_pg_closed", "PostgreSQL",
                      {"Servername=127.0.0.1", "Port=1", "Database=x"});
    AddOdbcDataSource("tw_meta_maria_closed", "MariaDB",
                      {"Server=127.0.0.1", "Port=1", "Database=x"});

    // Loading starts after the last data source is written, since the first connection makes the
    // driver manager read the ini file.
    for (MetaBackend &b : list) {
        if (!b.SkipReason.isEmpty())
            continue;
        try {
            LoadFixture(b);
        } catch (const Exception &e) {
            // The failure counts against the test that asked for the back ends first. Setting
            // SkipReason keeps later tests from running on a half-loaded schema.
            ADD_FAILURE() << b.Label.toStdString() << ": fixture failed: " << e.what();
            b.SkipReason = "fixture failed";
        }
    }
    return list;
}

} // namespace

const std::vector<MetaBackend> &MetaBackends()
{
    // Initialised once, on first use. The list does not change afterwards, so pointers to its
    // elements stay valid until the program ends.
    static const std::vector<MetaBackend> list = MakeBackends();
    return list;
}

std::vector<const MetaBackend *> UsableMetaBackends(std::initializer_list<TBackend> kinds)
{
    std::vector<const MetaBackend *> out;
    for (const MetaBackend &backend : MetaBackends()) {
        // Kinds the caller did not ask for are passed over silently, before the skip report, so a
        // test does not complain about a back end it does not use.
        if (std::find(kinds.begin(), kinds.end(), backend.Kind) == kinds.end())
            continue;
        if (!backend.SkipReason.isEmpty()) {
            if (::testsupport::UnderCI())
                ADD_FAILURE() << backend.Label.toStdString() << ": "
                              << backend.SkipReason.toStdString();
            else
                std::cout << "[ SKIPPED  ] " << backend.Label.toStdString() << ": "
                          << backend.SkipReason.toStdString() << std::endl;
            continue;
        }
        out.push_back(&backend);
    }
    return out;
}

// Reads forward to the end. A row holding 1, NULL and x becomes "1|<null>|x"; a bar inside a value
// is not escaped, so test data should avoid it.
QStringList QueryRows(TODBCDatabase &db, const QString &sql)
{
    std::unique_ptr<TDataSet> q = db.CreateQuery(sql, qfForwardOnly);
    q->Open();
    QStringList rows;
    while (!q->Eof()) {
        QStringList values;
        for (int i = 0; i < q->FieldCount(); ++i)
            values << (q->Field(i)->IsNull() ? QStringLiteral("<null>") : q->Field(i)->AsString());
        rows << values.join(QLatin1Char('|'));
        q->Next();
    }
    q->Close();
    return rows;
}
