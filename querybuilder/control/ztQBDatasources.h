#pragma once

// The data sources of a union member: one per FROM item (table, view, procedure call, derived
// table) and the groups that form the FROM tree (the FROM clause itself and nested joins).
// Each owns its FROM node (whose join condition lives in links, ztQBLinks.h) and writes it
// back; the root group owns every data source, nested group and link of its member and
// rebuilds the FROM tree from the links when they change (ztQBFromTree.cpp).

#include "querybuilder/control/ztQBModel.h"

#include <QRect>
#include <QString>

class QDomDocument;
class QDomElement;

namespace Qb {

class TztUnionSubQuery;
class TztDatasourceGroup;
class TztDatasource;
class TztLink;
class TztMetadataObject;
class TztMetadataField;
class TztMetadataFieldsList;
class TSQLFromSource;
class TSQLFromObject;
class TSQLDatabaseObject;
class TSQLQualifiedName;
class TSQLJoinKind;
class TztSubQuery;

/// The class reference of a data-source class (its virtual constructor).
struct TztDatasourceClassInfo
{
    const char *Name;
    TztDatasource *(*Create)(TztQueryBuilderControlOwner *owner, TztQueryBuilder *queryBuilder,
                             TztDatasourceGroup *group);
};

class TztDatasourceBase : public TztQueryBuilderControlOwner
{
public:
    /// A root group (owner: the union member; no group).
    TztDatasourceBase(TztUnionSubQuery *unionSubQuery, TztQueryBuilder *queryBuilder);
    /// An item of \a group, owned by \a owner (the root group).
    TztDatasourceBase(TztQueryBuilderControlOwner *owner, TztQueryBuilder *queryBuilder,
                      TztDatasourceGroup *group);

    TztDatasourceGroup *Group() const { return m_group; }
    TztUnionSubQuery *UnionSubQuery() const { return m_unionSubQuery; }
    TSQLFromSource *FromSource() const { return m_fromSource; }
    TastNode *PendingJoinCondition() const { return m_pendingJoinCondition; }

    void SetGroup(TztDatasourceGroup *group);
    TSQLJoinKind *GetJoinKind() const;
    TastNodeClass GetJoinKindClass() const;
    void SetJoinKindClass(TastNodeClass joinKindClass);
    void SetJoinKind(TSQLJoinKind *node);
    /// Stores the join kind (freeing the old one) and copies its outer answers into the links
    /// of the parent group whose join owner this is.
    void SetJoinKindNode(TSQLJoinKind *node);
    void InvalidateLinksOf();
    void DatasourceMoved(TztDatasource *datasource);

    virtual void SaveLayout(QDomDocument &document, QDomElement &parent, TSQLBuilder *builder);
    virtual void LoadLayout(const QDomElement &parent, TSQLBuilder *builder);
    virtual QString GetNameText();
    virtual void SyntaxProviderChanged();
    /// Takes \a fromNode over; true when it carries a join kind.
    virtual bool LoadFromAST(TSQLFromSource *fromNode);
    virtual void CreateLinksFromJoinCondition();
    virtual void UpdateFieldChecks();
    virtual void CollectDatasources(std::vector<TztDatasource *> &list);
    virtual void CollectDatasourcesOfClass(const TztDatasourceClassInfo *cls,
                                           std::vector<TztDatasourceBase *> &list);
    virtual bool Contains(const TztDatasourceBase *item, bool recursive) const;

    void ReleaseJoinCondition();
    /// Gives up the pending join condition to the caller.
    TastNode *TakePendingJoinCondition();
    /// Takes \a node over as the FROM node (a group made by the FROM-tree rebuild).
    void SetFromSourceNode(TSQLFromSource *node);
    void CollectOwnedNodes(std::vector<TastNodeBase *> &nodes) override;

protected:
    void Destroy() override;
    TastNode *CreateAST() override;
    /// The join condition built from the parent group's links of this join owner.
    TastNode *BuildJoinCondition();
    void TakeFromSource(TSQLFromSource *node);
    virtual const TztDatasourceClassInfo *ClassInfo() const { return nullptr; }

private:
    void ProviderChanged(TztObject *sender);
    TztDatasourceGroup *m_group = nullptr;
    TztUnionSubQuery *m_unionSubQuery = nullptr;
    TastNode *m_pendingJoinCondition = nullptr;
    TSQLFromSource *m_fromSource = nullptr;
    int m_providerHandler = -1;
};

/// One level of the FROM tree: the FROM clause or a parenthesised nested join.
class TztDatasourceGroup : public TztDatasourceBase
{
public:
    using TztDatasourceBase::TztDatasourceBase;

