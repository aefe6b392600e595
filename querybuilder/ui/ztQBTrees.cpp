#include "querybuilder/ui/ztQBTrees.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QApplication>
#include <QHeaderView>
#include <QDrag>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace Qb {

// ---- base -------------------------------------------------------------------------------------

TztTreeView::TztTreeView(TztQueryBuilder *queryBuilder, QWidget *parent)
    : TztTreeViewBase(parent), m_queryBuilder(queryBuilder)
{
    setHeaderHidden(true);
    setFrameStyle(QFrame::NoFrame);
    // Long node texts scroll instead of being cut off in a narrow panel.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

QTreeWidgetItem *TztTreeView::FindNode(const void *data) const
{
    std::vector<QTreeWidgetItem *> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem *node = stack.back();
        stack.pop_back();
        if (NodeData(node) == data)
            return node;
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.push_back(node->child(i));
    }
    return nullptr;
}

// ---- query structure --------------------------------------------------------------------------

TztTreeViewQueryStructure::TztTreeViewQueryStructure(TztQueryBuilder *queryBuilder,
                                                     QWidget *parent)
    : TztTreeView(queryBuilder, parent)
{
    setObjectName(QStringLiteral("StructureTree"));
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { NodeSelected(node); });
}

QTreeWidgetItem *TztTreeViewQueryStructure::AddNode(QTreeWidgetItem *parent, void *data,
                                                   const QString &text)
{
    QTreeWidgetItem *node = AddChildNode(parent, data);
    SetNodeText(node, text);
    return node;
}

void TztTreeViewQueryStructure::Rebuild()
{
    if (!m_queryBuilder || !m_queryBuilder->Query()
        || !m_queryBuilder->TreeOptions()->TreeVisible())
        return;
    TztTreeOptions *options = m_queryBuilder->TreeOptions();
    ++m_rebuildCount;
    BeginUpdate();
    struct TSaved
    {
        void *Data;
        bool Expanded, Selected, Unions;
    };
    std::vector<TSaved> saved;
    std::vector<QTreeWidgetItem *> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem *node = stack.back();
        stack.pop_back();
        saved.push_back({NodeData(node), node->childCount() == 0 || node->isExpanded(),
                         node->isSelected(), node->text(0) == options->UnionsNodeText()});
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.push_back(node->child(i));
    }
    clear();
    QTreeWidgetItem *root = AddSubQuery(nullptr, m_queryBuilder->Query());
    root->setExpanded(true);
    for (const TSaved &entry : saved) {
        if (!entry.Data)
            continue;
        std::vector<QTreeWidgetItem *> walk{root};
        while (!walk.empty()) {
            QTreeWidgetItem *node = walk.back();
            walk.pop_back();
            if (NodeData(node) == entry.Data
                && (node->text(0) == options->UnionsNodeText()) == entry.Unions) {
                if (node->childCount() > 0)
                    node->setExpanded(entry.Expanded);
                if (entry.Selected)
                    setCurrentItem(node);
                break;
            }
            for (int i = node->childCount() - 1; i >= 0; --i)
                walk.push_back(node->child(i));
        }
    }
    EndUpdate();
    --m_rebuildCount;
}

QTreeWidgetItem *TztTreeViewQueryStructure::AddSubQuery(QTreeWidgetItem *parent,
                                                       TztSubQuery *subQuery)
{
    TztTreeOptions *options = m_queryBuilder->TreeOptions();
    QTreeWidgetItem *node = AddNode(parent, subQuery, subQuery->GetCaption());
    if (subQuery->MemberCount() == 1
        && dynamic_cast<TztUnionSubQuery *>(subQuery->GetMember(0)))
        AddUnionPartChildren(node, static_cast<TztUnionSubQuery *>(subQuery->GetMember(0)));
    else
        AddUnionGroup(node, subQuery, options->UnionsNodeText());
    for (int i = 0; i < subQuery->ChildSubQueryCount(); ++i)
        AddSubQuery(node, subQuery->GetChildSubQuery(i));
    node->setExpanded(options->ExpandQueryNodes());
    return node;
}

