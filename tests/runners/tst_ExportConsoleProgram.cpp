// The console program tarnwick_capp run as a process on SQLite projects: its lines, log,
// result codes, query parameters, and the per-file lock across processes.

#include "tests/support/BadInputFiles.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/MdbTools.h"

#include "core/engine/ExportClasses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace exporttest;
using testsupport::ProcessResult;

namespace {

// The row counts that the tests expect come from this script. customers has 4 rows, whose quotes,
// comma, line break and null need care in a CSV file. orders has 20 rows with qty = 2 * i, so
// big_orders (qty > 20) keeps i = 11 to 20, which is 10 rows. nobody stays empty on purpose, and
// many has 100000 rows so that a quadratic ordering over it takes very long.
const char *const Script =
    "create table customers(id integer primary key, name text, city text);"
    "insert into customers values (1,'Ann, \"the first\"','Oslo'),(2,'Bob',null),"
    " (3,'line\nbreak','Rome'),(4,'Dora','Lima');"
    "create table orders(id integer primary key, customer_id integer, qty integer);"
    "with recursive n(i) as (select 1 union all select i+1 from n where i<20)"
    " insert into orders select i, 1 + i % 4, i * 2 from n;"
    "create view big_orders as select * from orders where qty > 20;"
    "create table nobody(id integer primary key, note text);"
    "create table many(id integer primary key);"
    "with recursive n(i) as (select 1 union all select i+1 from n where i<100000)"
    " insert into many select i from n;";

// The source database and the environment are made once for the suite, while the output folder and
// the project are new for each test. A test may therefore change m_project and write into m_out
// freely, but a change to the database or to the configuration folder would reach the tests that
// run after it.
class ConsoleProgramTest : public ::testing::Test
{
protected:
    // The variables are set in the test process before it starts a program, because a child
    // inherits them. This keeps the runs away from the user's own configuration and key file. s_db
    // must be assigned before MakeSqliteSource, which receives it as the path of the database.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(s_dir->filePath(QStringLiteral("cfg"))));
        qputenv("TARNWICK_KEY_FILE", QFile::encodeName(s_dir->filePath(QStringLiteral("k"))));
        s_db = s_dir->filePath(QStringLiteral("console.db"));
        MakeSqliteSource(QStringLiteral("tw_console"), s_db, QString::fromLatin1(Script));
    }
    // Deleting the QTemporaryDir also removes the folder from the disk, with the database and
    // configuration in it.
    static void TearDownTestSuite() { delete s_dir; }

    // m_out has to exist before the project is made, since Out() builds the project's export
    // folder from it.
    void SetUp() override
    {
        m_out = std::make_unique<QTemporaryDir>();
        m_project = NewCsvProject(QStringLiteral("tw_console"), Out(QStringLiteral("out")));
    }

    QString Out(const QString &name) const { return m_out->filePath(name); }
    static QString Program()
    {
        return QStringLiteral(TARNWICK_BINARY_DIR) + QStringLiteral("/runners/tarnwick_capp");
    }
    // The name is the same on each call, so a second Save() in one test replaces the first project
    // file. Tests that need two projects side by side write the other one under its own name with
    // SaveToFile.
    QString Save()
    {
        const QString file = Out(QStringLiteral("project.xml"));
        m_project->SaveToFile(file);
        return file;
    }
    ProcessResult Capp(const QStringList &args)
    {
        return testsupport::Run(Program(), args);
    }
    // The stored value 2 is what a run uses when the command line gives no maxid. Order ids run
    // from 1 without gaps, so a value of n up to 20 yields exactly n rows. The SQL holds a line
    // break, which has to survive saving and loading the project.
    TExportedObjectInfo *AddParamQuery()
    {
        auto *q = AddObject(m_project.get(), eotQuery, QStringLiteral("Recent"),
                            QStringLiteral("recent.csv"),
                            QStringLiteral("select id, qty from orders\nwhere id <= :maxid"));
        TQueryParameter *p = q->QueryParams()->Add();
        p->Name = QStringLiteral("maxid");
        p->DataType = ftInteger;
        p->Value = QStringLiteral("2");
        return q;
    }

    // Static, as SetUpTestSuite and TearDownTestSuite run without a fixture object.
    static QTemporaryDir *s_dir;
    static QString s_db;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<TProjectInfo> m_project;
};

QTemporaryDir *ConsoleProgramTest::s_dir = nullptr;
QString ConsoleProgramTest::s_db;

// Empty parts are kept, so blank lines count, and output that ends with a line feed yields one
// more, empty, element at the end.
QStringList Lines(const QByteArray &out)
{
    return QString::fromUtf8(out).split(QLatin1Char('\n'));
}

} // namespace

