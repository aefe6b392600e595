// Index files of the DBF engine: tags built over a table the engine wrote, then changed by
// random appends, key changes and deletions, checked three ways: the engine against brute force
// (key order, movement, search, ranges), an independent walker of the files
// (index_walk.py, from the layouts) and a second outside reader (XBase::Index's index_dump).
// Plus the layouts of new files byte for byte, and the handler's index slots and errors.

#include "tests/support/TestSupport.h"
#include "tests/writers/dbf/DbfTestTables.h"
#include "writers/dbf/ExpUserLink.h"
#include "writers/dbf/Halcn6db.h"
#include "writers/dbf/TableObject.h"
#include "writers/dbf/gs6_cdx.h"
#include "writers/dbf/gs6_indx.h"
#include "writers/dbf/gs6_mdx.h"
#include "writers/dbf/gs6_ndx.h"
#include "writers/dbf/gs6_ntx.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Dbf;

namespace dbfindex {

/// Records of the test table: NAME C(10), NUM N(10,2), BORN D, FLAG L.
struct Rec
{
    QByteArray name;   ///< as stored, blank-padded to 10
    double num = 0;
    int born = 0;      ///< Julian day, 0 empty
    bool flag = false;
    // Deletion is only a mark: the key stays in the tags, so Expected ignores this field and only
    // the movement checks use it.
    bool deleted = false;
};

// Zero to six drawn characters: about one in twelve is a byte from 1 to 30, about one in twelve a
// blank, the rest a letter from A to D. Length 0 gives an entirely blank name.
QByteArray RandomName(QRandomGenerator &random)
{
    // Few distinct values (duplicates), trailing blanks, bytes below the blank.
    QByteArray name;
    const int length = int(random.bounded(7));
    for (int i = 0; i < length; ++i) {
        const int pick = int(random.bounded(12));
        // The upper bound is exclusive, so the highest control byte is 30 and the blank, 32, is
        // not reached in this branch.
        name.append(pick == 0 ? char(random.bounded(1, 31))
                    : pick == 1 ? ' ' : char('A' + random.bounded(4)));
    }
    return name.leftJustified(10, ' ');
}

// The draws are made in a fixed order, so a seed stands for one series of records; an added or
// moved draw changes the records that follow in each test using it.
Rec RandomRec(QRandomGenerator &random)
{
    Rec r;
    r.name = RandomName(random);
    // Gives -500 to 500 in quarters, for example (1999 - 2000) / 4 = -0.25. Two decimals hold
    // these exactly, so a value read from the table equals the one kept in memory.
    r.num = double(int(random.bounded(4001)) - 2000) / 4;   // negatives, duplicates
    // About one in six dates is empty; the others fall on 400 different days, so a table of
    // thousands of records has many equal date keys.
    r.born = random.bounded(6) == 0 ? 0 : 2450000 + int(random.bounded(400));
    r.flag = random.bounded(3) != 0;
    return r;
}

// Fills the record buffer only; the caller follows with Append or WriteRecord. The field numbers
// are the column order that MakeTable gives its table.
void Store(DBFObject *t, const Rec &r)
{
    t->PutFieldStringNo(1, r.name);
    t->PutFieldNumberNo(2, r.num);
    t->PutFieldDateNo(3, r.born);
    t->PutFieldLogicNo(4, r.flag);
}

/// One tag to check: its key of a record, the FOR condition, its order.
struct TagCase
{
    QString file;        ///< index file name
    QString tag;         ///< tag name
    QString expression;
    // The expression is handed to the engine, but Expected merely asks whether it is empty and
    // then tests Rec::flag. A condition other than FLAG would therefore need a change there.
    QString forExpression;
    bool unique = false;
    bool descending = false;
    char kind = 'C';     ///< 'C' NAME text, 'N' NUM, 'D' BORN
};

/// The key of \a r under \a c as the walker prints it.
QString WalkerKey(const TagCase &c, const Rec &r, const char *format)
{
    const QByteArray fmt(format);
    // Trailing blanks are dropped and the rest is written as hex, so control bytes and newlines
    // cannot break the line format: "AB" padded to 10 becomes 4142, and a blank name becomes an
    // empty key.
    if (c.kind == 'C') {
        QByteArray t = r.name;
        while (t.endsWith(' '))
            t.chop(1);
        return QString::fromLatin1(t.toHex());
    }
    double v = c.kind == 'N' ? r.num : r.born;
    // NDX and MDX hold an empty date as 1e100, which sorts it after the real dates. The other
    // formats keep 0, which sorts it before them.
    if (c.kind == 'D' && r.born == 0 && (fmt == "ndx" || fmt == "mdx"))
        v = 1e100;
    // Ten significant digits cover both kinds: -12.25 prints as -12.25, day 2450000 as 2450000,
    // and the empty date as 1e+100.
    return QString::asprintf("%.10g", v);
}

/// Brute-force order of the live keys: "key\trecord" lines (ties by record number).
QStringList Expected(const TagCase &c, const std::vector<Rec> &recs, const char *format)
{
    // The key is the printed form and is compared as text; number and text exist for sorting,
    // since printed numbers and trimmed names do not sort as the index does.
    struct Item { QString key; double number; QByteArray text; int record; };
    std::vector<Item> items;
    for (size_t i = 0; i < recs.size(); ++i) {
        const Rec &r = recs[i];
        if (!c.forExpression.isEmpty() && !r.flag)
            continue;
        // Record numbers start at 1, so element i of recs is record i + 1.
        Item item{WalkerKey(c, r, format), 0, r.name, int(i) + 1};
        // Taken from the printed key and not from the record, so that an empty date sorts by its
        // 1e100 where the format uses that value.
        if (c.kind != 'C')
            item.number = item.key.toDouble();
        items.push_back(item);
    }
    // Names are compared with their padding. "A" followed by byte 1 therefore comes before plain
    // "A", whose second byte is a blank (32).
    auto less = [&](const Item &a, const Item &b) {
        return c.kind == 'C' ? a.text < b.text : a.number < b.number;
    };
    // A stable sort leaves equal keys in record order. For descending tags the arguments are
    // swapped and the result is not reversed, so ties still ascend by record number.
    std::stable_sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        return c.descending ? less(b, a) : less(a, b);
    });
    QStringList lines;
    QString previous;
    for (const Item &item : items) {
        // A unique tag keeps the first of equal keys, which after the stable sort is the lowest
        // record. The isEmpty test is needed because a blank name has an empty key, equal to the
        // initial value of previous.
        if (c.unique && !lines.isEmpty() && item.key == previous)
            continue;
        previous = item.key;
        lines << item.key + u'\t' + QString::number(item.record);
    }
    return lines;
}

/// Empty when equal, else the first difference of two key lists.
std::string Diff(const QStringList &got, const QStringList &want)
{
    // Runs to the longer list, so a missing or surplus tail is reported against "<end>" and not
    // passed over. The line number in the message counts from 0.
    for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
        const QString a = i < got.size() ? got[i] : QStringLiteral("<end>");
        const QString b = i < want.size() ? want[i] : QStringLiteral("<end>");
        if (a != b)
            return QStringLiteral("line %1 of %2/%3: got %4, want %5")
                .arg(i).arg(got.size()).arg(want.size()).arg(a, b).toStdString();
    }
    return {};
}

/// As Diff, for the outside reader: it misreads some text keys that hold a newline or other
/// bytes below the blank, so those keys are compared by their records only.
std::string DiffOutside(const QStringList &got, const QStringList &want, bool text)
{
    // Works on copies because the keys to be ignored are cut from both sides before the plain
    // comparison.
    QStringList a = got, b = want;
    for (qsizetype i = 0; text && i < std::min(a.size(), b.size()); ++i) {
        // The wanted key decides, not the one read, since the latter may be the misread one.
        const QByteArray key = QByteArray::fromHex(b[i].section(u'\t', 0, 0).toLatin1());
        if (std::any_of(key.begin(), key.end(), [](char c) { return quint8(c) < 0x20; })) {
            // Keeps what follows the tab: "4101\t7" becomes "7", so the record number is still
            // compared at that position.
            a[i] = a[i].section(u'\t', 1);
            b[i] = b[i].section(u'\t', 1);
        }
    }
    return Diff(a, b);
}

/// Equal keys in record-number order (formats that keep equal keys by insertion order).
QStringList TiesByRecord(QStringList lines)
{
    // Only neighbouring lines are grouped, so the input must already be in key order; a key that
    // turns up again further on stays where it is and shows as a difference.
    auto key = [](const QString &l) { return l.section(u'\t', 0, 0); };
    auto record = [](const QString &l) { return l.section(u'\t', 1, 1).toInt(); };
    // There is no increment: i jumps to the end of the group. The inner loop always takes line i
    // itself, so each pass moves on by at least one.
    for (qsizetype i = 0; i < lines.size();) {
        qsizetype j = i;
        while (j < lines.size() && key(lines[j]) == key(lines[i]))
            ++j;
        // Numbers are compared as integers, because as text record 10 would come before record 9.
        std::sort(lines.begin() + i, lines.begin() + j,
                  [&](const QString &a, const QString &b) { return record(a) < record(b); });
        i = j;
    }
    return lines;
}

// Brings the engine's keys, in stored order, to the text that WalkerKey prints, so the lists can
// be compared line by line. Which decoder applies depends on the index kind: NTX holds digits or
// date text, CDX raw bytes, and the rest give a number directly.
QStringList EngineKeys(GSobjIndexTag *tag, const TagCase &c, const char *format)
{
    QStringList lines;
    for (const GSobjIndexKeyData &k : tag->AllKeys()) {
        QString key;
        // Taken as it comes, without trimming: the comparison with WalkerKey holds because the
        // engine hands out text keys without their trailing blanks.
        if (c.kind == 'C')
            key = QString::fromLatin1(k.Data().toHex());
        else if (tag->KindLabel == QLatin1String("NTX") && c.kind == 'N')
            key = QString::asprintf("%.10g", DecodeNtxNumber(k.Data()));
        else if (tag->KindLabel == QLatin1String("NTX"))
            key = QString::asprintf("%.10g",
                                    double(TgsDBFDate::Instance().TextToJulian(k.Data())));
        else if (k.Type() == TgsVariant::gsvRaw)
            key = QString::asprintf("%.10g", DecodeCdxNumber(k.Data()));
        else
            key = QString::asprintf("%.10g", k.AsNumber());
        Q_UNUSED(format);
        lines << key + u'\t' + QString::number(k.Pointer);
    }
    return lines;
}

/// The walker's lines of one tag ("TAG" line dropped).
QStringList WalkerKeys(const QString &file, const QString &tag, char kind)
{
    // The walker runs as a process of its own and reads the file from disk, so changes the engine
    // still holds in memory must be flushed before this call.
    const testsupport::ProcessResult run = testsupport::Run(
        QStringLiteral("/usr/bin/python3"),
        {testsupport::SourceDir() + QStringLiteral("/tests/writers/dbf/index_walk.py"), file,
         QString(QLatin1Char(kind)), tag});
    // A failed run is recorded as a test failure but the lines printed so far are still returned,
    // so the later comparison shows how far the walker got.
    EXPECT_EQ(run.ExitCode, 0) << run.Err.constData();
    QStringList lines;
    bool inTag = false;
    for (const QByteArray &line : run.Out.split('\n')) {
        // A "TAG " line opens the keys of the next tag, so inTag is decided anew at each one. An
        // empty tag name accepts each tag, which suits files that hold a single one.
        if (line.startsWith("TAG ")) {
            inTag = QString::fromLatin1(line.mid(4)).compare(tag, Qt::CaseInsensitive) == 0
                    || tag.isEmpty();
            continue;
        }
        if (inTag && !line.isEmpty())
            lines << QString::fromLatin1(line);
    }
    return lines;
}

/// The keys of one tag as XBase::Index lists them (index_read.pl).
QStringList OutsideKeys(const QString &file, const QString &tag, char kind)
{
    // Same calling convention as the walker, but the output is taken whole: there are no "TAG"
    // lines to drop.
    const testsupport::ProcessResult run = testsupport::Run(
        QStringLiteral("/usr/bin/perl"),
        {testsupport::SourceDir() + QStringLiteral("/tests/writers/dbf/index_read.pl"), file,
         QString(QLatin1Char(kind)), tag});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.constData();
    QStringList lines;
    for (const QByteArray &line : run.Out.split('\n'))
        if (!line.isEmpty())
            lines << QString::fromLatin1(line);
    return lines;
}

// Gives each test an empty directory of its own, so the tests can use short fixed file names
// without meeting files of another test.
class DbfIndexTest : public ::testing::Test
{
protected:
    // Setting the variable, to any value, leaves the directory in place after the run so that its
    // files can be examined.
    DbfIndexTest() { m_dir.setAutoRemove(!qEnvironmentVariableIsSet("TW_KEEP_DBF_INDEX")); }

    QString Path(const QString &name) const { return m_dir.filePath(name); }

    /// A table of \a count random records written by the engine.
    QString MakeTable(int count, std::vector<Rec> &recs, quint32 seed)
    {
        // Record n of the table and recs[n - 1] describe the same row. The checks depend on this,
        // so a test that changes a record has to change both.
        const QString file = dbftest::Build(Path(QStringLiteral("t.dbf")),
                                            TCreateHalcyonDataSet::DBaseIII,
                                            {"NAME;C;10;0", "NUM;N;10;2", "BORN;D;8;0",
                                             "FLAG;L;1;0"});
        // The seed comes from the caller, so each test has its own records, the same ones on each
        // run.
        QRandomGenerator random(seed);
        DBFObject t(file, false, true, QByteArray());
        for (int i = 0; i < count; ++i) {
            recs.push_back(RandomRec(random));
            t.BlankRecord();
            Store(&t, recs.back());
            t.Append();
        }
        return file;
    }

    QTemporaryDir m_dir;
};

} // namespace dbfindex

using namespace dbfindex;

// ---- The four checks, per format ----

