// The package layer of the office documents: the streaming XML writer, the zip step (read back
// by Python's zipfile) and the OOXML text escaping and style words.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/writers/QuickFileStream.h"
#include "writers/office/Tabrix4Common.h"
#include "writers/office/ooxml/Tabrix4MSOfficeCommon.h"
#include "writers/office/package/PackagePartStream.h"
#include "writers/office/package/QXMLWriter.h"
#include "writers/office/package/Tabrix4BaseArchiveClass.h"

#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Office;
using namespace officetest;

namespace {

// Gives back the whole file, or an empty array when it cannot be opened, so a missing file fails
// the comparison with the expected bytes instead of stopping the test.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, so a part name such as "b/two.xml" can be written straight into
// a new package folder. ASSERT_TRUE needs a void function and leaves only this helper; the calling
// test goes on after a failed open.
void WriteFile(const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// The bytes an XML writer writes when \a steps runs on it.
QByteArray Written(const std::function<void(TQXMLWriter &)> &steps)
{
    TTestFolder folder;
    const QString file = folder.Path(QStringLiteral("part.xml"));
    {
        // Close() puts the buffered bytes on disk, and the inner scope destroys writer and stream
        // before the file is read. The folder outlives both and goes only when the bytes are in
        // memory.
        TQuickFileStream stream(file, 4096);
        TQXMLWriter w(&stream);
        steps(w);
        stream.Close();
    }
    return ReadAll(file);
}

} // namespace

TEST(QXMLWriter, TagsLineBreaksAndPendingStartTags)
{
    struct Case
    {
        const char *what;
        std::function<void(TQXMLWriter &)> steps;
        QByteArray bytes;
    };
    // The expected bytes pin down where a CR LF falls: after the declaration and after elements
    // written whole, but not after WriteTextElement, nor after an end tag asked for with false.
    const Case cases[] = {
        {"declaration",
         [](TQXMLWriter &w) { w.WriteDeclaration("1.0", "UTF-8", "yes"); },
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"},
        {"declaration without encoding",
         [](TQXMLWriter &w) { w.WriteDeclaration("1.0", QString(), QString()); },
         "<?xml version=\"1.0\" ?>\r\n"},
        {"an element without text is an empty-element tag",
         [](TQXMLWriter &w) { w.WriteElement("v", {"a"}, QString(), {"1"}); },
         "<v a=\"1\"/>\r\n"},
        {"a pending parent is closed before its first child only",
         [](TQXMLWriter &w) {
             // StartElement leaves the start tag without its '>' and the first child supplies it.
             // The bytes grow as "<p", then "><c/>" and a break, then "<d>x</d>" and a break with
             // no second '>', then "</p>" with no break because of the false.
             w.StartElement("p");
             w.WriteEmptyElement("c", {}, {});
             w.WriteSimpleElement("d", "x");
             w.EndElement(false);
         },
         "<p><c/>\r\n<d>x</d>\r\n</p>"},
        {"texts pass unescaped",
         [](TQXMLWriter &w) { w.WriteSimpleElement("t", "a<b&c"); },
         "<t>a<b&c</t>\r\n"},
        {"tags outside the stack",
         [](TQXMLWriter &w) {
             // These calls take the tag name each time instead of relying on an open element. With
             // attributes, WriteOpenTag leaves a space before the '>', which the expected bytes
             // keep, and an empty text turns WriteTextElement into "<e/>".
             w.WriteOpenTag("o", "x", {"k"}, {"v"});
             w.WriteCloseTag("o", true);
             w.WriteTextElement("e", QString(), {}, {});
         },
         "<o k=\"v\" >x</o>\r\n<e/>"},
        {"UTF-8 without byte-order mark",
         [](TQXMLWriter &w) { w.WriteSimpleElement("t", QStringLiteral("\u00e9\U0001F600")); },
         "<t>\xC3\xA9\xF0\x9F\x98\x80</t>\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Written(c.steps), c.bytes) << c.what;
}

TEST(PackageArchive, ZipsTheTreeAndDeletesIt)
{
    TTestFolder folder;
    // Neither "new" nor "new/sub" exists yet, so the archive has to make the target's folders
    // itself.
    const QString target = folder.Path(QStringLiteral("new/sub/doc.zip"));
    QString temp;
    {
        TBaseArchiveClass archive;
        temp = archive.TempFolder();
        EXPECT_TRUE(temp.startsWith(folder.Path(QStringLiteral("tmp"))));
        EXPECT_EQ(QFileInfo(temp).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                  QFileDevice::Permissions());   // private
        WriteFile(archive.TempPath("b/two.xml"), "two");
        WriteFile(archive.TempPath("a.xml"), QByteArray(100000, 'a'));
        WriteFile(archive.TempPath("first"), "stored");
        QDir().mkpath(archive.TempPath("empty/inside"));
        archive.SetFileName(target);
        // By name "first" would come after "b/two.xml"; its leading place in the package, and its
        // being stored, can come only from these two lists.
        archive.ZipFolder({QStringLiteral("first")}, {QStringLiteral("first")});
        // Checked while the archive still lives: it is ZipFolder that removes the folder here, not
        // the destructor.
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
    const TPackage p = ReadPackage(target);
    // An ASSERT, so that a package that could not be read ends the test before its names and parts
    // are compared.
    ASSERT_EQ(p.Error, QString());
    EXPECT_EQ(p.TestZip, QString());
    // Leading entries first, the rest by name; folders get no entry.
    EXPECT_EQ(p.Names, QStringList({"first", "a.xml", "b/two.xml"}));
    EXPECT_EQ(p.Part("b/two.xml"), QStringLiteral("two"));
    EXPECT_EQ(p.Part("a.xml").size(), 100000);

    // infolist keeps the order of the zip's directory, so one printed line checks order and
    // compression method together: 0 is stored, 8 is deflated.
    static const char *const script = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(" ".join("%s:%d" % (i.filename, i.compress_type) for i in z.infolist()))
)";
    const testsupport::ProcessResult r =
        testsupport::RunPython(QString::fromLatin1(script), {target});
    EXPECT_EQ(r.Out.trimmed(), QByteArray("first:0 a.xml:8 b/two.xml:8"));   // stored, deflated
}

// Packages made at once on several threads (one per exported table) keep their folders: each
// one's sweep of stale folders passes over the others', even in the moment between a folder's
// making and its lock; a stale folder still goes.
TEST(PackageArchive, PackagesMadeAtOnceKeepTheirFoldersAndStaleOnesGo)
{
    TTestFolder folder;
    const QString stale = folder.Path(QStringLiteral("tmp/tarnwick-package-Zz0000"));
    ASSERT_TRUE(QDir().mkpath(stale + QStringLiteral("/xl")));
    // The threads only count and the main thread checks after the joins. The counter is atomic
    // because eight threads may add to it at once.
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&lost] {
            // Each round makes a package folder and drops it again, 8 * 150 = 1200 in all, so that
            // makings, sweeps and deletions of different threads can overlap.
            for (int i = 0; i < 150; ++i) {
                TBaseArchiveClass archive;
                // The folder must still be there once the constructor is through; a sweep on
                // another thread that took it for stale would show up here.
                if (!QFileInfo(archive.TempFolder()).isDir())
                    ++lost;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_FALSE(QFileInfo::exists(stale));
    // The archives above were not zipped, so an empty temporary folder shows that their
    // destructors removed what the constructors had made.
    EXPECT_EQ(folder.TempEntries(), QStringList());
}

// A folder that was there when the package was named and is gone, or another one, when it is
// zipped was taken away during the run: no folder is made again and nothing is written there.
TEST(PackageArchive, AFolderTakenAwayBeforeTheZipGetsNoPackage)
{
    // With false the path stays missing. With true a folder of the same name stands there, so a
    // test for existence alone would not tell it from the one the package was named for.
    for (const bool madeAgain : {false, true}) {
        SCOPED_TRACE(madeAgain ? "made again" : "removed");
        TTestFolder folder;
        const QString out = folder.Path(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        {
            TBaseArchiveClass archive;
            WriteFile(archive.TempPath("part.xml"), QByteArray(100000, 'p'));
            // The order counts: SetFileName sees the folder while it exists, and the removal comes
            // after. In ZipsTheTreeAndDeletesIt the folders are missing already at the naming, and
            // there they are made.
            archive.SetFileName(out + QStringLiteral("/doc.zip"));
            ASSERT_TRUE(QDir(out).removeRecursively());
            if (madeAgain)
                ASSERT_TRUE(QDir().mkdir(out));
            try {
                archive.ZipFolder();
                ADD_FAILURE() << "no error";
            } catch (const ETabrixError &e) {
                EXPECT_TRUE(e.Message().contains(out + QStringLiteral("/doc.zip")))
                    << e.Message().toStdString();
            }
        }
        // Listing a missing folder gives no entries either, so this line is the one that shows the
        // removed folder was not made again.
        EXPECT_EQ(QFileInfo::exists(out), madeAgain);
        // Hidden entries are listed too, so a partial file with a dot name would be found.
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(folder.TempEntries(), QStringList());
    }
}

TEST(PackageArchive, AFailedZipKeepsTheFormerFile)
{
    TTestFolder folder;
    const QString target = folder.Path(QStringLiteral("doc.zip"));
    WriteFile(target, "former");
    {
        TBaseArchiveClass archive;
        WriteFile(archive.TempPath("ok.xml"), "ok");
        // A part that cannot be read: a link to nowhere.
        QFile::link(folder.Path(QStringLiteral("nowhere")), archive.TempPath("locked.xml"));
        archive.SetFileName(target);
        try {
            archive.ZipFolder();
            ADD_FAILURE() << "no error";
        } catch (const ETabrixError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("locked.xml")))
                << e.Message().toStdString();
        }
    }
    EXPECT_EQ(ReadAll(target), QByteArray("former"));
    // The trailing star also matches a partial file named after the target with a suffix; only the
    // former file may be left.
    EXPECT_EQ(QDir(folder.Path(QString())).entryList({"doc.zip*"}, QDir::Files),
              QStringList{"doc.zip"});
    EXPECT_EQ(folder.TempEntries(), QStringList());
}

// Entries made of plain files and of parts deflated as they are written, in every order the
// writers use; zipfile checks each entry's data and CRC.
TEST(PackageArchive, ComposedAndStreamedEntries)
{
    // Text that compresses and bytes that do not, longer than a stream's blocks in flight.
    QByteArray rows;
    for (int i = 0; rows.size() < 3 * (1 << 20); ++i)
        rows += "<row r=\"" + QByteArray::number(i) + "\"><c><v>" + QByteArray::number(i * 7919)
                + "</v></c></row>";
    QByteArray noise(300000, Qt::Uninitialized);
    // The fixed seed gives the same noise in each run. The top byte of x picks the character: from
    // 12345 the first x is 3554416254, its top byte is 211, 211 % 94 = 23, and 0x21 + 23 = 56 is
    // '8'. Results stay within 0x21 to 0x7E.
    quint32 x = 12345;
    for (char &c : noise)   // printable, for the reader decodes every part as text
        c = char(0x21 + ((x = x * 1103515245u + 12345u) >> 24) % 94);
    // One piece of an entry. A streamed piece goes through CreatePartStream with its effort; the
    // other kind is written as a plain file and its effort is not used.
    struct Segment
    {
        bool streamed;
        QByteArray bytes;
        TDeflateEffort effort = TDeflateEffort::Default;
    };
    struct Case
    {
        const char *entry;
        std::vector<Segment> segments;
    };
    // Pieces without bytes are among them: "empty.xml" is a stream closed without a write, and
    // "body-tail.xml" ends in an empty plain file. Both entries must still read back correctly.
    const std::vector<Case> cases = {
        {"streamed.xml", {{true, rows}}},
        {"empty.xml", {{true, {}}}},
        {"head-body.xml", {{false, "<?xml?><sst>"}, {true, rows + "</sst>"}}},
        {"head-cols-body.xml", {{false, "<head>"}, {false, "<cols/>"}, {true, noise}}},
        {"body-tail.xml", {{true, rows}, {false, "<tail/>"}, {false, {}}}},
        {"two-streams.xml", {{true, noise}, {true, rows}, {false, "end"}}},
        // Every effort over several pieces, and efforts mixed in one entry.
        {"markup.xml", {{true, rows, TDeflateEffort::Markup}}},
        {"bulk.xml", {{true, rows, TDeflateEffort::Bulk}}},
        {"mixed.xml",
         {{false, "<head>"}, {true, noise, TDeflateEffort::Bulk},
          {true, rows, TDeflateEffort::Markup}, {true, rows, TDeflateEffort::Bulk}}},
    };
    TTestFolder folder;
    const QString target = folder.Path(QStringLiteral("composed.zip"));
    {
        TBaseArchiveClass archive;
        for (const Case &c : cases) {
            QStringList names;
            for (size_t i = 0; i < c.segments.size(); ++i) {
                // Names are built from entry and position, such as "mixed.xml.3", so the pieces of
                // different entries do not collide in the package folder.
                const QString name = QStringLiteral("%1.%2").arg(c.entry).arg(i);
                names.append(name);
                const Segment &segment = c.segments[i];
                if (!segment.streamed) {
                    WriteFile(archive.TempPath(name), segment.bytes);
                    continue;
                }
                auto stream = archive.CreatePartStream(name, 1 << 16, segment.effort);
                // Writes of every size: smaller than the buffer and larger than a block.
                for (qsizetype at = 0, step = 1; at < segment.bytes.size(); at += step,
                               step = step * 3 % 200000 + 1)
                    stream->Write(segment.bytes.constData() + at,
                                  qMin(step, segment.bytes.size() - at));
                // Closing comes before the zip step: a stream left open makes ZipFolder throw, as
                // StreamedPartFailures shows.
                stream->Close();
            }
            // The order of the names is the order of the bytes in the entry.
            archive.ComposeEntry(QString::fromLatin1(c.entry), names);
        }
        WriteFile(archive.TempPath("plain.xml"), rows);
        archive.SetFileName(target);
        archive.ZipFolder();
    }
    const TPackage p = ReadPackage(target);
    ASSERT_EQ(p.Error, QString());
    EXPECT_EQ(p.TestZip, QString());
    QStringList names = {"plain.xml"};
    for (const Case &c : cases)
        names.append(QString::fromLatin1(c.entry));
    names.sort();
    EXPECT_EQ(p.Names, names);   // the segments are no entries
    // z.read checks the CRC, and the SHA-1 stands for the contents, so megabytes of text need not
    // come back through the script's output.
    static const char *const script = R"(
import sys, zipfile, hashlib
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print(i.filename, i.compress_type, hashlib.sha1(z.read(i)).hexdigest())
)";
    const testsupport::ProcessResult r =
        testsupport::RunPython(QString::fromLatin1(script), {target});
    QStringList expected;
    // Builds a line in the script's own layout. The method is 8 for each entry, since one composed
    // partly of plain files is deflated as well.
    auto line = [](const char *name, const QByteArray &bytes) {
        return QStringLiteral("%1 8 %2").arg(
            QLatin1String(name),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)
                                    .toHex()));
    };
    expected.append(line("plain.xml", rows));
    for (const Case &c : cases) {
        QByteArray whole;
        for (const Segment &segment : c.segments)
            whole += segment.bytes;
        expected.append(line(c.entry, whole));
    }
    // Both lists are sorted, so this comparison is about contents and method, not about the order
    // of entries.
    expected.sort();
    QStringList got = QString::fromUtf8(r.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    got.sort();
    EXPECT_EQ(got, expected) << r.Err.toStdString();
}

// The same bytes give the same deflate data whichever thread compressed which piece.
TEST(PackageArchive, StreamedPartsAreReproducible)
{
    QByteArray rows;
    for (int i = 0; rows.size() < 6 * (1 << 20); ++i)
        rows += "<w:tc><w:p><w:t>" + QByteArray::number(i % 977) + "</w:t></w:p></w:tc>";
    TTestFolder folder;
    for (const TDeflateEffort effort :
         {TDeflateEffort::Default, TDeflateEffort::Markup, TDeflateEffort::Bulk}) {
        QList<QByteArray> outputs;
        for (int run = 0; run < 4; ++run) {
            const QString name = folder.Path(QStringLiteral("part%1").arg(run));
            // Read only after Close. Size is the length before compression, hence equal to that of
            // rows whatever the effort.
            auto result = std::make_shared<TDeflatedPart>();
            TPackagePartStream stream(name, 1 << 16, effort, result);
            stream.Write(rows);
            stream.Close();
            EXPECT_EQ(result->Size, rows.size());
            outputs.append(ReadAll(name));
        }
        // Comparing inside EXPECT_TRUE makes a mismatch report the effort and the run instead of
        // printing the compressed bytes.
        for (int run = 1; run < outputs.size(); ++run)
            EXPECT_TRUE(outputs.at(run) == outputs.at(0))
                << "effort " << int(effort) << ", run " << run;
    }
}

// A part stream that cannot write says so at the write or the close, and a package whose
// part stream was never closed is refused, leaving no file behind.
TEST(PackageArchive, StreamedPartFailures)
{
    TTestFolder folder;
    {
        // Files may not grow beyond 64 KiB while the part is written: the deflate thread's
        // write fails, and the writer hears of it.
        const QString name = folder.Path(QStringLiteral("limited.xml"));
        // The limit holds for the whole process, so the old value is kept and put back after the
        // catch.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the stream can report.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        // Only the soft limit goes down. The hard limit stays, which is what lets the process
        // raise the soft one again without privileges.
        limit.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // Random bytes hardly shrink: 32 writes of 64 KiB give about 2 MiB of deflate data, far
        // beyond the limit.
        QByteArray noise(1 << 16, Qt::Uninitialized);
        quint32 x = 99;
        for (char &c : noise)
            c = char((x = x * 1103515245u + 12345u) >> 24);
        try {
            // Constructor, writes and Close share one try block, because the failure arises on
            // another thread and may reach the writer at a later Write or only at Close.
            TPackagePartStream stream(name, 4096, TDeflateEffort::Default, nullptr);
            for (int i = 0; i < 32; ++i)
                stream.Write(noise);
            stream.Close();
            ADD_FAILURE() << "no error";
        } catch (const EWriteError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("limited.xml")))
                << e.Message().toStdString();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
    }
    const QString target = folder.Path(QStringLiteral("open.zip"));
    {
        TBaseArchiveClass archive;
        auto stream = archive.CreatePartStream(QStringLiteral("open.xml"), 4096);
        stream->Write(QByteArray("<x/>"));
        archive.SetFileName(target);
        EXPECT_THROW(archive.ZipFolder(), ETabrixError);
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(folder.Path(QString())).entryList({"open.zip*"}, QDir::Files),
              QStringList());
}

TEST(OfficeVocabulary, EscapingOfTexts)
{
    const std::pair<QString, QString> text[] = {
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
        {"&amp;", "&amp;amp;"},   // an escaped ampersand is escaped again
        {"plain", "plain"},
    };
    for (const auto &[in, out] : text)
        EXPECT_EQ(EscapeXmlText(in), out) << in.toStdString();

    // A CR is written as a character reference, because an XML parser would turn a plain CR LF
    // into LF. Characters XML cannot hold become _xHHHH_, so text that already looks like that
    // gets its underscore escaped. "_x41_" has too few digits and "_X0041_" a capital X, so both
    // pass. A lone surrogate is escaped, a proper pair is not.
    const std::pair<QString, QString> strings[] = {
        {QStringLiteral("tab\tline\nend"), QStringLiteral("tab\tline\nend")},
        {QStringLiteral("cr\r\n"), QStringLiteral("cr&#13;\n")},
        {QStringLiteral("bell\x07 nul") + QChar(0), QStringLiteral("bell_x0007_ nul_x0000_")},
        {QStringLiteral("_x0041_ _x41_ _X0041_"), QStringLiteral("_x005F_x0041_ _x41_ _X0041_")},
        {QString(QChar(0xFFFE)) + QChar(0xD800) + QStringLiteral("\U0001F600"),
         QStringLiteral("_xFFFE__xD800_\U0001F600")},
        {QStringLiteral("<&>"), QStringLiteral("&lt;&amp;&gt;")},
    };
    for (const auto &[in, out] : strings)
        EXPECT_EQ(EscapeXmlString(in), out) << in.toStdString();
    // With true the tab is escaped too, which the default leaves as it is.
    EXPECT_EQ(EscapeXmlString(QStringLiteral("a\tb"), true), QStringLiteral("a_x0009_b"));
}

TEST(OfficeVocabulary, ColoursAndWords)
{
    // Red is the lowest byte of the number, but comes first in the hex text: 0x123456 gives 56,
    // 34, 12. Bits above the three colour bytes are dropped, so 0xFF000000 is black.
    const std::pair<int, const char *> colours[] = {
        {16777215, "FFFFFF"}, {8421504, "808080"}, {255, "FF0000"}, {0x123456, "563412"},
        {int(0xFF000000), "000000"}};
    for (const auto &[colour, hex] : colours)
        EXPECT_EQ(ColorToHex(colour), QString::fromLatin1(hex)) << colour;
    EXPECT_EQ(HorizontalAlignmentWord(caJustify), QStringLiteral("justify"));
    EXPECT_EQ(VerticalAlignmentWord(cvaMiddle), QStringLiteral("center"));
    EXPECT_EQ(XlsxBorderWord(xbsMediumDashDotDot), QStringLiteral("mediumDashDotDot"));
    EXPECT_EQ(DocxBorderWord(dbsEngrave3D), QStringLiteral("engrave3D"));
    EXPECT_EQ(HighlightWord(hcNone), QString());
    EXPECT_EQ(HighlightWord(hcDarkYellow), QStringLiteral("darkYellow"));
}
