// The DBF table as a data set: moving both ways, record numbers and bookmarks, index order from
// NDX, MDX and CDX files, editing seen by outside readers (python3-dbf, dbfread), the record lock
// against another process, filters, ranges, Locate and Lookup, master-detail, memo streams,
// field types and aliases. The main fixture is written by python3-dbf.

#include "tests/support/TestSupport.h"
#include "tests/writers/dbf/DbfTestTables.h"
#include "writers/dbf/Halcn6db.h"
#include "writers/dbf/TableObject.h"
#include "writers/dbf/gs6_cdx.h"
#include "writers/dbf/gs6_indx.h"
#include "writers/dbf/gs6_mdx.h"
#include "writers/dbf/gs6_ndx.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Dbf;

namespace {

/// Physical order of the fixture; Foxtrot is deleted.
const QStringList kPhysical = {QStringLiteral("Delta"), QStringLiteral("Alpha"),
                               QStringLiteral("Echo"), QStringLiteral("Bravo"),
                               QStringLiteral("Charlie"), QStringLiteral("Foxtrot")};

// Python counts these rows from 0 and the tests count records from 1, so t[5] is record 6. NUM is
// the rank of the name in the alphabet (Alpha 1 to Foxtrot 6), so an order by NAME and an order by
// NUM list the same people, while an order by BORN does not. Echo has no date, which gives the
// date tag a blank key. Changing a row here changes the expected lists throughout the tests below.
const char kMakeFixture[] =
    "import dbf, datetime, sys\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(10); NUM N(5,0); BORN D; OK L; NOTE M', "
    "dbf_type='db3')\n"
    "t.open(dbf.READ_WRITE)\n"
    "t.append(('Delta', 4, datetime.date(2021, 3, 4), True, 'memo of delta'))\n"
    "t.append(('Alpha', 1, datetime.date(2020, 1, 2), True, 'first memo'))\n"
    "t.append(('Echo', 5, None, False, ''))\n"
    "t.append(('Bravo', 2, datetime.date(2022, 2, 3), False, 'b'))\n"
    "t.append(('Charlie', 3, datetime.date(2019, 7, 8), True, ''))\n"
    "t.append(('Foxtrot', 6, datetime.date(2018, 1, 1), True, ''))\n"
    "dbf.delete(t[5])\n"
    "t.close()\n";

/// Every record as dbfread reads it (deleted ones left out): "NAME|NUM|OK|NOTE".
const char kReadBack[] =
    "import dbfread, sys\n"
    "for r in dbfread.DBF(sys.argv[1]):\n"
    "    print('%s|%s|%s|%s' % (r['NAME'], r['NUM'], r['OK'], r['NOTE']))\n";

// Blank lines are dropped, which takes care of the empty piece that split leaves after the last
// newline. A script whose rows can be empty has to print a separator, as the ones here do, or such
// a row would vanish from the list.
QStringList Lines(const QByteArray &out)
{
    QStringList lines;
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

QString Name(THalcyonDataSet &ds)
{
    return ds.FieldByName(QStringLiteral("NAME"))->AsString();
}

/// The names from First to the end.
QStringList Forward(THalcyonDataSet &ds)
{
    QStringList names;
    // Next on the last record keeps that record and sets Eof, whereas merely arriving there leaves
    // Eof false. That is why the last name is listed before the loop ends. With nothing in view
    // First sets Eof at once and the list is empty. The data set is left at its end, so a test
    // that needs a certain record afterwards has to move again.
    for (ds.First(); !ds.Eof(); ds.Next())
        names << Name(ds);
    return names;
}

/// The names from Last back to the start.
QStringList Backward(THalcyonDataSet &ds)
{
    QStringList names;
    // The mirror of Forward: Bof turns true when Prior finds no record before the first, so the
    // first name is still taken. Running both walks over the same order shows that moving back
    // visits the same records as moving on.
    for (ds.Last(); !ds.Bof(); ds.Prior())
        names << Name(ds);
    return names;
}

QStringList Reversed(QStringList list)
{
    // The list was passed by value, so the caller's expected order is left as it was and can be
    // compared again.
    std::reverse(list.begin(), list.end());
    return list;
}

// GoogleTest makes a new object of this class for each test, so each one starts with its own
// folder and a newly written table, and an edit in one test cannot reach another.
class DbfDataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table is written by a Python process that has ended before a test opens the file. A
        // failed assertion here stops the test body from running, so a missing Python module is
        // reported with its error text and not as a string of failed reads.
        m_table = Path(QStringLiteral("people.dbf"));
        const testsupport::ProcessResult run =
            testsupport::RunPython(QString::fromLatin1(kMakeFixture), {m_table});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.constData();
    }

    QString Path(const QString &name) const { return m_dir.filePath(name); }

    // Options, filters and tag names set before this call are in force when the table opens. Index
    // files may be given by bare name: the table's name carries the folder, and name.ndx is found
    // beside it.
    void Open(THalcyonDataSet &ds)
    {
        // The index files given are this table's: naming the table (which clears them) keeps
        // them.
        const QStringList files = ds.IndexFiles();
        ds.SetTableName(m_table);
        ds.SetIndexFiles(files);
        ds.Open();
    }

    /// Index files over the fixture: name.ndx (NAME), people.mdx (tags NUM and BORN),
    /// people.cdx (tags UNAME: UPPER(NAME) descending, NUM).
    void MakeIndexes()
    {
        DBFObject t(m_table, false, true, QByteArray());
        // A temporary object, gone at the end of the statement. The mdx and cdx objects below are
        // declared after t and so are destroyed before it, which matters because each was given
        // the address of t.
        GSobjNDXFile(&t, true, true, false, true, Path(QStringLiteral("name.ndx")))
            .AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
        GSobjMDXFile mdx(&t, true, true, false, true, Path(QStringLiteral("people.mdx")));
        mdx.AddTag(QStringLiteral("NUM"), QStringLiteral("NUM"), false, true, QString());
        mdx.AddTag(QStringLiteral("BORN"), QStringLiteral("BORN"), false, true, QString());
        GSobjCDXFile cdx(&t, true, true, false, true, Path(QStringLiteral("people.cdx")));
        // The fourth argument gives the direction: it is false for this tag alone, and this is the
        // one that lists from Echo down to Alpha.
        cdx.AddTag(QStringLiteral("UNAME"), QStringLiteral("UPPER(NAME)"), false, false,
                   QString());
        // The tag is called CNUM although its key is NUM. The MDX file already has a tag NUM, and
        // with both files open the name alone has to tell which tag is meant.
        cdx.AddTag(QStringLiteral("CNUM"), QStringLiteral("NUM"), false, true, QString());
    }

    // Reads the table in another process, so it shows what has reached the file and not what a
    // data set still holds in memory. Rows come in physical order without the deleted ones, and an
    // empty logical field prints as None. The check is an EXPECT because a fatal assertion cannot
    // be used in a function that returns a value.
    QStringList OutsideRows()
    {
        const testsupport::ProcessResult run =
            testsupport::RunPython(QString::fromLatin1(kReadBack), {m_table});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.constData();
        return Lines(run.Out);
    }

    // The folder is removed with its contents when the fixture object goes. Data sets are locals
    // of the test bodies, so they are closed by then.
    QTemporaryDir m_dir;
    QString m_table;
};

} // namespace

// ---- Moving, record numbers, bookmarks ----

TEST_F(DbfDataSetTest, MovesBothWaysWithBofAndEof)
{
    struct Step
    {
        const char *action;
        int recNo;
        bool bof, eof;
    };
    // Physical order without the deleted record 6.
    const std::vector<Step> steps = {
        {"open", 1, true, false},    {"next", 2, false, false},  {"prior", 1, false, false},
        {"prior", 1, true, false},   {"last", 5, false, true},   {"next", 5, false, true},
        {"prior", 4, false, false},  {"by+9", 5, false, true},   {"prior", 4, false, false},
        {"first", 1, true, false},   {"by+2", 3, false, false},  {"by-9", 1, true, false},
        {"recno4", 4, false, false}, {"next", 5, false, false},  {"next", 5, false, true},
    };
    THalcyonDataSet ds;
    Open(ds);
    for (const Step &s : steps) {
        // The number is part of the action's text: "by-9" gives -9 from its third character on,
        // and "recno4" gives 4 from its sixth. "open" matches no branch, so that step checks the
        // state just after opening.
        const QString a = QString::fromLatin1(s.action);
        if (a == QLatin1String("next"))
            ds.Next();
        else if (a == QLatin1String("prior"))
            ds.Prior();
        else if (a == QLatin1String("first"))
            ds.First();
        else if (a == QLatin1String("last"))
            ds.Last();
        else if (a.startsWith(QLatin1String("by")))
            ds.MoveBy(a.mid(2).toInt());
        else if (a.startsWith(QLatin1String("recno")))
            ds.SetRecNo(a.mid(5).toInt());
        // The label is the action alone, so of two failing "next" steps the values shown have to
        // tell which it was. Record numbers count from 1 and the list of names from 0, hence the
        // minus one in the last check.
        EXPECT_EQ(ds.RecNo(), s.recNo) << s.action;
        EXPECT_EQ(ds.Bof(), s.bof) << s.action;
        EXPECT_EQ(ds.Eof(), s.eof) << s.action;
        EXPECT_EQ(Name(ds), kPhysical[s.recNo - 1]) << s.action;
    }
    EXPECT_EQ(Forward(ds), kPhysical.mid(0, 5));
    EXPECT_EQ(Backward(ds), Reversed(kPhysical.mid(0, 5)));

    // Record numbers round trip; the deleted record is not in view.
    for (int n = 1; n <= 5; ++n) {
        ds.SetRecNo(n);
        EXPECT_EQ(ds.RecNo(), n);
        EXPECT_EQ(Name(ds), kPhysical[n - 1]);
    }
    // Record 6 exists in the file but is deleted, and with UseDeleted off a deleted record cannot
    // be moved to by its number.
    EXPECT_THROW(ds.SetRecNo(6), EDatabaseError);
    EXPECT_EQ(ds.RecNo(), 5) << "a refused number keeps the record";

    // The header counts the deleted record, an exact count does not.
    EXPECT_EQ(ds.RecordCount(), 6);
    // The switch acts on the open table from the next count on: six records with Foxtrot, five
    // without. Counting must not move the data set, so record 5 is checked again afterwards.
    ds.ExactCount = true;
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.RecNo(), 5);
    ds.Close();

    // Set while the table is closed and used from the next Open. Foxtrot then takes part in moving
    // like any other record, and the list has six names.
    ds.UseDeleted = true;
    ds.Open();
    EXPECT_EQ(Forward(ds), kPhysical);
    EXPECT_EQ(ds.RecordCount(), 6);
    ds.Close();
    EXPECT_THROW(ds.RecNo(), EDatabaseError) << "not while closed";
}

