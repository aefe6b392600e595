// Tables added to a Jet 4 file that Access made (a sample that a Debian package ships), and to
// variants of it made here: damaged ones, one with a dropped table and freed pages, one whose
// catalog outgrows its page. Read back by mdbtools and by an index check of the test's own.

#include "core/writers/jet/JetDatabase.h"
#include "tests/core/writers/jet/RefusedFiles.h"
#include "tests/support/MdbTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

using namespace Jet;
using testsupport::FileSha256;
using testsupport::MdbExportRows;
using testsupport::MdbOutput;

// Named apart: unity builds put the test files of this folder into one unit.
namespace accessmade {

/// An Access 2000 database, installed by the package mrtg-contrib (scripts/install-deps.sh).
const char *const kSample = "/usr/share/doc/mrtg-contrib/examples/contrib/monitor/Monitor.mdb";
/// Its tables that mdb-export reads without a warning (MSysAccessObjects has a column type it
/// does not know).
const char *const kSampleTables[] = {"Monitor_Authenticate", "MSysACEs", "MSysQueries",
                                     "MSysRelationships"};
/// The sample's pages that a new table changes: the usage map of the database, the catalog's
/// definition, its two index pages and its data page; and the page of the catalog's usage
/// maps when the catalog takes a page more.
const std::vector<int> kCatalogPages = {1, 2, 7, 8, 14};
const std::vector<int> kCatalogPagesGrown = {1, 2, 6, 7, 8, 14};
constexpr int kPage = 4096;

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

quint32 Le16(const QByteArray &b, qsizetype at)
{
    return quint8(b[at]) | (quint32(quint8(b[at + 1])) << 8);
}

quint32 Le32(const QByteArray &b, qsizetype at)
{
    return Le16(b, at) | (Le16(b, at + 2) << 16);
}

quint32 Be32(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16)
           | (quint32(quint8(b[at + 2])) << 8) | quint8(b[at + 3]);
}

QList<QStringList> Export(const QString &file, const QString &table)
{
    QString error;
    const QList<QStringList> rows = MdbExportRows(file, table, &error);
    EXPECT_TRUE(error.isEmpty()) << table.toStdString() << ": " << error.toStdString();
    return rows;
}

TColumnDef Col(const char *name, TColumnType type, int size = 0)
{
    return TColumnDef{QString::fromUtf8(name), type, size, false, false};
}

struct TLeafEntry
{
    QByteArray Key;
    quint32 Pointer = 0;   ///< page << 8 | row
};

/// The entries of every index leaf page of the catalog (pages of type 4 whose owner is the
/// catalog's definition on page 2), read from the file's bytes.
std::vector<std::vector<TLeafEntry>> CatalogLeaves(const QByteArray &file)
{
    std::vector<std::vector<TLeafEntry>> leaves;
    for (qsizetype base = 0; base + kPage <= file.size(); base += kPage) {
        if (quint8(file[base]) != 4 || Le32(file, base + 4) != 2)
            continue;
        const int end = kPage - int(Le16(file, base + 2));
        const int prefixLength = int(Le16(file, base + 0x14));
        std::vector<TLeafEntry> entries;
        QByteArray prefix;
        for (int start = 0x1E0, at = 0x1E1; at <= end; ++at) {
            const int bit = at - 0x1E0;
            if (!(quint8(file[base + 0x1B + bit / 8]) & (1 << (bit % 8))))
                continue;
            QByteArray stored = file.mid(base + start, at - start);
            if (entries.empty())
                prefix = stored.left(prefixLength);
            else
                stored.prepend(prefix);
            TLeafEntry e;
            e.Key = stored.left(stored.size() - 4);
            e.Pointer = Be32(stored, stored.size() - 4);
            entries.push_back(e);
            start = at;
        }
        leaves.push_back(entries);
    }
    return leaves;
}

