// The automation library libtarnwick_com.so as its clients use it: loaded with dlopen, only
// its public header known. In this process (a Qt host) through the C++ interface and the C
// functions, and in client processes: a C++ client without any Qt application object, the
// same client with a QCoreApplication, and a Python ctypes client. All run the bundled demo
// project (SQLite over ODBC) from a folder of their own.

#include "runners/com/tarnwick_com.h"

#include "tests/support/ExportProjects.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"
#include "writers/BaseExportEngine.h"
#include "core/storage/XMLStorage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

using testsupport::ProcessResult;

namespace {

// Runs the bundled demo project through the automation library and checks the events, result
// codes, log files and CSV files that come out. The suite builds one temporary folder, lets the
// console program write a reference export there, and loads the library once; each test then works
// on an object of its own. Variant writes changed copies of the project, Run drives one export in
// this process, and ParseClientOutput turns a client process's printed lines into the same
// TRunResult. CheckDemoEvents and CompareWithConsoleProgram therefore serve both kinds of client.
// The current directory is the temporary folder while the tests run, so relative project, log and
// output names depend on the suite's setup.
const QString ObjectNames[] = {"customers", "products", "order_lines", "order_totals",
                               "orders_since"};

/// One event as a client saw it: W OnWriteMsg, S OnStartExport, B OnStartObject,
/// F OnFinishObject.
struct TEvent
{
    char Kind;
    QString Text;
};
using TEvents = QList<TEvent>;

// Status is what the call itself answered, and Code is how the run ended; a failed run can have a
// good Status. Both start at -1, which no test accepts as a result, so a value that was not filled
// in cannot pass for success.
struct TRunResult
{
    int32_t Status = -1;
    int32_t Code = -1;
    QString Message;
    TEvents Events;

    // Compares the whole text and not a part of it. Tests that expect a line to be absent
    // therefore depend on its exact wording, which CheckDemoEvents pins down for runs that
    // succeed.
    bool Saw(const QString &writeMsg) const
    {
        for (const TEvent &e : Events)
            if (e.Kind == 'W' && e.Text == writeMsg)
                return true;
        return false;
    }
};

/// The library's functions, from dlsym.
struct TLibrary
{
    // The function pointers below are valid only while the library behind this handle stays
    // loaded.
    void *Handle = nullptr;
    INorvalisTarnwick *(*Create)() = nullptr;
    int32_t (*Destroy)(INorvalisTarnwick *) = nullptr;
    int32_t (*CStartExport)(INorvalisTarnwick *, const char *, const char *,
                            const char *) = nullptr;
    int32_t (*CConnectEvents)(INorvalisTarnwick *,
                              const TNorvalisTarnwickEventCallbacks *) = nullptr;
    int32_t (*CGetResultCode)(INorvalisTarnwick *, int32_t *) = nullptr;
    int32_t (*CAbortExport)(INorvalisTarnwick *) = nullptr;
    // Strings the library hands out go back through this function, so they are released by the
    // module that allocated them.
    void (*FreeString)(char *) = nullptr;
};

// Returns nothing and fills a reference because ASSERT_NE works only in functions returning void.
// A failure leaves just this function and the caller goes on, so SetUp checks Create again.
template <class T> void Resolve(void *handle, const char *name, T &target)
{
    target = reinterpret_cast<T>(dlsym(handle, name));
    ASSERT_NE(target, nullptr) << name;
}

/// A sink that records every event; Hook runs after each one is recorded.
class TRecordingSink : public INorvalisTarnwickEvents
{
public:
    TEvents Events;
    std::function<void(const TEvent &)> Hook;

    // fromUtf8 copies the text, so recorded events do not depend on how long the library keeps its
    // buffer.
    void OnWriteMsg(const char *msg) override { Add('W', QString::fromUtf8(msg)); }
    void OnStartExport(int32_t objectCount) override { Add('S', QString::number(objectCount)); }
    void OnStartObject(const char *name) override { Add('B', QString::fromUtf8(name)); }
    void OnFinishObject(const char *name) override { Add('F', QString::fromUtf8(name)); }

private:
    // The event is stored before the hook runs, so it is in the list even when the hook throws or
    // asks for an abort. The exception then passes on into the library's call of the sink.
    void Add(char kind, const QString &text)
    {
        Events.append({kind, text});
        if (Hook)
            Hook(Events.back());
    }
};

// Undoes the client's Escape. An escape is read as a pair, so two backslashes followed by n give
// one backslash and the letter n, not a line feed: ++i has already stepped over the second
// backslash.
QString Unescape(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end has no partner and is kept as it stands, which also keeps
        // text[++i] inside the string.
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar c = text[++i];
        out += c == u'r' ? QChar(u'\r') : c == u'n' ? QChar(u'\n') : c;
    }
    return out;
}

/// The events and result a client process printed (com_client's line format); a line of
/// any other form is reported as an event of kind '?'.
TRunResult ParseClientOutput(const QByteArray &out)
{
    TRunResult r;
    // Empty lines are dropped, so line[0] exists for each line that is looked at. CR and LF within
    // a text arrive escaped, so one event stays one line.
    for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        const QChar kind = line[0];
        if (kind == u'R') {
            const QStringList parts = line.split(u' ');
            r.Status = parts.value(1).toInt();
            r.Code = parts.value(2).toInt();
            // The message is the rest of the line from the fourth field on, blanks included: "R 0
            // 1 No such file" gives status 0, code 1 and "No such file".
            r.Message = Unescape(line.section(u' ', 3));
        } else if (QStringLiteral("WSBF").contains(kind) && line.size() >= 2 && line[1] == u' ') {
            r.Events.append({char(kind.unicode()), Unescape(line.mid(2))});
        } else if (kind != u'C') {
            // No expected event has the kind '?', so a stray line makes CheckDemoEvents fail.
            // Lines starting with C are left out here; the Python client prints them about its CSV
            // files, and its test reads them from the raw output.
            r.Events.append({'?', line});
        }
    }
    return r;
}

