// The DBF table engine on its own: table and memo files byte for byte, the field layer's
// puts and gets, table creation from field lines, the writer's names, the support types,
// region locks between processes, and hostile files read through the DBF data set.

#include "core/writers/CoreDataWriter.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/TestSupport.h"
#include "tests/writers/dbf/DbfTestTables.h"
#include "writers/dbf/DBFDataWriter.h"
#include "writers/dbf/FieldAccess.h"
#include "writers/dbf/Halcn6db.h"
#include "writers/dbf/MemoFile.h"
#include "writers/dbf/TableObject.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

using namespace Dbf;
using dbftest::Build;

namespace {

QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

/// Reads a table through the data set: one text line per record, values joined by "|",
/// NULL as "<null>".
QStringList ReadBack(const QString &file)
{
    THalcyonDataSet ds;
    ds.SetTableName(file);
    ds.TranslateASCII = false;
    ds.LargeIntegerAs = THalcyonDataSet::asLargeInt;
    ds.Open();
    QStringList rows;
    for (; !ds.Eof(); ds.Next()) {
        QStringList values;
        for (int i = 0; i < ds.FieldCount(); ++i)
            values << (ds.Field(i)->IsNull() ? QStringLiteral("<null>")
                                             : ds.Field(i)->AsString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

class DbfEngineTest : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

// ---- Table file ----

TEST_F(DbfEngineTest, NameBornOkNoteTableByteForByte)
{
    const QString file = Build(Path(QStringLiteral("people.dbf")),
                               TCreateHalcyonDataSet::DBaseIII,
                               {"NAME;C;20;0", "BORN;D;8;0", "OK;L;1;0", "NOTE;M;10;0"});
    QByteArray bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 162);
    EXPECT_EQ(quint8(bytes[0]), 0x83);
    EXPECT_EQ(quint8(bytes[1]), QDate::currentDate().year() - 1900);   // not year % 100
    EXPECT_EQ(quint8(bytes[160]), 0x0D);
    EXPECT_EQ(quint8(bytes[161]), 0x1A);

    {
        TgsDBFTable table(file, QByteArray(), true, false);
        table.Append();
        table.SetFieldString(1, "Ann");
        table.SetFieldString(2, "19800115");
        table.SetFieldBoolean(3, true);
        table.SetFieldBlob(4, "hello", 5);
        table.Post();
        table.Close();
    }
    bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 202);
    // Mask the date (1-3) and the stamp (16-19) of the header.
    for (int i : {1, 2, 3, 16, 17, 18, 19})
        bytes[i] = 0;
    QByteArray want(32, '\0');
    want[0] = char(0x83);
    want[4] = 1;                       // one record
    want[8] = char(161);               // header length 161
    want[10] = 40;                     // record length 40
    auto field = [](const char *name, char type, int len) {
        QByteArray d(32, '\0');
        d.replace(0, int(strlen(name)), name);
        d[11] = type;
        d[16] = char(len);
        return d;
    };
    want += field("NAME", 'C', 20) + field("BORN", 'D', 8) + field("OK", 'L', 1)
            + field("NOTE", 'M', 10);
    want += '\x0D';
    want += " Ann                 19800115T         1";
    want += '\x1A';
    EXPECT_EQ(bytes.toHex(), want.toHex());

    // The memo: block 0 (next free 2, the base name), then "hello" with two end marks.
    const QByteArray memo = ReadAll(Path(QStringLiteral("people.dbt")));
    ASSERT_EQ(memo.size(), 1024);
    EXPECT_EQ(memo.left(4), QByteArray("\x02\0\0\0", 4));
    EXPECT_EQ(memo.mid(8, 7), QByteArray("people\0", 7));
    EXPECT_EQ(memo.mid(512, 7), QByteArray("hello\x1A\x1A"));

    EXPECT_EQ(ReadBack(file), QStringList{"Ann|1980-01-15|True|hello"});
}

TEST_F(DbfEngineTest, FieldLinesOfTableCreation)
{
    struct Case
    {
        QStringList lines;
        bool valid;
        int recordLength;
    };
    const Case cases[] = {
        {{"NAME;C;30;0", "AGE;N;3;0", "NOTE;M;10;0"}, true, 44},
        {{"NAME;C;30;0;"}, true, 31},              // trailing semicolon
        {{"NAME;C;30"}, false, 0},                 // no decimals part
        {{"NAME;CH;30;0"}, false, 0},
        {{"name;C;5;0", "X;C;1;0", "NAME;C;5;0"}, false, 0},
        {{"OK;L;5;2"}, true, 2},                   // logical: length 1 whatever is written
        {{"WIDE;C;300;0"}, true, 301},
        {{"", "A;C;1;0"}, true, 2},                // empty first line adds nothing
        {{"A;C;1;0", ""}, false, 0},               // a later one repeats the line before
        {{}, false, 0},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString file = Path(QStringLiteral("t%1.dbf").arg(++i));
        TCreateHalcyonDataSet creator;
        THalcyonDataSet ds;
        ds.SetTableName(file);
        creator.DBFTable = &ds;
        creator.CreateFields = c.lines;
        creator.DBFType = TCreateHalcyonDataSet::DBaseIV;
        if (!c.valid) {
            try {
                creator.Execute();
                ADD_FAILURE() << c.lines.join(' ').toStdString();
            } catch (const EDatabaseError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Field list is invalid"));
            }
            EXPECT_FALSE(QFile::exists(file)) << "nothing is written for an invalid list";
            continue;
        }
        ASSERT_TRUE(creator.Execute()) << c.lines.join(' ').toStdString();
        const QByteArray bytes = ReadAll(file);
        EXPECT_EQ(quint8(bytes[10]) | quint8(bytes[11]) << 8, c.recordLength)
            << c.lines.join(' ').toStdString();
        EXPECT_EQ(quint8(bytes[0]), c.lines.join(' ').contains(";M;") ? 0x8B : 3);
    }
    // A C field of 300: length byte 44, decimals byte 1; read back as a string of 300.
    const QByteArray wide = ReadAll(Path(QStringLiteral("t7.dbf")));
    EXPECT_EQ(quint8(wide[32 + 16]), 44);
    EXPECT_EQ(quint8(wide[32 + 17]), 1);
    THalcyonDataSet ds;
    ds.SetTableName(Path(QStringLiteral("t7.dbf")));
    ds.Open();
    EXPECT_EQ(ds.Field(0)->DataType, ftString);
    EXPECT_EQ(ds.Field(0)->Size, 300);
}

TEST_F(DbfEngineTest, ExistingTableIsAnErrorNotAQuestion)
{
    const QString file = Build(Path(QStringLiteral("a.dbf")), TCreateHalcyonDataSet::DBaseIII,
                               {"A;C;1;0"});
    TCreateHalcyonDataSet creator;
    THalcyonDataSet ds;
    ds.SetTableName(file);
    creator.DBFTable = &ds;
    creator.CreateFields = QStringList{"B;C;2;0"};
    EXPECT_THROW(creator.Execute(), EDatabaseError);
    creator.AutoOverwrite = true;
    EXPECT_TRUE(creator.Execute());
    EXPECT_EQ(ds.Field(0)->FieldName, QStringLiteral("B"));
}

// ---- Field layer ----

TEST_F(DbfEngineTest, PutsAndGetsOfTheFieldLayer)
{
    const QString file = Build(Path(QStringLiteral("f.dbf")), TCreateHalcyonDataSet::DBaseIII,
                               {"N52;N;5;2", "N62;N;6;2", "N82;N;8;2", "L;L;1;0", "C10;C;10;0",
                                "N4;N;4;0", "D;D;8;0"});
    DBFObject t(file, false, true, QByteArray());
    t.BlankRecord();
    EXPECT_EQ(t.GetFieldRawNo(3), QByteArray("    0.00"));   // BlankRecord puts 0 into N
    EXPECT_EQ(t.GetFieldStringNo(2), QByteArray("0.00"));

    t.PutFieldNumberNo(1, 3.14159);
    EXPECT_EQ(t.GetFieldRawNo(1), QByteArray(" 3.14"));
    try {
        t.PutFieldNumberNo(1, 123.456);
        ADD_FAILURE();
    } catch (const EHalcyonError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("numeric value too big in field N52 - 123.46"));
    }
    EXPECT_EQ(t.GetFieldRawNo(1), QByteArray(" 3.14")) << "a failed store changes nothing";

    const std::pair<const char *, const char *> logicals[] = {
        {"Y", "T"}, {"n", "F"}, {"2", "T"}, {"0", "F"}, {"", "F"}};
    for (const auto &[in, out] : logicals) {
        t.PutFieldStringNo(4, in);
        EXPECT_EQ(t.GetFieldRawNo(4), QByteArray(out)) << in;
    }
    EXPECT_THROW(t.PutFieldStringNo(4, "maybe"), EHalcyonError);

    t.PutFieldRawNo(5, "123456789012");
    EXPECT_EQ(t.GetFieldRawNo(5), QByteArray("1234567890"));
    t.PutFieldRawNo(6, "123456789012");
    EXPECT_EQ(t.GetFieldRawNo(6), QByteArray("1234"));
    t.PutFieldInt64No(3, 9007199254740993LL / 100000000000LL);
    EXPECT_EQ(t.GetFieldRawNo(3), QByteArray("90071.00"));
    EXPECT_FALSE(t.PutFieldRawNo(0, "x"));
    EXPECT_FALSE(t.PutFieldRawNo(99, "x"));

    EXPECT_EQ(t.FindField("c10   "), 5);   // trailing blanks, lower case
    EXPECT_EQ(t.FindField("C10XXXXXXXXX"), 0);
    EXPECT_THROW(t.FieldByName("nope"), EHalcyonError);
    EXPECT_THROW(t.GetFieldLogic("N52"), EHalcyonError);

    t.PutFieldDateNo(7, TgsDBFDate::FromDate(QDate(2024, 1, 31)));
    EXPECT_EQ(t.GetFieldRawNo(7), QByteArray("20240131"));
    t.PutFieldRawNo(7, "2024ab01");
    try {
        t.GetFieldDateNo(7);
        ADD_FAILURE();
    } catch (const EHalcyonError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid date in field f->D (2024ab01)"));
    }
}

TEST_F(DbfEngineTest, TableObjectStates)
{
    const QString file = Build(Path(QStringLiteral("s.dbf")), TCreateHalcyonDataSet::DBaseIII,
                               {"A;C;3;0"});
    {
        TgsDBFTable t(file, QByteArray(), true, false);
        EXPECT_THROW(t.SetFieldString(1, "x"), EHalcyonError);   // browse state
        t.Post();                                                  // nothing in browse
        t.Append();
        t.SetFieldString(1, "one");
        t.SetFieldString(0, "zzz");                                // out of range: nothing
        t.Append();                                                // posts the first
        EXPECT_EQ(t.Table()->RecordCount(false), 1);
        t.SetFieldString(1, "two");
        t.Post();
        t.SetFilter(QStringLiteral("A = 'one'"));   // stored; applied when filtered
        t.SetFiltered(true);
        EXPECT_EQ(t.Table()->RecNumber(), 1);
        t.Table()->GotoRecord(gsmNext);
        EXPECT_TRUE(t.Table()->Eof()) << "the second record fails the filter";
        t.Append();
        EXPECT_THROW(t.SetFiltered(false), EHalcyonError) << "not in browse state";
        t.Cancel();
    }
    const QByteArray before = ReadAll(file);
    {
        TgsDBFTable t(file, QByteArray(), false, false);
        EXPECT_THROW(t.Append(), EHalcyonError);
    }
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(ReadBack(file), (QStringList{"one", "two"}));

    // Deleted records are skipped by the moves of a table object.
    {
        DBFObject t(file, false, true, QByteArray());
        t.GotoRecord(1);
        t.DeleteRecord();
    }
    EXPECT_EQ(ReadBack(file), QStringList{"two"});
    DBFObject t(file, false, true, QByteArray());
    t.ShowDeleted = false;
    t.GotoRecord(gsmFirst);
    EXPECT_EQ(t.RecNumber(), 2);
    t.GotoRecord(1);
    EXPECT_EQ(t.RecNumber(), 1) << "by number even when deleted";
    t.GotoRecord(gsmLast);
    t.GotoRecord(gsmNext);
    EXPECT_TRUE(t.Eof());
    EXPECT_THROW(t.GotoRecord(4), EHalcyonError);
}

// ---- Memo files ----

TEST_F(DbfEngineTest, MemoBlocksOfTheThreeLayouts)
{
    struct Case
    {
        TCreateHalcyonDataSet::TgsDBFTypes type;
        const char *ext;
        int size;
        qint64 fileSize;   // memo file after one memo of that size
    };
    const Case cases[] = {
        {TCreateHalcyonDataSet::DBaseIII, "dbt", 510, 1024},   // 510 + 2 marks: one block
        {TCreateHalcyonDataSet::DBaseIII, "dbt", 511, 1536},   // two blocks
        {TCreateHalcyonDataSet::DBaseIV, "dbt", 504, 1024},    // 8 + 504: one block
        {TCreateHalcyonDataSet::DBaseIV, "dbt", 505, 1536},
        {TCreateHalcyonDataSet::FoxPro2, "fpt", 56, 576},      // 64-byte blocks
        {TCreateHalcyonDataSet::FoxPro2, "fpt", 57, 640},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString file = Path(QStringLiteral("m%1.dbf").arg(++i));
        Build(file, c.type, {"NOTE;M;10;0"});
        const QString memoFile = Path(QStringLiteral("m%1.%2").arg(i).arg(c.ext));
        EXPECT_EQ(QFileInfo(memoFile).size(), c.type == TCreateHalcyonDataSet::DBaseIII ? 513 : 512)
            << "new memo file " << i;
        const QByteArray text(c.size, 'x');
        {
            TgsDBFTable t(file, QByteArray(), true, false);
            t.Append();
            t.SetFieldBlob(1, text.constData(), text.size());
            t.Post();
        }
        EXPECT_EQ(QFileInfo(memoFile).size(), c.fileSize) << "case " << i;
        EXPECT_EQ(ReadBack(file), QStringList{QString::fromLatin1(text)}) << "case " << i;
    }
}

TEST_F(DbfEngineTest, MemoRewritesAndTheDbase4FreeChain)
{
    // dBase III: a shorter text stays in its blocks, a longer one moves to the end.
    const QString db3 = Build(Path(QStringLiteral("r3.dbf")), TCreateHalcyonDataSet::DBaseIII,
                              {"NOTE;M;10;0"});
    DBFObject t3(db3, false, true, QByteArray());
    t3.BlankRecord();
    t3.WriteMemo(1, QByteArray(600, 'a').constData(), 600);   // blocks 1-2
    EXPECT_EQ(t3.GetFieldNumberNo(1), 1);
    t3.WriteMemo(1, "short", 5);
    EXPECT_EQ(t3.GetFieldNumberNo(1), 1);
    t3.WriteMemo(1, QByteArray(1100, 'b').constData(), 1100);
    EXPECT_EQ(t3.GetFieldNumberNo(1), 3);

    // dBase IV: a freed run of 3 blocks serves a 2-block text first fit and keeps 1 free.
    const QString db4 = Build(Path(QStringLiteral("r4.dbf")), TCreateHalcyonDataSet::DBaseIV,
                              {"NOTE;M;10;0"});
    DBFObject t4(db4, false, true, QByteArray());
    t4.BlankRecord();
    t4.WriteMemo(1, QByteArray(1200, 'a').constData(), 1200);   // 3 blocks at 1
    EXPECT_EQ(t4.GetFieldNumberNo(1), 1);
    GSobjMemo *memo = t4.MemoObject();
    qint64 other = 0;
    memo->WriteMemoText("tail", other, 4);                       // block 4 after it
    EXPECT_EQ(other, 4);
    memo->FreeBlocks(1);
    qint64 fresh = 0;
    memo->WriteMemoText(QByteArray(600, 'c').constData(), fresh, 600);   // needs 2
    EXPECT_EQ(fresh, 1);
    QByteArray run(8, '\0');
    QFile f(Path(QStringLiteral("r4.dbt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(quint8(bytes[0]), 3) << "chain head: the remaining run at block 3";
    EXPECT_EQ(quint8(bytes[3 * 512 + 4]), 1) << "of one block";
    // FoxPro: the same text moves to new blocks every time.
    const QString fox = Build(Path(QStringLiteral("rf.dbf")), TCreateHalcyonDataSet::FoxPro2,
                              {"NOTE;M;10;0"});
    DBFObject tf(fox, false, true, QByteArray());
    tf.BlankRecord();
    tf.WriteMemo(1, "same", 4);
    const double first = tf.GetFieldNumberNo(1);
    tf.WriteMemo(1, "same", 4);
    EXPECT_GT(tf.GetFieldNumberNo(1), first);
}

TEST_F(DbfEngineTest, Dbase3MemoCannotHoldAnEndMark)
{
    for (auto type : {TCreateHalcyonDataSet::DBaseIII, TCreateHalcyonDataSet::DBaseIV,
                      TCreateHalcyonDataSet::FoxPro2}) {
        const QString file = Build(Path(QStringLiteral("e%1.dbf").arg(int(type))), type,
                                   {"BIN;M;10;0"});
        TgsDBFTable t(file, QByteArray(), true, false);
        t.Append();
        const QByteArray value("a\x1A" "b");
        if (type == TCreateHalcyonDataSet::DBaseIII) {
            try {
                t.SetFieldBlob(1, value.constData(), value.size());
                ADD_FAILURE();
            } catch (const EHalcyonError &e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String("BIN")));
                EXPECT_TRUE(e.Message().contains(QLatin1String("fvxBase4")));
            }
        } else {
            t.SetFieldBlob(1, value.constData(), value.size());
            t.Post();
            t.Close();
        }
    }
    THalcyonDataSet ds;
    ds.SetTableName(Path(QStringLiteral("e2.dbf")));   // dBase IV
    ds.Open();
    EXPECT_EQ(ds.Field(0)->AsBytes(), QByteArray("a\x1A" "b"));
}

TEST_F(DbfEngineTest, FoxProMemosOfEveryBlockSizeRead)
{
    // Other programs choose other block sizes: memos written in the file's own block size
    // read back, here and in dbfread, whatever it is.
    for (int blockSize : {1, 3, 32, 64, 512, 1024}) {
        SCOPED_TRACE(blockSize);
        const QString file = Build(Path(QStringLiteral("bs%1.dbf").arg(blockSize)),
                                   TCreateHalcyonDataSet::FoxPro2, {"NOTE;M;10;0"});
        const QString memoFile = Path(QStringLiteral("bs%1.fpt").arg(blockSize));
        QByteArray head = ReadAll(memoFile);
        const quint32 next = (512 + blockSize - 1) / blockSize;
        for (int i = 0; i < 4; ++i)
            head[3 - i] = char(next >> (8 * i));
        head[6] = char(blockSize >> 8);
        head[7] = char(blockSize);
        WriteAll(memoFile, head);
        const QStringList texts = {QString(700, u'a'), QStringLiteral("b"), QString(90, u'c')};
        {
            TgsDBFTable t(file, QByteArray(), true, false);
            for (const QString &text : texts) {
                t.Append();
                t.SetFieldBlob(1, text.toLatin1().constData(), text.size());
                t.Post();
            }
        }
        EXPECT_EQ(ReadBack(file), texts);
        const testsupport::ProcessResult read = testsupport::RunPython(
            QStringLiteral("import dbfread, sys\n"
                           "for r in dbfread.DBF(sys.argv[1]):\n"
                           "    print(r['NOTE'])\n"),
            {file});
        EXPECT_EQ(read.ExitCode, 0) << read.Err.constData();
        EXPECT_EQ(QString::fromUtf8(read.Out).split(u'\n', Qt::SkipEmptyParts), texts);
    }
}

TEST_F(DbfEngineTest, Dbase3TextLongerThanItsLimitReadsCut)
{
    // A dBase III text gives at most 65,519 bytes; its end mark lies further on, where the
    // limit does not look, and is still what tells a text from damage.
    const QString file = Build(Path(QStringLiteral("long.dbf")), TCreateHalcyonDataSet::DBaseIII,
                               {"NOTE;M;10;0"});
    const QByteArray text(70000, 'x');
    {
        DBFObject t(file, false, true, QByteArray());
        t.BlankRecord();
        t.WriteMemo(1, text.constData(), text.size());
        t.Append();
        t.BlankRecord();
        t.WriteMemo(1, "next", 4);
        t.Append();
    }
    EXPECT_EQ(ReadBack(file), (QStringList{QString(65519, u'x'), QStringLiteral("next")}));
}

// Damaged memo files of the four kinds: three records r1, r2, r3 with memos of 600, 1 and
// 1,100 bytes, the memo file damaged, then an Append + Post and an Edit + Post through the data
// set (r4 with a new memo, r2's memo rewritten longer, so that it moves). Each memo reads as
// written or, where the damage took it, as "Memo record is bad" naming the memo file, never
// as a wrong value; each write is done without changing a byte of what the file held (but
// the header's next free block, and a dBase IV run freed by the edit) or refused naming the
// memo file, with nothing written. Where no memo is lost, dbfread reads the same.
namespace {

struct MemoKind
{
    TCreateHalcyonDataSet::TgsDBFTypes type;
    const char *name;
    const char *ext;
    int blockSize;
    bool Fox() const { return type == TCreateHalcyonDataSet::FoxPro2; }
    bool Db3() const { return !Fox() && type != TCreateHalcyonDataSet::DBaseIV; }
};
const MemoKind kMemoKinds[] = {{TCreateHalcyonDataSet::DBaseIII, "dBase III", "dbt", 512},
                               {TCreateHalcyonDataSet::Clipper, "Clipper", "dbt", 512},
                               {TCreateHalcyonDataSet::DBaseIV, "dBase IV", "dbt", 512},
                               {TCreateHalcyonDataSet::FoxPro2, "FoxPro", "fpt", 64}};

/// The memo file as the engine wrote it for the three records.
struct MemoWritten
{
    QByteArray Bytes;
    qint64 First[3];   ///< each record's first block
    qint64 End;        ///< the file's blocks
};

struct MemoDamage
{
    const char *What;
    std::function<void(QByteArray &memo, const MemoKind &, const MemoWritten &)> Damage;
    std::vector<int> Lost;   ///< records whose memos the damage took
    bool AppendRefused;
    bool EditRefused;
};

/// Sets the header's next free block (dBase IV: the head of the free chain).
void SetNextFree(QByteArray &memo, const MemoKind &kind, quint32 next)
{
    for (int i = 0; i < 4; ++i)
        memo[kind.Fox() ? 3 - i : i] = char(next >> (8 * i));
}

/// \a bytes as runs of one byte ("600*a+2*\x1a"): exact, and short to show.
std::string Runs(const QByteArray &bytes)
{
    std::string out;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype j = i;
        while (j < bytes.size() && bytes[j] == bytes[i])
            ++j;
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        char shown[8] = {char(c)};
        if (c <= 0x20 || c >= 0x7F)
            std::snprintf(shown, sizeof shown, "\\x%02x", c);
        out += (out.empty() ? "" : "+") + std::to_string(j - i) + "*" + shown;
        i = j;
    }
    return out;
}

/// Each record as "name|memo" (the memo as its runs), a memo that fails to read as "name|!"
/// and the error.
std::vector<std::string> MemoRows(const QString &file)
{
    DBFObject t(file, false, false, QByteArray());
    std::vector<std::string> rows;
    for (int i = 1; i <= t.RecordCount(false); ++i) {
        t.GotoRecord(i);
        std::string row = t.GetFieldStringNo(1).trimmed().toStdString() + "|";
        try {
            QByteArray memo;
            t.ReadMemo(2, memo, t.MemoSize(2));
            row += Runs(memo);
        } catch (const Exception &e) {
            row += "!" + e.Message().toStdString();
        }
        rows.push_back(row);
    }
    return rows;
}

/// Runs \a write on the table through a data set; false when it was refused, which must name
/// \a memoFile.
bool WriteThroughDataSet(const QString &file, const QString &memoFile,
                         const std::function<void(THalcyonDataSet &)> &write)
{
    THalcyonDataSet ds;
    ds.SetTableName(file);
    ds.TranslateASCII = false;
    try {
        ds.Open();
        write(ds);
        ds.Post();
        return true;
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(memoFile)) << e.Message().toStdString();
        if (ds.State() == dsEdit || ds.State() == dsInsert)
            ds.CancelEdit();
        return false;
    }
}

/// The first offset at which \a now differs from what \a before held (-1: none), but for the
/// header's next free block and, in a dBase IV file, the 8 bytes that make block \a freed a
/// free run.
qsizetype FirstChange(const QByteArray &now, const QByteArray &before, qint64 freed = 0,
                      int blockSize = 512)
{
    for (qsizetype i = 4; i < before.size(); ++i) {
        if (freed > 0 && i >= freed * blockSize && i < freed * blockSize + 8)
            continue;
        if (i >= now.size() || now[i] != before[i])
            return i;
    }
    return -1;
}

/// One damage of one kind in a table of its own in \a dir (numbered by \a count).
void CheckMemoDamage(const QDir &dir, int &count, const MemoKind &kind, const MemoDamage &damage)
{
    SCOPED_TRACE(std::string(kind.name) + ": " + damage.What);
    const QByteArray texts[] = {QByteArray(600, 'a'), QByteArray("b"), QByteArray(1100, 'c')};
    const QByteArray longer(700, 'L'), added(300, 'n');
    const QString file = dir.filePath(QStringLiteral("d%1.dbf").arg(++count));
    const QString memoFile = dir.filePath(QStringLiteral("d%1.%2").arg(count).arg(kind.ext));
    Build(file, kind.type, {"NAME;C;10;0", "NOTE;M;10;0"});
    MemoWritten written;
    {
        DBFObject t(file, false, true, QByteArray());
        for (int i = 0; i < 3; ++i) {
            t.BlankRecord();
            t.PutFieldStringNo(1, "r" + QByteArray::number(i + 1));
            t.WriteMemo(2, texts[i].constData(), texts[i].size());
            written.First[i] = qint64(t.GetFieldNumberNo(2));
            t.Append();
        }
    }
    written.Bytes = ReadAll(memoFile);
    written.End = (written.Bytes.size() + kind.blockSize - 1) / kind.blockSize;
    QByteArray memo = written.Bytes;
    damage.Damage(memo, kind, written);
    WriteAll(memoFile, memo);

    const std::string bad = "!Memo record is bad in " + memoFile.toStdString();
    std::vector<std::string> want;
    for (int i = 0; i < 3; ++i) {
        const bool lost = std::count(damage.Lost.begin(), damage.Lost.end(), i + 1) > 0;
        want.push_back("r" + std::to_string(i + 1) + "|" + (lost ? bad : Runs(texts[i])));
    }
    EXPECT_EQ(MemoRows(file), want) << "read before writing";

    const bool appended = WriteThroughDataSet(file, memoFile, [&](THalcyonDataSet &ds) {
        ds.Append();
        ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("r4"));
        ds.FieldByName(QStringLiteral("NOTE"))->SetAsString(QString::fromLatin1(added));
    });
    EXPECT_EQ(!appended, damage.AppendRefused);
    const QByteArray afterAppend = ReadAll(memoFile);
    if (appended) {
        want.push_back("r4|" + Runs(added));
        EXPECT_EQ(FirstChange(afterAppend, memo), -1) << "the append changed what the file held";
        // Right after the end, in the block size the file gives.
        const int blockSize = kind.Fox() ? (quint8(memo[6]) << 8 | quint8(memo[7])) : kind.blockSize;
        DBFObject t(file, false, false, QByteArray());
        t.GotoRecord(4);
        EXPECT_EQ(t.GetFieldNumberNo(2), double((memo.size() + blockSize - 1) / blockSize))
            << "the new memo follows the last";
    } else {
        EXPECT_TRUE(afterAppend == memo) << "a refused append wrote into the file";
    }