/// The catalog's two indexes, checked against the catalog as mdb-export reads it: the index
/// on Id (keys of 5 bytes) holds every Id once, in ascending order; the index on ParentId and
/// Name holds every row once (the same row addresses), keyed by the row's ParentId, in the
/// order of ParentId and then of the name without regard to case. \a letterNames are names
/// whose key must be one byte per character.
void ExpectCatalogIndexesRight(const QString &file, const QStringList &letterNames = {})
{
    const QList<QStringList> rows = Export(file, QStringLiteral("MSysObjects"));
    ASSERT_GT(rows.size(), 1);
    const int idAt = int(rows[0].indexOf(QStringLiteral("Id")));
    const int parentAt = int(rows[0].indexOf(QStringLiteral("ParentId")));
    const int nameAt = int(rows[0].indexOf(QStringLiteral("Name")));
    std::map<qint32, std::pair<qint32, QString>> byId;
    for (qsizetype r = 1; r < rows.size(); ++r)
        byId[rows[r][idAt].toInt()] = {rows[r][parentAt].toInt(), rows[r][nameAt]};
    ASSERT_EQ(byId.size(), size_t(rows.size() - 1)) << "two catalog rows with one Id";

    const std::vector<std::vector<TLeafEntry>> leaves =
        CatalogLeaves(testsupport::FileContents(file));
    ASSERT_EQ(leaves.size(), 2u);
    const bool firstIsId = !leaves[0].empty() && leaves[0][0].Key.size() == 5;
    const std::vector<TLeafEntry> &ids = leaves[firstIsId ? 0 : 1];
    const std::vector<TLeafEntry> &names = leaves[firstIsId ? 1 : 0];
    ASSERT_EQ(ids.size(), byId.size());
    ASSERT_EQ(names.size(), byId.size());

    std::map<quint32, qint32> idOfRow;
    qint64 last = qint64(INT32_MIN) - 1;
    for (const TLeafEntry &e : ids) {
        ASSERT_EQ(e.Key.size(), 5);
        ASSERT_EQ(quint8(e.Key[0]), 0x7F);
        const qint32 id = qint32(Be32(e.Key, 1) ^ 0x80000000u);
        EXPECT_GT(id, last) << "the Id index is out of order at " << id;
        last = id;
        EXPECT_EQ(byId.count(id), 1u) << "the Id index names a missing Id " << id;
        EXPECT_TRUE(idOfRow.emplace(e.Pointer, id).second) << "one row twice in the Id index";
    }
    std::pair<qint32, QString> previous{INT32_MIN, QString()};
    std::set<quint32> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        const TLeafEntry &e = names[i];
        ASSERT_EQ(idOfRow.count(e.Pointer), 1u) << "a row of the name index is not in the Id "
                                                   "index";
        EXPECT_TRUE(seen.insert(e.Pointer).second);
        const auto &[parent, name] = byId[idOfRow[e.Pointer]];
        ASSERT_GE(e.Key.size(), 8);
        EXPECT_EQ(qint32(Be32(e.Key, 1) ^ 0x80000000u), parent) << name.toStdString();
        EXPECT_EQ(quint8(e.Key[5]), 0x7F);
        EXPECT_TRUE(e.Key.endsWith(QByteArray("\x01\x00", 2))) << name.toStdString();
        if (letterNames.contains(name)) {
            EXPECT_EQ(e.Key.size(), 5 + 1 + name.size() + 2) << name.toStdString();
        }
        if (i > 0) {
            EXPECT_TRUE(previous.first < parent
                        || (previous.first == parent
                            && previous.second.compare(name, Qt::CaseInsensitive) < 0))
                << "the name index has " << previous.second.toStdString() << " before "
                << name.toStdString();
        }
        previous = {parent, name};
    }
}

class JetAccessMadeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (!QFileInfo::exists(QString::fromUtf8(kSample)))
            TW_SKIP_MISSING("the Access-made sample " << kSample << " (package mrtg-contrib)");
        m_sample = testsupport::FileContents(QString::fromUtf8(kSample));
        ASSERT_EQ(m_sample.size(), 27 * kPage);
    }
    QString Path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QString Copy(const char *name) const
    {
        const QString file = Path(name);
        WriteAll(file, m_sample);
        return file;
    }
    QStringList Tables(const QString &file) const
    {
        return MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QMap<QString, QList<QStringList>> SampleRows(const QString &file) const
    {
        QMap<QString, QList<QStringList>> rows;
        for (const char *table : kSampleTables)
            rows[QString::fromUtf8(table)] = Export(file, QString::fromUtf8(table));
        return rows;
    }
    /// Every page of the sample but \a changed is as it was.
    void ExpectOtherPagesUnchanged(const QString &file,
                                   const std::vector<int> &changed = kCatalogPages) const
    {
        const QByteArray now = testsupport::FileContents(file);
        for (int p = 0; p < 27; ++p) {
            if (std::find(changed.begin(), changed.end(), p) == changed.end()) {
                EXPECT_EQ(now.mid(p * kPage, kPage), m_sample.mid(p * kPage, kPage))
                    << "page " << p;
            }
        }
    }

    QTemporaryDir m_dir;
    QByteArray m_sample;
};