TEST_F(DbfDataSetTest, ScrollEventsAndAnEmptyTable)
{
    THalcyonDataSet ds;
    Open(ds);
    // The handlers are attached after Open, so the positioning done by opening is not counted.
    // Three moves follow, by Next, Last and SetRecNo, and each must raise one event of each kind,
    // however far it goes.
    int before = 0, after = 0;
    ds.BeforeScroll = [&](TDataSet &) { ++before; };
    ds.AfterScroll = [&](TDataSet &) { ++after; };
    ds.Next();
    ds.Last();
    ds.SetRecNo(2);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);
    ds.Close();

    const QString empty = dbftest::Build(Path(QStringLiteral("empty.dbf")),
                                         TCreateHalcyonDataSet::DBaseIII, {"A;C;3;0"});
    THalcyonDataSet e;
    e.SetTableName(empty);
    e.Open();
    // With no record there is nothing to stand on: both end flags are set together, the record
    // number is 0, which no real record has, and the bookmark is empty. Delete has to refuse, as
    // there is no record it could mark.
    EXPECT_TRUE(e.IsEmpty());
    e.Last();
    EXPECT_TRUE(e.Bof() && e.Eof());
    EXPECT_EQ(e.RecNo(), 0);
    EXPECT_TRUE(e.GetBookmark().isEmpty());
    EXPECT_THROW(e.Delete(), EDatabaseError);
}

TEST_F(DbfDataSetTest, BookmarksCompareAndSurviveAnIndexChange)
{
    MakeIndexes();
    THalcyonDataSet ds;
    // Folder and table name are given apart here. The message expected at the end of this test
    // shows the table name as it was set, so a full path in SetTableName would change that text.
    ds.DatabaseName = m_dir.path();
    ds.SetTableName(QStringLiteral("people.dbf"));
    ds.SetIndexFiles({QStringLiteral("name")});
    ds.Open();
    ds.SetRecNo(3);
    const TBookmark three = ds.GetBookmark();
    // Moving to the same record again gives a bookmark from a second call, so the comparison below
    // tests equal contents and not one object with itself.
    ds.SetRecNo(3);
    const TBookmark again = ds.GetBookmark();
    ds.SetRecNo(5);
    const TBookmark five = ds.GetBookmark();
    struct Case
    {
        TBookmark a, b;
        int sign;
    };
    // Bookmarks compare by record number, 3 before 5. An empty bookmark comes before one that
    // names a record, and two empty ones are equal.
    const std::vector<Case> cases = {{three, again, 0}, {three, five, -1}, {five, three, 1},
                                     {TBookmark(), three, -1}, {three, TBookmark(), 1},
                                     {TBookmark(), TBookmark(), 0}};
    for (const Case &c : cases) {
        const int r = ds.CompareBookmarks(c.a, c.b);
        // Reduces the result to its sign, since the size of the number is no part of the rule: a
        // result of -2 gives 0 - 1 = -1, and 2 gives 1 - 0 = 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    EXPECT_TRUE(ds.BookmarkValid(three));
    // The length is given because the text has zero bytes, at which a plain C string would end.
    // Read low byte first the four bytes are 7, one more than the six records of the table. An
    // empty bookmark is not valid either, although it can be compared.
    EXPECT_FALSE(ds.BookmarkValid(TBookmark("\x07\0\0\0", 4)));
    EXPECT_FALSE(ds.BookmarkValid(TBookmark()));

    // The bookmarks were taken in physical order and are used under a tag. They name a record and
    // not a place in an order, so they stay good when the order changes.
    ds.SetIndexName(QStringLiteral("NAME"));
    EXPECT_EQ(ds.RecNo(), 5) << "selecting a tag keeps the record";
    ds.GotoBookmark(three);
    EXPECT_EQ(Name(ds), QStringLiteral("Echo"));
    ds.Next();
    EXPECT_EQ(Name(ds), QStringLiteral("Echo")) << "Echo is last by name";
    EXPECT_TRUE(ds.Eof());
    // An empty name returns to physical order while the index file stays open.
    ds.SetIndexName(QString());
    ds.GotoBookmark(five);
    EXPECT_EQ(Name(ds), QStringLiteral("Charlie"));
    try {
        ds.GotoBookmark(TBookmark("\x09\0\0\0", 4));
        ADD_FAILURE();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bookmark is invalid for table people.dbf"));
    }
}

// ---- Index files ----

TEST_F(DbfDataSetTest, IndexFilesGiveTheOrderOfTheirTags)
{
    MakeIndexes();
    struct Case
    {
        QStringList files;
        QString tag;
        QStringList order;
    };
    // One row for each kind of index file, then one with three files open, where the tag's name
    // has to pick the right file. "name" has no extension and is found as name.ndx, and "born"
    // shows that tag names match whatever their case. In the last row a file is open but no tag is
    // chosen, which leaves the records in physical order.
    const std::vector<Case> cases = {
        {{QStringLiteral("name.ndx")}, QStringLiteral("NAME"),
         {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}},
        {{QStringLiteral("people.mdx")}, QStringLiteral("NUM"),
         {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}},
        {{QStringLiteral("people.mdx")}, QStringLiteral("born"),
         {"Charlie", "Alpha", "Delta", "Bravo", "Echo"}},   // a blank date sorts last
        {{QStringLiteral("people.cdx")}, QStringLiteral("UNAME"),
         {"Echo", "Delta", "Charlie", "Bravo", "Alpha"}},
        {{QStringLiteral("name"), QStringLiteral("people.cdx"), QStringLiteral("people.mdx")},
         QStringLiteral("CNUM"), {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}},
        {{QStringLiteral("people.cdx")}, QString(), kPhysical.mid(0, 5)},
    };
    for (const Case &c : cases) {
        THalcyonDataSet ds;
        // Files and tag are set before the table is open, so at this point they are only
        // remembered. A file that is missing or a tag that no file holds could show up at Open at
        // the earliest.
        ds.SetIndexFiles(c.files);
        ds.SetIndexName(c.tag);
        Open(ds);
        EXPECT_EQ(Forward(ds), c.order) << c.tag.toStdString();
        EXPECT_EQ(Backward(ds), Reversed(c.order)) << c.tag.toStdString();
    }

    THalcyonDataSet ds;
    ds.SetIndexFiles({QStringLiteral("name"), QStringLiteral("people.mdx"),
                      QStringLiteral("people.cdx")});
    Open(ds);
    // One tag from the NDX file and two each from the MDX and CDX files.
    EXPECT_EQ(ds.TagCount(), 5);
    QStringList names, keys;
    // Tags are numbered from 1 here, while IndexDefs below is a plain list counted from 0. So
    // IndexDefs()[4] is tag number 5, UNAME, and IndexDefs()[1] is tag number 2, BORN.
    for (int n = 1; n <= ds.TagCount(); ++n) {
        names << ds.TagNameByNumber(n);
        keys << ds.TagKeyExpression(n);
    }
    // File by file; a multi-tag file lists its tags by name, an NDX tag is named by its file.
    EXPECT_EQ(names, QStringList({"name", "BORN", "NUM", "CNUM", "UNAME"}));
    EXPECT_EQ(keys, QStringList({"NAME", "BORN", "NUM", "NUM", "UPPER(NAME)"}));
    ASSERT_EQ(ds.IndexDefs().size(), 5u);
    // UNAME's key calls a function and counts as an expression, with the key text kept in Fields.
    // BORN's key is a bare field name and does not.
    EXPECT_TRUE(ds.IndexDefs()[4].IsExpression);
    EXPECT_EQ(ds.IndexDefs()[4].Fields, QStringLiteral("UPPER(NAME)"));
    EXPECT_FALSE(ds.IndexDefs()[1].IsExpression);
    // A number past the last tag gives an empty name and no exception.
    EXPECT_TRUE(ds.TagNameByNumber(6).isEmpty());

    // SelectIndex keeps the record and moves from it in the new order.
    ds.SetRecNo(4);   // Bravo
    // By date the order is Charlie 2019, Alpha 2020, Delta 2021, Bravo 2022 and then Echo with no
    // date. From Bravo, Prior must therefore reach Delta; in physical order it would be Echo, so
    // the step shows that the new order is in use.
    ds.SelectIndex(QStringLiteral("BORN"), true);
    EXPECT_EQ(Name(ds), QStringLiteral("Bravo"));
    EXPECT_EQ(ds.IndexName(), QStringLiteral("BORN"));
    EXPECT_TRUE(ds.IsIndexField(ds.FieldByName(QStringLiteral("born"))));
    EXPECT_FALSE(ds.IsIndexField(ds.FieldByName(QStringLiteral("NAME"))));
    ds.Prior();
    EXPECT_EQ(Name(ds), QStringLiteral("Delta"));
    ds.SelectIndex(QStringLiteral("NAME"), false);
    EXPECT_EQ(Name(ds), QStringLiteral("Alpha")) << "without keeping: the first record";
    EXPECT_THROW(ds.SelectIndex(QStringLiteral("NOPE"), true), EHalcyonError);

    // An empty list closes the files and returns to physical order.
    ds.SetIndexFiles({});
    EXPECT_TRUE(ds.IndexName().isEmpty());
    EXPECT_EQ(ds.TagCount(), 0);
    EXPECT_EQ(Forward(ds), kPhysical.mid(0, 5));
}

TEST_F(DbfDataSetTest, IndexFileNamesAndTheirErrors)
{
    MakeIndexes();
    // The two copies differ in the case of their extension, which the cases below tell apart. That
    // needs a file system where upper and lower case matter.
    QFile::copy(Path(QStringLiteral("name.ndx")), Path(QStringLiteral("UPPER.NDX")));
    QFile::copy(Path(QStringLiteral("name.ndx")), Path(QStringLiteral("lower.ndx")));
    struct Case
    {
        bool whileOpen;
        QString entry;
        QString error;   ///< empty: opens
    };
    const QString dir = m_dir.path() + QLatin1Char('/');
    // A name without an extension gets one that depends on when it is given: ".ndx" while the
    // table is closed and ".NDX" while it is open. So "lower" is found in the first state and
    // "UPPER" in the second, and each fails in the other. A name with an extension is used as it
    // stands. The last row names a file that exists but is no index, which gives a message of its
    // own.
    const std::vector<Case> cases = {
        {false, QStringLiteral("lower"), QString()},
        {false, QStringLiteral("UPPER"), QStringLiteral("Cannot find file ") + dir + "UPPER.ndx"},
        {true, QStringLiteral("UPPER"), QString()},
        {true, QStringLiteral("lower"), QStringLiteral("Cannot find file ") + dir + "lower.NDX"},
        {false, QStringLiteral("missing.ndx"),
         QStringLiteral("Cannot find file ") + dir + "missing.ndx"},
        {false, QStringLiteral("people.dbf"), QStringLiteral("Error getting ") + dir + "people.dbf"},
    };
    for (const Case &c : cases) {
        THalcyonDataSet ds;
        ds.DatabaseName = m_dir.path();
        ds.SetTableName(QStringLiteral("people.dbf"));
        // Files given while closed are looked for no earlier than they are needed, so the error
        // may come from either call and both stand inside the try. A case that should open but
        // throws is caught as well: its expected text is empty and cannot equal the message.
        try {
            if (c.whileOpen) {
                ds.Open();
                ds.SetIndexFiles({c.entry});
            } else {
                ds.SetIndexFiles({c.entry});
                ds.Open();
            }
            EXPECT_TRUE(c.error.isEmpty()) << c.entry.toStdString();
            EXPECT_EQ(ds.TagCount(), 1);
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.Message().toStdString(), c.error.toStdString());
        }
    }
    THalcyonDataSet ds;
    ds.SetTableName(m_table);
    ds.Open();
    try {
        // The same file twice in one list is refused, with the full path in the message.
        ds.SetIndexFiles({Path(QStringLiteral("name.ndx")), Path(QStringLiteral("name.ndx"))});
        ADD_FAILURE();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Index file %1 already open")
                                   .arg(Path(QStringLiteral("name.ndx"))));
    }
}