    const bool edited = WriteThroughDataSet(file, memoFile, [&](THalcyonDataSet &ds) {
        ds.First();
        ds.Next();
        ds.Edit();
        ds.FieldByName(QStringLiteral("NOTE"))->SetAsString(QString::fromLatin1(longer));
    });
    EXPECT_EQ(!edited, damage.EditRefused);
    const QByteArray afterEdit = ReadAll(memoFile);
    if (edited) {
        want[1] = "r2|" + Runs(longer);
        const qint64 freed = kind.type == TCreateHalcyonDataSet::DBaseIV ? written.First[1] : 0;
        EXPECT_EQ(FirstChange(afterEdit, afterAppend, freed, kind.blockSize), -1)
            << "the edit changed what the file held";
    } else {
        EXPECT_TRUE(afterEdit == afterAppend) << "a refused edit wrote into the file";
    }
    EXPECT_EQ(MemoRows(file), want) << "read after writing";

    if (!damage.Lost.empty())
        return;
    const char *outside = "import dbfread, sys\n"
                          "table = dbfread.DBF(sys.argv[1], encoding='latin-1')\n"
                          "for r in table:\n"
                          "    note = r['NOTE']\n"
                          "    if table.header.dbversion == 0x8B:\n"
                          "        note = note[:-8]   # dbfread reads dBase IV memos 8 bytes long\n"
                          "    print(r['NAME'] + '|' + note.encode('latin-1').hex())\n";
    const testsupport::ProcessResult read =
        testsupport::RunPython(QString::fromLatin1(outside), {file});
    EXPECT_EQ(read.ExitCode, 0) << read.Err.constData();
    std::vector<std::string> outsideRows;
    for (const QByteArray &line : read.Out.split('\n')) {
        const qsizetype bar = line.indexOf('|');
        if (bar > 0)
            outsideRows.push_back(line.left(bar + 1).toStdString()
                                  + Runs(QByteArray::fromHex(line.mid(bar + 1))));
    }
    EXPECT_EQ(outsideRows, want) << "read by dbfread";
}

} // namespace