TEST_F(JetAccessMadeFileTest, TakesTablesThatOutsideReadersReadAndKeepsItsOwnRows)
{
    const QString file = Copy("monitor.mdb");
    const QMap<QString, QList<QStringList>> before = SampleRows(file);
    ASSERT_EQ(before[QStringLiteral("Monitor_Authenticate")].size(), 2);
    {
        auto db = TJetDatabase::OpenCopy(file);
        EXPECT_EQ(db->TableNames(), QStringList({QStringLiteral("Monitor_Authenticate")}));
        auto t = db->CreateTable(QStringLiteral("Orders"),
                                 {Col("id", ctLong), Col("customer", ctText, 40),
                                  Col("amount", ctMoney), Col("note", ctMemo)});
        for (int i = 0; i < 500; ++i) {
            t->SetInteger(0, i);
            t->SetText(1, QStringLiteral("customer %1").arg(i));
            t->SetMoney(2, qint64(i) * 12345);
            t->SetText(3, QString(i % 7 == 0 ? 3000 : 20, QLatin1Char('n')));
            t->PostRow();
        }
        t->Finish();
        // The blank's key comes from libmdb's table; the sample's keys do not dispute it.
        auto u = db->CreateTable(QStringLiteral("Order Lines"), {Col("line", ctLong)});
        u->SetInteger(0, 7);
        u->PostRow();
        u->Finish();
        db->Commit();
    }
    EXPECT_EQ(MdbOutput(QStringLiteral("ver"), {file}).trimmed(), QStringLiteral("JET4"));
    EXPECT_EQ(Tables(file), QStringList({QStringLiteral("Monitor_Authenticate"),
                                         QStringLiteral("Orders"),
                                         QStringLiteral("Order Lines")}));
    const QString schema =
        MdbOutput(QStringLiteral("schema"), {QStringLiteral("-T"), QStringLiteral("Orders"), file});
    EXPECT_TRUE(schema.contains(QStringLiteral("CREATE TABLE [Orders]"))) << schema.toStdString();
    EXPECT_TRUE(schema.contains(QStringLiteral("[customer]\t\t\tText (40)")))
        << schema.toStdString();
    const QList<QStringList> orders = Export(file, QStringLiteral("Orders"));
    ASSERT_EQ(orders.size(), 501);
    EXPECT_EQ(orders[0], QStringList({QStringLiteral("id"), QStringLiteral("customer"),
                                      QStringLiteral("amount"), QStringLiteral("note")}));
    EXPECT_EQ(orders[500].mid(0, 2),
              QStringList({QStringLiteral("499"), QStringLiteral("customer 499")}));
    EXPECT_EQ(orders[8][3].size(), 3000);
    EXPECT_EQ(Export(file, QStringLiteral("Order Lines")),
              QList<QStringList>({{QStringLiteral("line")}, {QStringLiteral("7")}}));
    EXPECT_EQ(SampleRows(file), before);
    ExpectOtherPagesUnchanged(file);
    const QList<QStringList> catalog = Export(file, QStringLiteral("MSysObjects"));
    bool found = false;
    for (const QStringList &row : catalog)
        if (row[2] == QStringLiteral("Orders")) {
            found = true;
            EXPECT_EQ(row[1], QStringLiteral("251658241"));   // the container of tables
            EXPECT_EQ(row[3], QStringLiteral("1"));
        }
    EXPECT_TRUE(found);
    ExpectCatalogIndexesRight(file, {QStringLiteral("Orders"), QStringLiteral("Order Lines")});

    // Dropped and replaced: the catalog row stays as a deleted row, the pages are used again.
    const qint64 size = QFileInfo(file).size();
    {
        auto db = TJetDatabase::OpenCopy(file);
        db->DropTable(QStringLiteral("orders"));
        auto t = db->CreateTable(QStringLiteral("Customers"),
                                 {Col("id", ctLong), Col("name", ctText, 40)});
        for (int i = 0; i < 500; ++i) {
            t->SetInteger(0, -i);
            t->SetText(1, QStringLiteral("name %1").arg(i));
            t->PostRow();
        }
        t->Finish();
        db->Commit();
    }
    EXPECT_LE(QFileInfo(file).size(), size) << "the dropped table's pages were not used again";
    EXPECT_EQ(Tables(file), QStringList({QStringLiteral("Monitor_Authenticate"),
                                         QStringLiteral("Order Lines"),
                                         QStringLiteral("Customers")}));
    const QList<QStringList> customers = Export(file, QStringLiteral("Customers"));
    ASSERT_EQ(customers.size(), 501);
    EXPECT_EQ(customers[500], QStringList({QStringLiteral("-499"), QStringLiteral("name 499")}));
    EXPECT_EQ(SampleRows(file), before);
    ExpectOtherPagesUnchanged(file);
    ExpectCatalogIndexesRight(file, {QStringLiteral("Customers")});
    auto again = TJetDatabase::OpenCopy(file);   // the writer's own account of every page
    again->Discard();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("monitor.mdb")}));
}

