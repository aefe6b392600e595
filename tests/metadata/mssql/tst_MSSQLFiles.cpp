// Database options, file groups and files, answered by fixture files in the catalog's shape:
// the option script of each server version (ALTER DATABASE SET, separate statements, the
// older sp_dboption order), the size texts of file clauses, the file and file-group scripts
// and the file clauses of CREATE DATABASE.

#include "metadata/mssql/MSSQLDBOptions.h"
#include "metadata/mssql/MSSQLFiles.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

/// The fixture files of a server of \a version (7, 8 or 9), files and groups first.
QStringList Fixtures(int version)
{
    // Version 7 reads the same catalog2000.json as version 8, with version7.json listed ahead of
    // it; the version check in the option test shows whether the connection then reports 7.
    if (version == 7)
        return {S("files.json"), S("version7.json"), S("catalog2000.json")};
    return {S("files.json"), version == 8 ? S("catalog2000.json") : S("catalog2005.json")};
}

} // namespace

// Each row loads a status and category as the starting point, flips bits in Options directly and
// compares the script. The script is therefore the difference between the loaded and the current
// state, not a listing of what is on.
TEST(MSSQLFiles, OptionChangesOfEachVersion)
{
    struct TCase {
        const char *Name;
        int Version;
        int Status;      ///< sysdatabases status as loaded
        int Category;
        // Applied after loading, On before Off. An option that already has the wanted value is no
        // change, so a row must load the opposite first: status 1024 loads as read-only, and only
        // then does switching msdoReadOnly off write READ_WRITE.
        std::initializer_list<int> On, Off;
        int Broker;      ///< the broker state asked for; -1 unchanged
        const char *Script;
    };
    // The database name holds both quote characters. In ALTER DATABASE the bracket is doubled,
    // [sh]]op'ü], and in the sp_dboption literal the apostrophe is, N'sh]op''ü'. Rows that expect
    // an empty text cover options the server version has no statement for.
    const TCase cases[] = {
        {"full to simple recovery", 9, 0, 0, {msdoTruncLogOnChkpt}, {}, -1,
         "ALTER DATABASE [sh]]op'ü]\r\nSET RECOVERY SIMPLE\r\nGO"},
        {"simple to bulk-logged once", 9, 8, 0, {msdoSelectIntoBulkCopy}, {msdoTruncLogOnChkpt},
         -1, "ALTER DATABASE [sh]]op'ü]\r\nSET RECOVERY BULK_LOGGED\r\nGO"},
        {"snapshot isolation stands alone, first", 9, 0, 0,
         {msdoAutoClose, msdoAllowSnapshotIsolation}, {}, -1,
         "ALTER DATABASE [sh]]op'ü]\r\nSET ALLOW_SNAPSHOT_ISOLATION ON\r\nGO\r\n\r\n"
         "ALTER DATABASE [sh]]op'ü]\r\nSET AUTO_CLOSE ON\r\nGO"},
        {"several lines with the broker", 9, 1024, 0, {msdoAutoClose, msdoDefaultToLocalCursor},
         {msdoReadOnly}, 0,
         "ALTER DATABASE [sh]]op'ü]\r\nSET AUTO_CLOSE ON,\r\n    CURSOR_DEFAULT LOCAL,\r\n"
         "    READ_WRITE,\r\n    ENABLE_BROKER\r\nGO"},
        {"page verification and state once each", 9, 0, 0,
         {msdoChecksumPageVerify, msdoEmergency, msdoTornPageDetection}, {}, -1,
         "ALTER DATABASE [sh]]op'ü]\r\nSET PAGE_VERIFY CHECKSUM,\r\n    EMERGENCY\r\nGO"},
        {"publishing is not an option to set", 9, 0, 4, {msdoPublished}, {msdoMergePublish}, -1,
         ""},
        {"2000: switched off first", 8, 1024, 0, {msdoAutoClose}, {msdoReadOnly}, -1,
         "EXEC sp_dboption N'sh]op''ü', 'read only', 'off'\r\nGO\r\n\r\n"
         "EXEC sp_dboption N'sh]op''ü', 'autoclose', 'on'\r\nGO"},
        {"2000: no older name, nothing written", 8, 0, 0,
         {msdoAllowSnapshotIsolation, msdoTrustworthy}, {}, 1, ""},
        {"2000: ANSI padding", 8, 0, 0, {msdoAnsiPadding}, {}, -1,
         "EXEC sp_dboption N'sh]op''ü', 'ANSI padding', 'on'\r\nGO"},
        {"7.0: ANSI padding cannot be set", 7, 0, 0, {msdoAnsiPadding}, {}, -1, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the database, so it is destroyed after it and the fixtures outlast the
        // connection that reads them.
        TMSFixtureScope scope(Fixtures(c.Version));
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        // The version decides which script form is written, so a wrong fixture set has to stop
        // here and not show up as a puzzling text difference.
        ASSERT_EQ(db.GetServerVersion(), c.Version);
        // Renamed only in memory after connecting; the scripts take the name from the object.
        db.SetName(S("sh]op'ü"));
        TMSDBOptions &o = db.DBOptions();
        o.LoadOptions(c.Status, 0, S("ONLINE"), c.Category, 0);
        for (int on : c.On)
            o.Options.set(size_t(on));
        for (int off : c.Off)
            o.Options.reset(size_t(off));
        // State 0 asks for ENABLE_BROKER. The state loaded here must differ from 0 for that to
        // count as a change, which holds with 0 as the last argument of LoadOptions.
        if (c.Broker >= 0)
            o.BrokerState = c.Broker;
        EXPECT_EQ(o.GetChangesSQL(), S(c.Script));
        // Once applied there is nothing left to write, the broker included.
        o.ChangesApplied();
        EXPECT_EQ(o.GetChangesSQL(), S(""));
    }
}

// Covers the other way to end a change: ForgetChanges returns to what was loaded, where
// ChangesApplied keeps the current state as the new starting point.
TEST(MSSQLFiles, CategoryBitsAndForgottenChanges)
{
    TMSFixtureScope scope(Fixtures(9));
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TMSDBOptions &o = db.DBOptions();
    // Category 4 means merge publishing alone, so the neighbouring publishing options must stay
    // off. The last argument, 16384, loads as broker state 0, unlike the 0 passed in the test
    // above.
    o.LoadOptions(0, 0, S("ONLINE"), 4, 16384);
    EXPECT_TRUE(o.Has(msdoMergePublish));
    EXPECT_FALSE(o.Has(msdoPublished));
    EXPECT_FALSE(o.Has(msdoSubscribed));
    EXPECT_EQ(o.BrokerState, 0);
    o.Options.set(msdoAutoShrink);
    // State 2 is written as NEW_BROKER and joins the option list of the same statement as its last
    // entry.
    o.BrokerState = 2;
    EXPECT_EQ(o.GetChangesSQL(),
              S("ALTER DATABASE [shop]\r\nSET AUTO_SHRINK ON,\r\n    NEW_BROKER\r\nGO"));
    o.ForgetChanges();
    EXPECT_FALSE(o.Has(msdoAutoShrink));
    EXPECT_EQ(o.BrokerState, 0);
    EXPECT_EQ(o.GetChangesSQL(), S(""));
}

TEST(MSSQLFiles, SizeTexts)
{
    // Sizes are counted in pages of 8 KB. 640 pages are 5120 KB, a whole 5 MB; 129 pages are 1032
    // KB, no whole number of megabytes, so the text stays in KB and nothing is rounded. Zero has
    // no unit, and 262144 pages stay in MB.
    const struct { qint64 Pages; const char *Text; } cases[] = {
        {640, "5 MB"}, {100, "800 KB"}, {0, "0"}, {262144, "2048 MB"}, {1, "8 KB"},
        {128, "1 MB"}, {129, "1032 KB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MSFileSizeText(c.Pages), S(c.Text)) << c.Pages;
}

TEST(MSSQLFiles, FilesAndGroupsLoadWithTheirScripts)
{
    TMSFixtureScope scope(Fixtures(9));
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Files().Refresh();
    db.FileGroups().Refresh();
    // The lists are read before the rename, so the scripts below show that files and groups ask
    // the database for its current name when they write.
    db.SetName(S("sh]op'ü"));
    ASSERT_EQ(db.Files().Count(), 4);
    ASSERT_EQ(db.FileGroups().Count(), 3);
    // Files and groups have no owner, so FindByFullName takes the bare name, without brackets or
    // doubling.
    EXPECT_FALSE(db.UsesOwners(&db.Files()));
    EXPECT_FALSE(db.UsesOwners(&db.FileGroups()));

    const TMSFile *data = db.Files().FindByFullName(S("shop2]'ä"));
    ASSERT_NE(data, nullptr);
    // The name is bracketed with its ] doubled, while the path is a literal with its apostrophe
    // doubled. A data file ends with the group it goes to.
    EXPECT_EQ(data->GetCreateSQL(),
              S("ALTER DATABASE [sh]]op'ü]\r\nADD FILE (\r\n    NAME = [shop2]]'ä],\r\n"
                "    FILENAME = N'C:\\data\\o''k.ndf',\r\n    SIZE = 800 KB,\r\n"
                "    MAXSIZE = 2048 MB,\r\n    FILEGROWTH = 1 MB )\r\n  TO FILEGROUP [PRIMARY]\r\n"
                "GO"));
    EXPECT_EQ(data->GetDropSQL(data->GetName()),
              S("ALTER DATABASE [sh]]op'ü]\r\nREMOVE FILE [shop2]]'ä]\r\nGO"));
    const TMSFile *log = db.Files().FindByFullName(S("shop_log"));
    EXPECT_TRUE(log->IsLog);
    EXPECT_TRUE(log->IsInPercent);
    // A log file belongs to no group, so there is no TO FILEGROUP. Growth in percent is written as
    // the plain number; only growth in pages goes through the size text.
    EXPECT_EQ(log->GetCreateSQL(),
              S("ALTER DATABASE [sh]]op'ü]\r\nADD LOG FILE (\r\n    NAME = [shop_log],\r\n"
                "    FILENAME = N'C:\\data\\shop_log.ldf',\r\n    SIZE = 504 KB,\r\n"
                "    MAXSIZE = UNLIMITED,\r\n    FILEGROWTH = 10 % )\r\nGO"));
    // Without growth no MAXSIZE, and FILEGROWTH = 0.
    EXPECT_EQ(db.Files().FindByFullName(S("fg1file"))->GetFileDefinition(),
              S("    NAME = [fg1file],\r\n    FILENAME = N'C:\\d\\fg1.ndf',\r\n"
                "    FILEGROWTH = 0"));

    const TMSFileGroup *ro = db.FileGroups().FindByFullName(S("FG]1'ö"));
    EXPECT_TRUE(ro->IsReadOnly);
    EXPECT_FALSE(ro->IsDefault);
    EXPECT_TRUE(db.FileGroups().FindByFullName(S("PRIMARY"))->IsDefault);
    // ADD FILEGROUP cannot carry the read-only state, so a second batch sets it once the group
    // exists.
    EXPECT_EQ(ro->GetCreateSQL(),
              S("ALTER DATABASE [sh]]op'ü]\r\nADD FILEGROUP [FG]]1'ö]\r\nGO\r\n\r\n"
                "ALTER DATABASE [sh]]op'ü]\r\nMODIFY FILEGROUP [FG]]1'ö] READONLY\r\nGO"));
    EXPECT_EQ(ro->GetDropSQL(ro->GetName()),
              S("ALTER DATABASE [sh]]op'ü]\r\nREMOVE FILEGROUP [FG]]1'ö]\r\nGO"));
    // SQL Server refuses ALTER DATABASE inside a user transaction, so these scripts must run
    // outside one.
    EXPECT_FALSE(ro->UsesTransaction());

    // The clauses of CREATE DATABASE: groups without files are added afterwards; the file
    // of FG]1'ö names its group in another case.
    QString dataClause, after;
    // The first text goes inside CREATE DATABASE, the second runs after it. PRIMARY leads, its
    // files are separated by commas, and the last entry has none.
    db.FileGroups().GetDataFileClauses(dataClause, after);
    EXPECT_EQ(dataClause,
              S("PRIMARY\r\n"
                "  ( NAME = [shop],\r\n    FILENAME = N'C:\\data\\shop.mdf',\r\n"
                "    SIZE = 5 MB,\r\n    MAXSIZE = UNLIMITED,\r\n    FILEGROWTH = 10 % ),\r\n"
                "  ( NAME = [shop2]]'ä],\r\n    FILENAME = N'C:\\data\\o''k.ndf',\r\n"
                "    SIZE = 800 KB,\r\n    MAXSIZE = 2048 MB,\r\n    FILEGROWTH = 1 MB ),\r\n"
                "FILEGROUP [FG]]1'ö]\r\n"
                "  ( NAME = [fg1file],\r\n    FILENAME = N'C:\\d\\fg1.ndf',\r\n"
                "    FILEGROWTH = 0 )"));
    EXPECT_EQ(after, S("ALTER DATABASE [sh]]op'ü]\r\nADD FILEGROUP [Empty]\r\nGO"));
    EXPECT_EQ(db.FileGroups().GetLogFileClause(),
              S("  ( NAME = [shop_log],\r\n    FILENAME = N'C:\\data\\shop_log.ldf',\r\n"
                "    SIZE = 504 KB,\r\n    MAXSIZE = UNLIMITED,\r\n    FILEGROWTH = 10 % )"));
}

TEST(MSSQLFiles, ChangeScriptsOfFilesOneStatementPerProperty)
{
    TMSFixtureScope scope(Fixtures(9));
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    db.Files().Refresh();
    db.SetName(S("sh]op'ü"));
    TMSFile *f = db.Files().FindByFullName(S("shop"));
    // -1 and 0 both leave the size unlimited: no change; the same for the growth.
    f->SetMaxSize(0);
    // The file was loaded with 10 percent growth, so setting 10 again must not mark it as
    // modified.
    f->SetFileGrowth(10);
    EXPECT_FALSE(f->GetModified());
    f->SetSize(1280);
    f->SetMaxSize(25600);
    // The flag decides how the growth number is read: with percent off, 256 is a page count, 256 *
    // 8 KB = 2 MB. Flag and number together give one FILEGROWTH statement.
    f->SetIsInPercent(false);
    f->SetFileGrowth(256);
    EXPECT_FALSE(f->UsesTransaction());
    // MODIFY FILE changes one property at a time, hence three batches. 1280 pages give 10 MB and
    // 25600 give 200 MB.
    EXPECT_EQ(f->GetAlterSQL(),
              S("ALTER DATABASE [sh]]op'ü]\r\nMODIFY FILE (\r\n    NAME = [shop],\r\n"
                "    SIZE = 10 MB )\r\nGO\r\n\r\n"
                "ALTER DATABASE [sh]]op'ü]\r\nMODIFY FILE (\r\n    NAME = [shop],\r\n"
                "    MAXSIZE = 200 MB )\r\nGO\r\n\r\n"
                "ALTER DATABASE [sh]]op'ü]\r\nMODIFY FILE (\r\n    NAME = [shop],\r\n"
                "    FILEGROWTH = 2 MB )\r\nGO"));
    // Both the changes and the changed bits are cleared, so the next script holds the rename
    // alone.
    f->ClearChanges(false);
    f->ChangedBits = 0;
    // The statement must address the file by the name the server still knows, so the old name goes
    // into NAME and the new one into NEWNAME.
    f->SetName(S("shöp]'"));
    EXPECT_EQ(f->GetAlterSQL(),
              S("ALTER DATABASE [sh]]op'ü]\r\nMODIFY FILE (\r\nNAME = [shop], "
                "NEWNAME = [shöp]]'] )\r\nGO"));
}

TEST(MSSQLFiles, AFileGroupSwitchedBackToReadWrite)
{
    // Only the word for writable differs between the versions; READONLY is the same in both.
    const struct { int Version; const char *Word; } cases[] = {
        {9, "READ_WRITE"}, {8, "READWRITE"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Version);
        TMSFixtureScope scope(Fixtures(c.Version));
        TMSDatabase db;
        ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
        db.FileGroups().Refresh();
        TMSFileGroup *g = db.FileGroups().FindByFullName(S("FG]1'ö"));
        g->SetIsReadOnly(false);
        g->SetIsDefault(true);
        // DEFAULT is written first although it was set last: the order of the statements does not
        // follow the order of the setters.
        EXPECT_EQ(g->GetAlterSQL(),
                  S("ALTER DATABASE [shop]\r\nMODIFY FILEGROUP [FG]]1'ö] DEFAULT\r\nGO\r\n\r\n"
                    "ALTER DATABASE [shop]\r\nMODIFY FILEGROUP [FG]]1'ö] ")
                      + S(c.Word) + S("\r\nGO"));
        g->ClearChanges(false);
        g->ChangedBits = 0;
        g->SetIsReadOnly(true);
        EXPECT_EQ(g->GetAlterSQL(),
                  S("ALTER DATABASE [shop]\r\nMODIFY FILEGROUP [FG]]1'ö] READONLY\r\nGO"));
        // No longer the default: another group's change makes that statement.
        TMSFileGroup *primary = db.FileGroups().FindByFullName(S("PRIMARY"));
        primary->SetIsDefault(false);
        EXPECT_EQ(primary->GetAlterSQL(), S(""));
        g->ClearChanges(false);
        g->ChangedBits = 0;
        // A group is renamed with NAME, not NEWNAME as a file is, and is still addressed by its
        // old name.
        g->SetName(S("FG2"));
        EXPECT_EQ(g->GetAlterSQL(),
                  S("ALTER DATABASE [shop]\r\nMODIFY FILEGROUP [FG]]1'ö] NAME = [FG2]\r\nGO"));
    }
}
