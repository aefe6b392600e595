/*
 * Packs tasks, activities and history rows into XML text and unpacks them again. Each transfer
 * object owns separate parts that are filled with Assign, so the source objects are not tied to
 * it. InterprocObjectToText and InterprocTextToObject run the storage's stream methods over a
 * memory buffer, and InterprocTextToTask builds a TTask on top of them. JoinInterprocList and
 * SplitInterprocList are counterparts and must agree on the trailing separator.
 */
#include "scheduler/common/InterprocClasses.h"

#include <QBuffer>

namespace Sched {

// Both ends must use the same sequence. Items are not escaped, so one that contained it would be
// split in two.
const QString InterprocListSeparator = QStringLiteral("\x01\x02\x03");

// Both parts get this object as parent, and the destructor deletes neither itself.
TInterprocTask::TInterprocTask(QObject *parent)
    : TXMLStorage(parent),
      m_action(new TTaskAction(this)),
      m_schedule(new TSchedulerTask(this))
{
}

TInterprocTask::TInterprocTask(const TSchedulerTask *schedule, const TTaskAction *action)
    : TInterprocTask()
{
    m_schedule->Assign(schedule);
    m_action->Assign(action);
}

TInterprocTask::~TInterprocTask() = default;

void TInterprocTask::AssignTo(TPersistent *dest) const
{
    if (auto *other = qobject_cast<TInterprocTask *>(dest)) {
        // Copies into the parts the target already has; its pointers do not change, so those
        // obtained earlier from Action() and Schedule() stay usable.
        other->m_action->Assign(m_action);
        other->m_schedule->Assign(m_schedule);
        return;
    }
    TXMLStorage::AssignTo(dest);
}

TInterprocTaskActivity::TInterprocTaskActivity(QObject *parent)
    : TXMLStorage(parent), m_activity(new TTaskActivity(this))
{
}

TInterprocTaskActivity::TInterprocTaskActivity(const TTaskActivity *activity)
    : TInterprocTaskActivity()
{
    m_activity->Assign(activity);
}

TInterprocTaskActivity::~TInterprocTaskActivity() = default;

TInterprocTaskHistory::TInterprocTaskHistory(QObject *parent)
    : TXMLStorage(parent), m_history(new TTaskHistory(this))
{
}

TInterprocTaskHistory::TInterprocTaskHistory(const TTaskHistory *history)
    : TInterprocTaskHistory()
{
    m_history->Assign(history);
}

TInterprocTaskHistory::~TInterprocTaskHistory() = default;

void TInterprocTaskHistory::AssignTo(TPersistent *dest) const
{
    if (auto *other = qobject_cast<TInterprocTaskHistory *>(dest)) {
        other->m_history->Assign(m_history);
        return;
    }
    TXMLStorage::AssignTo(dest);
}

QString InterprocObjectToText(TXMLStorage &object)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    object.SaveToStream(&buffer);
    return QString::fromUtf8(buffer.data());
}

void InterprocTextToObject(const QString &text, TXMLStorage &object)
{
    // QBuffer works on this array without copying it, so the array must outlive the buffer.
    QByteArray bytes = text.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    object.LoadFromStream(&buffer);
}

std::unique_ptr<TTask> InterprocTextToTask(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    TInterprocTask transfer;
    // Must be set before the text is loaded. The TTask is created after loading, so a refused text
    // yields no half-filled task.
    transfer.StrictValues = true;   // a value a client got wrong is refused, never a default
    InterprocTextToObject(text, transfer);
    auto task = std::make_unique<TTask>();
    task->Action()->Assign(transfer.Action());
    task->Schedule()->Assign(transfer.Schedule());
    return task;
}

QStringList SplitInterprocList(const QString &text)
{
    QStringList items = text.split(InterprocListSeparator);
    // "a", "b" travel as a, separator, b, separator, which splits into "a", "b" and an empty rest.
    // An empty text splits into one empty item, so the result is an empty list.
    items.removeLast();   // what follows the last separator (all of it when there is none)
    return items;
}

QString JoinInterprocList(const QStringList &items)
{
    QString text;
    for (const QString &item : items)
        text += item + InterprocListSeparator;
    return text;
}

} // namespace Sched
