#pragma once

// The SQL Server machines announced on the network, for the server drop-down of the SQL
// Server connection frame. No network enumeration of servers exists on this platform: the
// list is always empty and asks nothing of the network; the user types the server's name.

#include <QString>

#include <memory>
#include <vector>

struct TNetServerItem
{
    int PlatformId = 0;
    QString Name;
    int MajorVersion = 0;
    int MinorVersion = 0;
    int TypeBits = 0;
    QString Comment;
};

class TNetServerList
{
public:
    QString Server;         ///< the machine that answers; empty for the local one
    QString Domain;         ///< empty for the primary domain
    int ServerTypeMask = 0;

    int Count() const { return int(m_items.size()); }
    TNetServerItem *GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    TNetServerItem *Add();
    /// Fills the list: empty here (see above).
    void Refresh();

private:
    std::vector<std::unique_ptr<TNetServerItem>> m_items;
};

/// The names of the SQL Server machines of \a domain, one a line (CR LF); empty here.
QString GetNetServerNames(const QString &domain);
