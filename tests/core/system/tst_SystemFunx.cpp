/*
 * Exercises the helpers for file names, folders, settings keys, bounded reads, message formatting
 * and opening documents on the desktop, mostly by running a table of cases through one function.
 * Several tests steer the code through environment variables, which belong to the whole process,
 * so setting, calling and restoring must happen in that order. The opener tests put a shell script
 * named xdg-open into a temporary folder, make that folder the whole PATH, and wait for an answer
 * that may arrive after the call has returned.
 */
#include "core/system/SystemFunx.h"
#include "core/system/NamedTexts.h"
#include "tests/support/BadInputFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SystemFunx, CleanFileName)
{
    struct Case { const char *in; const char *out; };
    // A run of forbidden characters becomes a single blank, and none is put at the front: in
    // "C:\data/x" the colon and backslash together give one blank, while two leading backslashes
    // before "a" vanish.
    const Case cases[] = {
        {"C:\\data/x", "C data x"},
        {"\\\\a", "a"},
        {"a::/b", "a b"},
        {"plain name.csv", "plain name.csv"},
        {"a /b", "a b"},     // no second blank after one already there
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CleanFileName(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(SystemFunx, MakeFileName)
{
    // A slash is added only where the folder lacks one; an empty folder gets none, or the name
    // would turn into a path from the root.
    EXPECT_EQ(MakeFileName(QString(), "orders", ".csv"), QStringLiteral("orders.csv"));
    EXPECT_EQ(MakeFileName("/tmp/", "orders", ".csv"), QStringLiteral("/tmp/orders.csv"));
    EXPECT_EQ(MakeFileName("/tmp", "orders", QString()), QStringLiteral("/tmp/orders"));
}

TEST(SystemFunx, TempFileNameIsUniqueAndPrivate)
{
    const QString a = GetTempFileNameEx("exp", ".tmp");
    const QString b = GetTempFileNameEx("exp", ".tmp");
    EXPECT_NE(a, b);
    for (const QString &name : {a, b}) {
        const QFileInfo fi(name);
        EXPECT_EQ(fi.absolutePath(), QDir(QDir::tempPath()).absolutePath());
        EXPECT_TRUE(fi.fileName().startsWith(QStringLiteral("exp")));
        EXPECT_TRUE(fi.fileName().endsWith(QStringLiteral(".tmp")));
        // The file already exists when the name is returned, which reserves the name; removing it
        // is left to the caller.
        EXPECT_TRUE(fi.exists());
        // Masks out the read bits of group and others; both must be clear, so only the owner can
        // read the file.
        EXPECT_EQ(fi.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        QFile::remove(name);
    }
    // A prefix cannot lead out of the temporary folder.
    const QString c = GetTempFileNameEx("../x/", ".tmp");
    EXPECT_EQ(QFileInfo(c).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    QFile::remove(c);
}

TEST(SystemFunx, ReadRegistryValueFromTheSettingsStore)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    // The writer below finds its file through the QSettings path, not through a path given here,
    // so both the path and the variable name the same folder and writer and reader meet in one
    // Maker/Product.ini.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    {
        // The inner block ends the writer's life before the reads; its destructor writes pending
        // values to the file.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "Maker", "Product");
        s.setValue("SSH/host", "example");
        s.setValue("SSH/port", 22);
        s.setValue("SSH/key", QByteArray("\x01\x02", 2));
        s.setValue("SSH/list", QStringList({"a", "b"}));
    }
    struct Case { const char *key; const char *name; bool ok; QVariant value; };
    const Case cases[] = {
        {"\\Software\\Maker\\Product\\SSH", "host", true, QStringLiteral("example")},
        {"\\Software\\Maker\\Product\\SSH", "port", true, QStringLiteral("22")},
        {"\\Software\\Maker\\Product\\SSH", "key", true, QByteArray("\x01\x02", 2)},
        {"\\Software\\Maker\\Product\\SSH", "list", false, QVariant()},   // multi-string
        {"\\Software\\Maker\\Product\\SSH", "missing", false, QVariant()},
        {"\\Software\\Other\\Product", "host", false, QVariant()},
    };
    for (const Case &c : cases) {
        // A failed read must clear the out value to an invalid QVariant, unlike ReadRegString,
        // which leaves its out value untouched. The stale text would show a value left behind.
        QVariant v = QStringLiteral("stale");
        EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, c.key, c.name, v), c.ok) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
}

TEST(SystemFunx, FoldersAndKeysMapToOneRootEach)
{
    QTemporaryDir dir;
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cfg"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    struct Case { int Folder; const char *Path; };
    // The per-user and the common application data folder both map to the config folder; only the
    // local one maps to the data folder.
    const Case cases[] = {
        {CSIDL_APPDATA, "cfg"}, {CSIDL_COMMON_APPDATA, "cfg"}, {CSIDL_LOCAL_APPDATA, "data"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetSpecialFolderPath(c.Folder), dir.filePath(QString::fromLatin1(c.Path)))
            << c.Folder;
    EXPECT_EQ(GetCommonAppDataFolder(), GetSpecialFolderPath(CSIDL_APPDATA));
    QString group;
    // The two parts after \Software choose the file, Maker/Product.ini; what remains, A\B, becomes
    // the group with forward slashes.
    EXPECT_EQ(RegistryKeySettingsFile(HKEY_CURRENT_USER, "\\Software\\Maker\\Product\\A\\B",
                                      &group),
              dir.filePath(QStringLiteral("cfg/Maker/Product.ini")));
    EXPECT_EQ(group, QStringLiteral("A/B"));
    // Without the two parts that name the file there is no settings file, and the answer is empty.
    EXPECT_EQ(RegistryKeySettingsFile(HKEY_CURRENT_USER, "\\Software"), QString());
    // Null means the variable was unset before the test, so it is removed again and not set to an
    // empty text.
    config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
    data.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", data);
}

TEST(SystemFunx, Folders)
{
    const QString program = GetProgramFolder();
    // The trailing slash lets a file name be appended directly.
    EXPECT_TRUE(program.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(program).isDir());
    // An unknown folder number gives an empty path, not some default folder.
    EXPECT_EQ(GetSpecialFolderPath(0x7777), QString());
    EXPECT_EQ(GetWindowsVersion(), 0);
    qputenv("ODBCSYSINI", "/tmp/odbc-test");
    EXPECT_EQ(GetOdbcDataSourcesFolder(), QStringLiteral("/tmp/odbc-test/ODBCDataSources"));
    qunsetenv("ODBCSYSINI");
}

TEST(NamedTexts, DefaultsAndFormatting)
{
    EXPECT_EQ(GetNamedText("sConnectingToDB", "Connecting to the database..."),
              QStringLiteral("Connecting to the database..."));
    struct Case { const char *format; QVariantList args; const char *expected; };
    // Width 5 pads 42 on the left, -5 pads it on the right, and precision .3 fills 7 with zeros to
    // 007. "%1:s" picks an argument by its index from 0, and "%*d" takes its width from the list:
    // 4, then the value 1. Without a precision, "%n" shows two decimals and "%e" fifteen digits. A
    // placeholder without an argument stays in the text, as one of the wrong type does.
    const Case cases[] = {
        {"Connection Failed:\r\n%s", {QStringLiteral("timeout")}, "Connection Failed:\r\ntimeout"},
        {"File '%s' already exists!", {QStringLiteral("/a b/c.csv")}, "File '/a b/c.csv' already exists!"},
        {"%d of %d", {3, qint64(10)}, "3 of 10"},
        {"%5d|%-5d|%.3d", {42, 42, 7}, "   42|42   |007"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"%*d", {4, 1}, "   1"},
        {"%x %u", {255, 7u}, "FF 7"},
        {"%.2f %n", {3.14159, 1234567.5}, "3.14 1,234,567.50"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g", {0.1}, "0.1"},
        {"%.3s", {QStringLiteral("abcdef")}, "abc"},
        {"100%%", {}, "100%"},
        {"%d", {QStringLiteral("text")}, "%d"},   // mismatch: kept as written
        {"%s and %s", {QStringLiteral("one")}, "one and %s"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
            << c.format;
    // The default text serves as the format here, and the arguments are filled in as by
    // FormatText.
    EXPECT_EQ(FormatNamedText("sExportStarted", "%s: Export started", {QStringLiteral("now")}),
              QStringLiteral("now: Export started"));
}

TEST(SystemFunx, BoundedReadsRefuseWhatIsNoFileAndNameIt)
{
    QTemporaryDir dir;
    for (const testsupport::TBadInput &input : testsupport::MakeBadInputs(dir.path())) {
        try {
            ReadBoundedFile(input.Path, MaxReadFileSize);
            // Records the failure and goes on, so the remaining inputs are still tried.
            ADD_FAILURE() << "read " << input.Label.toStdString();
        } catch (const EOSError &e) {
            // The message must name both the path and the reason, so that a user can tell which
            // file was refused and why.
            EXPECT_TRUE(e.Message().contains(input.Path)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(input.Reason))
                << input.Label.toStdString() << ": " << e.Message().toStdString();
        }
        // The check alone must refuse the same inputs as the read does.
        EXPECT_THROW(CheckReadableFile(input.Path, MaxReadFileSize), EOSError);
    }
    // The bound itself: a file of exactly the bound is read whole, one byte more is refused.
    const QString file = dir.filePath(QStringLiteral("hundred.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(100, 'x'));
    // Closing flushes the buffered bytes; before that the file on disk may be shorter than 100
    // bytes.
    out.close();
    EXPECT_EQ(ReadBoundedFile(file, 100), QByteArray(100, 'x'));
    EXPECT_THROW(ReadBoundedFile(file, 99), EOSError);
    // A missing file throws too; returning no bytes would look like an empty file.
    EXPECT_THROW(ReadBoundedFile(dir.filePath(QStringLiteral("missing")), 100), EOSError);
    // An abort asked for while the file is read ends the read.
    EXPECT_THROW(ReadBoundedFile(file, 100, [] { return true; }), EAbort);
}

namespace {

/// Puts a stand-in opener running \a script into the folder \a bin.
void WriteOpener(const QString &bin, const QByteArray &script)
{
    QFile opener(bin + QStringLiteral("/xdg-open"));
    opener.open(QIODevice::WriteOnly);
    // The shell is named by its full path because PATH will hold only the script's folder. For the
    // same reason the scripts keep to shell built-ins such as exit and case.
    opener.write("#!/bin/sh\n" + script);
    // Must come before the script is run: the text is still buffered, and Linux refuses to execute
    // a file that is open for writing.
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// Runs OpenDocument with a stand-in opener on the PATH that exits with \a code (none at all
/// for -1), and answers the reason it reported, or "(none)" when it reported nothing.
QString OpenWithOpenerExiting(int code, const QString &document)
{
    QTemporaryDir bin;
    // For -1 the folder stays empty, so the search for xdg-open finds nothing in it.
    if (code >= 0)
        WriteOpener(bin.path(), QStringLiteral("exit %1\n").arg(code).toUtf8());
    const QByteArray path = qgetenv("PATH");
    // Replaces PATH instead of extending it, so that a real xdg-open on the old PATH is not found
    // and started.
    qputenv("PATH", bin.path().toUtf8());
    QString reason = QStringLiteral("(none)");
    bool done = false;
    OpenDocument(document, [&](const QString &why) {
        reason = why;
        done = true;
    });
    // Restored right after the call, before the answer is awaited: the opener has to be looked up
    // during the call itself.
    qputenv("PATH", path);
    // A stand-in that ends well reports nothing: give it time to end, then stop waiting.
    testsupport::WaitFor([&] { return done; }, code == 0 ? 500 : 10000);
    return reason;
}

} // namespace

TEST(SystemFunx, OpenDocumentTellsWhenTheOpenerFails)
{
    // xdg-open exits 3 when no program takes the type, 4 when the program failed.
    const struct
    {
        int Code;
        const char *Reason;
    } cases[] = {
        {0, "(none)"},
        {3, "The desktop's opener (xdg-open) ended with exit code 3."},
        {4, "The desktop's opener (xdg-open) ended with exit code 4."},
        {-1, "The desktop's opener (xdg-open) is not installed."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenWithOpenerExiting(c.Code, QStringLiteral("/tmp/some folder")).toStdString(),
                  c.Reason)
            << "opener exit code " << c.Code;
}

// Several documents opened at once answer once, when every opener has ended, with those nothing
// opened and why, in the order given; none answers at once.
TEST(SystemFunx, OpenDocumentsAnswersOnceForAll)
{
    // Has to outlive the loop, as the cases start the script from this folder.
    QTemporaryDir bin;
    // The good ones open; the others find no program (exit 3).
    WriteOpener(bin.path(), "case \"$1\" in *good*) exit 0;; esac\nexit 3\n");
    const QByteArray path = qgetenv("PATH");
    struct Case
    {
        QString Bin;   ///< the PATH; empty: no opener at all
        // Expected failures in the order of Documents, whichever opener ends first.
        QStringList Documents;
        QStringList Failed;
        QString Reason;
    };
    const Case cases[] = {
        {bin.path(),
         {"/tmp/good 1", "/tmp/bad 1", "/tmp/good 2", "/tmp/bad 2"},
         {"/tmp/bad 1", "/tmp/bad 2"},
         "The desktop's opener (xdg-open) ended with exit code 3."},
        {bin.path(), {"/tmp/good 1", "/tmp/good 2"}, {}, QString()},
        {QString(), {"/tmp/good 1", "/tmp/bad 1"}, {"/tmp/good 1", "/tmp/bad 1"},
         "The desktop's opener (xdg-open) is not installed."},
        {bin.path(), {}, {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Documents.join(u',').toStdString());
        // Stands in for a PATH without an opener: a folder that exists but holds no program.
        QTemporaryDir empty;
        qputenv("PATH", (c.Bin.isEmpty() ? empty.path() : c.Bin).toUtf8());
        int answers = 0;
        QStringList failed, reasons;
        OpenDocuments(c.Documents, [&](const QStringList &f, const QStringList &r) {
            ++answers;
            failed = f;
            reasons = r;
        });
        qputenv("PATH", path);
        // Ends as soon as an answer is in; the ten seconds are only the upper limit. With no
        // documents the answer has already been given.
        testsupport::WaitFor([&] { return answers > 0; }, 10000);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(failed, c.Failed);
        // Reasons run parallel to the failed documents, one for each: two failures with exit code
        // 3 give the same sentence twice, and no failure gives an empty list.
        EXPECT_EQ(reasons, QStringList(c.Failed.size(), c.Reason));
    }
}
