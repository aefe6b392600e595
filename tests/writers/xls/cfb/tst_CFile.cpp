// The compound file writer, read back by olefile: stream sizes on both sides of the mini-stream
// cutoff, a stream large enough to need DIFAT sectors, many siblings (their red-black tree is
// checked by a small reader of its own), file and memory modes, and the layer's errors.

#include "tests/support/TestSupport.h"
#include "writers/xls/cfb/CFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Xls;

namespace {

QByteArray Pattern(qint64 size, quint32 seed)
{
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[qsizetype(i)] = char(x >> 24);
    }
    return data;
}

QString Sha(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Lists every stream as "name size sha256" lines, sorted, the way olefile sees it.
const char *const kListStreams = R"(
import hashlib, sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
for path in sorted(ole.listdir(streams=True, storages=False)):
    name = '/'.join(path)
    data = ole.openstream(path).read()
    assert len(data) == ole.get_size(path), (name, len(data), ole.get_size(path))
    print(name, ole.get_size(path), hashlib.sha256(data).hexdigest())
)";

// Walks the directory itself: every storage's siblings must form a binary search tree in the
// format's order (length, then upper-cased name) that is a valid red-black tree.
const char *const kCheckTree = R"(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
entries = ole.direntries
def key(e): return (len(e.name), e.name.upper())
def walk(sid, lo, hi):
    if sid == 0xFFFFFFFF: return 1
    e = entries[sid]
    assert lo is None or key(entries[lo]) < key(e), e.name
    assert hi is None or key(e) < key(entries[hi]), e.name
    red = e.color == 0
    for child in (e.sid_left, e.sid_right):
        if red and child != 0xFFFFFFFF: assert entries[child].color == 1, 'red under red'
    left = walk(e.sid_left, lo, sid)
    right = walk(e.sid_right, sid, hi)
    assert left == right, 'black heights differ at ' + e.name
    return left + (0 if red else 1)
root = entries[0]
walk(root.sid_child, None, None)
print(len([e for e in entries if e is not None]) - 1)
)";

QString ListStreams(const QString &file)
{
    const testsupport::ProcessResult r =
        testsupport::RunPython(QString::fromLatin1(kListStreams), {file});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return QString::fromUtf8(r.Out);
}

