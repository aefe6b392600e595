#include "metadata/mysql/MySQLViews.h"

#include "core/meta/DataSet.h"

namespace Meta {

namespace {

QString TrimTrailingSemicolons(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1).unicode() <= 32 || text.at(end - 1) == u';'))
        --end;
    return text.left(end);
}

} // namespace

TMyView::TMyView(TMetaNamedItemCollection *collection)
    : TMyMetaItem(collection), m_fields(std::make_unique<TMyFields>(this))
{
}

TMyView::~TMyView() = default;

void TMyView::Assign(const TMetaNamedItem &source)
{
    if (const auto *v = dynamic_cast<const TMyView *>(&source)) {
        Definition = v->Definition;
        m_fields->Assign(*v->m_fields);
    }
    TMyMetaItem::Assign(source);
}

QString TMyView::GetCreateSQL() const
{
    QString text;
    if (CreateDefinition.isEmpty() || GetModified()) {
        text = Definition;
    } else {
        text = CreateDefinition;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(u'\n', QStringLiteral("\r\n"));
    }
    return TrimTrailingSemicolons(text) + u';';
}

QString TMyView::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP VIEW %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

QString TMyView::GetDropIfExistsSQL(const QString &name) const
{
    return QStringLiteral("DROP VIEW IF EXISTS %1;")
        .arg(QuoteMyName(name.isEmpty() ? GetName() : name, GetMyDatabase()));
}

void TMyView::DoRefresh()
{
    TMyMetaItem::DoRefresh();
    LoadDefinition();
    m_fields->Refresh();
}

void TMyView::RefreshDefinition()
{
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || db->ServerVersion <= 50000)
        return;
    const QString sql = QStringLiteral("SHOW CREATE VIEW %1.%2;")
                            .arg(QuoteMyName(db->GetName(), db), QuoteMyName(GetName(), db));
    bool found = false;
    ForEachRow(db, sql, [&](TDataSet &row) {
        found = true;
        Definition = row.Field(1)->AsString();
        SetCreateDefinition(Definition);
    });
    if (!found)
        throw EMySQLMetaRefreshFail(GetName(), db->GetName());
}

void TMyViews::DoRefresh()
{
    TMetaTypedCollection::DoRefresh();
    Load(false);
}

void TMyViews::DoRefreshList()
{
    TMetaTypedCollection::DoRefreshList();
    Load(true);
}

void TMyViews::Load(bool listOnly)
{
    TMyDatabase *db = GetMyDatabase();
    if (!db || !db->GetConnected() || db->ServerVersion <= 50000)
        return;
    const QString sql = db->ServerVersion > 50001 ? QStringLiteral("SHOW FULL TABLES;")
                                                  : QStringLiteral("SHOW TABLES;");
    auto accept = [](TMyDatabase *, TDataSet &row) {
        return row.FieldCount() > 1
               && row.Field(1)->AsString().compare(u"VIEW", Qt::CaseInsensitive) == 0;
    };
    // Views have no details in their list rows: a full load refreshes each view itself.
    LoadMyCollection(db, this, sql, listOnly, 0, accept,
                     listOnly ? TMyRowReader() : [](TMetaItem *item, TDataSet &) {
                         item->Refresh();
                     });
}

} // namespace Meta