TEST_F(DbfEngineTest, MemoHeaderOfAnotherProgramNeverHandsOutAWrittenBlock)
{
    // A next free block left wrong by another program: below the end, new memos go past
    // everything the file holds (a dBase IV chain head into memos in use is no free run);
    // past the end, the file is shorter than it says (cut short) and is not written.
    auto next = [](std::function<qint64(const MemoWritten &)> block) {
        return [block](QByteArray &memo, const MemoKind &kind, const MemoWritten &w) {
            SetNextFree(memo, kind, quint32(block(w)));
        };
    };
    const MemoDamage damages[] = {
        {"next free block 0", next([](const MemoWritten &) { return 0; }), {}, false, false},
        {"next free block 1", next([](const MemoWritten &) { return 1; }), {}, false, false},
        {"next free block: the first memo",
         next([](const MemoWritten &w) { return w.First[0]; }), {}, false, false},
        {"next free block inside the first memo",
         next([](const MemoWritten &w) { return w.First[0] + 1; }), {}, false, false},
        {"next free block: the last block",
         next([](const MemoWritten &w) { return w.End - 1; }), {}, false, false},
        {"next free block 1,000 blocks past the end",
         next([](const MemoWritten &w) { return w.End + 1000; }), {}, true, true},
        {"next free block near the largest number",
         next([](const MemoWritten &) { return 0xFFFFFFF0u; }), {}, true, true},
        {"a file of zeros", [](QByteArray &memo, const MemoKind &, const MemoWritten &) {
             memo.fill('\0');
         }, {1, 2, 3}, true, true},
    };
    int count = 0;
    for (const MemoKind &kind : kMemoKinds)
        for (const MemoDamage &damage : damages)
            CheckMemoDamage(QDir(m_dir.path()), count, kind, damage);
}

