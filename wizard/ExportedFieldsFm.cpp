/*
 * Runs the wizard page where a user sets, per exported table, view or query, the destination,
 * filter, sorting, fields and text widths. LoadObjects builds a tree whose leaf nodes carry
 * pointers to the caller's objects, and selecting nodes makes LoadProperties rebuild the property
 * grid for them. Edits travel the other way: vgTablePropsEdited, the dialogs and the field actions
 * end in SaveProperties, which writes the grid into the selected objects. The row pointers and
 * catFields are the shared state between these steps; they are null for rows the current format or
 * selection does not show, and they must be cleared together with the grid. SetExportType has to
 * come before the load whose rows should suit that format. ValidateObjects checks the stored
 * objects, not just the selected ones.
 */
#include "wizard/ExportedFieldsFm.h"

#include "core/engine/ExportClasses.h"
#include "core/engine/RunAppClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/project/ExportCommon.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"
#include "core/writers/WriterRegistry.h"
#include "core/ui/BarFunx.h"
#include "core/ui/MsgDialogs.h"
#include "wizard/DataFilterBuilderF.h"
#include "wizard/OrderBuilderF.h"
#include "wizard/PropertyGrid.h"
#include "wizard/WorkConnection.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QStandardItem>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>

namespace {

// Tree nodes for objects keep the object's address under this role. Group and schema nodes have
// nothing there, and that is how the code tells them apart.
constexpr int ObjectRole = Qt::UserRole;

QString FieldsText(const char *name, const char *defaultText)
{
    return GetNamedText(QLatin1String(name), QString::fromUtf8(defaultText));
}

QIcon StandardIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

// An object type outside the three cases gets a null icon.
QIcon ObjectIcon(TExportObjectType type)
{
    switch (type) {
    case eotTable:
        return StandardIcon(QStyle::SP_FileDialogDetailedView);
    case eotView:
        return StandardIcon(QStyle::SP_FileDialogContentsView);
    case eotQuery:
        return StandardIcon(QStyle::SP_FileIcon);
    }
    return {};
}

// Returns null for a null node and also for group and schema nodes, because a missing role value
// converts to 0. Callers use that null as the test for "not an object". The pointer is not owned
// by the tree, so the objects must outlive the nodes.
TExportedObjectInfo *NodeObject(const QTreeWidgetItem *node)
{
    return node ? reinterpret_cast<TExportedObjectInfo *>(
                      node->data(0, ObjectRole).value<quintptr>())
                : nullptr;
}

// Valid for field rows only, since AddFieldRow is what stores the item pointer on a row. Go
// through FieldRows to get rows this may be called on.
TExportFieldItem *RowField(const QStandardItem *row)
{
    return static_cast<TExportFieldItem *>(TPropertyGrid::RowData(row));
}

} // namespace

// Puts the tree on the left and the grid on the right, then wires the actions and signals. Both
// widgets stay empty until LoadObjects is called.
TExportedFieldsFrame::TExportedFieldsFrame(QWidget *parent)
    : TBaseFrame(parent), m_work(std::make_unique<TWorkConnection>(this))
{
    setObjectName(QStringLiteral("ExportedFieldsFrame"));
    m_fieldIcon = StandardIcon(QStyle::SP_FileIcon);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    tlExportedObjects = new QTreeWidget(splitter);
    tlExportedObjects->setObjectName(QStringLiteral("tlExportedObjects"));
    tlExportedObjects->setColumnCount(1);
    tlExportedObjects->setHeaderLabels({FieldsText("tlExportedObjectsName", "Exported Objects")});
    tlExportedObjects->header()->setSectionsMovable(false);
    tlExportedObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tlExportedObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlExportedObjects->setRootIsDecorated(false);
    splitter->addWidget(tlExportedObjects);

    vgTableProps = new TPropertyGrid(splitter);
    vgTableProps->setObjectName(QStringLiteral("vgTableProps"));
    splitter->addWidget(vgTableProps);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({257, 322});
    setTabOrder(tlExportedObjects, vgTableProps);

    // The action is added to the grid, not just to the frame, because Qt matches a
    // WidgetWithChildrenShortcut against the widgets an action was added to. It also makes the
    // action show up in vgTableProps->actions(), the list that eventFilter searches.
    auto action = [this](const char *name, const char *caption, const QKeySequence &keys) {
        auto *a = new QAction(GetNamedText(QLatin1String(name), QString::fromUtf8(caption)),
                              this);
        a->setObjectName(QLatin1String(name));
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        vgTableProps->addAction(a);
        return a;
    };
    aCheckAllFields = action("aCheckAllFields", "Check All", QKeySequence());
    aUncheckAllFields = action("aUncheckAllFields", "Uncheck All", QKeySequence());
    aInvertFields = action("aInvertFields", "Invert", QKeySequence());
    aMoveUpField = action("aMoveUpField", "Move Up", QKeySequence(Qt::CTRL | Qt::Key_Up));
    aMoveDownField = action("aMoveDownField", "Move Down",
                            QKeySequence(Qt::CTRL | Qt::Key_Down));
    aResetFields = action("aResetFields", "Reset to defaults", QKeySequence());
    aMoveUpField->setIcon(StandardIcon(QStyle::SP_ArrowUp));
    aMoveDownField->setIcon(StandardIcon(QStyle::SP_ArrowDown));
    // The two flags are value and invert. Invert ignores value, so the false passed first for
    // aInvertFields has no effect.
    connect(aCheckAllFields, &QAction::triggered, this, [this] { SetFieldsChecked(true, false); });
    connect(aUncheckAllFields, &QAction::triggered, this,
            [this] { SetFieldsChecked(false, false); });
    connect(aInvertFields, &QAction::triggered, this, [this] { SetFieldsChecked(false, true); });
    connect(aMoveUpField, &QAction::triggered, this, [this] { MoveField(-1); });
    connect(aMoveDownField, &QAction::triggered, this, [this] { MoveField(1); });
    connect(aResetFields, &QAction::triggered, this, &TExportedFieldsFrame::ResetFields);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("pmFields"));
    m_popup->addAction(aCheckAllFields);
    m_popup->addAction(aInvertFields);
    m_popup->addAction(aUncheckAllFields);
    m_popup->addSeparator();
    m_popup->addAction(aMoveUpField);
    m_popup->addAction(aMoveDownField);
    m_popup->addSeparator();
    m_popup->addAction(aResetFields);
    vgTableProps->setContextMenuPolicy(Qt::CustomContextMenu);
    // The states are refreshed just before the menu opens, since they depend on which grid row has
    // the focus at that moment.
    connect(vgTableProps, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        UpdateActions();
        m_popup->popup(vgTableProps->viewport()->mapToGlobal(at));
    });

    // The grid's navigation would take the actions' keys (Ctrl+Up, Ctrl+Down) first.
    vgTableProps->installEventFilter(this);

    connect(tlExportedObjects, &QTreeWidget::itemSelectionChanged, this,
            &TExportedFieldsFrame::tlExportedObjectsSelectionChanged);
    connect(vgTableProps, &TPropertyGrid::Edited, this,
            &TExportedFieldsFrame::vgTablePropsEdited);
    connect(vgTableProps, &TPropertyGrid::EllipsisClicked, this,
            &TExportedFieldsFrame::vgTablePropsEllipsis);
}