struct FormatCase
{
    const char *format;   ///< extension
    // Tags with the same file name go into one index file: the four ndx cases make four files, the
    // six cdx cases make one.
    std::vector<TagCase> tags;
    bool tiesByRecord;    ///< equal keys stay in record order after changes
    bool outsideReader;   ///< XBase::Index reads this variant
    bool reversesDescending = false;   ///< descending tags are stored ascending, read back
};

// Creates the index files of a format and fills them from the records already in the table. The
// file objects are destroyed on return, so the caller opens the files afresh and tests what is on
// disk.
static void CreateTags(DBFObject &table, const QString &dir, const FormatCase &f)
{
    const QString format = QString::fromLatin1(f.format);
    // One object per path: a second tag of the same file must be added to the open object, since a
    // new object would create the file again.
    std::map<QString, std::unique_ptr<GSobjIndexFile>> files;
    for (const TagCase &c : f.tags) {
        const QString path = dir + u'/' + c.file;
        // A reference into the map: empty for a path seen first, and then filled by whichever
        // branch fits the format.
        std::unique_ptr<GSobjIndexFile> &file = files[path];
        if (!file && format == QLatin1String("ndx"))
            file = std::make_unique<GSobjNDXFile>(&table, true, true, false, true, path);
        else if (!file && format == QLatin1String("ntx"))
            file = std::make_unique<GSobjNTXFile>(&table, true, true, false, true, path);
        else if (!file && format == QLatin1String("mdx"))
            file = std::make_unique<GSobjMDXFile>(&table, true, true, false, true, path);
        else if (!file && format == QLatin1String("cdx"))
            file = std::make_unique<GSobjCDXFile>(&table, true, true, false, true, path);
        // An assertion that fails leaves this function only. The calling test goes on and fails
        // when it opens the files.
        ASSERT_TRUE(file && file->Valid);
        file->AddTag(c.tag, c.expression, c.unique, !c.descending, c.forExpression);
    }
}

// The parameter is an index into the list in Format, not a format itself.
class DbfIndexFormatTest : public DbfIndexTest, public ::testing::WithParamInterface<int>
{
};

// The list is built once and lives until the program ends, so tests may keep the reference. NDX
// has neither descending nor FOR tags here, and only CDX keeps equal keys in record order through
// changes.
static const FormatCase &Format(int i)
{
    static const std::vector<FormatCase> formats = {
        {"ndx",
         {{QStringLiteral("name.ndx"), QStringLiteral("NAME"), QStringLiteral("NAME"), {},
           false, false, 'C'},
          {QStringLiteral("num.ndx"), QStringLiteral("NUM"), QStringLiteral("NUM"), {}, false,
           false, 'N'},
          {QStringLiteral("born.ndx"), QStringLiteral("BORN"), QStringLiteral("BORN"), {},
           false, false, 'D'},
          {QStringLiteral("uname.ndx"), QStringLiteral("UNAME"), QStringLiteral("NAME"), {},
           true, false, 'C'}},
         false, true},
        {"ntx",
         {{QStringLiteral("name.ntx"), QStringLiteral("NAME"), QStringLiteral("NAME"), {},
           false, false, 'C'},
          {QStringLiteral("num.ntx"), QStringLiteral("NUM"), QStringLiteral("NUM"), {}, false,
           false, 'N'},
          {QStringLiteral("born.ntx"), QStringLiteral("BORN"), QStringLiteral("BORN"), {},
           false, false, 'D'},
          {QStringLiteral("uname.ntx"), QStringLiteral("UNAME"), QStringLiteral("NAME"), {},
           true, false, 'C'},
          {QStringLiteral("dnum.ntx"), QStringLiteral("DNUM"), QStringLiteral("NUM"), {}, false,
           true, 'N'},
          {QStringLiteral("fname.ntx"), QStringLiteral("FNAME"), QStringLiteral("NAME"),
           QStringLiteral("FLAG"), false, false, 'C'}},
         false, true},
        {"mdx",
         {{QStringLiteral("t.mdx"), QStringLiteral("NAME"), QStringLiteral("NAME"), {}, false,
           false, 'C'},
          {QStringLiteral("t.mdx"), QStringLiteral("NUM"), QStringLiteral("NUM"), {}, false,
           false, 'N'},
          {QStringLiteral("t.mdx"), QStringLiteral("BORN"), QStringLiteral("BORN"), {}, false,
           false, 'D'},
          {QStringLiteral("t.mdx"), QStringLiteral("UNAME"), QStringLiteral("NAME"), {}, true,
           false, 'C'},
          {QStringLiteral("t.mdx"), QStringLiteral("DNUM"), QStringLiteral("NUM"), {}, false,
           true, 'N'},
          {QStringLiteral("t.mdx"), QStringLiteral("FNAME"), QStringLiteral("NAME"),
           QStringLiteral("FLAG"), false, false, 'C'}},
         false, true},
        {"cdx",
         {{QStringLiteral("t.cdx"), QStringLiteral("NAME"), QStringLiteral("NAME"), {}, false,
           false, 'C'},
          {QStringLiteral("t.cdx"), QStringLiteral("NUM"), QStringLiteral("NUM"), {}, false,
           false, 'N'},
          {QStringLiteral("t.cdx"), QStringLiteral("BORN"), QStringLiteral("BORN"), {}, false,
           false, 'D'},
          {QStringLiteral("t.cdx"), QStringLiteral("UNAME"), QStringLiteral("NAME"), {}, true,
           false, 'C'},
          {QStringLiteral("t.cdx"), QStringLiteral("DNUM"), QStringLiteral("NUM"), {}, false,
           true, 'N'},
          {QStringLiteral("t.cdx"), QStringLiteral("FNAME"), QStringLiteral("NAME"),
           QStringLiteral("FLAG"), false, false, 'C'}},
         true, true, true},
    };
    return formats.at(size_t(i));
}

// The phases build on one another. Tags are checked as built, then records are marked deleted and
// the orders walked and ranged, then records are appended and changed, and the tags are checked
// again. recs follows each change, as the reference for what comes after.
TEST_P(DbfIndexFormatTest, EngineWalkerAndOutsideReaderAgree)
{
    const FormatCase &f = Format(GetParam());
    SCOPED_TRACE(f.format);
    // An unset, zero or unreadable variable gives 0 and so the default of 3000 records.
    const int records = qEnvironmentVariableIntValue("TW_DBF_INDEX_RECORDS") > 0
                            ? qEnvironmentVariableIntValue("TW_DBF_INDEX_RECORDS") : 3000;
    std::vector<Rec> recs;
    const QString file = MakeTable(records, recs, 21);
    DBFObject table(file, false, true, QByteArray());
    CreateTags(table, m_dir.path(), f);
    // Six MDX tags share one file, and naming it six times would ask for the same file again, so
    // each name is listed once.
    QStringList names;
    for (const TagCase &c : f.tags)
        if (!names.contains(c.file))
            names << c.file;
    // The names carry no directory; the engine looks for them beside the table.
    ASSERT_EQ(table.OpenIndexFiles(names.join(u';')), 0);

    // built tells whether the tags still are as first written. It matters for unique tags alone,
    // whose surviving record depends on the history once keys have changed.
    auto checkAll = [&](const char *stage, bool built) {
        SCOPED_TRACE(stage);
        for (const TagCase &c : f.tags) {
            SCOPED_TRACE(c.tag.toStdString());
            GSobjIndexTag *tag = table.TagByName(c.tag);
            ASSERT_NE(tag, nullptr);
            const QStringList engine = EngineKeys(tag, c, f.format);
            TagCase stored = c;
            // A CDX descending tag is stored ascending and merely read backward, so its stored
            // keys are compared with an ascending list.
            stored.descending = c.descending && !f.reversesDescending;
            const QStringList want = Expected(stored, recs, f.format);
            if (!c.unique || built) {
                // Where equal keys lie in insertion order, the engine's list is first sorted by
                // record within each key; for CDX the order must match as it stands.
                EXPECT_EQ(Diff(f.tiesByRecord ? engine : TiesByRecord(engine), want), "");
            } else {
                // A unique tag keeps the first key it was given: every entry is a record
                // that has that key, each key once.
                std::map<QString, int> keysOfRecords;
                // Holds each pair of key and record the table could give now. An engine entry
                // outside it has a key its record no longer has.
                for (size_t i = 0; i < recs.size(); ++i)
                    keysOfRecords.emplace(WalkerKey(c, recs[i], f.format) + u'\t'
                                              + QString::number(i + 1), 0);
                for (qsizetype i = 0; i < engine.size(); ++i) {
                    EXPECT_TRUE(keysOfRecords.count(engine[i])) << engine[i].toStdString();
                    // In a sorted tag equal keys are neighbours, so comparing each entry with the
                    // one before is enough to find a repeated key.
                    if (i > 0) {
                        EXPECT_NE(engine[i].section(u'\t', 0, 0),
                                  engine[i - 1].section(u'\t', 0, 0));
                    }
                }
            }
            // The two readers below are other processes and see the file alone, so what the engine
            // still buffers must be written first.
            table.Flush();
            const bool oneTagFiles = QString::fromLatin1(f.format) == QLatin1String("ndx")
                                     || QString::fromLatin1(f.format) == QLatin1String("ntx");
            // NDX and NTX files hold one tag and are not asked for by name; an empty name takes
            // whatever the walker lists.
            const QStringList walked = WalkerKeys(tag->File()->FullName(),
                                                  oneTagFiles ? QString() : c.tag, c.kind);
            // No sorting of ties here: walker and engine read the same file and must agree on the
            // order of equal keys too.
            EXPECT_EQ(Diff(walked, engine), "");
            // The outside reader refuses NTX files of FOR tags (their signature 7) and does
            // not decode the number and date keys of MDX tags.
            const bool unread = (QByteArray(f.format) == "ntx" && !c.forExpression.isEmpty())
                                || (QByteArray(f.format) == "mdx" && c.kind != 'C');
            if (f.outsideReader && !unread) {
                // It reads the day numbers of CDX date tags as numbers.
                const char kind = c.kind == 'D' && QByteArray(f.format) == "cdx" ? 'N' : c.kind;
                // Compared with the walker's list and not with the brute-force one, so a
                // difference points at how the file is read and not at which keys it should hold.
                EXPECT_EQ(DiffOutside(OutsideKeys(tag->File()->FullName(),
                                                  oneTagFiles ? QString() : c.tag, kind),
                                      walked, c.kind == 'C'),
                          "");
            }

            // Every live record's key is found, on a record with that key.
            if (c.unique)
                continue;
            // Starts from the same seed for each tag and stage, apart from the generator that
            // drives the changes, so the probes do not alter those.
            QRandomGenerator random(3);
            for (int probe = 0; probe < 200; ++probe) {
                const int n = int(random.bounded(int(recs.size()))) + 1;
                const Rec &r = recs[size_t(n - 1)];
                // A record outside the FOR condition has no key in this tag, so a search for it
                // could rightly fail.
                if (!c.forExpression.isEmpty() && !r.flag)
                    continue;
                // The search text takes the form a user would give: the padded name, the number
                // with two decimals, or the date as digits. The engine turns it into the key of
                // the tag's format.
                QByteArray text = c.kind == 'C' ? r.name
                                  : c.kind == 'N' ? QByteArray::number(r.num, 'f', 2)
                                  : TgsDBFDate::Instance().JulianToDTOS(r.born);
                const int found = table.FindInTag(c.tag, text);
                ASSERT_GT(found, 0) << n << " " << text.toHex().constData();
                // Many records share a key and any of them is a right answer, so the keys are
                // compared and not the record numbers.
                EXPECT_EQ(WalkerKey(c, recs[size_t(found - 1)], f.format),
                          WalkerKey(c, r, f.format));
            }
        }
    };
    checkAll("built", true);

    // Movement in each order, deleted records shown and hidden.
    QRandomGenerator random(5);
    // The same record may be drawn twice; marking it again changes nothing, so somewhat fewer than
    // 150 may end up deleted.
    for (int i = 0; i < 150; ++i) {
        const int n = int(random.bounded(int(recs.size()))) + 1;
        table.GotoRecord(n);
        table.DeleteRecord();
        // DeleteRecord marks the current record and WriteRecord stores it, so both follow the
        // GotoRecord of the same number.
        table.WriteRecord(n);
        recs[size_t(n - 1)].deleted = true;
    }
    for (const TagCase &c : f.tags) {
        if (c.unique)
            continue;
        table.SelectTag(c.tag);
        // Taken with ties sorted, for the choice of range bounds further down; the movement check
        // reads the keys again in their true order.
        const QStringList keys = TiesByRecord(EngineKeys(table.SelectedTag, c, f.format));
        for (const bool show : {true, false}) {
            table.ShowDeleted = show;
            std::vector<int> want, forward, backward;
            // The reference for movement is the key list already checked above, less the deleted
            // records when those are hidden.
            for (const QString &line : EngineKeys(table.SelectedTag, c, f.format)) {
                const int n = line.section(u'\t', 1, 1).toInt();
                if (show || !recs[size_t(n - 1)].deleted)
                    want.push_back(n);
            }
            // Reversing the whole list turns equal keys round as well, which is what reading an
            // ascending tag backward gives.
            if (c.descending && f.reversesDescending)
                std::reverse(want.begin(), want.end());
            for (table.GotoRecord(gsmFirst); !table.Eof(); table.GotoRecord(gsmNext))
                forward.push_back(table.RecNumber());
            // Each record is put in front, so the backward walk ends up in forward order and both
            // can be compared with the same list.
            for (table.GotoRecord(gsmLast); !table.Bof(); table.GotoRecord(gsmPrevious))
                backward.insert(backward.begin(), table.RecNumber());
            EXPECT_EQ(forward, want) << c.tag.toStdString() << (show ? " shown" : " hidden");
            EXPECT_EQ(backward, want);
            // Hidden records must be missing from the count too, so it has to equal the number of
            // records the walk passed.
            EXPECT_EQ(table.RecordCount(true), int(want.size()));
        }
        // The ranges below are worked out from all keys of the tag, so deleted records must be
        // visible again.
        table.ShowDeleted = true;

        // Ranges between two stored keys agree with brute force over the tag's order (text
        // keys blank-padded, so bytes below the blank sort first).
        if (c.descending || c.kind == 'D')
            continue;
        auto keyOf = [&](const QString &line) { return line.section(u'\t', 0, 0); };
        // Text keys were trimmed for printing and are padded again here. Without that "A" would
        // sort before "A" followed by byte 1, while in the index it comes after it.
        auto less = [&](const QString &a, const QString &b) {
            if (c.kind == 'N')
                return a.toDouble() < b.toDouble();
            return QByteArray::fromHex(a.toLatin1()).leftJustified(10, ' ')
                   < QByteArray::fromHex(b.toLatin1()).leftJustified(10, ' ');
        };
        for (int probe = 0; probe < 6; ++probe) {
            // Bounds are drawn from the stored keys and put in order, so the range holds at least
            // one record; both may be the same key.
            qsizetype i = random.bounded(int(keys.size())), j = random.bounded(int(keys.size()));
            if (i > j)
                std::swap(i, j);
            const QString low = keyOf(keys[i]), high = keyOf(keys[j]);
            std::vector<int> want, got;
            // An empty bound is no bound.
            for (const QString &line : keys)
                if ((low.isEmpty() || !less(keyOf(line), low))
                    && (high.isEmpty() || !less(high, keyOf(line))))
                    want.push_back(line.section(u'\t', 1).toInt());
            // Turns a printed key back into what SetRange takes: digits as they are, hex into the
            // bytes of the name.
            auto text = [&](const QString &key) {
                return c.kind == 'N' ? key.toLatin1() : QByteArray::fromHex(key.toLatin1());
            };
            ASSERT_TRUE(table.SetRange(text(low), text(high), false));
            for (table.GotoRecord(gsmFirst); !table.Eof(); table.GotoRecord(gsmNext))
                got.push_back(table.RecNumber());
            // Both sides are sorted because the question is which records lie in the range; their
            // order was checked by the walks above.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << c.tag.toStdString() << " " << low.toStdString() << " .. "
                                 << high.toStdString();
            // The next probe and the next tag must start from the whole order again.
            table.ClearRange();
        }
    }
    // Back to physical order before the changes, so that writing a key does not happen in the
    // order it alters.
    table.SelectTag(QString());

    // Random changes: appends, key changes, FOR changes; every tag follows.
    for (int i = 0; i < 400; ++i) {
        // 0 appends, 1 changes the fields but keeps FLAG, 2 keeps NAME while FLAG may flip. The
        // last makes a record enter or leave the FOR tag with its key unchanged.
        const int what = int(random.bounded(3));
        Rec r = RandomRec(random);
        if (what == 0) {
            table.BlankRecord();
            Store(&table, r);
            table.Append();
            recs.push_back(r);
        } else {
            const int n = int(random.bounded(int(recs.size()))) + 1;
            // The record is read before its fields are replaced, so its deletion mark is carried
            // over by the write.
            table.GotoRecord(n);
            Rec &old = recs[size_t(n - 1)];
            if (what == 1)
                r.flag = old.flag;   // key change only
            else
                r.name = old.name;   // FOR and the other keys
            // Store does not touch the deletion mark, so the copy in memory has to take it from
            // the old state.
            r.deleted = old.deleted;
            Store(&table, r);
            table.WriteRecord(n);
            // old refers into recs, so this makes the brute-force list follow the table. It comes
            // after the write, once the old values are no longer needed.
            old = r;
        }
    }
    checkAll("changed", false);
}

