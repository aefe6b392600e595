// The Oracle kind without an Oracle server or driver (none runs here): its vocabulary, the
// dictionary reader on recorded rows, connection strings and the failures of a missing driver.

#include "connections/orameta.h"
#include "connections/SourceDatabaseRegistry.h"
#include "connections/SourceDatabases.h"
#include "core/project/ProjectClasses.h"
#include "drivers/odbc/ODBCApi.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Table-driven: each row is checked with a non-fatal EXPECT that streams the row's text or code,
// so one wrong row is named in the output and the remaining rows still run.
TEST(OracleVocabulary, TypeTextsBothWays)
{
    // Size and Scale change meaning with the type. For NUMBER they are digits and decimals, for a
    // timestamp Size is the fraction digits, and for a day-to-second interval Size belongs to DAY
    // and Scale to SECOND. A zero drops its part: 10 and 0 give NUMBER(10), 0 and 0 give NUMBER.
    // The number goes inside the name where Oracle wants it, as in TIMESTAMP(6) WITH TIME ZONE.
    const struct { TSQLFieldType Type; qint64 Size, Scale; const char *Text; } cases[] = {
        {sqlftNumber, 10, 2, "NUMBER(10,2)"},
        {sqlftNumber, 10, 0, "NUMBER(10)"},
        {sqlftNumber, 0, 0, "NUMBER"},
        {sqlftTimestamp, 6, 0, "TIMESTAMP(6)"},
        {sqlftTimestampTZ, 6, 0, "TIMESTAMP(6) WITH TIME ZONE"},
        {sqlftTimestampLTZ, 0, 0, "TIMESTAMP WITH LOCAL TIME ZONE"},
        {sqlftIntervalDayToSecond, 2, 6, "INTERVAL DAY(2) TO SECOND(6)"},
        {sqlftIntervalDayToSecond, 2, 0, "INTERVAL DAY(2) TO SECOND"},
        {sqlftIntervalYearToMonth, 4, 0, "INTERVAL YEAR(4) TO MONTH"},
        {sqlftVarchar2, 100, 0, "VARCHAR2(100)"},
        {sqlftVarchar2, 100, 5, "VARCHAR2(100)"},   // takes no scale
        {sqlftClob, 4000, 0, "CLOB"},               // takes no size
        {sqlftLongRaw, 0, 0, "LONG RAW"},
        {sqlftAnsiNationalCharVar, 20, 0, "NATIONAL CHAR VARYING(20)"},
        {sqlftAnsiDouble, 0, 0, "DOUBLE PRECISION"},
        {sqlftInteger, 0, 0, "INTEGER"},            // not Oracle's: the general text
    };
    for (const auto &c : cases)
        EXPECT_EQ(TOraFieldTypeHelper::ToString(c.Type, c.Size, c.Scale), QString::fromUtf8(c.Text))
            << c.Text;

    // The way back ignores case and takes names without sizes. A name outside the vocabulary, such
    // as XMLTYPE, and the empty text both give sqlftUnknown instead of an error.
    const struct { const char *Text; TSQLFieldType Type; } names[] = {
        {"varchar2", sqlftVarchar2}, {"NUMBER", sqlftNumber}, {"XMLTYPE", sqlftUnknown},
        {"FLOAT", sqlftFloat}, {"timestamp with time zone", sqlftTimestampTZ},
        {"INTERVAL DAY TO SECOND", sqlftIntervalDayToSecond}, {"LONG RAW", sqlftLongRaw},
        {"DATE", sqlftDate}, {"", sqlftUnknown},
    };
    for (const auto &n : names)
        EXPECT_EQ(TOraFieldTypeHelper::FromString(QString::fromUtf8(n.Text)), n.Type) << n.Text;
    // The database answers the engine's question through the core interface with the same set.
    const TOraSqlDatabase oracle;
    // Binding to the base type sends the question through TCoreDatabase, as code that knows
    // nothing of Oracle would ask it.
    const TCoreDatabase &core = oracle;
    // sqlftUnknown counts as the server's own, while sqlftInteger does not, although ToString
    // above has a text for it: having a text and being a server type are separate questions.
    const struct { TSQLFieldType Type; bool Own; } own[] = {
        {sqlftBinaryDouble, true}, {sqlftVarchar2, true}, {sqlftNumber, true},
        {sqlftChar, true}, {sqlftDate, true}, {sqlftTimestamp, true},
        {sqlftIntervalDayToSecond, true}, {sqlftUnknown, true}, {sqlftAnsiDouble, true},
        {sqlftInteger, false}, {sqlftVarchar, false}, {sqlftDatetime, false},
        {sqlftBoolean, false}, {sqlftGUID, false},
    };
    for (const auto &o : own) {
        EXPECT_EQ(TOraFieldTypeHelper::IsServerFieldType(o.Type), o.Own) << int(o.Type);
        EXPECT_EQ(core.SupportsFieldType(o.Type), o.Own) << int(o.Type);
    }

    // Case is ignored, and a text that is not recognised, such as SYSASM or the empty one, gives
    // 0, the same mode as Normal.
    const struct { const char *Text; quint8 Mode; } modes[] = {
        {"Normal", 0}, {"sysdba", 1}, {"SYSOPER", 2}, {"SYSASM", 0}, {"", 0}};
    for (const auto &m : modes)
        EXPECT_EQ(TConnectAsUserHelper::FromString(QString::fromUtf8(m.Text)), m.Mode) << m.Text;

    // The first three dotted parts take two digits each: 12.01.0002 becomes 12 * 10000 + 1 * 100 +
    // 2 = 120102. Absent parts count as zero, so "11" gives 110000. The number has to open the
    // text: the 19 inside the product banner is not picked up and the result is 0.
    const struct { const char *Text; int Version; } versions[] = {
        {"19.03.0000", 190300}, {"12.01.0002 Oracle Database", 120102}, {"11", 110000},
        {"Oracle Database 19c Enterprise Edition", 0}, {"", 0}};
    for (const auto &v : versions)
        EXPECT_EQ(OraServerVersionFromText(QString::fromUtf8(v.Text)), v.Version) << v.Text;
}