// Defined here, where WorkConnection.h is included, because destroying the unique_ptr needs the
// complete type of TWorkConnection.
TExportedFieldsFrame::~TExportedFieldsFrame() = default;

// Compares each key press on the grid with the shortcuts of the grid's own actions. A match is
// consumed even if the action is disabled: trigger() then does nothing, and returning true still
// keeps the key from moving the grid's focus. Actions without a shortcut are skipped.
bool TExportedFieldsFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == vgTableProps && event->type() == QEvent::KeyPress) {
        const QKeySequence keys(static_cast<QKeyEvent *>(event)->keyCombination());
        for (QAction *a : vgTableProps->actions()) {
            if (!a->shortcut().isEmpty() && a->shortcut() == keys) {
                UpdateActions();
                a->trigger();
                return true;
            }
        }
    }
    return TBaseFrame::eventFilter(watched, event);
}

// A null manager is passed on to the base class, but there is then no category to register the
// actions in.
void TExportedFieldsFrame::SetBarManager(TBarManager *manager)
{
    TBaseFrame::SetBarManager(manager);
    if (!manager)
        return;
    const int category = BarHelper::CategoryIndex(manager, QStringLiteral("TExportedFieldsFrame"),
                                                  false);
    for (QAction *a : {aCheckAllFields, aInvertFields, aUncheckAllFields, aMoveUpField,
                       aMoveDownField, aResetFields})
        manager->AddToCategory(category, a);
}

// Only stores the format. The rows on show were chosen for the previous one and stay until
// LoadProperties runs again, through a selection change or a new LoadObjects.
void TExportedFieldsFrame::SetExportType(int format)
{
    m_exportType = format;
}

// ---- the tree ---------------------------------------------------------------------------

