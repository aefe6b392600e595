/*
 * Lets the user choose the tables and views to export and write queries beside them, and turns the
 * choice into the project's object list. LoadObjects fills the page from a database and a stored
 * list, MissingObjects tells which stored objects the page does not show as chosen, and
 * StoreObjects builds the list anew while keeping the settings of objects it already knew. All
 * three go by the current export type, so SetExportType comes before them. The queries live in the
 * tree's own nodes. Changes to the choice end in UpdateCaptions, which refreshes counts and
 * actions and emits OnChange.
 */
#include "wizard/SelectObjectsFm.h"

#include "core/meta/CoreMeta.h"
#include "core/project/ExportCommon.h"
#include "core/project/QueryParams.h"
#include "core/system/NamedTexts.h"
#include "core/system/SystemFunx.h"
#include "core/ui/MsgDialogs.h"
#include "core/writers/WriterRegistry.h"
#include "wizard/BaseWizardF.h"
#include "wizard/QueryBuilderF.h"
#include "wizard/cxDualList.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// A query of the page: its node owns the text and the parameter values.
class TQueryNode : public QTreeWidgetItem
{
public:
    // The text as lines: it is split at line feeds when it comes from the query builder and joined
    // with them when it goes there.
    QStringList SQL;
    // Created with the node and deleted with it, so it can be used without a null check, but a
    // pointer to it must not outlive the node.
    std::unique_ptr<TQueryParameters> Params = std::make_unique<TQueryParameters>();
};

QIcon ObjectIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

QIcon TableIcon() { return ObjectIcon(QStyle::SP_FileDialogDetailedView); }
QIcon ViewIcon() { return ObjectIcon(QStyle::SP_FileDialogContentsView); }
QIcon SchemaIcon() { return ObjectIcon(QStyle::SP_DirIcon); }
QIcon QueryIcon() { return ObjectIcon(QStyle::SP_FileIcon); }

// A count of 0 leaves the bare caption: "Tables" for none, "Tables (3)" for three.
QString CountedCaption(const char *name, const char *text, int count)
{
    QString caption = GetNamedText(QString::fromLatin1(name), QString::fromLatin1(text));
    if (count > 0)
        caption += QStringLiteral(" (%1)").arg(count);
    return caption;
}

// Fills one dual list with the objects of a collection, grouped by schema where the database
// uses schemas.
template <class Collection>
void FillDualList(TcxDualList *list, TCoreDatabase *database, Collection &objects,
                  const QIcon &icon)
{
    list->BeginUpdate();
    list->Clear();
    // A schema's position in this list doubles as its group number for later objects. This relies
    // on AddGroup numbering the groups from 0 in the order they are added after Clear: objects of
    // schemas A, B, A get the groups 0, 1 and 0.
    QStringList schemas;
    const bool schemed = database->UsesSchemas();
    for (int i = 0; i < objects.Count(); ++i) {
        TCoreNamedItem *object = objects.GetItem(i);
        // -1 puts the object outside the groups, as for a database without schemas or an object
        // without one.
        int group = -1;
        if (schemed && !object->NameSpace.isEmpty()) {
            group = int(schemas.indexOf(object->NameSpace));
            if (group < 0) {
                schemas << object->NameSpace;
                group = list->AddGroup(object->NameSpace, SchemaIcon());
            }
        }
        // The object's id travels with the item; StoreObjects reads it back from the item's data
        // as SourceObjectId.
        list->AddItem(object->GetQualifiedName(false), icon, group, object->Id);
    }
    list->EndUpdate();
}

} // namespace

// ---- Creation ----

