#pragma once

// The collations a MySQL server offers (servers above 4.1.0), read with its collation list.

#include "metadata/mysql/MySQLMeta.h"

namespace Meta {

class TMyCollation : public TMetaItem
{
public:
    explicit TMyCollation(TMetaNamedItemCollection *collection) : TMetaItem(collection) {}

    QString Charset;
    bool DefaultForCharset = false;
    bool Compiled = false;
    int CollationId = 0;
    int SortLen = 0;

    void Assign(const TMetaNamedItem &source) override;
    /// Re-reads this collation's row of the server's list.
    void DoRefresh() override;
    /// Fills the values from a row of SHOW COLLATION.
    void ReadRow(TDataSet &row);
};

class TMyCollations : public TMetaTypedCollection<TMyCollation, TMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    void DoRefresh() override { Load(false); }
    void DoRefreshList() override { Load(true); }
    /// Appends an item for a row (its name only with \a namesOnly).
    void AddRow(TDataSet &row, bool namesOnly);

private:
    void Load(bool namesOnly);
};

} // namespace Meta
