// Reading compound files: containers of our own writer come back stream by stream; hand-made
// containers with cycles and out-of-range links in each of their tables fail with the layer's
// codes; and thousands of truncated and mutated containers (fixed seed) each end in a result
// or an ECFileError, never a crash or a hang (scripts/fuzz-xls.sh runs more of them under
// AddressSanitizer and UBSan; TARNWICK_FUZZ_ITERATIONS sets how many).

#include "tests/support/TestSupport.h"
#include "writers/xls/cfb/CFile.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace Xls;

namespace {

// These four words share one number space with sector and directory indexes. kFree and kNone have
// the same bits and differ by place: in a FAT word the value is an unallocated sector, in a
// directory link it is an absent entry.
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kNone = 0xFFFFFFFF;

// The bytes depend on size and seed alone, so a test can make the same data again instead of
// keeping it. A size of 0 gives an empty array. The array may start uninitialized because the loop
// writes each byte of it.
QByteArray Filler(qint64 size, quint32 seed)
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    // The unsigned product wraps, which is well defined, and sets neighbouring seeds far apart:
    // seed 0 starts at 7, seed 1 at 2654435768.
    quint32 x = seed * 2654435761u + 7;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. With seed 0 the first x is 3429651764, which gives the byte 0xCC.
        data[qsizetype(i)] = char(x >> 24);
    }
    return data;
}

QByteArray Save(TCFile &file)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    file.SaveToStream(buffer);
    return buffer.data();
}

// The buffer is gone when this returns, while callers go on reading streams from the result, so
// they depend on CreateFromStream having taken in what it needs. An ECFileError passes through to
// the caller.
std::unique_ptr<TCFile> Load(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return TCFile::CreateFromStream(buffer);
}

/// Every stream of \a storage by its path ("a/b"), with its bytes.
void Streams(const TCFileStorage &storage, const QString &prefix,
             std::map<QString, QByteArray> &out)
{
    // The map is keyed by path, so of two streams with the same path the later one replaces the
    // earlier. An item that is neither stream nor storage is passed over.
    for (int i = 0; i < storage.Count(); ++i) {
        const TCFileItem *item = storage.Child(i);
        if (const auto *s = dynamic_cast<const TCFileStream *>(item))
            out[prefix + s->Name] = s->Data();
        else if (const auto *sub = dynamic_cast<const TCFileStorage *>(item))
            Streams(*sub, prefix + sub->Name + QLatin1Char('/'), out);
    }
}

/// A version-3 container put together sector by sector, for the cases our writer never makes.
struct THandMade
{
    // The defaults describe a FAT in sector 0 and a directory in sector 1. Counts, first sectors
    // and tables are separate fields that nothing reconciles, which lets a case make them
    // contradict each other.
    quint32 FatCount = 1;
    quint32 FirstDir = 1;
    quint32 FirstMiniFat = kEnd;
    quint32 MiniFatCount = 0;
    quint32 FirstDifat = kEnd;
    quint32 DifatCount = 0;
    std::vector<quint32> HeaderDifat{0};
    // Contents by sector number. A number below SectorCount that is absent here is written as
    // zeros; one at or above SectorCount is not written at all.
    std::map<quint32, QByteArray> Sectors;
    quint32 SectorCount = 4;

