#pragma once

// Views of a MySQL database (servers from 5.0.1 on): the list, one view's columns and the
// CREATE VIEW text the server reports, the view's DDL (CREATE, CREATE OR REPLACE for a changed
// definition, rename as create and drop) and its dependency lists.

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
    /// Stores an edited definition (kind 10 when it differs).
    void SetDefinition(const QString &value);

    void Assign(const TMetaNamedItem &source) override;
    /// Definition when edited, else the server's text with CR LF line breaks, laid out on
    /// several lines when it has none, without its own database's qualifier, and one ";".
    QString GetCreateSQL() const override;
    QString GetAlterSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    QString GetDropIfExistsSQL(const QString &name) const override;
    /// The definition, then the columns.
    void DoRefresh() override;
    void RefreshDefinition() override;
    /// Also rewrites the view's name inside Definition (not while loading).
    void SetName(const QString &value) override;
    void GetDependencies(TMyDepList &usedBy, TMyDepList &uses, bool refresh) override;

private:
    std::unique_ptr<TMyFields> m_fields;
};

class TMyViews : public TMetaTypedCollection<TMyView, TMyMetaItemsCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    int GetObjectKind() const override { return mdkView; }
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
