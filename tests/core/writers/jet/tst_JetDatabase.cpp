// The Jet 4 file layer, read back by mdbtools.

#include "core/writers/jet/JetDatabase.h"
#include "tests/core/writers/jet/RefusedFiles.h"
#include "tests/support/MdbTools.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <functional>

using namespace Jet;
using testsupport::MdbExportRows;
using testsupport::FileSha256;
using testsupport::MdbOutput;

namespace {

// A reader error becomes a non-fatal failure and the rows read so far are still returned, so
// callers assert the row count before they index. Row 0 holds the column names and the data starts
// at row 1.
QList<QStringList> Export(const QString &file, const QString &table)
{
    QString error;
    const QList<QStringList> rows = MdbExportRows(file, table, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return rows;
}

TColumnDef Col(const char *name, TColumnType type, int size = 0, bool fixed = false,
               bool autoIncrement = false)
{
    return TColumnDef{QString::fromUtf8(name), type, size, fixed, autoIncrement};
}

class JetDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Hidden and system entries are included so that a working copy left behind by the writer
    // shows up in the comparison. The list comes back sorted by name, so expected lists must be in
    // that order too.
    QStringList FolderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    /// A new database at \a file with one table of \a rows rows (id, name).
    void MakeSimple(const QString &file, const QString &table, int rows)
    {
        // The order of calls matters throughout these tests: set the fields by column index,
        // PostRow for each row, Finish for the table, then Commit for the database.
        auto db = TJetDatabase::CreateNew(file);
        auto t = db->CreateTable(table, {Col("id", ctLong), Col("name", ctText, 50)});
        for (int i = 0; i < rows; ++i) {
            t->SetInteger(0, i);
            t->SetText(1, QStringLiteral("row %1").arg(i));
            t->PostRow();
        }
        t->Finish();
        db->Commit();
    }

    QTemporaryDir m_dir;
};

TEST_F(JetDatabaseTest, NewDatabaseIsJet4AndListsExactlyItsTables)
{
    const QString file = Path("new.mdb");
    {
        // The block ends the database object's life before the tools read the file, so the checks
        // see only what Commit left on disk.
        auto db = TJetDatabase::CreateNew(file);
        // A table that is finished without a posted row must still be listed, with a row count of
        // 0.
        db->CreateTable(QStringLiteral("Empty"), {Col("a", ctLong)})->Finish();
        auto t = db->CreateTable(QStringLiteral("Some"), {Col("a", ctLong)});
        t->SetInteger(0, 7);
        t->PostRow();
        t->Finish();
        EXPECT_FALSE(QFile::exists(file)) << "the target appears only at Commit";
        db->Commit();
    }
    EXPECT_EQ(MdbOutput(QStringLiteral("ver"), {file}).trimmed(), QStringLiteral("JET4"));
    EXPECT_EQ(MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file})
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({QStringLiteral("Empty"), QStringLiteral("Some")}));
    // With -S the system tables are listed as well. They are checked by name only, so further
    // system tables would not fail the test.
    const QStringList system = MdbOutput(QStringLiteral("tables"), {QStringLiteral("-S"),
                                                             QStringLiteral("-1"), file})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char *name : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"})
        EXPECT_TRUE(system.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(MdbOutput(QStringLiteral("count"), {file, QStringLiteral("Empty")}).trimmed(),
              QStringLiteral("0"));
    EXPECT_EQ(Export(file, QStringLiteral("Some")),
              (QList<QStringList>{{QStringLiteral("a")}, {QStringLiteral("7")}}));
    // Commit must leave nothing but the target, so no working copy stays next to it.
    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral("new.mdb")}));
}