TEST(OracleDictionary, ColumnsQueryKeepsQuotesInNames)
{
    // Both names go into the query as string literals, so a quote inside them has to be doubled; a
    // single one would end the literal early and break the statement.
    const QString sql = OraColumnsSQL(QStringLiteral("O'BRIEN"), QStringLiteral("IT'S"));
    EXPECT_TRUE(sql.contains(QStringLiteral("(CL.OWNER = 'O''BRIEN') AND (CL.TABLE_NAME = "
                                            "'IT''S')")))
        << sql.toStdString();
    // SQL promises no row order without this clause, and the reader test below expects fields in
    // the order of the rows it is given.
    EXPECT_TRUE(sql.endsWith(QStringLiteral("ORDER BY COLUMN_ID")));
}

// Rows as the dictionary gives them: the reader applies the size rules per type.
TEST(OracleDictionary, ColumnReaderAppliesTheSizeRules)
{
    using Row = std::vector<QVariant>;
    // A default-constructed QVariant is null and stands for an SQL NULL in the rows.
    const QVariant null;
    // Row values are matched to these columns by position. DATA_SCALE comes before DATA_PRECISION,
    // so the "2, 10" in the PRICE row means scale 2 and precision 10.
    const std::vector<TMemoryDataSet::Column> columns = {
        {"COLUMN_ID", ftInteger}, {"COLUMN_NAME", ftString, 0, 0, 128},
        {"OWNER", ftString, 0, 0, 128}, {"DATA_TYPE", ftString, 0, 0, 128},
        {"DATA_TYPE_OWNER", ftString, 0, 0, 128}, {"DATA_LENGTH", ftInteger},
        {"DATA_SCALE", ftInteger}, {"DATA_PRECISION", ftInteger},
        {"DATA_DEFAULT", ftString, 0, 0, 128}, {"NULLABLE", ftString, 0, 0, 1},
        {"CHAR_COL_DECL_LENGTH", ftInteger}, {"COMMENTS", ftString, 0, 0, 128}};
    TMemoryDataSet rows(columns, {
        Row{1, "ID", "S", "NUMBER", null, 22, 0, 10, null, "N", null, "key"},
        Row{2, "PRICE", "S", "NUMBER", null, 22, 2, 10, "0", "Y", null, null},
        Row{3, "NAME", "S", "VARCHAR2", null, 400, null, null, null, "Y", 100, null},
        Row{4, "SEEN", "S", "TIMESTAMP(6) WITH TIME ZONE", null, 13, 6, null, null, "Y", null,
            null},
        Row{5, "SPAN", "S", "INTERVAL DAY(2) TO SECOND(6)", null, 11, 6, 2, null, "Y", null,
            null},
        Row{6, "SHAPE", "S", "SDO_GEOMETRY", "MDSYS", 1, null, null, null, "Y", null, null},
        Row{7, "DOC", "S", "XMLTYPE", null, 2000, null, null, null, "Y", null, null},
        Row{8, "RAWISH", "S", "RAW", null, 16, null, null, null, "Y", null, null},
    });
    rows.Open();
    TOraSqlDatabase db;
    // The cast is unchecked: it relies on the table list of an Oracle database creating
    // TOraSqlTable items.
    TOraSqlTable *table = static_cast<TOraSqlTable *>(db.Tables().Add());
    table->Name = QStringLiteral("T");
    table->NameSpace = QStringLiteral("S");
    // The database is passed along with the target list because a type the reader does not know
    // ends up in the database's Warnings, which are checked at the end.
    LoadOraFields(&db, table, rows, table->Fields());

    // Precision here holds the digits after the point. For PRICE the dictionary's precision 10
    // becomes Size and its scale 2 becomes Precision; its length of 22 bytes is not used. SPAN
    // follows the same pattern with 2 and 6, SEEN takes its scale 6 as Size, and RAWISH, having
    // neither, falls back to its length of 16.
    const struct { const char *Name; TSQLFieldType Type; qint64 Size, Precision;
                   const char *TypeText; } want[] = {
        {"ID", sqlftNumber, 10, 0, "NUMBER(10)"},
        {"PRICE", sqlftNumber, 10, 2, "NUMBER(10,2)"},
        {"NAME", sqlftVarchar2, 100, 0, "VARCHAR2(100)"},   // characters, not the 400 bytes
        {"SEEN", sqlftTimestampTZ, 6, 0, "TIMESTAMP(6) WITH TIME ZONE"},
        {"SPAN", sqlftIntervalDayToSecond, 2, 6, "INTERVAL DAY(2) TO SECOND(6)"},
        {"SHAPE", sqlftUnknown, 0, 0, "MDSYS.SDO_GEOMETRY"},
        {"DOC", sqlftUnknown, 0, 0, "XMLTYPE"},
        {"RAWISH", sqlftRaw, 16, 0, "RAW(16)"},
    };
    // Fatal on purpose: the loop indexes want by field number, and a longer field list would read
    // past its end.
    ASSERT_EQ(table->Fields().Count(), int(std::size(want)));
    for (int i = 0; i < table->Fields().Count(); ++i) {
        const TCoreField *f = table->Fields().GetItem(i);
        SCOPED_TRACE(want[i].Name);
        EXPECT_EQ(f->Name, QString::fromUtf8(want[i].Name));
        EXPECT_EQ(f->FieldType, want[i].Type);
        EXPECT_EQ(f->Size, want[i].Size);
        EXPECT_EQ(f->Precision, want[i].Precision);
        // A field of unknown type has its text compared only when Domain is set, as a user-defined
        // type is shown with its owner in front: MDSYS.SDO_GEOMETRY.
        if (want[i].Type != sqlftUnknown || !f->Domain.isEmpty()) {
            EXPECT_EQ(f->GetTypeText(), QString::fromUtf8(want[i].TypeText));
        }
    }
    // NULLABLE is inverted on the way in: "N" for ID sets NotNull, "Y" for PRICE leaves it off.
    EXPECT_TRUE(table->Fields().GetItem(0)->NotNull);
    EXPECT_EQ(table->Fields().GetItem(0)->Comment, QStringLiteral("key"));
    EXPECT_FALSE(table->Fields().GetItem(1)->NotNull);
    EXPECT_EQ(table->Fields().GetItem(1)->DefaultValue, QStringLiteral("0"));
    // The user-defined type is known by its owner; the unknown built-in one is warned of.
    ASSERT_EQ(db.Warnings().size(), 1u);
    // front() needs an element, which is why the size check before it ends the test when it fails.
    // Detail carries the column name, not the type name.
    EXPECT_EQ(db.Warnings().front().Detail, QStringLiteral("DOC"));
}