TEST_F(ConsoleProgramTest, DemoRunWritesItsLinesTheLogAndTheFiles)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"),
              QStringLiteral("customers.csv"));
    AddObject(m_project.get(), eotView, QStringLiteral("big_orders"), QStringLiteral("big.csv"));
    AddParamQuery();
    const QString log = Out(QStringLiteral("run.log"));
    const ProcessResult r = Capp({Save(), QStringLiteral("-log=") + log});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();

    // These are regular expressions, one for each line after the banner, hence the escaped dots
    // and brackets. The project's path goes through escape() because a temporary path may hold
    // characters with a meaning in a pattern. Only the start line and the export time are left
    // open, as they change from run to run.
    const QStringList expected = {
        "", R"(\S.*: Export started)", "Loading project '" + QRegularExpression::escape(
                                           Out(QStringLiteral("project.xml"))) + "'\\.\\.\\.",
        "OK", R"(Connecting to the source database\.\.\.)", "OK",
        R"(customers: Preparing\.\.\.)", R"(customers: Opening\.\.\.)",
        R"(customers: Exporting\.\.\.)", R"(customers: Completed\. 4 record\(s\) exported\.)",
        R"(big_orders: Preparing\.\.\.)", R"(big_orders: Opening\.\.\.)",
        R"(big_orders: Exporting\.\.\.)", R"(big_orders: Completed\. 10 record\(s\) exported\.)",
        R"(Recent: Preparing\.\.\.)", R"(Recent: Opening\.\.\.)", R"(Recent: Exporting\.\.\.)",
        R"(Recent: Completed\. 2 record\(s\) exported\.)", "",
        "Data export process completed successfully!",
        "3 of 3 object\\(s\\) has been exported successfully\\.", "Export time: .*"};
    // The size is checked before the lines are indexed below. There are 22 patterns, so the output
    // must split into 3 + 22 + 1 = 26 elements, the last being the empty one after the final line
    // feed.
    const QStringList lines = Lines(r.Out);
    // Banner: title with version, the maker's line, an empty line.
    ASSERT_EQ(lines.size(), 3 + expected.size() + 1) << r.Out.toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("(build")));
    EXPECT_EQ(lines[2], QString());
    // The anchors make each pattern cover its whole line, so added words fail too. An empty
    // pattern becomes ^$ and accepts only an empty line.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(QRegularExpression("^" + expected[i] + "$").match(lines[3 + i]).hasMatch())
            << lines[3 + i].toStdString() << " vs " << expected[i].toStdString();

    // The log holds the job's lines only, each ended by CR LF.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(text.count("\n"), text.count("\r\n"));
    // The comparison uses the lines the console really showed, not the patterns, so the time
    // stamps must agree as well. mid(3, 22) leaves out the banner in front and the empty element
    // at the end.
    EXPECT_EQ(QString::fromUtf8(text), lines.mid(3, expected.size()).join("\r\n") + "\r\n");

    const QString dir = Out(QStringLiteral("out/"));
    // The comparison returns an empty string when the file and the query's rows agree. Otherwise
    // the returned text appears in the failure message.
    EXPECT_EQ(CompareCsvWithSqlite(dir + "customers.csv", s_db, "select * from customers"), "");
    EXPECT_EQ(CompareCsvWithSqlite(dir + "big.csv", s_db, "select * from big_orders"), "");
    EXPECT_EQ(CompareCsvWithSqlite(dir + "recent.csv", s_db,
                                   "select id, qty from orders where id <= 2"), "");
}

TEST_F(ConsoleProgramTest, QueryParametersFromTheCommandLineChangeTheRows)
{
    AddParamQuery();
    const QString project = Save();
    // rows is both the expected count and the highest id, as ids start at 1. The cases cover the
    // stored value, a bare name, a name with its query in front, quotes around the value, another
    // letter case, and switches mixed in with a parameter. Neighbouring cases expect different
    // counts, so a file left over from the case before cannot pass.
    const struct
    {
        QStringList args;
        int rows;
    } cases[] = {
        {{}, 2},
        {{"-maxid=5"}, 5},
        {{"-recent.maxid='7'"}, 7},
        {{"/P", "-log=" + Out("p.log"), "-RECENT.maxid=\"3\""}, 3},
        {{"-other.maxid=9"}, 2},   // another query's parameter
        // Quoted names lose their quotes.
        {{"-\"Recent\".\"maxid\"=6"}, 6},
    };
    for (const auto &c : cases) {
        const ProcessResult r = Capp(QStringList{project} + c.args);
        ASSERT_EQ(r.ExitCode, 0) << c.args.join(' ').toStdString() << r.Out.toStdString();
        // The case's number goes into the reference query, e.g. 5 gives "id <= 5", so the rows
        // themselves are compared and not just counted.
        EXPECT_EQ(CompareCsvWithSqlite(Out("out/recent.csv"), s_db,
                                       QStringLiteral("select id, qty from orders where id <= %1")
                                           .arg(c.rows)),
                  "")
            << c.args.join(' ').toStdString();
    }
    // A word that is no parameter is not passed over: the run stops before it connects.
    const ProcessResult r = Capp({project, "extra", "-maxid=4"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.contains("Invalid parameter extra: a parameter is -[query.]name=value\n"))
        << r.Out.toStdString();
    EXPECT_FALSE(r.Out.contains("Connecting"));
}

TEST_F(ConsoleProgramTest, AnEmptyResultDeletesTheEarlierFileOrSaysItWasLeft)
{
    // An empty table and an empty query over the files of an earlier run: no new file is
    // written, the earlier target and its companions go when existing files are dropped (the
    // object's or the project's option), and the object's line says what became of them.
    const struct
    {
        // One entry is one way of writing files. DBF stands twice because its companion's
        // extension depends on the DBFVersion option: dbt without it, fpt when it is 1. The XML
        // entry needs its option set for the xsd to count as a companion.
        const char *Type;
        const char *Ext;
        QStringList Companions;   ///< extensions of the files that go with the target
        const char *Option;       ///< an export option set for the format
        int Value;
    } formats[] = {
        {"CSV", "csv", {}, nullptr, 0},
        {"DBF", "dbf", {"dbt"}, nullptr, 0},
        {"DBF", "dbf", {"fpt"}, "DBFVersion", 1},   // FoxPro
        {"XML", "xml", {"xsd"}, "CenerateXsd", 1},
    };
    enum TDrop { dropNone, dropByObject, dropByProject };
    const QByteArray earlier("last week's rows");
    // Four formats, three ways of dropping and two starting states make 24 runs of the program,
    // with two empty objects in each.
    for (const auto &format : formats) {
        for (const TDrop drop : {dropNone, dropByObject, dropByProject}) {
            for (const bool existed : {true, false}) {
                SCOPED_TRACE(std::string(format.Type) + " "
                             + format.Companions.join(' ').toStdString() + ", drop "
                             + std::to_string(int(drop)) + (existed ? "" : ", none"));
                const QString dir = Out(QStringLiteral("out"));
                // Files of the previous round would spoil both the "none existed" rounds and the
                // count of folder entries at the end, so each round starts with an empty folder.
                QDir(dir).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(dir));
                m_project->ExportTables()->Clear();
                m_project->ExportType = QLatin1String(format.Type);
                // The options belong to the export type, so they are made anew after the type is
                // set and before an option is changed.
                m_project->RecreateExportOptions();
                if (format.Option) {
                    // setProperty returns false for a name that is not a declared property, so a
                    // misspelt option stops the test here and the round does not run with
                    // defaults.
                    ASSERT_TRUE(
                        m_project->ExportOptions()->setProperty(format.Option, format.Value));
                }
                // Just one of the two switches is on in a round, or neither. This shows that the
                // object's option and the project's option each work alone.
                m_project->DeleteExistingExportFiles = drop == dropByProject;
                const QString ext = QLatin1String(format.Ext);
                AddObject(m_project.get(), eotTable, QStringLiteral("nobody"),
                          QStringLiteral("nobody.") + ext)
                    ->DropExistingFile = drop == dropByObject;
                AddObject(m_project.get(), eotQuery, QStringLiteral("Nothing"),
                          QStringLiteral("nothing.") + ext,
                          QStringLiteral("select id, name from customers where id < 0"))
                    ->DropExistingFile = drop == dropByObject;
                QStringList all;
                for (const char *base : {"nobody", "nothing"}) {
                    // The target comes first and its companions follow, the order in which the
                    // message lists them. For DBF the round ends up with nobody.dbf, nobody.dbt,
                    // nothing.dbf and nothing.dbt in all.
                    QStringList files{dir + u'/' + QLatin1String(base) + u'.' + ext};
                    for (const QString &companion : format.Companions)
                        files << dir + u'/' + QLatin1String(base) + u'.' + companion;
                    for (const QString &file : files) {
                        QFile f(file);
                        // With existed false the list of names is still built, as the checks below
                        // must show that these files were not created.
                        if (existed) {
                            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                            f.write(earlier);
                        }
                    }
                    all += files;
                }
                const ProcessResult r = Capp({Save()});
                const std::string out = r.Out.toStdString();
                EXPECT_EQ(r.ExitCode, 0) << out;
                for (const char *name : {"nobody", "Nothing"}) {
                    // The object is called Nothing but its file is nothing.*, so the name is put
                    // in lower case before it is matched against the files.
                    const QString base = QString::fromLatin1(name).toLower();
                    QStringList quoted;
                    for (const QString &file : std::as_const(all))
                        if (QFileInfo(file).completeBaseName() == base)
                            quoted << u'\'' + file + u'\'';
                    // For one DBF object this gives two quoted paths joined by " and ". For CSV it
                    // is a single quoted path, and the words around it change to the singular.
                    const QString listed = quoted.join(QStringLiteral(" and "));
                    const bool one = quoted.size() == 1;
                    const QString files = one ? QStringLiteral("file") : QStringLiteral("files");
                    const QString were = one ? QStringLiteral("was") : QStringLiteral("were");
                    // The kept form reads "the earlier files 'a' and 'b' were left as they were",
                    // so %3 is used twice. The single arg() call fills the markers in one pass, so
                    // a path that itself contains a percent sign and a digit is not filled in
                    // again. Without earlier files there is nothing to report and the words stay
                    // empty.
                    const QString words =
                        !existed ? QString()
                        : drop != dropNone
                            ? QStringLiteral(" The result is empty: the earlier %1 %2 %3 deleted.")
                                  .arg(files, listed, were)
                            : QStringLiteral(" The result is empty: the earlier %1 %2 %3 left as "
                                             "%4 %3.")
                                  .arg(files, listed, were,
                                       one ? QStringLiteral("it") : QStringLiteral("they"));
                    // contains() on a string list compares whole elements, so the line must end
                    // right after these words. In a round without earlier files a needless remark
                    // would fail the test.
                    EXPECT_TRUE(Lines(r.Out).contains(
                        QLatin1String(name) + QStringLiteral(": Completed. 0 record(s) exported.")
                        + words))
                        << out;
                }
                // Files that were kept must still have their old bytes. In the other cases the
                // file must be gone or must not have been made.
                for (const QString &file : std::as_const(all)) {
                    if (existed && drop == dropNone)
                        EXPECT_EQ(testsupport::FileContents(file), earlier) << file.toStdString();
                    else
                        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
                }
                // Counting the entries, hidden ones included, also catches a stray file under an
                // unexpected name. With kept DBF files the count is 4, with kept CSV files 2, and
                // otherwise 0.
                EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden
                                              | QDir::NoDotAndDotDot)
                              .size(),
                          existed && drop == dropNone ? all.size() : 0);
            }
        }
    }
}