void TExportedFieldsFrame::LoadObjects(TExportObjectList *objects)
{
    // Rebuilds the whole tree and then selects the first object. The list is kept by pointer and
    // may be null, which leaves just the Tables group and an empty grid.
    m_objects = objects;
    tlExportedObjects->setUpdatesEnabled(false);
    {
        // Clearing and filling the tree would otherwise raise itemSelectionChanged and load the
        // grid from a half-built tree. The block ends with this scope, before the first object is
        // selected below, because that selection has to get through.
        const QSignalBlocker block(tlExportedObjects);
        tlExportedObjects->clear();
        auto group = [this](const char *name, const char *caption, QStyle::StandardPixmap icon) {
            auto *node = new QTreeWidgetItem(tlExportedObjects, {FieldsText(name, caption)});
            node->setIcon(0, StandardIcon(icon));
            return node;
        };
        m_tables = group("sTables", "Tables", QStyle::SP_DirClosedIcon);
        m_views = group("sViews", "Views", QStyle::SP_DirClosedIcon);
        m_queries = group("sQueries", "Queries", QStyle::SP_DirClosedIcon);
        // Without a database there is no telling whether names carry a schema, so they are then
        // shown whole and no schema nodes are made.
        const bool schemas = Database && Database->UsesSchemas();
        for (int i = 0; objects && i < objects->Count(); ++i) {
            TExportedObjectInfo *object = objects->GetItem(i);
            QTreeWidgetItem *parent = object->ObjType == eotTable  ? m_tables
                                      : object->ObjType == eotView ? m_views
                                      : object->ObjType == eotQuery ? m_queries
                                                                    : nullptr;
            // An object of any other type gets no node, so the user cannot select it and
            // ValidateObjects, which walks the tree, does not check it.
            if (!parent)
                continue;
            QString text = object->TableName;
            // For a name with schema part "sales" and item part "Orders", the node "Orders" goes
            // under a "sales" node inside its group. A name without a schema part goes straight
            // into the group. Query names are never split.
            if (object->ObjType != eotQuery && schemas) {
                const QString schema = ExtractItemSchema(object->TableName);
                text = ExtractItemName(object->TableName);
                if (!schema.isEmpty()) {
                    QTreeWidgetItem *schemaNode = nullptr;
                    for (int c = 0; c < parent->childCount() && !schemaNode; ++c) {
                        // Both tests are needed: a table may have the same text as a schema, and
                        // the missing object pointer shows which of the two nodes is the schema.
                        if (!NodeObject(parent->child(c)) && parent->child(c)->text(0) == schema)
                            schemaNode = parent->child(c);
                    }
                    if (!schemaNode) {
                        schemaNode = new QTreeWidgetItem(parent, {schema});
                        schemaNode->setIcon(0, parent->icon(0));
                    }
                    parent = schemaNode;
                }
            }
            auto *node = new QTreeWidgetItem(parent, {text});
            node->setIcon(0, ObjectIcon(object->ObjType));
            // The pointer is stored as quintptr, and NodeObject reads back exactly that type. Both
            // sides must change together.
            node->setData(0, ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
        }
        // Empty Views and Queries groups are removed, while Tables stays even when it is empty.
        // The pointer is set to null along with the delete, because the lines below test it and
        // would otherwise use a deleted node.
        for (QTreeWidgetItem **group : {&m_views, &m_queries}) {
            if ((*group)->childCount() == 0) {
                delete *group;
                *group = nullptr;
            }
        }
        // Expand marks at the top level are shown only if there is a group besides Tables.
        tlExportedObjects->setRootIsDecorated(m_views || m_queries);
        for (QTreeWidgetItem *group : {m_tables, m_views, m_queries}) {
            if (group)
                tlExportedObjects->expandRecursively(tlExportedObjects->indexFromItem(group));
        }
    }
    tlExportedObjects->setUpdatesEnabled(true);
    // Finds the first node in tree order that stands for an object, passing over group and schema
    // nodes.
    QTreeWidgetItem *first = nullptr;
    for (QTreeWidgetItemIterator it(tlExportedObjects); *it && !first; ++it) {
        if (NodeObject(*it))
            first = *it;
    }
    if (first) {
        tlExportedObjects->setCurrentItem(first);   // selects it, which loads the grid
    } else {
        // Nothing can be selected, so no selection signal will come to refresh the grid. It is
        // emptied here, and the row pointers go with it.
        vgTableProps->ClearRows();
        ClearRowReferences();
    }
}

// Selected group and schema nodes are left out, so this list can be shorter than the tree's own
// selection. LoadProperties relies on the difference.
QList<TExportedObjectInfo *> TExportedFieldsFrame::SelectedObjects() const
{
    QList<TExportedObjectInfo *> result;
    for (QTreeWidgetItem *node : tlExportedObjects->selectedItems()) {
        if (TExportedObjectInfo *object = NodeObject(node))
            result.append(object);
    }
    return result;
}

// The focused object is the tree's current item, which is a different thing from the selection
// when several nodes are selected. It is null on a group or schema node.
TExportedObjectInfo *TExportedFieldsFrame::FocusedObject() const
{
    return NodeObject(tlExportedObjects->currentItem());
}

// Making the node current also selects it, so the grid shows the object the user was just warned
// about. Nothing happens if the object has no node.
void TExportedFieldsFrame::FocusObjectNode(TExportedObjectInfo *object)
{
    for (QTreeWidgetItemIterator it(tlExportedObjects); *it; ++it) {
        if (NodeObject(*it) == object) {
            tlExportedObjects->setCurrentItem(*it);
            tlExportedObjects->scrollToItem(*it);
            tlExportedObjects->setFocus();
            return;
        }
    }
}

// Finds the table or view in the source database's model that the focused node stands for. The
// result is null without a database, on a query or a group node, and when neither the id nor the
// name finds anything, so callers must check it.
ICoreFieldsOwner *TExportedFieldsFrame::GetFocusedCoreObject() const
{
    TExportedObjectInfo *object = FocusedObject();
    if (!object || !Database || object->ObjType == eotQuery)
        return nullptr;
    auto find = [&](auto &collection) -> decltype(collection.FindById(0)) {
        // An id of 0 means that none is known, and the search goes straight to the name. The same
        // happens when a stored id no longer finds anything.
        auto *item = object->SourceObjectId ? collection.FindById(object->SourceObjectId)
                                            : nullptr;
        if (!item) {
            // A project loaded from a file has no ids yet: its names say which object it is.
            collection.EnsureListLoaded();
            const bool schemas = Database->UsesSchemas();
            item = collection.Find(schemas ? ExtractItemName(object->TableName)
                                           : object->TableName,
                                   schemas ? ExtractItemSchema(object->TableName) : QString());
        }
        return item;
    };
    if (object->ObjType == eotTable)
        return find(Database->Tables());
    return find(Database->Views());
}

void TExportedFieldsFrame::tlExportedObjectsSelectionChanged()
{
    LoadProperties(false);
}

// ---- the grid ---------------------------------------------------------------------------

void TExportedFieldsFrame::ClearRowReferences()
{
    // The grid owns the rows, so these pointers dangle as soon as ClearRows has run. Call this
    // right after it; a row pointer added to the class later belongs in this list too.
    rowDirectory = rowFileName = rowDropExistingFile = nullptr;
    rowSplitToSeveralFiles = rowRecordsPerFile = nullptr;
    rowDestTableName = rowDropExistingDestTable = nullptr;
    rowFilter = rowSorting = rowAllowUserDefinedWidths = catFields = nullptr;
}

// Rebuilds the grid for the current selection and the stored format. With resetFields set, the
// object's field list is also discarded and filled anew. The work runs in a fixed order: read from
// the server, clear the grid, add the rows, show the values, then add field rows if a single node
// is selected.
void TExportedFieldsFrame::LoadProperties(bool resetFields)
{
    const QList<TExportedObjectInfo *> objects = SelectedObjects();
    // Counts nodes, including groups and schemas, not objects. One table selected together with
    // its group node gives 2 here but one object, so it is not treated as a single selection and
    // no field rows appear.
    const int selectedCount = int(tlExportedObjects->selectedItems().size());
    const bool blobFolders = IsBlobExportType(m_exportType);
    const bool filePerObject = ExportTypeHasFilePerObject(m_exportType);
    const bool split = ExportTypeCanSplitFiles(m_exportType);
    const bool destTable = ExportTypeHasDestTable(m_exportType);
    // Despite the name this is true for views as well; it turns false only when a query is among
    // the selected objects.
    bool tablesOnly = true;
    for (const TExportedObjectInfo *object : objects)
        tablesOnly = tablesOnly && object->ObjType != eotQuery;
    const bool fixedWidth = ExportFormatHas(m_exportType, effFieldWidths) && selectedCount == 1;
    const bool single = selectedCount == 1;

    // What the server must tell comes first: a stop or a failure leaves the page as it was.
    TServerColumns columns;
    // A single selected node may be a group, in which case there is no object to read for.
    if (single && !objects.isEmpty()) {
        try {
            columns = ReadServerColumns(objects.first(), resetFields, fixedWidth);
        } catch (const EAbort &) {
            // A stopped read ends quietly, while other failures are shown to the user. Either way
            // the old rows and row pointers are still intact, because nothing has been cleared
            // yet.
            return;
        } catch (const Exception &e) {
            ShowError(e.Message());
            return;
        }
    }

    // While this is set, vgTablePropsEdited returns at once, so a change signal raised during
    // filling cannot save half-filled rows into the objects.
    m_loading = true;
    vgTableProps->setUpdatesEnabled(false);
    // The guard also covers the early return for an empty selection, which would otherwise leave
    // the grid frozen and later edits ignored.
    auto done = qScopeGuard([this] {
        vgTableProps->setUpdatesEnabled(true);
        m_loading = false;
    });
    vgTableProps->ClearRows();
    ClearRowReferences();
    if (objects.isEmpty())
        return;

    TPropertyGrid *g = vgTableProps;
    QStandardItem *first = g->AddCategory(nullptr, filePerObject
                                                       ? FieldsText("sTableInfoFile", "File")
                                                       : FieldsText("sTableInfoCommon", "Common"));
    // A row that is not created here keeps its null pointer. The show lambda and SaveProperties
    // both skip null rows, so the object's value for an option the format lacks is preserved.
    if (blobFolders)
        rowDirectory = g->AddRow(first, FieldsText("sDirName", "Directory"), TPropertyGrid::rkEllipsis,
                                 QString());
    if (filePerObject) {
        rowFileName = g->AddRow(first, FieldsText("sFileName", "File name"), TPropertyGrid::rkEllipsis,
                                QString());
        rowDropExistingFile = g->AddRow(first, FieldsText("sDropExistingFile", "Delete file if exists"),
                                        TPropertyGrid::rkCheck, false);
    }
    if (split) {
        rowSplitToSeveralFiles = g->AddRow(first, FieldsText("sSplitToSeveralFiles",
                                                       "Split to several files"),
                                           TPropertyGrid::rkCheck, false);
        rowRecordsPerFile = g->AddRow(first, FieldsText("sRowsPerFile", "Records per file"),
                                      TPropertyGrid::rkSpin, 1);
        g->SetMinimum(rowRecordsPerFile, 1);
    }
    if (destTable) {
        const bool sheet = ExportFormatHas(m_exportType, effDestSheet);
        rowDestTableName = g->AddRow(first, sheet ? FieldsText("sSheetName", "Sheet name")
                                                  : FieldsText("sTableName", "Table name"),
                                     TPropertyGrid::rkText, QString());
        rowDropExistingDestTable = g->AddRow(
            first, sheet ? FieldsText("sDropExistingSheet", "Drop sheet if exists")
                         : FieldsText("sDropExistingTable", "Drop table if exists"),
            TPropertyGrid::rkCheck, false);
    }
    // Filter and sorting are offered only if no query is selected; their builders work on a table
    // or view of the source database.
    if (tablesOnly) {
        QStandardItem *data = g->AddCategory(nullptr, FieldsText("sDataRootRowCaption", "Data"));
        rowFilter = g->AddRow(data, FieldsText("sDataFilter", "Filter"), TPropertyGrid::rkEllipsis,
                              QString());
        rowSorting = g->AddRow(data, FieldsText("sDataOrder", "Sorting"), TPropertyGrid::rkEllipsis,
                               QString());
    }
    if (fixedWidth) {
        QStandardItem *options = g->AddCategory(first, FieldsText("sAdvancedProps", "Options"));
        rowAllowUserDefinedWidths = g->AddRow(options, FieldsText("SetOffestsAndWidthManually",
                                                            "Allow user-defined widths"),
                                              TPropertyGrid::rkCheck, false);
    }

    // The first object sets each row; a later one that differs empties it.
    bool firstObject = true;
    // With RecordsPerFile values of 1000, 500 and 1000, the first object sets 1000, the second
    // empties the row, and the third finds an invalid value that differs from 1000 and leaves it
    // empty. An emptied row counts as "mixed" when saving, so each object keeps its own number
    // unless the user types a new one.
    auto show = [&](QStandardItem *row, const QVariant &value) {
        if (!row)
            return;
        if (firstObject)
            g->SetValue(row, value);
        else if (g->Value(row) != value)
            g->SetValue(row, QVariant());
    };
    for (TExportedObjectInfo *object : objects) {
        show(rowDirectory, object->ExportDir);
        show(rowFileName, object->FileName);
        show(rowDropExistingFile, object->DropExistingFile);
        show(rowSplitToSeveralFiles, object->UseMultipleFiles);
        show(rowRecordsPerFile, object->RecordsPerFile);
        show(rowDestTableName, object->DestTableName);
        show(rowDropExistingDestTable, object->DropExistingDestTable);
        show(rowFilter, object->FilterSql);
        show(rowSorting, object->OrderSql);
        show(rowAllowUserDefinedWidths, object->TextAllowUserDefinedWidths);
        firstObject = false;
    }

    // Field rows belong to one object, so they are built only for a single selection. A query gets
    // them only for a format with field widths.
    if (single) {
        TExportedObjectInfo *object = objects.first();
        if (object->ObjType != eotQuery)
            LoadTableFields(object, resetFields, columns);
        else if (fixedWidth)
            LoadQueryFields(object, resetFields, columns);
        // Must follow the loading of the fields, because it hangs the position and width rows
        // under field rows that already exist.
        if (fixedWidth)
            UpdateWidthRows();
    }
    g->expandAll();
    g->resizeColumnToContents(0);
}

// Needs catFields to be set already. The row keeps a pointer to the item, which RowField later
// reads back, so an item must not be deleted while its row is still in use.
QStandardItem *TExportedFieldsFrame::AddFieldRow(TExportFieldItem *item)
{
    QStandardItem *row = vgTableProps->AddRow(catFields, item->FieldName, TPropertyGrid::rkCheck,
                                              item->Exported);
    TPropertyGrid::SetRowData(row, item);
    row->setIcon(m_fieldIcon);   // one icon for all rows: a new one per row costs its image
    const int index = item->Index();
    if (index < catFields->rowCount())
        vgTableProps->MoveRow(row, index);
    return row;
}

// Collects the column names and default widths that LoadTableFields or LoadQueryFields will need,
// using the work connection instead of the source connection. Read stays false if nothing was
// fetched, which tells LoadTableFields to leave stored widths alone. As a side effect it may fill
// the source model's field list for a table or view.
TExportedFieldsFrame::TServerColumns TExportedFieldsFrame::ReadServerColumns(
    TExportedObjectInfo *object, bool resetFields, bool fixedWidth)
{
    TServerColumns result;
    if (!Database)
        return result;
    m_work->SetSource(Database);
    // Shared ownership keeps the result alive for both this function and the job that holds a copy
    // of the lambda.
    auto read = std::make_shared<TServerColumns>();
    // Names and Widths grow in step, so one index is valid for both. Callers depend on that.
    const auto columnsOf = [read](const TDataSet &dataSet) {
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            read->Names << dataSet.Field(i)->FieldName;
            read->Widths << GetDefaultTextWidth(*dataSet.Field(i));
        }
        read->Read = true;
    };
    const QString waitText = FieldsText("sLoadingFields", "Reading the fields...");
    if (object->ObjType == eotQuery) {
        // Without field widths a query shows no field rows, so the server is not asked at all.
        if (!fixedWidth)
            return result;
        const QString sql = object->QuerySQL.join(QLatin1String("\r\n"));
        m_work->Run(
            [sql, columnsOf](TCoreDatabase &db) {
                std::unique_ptr<TDataSet> columns;
                try {
                    columns = OpenQueryFields(db, sql);
                } catch (const EAbort &) {
                    // A stop by the user is passed on, so LoadProperties can leave the page as it
                    // was. Swallowing it here would look like a query without fields.
                    throw;
                } catch (const Exception &) {
                    return;   // a query the server refuses shows no fields
                }
                // Set up only after the query has opened, so there is a data set to release. It
                // then runs even if reading the columns throws.
                auto release = qScopeGuard([&columns] { TCoreDatabase::ReleaseDataSet(columns); });
                columnsOf(*columns);
            },
            waitText);
        return *read;
    }
    ICoreFieldsOwner *core = GetFocusedCoreObject();
    if (!core)
        return result;
    TCoreFields *fields = core->GetFields();
    TExportFieldList *list = object->Fields();
    // Default widths are needed on a reset, for an empty list, or when the first item's width is
    // still 0, meaning none was ever assigned. Otherwise the stored widths, perhaps edited by the
    // user, stay.
    const bool widths = ExportFormatHas(m_exportType, effFieldWidths)
                        && (resetFields || list->Count() == 0 || list->GetItem(0)->TextWidth == 0);
    // The model already knows the fields and no widths are needed, so the work connection is not
    // used.
    if (fields->Loaded && !widths)
        return result;
    // The object as the work connection knows it: by name (ids are the model's own).
    const auto *item = dynamic_cast<const TCoreNamedItem *>(core);
    const QString name = item ? item->Name : QString();
    const QString schema = item ? item->NameSpace : QString();
    const bool table = object->ObjType == eotTable;
    const bool loadFields = !fields->Loaded;
    // Carries the field list found by the job back to this function. The list itself belongs to
    // the work connection's model, so it is copied into the source's model instead of being kept.
    auto loaded = std::make_shared<TCoreFields *>(nullptr);
    m_work->Run(
        [=](TCoreDatabase &db) {
            // Tables() and Views() return different collection types. The cast gives both branches
            // a common base, so that one piece of code can search either.
            TCoreNamedItemCollection &collection =
                table ? static_cast<TCoreNamedItemCollection &>(db.Tables()) : db.Views();
            collection.EnsureListLoaded();
            auto *owner = dynamic_cast<ICoreFieldsOwner *>(collection.Find(name, schema));
            // The exception ends up in LoadProperties, which shows the message and leaves the grid
            // alone.
            if (!owner)
                throw Exception(FormatNamedText(QStringLiteral("sObjectNotFound"),
                                                QStringLiteral("The object '%s' was not found."),
                                                {name}));
            TCoreFields *found = owner->GetFields();
            found->EnsureLoaded();
            if (loadFields)
                *loaded = found;
            if (!widths)
                return;
            // Builds a query that lists every field by its quoted name and has a condition that is
            // never true. The server returns the column types and sizes but no rows. Listing the
            // names in model order matters, because LoadTableFields pairs width i with field i.
            QStringList names;
            for (int i = 0; i < found->Count(); ++i)
                names.append(db.QuoteName(found->GetItem(i)->Name));
            std::unique_ptr<TDataSet> columns =
                db.CreateQuery(QStringLiteral("select %1 from %2 where 1=2")
                                   .arg(names.join(QLatin1String(", ")),
                                        owner->GetQualifiedName(true)),
                               0);
            auto release = qScopeGuard([&columns] { TCoreDatabase::ReleaseDataSet(columns); });
            columns->Open();
            columnsOf(*columns);
        },
        waitText);
    // The work connection is idle on this thread again: its model's fields join the source's.
    if (*loaded)
        fields->Assign(**loaded);
    return *read;
}