// ---- Editing ----

TEST_F(DbfDataSetTest, EditsAppendsAndDeletesSeenByOutsideReaders)
{
    MakeIndexes();
    {
        // The block closes the data set before the outside reader opens the files.
        THalcyonDataSet ds;
        ds.SetIndexFiles({QStringLiteral("name.ndx")});
        ds.SetIndexName(QStringLiteral("NAME"));
        Open(ds);
        ASSERT_TRUE(ds.Locate(QStringLiteral("NAME"), {QStringLiteral("Bravo")}, 0));
        ds.Edit();
        EXPECT_EQ(ds.State(), dsEdit);
        ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Zulu"));
        ds.FieldByName(QStringLiteral("NUM"))->SetAsInteger(42);
        ds.FieldByName(QStringLiteral("OK"))->SetAsBoolean(true);
        ds.Post();
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(Name(ds), QStringLiteral("Zulu"));
        // Post put the record's new key in the index and kept the record current. "Zulu" sorts
        // behind the other names, so there is nothing for Next to move to, although in the file
        // the record is still number 4.
        ds.Next();
        EXPECT_TRUE(ds.Eof()) << "the edited record moved to the end of the name order";

        ds.Append();
        EXPECT_EQ(ds.State(), dsInsert);
        ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Golf"));
        ds.FieldByName(QStringLiteral("NUM"))->SetAsInteger(7);
        ds.FieldByName(QStringLiteral("BORN"))->SetValue(QDate(2001, 2, 3));
        ds.FieldByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("golf memo"));
        ds.Post();
        // A new record goes to the end of the file, behind the deleted record 6, whatever order is
        // selected. In the name order it appears between Echo and Zulu.
        EXPECT_EQ(ds.RecNo(), 7);
        EXPECT_EQ(Forward(ds), QStringList({"Alpha", "Charlie", "Delta", "Echo", "Golf", "Zulu"}));

        // Edit then cancel keeps the record as it was; insert then cancel adds nothing.
        ds.First();
        ds.Edit();
        ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Nope"));
        ds.CancelEdit();
        EXPECT_EQ(Name(ds), QStringLiteral("Alpha"));
        // Cancelling an insert returns to the record that was current before it. The count stays
        // at 7, which is the six records of the fixture, with Foxtrot, and Golf.
        ds.Insert();
        ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Nope"));
        ds.CancelEdit();
        EXPECT_EQ(Name(ds), QStringLiteral("Alpha"));
        EXPECT_EQ(ds.RecordCount(), 7);

        // Deleting moves to the next record, at the end to the one before.
        ds.Locate(QStringLiteral("NAME"), {QStringLiteral("Charlie")}, 0);
        // In name order Delta follows Charlie. Zulu, deleted next, is the last one, so there the
        // data set falls back to Golf and Eof is set.
        ds.Delete();
        EXPECT_EQ(Name(ds), QStringLiteral("Delta"));
        ds.Last();
        ds.Delete();
        EXPECT_EQ(Name(ds), QStringLiteral("Golf"));
        EXPECT_TRUE(ds.Eof());
        // The data set is browsing at this point, and a field takes a value only after Edit,
        // Append or Insert.
        EXPECT_THROW(ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x")),
                     EDatabaseError);
    }
    // The outside reader follows the file and not the index, so Delta comes first. Bravo, renamed
    // to Zulu, and Charlie are gone, and so is Foxtrot. Golf's OK was never assigned and reads as
    // None, not as False.
    EXPECT_EQ(OutsideRows(),
              QStringList({"Delta|4|True|memo of delta", "Alpha|1|True|first memo",
                           "Echo|5|False|", "Golf|7|None|golf memo"}));

    // Recall brings a deleted record back; UseDeleted shows it meanwhile.
    {
        THalcyonDataSet ds;
        ds.UseDeleted = true;
        Open(ds);
        // No index file is named for this data set, yet the name order at the end of the test
        // lists Charlie and Foxtrot. Their keys must therefore have stayed in name.ndx while they
        // were deleted: a deleted record is passed over when moving, not taken out of the index.
        ds.SetRecNo(5);
        EXPECT_EQ(Name(ds), QStringLiteral("Charlie"));
        ds.Recall();
        ds.SetRecNo(6);
        ds.Recall();
    }
    // This reader shows deleted records too, with their mark, so the whole file can be checked:
    // seven records in their old places, of which Zulu alone is still deleted.
    const testsupport::ProcessResult run = testsupport::RunPython(
        QStringLiteral("import dbf, sys\n"
                       "t = dbf.Table(sys.argv[1]); t.open()\n"
                       "for r in t: print('%s|%s|%s' % (r.name.strip(), r.num, "
                       "dbf.is_deleted(r)))\n"),
        {m_table});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.constData();
    EXPECT_EQ(Lines(run.Out),
              QStringList({"Delta|4|False", "Alpha|1|False", "Echo|5|False", "Zulu|42|True",
                           "Charlie|3|False", "Foxtrot|6|False", "Golf|7|False"}));

    // The index followed every write.
    THalcyonDataSet ds;
    ds.SetIndexFiles({QStringLiteral("name.ndx")});
    ds.SetIndexName(QStringLiteral("NAME"));
    Open(ds);
    EXPECT_EQ(Forward(ds), QStringList({"Alpha", "Charlie", "Delta", "Echo", "Foxtrot", "Golf"}));
}