// Round 0 gives each record a new key in shuffled order, round 1 rewrites the highest keys from
// the top. Tree and brute force are compared after each round, and in round 1 the number of keys
// after each single write.
TEST_P(DbfIndexFormatTest, KeysRewrittenFromTheTopDown)
{
    // Churn that empties whole nodes, on the right edge of the tree too: every record's key
    // changes, half of them to keys that sort high; then the highest of those change back
    // to random keys, from the top down, while the lower ones stay.
    const FormatCase &f = Format(GetParam());
    SCOPED_TRACE(f.format);
    std::vector<Rec> recs;
    const QString file = MakeTable(1500, recs, 7);
    DBFObject table(file, false, true, QByteArray());
    // Works on a copy, as Format hands out a shared list that the other tests use as well.
    FormatCase one = f;
    one.tags.resize(1);   // the NAME tag
    CreateTags(table, m_dir.path(), one);
    ASSERT_EQ(table.OpenIndexFiles(one.tags[0].file), 0);
    QRandomGenerator random(11);
    for (int round = 0; round < 2; ++round) {
        std::vector<int> order(recs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i) + 1;
        // Seeded with the round number, so round 0 visits the records in the same order on each
        // run.
        std::shuffle(order.begin(), order.end(), std::mt19937(round));
        if (round == 1) {
            // Sorts the record numbers by the names they have after round 0, highest first.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return recs[size_t(a - 1)].name > recs[size_t(b - 1)].name;
            });
            // Keeps 450 of 1500. Round 0 gave the 750 even records names starting with ZZ, above
            // anything RandomName makes, so these 450 are all ZZ keys and the right end of the
            // tree is emptied.
            order.resize(order.size() * 3 / 10);
        }
        for (const int n : order) {
            Rec &r = recs[size_t(n - 1)];
            r.name = round == 0 && n % 2 == 0
                         ? QByteArray("ZZ" + QByteArray::number(random.bounded(400)))
                               .leftJustified(10, ' ')
                         : RandomName(random);
            table.GotoRecord(n);
            Store(&table, r);
            table.WriteRecord(n);
            // No key is lost on the way (a node emptied on the right edge).
            if (round == 1) {
                // Counted after each write, so a lost key is caught at the change that loses it
                // and not at the end of the round.
                ASSERT_EQ(table.TagByName(one.tags[0].tag)->AllKeys().size(), recs.size());
            }
        }
        GSobjIndexTag *tag = table.TagByName(one.tags[0].tag);
        const QStringList engine = EngineKeys(tag, one.tags[0], f.format);
        EXPECT_EQ(Diff(TiesByRecord(engine), Expected(one.tags[0], recs, f.format)), "")
            << "round " << round;
        table.Flush();
        // CDX is asked for the tag by name, as is any file with several tags. In the others the
        // single tag is taken unnamed.
        EXPECT_EQ(Diff(WalkerKeys(tag->File()->FullName(),
                                  tag->File()->TagCount() > 1 || QByteArray(f.format) == "cdx"
                                      ? one.tags[0].tag : QString(),
                                  'C'),
                       engine),
                  "")
            << "round " << round;
    }
}

// The values are positions in Format's list; a format added there is not tested until its position
// is added here.
INSTANTIATE_TEST_SUITE_P(Formats, DbfIndexFormatTest, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Test names end in the extension, such as cdx, in place of a bare
                             // number.
                             return std::string(Format(info.param).format);
                         });

// ---- Layouts byte for byte ----

TEST_F(DbfIndexTest, NdxOverAnEmptyTable)
{
    const QString file = dbftest::Build(Path(QStringLiteral("e.dbf")),
                                        TCreateHalcyonDataSet::DBaseIII, {"NAME;C;10;0"});
    DBFObject table(file, false, true, QByteArray());
    {
        // The inner scope closes the index before its bytes are read, so nothing is left in the
        // engine's buffers.
        GSobjNDXFile ndx(&table, true, true, false, true, Path(QStringLiteral("e.ndx")));
        ndx.AddTag(QStringLiteral("E"), QStringLiteral("NAME"), false, true, QString());
    }
    const QByteArray bytes = testsupport::FileContents(Path(QStringLiteral("e.ndx")));
    // Two pages of 512 bytes: the header and an empty root. This agrees with the header fields
    // below, root page 1 and next free page 2.
    ASSERT_EQ(bytes.size(), 1024);
    QByteArray header(512, '\0');
    header[0] = 1;    // root page
    header[4] = 2;    // next free page
    header[12] = 10;  // key length
    header[14] = 25;  // 504 / 20 keys per node
    header[18] = 20;  // entry: 10 + 8, rounded up to 4
    header.replace(24, 4, "NAME");
    // Compared as hex, so that a failure shows the differing bytes in readable form.
    EXPECT_EQ(bytes.left(512).toHex(), header.toHex());
    EXPECT_EQ(bytes.mid(512), QByteArray(512, '\0'));
}

// ---- The table handler with index files ----

