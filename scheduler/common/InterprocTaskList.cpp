/*
 * Keeps received tasks and history rows in vectors of owning pointers, in the order added. Items
 * and FindByName lend raw pointers, which Clear makes invalid.
 */
#include "scheduler/common/InterprocTaskList.h"

#include "scheduler/common/InterprocClasses.h"

namespace Sched {

// Defined here because the header only forward-declares the item types, and deleting them needs
// the full class.
TInterprocTaskList::TInterprocTaskList() = default;
TInterprocTaskList::~TInterprocTaskList() = default;

int TInterprocTaskList::Add(std::unique_ptr<TInterprocTask> task)
{
    m_items.push_back(std::move(task));
    return Count() - 1;
}

void TInterprocTaskList::Clear()
{
    m_items.clear();
}

TInterprocTask *TInterprocTaskList::FindByName(const QString &name) const
{
    // Dereferences entries unchecked, so a null task must not be added.
    for (const auto &task : m_items) {
        if (task->Schedule()->Name == name)
            return task.get();
    }
    return nullptr;
}

TInterprocTaskHistoryList::TInterprocTaskHistoryList() = default;
TInterprocTaskHistoryList::~TInterprocTaskHistoryList() = default;

int TInterprocTaskHistoryList::Add(std::unique_ptr<TInterprocTaskHistory> row)
{
    m_items.push_back(std::move(row));
    return Count() - 1;
}

void TInterprocTaskHistoryList::Clear()
{
    m_items.clear();
}

} // namespace Sched