TEST_F(JetAccessMadeFileTest, CatalogOverSeveralPagesAndAFullIndexPage)
{
    const QString file = Copy("many.mdb");
    const QString sha = FileSha256(file);
    const auto name = [](int i) {
        const char *letters = "abcdefghij";
        return QStringLiteral("Tab%1%2%3")
            .arg(QLatin1Char(letters[i / 100]))
            .arg(QLatin1Char(letters[i / 10 % 10]))
            .arg(QLatin1Char(letters[i % 10]));
    };
    {
        // Tables until the catalog's name index fills its page: refused, nothing written.
        auto db = TJetDatabase::OpenCopy(file);
        int i = 0;
        try {
            for (; i < 1000; ++i)
                db->CreateTable(name(i), {Col("x", ctLong)})->Finish();
            ADD_FAILURE() << "the index page never filled";
        } catch (const EJetError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("is full")))
                << e.Message().toStdString();
            EXPECT_GT(i, 100);
        }
    }
    EXPECT_EQ(FileSha256(file), sha);
    {
        auto db = TJetDatabase::OpenCopy(file);
        for (int i = 0; i < 60; ++i) {
            auto t = db->CreateTable(name(i), {Col("x", ctLong)});
            t->SetInteger(0, i);
            t->PostRow();
            t->Finish();
        }
        db->Commit();
    }
    const QStringList tables = Tables(file);
    ASSERT_EQ(tables.size(), 61);
    EXPECT_EQ(tables[60], name(59));
    EXPECT_EQ(Export(file, name(42)),
              QList<QStringList>({{QStringLiteral("x")}, {QStringLiteral("42")}}));
    EXPECT_EQ(Export(file, QStringLiteral("MSysObjects")).size(), 1 + 19 + 60);
    ExpectOtherPagesUnchanged(file, kCatalogPagesGrown);
    ExpectCatalogIndexesRight(file, {name(0), name(59)});
}

/// Where row \a row of the data page \a page starts in the file.
qsizetype RowStart(const QByteArray &b, int page, int row)
{
    const qsizetype base = qsizetype(page) * kPage;
    return base + (Le16(b, base + 14 + 2 * row) & 0x1FFF);
}

/// Sets or clears the bit of \a page in the usage map (of type 0) that is row \a row of page
/// \a mapPage.
void SetBitOfMap(QByteArray &b, int mapPage, int row, int page, bool on)
{
    const qsizetype map = RowStart(b, mapPage, row);
    const int bit = page - int(Le32(b, map + 1));
    const qsizetype at = map + 5 + bit / 8;
    b[at] = char(on ? quint8(b[at]) | (1 << (bit % 8)) : quint8(b[at]) & ~(1 << (bit % 8)));
}

/// Sets or clears the bit of \a page in the database's usage map (page 1, row 0; the sample's
/// map starts at page 0).
void SetMapBit(QByteArray &b, int page, bool on)
{
    SetBitOfMap(b, 1, 0, page, on);
}

/// Rewrites the index leaf \a page (entries stored whole) so that its entries after the first
/// leave out the \a length bytes they all share, as the page header's prefix length allows.
void ShareIndexPrefix(QByteArray &b, int page, int length)
{
    const qsizetype base = qsizetype(page) * kPage;
    const int end = kPage - int(Le16(b, base + 2));
    ASSERT_EQ(Le16(b, base + 0x14), 0u);
    std::vector<QByteArray> entries;
    for (int start = 0x1E0, at = 0x1E1; at <= end; ++at) {
        const int bit = at - 0x1E0;
        if (quint8(b[base + 0x1B + bit / 8]) & (1 << (bit % 8))) {
            entries.push_back(b.mid(base + start, at - start));
            start = at;
        }
    }
    ASSERT_GT(entries.size(), 1u);
    for (const QByteArray &e : entries)
        ASSERT_EQ(e.left(length), entries[0].left(length));
    std::memset(b.data() + base + 0x1B, 0, size_t(kPage - 0x1B));
    int at = 0x1E0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const QByteArray stored = i == 0 ? entries[i] : entries[i].mid(length);
        std::memcpy(b.data() + base + at, stored.constData(), size_t(stored.size()));
        at += int(stored.size());
        const int bit = at - 0x1E0;
        b[base + 0x1B + bit / 8] = char(quint8(b[base + 0x1B + bit / 8]) | (1 << (bit % 8)));
    }
    b[base + 0x14] = char(length);
    b[base + 2] = char((kPage - at) & 0xFF);
    b[base + 3] = char((kPage - at) >> 8);
}