TEST_F(DbfIndexTest, FindSoftSeekRangesAndSlots)
{
    const QString file = dbftest::Build(Path(QStringLiteral("f.dbf")),
                                        TCreateHalcyonDataSet::DBaseIII, {"NAME;C;8;0"});
    // The position gives the record number used below: PEAR 1, APPLE 2, PLUM 3, APRICOT 4, BANANA
    // 5, PEACH 6 and APPLE again 7.
    const char *names[] = {"PEAR", "APPLE", "PLUM", "APRICOT", "BANANA", "PEACH", "APPLE"};
    {
        DBFObject t(file, false, true, QByteArray());
        for (const char *n : names) {
            t.BlankRecord();
            t.PutFieldStringNo(1, n);
            t.Append();
        }
        for (const char *ndx : {"one.ndx", "two words.ndx", "three.ndx"}) {
            // Three files with the same key expression. The tags get no name of their own and are
            // later found by the file's name, as in ONE for one.ndx.
            GSobjNDXFile f(&t, true, true, false, true, Path(QString::fromLatin1(ndx)));
            f.AddTag(QString(), QStringLiteral("NAME"), false, true, QString());
        }
    }
    // A new table object, so the index files are found by the list of names and not because they
    // were just made.
    DBFObject t(file, false, true, QByteArray());
    // Comma and semicolon separate, quotes keep a blank, no extension means NDX.
    ASSERT_EQ(t.OpenIndexFiles(QStringLiteral("one.ndx, \"two words.ndx\";three ;"),
                               QStringLiteral("one")),
              0);
    // The third entry had a blank before its separator and no extension, yet it has filled its
    // slot.
    EXPECT_NE(t.IndexFile(3), nullptr);
    EXPECT_EQ(t.OpenIndexFile(QStringLiteral("ONE.NDX")), -1) << "open already";
    EXPECT_EQ(t.SelectedTagName(), QStringLiteral("ONE"));
    // An unknown tag raises an error, and the order selected before must survive it.
    EXPECT_EQ(testsupport::MessageOf<EHalcyonError>([&] { t.SelectTag(QStringLiteral("nope")); }),
              QStringLiteral("Cannot find index tag nope"));
    EXPECT_EQ(t.SelectedTagName(), QStringLiteral("ONE")) << "the order stays";

    // Walks whatever the current order and range let through, so the same helper serves the full
    // order and the ranges.
    auto order = [&] {
        QStringList seen;
        for (t.GotoRecord(gsmFirst); !t.Eof(); t.GotoRecord(gsmNext))
            seen << QString::fromLatin1(t.GetFieldStringNo(1).trimmed());
        return seen.join(u' ');
    };
    EXPECT_EQ(order(), QStringLiteral("APPLE APPLE APRICOT BANANA PEACH PEAR PLUM"));

    // found is the return value and record the position afterwards; record 0 means the position is
    // not checked, which is the case where the search ends at the end of file.
    struct FindCase { const char *key; bool exact; bool soft; bool found; int record; bool eof; };
    const FindCase finds[] = {
        {"APR", false, false, true, 4, false},     // a leading part
        {"APR", true, false, false, 0, true},      // exact: not there, ends at EOF
        {"APR", true, true, false, 4, false},      // soft seek: stays on the next key
        {"APPLE", true, false, true, 2, false},    // the first of equal keys
        {"PEA", false, false, true, 6, false},
        {"Q", false, true, false, 0, true},        // beyond every key
        {"ZZZ", false, false, false, 0, true},
    };
    for (const FindCase &c : finds) {
        SCOPED_TRACE(c.key);
        // Both switches are properties of the table and stay set, so each case sets both of them
        // anew.
        t.ExactMatch = c.exact;
        t.SoftSeek = c.soft;
        EXPECT_EQ(t.Find(c.key), c.found);
        EXPECT_EQ(t.Eof(), c.eof);
        if (c.record) {
            EXPECT_EQ(t.RecNumber(), c.record);
        }
    }
    // The searches leave their switches set; the parts below start from the plain settings again.
    t.ExactMatch = false;
    t.SoftSeek = false;

    // Ranges: both bounds inclusive, prefix on and off.
    ASSERT_TRUE(t.SetRange("AP", "AP", true));
    EXPECT_EQ(order(), QStringLiteral("APPLE APPLE APRICOT"));
    // With the flag off PEAR is the last key inside. PLUM follows it in the order, so the move to
    // the last record must stop at the range's end, not the tag's.
    ASSERT_TRUE(t.SetRange("APRICOT", "PEAR", false));
    EXPECT_EQ(order(), QStringLiteral("APRICOT BANANA PEACH PEAR"));
    t.GotoRecord(gsmLast);
    EXPECT_EQ(t.GetFieldStringNo(1).trimmed(), QByteArray("PEAR"));
    t.ClearRange();
    EXPECT_EQ(t.RecordCount(true), 7);

    // Skip in key order, running off the end.
    t.GotoRecord(gsmFirst);
    // Five steps from the first APPLE pass APPLE, APRICOT, BANANA and PEACH and land on PEAR.
    t.Skip(5);
    EXPECT_EQ(t.GetFieldStringNo(1).trimmed(), QByteArray("PEAR"));
    // Only PLUM is left, so the move runs off the end. Eof becomes true while the buffer still
    // holds the last record.
    t.Skip(5);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.GetFieldStringNo(1).trimmed(), QByteArray("PLUM"));

    // FindInTag answers without moving.
    t.GotoRecord(gsmFirst);
    // Kept to show at the end that three lookups, one of them in an unknown tag, leave the
    // position alone.
    const int here = t.RecNumber();
    EXPECT_EQ(t.FindInTag(QStringLiteral("three"), "PLUM"), 3);
    EXPECT_EQ(t.FindInTag(QStringLiteral("three"), "PLU"), 0) << "exact lookup";
    // An unknown tag gives -1, to be told apart from 0 for a key that is not there.
    EXPECT_EQ(t.FindInTag(QStringLiteral("four"), "PLUM"), -1);
    EXPECT_EQ(t.RecNumber(), here);

    // Physical order again, and the errors of opening.
    EXPECT_EQ(t.SelectTag(QString()), 0);
    // Without an order the first record is number 1, PEAR, whereas in key order it would be 2.
    t.GotoRecord(gsmFirst);
    EXPECT_EQ(t.RecNumber(), 1);
    t.CloseIndexFiles();
    EXPECT_FALSE(t.HasIndexFiles());
    // The name was given without an extension, and the message shows the full path with .ndx
    // added.
    EXPECT_EQ(testsupport::MessageOf<EHalcyonError>([&] {
                  t.OpenIndexFile(QStringLiteral("missing"));
              }),
              QStringLiteral("File %1 could not be found").arg(Path(QStringLiteral("missing.ndx"))));
    QFile junk(Path(QStringLiteral("junk.ndx")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 1024 bytes is the size of an empty NDX file, so the length alone does not give the file
    // away; its content has to be refused.
    junk.write(QByteArray(1024, '\x7f'));
    junk.close();
    EXPECT_EQ(testsupport::MessageOf<EHalcyonError>([&] {
                  t.OpenIndexFile(QStringLiteral("junk.ndx"));
              }),
              QStringLiteral("Index file %1 is corrupted").arg(Path(QStringLiteral("junk.ndx"))));
    // A list of nothing but separators and blanks opens no file and returns 1, not the 0 of
    // success.
    EXPECT_EQ(t.OpenIndexFiles(QStringLiteral(" ;, ")), 1);
}

TEST_F(DbfIndexTest, CdxLayouts)
{
    const QString file = dbftest::Build(Path(QStringLiteral("c.dbf")),
                                        TCreateHalcyonDataSet::FoxPro2, {"N;N;5;0"});
    {
        DBFObject table(file, false, true, QByteArray());
        // Bit 0 of the table's flags is clear before the index exists, so its being set below is
        // the work of creating the index.
        EXPECT_EQ(table.TableFlags() & 1, 0);
        GSobjCDXFile cdx(&table, true, true, false, true, Path(QStringLiteral("c.cdx")));
        ASSERT_TRUE(cdx.Valid);
        // A new file: the directory header at 0, its empty root leaf at 1024.
        const QByteArray bytes = testsupport::FileContents(Path(QStringLiteral("c.cdx")));
        // 1024 bytes of directory header and one node of 512. The same size comes back below once
        // the last tag is deleted.
        ASSERT_EQ(bytes.size(), 1536);
        EXPECT_EQ(GetLe32(bytes.constData()), 1024u);
        EXPECT_EQ(GetLe16(bytes.constData() + 12), 10);          // key length
        EXPECT_EQ(quint8(bytes[14]), 0xE0);                      // options
        EXPECT_EQ(GetLe16(bytes.constData() + 510), 1);          // no key expression
        const char *leaf = bytes.constData() + 1024;
        EXPECT_EQ(GetLe16(leaf), 3);                             // root leaf
        EXPECT_EQ(GetLe16(leaf + 2), 0);
        EXPECT_EQ(GetLe32(leaf + 4), 0xFFFFFFFFu);
        EXPECT_EQ(GetLe32(leaf + 8), 0xFFFFFFFFu);
        // A node of 512 bytes less its head of 24 leaves 488 for entries.
        EXPECT_EQ(GetLe16(leaf + 12), 488);                      // free
        EXPECT_EQ(quint8(leaf[23]), 3);                          // bytes per entry
        EXPECT_EQ(quint8(leaf[21]), 4);                          // 4 bits count 10 bytes
        EXPECT_EQ(table.TableFlags() & 1, 1) << "named like its table: production index";
    }
    // The production flag as an outside reader sees it.
    const testsupport::ProcessResult flag = testsupport::RunPython(
        QStringLiteral("import dbfread,sys\n"
                       "t=dbfread.DBF(sys.argv[1],load=False)\n"
                       "print(t.header.mdx_flag)\n"),
        {file});
    EXPECT_EQ(flag.Out.trimmed(), QByteArray("1")) << flag.Err.constData();

    // A number key of 0 is the single byte 0x80; numbers sort by their bytes.
    EXPECT_EQ(EncodeCdxNumber(0).toHex(), QByteArray("80"));
    EXPECT_EQ(EncodeCdxNumber(-0.0).toHex(), QByteArray("80"));
    // Ascending, with neighbours that differ in the last bit (-1.0000000000000002 and -1) and both
    // signs of very small and very large values, where an error in the byte form would break the
    // order.
    const double numbers[] = {-1e300, -2.5, -1.0000000000000002, -1, -1e-300, 0, 1e-300, 1, 2.5};
    for (size_t i = 0; i + 1 < std::size(numbers); ++i) {
        EXPECT_LT(EncodeCdxNumber(numbers[i]), EncodeCdxNumber(numbers[i + 1])) << numbers[i];
        // The round trip must be exact, not close: keys are compared by their bytes.
        EXPECT_EQ(DecodeCdxNumber(EncodeCdxNumber(numbers[i])), numbers[i]);
    }

    DBFObject table(file, false, true, QByteArray());
    // Values 7, 0 and 7 in records 1 to 3: two equal keys and the zero.
    for (int i = 0; i < 3; ++i) {
        table.BlankRecord();
        table.PutFieldNumberNo(1, i == 1 ? 0 : 7);
        table.Append();
    }
    {
        // The first flag is false here: the file made above is opened, not created anew.
        GSobjCDXFile cdx(&table, false, true, false, true, Path(QStringLiteral("c.cdx")));
        cdx.AddTag(QStringLiteral("num"), QStringLiteral("N"), false, true, QString());
        // The name differs in case only, so this replaces the first tag in place of adding a
        // second. The new expression turns the values into 93, 100 and 93.
        cdx.AddTag(QStringLiteral("NUM"), QStringLiteral("100-N"), false, true, QString());
        EXPECT_EQ(cdx.TagCount(), 1);
        EXPECT_EQ(cdx.TagAt(0)->KeyExpression, QStringLiteral("100-N"));
    }
    {
        // Opened once more, so the count and the keys come from the file and not from the object
        // that wrote them.
        GSobjCDXFile cdx(&table, false, false, false, true, Path(QStringLiteral("c.cdx")));
        ASSERT_EQ(cdx.TagCount(), 1) << "the directory lists the name once";
        const auto keys = cdx.TagAt(0)->AllKeys();
        ASSERT_EQ(keys.size(), 3u);
        // The two 93s come first and the 100 of the zero record last, which shows that the keys
        // were rebuilt from the second expression.
        EXPECT_EQ(keys[0].Data(), EncodeCdxNumber(93));
        EXPECT_EQ(keys[2].Data(), EncodeCdxNumber(100));
        // Deleted under the lower-case name, though the tag was last added in capitals.
        EXPECT_TRUE(cdx.DeleteTag(QStringLiteral("num")));
    }
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("c.cdx"))).size(), 1536) << "only the directory";
}

TEST_F(DbfIndexTest, CdxLeafEntriesGrowWithTheRecordCount)
{
    // 3-byte entries up to 65,535 records with a 10-byte key, 4 bytes above.
    for (const int records : {65535, 65536}) {
        // The table is built empty, and its records are then written straight into the file below.
        const QString file = dbftest::Build(Path(QStringLiteral("g%1.dbf").arg(records)),
                                            TCreateHalcyonDataSet::FoxPro2, {"K;C;10;0"});
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray header = f.read(32);
            // Offset 8 of a DBF header holds the header's length, where the records begin; offset
            // 4 holds their number.
            const int headerLength = GetLe16(header.constData() + 8);
            SetLe32(header.data() + 4, quint32(records));
            f.seek(0);
            f.write(header);
            f.seek(headerLength);
            QByteArray rows;
            // Each row is the blank deletion flag and a 10-byte key, so 11 bytes. i % 977 makes
            // 977 different keys, each repeated about 67 times.
            for (int i = 0; i < records; ++i)
                rows += " " + QByteArray::number(i % 977).leftJustified(10, 'x');
            f.write(rows + "\x1a");
        }
        DBFObject table(file, false, true, QByteArray());
        GSobjCDXFile cdx(&table, true, true, false, true, Path(QStringLiteral("g.cdx")));
        cdx.AddTag(QStringLiteral("K"), QStringLiteral("K"), false, true, QString());
        GSobjIndexTag *tag = cdx.TagAt(0);
        const QByteArray bytes = testsupport::FileContents(cdx.FullName());
        // The first four bytes of a tag's header are the address of its root node.
        const quint32 root = GetLe32(bytes.constData() + tag->HeaderAddress);
        // Down the first entries to a leaf.
        quint32 node = root;
        // Bit 2 of the attributes marks a leaf. In an inner node entries start at 12, and each is
        // the key, a 4-byte record number and a 4-byte child address with the high byte first, so
        // the child lies KeyLength + 4 further on.
        while (!(GetLe16(bytes.constData() + node) & 2))
            node = GetBe32(bytes.constData() + node + 12 + tag->KeyLength + 4);
        // An entry packs the record number and two counts of 4 bits. 65,535 needs 16 bits, which
        // makes 24 bits or 3 bytes; 65,536 needs 17, which makes 25 bits and so a fourth byte.
        EXPECT_EQ(quint8(bytes[node + 23]), records > 65535 ? 4 : 3) << records;
        EXPECT_EQ(int(tag->AllKeys().size()), records);
    }
}

TEST_F(DbfIndexTest, NtxLayouts)
{
    // Numbers as digits; negative ones with every digit mirrored (code 92 minus the digit).
    struct NumberCase { double value; int width; int decimals; const char *key; };
    // The first case traced: 0 has code 48 and 92 - 48 = 44 is the comma, 1 gives 43 or +, 5 gives
    // 39 or the apostrophe. A negative zero must come out like a positive one.
    const NumberCase numbers[] = {
        {-1.5, 6, 1, ",,,+.'"},   // "0001.5" mirrored, the point stays
        {1.5, 6, 1, "0001.5"},
        {0, 4, 0, "0000"},
        {-0.0, 4, 0, "0000"},
        {12345, 3, 0, "999"},      // too wide: the largest the key holds
    };
    for (const NumberCase &c : numbers) {
        EXPECT_EQ(EncodeNtxNumber(c.value, c.width, c.decimals), QByteArray(c.key)) << c.value;
        // The case of width 3 is left out, since a number cut down to 999 cannot be read back.
        if (c.width > 3) {
            EXPECT_EQ(DecodeNtxNumber(c.key), c.value);
        }
    }
    // Mirrored digits make the larger amount sort lower: the keys first differ at 2 against 1,
    // mirrored to * (42) and + (43).
    EXPECT_LT(EncodeNtxNumber(-2, 6, 1), EncodeNtxNumber(-1.5, 6, 1));
    // The mirrored zero, a comma with code 44, is below the digit 0 with code 48, so negative keys
    // come before positive ones.
    EXPECT_LT(EncodeNtxNumber(-0.5, 6, 1), EncodeNtxNumber(0, 6, 1));

    const QString file = dbftest::Build(Path(QStringLiteral("x.dbf")),
                                        TCreateHalcyonDataSet::DBaseIII,
                                        {"NAME;C;10;0", "CODE;C;8;0", "AMOUNT;N;6;1"});
    DBFObject table(file, false, true, QByteArray());
    // Records 1 to 3; the text fields stay blank, as the page sizes below depend on the key length
    // and not on the values.
    for (const double amount : {-1.5, 2.0, -20.0}) {
        table.BlankRecord();
        table.PutFieldNumberNo(3, amount);
        table.Append();
    }
    struct PageCase { const char *expression; int keyLength; int maxKeys; };
    // With m keys a page needs 2 + (m + 1) * (entry + 2) bytes of its 1024. NAME: 51 * 20 + 2 =
    // 1022 for 50 keys. CODE: 55 keys would take 1010, but the number is kept even, so 54.
    for (const PageCase &c : {PageCase{"NAME", 10, 50}, PageCase{"CODE", 8, 54},
                              PageCase{"AMOUNT", 6, 62}}) {
        // Each round creates p.ntx anew, so the file left for the checks below is the one for
        // AMOUNT.
        GSobjNTXFile ntx(&table, true, true, false, true, Path(QStringLiteral("p.ntx")));
        ntx.AddTag(QString(), QString::fromLatin1(c.expression), false, true, QString());
        EXPECT_EQ(ntx.TagAt(0)->KeyLength, c.keyLength) << c.expression;
        EXPECT_EQ(ntx.TagAt(0)->EntryLength, c.keyLength + 8);
        EXPECT_EQ(ntx.TagAt(0)->MaxKeys, c.maxKeys);
    }
    {
        // The mirrored key as stored, and the order it gives.
        GSobjNTXFile ntx(&table, false, false, false, true, Path(QStringLiteral("p.ntx")));
        const auto keys = ntx.TagAt(0)->AllKeys();
        ASSERT_EQ(keys.size(), 3u);
        // The digits 0020.0 mirrored: 2 has code 50 and becomes 42, the asterisk, and each 0
        // becomes a comma.
        EXPECT_EQ(keys[0].Data(), QByteArray(",,*,.,"));   // -20.0
        EXPECT_EQ(keys[1].Data(), QByteArray(",,,+.'"));   // -1.5
        EXPECT_EQ(keys[2].Data(), QByteArray("0002.0"));
        // Points back to record 1, the first amount stored, although its key is second in the
        // order.
        EXPECT_EQ(keys[1].Pointer, 1u);

        // Zap: the header and an empty root, 2,048 bytes; the next page goes after them.
        ntx.Zap();
        const QByteArray bytes = testsupport::FileContents(Path(QStringLiteral("p.ntx")));
        // The keys read just before must be gone: one header page and one empty root page remain.
        ASSERT_EQ(bytes.size(), 2048);
        QByteArray header(1024, '\0');
        header[0] = 6;           // signature, no FOR condition
        header[2] = 1;           // change counter
        SetLe32(header.data() + 4, 1024);
        header[12] = 14;         // entry length
        header[14] = 6;          // key length
        header[16] = 1;          // decimals
        header[18] = 62;         // maximum keys
        header[20] = 1;          // half-node count
        header.replace(22, 6, "AMOUNT");
        EXPECT_EQ(bytes.left(1024).toHex(), header.toHex());
        QByteArray root(1024, '\0');
        // An empty NTX page still lists where each entry goes. There are 63 slots for 62 keys; the
        // first points to 62 * 2 + 4 = 128, just behind the list, and the last to 62 * 14 + 128 =
        // 996.
        for (int slot = 0; slot <= 62; ++slot)
            SetLe16(root.data() + 2 + 2 * slot, quint32(slot * 14 + 62 * 2 + 4));
        EXPECT_EQ(bytes.mid(1024).toHex(), root.toHex());
        EXPECT_EQ(ntx.NewPage(), 2048);
    }
}

