/*
 * Builds, copies and lists tasks. A TTask creates its three parts and keeps them for its whole
 * life, so copying a task copies into the existing parts and pointers to them stay valid. The
 * collection of tasks holds bare pointers, while the history collection takes over its rows.
 */
#include "scheduler/common/TaskClasses.h"

#include <algorithm>

namespace Sched {

TTaskAction::TTaskAction(QObject *parent) : TPersistent(parent) {}
TTaskAction::~TTaskAction() = default;

TTaskActivity::TTaskActivity(QObject *parent) : TPersistent(parent) {}
TTaskActivity::~TTaskActivity() = default;

TTaskHistory::TTaskHistory(QObject *parent) : TPersistent(parent) {}
TTaskHistory::~TTaskHistory() = default;

TTask::TTask(QObject *parent)
    : TPersistent(parent),
      m_action(new TTaskAction(this)),
      m_schedule(new TSchedulerTask(this)),
      m_activity(new TTaskActivity(this))
{
}

TTask::~TTask()
{
    // Deleted here, ahead of the QObject base, which would otherwise delete them as children; a
    // deleted child leaves its parent's list, so nothing is deleted twice.
    delete m_activity;
    delete m_schedule;
    delete m_action;
}

QString TTask::Name() const
{
    return m_schedule->Name;
}

void TTask::Assign(const TPersistent *source)
{
    auto *other = qobject_cast<const TTask *>(source);
    if (!other) {
        TPersistent::Assign(source);   // raises the conversion error
        return;
    }
    m_action->Assign(other->m_action);
    m_schedule->Assign(other->m_schedule);
    m_activity->Assign(other->m_activity);
}

int TTaskCollection::Add(TTask *task)
{
    m_items.push_back(task);
    return Count() - 1;
}

TTask *TTaskCollection::FindByName(const QString &name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? nullptr : Items(index);
}

int TTaskCollection::IndexOfName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Items(i)->Name() == name)
            return i;
    }
    return -1;
}

void TTaskCollection::Remove(TTask *task)
{
    // Takes out the first match; a task not in the list changes nothing, and the task itself is
    // not deleted.
    auto it = std::find(m_items.begin(), m_items.end(), task);
    if (it != m_items.end())
        m_items.erase(it);
}

void TTaskCollection::Replace(int index, TTask *task)
{
    // A bad index throws std::out_of_range, -1 included, since it becomes a huge size_t. The
    // replaced task is not deleted.
    m_items.at(size_t(index)) = task;
}

TTaskHistory *TTaskHistoryCollection::Add(std::unique_ptr<TTaskHistory> row)
{
    m_items.push_back(std::move(row));
    return m_items.back().get();
}

} // namespace Sched