/// Renames the catalog row of "Forms" to "Forws", index left alone: the file's key then weighs
/// the w as an m, and disputes the w's key.
void RenameFormsRow(QByteArray &b)
{
    const QByteArray forms("F\0o\0r\0m\0s\0", 10);
    const qsizetype at = b.indexOf(forms, 14 * kPage);
    ASSERT_GT(at, 14 * kPage);
    ASSERT_LT(at, 15 * kPage);
    b[at + 6] = 'w';
}

TEST_F(JetAccessMadeFileTest, NewNamesTakeTheCharactersWhoseKeysAreCertainInTheFile)
{
    const struct
    {
        const char *File;
        bool DisputeW;   ///< the file's "Forms" row renamed "Forws" (RenameFormsRow)
        std::vector<const char *> Added;
        std::vector<std::pair<const char *, const char *>> Refused;   ///< name, error
    } files[] = {
        {"names.mdb", false,
         {"Works", "Orders 2", "kvwxz", "KVWXZ 0123456789", "Zone 9"},
         {{"Order_Lines", "the character '_'"},
          {"Price-List", "the character '-'"},
          {"Ümlaut", "the character 'Ü'"},
          {"orders 2", "already has a table"},
          {"monitor_authenticate", "already has a table"}}},
        {"disputed.mdb", true,
         {"Orders 2", "Kvxz"},
         {{"Works", "the character 'W'"}, {"Lower w", "none of 'w'"}}},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.File);
        QByteArray bytes = m_sample;
        if (f.DisputeW)
            RenameFormsRow(bytes);
        const QString file = Path(f.File);
        WriteAll(file, bytes);
        QStringList added;
        {
            auto db = TJetDatabase::OpenCopy(file);
            int n = 0;
            for (const char *name : f.Added) {
                auto t = db->CreateTable(QString::fromUtf8(name), {Col("x", ctLong)});
                t->SetInteger(0, ++n);
                t->PostRow();
                t->Finish();
                added << QString::fromUtf8(name);
            }
            for (const auto &[name, error] : f.Refused) {
                SCOPED_TRACE(name);
                try {
                    db->CreateTable(QString::fromUtf8(name), {Col("x", ctLong)});
                    ADD_FAILURE() << "accepted";
                } catch (const EJetError &e) {
                    EXPECT_TRUE(e.Message().contains(QString::fromUtf8(error)))
                        << e.Message().toStdString();
                }
            }
            db->Commit();
        }
        EXPECT_EQ(Tables(file), QStringList({QStringLiteral("Monitor_Authenticate")}) + added);
        for (int i = 0; i < added.size(); ++i)
            EXPECT_EQ(Export(file, added[i]),
                      QList<QStringList>({{QStringLiteral("x")}, {QString::number(i + 1)}}))
                << added[i].toStdString();
        ExpectCatalogIndexesRight(file, added);
        // The writer's own check of every catalog index against its rows.
        EXPECT_EQ(TJetDatabase::OpenCopy(file)->TableNames().size(), added.size() + 1);
    }
}

TEST_F(JetAccessMadeFileTest, AccessTablesAndSystemTablesAreNotDropped)
{
    const QString file = Copy("drop.mdb");
    const QString sha = FileSha256(file);
    auto db = TJetDatabase::OpenCopy(file);
    EXPECT_THROW(db->DropTable(QStringLiteral("MSysACEs")), EJetError);
    // Access's own table has rows in MSysACEs, which this writer does not keep.
    try {
        db->DropTable(QStringLiteral("Monitor_Authenticate"));
        ADD_FAILURE() << "dropped";
    } catch (const EJetError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("access rights in MSysACEs")))
            << e.Message().toStdString();
    }
    db->Discard();
    EXPECT_EQ(FileSha256(file), sha);
}

TEST_F(JetAccessMadeFileTest, IndexPagesThatShareKeyPrefixesAreReadAndWrittenWhole)
{
    QByteArray bytes = m_sample;
    ShareIndexPrefix(bytes, 7, 4);   // ParentId and Name: the parents share 7F 8F 00 00
    ShareIndexPrefix(bytes, 8, 1);   // Id
    const QString file = Path("prefix.mdb");
    WriteAll(file, bytes);
    {
        auto db = TJetDatabase::OpenCopy(file);
        auto t = db->CreateTable(QStringLiteral("Prices"), {Col("x", ctLong)});
        t->Finish();
        db->Commit();
    }
    EXPECT_EQ(Tables(file), QStringList({QStringLiteral("Monitor_Authenticate"),
                                         QStringLiteral("Prices")}));
    ExpectCatalogIndexesRight(file, {QStringLiteral("Prices")});

    // An entry whose key cannot be checked is kept byte for byte where entries are stored
    // whole, but a shared prefix is not trusted over it.
    bytes = m_sample;
    RenameFormsRow(bytes);
    WriteAll(file, bytes);
    {
        auto db = TJetDatabase::OpenCopy(file);
        db->CreateTable(QStringLiteral("Prices"), {Col("x", ctLong)})->Finish();
        db->Commit();
    }
    EXPECT_TRUE(Tables(file).contains(QStringLiteral("Prices")));
    const QByteArray after = testsupport::FileContents(file);
    EXPECT_TRUE(after.mid(7 * kPage, kPage).contains(QByteArray::fromHex("7f8f0000007f5364"
                                                                         "69606b0100")))
        << "the key of the renamed row changed";
}