TEST_F(DbfIndexTest, MdxLayouts)
{
    // The 12-byte number form: exponent + 52, digit count and sign, two digits a byte.
    struct BcdCase { double value; const char *hex; };
    // -12.5 traced: it is 0.125 times 10 to the 2nd, so the first byte is 2 + 52 = 54 or hex 36,
    // and the digits 1250 start in the third byte. 0.001 has exponent -2, so 50 or hex 32.
    const BcdCase forms[] = {
        {0, "340100000000000000000000"},
        {1, "350910000000000000000000"},
        {-12.5, "369112500000000000000000"},
        {0.001, "320910000000000000000000"},
        {1e20, "434199999999999999900000"},   // above 15 digits: fifteen nines
    };
    for (const BcdCase &c : forms)
        EXPECT_EQ(EncodeBCDNumber(c.value).toHex(), QByteArray(c.hex)) << c.value;
    // These values have at most fifteen digits, so the form holds them in full and the round trip
    // must be exact.
    for (const double v : {1.0, -12.5, 0.001, 123456789012345.0, -3.25e-7, 2450000.0})
        EXPECT_EQ(DecodeBCDNumber(EncodeBCDNumber(v).constData()), v) << v;

    const QString file = dbftest::Build(Path(QStringLiteral("m.dbf")),
                                        TCreateHalcyonDataSet::DBaseIV,
                                        {"ZIP;C;5;0", "CITY;C;12;0", "NAME;C;8;0"});
    {
        DBFObject table(file, false, true, QByteArray());
        // The production flag is clear before the index exists, as the counterpart of the check
        // below.
        EXPECT_EQ(table.TableFlags() & 1, 0);
        GSobjMDXFile mdx(&table, true, true, false, true, Path(QStringLiteral("m.mdx")));
        ASSERT_TRUE(mdx.Valid);
        const QByteArray bytes = testsupport::FileContents(Path(QStringLiteral("m.mdx")));
        // A new MDX file has no tag yet, so there is no tag header or root node, unlike a new CDX
        // file with its empty directory root.
        ASSERT_EQ(bytes.size(), 2048) << "a new file is its header area";
        EXPECT_EQ(quint8(bytes[0]), 2);
        EXPECT_EQ(bytes.mid(4, 16), QByteArray("m").leftJustified(16, '\0'));
        EXPECT_EQ(GetLe16(bytes.constData() + 20), 2);      // pages per block
        EXPECT_EQ(GetLe16(bytes.constData() + 22), 1024);   // block length
        EXPECT_EQ(quint8(bytes[24]), 1);                    // production flag
        EXPECT_EQ(quint8(bytes[25]), 48);                   // tag table capacity
        EXPECT_EQ(GetLe16(bytes.constData() + 26), 32);
        EXPECT_EQ(GetLe16(bytes.constData() + 28), 0);
        EXPECT_EQ(GetLe32(bytes.constData() + 32), 4u);     // next free page
        EXPECT_EQ(table.TableFlags() & 1, 1) << "named like its table: production index";

        // Added in an order that is not alphabetical, so that the sorted list checked below cannot
        // come from the order of adding.
        for (const char *name : {"ZIP", "CITY", "NAME"})
            mdx.AddTag(QString::fromLatin1(name), QString::fromLatin1(name), false, true,
                       QString());
    }
    // Read after the scope above has closed the file.
    const QByteArray bytes = testsupport::FileContents(Path(QStringLiteral("m.mdx")));
    EXPECT_EQ(GetLe16(bytes.constData() + 28), 3);
    QStringList listed;
    // Entries are 32 bytes each and the first tag's is at 544; the name lies 4 bytes into it.
    for (int i = 0; i < 3; ++i)
        listed << QString::fromLatin1(bytes.constData() + 544 + 32 * i + 4);
    EXPECT_EQ(listed.join(u' '), QStringLiteral("CITY NAME ZIP")) << "tags in name order";
    // Byte 17 of an entry gives the number of the next one. The entry at 512 comes before the tags
    // and leads to tag 1, tag 1 leads to 2, and the chain ends with 0.
    EXPECT_EQ(quint8(bytes[512 + 17]), 1);
    EXPECT_EQ(quint8(bytes[544 + 17]), 2);
    EXPECT_EQ(quint8(bytes[544 + 64 + 17]), 0) << "the last tag names no next one";

    const testsupport::ProcessResult flag = testsupport::RunPython(
        QStringLiteral("import dbfread,sys\n"
                       "t=dbfread.DBF(sys.argv[1],load=False)\n"
                       "print(t.header.mdx_flag)\n"),
        {file});
    EXPECT_EQ(flag.Out.trimmed(), QByteArray("1")) << flag.Err.constData();

    // Room for 47 tags: the entry of a 48th would overwrite the first tag header.
    DBFObject table(file, false, true, QByteArray());
    // Opens the existing file with its three tags, so the limit is reached by adding to a file and
    // not by creating one.
    GSobjMDXFile mdx(&table, false, false, false, true, Path(QStringLiteral("m.mdx")));
    ASSERT_EQ(mdx.TagCount(), 3);
    // Adds T3 to T46, which with the three present makes 47.
    for (int i = 3; i < GSobjMDXFile::MaxTags; ++i)
        mdx.AddTag(QStringLiteral("T%1").arg(i), QStringLiteral("ZIP"), false, true, QString());
    // The refusal has to come before anything is entered, so the count checked next must still be
    // 47.
    EXPECT_EQ(testsupport::MessageOf<EHalcyonError>([&] {
                  mdx.AddTag(QStringLiteral("ONEMORE"), QStringLiteral("ZIP"), false, true,
                             QString());
              }),
              QStringLiteral("Index file m.mdx holds at most 47 tags; ONEMORE is not added"));
    EXPECT_EQ(mdx.TagCount(), 47);
    // The name is given in lower case and matches T10; one tag goes and the others stay.
    EXPECT_TRUE(mdx.DeleteTag(QStringLiteral("t10")));
    EXPECT_EQ(mdx.TagCount(), 46);
}

// ---- Keys and names of a table with its index files ----

namespace dbfindex {

/// Every field value of every record, memo texts included, as one text per record.
QStringList TableValues(DBFObject &t)
{
    // Leaves the table on its last record. Callers compare whole lists from before and after an
    // operation, so the text only has to be the same for the same values.
    QStringList rows;
    for (int n = 1; n <= t.HeaderRecordCount(); ++n) {
        t.GotoRecord(n);
        QStringList values;
        for (int f = 1; f <= t.FieldCount(); ++f) {
            // A memo field's own value is a reference into the memo file, which may differ after a
            // rewrite, so the text is compared in its place.
            if (t.MemoFor(f)) {
                QByteArray text;
                t.ReadMemo(f, text, t.MemoSize(f));
                values << QString::fromUtf8(text);
            } else {
                values << QString::fromLatin1(t.GetFieldStringNo(f).toHex());
            }
        }
        rows << values.join(u'|');
    }
    return rows;
}

// Unlike EngineKeys this does not decode numbers or sort ties: it serves to compare a tag with
// itself before and after an operation.
QStringList TagKeys(GSobjIndexTag *tag)
{
    QStringList keys;
    for (const GSobjIndexKeyData &k : tag->AllKeys())
        keys << QString::fromLatin1(k.AsString().toHex()) + u'\t' + QString::number(k.Pointer);
    return keys;
}

} // namespace dbfindex

