// The task editor and the preferences dialog, offscreen.

#include "core/storage/BaseOptions.h"
#include "core/storage/XMLStorage.h"
#include "core/ui/MsgDialogs.h"
#include "scheduler/agent/AppComServers.h"
#include "scheduler/agent/DateTextEdit.h"
#include "scheduler/agent/OptionsF.h"
#include "scheduler/agent/RunAtLogon.h"
#include "scheduler/agent/SchedulerAgentAppConsts.h"
#include "scheduler/agent/TaskEditF.h"
#include "scheduler/agent/TimeTextEdit.h"
#include "scheduler/agent/cxDvsEdit.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/SchedulerOptions.h"
#include "scheduler/common/TaskDisplayNames.h"
#include "tests/support/ui/UiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Sched;
using namespace testsupport;

namespace {

// Drives the task editor and the preferences dialog with key presses, clicks and widget setters,
// then checks what reaches the task or options object behind them. The editor tests register the
// products first and build the dialog afterwards; where a task is needed, it starts from one set
// of field values in which type and period vary. Some tests call Prepare, act on the widgets and
// read the result through SaveTask into a second task. Others run the dialog modally, so their
// steps must be queued on a responder before the blocking call. The default locale, the current
// directory, the library override and XDG_CONFIG_HOME belong to the whole process, so a test that
// changes one puts it back or clears it at its end.
void Fill(TInterprocTask &task, TSchedulerTaskType type, TSchedulerTaskRepeatPeriod period)
{
    TSchedulerTask *s = task.Schedule();
    // The two leading blanks and the non-ASCII sign make trimming or a lossy conversion show up
    // when the name is compared after a save.
    s->Name = QStringLiteral("  Nightly ✓");
    s->TaskType = type;
    // A leap day: date handling that rebuilds the value from its parts with the wrong year would
    // not find this day.
    s->StartDate = EncodeDateTime(2024, 2, 29);
    s->RepeatPeriod = period;
    s->RepeatInterval = 7;
    // The date part is 30 December 1899, the zero day of this day-count format, so the value is a
    // time of day alone: 22:15:30.
    s->ExecuteTime = EncodeDateTime(1899, 12, 30, 22, 15, 30);
    s->FinishByDate = true;
    s->FinishDate = EncodeDateTime(2025, 3, 31);
    s->Disabled = true;
    // This moment lies in the past. A test that presses OK on a run-once task has to move it
    // first, or the editor asks about the passed time.
    s->RunOnceDate = EncodeDateTime(2024, 7, 1, 6, 5, 4);
    // The days are bit flags. At least one must be set for a weekly task, since an empty set keeps
    // OK disabled there.
    s->WeekDays = wdTuesday | wdSaturday;
    s->StartAtMinute = 59;
    s->StartAtSecond = 17;
    task.Action()->ToolID = 4;
    // The ampersand and the blanks check that the path comes back literally and is not treated as
    // a caption with an accelerator.
    task.Action()->ProjectFile = QStringLiteral("/p/Quartal & Jahr.xml");
    task.Action()->LogFile = QStringLiteral("/p/q.log");
}

/// Types \a text into \a box as its whole text: Ctrl+A, Delete, the keys.
void TypeWhole(QWidget *box, const QString &text)
{
    // Key events reach a box reliably only when it can take them, so callers assert that it is
    // enabled first. The separate Delete matters for an empty text: keyClicks then sends nothing,
    // and without it the old contents would stay.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    // Lets queued updates run, so that the caller can read the state of OK right after the typing.
    QApplication::processEvents();
}

// Reads the id stored with each entry, in list order and with repeated ids kept, so a comparison
// also catches a wrong order or a lost duplicate.
QList<int> ProductIds(const QComboBox *box)
{
    QList<int> ids;
    for (int i = 0; i < box->count(); ++i)
        ids << box->itemData(i).toInt();
    return ids;
}

} // namespace