    // Fills one sector with little-endian words, for the FAT, mini FAT and DIFAT alike. At most
    // 128 words fit; the method does not check this. A second call for the same sector replaces
    // the first.
    void Words(quint32 sector, const std::vector<quint32> &words)
    {
        // Words not given read as 0xFFFFFFFF, that is as free sectors. Zeros would make them links
        // to sector 0.
        QByteArray s(512, char(0xFF));
        for (size_t i = 0; i < words.size(); ++i)
            qToLittleEndian(words[i], s.data() + 4 * i);
        Sectors[sector] = s;
    }
    /// Directory entries: name, type, left, right, child, start, size.
    struct TDir
    {
        QString Name;
        quint8 Type;
        // An entry without further values has no relatives and an empty chain, so cases spell out
        // only the links they need.
        quint32 Left = kNone, Right = kNone, Child = kNone, Start = kEnd, Size = 0;
    };
    // One sector holds four entries of 128 bytes; more than four are ignored, so a longer
    // directory has to be split by the caller and its sectors chained in the FAT.
    void Directory(quint32 sector, const std::vector<TDir> &entries)
    {
        QByteArray s(512, '\0');
        for (size_t i = 0; i < 4; ++i) {
            char *d = s.data() + i * 128;
            if (i >= entries.size()) {
                // An unused slot still needs its three links set to "none", since a zero there
                // would point at entry 0, the root.
                qToLittleEndian<quint32>(kNone, d + 68);
                qToLittleEndian<quint32>(kNone, d + 72);
                qToLittleEndian<quint32>(kNone, d + 76);
                continue;
            }
            const TDir &e = entries[i];
            for (int c = 0; c < e.Name.size(); ++c)
                qToLittleEndian<quint16>(e.Name[c].unicode(), d + 2 * c);
            // The length is in bytes and counts the closing zero unit, which the zero fill already
            // supplies: "Root Entry" has 10 characters and gives 22. The name field is 64 bytes
            // long, so names must stay within 31 characters.
            qToLittleEndian<quint16>(quint16((e.Name.size() + 1) * 2), d + 64);
            d[66] = char(e.Type);
            d[67] = 1;
            qToLittleEndian(e.Left, d + 68);
            qToLittleEndian(e.Right, d + 72);
            qToLittleEndian(e.Child, d + 76);
            qToLittleEndian(e.Start, d + 116);
            qToLittleEndian(e.Size, d + 120);
        }
        Sectors[sector] = s;
    }
    // Sector n lands at byte 512 * (n + 1), as the header takes the first 512 bytes. The fields go
    // out as they stand, with no check that they agree.
    QByteArray Bytes() const
    {
        QByteArray h(512, '\0');
        const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::memcpy(h.data(), sig, 8);
        qToLittleEndian<quint16>(0x3E, h.data() + 24);
        qToLittleEndian<quint16>(3, h.data() + 26);
        qToLittleEndian<quint16>(0xFFFE, h.data() + 28);
        // Sizes are stored as powers of two: 9 makes sectors of 512 bytes, and the 6 below makes
        // mini sectors of 64.
        qToLittleEndian<quint16>(9, h.data() + 30);
        qToLittleEndian<quint16>(6, h.data() + 32);
        qToLittleEndian(FatCount, h.data() + 44);
        qToLittleEndian(FirstDir, h.data() + 48);
        // Streams shorter than this live in the mini stream, the others in sectors of their own.
        // That is why the cases use 5000 bytes to reach the FAT and 100 bytes to reach the mini
        // FAT.
        qToLittleEndian<quint32>(4096, h.data() + 56);
        qToLittleEndian(FirstMiniFat, h.data() + 60);
        qToLittleEndian(MiniFatCount, h.data() + 64);
        qToLittleEndian(FirstDifat, h.data() + 68);
        qToLittleEndian(DifatCount, h.data() + 72);
        // The 109 slots run from byte 76 exactly to the end of the header at 512. Entries of
        // HeaderDifat beyond 109 are dropped, and slots without an entry are marked free.
        for (int i = 0; i < 109; ++i)
            qToLittleEndian<quint32>(size_t(i) < HeaderDifat.size() ? HeaderDifat[size_t(i)]
                                                                    : kFree,
                                     h.data() + 76 + 4 * i);
        QByteArray bytes = h;
        for (quint32 s = 0; s < SectorCount; ++s)
            bytes += Sectors.count(s) ? Sectors.at(s) : QByteArray(512, '\0');
        return bytes;
    }
};

// Returns -1 when the container loads, a value apart from the codes expected here. The loaded
// container is discarded at once, so a fault counts only if loading itself reports it. Exceptions
// of other types are not caught and fail the test.
int ErrorCode(const QByteArray &bytes)
{
    try {
        Load(bytes);
        return -1;
    } catch (const ECFileError &e) {
        return e.Code();
    }
}

// An unset variable and one that is no number both read as 0, so these, like a negative count,
// give the default.
int FuzzIterations(int byDefault)
{
    const int n = qEnvironmentVariableIntValue("TARNWICK_FUZZ_ITERATIONS");
    return n > 0 ? n : byDefault;
}

} // namespace

