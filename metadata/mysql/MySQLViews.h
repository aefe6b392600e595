#pragma once

// Views of a MySQL database (servers from 5.0.1 on): the list, one view's columns and the
// CREATE VIEW text the server reports.

#include "metadata/mysql/MySQLFields.h"

namespace Meta {

class TMyView : public TMyMetaItem
{
public:
    explicit TMyView(TMetaNamedItemCollection *collection);
    ~TMyView() override;

    /// The view's CREATE VIEW statement in its edited form.
    QString Definition;
    TMyFields &Fields() const { return *m_fields; }

    void Assign(const TMetaNamedItem &source) override;
    /// Definition when edited, else the server's text with CR LF line breaks and one ";".
    QString GetCreateSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    QString GetDropIfExistsSQL(const QString &name) const override;
    /// The definition, then the columns.
    void DoRefresh() override;
    void RefreshDefinition() override;

private:
    std::unique_ptr<TMyFields> m_fields;
};

class TMyViews : public TMetaTypedCollection<TMyView, TMyMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    int GetObjectKind() const override { return 6; }
    void DoRefresh() override;
    void DoRefreshList() override;
    TMyView *FindView(const QString &name) const
    {
        return static_cast<TMyView *>(FindByName(name));
    }

private:
    void Load(bool listOnly);
};

} // namespace Meta
