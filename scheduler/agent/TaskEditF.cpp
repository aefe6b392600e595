/*
 * Builds the editor's controls by hand, copies a task's values into them and copies them back on
 * confirmation. EditTask runs the sequence: the constructor sets defaults and connects signals,
 * Prepare keeps a pointer to the caller's task and loads it, and done asks its questions before
 * SaveTask writes. The controls are the only working copy, so the task stays untouched until then.
 * UpdateControls derives the visible page and the enabled states from the user's choices, and
 * CanAccept reads those states to decide which boxes must be valid. The order of the period list
 * and of the day boxes is relied on by several methods.
 */
#include "scheduler/agent/TaskEditF.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MsgDialogs.h"
#include "scheduler/agent/AppComServers.h"
#include "scheduler/agent/DateTextEdit.h"
#include "scheduler/agent/SchedulerAgentAppConsts.h"
#include "scheduler/agent/TimeTextEdit.h"
#include "scheduler/agent/cxDvsEdit.h"
#include "scheduler/common/InterprocClasses.h"
#include "scheduler/common/SchedulerDates.h"
#include "scheduler/common/TaskDisplayNames.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace Sched {

namespace {

// Shared by the dialog's help context and the Help button, so both ask for the same topic.
constexpr int EditorHelpContext = 1020;

// FillApplications appends this text to a product's title and done searches for it again, so both
// must get it from here.
QString UnavailableMarker()
{
    return GetNamedText(QStringLiteral("sUnavailableTool"), QStringLiteral(" (Not installed)"));
}

// Keeps the calendar day of a date-time value and drops its time of day; TimeOfValue does the
// opposite.
QDate DateOfValue(double value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    return QDate(p.Year, p.Month, p.Day);
}

QTime TimeOfValue(double value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    return QTime(p.Hour, p.Minute, p.Second, p.Msec);
}

// The inverse of DateOfValue and TimeOfValue. Without a time it gives midnight of the day. Callers
// check the boxes for valid content first, because an invalid QDate has no usable year, month or
// day.
double ValueOf(const QDate &date, const QTime &time = QTime(0, 0))
{
    return EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                          time.second(), time.msec());
}

/// A time of day as the scheduler keeps it (the day 30 December 1899).
double TimeValueOf(const QTime &time)
{
    // The fixed day keeps the current date out of the value, so the same clock time gives the same
    // number whenever it is saved.
    return EncodeDateTime(1899, 12, 30, time.hour(), time.minute(), time.second(), time.msec());
}

// The buddy is what makes the "&" letter in the text work: Alt with that letter moves the focus to
// the buddy widget.
QLabel *Caption(const QString &name, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// The range also binds values set from code: QSpinBox moves a value outside it to the nearer
// bound. With 1 to 10000, a stored 0 is shown as 1 and saved as 1.
QSpinBox *Spin(const QString &name, int minimum, int maximum, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    return spin;
}

/// The width of the widest of \a samples in \a edit's font.
int WidestText(const QLineEdit *edit, std::initializer_list<QString> samples)
{
    // Starting from 0 makes an empty sample list give 0 instead of an undefined width.
    int widest = 0;
    for (const QString &sample : samples)
        widest = std::max(widest, edit->fontMetrics().horizontalAdvance(sample));
    return widest;
}

// Measures sample dates in the box's own display format, so the minimum width follows the user's
// locale and font.
TDateTextEdit *DateEdit(const QString &name, QWidget *parent)
{
    auto *edit = new TDateTextEdit(parent);
    edit->setObjectName(name);
    // Wide enough for the longest text of its format (two-digit parts, long month names) and
    // the calendar button.
    const QString format = edit->displayFormat();
    const int text = WidestText(edit, {QLocale().toString(QDate(2028, 12, 28), format),
                                       QLocale().toString(QDate(2028, 9, 28), format)});
    edit->setMinimumWidth(text + 16 + 24);
    return edit;
}

TTimeTextEdit *TimeEdit(const QString &name, QWidget *parent)
{
    auto *edit = new TTimeTextEdit(parent);
    edit->setObjectName(name);
    const QString format = edit->displayFormat();
    // One morning and one evening sample, because a 12-hour format shows different AM and PM texts
    // and a format without leading zeros gives one or two hour digits.
    const int text = WidestText(edit, {QLocale().toString(QTime(8, 58, 58), format),
                                       QLocale().toString(QTime(20, 58, 58), format)});
    edit->setMinimumWidth(text + 16);
    // Together with the minimum this lets the box grow by only 24 pixels: a text 60 wide gives a
    // box between 76 and 100.
    edit->setMaximumWidth(text + 40);
    return edit;
}

} // namespace

