// The dump utilities' command lines as tables of options: every value one argument, the
// password only in the private file, values the utility could misread refused.

#include "core/writers/MySQLDumpExport.h"
#include "core/writers/OraExport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Expected argument lists are written as one text with '|' between arguments, because the
// arguments themselves may hold blanks. "--databases|--|shop" gives three entries. Empty pieces
// are dropped, so neither an empty argument nor one containing '|' can be expressed this way.
QStringList Split(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Sets the values that the common head in the first test spells out, so a change here has to be
// matched there. Cases start from this state and then alter single fields.
void FillMySqlConnection(TMySQLDumpOptions &o)
{
    o.Program = QStringLiteral("/usr/bin/mysqldump");
    o.OptionFile = QStringLiteral("/run/x/logon");
    o.Host = QStringLiteral("db.example");
    o.Port = QStringLiteral("3307");
    o.User = QStringLiteral("ann");
    // The blank makes the password a value that a shell-style command line would split, and its
    // first word is what the first test searches for in the arguments.
    o.Password = QStringLiteral("secret pw");
    o.Database = QStringLiteral("shop");
    // Versions are major * 10000 + minor * 100 + patch, as the cases below show: 50009 stands for
    // 5.0.9. This value is high enough for both the routine and the trigger switch to be accepted.
    o.ServerVersion = 100611;
}

} // namespace

TEST(DumpCommandLines, MySqlDumpOptionsBecomeSeparateArguments)
{
    // The program itself is the first entry. mysqldump accepts --defaults-extra-file only ahead of
    // its other options, so its place matters. The closing '|' separates the head from the text
    // each case appends.
    const QString head = QStringLiteral(
        "/usr/bin/mysqldump|--defaults-extra-file=/run/x/logon|--host=db.example|--port=3307|"
        "--protocol=TCP|--user=ann|");
    struct Case
    {
        const char *Label;
        std::function<void(TMySQLDumpOptions &)> Change;
        const char *Expected;   ///< after the common head
    };
    const Case cases[] = {
        {"defaults, whole database", [](TMySQLDumpOptions &) {}, "--databases|--|shop"},
        {"tables in project order, names with blanks and a leading dash",
         [](TMySQLDumpOptions &o) {
             // Naming tables swaps --databases for --tables, and the database then comes first
             // among the names. The "--" ends the options, so the table "-X" is not taken for the
             // XML switch of the same spelling. The order b t, -X, a must come out unsorted.
             o.Tables = {QStringLiteral("b t"), QStringLiteral("-X"), QStringLiteral("a")};
         },
         "--tables|--|shop|b t|-X|a"},
        {"every switch, structure and data",
         [](TMySQLDumpOptions &o) {
             o.CharacterSet = QStringLiteral("utf8mb4");
             // In the expected list -X comes from ExtractAsXML and -R from ExtractStoredProc.
             o.DontQuoteName = o.ExtractAsXML = o.ExtractStoredProc = o.SkipTriggers = true;
             o.DisableKeys = o.OrderByPK = o.HexBLOB = true;
             // The path holds a blank but is expected without quotes: each list entry is already
             // one argument, so quotes would become part of the file name.
             o.ResultFile = QStringLiteral("/out/my dump.sql");
         },
         "--databases|--default-character-set=utf8mb4|--skip-quote-names|-X|-R|--skip-triggers|"
         "--disable-keys|--order-by-primary|--hex-blob|--result-file=/out/my dump.sql|--|shop"},
        {"data only: no routines or triggers whatever the options say",
         [](TMySQLDumpOptions &o) {
             o.DumpType = TMySQLDumpOptions::dumpData;
             // Four switches are set but only two come out: the data-only mode drops -R and
             // --skip-triggers.
             o.ExtractStoredProc = o.SkipTriggers = o.DisableKeys = o.HexBLOB = true;
         },
         "--databases|--no-create-info|--disable-keys|--hex-blob|--|shop"},
        {"structure only: no data switches",
         [](TMySQLDumpOptions &o) {
             o.DumpType = TMySQLDumpOptions::dumpStructure;
             // The reverse of the data-only case: -R stays, while --disable-keys and
             // --order-by-primary are dropped although both are set.
             o.ExtractStoredProc = o.DisableKeys = o.OrderByPK = true;
         },
         "--databases|--no-data|-R|--|shop"},
        {"4.1 server: neither routines nor trigger switch",
         [](TMySQLDumpOptions &o) {
             o.ServerVersion = 40122;
             o.ExtractStoredProc = o.SkipTriggers = true;
         },
         "--databases|--|shop"},
        {"5.0.9 server: routines but not the trigger switch",
         [](TMySQLDumpOptions &o) {
             // With the 4.1 case before it, this brackets the version limits: -R starts above
             // 40122 and no later than 50009, --skip-triggers above 50009 and no later than the
             // 100611 used by the full case.
             o.ServerVersion = 50009;
             o.ExtractStoredProc = o.SkipTriggers = true;
         },
         "--databases|-R|--|shop"},
        {"unknown server version", [](TMySQLDumpOptions &o) {
             // A version of 0 counts as too old, so a switch the server might not support is left
             // out even when requested.
             o.ServerVersion = 0;
             o.ExtractStoredProc = true;
         },
         "--databases|--|shop"},
    };
    for (const Case &c : cases) {
        // A fresh object for each case keeps switches set by one case from leaking into the next.
        TMySQLDumpOptions options;
        FillMySqlConnection(options);
        c.Change(options);
        const QStringList args = options.BuildCommandLine();
        // List equality also checks the order and the number of arguments, not just their
        // presence.
        EXPECT_EQ(args, Split(head.toUtf8() + c.Expected)) << c.Label;
        // Arguments of a running process can be read from process listings, so the password may
        // not appear there. Searching for its first word alone also catches a password that was
        // cut at the blank.
        EXPECT_FALSE(args.join(QLatin1Char(' ')).contains(QStringLiteral("secret"))) << c.Label;
    }
}