TEST_F(JetDatabaseTest, ValuesThatDoNotFitFailNamingTableColumnRowAndSize)
{
    // Each case sets one value just past its column's limit, such as 4 characters for 3, 32768 for
    // a maximum of 32767, or -1 for a byte column. Error is a fragment that the message must
    // contain.
    const struct
    {
        TColumnDef Column;
        std::function<void(TJetTableWriter &)> Set;
        const char *Error;
    } cases[] = {
        {Col("t", ctText, 3), [](TJetTableWriter &w) { w.SetText(0, QStringLiteral("abcd")); },
         "Row 2 of the table 'T', column 't': the text is 4 characters long; the column holds "
         "at most 3"},
        {Col("b", ctBinary, 2), [](TJetTableWriter &w) { w.SetBytes(0, QByteArray(3, 'x')); },
         "Row 2 of the table 'T', column 'b': the value is 3 bytes long; the column holds at "
         "most 2"},
        {Col("s", ctInteger), [](TJetTableWriter &w) { w.SetInteger(0, 32768); },
         "column 's': the value 32768 is outside the range of a Integer column (-32768 to "
         "32767)"},
        {Col("l", ctLong), [](TJetTableWriter &w) { w.SetInteger(0, -2147483649LL); },
         "column 'l': the value -2147483649 is outside the range"},
        {Col("y", ctByte), [](TJetTableWriter &w) { w.SetInteger(0, -1); },
         "column 'y': the value -1 is outside the range"},
    };
    const QString file = Path("fit.mdb");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Error);
        // Nothing in this loop is committed, so each pass can start a new database at the same
        // path.
        auto db = TJetDatabase::CreateNew(file);
        auto t = db->CreateTable(QStringLiteral("T"), {c.Column});
        // Posting an empty row first makes the failing one row 2, which proves that the message
        // counts rows from 1 and names the row being filled. The error is expected from the
        // setter, before PostRow.
        t->PostRow();   // row 1: NULL
        try {
            c.Set(*t);
            ADD_FAILURE() << "no error";
        } catch (const EJetError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Error)))
                << e.Message().toStdString();
        }
    }
    // A row that cannot fit a page even with its long values moved out.
    std::vector<TColumnDef> wide;
    // Each value fits its own column, so the setters accept all nine and only PostRow can see the
    // excess. The text takes 9 * 255 * 2 = 4590 bytes, and the remaining 26 of the 4616 are the
    // row's own bookkeeping.
    for (int i = 0; i < 9; ++i)
        wide.push_back(Col(QStringLiteral("c%1").arg(i).toUtf8().constData(), ctText, 255));
    auto db = TJetDatabase::CreateNew(file);
    auto t = db->CreateTable(QStringLiteral("W"), wide);
    for (int i = 0; i < 9; ++i)
        t->SetText(i, QString(255, QLatin1Char('x')));
    try {
        t->PostRow();
        ADD_FAILURE() << "no error";
    } catch (const EJetError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Row 1 of the table 'W' needs 4616 "
                                                          "bytes; a row holds at most 4080")))
            << e.Message().toStdString();
    }
    db.reset();   // never committed: no file, no working copy left
    EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(QLatin1Char(' ')).toStdString();
}

/// A memo of \a bytes bytes in the file. mdb-export writes at most about 200,000 bytes of
/// one memo, so long memos are mostly ASCII (one UTF-8 byte per two bytes in the file).
QString MemoText(int bytes)
{
    // An odd size is rounded up to a whole character: 4081 gives 1000 accented characters, 1040
    // 'q' and one 'z', which is 2041 characters or 4082 bytes. For 300000 the export has to write
    // 151,000 UTF-8 bytes, which stays below the tool's limit.
    const int chars = bytes / 2;
    const int accented = std::min(chars, 1000);
    return QString(accented, QChar(u'é')) + QString(chars - accented, QLatin1Char('q'))
           + QString(bytes % 2, QLatin1Char('z'));
}