TEST_F(DbfEngineTest, DamagedMemoFileReadsAsAnErrorAndIsNotWrittenInto)
{
    const auto cut = [](QByteArray &memo, const MemoKind &, const MemoWritten &) {
        memo.truncate(int(memo.size() / 2));
    };
    const auto zeroed = [](QByteArray &memo, const MemoKind &, const MemoWritten &) {
        memo.replace(512, int(memo.size()) - 512, QByteArray(int(memo.size()) - 512, '\0'));
    };
    int count = 0;
    const auto Check = [&](const MemoKind &kind, const MemoDamage &damage) {
        CheckMemoDamage(QDir(m_dir.path()), count, kind, damage);
    };
    for (const MemoKind &kind : kMemoKinds) {
        // Cut to half: the last memo is gone, and a new one written at the end would land
        // where its record points.
        Check(kind, {"cut to half", cut, {3}, true, true});
        // Zeroed after the header: no memo is left. A dBase III file cannot take a new text
        // at its end (the zeros before it would read as the start of each memo); the others
        // can, and the edit of a lost memo is refused.
        Check(kind, {"blocks after the header zeroed", zeroed, {1, 2, 3}, kind.Db3(), true});
        if (kind.Fox()) {
            // A block size that does not fit the file: the memos read elsewhere, which is
            // no memo; a new one is written in the file's block size, past its end.
            for (int size : {1, 3, 32}) {
                const std::string what = "block size " + std::to_string(size);
                Check(kind, {what.c_str(),
                             [size](QByteArray &memo, const MemoKind &, const MemoWritten &) {
                                 memo[6] = char(size >> 8);
                                 memo[7] = char(size);
                             },
                             {1, 2, 3}, false, true});
            }
        }
        if (kind.type == TCreateHalcyonDataSet::DBaseIV) {
            // A free run after the memos whose next run lies past the end: the file was cut
            // after its chain was written.
            Check(kind, {"a free run leading past the end",
                         [](QByteArray &memo, const MemoKind &kind, const MemoWritten &w) {
                             QByteArray run(512, '\0');
                             run[0] = char(w.End + 6);
                             run[4] = 1;
                             memo += run;
                             SetNextFree(memo, kind, quint32(w.End));
                         },
                         {}, true, true});
        }
        if (kind.Db3()) {
            // The last text without its end marks: it would read on into the next text.
            Check(kind, {"the last text without its end mark",
                         [](QByteArray &memo, const MemoKind &, const MemoWritten &w) {
                             const int mark = int(w.First[2] * 512 + 1100);
                             memo[mark] = memo[mark + 1] = '\0';
                         },
                         {3}, true, true});
        }
    }
}

