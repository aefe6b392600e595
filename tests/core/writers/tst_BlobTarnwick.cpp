// The BLOB files writer: one file per value through the console program (bytes compared by
// sha256), names that cannot leave the export folder, overwrite rules, and pictures taken out
// of OLE objects with every offset checked.

#include "core/project/ProjectClasses.h"
#include "core/writers/BlobTarnwick.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ExportRun;
using testsupport::FileContents;
using testsupport::ProcessResult;
using testsupport::WriterFixture;

namespace {

// argv: db, folder. Every BLOB-kind value of "types" (memo as UTF-8) against its file.
const char *const FilesScript = R"(
import hashlib, os, sys, writerfixture as wf
db, folder = sys.argv[1], sys.argv[2]
cols, rows = wf.source(db, 'types')
want = {}
for r in rows:
    for (name, kind), v in zip(cols, r):
        if kind in ('blob', 'memo'):
            data = b'' if v is None else v.encode() if isinstance(v, str) else bytes(v)
            clean = wf.reported_name(name).replace('/', '_')
            want['types_%s_%d.dat' % (clean, r[0] - 1)] = hashlib.sha256(data).hexdigest()
got = {f: hashlib.sha256(open(os.path.join(folder, f), 'rb').read()).hexdigest()
       for f in os.listdir(folder)}
for f in sorted(set(want) | set(got)):
    if want.get(f) != got.get(f):
        print(f, 'got', got.get(f), 'want', want.get(f))
)";

/// Runs the writer over \a ds; the error message, or empty.
QString RunBlobWriter(TBlob2FileDataWriter &writer, TMemoryDataSet &ds)
{
    ds.Open();
    const QString message = testsupport::MessageOf<EDataWriterError>([&] {
        try {
            writer.BeginWrite(&ds);
            while (!ds.Eof()) {
                writer.WriteNextRecord(&ds);
                ds.Next();
            }
        } catch (...) {
            writer.EndWrite();
            throw;
        }
        writer.EndWrite();
    });
    return message == QLatin1String("<no exception>") ? QString() : message;
}

} // namespace

TEST(BlobExport, OneFileEqualToEachValue)
{
    const WriterFixture &fx = WriterFixture::Get();
    QTemporaryDir dir;
    auto project = fx.NewProject(QStringLiteral("BLOB data to files"), dir.path());
    project->BlobFileTemplate = QStringLiteral("{table_name}_{FIELD_NAME}_{Row_Index}.dat");
    fx.AddTable(project.get(), QStringLiteral("types"), QString())->ExportDir =
        dir.filePath(QStringLiteral("blobs/new"));   // made with its parents
    const ExportRun run = fx.Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    const ProcessResult check =
        fx.Python(QString::fromLatin1(FilesScript), {dir.filePath(QStringLiteral("blobs/new"))});
    ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString();
    EXPECT_EQ(check.Out.trimmed().toStdString(), "");
    // Nothing was written beside the folder (the column named "../x" included).
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("blobs"))).entryList(QDir::NoDotAndDotDot
                                                                     | QDir::AllEntries),
              QStringList{QStringLiteral("new")});
}