// Loads a task into the dialog and saves it into an empty one, once per period and once for
// run-once. Fields must survive even where their control is disabled: the hourly case has no
// usable execution time box, yet 22:15:30 has to come back.
TEST(TaskEditor, RoundTripsPerPeriodAndPages)
{
    RegisterAgentProducts();
    struct Case
    {
        const char *what;
        TSchedulerTaskType type;
        TSchedulerTaskRepeatPeriod period;
        // Object name of the page that must be in front. Daily, monthly and run-once tasks share
        // the empty page, as they have no settings of their own there.
        const char *page;
        // Whether the execution time box is usable: yes for daily, weekly and monthly tasks, no
        // for minute and hour repeats and for a run-once task.
        bool executionTime;
    };
    const Case cases[] = {
        {"minute", ttRecurring, rpMinute, "tsRecMinutes", false},
        {"hour", ttRecurring, rpHour, "tsRecHours", false},
        {"day", ttRecurring, rpDay, "tsRecEmpty", true},
        {"week", ttRecurring, rpWeek, "tsRecWeeks", true},
        {"month", ttRecurring, rpMonth, "tsRecEmpty", true},
        {"run-once", ttRunOnce, rpDay, "tsRecEmpty", false},
    };
    for (const Case &c : cases) {
        TInterprocTask task;
        Fill(task, c.type, c.period);
        TfmEditTask dialog;
        // False means an existing task, which gives the dialog its "Edit" title and locks the
        // name.
        dialog.Prepare(task, false);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Scheduled Task"));
        EXPECT_FALSE(dialog.teTaskName->isEnabled()) << "an existing task keeps its name";
        EXPECT_EQ(dialog.pcRecurringSpec->currentWidget()->objectName(),
                  QLatin1String(c.page)) << c.what;
        EXPECT_EQ(dialog.teExecutionTime->isEnabled(), c.executionTime) << c.what;
        // The run-once panel and the repeat-until box exclude each other: in each case one is
        // enabled and the other is not, depending on the type alone and not on the period.
        EXPECT_EQ(dialog.paRunOnce->isEnabled(), c.type == ttRunOnce) << c.what;
        EXPECT_EQ(dialog.deRepeatUntil->isEnabled(), c.type == ttRecurring) << c.what;
        SaveScreenshot(&dialog, QStringLiteral("agent-editor-%1").arg(QLatin1String(c.what)));

        // A fresh task, so that a value equal to the original can only have come through the
        // dialog.
        TInterprocTask back;
        dialog.SaveTask(back);
        const TSchedulerTask &a = *task.Schedule();
        const TSchedulerTask &b = *back.Schedule();
        EXPECT_EQ(b.Name, a.Name) << "kept with its blanks";
        EXPECT_EQ(b.TaskType, a.TaskType) << c.what;
        EXPECT_EQ(b.RepeatPeriod, a.RepeatPeriod) << c.what;
        EXPECT_EQ(b.StartDate, a.StartDate);
        EXPECT_EQ(b.RepeatInterval, 7);
        EXPECT_EQ(b.ExecuteTime, a.ExecuteTime);
        EXPECT_TRUE(b.FinishByDate);
        EXPECT_EQ(b.FinishDate, a.FinishDate);
        EXPECT_TRUE(b.Disabled);
        // Compared for the recurring cases too, where the run-once panel is disabled: switching
        // type must not cost the user the stored start.
        EXPECT_EQ(b.RunOnceDate, a.RunOnceDate);
        EXPECT_EQ(b.WeekDays, a.WeekDays);
        EXPECT_EQ(b.StartAtMinute, 59);
        EXPECT_EQ(b.StartAtSecond, 17);
        EXPECT_EQ(back.Action()->ToolID, 4);
        EXPECT_EQ(back.Action()->ProjectFile, task.Action()->ProjectFile);
        EXPECT_EQ(back.Action()->LogFile, task.Action()->LogFile);
    }
}

// What the user types into a time box is the time the task keeps: the whole text after
// Ctrl+A, in both boxes and three locales. QTimeEdit changed "6:00:00 PM" into 11:00:00 AM
// (only the minutes and seconds of the typing survived) without a word.
TEST(TaskEditor, TypedTimesAreKeptInThreeLocales)
{
    RegisterAgentProducts();
    // A default-constructed QLocale is a copy of the current default, kept here so that it can be
    // set again after the loop.
    const QLocale before;
    struct Case
    {
        const char *locale;
        const char *typed;
        QTime time;   ///< invalid: no time (OK stays disabled)
    };
    // In en_US, 12 PM is noon and 12 am is midnight, in either letter case, and a 24-hour text is
    // read as well. Missing seconds count as zero, so "6:05 pm" is 18:05:00. An hour that
    // contradicts its suffix, such as "13:00:00 PM", is no time at all and is not bent into 13:00.
    const Case cases[] = {
        {"en_US", "6:00:00 PM", QTime(18, 0, 0)},
        {"en_US", "15:30:00", QTime(15, 30, 0)},
        {"en_US", "12:00:40 PM", QTime(12, 0, 40)},
        {"en_US", "12:00:40 am", QTime(0, 0, 40)},
        {"en_US", "6:05 pm", QTime(18, 5, 0)},
        {"en_US", "13:00:00 PM", QTime()},
        {"en_US", "6:00:00 XM", QTime()},
        {"de_DE", "18:30:00", QTime(18, 30, 0)},
        {"de_DE", "07:05", QTime(7, 5, 0)},
        {"de_DE", "24:00:00", QTime()},
        {"de_DE", "18:61:00", QTime()},
        {"C", "18:30:00", QTime(18, 30, 0)},
        {"C", "6:30:15 PM", QTime(18, 30, 15)},
        {"C", "", QTime()},
        {"C", "half past six", QTime()},
    };
    for (const Case &c : cases) {
        // Each text goes into both boxes. The type has to follow the box, because a run-once task
        // enables the start time and a daily one the execution time.
        for (const bool once : {false, true}) {
            const std::string what = std::string(c.locale) + " '" + c.typed + "' "
                + (once ? "start time" : "execution time");
            // Set before the dialog is built, so that the boxes and the QLocale() used for the
            // expected text below agree on the format.
            QLocale::setDefault(QLocale(QLatin1String(c.locale)));
            TInterprocTask task;
            Fill(task, once ? ttRunOnce : ttRecurring, rpDay);
            TfmEditTask dialog;
            // True means a new task. Its name box is enabled, which the focus change below needs:
            // Qt gives no focus to a disabled widget, and the time box would never be left.
            dialog.Prepare(task, true);
            dialog.show();
            TTimeTextEdit *box = once ? dialog.edRunOnceStartTime : dialog.teExecutionTime;
            // Stops here if the box is disabled, because it would ignore the keys and the checks
            // below would then judge the old value.
            ASSERT_TRUE(box->isEnabled()) << what;
            TypeWhole(box, QString::fromUtf8(c.typed));
            // For a text that is no time, c.time is the invalid QTime(), so this also demands that
            // the box reports no time and does not fall back to the 22:15:30 or 6:05:04 it started
            // with.
            EXPECT_EQ(box->time(), c.time) << what;
            EXPECT_EQ(dialog.bOk()->isEnabled(), c.time.isValid()) << what;
            // Leaving the box shows a valid time in the locale's format, never another one.
            dialog.teTaskName->setFocus();
            QApplication::processEvents();
            if (c.time.isValid()) {
                EXPECT_EQ(box->text(), QLocale().toString(c.time, box->displayFormat())) << what;
                TInterprocTask back;
                dialog.SaveTask(back);
                // The run-once start keeps date and time in one number, while the execution time
                // has its own field. Only hour, minute and second are compared, so the same check
                // fits both.
                const TDateTimeParts p = DecodeDateTime(once ? back.Schedule()->RunOnceDate
                                                             : back.Schedule()->ExecuteTime);
                EXPECT_EQ(QTime(p.Hour, p.Minute, p.Second), c.time) << what;
            } else {
                EXPECT_EQ(box->text(), QString::fromUtf8(c.typed)) << what << ": left as typed";
            }
            // These two texts occur once each in the table, so together with the box condition
            // each picture is taken a single time.
            if (std::string(c.typed) == "6:00:00 PM" && once)
                SaveScreenshot(&dialog, QStringLiteral("agent-editor-typed-time"));
            if (std::string(c.typed) == "13:00:00 PM" && !once)
                SaveScreenshot(&dialog, QStringLiteral("agent-editor-bad-time"));
        }
    }
    QLocale::setDefault(before);
}