TEST_F(DbfDataSetTest, RecordLockedByAnotherProcessRefusesEdit)
{
    // Another process holds the lock byte of record 2 (default protocol, no index file:
    // the record's position plus 0x40000000).
    QProcess holder;
    // Bytes 8 to 11 of a DBF header hold the header length and the record length, low byte first.
    // Record 1 starts at the header length and record 2 one record length later, which is hl+rl.
    // The lock covers a single byte far behind the data, which the system allows. The process then
    // waits on its standard input and keeps the lock for as long as that stays open.
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl,os,struct,sys\n"
                                 "fd=os.open(sys.argv[1],os.O_RDWR)\n"
                                 "h=os.read(fd,12)\n"
                                 "hl,rl=struct.unpack('<HH',h[8:12])\n"
                                 "fcntl.fcntl(fd,fcntl.F_OFD_SETLK,struct.pack('hhqqi',"
                                 "fcntl.F_WRLCK,0,hl+rl+0x40000000,1,0))\n"
                                 "print('held',flush=True)\nsys.stdin.read()\n"),
                  m_table});
    // The script prints "held" once the lock is taken, so waiting for output makes sure that the
    // edits below really meet it. The flush is needed because Python buffers output that goes to a
    // pipe.
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    THalcyonDataSet ds;
    Open(ds);
    // Shows that the lock covers one record and not the table: record 1 can be edited while record
    // 2 is held.
    ds.Edit();   // record 1 is free
    ds.CancelEdit();
    ds.Next();
    try {
        ds.Edit();
        ADD_FAILURE() << "record 2 is locked";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Record is locked by another user"));
    }
    // A refused Edit must leave the data set browsing; otherwise later assignments would go to a
    // record it has no lock on. Delete needs the same lock and is refused too.
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    // Closing the pipe ends the script's read, and the lock goes when the process exits. The wait
    // below is needed before the next Edit, since until then the lock may still be held.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    // The data set that was refused can edit as soon as the lock is gone, without reopening the
    // table.
    ds.Edit();
    ds.FieldByName(QStringLiteral("NUM"))->SetAsInteger(11);
    ds.Post();
    EXPECT_EQ(OutsideRows().at(1), QStringLiteral("Alpha|11|True|first memo"));
}

TEST_F(DbfDataSetTest, ReadOnlyDataSetRefusesChanges)
{
    THalcyonDataSet ds;
    ds.ReadOnly = true;
    Open(ds);
    EXPECT_FALSE(ds.CanModify());
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_THROW(ds.Append(), EDatabaseError);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    EXPECT_THROW(ds.Recall(), EDatabaseError);
    EXPECT_THROW(ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x")),
                 EDatabaseError);
}

// ---- Filters, ranges, Locate ----

TEST_F(DbfDataSetTest, FilterTextAndOnFilterRecordTogether)
{
    struct Case
    {
        QString text;
        int options;
        bool handler;   ///< OnFilterRecord passes NUM >= 2
        QStringList names;
    };
    // In the second row both conditions must pass: the text alone lets in Delta, Alpha and
    // Charlie, and the handler drops Alpha because its NUM is 1. A star at the end of a text
    // matches the rest of the value, until foNoPartialCompare makes it an ordinary character, and
    // then no name equals "Al*". Letter case counts unless foCaseInsensitive is given.
    const std::vector<Case> cases = {
        {QStringLiteral("OK"), 0, false, {"Delta", "Alpha", "Charlie"}},
        {QStringLiteral("OK"), 0, true, {"Delta", "Charlie"}},
        {QString(), 0, true, {"Delta", "Echo", "Bravo", "Charlie"}},
        {QStringLiteral("NAME = 'al*'"), 0, false, {}},
        {QStringLiteral("NAME = 'al*'"), foCaseInsensitive, false, {"Alpha"}},
        {QStringLiteral("NAME = 'Al*'"), 0, false, {"Alpha"}},
        {QStringLiteral("NAME = 'Al*'"), foNoPartialCompare, false, {}},
        {QStringLiteral("NUM > 2 .AND. .NOT. OK"), 0, false, {"Echo"}},
    };
    for (const Case &c : cases) {
        THalcyonDataSet ds;
        ds.SetFilterText(c.text);
        ds.SetFilterOptions(c.options);
        ds.SetFiltered(true);
        // The handler notes the state it is called in. Starting from dsInactive, the value also
        // shows whether it was called at all. While it runs the data set must report dsFilter.
        TDataSetState seen = dsInactive;
        if (c.handler)
            ds.OnFilterRecord = [&](TDataSet &d) {
                seen = d.State();
                return d.FieldByName(QStringLiteral("NUM"))->AsInteger() >= 2;
            };
        Open(ds);
        EXPECT_EQ(Forward(ds), c.names) << c.text.toStdString();
        EXPECT_EQ(Backward(ds), Reversed(c.names)) << c.text.toStdString();
        if (c.handler)
            EXPECT_EQ(seen, dsFilter);
        // Switches off the handler along with the text: five names come back, among them Alpha,
        // which the handler would refuse.
        ds.SetFiltered(false);
        EXPECT_EQ(Forward(ds).size(), 5) << "unfiltered again";
    }
    // Changing the text while filtered applies it at once.
    THalcyonDataSet ds;
    Open(ds);
    ds.SetFilterText(QStringLiteral("NUM = 3"));
    EXPECT_EQ(Forward(ds).size(), 5) << "not yet filtered";
    ds.SetFiltered(true);
    EXPECT_EQ(Forward(ds), QStringList({"Charlie"}));
    ds.SetFilterText(QStringLiteral("NUM < 3"));
    EXPECT_EQ(Forward(ds), QStringList({"Alpha", "Bravo"}));
    // The expression can be worked out but gives a number, and a filter has to give true or false,
    // so the text is refused when it is set.
    EXPECT_THROW(ds.SetFilterText(QStringLiteral("NUM + 1")), EHalcyonError);
}

TEST_F(DbfDataSetTest, RangesOfTheSelectedTag)
{
    MakeIndexes();
    struct Case
    {
        QString low, high;
        bool full, prefix, lowIn, highIn;
        QStringList names;
    };
    // SetRange compares whole keys, so "B" to "D" leaves out Delta, which sorts after "D". With
    // the prefix flag a key that starts with the bound counts as equal to it, and Delta is in. The
    // last two flags say whether keys equal to the low and the high bound belong to the range. An
    // empty low bound starts at the first key, and a range that no key falls into gives an empty
    // list.
    const std::vector<Case> cases = {
        {"Bravo", "Delta", false, false, true, true, {"Bravo", "Charlie", "Delta"}},
        {"Bravo", "Delta", true, false, false, true, {"Charlie", "Delta"}},
        {"Bravo", "Delta", true, false, true, false, {"Bravo", "Charlie"}},
        {"Bravo", "Delta", true, false, false, false, {"Charlie"}},
        {"B", "D", false, false, true, true, {"Bravo", "Charlie"}},
        {"B", "D", true, true, true, true, {"Bravo", "Charlie", "Delta"}},
        {"", "Bravo", false, false, true, true, {"Alpha", "Bravo"}},
        {"X", "Z", false, false, true, true, {}},
    };
    for (const Case &c : cases) {
        THalcyonDataSet ds;
        ds.SetIndexFiles({QStringLiteral("name.ndx")});
        ds.SetIndexName(QStringLiteral("NAME"));
        Open(ds);
        // Rows for plain SetRange do not use their flags; those are filled in to complete the row.
        if (c.full)
            ds.SetRangeFull(c.low, c.high, c.prefix, c.lowIn, c.highIn);
        else
            ds.SetRange(c.low, c.high);
        const std::string label = (c.low + u'-' + c.high).toStdString();
        EXPECT_EQ(Forward(ds), c.names) << label;
        EXPECT_EQ(Backward(ds), Reversed(c.names)) << label;
    }
}