TEST_F(DbfEngineTest, MemoExtensionFollowsTheCaseOfTheTable)
{
    const std::tuple<const char *, quint8, const char *> cases[] = {
        {"x.dbf", 0x83, "x.dbt"}, {"x.DBF", 0x83, "x.DBT"}, {"x.dbf", 0xF5, "x.fpt"},
        {"x.DBF", 0x8B, "x.DBT"}, {"x.Dbf", 0xF5, "x.Fpt"}, {"x", 0xF5, "x.FPT"}};
    for (const auto &[table, version, memo] : cases)
        EXPECT_EQ(GSobjMemo::MemoFileName(QString::fromLatin1(table), version),
                  QString::fromLatin1(memo));
    // A memo file whose name differs only in case is found.
    const QString file = Build(Path(QStringLiteral("c.dbf")), TCreateHalcyonDataSet::DBaseIII,
                               {"NOTE;M;10;0"});
    {
        TgsDBFTable t(file, QByteArray(), true, false);
        t.Append();
        t.SetFieldBlob(1, "found", 5);
        t.Post();
    }
    ASSERT_TRUE(QFile::rename(Path(QStringLiteral("c.dbt")), Path(QStringLiteral("C.DBT"))));
    EXPECT_EQ(ReadBack(file), QStringList{"found"});
}

// ---- Names of the writer ----

TEST(DbfNames, FieldAndFileNames)
{
    QStringList used;
    const std::pair<const char *, const char *> fields[] = {
        {"Order Date", "ORDERDATE"}, {"order_date", "ORDER_DATE"}, {"1st", "ST"},
        {"123", "FIELD4"}, {"CUSTOMERNAME1", "CUSTOMERNA"}, {"CustomerName1!", "CUSTOMER_1"},
        {"customername1", "CUSTOMER_2"}, {"Grüße", "GRSSE"}};
    for (const auto &[in, out] : fields) {
        const QString name = TDBFDataWriter::MakeFieldName(QString::fromUtf8(in), used);
        EXPECT_EQ(name, QString::fromLatin1(out)) << in;
        used << name;
    }
    for (int i = 3; i <= 9; ++i)
        used << TDBFDataWriter::MakeFieldName(QStringLiteral("CUSTOMERNAME"), used);
    EXPECT_EQ(TDBFDataWriter::MakeFieldName(QStringLiteral("CUSTOMERNAME"), used),
              QStringLiteral("CUSTOME_10"));

    QStringList files;
    files << MakeDBFFileName(QStringLiteral("2024 Sales Report"), files);
    EXPECT_EQ(files.last(), QStringLiteral("SALESREP"));
    EXPECT_EQ(MakeDBFFileName(QStringLiteral("2024 Sales Report"), files),
              QStringLiteral("SALESR_1"));
}

// ---- Support types ----

TEST(DbfSupportTypes, DatesVariantsAndSets)
{
    const TgsDBFDate &dates = TgsDBFDate::Instance();
    const int jan31 = TgsDBFDate::FromDate(QDate(2024, 1, 31));
    EXPECT_EQ(TgsDBFDate::FromDate(QDate(1899, 12, 30)), TgsDBFDate::JulianOffset);
    EXPECT_EQ(dates.JulianToDTOS(jan31), QByteArray("20240131"));
    EXPECT_EQ(dates.TextToJulian("20240131"), jan31);
    EXPECT_EQ(dates.TextToJulian("20241301"), TgsDBFDate::JulianOffset);   // month 13
    EXPECT_EQ(dates.TextToJulian("        "), 0);
    EXPECT_EQ(dates.TextToJulian("00000000"), 0);
    EXPECT_EQ(dates.JulianToDTOS(0), QByteArray(8, ' '));
    EXPECT_EQ(dates.JulianDayOfWeek(jan31), 4);   // a Wednesday
    EXPECT_EQ(dates.TextToJulian("2024-01-31"), jan31);
    EXPECT_THROW(dates.TextToJulian("soon"), EHalcyonError);

    struct Cmp
    {
        QByteArray a, b;
        int prefix, want;
    };
    const Cmp cmps[] = {{"ABC", "ABC  ", 0, 0}, {"ABC  ", "ABC", 0, 0}, {"AB", "ABC", 7, 7},
                        {"ABD", "ABC", 0, 1},
                        // Exact (-1): padding blanks compare on, as index keys are ordered.
                        {"ABC", "ABC  ", -1, 0}, {"", "   ", -1, 0}, {"   ", "", -1, 0},
                        {"A", "A\x01", -1, 1}, {"A", "AB", -1, -1}, {"", "A", 0, 0}};
    for (const Cmp &c : cmps) {
        TgsVariant a, b;
        a.SetString(c.a);
        b.SetString(c.b);
        int pos = 0;
        EXPECT_EQ(a.Compare(&b, pos, nullptr, c.prefix), c.want) << c.a.constData();
    }
    TgsVariant number, date;
    number.SetNumber(3);
    date.SetDate(jan31);
    int pos = 0;
    EXPECT_THROW(number.Compare(&date, pos, nullptr, 0), EHalcyonError);
    TgsVariant text;
    text.SetString("abc");
    text.PadToLength(300);
    EXPECT_EQ(text.Length(), 300);

    TgsHugeSet set;
    set.SetBit(200000, 1);
    EXPECT_EQ(set.PageCount(), 2);
    EXPECT_TRUE(set.Test(200000));
    EXPECT_FALSE(set.Test(300000));
    set.Invert();
    EXPECT_TRUE(set.Test(5));
    EXPECT_FALSE(set.Test(200000));
}

// ---- Region locks ----

TEST_F(DbfEngineTest, RegionLocksBetweenProcessesAndNesting)
{
    const QString file = Build(Path(QStringLiteral("l.dbf")), TCreateHalcyonDataSet::DBaseIII,
                               {"A;C;1;0"});
    // Another process holds the header byte of the default protocol.
    QProcess holder;
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl,os,struct,sys\n"
                                 "fd=os.open(sys.argv[1],os.O_RDWR)\n"
                                 "fcntl.fcntl(fd,fcntl.F_OFD_SETLK,struct.pack('hhqqi',"
                                 "fcntl.F_WRLCK,0,2147483646,1,0))\n"
                                 "print('held',flush=True)\nsys.stdin.read()\n"),
                  file});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    {
        GSO_DiskFile disk(file, true, true);
        disk.Open();
        EXPECT_FALSE(disk.LockRegion(2147483646, 1)) << "refused while the other holds it";
        EXPECT_TRUE(disk.LockRegion(0x40000000, 1));
        EXPECT_TRUE(disk.LockRegion(0x40000000, 1)) << "nesting on the same region";
        EXPECT_EQ(disk.LockCount(), 2);
        try {
            disk.LockRegion(5, 1);
            ADD_FAILURE();
        } catch (const EHalcyonError &e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("Another lock active on file")));
        }
        EXPECT_TRUE(disk.Unlock());
        EXPECT_TRUE(disk.Unlock());
        EXPECT_EQ(disk.LockCount(), 0);
        EXPECT_THROW(disk.Truncate(1), EHalcyonError);   // shared without the whole-file lock
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(30000));
        EXPECT_TRUE(disk.LockRegion(2147483646, 1)) << "granted once the other let go";
        EXPECT_TRUE(disk.UnlockAll());
    }
    // Two objects of one process contend too (locks belong to the open file, not the process).
    GSO_DiskFile a(file, true, true), b(file, true, true);
    a.Open();
    b.Open();
    EXPECT_TRUE(a.LockRegion(100, 1));
    EXPECT_FALSE(b.LockRegion(100, 1));
    b.Close();   // closing another descriptor does not drop a's lock
    GSO_DiskFile c(file, true, true);
    c.Open();
    EXPECT_FALSE(c.LockRegion(100, 1));
}

TEST_F(DbfEngineTest, DiskFileReadsAndNames)
{
    WriteAll(Path(QStringLiteral("r.bin")), QByteArray(100, 'x'));
    GSO_DiskFile disk(Path(QStringLiteral("r.bin")), false, false);
    disk.Open();
    char buf[100];
    EXPECT_EQ(disk.ReadAt(buf, 100, 90), 10);   // short at the end: no error
    EXPECT_EQ(GSO_DiskFile::FullPath(QStringLiteral("a/b.dbf")),
              QDir::current().absoluteFilePath(QStringLiteral("a/b.dbf")));
    GSO_DiskFile missing(Path(QStringLiteral("later.bin")), false, false);
    WriteAll(Path(QStringLiteral("later.bin")), "x");
    EXPECT_THROW(missing.Open(), EHalcyonError) << "missing when the object was made";
}

// ---- Hostile files through the data set ----