// Fills the field category for a table or view. A refill makes one exported item per field;
// otherwise the stored list decides, and a field it does not contain gets no row. When the source
// object cannot be found it returns before creating catFields, which then stays null, and
// FieldRows copes with that.
void TExportedFieldsFrame::LoadTableFields(TExportedObjectInfo *object, bool resetFields,
                                           const TServerColumns &columns)
{
    ICoreFieldsOwner *core = GetFocusedCoreObject();
    if (!core)
        return;
    TCoreFields *fields = core->GetFields();
    TExportFieldList *list = object->Fields();
    const bool refill = resetFields || list->Count() == 0;
    const bool widths = columns.Read;
    if (refill)
        list->Clear();
    const bool blobs = IsBlobExportType(m_exportType);
    catFields = vgTableProps->AddCategory(nullptr, blobs
                                                       ? FieldsText("sExportBLOBFields",
                                                              "BLOB Fields to Export")
                                                       : FieldsText("sExportFields", "Fields to Export"));
    // Widths arrive in the order of the source's fields, but positions must be given in list
    // order. They are collected per item here and laid out in a second pass.
    std::map<TExportFieldItem *, int> defaultWidths;
    for (int i = 0; i < fields->Count(); ++i) {
        const TCoreField *field = fields->GetItem(i);
        // Formats that export BLOBs list only LOB fields. The counter still runs over every field,
        // so that i keeps matching the index in columns.Widths.
        if (blobs && !IsLobFieldType(field->FieldType))
            continue;
        TExportFieldItem *item = nullptr;
        if (refill) {
            item = list->Add();
            item->FieldName = field->Name;
            item->Exported = true;
        } else {
            item = list->FindField(field->Name);
        }
        if (!item)
            continue;
        AddFieldRow(item);
        if (widths && i < columns.Widths.size())
            defaultWidths[item] = columns.Widths.at(i);
    }
    // Default positions follow the list's order, so a reordered list stays side by side.
    int end = 0;
    for (int i = 0; i < list->Count(); ++i) {
        TExportFieldItem *item = list->GetItem(i);
        const auto found = defaultWidths.find(item);
        if (found == defaultWidths.end())
            continue;
        // Positions start at 1 and leave no gaps: widths 11, 20 and 10 give starts 1, 12 and 32,
        // with end at 11, 31 and 41. This is the layout that ValidateObjects accepts.
        item->TextStart = end + 1;
        item->TextWidth = found->second;
        end = item->TextStart + item->TextWidth - 1;
    }
    // This line of text stands in for the missing field rows. It is added as a category, not a
    // check row, and FieldRows keeps only check rows, so the actions and saving do not take it for
    // a field.
    if (blobs && catFields->rowCount() == 0)
        vgTableProps->AddCategory(catFields, FieldsText("sNoBlobFields",
                                                  "There are no BLOB fields in the object"));
}