TEST_F(ConsoleProgramTest, AnAccessFileGetsEveryEmptyObjectsTable)
{
    // Access keeps an empty object as a table with its columns: an empty table as well as an
    // empty query.
    m_project->ExportType = QStringLiteral("MS Access");
    m_project->RecreateExportOptions();
    // Both objects go into one file, so they are added with empty file names and told apart by
    // DestTableName.
    m_project->UseSingleExportFile = true;
    const QString target = Out(QStringLiteral("out/empty.mdb"));
    m_project->ExportFile = target;
    AddObject(m_project.get(), eotTable, QStringLiteral("nobody"), QString())->DestTableName =
        QStringLiteral("nobody");
    AddObject(m_project.get(), eotQuery, QStringLiteral("Nothing"), QString(),
              QStringLiteral("select id, name from customers where id < 0"))
        ->DestTableName = QStringLiteral("Nothing");
    const ProcessResult r = Capp({Save()});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString();
    QStringList tables = testsupport::MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), target})
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorting makes the check independent of the order in which the tool lists the tables. The
    // sort is by character code, so the capital N of Nothing comes before nobody.
    tables.sort();
    EXPECT_EQ(tables, (QStringList{QStringLiteral("Nothing"), QStringLiteral("nobody")}));
    QString error;
    const QList<QStringList> rows =
        testsupport::MdbExportRows(target, QStringLiteral("nobody"), &error);
    // The single row is the caption with the column names. It proves that the table has its
    // columns and holds no data.
    EXPECT_EQ(rows, (QList<QStringList>{{QStringLiteral("id"), QStringLiteral("note")}}))
        << error.toStdString();
}