/// Exposes the connection string the kind builds.
class TOraProbe : public TOraSqlDatabase
{
public:
    QString Attributes() const { return ConnectionAttributes().ToString(); }
};

// Sets or clears the driver variable for the length of a scope. The destructor removes the
// variable instead of restoring an earlier value, so a test that depends on it must create its own
// guard.
struct EnvironmentDriver
{
    // A null pointer removes the variable, which differs from setting it to an empty text.
    explicit EnvironmentDriver(const char *value)
    {
        if (value)
            qputenv("TARNWICK_ORACLE_ODBC_DRIVER", value);
        else
            qunsetenv("TARNWICK_ORACLE_ODBC_DRIVER");
    }
    ~EnvironmentDriver() { qunsetenv("TARNWICK_ORACLE_ODBC_DRIVER"); }
};

TEST(OracleConnection, ConnectionStringsFollowTheSettings)
{
    SetUpOdbcIni();
    // The name given here is what appears after "Driver=" in the strings below, so no registered
    // driver is needed to build them.
    EnvironmentDriver driver("Oracle in Client19");
    TOraProbe db;
    db.SetName(QStringLiteral("//db.example:1521/ORCL"));
    db.Login = QStringLiteral("scott");
    // The semicolon would end the PWD value, so the password is put in braces, and the closing
    // brace inside it is doubled: ti;g}er becomes {ti;g}}er}.
    db.Password = QStringLiteral("ti;g}er");
    EXPECT_EQ(db.Attributes(), QStringLiteral("Driver=Oracle in Client19;"
                                              "DBQ=//db.example:1521/ORCL;UID=scott;"
                                              "PWD={ti;g}}er};"));
    // Login and Password are still set, yet UID and PWD must both vanish from the string when the
    // operating system authenticates.
    db.OSAuthentication = true;
    EXPECT_EQ(db.Attributes(),
              QStringLiteral("Driver=Oracle in Client19;DBQ=//db.example:1521/ORCL;"));
    db.OSAuthentication = false;
    // Modes 1 and 2 are SYSDBA and SYSOPER. Connect has to refuse them before it reaches for the
    // driver, otherwise a driver error would take the place of this message.
    for (quint8 mode : {1, 2}) {
        db.SetConnectAs(mode);
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { db.Connect(); }),
                  QStringLiteral("Connecting as %1 is not possible through the Oracle ODBC "
                                 "driver: connect as Normal")
                      .arg(TConnectAsUserHelper::ToString(mode)));
    }
}