TSelectObjectsFrame::TSelectObjectsFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("SelectObjectsFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pcSourceObjectsToExport = new QTabWidget(this);
    pcSourceObjectsToExport->setObjectName(QStringLiteral("pcSourceObjectsToExport"));
    layout->addWidget(pcSourceObjectsToExport);

    // The list is created without a parent. It gets one when makePage puts it in a page's layout,
    // and the page in turn when it is added as a tab.
    auto makeDualList = [this](const char *name, const char *leftName, const char *left,
                               const char *rightName, const char *right) {
        auto *list = new TcxDualList;
        list->setObjectName(QString::fromLatin1(name));
        list->SetLeftCaption(GetNamedText(QString::fromLatin1(leftName),
                                          QString::fromLatin1(left)));
        list->SetRightCaption(GetNamedText(QString::fromLatin1(rightName),
                                           QString::fromLatin1(right)));
        list->SetButtonCaptions({QStringLiteral(">>"), QStringLiteral(">"), QStringLiteral("<"),
                                 QStringLiteral("<<")});
        list->SetBtnOptions(boText);
        list->SetCenterAlign(true);
        connect(list, &TcxCustomDualList::OnItemAdded, this, &TSelectObjectsFrame::UpdateCaptions);
        return list;
    };
    auto makePage = [this](const char *name, QWidget *content) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(4, 4, 4, 4);
        pageLayout->addWidget(content);
        return page;
    };
    dlExportedTables = makeDualList("dlExportedTables", "sAvailableTables", "Available Tables",
                                    "sSelectedTables", "Selected Tables");
    tsExportedTables = makePage("tsExportedTables", dlExportedTables);
    // The tabs start with empty captions; UpdateCaptions at the end of the constructor fills them
    // in, counts included.
    pcSourceObjectsToExport->addTab(tsExportedTables, TableIcon(), QString());
    dlExportedViews = makeDualList("dlExportedViews", "sAvailableViews", "Available Views",
                                   "sSelectedViews", "Selected Views");
    tsExportedViews = makePage("tsExportedViews", dlExportedViews);
    pcSourceObjectsToExport->addTab(tsExportedViews, ViewIcon(), QString());

    // Queries: the list and its four buttons at the right edge.
    auto *paQueryList = new QWidget;
    paQueryList->setObjectName(QStringLiteral("paQueryList"));
    auto *queryLayout = new QHBoxLayout(paQueryList);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    tlExportedQueries = new QTreeWidget(paQueryList);
    tlExportedQueries->setObjectName(QStringLiteral("tlExportedQueries"));
    tlExportedQueries->setHeaderLabels({GetNamedText(QStringLiteral("sQueryNameColumn"),
                                                     QStringLiteral("Query Name"))});
    tlExportedQueries->setRootIsDecorated(false);
    // Names are not edited in place: a rename goes through aRenameQueryExecute, which refuses a
    // name already taken.
    tlExportedQueries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlExportedQueries->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlExportedQueries->installEventFilter(this);
    connect(tlExportedQueries, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (aEditQuery->isEnabled())
            aEditQueryExecute();
    });
    // alFrameUpdate uses the actions created further down. The tree is still empty, so the signal
    // does not come before they exist; do not add nodes above that point.
    connect(tlExportedQueries, &QTreeWidget::currentItemChanged, this,
            [this] { alFrameUpdate(); });
    queryLayout->addWidget(tlExportedQueries, 1);
    auto *buttons = new QVBoxLayout;
    // Creates an action and its button and stores both in the members passed by reference. The
    // button's object name swaps the leading "a" for "b": name + 1 skips the first letter, so
    // "aNewQuery" gives "bNewQuery".
    auto makeAction = [this, buttons, paQueryList](QAction *&action, QPushButton *&button,
                                                   const char *name, const char *caption,
                                                   void (TSelectObjectsFrame::*run)()) {
        action = new QAction(WizardText(name, caption), this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, run);
        button = new QPushButton(action->text(), paQueryList);
        button->setObjectName(QStringLiteral("b") + QString::fromLatin1(name + 1));
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // A push button does not follow an action by itself, so its enabled state is copied
        // whenever the action changes. The lambda holds copies of the two pointers, as the
        // reference parameters end with this call.
        connect(action, &QAction::changed, button,
                [button, action] { button->setEnabled(action->isEnabled()); });
        buttons->addWidget(button);
    };
    makeAction(aNewQuery, bNewQuery, "aNewQuery", "Ne&w query",
               &TSelectObjectsFrame::aNewQueryExecute);
    makeAction(aEditQuery, bEditQuery, "aEditQuery", "&Edit query",
               &TSelectObjectsFrame::aEditQueryExecute);
    makeAction(aDeleteQuery, bDeleteQuery, "aDeleteQuery", "&Delete query",
               &TSelectObjectsFrame::aDeleteQueryExecute);
    makeAction(aRenameQuery, bRenameQuery, "aRenameQuery", "Rena&me",
               &TSelectObjectsFrame::aRenameQueryExecute);
    buttons->addStretch(1);
    queryLayout->addLayout(buttons);
    tsExportedQueries = makePage("tsExportedQueries", paQueryList);
    pcSourceObjectsToExport->addTab(tsExportedQueries, QueryIcon(), QString());
    pcSourceObjectsToExport->setCurrentIndex(0);
    // Needs the three pages, both dual lists and all four actions, so it has to stay behind their
    // creation.
    UpdateCaptions();
    alFrameUpdate();
}