TEST_F(ConsoleProgramTest, ResultCodesAndMessages)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"));
    // Saved while the project has only its one good object. The list is then cleared and filled
    // again for the failing project, which goes to a file of its own.
    const QString good = Save();
    m_project->ExportTables()->Clear();
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c2.csv"));
    // customers has no column called nope, so this object fails while the one before it can be
    // exported. That mixture is what result code 2 stands for.
    AddObject(m_project.get(), eotQuery, QStringLiteral("bad"), QStringLiteral("bad.csv"),
              QStringLiteral("select nope from customers"));
    const QString failing = Out(QStringLiteral("failing.xml"));
    m_project->SaveToFile(failing);

    // Each call starts from a new project with one exportable object and applies a single change,
    // so changes do not add up and the result can be put down to that one change.
    auto variant = [&](const QString &name, auto change) {
        auto p = NewCsvProject(QStringLiteral("tw_console"), Out(QStringLiteral("out")));
        AddObject(p.get(), eotTable, QStringLiteral("customers"), QStringLiteral("v.csv"));
        change(p.get());
        const QString file = Out(name);
        p->SaveToFile(file);
        return file;
    };
    const QString broken = variant("broken.xml", [](TProjectInfo *p) {
        p->DatabaseConnection()->DBName.clear();
    });
    // The element is cut out of the saved text of the broken project, which differs from clearing
    // its DBName: the two cases must give different messages.
    const QString noConnection = Out(QStringLiteral("noconnection.xml"));
    {
        QByteArray text = testsupport::FileContents(broken);
        const qsizetype from = text.indexOf("<DatabaseConnection>");
        const qsizetype to = text.indexOf("</DatabaseConnection>");
        // indexOf gives -1 for a missing tag. Without this check the cut below would work with
        // wrong positions.
        ASSERT_TRUE(from > 0 && to > from);
        // 21 is the length of the closing tag: two characters in front, 18 for the name and one
        // behind. The cut thus ends right after the tag.
        text.remove(from, to + 21 - from);
        QFile f(noConnection);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const QString timeout = variant("timeout.xml", [](TProjectInfo *p) {
        p->PerformanceOptions()->UseExportTimeout = true;
        p->PerformanceOptions()->ExportTimeout = -1;   // already passed at the start
    });
    const QString unknown = variant("unknown.xml", [](TProjectInfo *p) {
        p->DatabaseConnection()->ConnectionType = QStringLiteral("Carrier pigeon");
    });
    // A SQL Server source whose port nobody listens on: the driver's error, no hang.
    const QString sqlServer = variant("sqlserver.xml", [](TProjectInfo *p) {
        p->DatabaseConnection()->ConnectionType = QStringLiteral("SQLServer");
        p->DatabaseConnection()->Host = QStringLiteral("127.0.0.1");
        p->DatabaseConnection()->Port = QString::number(testsupport::FreeLoopbackPort());
        p->DatabaseConnection()->Login = QStringLiteral("sa");
        p->DatabaseConnection()->ConnectTimeout = 5;
    });
    QFile blocker(Out(QStringLiteral("afile")));
    // A plain file stands where the path needs a folder, so afile/sub cannot be created, whatever
    // rights the user running the test has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = variant("folder.xml", [&](TProjectInfo *p) {
        p->ExportDir = Out(QStringLiteral("afile/sub"));
    });
    const QString dsnFile = Out(QStringLiteral("source.dsn"));
    QFile dsn(dsnFile);
    ASSERT_TRUE(dsn.open(QIODevice::WriteOnly));
    // The file data source names the driver and the database itself, so this project reaches the
    // same customers table by another route.
    dsn.write("[ODBC]\nDRIVER=SQLite3\nDatabase=" + QFile::encodeName(s_db) + "\n");
    dsn.close();
    const QString fileDsn = variant("filedsn.xml", [&](TProjectInfo *p) {
        p->DatabaseConnection()->ConnectionType = QStringLiteral("ODBCFileDSN");
        p->DatabaseConnection()->DBName = dsnFile;
    });
    const QString nodsn = variant("nodsn.xml", [](TProjectInfo *p) {
        p->DatabaseConnection()->DBName = QStringLiteral("tw_no_such_dsn");
    });

    // The codes seen here: 0 when all objects were exported, 1 when the run could not be started
    // or carried on, 2 when an object failed, and 3 for the usage text or a timeout. A project
    // that must show two texts has two entries, and each entry is a run of its own.
    const struct
    {
        QStringList args;
        int code;
        QString text;
    } cases[] = {
        {{good}, 0, "1 of 1 object(s) has been exported successfully."},
        {{fileDsn}, 0, "customers: Completed. 4 record(s) exported."},
        {{failing}, 2, "bad: Failed. "},
        {{failing}, 2, "1 object(s) has been failed."},
        {{Out("missing.xml")}, 1, "missing.xml"},
        {{broken}, 1, "It's broken or isn't a correct"},
        {{broken}, 1, "The project's DatabaseConnection names no database (its DBName is empty)."},
        {{noConnection}, 1, "The project has no DatabaseConnection element."},
        {{}, 3, "Usage:"},
        {{"-h"}, 3, "/A          - append to the log file"},
        {{timeout}, 3, "Export has been aborted by timeout!"},
        {{unknown}, 1, "Unknown connection type 'Carrier pigeon' in the project."},
        {{sqlServer}, 1, "Cannot connect to SQL Server '127.0.0.1'"},
        {{folder}, 1, "Can't create the output folder '" + Out("afile/sub") + "'."},
        {{good, "-x"}, 1, "Invalid parameter -x"},
        {{good, "-=1"}, 1, "Invalid parameter -=1"},
        {{nodsn}, 1, "tw_no_such_dsn"},
        // A log that cannot be written ends the run with its reason, not with a crash.
        {{good, "-log=/dev/full"}, 1, "Cannot write the log file '/dev/full'."},
        {{good, "-log=/dev/full", "/P"}, 1, "Cannot write the log file '/dev/full'."},
    };
    // The checks are EXPECT and not ASSERT, so one wrong case does not hide the results of those
    // after it.
    for (const auto &c : cases) {
        const ProcessResult r = Capp(c.args);
        const QString out = QString::fromUtf8(r.Out);
        EXPECT_EQ(r.ExitCode, c.code) << c.args.join(' ').toStdString() << out.toStdString();
        EXPECT_TRUE(out.contains(c.text)) << c.text.toStdString() << "\n" << out.toStdString();
    }
}

TEST_F(ConsoleProgramTest, AppendSwitchCreatesAMissingLogAndAppends)
{
    // The second run meets the c.csv of the first, so the object is told to drop an existing file.
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"))
        ->DropExistingFile = true;
    const QString project = Save();
    const QString log = Out(QStringLiteral("logs.txt"));
    // The log does not exist before the first run, which must create it. The start line then
    // occurs once after run 1 and twice after run 2. The switch is given in lower case here, while
    // the usage text shows /A.
    for (int run = 1; run <= 2; ++run) {
        const ProcessResult r = Capp({project, "-log=" + log, "/a"});
        ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString();
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().count("Export started"), run);
    }
}