TEST(DumpCommandLines, MySqlOptionFileQuotesThePassword)
{
    // In the third row the quotes and the backslash gain a backslash, and tab and line break
    // become \t and \n, so the value stays on one line. The '#' stays as it is because inside the
    // quotes it does not start a comment.
    const struct
    {
        const char *Password;
        const char *File;
    } cases[] = {
        {"plain", "[client]\npassword=\"plain\"\n"},
        {"", "[client]\npassword=\"\"\n"},
        {"a \"q\" #c; \\z\tx\ny", "[client]\npassword=\"a \\\"q\\\" #c; \\\\z\\tx\\ny\"\n"},
        {"é😀", "[client]\npassword=\"é😀\"\n"},
    };
    for (const auto &c : cases) {
        TMySQLDumpOptions options;
        // The rows are UTF-8 and the file text is compared as bytes, so the accented letter and
        // the emoji must come back out as UTF-8.
        options.Password = QString::fromUtf8(c.Password);
        EXPECT_EQ(options.BuildOptionFileText(), QByteArray(c.File)) << c.Password;
    }
}

TEST(DumpCommandLines, MySqlCommandRefusesWhatItCannotRun)
{
    const struct
    {
        std::function<void(TMySQLDumpOptions &)> Change;
        // Part of the expected message, or null where it is enough that something is refused.
        const char *Message;
    } cases[] = {
        {[](TMySQLDumpOptions &o) { o.Program.clear(); }, "not specified"},
        {[](TMySQLDumpOptions &o) { o.OptionFile.clear(); }, "option file"},
        {[](TMySQLDumpOptions &o) { o.Database = QStringLiteral(" "); }, "no database"},
        {[](TMySQLDumpOptions &o) { o.Password = QStringLiteral("a") + QChar(0); },
         nullptr},   // the option file cannot hold it
    };
    for (const auto &c : cases) {
        TMySQLDumpOptions options;
        FillMySqlConnection(options);
        c.Change(options);
        // Both builders run in turn, since a bad value may concern the command line or the option
        // file. The first exception ends the lambda.
        const QString message = testsupport::MessageOf<EDataWriterError>([&] {
            options.BuildCommandLine();
            options.BuildOptionFileText();
        });
        EXPECT_NE(message, QStringLiteral("<no exception>"));
        if (c.Message) {
            EXPECT_TRUE(message.contains(QLatin1String(c.Message))) << message.toStdString();
        }
    }
}

