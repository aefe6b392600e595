// Run summary texts, elapsed-time texts, the most-recently-used rule and the blank helpers.

#include "core/engine/RunAppClasses.h"

#include <gtest/gtest.h>

// Below ten seconds the text keeps the milliseconds; from 10000 on it drops them and ends with a
// space. For 3725042 the parts are 1 h, 2 min, 5 s and 42 ms, and the 42 is not shown. Smaller
// units appear as zero once a larger one is present, and hours do not roll over into days:
// 90000000 / 3600000 = 25.
TEST(RunSummary, ElapsedTimeTexts)
{
    const std::pair<qint64, const char *> cases[] = {
        {0, "0msec"},
        {999, "999msec"},
        {5500, "5s 500msec"},
        {9999, "9s 999msec"},
        {10000, "10s "},
        {65000, "1m 5s "},
        {60000, "1m 0s "},
        {3600000, "1h 0m 0s "},
        {3725042, "1h 2m 5s "},
        {90000000, "25h 0m 0s "},
    };
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(FormatElapsedTime(ms), QString::fromLatin1(text)) << ms;
}

TEST(RunSummary, SummaryTexts)
{
    struct Case
    {
        const char *Name;
        // Filled by position, so reordering the counts in their type changes what the cases mean.
        // The failed number is derived: in the last case 3 started, less 1 exported, less 1
        // aborted, leaves 1 failed.
        TExportRunCounts Run;
        // Takes precedence over the interruption flag in the counts: the case that sets both
        // expects the time-out line.
        bool TimedOut;
        qint64 Ms;
        const char *Text;
    };
    // A run is successful only when the whole total was exported. With 2 of 4 done and none
    // failed, the headline still reports errors but the failed line is left out. Runs of an
    // external tool show no object counts, only the exit code or the error text.
    const Case cases[] = {
        {"all done", {false, 3, 3, 3, false, 0, {}}, false, 1500,
         "Data export process completed successfully!\r\n"
         "3 of 3 object(s) has been exported successfully.\r\nExport time: 1s 500msec"},
        {"one failed", {false, 3, 3, 2, false, 0, {}}, false, 65000,
         "Data export process completed with error(s)!\r\n"
         "2 of 3 object(s) has been exported successfully.\r\n"
         "1 object(s) has been failed.\r\nExport time: 1m 5s "},
        {"never started objects are not failures", {false, 4, 2, 2, false, 0, {}}, false, 10,
         "Data export process completed with error(s)!\r\n"
         "2 of 4 object(s) has been exported successfully.\r\nExport time: 10msec"},
        {"time-out first, counts still", {true, 3, 2, 1, false, 0, {}}, true, 60000,
         "Export has been aborted by timeout!\r\n"
         "1 of 3 object(s) has been exported successfully.\r\n"
         "1 object(s) has been failed.\r\nExport time: 1m 0s "},
        {"interrupted", {true, 2, 1, 1, false, 0, {}}, false, 0,
         "Interrupted by user!\r\n1 of 2 object(s) has been exported successfully.\r\n"
         "Export time: 0msec"},
        {"tool exit code", {false, 2, 0, 0, true, 5, {}}, false, 12000,
         "Export finished with errors or warnings.\r\nExit code: 5\r\nExport time: 12s "},
        {"tool success", {false, 2, 0, 0, true, 0, {}}, false, 12000,
         "Data export process completed successfully!\r\nExport time: 12s "},
        // A utility that never ran to its end is no success, whatever its exit code.
        {"tool not started", {false, 2, 0, 0, true, 0, QStringLiteral("No such program.")},
         false, 12000,
         "Data export process completed with error(s)!\r\nNo such program.\r\n"
         "Export time: 12s "},
        {"tool stopped", {true, 2, 0, 0, true, 200, {}}, false, 0,
         "Interrupted by user!\r\nExport time: 0msec"},
        // An object the stop ended is aborted, not failed.
        {"stopped apart from failed", {true, 4, 3, 1, false, 0, {}, 1}, false, 0,
         "Interrupted by user!\r\n1 of 4 object(s) has been exported successfully.\r\n"
         "1 object(s) has been failed.\r\n1 object(s) has been aborted.\r\n"
         "Export time: 0msec"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetExportSummaryText(c.Run, c.TimedOut, c.Ms), QString::fromLatin1(c.Text))
            << c.Name;
}

TEST(RunSummary, RecentListRule)
{
    struct Case
    {
        const char *Name;
        QStringList Before;
        QString Added;
        QStringList After;
    };
    // Holds f0 to f10, one more than the list may keep, so the cut to ten can be seen.
    QStringList eleven;
    for (int i = 0; i < 11; ++i)
        eleven << QStringLiteral("f%1").arg(i);
    QStringList tenFromEleven = eleven.mid(0, 10);
    // f5 moves to the top, followed by f0 to f4 and f6 to f9: 1 + 5 + 4 = 10 entries. f10 falls
    // off the end.
    QStringList movedFive = QStringList{QStringLiteral("f5")} + eleven.mid(0, 5) + eleven.mid(6, 4);
    const Case cases[] = {
        {"new goes on top", {"a", "b"}, "c", {"c", "a", "b"}},
        {"present moves to top", {"a", "b", "c"}, "  c\t", {"c", "a", "b"}},
        {"top stays, list is cut", eleven, "f0", tenFromEleven},
        {"blank adds nothing", {"a"}, " \r\n", {"a"}},
        {"case differs: another file", {"a"}, "A", {"A", "a"}},
        {"move within a full list", eleven, "f5", movedFive},
    };
    // The list is changed in place, so each case works on its own copy. Blanks around the added
    // text are removed before it is compared, which is why "  c\t" matches the existing "c".
    for (const Case &c : cases) {
        QStringList list = c.Before;
        AddRecentItem(c.Added, list);
        EXPECT_EQ(list, c.After) << c.Name;
    }
}

TEST(RunSummary, BlankHelpers)
{
    // Blanks here include control characters as well as the space, so \x01 and \x1f are trimmed
    // from the ends while the space between the letters stays. \x7f lies above the space and
    // counts as text.
    const QString text = QStringLiteral("\t\x01 a b \r\n\x1f");
    EXPECT_EQ(TrimBlanks(text), QStringLiteral("a b"));
    EXPECT_EQ(TrimRightBlanks(text), QStringLiteral("\t\x01 a b"));
    EXPECT_TRUE(HasNonBlankText(QStringLiteral(" \x7f")));
    EXPECT_FALSE(HasNonBlankText(QStringLiteral(" \t\r\n\x01")));
    EXPECT_FALSE(HasNonBlankText(QString()));
}