void TztTreeViewQueryStructure::AddUnionGroup(QTreeWidgetItem *parent, TztUnionGroup *group,
                                              const QString &caption)
{
    TztTreeOptions *options = m_queryBuilder->TreeOptions();
    QTreeWidgetItem *node = AddNode(parent, group, caption);
    for (int i = 0; i < group->MemberCount(); ++i) {
        TztQueryBase *member = group->GetMember(i);
        if (auto *nested = dynamic_cast<TztUnionGroup *>(member)) {
            AddUnionGroup(node, nested, QStringLiteral("()"));
        } else if (auto *part = dynamic_cast<TztUnionSubQuery *>(member)) {
            QTreeWidgetItem *partNode = AddNode(
                node, part, part->GetSQLText(m_queryBuilder->SQLContext()->SQLBuilderDefault())
                                .simplified());
            AddUnionPartChildren(partNode, part);
            partNode->setExpanded(options->ExpandQueryNodes());
        }
    }
    node->setExpanded(options->ExpandQueryNodes());
}

void TztTreeViewQueryStructure::AddUnionPartChildren(QTreeWidgetItem *parent,
                                                     TztUnionSubQuery *part)
{
    TztTreeOptions *options = m_queryBuilder->TreeOptions();
    if (options->ShowFields()) {
        TztSelectList *list = part->SelectList();
        QTreeWidgetItem *fields = AddNode(parent, list, options->FieldsNodeText());
        for (int i = 0; i < list->ItemCount(); ++i) {
            TztSelectItem *item = list->GetItem(i);
            if (item->Output())
                AddNode(fields, item, item->GetExpressionText());
        }
        fields->setExpanded(options->ExpandFieldsNodes());
    }
    if (part->RootGroup() && options->ShowFrom()) {
        QTreeWidgetItem *from = AddNode(parent, part->RootGroup(), options->FromNodeText());
        std::vector<TztDatasource *> sources;
        part->RootGroup()->CollectDatasources(sources);
        for (TztDatasource *ds : sources)
            AddNode(from, ds,
                    ds->GetSQLText(m_queryBuilder->SQLContext()->SQLBuilderDefault()).simplified());
        from->setExpanded(options->ExpandFromNodes());
    }
}

void TztTreeViewQueryStructure::SelectObject(TztQueryBuilderControlOwner *object)
{
    ++m_rebuildCount;
    for (TztQueryBuilderControlOwner *at = object; at; at = at->ModelParent()) {
        if (QTreeWidgetItem *node = FindNode(at)) {
            setCurrentItem(node);
            break;
        }
    }
    --m_rebuildCount;
}

void TztTreeViewQueryStructure::NodeSelected(QTreeWidgetItem *node)
{
    if (m_rebuildCount > 0 || !node || !NodeData(node) || !m_queryBuilder)
        return;
    auto *object = static_cast<TztQueryBuilderControlOwner *>(NodeData(node));
    auto showPart = [this](TztUnionSubQuery *part) {
        if (!part || !part->OwnerSubQuery())
            return;
        m_queryBuilder->SetActiveSubQuery(part->OwnerSubQuery());
        part->OwnerSubQuery()->SetActiveUnionSubQuery(part);
    };
    try {
        if (auto *subQuery = dynamic_cast<TztSubQuery *>(object)) {
            m_queryBuilder->SetActiveSubQuery(subQuery);
        } else if (auto *part = dynamic_cast<TztUnionSubQuery *>(object)) {
            showPart(part);
        } else if (auto *ds = dynamic_cast<TztDatasource *>(object)) {
            showPart(ds->UnionSubQuery());
        } else if (auto *list = dynamic_cast<TztSelectList *>(object)) {
            showPart(list->UnionSubQuery());
        } else if (auto *item = dynamic_cast<TztSelectItem *>(object)) {
            TztSelectList *list = item->SelectList();
            showPart(list->UnionSubQuery());
            if (auto *grid = dynamic_cast<TztQueryBuilderSelectListControl *>(list->GetControl(0)))
                grid->SelectCell(grid->FixedCols() + 1, list->IndexOfItem(item) + 1);
        }
    } catch (const std::exception &e) {
        ShowQBError(this, e);
    }
}