class CFileTest : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(CFileTest, StreamsOfEverySizeComeBackExactly)
{
    // Sizes on both sides of the 4096-byte cutoff and of a mini sector, and 8 MB, whose FAT
    // (more than 109 sectors) needs DIFAT sectors.
    const qint64 sizes[] = {0, 1, 63, 64, 4095, 4096, 4097, 70000, 8 * 1024 * 1024};
    QString expected;
    QStringList lines;
    for (bool fileMode : {true, false}) {
        const QString file = Path(fileMode ? QStringLiteral("f.cfb") : QStringLiteral("m.cfb"));
        {
            TCFile cf(fileMode ? TCFile::cfmCreate : TCFile::cfmMemory, file);
            lines.clear();
            int i = 0;
            for (qint64 size : sizes) {
                const QString name = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
                TCFileStream *s = cf.Storage()->CreateStream(name);
                const QByteArray data = Pattern(size, quint32(i++));
                // Written in uneven pieces, with a detour back to patch the first bytes.
                for (qint64 at = 0; at < size; at += 1000)
                    ASSERT_TRUE(s->WriteBuffer(data.constData() + at,
                                               std::min<qint64>(1000, size - at)));
                if (size >= 4) {
                    s->SetPosition(0);
                    ASSERT_TRUE(s->WriteBuffer(data.constData(), 4));
                    s->SetPosition(size);
                }
                ASSERT_EQ(s->Size(), size);
                lines << QStringLiteral("%1 %2 %3").arg(name).arg(size).arg(Sha(data));
            }
            if (fileMode) {
                cf.Storage()->Commit();
            } else {
                QFile out(file);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                cf.SaveToStream(out);
            }
        }
        EXPECT_EQ(ListStreams(file), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'))
            << (fileMode ? "file mode" : "memory mode");
    }
}

TEST_F(CFileTest, ManySiblingsFormAValidRedBlackTree)
{
    for (int count : {1, 2, 3, 7, 8, 20, 100}) {
        const QString file = Path(QStringLiteral("tree%1.cfb").arg(count));
        {
            TCFile cf(TCFile::cfmCreate, file);
            for (int i = 0; i < count; ++i) {
                // Names of varying length and case, so both parts of the order matter.
                const QString name = QString(QChar(u'a' + i % 26)).repeated(1 + i % 5)
                                     + (i % 2 ? QStringLiteral("X") : QStringLiteral("y"))
                                     + QString::number(i);
                cf.Storage()->CreateStream(name)->WriteBuffer("abc", 3);
            }
            cf.Storage()->Commit();
        }
        const testsupport::ProcessResult r =
            testsupport::RunPython(QString::fromLatin1(kCheckTree), {file});
        EXPECT_EQ(r.ExitCode, 0) << count << ": " << r.Err.toStdString();
        EXPECT_EQ(r.Out.trimmed().toInt(), count);
    }
}

TEST_F(CFileTest, ReplacesAnExistingFileOnlyWhenCommitted)
{
    const QString file = Path(QStringLiteral("keep.cfb"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    {
        TCFile cf(TCFile::cfmCreate, file);
        cf.Storage()->CreateStream(QStringLiteral("Workbook"))->WriteBuffer("x", 1);
        // Freed without a commit: a failed save must not touch the old file.
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old content"));
    old.close();
    {
        TCFile cf(TCFile::cfmCreate, file);
        cf.Storage()->CreateStream(QStringLiteral("Workbook"))->WriteBuffer("x", 1);
        cf.Storage()->Commit();
    }
    EXPECT_EQ(ListStreams(file), QStringLiteral("Workbook 1 %1\n").arg(Sha("x")));
}

TEST_F(CFileTest, ErrorsCarryTheirCodes)
{
    struct Case
    {
        const char *what;
        std::function<void()> action;
        int code;
    };
    const Case cases[] = {
        {"create in a missing folder",
         [this] { TCFile(TCFile::cfmCreate, Path(QStringLiteral("no/such/dir/x.xls"))); }, 0},
        {"stream name too long",
         [] { TCFile(TCFile::cfmMemory).Storage()->CreateStream(QString(32, QLatin1Char('a'))); },
         1},
        {"empty stream name", [] { TCFile(TCFile::cfmMemory).Storage()->CreateStream(QString()); },
         1},
        {"stream name with a slash",
         [] { TCFile(TCFile::cfmMemory).Storage()->CreateStream(QStringLiteral("a/b")); }, 1},
        {"same name in another case",
         [] {
             TCFile cf(TCFile::cfmMemory);
             cf.Storage()->CreateStream(QStringLiteral("Workbook"));
             cf.Storage()->CreateStream(QStringLiteral("WORKBOOK"));
         },
         1},
        {"position before the start",
         [] {
             TCFile(TCFile::cfmMemory).Storage()->CreateStream(QStringLiteral("s"))
                 ->SetPosition(-1);
         },
         6},
        {"position beyond the largest stream",
         [] {
             TCFile(TCFile::cfmMemory).Storage()->CreateStream(QStringLiteral("s"))
                 ->SetPosition(TCFileStream::MaxSize + 1);
         },
         6},
    };
    for (const Case &c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ECFileError &e) {
            EXPECT_EQ(e.Code(), c.code) << c.what << ": " << e.what();
            EXPECT_TRUE(e.Message().startsWith(ECFileError::CodeText(c.code))) << e.what();
        }
    }
}

TEST_F(CFileTest, FindChildComparesExactly)
{
    TCFile cf(TCFile::cfmMemory);
    TCFileStream *s = cf.Storage()->CreateStream(QStringLiteral("Workbook"));
    EXPECT_EQ(cf.Storage()->FindChild(QStringLiteral("Workbook")), s);
    EXPECT_EQ(cf.Storage()->FindChild(QStringLiteral("workbook")), nullptr);
}

TEST_F(CFileTest, StreamReadsAndSeeksLikeAFile)
{
    TCFile cf(TCFile::cfmMemory);
    TCFileStream *s = cf.Storage()->CreateStream(QStringLiteral("s"));
    EXPECT_TRUE(s->WriteWord(0x1234));
    EXPECT_TRUE(s->WriteDWord(0xAABBCCDD));
    EXPECT_FALSE(s->WriteBuffer(nullptr, 4));
    EXPECT_EQ(s->Seek(10, TCFileStream::soEnd), 16);   // a gap past the end reads as zeros
    EXPECT_TRUE(s->WriteBuffer("z", 1));
    s->SetPosition(0);
    quint16 w = 0;
    EXPECT_TRUE(s->ReadWord(&w));
    EXPECT_EQ(w, 0x1234);
    char rest[15];
    EXPECT_TRUE(s->ReadBuffer(rest, 15));
    EXPECT_EQ(QByteArray(rest, 15),
              QByteArray("\xDD\xCC\xBB\xAA", 4) + QByteArray(10, '\0') + "z");
    EXPECT_FALSE(s->ReadBuffer(rest, 1));
}

TEST_F(CFileTest, ScratchStreamWritesTheSameContainerAsAMemoryStream)
{
    // Sizes on both sides of the mini-stream cutoff and of a sector; each stream is patched
    // behind its end and grown through a gap, as the workbook writer does.
    QTemporaryDir scratch;
    for (const int size : {100, 4095, 4096, 70000}) {
        QByteArray containers[2];
        for (int scratchMode = 0; scratchMode < 2; ++scratchMode) {
            TCFile cf(TCFile::cfmMemory);
            TCFileStream *s = cf.Storage()->CreateStream(QStringLiteral("Workbook"));
            s->WriteBuffer("head", 4);
            if (scratchMode)
                s->UseScratchFile(scratch.path());   // the bytes so far move along
            for (int i = 4; i < size - 20; ++i)
                s->WriteBuffer(QByteArray(1, char(i * 7)).constData(), 1);
            s->SetPosition(2);
            s->WriteWord(0xBEEF);
            ASSERT_EQ(s->Seek(20, TCFileStream::soEnd), size);
            s->SetPosition(1);
            char back[4];
            ASSERT_TRUE(s->ReadBuffer(back, 4));
            EXPECT_EQ(QByteArray(back, 4), QByteArray("e\xEF\xBE", 3) + char(4 * 7)) << size;
            cf.Storage()->CreateStream(QStringLiteral("Small"))->WriteBuffer("abc", 3);
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            cf.SaveToStream(out);
            containers[scratchMode] = out.data();
        }
        EXPECT_EQ(containers[1].size(), containers[0].size()) << size;
        EXPECT_TRUE(containers[1] == containers[0]) << size;
    }
    // The scratch files go with their streams.
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
}