/// Sets every bit of the database's usage map (pages 0 to 511) to \a on.
void SetAllMapBits(QByteArray &b, bool on)
{
    for (int page = 0; page < 512; ++page)
        SetMapBit(b, page, on);
}

TEST_F(JetAccessMadeFileTest, FilesItCannotAccountForAreRefusedAndLeftByteIdentical)
{
    ASSERT_EQ(Le32(m_sample, kPage + (Le16(m_sample, kPage + 14) & 0x1FFF) + 1), 0u);
    // The sample's map marks its 27 pages in use and the pages past its end free.
    for (int page = 0; page < 512; ++page) {
        QByteArray b = m_sample;
        SetMapBit(b, page, page >= 27);
        ASSERT_EQ(b, m_sample) << page;
    }
    // Mutations of the map's row (its type, start page and bitmap), each one byte changed.
    std::vector<std::string> names;
    std::vector<jettest::TRefusedFile> mutations;
    QRandomGenerator random(4242);
    for (int i = 0; i < 20; ++i) {
        const int at = int(random.bounded(69));
        const char flip = char(1 + random.bounded(255));
        names.push_back("map byte " + std::to_string(at) + " ^ " + std::to_string(quint8(flip)));
        mutations.push_back({nullptr, [at, flip](QByteArray &b) {
                                 b[kPage + (Le16(b, kPage + 14) & 0x1FFF) + at] ^= flip;
                             }, ""});
    }
    for (size_t i = 0; i < mutations.size(); ++i)
        mutations[i].Name = names[i].c_str();
    jettest::ExpectRefusedUntouched(m_sample, Path("damaged.mdb"), mutations,
                                    {QStringLiteral("damaged.mdb")});
    jettest::ExpectRefusedUntouched(m_sample, Path("damaged.mdb"), {
        {"a page of nothing appended, marked free", [](QByteArray &b) {
             b.append(kPage, '\0');
         }, "marks its last page free"},
        {"a copy of a data page appended", [](QByteArray &b) {
             b.append(b.mid(17 * kPage, kPage));
         }, "marks its last page free"},
        {"every bit of the map set", [](QByteArray &b) { SetAllMapBits(b, true); },
         "the map counts page 27 as in use"},
        {"every bit of the map clear", [](QByteArray &b) { SetAllMapBits(b, false); },
         "the map counts page 27 as in use"},
        {"a page past the end not marked free", [](QByteArray &b) { SetMapBit(b, 300, false); },
         "the map counts page 300 as in use"},
        {"a page of nothing", [](QByteArray &b) {
             b.append(kPage, '\0');
             SetMapBit(b, 27, false);
         }, "Page 27 of the database belongs to no table"},
        {"a table's page marked free", [](QByteArray &b) { SetMapBit(b, 17, true); },
         "marks it free"},
        {"a data page of another table", [](QByteArray &b) { b[17 * kPage + 4] = 0x12; },
         "Page 17 is in the usage map of the table 'Monitor_Authenticate' but holds something "
         "else"},
        {"an index key that is not its row's", [](QByteArray &b) {
             const qsizetype at = b.indexOf(QByteArray::fromHex("7f8000000f"), 8 * kPage);
             ASSERT_GT(at, 8 * kPage);
             b[at + 4] = 0x0E;
         }, "keys 'Monitor_Authenticate' otherwise"},
        {"a catalog that miscounts its rows", [](QByteArray &b) { b[2 * kPage + 16] = 18; },
         "counts 18 rows and holds 19"},
        {"an index over two pages", [](QByteArray &b) {
             // A second leaf (page 27) after the catalog's index on ParentId and Name.
             b.append(b.mid(7 * kPage, kPage));
             Put32(b.data() + 7 * kPage + 12, 27);
             Put32(b.data() + 27 * kPage + 8, 7);
             SetBitOfMap(b, 6, 16, 27, true);
             SetMapBit(b, 27, false);
         }, "spans several pages"},
        {"a cut file", [](QByteArray &b) { b.chop(100); }, "no whole number of pages"},
        {"a shared prefix over a key it cannot check", [](QByteArray &b) {
             RenameFormsRow(b);
             ShareIndexPrefix(b, 7, 4);
         }, "holds 'Forws', whose key this program cannot check"},
    }, {QStringLiteral("damaged.mdb")});
}