void TztTreeViewQueryStructure::mouseDoubleClickEvent(QMouseEvent *event)
{
    TztTreeViewBase::mouseDoubleClickEvent(event);
    QTreeWidgetItem *node = currentItem();
    if (m_rebuildCount > 0 || !node || !NodeData(node))
        return;
    try {
        static_cast<TztQueryBuilderControlOwner *>(NodeData(node))->ShowProperties();
    } catch (const std::exception &e) {
        ShowQBError(this, e);
    }
}

void TztTreeViewQueryStructure::showEvent(QShowEvent *event)
{
    TztTreeViewBase::showEvent(event);
    Rebuild();
}

// ---- metadata -----------------------------------------------------------------------------------

TztTreeViewMetadata::TztTreeViewMetadata(TztQueryBuilder *queryBuilder, QWidget *parent)
    : TztTreeView(queryBuilder, parent), m_container(queryBuilder->MetadataContainer())
{
    setObjectName(QStringLiteral("MetadataTree"));
    m_handler = m_container->AddUpdateHandler(
        MakeMethod<TztTreeViewMetadata, &TztTreeViewMetadata::ContainerChanged>(this));
}

TztTreeViewMetadata::~TztTreeViewMetadata()
{
    m_container->RemoveUpdateHandler(
        MakeMethod<TztTreeViewMetadata, &TztTreeViewMetadata::ContainerChanged>(this));
}

void TztTreeViewMetadata::ContainerChanged(TztObject *)
{
    Rebuild(false);
}

TztMetadataObject *TztTreeViewMetadata::ObjectOf(const QTreeWidgetItem *node)
{
    return node ? static_cast<TztMetadataObject *>(NodeData(node)) : nullptr;
}

void TztTreeViewMetadata::Rebuild(bool forced)
{
    if (!m_queryBuilder || !m_queryBuilder->SQLContext()->SyntaxProvider())
        return;
    if (!forced && !m_container->ObjectsChanged)
        return;
    TztMetadataTreeOptions *options = m_queryBuilder->TreeOptionsMetadata();
    TztBaseSQLContext *c = m_queryBuilder->SQLContext();
    std::vector<TztMetadataObject *> objects;
    for (int i = 0; i < m_container->GetObjectCount(); ++i)
        objects.push_back(m_container->GetObject(i));
    if (options->SortingType() != 0) {
        const bool alt = c->SQLBuilderDisplay()->UseAltNames();
        auto display = [alt](const TztMetadataObject *o) {
            return alt && !o->AltName().isEmpty() ? o->AltName() : o->GetObjectNameStr();
        };
        auto kind = [](const TztMetadataObject *o) {
            return dynamic_cast<const TztMetadataTable *>(o)       ? 0
                   : dynamic_cast<const TztMetadataView *>(o)      ? 1
                   : dynamic_cast<const TztMetadataProcedure *>(o) ? 2
                                                                   : 3;
        };
        const int sorting = options->SortingType();
        std::stable_sort(objects.begin(), objects.end(), [&](auto *a, auto *b) {
            if (sorting == 2 && kind(a) != kind(b))
                return kind(a) < kind(b);
            const int s = QString::compare(a->GetSchemaNameStr(), b->GetSchemaNameStr(),
                                           Qt::CaseInsensitive);
            if (s != 0)
                return s < 0;
            if (sorting == 3 && kind(a) != kind(b))
                return kind(a) < kind(b);
            return QString::compare(display(a), display(b), Qt::CaseInsensitive) < 0;
        });
    }
    bool hideDatabase = false;
    if (options->HideSingleDatabaseNode()) {
        hideDatabase = true;
        for (size_t i = 1; i < objects.size() && hideDatabase; ++i)
            hideDatabase = c->SameQualifiedNames(objects[i]->DatabaseName(),
                                                 objects[0]->DatabaseName());
    }
    BeginUpdate();
    clear();
    for (TztMetadataObject *object : objects)
        AddObject(object, hideDatabase);
    const int level = options->DefaultExpandLevel();
    std::vector<std::pair<QTreeWidgetItem *, int>> walk;
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk.push_back({topLevelItem(i), 1});
    while (!walk.empty()) {
        auto [node, depth] = walk.back();
        walk.pop_back();
        if (level < 0 || depth <= level)
            node->setExpanded(true);
        for (int i = 0; i < node->childCount(); ++i)
            walk.push_back({node->child(i), depth + 1});
    }
    EndUpdate();
    m_container->ObjectsChanged = false;
}