// Nothing is freed by hand: the widgets and actions go with their parents, and the tree deletes
// its nodes together with their parameters.
TSelectObjectsFrame::~TSelectObjectsFrame() = default;

// ---- The page's state ----

bool TSelectObjectsFrame::TablesOnly() const { return ExportTypeTablesOnly(m_exportType); }

// The tab's own visibility is the record of whether the database has views; LoadObjects sets it.
// Hiding the whole tab bar for a tables-only type does not change it.
bool TSelectObjectsFrame::ViewsVisible() const
{
    return pcSourceObjectsToExport->isTabVisible(pcSourceObjectsToExport->indexOf(tsExportedViews));
}

void TSelectObjectsFrame::SetExportType(int exportType)
{
    m_exportType = exportType;
    const bool tablesOnly = TablesOnly();
    // The tables page has to be in front before the tab bar disappears, or the user would be left
    // on another page with no tab to leave it by. The lists keep their contents; views and queries
    // are merely left out of the count and of the stored list.
    if (tablesOnly)
        pcSourceObjectsToExport->setCurrentWidget(tsExportedTables);
    pcSourceObjectsToExport->tabBar()->setVisible(!tablesOnly);
}

void TSelectObjectsFrame::LoadObjects(TCoreDatabase *database,
                                      const TExportObjectList &objects)
{
    // Kept for the query builder and for naming files, so the database has to stay alive while the
    // page is in use.
    m_database = database;
    FillDualList(dlExportedTables, database, database->Tables(), TableIcon());
    if (TablesOnly()) {
        dlExportedViews->Clear();
    } else {
        // A database without views hides the tab, and ViewsVisible then keeps views out of the
        // count and the stored list.
        const bool views = database->Views().Count() > 0;
        pcSourceObjectsToExport->setTabVisible(pcSourceObjectsToExport->indexOf(tsExportedViews),
                                               views);
        FillDualList(dlExportedViews, database, database->Views(), ViewIcon());
    }
    // Deletes the nodes, and with them the texts and parameters of the previous project's queries.
    tlExportedQueries->clear();
    // The chosen tables and views move across in one step each (a move per object walks
    // the whole list: thousands of tables took minutes).
    QStringList tables;
    QStringList views;
    for (int i = 0; i < objects.Count(); ++i) {
        const TExportedObjectInfo *object = objects.GetItem(i);
        // Tables are taken for every export type, while a tables-only type skips the rest. What is
        // neither table nor view is treated as a query, whose name is held in TableName.
        if (object->ObjType == eotTable)
            tables << object->TableName;
        else if (TablesOnly())
            continue;
        else if (object->ObjType == eotView)
            views << object->TableName;
        else
            AddQueryNode(object->TableName, object->QueryParams(), object->QuerySQL);
    }
    if (!tables.isEmpty())
        dlExportedTables->SelectItems(tables);
    if (!views.isEmpty())
        dlExportedViews->SelectItems(views);
    // Making the first query current enables the edit, delete and rename actions from the start.
    if (tlExportedQueries->topLevelItemCount() > 0)
        tlExportedQueries->setCurrentItem(tlExportedQueries->topLevelItem(0));
    UpdateCaptions();
}