TEST_F(DbfEngineTest, BadTablesEndInTheirErrors)
{
    const QString good = Build(Path(QStringLiteral("g.dbf")), TCreateHalcyonDataSet::DBaseIV,
                               {"NAME;C;10;0", "NOTE;M;10;0"});
    {
        TgsDBFTable t(good, QByteArray(), true, false);
        t.Append();
        t.SetFieldString(1, "x");
        t.SetFieldBlob(2, "memo", 4);
        t.Post();
    }
    const QByteArray table = ReadAll(good);
    const QByteArray memo = ReadAll(Path(QStringLiteral("g.dbt")));
    struct Case
    {
        const char *what;
        std::function<void(QByteArray &, QByteArray &)> change;
        const char *error;
    };
    auto setLe = [](QByteArray &b, int at, quint32 v, int width) {
        for (int i = 0; i < width; ++i)
            b[at + i] = char(v >> (8 * i));
    };
    const Case cases[] = {
        {"20-byte file", [](QByteArray &t, QByteArray &) { t.truncate(20); }, "Error on Read"},
        {"version 2", [](QByteArray &t, QByteArray &) { t[0] = 2; }, "Table Header for"},
        {"header beyond the file",
         [&](QByteArray &t, QByteArray &) { setLe(t, 8, 60000, 2); }, "Table Header for"},
        {"record count beyond the file",
         [&](QByteArray &t, QByteArray &) { setLe(t, 4, 1000000, 4); }, "Table Header for"},
        {"field longer than the record",
         [](QByteArray &t, QByteArray &) { t[32 + 16] = char(200); }, "Table Header for"},
        {"record length 0", [&](QByteArray &t, QByteArray &) { setLe(t, 10, 0, 2); },
         "Table Header for"},
        {"memo block beyond the memo file",
         [&](QByteArray &t, QByteArray &) { t.replace(int(t.size()) - 11, 10, "     99999"); },
         "Memo record is bad"},
        {"memo block without its marker",
         [](QByteArray &, QByteArray &m) { m[512] = 'x'; }, "Memo record is bad"},
        {"memo length beyond the file",
         [&](QByteArray &, QByteArray &m) { setLe(m, 516, 0x7FFFFFF0, 4); },
         "Memo record is bad"},
    };
    for (const Case &c : cases) {
        QByteArray t = table, m = memo;
        c.change(t, m);
        const QString file = Path(QStringLiteral("bad.dbf"));
        WriteAll(file, t);
        WriteAll(Path(QStringLiteral("bad.dbt")), m);
        try {
            ReadBack(file);
            ADD_FAILURE() << c.what;
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String(c.error)))
                << c.what << ": " << e.Message().toStdString();
        }
    }
}

TEST_F(DbfEngineTest, MutatedTablesNeverReadOutOfBounds)
{
    // A few thousand tables with random bytes changed: each reads or fails with an engine or
    // data-set error, never a crash (run under the sanitizers too).
    const QString good = Build(Path(QStringLiteral("z.dbf")), TCreateHalcyonDataSet::DBaseIV,
                               {"NAME;C;300;0", "N;N;8;2", "D;D;8;0", "L;L;1;0", "M;M;10;0"});
    {
        TgsDBFTable t(good, QByteArray(), true, false);
        for (int i = 0; i < 3; ++i) {
            t.Append();
            t.SetFieldString(1, "name");
            t.SetFieldFloat(2, 1.5 * i);
            t.SetFieldString(3, "20240101");
            t.SetFieldBoolean(4, i % 2);
            t.SetFieldBlob(5, "memo text", 9);
            t.Post();
        }
    }
    const QByteArray table = ReadAll(good);
    const QByteArray memo = ReadAll(Path(QStringLiteral("z.dbt")));
    QRandomGenerator random(15);
    int failed = 0;
    // Thousands of rewrites: in memory where the machine has a memory file system.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tw-dbf-XXXXXX"));
    const QDir where(shm.isValid() ? shm.path() : m_dir.path());
    const QString file = where.filePath(QStringLiteral("mut.dbf"));
    const QString memoFile = where.filePath(QStringLiteral("mut.dbt"));
    for (int round = 0; round < 3000; ++round) {
        QByteArray t = table, m = memo;
        QByteArray &target = round % 3 == 2 ? m : t;
        const int changes = 1 + int(random.bounded(4));
        for (int k = 0; k < changes; ++k)
            target[int(random.bounded(int(target.size())))] = char(random.bounded(256));
        if (round % 7 == 0)
            target.truncate(int(random.bounded(int(target.size()))));
        WriteAll(file, t);
        WriteAll(memoFile, m);
        try {
            THalcyonDataSet ds;
            ds.SetTableName(file);
            ds.Open();
            for (; !ds.Eof(); ds.Next())
                for (int i = 0; i < ds.FieldCount(); ++i)
                    if (!ds.Field(i)->IsNull())
                        ds.Field(i)->AsBytes();
        } catch (const Exception &) {
            ++failed;
        }
    }
    EXPECT_GT(failed, 0);
}

// ---- The writer's per-field plan ----

TEST_F(DbfEngineTest, WriterKeepsDigitsAndLeavesNullBlank)
{
    std::vector<std::vector<QVariant>> rows = {
        {QStringLiteral("0.000012"), QStringLiteral("9007199254740993"), 12.5, true,
         QStringLiteral("abc")},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("-123456.6543210"), QStringLiteral("-1"), qInf(), false,
         QStringLiteral("ÄÖÜ")},
    };
    TMemoryDataSet data({{QStringLiteral("dec"), ftFMTBcd, 12, 6},
                         {QStringLiteral("big"), ftLargeint},
                         {QStringLiteral("f"), ftFloat},
                         {QStringLiteral("b"), ftBoolean},
                         {QStringLiteral("s"), ftString, 0, 0, 2}},
                        rows);
    TDBFDataWriter writer;
    const QString file = Path(QStringLiteral("plan.dbf"));
    Supports<IFileWritable>(writer.GetDBFProperties())->SetFileName(file);
    data.Open();
    writer.BeginWrite(&data);
    writer.WriteNextRecord(&data);
    data.Next();
    writer.WriteNextRecord(&data);
    data.Next();
    // "ÄÖÜ" needs 6 bytes; the field of a 2-character column holds 8: it fits.
    writer.WriteNextRecord(&data);
    writer.CompleteWrite();
    writer.EndWrite();
    const QByteArray bytes = ReadAll(file);
    const int header = 32 * 5 + 33;
    EXPECT_EQ(bytes.mid(32 + 16, 2), QByteArray("\x0E\x06"));   // N;14;6
    const int record = 1 + 14 + 21 + 20 + 1 + 8;
    EXPECT_EQ(bytes.mid(header, record),
              QByteArray(" ") + "      0.000012" + "     9007199254740993"
                  + "             12.5000" + "T" + "abc     ");
    EXPECT_EQ(bytes.mid(header + record, record), QByteArray(record, ' ')) << "NULL is blank";
    EXPECT_EQ(bytes.mid(header + 2 * record + 1, 14), QByteArray("-123456.654321"));
    EXPECT_EQ(bytes.mid(header + 2 * record + 36, 20), QByteArray(20, ' ')) << "infinity";

    // A text longer than its field fails the record naming the field; nothing is cut.
    TMemoryDataSet tooLong({{QStringLiteral("s"), ftString, 0, 0, 1}},
                           {{QStringLiteral("😀😀")}});
    TDBFDataWriter second;
    Supports<IFileWritable>(second.GetDBFProperties())->SetFileName(Path(QStringLiteral("l.dbf")));
    tooLong.Open();
    second.BeginWrite(&tooLong);
    try {
        second.WriteNextRecord(&tooLong);
        ADD_FAILURE();
    } catch (const EDataWriterError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("'s'"))) << e.Message().toStdString();
    }
    second.EndWrite();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("l.dbf"))));   // a failed object leaves none

    // Nor is a decimal rounded to its field's decimals: a digit that would go fails it.
    TMemoryDataSet finer({{QStringLiteral("dec"), ftFMTBcd, 12, 6}},
                         {{QStringLiteral("1.5")}, {QStringLiteral("-123456.6543215")}});
    TDBFDataWriter third;
    Supports<IFileWritable>(third.GetDBFProperties())->SetFileName(Path(QStringLiteral("r.dbf")));
    finer.Open();
    third.BeginWrite(&finer);
    third.WriteNextRecord(&finer);
    finer.Next();
    try {
        third.WriteNextRecord(&finer);
        ADD_FAILURE();
    } catch (const EDataWriterError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'dec' in row 2: the value -123456.6543215 "
                                              "does not fit its DBF field N(14,6)"));
    }
    third.EndWrite();
}

// An exact decimal is laid out with its field's places: zeros added or dropped, a sign only
// for a value that is not zero.
TEST_F(DbfEngineTest, WriterLaysDecimalsOutInTheirPlaces)
{
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"42", "     42.000000"},
        {"-7.5", "     -7.500000"},
        {"0.1234560000", "      0.123456"},
        {"-0.000000", "      0.000000"},
        {"-0", "      0.000000"},
        {"-1000000", "-1000000.000000"},
        {"1234567.000001", "1234567.000001"},
    };
    std::vector<std::vector<QVariant>> rows;
    for (const auto &c : cases)
        rows.push_back({QString::fromLatin1(c.first)});
    TMemoryDataSet data({{QStringLiteral("dec"), ftFMTBcd, 14, 6}}, rows);
    TDBFDataWriter writer;
    const QString file = Path(QStringLiteral("places.dbf"));
    Supports<IFileWritable>(writer.GetDBFProperties())->SetFileName(file);
    data.Open();
    writer.BeginWrite(&data);
    for (size_t i = 0; i < cases.size(); ++i) {
        writer.WriteNextRecord(&data);
        data.Next();
    }
    writer.CompleteWrite();
    writer.EndWrite();
    const QByteArray bytes = ReadAll(file);
    const int header = 32 * 1 + 33;
    const int width = bytes.at(32 + 16);
    ASSERT_EQ(width, 16);   // N;16;6
    for (size_t i = 0; i < cases.size(); ++i) {
        const QByteArray field = bytes.mid(header + int(i) * (1 + width) + 1, width);
        EXPECT_EQ(field, QByteArray(cases[i].second).rightJustified(width, ' '))
            << cases[i].first;
    }
}