/// Empty when \a events are those of a complete, successful run of the demo project
/// \a projectFile; else the first difference.
QString CheckDemoEvents(const TEvents &events, const QString &projectFile)
{
    auto text = [&](int i) {
        return i < events.size() ? QString(QChar(events[i].Kind)) + u' ' + events[i].Text
                                 : QStringLiteral("<none>");
    };
    // The ten events before the first object come in a fixed order. The entries are regular
    // expressions, hence the escaping of the project's path, whose dots would otherwise match
    // anything.
    const QStringList head = {
        R"(W \S.* \(build .*)", R"(W Copyright .*)", "W ", "W ", R"(W \S.*: Export started)",
        "W " + QRegularExpression::escape("Loading project '" + projectFile + "'..."), "W OK",
        "S 5", R"(W Connecting to the source database\.\.\.)", "W OK"};
    for (int i = 0; i < head.size(); ++i)
        if (!QRegularExpression("^" + head[i] + "$").match(text(i)).hasMatch())
            return QStringLiteral("event %1: '%2', expected /%3/").arg(i).arg(text(i), head[i]);
    // Requires at least one event after the ten, so that the last event tested next is not one of
    // the head's.
    if (events.size() < head.size() + 1)
        return QStringLiteral("only %1 events").arg(events.size());

    const QString last = text(int(events.size()) - 1);
    if (!last.startsWith(QStringLiteral("W \r\nData export process completed successfully!\r\n"
                                        "5 of 5 object(s) has been exported successfully.\r\n"
                                        "Export time: ")))
        return QStringLiteral("last event: '%1'").arg(last);

    // Objects run on two workers, so their lines interleave; each object's own sequence is
    // fixed, and OnStartObject/OnFinishObject follow their line at once.
    QMap<QString, QStringList> perObject;
    // Covers the events between the head and the closing summary; the last one has been checked
    // above.
    for (int i = int(head.size()); i < events.size() - 1; ++i) {
        const TEvent &e = events[i];
        // The B and F events are consumed together with their line further down, so one met here
        // has come without it.
        if (e.Kind != 'W')
            return QStringLiteral("event %1: '%2' without its line").arg(i).arg(text(i));
        // Splits at the first colon and blank: "customers: Preparing..." gives the name customers
        // and the state "Preparing...".
        const QString name = e.Text.section(QStringLiteral(": "), 0, 0);
        const QString state = e.Text.section(QStringLiteral(": "), 1);
        perObject[name] << state;
        const bool starts = state == QLatin1String("Preparing...");
        const bool ends = state.startsWith(QLatin1String("Completed."));
        if (starts || ends) {
            // "customers: Preparing..." must be followed directly by "B customers", and its
            // "Completed." line by "F customers". The ++i then skips that partner event, which the
            // next round would otherwise reject.
            const QString want = QString(starts ? "B " : "F ") + name;
            if (text(i + 1) != want)
                return QStringLiteral("event %1: '%2', expected '%3'").arg(i + 1).arg(text(i + 1),
                                                                             want);
            ++i;
        }
    }
    // Five names here, and each of the five known names found in the loop below, together rule out
    // an object that does not belong to the demo.
    if (perObject.size() != 5)
        return QStringLiteral("objects: %1").arg(perObject.keys().join(u','));
    for (const QString &name : ObjectNames) {
        // A name that was not seen gives an empty list, fails the size test and is reported with
        // no states after it.
        const QStringList states = perObject.value(name);
        if (states.size() != 4 || states[0] != "Preparing..." || states[1] != "Opening..."
            || states[2] != "Exporting..."
            || !QRegularExpression(R"(^Completed\. \d+ record\(s\) exported\.$)")
                    .match(states[3])
                    .hasMatch())
            return name + QStringLiteral(": ") + states.join(u'|');
    }
    return QString();
}

/// The result of a client's successful run of the demo project \a projectFile, checked.
TRunResult CheckedClientRun(const ProcessResult &p, const QString &projectFile)
{
    // Uses EXPECT and not ASSERT because the function returns a value; the output is attached so
    // that a failing client explains itself.
    EXPECT_EQ(p.ExitCode, 0) << p.Out.toStdString() << p.Err.toStdString();
    // The library prints nothing of its own: every line is the client's.
    EXPECT_EQ(p.Err, QByteArray());
    const TRunResult r = ParseClientOutput(p.Out);
    EXPECT_EQ(r.Status, ntsOK);
    EXPECT_EQ(r.Code, 0) << r.Message.toStdString();
    EXPECT_EQ(CheckDemoEvents(r.Events, projectFile), QString()) << p.Out.toStdString();
    return r;
}