// Compares with what the page shows as chosen at the moment of the call, by exact, case-sensitive
// name within the object's own kind. For a tables-only type the view and query names stay empty,
// so stored views and queries are all reported. The returned pointers belong to the list passed in
// and are valid as long as its objects are.
QList<const TExportedObjectInfo *>
TSelectObjectsFrame::MissingObjects(const TExportObjectList &objects) const
{
    auto shown = [](const TcxDualList *list) {
        QStringList names;
        for (const TcxCustomDualList::TItem &item : list->RightItems())
            names << item.Text;
        return names;
    };
    const QStringList tables = shown(dlExportedTables);
    const QStringList views = TablesOnly() || !ViewsVisible() ? QStringList() : shown(dlExportedViews);
    QStringList queries;
    if (!TablesOnly()) {
        for (int i = 0; i < tlExportedQueries->topLevelItemCount(); ++i)
            queries << tlExportedQueries->topLevelItem(i)->text(0);
    }
    QList<const TExportedObjectInfo *> missing;
    for (int i = 0; i < objects.Count(); ++i) {
        const TExportedObjectInfo *object = objects.GetItem(i);
        const QStringList &names = object->ObjType == eotTable  ? tables
                                   : object->ObjType == eotView ? views
                                                                : queries;
        if (!names.contains(object->TableName))
            missing << object;
    }
    return missing;
}

int TSelectObjectsFrame::GetSelectedCount() const
{
    // Views and queries are counted under the same conditions under which StoreObjects stores
    // them, so keep the two in step.
    int count = dlExportedTables->RightList()->topLevelItemCount();
    if (TablesOnly())
        return count;
    count += tlExportedQueries->topLevelItemCount();
    if (ViewsVisible())
        count += dlExportedViews->RightList()->topLevelItemCount();
    return count;
}

void TSelectObjectsFrame::UpdateCaptions()
{
    // Tabs are addressed through their pages, not through fixed numbers, so the order of the tabs
    // can change without touching this.
    pcSourceObjectsToExport->setTabText(
        pcSourceObjectsToExport->indexOf(tsExportedTables),
        CountedCaption("sTables", "Tables", dlExportedTables->GetSelectedCount()));
    pcSourceObjectsToExport->setTabText(
        pcSourceObjectsToExport->indexOf(tsExportedViews),
        CountedCaption("sViews", "Views", dlExportedViews->GetSelectedCount()));
    pcSourceObjectsToExport->setTabText(
        pcSourceObjectsToExport->indexOf(tsExportedQueries),
        CountedCaption("sQueries", "Queries", tlExportedQueries->topLevelItemCount()));
    alFrameUpdate();
    // This is also reached from LoadObjects, so listeners must expect the signal without any
    // action by the user.
    emit OnChange();
}

// ---- The project's list ----