TEST_F(DbfDataSetTest, LocateAndLookup)
{
    struct Case
    {
        QString fields;
        QVariantList values;
        int options;
        int recNo;   ///< 0: not found, the record stays
    };
    // Several fields are parted by semicolons and take their values in the same order, and a
    // record must match in each: OK and NUM = 1 is Alpha. A part of a name is found only with
    // loPartialKey. Foxtrot is deleted and so is not found.
    const std::vector<Case> cases = {
        {"NAME", {"Charlie"}, 0, 5},
        {"NAME", {"charlie"}, 0, 0},
        {"NAME", {"charlie"}, loCaseInsensitive, 5},
        {"NAME", {"Cha"}, 0, 0},
        {"NAME", {"Cha"}, loPartialKey, 5},
        {"NAME", {"cha"}, loPartialKey | loCaseInsensitive, 5},
        {"NUM", {2}, 0, 4},
        {"OK;NUM", {true, 1}, 0, 2},
        {"BORN", {QDate(2022, 2, 3)}, 0, 4},
        {"NAME", {"Foxtrot"}, 0, 0},
    };
    THalcyonDataSet ds;
    Open(ds);
    int scrolls = 0;
    ds.AfterScroll = [&](TDataSet &) { ++scrolls; };
    for (const Case &c : cases) {
        // Record 3 is the answer to no case, so a hit always shows as a move and a miss as
        // staying. The move itself raises AfterScroll, hence the counter is cleared after it.
        ds.SetRecNo(3);
        scrolls = 0;
        EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.recNo > 0) << c.fields.toStdString();
        EXPECT_EQ(ds.RecNo(), c.recNo > 0 ? c.recNo : 3) << c.fields.toStdString();
        EXPECT_EQ(Name(ds), kPhysical[int(ds.RecNo()) - 1]);
        // A Locate that finds its record raises one event, however many records it looked at, and
        // one that finds nothing raises none.
        EXPECT_EQ(scrolls, c.recNo > 0 ? 1 : 0);
    }
    ds.SetRecNo(2);
    // Lookup gives the values of the listed fields in their order and leaves the current record
    // alone, both its number and the values read through its fields.
    const QVariantList found = ds.Lookup(QStringLiteral("NUM"), {5}, QStringLiteral("NAME;OK"));
    EXPECT_EQ(found, QVariantList({QStringLiteral("Echo"), false}));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Name(ds), QStringLiteral("Alpha"));
    // With no match the result is a list holding one null value, not an empty list, so a caller
    // has to test the value.
    const QVariantList none = ds.Lookup(QStringLiteral("NUM"), {99}, QStringLiteral("NAME"));
    ASSERT_EQ(none.size(), 1);
    EXPECT_TRUE(none[0].isNull());
    EXPECT_EQ(Name(ds), QStringLiteral("Alpha"));
}

// ---- Master-detail ----

TEST_F(DbfDataSetTest, DetailFollowsTheMaster)
{
    // Orders of the fixture's people: PERSON holds the person's NAME.
    const QString orders = dbftest::Build(Path(QStringLiteral("orders.dbf")),
                                          TCreateHalcyonDataSet::DBaseIII,
                                          {"PERSON;C;10;0", "ITEM;C;8;0"});
    {
        DBFObject t(orders, false, true, QByteArray());
        const std::vector<std::pair<QByteArray, QByteArray>> rows = {
            {"Alpha", "pen"}, {"Bravo", "ink"}, {"Alpha", "paper"}, {"Delta", "clip"},
            {"Alpha", "desk"}};
        for (const auto &[person, item] : rows) {
            // BlankRecord clears what the row before left in the record buffer, the two calls fill
            // fields 1 and 2, counted from 1, and Append writes the buffer as a new record.
            t.BlankRecord();
            t.PutFieldStringNo(1, person);
            t.PutFieldStringNo(2, item);
            t.Append();
        }
        // The key is the person followed by the item. PERSON is as wide as the master's NAME, so a
        // master value matches the start of a key, and one person's orders come sorted by item:
        // Alpha's were added as pen, paper, desk and are listed as desk, paper, pen.
        GSobjNDXFile(&t, true, true, false, true, Path(QStringLiteral("person.ndx")))
            .AddTag(QStringLiteral("PERSON"), QStringLiteral("PERSON+ITEM"), false, true,
                    QString());
    }
    THalcyonDataSet master;
    Open(master);
    THalcyonDataSet detail;
    detail.SetTableName(orders);
    detail.SetIndexFiles({QStringLiteral("person")});
    detail.SetIndexName(QStringLiteral("PERSON"));
    // Names the master's field whose value limits the detail. It is matched with the key of the
    // selected tag, so the detail needs an index file and a tag before it opens.
    detail.SetMasterFields(QStringLiteral("NAME"));
    detail.SetMasterSource(&master);
    detail.Open();
    auto items = [&] {
        QStringList list;
        for (detail.First(); !detail.Eof(); detail.Next())
            list << detail.FieldByName(QStringLiteral("ITEM"))->AsString();
        return list;
    };
    // Echo and Charlie have no orders. Their lists must be empty and must not fall back to the
    // whole table.
    const std::vector<std::pair<QString, QStringList>> steps = {
        {"Delta", {"clip"}}, {"Alpha", {"desk", "paper", "pen"}}, {"Echo", {}},
        {"Bravo", {"ink"}}, {"Charlie", {}}};
    for (const auto &[name, expected] : steps) {
        ASSERT_TRUE(master.Locate(QStringLiteral("NAME"), {name}, 0));
        EXPECT_EQ(items(), expected) << name.toStdString();
    }
    // First stands on Delta and Next on Alpha, so the detail has to follow plain moves as well as
    // Locate.
    master.First();
    master.Next();
    EXPECT_EQ(items(), QStringList({"desk", "paper", "pen"})) << "follows Next too";
    // The blank NAME of the new record matches no order. Cancelling returns the master to Alpha,
    // and the detail goes back with it.
    master.Append();
    EXPECT_EQ(items(), QStringList()) << "a new master record has no details";
    master.CancelEdit();
    EXPECT_EQ(items(), QStringList({"desk", "paper", "pen"}));

    // detail already follows master, so making master follow detail would close a circle in which
    // each move sets off the other.
    EXPECT_THROW(master.SetMasterSource(&detail), EDatabaseError);
    // The same setup without an index file: there is no key to match the master's value with, so
    // Open fails and names the table.
    THalcyonDataSet noTag;
    noTag.SetTableName(orders);
    noTag.SetMasterFields(QStringLiteral("NAME"));
    noTag.SetMasterSource(&master);
    try {
        noTag.Open();
        ADD_FAILURE();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Master/Detail relation failed, no index open for ")
                                   + orders);
    }
    // Closing the master lifts the limit, and the detail shows all five orders again.
    master.Close();
    EXPECT_EQ(items().size(), 5) << "a closed master limits nothing";
}

// ---- Texts outside ASCII in searches ----

