/*
 * Checks the task objects, the texts that carry them, and the table of products. A TTask holds an
 * action, a schedule and an activity; the TInterproc classes wrap these parts so that they can be
 * turned into text and read back into fresh objects. FillTask supplies values that are easily
 * damaged on the way, and the round trip compares them property by property. Lists travel as one
 * string with a terminator after each item.
 */
#include "TimeZone.h"

#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/TaskClasses.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

using namespace Sched;

namespace {

// Uses quotes, ampersands, angle brackets and letters outside ASCII, which markup must escape or
// encode correctly. The activity stays untouched.
void FillTask(TTask &task, const QString &name)
{
    task.Action()->ToolID = 4;
    task.Action()->ProjectFile = QStringLiteral("/home/u/Projekte/Ärger \"q\" 'a'.xml");
    task.Action()->LogFile = QStringLiteral("/tmp/a&b<c>.log");
    task.Action()->AppParams = QStringLiteral("-x=1");
    TSchedulerTask *s = task.Schedule();
    s->Name = name;
    s->TaskType = ttRunOnce;
    s->StartDate = EncodeDateTime(2024, 2, 29);
    s->RepeatPeriod = rpWeek;
    s->RepeatInterval = 3;
    s->ExecuteTime = EncodeDateTime(2000, 1, 1, 10, 30, 15);
    s->FinishByDate = true;
    s->FinishDate = EncodeDateTime(2024, 12, 31, 23, 59, 59);
    s->Disabled = true;
    // The 250 ms make a loss of precision below one second visible.
    s->RunOnceDate = EncodeDateTime(2024, 3, 1, 8, 0, 0, 250);
    s->WeekDays = wdMonday | wdSunday;
    s->StartAtMinute = 59;
    s->StartAtSecond = 7;
}

} // namespace

TEST(TaskModel, ActivityDefaultsAndResultCodes)
{
    TTask task;
    const TTaskActivity *a = task.Activity();
    EXPECT_FALSE(a->Started);
    // All three dates start at the same marker. It is written as a number here, so a change of the
    // constant would be noticed.
    EXPECT_EQ(a->RunDate, -657434.0);
    EXPECT_EQ(a->NextRunDate, -657434.0);
    EXPECT_EQ(a->LastRun, -657434.0);
    EXPECT_EQ(a->LastRunResult, trNone);
    EXPECT_TRUE(a->LastRunMsg.isEmpty() && a->LastRunLog.isEmpty());
    // 0 is the code of trNone itself; the others are unknown codes, which read as trNone too.
    for (int code : {0, 5, -1, 100})
        EXPECT_EQ(CodeToTaskResult(code), trNone) << code;
    for (TTaskResult r : {trSuccess, trFailure, trErrors, trAbort})
        EXPECT_EQ(CodeToTaskResult(TaskResultToCode(r)), r);
    EXPECT_EQ(TaskResultToCode(trNone), 0);
}

TEST(TaskModel, CollectionFindsExactNamesAndOwnsNothing)
{
    TTask a, b, c;
    a.Schedule()->Name = QStringLiteral("Nightly");
    // Differs from the first name only by case, so a lookup that ignored case would return a
    // instead.
    b.Schedule()->Name = QStringLiteral("nightly");
    c.Schedule()->Name = QStringLiteral("Other");
    TTaskCollection list;
    list.Add(&a);
    list.Add(&b);
    EXPECT_EQ(list.FindByName(QStringLiteral("nightly")), &b);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("NIGHTLY")), -1);
    EXPECT_EQ(list.FindByName(QStringLiteral("Nightl")), nullptr);
    // c takes the place of a at index 0, and after b is removed it is the only entry left.
    list.Replace(0, &c);
    list.Remove(&b);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), &c);
    // a and b are alive: the stack frees them, not the list.
    EXPECT_EQ(a.Name(), QStringLiteral("Nightly"));
}

TEST(TaskModel, AssignCopiesByValueAndRefusesOtherClasses)
{
    TTask source;
    FillTask(source, QStringLiteral("copy"));
    source.Activity()->LastRunMsg = QStringLiteral("done");
    TTask target;
    target.Assign(&source);
    // The target keeps its own action and receives only values. Shared parts would let an edit of
    // one task change the other.
    EXPECT_NE(target.Action(), source.Action());
    EXPECT_EQ(target.Action()->ProjectFile, source.Action()->ProjectFile);
    EXPECT_EQ(target.Schedule()->WeekDays, source.Schedule()->WeekDays);
    EXPECT_EQ(target.Activity()->LastRunMsg, QStringLiteral("done"));
    TTaskHistory history;
    // A source of another class raises an exception instead of being ignored, in both directions
    // tried here.
    EXPECT_THROW(target.Assign(&history), EConvertError);
    EXPECT_THROW(history.Assign(target.Action()), EConvertError);
}