// What the user types into a date box is the date the task keeps: the whole text after
// Ctrl+A, in each of the three boxes and three locales. The section-wise date box kept the
// section the typing began in ("1/5/27" became 12/5/27 in en_US) without a word; a text that
// is no date now marks the box and keeps OK disabled.
TEST(TaskEditor, TypedDatesAreReadWholeInThreeLocales)
{
    RegisterAgentProducts();
    const QLocale before;
    struct Case
    {
        const char *locale;
        const char *typed;
        QDate date;   ///< invalid: no date (OK stays disabled)
    };
    // The same digits mean different days: "1/5/27" is 5 January in en_US, while "1.5.27" is 1 May
    // in de_DE. Two-digit years land in the 2000s, and the ISO form is read in all three locales.
    // "13/1/27" in en_US is rejected and not reread as 13 January, "1/5" fails for want of a year,
    // and 30 February is not rolled over into March.
    const Case cases[] = {
        {"en_US", "1/5/27", QDate(2027, 1, 5)},
        {"en_US", "12/19/26", QDate(2026, 12, 19)},
        {"en_US", "01/05/2027", QDate(2027, 1, 5)},
        {"en_US", "Jan 5, 2027", QDate(2027, 1, 5)},
        {"en_US", "2027-01-05", QDate(2027, 1, 5)},
        {"en_US", "13/1/27", QDate()},
        {"en_US", "2/30/27", QDate()},
        {"en_US", "1/5", QDate()},
        {"de_DE", "19.12.26", QDate(2026, 12, 19)},
        {"de_DE", "1.5.27", QDate(2027, 5, 1)},
        {"de_DE", "5. Januar 2027", QDate(2027, 1, 5)},
        {"de_DE", "2027-05-01", QDate(2027, 5, 1)},
        {"de_DE", "31.02.27", QDate()},
        {"de_DE", "12/19/26", QDate()},
        {"C", "5 Jan 2027", QDate(2027, 1, 5)},
        {"C", "19/12/2026", QDate(2026, 12, 19)},
        {"C", "2026-12-19", QDate(2026, 12, 19)},
        {"C", "tomorrow", QDate()},
        {"C", "", QDate()},
    };
    // Object names of the boxes. They serve to find the widget, to choose the task type that
    // enables it and to label a failure.
    const char *const boxes[] = {"deStartDate", "deRepeatUntil", "edRunOnceStartDate"};
    for (const Case &c : cases) {
        for (const char *name : boxes) {
            const bool once = std::string(name) == "edRunOnceStartDate";
            const std::string what = std::string(c.locale) + " '" + c.typed + "' " + name;
            QLocale::setDefault(QLocale(QLatin1String(c.locale)));
            TInterprocTask task;
            Fill(task, once ? ttRunOnce : ttRecurring, rpDay);
            // Moves the date but repeats the 6:05:04 set by Fill, which the check after the save
            // expects to find untouched.
            task.Schedule()->RunOnceDate = EncodeDateTime(2030, 7, 1, 6, 5, 4);   // ahead
            TfmEditTask dialog;
            dialog.Prepare(task, true);
            dialog.show();
            auto *box = dialog.findChild<TDateTextEdit *>(QLatin1String(name));
            ASSERT_NE(box, nullptr) << what;
            ASSERT_TRUE(box->isEnabled()) << what;
            TypeWhole(box, QString::fromUtf8(c.typed));
            EXPECT_EQ(dialog.bOk()->isEnabled(), c.date.isValid()) << what;
            // The mark is a dynamic property. If it was never set, property() gives an empty
            // QVariant that converts to false, so a box that was never marked passes as valid.
            EXPECT_EQ(box->property("invalidDate").toBool(), !c.date.isValid()) << what;
            // Leaving the box shows a valid date in the locale's short format.
            dialog.teTaskName->setFocus();
            QApplication::processEvents();
            if (c.date.isValid()) {
                // The text is rewritten even when it was typed in another accepted form: "Jan 5,
                // 2027" turns into "1/5/27" in en_US.
                EXPECT_EQ(box->text(), QLocale().toString(c.date, QLocale::ShortFormat))
                    << what;
                TInterprocTask back;
                dialog.SaveTask(back);
                const TSchedulerTask *s = back.Schedule();
                // Each box feeds a field of its own, so a date saved into the wrong field fails
                // here, as the other fields still hold different dates.
                const double kept = once ? s->RunOnceDate
                    : std::string(name) == "deStartDate" ? s->StartDate
                                                         : s->FinishDate;
                const TDateTimeParts p = DecodeDateTime(kept);
                EXPECT_EQ(QDate(p.Year, p.Month, p.Day), c.date) << what;
                // Date and time of the run-once start come from two boxes but share one stored
                // number. Typing a date must leave the time part alone.
                if (once) {
                    EXPECT_EQ(QTime(p.Hour, p.Minute, p.Second), QTime(6, 5, 4)) << what;
                }
            } else {
                EXPECT_EQ(box->text(), QString::fromUtf8(c.typed)) << what << ": left as typed";
            }
            if (std::string(c.typed) == "1/5/27" && once)
                SaveScreenshot(&dialog, QStringLiteral("agent-editor-typed-date"));
            if (std::string(c.typed) == "31.02.27" && !once)
                SaveScreenshot(&dialog, QStringLiteral("agent-editor-bad-date"));
        }
    }
    QLocale::setDefault(before);
}