namespace {

/// The memory data set that also hands each value over as its UTF-8 text, as a driver that
/// fetches values as text does: the writer then takes its paths from the text.
class TTextDataSet : public TMemoryDataSet
{
public:
    using TMemoryDataSet::TMemoryDataSet;
    bool ValueAsUtf8(int col, QByteArrayView &out) override
    {
        m_text.resize(size_t(FieldCount()));
        m_text[size_t(col)] = ValueIsNull(col) ? QByteArray() : ValueAsString(col).toUtf8();
        out = m_text[size_t(col)];
        return true;
    }

private:
    std::vector<QByteArray> m_text;
};

struct TWritten
{
    QByteArray Records;   ///< the table after its header
    QStringList Messages;   ///< warnings, and the failure of a record that failed
};

TWritten WriteTable(TDataSet &data, const QString &file)
{
    TDBFDataWriter writer;
    TWritten out;
    writer.OnWarning = [&out](TCoreDataWriter *, const QString &text) { out.Messages << text; };
    Supports<IFileWritable>(writer.GetDBFProperties())->SetFileName(file);
    data.Open();
    writer.BeginWrite(&data);
    try {
        for (; !data.Eof(); data.Next())
            writer.WriteNextRecord(&data);
        writer.CompleteWrite();
    } catch (const Exception &e) {
        out.Messages << e.Message();
    }
    writer.EndWrite();
    const QByteArray bytes = ReadAll(file);
    out.Records = bytes.mid(qMin<qsizetype>(bytes.size(), 32 + 32 * data.FieldCount() + 1));
    return out;
}

} // namespace

// Integers and decimals a driver hands over as text are written from their digits where
// those are the value's own, doubles' rounding is counted without reading the text back: each
// table comes out as from the values, byte for byte, with the same warnings and failures.
TEST_F(DbfEngineTest, WriterTakesTextValuesAsFromTheirNumbers)
{
    // decimal N(16,6), integer N(11), bigint N(21), double N(20,4)
    const std::vector<std::vector<QVariant>> rows = {
        {QStringLiteral("42"), QStringLiteral("0"), QStringLiteral("9007199254740993"), 0.1,
         QStringLiteral("2024-01-31"), QStringLiteral("2024-01-31 07:05:09")},
        {QStringLiteral("-0.000000"), QStringLiteral("-1"),
         QStringLiteral("-999999999999999999"), 1.0 / 3.0,
         QStringLiteral("0999-12-31"), QStringLiteral("0999-12-31 23:59:59")},
        {QStringLiteral("-0"), QStringLiteral("-0"), QStringLiteral("-9223372036854775807"),
         -0.00004,
         QStringLiteral("2023-02-29"), QStringLiteral("2024-01-31T07:05:09")},
        {QStringLiteral("007.50"), QStringLiteral("007"), QStringLiteral("+5"), -0.0,
         QStringLiteral("2000-02-29"), QStringLiteral("2024-01-31 24:00:00")},
        {QStringLiteral("-00.0"), QStringLiteral("+12"), QStringLiteral("1000000000000000000"),
         0.00005,
         QStringLiteral("2024-1-31"), QStringLiteral("2024-01-31 07:05:09.5")},
        {QStringLiteral("0.1234560000"), QStringLiteral("2147483647"),
         QStringLiteral("123456789012345678"), 0.1 + 0.2,
         QStringLiteral("2024-01-31 00:00:00"), QStringLiteral("2024-01-31 07:5:09")},
        {QStringLiteral("-12345678.5"), QStringLiteral("-2147483648"), QStringLiteral("1"),
         12345678901.2345,
         QStringLiteral("2024-13-01"), QStringLiteral("2000-02-29 12:00:00")},
        {QStringLiteral(".5"), QStringLiteral("12"), QStringLiteral("2"), 99999999999.9999,
         QStringLiteral("1900-01-01"), QStringLiteral("2024-01-31 23:59:60")},
        {QStringLiteral("5."), QStringLiteral("13"), QStringLiteral("3"), 123456789012.3456,
         QStringLiteral("9999-12-31"), QStringLiteral("2024-02-30 00:00:00")},
        {QStringLiteral("0000"), QStringLiteral("14"), QStringLiteral("4"), 2.5,
         QStringLiteral("2024-01-31"), QStringLiteral("2024-01-31 00:00:00")},
        {QStringLiteral(" 12.5 "), QStringLiteral("15"), QStringLiteral("5"), -7.00005,
         QStringLiteral("2024-01-31"), QStringLiteral("2024-01-31 00:00:00")},
        {QStringLiteral("+3.25"), QStringLiteral("16"), QStringLiteral("6"), 1e-300,
         QStringLiteral("2024-01-31"), QStringLiteral("2024-01-31 00:00:00")},
        {QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant()},
        {QStringLiteral("123456789.123450"), QStringLiteral("17"), QStringLiteral("7"), 1e14,
         QStringLiteral("2024-01-31"), QStringLiteral("2024-01-31 00:00:00")},
    };
    const std::vector<TMemoryDataSet::Column> columns = {
        {QStringLiteral("dec"), ftFMTBcd, 14, 6},
        {QStringLiteral("i"), ftInteger},
        {QStringLiteral("big"), ftLargeint},
        {QStringLiteral("f"), ftFloat},
        {QStringLiteral("d"), ftDate},
        {QStringLiteral("ts"), ftDateTime}};
    TMemoryDataSet values(columns, rows);
    TTextDataSet texts(columns, rows);
    const TWritten exact = WriteTable(values, Path(QStringLiteral("values.dbf")));
    const TWritten fast = WriteTable(texts, Path(QStringLiteral("texts.dbf")));
    EXPECT_EQ(fast.Records, exact.Records);
    EXPECT_EQ(fast.Messages, exact.Messages);
    EXPECT_EQ(exact.Records.mid(13 * (1 + 16 + 11 + 21 + 20 + 8 + 19) + 1, 16),
              QByteArray("123456789.123450"));
    const int record = 1 + 16 + 11 + 21 + 20 + 8 + 19;
    ASSERT_EQ(exact.Records.size(), qsizetype(rows.size()) * record + 1);
    const QByteArray first = exact.Records.left(record);
    EXPECT_EQ(first, QByteArray(" ") + "       42.000000" + "          0"
                         + "     9007199254740993" + "              0.1000" + "20240131"
                         + "2024-01-31 07:05:09");
    EXPECT_EQ(exact.Records.mid(3 * record, record),
              QByteArray(" ") + "        7.500000" + "          7" + "                    5"
                  + "              0.0000" + "20000229" + "2024-02-01 00:00:00")
        << "24:00 is no field text: the value's own date and time are written";
    EXPECT_EQ(exact.Records.mid(6 * record + 1, 16), QByteArray("-12345678.500000"))
        << "the widest value: the sign takes the place of a digit";
    // Rounded: 1/3, -0.00004, 0.00005, 0.1 + 0.2, -7.00005 (1e-300 too); 12345678901.2345
    // and 99999999999.9999 are the doubles nearest their 15 digits.
    EXPECT_EQ(exact.Messages,
              QStringList({QStringLiteral("6 values of field 'f' rounded to 4 decimals")}));

    // Values that do not fit fail alike, naming the source's text.
    const std::vector<std::vector<QVariant>> misfits[] = {
        {{QStringLiteral("-1234567890.5"), 1, 1, 1.0, QVariant(), QVariant()}},
        {{QStringLiteral("1.0000005"), 1, 1, 1.0, QVariant(), QVariant()}},
        {{QStringLiteral("1"), QStringLiteral("123456789012"), 1, 1.0, QVariant(), QVariant()}},
        {{QStringLiteral("١٢"), 1, 1, 1.0, QVariant(), QVariant()}},
    };
    int n = 0;
    for (const auto &misfit : misfits) {
        SCOPED_TRACE(++n);
        TMemoryDataSet a(columns, misfit);
        TTextDataSet b(columns, misfit);
        const TWritten wa = WriteTable(a, Path(QStringLiteral("a%1.dbf").arg(n)));
        const TWritten wb = WriteTable(b, Path(QStringLiteral("b%1.dbf").arg(n)));
        EXPECT_EQ(wb.Messages, wa.Messages);
        EXPECT_EQ(wa.Messages.size(), 1);
    }
}