TEST_F(DbfDataSetTest, SearchesFindTextsOutsideAsciiUnderEitherTranslation)
{
    // People and their orders written through the data set, with TranslateASCII on (the file
    // holds the OEM code page) and off (it holds the program's UTF-8). Every search takes the
    // wanted text to the file's bytes the way the data set wrote it.
    struct Setting
    {
        bool translate;
        const char *encoding;   ///< how an outside reader decodes the file
        QByteArray stored;      ///< "Müller" in the file
    };
    // The u with two dots is the single byte 81 in code page 850 and the two bytes C3 BC in UTF-8,
    // so the same name takes six bytes in one file and seven in the other.
    const std::vector<Setting> settings = {{true, "cp850", "M\x81ller"},
                                           {false, "utf-8", "M\xc3\xbcller"}};
    const QString mueller = QStringLiteral("M\u00fcller");
    for (const Setting &s : settings) {
        SCOPED_TRACE(s.translate ? "TranslateASCII on" : "TranslateASCII off");
        // A folder for each setting keeps the two pairs of tables, which have the same file names,
        // apart.
        const QString dir = Path(QLatin1String(s.encoding));
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString people = dbftest::Build(dir + QStringLiteral("/people.dbf"),
                                              TCreateHalcyonDataSet::DBaseIII,
                                              {"NAME;C;12;0", "CITY;C;12;0"});
        const QString orders = dbftest::Build(dir + QStringLiteral("/orders.dbf"),
                                              TCreateHalcyonDataSet::DBaseIII,
                                              {"PERSON;C;12;0", "ITEM;C;8;0"});
        // The data set is local to the lambda and closed when it returns, so the bytes are in the
        // file before they are read below. The translation must be the same as for the later
        // searches, because it decides which bytes are written.
        auto fill = [&](const QString &file, const QStringList &rows) {
            THalcyonDataSet ds;
            ds.TranslateASCII = s.translate;
            ds.SetTableName(file);
            ds.Open();
            for (const QString &row : rows) {
                const QStringList v = row.split(u'|');
                ds.Append();
                ds.Field(0)->SetAsString(v[0]);
                ds.Field(1)->SetAsString(v[1]);
                ds.Post();
            }
        };
        fill(people, {QStringLiteral("Meier|Berlin"), mueller + QStringLiteral("|K\u00f6ln"),
                      QStringLiteral("M\u00fcck|Bonn")});
        fill(orders, {mueller + QStringLiteral("|pen"), QStringLiteral("Meier|ink"),
                      mueller + QStringLiteral("|desk"), QStringLiteral("M\u00fcck|cup")});
        // Looks at the raw bytes first. Reading back through the data set alone would not notice a
        // wrong encoding that is applied both ways.
        EXPECT_TRUE(testsupport::FileContents(people).contains(s.stored));
        const testsupport::ProcessResult read = testsupport::RunPython(
            QStringLiteral("import dbfread, sys\n"
                           "for r in dbfread.DBF(sys.argv[1], encoding=sys.argv[2]):\n"
                           "    print(r['NAME'] + '|' + r['CITY'])\n"),
            {people, QLatin1String(s.encoding)});
        ASSERT_EQ(read.ExitCode, 0) << read.Err.constData();
        EXPECT_EQ(Lines(read.Out),
                  QStringList({QStringLiteral("Meier|Berlin"), mueller + QStringLiteral("|K\u00f6ln"),
                               QStringLiteral("M\u00fcck|Bonn")}));
        {
            DBFObject t(orders, false, true, QByteArray());
            // The index is built on the table object and not through the data set, so its keys are
            // made of the bytes as they stand in the file. A search through this tag has to
            // translate its text to match them.
            GSobjNDXFile(&t, true, true, false, true, dir + QStringLiteral("/person.ndx"))
                .AddTag(QStringLiteral("PERSON"), QStringLiteral("PERSON"), false, true, QString());
        }

        THalcyonDataSet master;
        master.TranslateASCII = s.translate;
        master.SetTableName(people);
        master.Open();
        struct Search
        {
            QString value;
            int options;
            int recNo;
        };
        // Folding case has to pair the two forms of the same letter without taking all letters
        // outside ASCII for one, so the third search must fail. The partial search fits records 2
        // and 3 and stops at the first. The last text is longer than any stored name and must not
        // match by its beginning.
        const std::vector<Search> searches = {
            {mueller, 0, 2},
            {QStringLiteral("M\u00dcLLER"), loCaseInsensitive, 2},
            {QStringLiteral("M\u00c4LLER"), loCaseInsensitive, 0},   // another letter
            {QStringLiteral("M\u00fc"), loPartialKey, 2},
            {QStringLiteral("M\u00fcck"), 0, 3},
            {QStringLiteral("M\u00fcllerin"), 0, 0},
        };
        for (const Search &c : searches) {
            master.SetRecNo(1);
            EXPECT_EQ(master.Locate(QStringLiteral("NAME"), {c.value}, c.options), c.recNo > 0)
                << c.value.toStdString();
            EXPECT_EQ(master.RecNo(), c.recNo > 0 ? c.recNo : 1) << c.value.toStdString();
        }
        EXPECT_EQ(master.Lookup(QStringLiteral("NAME"), {mueller}, QStringLiteral("CITY")),
                  QVariantList({QStringLiteral("K\u00f6ln")}));

        THalcyonDataSet detail;
        detail.TranslateASCII = s.translate;
        detail.SetTableName(orders);
        detail.SetIndexFiles({QStringLiteral("person")});
        detail.SetIndexName(QStringLiteral("PERSON"));
        detail.SetMasterFields(QStringLiteral("NAME"));
        detail.SetMasterSource(&master);
        detail.Open();
        auto items = [&](THalcyonDataSet &ds) {
            QStringList list;
            for (ds.First(); !ds.Eof(); ds.Next())
                list << ds.FieldByName(QStringLiteral("ITEM"))->AsString();
            return list;
        };
        // The key here is the person alone, so pen and desk have equal keys and come in the order
        // they were added, not sorted by item.
        const std::vector<std::pair<QString, QStringList>> masters = {
            {mueller, {"pen", "desk"}}, {QStringLiteral("M\u00fcck"), {"cup"}},
            {QStringLiteral("Meier"), {"ink"}}};
        for (const auto &[name, expected] : masters) {
            ASSERT_TRUE(master.Locate(QStringLiteral("NAME"), {name}, 0));
            EXPECT_EQ(items(detail), expected) << "master " << name.toStdString();
        }

        THalcyonDataSet ranged;
        ranged.TranslateASCII = s.translate;
        ranged.SetTableName(orders);
        ranged.SetIndexFiles({QStringLiteral("person")});
        ranged.SetIndexName(QStringLiteral("PERSON"));
        ranged.Open();
        // Both bounds are the same name, which leaves the records whose key equals it. Each bound
        // must be turned into the file's bytes, or the range would be empty.
        ranged.SetRange(mueller, mueller);
        EXPECT_EQ(items(ranged), QStringList({"pen", "desk"})) << "SetRange";
    }
}

// ---- Texts the code page cannot hold ----

TEST_F(DbfDataSetTest, TextsTheCodePageCannotHoldAreRefusedNamingTheField)
{
    // Under TranslateASCII the file holds CP850. A text with a character outside it would be
    // stored as "?" (one per byte), and then found for any other such text: the assignment
    // and Post refuse it naming the field and the character, nothing reaches the files, and
    // a search for it finds nothing, not the record that holds question marks.
    const QString table = dbftest::Build(Path(QStringLiteral("cp.dbf")),
                                         TCreateHalcyonDataSet::DBaseIII,
                                         {"NAME;C;12;0", "NOTE;M;10;0"});
    const QString memo = Path(QStringLiteral("cp.dbt"));
    // The second name is the trap: two Chinese characters take six bytes in UTF-8 and would turn
    // into exactly these six question marks.
    const QStringList rows = {QStringLiteral("Meier|memo"), QStringLiteral("??????|marks"),
                              QStringLiteral("M\u00fcller|\u00fc")};
    // Opens a data set of its own for each call, so what it returns comes from the files. The loop
    // needs no First, as a table opens on its first record.
    auto read = [&](bool translate) {
        THalcyonDataSet ds;
        ds.TranslateASCII = translate;
        ds.SetTableName(table);
        ds.Open();
        QStringList out;
        for (; !ds.Eof(); ds.Next())
            out << ds.Field(0)->AsString() + u'|' + ds.Field(1)->AsString();
        return out;
    };
    {
        THalcyonDataSet ds;
        ds.SetTableName(table);
        ds.Open();
        for (const QString &row : rows) {
            ds.Append();
            ds.Field(0)->SetAsString(row.section(u'|', 0, 0));
            ds.Field(1)->SetAsString(row.section(u'|', 1));
            ds.Post();
        }
    }
    ASSERT_EQ(read(true), rows);
    // Taken while no data set has the files open. Each refused text below must leave both files
    // equal to these copies byte for byte.
    const QByteArray tableBytes = testsupport::FileContents(table);
    const QByteArray memoBytes = testsupport::FileContents(memo);

    // The two ways fail at different points. An assigned text is refused at the assignment and
    // again by Post; a text written through a stream is taken without complaint and refused by
    // Post.
    enum Way { Assigned, Streamed };
    struct Case
    {
        const char *field;
        QString text;
        Way way;
        bool append;
        const char *character;   ///< as the message shows it
    };
    // The message names the first character that does not fit, not the whole text. The third text
    // has one outside the basic range of Unicode, which a QString keeps as two units; it must be
    // shown as the one character U+1F389. The euro sign is refused too, as code page 850 has none.
    const std::vector<Case> cases = {
        {"NAME", QStringLiteral("\u4e2d\u56fd"), Assigned, true, "'\u4e2d' (U+4E2D)"},
        {"NAME", QStringLiteral("\u65e5\u672c"), Assigned, false, "'\u65e5' (U+65E5)"},
        {"NAME", QStringLiteral("ok \U0001F389"), Assigned, true, "'\U0001F389' (U+1F389)"},
        {"NOTE", QStringLiteral("memo \u65e5\u672c"), Assigned, false, "'\u65e5' (U+65E5)"},
        {"NOTE", QStringLiteral("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"), Streamed, true,
         "'\u0395' (U+0395)"},
        {"NOTE", QStringLiteral("\u20ac 5"), Streamed, false, "'\u20ac' (U+20AC)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text.toStdString()
                     + (c.append ? " appended" : " edited"));
        // Only the start of the message is compared, so the words after the character may change
        // without breaking the test.
        const QString expected = QStringLiteral("Field '%1' cannot store the character %2")
                                     .arg(QLatin1String(c.field), QString::fromUtf8(c.character));
        THalcyonDataSet ds;
        ds.SetTableName(table);
        ds.Open();
        if (c.append) {
            ds.Append();
        } else {
            ds.SetRecNo(3);
            ds.Edit();
        }
        TField *field = ds.FieldByName(QLatin1String(c.field));
        if (c.way == Assigned) {
            try {
                field->SetAsString(c.text);
                ADD_FAILURE() << "the text is taken";
            } catch (const EDatabaseError &e) {
                EXPECT_TRUE(e.Message().startsWith(expected)) << e.Message().toStdString();
            }
        } else {
            const QByteArray utf8 = c.text.toUtf8();
            // The stream is a temporary that is destroyed at the end of this statement, before
            // Post looks at the memo.
            ds.CreateBlobStream(field, THalcyonDataSet::bmWrite)->Write(utf8.constData(),
                                                                        utf8.size());
        }
        // An assignment that was refused is not forgotten: Post must fail as well, or the record
        // would be saved without the text the caller meant to store.
        try {
            ds.Post();
            ADD_FAILURE() << "the record is posted";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith(expected)) << e.Message().toStdString();
        }
        // After a refused Post the record can still be corrected or cancelled. The cancel that
        // follows is what drops it before the files are compared.
        EXPECT_EQ(ds.State(), c.append ? dsInsert : dsEdit) << "the record stays in hand";
        ds.CancelEdit();
        ds.Close();
        EXPECT_EQ(testsupport::FileContents(table), tableBytes);
        EXPECT_EQ(testsupport::FileContents(memo), memoBytes);
    }

    THalcyonDataSet ds;
    ds.SetTableName(table);
    ds.Open();
    // A search for such a text finds nothing, and the data set stays where it was.
    for (const int options : {0, int(loPartialKey), int(loCaseInsensitive)}) {
        // Starts from record 1, so a match with the question marks of record 2 would show up as a
        // move.
        ds.SetRecNo(1);
        EXPECT_FALSE(ds.Locate(QStringLiteral("NAME"), {QStringLiteral("\u4e2d\u56fd")}, options))
            << options;
        EXPECT_EQ(ds.RecNo(), 1);
    }
    EXPECT_TRUE(ds.Locate(QStringLiteral("NAME"), {QStringLiteral("??????")}, 0));
    EXPECT_EQ(ds.RecNo(), 2);
    // The search for a text that cannot be stored gives the usual answer for no match, one null
    // value.
    EXPECT_EQ(ds.Lookup(QStringLiteral("NAME"), {QStringLiteral("\u65e5\u672c")},
                        QStringLiteral("NOTE")),
              QVariantList({QVariant()}));
    // A refused text replaced by one that fits: the record is posted with it.
    ds.Append();
    // A later assignment that fits clears the refusal, so the Post below succeeds.
    EXPECT_THROW(ds.Field(0)->SetAsString(QStringLiteral("\u4e2d\u56fd")), EDatabaseError);
    ds.Field(0)->SetAsString(QStringLiteral("Gr\u00fcn"));
    ds.Post();
    ds.Close();
    EXPECT_EQ(read(true), rows + QStringList{QStringLiteral("Gr\u00fcn|")});
    // Without the translation the file holds the program's UTF-8, which holds every text.
    {
        THalcyonDataSet utf8;
        utf8.TranslateASCII = false;
        utf8.SetTableName(table);
        utf8.Open();
        utf8.Append();
        utf8.Field(0)->SetAsString(QStringLiteral("\u4e2d\u56fd"));
        utf8.Field(1)->SetAsString(QStringLiteral("\u65e5\u672c"));
        utf8.Post();
    }
    // The new record is the fifth row. The rows before it were written in the code page and are
    // not meant to be read as UTF-8, so they are not compared. If the row is missing, value gives
    // an empty text and the check fails without a crash.
    EXPECT_EQ(read(false).value(4), QStringLiteral("\u4e2d\u56fd|\u65e5\u672c"));
}

