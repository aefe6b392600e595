#pragma once

// Transfer forms: tasks, activities and history rows cross between the service and its
// clients as XML texts (the settings storage's form of the transfer object's property tree:
// a root element "Root" holding an element per published object, each holding its values).
// Texts are UTF-8 on both sides. A list travels as one text in which every item is followed by
// the separator of the characters 1, 2 and 3, the last item included.

#include "core/storage/XMLStorage.h"
#include "scheduler/common/TaskClasses.h"

#include <memory>

namespace Sched {

/// The separator after every item of a list text.
extern const QString InterprocListSeparator;

class TInterprocTask : public TXMLStorage
{
    Q_OBJECT
public:
    Q_PROPERTY(Sched::TTaskAction *Action READ Action)
    Q_PROPERTY(Sched::TSchedulerTask *Schedule READ Schedule)

    explicit TInterprocTask(QObject *parent = nullptr);
    /// Copies both by value.
    TInterprocTask(const TSchedulerTask *schedule, const TTaskAction *action);
    ~TInterprocTask() override;

    TTaskAction *Action() const { return m_action; }
    TSchedulerTask *Schedule() const { return m_schedule; }

protected:
    void AssignTo(TPersistent *dest) const override;

private:
    TTaskAction *m_action;
    TSchedulerTask *m_schedule;
};

class TInterprocTaskActivity : public TXMLStorage
{
    Q_OBJECT
public:
    Q_PROPERTY(Sched::TTaskActivity *Activity READ Activity)

    explicit TInterprocTaskActivity(QObject *parent = nullptr);
    explicit TInterprocTaskActivity(const TTaskActivity *activity);
    ~TInterprocTaskActivity() override;

    TTaskActivity *Activity() const { return m_activity; }

private:
    TTaskActivity *m_activity;
};

class TInterprocTaskHistory : public TXMLStorage
{
    Q_OBJECT
public:
    Q_PROPERTY(Sched::TTaskHistory *History READ History)

    explicit TInterprocTaskHistory(QObject *parent = nullptr);
    explicit TInterprocTaskHistory(const TTaskHistory *history);
    ~TInterprocTaskHistory() override;

    TTaskHistory *History() const { return m_history; }

protected:
    void AssignTo(TPersistent *dest) const override;

private:
    TTaskHistory *m_history;
};

/// The XML text of a transfer object.
QString InterprocObjectToText(TXMLStorage &object);
/// Loads a transfer object from its text; raises the storage's error for a malformed text.
void InterprocTextToObject(const QString &text, TXMLStorage &object);
/// A new task (activity with defaults) from a task text; null for an empty text.
std::unique_ptr<TTask> InterprocTextToTask(const QString &text);
/// The items of a list text; what follows the last separator is ignored.
QStringList SplitInterprocList(const QString &text);
/// The list text of the items.
QString JoinInterprocList(const QStringList &items);

} // namespace Sched
