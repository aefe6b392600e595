/*
 * Fills collation items from the rows of SHOW COLLATION. A full load and the refresh of a single
 * item both read their values through ReadRow, while a list load stores the names alone. Both need
 * a connected database whose server supports collations.
 */
#include "metadata/mysql/MySQLCollations.h"

#include "core/meta/DataSet.h"

namespace Meta {

namespace {

// Text that is no whole number, blank text included, counts as 0.
int IntOf(TDataSet &row, const QString &column)
{
    bool ok = false;
    const int v = row.FieldByName(column)->AsString().trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

void TMyCollation::Assign(const TMetaNamedItem &source)
{
    if (const auto *c = dynamic_cast<const TMyCollation *>(&source)) {
        Charset = c->Charset;
        DefaultForCharset = c->DefaultForCharset;
        Compiled = c->Compiled;
        CollationId = c->CollationId;
        SortLen = c->SortLen;
    }
    TMetaItem::Assign(source);
}

void TMyCollation::ReadRow(TDataSet &row)
{
    Charset = row.FieldByName(QStringLiteral("Charset"))->AsString();
    CollationId = IntOf(row, QStringLiteral("Id"));
    DefaultForCharset = row.FieldByName(QStringLiteral("Default"))->AsString() == u"Yes";
    Compiled = row.FieldByName(QStringLiteral("Compiled"))->AsString() == u"Yes";
    SortLen = IntOf(row, QStringLiteral("Sortlen"));
}

void TMyCollation::DoRefresh()
{
    TMetaItem::DoRefresh();
    auto *db = dynamic_cast<TMyDatabase *>(GetDatabase());
    if (!db || !db->GetConnected() || !db->SupportsCollations())
        return;
    bool found = false;
    // The name goes in as a LIKE pattern, which can match names that differ in case, so the row is
    // compared again with the exact name and only the first such row is read.
    ForEachRow(db, QStringLiteral("SHOW COLLATION LIKE %1;").arg(db->LikeLiteral(GetName())),
               [&](TDataSet &row) {
                   if (!found && row.FieldByName(QStringLiteral("Collation"))->AsString()
                                     == GetName()) {
                       found = true;
                       ReadRow(row);
                   }
               });
    if (!found)
        throw EMySQLMetaRefreshFail(GetName(), db->GetName());
}

void TMyCollations::AddRow(TDataSet &row, bool namesOnly)
{
    TMyCollation *c = Add();
    c->Name = row.FieldByName(QStringLiteral("Collation"))->AsString();
    if (!namesOnly)
        c->ReadRow(row);
}

void TMyCollations::Load(bool namesOnly)
{
    auto *db = dynamic_cast<TMyDatabase *>(GetDatabase());
    if (!db || !db->GetConnected())
        return;
    // Without a connection the old items stay; from here on they are gone, so a server without
    // collation support leaves the collection empty.
    Clear();
    if (!db->SupportsCollations())
        return;
    ForEachRow(db, QStringLiteral("show collation"),
               [&](TDataSet &row) { AddRow(row, namesOnly); });
}

} // namespace Meta
