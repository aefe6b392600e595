#pragma once

// Scheduled events of a MySQL database (servers from 5.1.6 on): read from
// information_schema.events, written as CREATE, ALTER (also a rename alone) and DROP EVENT
// statements with the schedule clause built from the event's fields.

#include "metadata/mysql/MySQLMeta.h"

namespace Meta {

class TMyEvent : public TMyMetaItem
{
public:
    using TMyMetaItem::TMyMetaItem;

    QString GetBody() const { return m_body; }
    void SetBody(const QString &value);
    /// 0 unspecified, 1 one time, 2 recurring.
    int GetEventType() const { return m_eventType; }
    void SetEventType(int value);
    /// Time of a one-time event: a date-time text or an expression.
    QString GetExecuteAt() const { return m_executeAt; }
    void SetExecuteAt(const QString &value);
    QString GetIntervalValue() const { return m_intervalValue; }
    void SetIntervalValue(const QString &value);
    /// 0 none, 1 YEAR .. 15 MINUTE_SECOND.
    int GetIntervalField() const { return m_intervalField; }
    void SetIntervalField(int value);
    QString GetStarts() const { return m_starts; }
    void SetStarts(const QString &value);
    QString GetEnds() const { return m_ends; }
    void SetEnds(const QString &value);
    bool GetEnabled() const { return m_enabled; }
    void SetEnabled(bool value);
    bool GetOnCompletionPreserve() const { return m_preserve; }
    void SetOnCompletionPreserve(bool value);
    /// Days since 1899-12-30; 0 never run.
    double GetLastExecuted() const { return m_lastExecuted; }
    void SetLastExecuted(double value);

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    QString GetAlterSQL() const override;
    void DoRefresh() override;
    void SetComment(const QString &value) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetDropIfExistsSQL(const QString &name) const override;
    /// The clauses after the event's name: schedule, completion, RENAME TO (with a new
    /// name), ENABLE or DISABLE, comment and body; with \a renameOnly the RENAME TO line alone.
    QString GetScheduleText(const QString &newName, bool renameOnly) const;

    /// Fills the event from a row of the eighteen-column catalog query.
    void ReadEventRow(TDataSet &row);

private:
    template <class T>
    void Store(T &field, const T &value);

    QString m_body;
    int m_eventType = 0;
    QString m_executeAt;
    QString m_intervalValue;
    int m_intervalField = 0;
    QString m_starts;
    QString m_ends;
    bool m_enabled = false;
    bool m_preserve = false;
    double m_lastExecuted = 0;
};

class TMyEvents : public TMetaTypedCollection<TMyEvent, TMyMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    void DoRefresh() override { Load(false); }
    void DoRefreshList() override { Load(true); }

private:
    void Load(bool listOnly);
};

/// A time of a schedule as written: in single quotes when it is a plain date-time text;
/// unchanged when empty, an expression (CURRENT_TIMESTAMP, "+", "(") or not starting with a
/// digit.
QString MyEventTimeLiteral(const QString &text);

} // namespace Meta