// Takes a table with its NTX and CDX through encryption and back, reading the values and keys at
// each stage. The table opened in shared mode comes first because its refusal must leave the file
// as it was.
TEST_F(DbfIndexTest, SetPasswordAndBackKeepsValuesMemosAndKeys)
{
    struct Case { const char *name; TCreateHalcyonDataSet::TgsDBFTypes type; bool memo; };
    const Case cases[] = {
        {"plain", TCreateHalcyonDataSet::DBaseIII, false},
        {"memo", TCreateHalcyonDataSet::DBaseIII, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList fields = {"NAME;C;10;0", "NUM;N;10;2"};
        if (c.memo)
            fields << "NOTE;M;10;0";
        const QString file = dbftest::Build(Path(QStringLiteral("%1.dbf").arg(c.name)), c.type,
                                            fields);
        const QString ntx = Path(QStringLiteral("%1n.ntx").arg(c.name));
        const QString cdx = Path(QStringLiteral("%1.cdx").arg(c.name));
        QStringList values, nameKeys, numKeys;
        {
            DBFObject t(file, false, true, QByteArray());
            QRandomGenerator random(c.memo ? 3 : 4);
            for (int i = 0; i < 300; ++i) {
                const Rec r = RandomRec(random);
                t.BlankRecord();
                Store(&t, r);
                t.Append();
                if (c.memo && i % 3 == 0) {
                    // Every third record gets a note of up to some 900 bytes, so the texts take
                    // differing amounts of room in the memo file.
                    const QByteArray note = QByteArray("note ") + QByteArray::number(i)
                                            + QByteArray(int(random.bounded(900)), 'x');
                    t.WriteMemo(3, note.constData(), note.size());
                    // The memo text goes to its own file; the record is written once more so that
                    // its field refers to it.
                    t.WriteRecord(t.RecNumber());
                }
            }
            GSobjNTXFile n(&t, true, true, false, true, ntx);
            n.AddTag(QString(), QStringLiteral("NAME"), false, true, QString());
            GSobjCDXFile x(&t, true, true, false, true, cdx);
            x.AddTag(QStringLiteral("NUM"), QStringLiteral("NUM"), false, false, QString());
            // Values and keys are collected while table and indexes are still open, and the raw
            // bytes below after they are closed.
            values = TableValues(t);
            nameKeys = TagKeys(n.TagAt(0));
            numKeys = TagKeys(x.TagAt(0));
        }
        // Raw copies of the closed files. The way back to no password is measured against them
        // byte for byte.
        const QByteArray tableBefore = testsupport::FileContents(file);
        const QByteArray ntxBefore = testsupport::FileContents(ntx);
        const QByteArray cdxBefore = testsupport::FileContents(cdx);

        {
            DBFObject shared(file, true, true, QByteArray());
            EXPECT_EQ(testsupport::MessageOf<EHalcyonError>(
                          [&] { shared.SetPassword("s3cret"); }),
                      QStringLiteral("SetPassword requires full access to file %1").arg(file));
        }
        EXPECT_EQ(testsupport::FileContents(file), tableBefore) << "refused: nothing changed";
        {
            DBFObject t(file, false, true, QByteArray());
            // The index files are open when the password is set, so they are changed along with
            // the table and can be opened with it later.
            ASSERT_EQ(t.OpenIndexFiles(ntx + u';' + cdx), 0);
            t.SetPassword("s3cret");
            EXPECT_TRUE(t.Encrypted());
            EXPECT_EQ(TableValues(t), values) << "the open table reads on";
        }
        // Bytes 32 to 95 are the first two field descriptors, 32 bytes each.
        EXPECT_NE(testsupport::FileContents(file).mid(32, 64), tableBefore.mid(32, 64))
            << "descriptors scrambled";
        EXPECT_NE(testsupport::FileContents(ntx), ntxBefore);
        // The password is checked on opening: the constructor itself raises the error, with one
        // text for a wrong password and another for a missing one.
        EXPECT_EQ(testsupport::MessageOf<EHalcyonEncryption>(
                      [&] { DBFObject t(file, false, true, QByteArray("wrong")); }),
                  QStringLiteral("Wrong password for encrypted file %1").arg(file));
        EXPECT_EQ(testsupport::MessageOf<EHalcyonEncryption>(
                      [&] { DBFObject t(file, false, true, QByteArray()); }),
                  QStringLiteral("No Password for encrypted file %1").arg(file));
        {
            DBFObject t(file, false, true, QByteArray("s3cret"));
            ASSERT_EQ(t.OpenIndexFiles(ntx + u';' + cdx), 0);
            EXPECT_EQ(TableValues(t), values);
            // Slots follow the order of the list given to OpenIndexFiles: the NTX file is 1, the
            // CDX file 2.
            EXPECT_EQ(TagKeys(t.IndexFile(1)->TagAt(0)), nameKeys);
            EXPECT_EQ(TagKeys(t.IndexFile(2)->TagAt(0)), numKeys);
            // An empty password takes the encryption off.
            t.SetPassword(QByteArray());
            EXPECT_FALSE(t.Encrypted());
        }
        {
            DBFObject t(file, false, true, QByteArray());
            ASSERT_EQ(t.OpenIndexFiles(ntx + u';' + cdx), 0);
            EXPECT_EQ(TableValues(t), values);
            EXPECT_EQ(TagKeys(t.IndexFile(1)->TagAt(0)), nameKeys);
            EXPECT_EQ(TagKeys(t.IndexFile(2)->TagAt(0)), numKeys);
        }
        // Index files must come back exactly, as they hold no date of the last write that could
        // differ.
        EXPECT_EQ(testsupport::FileContents(ntx), ntxBefore);
        EXPECT_EQ(testsupport::FileContents(cdx), cdxBefore);
        if (!c.memo) {
            // Byte for byte, but for the date and stamp of the last write in the header.
            QByteArray after = testsupport::FileContents(file);
            QByteArray before = tableBefore;
            ASSERT_EQ(after.size(), before.size());
            // Bytes 1 to 3 and 16 to 19 of the header are overwritten with the same filler on both
            // sides, which takes them out of the comparison.
            for (QByteArray *b : {&after, &before}) {
                b->replace(1, 3, "...");
                b->replace(16, 4, "....");
            }
            EXPECT_EQ(after.toHex(), before.toHex());
        }
    }
}

// An index named like its table is renamed with it, as is the memo file; one with a name of its
// own stays. Values and keys are compared both in the table that was renamed and in one opened
// afterwards.
TEST_F(DbfIndexTest, RenameMovesMemoAndProductionIndex)
{
    const QString file = dbftest::Build(Path(QStringLiteral("old.dbf")),
                                        TCreateHalcyonDataSet::DBaseIV,
                                        {"NAME;C;10;0", "NOTE;M;10;0"});
    QStringList values, keys;
    {
        DBFObject t(file, false, true, QByteArray());
        QRandomGenerator random(9);
        for (int i = 0; i < 50; ++i) {
            t.BlankRecord();
            t.PutFieldStringNo(1, RandomName(random));
            t.Append();
            const QByteArray note = "memo " + QByteArray::number(i);
            t.WriteMemo(2, note.constData(), note.size());
            // Stores the record again after the memo text, so that its field refers to that text.
            t.WriteRecord(t.RecNumber());
        }
        GSobjMDXFile mdx(&t, true, true, false, true, Path(QStringLiteral("old.mdx")));
        mdx.AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
        GSobjNTXFile other(&t, true, true, false, true, Path(QStringLiteral("other.ntx")));
        other.AddTag(QString(), QStringLiteral("NAME"), false, true, QString());
        values = TableValues(t);
        keys = TagKeys(mdx.TagAt(0));
    }
    {
        DBFObject t(file, false, true, QByteArray());
        ASSERT_EQ(t.OpenIndexFiles(QStringLiteral("old.mdx;other.ntx")), 0);
        ASSERT_TRUE(t.Rename(Path(QStringLiteral("new.dbf"))));
        // The open index object must report the new name at once, without being opened again.
        EXPECT_EQ(t.IndexFile(1)->FileName(), QStringLiteral("new.mdx"));
        EXPECT_EQ(t.IndexFile(2)->FileName(), QStringLiteral("other.ntx"));
        EXPECT_EQ(TableValues(t), values);
    }
    for (const char *gone : {"old.dbf", "old.dbt", "old.mdx"})
        EXPECT_FALSE(QFileInfo::exists(Path(QString::fromLatin1(gone)))) << gone;
    for (const char *there : {"new.dbf", "new.dbt", "new.mdx", "other.ntx"})
        EXPECT_TRUE(QFileInfo::exists(Path(QString::fromLatin1(there)))) << there;
    // The MDX header carries the file's name in 16 bytes, so renaming the file also means writing
    // this field, here in capitals.
    EXPECT_EQ(testsupport::FileContents(Path(QStringLiteral("new.mdx"))).mid(4, 16),
              QByteArray("NEW").leftJustified(16, '\0'));
    // Opened from scratch under the new name, so nothing held in memory from the renaming can
    // help.
    DBFObject t(Path(QStringLiteral("new.dbf")), false, true, QByteArray());
    ASSERT_EQ(t.OpenIndexFiles(QStringLiteral("new.mdx")), 0);
    EXPECT_EQ(TableValues(t), values);
    EXPECT_EQ(TagKeys(t.IndexFile(1)->TagAt(0)), keys);
}

TEST_F(DbfIndexTest, TwoProcessesAppendUnderEachLockProtocol)
{
    // Two processes append to one table with its index files open in shared mode; no key
    // may be lost, and every file must stay a sound tree.
    struct ProtocolCase { const char *name; TgsLokProtocol protocol; };
    // Each protocol runs the whole test on files of its own, in a subdirectory named after it.
    const ProtocolCase protocols[] = {{"default", TgsLokProtocol::Default},
                                      {"db4", TgsLokProtocol::DB4Lock},
                                      {"clip", TgsLokProtocol::ClipLock},
                                      {"fox", TgsLokProtocol::FoxLock}};
    struct Tag { const char *file; const char *tag; const char *expression; char kind; };
    const Tag tags[] = {{"s.cdx", "NAME", "NAME", 'C'}, {"s.cdx", "NUM", "NUM", 'N'},
                        {"sn.ntx", "SN", "NAME", 'C'},  {"sn.ndx", "SN", "NUM", 'N'},
                        {"q.mdx", "NAME", "NAME", 'C'}};
    // A higher number makes collisions between the two writers more likely; the record count
    // checked at the end follows from it.
    constexpr int PerProcess = 200;
    for (const ProtocolCase &p : protocols) {
        SCOPED_TRACE(p.name);
        QDir(m_dir.path()).mkdir(QString::fromLatin1(p.name));
        const QString dir = m_dir.filePath(QString::fromLatin1(p.name));
        const QString file = dbftest::Build(dir + QStringLiteral("/s.dbf"),
                                            TCreateHalcyonDataSet::FoxPro2,
                                            {"NAME;C;10;0", "NUM;N;10;2"});
        QStringList list;
        {
            // This scope closes the table and its index files before the fork, so the children
            // inherit no open file of the engine and no lock.
            DBFObject t(file, false, true, QByteArray());
            std::map<QString, std::unique_ptr<GSobjIndexFile>> files;
            for (const Tag &tag : tags) {
                const QString path = dir + u'/' + QString::fromLatin1(tag.file);
                // Two tags are in s.cdx: the second finds the object already there and is added to
                // it.
                std::unique_ptr<GSobjIndexFile> &f = files[path];
                const QString ext = QFileInfo(path).suffix();
                if (f) {
                    // the file holds more than one of the tags
                } else if (ext == QLatin1String("cdx")) {
                    f = std::make_unique<GSobjCDXFile>(&t, true, true, false, true, path);
                } else if (ext == QLatin1String("ntx")) {
                    f = std::make_unique<GSobjNTXFile>(&t, true, true, false, true, path);
                } else if (ext == QLatin1String("ndx")) {
                    f = std::make_unique<GSobjNDXFile>(&t, true, true, false, true, path);
                } else {
                    f = std::make_unique<GSobjMDXFile>(&t, true, true, false, true, path);
                }
                f->AddTag(QString::fromLatin1(tag.tag), QString::fromLatin1(tag.expression),
                          false, true, QString());
                // The position in this list is the slot under which the files are looked for
                // later.
                if (!list.contains(path))
                    list << path;
            }
        }
        std::vector<pid_t> children;
        for (int child = 0; child < 2; ++child) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            // The child leaves by _exit alone. A return would run the rest of the test and the
            // fixture's destructor, which removes the directory the other processes still use.
            if (pid == 0) {
                int status = 0;
                try {
                    // Each child opens the table itself, in shared mode, and sets the protocol
                    // before the index files are opened and anything is written.
                    DBFObject t(file, true, true, QByteArray());
                    t.SetLockProtocol(p.protocol);
                    if (t.OpenIndexFiles(list.join(u';')) != 0)
                        _exit(2);
                    for (int i = 0; i < PerProcess; ++i) {
                        t.BlankRecord();
                        // Names such as P0-0 to P0-36 repeat within a child, so equal keys are put
                        // in while the other process writes too.
                        t.PutFieldStringNo(1, QByteArray("P") + QByteArray::number(child)
                                                  + '-' + QByteArray::number(i % 37));
                        // 7919 and 500 have no common factor, so the 200 numbers of a child all
                        // differ. They lie between -250 and 249 for child 0 and between 750 and
                        // 1249 for child 1.
                        t.PutFieldNumberNo(2, child * 1000 + (i * 7919) % 500 - 250);
                        t.Append();
                    }
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "child %d: %s\n", child, e.what());
                    status = 1;
                }
                // The table is destroyed at the end of the try block, so it is closed before the
                // process ends.
                _exit(status);
            }
            children.push_back(pid);
        }
        for (const pid_t pid : children) {
            int status = -1;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // Exit code 1 stands for an exception, 2 for index files that did not open; a child
            // ended by a signal fails here too.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        DBFObject t(file, false, true, QByteArray());
        // Fewer records would mean that both writers took the same record number and one overwrote
        // the other.
        ASSERT_EQ(t.HeaderRecordCount(), 2 * PerProcess);
        ASSERT_EQ(t.OpenIndexFiles(list.join(u';')), 0);
        std::vector<Rec> recs;
        // The order in which the two processes appended is not known beforehand, so the reference
        // is read from the table and not computed.
        for (int n = 1; n <= t.HeaderRecordCount(); ++n) {
            t.GotoRecord(n);
            Rec r;
            r.name = t.GetFieldStringNo(1).leftJustified(10, ' ');
            r.num = t.GetFieldNumberNo(2);
            recs.push_back(r);
        }
        for (const Tag &tag : tags) {
            SCOPED_TRACE(tag.file);
            GSobjIndexTag *found = nullptr;
            // Looked up by file first, because the names repeat: NAME is in both s.cdx and q.mdx,
            // SN in both sn.ntx and sn.ndx.
            for (int slot = 1; slot <= list.size(); ++slot)
                if (GSobjIndexFile *f = t.IndexFile(slot);
                    f && f->FileName() == QLatin1String(tag.file))
                    found = f->TagByName(QString::fromLatin1(tag.tag));
            ASSERT_NE(found, nullptr);
            // Left at its defaults otherwise, which means no condition, not unique and ascending,
            // as the tags were created.
            TagCase c;
            c.kind = tag.kind;
            const QString ext = QFileInfo(QString::fromLatin1(tag.file)).suffix();
            // Expected uses the format for empty dates alone, and there are no date tags here, so
            // NTX and MDX can pass as ndx.
            const char *format = ext == QLatin1String("cdx") ? "cdx" : "ndx";
            const QStringList engine = EngineKeys(found, c, format);
            EXPECT_EQ(Diff(TiesByRecord(engine), Expected(c, recs, format)), "");
            const bool oneTag = ext == QLatin1String("ndx") || ext == QLatin1String("ntx");
            const QStringList walked = WalkerKeys(found->File()->FullName(),
                                                  oneTag ? QString() : found->Name, tag.kind);
            EXPECT_EQ(Diff(walked, engine), "");
            EXPECT_EQ(DiffOutside(OutsideKeys(found->File()->FullName(),
                                              oneTag ? QString() : found->Name, tag.kind),
                                  walked, tag.kind == 'C'),
                      "");
        }
    }
}

TEST_F(DbfIndexTest, WalksBesideAnotherProcessAppendingAreNeverOutOfDate)
{
    // A walk over a whole tag holds its keys against the table's records. Another process
    // appending meanwhile (its record first, then its key, under the write lock) may put keys
    // behind the walk or be between the two at its end: that is not an index out of date.
    // (A walk of a CDX tag may still end in "is corrupted" when it reads a node the writer
    // is changing; that is not this test's matter.)
    for (const char *extension : {"cdx", "ndx"}) {
        SCOPED_TRACE(extension);
        const QString dir = m_dir.filePath(QLatin1String(extension));
        QDir().mkpath(dir);
        const QString file = dbftest::Build(dir + QStringLiteral("/w.dbf"),
                                            TCreateHalcyonDataSet::DBaseIII, {"NAME;C;10;0"});
        const QString index = dir + QStringLiteral("/w.") + QLatin1String(extension);
        {
            DBFObject t(file, false, true, QByteArray());
            for (int i = 0; i < 50; ++i) {
                t.BlankRecord();
                // 7 and 50 have no common factor, so A0 to A49 each occur once, in an order that
                // is not that of the records.
                t.PutFieldStringNo(1, "A" + QByteArray::number(i * 7 % 50));
                t.Append();
            }
            std::unique_ptr<GSobjIndexFile> f;
            if (extension == std::string("cdx"))
                f = std::make_unique<GSobjCDXFile>(&t, true, true, false, true, index);
            else
                f = std::make_unique<GSobjNDXFile>(&t, true, true, false, true, index);
            f->AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
        }
        // The pipe carries no data. It tells the reader that the writer is done, since its read
        // end reports the closing of the last write end.
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        // The table and index above are closed by now, so each process opens its own.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child keeps only the write end, whose closing is the signal.
            close(pipeFds[0]);
            int status = 0;
            try {
                DBFObject t(file, true, true, QByteArray());
                t.OpenIndexFile(index);
                for (int i = 0; i < 400; ++i) {
                    t.BlankRecord();
                    // The keys B0 to B399 each occur once and sort behind the A keys, so the
                    // writer grows the part of the tree that a forward walk reaches last.
                    t.PutFieldStringNo(1, "B" + QByteArray::number(i * 7919 % 400));
                    t.Append();
                }
            } catch (const std::exception &e) {
                std::fprintf(stderr, "writer: %s\n", e.what());
                status = 1;
            }
            close(pipeFds[1]);   // the walks stop here
            _exit(status);
        }
        // The parent must close its copy of the write end. While that stayed open, poll would not
        // report the end and the walks would go on for good.
        close(pipeFds[1]);
        int walks = 0;
        QStringList errors;
        DBFObject t(file, true, false, QByteArray());
        t.OpenIndexFile(index);
        t.SelectTag(t.IndexFile(1)->TagAt(0)->Name);
        // The state is read at the top of the loop, so one more walk runs after the writer is
        // found to be done.
        for (bool writing = true; writing; ++walks) {
            pollfd done{pipeFds[0], POLLIN, 0};
            // With a timeout of 0 poll returns at once: 0 while the writer's end is open, 1 when
            // it has been closed.
            writing = poll(&done, 1, 0) == 0;
            try {
                // Odd walks go backward and even ones forward, so keys arrive both ahead of the
                // walk and behind it.
                for (t.GotoRecord(walks % 2 ? gsmLast : gsmFirst); !t.Eof() && !t.Bof();
                     t.GotoRecord(walks % 2 ? gsmPrevious : gsmNext)) {
                }
            } catch (const EHalcyonError &e) {
                if (e.Message().contains(QLatin1String("out of date")))
                    errors << e.Message();
            }
        }
        close(pipeFds[0]);
        int status = -1;
        // Waiting also clears up the child process before the next extension starts.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(errors.join(u'\n').toStdString(), "") << walks << " walks";
        // Once the writer is done, a walk passes all 450 records.
        int seen = 0;
        // The reader opened the table while records were being added, so it takes the final record
        // count from the header first.
        t.RefreshHeader();
        for (t.GotoRecord(gsmFirst); !t.Eof(); t.GotoRecord(gsmNext))
            ++seen;
        // 50 records from the start and 400 from the writer.
        EXPECT_EQ(seen, 450);
    }
}