TEST_F(JetDatabaseTest, LongValuesInlineInOneRowAndInChainsReadBackWhole)
{
    const QString file = Path("long.mdb");
    // The sizes run from empty to many pages. 4080 is the most a row can hold, so 4080 and 4081
    // test both sides of that limit.
    const int sizes[] = {0, 1, 255, 256, 2000, 4080, 4081, 10000, 200000, 300000};
    {
        auto db = TJetDatabase::CreateNew(file);
        auto t = db->CreateTable(QStringLiteral("L"),
                                 {Col("n", ctLong), Col("m", ctMemo), Col("o", ctOle)});
        int n = 0;
        // Repeating the sizes places small values after large ones as well, on pages that earlier
        // rows have already partly filled.
        for (int round = 0; round < 3; ++round) {
            for (int size : sizes) {
                t->SetInteger(0, n++);
                t->SetText(1, MemoText(size));
                QByteArray bytes(size, '\0');
                // The pattern depends on the row as well as the position, so bytes taken from
                // another row's value or from a wrong place in the chain show up. n has already
                // been raised here: row 0 uses n = 1 and starts with "BIP".
                for (int i = 0; i < size; ++i)
                    bytes[i] = char('A' + (i * 7 + n) % 26);   // no zero bytes (see README)
                t->SetBytes(2, bytes);
                t->PostRow();
            }
        }
        t->Finish();
        db->Commit();
    }
    const QList<QStringList> rows = Export(file, QStringLiteral("L"));
    ASSERT_EQ(rows.size(), 1 + 3 * int(std::size(sizes)));
    int n = 0;
    for (int round = 0; round < 3; ++round) {
        for (int size : sizes) {
            // The extra 1 skips the header row. n is raised before the pattern is rebuilt, as in
            // the writing loop; otherwise every expected byte would be off by one letter.
            const QStringList &row = rows[1 + n];
            ++n;
            SCOPED_TRACE(size);
            EXPECT_EQ(row[0], QString::number(n - 1));
            const QString memo = MemoText(size);
            // An empty memo is expected to read back as NULL, while the empty binary value below
            // is expected as an empty string.
            EXPECT_EQ(row[1], memo.isEmpty() ? QStringLiteral("<NULL>") : memo);
            QByteArray bytes(size, '\0');
            for (int i = 0; i < size; ++i)
                bytes[i] = char('A' + (i * 7 + n) % 26);
            // The export gives binary values as upper-case hex, two digits for each byte.
            EXPECT_EQ(row[2], QString::fromLatin1(bytes.toHex().toUpper()));
        }
    }
}

TEST_F(JetDatabaseTest, TableOverManyPagesUsesAnIndirectUsageMap)
{
    // 70,000 rows take about 700 pages, more than one 512-page map holds.
    const QString file = Path("many.mdb");
    MakeSimple(file, QStringLiteral("Many"), 70000);
    EXPECT_EQ(MdbOutput(QStringLiteral("count"), {file, QStringLiteral("Many")}).trimmed(),
              QStringLiteral("70000"));
    const QList<QStringList> rows = Export(file, QStringLiteral("Many"));
    ASSERT_EQ(rows.size(), 70001);
    // The assertion stops at the first wrong row, which keeps one misplaced page from printing
    // thousands of failures.
    for (int i = 0; i < 70000; ++i)
        ASSERT_EQ(rows[i + 1], QStringList({QString::number(i), QStringLiteral("row %1").arg(i)}))
            << i;
}

TEST_F(JetDatabaseTest, TablesAreAddedAndDroppedInACopyAndDroppedPagesAreUsedAgain)
{
    const QString file = Path("grow.mdb");
    MakeSimple(file, QStringLiteral("A"), 3000);
    {
        auto db = TJetDatabase::OpenCopy(file);
        // The table was created as "A", so this lookup, like the DropTable calls below, relies on
        // table names being compared without regard to case.
        EXPECT_TRUE(db->HasTable(QStringLiteral("a")));
        auto t = db->CreateTable(QStringLiteral("B"), {Col("x", ctLong)});
        t->SetInteger(0, 1);
        t->PostRow();
        t->Finish();
        db->Commit();
    }
    EXPECT_EQ(MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file})
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    // Measured after B was added, so the rounds below start from a file that already holds both
    // tables.
    const qint64 size = QFileInfo(file).size();
    // Each round replaces A with a table of the same columns and row count, and "new 5" is as long
    // as "row 5", so the space needed stays the same. Repeating it would expose even a few pages
    // lost on each drop.
    for (int round = 0; round < 3; ++round) {
        auto db = TJetDatabase::OpenCopy(file);
        db->DropTable(QStringLiteral("a"));
        auto t = db->CreateTable(QStringLiteral("A"),
                                 {Col("id", ctLong), Col("name", ctText, 50)});
        for (int i = 0; i < 3000; ++i) {
            t->SetInteger(0, -i);
            t->SetText(1, QStringLiteral("new %1").arg(i));
            t->PostRow();
        }
        t->Finish();
        db->Commit();
    }
    EXPECT_LE(QFileInfo(file).size(), size) << "the dropped table's pages were not used again";
    // The new A is listed after B because its catalog entry was made later.
    EXPECT_EQ(MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file})
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({QStringLiteral("B"), QStringLiteral("A")}));
    const QList<QStringList> rows = Export(file, QStringLiteral("A"));
    ASSERT_EQ(rows.size(), 3001);
    EXPECT_EQ(rows[3000], QStringList({QStringLiteral("-2999"), QStringLiteral("new 2999")}));
    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral("grow.mdb")}));
}