// Works like LoadTableFields, but the names come from the query's own columns, as no model object
// describes a query. If the server refused the query, columns is empty and no rows appear; a
// refill then leaves the field list empty.
void TExportedFieldsFrame::LoadQueryFields(TExportedObjectInfo *object, bool resetFields,
                                           const TServerColumns &columns)
{
    TExportFieldList *list = object->Fields();
    const bool refill = resetFields || list->Count() == 0;
    if (refill)
        list->Clear();
    catFields = vgTableProps->AddCategory(nullptr, FieldsText("sExportFields", "Fields to Export"));
    // Decided once before the loop, because the first pass sets the first item's width and would
    // change the answer for the fields after it.
    const bool widths = refill || (list->Count() > 0 && list->GetItem(0)->TextWidth == 0);
    int end = 0;
    for (int i = 0; i < columns.Names.size(); ++i) {
        const QString &name = columns.Names.at(i);
        TExportFieldItem *item = nullptr;
        if (refill) {
            item = list->Add();
            item->FieldName = name;
            item->Exported = true;
        } else {
            item = list->FindField(name);
        }
        if (!item)
            continue;
        // Positions here follow the query's column order. With widths 5 and 21 the fields start at
        // 1 and 6.
        if (widths) {
            item->TextStart = end + 1;
            item->TextWidth = columns.Widths.at(i);
            end = item->TextStart + item->TextWidth - 1;
        }
        // The check box of a query's field cannot be changed by editing its row.
        vgTableProps->SetReadOnly(AddFieldRow(item), true);
    }
}

