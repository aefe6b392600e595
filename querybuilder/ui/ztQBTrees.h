#pragma once

// The two tree panels of the query builder: the query-structure tree (queries, union parts,
// output fields, data sources; selecting a node shows that object) and the metadata tree
// (database objects grouped as the options say; a node is dragged onto a canvas or double
// clicked to add its object). Used on the GUI thread only.

#include "querybuilder/ui/ztQBControls.h"

#include <QPoint>

namespace Qb {

class TztQueryBuilder;
class TztQueryBuilderControlOwner;
class TztSubQuery;
class TztUnionGroup;
class TztUnionSubQuery;
class TztMetadataObject;
class TztMetadataContainer;
class TztDatasource;
class TztObject;

class TztTreeView : public TztTreeViewBase
{
public:
    TztTreeView(TztQueryBuilder *queryBuilder, QWidget *parent);
    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    /// The first node (depth first) whose data is \a data, nil for none.
    QTreeWidgetItem *FindNode(const void *data) const;

protected:
    TztQueryBuilder *m_queryBuilder;
};

class TztTreeViewQueryStructure : public TztTreeView
{
public:
    TztTreeViewQueryStructure(TztQueryBuilder *queryBuilder, QWidget *parent);
    void Rebuild();
    /// Selects the node of the object, else of its nearest model parent that has one.
    void SelectObject(TztQueryBuilderControlOwner *object);
    bool Rebuilding() const { return m_rebuildCount > 0; }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void NodeSelected(QTreeWidgetItem *node);
    QTreeWidgetItem *AddSubQuery(QTreeWidgetItem *parent, TztSubQuery *subQuery);
    void AddUnionGroup(QTreeWidgetItem *parent, TztUnionGroup *group, const QString &caption);
    void AddUnionPartChildren(QTreeWidgetItem *parent, TztUnionSubQuery *part);
    QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, void *data, const QString &text);
    int m_rebuildCount = 0;
};

class TztTreeViewMetadata : public TztTreeView
{
public:
    TztTreeViewMetadata(TztQueryBuilder *queryBuilder, QWidget *parent);
    ~TztTreeViewMetadata() override;
    void Rebuild(bool forced);
    static TztMetadataObject *ObjectOf(const QTreeWidgetItem *node);
    /// Adds the object to the active union part at a canvas point; nil when none was added.
    TztDatasource *AddObjectToQuery(TztMetadataObject *object, const QPoint &point);
    TztDatasource *AddNodeObject(QTreeWidgetItem *node, const QPoint &point);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    /// Return, Enter or Insert on an object adds it to the query, as a double click does.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ContainerChanged(TztObject *sender);
    void AddObject(TztMetadataObject *object, bool hideDatabase);
    TztMetadataContainer *m_container;
    int m_handler = -1;
    QPoint m_press{-1, -1};
};

} // namespace Qb