// Works in a fixed order: create the controls, set the default values, connect the signals, then
// call UpdateControls once. The widgets get a parent on creation, so Qt deletes them with the
// dialog.
TfmEditTask::TfmEditTask(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmEditTask"));
    SetHelpContext(this, EditorHelpContext);
    QWidget *client = paDialog();
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(10, 10, 10, 6);

    // Name, product, files.
    auto *top = new QGridLayout;
    teTaskName = new QLineEdit(client);
    teTaskName->setObjectName(QStringLiteral("teTaskName"));
    cbApplication = new QComboBox(client);
    cbApplication->setObjectName(QStringLiteral("cbApplication"));
    feProjectFile = new TcxFilenameHCEdit(client);
    feProjectFile->setObjectName(QStringLiteral("feProjectFile"));
    feProjectFile->DefaultExt = QStringLiteral(".xml");
    feProjectFile->Filter = QStringLiteral("Project Files (*.xml)|*.xml|All Files (*.*)|*.*");
    feLogFile = new TcxFilenameEdit(client);
    feLogFile->setObjectName(QStringLiteral("feLogFile"));
    feLogFile->SetKind(dkSave);
    feLogFile->DefaultExt = QStringLiteral(".log");
    feLogFile->Filter = QStringLiteral("Log Files (*.log)|*.log|All Files (*.*)|*.*");
    top->addWidget(Caption(QStringLiteral("laTaskName"), QStringLiteral("&Task name:"),
                           teTaskName, client), 0, 0);
    top->addWidget(teTaskName, 0, 1);
    top->addWidget(Caption(QStringLiteral("laApplication"), QStringLiteral("&Application:"),
                           cbApplication, client), 1, 0);
    top->addWidget(cbApplication, 1, 1);
    // The buddy is the line edit inside the composite file box, so the shortcut lands in the text
    // itself. The log file caption does the same.
    top->addWidget(Caption(QStringLiteral("laProjectFile"), QStringLiteral("&Project file:"),
                           feProjectFile->Edit(), client), 2, 0);
    top->addWidget(feProjectFile, 2, 1);
    top->addWidget(Caption(QStringLiteral("laLogFile"), QStringLiteral("&Log file:"),
                           feLogFile->Edit(), client), 3, 0);
    top->addWidget(feLogFile, 3, 1);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    // Recurring execution.
    rbRecurringExecution = new QRadioButton(QStringLiteral("Recurrin&g execution"), client);
    rbRecurringExecution->setObjectName(QStringLiteral("rbRecurringExecution"));
    // Set before any signal is connected, so it does not run UpdateControls while later controls
    // are still null.
    rbRecurringExecution->setChecked(true);
    layout->addSpacing(4);
    layout->addWidget(rbRecurringExecution);
    paRecurringExecution = new QGroupBox(client);
    paRecurringExecution->setObjectName(QStringLiteral("paRecurringExecution"));
    auto *rec = new QGridLayout(paRecurringExecution);
    deStartDate = DateEdit(QStringLiteral("deStartDate"), paRecurringExecution);
    seRepeatEach = Spin(QStringLiteral("seRepeatEach"), 1, 10000, paRecurringExecution);
    cbRepeatPeriod = new QComboBox(paRecurringExecution);
    cbRepeatPeriod->setObjectName(QStringLiteral("cbRepeatPeriod"));
    // The order matters: minute and hour get the indexes 0 and 1, and UpdateControls treats an
    // index above 1 as a period that has an execution time. A new period must be placed with that
    // test in mind.
    for (TSchedulerTaskRepeatPeriod p : {rpMinute, rpHour, rpDay, rpWeek, rpMonth})
        cbRepeatPeriod->addItem(RepeatPeriodName(p));
    teExecutionTime = TimeEdit(QStringLiteral("teExecutionTime"), paRecurringExecution);
    laExecutionTime = Caption(QStringLiteral("laExecutionTime"),
                              QStringLiteral("E&xecution time:"), teExecutionTime,
                              paRecurringExecution);
    cbRepeatUntil = new QCheckBox(QStringLiteral("&Until"), paRecurringExecution);
    cbRepeatUntil->setObjectName(QStringLiteral("cbRepeatUntil"));
    deRepeatUntil = DateEdit(QStringLiteral("deRepeatUntil"), paRecurringExecution);
    rec->addWidget(Caption(QStringLiteral("laStartDate"), QStringLiteral("&Start date:"),
                           deStartDate, paRecurringExecution), 0, 0);
    rec->addWidget(deStartDate, 0, 1);
    rec->addWidget(Caption(QStringLiteral("laRepeatEach"), QStringLiteral("Repeat &each:"),
                           seRepeatEach, paRecurringExecution), 1, 0);
    auto *each = new QHBoxLayout;
    each->addWidget(seRepeatEach);
    each->addWidget(cbRepeatPeriod);
    rec->addLayout(each, 1, 1);
    rec->addWidget(laExecutionTime, 2, 0);
    rec->addWidget(teExecutionTime, 2, 1);
    rec->addWidget(cbRepeatUntil, 3, 0);
    rec->addWidget(deRepeatUntil, 3, 1);

    // The period's own settings, one page per kind.
    pcRecurringSpec = new QStackedWidget(paRecurringExecution);
    pcRecurringSpec->setObjectName(QStringLiteral("pcRecurringSpec"));
    tsRecWeeks = new QWidget(pcRecurringSpec);
    tsRecWeeks->setObjectName(QStringLiteral("tsRecWeeks"));
    auto *weeks = new QVBoxLayout(tsRecWeeks);
    weeks->setContentsMargins(0, 0, 0, 0);
    auto *paDays = new QWidget(tsRecWeeks);
    paDays->setObjectName(QStringLiteral("paDays"));
    auto *days = new QGridLayout(paDays);
    days->setContentsMargins(0, 0, 0, 0);
    days->addWidget(new QLabel(QStringLiteral("Select the day(s) of the week below:"), paDays),
                    0, 0, 1, 4);
    // Monday first, the same order as the days arrays in LoadTask and SaveTask. Changing one of
    // the three alone would store the wrong weekdays.
    const char *dayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                               "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i) {
        cbDays[i] = new QCheckBox(QLatin1String(dayNames[i]), paDays);
        cbDays[i]->setObjectName(QStringLiteral("cb") + QLatin1String(dayNames[i]));
        // Row 0 holds the heading across four columns, so the boxes start in row 1, four to a row:
        // Thursday (i = 3) is in row 1, column 3, and Friday (i = 4) in row 2, column 0.
        days->addWidget(cbDays[i], 1 + i / 4, i % 4);
    }
    weeks->addWidget(paDays);
    weeks->addStretch(1);
    tsRecHours = new QWidget(pcRecurringSpec);
    tsRecHours->setObjectName(QStringLiteral("tsRecHours"));
    auto *hours = new QFormLayout(tsRecHours);
    hours->setContentsMargins(0, 0, 0, 0);
    edStartOnMinute = Spin(QStringLiteral("edStartOnMinute"), 0, 59, tsRecHours);
    hours->addRow(Caption(QStringLiteral("laStartOnMinute"),
                          QStringLiteral("Start on the &minute:"), edStartOnMinute, tsRecHours),
                  edStartOnMinute);
    tsRecEmpty = new QWidget(pcRecurringSpec);
    tsRecEmpty->setObjectName(QStringLiteral("tsRecEmpty"));
    auto *empty = new QVBoxLayout(tsRecEmpty);
    empty->setContentsMargins(0, 0, 0, 0);
    // A monthly task starts on the first day of each month: nothing else says so.
    laMonthHint = new QLabel(
        GetNamedText(QStringLiteral("sMonthPeriodHint"),
                     QStringLiteral("Runs on the 1st day of the month at the execution time.")),
        tsRecEmpty);
    laMonthHint->setObjectName(QStringLiteral("laMonthHint"));
    empty->addWidget(laMonthHint);
    empty->addStretch(1);
    tsRecMinutes = new QWidget(pcRecurringSpec);
    tsRecMinutes->setObjectName(QStringLiteral("tsRecMinutes"));
    auto *minutes = new QFormLayout(tsRecMinutes);
    minutes->setContentsMargins(0, 0, 0, 0);
    edStartOnSecond = Spin(QStringLiteral("edStartOnSecond"), 0, 59, tsRecMinutes);
    minutes->addRow(Caption(QStringLiteral("laStartOnSecond"),
                            QStringLiteral("Start on the seco&nd:"), edStartOnSecond,
                            tsRecMinutes),
                    edStartOnSecond);
    // UpdateControls picks a page by its pointer and not by its index, so the order here is free.
    for (QWidget *page : {tsRecWeeks, tsRecHours, tsRecEmpty, tsRecMinutes})
        pcRecurringSpec->addWidget(page);
    rec->addWidget(pcRecurringSpec, 4, 0, 1, 2);
    rec->setColumnStretch(1, 1);
    layout->addWidget(paRecurringExecution);

    // Once.
    rbStartOnce = new QRadioButton(QStringLiteral("Sta&rt once"), client);
    // Both radio buttons have the same parent, which makes Qt treat them as one exclusive group:
    // checking one unchecks the other. Moving one into a group box would break that.
    rbStartOnce->setObjectName(QStringLiteral("rbStartOnce"));
    layout->addWidget(rbStartOnce);
    paRunOnce = new QGroupBox(client);
    paRunOnce->setObjectName(QStringLiteral("paRunOnce"));
    auto *once = new QHBoxLayout(paRunOnce);
    edRunOnceStartDate = DateEdit(QStringLiteral("edRunOnceStartDate"), paRunOnce);
    edRunOnceStartTime = TimeEdit(QStringLiteral("edRunOnceStartTime"), paRunOnce);
    once->addWidget(Caption(QStringLiteral("laRunOnceStartDate"), QStringLiteral("Start &date:"),
                            edRunOnceStartDate, paRunOnce));
    once->addWidget(edRunOnceStartDate);
    once->addSpacing(12);
    once->addWidget(Caption(QStringLiteral("laRunOnceStartTime"), QStringLiteral("Start t&ime:"),
                            edRunOnceStartTime, paRunOnce));
    once->addWidget(edRunOnceStartTime);
    once->addStretch(1);
    layout->addWidget(paRunOnce);

    cbDisabled = new QCheckBox(QStringLiteral("Disa&bled"), client);
    cbDisabled->setObjectName(QStringLiteral("cbDisabled"));
    layout->addWidget(cbDisabled);
    laSessionNote = new QLabel(
        GetNamedText(QStringLiteral("sSessionOnlyNote"),
                     QStringLiteral("Tasks run only while you are logged in.")),
        client);
    laSessionNote->setObjectName(QStringLiteral("laSessionNote"));
    laSessionNote->setToolTip(
        GetNamedText(QStringLiteral("sSessionOnlyReason"),
                     QStringLiteral("The scheduler is not installed as a user service "
                                    "(NorvalisScheduler.service): it runs in your session "
                                    "only.")));
    // Hidden until ShowSessionNote asks for it, so a caller that never does so shows no note.
    laSessionNote->hide();
    layout->addWidget(laSessionNote);
    layout->addStretch(1);

    bHelp = new QPushButton(QStringLiteral("&Help"), paButtons());
    bHelp->setObjectName(QStringLiteral("bHelp"));
    bHelp->setFixedSize(75, 25);
    // The button is placed only if the base dialog's button panel uses a horizontal layout; the
    // cast gives null for another kind.
    if (auto *buttons = qobject_cast<QHBoxLayout *>(paButtons()->layout()))
        buttons->addWidget(bHelp, 0, Qt::AlignTop);
    connect(bHelp, &QPushButton::clicked, this, [] { ShowHelpContext(EditorHelpContext); });

    // Values of a new dialog.
    const double now = NowDateTime();
    // The date and time defaults come from one reading of the clock, so they cannot fall on
    // different sides of midnight.
    deStartDate->setDate(DateOfValue(now));
    cbRepeatPeriod->setCurrentIndex(0);
    teExecutionTime->setTime(TimeOfValue(now));
    deRepeatUntil->setDate(DateOfValue(now).addDays(30));
    FillApplications();

    // Connected after the defaults are set, so that those calls do not run the handlers on a
    // half-prepared dialog.
    for (QRadioButton *radio : {rbRecurringExecution, rbStartOnce})
        connect(radio, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(cbRepeatPeriod, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(cbRepeatUntil, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // A changed date or time alters no page and no enabled state, only whether OK is allowed, so
    // the actions are refreshed without UpdateControls.
    for (TTimeTextEdit *edit : {teExecutionTime, edRunOnceStartTime})
        connect(edit, &TTimeTextEdit::timeChanged, this, [this] { UpdateActions(); });
    for (TDateTextEdit *edit : {deStartDate, deRepeatUntil, edRunOnceStartDate})
        connect(edit, &TDateTextEdit::dateChanged, this, [this] { UpdateActions(); });
    // The list of recent projects is read when the first button is clicked, not in advance, so it
    // fits the product chosen at that moment.
    feProjectFile->Properties().OnButtonClick = [this](TcxCustomFilenameEdit *, int index) {
        if (index == 0)
            LoadRecentProjects();
    };
    resize(470, 520);
    // The defaults were set without handlers connected, so the first page and enabled states have
    // to be worked out here.
    UpdateControls();
}

TfmEditTask::~TfmEditTask() = default;

// Fills the product box and stores each product's ID as item data, which LoadTask, SaveTask and
// LoadRecentProjects use instead of the title.
void TfmEditTask::FillApplications()
{
    cbApplication->clear();
    bool anyInstalled = false;
    int installed = 0;
    for (int i = 0; i < TAppEnumerator::Count(); ++i) {
        const TAppConstsClass app = TAppEnumerator::Items(i);
        // Products without the product flag and those of this company type are left out; LoadTask
        // adds such a product later if a task already uses it.
        if (!app->GetProductFlag()
            || dynamic_cast<const TQuorlaneCompany *>(&app->GetCompany()))
            continue;
        // The counter is the insert position behind the installed products so far. With A missing
        // and B and C installed, the list grows from A to B, A and then to B, C, A.
        if (TAppComServers::IsInstalled(app->GetProductId())) {
            // Installed products come first, in registration order.
            cbApplication->insertItem(installed++, app->GetTitle(), app->GetProductId());
            anyInstalled = true;
        } else {
            cbApplication->addItem(app->GetTitle() + UnavailableMarker(), app->GetProductId());
        }
    }
    // Qt selects the first item added to an empty box and keeps it selected when others are
    // inserted before it, so the choice is set explicitly. With nothing installed there is no
    // selection, and CanAccept refuses OK until the user picks a product.
    cbApplication->setCurrentIndex(anyInstalled ? 0 : -1);
}

// Must be called before the dialog is run. Only the address of the task is kept, so the task has
// to outlive the dialog: done writes through it.
void TfmEditTask::Prepare(TInterprocTask &task, bool isNew)
{
    m_task = &task;
    m_isNew = isNew;
    setWindowTitle(isNew ? GetNamedText(QStringLiteral("sNewTask"),
                                        QStringLiteral("Add Scheduled Task"))
                         : GetNamedText(QStringLiteral("sEditTask"),
                                        QStringLiteral("Edit Scheduled Task")));
    // An existing task cannot be renamed here; SaveTask then writes back the name that was loaded.
    teTaskName->setEnabled(isNew);
    LoadTask(task);
}

// Setting the controls fires their signals, so UpdateControls may run several times on partly
// loaded values; the call at the end settles the state.
void TfmEditTask::LoadTask(const TInterprocTask &task)
{
    const TSchedulerTask *s = task.Schedule();
    const TTaskAction *a = task.Action();
    teTaskName->setText(s->Name);
    // A negative ID means no product is set yet, and the preselection made by FillApplications
    // stays.
    if (a->ToolID >= 0) {
        const TAppConstsClass app = TAppEnumerator::FindById(a->ToolID);
        if (app) {
            int index = cbApplication->findData(a->ToolID);
            // Once added, the item is found by its ID, so loading the same task again does not add
            // it twice.
            if (index < 0) {
                // A product the list leaves out (not schedulable, the partner edition).
                cbApplication->addItem(app->GetTitle(), a->ToolID);
                index = cbApplication->count() - 1;
            }
            cbApplication->setCurrentIndex(index);
        } else {
            // The ID belongs to no registered product: the box is left without a selection, so the
            // user has to choose one before OK.
            cbApplication->setCurrentIndex(-1);
        }
    }
    feProjectFile->SetFileName(a->ProjectFile);
    feLogFile->SetFileName(a->LogFile);
    cbDisabled->setChecked(s->Disabled);
    deStartDate->setDate(DateOfValue(s->StartDate));
    seRepeatEach->setValue(s->RepeatInterval);
    // The box is matched by display name, and SaveTask turns the name back with
    // RepeatPeriodByName; the two conversions must stay exact opposites.
    cbRepeatPeriod->setCurrentIndex(
        cbRepeatPeriod->findText(RepeatPeriodName(s->RepeatPeriod)));
    teExecutionTime->setTime(TimeOfValue(s->ExecuteTime));
    cbRepeatUntil->setChecked(s->FinishByDate);
    deRepeatUntil->setDate(DateOfValue(s->FinishDate));
    // Both calls are needed. For a run-once task this one changes nothing, since Qt does not let
    // the checked button of an exclusive group be unchecked; checking the other button on the next
    // line makes the switch.
    rbRecurringExecution->setChecked(s->TaskType == ttRecurring);
    rbStartOnce->setChecked(s->TaskType == ttRunOnce);
    // One stored value feeds two boxes, the day here and the time of day below; SaveTask joins
    // them again.
    edRunOnceStartDate->setDate(DateOfValue(s->RunOnceDate));
    edRunOnceStartTime->setTime(TimeOfValue(s->RunOnceDate));
    const TSchedulerTaskWeekDay days[7] = {wdMonday, wdTuesday, wdWednesday, wdThursday,
                                           wdFriday, wdSaturday, wdSunday};
    for (int i = 0; i < 7; ++i)
        cbDays[i]->setChecked(s->WeekDays.testFlag(days[i]));
    edStartOnMinute->setValue(s->StartAtMinute);
    edStartOnSecond->setValue(s->StartAtSecond);
    // Setters send no signal when the value stays the same, so the update cannot be left to the
    // handlers.
    UpdateControls();
}

// Writes the settings of hidden pages and disabled groups too, so the choices for another period
// or for the unused kind of timetable are kept with the task.
void TfmEditTask::SaveTask(TInterprocTask &task) const
{
    TSchedulerTask *s = task.Schedule();
    TTaskAction *a = task.Action();
    s->Name = teTaskName->text();
    // Without a selection the item data is empty, so 0 is stored explicitly.
    a->ToolID = cbApplication->currentIndex() >= 0 ? cbApplication->currentData().toInt() : 0;
    a->ProjectFile = AbsoluteTaskPath(feProjectFile->GetFileName());
    a->LogFile = AbsoluteTaskPath(feLogFile->GetFileName());
    s->Disabled = cbDisabled->isChecked();
    // A box not in use may hold an unfinished text: the task keeps its value then.
    if (deStartDate->HasValidDate())
        s->StartDate = ValueOf(deStartDate->date());
    s->RepeatInterval = seRepeatEach->value();
    if (teExecutionTime->HasValidTime())
        s->ExecuteTime = TimeValueOf(teExecutionTime->time());
    s->FinishByDate = cbRepeatUntil->isChecked();
    if (deRepeatUntil->HasValidDate())
        s->FinishDate = ValueOf(deRepeatUntil->date());
    s->RepeatPeriod = RepeatPeriodByName(cbRepeatPeriod->currentText());
    s->TaskType = rbRecurringExecution->isChecked() ? ttRecurring : ttRunOnce;
    // Both halves must be valid, because they form one value: a good date beside an unfinished
    // time leaves the old run-once moment whole.
    if (edRunOnceStartDate->HasValidDate() && edRunOnceStartTime->HasValidTime())
        s->RunOnceDate = ValueOf(edRunOnceStartDate->date(), edRunOnceStartTime->time());
    const TSchedulerTaskWeekDay days[7] = {wdMonday, wdTuesday, wdWednesday, wdThursday,
                                           wdFriday, wdSaturday, wdSunday};
    TSchedulerTaskWeekDays weekDays;
    // The set starts empty and replaces the old one, so unticked days disappear. Monday and Friday
    // ticked gives wdMonday | wdFriday.
    for (int i = 0; i < 7; ++i) {
        if (cbDays[i]->isChecked())
            weekDays |= days[i];
    }
    s->WeekDays = weekDays;
    s->StartAtMinute = edStartOnMinute->value();
    s->StartAtSecond = edStartOnSecond->value();
}

// Depends only on the current state of the controls, so it can be called at any time after
// construction and as often as needed.
void TfmEditTask::UpdateControls()
{
    switch (RepeatPeriodByName(cbRepeatPeriod->currentText())) {
    case rpWeek: pcRecurringSpec->setCurrentWidget(tsRecWeeks); break;
    case rpHour: pcRecurringSpec->setCurrentWidget(tsRecHours); break;
    case rpMinute: pcRecurringSpec->setCurrentWidget(tsRecMinutes); break;
    // Day and month share the page without settings; the hint's visibility is what tells them
    // apart.
    case rpDay:
    case rpMonth: pcRecurringSpec->setCurrentWidget(tsRecEmpty); break;
    }
    laMonthHint->setVisible(RepeatPeriodByName(cbRepeatPeriod->currentText()) == rpMonth);
    const bool recurring = rbRecurringExecution->isChecked();
    paRecurringExecution->setEnabled(recurring);
    paRunOnce->setEnabled(rbStartOnce->isChecked());
    // Index 0 is minute and 1 is hour, which start on a given second or minute instead; day, week
    // and month (2 to 4) need a time of day.
    laExecutionTime->setEnabled(recurring && cbRepeatPeriod->currentIndex() > 1);
    // Reads the state just given to the label, so the label has to be set first. CanAccept in turn
    // relies on the box's state.
    teExecutionTime->setEnabled(recurring && laExecutionTime->isEnabled());
    deRepeatUntil->setEnabled(recurring && cbRepeatUntil->isChecked());
}

bool TfmEditTask::CanAccept() const
{
    // The days count only where they are shown: a weekly timetable.
    const bool weekly = rbRecurringExecution->isChecked()
        && RepeatPeriodByName(cbRepeatPeriod->currentText()) == rpWeek;
    bool anyDay = false;
    for (QCheckBox *day : cbDays)
        anyDay = anyDay || day->isChecked();
    // A date or time box in use holds a date or a time, never a guess at one.
    const bool once = rbStartOnce->isChecked();
    // Each part passes if its box is not in use. An hourly task, for example, has its execution
    // time box disabled, so an unfinished text there does not block OK.
    const bool timesValid = (!teExecutionTime->isEnabled() || teExecutionTime->HasValidTime())
        && (!once || (edRunOnceStartDate->HasValidDate() && edRunOnceStartTime->HasValidTime()))
        && (once || deStartDate->HasValidDate())
        && (!deRepeatUntil->isEnabled() || deRepeatUntil->HasValidDate());
    // The day test fails only for a weekly timetable with no day ticked: a daily task without days
    // passes through !weekly. An empty product text means that nothing is selected.
    return !teTaskName->text().trimmed().isEmpty()
        && !feProjectFile->GetFileName().trimmed().isEmpty()
        && !cbApplication->currentText().isEmpty() && (anyDay || !weekly) && timesValid;
}

void TfmEditTask::ShowSessionNote(bool show)
{
    laSessionNote->setVisible(show);
}

// SaveTask and done both use this, so the file that is checked for existence is the one that gets
// stored. A blank path is returned as it is; made absolute, it would turn into the current folder.
QString AbsoluteTaskPath(const QString &path)
{
    // The service runs in a folder of its own: a relative path means the user's folder.
    if (path.trimmed().isEmpty() || !QDir::isRelativePath(path))
        return path;
    // Works on the text of the path, so the file need not exist. In the folder /work/jobs,
    // "../p/a.xml" becomes /work/jobs/../p/a.xml and then /work/p/a.xml.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void TfmEditTask::alDialogUpdate()
{
    aOK()->setEnabled(CanAccept());
}

void TfmEditTask::showEvent(QShowEvent *event)
{
    TfmBaseDialog::showEvent(event);
    UpdateActions();
    // The name box is disabled for an existing task and could not take the focus, so the product
    // box gets it. For a new task the whole name is selected and typing replaces it.
    if (m_isNew) {
        teTaskName->setFocus();
        teTaskName->selectAll();
    } else {
        cbApplication->setFocus();
    }
}

// Each early return skips the base class's done, which would close the dialog, and comes before
// SaveTask, so a "No" leaves the task unchanged and the entries on screen.
void TfmEditTask::done(int result)
{
    // Only a result of 1, the value EditTask tests for, leads to the questions and the saving;
    // other results close the dialog without touching the task.
    if (result == 1) {
        const QString text = cbApplication->currentText();
        // The product's state is read from the item's text: in "Abc (Not installed)" the marker is
        // found at 3 and "Abc" goes into the question. An installed product gives -1 and no
        // question.
        const int marker = int(text.indexOf(UnavailableMarker()));
        if (marker >= 0) {
            const QString product = text.left(marker).trimmed();
            if (!ConfirmYesNo(FormatNamedText(
                    QStringLiteral("sUnavailableToolWarning"),
                    QStringLiteral("%s is not installed on your computer and the task will be "
                                   "failed.\r\n\r\nDo you wish to continue anyway?"),
                    {product})))
                return;
        }
        // A file that is not there yet may be meant; the user says so.
        const QString project = AbsoluteTaskPath(feProjectFile->GetFileName());
        // A folder of that name counts as missing too, since isFile is true only for a file.
        if (!QFileInfo(project).isFile()
            && !ConfirmWarningYesNo(FormatNamedText(
                QStringLiteral("sProjectFileMissing"),
                QStringLiteral("The project file '%s' does not exist; the task will fail until "
                               "it does.\r\n\r\nDo you wish to save the task anyway?"),
                {project})))
            return;
        // A run-once time that has passed never comes: the task would never run. Return
        // keeps the editor open, where the time can be mended.
        if (rbStartOnce->isChecked()) {
            // Both boxes hold valid values here as long as OK is reachable only through CanAccept,
            // which demands them for a run-once task.
            const double at = ValueOf(edRunOnceStartDate->date(), edRunOnceStartTime->time());
            if (at < NowDateTime()
                && !ConfirmWarningDefaultNo(FormatNamedText(
                    QStringLiteral("sRunOncePassed"),
                    QStringLiteral("The start time %s has passed already: the task will never "
                                   "run.\r\n\r\nDo you wish to save it anyway?"),
                    {QLocale().toString(QDateTime(edRunOnceStartDate->date(),
                                                  edRunOnceStartTime->time()),
                                        QLocale::ShortFormat)})))
                return;
        }
        // Saved after the last question and before the dialog closes, so the caller finds the new
        // values when exec returns. The pointer is null if Prepare was never called.
        if (m_task)
            SaveTask(*m_task);
    }
    TfmBaseDialog::done(result);
}

void TfmEditTask::LoadRecentProjects()
{
    // A reference to the file box's own list, so clearing and assigning below change what it
    // offers.
    QStringList &items = feProjectFile->Properties().LookupItems;
    // Cleared before the checks, so that an early return or an error leaves an empty list and not
    // the projects of a product chosen earlier.
    items.clear();
    if (cbApplication->currentIndex() < 0)
        return;
    const int productId = cbApplication->currentData().toInt();
    if (!TAppEnumerator::FindById(productId))
        return;
    try {
        // Collected in a local list first: if the call throws halfway, nothing partial reaches the
        // file box.
        QStringList recent;
        TAppComServers::GetRecentProjects(productId, recent);
        items = recent;
    } catch (const std::exception &e) {
        // Reported here because this runs inside a Qt event handler, and an exception must not
        // leave one.
        ShowError(QString::fromUtf8(e.what()));
    }
}

bool EditTask(TInterprocTask &task, bool isNew, QWidget *parent, bool sessionOnly)
{
    TfmEditTask dialog(parent);
    dialog.Prepare(task, isNew);
    dialog.ShowSessionNote(sessionOnly);
    // exec returns the result given to done, so this is true only when the questions were passed
    // and the task was written.
    return dialog.exec() == 1;
}

} // namespace Sched