// Gives the width in characters that a column gets until the user sets another. Text types use
// their declared size. An integer gets 11, which is just enough for -2147483648. A type without a
// case of its own gets 50.
int TExportedFieldsFrame::GetDefaultTextWidth(const TField &field)
{
    switch (field.DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        return field.Size;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 5;
    case ftInteger:
    case ftAutoInc:
        return 11;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftFMTBcd:
        return 21;
    case ftDate:
        return 10;
    case ftTime:
        return 8;
    case ftDateTime:
        return 20;
    default:
        return 50;
    }
}

// Returns the field rows in display order, or an empty list when there is no field category. The
// Kind test leaves out the note shown for an object without BLOB fields.
QList<QStandardItem *> TExportedFieldsFrame::FieldRows() const
{
    QList<QStandardItem *> rows;
    for (int i = 0; catFields && i < catFields->rowCount(); ++i) {
        QStandardItem *row = catFields->child(i);
        if (TPropertyGrid::Kind(row) == TPropertyGrid::rkCheck)
            rows.append(row);
    }
    return rows;
}

void TExportedFieldsFrame::UpdateWidthRows()
{
    if (!rowAllowUserDefinedWidths || !catFields)
        return;
    // This runs both inside LoadProperties, where the flag is already set, and after an edit,
    // where it is not. Restoring the old value instead of false keeps the outer load protected
    // until it ends.
    const bool wasLoading = m_loading;
    m_loading = true;
    const bool on = vgTableProps->Value(rowAllowUserDefinedWidths).toBool();
    for (QStandardItem *row : FieldRows()) {
        // Existing children go first, so a second call does not add another pair. When the option
        // is off, this is all that happens to a row.
        vgTableProps->ClearChildren(row);
        if (!on)
            continue;
        TExportFieldItem *item = RowField(row);
        // Position must come first and width second, with nothing else under the row.
        // SaveProperties recognises the pair by a row count of 2 and reads the children by index.
        QStandardItem *start = vgTableProps->AddRow(row, QStringLiteral("Position"),
                                                    TPropertyGrid::rkSpin, item->TextStart);
        QStandardItem *width = vgTableProps->AddRow(row, QStringLiteral("Width"),
                                                    TPropertyGrid::rkSpin, item->TextWidth);
        vgTableProps->SetMinimum(start, 1);
        vgTableProps->SetMinimum(width, 1);
        vgTableProps->expand(row->index());
    }
    m_loading = wasLoading;
}

void TExportedFieldsFrame::vgTablePropsEdited(QStandardItem *row)
{
    if (m_loading)
        return;
    // Saving comes first, because UpdateWidthRows deletes the position and width rows and creates
    // them again from the items. A value not yet stored in an item would be lost.
    SaveProperties();
    if (row == rowAllowUserDefinedWidths)
        UpdateWidthRows();
}

// Copies the grid into every selected object. An invalid value means that the row does not exist
// or that the objects differ, and in both cases the object's own value stays. A value entered
// while several objects are selected therefore reaches each of them, and untouched mixed rows harm
// none.
void TExportedFieldsFrame::SaveProperties()
{
    TPropertyGrid *g = vgTableProps;
    auto value = [g](QStandardItem *row) { return row ? g->Value(row) : QVariant(); };
    for (TExportedObjectInfo *object : SelectedObjects()) {
        auto text = [&](QStandardItem *row, QString &target, bool trim) {
            const QVariant v = value(row);
            if (v.isValid())
                target = trim ? TrimRightBlanks(v.toString()) : v.toString();
        };
        auto flag = [&](QStandardItem *row, bool &target) {
            const QVariant v = value(row);
            if (v.isValid())
                target = v.toBool();
        };
        text(rowFileName, object->FileName, false);
        flag(rowDropExistingFile, object->DropExistingFile);
        flag(rowSplitToSeveralFiles, object->UseMultipleFiles);
        if (const QVariant v = value(rowRecordsPerFile); v.isValid())
            object->RecordsPerFile = v.toInt();
        text(rowDestTableName, object->DestTableName, false);
        flag(rowDropExistingDestTable, object->DropExistingDestTable);
        text(rowDirectory, object->ExportDir, false);
        // Filter and sorting texts lose trailing blanks here; file, table and folder names are
        // stored exactly as entered.
        text(rowFilter, object->FilterSql, true);
        text(rowSorting, object->OrderSql, true);
        flag(rowAllowUserDefinedWidths, object->TextAllowUserDefinedWidths);
    }
    // Field rows exist only for a single selection, so they need no loop over objects. Each row
    // writes straight to its own item.
    for (QStandardItem *row : FieldRows()) {
        TExportFieldItem *item = RowField(row);
        if (const QVariant v = g->Value(row); v.isValid())
            item->Exported = v.toBool();
        // Two children mean that the width rows are on show. Without them the item's stored
        // position and width remain unchanged.
        if (row->rowCount() == 2) {
            if (const QVariant v = g->Value(row->child(0)); v.isValid())
                item->TextStart = v.toInt();
            if (const QVariant v = g->Value(row->child(1)); v.isValid())
                item->TextWidth = v.toInt();
        }
    }
}