/// RC4 of the header block, to make files this writer must refuse.
void MaskHeader(QByteArray &file)
{
    // The cipher is an XOR with a keystream that starts afresh on each call, so calling the
    // function twice restores the bytes. That lets a test unmask the header, change a byte and
    // mask it again.
    const quint8 key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    quint8 s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    // Key schedule: the 256-entry permutation is shuffled by the key, whose four bytes are used in
    // turn.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    // The 128 bytes from 0x18 to 0x97 are masked; bytes before and after them stay readable as
    // they are.
    for (int n = 0, i = 0, j = 0; n < 128; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        file[0x18 + n] = char(quint8(file[0x18 + n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

TEST_F(JetDatabaseTest, FilesOfOtherLayoutsAreRefusedAndLeftAlone)
{
    const QString ours = Path("ours.mdb");
    MakeSimple(ours, QStringLiteral("T"), 5);
    QFile f(ours);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // Each entry has a label, an edit that spoils one aspect of a good file, and a fragment of the
    // expected error. Starting from a file that this writer made means that the edit alone is the
    // cause of the refusal.
    jettest::ExpectRefusedUntouched(good, Path("other.mdb"), {
        {"random", [](QByteArray &b) {
             // The bytes look random but are computed from the position, so every run tests the
             // same content.
             for (qsizetype i = 0; i < b.size(); ++i)
                 b[i] = char((i * 2654435761u) >> 13);
         }, "not a Jet database"},
        {"jet3", [](QByteArray &b) { b[0x14] = 0; }, "Jet 3 database"},
        {"ace", [](QByteArray &b) {
             std::memcpy(b.data() + 4, "Standard ACE DB", 15);
             b[0x14] = 2;
         }, "ACE"},
        {"encrypted", [](QByteArray &b) {
             // Offset 0x3E lies in the masked block. Writing it directly would store a masked
             // value, so the header is unmasked first and masked again afterwards.
             MaskHeader(b);
             b[0x3E] = 0x12;
             MaskHeader(b);
         }, "encrypted"},
        {"index without its definition", [](QByteArray &b) { b[2 * 4096 + 47] = 1; },
         "catalog of the database is damaged"},
        {"short", [](QByteArray &b) { b.chop(100); }, "no whole number of pages"},
        {"a usage map page of 65535 rows", [](QByteArray &b) {
             // The row count is a little-endian 16-bit word at offset 12 of a data page, so two
             // 0xFF bytes make 65535. Its offset table alone would be far larger than the page.
             b[4096 + 12] = char(0xFF);
             b[4096 + 13] = char(0xFF);
         }, "Page 1 of the database (a data page of 65535 rows whose row offsets do not fit"},
        {"a catalog of 65535 variable columns", [](QByteArray &b) {
             // Page 2 holds the definition of the catalog table. The count at offsets 43 and 44 is
             // far more than the definition can back up, so it must be rejected before it is used
             // to walk the columns.
             b[2 * 4096 + 43] = char(0xFF);
             b[2 * 4096 + 44] = char(0xFF);
         }, "catalog of the database is damaged"},
    }, {QStringLiteral("other.mdb"), QStringLiteral("ours.mdb")});
}

TEST_F(JetDatabaseTest, APageTakesOnlyRowsThatFitAndLoadsOnlyRowsThatFitIt)
{
    // Row offsets start at byte 14 and take two bytes each, so a page with a single row has 4096 -
    // 14 - 2 = 4080 bytes left for it.
    const QByteArray big(TDataPageBuilder::MaxRowSize + 1, 'x');
    TDataPageBuilder page(7);
    EXPECT_THROW(page.AddRow(big.constData(), int(big.size())), EJetError);
    EXPECT_EQ(page.AddRow(big.constData(), TDataPageBuilder::MaxRowSize), 0);
    // The page is full, so even one byte is refused. Refused rows must leave the page unchanged,
    // which is why the count below is still 1.
    EXPECT_THROW(page.AddRow(big.constData(), 1), EJetError);
    EXPECT_EQ(page.RowCount(), 1);

    // Row counts and offsets read from a page: each row between the offset table and the row
    // before it.
    TDataPageBuilder rows(7);
    // Rows are stored from the end of the page downwards, so these start at 3996, 3896 and 3796.
    // Their offsets are at bytes 14, 16 and 18, and the offset table ends at byte 20.
    for (int i = 0; i < 3; ++i)
        rows.AddRow(big.constData(), 100);
    // Copies the good page, overwrites one 16-bit word and loads the result. An empty string means
    // that the page was accepted. The builder was made for page 7 but Load is given 9, so the
    // message must use the number passed to Load.
    const auto loads = [&rows](int at, quint16 value) {
        TPage bytes;
        std::memcpy(bytes.data(), rows.Data(), PageSize);
        Put16(bytes.data() + at, value);
        try {
            TDataPageBuilder().Load(bytes.data(), 9);
            return QString();
        } catch (const EJetError &e) {
            return e.Message();
        }
    };
    EXPECT_EQ(loads(12, 3), QString());
    EXPECT_EQ(loads(12, 0), QString());
    // 2042 is the smallest row count whose offset table passes the page end: 14 + 2 * 2042 = 4098.
    // The other values put a row past the page, row 1 above the start of row 0, and row 2 inside
    // the header or the offset table. The last one, at 19, carries the deleted flag, so deleted
    // rows are checked as well.
    for (const auto &[at, value] : std::vector<std::pair<int, quint16>>{
             {12, 0xFFFF}, {12, 0x0800}, {12, 2042}, {14, 0x1FFF}, {16, PageSize - 50},
             {18, 10}, {18, 0x4000 | 19}})
        EXPECT_TRUE(loads(at, value).startsWith(QStringLiteral("Page 9 of the database")))
            << at << " " << value;
}

TEST_F(JetDatabaseTest, AUsageMapOfFreePagesIsKeptInItsMeaning)
{
    // One of our files whose database usage map another program rewrote the way Access keeps
    // it: a set bit is a free page (here every page past the end, and none of the file's).
    const QString file = Path("free.mdb");
    MakeSimple(file, QStringLiteral("A"), 3000);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const int pages = int(bytes.size() / 4096);
    // The inline map has 512 bits, one for each page, so the file must be smaller than that for
    // the edit below to describe it completely.
    ASSERT_LT(pages, 512);
    // Page 1 starts at byte 4096 and the offset of its row 0 is at byte 14. The mask removes the
    // flag bits, and the result is the map's position in the file.
    const int row = 4096 + ((quint8(bytes[4096 + 14]) | (quint8(bytes[4096 + 15]) << 8)) & 0x1FFF);
    ASSERT_EQ(bytes[row], 0);
    // The type byte stays 0. The 68 bytes cleared after it are the 4-byte first page number and
    // the 64-byte bitmap.
    std::memset(bytes.data() + row + 1, 0, 68);
    // Page p is bit p % 8 of byte p / 8 in the bitmap, lowest bit first: page 13 is bit 5 of byte
    // 1.
    for (int p = pages; p < 512; ++p)
        bytes[row + 5 + p / 8] = char(quint8(bytes[row + 5 + p / 8]) | (1 << (p % 8)));
    // Reading left the position at the end of the file. The length has not changed, so overwriting
    // from the start replaces the whole content.
    f.seek(0);
    f.write(bytes);
    f.close();
    {
        auto db = TJetDatabase::OpenCopy(file);
        auto t = db->CreateTable(QStringLiteral("B"), {Col("x", ctLong)});
        t->SetInteger(0, 5);
        t->PostRow();
        t->Finish();
        db->Commit();
    }
    EXPECT_EQ(MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file}),
              QStringLiteral("A\nB\n"));
    EXPECT_EQ(Export(file, QStringLiteral("B")),
              QList<QStringList>({{QStringLiteral("x")}, {QStringLiteral("5")}}));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    bytes = f.readAll();
    f.close();
    const int grown = int(bytes.size() / 4096);
    EXPECT_EQ(grown, pages + 3);   // B's definition, map and data page
    // Pages the writer took must now be clear and all later ones still set. Had it treated set
    // bits as pages in use, the bits would come out the other way round. The check also needs the
    // map to stay at the same place in the file.
    for (int p = 0; p < 512; ++p)
        EXPECT_EQ(bool(quint8(bytes[row + 5 + p / 8]) & (1 << (p % 8))), p >= grown) << p;
    EXPECT_EQ(TJetDatabase::OpenCopy(file)->TableNames(),
              QStringList({QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(JetDatabaseTest, ACatalogRowAnotherProgramDeletedStaysDeleted)
{
    const QString file = Path("deleted.mdb");
    {
        auto db = TJetDatabase::CreateNew(file);
        for (const char *name : {"A", "B", "C"})
            db->CreateTable(QString::fromLatin1(name), {Col("x", ctLong)})->Finish();
        db->Commit();
    }
    // Another program deletes B's catalog row (the row's offset gets the deleted flag).
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Looks for a data page (type byte 1) whose owner, at offset 4, is the definition on page 2.
    // With several matches the last one wins; the check of the name below confirms that it is the
    // page with B's row.
    qsizetype catalog = -1;
    for (qsizetype base = 0; base < bytes.size(); base += 4096)
        if (bytes[base] == 1 && bytes.mid(base + 4, 4) == QByteArray("\x02\0\0\0", 4))
            catalog = base;
    ASSERT_GT(catalog, 0);
    const qsizetype offsetAt = catalog + 14 + 2 * 9;   // rows 0-7 are the system objects, A, B
    const int start = quint8(bytes[offsetAt]) | (quint8(bytes[offsetAt + 1]) << 8);
    ASSERT_EQ(bytes.mid(catalog + start + 32, 2), QByteArray("B\0", 2));   // the name
    // The flag is 0x4000 in the 16-bit offset, hence 0x40 in its high byte. The row's bytes and
    // position stay as they were, so the writer meets a row that is present but must be ignored.
    bytes[offsetAt + 1] = char(quint8(bytes[offsetAt + 1]) | 0x40);
    f.seek(0);
    f.write(bytes);
    f.close();
    // Confirms that the edit means "deleted" to an independent reader before the writer is tested
    // on it.
    ASSERT_EQ(MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file}),
              QStringLiteral("A\nC\n"));
    {
        auto db = TJetDatabase::OpenCopy(file);
        db->DropTable(QStringLiteral("A"));
        db->CreateTable(QStringLiteral("D"), {Col("x", ctLong)})->Finish();
        db->Commit();
    }
    EXPECT_EQ(MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file}),
              QStringLiteral("C\nD\n"));
    const QList<QStringList> catalogRows = Export(file, QStringLiteral("MSysObjects"));
    // One header row, the eight system objects, C and D. A revived B or an entry left over from A
    // would raise the count.
    ASSERT_EQ(catalogRows.size(), 1 + 10);
    for (const QStringList &row : catalogRows)
        EXPECT_FALSE(row[2].isEmpty() || row[2] == QStringLiteral("B"))
            << row.join(QLatin1Char(',')).toStdString();
    // On the catalog's page: one deleted row, and no live row without bytes.
    QFile g(file);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray page = g.readAll().mid(catalog, 4096);
    const auto word = [&page](int at) { return quint8(page[at]) | (quint8(page[at + 1]) << 8); };
    int deleted = 0;
    // Rows fill the page from the end, so each row ends where the one before it starts, and row 0
    // ends at 4096. A live row that starts at its own end would be empty. Deleted rows also move
    // the end, because they still have a place in the offset table.
    for (int r = 0, end = 4096; r < word(12); ++r) {
        const int raw = word(14 + 2 * r);
        if (raw & 0x4000)
            ++deleted;
        else
            EXPECT_LT(raw & 0x1FFF, end) << "row " << r << " has no bytes";
        end = raw & 0x1FFF;
    }
    // Only B's row is expected to carry the flag, so dropping A must not leave a second flagged
    // row here.
    EXPECT_EQ(deleted, 1);
}

TEST_F(JetDatabaseTest, WideTableDefinitionSpansPages)
{
    // 120 columns with 60-character names need about 17 KB of definition.
    std::vector<TColumnDef> columns;
    // Even columns are text and odd ones are long integers, so the definition mixes variable and
    // fixed types over its whole length.
    for (int i = 0; i < 120; ++i)
        columns.push_back(TColumnDef{QStringLiteral("column_%1_").arg(i, 3, 10, QLatin1Char('0'))
                                         + QString(46, QLatin1Char('x')),
                                     i % 2 ? ctLong : ctText, i % 2 ? 0 : 10, false, false});
    const QString file = Path("wide.mdb");
    {
        auto db = TJetDatabase::CreateNew(file);
        auto t = db->CreateTable(QStringLiteral("Wide"), columns);
        // Each column stores its own index, so a column read with another one's definition shows
        // up as a wrong number.
        for (int i = 0; i < 120; ++i) {
            if (i % 2)
                t->SetInteger(i, i);
            else
                t->SetText(i, QString::number(i));
        }
        t->PostRow();
        t->Finish();
        db->Commit();
    }
    const QList<QStringList> rows = Export(file, QStringLiteral("Wide"));
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(rows[0].size(), 120);
    // The last name lies at the far end of the definition and is read correctly only if the pages
    // are joined in the right order.
    EXPECT_EQ(rows[0][119], columns[119].Name);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(rows[1][i], QString::number(i));
}

TEST_F(JetDatabaseTest, AnUncommittedChangeLeavesTheTargetAsItWas)
{
    const QString file = Path("keep.mdb");
    MakeSimple(file, QStringLiteral("T"), 10);
    const QString before = FileSha256(file);
    {
        // This change is abandoned by destroying the object, the next one by calling Discard.
        // Neither may touch the target, even though CreateNew is given a path that already exists.
        auto db = TJetDatabase::OpenCopy(file);
        db->DropTable(QStringLiteral("T"));
        db->CreateTable(QStringLiteral("U"), {Col("a", ctLong)})->Finish();
    }
    {
        auto db = TJetDatabase::CreateNew(file);
        db->CreateTable(QStringLiteral("V"), {Col("a", ctLong)})->Finish();
        db->Discard();
    }
    EXPECT_EQ(FileSha256(file), before);
    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral("keep.mdb")}));
}