TEST_F(ConsoleProgramTest, ALogThatIsTheProjectFileIsRefusedAndTheProjectKept)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"));
    const QString project = Save();
    const QByteArray before = testsupport::FileContents(project);
    const QString link = Out(QStringLiteral("hard-link.xml"));
    // A hard link is a second name for the same file, so it cannot be recognised by comparing
    // paths, not even after they are resolved.
    ASSERT_EQ(::link(QFile::encodeName(project).constData(), QFile::encodeName(link).constData()),
              0);
    for (const QString &log : {project, link, QFileInfo(project).path() + "/./project.xml"}) {
        // Both modes matter: opening the log afresh would empty the project, and appending would
        // add lines after its XML.
        for (const char *append : {"", "/A"}) {
            QStringList args{project, "-log=" + log};
            if (*append)
                args << append;
            const ProcessResult r = Capp(args);
            EXPECT_EQ(r.ExitCode, 1) << r.Out.toStdString();
            EXPECT_TRUE(r.Out.contains("is the project file")) << r.Out.toStdString();
            EXPECT_EQ(testsupport::FileContents(project), before) << log.toStdString();
        }
    }
    // The refusal comes before the export, so no output file may appear.
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("out/c.csv"))));
}

TEST_F(ConsoleProgramTest, AConnectionStringInTheDataSourceNameIsNeverEchoed)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"));
    const QString log = Out(QStringLiteral("run.log"));
    // The same secret word stands behind other keys, within braces, and as the only pair. The
    // message may name the keys but not their values, so one search for that word covers the
    // console, the error output and the log.
    for (const char *name : {"Driver=SQLite3;Database=/nowhere/x.db;PWD=hunter2",
                             "UID=me;PWD={hunter2}", "PWD=hunter2"}) {
        m_project->DatabaseConnection()->DBName = QLatin1String(name);
        const ProcessResult r = Capp({Save(), "-log=" + log});
        EXPECT_EQ(r.ExitCode, 1) << r.Out.toStdString();
        EXPECT_TRUE(r.Out.contains("given as a connection string (keys: ")) << r.Out.toStdString();
        EXPECT_FALSE(r.Out.contains("hunter2")) << r.Out.toStdString();
        EXPECT_FALSE(r.Err.contains("hunter2")) << r.Err.toStdString();
        EXPECT_FALSE(testsupport::FileContents(log).contains("hunter2"));
    }
}

TEST_F(ConsoleProgramTest, AMillionNestedElementsAreAClearErrorInAProjectAndAWarningInTheOptions)
{
    // The elements are not closed, so the text is also malformed, but the depth limit must be
    // reported first. The line is 2 because everything after the declaration stands on the second
    // line. At this depth a reader that calls itself for each level would run out of stack.
    QByteArray deep = "<?xml version=\"1.0\"?>\n<Root>";
    for (int i = 0; i < 1000000; ++i)
        deep += "<k>";
    const QString project = Out(QStringLiteral("deep.xml"));
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(deep);
    file.close();
    ProcessResult r = Capp({project});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Out.contains("The XML of \"" + QFile::encodeName(project)
                               + "\" nests elements deeper than 256 levels (line 2)"))
        << r.Out.toStdString();

    // The options file: a warning, the defaults, and the run goes on.
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"));
    const QString good = Save();
    // This path lies in the configuration folder that SetUpTestSuite chose, so the file is seen by
    // the started program and not by the user's own installation.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))
                           + QStringLiteral("/Orrivane/Norvalis Tarnwick/config.xml");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
    QFile options(config);
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    options.write(deep);
    options.close();
    r = Capp({good});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("The options file '" + QFile::encodeName(config)
                               + "' is damaged and was kept as '"))
        << r.Out.toStdString();
    // The damaged file was moved aside under a new name, so nothing may remain at the old one.
    EXPECT_FALSE(QFile::exists(config));
    // The configuration folder is shared by the suite, so the copies made here are removed and
    // later tests find it as it was.
    for (const QString &name : QDir(QFileInfo(config).path())
                                   .entryList({QStringLiteral("config.xml.damaged-*")}))
        QFile::remove(QFileInfo(config).path() + u'/' + name);
}

TEST_F(ConsoleProgramTest, AnotherProcessHoldingTheTargetMakesTheExportWait)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("orders"), QStringLiteral("o.csv"));
    const QString project = Save();
    const QString target = Out(QStringLiteral("out/o.csv"));
    QDir().mkpath(Out(QStringLiteral("out")));

    // A second program run holds the lock of the same target file.
    QProcess holder;
    // The lock must be held before the program starts, or the export could be over before anyone
    // blocks it.
    ASSERT_TRUE(StartLockHolder(holder, TExportFileLock::LockFileName(target)));

    QProcess capp;
    capp.start(Program(), {project});
    ASSERT_TRUE(capp.waitForStarted());
    // False means that the program was still running after 1.5 seconds. The target must not exist
    // yet either, as the lock has to be taken before the file is created.
    EXPECT_FALSE(capp.waitForFinished(1500));
    EXPECT_FALSE(QFile::exists(target));
    // The holder ends when its input is closed, which frees the lock. Only then can the waiting
    // export go on and finish with code 0.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    ASSERT_TRUE(capp.waitForFinished(120000));
    EXPECT_EQ(capp.exitCode(), 0) << capp.readAllStandardOutput().toStdString();
    EXPECT_EQ(CompareCsvWithSqlite(target, s_db, "select * from orders"), "");
}