// Copies are compared through the text they build rather than field by field, so a field that
// reaches neither output is not covered here.
TEST(DumpCommandLines, ConnectionValuesSurviveTheCopy)
{
    TMySQLDumpOptions dump;
    FillMySqlConnection(dump);
    dump.Tables = {QStringLiteral("t")};
    dump.ResultFile = QStringLiteral("/out/d.sql");
    dump.HexBLOB = true;
    TMySQLDumpOptions dumpCopy;
    dumpCopy.Assign(&dump);
    EXPECT_EQ(dumpCopy.BuildCommandLine(), dump.BuildCommandLine());
    EXPECT_EQ(dumpCopy.BuildOptionFileText(), dump.BuildOptionFileText());

    TOraExportOptions exp;
    exp.Program = QStringLiteral("/opt/exp");
    exp.ParFile = QStringLiteral("/run/p");
    exp.User = QStringLiteral("scott");
    exp.Password = QStringLiteral("tiger");
    exp.ConnectString = QStringLiteral("orcl");
    exp.ConnectAsSysDba = true;
    // Differs from the default, which writes no ROWS parameter, so a copy that lost it would lack
    // ROWS=N.
    exp.Rows = false;
    TOraExportOptions expCopy;
    expCopy.Assign(&exp);
    EXPECT_EQ(expCopy.BuildCommandLine(), exp.BuildCommandLine());
    EXPECT_EQ(expCopy.BuildParFileText(), exp.BuildParFileText());
}

TEST(DumpCommandLines, OraExportOptionsBecomeSeparateArguments)
{
    // The double quotes are characters of the argument itself, not shell quoting, and the
    // comparison expects them.
    const QString head = QStringLiteral("/opt/ora/exp|PARFILE=\"/run/x/logon\"|");
    struct Case
    {
        const char *Label;
        std::function<void(TOraExportOptions &)> Change;
        const char *Expected;
    };
    const Case cases[] = {
        {"defaults, no file: the TABLES part only", [](TOraExportOptions &) {}, "TABLES=()"},
        {"tables and file", [](TOraExportOptions &o) {
             // The uneven spacing after the commas is deliberate: names are separated and joined
             // again with ", ", and the whole list remains one argument.
             o.Tables = QStringLiteral("EMP, SCOTT.DEPT,BONUS");
             o.FileName = QStringLiteral("/out/my dump.dmp");
         },
         "TABLES=(EMP, SCOTT.DEPT, BONUS)|FILE=\"/out/my dump.dmp\""},
        {"file size follows the file", [](TOraExportOptions &o) {
             o.FileName = QStringLiteral("/out/d.dmp");
             o.UseFileSize = true;
             o.FileSize = 100;
             // Number and unit are joined without a blank, so 100 and dimMB give FILESIZE=100MB.
             o.FileSizeDim = TOraExportOptions::dimMB;
         },
         "TABLES=()|FILE=\"/out/d.dmp\"|FILESIZE=100MB"},
        {"file size without a file name: neither", [](TOraExportOptions &o) {
             o.UseFileSize = true;
             o.FileSize = 100;
         },
         "TABLES=()"},
        {"file size 0: none", [](TOraExportOptions &o) {
             o.FileName = QStringLiteral("/out/d.dmp");
             o.UseFileSize = true;
             o.FileSize = 0;
         },
         "TABLES=()|FILE=\"/out/d.dmp\""},
        {"log, feedback and every switch off", [](TOraExportOptions &o) {
             o.EnableLogFile = true;
             o.LogFileName = QStringLiteral("/out/exp.log");
             // Switches turned off are written as =N, while the defaults case shows that those
             // left on are not written at all. FEEDBACK comes between COMPRESS and INDEXES, and
             // the order counts in the comparison.
             o.Comapress = o.Indexes = o.Constraints = o.Grants = o.Triggers = false;
             o.UseFeedback = true;
             o.Feedback = 500;
         },
         "TABLES=()|LOG=\"/out/exp.log\"|COMPRESS=N|FEEDBACK=500|INDEXES=N|CONSTRAINTS=N|"
         "GRANTS=N|TRIGGERS=N"},
        {"no rows: no feedback", [](TOraExportOptions &o) {
             o.Rows = false;
             o.UseFeedback = true;
         },
         "TABLES=()|ROWS=N"},
        {"log enabled without a name: none", [](TOraExportOptions &o) {
             // LOG needs both the switch and a name.
             o.EnableLogFile = true;
         },
         "TABLES=()"},
    };
    for (const Case &c : cases) {
        TOraExportOptions options;
        options.Program = QStringLiteral("/opt/ora/exp");
        options.ParFile = QStringLiteral("/run/x/logon");
        // Set although no expected list mentions it: the exact comparison fails if the password
        // reaches the command line.
        options.Password = QStringLiteral("tiger");
        c.Change(options);
        EXPECT_EQ(options.BuildCommandLine(), Split(head.toUtf8() + c.Expected)) << c.Label;
    }
}