TEST(CFileReaderTest, ReadsBackWhatTheWriterWrote)
{
    // Mini and big streams, an empty one, a storage with a stream, and a stream whose FAT
    // needs DIFAT sectors.
    std::map<QString, QByteArray> expected;
    TCFile file(TCFile::cfmMemory);
    // 4095 and 4096 lie on either side of the limit between mini stream and ordinary sectors. 8
    // MiB fills 16384 sectors of 512 bytes; at 128 links per FAT sector that takes 128 FAT
    // sectors, more than the 109 the header can list.
    const qint64 sizes[] = {0, 1, 64, 4095, 4096, 70000, 8 * 1024 * 1024};
    int i = 0;
    for (qint64 size : sizes) {
        const QString name = QStringLiteral("S%1").arg(i);
        // The counter moves on here, after the name was built from it, so stream "S5" has seed 5
        // and is the one of 70000 bytes.
        const QByteArray data = Filler(size, quint32(i++));
        file.Storage()->CreateStream(name)->WriteBuffer(data.constData(), data.size());
        expected[name] = data;
    }
    const QByteArray bytes = Save(file);
    std::map<QString, QByteArray> got;
    // The temporary container lives until the end of this statement, long enough for Streams to
    // walk it and store the bytes in the map.
    Streams(*Load(bytes)->Storage(), QString(), got);
    // The count is checked first because got[name] below would silently add an empty entry for a
    // missing stream.
    ASSERT_EQ(got.size(), expected.size());
    for (const auto &[name, data] : expected)
        EXPECT_TRUE(got[name] == data) << name.toStdString() << " " << data.size();

    // The same from a file on disk, and a missing file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.cfb"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the bytes to disk before the container is opened by its path.
    out.close();
    TCFile onDisk(TCFile::cfmOpenRead, path);
    ASSERT_NE(onDisk.Storage()->FindChild(QStringLiteral("S5")), nullptr);
    EXPECT_EQ(static_cast<TCFileStream *>(onDisk.Storage()->FindChild(QStringLiteral("S5")))
                  ->Size(),
              70000);
    try {
        TCFile(TCFile::cfmOpenRead, dir.filePath(QStringLiteral("none.xls")));
        ADD_FAILURE() << "a missing file was opened";
    } catch (const ECFileError &e) {
        // A file that cannot be opened shares code 3 with damaged containers, so the message is
        // checked for the file name as well.
        EXPECT_EQ(e.Code(), 3);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("none.xls"))) << e.what();
    }
}