TEST_F(ConsoleProgramTest, TwoRunsInDifferentEnvironmentsOfOneUserTakeTurnsOnOneFile)
{
    // A desktop run (with a runtime folder) writes a long result; a cron-like run (no runtime
    // folder, another TMPDIR) starts on the same file meanwhile and must wait for it.
    AddObject(m_project.get(), eotQuery, QStringLiteral("long"), QStringLiteral("same.csv"),
              QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n "
                             "where i<400000) select i, 'row ' || i from n"))
        ->DropExistingFile = true;
    // This must be saved before the object list is cleared, because the same project object is
    // then reused for the second file. Both projects write to same.csv.
    const QString first = Save();
    m_project->ExportTables()->Clear();
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("same.csv"))
        ->DropExistingFile = true;
    const QString second = Out(QStringLiteral("second.xml"));
    m_project->SaveToFile(second);
    const QString target = Out(QStringLiteral("out/same.csv"));
    QDir().mkpath(Out(QStringLiteral("runtime")));
    QDir().mkpath(Out(QStringLiteral("tmp")));

    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    desktop.insert(QStringLiteral("XDG_RUNTIME_DIR"), Out(QStringLiteral("runtime")));
    QProcessEnvironment cron = QProcessEnvironment::systemEnvironment();
    // The two runs share neither a runtime folder nor a temporary folder. A lock file whose place
    // depended on either variable would be a different file for each run, and they would not see
    // each other.
    cron.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    cron.insert(QStringLiteral("TMPDIR"), Out(QStringLiteral("tmp")));

    QProcess a;
    a.setProcessEnvironment(desktop);
    a.start(Program(), {first});
    QElapsedTimer wait;
    wait.start();
    // The target's appearance shows that the first run has the lock and is writing, so the second
    // run is started only now. The 400000 rows keep the first run busy meanwhile.
    while (!QFile::exists(target) && wait.elapsed() < 30000)
        QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(target));
    QProcess b;
    b.setProcessEnvironment(cron);
    b.start(Program(), {second});
    ASSERT_TRUE(a.waitForFinished(120000));
    // The second run cannot have finished before the first released the file.
    EXPECT_NE(b.state(), QProcess::NotRunning) << b.readAllStandardOutput().toStdString();
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardOutput().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardOutput().toStdString();
    // The second run went last and dropped the earlier file, so only the customers may be left.
    // Rows of the long query here would mean that the two runs had mixed.
    EXPECT_EQ(CompareCsvWithSqlite(target, s_db, "select * from customers"), "");
}

TEST_F(ConsoleProgramTest, ATimeOutWithLongStatementsAheadEndsTheRunAtOnce)
{
    // The run's end must not wait for statements that would run for hours (the engine's
    // tests cancel them while they run).
    m_project->PerformanceOptions()->UseExportTimeout = true;
    m_project->PerformanceOptions()->ExportTimeout = -1;   // already passed at the start
    // Two kinds of long statement. The query generates four billion rows, so counting them takes
    // very long. For the table the ordering runs a subquery for each of the 100000 rows, about
    // five billion steps before the first row can be delivered.
    for (bool longCount : {true, false}) {
        m_project->ExportTables()->Clear();
        if (longCount) {
            AddObject(m_project.get(), eotQuery, QStringLiteral("endless"),
                      QStringLiteral("endless.csv"),
                      QStringLiteral("with recursive n(i) as (select 1 union all select i+1 "
                                     "from n where i<4000000000) select i from n"));
        } else {
            AddObject(m_project.get(), eotTable, QStringLiteral("many"), QStringLiteral("m.csv"))
                ->OrderSql =
                QStringLiteral("(select count(*) from many m2 where m2.id < many.id)");
        }
        QElapsedTimer clock;
        clock.start();
        // The run gets 60 seconds here, but the test itself asks for an end within 15, measured
        // with the start of the process included.
        const ProcessResult r = testsupport::Run(Program(), {Save()}, 60000);
        EXPECT_EQ(r.ExitCode, 3) << r.Out.toStdString();
        EXPECT_TRUE(r.Out.contains("Export has been aborted by timeout!")) << r.Out.toStdString();
        EXPECT_LT(clock.elapsed(), 15000) << (longCount ? "count" : "open");
    }
}

TEST_F(ConsoleProgramTest, ThePauseOnATerminalEndsWithOneKey)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"));
    const QString project = Save();
    // A terminal of its own: the program waits at the prompt until a key arrives.
    const ProcessResult r = testsupport::RunPython(
        QStringLiteral(
            "import os, pty, select, sys, time\n"
            "pid, fd = pty.fork()\n"
            "if pid == 0:\n"
            "    os.execv(sys.argv[1], [sys.argv[1], sys.argv[2], '/P'])\n"
            "out = b''\n"
            "end = time.time() + 60\n"
            "while b'Press any key' not in out and time.time() < end:\n"
            "    if select.select([fd], [], [], 0.2)[0]:\n"
            "        out += os.read(fd, 4096)\n"
            "time.sleep(0.3)\n"
            "still = os.waitpid(pid, os.WNOHANG)[0] == 0\n"
            "os.write(fd, b'x')\n"
            "code = None\n"
            "while code is None and time.time() < end:\n"
            "    done, status = os.waitpid(pid, os.WNOHANG)\n"
            "    code = os.waitstatus_to_exitcode(status) if done else None\n"
            "    time.sleep(0.05)\n"
            "print(b'Press any key' in out, still, code)\n"),
        {Program(), project});
    // The three values are: the prompt was shown, the program was still running before the key was
    // sent, and its exit code afterwards. An ending without the key would turn the second value to
    // False.
    EXPECT_EQ(r.Out.trimmed(), QByteArray("True True 0")) << r.Err.toStdString();
}

TEST_F(ConsoleProgramTest, AConsoleThatCannotBeWrittenEndsWithResultOne)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"));
    const QString project = Save();
    // The second round adds the pause, which must not keep the program waiting for a key when its
    // prompt cannot be shown.
    for (const QStringList &args : {QStringList{project}, QStringList{project, "/P"}}) {
        QProcess capp;
        // Opening /dev/full succeeds, but writing to it fails with "no space left on device", so
        // the error shows up only when the output is written.
        capp.setStandardOutputFile(QStringLiteral("/dev/full"));
        capp.start(Program(), args);
        ASSERT_TRUE(capp.waitForFinished(120000));
        EXPECT_EQ(capp.exitStatus(), QProcess::NormalExit) << args.join(' ').toStdString();
        EXPECT_EQ(capp.exitCode(), 1) << args.join(' ').toStdString();
    }
}