// Shares one folder, one project text and one loaded library among the tests, and gives each test
// a new library object. Tests share the folder, so each writes project and output names of its own
// to keep from overwriting another's files.
class TarnwickComTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // The settings and key paths point into the temporary folder before the library is loaded
        // or any program is started, so these runs do not use the user's own files.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(s_dir->filePath(QStringLiteral("cfg"))));
        qputenv("TARNWICK_KEY_FILE", QFile::encodeName(s_dir->filePath(QStringLiteral("k"))));
        // No display: the library and its clients must not need one.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        testsupport::SetUpOdbcIni();

        // The bundled demo as the README runs it: relative paths, run from its folder.
        const QString demo = testsupport::SourceDir() + QStringLiteral("/demo/");
        QFile sql(demo + QStringLiteral("demo.sql"));
        ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
        // The SQL script goes to sqlite3 on its standard input and fills demo.db, the database
        // that the copied project files lead to.
        const ProcessResult made = testsupport::Run(
            QStringLiteral("sqlite3"), {Dir(QStringLiteral("demo.db"))}, 60000, sql.readAll());
        ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
        for (const char *name : {"demo.dsn", "demo-project.xml"})
            ASSERT_TRUE(QFile::copy(demo + QLatin1String(name), Dir(QLatin1String(name))));
        QFile project(Dir(QStringLiteral("demo-project.xml")));
        ASSERT_TRUE(project.open(QIODevice::ReadOnly));
        // Kept unchanged as the template; Variant and DemoObjectsAnd read it and work on copies.
        s_projectText = new QString(QString::fromUtf8(project.readAll()));
        // From here on, bare names such as "anew.log" or "nowhere.xml" mean files in the temporary
        // folder, for this process and for the programs it starts.
        ASSERT_TRUE(QDir::setCurrent(s_dir->path()));

        // The console program's files of the same project, to compare with.
        const ProcessResult capp = testsupport::Run(
            QStringLiteral(TARNWICK_CAPP), {Variant("capp.xml", "out_capp")});
        ASSERT_EQ(capp.ExitCode, 0) << capp.Out.toStdString() << capp.Err.toStdString();

        // With RTLD_LOCAL the library's symbols are not offered to the rest of the process, so its
        // functions are reached through dlsym, as a foreign host would do it.
        s_library.Handle = dlopen(TARNWICK_COM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library.Handle, nullptr) << dlerror();
        Resolve(s_library.Handle, "CreateNorvalisTarnwick", s_library.Create);
        Resolve(s_library.Handle, "DestroyNorvalisTarnwick", s_library.Destroy);
        Resolve(s_library.Handle, "NorvalisTarnwick_StartExport", s_library.CStartExport);
        Resolve(s_library.Handle, "NorvalisTarnwick_ConnectEvents", s_library.CConnectEvents);
        Resolve(s_library.Handle, "NorvalisTarnwick_GetResultCode", s_library.CGetResultCode);
        Resolve(s_library.Handle, "NorvalisTarnwick_AbortExport", s_library.CAbortExport);
        Resolve(s_library.Handle, "NorvalisTarnwick_FreeString", s_library.FreeString);
    }
    static void TearDownTestSuite()
    {
        // Leaves the folder before it is deleted; otherwise the process would be left in a
        // directory that no longer exists.
        QDir::setCurrent(QDir::tempPath());
        delete s_projectText;
        delete s_dir;
    }

    void SetUp() override
    {
        // Suite setup may have stopped before the library was loaded. This turns that into a
        // failed assertion and not a call through a null pointer.
        ASSERT_NE(s_library.Create, nullptr);
        m_object = s_library.Create();
        ASSERT_NE(m_object, nullptr);
    }
    void TearDown() override
    {
        if (m_object) {
            // Destroy must answer ntsOK here, so a test may neither leave a run active on
            // m_object, which gives ntsBusy, nor destroy it itself, which gives ntsDestroyed.
            EXPECT_EQ(s_library.Destroy(m_object), ntsOK);
        }
    }

    static QString Dir(const QString &name) { return s_dir->filePath(name); }

    /// Writes a copy of the demo project that exports into \a exportDir, with \a objects in
    /// place of the demo's objects when given (the XML of <itemN> elements); returns its name.
    static QString Variant(const QString &fileName, const QString &exportDir,
                           const QString &objects = QString(),
                           const QList<QPair<QString, QString>> &replacements = {})
    {
        QString text = *s_projectText;
        // Looks for the exact element text of the demo project. If the demo's folder name changes
        // there, this replaces nothing and variants would share one output folder.
        text.replace(QStringLiteral("<ExportDir>out</ExportDir>"),
                     "<ExportDir>" + exportDir + "</ExportDir>");
        if (!objects.isEmpty()) {
            // 14 is the length of "<ExportTables>", so the index lies just behind the opening tag.
            // The left part keeps that tag, and the right part starts at the closing one.
            const qsizetype from = text.indexOf(QStringLiteral("<ExportTables>")) + 14;
            text = text.left(from) + objects + text.mid(text.indexOf("</ExportTables>"));
        }
        // Applied last, so a replacement also reaches the objects just put in, and it changes each
        // occurrence of its text.
        for (const auto &[from, to] : replacements)
            text.replace(from, to);
        QFile file(Dir(fileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return fileName;
    }

    /// The demo's objects followed by \a extra.
    static QString DemoObjectsAnd(const QString &extra)
    {
        // Again 14 steps over the opening tag. The result is only the inner elements, ready to be
        // passed to Variant as its objects.
        const qsizetype from = s_projectText->indexOf(QStringLiteral("<ExportTables>")) + 14;
        return s_projectText->mid(from, s_projectText->indexOf("</ExportTables>") - from)
               + extra;
    }

    // The index becomes the element name itemN and must not repeat one already in the list:
    // callers pass 0 for a lone object and 5 for one added after the demo's five. The object's
    // name is also its CSV file's name, so "tagged" exports to tagged.csv.
    static QString QueryObject(int index, const QString &name, const QString &sql,
                               const QString &paramName = QString())
    {
        // The SQL is escaped because it may hold characters such as "<", as in "WHERE i <
        // 50000000", which would break the XML. Name and SQL go in with one two-argument arg call,
        // so a percent sign and digit inside the name are not taken for a placeholder.
        QString xml = QStringLiteral("<item%1><ObjType>eotQuery</ObjType><TableName>%2"
                                     "</TableName><FileName>%2.csv</FileName>"
                                     "<DropExistingFile>True</DropExistingFile>"
                                     "<QuerySQL><item0>%3</item0></QuerySQL>")
                          .arg(index)
                          .arg(name, sql.toHtmlEscaped());
        // Declares one string parameter with the value x, so an output row without x shows that
        // the value given for the run has replaced it.
        if (!paramName.isEmpty())
            xml += QStringLiteral("<QueryParams><item0><DataType>ftString</DataType><Name>%1"
                                  "</Name><Value>x</Value></item0></QueryParams>")
                       .arg(paramName);
        return xml + QStringLiteral("</item%1>").arg(index);
    }

    /// Empty when the CSV files of \a folder are those tarnwick_capp wrote for the demo.
    static QString CompareWithConsoleProgram(const QString &folder)
    {
        // Names are compared before contents. Requiring exactly five reference files keeps two
        // empty folders from counting as equal.
        const QStringList want = QDir(Dir("out_capp")).entryList(QDir::Files, QDir::Name);
        const QStringList got = QDir(Dir(folder)).entryList(QDir::Files, QDir::Name);
        if (got != want || want.size() != 5)
            return QStringLiteral("files %1 vs %2").arg(got.join(u','), want.join(u','));
        // Contents are compared byte for byte, so line ends and encoding have to agree as well.
        for (const QString &name : want)
            if (testsupport::FileContents(Dir(folder + "/" + name))
                != testsupport::FileContents(Dir("out_capp/" + name)))
                return name + QStringLiteral(" differs");
        return QString();
    }

    /// One StartExport of \a object with \a sink connected, and its result.
    static TRunResult Run(INorvalisTarnwick *object, TRecordingSink &sink, const QString &project,
                          const QString &log = QString(), const QString &params = QString())
    {
        TRunResult r;
        // Connecting must succeed, which also shows that no earlier sink is still attached to this
        // object.
        EXPECT_EQ(object->ConnectEvents(&sink), ntsOK);
        // The UTF-8 temporaries live until the end of this full expression, so the pointers stay
        // valid for the whole run. StartExport returns when the run is over.
        r.Status = object->StartExport(project.toUtf8().constData(), log.toUtf8().constData(),
                                       params.toUtf8().constData());
        EXPECT_EQ(object->DisconnectEvents(), ntsOK);
        // Code and message are read after the sink is gone: the object keeps its last result apart
        // from the connection.
        object->GetResultCode(&r.Code);
        char *message = nullptr;
        EXPECT_EQ(object->GetResultMsg(&message), ntsOK);
        r.Message = QString::fromUtf8(message);
        // Freed only after the line above has copied it into a QString.
        s_library.FreeString(message);
        r.Events = sink.Events;
        return r;
    }
    // Runs on the test's own object with a sink that only records, for tests that need no hook.
    TRunResult Run(const QString &project, const QString &log = QString(),
                   const QString &params = QString())
    {
        TRecordingSink sink;
        return Run(m_object, sink, project, log, params);
    }

    /// The rows of a CSV file after the caption row, each as its fields joined by '|'.
    static QStringList CsvRows(const QString &file)
    {
        // Python's csv module undoes the quoting, so the comparison does not depend on how the
        // exporter quotes its fields.
        const ProcessResult r = testsupport::RunPython(
            QStringLiteral("import csv,sys\n"
                           "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))"
                           "\nfor r in rows[1:]: print('|'.join(r))\n"),
            {file});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // A file with only its caption row gives an empty list; value(0) on it is then an empty
        // string, which fails against a real expected row.
        return QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts);
    }

    static QTemporaryDir *s_dir;
    static QString *s_projectText;
    static TLibrary s_library;
    INorvalisTarnwick *m_object = nullptr;
};