/// The sample's data pages: the database's usage map (1), the usage maps of tables (6, 16,
/// 19), the rows of tables (14 the catalog, 17, 20 to 22, 24) and long values (25, 26).
const int kDataPages[] = {1, 6, 14, 16, 17, 19, 20, 21, 22, 24, 25, 26};
/// Page 2, the catalog's definition: its count of variable columns, and the column blocks
/// (after two real indexes) of DateUpdate (the 4th, fixed at 18) and Owner (the 13th,
/// variable in slot 1).
constexpr qsizetype kVarColumnsAt = 2 * kPage + 43;
constexpr qsizetype kDateUpdateAt = 2 * kPage + 63 + 2 * 12 + 3 * 25;
constexpr qsizetype kOwnerAt = 2 * kPage + 63 + 2 * 12 + 12 * 25;

TEST_F(JetAccessMadeFileTest, PagesMapsLinksAndDefinitionsThatDoNotAddUpAreRefused)
{
    std::vector<std::string> names;
    std::vector<jettest::TRefusedFile> cases;
    const auto add = [&](std::string name, std::function<void(QByteArray &)> change,
                         const char *error) {
        names.push_back(std::move(name));
        cases.push_back({nullptr, std::move(change), error});
    };
    // Cases that set one little-endian word of 2 or 4 bytes.
    const auto word = [](qsizetype at, quint32 value, int bytes = 2) {
        return [at, value, bytes](QByteArray &b) {
            if (bytes == 4)
                Put32(b.data() + at, value);
            else
                Put16(b.data() + at, value);
        };
    };
    const auto offset = [](int page, int row) { return qsizetype(page) * kPage + 14 + 2 * row; };

    // Row counts that the offset table cannot hold, on every data page (the reader's bound).
    const char *const rowsDoNotFit = "row offsets do not fit the page";
    for (int page : kDataPages)
        for (quint32 count : {0x0800u, 0xFFFFu})
            add("page " + std::to_string(page) + " counting " + std::to_string(count) + " rows",
                word(qsizetype(page) * kPage + 12, count), rowsDoNotFit);
    for (int page : {17, 24})
        add("page " + std::to_string(page) + " with no free space and 65535 rows",
            [page](QByteArray &b) {
                Put16(b.data() + qsizetype(page) * kPage + 2, 0);
                Put16(b.data() + qsizetype(page) * kPage + 12, 0xFFFF);
            },
            rowsDoNotFit);
    add("a row past the end of its page", word(offset(24, 3), 0x1FFF), rowsDoNotFit);
    add("a deleted row past the end of its page", word(offset(20, 0), 0x5FFF), rowsDoNotFit);
    add("a row in the offset table", word(offset(14, 0), 0x0020), rowsDoNotFit);
    add("a row above the one before it",
        word(offset(6, 5), Le16(m_sample, offset(6, 4)) + 8), rowsDoNotFit);

    // Pages that the maps do not account for.
    add("a data page out of its table's map, marked free", [](QByteArray &b) {
        SetBitOfMap(b, 19, 0, 21, false);
        SetMapBit(b, 21, true);
    }, "The definition of the table 'MSysAccessObjects' (it counts 3 rows and holds 2)");
    add("the data page of a table's map of free space, out of its map, marked free",
        [](QByteArray &b) {
            SetBitOfMap(b, 6, 18, 24, false);
            SetMapBit(b, 24, true);
        }, "The definition of the table 'MSysACEs' (it counts 55 rows and holds 0)");
    add("a long value page out of its map, marked free", [](QByteArray &b) {
        SetBitOfMap(b, 6, 14, 25, false);
        SetMapBit(b, 25, true);
    }, "long values of the table 'MSysObjects' (it names page 25, which is none of its pages)");
    add("a page past the end with free space",
        [](QByteArray &b) { SetBitOfMap(b, 19, 1, 300, true); },
        "of the table 'MSysAccessObjects' (it names page 300, which is none of its pages)");
    add("another table's page with free space",
        [](QByteArray &b) { SetBitOfMap(b, 19, 1, 17, true); },
        "(it names page 17, which is none of its pages)");

    // Index pages (previous page at 8, next at 12) linked to themselves or out of their index.
    const char *const badLink = "an index page linked to a page that is no other page of its index";
    add("an index leaf whose next page is itself", word(23 * kPage + 12, 23, 4), badLink);
    add("an index leaf whose previous page is itself", word(9 * kPage + 8, 9, 4), badLink);
    add("an index leaf followed by a data page", word(23 * kPage + 12, 17, 4), badLink);
    add("an index leaf followed by a page past the end", word(23 * kPage + 12, 300, 4), badLink);
    add("the catalog's index followed by another table's index", word(7 * kPage + 12, 9, 4),
        badLink);

    // Definitions whose counts do not agree with their columns or do not fit a page.
    const char *const catalogDamaged = "The catalog of the database is damaged.";
    for (quint32 count : {0x1000u, 0xFFFFu})
        add("the catalog with " + std::to_string(count) + " variable columns",
            word(kVarColumnsAt, count), catalogDamaged);
    add("the catalog with fewer variable columns than it has", word(kVarColumnsAt, 10),
        catalogDamaged);
    add("the catalog with more variable columns than it has", word(kVarColumnsAt, 12),
        catalogDamaged);
    add("a catalog column past the page", word(kDateUpdateAt + 21, 0xFFFF), catalogDamaged);
    add("two catalog columns in one place", word(kDateUpdateAt + 21, 14), catalogDamaged);
    add("two catalog columns in one variable slot", word(kOwnerAt + 7, 0), catalogDamaged);
    add("a catalog column of another name", [](QByteArray &b) {
        const qsizetype at = b.indexOf(QByteArray("L\0v\0P\0r\0o\0p\0", 12), 2 * kPage);
        ASSERT_GT(at, 2 * kPage);
        b[at + 4] = 'Q';
    }, "it has a column 'LvQrop', which is none of the catalog's");
    add("a table with 65535 variable columns", word(18 * kPage + 43, 0xFFFF),
        "The definition of the table 'MSysAccessObjects' is damaged");

    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].Name = names[i].c_str();
    jettest::ExpectRefusedUntouched(m_sample, Path("damaged.mdb"), cases,
                                    {QStringLiteral("damaged.mdb")});

    // A definition that fits a page but leaves no room for the new table's catalog row: the
    // column DateUpdate moved to the end of a fixed area of 4,044 bytes, under a number the
    // rows there were written without (so they read it as NULL).
    QByteArray bytes = m_sample;
    Put16(bytes.data() + kDateUpdateAt + 5, 17);
    Put16(bytes.data() + kDateUpdateAt + 21, 4036);
    const QString file = Path("wide.mdb");
    WriteAll(file, bytes);
    try {
        jettest::AddOneTable(file);
        ADD_FAILURE() << "accepted";
    } catch (const EJetError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("The catalog row of 'Added' would need")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'%1'").arg(file)))
            << e.Message().toStdString();
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("damaged.mdb"), QStringLiteral("wide.mdb")}));
    EXPECT_EQ(testsupport::FileContents(file), bytes);
}