    bool IsRoot() const { return Group() == nullptr; }
    /// The owner of everything created inside the group (the root group).
    TztQueryBuilderControlOwner *ChildOwner();
    TztDatasourceGroup *RootGroup();

    int ItemCount() const { return int(m_items.size()); }
    TztDatasourceBase *GetItem(int index) const { return m_items[size_t(index)]; }
    int IndexOfItem(const TztDatasourceBase *item) const;
    void InsertItem(int index, TztDatasourceBase *item);
    void TakeItem(TztDatasourceBase *item);
    int LinkCount() const { return int(m_links.size()); }
    TztLink *GetLink(int index) const { return m_links[size_t(index)]; }
    const std::vector<TztLink *> &Links() const { return m_links; }
    std::vector<TztLink *> &LinksRef() { return m_links; }
    std::vector<TztDatasourceBase *> &ItemsRef() { return m_items; }

    bool NeedsRebuild = false;
    void InvalidateFromTree();
    bool ContainsBefore(const TztDatasourceBase *datasource, const TztDatasourceBase *item) const;

    // ---- links (ztQBLinks.cpp) ----
    TztLink *CreateLink(TztDatasourceBase *joinOwner, TastNode *expression, bool newlyCreated,
                        int placement);
    /// The WHERE condition with the conditions of the WHERE links in front.
    TastNode *AppendWhereLinks(TastNode *where);
    /// Takes the join parts out of the WHERE condition as WHERE links; returns what remains.
    TastNode *ExtractWhereLinks(TastNode *where, bool &found);
    TztLink *FindFieldLink(TztDatasource *firstDatasource, const TSQLQualifiedName *firstField,
                           const TSQLQualifiedName *secondField,
                           TztDatasource *secondDatasource);
    /// Turns the WHERE links into join-condition links of their join owners where that keeps
    /// the rows: the join is inner or cross and no data source of the link can be null-filled
    /// by an outer join. The others stay WHERE links. The FROM tree keeps its order.
    void MakeWhereLinksJoinLinks();
    /// One pass of MakeWhereLinksJoinLinks over this level and the nested groups; true when a
    /// link moved.
    bool MoveWhereLinksToJoins();
    /// Turns the join-condition links into WHERE links (a dialect without JOIN syntax).
    void ConvertJoinLinksToWhere();

    // ---- the FROM-tree rebuild (ztQBFromTree.cpp) ----
    void RebuildFromTree();
    /// Settles the tree as it was read, here and in the nested groups, instead of rebuilding
    /// it: items keep their places and join kinds; an item that got a join condition and
    /// has none or CROSS becomes an inner join.
    void KeepTreeAsRead();

    bool LoadFromAST(TSQLFromSource *fromNode) override;
    void CreateLinksFromJoinCondition() override;
    void UpdateFieldChecks() override;
    void CollectDatasources(std::vector<TztDatasource *> &list) override;
    void CollectDatasourcesOfClass(const TztDatasourceClassInfo *cls,
                                   std::vector<TztDatasourceBase *> &list) override;
    bool Contains(const TztDatasourceBase *item, bool recursive) const override;
    void SaveLayout(QDomDocument &document, QDomElement &parent, TSQLBuilder *builder) override;
    void LoadLayout(const QDomElement &parent, TSQLBuilder *builder) override;
    void SyntaxProviderChanged() override;
    /// Repaints the link controls of this level that end at \a end.
    void RefreshLinkControls(TztDatasourceBase *end);
    /// The first data source inside, descending through nested groups' first items.
    TztDatasource *FirstLeaf();

protected:
    void Destroy() override;
    TastNode *CreateAST() override;
    void DoUpdate() override;

private:
    friend struct TztFromTreeRebuild;
    std::vector<TztDatasourceBase *> m_items;
    std::vector<TztLink *> m_links;
    bool m_rebuilding = false;
};

/// One FROM item with a window on the canvas.
class TztDatasource : public TztDatasourceBase
{
public:
    TztDatasource(TztQueryBuilderControlOwner *owner, TztQueryBuilder *queryBuilder,
                  TztDatasourceGroup *group);
    static const TztDatasourceClassInfo Class;