TEST(OracleConnection, RegistryFillsTheOracleSettingsAndCopiesKeepThem)
{
    // The registry must be filled first, since CreateSourceDatabase finds the kind through it by
    // the ConnectionType text.
    RegisterAllSourceDatabases();
    TDatabaseConnectionInfo info;
    info.ConnectionType = QStringLiteral("Oracle");
    info.DBName = QStringLiteral("ORCL");
    info.Login = QStringLiteral("scott");
    info.SetPlainPassword(QStringLiteral("tiger"));
    // UseSpecAuth arrives in the database as OSAuthentication, and the text in ConnectAs as a mode
    // number: "sysoper" becomes 2.
    info.UseSpecAuth = true;
    info.ConnectAs = QStringLiteral("sysoper");
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    auto *oracle = dynamic_cast<TOraSqlDatabase *>(db.get());
    ASSERT_NE(oracle, nullptr);
    EXPECT_TRUE(oracle->OSAuthentication);
    EXPECT_EQ(oracle->GetConnectAs(), 2);
    EXPECT_EQ(oracle->Password, QStringLiteral("tiger"));
    EXPECT_EQ(oracle->ServerKind(), ServerKind::Oracle);
    // Cloning goes through the base pointer, so the casts and checks that follow prove that the
    // copy is still an Oracle database and kept the fields only that class has.
    std::unique_ptr<TCoreDatabase> copy = db->Clone();
    auto *oracleCopy = dynamic_cast<TOraSqlDatabase *>(copy.get());
    ASSERT_NE(oracleCopy, nullptr);
    EXPECT_TRUE(oracleCopy->OSAuthentication);
    EXPECT_EQ(oracleCopy->GetConnectAs(), 2);
    EXPECT_EQ(oracleCopy->GetCatalogName(), QStringLiteral("ORCL"));
    // Oracle offers read committed and serializable but no repeatable read level.
    EXPECT_FALSE(oracleCopy->SupportsIsolationLevel(tilRepeatableRead));
    EXPECT_TRUE(oracleCopy->SupportsIsolationLevel(tilSerializable));
}

