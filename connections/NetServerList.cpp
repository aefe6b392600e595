/*
 * Holds server entries and joins their names into one text; a refresh only discards entries.
 */
#include "connections/NetServerList.h"

#include <QStringList>

TNetServerItem *TNetServerList::Add()
{
    m_items.push_back(std::make_unique<TNetServerItem>());
    // The list keeps ownership, so the pointer is valid only until Refresh.
    return m_items.back().get();
}

void TNetServerList::Refresh()
{
    m_items.clear();
}

QString GetNetServerNames(const QString &domain)
{
    constexpr int sqlServerType = 4;
    TNetServerList list;
    list.Domain = domain;
    list.ServerTypeMask = sqlServerType;
    list.Refresh();
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.GetItem(i)->Name;
    // No line break follows the last name.
    return names.join(QStringLiteral("\r\n"));
}