TEST_F(JetDatabaseTest, ATargetThatIsNoRegularFileIsRefusedAtOnce)
{
    // A pipe would block the open (and the run with it) until someone writes to it.
    const QString pipe = Path("pipe.mdb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = Path("folder.mdb");
    ASSERT_TRUE(QDir().mkdir(folder));
    // The link is followed when the target is judged, so the expected message names the pipe
    // behind it.
    const QString link = Path("link.mdb");
    ASSERT_TRUE(QFile::link(pipe, link));
    const struct
    {
        QString Target;
        const char *Kind;
    } targets[] = {{pipe, "a pipe"}, {folder, "a folder"}, {link, "a pipe"}};
    for (const auto &t : targets) {
        for (bool open : {true, false}) {
            SCOPED_TRACE(t.Target.toStdString() + (open ? " opened" : " created"));
            try {
                if (open)
                    TJetDatabase::OpenCopy(t.Target);
                else
                    TJetDatabase::CreateNew(t.Target);
                ADD_FAILURE() << "taken";
            } catch (const EJetError &e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("is not a regular file (%1)")
                                                     .arg(QLatin1String(t.Kind))))
                    << e.Message().toStdString();
            }
        }
    }
    // The refusal must also leave the targets in place: the pipe is still a pipe and the link has
    // not been replaced by a file.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The folder is missing from this list because FolderEntries does not ask for directories;
    // pipes, and links to them, are listed as system entries.
    EXPECT_EQ(FolderEntries(),
              QStringList({QStringLiteral("link.mdb"), QStringLiteral("pipe.mdb")}));
}