TEST_F(DbfIndexTest, MutatedIndexFilesEndInNamedErrors)
{
    // Files read are untrusted: random bytes changed in each format's files end, when they
    // do not just read, in the engine's named errors, never in a crash or a hang.
    std::vector<Rec> recs;
    const QString file = MakeTable(400, recs, 17);
    struct Made { QString path; };
    std::vector<QString> made;
    {
        DBFObject t(file, false, true, QByteArray());
        // Takes over the file object, so each index is closed when its call returns and the copies
        // below are made from finished files.
        auto add = [&](std::unique_ptr<GSobjIndexFile> f, const char *tag, const char *key,
                       const char *condition) {
            f->AddTag(QString::fromLatin1(tag), QString::fromLatin1(key), false, true,
                      QString::fromLatin1(condition));
            made.push_back(f->FullName());
        };
        // The four files differ in key kind as well as in format: text, numbers with a FOR
        // condition, text with a FOR condition, and dates.
        add(std::make_unique<GSobjNDXFile>(&t, true, true, false, true, Path("z.ndx")), "Z",
            "NAME", "");
        add(std::make_unique<GSobjNTXFile>(&t, true, true, false, true, Path("z.ntx")), "Z",
            "NUM", "FLAG");
        add(std::make_unique<GSobjCDXFile>(&t, true, true, false, true, Path("z.cdx")), "Z",
            "NAME", "FLAG");
        add(std::make_unique<GSobjMDXFile>(&t, true, true, false, true, Path("z.mdx")), "Z",
            "BORN", "");
    }
    // The variable raises the number of rounds per file for a longer run.
    const int rounds = qEnvironmentVariableIntValue("TW_DBF_INDEX_FUZZ") > 0
                           ? qEnvironmentVariableIntValue("TW_DBF_INDEX_FUZZ") : 150;
    QRandomGenerator random(23);
    for (const QString &original : made) {
        SCOPED_TRACE(original.toStdString());
        const QByteArray bytes = testsupport::FileContents(original);
        // The copy keeps the extension of its origin, and the finished file itself stays as it
        // was.
        const QString mutated = Path(QStringLiteral("m.") + QFileInfo(original).suffix());
        int named = 0;
        for (int round = 0; round < rounds; ++round) {
            // Starts from the undamaged bytes each round, so the changes do not pile up.
            QByteArray b = bytes;
            // One to eight bytes change. About a quarter of them fall in the first 64 bytes, where
            // a bytewise even choice would seldom land.
            for (int k = 0, n = 1 + int(random.bounded(8)); k < n; ++k) {
                // Header fields, node counts and pointers are where it matters most.
                const int at = random.bounded(4) == 0 ? int(random.bounded(64))
                                                      : int(random.bounded(b.size()));
                // About a third become 0xFF, which gives very large counts and addresses; the rest
                // take any value, perhaps the one they had.
                b[at] = char(random.bounded(3) == 0 ? 0xFF : random.bounded(256));
            }
            // About one file in ten is also cut, anywhere down to nothing.
            if (random.bounded(10) == 0)
                b.truncate(int(random.bounded(b.size())));
            QFile out(mutated);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(b);
            out.close();
            // Goes through the ways the engine reads and writes a tag: a full key list, a backward
            // walk, a search, a key change and an append. Any other type of exception leaves the
            // block and fails the test.
            try {
                DBFObject t(file, false, true, QByteArray());
                t.OpenIndexFile(mutated);
                GSobjIndexTag *tag = t.IndexFile(1)->TagAt(0);
                // A damaged directory may list no tag; there is nothing further to try then.
                if (!tag)
                    continue;
                tag->AllKeys();
                t.SelectTag(tag->Name);
                for (t.GotoRecord(gsmLast); !t.Bof(); t.GotoRecord(gsmPrevious)) {
                }
                t.FindInTag(tag->Name, "ABC");
                t.GotoRecord(5);
                t.PutFieldStringNo(1, "CHANGED");
                t.PutFieldNumberNo(2, -17.25);
                t.WriteRecord(5);
                t.BlankRecord();
                t.Append();
            } catch (const EHalcyonError &) {
                ++named;
            } catch (const EHalcyonExpression &) {
                ++named;
            }
        }
        // At least one mutation must have been refused. None at all would mean that the changed
        // bytes are not being read.
        EXPECT_GT(named, 0) << "mutations that are refused";
    }
}

// ---- CDX tags in the "GENERAL" collation ----

TEST(DbfCdxGeneral, WeightStrings)
{
    struct Case
    {
        QByteArray text;   ///< single-byte Western text
        QByteArray key;    ///< hex
    };
    // The text literals are split where a letter from a to f follows an escape, as in "\xC6" "b":
    // written together, the b would be taken as a further hex digit.
    const std::vector<Case> cases = {
        {"A", "60"}, {"a", "60"}, {"AB", "6061"}, {"Ab c", "60611162"}, {"1", "57"},
        {"\xC9", "66f1"},             // accents: secondary codes after the letters
        {"\xE9", "66f1"}, {"\xE8", "66f2"}, {"\xEA", "66f3"}, {"\xEB", "66f4"},
        {"A\xC9", "6066f0f1"},        // a plain letter's code stays before a later accent
        {"\xC7", "62f7"}, {"\xD1", "70f5"}, {"\x9F", "7df4"}, {"\x8A", "76f8"},
        {"\xC6", "6066"}, {"\xC6" "b", "606661"},   // the four expansions: AE, ss, OE, th
        {"\xDF", "7676"}, {"\x8C", "7266"}, {"\xDE", "7769"}, {"\xFE", "7769"},
        {"\xC4rger", "6075686675f4"}, {"", ""},
    };
    // The text is shown as hex on failure, since its bytes above 127 are not readable as they are.
    for (const Case &c : cases)
        EXPECT_EQ(CdxGeneralKey(c.text).toHex(), c.key)
            << c.text.toHex().constData();
}

TEST_F(DbfIndexTest, GeneralCollationTagsOrderSeekAndReadBack)
{
    // Record numbers 1.. in this order; keys equal in the collation stay in record order.
    const std::vector<QByteArray> names = {"Zorro", "\xC9" "clair", "eagle", "\xC4rger",
                                           "apple", "Stra\xDF" "e", "Strasse", "\xC6sir",
                                           "adam", "Adam", "\xE9t\xE9", "ete"};
    // adam (9) and Adam (10) are equal and so are the two spellings of Strasse (6, 7), hence their
    // record order. The word in 8 sorts as aesir, before apple, and ete (12) comes before its
    // accented form (11).
    const std::vector<int> order = {9, 10, 8, 5, 4, 3, 2, 12, 11, 6, 7, 1};
    const QString file = dbftest::Build(Path(QStringLiteral("g.dbf")),
                                        TCreateHalcyonDataSet::FoxPro2, {"NAME;C;10;0"});
    const QString cdxName = Path(QStringLiteral("g.cdx"));
    // Key and record for the records in the order given. The texts are passed in because they
    // change later in the test.
    auto expected = [&](const std::vector<QByteArray> &texts, const std::vector<int> &records) {
        QStringList lines;
        for (const int r : records)
            lines << QString::fromLatin1(CdxGeneralKey(texts[size_t(r - 1)]).toHex() + '\t'
                                         + QByteArray::number(r));
        return lines;
    };
    // Prints the raw key bytes, without the decoding that EngineKeys does, as the weights
    // themselves are compared.
    auto ours = [](GSobjIndexTag *tag) {
        QStringList lines;
        for (const GSobjIndexKeyData &k : tag->AllKeys())
            lines << QString::fromLatin1(k.Data().toHex() + '\t' + QByteArray::number(k.Pointer));
        return lines;
    };
    {
        DBFObject table(file, false, true, QByteArray());
        for (const QByteArray &name : names) {
            table.BlankRecord();
            table.PutFieldRawNo(1, name.leftJustified(10, ' '));
            table.Append();
        }
        GSobjCDXFile cdx(&table, true, true, false, true, cdxName);
        // DefaultCollation is static and applies to the tags added after it is set. It is put back
        // to 1 before the next tag, so that one and later tests get the byte order.
        GSobjCDXFile::DefaultCollation = 2;
        cdx.AddTag(QStringLiteral("GNAME"), QStringLiteral("NAME"), false, true, QString());
        GSobjCDXFile::DefaultCollation = 1;
        cdx.AddTag(QStringLiteral("MNAME"), QStringLiteral("NAME"), false, true, QString());
        GSobjIndexTag *general = cdx.TagByName(QStringLiteral("GNAME"));
        ASSERT_TRUE(general);
        EXPECT_EQ(general->KeyLength, 20) << "twice the field";
        EXPECT_EQ(cdx.TagByName(QStringLiteral("MNAME"))->KeyLength, 10);
        EXPECT_EQ(ours(general), expected(names, order));
    }
    // Read after the index is closed and before the changes below; the header checks use this
    // copy.
    const QByteArray bytes = testsupport::FileContents(cdxName);
    {
        DBFObject table(file, false, true, QByteArray());
        ASSERT_EQ(table.OpenIndexFile(cdxName), 0);
        auto *general = static_cast<GSobjCDXTag *>(table.TagByName(QStringLiteral("GNAME")));
        ASSERT_TRUE(general);
        EXPECT_EQ(general->CollationMode, 2);
        EXPECT_NE(static_cast<GSobjCDXTag *>(table.TagByName(QStringLiteral("MNAME")))
                      ->CollationMode, 2) << "byte order";
        // HeaderAddress comes from the opened tag, the bytes from the file: the mark of the
        // collation is looked for where the tag says its header is.
        const char *h = bytes.constData() + general->HeaderAddress;
        EXPECT_EQ(h[15], 2) << "signature";
        EXPECT_EQ(QByteArray(h + 494), QByteArray("GENERAL"));
        EXPECT_EQ(ours(general), expected(names, order)) << "read back";
        EXPECT_EQ(WalkerKeys(cdxName, QStringLiteral("GNAME"), 'C'), expected(names, order));
        EXPECT_EQ(OutsideKeys(cdxName, QStringLiteral("GNAME"), 'C'), expected(names, order));

        // Seeks: any case of a key finds its first record.
        table.SelectTag(QStringLiteral("GNAME"));
        struct Seek
        {
            QByteArray text;
            int record;   ///< 0: not found
        };
        // ADAM finds 9, the first of two equal keys, and strasse finds 6, the spelling with the
        // sharp s. eclair finds nothing, because the accented word of record 2 has a secondary
        // code that the plain one lacks.
        for (const Seek &s : std::vector<Seek>{{"\xC9" "CLAIR", 2}, {"ADAM", 9}, {"strasse", 6},
                                               {"\xC6SIR", 8}, {"eclair", 0}}) {
            EXPECT_EQ(table.Find(s.text), s.record > 0) << s.text.toHex().constData();
            if (s.record > 0)
                EXPECT_EQ(table.RecNumber(), s.record) << s.text.toHex().constData();
        }

        // Changes rewrite nodes (their trailing codes stored as low nibbles); the keys stay.
        table.SelectTag(QString());
        table.BlankRecord();
        table.PutFieldRawNo(1, QByteArray("\xC9" "cole").leftJustified(10, ' '));
        table.Append();
        table.GotoRecord(1);
        table.PutFieldRawNo(1, QByteArray("\xE9t\xE9s").leftJustified(10, ' '));
        table.WriteRecord(1);
    }
    // Mirrors the two changes in memory: record 1 is no longer Zorro, and record 13 is new.
    std::vector<QByteArray> changed = names;
    changed[0] = "\xE9t\xE9s";
    changed.push_back("\xC9" "cole");
    // Éclair (2) < École (13) < ete (12) < étés (1) < été (11): letters before accents.
    const std::vector<int> changedOrder = {9, 10, 8, 5, 4, 3, 2, 13, 12, 1, 11, 6, 7};
    DBFObject table(file, false, true, QByteArray());
    ASSERT_EQ(table.OpenIndexFile(cdxName), 0);
    // Record 1 comes before 11 because its fourth byte is the weight of s, 76, where the shorter
    // word already has its first secondary code, f1.
    EXPECT_EQ(ours(table.TagByName(QStringLiteral("GNAME"))), expected(changed, changedOrder));
    EXPECT_EQ(WalkerKeys(cdxName, QStringLiteral("GNAME"), 'C'), expected(changed, changedOrder));
}

// ---- Stale and damaged indexes end in errors, never in short walks ----

namespace {

// Replaces the file as a whole. A failed assertion here ends this function alone, and the calling
// test goes on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

/// How a walk through a tag ended: the records in the order seen, or the error's text.
struct TWalk
{
    // Holds what was seen before an error too, so a failure can tell how far the walk came.
    std::vector<int> records;
    QString error;
};

/// Every record through tag \a tag of \a index, first to last (or last to first), by the
/// handler or by the data set.
TWalk WalkTag(const QString &table, const QString &index, const QString &tag, bool forward,
              bool dataSet)
{
    // An empty error means that the walk came to its end by itself or reached the limit below.
    TWalk walk;
    const int most = 10000;   // a walk that repeats keys would not end by itself
    try {
        if (dataSet) {
            // Table, index files and order are set before Open, so damage shows up either there or
            // in a later move.
            THalcyonDataSet ds;
            ds.SetTableName(table);
            ds.SetIndexFiles({index});
            ds.SetIndexName(tag);
            ds.Open();
            if (forward)
                for (ds.First(); !ds.Eof() && int(walk.records.size()) < most; ds.Next())
                    walk.records.push_back(int(ds.RecNo()));
            else
                for (ds.Last(); !ds.Bof() && int(walk.records.size()) < most; ds.Prior())
                    walk.records.push_back(int(ds.RecNo()));
        } else {
            // Both ends are tested in one loop: a walk forward stops at Eof, one backward at Bof.
            DBFObject t(table, false, false, QByteArray());
            t.OpenIndexFile(index);
            t.SelectTag(tag);
            for (t.GotoRecord(forward ? gsmFirst : gsmLast);
                 !t.Eof() && !t.Bof() && int(walk.records.size()) < most;
                 t.GotoRecord(forward ? gsmNext : gsmPrevious))
                walk.records.push_back(t.RecNumber());
        }
    } catch (const Exception &e) {
        // Exception is the common base caught here, so errors of the engine and of the data set
        // arrive in the same way.
        walk.error = e.Message();
    }
    return walk;
}

} // namespace