void TExportedFieldsFrame::vgTablePropsEllipsis(QStandardItem *row)
{
    if (row == rowFileName)
        SelectDestFile();
    else if (row == rowDirectory)
        SelectExportDir();
    else if (row == rowFilter)
        EditFilter();
    else if (row == rowSorting)
        EditSorting();
}

void TExportedFieldsFrame::SelectDestFile()
{
    // Commits text still being typed in the cell, so the dialog starts from what the user sees.
    vgTableProps->PostEditor();
    const QString current = vgTableProps->Value(rowFileName).toString();
    const QString ext = GetExportTypeExt(m_exportType);
    QFileDialog dialog(this, FieldsText("sdSaveDestFile", "Destination file"));
    dialog.setObjectName(QStringLiteral("sdSaveDestFile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The extension comes with its dot, and mid(1) drops it: ".csv" becomes "csv".
    dialog.setDefaultSuffix(ext.mid(1));
    // The filter text is "description|pattern|description|pattern"; the descriptions name
    // their patterns, which is what the dialog reads.
    const QStringList parts = FormatNamedText(QStringLiteral("sExportFileFilterFmt"),
                                              QStringLiteral("%s Files (*%s)|*%s|All Files "
                                                             "(*.*)|*.*"),
                                              {GetExportTypeName(m_exportType), ext, ext})
                                  .split(QLatin1Char('|'));
    // For ".csv" the split gives four parts: a description ending in "(*.csv)", then "*.csv", "All
    // Files (*.*)" and "*.*". Stepping by 2 keeps parts 0 and 2.
    QStringList filters;
    for (int i = 0; i < parts.size(); i += 2)
        filters.append(parts.at(i));
    dialog.setNameFilters(filters);
    const QFileInfo info(current);
    // A bare name has no folder of its own, so the dialog opens in the export folder; otherwise it
    // opens where the file's path points.
    if (current.isEmpty() || !current.contains(QLatin1Char('/')))
        dialog.setDirectory(m_defaultDirectory);
    else
        dialog.setDirectory(info.absolutePath());
    if (!current.isEmpty())
        dialog.selectFile(info.fileName());
    const int result = dialog.exec();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    // A file in the export folder is kept bare, so the project follows the folder.
    const QString folder = QDir::cleanPath(chosen.absolutePath());
    // Both paths are made absolute and cleaned, so a trailing slash or a ".." does not make the
    // same folder look different. The empty test is needed because QDir takes an empty path as the
    // current directory.
    const bool inDefault = !m_defaultDirectory.isEmpty()
                           && folder == QDir::cleanPath(QDir(m_defaultDirectory).absolutePath());
    vgTableProps->SetValue(rowFileName, inDefault ? chosen.fileName()
                                                  : chosen.absoluteFilePath());
    SaveProperties();
}

// Lets the user pick the BLOB folder and, unlike SelectDestFile, always stores the chosen path in
// full. A cancelled dialog changes nothing.
void TExportedFieldsFrame::SelectExportDir()
{
    vgTableProps->PostEditor();
    QFileDialog dialog(this, FieldsText("sbdExportDir", "BLOB folder"));
    dialog.setObjectName(QStringLiteral("sbdExportDir"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    dialog.setDirectory(vgTableProps->Value(rowDirectory).toString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    vgTableProps->SetValue(rowDirectory, dialog.selectedFiles().constFirst());
    SaveProperties();
}

// The common first step of both builders: commits the open cell editor and finds the source
// object. On null the user has already been told why, so callers just return.
ICoreFieldsOwner *TExportedFieldsFrame::BuilderObject()
{
    vgTableProps->PostEditor();
    ICoreFieldsOwner *object = GetFocusedCoreObject();
    if (!object) {
        // The builders need the table or view the focused node stands for.
        TExportedObjectInfo *focused = FocusedObject();
        ShowWarning(focused
                        ? FormatNamedText(QStringLiteral("sSourceObjectNotFound"),
                                          QStringLiteral("The table or view '%s' is not found "
                                                         "in the source database."),
                                          {focused->TableName})
                        : FieldsText("sFocusTableOrView", "Focus a table or view first."));
    }
    return object;
}

void TExportedFieldsFrame::EditFilter()
{
    ICoreFieldsOwner *object = BuilderObject();
    if (!object)
        return;
    // The builder changes a local copy, which goes into the grid only if the dialog was accepted.
    // If the selected objects have different filters, the row is empty and the builder starts with
    // no text; accepting then gives them all the new filter.
    QString text = vgTableProps->Value(rowFilter).toString();
    if (!ShowDataFilterBuilder(Database, object, text))
        return;
    vgTableProps->SetValue(rowFilter, text);
    SaveProperties();
}

void TExportedFieldsFrame::EditSorting()
{
    ICoreFieldsOwner *object = BuilderObject();
    if (!object)
        return;
    QString text = vgTableProps->Value(rowSorting).toString();
    // Parsing the stored sorting can throw, unlike a plain cancel, which returns false. Both leave
    // the row and the objects untouched.
    try {
        if (!ShowOrderBuilder(Database, object, text))
            return;
    } catch (const Exception &e) {
        ShowError(e.Message());   // a stored text the lists cannot show; it stays as it is
        return;
    }
    vgTableProps->SetValue(rowSorting, text);
    SaveProperties();
}

// ---- the actions --------------------------------------------------------------------------

void TExportedFieldsFrame::alFrameUpdate()
{
    // Enables the field actions only if the focus is on a field row. A position or width row is
    // not in the list, so indexOf gives -1 and everything is disabled. With three fields, row 0
    // can only move down, row 2 only up, and row 1 both ways.
    QStandardItem *row = vgTableProps->FocusedRow();
    const QList<QStandardItem *> rows = FieldRows();
    const int index = int(rows.indexOf(row));
    const bool fieldRow = index >= 0;
    aCheckAllFields->setEnabled(fieldRow);
    aUncheckAllFields->setEnabled(fieldRow);
    aInvertFields->setEnabled(fieldRow);
    aResetFields->setEnabled(fieldRow);
    aMoveUpField->setEnabled(fieldRow && index > 0);
    aMoveDownField->setEnabled(fieldRow && index < rows.size() - 1);
}

// Sets or flips the check box of each field row, then saves once at the end.
void TExportedFieldsFrame::SetFieldsChecked(bool value, bool invert)
{
    if (!catFields)
        return;
    vgTableProps->PostEditor();
    for (QStandardItem *row : FieldRows()) {
        if (invert)
            vgTableProps->SetValue(row, !vgTableProps->Value(row).toBool());
        else
            vgTableProps->SetValue(row, value);
    }
    SaveProperties();
}

// Moves the focused field one row up for -1 or down for 1. The enabled test is also the range
// check: it ensures that index is valid and that index + delta is a row, so rows.at below cannot
// run out of bounds.
void TExportedFieldsFrame::MoveField(int delta)
{
    UpdateActions();
    if (!(delta < 0 ? aMoveUpField : aMoveDownField)->isEnabled())
        return;
    vgTableProps->PostEditor();
    const QList<QStandardItem *> rows = FieldRows();
    QStandardItem *row = vgTableProps->FocusedRow();
    const int index = int(rows.indexOf(row));
    QStandardItem *other = rows.at(index + delta);
    TExportFieldItem *item = RowField(row);
    TExportFieldItem *passed = RowField(other);
    // The two items exchange places in the object's list, so the export follows the rows.
    const int itemIndex = item->Index();
    // Both indexes are read before either item moves, since the first SetIndex may shift the other
    // item. They need not be neighbours: the list can hold items that have no row, and those keep
    // their places between the two.
    const int passedIndex = passed->Index();
    item->SetIndex(passedIndex);
    passed->SetIndex(itemIndex);
    vgTableProps->MoveRow(row, other->row());
    // Expands the row again after the move, so that its position and width stay in view.
    vgTableProps->expand(row->index());
    SaveProperties();
}

void TExportedFieldsFrame::ResetFields()
{
    vgTableProps->PostEditor();
    if (!ConfirmYesNo(FieldsText("sResetFieldOrder", "Do you wish to restore the original fields "
                                               "order?")))
        return;
    // Drops the stored field list and builds it anew, so the check marks and widths are reset
    // along with the order the question mentions. If the server read fails, the old rows remain
    // and the save that follows writes back the same values.
    LoadProperties(true);
    SaveProperties();
}

// ---- validation ---------------------------------------------------------------------------

bool TExportedFieldsFrame::ValidateObjects()
{
    // Checks the objects in tree order and stops at the first problem, showing a message and
    // moving the focus to that object. It returns true if nothing was found or if the user agreed
    // to continue despite unchecked fields.
    vgTableProps->PostEditor();
    for (QTreeWidgetItemIterator it(tlExportedObjects); *it; ++it) {
        TExportedObjectInfo *object = NodeObject(*it);
        if (!object)
            continue;
        QString warning;
        // The checks run from general to detailed: a missing file name hides a missing table name,
        // and either one skips the field checks for this object.
        if (ExportTypeHasFilePerObject(m_exportType) && object->FileName.isEmpty()) {
            warning = FieldsText("sDestinationFileIsEmpty", "Destination file name is empty.");
        } else if (ExportTypeHasDestTable(m_exportType) && object->DestTableName.isEmpty()) {
            warning = ExportFormatHas(m_exportType, effDestSheet)
                          ? FieldsText("sDestinationSheetIsEmpty", "Sheet name is empty.")
                          : FieldsText("sDestinationTableIsEmpty", "Destination table name is empty.");
        } else {
            TExportFieldList *fields = object->Fields();
            // An empty list means that no fields were ever loaded for the object, not that the
            // user unchecked them, so it raises no question.
            bool anyExported = fields->Count() == 0;
            for (int i = 0; i < fields->Count() && !anyExported; ++i)
                anyExported = fields->GetItem(i)->Exported;
            if (!anyExported
                && !ConfirmYesNo(FormatNamedText(
                       QStringLiteral("sTableWithoutSelectedFields"),
                       QStringLiteral("Exported fields are not defined for the table '%s'.\r\n"
                                      "Do you wish to continue?"),
                       {object->TableName}))) {
                FocusObjectNode(object);
                return false;
            }
            // Positions are checked only if the user was allowed to change them for this object.
            if (ExportFormatHas(m_exportType, effFieldWidths)
                && object->TextAllowUserDefinedWidths) {
                // Holds the last column taken so far. After a field at 1 with width 11 it is 11,
                // so the next exported field must start at 12: 13 is a gap and 11 an overlap.
                // Before the first field it is 0, which makes 1 the only valid start.
                int end = 0;
                const TExportFieldItem *previous = nullptr;
                for (int i = 0; i < fields->Count() && warning.isEmpty(); ++i) {
                    const TExportFieldItem *item = fields->GetItem(i);
                    // A field left out takes no room, so the exported ones must join up without
                    // it. With starts 1, 12 and 32, unchecking the second field makes the third
                    // one fail with a gap.
                    if (!item->Exported)
                        continue;
                    // Has to be tested first. It guarantees a start of at least 1, so the overlap
                    // branch can only be reached after some field has raised end above 0, and
                    // previous is then set.
                    if (item->TextStart < 1 || item->TextWidth < 1) {
                        warning = FieldsText("sTextStartAndWidthMustMoreZero",
                                       "Both position and width must be > 0");
                    } else if (item->TextStart > end + 1) {
                        warning = previous
                                      ? FormatNamedText(
                                            QStringLiteral("sTextGapBetweenFields"),
                                            QStringLiteral("There is a gap between fields '%s' "
                                                           "and '%s'."),
                                            {previous->FieldName, item->FieldName})
                                      : FormatNamedText(
                                            QStringLiteral("sTextGapBeforeFirstField"),
                                            QStringLiteral("There is a gap before field '%s'."),
                                            {item->FieldName});
                    } else if (item->TextStart <= end) {
                        warning = FormatNamedText(
                            QStringLiteral("sTextFieldOverlapsWithPrev"),
                            QStringLiteral("Field '%s' overlaps with previous field '%s'."),
                            {item->FieldName, previous ? previous->FieldName : QString()});
                    } else {
                        // In this branch the field starts exactly at end + 1, so adding its width
                        // gives its last column.
                        end += item->TextWidth;
                        previous = item;
                    }
                }
            }
        }
        if (!warning.isEmpty()) {
            // The warning comes before the focus change, which reloads the grid if the object was
            // not the one selected.
            ShowWarning(warning);
            FocusObjectNode(object);
            return false;
        }
    }
    return true;
}