TEST_F(JetAccessMadeFileTest, EveryWordOfTheCatalogDefinitionIsRefusedOrGivesATableMdbtoolsLists)
{
    const qsizetype base = 2 * kPage;
    const qsizetype length = 8 + Le32(m_sample, base + 8);
    ASSERT_EQ(length, 1058);
    const QString file = Path("swept.mdb");
    int refused = 0;
    int added = 0;
    std::vector<std::string> wrong;
    // Every two bytes from every offset: the counts of columns start at odd ones (41, 43, 45).
    for (qsizetype at = 0; at + 2 <= length; ++at) {
        for (quint32 value : {0x0000u, 0x1000u, 0xFFFFu}) {
            QByteArray bytes = m_sample;
            Put16(bytes.data() + base + at, value);
            if (bytes == m_sample)
                continue;
            const std::string name = "word " + std::to_string(at) + " = " + std::to_string(value);
            WriteAll(file, bytes);
            try {
                jettest::AddOneTable(file);
            } catch (const EJetError &) {
                ++refused;
                if (testsupport::FileContents(file) != bytes)
                    wrong.push_back(name + ": refused, and the file changed");
                if (QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size() != 1)
                    wrong.push_back(name + ": refused, and a working copy was left");
                continue;
            }
            ++added;
            const testsupport::ProcessResult tables =
                testsupport::RunMdb(QStringLiteral("tables"), {QStringLiteral("-1"), file});
            if (tables.ExitCode != 0
                || !QString::fromUtf8(tables.Out)
                        .split(QLatin1Char('\n'))
                        .contains(QStringLiteral("Added")))
                wrong.push_back(name + ": added, and mdb-tables lists "
                                + tables.Out.simplified().toStdString() + " "
                                + tables.Err.simplified().toStdString());
        }
    }
    std::string list;
    for (size_t i = 0; i < wrong.size() && i < 40; ++i)
        list += wrong[i] + "\n";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " variants:\n" << list;
    EXPECT_GT(refused, 0);
    EXPECT_GT(added, 0);
    std::printf("catalog definition sweep: %d refused, %d added\n", refused, added);
}

} // namespace accessmade