// For each index kind the files are built once, and each damage is applied to fresh copies of
// their bytes. The tag is then walked four ways and searched once, and random damage follows.
// Table and index are put back after their part.
TEST_F(DbfIndexTest, StaleOrDamagedIndexesEndInErrorsNotShortWalks)
{
    // 2,000 records whose key order is not their record order, one tag of NAME per index
    // kind. What another program leaves (a record removed from the table but not from the
    // index, a record added to the table but not to the index) and what damage does (a node
    // page zeroed, the root zeroed, a link that leads back to its own node, the file emptied
    // or cut to its first page) must show as the engine's error naming the file in every
    // walk, forward and backward, through the handler and through the data set, and a
    // Locate that cannot find what the table holds must fail alike; the file as written
    // walks every record in key order.
    const int count = 2000;
    const QString table = dbftest::Build(Path(QStringLiteral("k.dbf")),
                                         TCreateHalcyonDataSet::DBaseIII, {"NAME;C;10;0"});
    // keyOrder[i] is the number of the record with the i-th key, the sequence a whole walk must
    // give.
    std::vector<int> keyOrder(count);
    {
        DBFObject t(table, false, true, QByteArray());
        std::map<QByteArray, int> byName;
        for (int n = 1; n <= count; ++n) {
            // 7919 and 2000 have no common factor, so the names K00000 to K01999 each occur once.
            // Record 1 gets 7919 % 2000 = 1919, and record 2000 gets 0 and thus the first key.
            const QByteArray name = "K" + QByteArray::number(n * 7919 % count).rightJustified(5, '0');
            t.BlankRecord();
            t.PutFieldStringNo(1, name);
            t.Append();
            byName[name] = n;
        }
        int i = 0;
        // The map iterates by name, which is the key order, so the record numbers are picked up in
        // that sequence.
        for (const auto &[name, n] : byName)
            keyOrder[size_t(i++)] = n;
    }
    const QByteArray tableBytes = testsupport::FileContents(table);

    struct Kind
    {
        const char *extension;
        int pageBytes;   ///< a node's bytes (MDX: the tag's block length)
    };
    const std::vector<Kind> kinds = {{"ndx", 512}, {"ntx", 1024}, {"mdx", 0}, {"cdx", 512}};
    enum Damage {
        Intact, CountLowered, RecordAdded, LeafZeroed, RootZeroed, LinkToItself, DeletionFlag,
        Emptied, FirstPageOnly
    };
    const std::vector<std::pair<Damage, const char *>> damages = {
        {Intact, "as written"},
        {CountLowered, "the table's record count one lower"},
        {RecordAdded, "a record appended by another program without its key"},
        {LeafZeroed, "a leaf page in the middle zeroed"},
        {RootZeroed, "the root node zeroed"},
        {LinkToItself, "a link that leads back to its own node"},
        {DeletionFlag, "a record's deletion flag neither blank nor *"},
        {Emptied, "the index file emptied"},
        {FirstPageOnly, "the index file cut to its first page"},
    };
    for (const Kind &kind : kinds) {
        const QString index = Path(QStringLiteral("k.") + QLatin1String(kind.extension));
        qint64 leafAt = 0, rootAt = 0;
        int pageBytes = kind.pageBytes, entryLength = 0;
        QString tagName;
        {
            DBFObject t(table, false, true, QByteArray());
            std::unique_ptr<GSobjIndexFile> file;
            if (kind.extension == std::string("ndx"))
                file = std::make_unique<GSobjNDXFile>(&t, true, true, false, true, index);
            else if (kind.extension == std::string("ntx"))
                file = std::make_unique<GSobjNTXFile>(&t, true, true, false, true, index);
            else if (kind.extension == std::string("mdx"))
                file = std::make_unique<GSobjMDXFile>(&t, true, true, false, true, index);
            else
                file = std::make_unique<GSobjCDXFile>(&t, true, true, false, true, index);
            file->AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
            GSobjIndexTag *tag = file->TagAt(0);
            ASSERT_NE(tag, nullptr);
            // The block length is known to the tag alone, which is why the list of kinds has 0 for
            // MDX.
            if (auto *mdx = dynamic_cast<GSobjMDXTag *>(tag))
                pageBytes = mdx->BlockLength;
            entryLength = tag->EntryLength;
            tagName = tag->Name;
            // The leaf of the key in the middle, and the root (a tree of several levels).
            tag->MoveTag(gsmFirst);
            // Moves on by 1000 keys, so the node to be damaged is neither at the start nor at the
            // end of the order.
            for (int i = 0; i < count / 2; ++i)
                tag->MoveTag(gsmNext);
            // Node addresses count in units that depend on the format; the product is the offset
            // in the file.
            leafAt = qint64(tag->CurrentNode) * file->AddressUnit;
            rootAt = qint64(tag->RootAddress) * file->AddressUnit;
            ASSERT_NE(leafAt, rootAt) << "the tree has more than one level";
            tag->ReleaseNodes();
        }
        // Taken after the index is closed; the damage is applied to copies of these bytes.
        const QByteArray indexBytes = testsupport::FileContents(index);
        for (const auto &[damage, what] : damages) {
            SCOPED_TRACE(std::string(kind.extension) + ": " + what);
            // New copies for each damage, so that no two of them add up.
            QByteArray t = tableBytes, x = indexBytes;
            switch (damage) {
            case Intact: break;
            // Record 2000 is now beyond the table's end while its key is still in the index, and
            // it is the very first key of the order.
            case CountLowered: SetLe32(t.data() + 4, quint32(count - 1)); break;
            case RecordAdded: {
                // As another program appends: the record before the end mark, the count up.
                const int headerLength = GetLe16(t.constData() + 8);
                const int recordLength = GetLe16(t.constData() + 10);
                // The name sorts between K00500 and K00501, so the missing key belongs inside the
                // tree and not at its end.
                t.insert(headerLength + count * recordLength,
                         QByteArray(" K00500A").leftJustified(recordLength, ' '));
                SetLe32(t.data() + 4, quint32(count + 1));
                break;
            }
            case LeafZeroed: x.replace(int(leafAt), pageBytes, QByteArray(pageBytes, '\0')); break;
            case RootZeroed: x.replace(int(rootAt), pageBytes, QByteArray(pageBytes, '\0')); break;
            case Emptied: x.clear(); break;
            case FirstPageOnly: x.truncate(512); break;
            case LinkToItself:
                if (kind.extension == std::string("cdx")) {
                    // Bytes 8 to 11 of a CDX node hold the address of its right neighbour;
                    // pointing it at the node itself would keep a forward walk going round.
                    SetLe32(x.data() + leafAt + 8, quint32(leafAt));   // the right neighbour
                } else {
                    // The root's second entry leads to the root.
                    const quint32 self = quint32(kind.extension == std::string("ntx")
                                                     ? rootAt : rootAt / 512);
                    // The second entry lies one entry length behind the node's head of 4 bytes
                    // (NDX) or 8 bytes (MDX). An NTX page is looked up through its offset list,
                    // where slot 1 is at byte 4. In each the link to the child comes first in the
                    // entry.
                    const qint64 entry =
                        kind.extension == std::string("ndx")   ? rootAt + 4 + entryLength
                        : kind.extension == std::string("mdx") ? rootAt + 8 + entryLength
                                                               : rootAt + GetLe16(x.constData() + rootAt + 4);
                    SetLe32(x.data() + entry, self);
                }
                break;
            case DeletionFlag: {
                const int headerLength = GetLe16(t.constData() + 8);
                const int recordLength = GetLe16(t.constData() + 10);
                // The flag is the first byte of a record. The one chosen is a third of the way
                // through the key order, so a walk has passed records before it meets the damage.
                t[headerLength + (keyOrder[size_t(count / 3)] - 1) * recordLength] = 'X';
                break;
            }
            }
            // Both files are written for each damage, as a damage may be in either of them.
            WriteBytes(table, t);
            WriteBytes(index, x);
            if (damage == Intact || damage == LeafZeroed || damage == LinkToItself) {
                // The independent walker sees the same file as whole or damaged.
                const testsupport::ProcessResult run = testsupport::Run(
                    QStringLiteral("/usr/bin/python3"),
                    {testsupport::SourceDir() + QStringLiteral("/tests/writers/dbf/index_walk.py"),
                     index, QStringLiteral("C")});
                EXPECT_EQ(run.ExitCode, damage == Intact ? 0 : 1) << run.Err.constData();
            }
            for (const bool dataSet : {false, true}) {
                for (const bool forward : {true, false}) {
                    SCOPED_TRACE(std::string(dataSet ? "data set " : "handler ")
                                 + (forward ? "forward" : "backward"));
                    const TWalk walk = WalkTag(table, index, tagName, forward,
                                               dataSet);
                    if (damage == Intact) {
                        // The undamaged file is the control: no error, and the complete order in
                        // both directions.
                        std::vector<int> expected = keyOrder;
                        if (!forward)
                            std::reverse(expected.begin(), expected.end());
                        EXPECT_EQ(walk.error.toStdString(), "");
                        EXPECT_EQ(walk.records, expected);
                        continue;
                    }
                    // The data set gives the engine's error, after its own words where a
                    // move fails ("Record request beyond range of table: ...") and as its
                    // own when an index file does not open ("Error getting %s").
                    const bool named =
                        (walk.error.contains(QLatin1String(" is corrupted"))
                         || walk.error.contains(QLatin1String(" is out of date"))
                         || walk.error.contains(QLatin1String(" is damaged"))
                         || (dataSet && walk.error.startsWith(QLatin1String("Error getting "))))
                        && walk.error.contains(QFileInfo(damage == DeletionFlag ? table : index)
                                                   .fileName());
                    // A walk that ends without an error fails here even if it is short by a single
                    // record, and the message tells how many it gave.
                    EXPECT_TRUE(named) << walk.error.toStdString() << " after "
                                       << walk.records.size() << " of " << count << " records";
                }
            }
            // Locate through the tag: the first key's record, or an error naming the file; an
            // empty tree over the table's records never answers "not found".
            {
                THalcyonDataSet ds;
                QString error;
                bool found = false;
                try {
                    ds.SetTableName(table);
                    ds.SetIndexFiles({index});
                    ds.SetIndexName(tagName);
                    ds.Open();
                    // Builds the first key again from its record number: keyOrder[0] is 2000 and
                    // 2000 * 7919 % 2000 is 0, so K00000.
                    found = ds.Locate(QStringLiteral("NAME"),
                                      {QStringLiteral("K%1").arg((keyOrder[0] * 7919) % count, 5,
                                                                 10, QLatin1Char('0'))},
                                      0);
                    if (found) {
                        EXPECT_EQ(ds.RecNo(), keyOrder[0]);
                    }
                } catch (const Exception &e) {
                    error = e.Message();
                }
                // Only these two outcomes are fixed. With other damage the search may still reach
                // the first key, so found or not found is left open and only the text of an error
                // is checked.
                if (damage == Intact || damage == RootZeroed) {
                    EXPECT_EQ(found, damage == Intact) << error.toStdString();
                    EXPECT_EQ(error.isEmpty(), damage == Intact) << error.toStdString();
                }
                if (!error.isEmpty()) {
                    EXPECT_TRUE(error.contains(QFileInfo(index).fileName())) << error.toStdString();
                }
            }
        }
        // The rounds below damage the index alone and need the table as it was.
        WriteBytes(table, tableBytes);
        // Random damage: every walk either ends in an error or gives every record once, in
        // key order.
        QRandomGenerator random(quint32(31 + pageBytes));
        const int rounds = qEnvironmentVariableIntValue("TW_DBF_INDEX_FUZZ") > 0
                               ? qEnvironmentVariableIntValue("TW_DBF_INDEX_FUZZ") : 100;
        // Counts refused walks, not rounds: a damaged file can add two, one for each direction.
        int refused = 0;
        for (int round = 0; round < rounds; ++round) {
            QByteArray x = indexBytes;
            QStringList changed;
            // One to four bytes change, anywhere in the file. The positions are collected so that
            // a failure can be repeated by hand.
            for (int k = 0, n = 1 + int(random.bounded(4)); k < n; ++k) {
                const int at = int(random.bounded(x.size()));
                x[at] = char(random.bounded(256));
                changed << QString::number(at);
            }
            WriteBytes(index, x);
            for (const bool forward : {true, false}) {
                const TWalk walk = WalkTag(table, index, tagName, forward, false);
                // Any error will do here. What must not happen is a walk that ends quietly with
                // records missing, repeated or out of order.
                if (!walk.error.isEmpty()) {
                    ++refused;
                    continue;
                }
                std::vector<int> expected = keyOrder;
                if (!forward)
                    std::reverse(expected.begin(), expected.end());
                // Compares to a plain bool, so a failure prints the changed positions and the
                // number of records and not two lists of 2000 numbers.
                EXPECT_EQ(walk.records == expected, true)
                    << kind.extension << " bytes changed at " << changed.join(u',').toStdString()
                    << (forward ? " forward: " : " backward: ") << walk.records.size() << " of "
                    << count << " records";
            }
        }
        // Some damage must have been noticed, or the changes did not reach anything the engine
        // checks.
        EXPECT_GT(refused, 0) << kind.extension;
        WriteBytes(index, indexBytes);
    }
}