TEST_F(ConsoleProgramTest, AReaderThatGoesAwayIsAnOutputErrorNotADeadProcess)
{
    // tarnwick_capp project.xml | head -1: the pipe's reader is gone before the run ends.
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"));
    const QString project = Save();
    const QString log = Out(QStringLiteral("pipe.log"));
    int fds[2];
    // The reading end is closed before the program starts, so its first write already finds no
    // reader. This takes the timing out of the test, which a real head -1 would bring in.
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    QProcess capp;
    const int writeEnd = fds[1];
    // The modifier runs in the child between fork and exec, after Qt has set up the standard
    // streams, so the pipe has the last word on where the output goes.
    capp.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    capp.setStandardOutputFile(QProcess::nullDevice());   // replaced by the pipe above
    capp.start(Program(), {project, "-log=" + log});
    ASSERT_TRUE(capp.waitForFinished(120000));
    ::close(writeEnd);
    // By default a write to a pipe without a reader raises SIGPIPE, which ends the process. That
    // would be reported as a crash exit, so a normal exit shows that the failure was handled as an
    // error.
    EXPECT_EQ(capp.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(capp.exitCode(), 1);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // With the console gone, the log is the place where the reason can still be read.
    EXPECT_TRUE(file.readAll().contains("Cannot write to the standard output."));
}

TEST_F(ConsoleProgramTest, ALogThatFillsUpDuringTheRunEndsItWithResultOne)
{
    // Both objects are exported by two runs, so the files of the first run must not stand in the
    // way of the second.
    AddObject(m_project.get(), eotTable, QStringLiteral("customers"), QStringLiteral("c.csv"))
        ->DropExistingFile = true;
    AddObject(m_project.get(), eotTable, QStringLiteral("orders"), QStringLiteral("o.csv"))
        ->DropExistingFile = true;
    const QString project = Save();
    const QString log = Out(QStringLiteral("full.log"));
    ProcessResult r = Capp({project, "-log=" + log});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first, unlimited run serves to measure the log: the offset of the first progress line is
    // the size of all that is written before it. indexOf gives -1 when the line is missing, which
    // the check below catches.
    const qsizetype progress = file.readAll().indexOf("customers: Preparing");
    ASSERT_GT(progress, 0);
    file.close();

    // The log may grow only a little past the lines written before the engine starts: the
    // first progress line fails to be written while the workers run.
    QProcess capp;
    // The limit holds for each file the child writes, not just for the log, but not for the pipe
    // on its standard output. SIGXFSZ has to be ignored, as by default it would end the process;
    // ignored, it lets the write fail with an error. Both settings survive the exec.
    capp.setChildProcessModifier([progress] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Five bytes past the offset is enough for "custo", so the first progress line can only be
        // written in part.
        const rlimit limit{rlim_t(progress + 5), rlim_t(progress + 5)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    capp.start(Program(), {project, "-log=" + log});
    ASSERT_TRUE(capp.waitForFinished(120000));
    const QString out = QString::fromUtf8(capp.readAllStandardOutput());
    EXPECT_EQ(capp.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(capp.exitCode(), 1) << out.toStdString();
    // The log can take no more text, so the reason must be on the console.
    EXPECT_TRUE(out.contains("Cannot write the log file")) << out.toStdString();
}

// The bundled demo exactly as the README runs it: the database built from demo/demo.sql, the
// file data source and the project with their relative paths, run from their folder.
TEST_F(ConsoleProgramTest, BundledDemoExportsEveryObject)
{
    // The files are taken from the source tree but used as copies in the test's own folder, so the
    // run leaves no output in the source tree.
    const QString demo = testsupport::SourceDir() + QStringLiteral("/demo/");
    QFile sql(demo + QStringLiteral("demo.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    const QString db = Out(QStringLiteral("demo.db"));
    // The SQL goes to the sqlite3 tool on its standard input, and the tool creates the database at
    // the given path.
    const ProcessResult made =
        testsupport::Run(QStringLiteral("sqlite3"), {db}, 60000, sql.readAll());
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    for (const char *name : {"demo.dsn", "demo-project.xml"})
        ASSERT_TRUE(QFile::copy(demo + QLatin1String(name), Out(QLatin1String(name))));

    QProcess capp;
    // The relative paths in the project and in the file data source are resolved from the working
    // directory, so it must be the folder that holds the copies and demo.db.
    capp.setWorkingDirectory(m_out->path());
    capp.start(Program(),
               {QStringLiteral("demo-project.xml"), QStringLiteral("-since=2024-06-01")});
    ASSERT_TRUE(capp.waitForFinished(120000));
    const QByteArray out = capp.readAllStandardOutput();
    ASSERT_EQ(capp.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("5 of 5 object(s) has been exported successfully."))
        << out.toStdString();

    const QString dir = Out(QStringLiteral("out/"));
    // These four are checked for existence. Together with orders_since.csv below they are the five
    // objects of the summary line, and two of the five are also compared row by row.
    for (const char *name : {"customers", "products", "order_lines", "order_totals"})
        EXPECT_TRUE(QFile::exists(dir + QLatin1String(name) + QLatin1String(".csv"))) << name;
    EXPECT_EQ(CompareCsvWithSqlite(dir + "customers.csv", db, "select * from customers"), "");
    // The reference query has the date from the command line written out, so it shows that -since
    // reached the query's parameter.
    EXPECT_EQ(CompareCsvWithSqlite(dir + "orders_since.csv", db,
                                   "select o.order_id, c.name as customer, o.ordered_at, "
                                   "o.ship_time, o.status from orders o join customers c "
                                   "on c.customer_id = o.customer_id "
                                   "where o.ordered_at >= '2024-06-01' order by o.order_id"),
              "");
}

TEST_F(ConsoleProgramTest, ProjectsThatAreNoFileAreRefusedAtOnceNamingTheFile)
{
    for (const testsupport::TBadInput &input : testsupport::MakeBadInputs(Out("bad"))) {
        // The label appears in each failure message of this round, as the checks themselves would
        // not tell which input was used.
        SCOPED_TRACE(input.Label.toStdString());
        const ProcessResult r = Capp({input.Path});
        const QString out = QString::fromUtf8(r.Out);
        EXPECT_EQ(r.ExitCode, 1) << out.toStdString();
        // The message has to give both the path and the reason that belongs to this input, so a
        // general read error does not pass.
        EXPECT_TRUE(out.contains(QStringLiteral("The file '%1' is not read: %2")
                                     .arg(input.Path, input.Reason)))
            << out.toStdString();
    }
}

TEST_F(ConsoleProgramTest, EntitiesAndCharacterReferencesInAProjectAreDecoded)
{
    // FILE, QUOTED and LESS are place markers. References typed in here would be escaped when the
    // project is saved, so they are put into the saved text afterwards.
    AddObject(m_project.get(), eotQuery, QStringLiteral("q"), QStringLiteral("FILE"),
              QStringLiteral("select id, QUOTED as t from customers where id LESS 3"))
        ->DropExistingFile = true;
    const QString file = Save();
    QByteArray text = testsupport::FileContents(file);
    // As a hand edit or another program writes them: every predefined entity and character
    // references, decimal and hexadecimal.
    text.replace("FILE", "sm&#97;ll&#x2D;&amp;&apos;.csv");
    // After decoding, the SQL holds the literal 'a"b!☺', since 33 is the exclamation mark and
    // hexadecimal 263A the smiling face. The outer pair of references supplies the quotes of the
    // SQL literal.
    text.replace("QUOTED", "&apos;a&quot;b&#33;&#x263A;&apos;");
    // The condition becomes "id < 3", which selects customers 1 and 2.
    text.replace("LESS", "&lt;");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const ProcessResult r = Capp({file});
    ASSERT_EQ(r.ExitCode, 0) << r.Out.constData();
    // The name itself is part of the check: reference 97 is the letter a and hexadecimal 2D the
    // hyphen, so the export must have written small-&'.csv.
    const QByteArray csv = testsupport::FileContents(Out(QStringLiteral("out/small-&'.csv")));
    // A CSV field with a quote in it is enclosed in quotes and the inner one is doubled, so a"b
    // turns into "a""b.
    EXPECT_TRUE(csv.contains("1,\"a\"\"b!\u263A\"")) << csv.constData();
    EXPECT_EQ(csv.count('\n'), 3) << csv.constData();   // the caption and two rows
}

TEST_F(ConsoleProgramTest, ASingleFileRunThatNamesNoFileIsRefusedWhenTheProjectLoads)
{
    // Before, an empty name had the lock's path walk climb for ever, and a blank one wrote a
    // database named " ".
    AddObject(m_project.get(), eotTable, QStringLiteral("orders"), QStringLiteral("o.csv"));
    // The saved project serves as a template. Each round puts its own export type and its own bad
    // target into this text and writes the result to single.xml.
    const QString text = QString::fromUtf8(testsupport::FileContents(Save()));
    // The program runs in an empty folder, so a file created under a blank or relative name would
    // show up there.
    const QString cwd = Out(QStringLiteral("cwd"));
    ASSERT_TRUE(QDir().mkpath(cwd));
    for (const char *type : {"MS Access", "XML"}) {
        for (const TSingleFileTarget &target : BadSingleFileTargets()) {
            SCOPED_TRACE(std::string(type) + ", " + target.Label);
            const QString file = Out(QStringLiteral("single.xml"));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(WithSingleFileTarget(text, QLatin1String(type), target).toUtf8());
            out.close();
            QProcess capp;
            capp.setWorkingDirectory(cwd);
            capp.setProcessChannelMode(QProcess::MergedChannels);
            capp.start(Program(), {file});
            // A run that hangs is killed and reported, so the remaining targets are still tested
            // and no process is left behind.
            if (!capp.waitForFinished(60000)) {
                capp.kill();
                capp.waitForFinished();
                ADD_FAILURE() << "the run did not end";
            }
            const QString output = QString::fromUtf8(capp.readAll());
            EXPECT_EQ(capp.exitCode(), 1) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("Can't load the \"%1\" file.").arg(file)))
                << output.toStdString();
            EXPECT_TRUE(output.contains(SingleFileTargetProblem(target, QLatin1String(type))))
                << output.toStdString();
            // Hidden entries are included in the listing, and QDir would show a file with a blank
            // name too.
            EXPECT_EQ(QDir(cwd).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
            // The output folder is not created either, as the refusal comes while the project is
            // being loaded.
            EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("out"))));
        }
    }
}

TEST_F(ConsoleProgramTest, SigtermEndsARunWaitingForTheLockOfItsOneFile)
{
    AddObject(m_project.get(), eotTable, QStringLiteral("orders"), QStringLiteral("o.csv"));
    // The fixture starts with a CSV project, so the options are made anew after the type is
    // changed. The single file then means that there is one lock to wait for.
    m_project->ExportType = QStringLiteral("XML");
    m_project->RecreateExportOptions();
    m_project->UseSingleExportFile = true;
    const QString target = Out(QStringLiteral("out/all.xml"));
    m_project->ExportFile = target;
    const QString project = Save();
    const QString lockFile = TExportFileLock::LockFileName(target);
    QProcess holder;
    // The lock is taken before the program starts, so the run cannot get past the point at which
    // the signal is to reach it.
    ASSERT_TRUE(StartLockHolder(holder, lockFile));

    QProcess capp;
    capp.setProcessChannelMode(QProcess::MergedChannels);
    capp.start(Program(), {project});
    ASSERT_TRUE(capp.waitForStarted());
    // Waiting: the run holds the lock file open while another has the lock.
    auto waiting = [&] {
        // On Linux each entry in this folder is a symbolic link to a file that the process has
        // open. The System filter keeps entries whose link leads to no ordinary path, such as
        // pipes and sockets.
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(capp.processId()));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == lockFile)
                return true;
        return false;
    };
    // waitForFinished(100) serves as a pause that also notices the end of the process. 600 rounds
    // of 100 ms give the program up to a minute to reach the lock.
    for (int i = 0; i < 600 && !waiting() && capp.state() == QProcess::Running; ++i)
        capp.waitForFinished(100);
    ASSERT_TRUE(waiting()) << capp.readAll().toStdString();
    ::kill(pid_t(capp.processId()), SIGTERM);
    // The outcome is stored while the holder still has the lock, so the end can only be due to the
    // signal. It is asserted after the holder has been released, so that a failure here does not
    // skip that.
    const bool ended = capp.waitForFinished(60000);
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
    ASSERT_TRUE(ended);
    const QString output = QString::fromUtf8(capp.readAll());
    EXPECT_EQ(capp.exitStatus(), QProcess::NormalExit);
    // A stop by signal gives the same result code as a timeout. The normal exit checked above
    // shows that the program ended by itself and was not killed by SIGTERM.
    EXPECT_EQ(capp.exitCode(), 3) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The run was stopped by the signal SIGTERM.")))
        << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
}