// Each case starts from a sound container and breaks one thing, so the code can be put down to
// that change. The codes separate the kinds of fault: 3 for the container's own structure (header,
// FAT list, directory), 4 for the chain of a stream, 5 for nesting too deep.
TEST(CFileReaderTest, BrokenTablesFailWithTheirCodes)
{
    using TDir = THandMade::TDir;
    const quint32 bigStream = 2;
    struct Case
    {
        const char *what;
        std::function<void(THandMade &)> change;
        int code;
    };
    // The base: FAT in sector 0, directory in 1, a stream "Workbook" of 5000 bytes in sectors
    // 2..11.
    auto base = [&](THandMade &c) {
        c.SectorCount = 12;
        std::vector<quint32> fat{kFatSect, kEnd};
        for (quint32 s = bigStream; s < 12; ++s)
            fat.push_back(s + 1 < 12 ? s + 1 : kEnd);
        c.Words(0, fat);
        c.Directory(1, {TDir{QStringLiteral("Root Entry"), 5, kNone, kNone, 1},
                        TDir{QStringLiteral("Workbook"), 2, kNone, kNone, kNone, bigStream,
                             5000}});
    };
    // The mini stream (2 mini sectors) in sector 2, the mini FAT \a miniFat in sector 3, and a
    // 100-byte stream from mini sector 0.
    auto miniStream = [](THandMade &c, const std::vector<quint32> &miniFat) {
        c.SectorCount = 4;
        c.Words(0, {kFatSect, kEnd, kEnd, kEnd});
        c.FirstMiniFat = 3;
        c.MiniFatCount = 1;
        c.Words(3, miniFat);
        c.Directory(1, {TDir{QStringLiteral("Root Entry"), 5, kNone, kNone, 1, 2, 128},
                        TDir{QStringLiteral("Small"), 2, kNone, kNone, kNone, 0, 100}});
    };
    // Most of the small changes overwrite one word of the base. Sector 11 pointing back to 2
    // closes the loop 2..11. A size of 6000 needs twelve sectors where the chain has ten, or 5120
    // bytes. In the mini FAT, {1, 0} loops between two mini sectors, and {5, kEnd} leads to mini
    // sector 5 of a mini stream that has two.
    const Case cases[] = {
        {"the base itself", [](THandMade &) {}, -1},
        {"no FAT sectors", [](THandMade &c) { c.FatCount = 0; }, 3},
        {"a FAT sector beyond the file", [](THandMade &c) { c.HeaderDifat = {900}; }, 3},
        {"a cycle in the FAT",
         [](THandMade &c) { qToLittleEndian<quint32>(2, c.Sectors[0].data() + 4 * 11); }, 4},
        {"a FAT link beyond the file",
         [](THandMade &c) { qToLittleEndian<quint32>(5000, c.Sectors[0].data() + 4 * 6); }, 4},
        {"a stream larger than its chain",
         [](THandMade &c) { qToLittleEndian<quint32>(6000, c.Sectors[1].data() + 128 + 120); },
         4},
        {"two streams sharing sectors",
         [](THandMade &c) {
             // "Other" enters the chain of "Workbook" at sector 3. Its 4096 bytes are just enough
             // to be read through the FAT and not the mini FAT, so both streams claim sectors 3 to
             // 10.
             c.Directory(1, {TDir{QStringLiteral("Root Entry"), 5, kNone, kNone, 1},
                             TDir{QStringLiteral("Workbook"), 2, kNone, 2, kNone, 2, 5000},
                             TDir{QStringLiteral("Other"), 2, kNone, kNone, kNone, 3, 4096}});
         },
         4},
        {"a cycle in the directory chain",
         [](THandMade &c) { qToLittleEndian<quint32>(1, c.Sectors[0].data() + 4); }, 3},
        {"a cycle in the directory tree",
         [](THandMade &c) {
             // Entry 1 has entry 2 on its left and entry 2 has entry 1, so a walk without a record
             // of visited entries would not end.
             c.Directory(1, {TDir{QStringLiteral("Root Entry"), 5, kNone, kNone, 1},
                             TDir{QStringLiteral("Workbook"), 2, 2, kNone, kNone, 2, 5000},
                             TDir{QStringLiteral("A"), 2, 1, kNone, kNone, kEnd, 0}});
         },
         3},
        {"the root as its own child",
         [](THandMade &c) {
             c.Directory(1, {TDir{QStringLiteral("Root Entry"), 5, kNone, kNone, 0}});
         },
         3},
        {"a tree link beyond the directory",
         [](THandMade &c) {
             c.Directory(1, {TDir{QStringLiteral("Root Entry"), 5, kNone, kNone, 77}});
         },
         3},
        {"a DIFAT chain that loops",
         [](THandMade &c) {
             // 300 FAT sectors claimed: 109 in the header, the rest in DIFAT sectors, of
             // which the first names itself as the next one.
             c.SectorCount = 400;
             c.FatCount = 300;
             c.HeaderDifat.clear();
             for (quint32 s = 0; s < 109; ++s)
                 c.HeaderDifat.push_back(12 + s);
             c.FirstDifat = 150;
             c.DifatCount = 2;
             std::vector<quint32> difat;
             // A DIFAT sector holds 127 FAT sector numbers, and its last word names the next DIFAT
             // sector. The 191 numbers left after the header need two such sectors, and here the
             // second is the first again.
             for (quint32 i = 0; i < 127; ++i)
                 difat.push_back(160 + i);
             difat.push_back(150);
             c.Words(150, difat);
         },
         3},
        {"a FAT sector listed twice",
         [](THandMade &c) {
             c.FatCount = 2;
             c.HeaderDifat = {0, 0};
         },
         3},
        {"a cycle in the mini FAT", [&](THandMade &c) { miniStream(c, {1, 0}); }, 4},
        {"a mini chain beyond the mini stream", [&](THandMade &c) { miniStream(c, {5, kEnd}); },
         4},
        {"storages nested 70 deep",
         [](THandMade &c) {
             // 72 entries in 18 directory sectors chained 1 -> 20 -> 21 -> ...
             c.SectorCount = 40;
             std::vector<quint32> fat(40, kFree);
             fat[0] = kFatSect;
             std::vector<quint32> dirSectors{1};
             // Sector 1 and sectors 20 to 36 make 18 directory sectors of four entries each, room
             // for the 72 entries.
             for (quint32 s = 20; s < 37; ++s)
                 dirSectors.push_back(s);
             for (size_t i = 0; i < dirSectors.size(); ++i)
                 fat[dirSectors[i]] = i + 1 < dirSectors.size() ? dirSectors[i + 1] : kEnd;
             c.Words(0, fat);
             std::vector<TDir> all{TDir{QStringLiteral("Root Entry"), 5, kNone, kNone, 1}};
             // Each storage has the next entry as its only child, so D1 to D71 lie one inside the
             // other. The tree has no cycle and no bad link; its depth alone is refused.
             for (quint32 i = 1; i < 72; ++i)
                 all.push_back(TDir{QStringLiteral("D%1").arg(i), 1, kNone, kNone,
                                    i + 1 < 72 ? i + 1 : kNone});
             for (size_t s = 0; s < dirSectors.size(); ++s)
                 c.Directory(dirSectors[s],
                             std::vector<TDir>(all.begin() + qsizetype(4 * s),
                                               all.begin() + qsizetype(std::min<size_t>(
                                                                 all.size(), 4 * s + 4))));
         },
         5},
    };
    EXPECT_EQ(ErrorCode("id;name\n1;a\n"), 3) << "a CSV text";
    for (const Case &c : cases) {
        THandMade container;
        // The base must come first: several changes write straight into the data of sectors 0 and
        // 1, which have their 512 bytes only after it has run.
        base(container);
        c.change(container);
        EXPECT_EQ(ErrorCode(container.Bytes()), c.code) << c.what;
    }
}