TEST(BlobExport, NamesFromTheDataStayInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")),
                            folder + QStringLiteral("/link")));
    const struct
    {
        const char *field;
        const char *table;
        const char *pattern;
        const char *file;    ///< written file, relative to the folder
        const char *error;   ///< or the start of the error
    } cases[] = {
        {"../x", "t", "{field_name}{row_index}.dat", "__x0.dat", nullptr},
        {"a\x01/b\\c", "../../etc", "{table_name}-{field_name}", "____etc-a_b_c", nullptr},
        {"x", "t", "sub/{field_name}", "sub/x", nullptr},
        {"x", "t", "", "x0", nullptr},
        {"x", "t", "../{field_name}", nullptr, "The file name '../x' leads outside"},
        {"x", "t", "link/{field_name}", nullptr, "The file name 'link/x' leads outside"},
        // refused before the folder on the way is made behind the link
        {"x", "t", "link/new/{field_name}", nullptr, "The file name 'link/new/x' leads outside"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        TMemoryDataSet ds({{QString::fromLatin1(c.field), ftBlob}}, {{QByteArray("\xff\xfe", 2)}});
        TBlob2FileDataWriter writer;
        writer.BlobProperties()->ExportDir = folder;
        writer.BlobProperties()->TableName = QString::fromLatin1(c.table);
        writer.BlobProperties()->FileNameTemplate = QString::fromLatin1(c.pattern);
        writer.BlobProperties()->OverwriteFiles = true;
        const QString error = RunBlobWriter(writer, ds);
        if (c.file) {
            EXPECT_EQ(error.toStdString(), "");
            EXPECT_EQ(FileContents(folder + u'/' + QString::fromLatin1(c.file)),
                      QByteArray("\xff\xfe", 2));
        } else {
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
        }
    }
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("elsewhere")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST(BlobExport, ExistingFilesAreReplacedOnlyWhenAllowed)
{
    QTemporaryDir dir;
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const struct
    {
        bool overwrite;
        bool skipNull;
        QVariant value;
        const char *contents;   ///< of f0 afterwards; nullptr when it is gone
        bool fails;
    } cases[] = {
        {false, false, QByteArray("new"), "old", true},
        {true, false, QByteArray("new"), "new", false},
        {true, false, QVariant(), "", false},      // NULL: an empty file
        {true, true, QVariant(), nullptr, false},  // skipped, the old file deleted all the same
        {false, true, QVariant(), "old", false},   // skipped, nothing touched
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.overwrite << c.skipNull << c.value.isNull());
        write("f0", "old");
        TMemoryDataSet ds({{QStringLiteral("f"), ftBlob}}, {{c.value}});
        TBlob2FileDataWriter writer;
        writer.BlobProperties()->ExportDir = dir.path();
        writer.BlobProperties()->OverwriteFiles = c.overwrite;
        writer.BlobProperties()->SkipNullValues = c.skipNull;
        const QString error = RunBlobWriter(writer, ds);
        EXPECT_EQ(error.isEmpty(), !c.fails) << error.toStdString();
        if (c.fails) {
            EXPECT_EQ(error, QStringLiteral("File '%1' already exists!")
                                 .arg(dir.filePath(QStringLiteral("f0"))));
        }
        EXPECT_EQ(FileContents(dir.filePath(QStringLiteral("f0"))),
                  c.contents ? QByteArray(c.contents) : QByteArray("<missing>"));
    }
}

TEST(BlobExport, PicturesComeOutOfOleObjectsWithEveryOffsetChecked)
{
    // An OLE value: signature 0x1C15, header size H, then a probe from H + 1 whose bytes from
    // position 12 name the class; the picture follows inside the probe.
    auto ole = [](quint16 header, const QByteArray &cls, const QByteArray &body) {
        QByteArray v(header, '\0');
        v[0] = '\x15';
        v[1] = '\x1c';
        v[2] = char(header & 0xFF);
        v[3] = char(header >> 8);
        QByteArray probe(11, '.');
        probe += cls;
        probe += QByteArray(20 - qMin<qsizetype>(20, probe.size()), '.');
        return v + '.' + probe + body;
    };
    QByteArray bmp("BM");
    bmp += QByteArray("\x0a\x00\x00\x00", 4) + "1234" + "trailing";   // says 10 bytes
    QByteArray hugeBmp("BM");
    hugeBmp += QByteArray("\xff\xff\xff\x7f", 4) + "1234";            // says 2 GB
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + "jpegdata\xff\xd9" + "tail";
    const struct
    {
        QByteArray value;
        bool found;
        QByteArray picture;
    } cases[] = {
        {ole(20, "PBrush", bmp), true, bmp.left(10)},
        {ole(20, "PBrush", hugeBmp), true, hugeBmp},            // cut to what the value holds
        {ole(20, "Package", jpeg), true, jpeg.left(jpeg.size() - 4)},
        {ole(20, "PBrush", "no picture here"), false, {}},
        {ole(20, "Package", QByteArray("\xff\xd8", 2)), false, {}},   // no room after the mark
        {ole(20, "METAFILEPICT", bmp), false, {}},
        {ole(20, "PBrush", bmp).left(20), false, {}},
        {QByteArray("\x15\x1c\xff\xff", 4) + QByteArray(40, 'x'), false, {}},   // header beyond
        {QByteArray("\x15\x1c\x00\x00", 4) + QByteArray(40, 'x'), false, {}},   // header 0
        {QByteArray(64, 'x'), false, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        QByteArray picture;
        EXPECT_EQ(ExtractOlePicture(cases[i].value, picture), cases[i].found) << i;
        if (cases[i].found) {
            EXPECT_EQ(picture, cases[i].picture) << i;
        }
    }
}