// No driver at all, then a registered one whose library is not there: each run ends with a
// message naming what is missing (the console program's result 1), never with a crash.
TEST(OracleConnection, MissingDriverAndMissingLibraryAreNamed)
{
    // The folder is kept because the second half of the test extends the odbcinst.ini inside it.
    const QString ini = SetUpOdbcIni();
    EnvironmentDriver none(nullptr);
    const QString noDriver = QStringLiteral("No Oracle ODBC driver is installed: register one in "
                                            "odbcinst.ini or set TARNWICK_ORACLE_ODBC_DRIVER.");
    TOraSqlDatabase db;
    db.SetName(QStringLiteral("ORCL"));
    db.Login = QStringLiteral("scott");
    // An easily recognised password, so that its presence in the program's output can be searched
    // for later.
    db.Password = QStringLiteral("secret-pw");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { db.Connect(); }), noDriver);

    QTemporaryDir out;
    auto project = exporttest::NewCsvProject(QString(), out.path());
    // The CSV project is pointed at Oracle after its creation; only the source changes, and the
    // export target stays a CSV file.
    project->DatabaseConnection()->ConnectionType = QStringLiteral("Oracle");
    project->DatabaseConnection()->DBName = QStringLiteral("ORCL");
    project->DatabaseConnection()->Login = QStringLiteral("scott");
    project->DatabaseConnection()->SetPlainPassword(QStringLiteral("secret-pw"));
    exporttest::AddObject(project.get(), eotTable, QStringLiteral("EMP"),
                          QStringLiteral("emp.csv"));
    const QString file = out.filePath(QStringLiteral("project.xml"));
    project->SaveToFile(file);
    // The same failure is now checked from outside, in a separate process that reads the saved
    // project file.
    const ProcessResult r =
        testsupport::Run(QStringLiteral(TARNWICK_BINARY_DIR "/runners/tarnwick_capp"), {file});
    EXPECT_EQ(r.ExitCode, 1) << r.Out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.Out).contains(noDriver)) << r.Out.toStdString();
    EXPECT_FALSE(r.Out.contains("secret-pw"));

    // Registered for this test only: later runs of the program find no Oracle driver again.
    struct TRestore
    {
        QString Path;
        QByteArray Text;
        // A destructor does this because a failed ASSERT returns from the test early, and the file
        // must be put back then as well. Text was read before anything was appended.
        ~TRestore()
        {
            QFile f(Path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(Text);
        }
    } restore{ini + QStringLiteral("/odbcinst.ini"), FileContents(ini + "/odbcinst.ini")};
    QFile inst(restore.Path);
    ASSERT_TRUE(inst.open(QIODevice::Append));
    // The leading line break keeps the new section apart from whatever the file ends with. The
    // library path points into the temporary folder, where the test creates no such file, so the
    // driver is listed but cannot be loaded.
    inst.write("\n[Oracle in TestHome]\nDriver=" + QFile::encodeName(out.path())
               + "/libsqora.so.19.1\n");
    // Closing flushes the buffered section to disk; the program started next might otherwise not
    // see it.
    inst.close();
    // The driver manager of this process keeps the driver list it read: a new run reads it.
    const ProcessResult again =
        testsupport::Run(QStringLiteral(TARNWICK_BINARY_DIR "/runners/tarnwick_capp"), {file});
    const QString missingLib = QString::fromUtf8(again.Out);
    EXPECT_EQ(again.ExitCode, 1) << missingLib.toStdString();
    // With no variable set, the driver is found by its registered section name, and that name is
    // what the message quotes.
    EXPECT_TRUE(missingLib.contains(QStringLiteral("Cannot connect to the ODBC data source "
                                                   "'Oracle in TestHome'")))
        << missingLib.toStdString();
    EXPECT_TRUE(missingLib.contains(QStringLiteral("libsqora.so.19.1"))) << missingLib.toStdString();
    EXPECT_FALSE(missingLib.contains(QStringLiteral("secret-pw")));
}

} // namespace
