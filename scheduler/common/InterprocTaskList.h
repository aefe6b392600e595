#pragma once

// The desktop agent's lists of what the service sends: tasks (TInterprocTaskList) and run
// history rows (TInterprocTaskHistoryList), each owning its items. Names compare exactly
// (case-sensitive), as the service's task names do.

#include <QString>

#include <memory>
#include <vector>

namespace Sched {

class TInterprocTask;
class TInterprocTaskHistory;

class TInterprocTaskList
{
public:
    TInterprocTaskList();
    ~TInterprocTaskList();
    TInterprocTaskList(const TInterprocTaskList &) = delete;
    TInterprocTaskList &operator=(const TInterprocTaskList &) = delete;

    /// Takes ownership; returns the index.
    int Add(std::unique_ptr<TInterprocTask> task);
    void Clear();
    int Count() const { return int(m_items.size()); }
    TInterprocTask *Items(int index) const { return m_items.at(size_t(index)).get(); }
    /// The first task whose schedule's Name equals \a name exactly; null when none.
    TInterprocTask *FindByName(const QString &name) const;

private:
    std::vector<std::unique_ptr<TInterprocTask>> m_items;
};

class TInterprocTaskHistoryList
{
public:
    TInterprocTaskHistoryList();
    ~TInterprocTaskHistoryList();
    TInterprocTaskHistoryList(const TInterprocTaskHistoryList &) = delete;
    TInterprocTaskHistoryList &operator=(const TInterprocTaskHistoryList &) = delete;

    int Add(std::unique_ptr<TInterprocTaskHistory> row);
    void Clear();
    int Count() const { return int(m_items.size()); }
    TInterprocTaskHistory *Items(int index) const { return m_items.at(size_t(index)).get(); }

private:
    std::vector<std::unique_ptr<TInterprocTaskHistory>> m_items;
};

} // namespace Sched