// The date boxes' calendar: Alt+Down opens it on the box's date; a day picked with the keys
// is the box's date.
TEST(TaskEditor, TheDateBoxesCalendarPicksADay)
{
    RegisterAgentProducts();
    const QLocale before;
    // Fixes the short date format that the text check at the end relies on, whatever the machine's
    // own locale is.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    TInterprocTask task;
    Fill(task, ttRecurring, rpDay);
    TfmEditTask dialog;
    dialog.Prepare(task, false);
    dialog.show();
    // This box holds the 31 March 2025 from Fill, the last day of a month, so a single step to the
    // right also tests the move into the next month.
    TDateTextEdit *box = dialog.deRepeatUntil;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(box->Calendar(), nullptr);
    EXPECT_EQ(box->Calendar()->selectedDate(), QDate(2025, 3, 31));
    SaveScreenshot(box->Calendar(), QStringLiteral("agent-editor-calendar"));
    // The calendar's day grid is an inner item view and it is the one that handles the arrow and
    // Return keys, so the keys are sent to it and not to the calendar widget.
    QWidget *grid = box->Calendar()->findChild<QAbstractItemView *>();
    ASSERT_NE(grid, nullptr);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    // The popup need not be gone when the key call returns. Calendar() turning null is the sign
    // that it has closed, with five seconds allowed for it.
    EXPECT_TRUE(WaitFor([&] { return box->Calendar() == nullptr; }, 5000));
    EXPECT_EQ(box->date(), QDate(2025, 4, 1));
    EXPECT_EQ(box->text(), QStringLiteral("4/1/25"));
    QLocale::setDefault(before);
}