void TSelectObjectsFrame::StoreObjects(TExportObjectList &objects)
{
    // The used names serve to keep names apart within one run. Left over from the run before, they
    // would make an object collide with its own earlier name.
    m_usedFileNames.clear();
    m_usedDestTableNames.clear();
    m_usedExportDirs.clear();
    // The new list is built aside because FillExportedObject still looks up the old settings in
    // objects; that list is replaced in the last step.
    TExportObjectList chosen;
    auto fromList = [&](TcxDualList *list, int type) {
        for (const TcxCustomDualList::TItem &item : list->RightItems()) {
            TExportedObjectInfo *object = chosen.Add();
            FillExportedObject(object, item.Text, type, objects);
            // Set after the fill, so that the id from the list shown now wins over one copied from
            // the stored object.
            object->SourceObjectId = int(item.Data);
        }
    };
    fromList(dlExportedTables, eotTable);
    if (!TablesOnly()) {
        if (ViewsVisible())
            fromList(dlExportedViews, eotView);
        for (int i = 0; i < tlExportedQueries->topLevelItemCount(); ++i) {
            QTreeWidgetItem *node = tlExportedQueries->topLevelItem(i);
            TExportedObjectInfo *object = chosen.Add();
            FillExportedObject(object, node->text(0), eotQuery, objects);
            // A query has no database object behind it, hence no id.
            object->SourceObjectId = -1;
            // The stored fields describe the columns of the old text, so they are dropped once the
            // text differs. The comparison has to come before the new text is assigned below;
            // afterwards the two would be equal.
            if (object->QuerySQL.join(QLatin1Char('\n')) != QuerySQL(node).join(QLatin1Char('\n')))
                object->Fields()->Clear();
            object->QuerySQL = QuerySQL(node);
            // The values are copied, so the stored object does not depend on the node, which keeps
            // its own.
            object->QueryParams()->Assign(QueryParams(node));
        }
    }
    objects.Assign(&chosen);
}

void TSelectObjectsFrame::FillExportedObject(TExportedObjectInfo *object, const QString &name,
                                             int type, const TExportObjectList &old)
{
    const auto objectType = TExportObjectType(type);
    // The lookup uses name and type together, so a table and a query of the same name keep
    // separate settings. A renamed query is not found under its new name and starts with the
    // defaults below.
    if (const TExportedObjectInfo *found = old.FindObject(name, objectType)) {
        object->Assign(found);
    } else {
        object->ObjType = objectType;
        object->TableName = name;
        object->DropExistingFile = false;
        object->DropExistingDestTable = false;
    }
    if (IsBlobExportType(m_exportType)) {
        // A folder already stored is kept. Either way it is recorded, so that objects filled later
        // are given a different one.
        if (object->ExportDir.isEmpty())
            object->ExportDir = MakeBlobExportDir(name);
        m_usedExportDirs << object->ExportDir;
    }
    if (!ExportTypeHasSingleFile(m_exportType)) {
        if (!object->FileName.isEmpty()) {
            // The extension follows the export type while folder and base name stay:
            // "out/orders.csv" loses 3 + 1 characters and becomes "out/orders" plus the new
            // extension. A name such as ".data" has no base name before its dot, so it is not cut
            // but extended.
            const QFileInfo info(object->FileName);
            const QString suffix = info.suffix();
            QString base = object->FileName;
            if (!suffix.isEmpty() && !info.completeBaseName().isEmpty())
                base.chop(suffix.size() + 1);
            object->FileName = base + GetExportTypeExt(m_exportType);
        } else {
            object->FileName = MakeObjectFileName(name);
        }
    }
    if (ExportTypeHasDestTable(m_exportType)) {
        // A stored table name also passes through the format's rule again, since the export type
        // may have changed since it was made; the object's own name is the starting point when
        // there is none.
        object->DestTableName = MakeDestTableName(object->DestTableName.isEmpty()
                                                      ? name : object->DestTableName);
        m_usedDestTableNames << object->DestTableName;
    }
}

QString TSelectObjectsFrame::MakeObjectFileName(const QString &name)
{
    const TExportFormatInfo *format = FindExportFormat(m_exportType);
    QString base;
    // A format with its own rule gets the bases used so far and, where the database uses schemas,
    // the name reduced by ExtractItemName. Otherwise the cleaned full name is used.
    if (format && format->MakeFileBase) {
        const bool schemed = m_database && m_database->UsesSchemas();
        base = format->MakeFileBase(schemed ? ExtractItemName(name) : name, m_usedFileNames);
    } else {
        base = CleanFileName(name);
    }
    // Recorded without the extension, in the form in which MakeFileBase receives the used names.
    m_usedFileNames << base;
    return base + GetExportTypeExt(m_exportType);
}

