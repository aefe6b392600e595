#include "core/writers/QuickFileStream.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::FileContents;

TEST(QuickFileStream, OverflowWritesPendingThenDirect)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.bin"));
    TQuickFileStream s(name, 4);
    s.Write("ab", 2);
    EXPECT_EQ(QFileInfo(name).size(), 0);   // still in the buffer
    s.Write("cde", 3);                      // does not fit: both reach the file at once
    EXPECT_EQ(FileContents(name), QByteArray("abcde"));
    EXPECT_EQ(s.Write("x", 0), 0);
    s.Close();
    EXPECT_EQ(FileContents(name), QByteArray("abcde"));
}

TEST(QuickFileStream, DestructorWritesPendingBytes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("b.txt"));
    {
        TQuickFileStream s(name, 1024);
        s.WriteText(u"Grüße 😀");
    }
    EXPECT_EQ(FileContents(name), QStringLiteral("Grüße 😀").toUtf8());
}

TEST(QuickFileStream, CreateReplacesAndNamesTheFullPathOnFailure)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("c.txt"));
    {
        TQuickFileStream s(name, 16);
        s.Write(QByteArray("long old content"));
    }
    {
        TQuickFileStream s(name, 16);
        s.Write(QByteArray("new"));
    }
    EXPECT_EQ(FileContents(name), QByteArray("new"));

    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    struct Restore { QString path; ~Restore() { QDir::setCurrent(path); } } restore{cwd};
    try {
        TQuickFileStream s(QStringLiteral("missing/d.txt"), 16);
        FAIL() << "no exception";
    } catch (const EFCreateError &e) {
        const QString expected = dir.filePath(QStringLiteral("missing/d.txt"));
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\". ")
                                               .arg(expected)))
            << e.what();
    }
    try {
        TQuickFileStream s(QStringLiteral("missing/e.txt"), 16, TQuickFileStream::fmOpenRead);
        FAIL() << "no exception";
    } catch (const EFOpenError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \""))) << e.what();
    }
}

TEST(QuickFileStream, FullDiskFailsOnCloseNotSilently)
{
    // /dev/full takes the open and refuses every write with "No space left on device".
    TQuickFileStream s(QStringLiteral("/dev/full"), 64);
    s.Write(QByteArray("buffered"));
    try {
        s.Close();
        FAIL() << "no exception";
    } catch (const EWriteError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unable to write to \"/dev/full\". ")))
            << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("space"))) << e.what();
    }
    EXPECT_FALSE(s.IsOpen());
    s.Close();   // closing again is harmless

    // A write larger than the buffer goes straight to the file and fails at once.
    TQuickFileStream direct(QStringLiteral("/dev/full"), 4);
    EXPECT_THROW(direct.Write(QByteArray(100, 'x')), EWriteError);
}

TEST(QuickFileStream, ReadAheadSeekAndSize)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("r.bin"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789abcdefghij");
    }
    TQuickFileStream s(name, 8, TQuickFileStream::fmOpenReadWrite);
    char buf[32] = {};
    EXPECT_EQ(s.Read(buf, 3), 3);               // fills 8 bytes of read-ahead
    EXPECT_EQ(QByteArray(buf, 3), QByteArray("012"));
    EXPECT_EQ(s.Read(buf, 2), 2);
    EXPECT_EQ(QByteArray(buf, 2), QByteArray("34"));
    // Relative moves count from the last byte delivered, not from the read-ahead's end.
    EXPECT_EQ(s.Seek(1, TQuickFileStream::soCurrent), 6);
    EXPECT_EQ(s.Read(buf, 2), 2);
    EXPECT_EQ(QByteArray(buf, 2), QByteArray("67"));
    EXPECT_EQ(s.Read(buf, 20), 12);             // more than the buffer: read directly
    EXPECT_EQ(QByteArray(buf, 12), QByteArray("89abcdefghij"));
    EXPECT_EQ(s.Read(buf, 5), 0);               // at the end

    EXPECT_EQ(s.Seek(2, TQuickFileStream::soBeginning), 2);
    EXPECT_EQ(s.Read(buf, 1), 1);
    s.Write("X", 1);                             // writes where the caller stands
    s.SetSize(5);
    s.Close();
    EXPECT_EQ(FileContents(name), QByteArray("012X4"));
}

// Text is encoded into the write buffer; what reaches the file is QString's own UTF-8,
// unpaired surrogates and texts larger than the buffer included.
TEST(QuickFileStream, WriteTextGivesQtUtf8)
{
    QTemporaryDir dir;
    const QString texts[] = {
        QString::fromUtf8("plain, \xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80"),
        QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00),
        QString(5000, QChar(0x20AC)),
        QString(),
    };
    const QString name = dir.filePath(QStringLiteral("t.txt"));
    QByteArray expected;
    {
        TQuickFileStream s(name, 4096);
        for (const QString &t : texts) {
            s.WriteText(t);
            expected += t.toUtf8();
        }
        s.Close();
    }
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
}

TEST(QuickFileStream, WriteBehindKeepsEveryByteAcrossFlushesAndRewrites)
{
    // Past the helper thread's first flush, in uneven pieces, with a header rewritten twice
    // (once after a flush covered it): the file must hold exactly what was written last.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.bin"));
    const qint64 total = TWriteBehind::FlushStretch + 3 * TWriteBehind::Stretch + 12345;
    QByteArray line(4093, Qt::Uninitialized);   // a prime length: no piece lines up with it
    for (qsizetype i = 0; i < line.size(); ++i)
        line[i] = char('a' + i * 7 % 26);
    QByteArray expected = line.repeated(total / line.size() + 1).left(total);
    TQuickFileStream s(name, 1 << 20);
    s.WriteBehind();
    qint64 at = 0;
    for (qint64 piece = 1; at < total; piece = piece * 3 % 3000017 + 1) {
        const qint64 n = qMin(piece, total - at);
        s.Write(expected.constData() + at, n);
        at += n;
        if (at > TWriteBehind::Stretch && at - n <= TWriteBehind::Stretch) {
            s.Seek(0, TQuickFileStream::soBeginning);
            s.Write("HEADER-1", 8);
            s.Seek(0, TQuickFileStream::soEnd);
        }
    }
    s.Seek(4, TQuickFileStream::soBeginning);
    s.Write("TAIL", 4);
    s.Close();
    expected.replace(0, 8, "HEADTAIL");
    EXPECT_TRUE(FileContents(name) == expected);
}

TEST(QuickFileStream, WriteBehindOnDevicesLeavesTheResultToTheWrites)
{
    const QByteArray block(TWriteBehind::Stretch + 1, 'x');
    TQuickFileStream sink(QStringLiteral("/dev/null"), 4096);
    sink.WriteBehind();
    for (int i = 0; i < 10; ++i)
        sink.Write(block);
    EXPECT_NO_THROW(sink.Close());

    TQuickFileStream full(QStringLiteral("/dev/full"), 64);
    full.WriteBehind();
    full.Write(QByteArray("buffered"));
    EXPECT_THROW(full.Close(), EWriteError);
}