TEST(CFileReaderTest, TruncatedAndMutatedContainersNeverCrash)
{
    // Seeds: a container of mini and big streams in a storage tree, and one large enough for
    // DIFAT sectors is too slow to mutate thousands of times, so its header alone is mutated.
    TCFile file(TCFile::cfmMemory);
    // The 9000 bytes are read through the FAT, the 300 and 70 bytes below through the mini FAT, so
    // mutations can hit both kinds of chain.
    file.Storage()->CreateStream(QStringLiteral("Workbook"))->WriteBuffer(
        Filler(9000, 1).constData(), 9000);
    file.Storage()->CreateStream(QStringLiteral("\x05SummaryInformation"))->WriteBuffer(
        Filler(300, 2).constData(), 300);
    file.Storage()->CreateStream(QStringLiteral("Small"))->WriteBuffer(
        Filler(70, 3).constData(), 70);
    const QByteArray seed = Save(file);

    // The standard fixes the output of mt19937, so a failing iteration can be repeated. It needs
    // the iterations before it as well, since they all draw from this one generator.
    std::mt19937 random(20240611);
    const int iterations = FuzzIterations(3000);
    int failures = 0, reads = 0;
    for (int i = 0; i < iterations; ++i) {
        QByteArray bytes = seed;
        switch (i % 4) {
        case 0:   // truncated
            // The new length runs from 0 to one less than the full size, so at least one byte is
            // lost.
            bytes.truncate(qsizetype(random() % quint32(seed.size())));
            break;
        case 1:   // a few random bytes
            // The bound is drawn anew at each pass, which gives at least one write and at most
            // eight.
            for (int k = 0; k < 1 + int(random() % 8); ++k)
                bytes[qsizetype(random() % quint32(bytes.size()))] = char(random());
            break;
        case 2:   // a header or directory word set to a boundary value
        default: {
            static const quint32 values[] = {0, 1, 0x7F, 0x80, 0xFFFFFFFF, 0xFFFFFFFE,
                                             0xFFFFFFFD, 0x7FFFFFFF, 0x10000};
            // Every fourth iteration aims at the 128 words of the header, where a single word can
            // redirect a whole table; the default branch takes an aligned word anywhere in the
            // container. Either way the four bytes fit.
            const bool header = i % 4 == 2;
            const qsizetype at = header ? qsizetype(random() % 128) * 4
                                        : qsizetype(random() % quint32(bytes.size() / 4)) * 4;
            qToLittleEndian(values[random() % 9], bytes.data() + at);
            break;
        }
        }
        QElapsedTimer timer;
        timer.start();
        try {
            std::unique_ptr<TCFile> read = Load(bytes);
            std::map<QString, QByteArray> streams;
            Streams(*read->Storage(), QString(), streams);
            qint64 total = 0;
            for (const auto &[name, data] : streams)
                total += data.size();
            // As no sector may belong to two streams, the streams together cannot hold more bytes
            // than the container. A larger total would mean shared sectors or a size taken on
            // trust.
            EXPECT_LE(total, bytes.size()) << "iteration " << i;
            ++reads;
        } catch (const ECFileError &e) {
            // Damage may end only in the reader's codes 3 to 5; an exception of another type
            // leaves the loop and fails the test.
            EXPECT_GE(e.Code(), 3) << e.what();
            EXPECT_LE(e.Code(), 5) << e.what();
            ++failures;
        }
        // The time is checked once the read has ended, for results and errors alike, so it catches
        // slow reads caused by inflated counts or sizes.
        EXPECT_LT(timer.elapsed(), 2000) << "iteration " << i;
    }
    EXPECT_EQ(reads + failures, iterations);
    // Both outcomes have to occur, or the mutations would be testing only one path. A run
    // therefore needs at least two iterations.
    EXPECT_GT(failures, 0);
    EXPECT_GT(reads, 0);
}