TEST_F(DbfEngineTest, WriterRefusesAnExistingTarget)
{
    const QString file = Path(QStringLiteral("exists.dbf"));
    WriteAll(file, "keep");
    TMemoryDataSet data({{QStringLiteral("id"), ftInteger}}, {{1}});
    TDBFDataWriter writer;
    Supports<IFileWritable>(writer.GetDBFProperties())->SetFileName(file);
    data.Open();
    try {
        writer.BeginWrite(&data);
        ADD_FAILURE();
    } catch (const EDataWriterError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File '%1' already exists!").arg(file));
    }
    writer.EndWrite();
    EXPECT_EQ(ReadAll(file), QByteArray("keep"));
}

// Writes held back come out as if written at once, whatever their order: each sequence is
// applied to a plain byte model too; reads between the writes and the file after Close must
// equal the model.
TEST_F(DbfEngineTest, DiskFileWritesHeldBackLandAsWritten)
{
    struct Write
    {
        qint64 Position;
        QByteArray Bytes;
    };
    const QByteArray block(700000, 'b');
    const std::vector<std::pair<const char *, std::vector<Write>>> cases = {
        {"appends and a header rewritten at the start",
         {{0, "HEAD"}, {4, "r1\x1A"}, {6, "r2\x1A"}, {0, "HEAd"}, {8, "r3\x1A"}, {0, "head"}}},
        {"a write inside a range and one over its start",
         {{10, "0123456789"}, {13, "xy"}, {8, "abcd"}}},
        {"a write joining two ranges across a gap", {{0, "aaaa"}, {10, "bbbb"}, {2, "cccccccccc"}}},
        {"more ranges than are held", {{0, "a"}, {10, "b"}, {20, "c"}, {30, "d"}, {40, "e"}, {5, "f"}}},
        {"past a megabyte", {{0, "start"}, {5, block}, {5 + block.size(), block}, {0, "START"}}},
        {"over what the file held", {{2, "new"}, {200, "end"}}},
    };
    for (const auto &[what, writes] : cases) {
        const QString file = Path(QStringLiteral("held.bin"));
        QByteArray model(20, '.');   // the file before the writes
        WriteAll(file, model);
        {
            GSO_DiskFile disk(file, true, false);
            disk.Open();
            disk.SetWriteBehind(true);
            for (const Write &w : writes) {
                disk.WriteAt(w.Bytes.constData(), w.Bytes.size(), w.Position);
                if (model.size() < w.Position + w.Bytes.size())
                    model.resize(w.Position + w.Bytes.size(), '\0');
                model.replace(w.Position, w.Bytes.size(), w.Bytes);
                QByteArray seen(model.size() + 10, '?');
                EXPECT_EQ(disk.ReadAt(seen.data(), seen.size(), 0), model.size()) << what;
                seen.truncate(model.size());
                EXPECT_TRUE(seen == model) << what;
                EXPECT_EQ(disk.FileSize(), model.size()) << what;
            }
            disk.Close();
        }
        EXPECT_TRUE(testsupport::FileContents(file) == model) << what;
    }
}

// A held-back file that grows by tens of MiB hands what it appended to the disk as it goes:
// its flushes, a header rewritten between them and its close leave the bytes as written.
TEST_F(DbfEngineTest, DiskFileGrowingPastStretchesFlushesWhole)
{
    const QString file = Path(QStringLiteral("big.bin"));
    WriteAll(file, QByteArray(32, 'h'));
    QByteArray model(32, 'h');
    {
        GSO_DiskFile disk(file, true, false);
        disk.Open();
        disk.SetWriteBehind(true);
        const QByteArray record(4000, 'r');
        for (int i = 0; i < 6000; ++i) {   // 24 MB, the header rewritten with each record
            const QByteArray head = QByteArray::number(i).rightJustified(32, '.');
            disk.WriteAt(record.constData(), record.size(), model.size());
            disk.WriteAt(head.constData(), head.size(), 0);
            model.append(record);
            model.replace(0, 32, head);
            if (i == 3000)
                disk.Flush();
        }
        disk.Flush();
        disk.WriteAt("tail", 4, model.size());
        model.append("tail");
        disk.Close();
    }
    EXPECT_TRUE(testsupport::FileContents(file) == model);
}

// A table whose writes are held back has its record count on disk whenever its records are:
// after a flush and when holding back ends, not only when it closes.
TEST_F(DbfEngineTest, HeldBackTableCountsItsRecordsOnDisk)
{
    const QString file = Build(Path(QStringLiteral("c.dbf")), TCreateHalcyonDataSet::DBaseIII,
                               {"A;C;3;0"});
    auto countOnDisk = [&file] {
        const QByteArray h = ReadAll(file);
        return h.size() < 8 ? -1 : int(Le32(reinterpret_cast<const quint8 *>(h.constData() + 4)));
    };
    TgsDBFTable t(file, QByteArray(), true, false);
    t.SetWriteBehind(true);
    for (const char *v : {"one", "two", "six"}) {
        t.Append();
        t.SetFieldString(1, v);
    }
    t.Post();
    t.Table()->Flush();
    EXPECT_EQ(countOnDisk(), 3);
    EXPECT_EQ(ReadBack(file), (QStringList{"one", "two", "six"}));
    t.Append();
    t.SetFieldString(1, "ten");
    t.Post();
    t.SetWriteBehind(false);
    EXPECT_EQ(countOnDisk(), 4);
    t.Append();   // written at once again, with its count
    t.SetFieldString(1, "end");
    t.Post();
    EXPECT_EQ(countOnDisk(), 5);
    EXPECT_EQ(ReadBack(file).value(4), QStringLiteral("end"));
}

// Numbers into N fields: correctly rounded, an exact tie away from zero (carrying into a new
// digit), and a value that rounds to zero without its sign.
TEST_F(DbfEngineTest, NumbersRoundHalfAwayFromZero)
{
    const QString file = Build(Path(QStringLiteral("n.dbf")), TCreateHalcyonDataSet::DBaseIII,
                               {"N2;N;10;2", "N0;N;10;0"});
    DBFObject t(file, false, true, QByteArray());
    t.BlankRecord();
    const std::vector<std::tuple<double, const char *, const char *>> cases = {
        // value, at 2 places, at none
        {0.125, "0.13", "0"},
        {-0.125, "-0.13", "0"},
        {2.5, "2.50", "3"},
        {-2.5, "-2.50", "-3"},
        {0.375, "0.38", "0"},
        {9.995, "9.99", "10"},     // 9.99499999... in binary: no tie
        {99.995, "100.00", "100"},
        {99.5, "99.50", "100"},
        {-999.5, "-999.50", "-1000"},
        {-0.001, "0.00", "0"},
        {-0.0, "0.00", "0"},
        {1.0 / 3.0, "0.33", "0"},
    };
    for (const auto &[value, two, none] : cases) {
        t.PutFieldNumberNo(1, value);
        t.PutFieldNumberNo(2, value);
        EXPECT_EQ(t.GetFieldRawNo(1).trimmed(), QByteArray(two)) << value;
        EXPECT_EQ(t.GetFieldRawNo(2).trimmed(), QByteArray(none)) << value;
    }
}

// A number field's text is the fixed-point text Qt gives, across magnitudes and places (the
// 64-bit rounding below 10^18 units of the last place and the general one above).
TEST(DbfNumberText, FixedTextOfRandomDoubles)
{
    QRandomGenerator random(20240131);
    char out[FixedNumberRoom];
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const int places = int(random.bounded(8)) * (i % 5 == 0 ? 3 : 1);   // 0-21
        // A random mantissa at a random power of two: 2^-60 to 2^70.
        const double value = std::ldexp(double(random.generate64() >> 11) / 9007199254740992.0,
                                        int(random.bounded(131)) - 60)
                             * (random.bounded(2) ? -1 : 1);
        QByteArray want = QByteArray::number(value, 'f', places);
        const QByteArray got(out, FixedNumberText(value, places, out));
        if (got != want) {
            ADD_FAILURE() << value << " at " << places << ": " << got.constData() << " not "
                          << want.constData();
            if (++checked > 10)
                break;
        }
    }
    // Exact ties and their neighbours at the edge of the 64-bit rounding.
    for (const double value : {0.5, 1.5, 2.5, -2.5, 0.125, 999999999999999.5,
                               99999999999999.99, 0.00005, 1e-300, -1e-300}) {
        for (const int places : {0, 1, 2, 4, 18}) {
            const QByteArray got(out, FixedNumberText(value, places, out));
            EXPECT_EQ(got, QByteArray::number(value, 'f', places)) << value << " " << places;
        }
    }
}
