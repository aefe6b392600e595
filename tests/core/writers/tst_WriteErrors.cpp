// A file that cannot be written whole (disk full; here a file-size limit) fails the object with
// its cause in every text-family writer, and leaves no spool file behind.

#include "core/writers/HtmlExport.h"
#include "core/writers/RtfExport.h"
#include "core/writers/TextFileDataWriter.h"
#include "core/writers/XMLDataWriter.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

/// Lowers this program's file-size limit while it lives (writes past it fail with EFBIG).
class TFileSizeLimit
{
public:
    // Both the old limit and the old signal handler are saved before anything changes, and the
    // destructor puts them back. The limit holds for the whole process, not just for the writer
    // under test.
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write call returns the error instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Just the soft limit is lowered. The hard limit stays, so an unprivileged process may
        // raise the soft one again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST(WriteErrors, FullDiskFailsTheObjectWithItsCauseInEveryTextWriter)
{
    // 3000 rows with a text of 100 characters make at least 300,000 characters, far more than the
    // 65,536 bytes allowed below.
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({i, QString(100, QLatin1Char('a' + i % 26))});
    const struct
    {
        const QMetaObject *writer;
        bool userWidths;
    } cases[] = {
        {&TTextFileDataWriter::staticMetaObject, false},
        {&TTextFileDataWriter::staticMetaObject, true},
        {&TXMLDataWriter::staticMetaObject, false},
        {&THtmlDataWriter::staticMetaObject, false},
        {&TRtfDataWriter::staticMetaObject, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.writer->className() << " " << c.userWidths);
        QTemporaryDir dir;
        const QString spool = dir.filePath(QStringLiteral("spool"));
        ASSERT_TRUE(QDir().mkpath(spool));
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(spool));
        std::unique_ptr<TCoreDataWriter> writer(CreateDataWriter(*c.writer));
        Supports<IFileWritable>(writer->Properties())
            ->SetFileName(dir.filePath(QStringLiteral("out")));
        // The cast gives null for the other writers' properties, so they skip the field list.
        if (auto *text = qobject_cast<TTextFileWriterProperties *>(writer->Properties())) {
            text->UserDefinedWidth = c.userWidths;
            for (const char *name : {"n", "s"}) {
                TTextExportedField *f = text->ExportedFields()->Add();
                f->FieldName = QString::fromLatin1(name);
                f->TextWidth = 100;
            }
        }
        TMemoryDataSet ds({{QStringLiteral("n"), ftInteger}, {QStringLiteral("s"), ftString}},
                          rows);
        ds.Open();
        QString message;
        {
            // The inner block ends the limit before any result is checked.
            TFileSizeLimit limit(64 * 1024);
            message = testsupport::MessageOf([&] {
                // EndWrite runs even after a failure, and its own exception is dropped so that the
                // first cause is the one rethrown. Without a failure, EndWrite is called outside
                // the try, so an error that shows up at the end still reaches the message.
                try {
                    writer->BeginWrite(&ds);
                    for (; !ds.Eof(); ds.Next())
                        writer->WriteNextRecord(&ds);
                } catch (...) {
                    try {
                        writer->EndWrite();
                    } catch (...) {
                    }
                    throw;
                }
                writer->EndWrite();
            });
        }
        // The writer is destroyed before the spool folder is listed, so files it removes in its
        // destructor do not count as left behind.
        writer.reset();
        if (oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
        EXPECT_TRUE(message.contains(QStringLiteral("File too large"))) << message.toStdString();
        EXPECT_EQ(QDir(spool).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
    }
}