void TztTreeViewMetadata::AddObject(TztMetadataObject *object, bool hideDatabase)
{
    TztMetadataTreeOptions *options = m_queryBuilder->TreeOptionsMetadata();
    TztBaseSQLContext *c = m_queryBuilder->SQLContext();
    if (!object->Visible)
        return;
    const bool table = dynamic_cast<TztMetadataTable *>(object) != nullptr;
    const bool view = dynamic_cast<TztMetadataView *>(object) != nullptr;
    const bool procedure = dynamic_cast<TztMetadataProcedure *>(object) != nullptr;
    const bool shown = object->System ? (table       ? options->ShowSystemTables()
                                         : view      ? options->ShowSystemViews()
                                         : procedure ? options->ShowSystemProcedures()
                                                     : options->ShowSystemSynonyms())
                                      : (table       ? options->ShowUserTables()
                                         : view      ? options->ShowUserViews()
                                         : procedure ? options->ShowUserProcedures()
                                                     : options->ShowUserSynonyms());
    if (!shown)
        return;
    // The levels of each grouping: d database, s schema, k kind; the last is the caption.
    static const char *const kLevels[] = {"f", "dn", "kf", "dso", "dkn", "kdn", "dsko", "dkso",
                                          "kdso"};
    const QString levels = QLatin1String(kLevels[options->GroupingType()]);
    QTreeWidgetItem *parent = nullptr;
    auto group = [&](const QString &caption) {
        const int count = parent ? parent->childCount() : topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *node = parent ? parent->child(i) : topLevelItem(i);
            if (!NodeData(node) && node->text(0) == caption) {
                parent = node;
                return;
            }
        }
        QTreeWidgetItem *node = AddChildNode(parent, nullptr);
        SetNodeText(node, caption);
        parent = node;
    };
    TSQLBuilder *display = c->SQLBuilderDisplay();
    for (int i = 0; i < levels.size() - 1; ++i) {
        switch (levels[i].toLatin1()) {
        case 'd': {
            if (hideDatabase)
                break;
            QString caption;
            const QString link = object->DbLink() ? object->DbLink()->Text() : QString();
            if (!object->DatabaseName() || object->DatabaseName()->GetCount() == 0)
                caption = link.isEmpty() ? QBText(QStringLiteral("ztQBMetadataTreeCurrentDatabase"),
                                                  QStringLiteral("(current database)"))
                                         : QStringLiteral("@") + link;
            else
                caption = object->DatabaseName()->GetSQL()
                          + (link.isEmpty() ? QString() : QStringLiteral("@") + link);
            group(caption);
            break;
        }
        case 's': {
            QString schema = object->GetSchemaNameStr();
            if (schema.isEmpty() && c->SyntaxProvider()->SupportsSchemas())
                if (const TastPtr<TastTokenIdentifier> def{
                        c->SyntaxProvider()->GetDefaultSchema(c)})
                    schema = def->Text();
            if (!schema.isEmpty())
                group(schema);
            break;
        }
        default:
            group(table       ? options->TablesNodeName()
                  : view      ? options->ViewsNodeName()
                  : procedure ? options->ProceduresNodeName()
                              : options->SynonymsNodeName());
            break;
        }
    }
    QString caption;
    if (display->UseAltNames() && !object->AltName().isEmpty())
        caption = object->AltName();
    else if (levels.back() == QLatin1Char('f'))
        caption = object->GetSQLName(true, true, display, true);
    else if (levels.back() == QLatin1Char('n'))
        caption = object->GetSQLName(false, true, display, true);
    else
        caption = object->GetSQLName(false, false, display, true);
    QTreeWidgetItem *leaf = AddChildNode(parent, object);
    SetNodeText(leaf, caption);
}