// ---- Locate through a tag of its fields ----

TEST_F(DbfDataSetTest, LocateFindsTheFirstMatchInKeyOrderThroughATag)
{
    // 300 records whose names fall as their numbers rise: record n holds "N" and 300 - n.
    // A tag of the located fields answers with the first match in key order and reads a few
    // records; without one, or when case is folded, the scan answers with the first match
    // in record order and reads them all up to it.
    const int count = 300;
    const QString file = dbftest::Build(Path(QStringLiteral("names.dbf")),
                                        TCreateHalcyonDataSet::DBaseIII,
                                        {"NAME;C;6;0", "CITY;C;6;0", "NUM;N;5;0"});
    {
        DBFObject t(file, false, true, QByteArray());
        for (int n = 1; n <= count; ++n) {
            t.BlankRecord();
            // Padding to three digits makes the order of the names that of their numbers: record 1
            // holds N299, record 201 holds N099 and record 299 holds N001. Odd records are in Bonn
            // and even ones in Essen, and NUM is ten times the record number.
            t.PutFieldStringNo(1, "N" + QByteArray::number(count - n).rightJustified(3, '0'));
            t.PutFieldStringNo(2, n % 2 ? "Bonn" : "Essen");
            t.PutFieldNumberNo(3, n * 10);
            t.Append();
        }
        t.GotoRecord(count);   // "N000": the first in key order, deleted
        t.DeleteRecord();
        GSobjNDXFile(&t, true, true, false, true, Path(QStringLiteral("name.ndx")))
            .AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
        GSobjCDXFile cdx(&t, true, true, false, true, Path(QStringLiteral("names.cdx")));
        // NAME is padded to its six places inside the key, so CITY starts at the seventh, and a
        // whole name can be told from one that merely begins the same way.
        cdx.AddTag(QStringLiteral("NC"), QStringLiteral("NAME+CITY"), false, true, QString());
        cdx.AddTag(QStringLiteral("NUM"), QStringLiteral("NUM"), false, true, QString());
    }
    struct Case
    {
        QStringList indexFiles;
        QString fields;
        QVariantList values;
        int options;
        int recNo;
        bool throughTag;
    };
    const QStringList ndx = {QStringLiteral("name.ndx")};
    const QStringList cdx = {QStringLiteral("names.cdx")};
    // "N0" shows the difference between the two ways. The scan meets record 201 (N099) first. The
    // tag starts at N000, passes over it because record 300 is deleted, and answers with N001,
    // which is record 299. N151 is record 149, an odd one, so it is found with Bonn and not with
    // Essen. Folding case gives up the tag and finds 201 again.
    const std::vector<Case> cases = {
        // "N0" starts the names of records 201 to 300; 300 is deleted.
        {{}, "NAME", {"N0"}, loPartialKey, 201, false},
        {ndx, "NAME", {"N0"}, loPartialKey, 299, true},
        {ndx, "NAME", {"N150"}, 0, 150, true},
        {ndx, "NAME", {"N15"}, 0, 0, true},
        {ndx, "NAME", {"N000"}, 0, 0, true},
        {ndx, "NAME", {"n0"}, loPartialKey | loCaseInsensitive, 201, false},
        {ndx, "CITY", {"Essen"}, 0, 2, false},
        // A tag of more fields than the locate names: its key starts with the wanted name.
        {cdx, "NAME", {"N150"}, 0, 150, true},
        {cdx, "NAME", {"N0"}, loPartialKey, 299, true},
        {cdx, "NAME;CITY", {"N151", "Bonn"}, 0, 149, true},
        {cdx, "NAME;CITY", {"N151", "Essen"}, 0, 0, true},
        {cdx, "NUM", {1230}, 0, 123, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.indexFiles.join(u',') + u' ' + c.fields + u'=' + c.values[0].toString())
                         .toStdString());
        THalcyonDataSet ds;
        // The table is named before the index files, because a new table name clears them.
        ds.SetTableName(file);
        ds.SetIndexFiles(c.indexFiles);
        ds.Open();
        // Record 7 is the answer to no case. Essen is found at record 2, so the search begins at
        // the start of the table and not at the current record.
        ds.SetRecNo(7);
        // The counter runs on for as long as the table is open, so the difference between two
        // readings is what this one Locate has read.
        const qint64 before = ds.Table()->RecordReads();
        EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.recNo > 0);
        const qint64 reads = ds.Table()->RecordReads() - before;
        EXPECT_EQ(ds.RecNo(), c.recNo > 0 ? c.recNo : 7);
        // A tag should need a handful of reads out of 300 records, and the limit of 20 leaves room
        // for passing over deleted ones. A scan that ends at record 201 must have read at least
        // 201, which shows that no tag was used.
        if (c.throughTag)
            EXPECT_LT(reads, 20) << "records read";
        else
            EXPECT_GE(reads, c.recNo) << "records read";
    }
}

// ---- A new table name ----

TEST_F(DbfDataSetTest, ANewTableNameLeavesTheOldIndexFilesBehind)
{
    // a.dbf (3 records) with its index; b.dbf (5 records) has none. Naming b after a must
    // not order b by a's keys.
    auto make = [&](const QString &name, int records) {
        const QString file = dbftest::Build(Path(name), TCreateHalcyonDataSet::DBaseIII,
                                            {"NAME;C;6;0"});
        DBFObject t(file, false, true, QByteArray());
        // Writes the names from the highest down, so physical order is R3, R2, R1 and the order by
        // name is the reverse. The order of a list thus shows whether an index is in use.
        for (int n = records; n >= 1; --n) {
            t.BlankRecord();
            t.PutFieldStringNo(1, "R" + QByteArray::number(n));
            t.Append();
        }
        return file;
    };
    const QString a = make(QStringLiteral("a.dbf"), 3);
    const QString b = make(QStringLiteral("b.dbf"), 5);
    {
        DBFObject t(a, false, true, QByteArray());
        GSobjNDXFile(&t, true, true, false, true, Path(QStringLiteral("a.ndx")))
            .AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
    }
    THalcyonDataSet ds;
    ds.SetTableName(a);
    ds.SetIndexFiles({QStringLiteral("a.ndx")});
    // The tag of an NDX file takes its name from the file, so it is A although it was added as
    // NAME.
    ds.SetIndexName(QStringLiteral("A"));
    ds.Open();
    EXPECT_EQ(Forward(ds), QStringList({"R1", "R2", "R3"}));
    EXPECT_THROW(ds.SetTableName(b), EDatabaseError) << "only while closed";
    ds.Close();
    ds.SetTableName(a);
    EXPECT_EQ(ds.IndexFiles(), QStringList({QStringLiteral("a.ndx")})) << "the same name";
    ds.SetTableName(b);
    EXPECT_TRUE(ds.IndexFiles().isEmpty());
    // The tag A belongs to the files left behind and b has none, so the name is cleared before the
    // table opens.
    ds.SetIndexName(QString());
    ds.Open();
    EXPECT_EQ(Forward(ds), QStringList({"R5", "R4", "R3", "R2", "R1"}));
    EXPECT_EQ(ds.TagCount(), 0);
}

// ---- Memos ----