TEST(TransferForms, TaskRoundTripKeepsEveryValue)
{
    TTask task;
    FillTask(task, QStringLiteral("Bericht ü \"x\" 'y' <&>"));
    // Gives the schedule a next run, without which the check that it is absent from the text would
    // show little.
    task.Schedule()->CalcNextRun(EncodeDateTime(2024, 1, 1));
    TInterprocTask transfer(task.Schedule(), task.Action());
    const QString text = InterprocObjectToText(transfer);
    EXPECT_TRUE(text.contains(QStringLiteral("<Root>"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("NextRun"))) << "the next run does not travel";

    const std::unique_ptr<TTask> back = InterprocTextToTask(text);
    ASSERT_TRUE(back);
    for (const QObject *pair : {static_cast<QObject *>(back->Action()),
                                static_cast<QObject *>(back->Schedule())}) {
        // Finds the counterpart in the original task, so one loop serves both the action and the
        // schedule.
        const QObject *original = pair == back->Action()
            ? static_cast<QObject *>(task.Action()) : static_cast<QObject *>(task.Schedule());
        const QMetaObject *meta = pair->metaObject();
        // Index 0 is objectName, inherited from QObject. Going through the meta-object brings a
        // newly declared property into the comparison without a change here.
        for (int i = 1; i < meta->propertyCount(); ++i) {
            const char *name = meta->property(i).name();
            const QVariant a = pair->property(name), b = original->property(name);
            // The unit is a day, so a tolerance of 1e-8 is about 0.9 ms.
            if (a.typeId() == QMetaType::Double)   // 15 significant digits: well below 1 ms
                EXPECT_NEAR(a.toDouble(), b.toDouble(), 1e-8) << name;
            else
                EXPECT_EQ(a, b) << name;
        }
    }
    // The transfer form was built from schedule and action alone, so the activity comes back with
    // its defaults.
    EXPECT_FALSE(back->Activity()->Started);
    // Callers have to expect both outcomes: a null pointer for an empty text and an exception for
    // one that is cut off.
    EXPECT_EQ(InterprocTextToTask(QString()), nullptr);
    EXPECT_THROW(InterprocTextToTask(QStringLiteral("<Root><Action>")), Exception);
}

TEST(TransferForms, ActivityAndHistoryTexts)
{
    TTaskActivity activity;
    activity.Started = true;
    activity.LastRunResult = trErrors;
    // XML parsers turn a plain CR LF into LF, so the carriage return survives only if it is
    // written in escaped form.
    activity.LastRunLog = QStringLiteral("line 1\r\nline 2");
    TInterprocTaskActivity a(&activity);
    TInterprocTaskActivity a2;
    InterprocTextToObject(InterprocObjectToText(a), a2);
    EXPECT_TRUE(a2.Activity()->Started);
    EXPECT_EQ(a2.Activity()->LastRunResult, trErrors);
    EXPECT_EQ(a2.Activity()->LastRunLog, activity.LastRunLog);

    TTaskHistory row;
    row.ID = 17;
    row.ExecResult = trAbort;
    row.ResultMsg = QStringLiteral("Interrupted by user!");
    TInterprocTaskHistory h(&row);
    TInterprocTaskHistory h2;
    InterprocTextToObject(InterprocObjectToText(h), h2);
    EXPECT_EQ(h2.History()->ID, 17);
    EXPECT_EQ(h2.History()->ExecResult, trAbort);
    TInterprocTaskHistory h3;
    // The message reaches h3 in two steps, through the text into h2 and then by Assign.
    h3.Assign(&h2);
    EXPECT_EQ(h3.History()->ResultMsg, row.ResultMsg);
}

TEST(TransferForms, ListTexts)
{
    struct Case { QString text; QStringList items; };
    // An item counts only once its full three-character terminator has been read: "tail" is
    // dropped, and an incomplete terminator stays part of the item. The literals are split before
    // "b" because it is a hex digit and would otherwise be read as part of the escape.
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("no separator"), {}},
        {QStringLiteral("a\x01\x02\x03"), {QStringLiteral("a")}},
        {QStringLiteral("a\x01\x02\x03" "b\x01\x02\x03" "tail"),
         {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\x01\x02" "b\x01\x02\x03"), {QStringLiteral("a\x01\x02" "b")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitInterprocList(c.text), c.items) << c.text.toStdString();
    // The last item gets its terminator too; without it, splitting would lose that item.
    EXPECT_EQ(JoinInterprocList({QStringLiteral("x"), QStringLiteral("y")}),
              QStringLiteral("x\x01\x02\x03y\x01\x02\x03"));
    EXPECT_EQ(JoinInterprocList({}), QString());
}

TEST(ProductTable, RegisteredInOrderWithTheirIds)
{
    RegisterSchedulerProducts();
    RegisterSchedulerProducts();   // once per process
    QList<int> ids;
    for (int i = 0; i < TAppEnumerator::Count(); ++i)
        ids << TAppEnumerator::Items(i)->GetProductId();
    // The second registration adds nothing. Two entries share the id 40, so an id does not always
    // identify a single product.
    EXPECT_EQ(ids, (QList<int>{4, 1, 2, 3, 40, 40, 100}));
    EXPECT_EQ(TAppEnumerator::GetTitleById(3), QStringLiteral("Norvalis Task Scheduler"));
    EXPECT_FALSE(TSchedulerAppConsts::Instance().GetProductFlag());
    QString line;
    THalvardAppConsts::Instance().BuildConsoleCommandLine(QStringLiteral("/p/a \"b\".xml"), false,
                                                          line, false, QString());
    // The path is put in quotes, and quotes inside it are escaped with a backslash. Without a log
    // file, nothing else is added.
    EXPECT_EQ(line, QStringLiteral("\"/p/a \\\"b\\\".xml\""));
    TBrennoxAppConsts::Instance().BuildConsoleCommandLine(QStringLiteral("/p/a.xml"), true, line,
                                                          true, QStringLiteral("/l/a.log"));
    EXPECT_TRUE(line.endsWith(QStringLiteral(" /O"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("-log=\"/l/a.log\""))) << line.toStdString();
}