TEST(DumpCommandLines, OraParameterFileHoldsTheLogon)
{
    // A privileged logon is wrapped in apostrophes together with its AS clause, since it contains
    // blanks. When both roles are set, as in the "op" row, SYSOPER wins. "Pw_$#1" stays without
    // double quotes because '_', '$' and '#' do not end the password.
    const struct
    {
        const char *User, *Password, *Connect;
        bool SysDba, SysOper;
        const char *File;
    } cases[] = {
        {"scott", "tiger", "", false, false, "USERID=scott/tiger\n"},
        {"scott", "tiger", "orcl", false, false, "USERID=scott/tiger@orcl\n"},
        {"sys", "pw", "orcl", true, false, "USERID='sys/pw@orcl AS SYSDBA'\n"},
        {"sys", "Pw_$#1", "", true, false, "USERID='sys/Pw_$#1 AS SYSDBA'\n"},
        {"op", "pw", "orcl", true, true, "USERID='op/pw@orcl AS SYSOPER'\n"},
        // "@" and "/" would end the password: it goes in double quotes.
        {"scott", "p@ss/w rd", "//host:1521/svc", false, false,
         "USERID=scott/\"p@ss/w rd\"@//host:1521/svc\n"},
    };
    for (const auto &c : cases) {
        TOraExportOptions options;
        options.User = QString::fromLatin1(c.User);
        options.Password = QString::fromLatin1(c.Password);
        options.ConnectString = QString::fromLatin1(c.Connect);
        options.ConnectAsSysDba = c.SysDba;
        options.ConnectAsSysOper = c.SysOper;
        EXPECT_EQ(options.BuildParFileText(), QByteArray(c.File)) << c.Password;
    }
}

TEST(DumpCommandLines, OraCommandRefusesValuesThatWouldAddParameters)
{
    struct Case
    {
        const char *Label;
        std::function<void(TOraExportOptions &)> Change;
        bool ParFile;   ///< the refusal comes from the parameter file
    };
    // Each value would break out of its place if copied as is. "EMP) FILE=(x" would turn into
    // TABLES=(EMP) FILE=(x), and the user with a line break would start a second line, FILE=x, in
    // the parameter file.
    const Case cases[] = {
        {"table name closing the list",
         [](TOraExportOptions &o) { o.Tables = QStringLiteral("EMP) FILE=(x"); }, false},
        {"table name with an equals sign",
         [](TOraExportOptions &o) { o.Tables = QStringLiteral("A=B"); }, false},
        {"file name with a quote",
         [](TOraExportOptions &o) { o.FileName = QStringLiteral("/out/a\" LOG=\"x"); }, false},
        {"log name with a line break", [](TOraExportOptions &o) {
             // The log must be enabled here, because otherwise no LOG parameter is written for the
             // name to go into.
             o.EnableLogFile = true;
             o.LogFileName = QStringLiteral("/out/a\nb");
         },
         false},
        {"no program", [](TOraExportOptions &o) { o.Program.clear(); }, false},
        {"password with a double quote",
         [](TOraExportOptions &o) { o.Password = QStringLiteral("a\"b"); }, true},
        {"privileged password with an apostrophe", [](TOraExportOptions &o) {
             // The apostrophe matters because the privileged logon is itself enclosed in
             // apostrophes, which this one would close early.
             o.Password = QStringLiteral("a'b");
             o.ConnectAsSysDba = true;
         },
         true},
        {"user with a line break",
         [](TOraExportOptions &o) { o.User = QStringLiteral("a\nFILE=x"); }, true},
    };
    for (const Case &c : cases) {
        TOraExportOptions options;
        options.Program = QStringLiteral("/opt/exp");
        options.ParFile = QStringLiteral("/run/p");
        options.User = QStringLiteral("scott");
        options.Password = QStringLiteral("tiger");
        c.Change(options);
        const QString message = testsupport::MessageOf<EDataWriterError>([&] {
            // Only one builder runs per case, which ties the refusal to the place where the value
            // would be written.
            if (c.ParFile)
                options.BuildParFileText();
            else
                options.BuildCommandLine();
        });
        EXPECT_NE(message, QStringLiteral("<no exception>")) << c.Label;
        // Error texts may be displayed or logged, so a refusal must not quote the password.
        EXPECT_FALSE(message.contains(QStringLiteral("tiger"))) << c.Label;
    }
}