QString TSelectObjectsFrame::MakeDestTableName(const QString &text)
{
    // Formats without a rule keep the text as it is. The caller records the result, so this method
    // must not add it to the used names as well.
    const TExportFormatInfo *format = FindExportFormat(m_exportType);
    if (format && format->MakeDestTableName)
        return format->MakeDestTableName(text, m_usedDestTableNames);
    return text;
}

QString TSelectObjectsFrame::MakeBlobExportDir(const QString &name)
{
    // With a shared folder all objects get the base folder itself, and no name has to be unique.
    if (!BlobSeparateDirs)
        return BaseExportDir;
    // A name that cleans to "." or ".." would climb out of the base folder: it becomes
    // "_" instead, so that every object's folder stays inside.
    QString cleaned = CleanFileName(name);
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String("..") || cleaned.isEmpty())
        cleaned = QStringLiteral("_");
    const QString base = MakeFileName(BaseExportDir, cleaned, QString());
    // Tries the plain folder first, then a number at its end: with "Orders" and "Orders1" taken,
    // the third is "Orders2". Case is ignored, because "ORDERS" and "Orders" are one folder on
    // file systems that do not tell case apart. The loop ends because the used list is finite and
    // each candidate is new.
    for (int suffix = 0;; ++suffix) {
        const QString candidate = suffix == 0 ? base : base + QString::number(suffix);
        if (!m_usedExportDirs.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
}

// ---- Queries ----

QTreeWidgetItem *TSelectObjectsFrame::AddQueryNode(const QString &name,
                                                   const TQueryParameters *params,
                                                   const QStringList &sql)
{
    // Rows of the query tree have to be created here: QuerySQL, QueryParams and aEditQueryExecute
    // cast a tree item to TQueryNode without checking.
    auto *node = new TQueryNode;
    node->setText(0, name);
    node->setIcon(0, QueryIcon());
    node->SQL = sql;
    // The parameters are copied and may be null, in which case the node keeps its empty set.
    if (params)
        node->Params->Assign(params);
    tlExportedQueries->addTopLevelItem(node);
    return node;
}

QStringList TSelectObjectsFrame::QuerySQL(const QTreeWidgetItem *node)
{
    return static_cast<const TQueryNode *>(node)->SQL;
}

TQueryParameters *TSelectObjectsFrame::QueryParams(const QTreeWidgetItem *node)
{
    // Hands out the node's own object, not a copy: changes through the pointer change the query,
    // and the pointer dies with the node.
    return static_cast<const TQueryNode *>(node)->Params.get();
}

QString TSelectObjectsFrame::NextQueryName() const
{
    const QString prefix = QStringLiteral("Query ");
    // One above the largest number in use; gaps are not filled. "Query 1", "Query 7" and "Totals"
    // give "Query 8", an empty list gives "Query 1".
    int largest = 0;
    for (int i = 0; i < tlExportedQueries->topLevelItemCount(); ++i) {
        const QString name = tlExportedQueries->topLevelItem(i)->text(0);
        if (!name.startsWith(prefix))
            continue;
        bool ok = false;
        const int number = name.mid(prefix.size()).toInt(&ok);
        // A name such as "Query abc" has no number after the prefix and counts as -1, which cannot
        // beat the starting 0.
        largest = qMax(largest, ok ? number : -1);
    }
    return prefix + QString::number(largest + 1);
}

void TSelectObjectsFrame::aNewQueryExecute()
{
    const QString name = NextQueryName();
    QString sql;
    TQueryParameters params;
    // The node is created after the builder has been confirmed, so cancelling leaves no trace in
    // the list.
    if (!ShowQueryBuilder(m_database, name, sql, &params))
        return;
    QTreeWidgetItem *node = AddQueryNode(name, &params, sql.split(QLatin1Char('\n')));
    tlExportedQueries->setCurrentItem(node);
    UpdateCaptions();
}

void TSelectObjectsFrame::aEditQueryExecute()
{
    QTreeWidgetItem *node = tlExportedQueries->currentItem();
    if (!node)
        return;
    auto *query = static_cast<TQueryNode *>(node);
    // The text is edited in a copy and written back on confirmation, whereas the builder receives
    // the node's own parameters to work on.
    QString sql = query->SQL.join(QLatin1Char('\n'));
    if (!ShowQueryBuilder(m_database, node->text(0), sql, query->Params.get()))
        return;
    query->SQL = sql.split(QLatin1Char('\n'));
    UpdateCaptions();
}

void TSelectObjectsFrame::aDeleteQueryExecute()
{
    QTreeWidgetItem *node = tlExportedQueries->currentItem();
    if (!node)
        return;
    if (!ConfirmWarningYesNo(FormatNamedText(QStringLiteral("sAskDeleteQuery"),
                                             QStringLiteral("Delete '%s' query?"),
                                             {node->text(0)})))
        return;
    // The neighbour is looked up while the node still has a row: the following query, or the one
    // before when the last is deleted. With three rows, deleting row 2 selects row 1; deleting the
    // only query leaves null, hence no current item.
    const int row = tlExportedQueries->indexOfTopLevelItem(node);
    QTreeWidgetItem *next = tlExportedQueries->topLevelItem(row + 1);
    if (!next && row > 0)
        next = tlExportedQueries->topLevelItem(row - 1);
    // Deleting a tree item also takes it out of the tree.
    delete node;
    tlExportedQueries->setCurrentItem(next);
    UpdateCaptions();
}

void TSelectObjectsFrame::aRenameQueryExecute()
{
    QTreeWidgetItem *node = tlExportedQueries->currentItem();
    if (!node)
        return;
    QString name = node->text(0);
    if (!InputQueryDlg(GetNamedText(QStringLiteral("sRenameQuery"), QStringLiteral("Rename query")),
                       GetNamedText(QStringLiteral("sQueryName"), QStringLiteral("Query name:")),
                       name))
        return;
    // Names that differ only in case count as the same. The node itself is left out of the
    // comparison, so a query can still change just the case of its own name, from "orders" to
    // "Orders".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (int i = 0; i < tlExportedQueries->topLevelItemCount(); ++i) {
        QTreeWidgetItem *other = tlExportedQueries->topLevelItem(i);
        if (other != node && collator.compare(other->text(0), name) == 0) {
            ShowError(FormatNamedText(QStringLiteral("sQueryAlreadyExists"),
                                      QStringLiteral("Query '%s' already exists!"), {name}));
            // The old name stays, and the user has to start the rename again.
            return;
        }
    }
    node->setText(0, name);
    UpdateCaptions();
}

void TSelectObjectsFrame::alFrameUpdate()
{
    TBaseFrame::alFrameUpdate();
    // These three actions work on the current query; a new query needs none, so its action is left
    // alone. The buttons follow through the changed signal connected in the constructor.
    const bool focused = tlExportedQueries->currentItem() != nullptr;
    aEditQuery->setEnabled(focused);
    aDeleteQuery->setEnabled(focused);
    aRenameQuery->setEnabled(focused);
}

bool TSelectObjectsFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tlExportedQueries && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Return edits, Ctrl+Delete deletes and Ctrl+Insert creates a query, while the tree has
        // the focus. Other keys leave this null and take their normal way through the base class.
        QAction *action = nullptr;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers() == Qt::NoModifier)
            action = aEditQuery;
        else if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier)
            action = aDeleteQuery;
        else if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::ControlModifier)
            action = aNewQuery;
        if (action) {
            // The key is consumed even when its action is disabled, so that Return on an empty
            // list does not travel on to the surrounding window.
            if (action->isEnabled())
                action->trigger();
            return true;
        }
    }
    return TBaseFrame::eventFilter(watched, event);
}