QTemporaryDir *TarnwickComTest::s_dir = nullptr;
QString *TarnwickComTest::s_projectText = nullptr;
TLibrary TarnwickComTest::s_library;

} // namespace

// ---- Clients in processes of their own ----

TEST_F(TarnwickComTest, CppClientsRunTheDemoWithTheConsoleProgramsLinesAndFiles)
{
    const struct
    {
        const char *Client;
        const char *Out;
    } clients[] = {{TARNWICK_COM_CLIENT, "out_cpp"}, {TARNWICK_COM_CLIENT_QT, "out_cpp_qt"}};
    for (const auto &c : clients) {
        SCOPED_TRACE(c.Client);
        const QString project = Variant(QLatin1String(c.Out) + ".xml", QLatin1String(c.Out));
        const QString log = QLatin1String(c.Out) + QStringLiteral(".log");
        // The client wants exactly five arguments after its name in run mode, so the empty
        // parameter text must be passed too and cannot be left out.
        const ProcessResult p = testsupport::Run(
            QString::fromUtf8(c.Client), {TARNWICK_COM_LIBRARY, "run", project, log, ""});
        const TRunResult r = CheckedClientRun(p, project);
        EXPECT_TRUE(r.Message.startsWith("Data export process completed successfully!\r\n"))
            << r.Message.toStdString();
        EXPECT_EQ(CompareWithConsoleProgram(QLatin1String(c.Out)), QString());

        // The log: every line after the banner, each ended by CR LF.
        QString expected;
        // Events 0 to 2 are the two title lines and one blank line, which do not go to the log.
        // Event 3, the second blank line, is the log's first, so the log begins with CR LF.
        for (int i = 3; i < r.Events.size(); ++i)
            if (r.Events[i].Kind == 'W')
                expected += r.Events[i].Text + QStringLiteral("\r\n");
        const QByteArray logText = testsupport::FileContents(Dir(log));
        EXPECT_EQ(QString::fromUtf8(logText), expected);
        // Equal counts mean that there is no line feed without its carriage return.
        EXPECT_EQ(logText.count("\n"), logText.count("\r\n"));
    }
}

TEST_F(TarnwickComTest, PythonClientRunsTheDemoThroughTheCFunctions)
{
    const QString project = Variant("python.xml", "out_py");
    const testsupport::UninstrumentedHostEnvironment host;
    // The parameter text changes only orders_since, so the other files keep the demo's full row
    // counts.
    const ProcessResult p = testsupport::Run(
        QStringLiteral("/usr/bin/python3"),
        {TARNWICK_COM_PYTHON_CLIENT, TARNWICK_COM_LIBRARY, project, "", "-since='2024-06-01'",
         Dir("out_py")});
    // The events must be the same as for the C++ client, although this run goes through the C
    // functions; the parser has skipped the client's C lines.
    CheckedClientRun(p, project);
    // Python's csv reads every file; the parameter left two orders.
    const QString files = QString::fromUtf8(p.Out).section(QStringLiteral("\nC "), 1);
    // section from 1 drops everything up to and including the first "C " marker. That is why the
    // first expected line lacks it while the others have it.
    EXPECT_EQ(files.split(u'\n', Qt::SkipEmptyParts).join(u'\n'),
              QStringLiteral("customers.csv 5\n"
                             "C order_lines.csv 6\n"
                             "C order_totals.csv 4\n"
                             "C orders_since.csv 2 102|東京商事|2024-12-31 23:59:59|08:15:00|"
                             "shipped\n"
                             "C products.csv 4"))
        << p.Out.toStdString();
}

TEST_F(TarnwickComTest, RecentProjectsComeFromTheConfigFileBesideTheLibrary)
{
    // A copy of the library in a folder with its own "config.xml".
    QTemporaryDir folder;
    // Copying the library lets a config.xml lie beside it without touching the folder of the built
    // one.
    const QString library = folder.filePath(QStringLiteral("libtarnwick_com.so"));
    ASSERT_TRUE(QFile::copy(TARNWICK_COM_LIBRARY, library));
    TExportOptions options;
    // The names cover the quoting rules of the list: a plain one stays bare, a comma or a blank
    // puts quotes around it, and a quote inside is doubled, so say "hi" becomes say ""hi"".
    options.SetRecentProjects({"/p/a.xml", "/p/with, comma.xml", "/p/with blank.xml",
                               "/p/say \"hi\".xml"});
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.Target = &options;
    storage.SaveToFile(folder.filePath(QStringLiteral("config.xml")));

    const struct
    {
        QString Library;
        QString Expected;
    } cases[] = {
        {library, R"(L 0 /p/a.xml,"/p/with, comma.xml","/p/with blank.xml","/p/say ""hi"".xml")"},
        // No file beside the library and none in the (empty) per-user folder.
        {TARNWICK_COM_LIBRARY, "L 0 "},
    };
    for (const auto &c : cases) {
        // Each case runs in a process of its own, so nothing from one library's settings can carry
        // over to the other.
        const ProcessResult p =
            testsupport::Run(TARNWICK_COM_CLIENT, {c.Library, QStringLiteral("recent")});
        ASSERT_EQ(p.ExitCode, 0) << p.Err.toStdString();
        // Both sides are trimmed because an empty list leaves "L 0 " with a blank at its end.
        EXPECT_EQ(QString::fromUtf8(p.Out).trimmed(), c.Expected.trimmed());
    }
}

// ---- In this process: a Qt host ----