TEST_F(DbfDataSetTest, BlobStreamsReadWriteAndTruncate)
{
    struct Case
    {
        bool translate;
        QByteArray written;   ///< UTF-8 given to the stream
        QByteArray stored;    ///< bytes in the memo file
    };
    // The stream takes and gives UTF-8 in both settings; the translation changes what is stored.
    // With it, the eight bytes written become six in the file, as each of the two accented letters
    // shrinks from two bytes to one.
    const std::vector<Case> cases = {
        {true, "caf\xc3\xa9 \xc3\x84", "caf\x82 \x8e"},
        {false, "caf\xc3\xa9 \xc3\x84", "caf\xc3\xa9 \xc3\x84"},
    };
    for (const Case &c : cases) {
        // The case before has changed the first record's memo, so the table and its memo file are
        // removed and written again by the fixture.
        QFile::remove(m_table);
        QFile::remove(Path(QStringLiteral("people.dbt")));
        SetUp();
        THalcyonDataSet ds;
        ds.TranslateASCII = c.translate;
        Open(ds);
        TField *note = ds.FieldByName(QStringLiteral("NOTE"));
        {
            auto in = ds.CreateBlobStream(note, THalcyonDataSet::bmRead);
            char buffer[100];
            EXPECT_EQ(in->Read(buffer, 100), 13) << "the memo is 13 bytes";
            EXPECT_EQ(QByteArray(buffer, 13), QByteArray("memo of delta"));
            EXPECT_EQ(in->Read(buffer, 100), 0);
            // Five bytes before the end of 13 is position 8, where "delta" begins, so the next two
            // bytes are "de".
            in->Seek(-5, THCBlobStream::soEnd);
            EXPECT_EQ(in->Read(buffer, 2), 2);
            EXPECT_EQ(QByteArray(buffer, 2), QByteArray("de"));
        }
        // Writing a memo changes the record, so a stream for writing is refused until Edit has
        // been called.
        EXPECT_THROW(ds.CreateBlobStream(note, THalcyonDataSet::bmWrite), EDatabaseError);
        ds.Edit();
        {
            // This mode starts with the memo's present contents. Moving to position 5 keeps "memo
            // " and the text goes behind it. The block ends the stream before Post.
            auto out = ds.CreateBlobStream(note, THalcyonDataSet::bmReadWrite);
            out->Seek(5, THCBlobStream::soBeginning);
            out->Write(c.written.constData(), c.written.size());   // truncates after it
            EXPECT_EQ(out->Data(), "memo " + c.written);
        }
        ds.Post();
        EXPECT_EQ(note->AsBytes(), "memo " + c.written);
        ds.Edit();
        // Opened for writing alone, the stream starts empty, and ending it with nothing written
        // leaves an empty memo. After Post the field reads as null.
        ds.CreateBlobStream(note, THalcyonDataSet::bmWrite).reset();   // empties it
        ds.Post();
        EXPECT_TRUE(note->IsNull());
        ds.Edit();
        {
            auto out = ds.CreateBlobStream(note, THalcyonDataSet::bmWrite);
            out->Write(c.written.constData(), c.written.size());
        }
        ds.Post();
        ds.Close();
        // Latin-1 gives each byte the character of the same number, so decoding and encoding again
        // returns the bytes of the memo file unchanged, whatever code page they are in.
        const testsupport::ProcessResult run = testsupport::RunPython(
            QStringLiteral("import dbfread, sys\n"
                           "r = next(iter(dbfread.DBF(sys.argv[1], encoding='latin-1')))\n"
                           "sys.stdout.buffer.write(r['NOTE'].encode('latin-1'))\n"),
            {m_table});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.constData();
        EXPECT_EQ(run.Out, c.stored);
    }
}

// ---- Field types, dates, aliases ----

TEST_F(DbfDataSetTest, FieldTypesDatesAndAliases)
{
    const QString file = dbftest::Build(Path(QStringLiteral("types.dbf")),
                                        TCreateHalcyonDataSet::DBaseIII,
                                        {"WIDE;C;300;0", "SMALL;N;4;0", "MID;N;9;0",
                                         "BIG;N;12;0", "DEC;N;8;2", "DAY;D;8;0"});
    {
        DBFObject t(file, false, true, QByteArray());
        // One real leap day, a blank, a day that 2023 does not have, and zeros. They are put in as
        // raw bytes, so that texts that are no dates can get into the file. The last three must
        // read as null, not as a date near them.
        for (const QByteArray day : {QByteArray("20240229"), QByteArray("        "),
                                     QByteArray("20230229"), QByteArray("00000000")}) {
            t.BlankRecord();
            t.PutFieldRawNo(6, day);
            t.PutFieldNumberNo(4, 123456789012.0);
            t.Append();
        }
    }
    struct TypeCase
    {
        THalcyonDataSet::TgsIntFields as;
        std::vector<TFieldType> types;
    };
    // The type follows the width: four digits fit in 16 bits and nine digits, up to 999999999, in
    // 32 bits, while twelve need more. So BIG alone changes with the setting. DEC has decimals and
    // is a float in all three rows.
    const std::vector<TypeCase> typeCases = {
        {THalcyonDataSet::asInteger, {ftString, ftSmallint, ftInteger, ftInteger, ftFloat, ftDate}},
        {THalcyonDataSet::asLargeInt,
         {ftString, ftSmallint, ftInteger, ftLargeint, ftFloat, ftDate}},
        {THalcyonDataSet::asFloat, {ftString, ftSmallint, ftInteger, ftFloat, ftFloat, ftDate}},
    };
    for (const TypeCase &c : typeCases) {
        THalcyonDataSet ds;
        ds.SetTableName(file);
        // Has to be set before Open, where the fields get their types.
        ds.LargeIntegerAs = c.as;
        ds.Open();
        ASSERT_EQ(ds.FieldCount(), int(c.types.size()));
        for (int i = 0; i < ds.FieldCount(); ++i)
            EXPECT_EQ(ds.Field(i)->DataType, c.types[size_t(i)]) << i;
        EXPECT_EQ(ds.Field(0)->Size, 300);
    }
    THalcyonDataSet ds;
    ds.SetTableName(file);
    ds.LargeIntegerAs = THalcyonDataSet::asLargeInt;
    ds.Open();
    QStringList days;
    for (; !ds.Eof(); ds.Next()) {
        const TField *day = ds.FieldByName(QStringLiteral("DAY"));
        days << (day->IsNull() ? QStringLiteral("null") : day->AsVariant().toDate().toString(Qt::ISODate));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("BIG"))->AsLargeInt(), 123456789012);
    }
    EXPECT_EQ(days, QStringList({"2024-02-29", "null", "null", "null"}));
    ds.Close();

    // Aliases from halcyon.cfg in the config folder; other names are folders.
    QTemporaryDir config;
    // The variable belongs to the whole test process, so its value is kept in order to be put back
    // for the tests that run later.
    const QByteArray configWas = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // A destructor does the restoring, so it also happens when a failed assertion leaves the test
    // early. Reloading the aliases is part of it, as the ones read from the temporary folder would
    // otherwise stay in force. Declared after the folder, it runs before the folder is removed.
    struct RestoreConfig
    {
        QByteArray value;
        ~RestoreConfig()
        {
            qputenv("XDG_CONFIG_HOME", value);
            THalcyonDataSet::ReloadAliases();
        }
    } restoreConfig{configWas};
    {
        // The block closes the file, so its text is on disk before the aliases are loaded. The
        // section [Other] has the same key with another folder and comes first, so a reader that
        // ignored sections would pick the wrong one.
        QFile cfg(config.filePath(QStringLiteral("halcyon.cfg")));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("[Other]\nDATA=/nowhere\n[Alias]\nDATA=" + m_dir.path().toUtf8() + "\n");
    }
    THalcyonDataSet::ReloadAliases();
    struct AliasCase
    {
        QString databaseName;
        QString tableName;
        QString file;   ///< empty: "Cannot find file"
    };
    // The alias matches whatever its case, but file names do not: the second row reaches the right
    // folder and still fails, because the file there is types.dbf. The third row gives a folder
    // with a slash at its end, which must not be doubled in the file name.
    const std::vector<AliasCase> aliasCases = {
        {QStringLiteral("DATA"), QStringLiteral("people.dbf"), Path(QStringLiteral("people.dbf"))},
        {QStringLiteral("data"), QStringLiteral("TYPES.dbf"), QString()},
        {m_dir.path() + QLatin1Char('/'), QStringLiteral("types.dbf"),
         Path(QStringLiteral("types.dbf"))},
        {QStringLiteral("default directory"), QStringLiteral("none-such"), QString()},
    };
    for (const AliasCase &c : aliasCases) {
        THalcyonDataSet a;
        a.DatabaseName = c.databaseName;
        a.SetTableName(c.tableName);
        // Works for both outcomes: if a table opens that should not, its file name cannot equal
        // the empty text, and if one fails that should open, the check in the handler reports the
        // message.
        try {
            a.Open();
            EXPECT_EQ(a.Table()->FileName(), c.file);
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(c.file.isEmpty()) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("Cannot find file ")));
        }
    }
    // The slash at the end is dropped, so the folder has the same name with and without it.
    EXPECT_EQ(THalcyonDataSet::AliasFolder(m_dir.path() + QLatin1Char('/')), m_dir.path())
        << "a folder name becomes an alias of itself";
}