    int ObjectKind = 5;   ///< 0 table, 1 view, 2 procedure, 3 procedure call, 4 derived, 5 unknown
    const QString &Caption() const { return m_caption; }
    const std::vector<TztMetadataField *> &CheckedFields() const { return m_checkedFields; }
    bool DeleteConfirmed = false;

    /// The window's bounds in canvas coordinates (the stored ones without a window).
    QRect Bounds() const;
    void SetBounds(const QRect &bounds);
    int Left() const { return Bounds().left(); }
    int Top() const { return Bounds().top(); }
    int Width() const { return Bounds().width(); }
    int Height() const { return Bounds().height(); }
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);

    QString GetAlias() const;
    virtual void SetAlias(const QString &text);
    TztMetadataObject *GetMetadataObject() const;
    TztMetadataFieldsList *GetFields() const;
    void CheckAllFields();
    void UncheckAllFields();
    void AutofitHeight();
    void RefreshFields();
    void SortFields();
    void UpdateObjectKind();
    void UpdateCaption();
    /// Asks OnBeforeDeleteDatasource once; false when it refused.
    bool CanDelete();
    /// Sets the check marks from a precomputed list (the group computes them for all).
    void SetCheckedFields(std::vector<TztMetadataField *> fields);
    int GetIconIndex() const;
    /// The window starts with the stored bounds, caption and check marks.
    void CreateControls() override;

    QString GetNameText() override;
    void SyntaxProviderChanged() override;
    bool LoadFromAST(TSQLFromSource *fromNode) override;
    void UpdateFieldChecks() override;
    void CollectDatasources(std::vector<TztDatasource *> &list) override;
    void SaveLayout(QDomDocument &document, QDomElement &parent, TSQLBuilder *builder) override;
    void LoadLayout(const QDomElement &parent, TSQLBuilder *builder) override;
    TztPopupMenu *GetPopupMenu(QObject *control) override;

protected:
    void Destroy() override;
    QObject *CreateControl(int index) override;
    int ControlCount() const override;
    void NotifyParentChanged() override;
    const TztDatasourceClassInfo *ClassInfo() const override { return &Class; }
    bool CanFree() override { return CanDelete(); }
    void FieldsChanged(TztObject *sender);
    void SubscribeFields();
    void UnsubscribeFields();

private:
    QString m_caption;
    std::vector<TztMetadataField *> m_checkedFields;
    QRect m_bounds{0, 0, 0, 0};
    TztMetadataFieldsList *m_subscribedFields = nullptr;
    int m_fieldsHandler = -1;
};

/// A table, view or synonym named by a qualified name.
class TztDataSourceObject : public TztDatasource
{
public:
    using TztDatasource::TztDatasource;
    static const TztDatasourceClassInfo Class;
    TSQLDatabaseObject *GetObjectName() const;
    /// Links for the metadata relations between this new data source and the others of its
    /// member; the number of relations and links made.
    int CreateLinksFromRelations();
    QString GetNameText() override;

protected:
    const TztDatasourceClassInfo *ClassInfo() const override { return &Class; }
};

/// A derived table.
class TztDataSourceQuery : public TztDatasource
{
public:
    using TztDatasource::TztDatasource;
    static const TztDatasourceClassInfo Class;
    bool Loading = false;
    TztSubQuery *SubQuery() const { return m_subQuery; }
    void ShowSubQuery();
    void SetAlias(const QString &text) override;
    bool LoadFromAST(TSQLFromSource *fromNode) override;
    TztPopupMenu *GetPopupMenu(QObject *control) override;

protected:
    void NotifyParentChanged() override;
    const TztDatasourceClassInfo *ClassInfo() const override { return &Class; }

private:
    TztSubQuery *m_subQuery = nullptr;
};

class TSQLExpressionColumn;

/// A column of \a datasource named \a fieldName, bound to its FROM node and, when the dialect
/// finds the field there, spelled as the metadata spells it with a copy of the field.
TSQLExpressionColumn *NewBoundColumn(TztDatasource *datasource, const TSQLQualifiedName *fieldName);

} // namespace Qb
