/*
 * Checks the order in which the export driver calls its writer, moves its data set and raises its
 * events, on normal, aborted and failing runs. Fixture joins a driver to a data set in memory and
 * a writer that records each call by name, so a test sets a failure or an abort, calls Run and
 * compares the recorded lists. A self-driven writer is the exception: it counts its own records
 * and leaves the data set where it was.
 */
#include "core/engine/CoreTarnwick.h"
#include "tests/support/MemoryDataSet.h"
#include "tests/support/RecordingWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Fixture
{
    explicit Fixture(int rows, bool selfDriven = false) : writer(false, selfDriven), ds(Make(rows))
    {
        file = dir.filePath(QStringLiteral("out.txt"));
        writer.Props()->File()->SetFileName(file);
        driver.DataWriter = &writer;
        driver.DataSet = &ds;
        // The handlers capture this, so a Fixture must stay where it was built and not be copied
        // or moved.
        driver.OnBeforeExport = [this](TCoreTarnwick *) { events << QStringLiteral("before"); };
        driver.OnAfterExport = [this](TCoreTarnwick *) { events << QStringLiteral("after"); };
        ds.Open();
    }

    static TMemoryDataSet Make(int rows)
    {
        std::vector<std::vector<QVariant>> data;
        for (int i = 0; i < rows; ++i)
            data.push_back({i});
        return TMemoryDataSet({{QStringLiteral("n"), ftInteger}}, std::move(data));
    }

    QString Run()
    {
        // Turns the outcome into text that a test can compare: empty for a run without an
        // exception, otherwise the message.
        try {
            driver.Execute();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }

    QTemporaryDir dir;
    QString file;
    TRecordingWriter writer;
    TMemoryDataSet ds;
    TCoreTarnwick driver;
    QStringList events;
};

} // namespace

TEST(CoreTarnwick, DataSetAlreadyAtItsEnd)
{
    Fixture f(0);
    EXPECT_EQ(f.Run(), QString());
    // An empty data set still gives a complete output: no write, but begin and completed are
    // called.
    EXPECT_EQ(f.writer.Calls, QStringList({"open:" + f.file, "begin", "completed", "close",
                                           "end"}));
    EXPECT_EQ(f.driver.RecordCount(), 0);
    EXPECT_FALSE(f.driver.Aborted());
    EXPECT_EQ(f.events, QStringList({"before", "after"}));
}

TEST(CoreTarnwick, AbortOnTheThirdRecord)
{
    Fixture f(10);
    QList<int> counts;
    f.driver.OnProgress = [&](TCoreTarnwick *, int count, bool &abort) {
        counts << count;
        abort = count == 3;
    };
    EXPECT_EQ(f.Run(), QString());
    EXPECT_EQ(f.writer.Calls.count(QStringLiteral("write")), 3);
    EXPECT_EQ(counts, QList<int>({1, 2, 3}));
    EXPECT_TRUE(f.driver.Aborted());
    EXPECT_FALSE(f.writer.Calls.contains(QStringLiteral("completed")));
    EXPECT_EQ(f.writer.Calls.mid(f.writer.Calls.size() - 2), QStringList({"close", "end"}));
    // Opening fetches the first row and each of the three writes is followed by one move, also the
    // one that aborts: 1 + 3 = 4.
    EXPECT_EQ(f.ds.Fetched(), 4);   // the data set moved on after each written record

    // The driver is reused: the next run starts from a clean count and flag.
    f.driver.OnProgress = nullptr;
    f.writer.Calls.clear();
    // The second run goes to the same file name as the first, so an existing file must not stop
    // it.
    f.writer.Props()->File()->SetDropFileIsExist(true);
    EXPECT_EQ(f.Run(), QString());
    EXPECT_FALSE(f.driver.Aborted());
    // The data set already stands on the fourth of its ten rows, and the driver does not rewind
    // it: 10 - 3 = 7.
    EXPECT_EQ(f.driver.RecordCount(), 7);   // the rest, from the data set's position on
    EXPECT_TRUE(f.writer.Calls.contains(QStringLiteral("completed")));
}

TEST(CoreTarnwick, FailuresStillCloseTheOutput)
{
    struct Case { const char *name; int failAtRow; bool failOpen; const char *message;
                  QStringList calls; };
    // A failed open is followed by end alone, since there is nothing to close. Rows count from 0,
    // so a failure at row 3 comes after the writes of rows 0, 1 and 2; close and end still follow,
    // but completed does not.
    const Case cases[] = {
        {"open", -1, true, "File 'x' already exists!", {"open:", "end"}},
        {"fetch", 3, false, "fetch failed at row 3",
         {"open:", "begin", "write", "write", "write", "close", "end"}},
    };
    for (const Case &c : cases) {
        Fixture f(10);
        f.ds.FailAtRow = c.failAtRow;
        if (c.failOpen)
            f.writer.FailOpenWith = QString::fromLatin1(c.message);
        EXPECT_EQ(f.Run(), QString::fromLatin1(c.message)) << c.name;
        QStringList calls = f.writer.Calls;
        // The temporary path differs from run to run, so it is cut out and "open:" remains.
        calls.replaceInStrings(f.file, QString());
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(f.events, QStringList({"before", "after"})) << c.name;
    }
}

TEST(CoreTarnwick, FailedLastWriteFailsTheRun)
{
    Fixture f(2);
    f.writer.FailCloseWith = QStringLiteral("Unable to write to \"x\". No space left on device");
    // The error of closing must reach the caller even though both records were written and
    // counted.
    EXPECT_EQ(f.Run(), f.writer.FailCloseWith);
    EXPECT_EQ(f.driver.RecordCount(), 2);
    EXPECT_EQ(f.events, QStringList({"before", "after"}));
}

TEST(CoreTarnwick, MissingReferencesTouchNothing)
{
    Fixture f(1);
    f.driver.DataSet = nullptr;
    EXPECT_EQ(f.Run(), QStringLiteral("DataSet is not specified!"));
    f.driver.DataSet = &f.ds;
    f.driver.DataWriter = nullptr;
    EXPECT_EQ(f.Run(), QStringLiteral("DataWriter is not specified!"));
    EXPECT_TRUE(f.writer.Calls.isEmpty());
    // Both references are checked before the first event, so a refused run raises neither before
    // nor after.
    EXPECT_TRUE(f.events.isEmpty());
}

TEST(CoreTarnwick, SelfDrivenWriterCountsThroughStep)
{
    struct Case { int records; int abortAt; int expected; bool aborted; };
    // An abortAt of 0 matches no record, so all 4 are counted; with 2 the writer stops at the
    // second.
    const Case cases[] = {{4, 0, 4, false}, {4, 2, 2, true}};
    for (const Case &c : cases) {
        // The data set has ten rows, so a count of 4 or 2 can only come from the writer.
        Fixture f(10, /*selfDriven=*/true);
        f.writer.SelfDrivenRecords = c.records;
        f.driver.OnProgress = [&](TCoreTarnwick *, int count, bool &abort) {
            abort = count == c.abortAt;
        };
        EXPECT_EQ(f.Run(), QString());
        EXPECT_EQ(f.driver.RecordCount(), c.expected);
        EXPECT_EQ(f.driver.Aborted(), c.aborted);
        EXPECT_EQ(f.ds.Fetched(), 1);   // the driver's own loop never ran
        EXPECT_EQ(f.writer.Calls.contains(QStringLiteral("completed")), !c.aborted);
    }
}