// OK on a run-once time that has passed asks first: such a task would never run.
TEST(TaskEditor, APassedRunOnceTimeIsAsked)
{
    RegisterAgentProducts();
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("p.xml"));
    // The project must exist, or the editor would ask about the missing file as well and upset the
    // count of questions. An empty file is enough.
    QFile(project).open(QIODevice::WriteOnly);
    struct Case
    {
        const char *what;
        int minutes;      ///< the start relative to now
        // One entry for each question expected, in order. The entry mrNone stands for pressing
        // Return, which takes the default button.
        QList<int> answers;
        bool accepted;
    };
    const Case cases[] = {
        {"ahead: not asked", 10, {}, true},
        {"passed, No keeps the dialog", -10, {mrNo}, false},
        {"passed, Return is No: the dialog stays", -10, {mrNone}, false},
        {"passed, Yes saves", -10, {mrYes}, true},
    };
    for (const Case &c : cases) {
        TInterprocTask task;
        Fill(task, ttRunOnce, rpDay);
        task.Action()->ProjectFile = project;
        // Taken anew for each case. Ten minutes leave ample room for a slow run, and working on
        // the full date and time keeps the cases right around midnight: at 00:05, minus ten
        // minutes is 23:55 of the day before.
        const QDateTime at = QDateTime::currentDateTime().addSecs(60 * c.minutes);
        // EditTask does not return until the editor closes, so all steps are queued beforehand.
        // The editor's own step comes first; the answers follow, because the question opens while
        // that step is still running.
        TModalResponder responder;
        bool stayedOpen = false;
        responder.Then([&](QWidget *editor) {
            auto *dialog = qobject_cast<TfmEditTask *>(editor);
            // Inside a lambda a failed ASSERT leaves only the lambda, not the test, so the checks
            // after EditTask still run.
            ASSERT_NE(dialog, nullptr);
            dialog->edRunOnceStartDate->setDate(at.date());
            dialog->edRunOnceStartTime->setTime(at.time());
            // The key call comes back only after any question has been answered, so the visibility
            // read next already reflects the answer.
            QTest::keyClick(dialog->bOk(), Qt::Key_Space);
            stayedOpen = dialog->isVisible();
            // After a No the editor is still open. Without this Escape, EditTask would never
            // return.
            if (stayedOpen)
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        for (int answer : c.answers)
            responder.Then([answer](QWidget *box) {
                SaveScreenshot(box, QStringLiteral("agent-editor-run-once-passed"));
                // The default is the answer that loses nothing: No, the time can be mended.
                QStringList defaults = DefaultButtonTexts(box);
                // Captions may carry an accelerator sign, which is removed so that the comparison
                // sees the plain word.
                defaults.replaceInStrings(QStringLiteral("&"), QString());
                EXPECT_EQ(defaults, QStringList{QStringLiteral("No")});
                if (answer == mrNone)
                    QTest::keyClick(box, Qt::Key_Return);
                else
                    ClickDialogButton(box, answer);
            });
        EXPECT_EQ(EditTask(task, false), c.accepted) << c.what;
        EXPECT_EQ(stayedOpen, !c.accepted) << c.what;
        // Counts the editor plus its questions, so an unexpected extra question fails too. It is
        // an ASSERT because entry 1 is read next.
        ASSERT_EQ(responder.Seen().size(), 1 + c.answers.size()) << c.what;
        if (!c.answers.isEmpty()) {
            EXPECT_TRUE(responder.Seen()[1].contains(
                QStringLiteral("has passed already: the task will never run.")))
                << responder.Seen()[1].toStdString();
        }
        if (c.accepted) {
            const TDateTimeParts p = DecodeDateTime(task.Schedule()->RunOnceDate);
            // The current time has milliseconds, while the decoded value is compared in whole
            // seconds. The expected time is therefore rebuilt from hour, minute and second.
            EXPECT_EQ(QTime(p.Hour, p.Minute, p.Second),
                      QTime(at.time().hour(), at.time().minute(), at.time().second()))
                << c.what;
        }
    }
}

// Every state of the editor (new or existing, once or each period) has one caption per
// accelerator: "Start &once" and "&OK" once shared Alt+O, so the first Alt+O saved.
TEST(TaskEditor, AcceleratorsAreUniqueInEveryState)
{
    RegisterAgentProducts();
    // Clashes are collected over all twenty states and reported together, so one run names each
    // state that has one.
    QStringList faults;
    for (const bool isNew : {true, false}) {
        for (const TSchedulerTaskType type : {ttRecurring, ttRunOnce}) {
            for (const TSchedulerTaskRepeatPeriod period :
                 {rpMinute, rpHour, rpDay, rpWeek, rpMonth}) {
                TInterprocTask task;
                Fill(task, type, period);
                TfmEditTask dialog;
                dialog.Prepare(task, isNew);
                // Switches the note on in each state, so the accelerators are checked while it
                // and, for a monthly period, the month hint are both on show.
                dialog.ShowSessionNote(true);
                dialog.show();
                QApplication::processEvents();
                const QString shared = SharedAccelerators(&dialog);
                if (!shared.isEmpty())
                    faults << QStringLiteral("%1 %2 %3: %4")
                                  .arg(isNew ? "new" : "existing",
                                       type == ttRunOnce ? "once" : "recurring",
                                       RepeatPeriodName(period), shared);
                // The month's rule is said where it applies, and only there.
                EXPECT_EQ(dialog.laMonthHint->isVisible(), period == rpMonth)
                    << RepeatPeriodName(period).toStdString();
                if (isNew && type == ttRecurring && period == rpMonth)
                    SaveScreenshot(&dialog, QStringLiteral("agent-editor-month-session-note"));
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // Alt+O is OK, and "Start once" has a letter of its own that chooses it.
    TInterprocTask task;
    // Starts as a recurring task, so that "Start once" is not chosen yet and the key press has
    // something to change.
    Fill(task, ttRecurring, rpDay);
    TfmEditTask dialog;
    dialog.Prepare(task, true);
    dialog.show();
    dialog.activateWindow();
    // Qt matches a window's shortcuts only while that window is active, and the offscreen platform
    // may not activate it by itself.
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    EXPECT_EQ(Accelerator(dialog.bOk()->text()), QChar(u'o'));
    const QChar once = Accelerator(dialog.rbStartOnce->text());
    // The key code below is computed as a distance from 'a', which holds for plain letters only:
    // an 's' would give Key_A + 18, that is Key_S.
    ASSERT_TRUE(once >= u'a' && once <= u'z');
    // The key goes to the widget that has the focus, as it would for a user, and to the dialog
    // itself if none has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog,
                    Qt::Key(Qt::Key_A + (once.unicode() - u'a')), Qt::AltModifier);
    // (A button's letter clicks it a moment later, as a click is animated.)
    EXPECT_TRUE(WaitFor([&] { return dialog.rbStartOnce->isChecked(); }, 5000));
    EXPECT_TRUE(dialog.edRunOnceStartTime->isEnabled());
    EXPECT_TRUE(dialog.isVisible()) << "the letter of Start once does not close the editor";
    EXPECT_FALSE(dialog.laSessionNote->isVisible()) << "shown only where the caller says";
}

TEST(TaskEditor, ProductListAndOkRules)
{
    RegisterAgentProducts();
    TInterprocTask task;
    Fill(task, ttRecurring, rpDay);
    // The product list is read before any call of Prepare, so it has to be filled by the
    // constructor.
    TfmEditTask dialog;
    // Installed first; the scheduler, the agent and the partner edition never.
    const QList<int> offered = ProductIds(dialog.cbApplication);
    // Two entries carry the id 40, so a lookup by id finds the first of them. The comparison
    // covers the order as well as the contents.
    EXPECT_EQ(offered, (QList<int>{4, 1, 2, 40, 40, 100}));
    EXPECT_EQ(dialog.cbApplication->itemText(0), QStringLiteral("Norvalis Tarnwick"));
    EXPECT_EQ(dialog.cbApplication->itemText(1),
              QStringLiteral("Norvalis Halvard (Not installed)"));
    EXPECT_EQ(dialog.cbApplication->currentIndex(), 0);

    // An existing task of the partner edition: its title appended and selected; an unknown
    // product: nothing selected.
    task.Action()->ToolID = 1000;
    dialog.Prepare(task, false);
    EXPECT_EQ(dialog.cbApplication->currentText(), QStringLiteral("Vexmoor"));
    // The same dialog is prepared again, now for a new task. The selection must be cleared and not
    // left on the product of the task before, and the title and the name box must switch over too.
    task.Action()->ToolID = 99;
    dialog.Prepare(task, true);
    EXPECT_EQ(dialog.cbApplication->currentIndex(), -1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Scheduled Task"));
    EXPECT_TRUE(dialog.teTaskName->isEnabled());

    // Each row makes one change to an otherwise complete dialog, so a disabled OK can be put down
    // to that change.
    struct Case { const char *what; std::function<void()> change; bool ok; };
    const Case cases[] = {
        {"all set", [&] { dialog.cbApplication->setCurrentIndex(0); }, true},
        {"name of blanks", [&] { dialog.teTaskName->setText(QStringLiteral("   ")); }, false},
        {"project of blanks",
         [&] { dialog.feProjectFile->SetFileName(QStringLiteral(" ")); }, false},
        {"no product", [&] { dialog.cbApplication->setCurrentIndex(-1); }, false},
    };
    for (const Case &c : cases) {
        // Prepare undoes the change of the row before. The task still has the unknown id 99, which
        // leaves no product selected, so the next line has to choose one or no row could enable
        // OK.
        dialog.Prepare(task, true);
        dialog.cbApplication->setCurrentIndex(0);
        c.change();
        // The dialog is never shown in this test, so the rules are run directly before the state
        // of the action is read.
        dialog.UpdateActions();
        EXPECT_EQ(dialog.aOK()->isEnabled(), c.ok) << c.what;
    }
}

TEST(TaskEditor, WeekdaysOnlyJudgeAWeeklyTimetable)
{
    RegisterAgentProducts();
    TInterprocTask task;
    Fill(task, ttRecurring, rpWeek);
    TfmEditTask dialog;
    // The weekday boxes are shown only for a weekly timetable, and only there does an empty
    // set keep OK disabled.
    struct Case { const char *what; bool recurring; const char *period; bool ok; };
    // The rows build on each other in one dialog and their order matters. The last one returns to
    // weekly to show that the rule applies again after it was lifted.
    const Case cases[] = {
        {"weekly, no day", true, "Week", false},
        {"switched to daily", true, "Day", true},
        {"switched to monthly", true, "Month", true},
        {"weekly period, run once", false, "Week", true},
        {"back to weekly", true, "Week", false},
    };
    dialog.Prepare(task, true);
    dialog.show();
    // The days are cleared once, after Prepare has set them from the task, and stay empty for all
    // rows.
    for (QCheckBox *day : dialog.cbDays)
        day->setChecked(false);
    for (const Case &c : cases) {
        (c.recurring ? dialog.rbRecurringExecution : dialog.rbStartOnce)->setChecked(true);
        // On a list that cannot be edited, setCurrentText selects the entry with this exact
        // caption and does nothing if there is none, so the strings must match the captions shown.
        dialog.cbRepeatPeriod->setCurrentText(QLatin1String(c.period));
        dialog.UpdateActions();
        EXPECT_EQ(dialog.aOK()->isEnabled(), c.ok) << c.what;
    }
}

TEST(TaskEditor, ProjectPathMadeAbsoluteAndAMissingFileAsked)
{
    RegisterAgentProducts();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    {
        // The inner block closes the file again before the editor looks at it; only its existence
        // counts.
        QFile project(dir.filePath(QStringLiteral("sub/p.xml")));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    // Relative paths are resolved against the current directory, so it has to be the folder that
    // holds sub/p.xml.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case
    {
        const char *what;
        QString typed;
        QString stored;   // empty: the dialog stays open (No to the question)
        QList<int> answers;
        bool asked;
    };
    const QString abs = dir.filePath(QStringLiteral("sub/p.xml"));
    // A relative or dotted path is stored absolute and cleaned: "./sub/../sub/p.xml" ends as the
    // same path as "sub/p.xml". A missing file may still be accepted with Yes, and a folder of
    // that name counts as missing because it is not a file.
    const Case cases[] = {
        {"relative, exists", QStringLiteral("sub/p.xml"), abs, {}, false},
        {"dotted, exists", QStringLiteral("./sub/../sub/p.xml"), abs, {}, false},
        {"absolute, exists", abs, abs, {}, false},
        {"relative, missing, Yes", QStringLiteral("later.xml"),
         dir.filePath(QStringLiteral("later.xml")), {mrYes}, true},
        {"missing, No then Cancel", QStringLiteral("/nowhere/q.xml"), QString(), {mrNo}, true},
        {"a folder is no project, Yes", QStringLiteral("sub"), dir.filePath(QStringLiteral("sub")),
         {mrYes}, true},
    };
    for (const Case &c : cases) {
        TInterprocTask task;
        Fill(task, ttRecurring, rpDay);
        // A relative log path is made absolute as well. The log does not exist, yet it raises no
        // question, which the count of dialogs below confirms.
        task.Action()->LogFile = QStringLiteral("logs/run.log");
        TModalResponder responder;
        bool stayedOpen = false;
        responder.Then([&](QWidget *editor) {
            auto *dialog = qobject_cast<TfmEditTask *>(editor);
            ASSERT_NE(dialog, nullptr);
            dialog->feProjectFile->SetFileName(c.typed);
            QTest::keyClick(dialog->bOk(), Qt::Key_Space);
            stayedOpen = dialog->isVisible();
            // The No case leaves the editor open, and Escape then ends the modal call with the
            // task refused.
            if (stayedOpen)
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        for (int answer : c.answers)
            responder.Then([answer](QWidget *box) {
                SaveScreenshot(box, QStringLiteral("agent-editor-missing-project"));
                ClickDialogButton(box, answer);
            });
        const bool accepted = EditTask(task, false);
        // An empty stored path marks the case in which the editor is not accepted, so this one
        // field decides the result, the staying open and the checks that follow.
        EXPECT_EQ(accepted, !c.stored.isEmpty()) << c.what;
        EXPECT_EQ(stayedOpen, c.stored.isEmpty()) << c.what;
        EXPECT_EQ(responder.Seen().size(), 1 + c.answers.size()) << c.what;
        // The count above is an EXPECT and does not stop the test, so the size is checked again
        // before entry 1 is read.
        if (c.asked && responder.Seen().size() > 1) {
            EXPECT_TRUE(responder.Seen()[1].contains(QStringLiteral("does not exist")))
                << c.what << responder.Seen()[1].toStdString();
        }
        if (accepted) {
            EXPECT_EQ(task.Action()->ProjectFile, c.stored) << c.what;
            EXPECT_EQ(task.Action()->LogFile, dir.filePath(QStringLiteral("logs/run.log")))
                << c.what;
        }
    }
    // Leaves the temporary folder before its destructor deletes it, and gives later tests the
    // directory they started with.
    QDir::setCurrent(before);
}

TEST(TaskEditor, NotInstalledProductAsksFirst)
{
    RegisterAgentProducts();
    QTemporaryDir dir;
    TInterprocTask task;
    Fill(task, ttRecurring, rpDay);
    {
        // An existing project: only the product is asked about.
        QFile project(dir.filePath(QStringLiteral("q.xml")));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        task.Action()->ProjectFile = project.fileName();
    }
    task.Action()->ToolID = 2;   // a migration product: not on this platform
    // Emptied so that the log path found after OK can only be the one entered in the dialog.
    task.Action()->LogFile.clear();
    TModalResponder responder;
    bool stayedOpen = false;
    // This one step spans both presses of OK. The first raises the question answered with No and
    // the editor stays; the second raises it again and Yes closes the editor. Both answers are
    // queued after this step and are used while it is still running.
    responder.Then([&](QWidget *editor) {
        auto *dialog = qobject_cast<TfmEditTask *>(editor);
        ASSERT_NE(dialog, nullptr);
        dialog->feLogFile->SetFileName(QStringLiteral("/p/changed.log"));
        QTest::keyClick(dialog->bOk(), Qt::Key_Space);   // OK: the question, answered No
        stayedOpen = dialog->isVisible();
        QTest::keyClick(dialog->bOk(), Qt::Key_Space);   // OK again, answered Yes
    });
    responder.Click(mrNo);
    responder.Click(mrYes);
    EXPECT_TRUE(EditTask(task, false));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(responder.Seen().size(), 3);
    EXPECT_TRUE(responder.Seen()[1].endsWith(
        QStringLiteral("Norvalis Brennox is not installed on your computer and the task will be "
                       "failed.\r\n\r\nDo you wish to continue anyway?")) ||
                responder.Seen()[1].contains(QStringLiteral("Norvalis Brennox is not installed")))
        << responder.Seen()[1].toStdString();
    EXPECT_EQ(task.Action()->LogFile, QStringLiteral("/p/changed.log"));
    EXPECT_EQ(task.Action()->ToolID, 2);

    // Cancel leaves the task as it was.
    responder.Then([](QWidget *editor) {
        auto *dialog = qobject_cast<TfmEditTask *>(editor);
        dialog->feLogFile->SetFileName(QStringLiteral("/p/other.log"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // The task still has the log path accepted in the first round, which shows that edits reach it
    // on OK and not while the dialog is open.
    EXPECT_FALSE(EditTask(task, false));
    EXPECT_EQ(task.Action()->LogFile, QStringLiteral("/p/changed.log"));
}

TEST(TaskEditor, RecentProjectsFromTheLibrarysConfig)
{
    RegisterAgentProducts();
    // A copy of the automation library with its own "config.xml" beside it.
    QTemporaryDir folder;
    const QString library = folder.filePath(QStringLiteral("libtarnwick_com.so"));
    // The recent projects are looked up in the config.xml next to the library, so a copy in a
    // private folder lets the test supply its own list.
    ASSERT_TRUE(QFile::copy(TAppComServers::LibraryFile(4), library));
    TBaseOptions options;
    // A comma, quotes and an ampersand each upset a different step if handled carelessly:
    // splitting a list, writing XML and showing a menu caption.
    const QStringList recent = {QStringLiteral("/p/a.xml"), QStringLiteral("/p/with, comma.xml"),
                                QStringLiteral("/p/R&D \"q\".xml")};
    options.SetRecentProjects(recent);
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.Target = &options;
    storage.SaveToFile(folder.filePath(QStringLiteral("config.xml")));
    // Set before the dialog is created, so that the click on the button below works with the
    // copied library and its configuration.
    TAppComServers::SetLibraryFile(library);

    TfmEditTask dialog;
    dialog.show();
    TcxFilenameHCEdit *edit = dialog.feProjectFile;
    ASSERT_EQ(edit->ButtonCount(), 2);
    // Button 0 opens the menu of recent projects. The menu does not block, so the test can go on
    // to read its entries.
    edit->DoButtonClick(0);
    ASSERT_NE(edit->Menu(), nullptr);
    QStringList shown;
    for (QAction *action : edit->Menu()->actions())
        shown << action->text();
    EXPECT_EQ(edit->Properties().LookupItems, recent);
    // In a menu caption a single ampersand marks the accelerator and a doubled one shows the sign
    // itself.
    EXPECT_EQ(shown.last(), QStringLiteral("/p/R&&D \"q\".xml"));   // no accelerator
    SaveScreenshot(edit->Menu(), QStringLiteral("agent-editor-recent-projects"));
    // Takes the entry with the doubled ampersand. The box must receive the real path with a single
    // one, not the caption.
    edit->Menu()->actions().at(2)->trigger();
    EXPECT_EQ(edit->GetFileName(), recent[2]);
    edit->Menu()->close();

    // A product without a library: the list empties and no menu opens.
    dialog.cbApplication->setCurrentIndex(dialog.cbApplication->findData(1));
    edit->DoButtonClick(0);
    EXPECT_TRUE(edit->Properties().LookupItems.isEmpty());
    EXPECT_EQ(edit->Menu(), nullptr);
    // The override is static and would outlast this dialog, so it is taken back for the tests that
    // follow.
    TAppComServers::SetLibraryFile(QString());
}

TEST(Preferences, CancelUnchangedOkAndRanges)
{
    QTemporaryDir config;
    // Set before the path of the logon entry is asked for, so that the entry lands in the
    // temporary folder and the user's own autostart folder is left alone.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString entry = RunAtLogonFile(QStringLiteral("Norvalis Task Scheduler"));
    TSchedulerXmlOptions options;
    // The values are ones the Cancel step changes or the later steps compare, so a write that
    // should not happen can be told from the original.
    options.ConfirmExit = false;
    options.MaxActivityItems = 7;
    options.MaxLogItems = 300;
    options.DataDir = QStringLiteral("/srv/scheduler/");

    TModalResponder responder;
    // Cancel: nothing changes, no entry is written.
    responder.Then([](QWidget *dialog) {
        auto *form = qobject_cast<TfmOptions *>(dialog);
        EXPECT_FALSE(form->deDataDir->isEnabled());
        EXPECT_EQ(form->deDataDir->Directory(), QStringLiteral("/srv/scheduler/"));
        form->cbConfirmExit->setChecked(true);
        form->cbRunOnStartup->setChecked(true);
        // Ten is within the allowed range, so if 300 is still there afterwards, that is due to
        // Cancel and not to a rejected value.
        form->seMaxLinesInLog->setValue(10);
        SaveScreenshot(dialog, QStringLiteral("agent-preferences-agent"));
        form->pcOptions->setCurrentIndex(1);
        SaveScreenshot(dialog, QStringLiteral("agent-preferences-scheduler"));
        form->bCancel()->click();
    });
    EXPECT_FALSE(ShowPreferences(options));
    EXPECT_FALSE(options.ConfirmExit);
    EXPECT_EQ(options.MaxLogItems, 300);
    EXPECT_FALSE(QFile::exists(entry));

    // OK without changes: no entry, no message.
    responder.Then([](QWidget *dialog) { qobject_cast<TfmOptions *>(dialog)->bOk()->click(); });
    EXPECT_TRUE(ShowPreferences(options));
    // One dialog for each of the two calls so far. A message box shown by the unchanged OK would
    // make it three.
    EXPECT_EQ(responder.Seen().size(), 2);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(options.MaxActivityItems, 7);

    // The ranges; run at logon switched on and written at OK.
    responder.Then([](QWidget *dialog) {
        auto *form = qobject_cast<TfmOptions *>(dialog);
        struct R { QSpinBox *spin; int set, got; };
        // The spin boxes clamp what is set: 0 becomes 1 and 101 becomes 100 for the activity
        // items, 9 becomes 10 and 1001 becomes 1000 for the log lines. The order matters, since
        // the last value of each box, 100 and 250, is what OK saves.
        for (R r : {R{form->seMaxTaskActivityItems, 0, 1},
                    R{form->seMaxTaskActivityItems, 101, 100},
                    R{form->seMaxLinesInLog, 9, 10}, R{form->seMaxLinesInLog, 1001, 1000},
                    R{form->seMaxLinesInLog, 250, 250}}) {
            r.spin->setValue(r.set);
            EXPECT_EQ(r.spin->value(), r.got) << r.set;
        }
        form->cbRunOnStartup->setChecked(true);
        form->cbMinimizeToTray->setChecked(false);
        form->bOk()->click();
    });
    EXPECT_TRUE(ShowPreferences(options));
    EXPECT_EQ(options.MaxActivityItems, 100);
    EXPECT_EQ(options.MaxLogItems, 250);
    EXPECT_FALSE(options.MinimizeToTrayOnStartup);
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(IsAgentRunAtLogon());
    // Removes the entry while XDG_CONFIG_HOME still points to the temporary folder. After the
    // variable is cleared, the call would look in the user's real one.
    SetAgentRunAtLogon(false);
    qunsetenv("XDG_CONFIG_HOME");
}