TEST_F(TarnwickComTest, LogFileIsCreatedAnewForEveryRunAndNoneWithoutAName)
{
    const QString project = Variant("log.xml", "out_log");
    for (int run = 0; run < 2; ++run) {
        const TRunResult r = Run(project, QStringLiteral("anew.log"));
        ASSERT_EQ(r.Code, 0) << r.Message.toStdString();
    }
    const QByteArray log = testsupport::FileContents(Dir("anew.log"));
    // Two runs wrote to the same file name; a single start line shows that the second run replaced
    // the first one's log and did not add to it.
    EXPECT_EQ(log.count("Export started"), 1) << log.toStdString();
    EXPECT_TRUE(log.startsWith("\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("(build")) << log.toStdString();
    EXPECT_EQ(log.count("\n"), log.count("\r\n"));

    // Only files are listed, not folders, so the output folder does not disturb the comparison
    // while a log file dropped into the current directory would.
    const QStringList before = QDir(Dir(".")).entryList(QDir::Files);
    const TRunResult r = Run(project);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(QDir(Dir(".")).entryList(QDir::Files), before);
    EXPECT_EQ(CheckDemoEvents(r.Events, project), QString());
}

TEST_F(TarnwickComTest, FailuresAndQueryParametersBecomeResultCodes)
{
    // Its result column is the parameter itself, so the CSV shows exactly which value came out of
    // the parameter text.
    const QString tagged = QueryObject(
        5, "tagged", "SELECT customer_id, :tag AS tag FROM customers ORDER BY 1", "tag");
    // The customers table has no such column, so this object fails while the demo's own five
    // succeed, which gives "5 of 6" and code 2.
    const QString badQuery = QueryObject(5, "broken_query", "SELECT nope FROM customers");
    {
        // Nested a million levels deep: a clear error, no crash of the host.
        QFile deep(Dir("deep.xml"));
        // The block ends the file's life, and so writes it out, before any run reads it.
        ASSERT_TRUE(deep.open(QIODevice::WriteOnly));
        // Three million letters become one million opening tags, since each "xxx" turns into one
        // "<k>"; none of them is closed.
        deep.write("<Root>" + QByteArray(3000000, 'x').replace("xxx", "<k>"));
    }
    // The Variant calls run while the table is being built, so all project files exist before the
    // first case starts. Each therefore needs a file name of its own, or a later case would
    // overwrite an earlier one's project.
    const struct
    {
        QString Name;
        QString Project;
        // One text for all parameters, as a command line would have it. What follows "--" is not
        // read, so -tag=ignored has no effect, and a doubled quote within quotes stands for one:
        // "it's ""x""" gives it's "x".
        QString Params;
        // The cases use 0 for a complete run, 1 for a run that could not be carried out, and 2 for
        // one that finished with some objects failed.
        int Code;
        // Matched against the whole message, with ^ and $ added around it. "(?s)" lets the dot
        // cross line breaks, which the longer messages contain.
        QString Message;   ///< regular expression
        QString File;      ///< a CSV file of out_p and its first row ("" for no check)
        QString FirstRow;
    } cases[] = {
        {"missing project", "nowhere.xml", "", 1, ".*nowhere\\.xml.*", "", ""},
        {"broken project", Variant("broken.xml", "out_p", {}, {{"<DBName>demo.dsn</DBName>", ""}}),
         "", 1, "Can't load the \"broken\\.xml\" file\\.\r\nIt's broken .*\r\nThe project's "
         "DatabaseConnection names no database \\(its DBName is empty\\)\\.", "", ""},
        {"deep project", "deep.xml", "", 1,
         "The XML of \"deep\\.xml\" nests elements deeper than 256 levels \\(line 1\\); it "
         "was not loaded\\.", "", ""},
        {"unknown connection type",
         Variant("pigeon.xml", "out_p", {}, {{"ODBCFileDSN", "Carrier pigeon"}}), "", 1,
         ".*Carrier pigeon.*", "", ""},
        {"failing query", Variant("bad.xml", "out_p", DemoObjectsAnd(badQuery)), "", 2,
         "(?s).*5 of 6 object\\(s\\).*", "", ""},
        {"parameter", Variant("p1.xml", "out_p"), "-since='2024-06-01'", 0, "(?s).*",
         "orders_since.csv", "102|東京商事|2024-12-31 23:59:59|08:15:00|shipped"},
        {"query name in any case", Variant("p2.xml", "out_p"), "-ORDERS_SINCE.since='2025-01-01'",
         0, "(?s).*", "orders_since.csv", "103|Čapek Øresund Ltd|2025-06-01 12:00:00|10:30:00|"
                                          "cancelled"},
        {"quoted value keeps its blanks", Variant("p3.xml", "out_p", DemoObjectsAnd(tagged)),
         " -tag='a  b, c' -- -tag=ignored", 0, "(?s).*", "tagged.csv", "1|a  b, c"},
        {"quoted names, doubled quotes", Variant("p4.xml", "out_p", DemoObjectsAnd(tagged)),
         "-\"tagged\".\"tag\"=\"it's \"\"x\"\"\"", 0, "(?s).*", "tagged.csv", "1|it's \"x\""},
        {"unquoted value with a minus", Variant("p5.xml", "out_p"), "-since=2025-01-01", 0,
         "(?s).*", "orders_since.csv", "103|Čapek Øresund Ltd|2025-06-01 12:00:00|10:30:00|"
                                       "cancelled"},
        {"blank before the equals sign", Variant("p6.xml", "out_p"), "-since ='2001-01-01'", 1,
         "Invalid parameter -since", "", ""},
        {"no value at the end", Variant("p7.xml", "out_p"), "-since=", 1,
         "Invalid parameter -since=: no value", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // Clears the previous case's files, so a row found below must come from this run.
        QDir(Dir("out_p")).removeRecursively();
        const TRunResult r = Run(c.Project, QString(), c.Params);
        // The call succeeds even where the run fails: a bad project or parameter is reported
        // through the result code and not through the status.
        EXPECT_EQ(r.Status, ntsOK);
        EXPECT_EQ(r.Code, c.Code) << r.Message.toStdString();
        EXPECT_TRUE(QRegularExpression("^" + c.Message + "$").match(r.Message).hasMatch())
            << r.Message.toStdString();
        if (c.Code == 1) {
            // The failure is the last line; a bad parameter stops the run before it connects.
            ASSERT_FALSE(r.Events.isEmpty());
            EXPECT_EQ(r.Events.last().Text, r.Message);
            if (c.Message.startsWith("Invalid")) {
                EXPECT_FALSE(r.Saw("Connecting to the source database..."));
            }
        }
        if (!c.File.isEmpty()) {
            // Only the first data row is compared. The queries are ordered or filtered so that it
            // depends on the parameter's value.
            EXPECT_EQ(CsvRows(Dir("out_p/" + c.File)).value(0), c.FirstRow);
        }
    }
}

TEST_F(TarnwickComTest, QueryParametersReadTheSameThroughTheLibraryAndTheConsoleProgram)
{
    // lo is declared an integer and since a date: a value that is not one fails the run
    // before it connects, naming parameter and value, through either runner.
    QString object = QueryObject(0, "ranged",
                                 "SELECT customer_id, :since AS since FROM customers "
                                 "WHERE customer_id >= :lo ORDER BY 1");
    // QueryObject was called without a parameter name and so wrote no QueryParams; both typed
    // parameters are put in behind the SQL here. Their project values, 0 and 2024-01-01, apply
    // where a case does not set them, so -lo=2 alone gives "2|2024-01-01".
    object.replace(QStringLiteral("</QuerySQL>"),
                   QStringLiteral("</QuerySQL><QueryParams>"
                                  "<item0><DataType>ftInteger</DataType><Name>lo</Name>"
                                  "<Value>0</Value></item0>"
                                  "<item1><DataType>ftDate</DataType><Name>since</Name>"
                                  "<Value>2024-01-01</Value></item1></QueryParams>"));
    const QString project = Variant("ranged.xml", "out_q", object);
    const struct
    {
        // The library splits this text itself, while the console program gets its arguments
        // already split. In the second case -lo=x would be refused as no integer, so the result 3
        // also shows that nothing after "--" was read.
        QString Text;        ///< the library's one text
        QStringList Args;    ///< the console program's arguments for the same parameters
        int Code;
        // Which of the two it holds depends on Code: 0 means a row of the file, 1 means the full
        // error text.
        QString Message;     ///< the failure, or the first row of ranged.csv
    } cases[] = {
        {"-lo=2", {"-lo=2"}, 0, "2|2024-01-01"},
        {"-lo='3' -since=2024-06-01 -- -lo=x", {"-lo='3'", "-since=2024-06-01"}, 0,
         "3|2024-06-01"},
        {"-ranged.lo=-1", {"-ranged.lo=-1"}, 0, "1|2024-01-01"},
        {"-lo=2.7", {"-lo=2.7"}, 1,
         "Invalid parameter -lo=2.7: '2.7' is not a valid integer value for parameter 'lo'"},
        {"-since=abc.def", {"-since=abc.def"}, 1,
         "Invalid parameter -since=abc.def: 'abc.def' is not a valid date value for parameter "
         "'since'"},
        {"-lo='unclosed", {"-lo='unclosed"}, 1,
         "Invalid parameter -lo='unclosed: a quote is not closed"},
        {"-lo='4'x", {"-lo='4'x"}, 1, "Invalid parameter -lo='4'x: text after the quoted value"},
        {"-lo=4 garbage", {"-lo=4", "garbage"}, 1,
         "Invalid parameter garbage: a parameter is -[query.]name=value"},
        {"-lo=", {"-lo="}, 1, "Invalid parameter -lo=: no value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        QDir(Dir("out_q")).removeRecursively();
        const TRunResult r = Run(project, QString(), c.Text);
        EXPECT_EQ(r.Code, c.Code) << r.Message.toStdString();
        if (c.Code == 0) {
            EXPECT_EQ(CsvRows(Dir("out_q/ranged.csv")).value(0), c.Message);
        } else {
            // Compared in full and not as a pattern, so parameter, value and reason must be worded
            // exactly alike in both runners.
            EXPECT_EQ(r.Message, c.Message);
            EXPECT_FALSE(r.Saw("Connecting to the source database..."));
        }

        // Removed a second time, so that the file checked next is the console program's and not
        // the one the library has just written.
        QDir(Dir("out_q")).removeRecursively();
        const ProcessResult p =
            testsupport::Run(QStringLiteral(TARNWICK_CAPP), QStringList{project} + c.Args);
        // The console program's exit code must be the same number as the library's result code for
        // the same parameters.
        EXPECT_EQ(p.ExitCode, c.Code) << p.Out.toStdString();
        if (c.Code == 0) {
            EXPECT_EQ(CsvRows(Dir("out_q/ranged.csv")).value(0), c.Message);
        } else {
            EXPECT_TRUE(QString::fromUtf8(p.Out).contains(c.Message + u'\n'))
                << p.Out.toStdString();
            EXPECT_FALSE(p.Out.contains("Connecting to the source database..."));
        }
    }
}

TEST_F(TarnwickComTest, AbortFromAHandlerOrAnotherThreadInterruptsTheRun)
{
    // A query long enough that only an abort ends it within the test's time.
    const QString longRun = Variant(
        "long.xml", "out_long",
        QueryObject(0, "numbers",
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                    "WHERE i < 50000000) SELECT i FROM n"));

    // Before any run and after one: nothing.
    EXPECT_EQ(m_object->AbortExport(), ntsOK);
    TRunResult r = Run(Variant("short.xml", "out_short"));
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(m_object->AbortExport(), ntsOK);
    int32_t code = -1;
    // The abort after the run must leave the stored result alone, so the code is still 0.
    m_object->GetResultCode(&code);
    EXPECT_EQ(code, 0);

    const struct
    {
        const char *Name;
        // 'S' comes before the line about connecting, so an abort there meets a run that has
        // started no object yet; 'B' means the long query's object has been started.
        char Event;   ///< the event at which the abort is asked for
        bool OtherThread;
    } cases[] = {{"from OnStartObject", 'B', false},
                 {"from another thread", 'B', true},
                 {"while connecting", 'S', false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingSink sink;
        std::mutex lock;
        std::condition_variable signal;
        bool reached = false;
        // Runs inside StartExport. For the same-thread cases it aborts directly; otherwise it only
        // sets the flag and lets the waiting thread do it.
        sink.Hook = [&](const TEvent &e) {
            if (e.Kind != c.Event)
                return;
            if (!c.OtherThread) {
                // Called from within the run it stops, so AbortExport may only ask for the end: if
                // it waited for the run, the run would be waiting for this handler.
                EXPECT_EQ(m_object->AbortExport(), ntsOK);
                return;
            }
            std::lock_guard<std::mutex> guard(lock);
            reached = true;
            signal.notify_all();
        };
        std::thread aborter([&] {
            if (!c.OtherThread)
                return;
            std::unique_lock<std::mutex> guard(lock);
            // The predicate covers a signal sent before the wait began as well as a wake-up
            // without a signal.
            signal.wait(guard, [&] { return reached; });
            // The mutex guards only the flag; it is released first so that the abort is not made
            // while holding it.
            guard.unlock();
            EXPECT_EQ(s_library.CAbortExport(m_object), ntsOK);
        });
        r = Run(m_object, sink, longRun);
        // If the run ended before the event came, the other thread would still be waiting and join
        // would hang. Setting the flag here lets it finish, and the test then fails on its checks.
        if (!reached && c.OtherThread) {
            std::lock_guard<std::mutex> guard(lock);
            reached = true;
            signal.notify_all();
        }
        aborter.join();
        EXPECT_EQ(r.Code, 3) << r.Message.toStdString();
        EXPECT_TRUE(r.Message.startsWith("Interrupted by user!\r\n")) << r.Message.toStdString();
        // In the case at 'S' no object has been started, so no line about an aborted object is
        // required.
        if (c.Event == 'B') {
            EXPECT_TRUE(r.Saw("numbers: Aborted")) << r.Message.toStdString();
        }
        // The last line of an interrupted run is the result message with an empty line in front of
        // it.
        EXPECT_EQ(r.Events.last().Text, "\r\n" + r.Message);
    }
}

TEST_F(TarnwickComTest, AbortRacingTheEndOfRunsNeverTouchesAFreedRun)
{
    // A thread keeps aborting while short runs start and end; every run ends as completed or
    // interrupted, never anything else (under the sanitizers: no use after free, no race).
    const QString project = Variant("race.xml", "out_race", QueryObject(0, "one", "SELECT 1"));
    std::atomic<bool> done{false};
    // Calls without a pause, so that over 20 short runs some aborts come before, during and right
    // after a run. It uses the same object as the runs, which AbortExport must allow from another
    // thread.
    std::thread aborter([&] {
        while (!done)
            m_object->AbortExport();
    });
    for (int i = 0; i < 20; ++i) {
        const TRunResult r = Run(project);
        // Either code is right, since nobody can say which side wins a given round. It is an
        // EXPECT, so a failure does not leave the function while the thread is still running.
        EXPECT_TRUE(r.Code == 0 || r.Code == 3) << r.Code << " " << r.Message.toStdString();
    }
    // The flag must be set before join, or the loop and the wait for it would not end.
    done = true;
    aborter.join();
}

TEST_F(TarnwickComTest, MisuseIsRefusedAndTheRunningCallGoesOn)
{
    const QString project = Variant("misuse.xml", "out_misuse");
    TRecordingSink sink;
    TRecordingSink second;
    // All members are null, but the struct itself is there, so the refusals below are about the
    // occupied connection or the destroyed object and not about a null argument.
    const TNorvalisTarnwickEventCallbacks callbacks{};
    int32_t nested = -1;
    int32_t destroyed = -1;
    // Misuses the object from inside its own run. The answers are kept in variables and checked
    // after StartExport has returned.
    sink.Hook = [&](const TEvent &e) {
        if (e.Kind != 'S')
            return;
        nested = m_object->StartExport(project.toUtf8().constData(), "", "");
        // A running object refuses to be destroyed, so the same object goes on to finish the run
        // and can be used further below.
        destroyed = s_library.Destroy(m_object);
    };
    EXPECT_EQ(m_object->ConnectEvents(&sink), ntsOK);
    // Both refusals must leave the first sink connected: it then sees the complete run, and the
    // second sees nothing. The C functions and the C++ interface share the one connection.
    EXPECT_EQ(m_object->ConnectEvents(&second), ntsSinkConnected);
    EXPECT_EQ(s_library.CConnectEvents(m_object, &callbacks), ntsSinkConnected);
    // Null for log and parameters counts as not given, so the run is the plain demo.
    EXPECT_EQ(m_object->StartExport(project.toUtf8().constData(), nullptr, nullptr), ntsOK);
    EXPECT_EQ(nested, ntsBusy);
    EXPECT_EQ(destroyed, ntsBusy);
    EXPECT_EQ(CheckDemoEvents(sink.Events, project), QString());
    EXPECT_TRUE(second.Events.isEmpty());
    EXPECT_EQ(m_object->DisconnectEvents(), ntsOK);
    // After the disconnect the place is free again, and the sink refused before is now accepted.
    EXPECT_EQ(m_object->ConnectEvents(&second), ntsOK);
    EXPECT_EQ(m_object->DisconnectEvents(), ntsOK);

    // Null arguments.
    EXPECT_EQ(m_object->ConnectEvents(nullptr), ntsNullArgument);
    EXPECT_EQ(m_object->GetResultCode(nullptr), ntsNullArgument);
    EXPECT_EQ(m_object->GetResultMsg(nullptr), ntsNullArgument);
    EXPECT_EQ(m_object->GetRecentProjects(nullptr), ntsNullArgument);
    EXPECT_EQ(s_library.CConnectEvents(m_object, nullptr), ntsNullArgument);
    // A null object can be tried only through the C functions, since calling a C++ method on a
    // null pointer is undefined.
    EXPECT_EQ(s_library.CStartExport(nullptr, "p.xml", "", ""), ntsNullArgument);
    int32_t code = -1;
    EXPECT_EQ(s_library.CGetResultCode(nullptr, &code), ntsNullArgument);
    // Destroying null is accepted as nothing to do, unlike the other calls with null.
    EXPECT_EQ(s_library.Destroy(nullptr), ntsOK);

    // A null or empty project file: result 1 with a message, nothing printed (the run is
    // in this process: its standard error is looked at).
    for (const char *file : {static_cast<const char *>(nullptr), ""}) {
        // Each capture must be ended by GetCapturedStderr before the next one starts, which is why
        // both stand inside the loop.
        testing::internal::CaptureStderr();
        EXPECT_EQ(m_object->StartExport(file, nullptr, nullptr), ntsOK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(m_object->GetResultCode(&code), ntsOK);
        EXPECT_EQ(code, 1);
    }

    // A destroyed object answers every call, through both faces, with ntsDestroyed.
    INorvalisTarnwick *gone = s_library.Create();
    // A separate object is destroyed here, because TearDown still expects to destroy m_object
    // itself.
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(s_library.Destroy(gone), ntsOK);
    // These are virtual calls through a pointer already given to Destroy. They need the object to
    // stay callable afterwards, so Destroy has to mark it as gone and may not simply free it.
    EXPECT_EQ(gone->StartExport(project.toUtf8().constData(), "", ""), ntsDestroyed);
    EXPECT_EQ(gone->AbortExport(), ntsDestroyed);
    EXPECT_EQ(gone->GetResultCode(&code), ntsDestroyed);
    EXPECT_EQ(gone->ConnectEvents(&second), ntsDestroyed);
    EXPECT_EQ(s_library.CStartExport(gone, project.toUtf8().constData(), "", ""), ntsDestroyed);
    EXPECT_EQ(s_library.CConnectEvents(gone, &callbacks), ntsDestroyed);
    EXPECT_EQ(s_library.CGetResultCode(gone, &code), ntsDestroyed);
    EXPECT_EQ(s_library.Destroy(gone), ntsDestroyed);
}

TEST_F(TarnwickComTest, AFailingSinkEndsTheRunWithResultOne)
{
    const QString project = Variant("sink.xml", "out_sink");
    {
        TRecordingSink sink;
        // The exception starts in this program's code and passes into the library, which has to
        // catch it there. For a std::exception the text of what() goes into the result message.
        sink.Hook = [](const TEvent &e) {
            if (e.Kind == 'B')
                throw std::runtime_error("boom");
        };
        const TRunResult r = Run(m_object, sink, project);
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Message, "The event handler OnStartObject failed: boom");
    }
    {
        TRecordingSink sink;
        // An int carries no text, so the message can name only the handler; the library must not
        // rely on getting a std::exception.
        sink.Hook = [](const TEvent &e) {
            if (e.Kind == 'S')
                throw 42;
        };
        const TRunResult r = Run(m_object, sink, project);
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Message, "The event handler OnStartExport failed.");
    }
    {
        // A C callback that answers failure at the first object's end.
        struct TState
        {
            // Shared with the callbacks through the User pointer, because a lambda turned into a
            // plain function pointer cannot capture anything.
            int Lines = 0;
        } state;
        // Starts with all members null; only two callbacks are filled in, so the run also shows
        // that the others may be left out.
        TNorvalisTarnwickEventCallbacks callbacks{};
        callbacks.User = &state;
        callbacks.OnWriteMsg = [](void *user, const char *) -> int32_t {
            ++static_cast<TState *>(user)->Lines;
            return 0;
        };
        // A callback cannot throw across the C interface, so it reports failure by its return
        // value: 0 goes on, and the 7 here ends the run with result 1.
        callbacks.OnFinishObject = [](void *, const char *) -> int32_t { return 7; };
        ASSERT_EQ(s_library.CConnectEvents(m_object, &callbacks), ntsOK);
        EXPECT_EQ(s_library.CStartExport(m_object, project.toUtf8().constData(), "", ""), ntsOK);
        m_object->DisconnectEvents();
        int32_t code = -1;
        s_library.CGetResultCode(m_object, &code);
        EXPECT_EQ(code, 1);
        // Nine lines come before the first object and four belong to an object up to its
        // completion, so at least 13 are expected before the failing callback; more than 10 shows
        // that the run got that far.
        EXPECT_GT(state.Lines, 10);
    }
}

TEST_F(TarnwickComTest, TwoObjectsOnTwoThreadsRunAtOnce)
{
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // the elements need no lock.
    struct TRun
    {
        QString Project;
        INorvalisTarnwick *Object = nullptr;
        TRunResult Result;
        std::thread::id Thread;
        bool EventsOnItsThread = true;
    } runs[2];
    std::mutex lock;
    std::condition_variable signal;
    int started = 0;
    bool bothRunning = true;
    for (int i = 0; i < 2; ++i) {
        runs[i].Project = Variant(QStringLiteral("two%1.xml").arg(i), QStringLiteral("out_two%1")
                                                                          .arg(i));
        runs[i].Object = s_library.Create();
    }
    auto work = [&](TRun &run) {
        // Set before the run starts, because the hook compares the current thread with it at each
        // event.
        run.Thread = std::this_thread::get_id();
        TRecordingSink sink;
        sink.Hook = [&](const TEvent &e) {
            // With &= a single event on a wrong thread leaves the flag false for good. Exporting
            // on worker threads must therefore still deliver events on the thread that called
            // StartExport.
            run.EventsOnItsThread &= std::this_thread::get_id() == run.Thread;
            if (e.Kind != 'S')
                return;
            // Each run waits here until the other has loaded its project too: one run
            // blocking the other would end this wait without the other.
            std::unique_lock<std::mutex> guard(lock);
            ++started;
            signal.notify_all();
            // The wait gives up the mutex, so the other run can get in and raise the count to 2.
            // The limit of 60 seconds turns a blocked run into a failed check and not a test that
            // hangs.
            if (!signal.wait_for(guard, std::chrono::seconds(60), [&] { return started == 2; }))
                bothRunning = false;
        };
        run.Result = Run(run.Object, sink, run.Project, run.Project + ".log");
    };
    // std::thread copies its arguments; std::ref makes each thread work on the array's element, so
    // that the result is found there afterwards.
    std::thread first(work, std::ref(runs[0]));
    std::thread second(work, std::ref(runs[1]));
    first.join();
    second.join();
    EXPECT_TRUE(bothRunning);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].Result.Code, 0) << runs[i].Result.Message.toStdString();
        EXPECT_EQ(CheckDemoEvents(runs[i].Result.Events, runs[i].Project), QString());
        EXPECT_TRUE(runs[i].EventsOnItsThread);
        EXPECT_EQ(CompareWithConsoleProgram(QStringLiteral("out_two%1").arg(i)), QString());
        // The log names its own project, so two logs that had been swapped between the runs would
        // be noticed.
        EXPECT_TRUE(testsupport::FileContents(Dir(runs[i].Project + ".log"))
                        .contains(runs[i].Project.toUtf8()));
        // These objects were created here and not by SetUp, so they are destroyed here too;
        // TearDown looks after m_object only.
        EXPECT_EQ(s_library.Destroy(runs[i].Object), ntsOK);
    }
}

TEST_F(TarnwickComTest, ASingleFileRunThatNamesNoFileIsRefusedAndStartExportReturns)
{
    // Before, StartExport of such a project never returned (the lock's path walk climbed for
    // ever from an empty name) and an abort did not reach it.
    for (const char *type : {"MS Access", "XML"}) {
        // Each faulty target is tried with both export types. The file name stays the same because
        // the file is written anew for each pair.
        for (const exporttest::TSingleFileTarget &target : exporttest::BadSingleFileTargets()) {
            SCOPED_TRACE(std::string(type) + ", " + target.Label);
            const QString name = QStringLiteral("single.xml");
            QFile file(Dir(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(exporttest::WithSingleFileTarget(*s_projectText, QLatin1String(type),
                                                        target)
                           .toUtf8());
            // Closed before the run, so that the whole text is on disk when the library reads it.
            file.close();
            // Passes the full path and not the bare name, so the message checked below quotes the
            // full path as well.
            const TRunResult r = Run(Dir(name));
            EXPECT_EQ(r.Status, ntsOK);
            EXPECT_EQ(r.Code, 1) << r.Message.toStdString();
            EXPECT_TRUE(r.Message.startsWith(
                QStringLiteral("Can't load the \"%1\" file.").arg(Dir(name))))
                << r.Message.toStdString();
            // Start and end of the message are checked separately: first which file was refused,
            // then the reason that belongs to this target and type.
            EXPECT_TRUE(r.Message.endsWith(
                exporttest::SingleFileTargetProblem(target, QLatin1String(type))))
                << r.Message.toStdString();
            // The refusal comes while the project is being loaded, before any connection to the
            // database is made.
            EXPECT_FALSE(r.Saw("Connecting to the source database..."));
        }
    }
}