TztDatasource *TztTreeViewMetadata::AddObjectToQuery(TztMetadataObject *object,
                                                     const QPoint &point)
{
    TztSubQuery *subQuery = m_queryBuilder ? m_queryBuilder->ActiveSubQuery() : nullptr;
    TztUnionSubQuery *part = subQuery ? subQuery->ActiveUnionSubQuery() : nullptr;
    if (!object || !part)
        return nullptr;
    TztDatasource *result = nullptr;
    {
        TztUpdateLock lock(part);
        if (dynamic_cast<TztMetadataProcedure *>(object))
            result = part->AddProcedureByName(object->GetNameStr(),
                                              object->GetObjectNameStr() + QLatin1Char('_'),
                                              point);
        else
            result = part->AddObjectFromMetadata(object, point, nullptr);
        if (auto *source = dynamic_cast<TztDataSourceObject *>(result))
            if (m_queryBuilder->LinkOptions()->CreateLinksFromRelations())
                source->CreateLinksFromRelations();
    }
    return result;
}

TztDatasource *TztTreeViewMetadata::AddNodeObject(QTreeWidgetItem *node, const QPoint &point)
{
    return ObjectOf(node) ? AddObjectToQuery(ObjectOf(node), point) : nullptr;
}

void TztTreeViewMetadata::mouseDoubleClickEvent(QMouseEvent *event)
{
    TztTreeViewBase::mouseDoubleClickEvent(event);
    QTreeWidgetItem *node = currentItem();
    const QPoint pos = event->position().toPoint();
    if (!node || node->childCount() > 0 || !ObjectOf(node) || !IsOnItemAt(pos.x(), pos.y()))
        return;
    try {
        AddNodeObject(node, QPoint(0, 0));
    } catch (const std::exception &e) {
        ShowQBError(this, e);
    }
}

void TztTreeViewMetadata::keyPressEvent(QKeyEvent *event)
{
    QTreeWidgetItem *node = currentItem();
    const int key = event->key();
    const bool adds = (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Insert)
                      && event->modifiers() == Qt::NoModifier;
    if (!adds || !node || node->childCount() > 0 || !ObjectOf(node)) {
        TztTreeViewBase::keyPressEvent(event);
        return;
    }
    event->accept();
    try {
        AddNodeObject(node, QPoint(0, 0));
    } catch (const std::exception &e) {
        ShowQBError(this, e);
    }
}

void TztTreeViewMetadata::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_press = event->position().toPoint();
    TztTreeViewBase::mousePressEvent(event);
}

void TztTreeViewMetadata::mouseMoveEvent(QMouseEvent *event)
{
    if (m_press.x() < 0 || !(event->buttons() & Qt::LeftButton)) {
        TztTreeViewBase::mouseMoveEvent(event);
        return;
    }
    const QPoint d = event->position().toPoint() - m_press;
    if (d.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_press = QPoint(-1, -1);
    auto *data = new TztQBDragData(TztQBDragData::dkMetadataNode, this);
    data->MetadataObject = ObjectOf(currentItem());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void TztTreeViewMetadata::showEvent(QShowEvent *event)
{
    TztTreeViewBase::showEvent(event);
    Rebuild(true);
}

} // namespace Qb