TEST_F(JetDatabaseTest, TextIsStoredAsUtf16WithPairsAndAByteOrderMarkSurvives)
{
    const QString file = Path("text.mdb");
    // The character outside the basic plane takes two UTF-16 units, so the text counts as 4 units
    // and takes 8 bytes: 61 00 3D D8 00 DE 62 00.
    const QString astral = QString::fromUtf8("a😀b");
    {
        auto db = TJetDatabase::CreateNew(file);
        auto t = db->CreateTable(QStringLiteral("T"), {Col("s", ctText, 10)});
        t->SetText(0, astral);
        t->PostRow();
        // In the file U+FEFF is FF FE, the same two bytes with which Jet 4 marks compressed text.
        // A value that starts with this character must still come back whole, not as compressed
        // text or with the mark removed.
        t->SetText(0, QString(QChar(0xFEFF)) + QString::fromUtf8("€x"));
        t->PostRow();
        t->Finish();
        db->Commit();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The pair is looked for in the raw file, so the check does not depend on how the export tool
    // converts such characters.
    const QByteArray utf16(reinterpret_cast<const char *>(astral.utf16()), astral.size() * 2);
    EXPECT_TRUE(f.readAll().contains(utf16)) << "the pair is stored as it is";
    const QList<QStringList> rows = Export(file, QStringLiteral("T"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2][0], QString(QChar(0xFEFF)) + QString::fromUtf8("€x"));
}

} // namespace
