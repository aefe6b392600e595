#pragma once

// The wizard's page "Fields to Export": the exported objects as a tree on the left, and on the
// right a property grid with, for the selected objects, their result file or BLOB folder,
// sheet or table name, splitting, filter and sorting, and for one selected object its fields
// (checked, ordered, and for fixed-width text placed). Edits go at once into the project's
// objects; ValidateObjects checks them on Next.

#include "core/ui/BaseFm.h"

#include <QIcon>
#include <QStringList>
#include <QVariant>

#include <memory>

class QAction;
class QMenu;
class QStandardItem;
class QTreeWidget;
class QTreeWidgetItem;
class TCoreDatabase;
class TCoreField;
class TDataSet;
class TExportFieldItem;
class TExportObjectList;
class TExportedObjectInfo;
class TField;
class TPropertyGrid;
class TWorkConnection;
class ICoreFieldsOwner;

class TExportedFieldsFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TExportedFieldsFrame(QWidget *parent = nullptr);
    ~TExportedFieldsFrame() override;

    /// The source database (not owned); null until connected.
    TCoreDatabase *Database = nullptr;

    void SetBarManager(TBarManager *manager) override;
    void SetExportType(int format);
    int ExportType() const { return m_exportType; }
    void SetDefaultDirectory(const QString &folder) { m_defaultDirectory = folder; }
    /// Shows the objects of \a objects (not owned; edited in place) and selects the first.
    void LoadObjects(TExportObjectList *objects);
    /// Checks every object; false (with the failing object focused) keeps the wizard here.
    bool ValidateObjects();

    /// The width of a fixed-width text column for a data-set field.
    static int GetDefaultTextWidth(const TField &field);

    QTreeWidget *tlExportedObjects = nullptr;
    TPropertyGrid *vgTableProps = nullptr;
    QAction *aCheckAllFields = nullptr;
    QAction *aUncheckAllFields = nullptr;
    QAction *aInvertFields = nullptr;
    QAction *aMoveUpField = nullptr;
    QAction *aMoveDownField = nullptr;
    QAction *aResetFields = nullptr;

    // The grid's rows while shown (null otherwise).
    QStandardItem *rowDirectory = nullptr;
    QStandardItem *rowFileName = nullptr;
    QStandardItem *rowDropExistingFile = nullptr;
    QStandardItem *rowSplitToSeveralFiles = nullptr;
    QStandardItem *rowRecordsPerFile = nullptr;
    QStandardItem *rowDestTableName = nullptr;
    QStandardItem *rowDropExistingDestTable = nullptr;
    QStandardItem *rowFilter = nullptr;
    QStandardItem *rowSorting = nullptr;
    QStandardItem *rowAllowUserDefinedWidths = nullptr;
    QStandardItem *catFields = nullptr;

protected:
    void alFrameUpdate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// What the server says of a query's or an object's columns: names and default widths.
    struct TServerColumns
    {
        bool Read = false;   ///< asked for (a query the server refuses gives no columns)
        QStringList Names;
        QList<int> Widths;
    };

    void tlExportedObjectsSelectionChanged();
    void vgTablePropsEdited(QStandardItem *row);
    void vgTablePropsEllipsis(QStandardItem *row);
    void LoadProperties(bool resetFields);
    void LoadTableFields(TExportedObjectInfo *object, bool resetFields,
                         const TServerColumns &columns);
    void LoadQueryFields(TExportedObjectInfo *object, bool resetFields,
                         const TServerColumns &columns);
    QStandardItem *AddFieldRow(TExportFieldItem *item);
    void SaveProperties();
    void UpdateWidthRows();
    void SelectDestFile();
    void SelectExportDir();
    /// The focused table or view for a builder; warns and gives null when there is none.
    ICoreFieldsOwner *BuilderObject();
    void EditFilter();
    void EditSorting();
    void SetFieldsChecked(bool value, bool invert);
    void MoveField(int delta);
    void ResetFields();
    QList<QStandardItem *> FieldRows() const;
    /// The selected object nodes' objects, in selection order.
    QList<TExportedObjectInfo *> SelectedObjects() const;
    TExportedObjectInfo *FocusedObject() const;
    /// The table or view of the focused object; null for a query or an unknown object.
    ICoreFieldsOwner *GetFocusedCoreObject() const;
    /// Reads on the work connection what showing \a object's fields needs from the server:
    /// a table's or view's field list not loaded yet (into the source's model), the columns
    /// of a query or the default widths. Raises EAbort after a stop, the server's error else.
    TServerColumns ReadServerColumns(TExportedObjectInfo *object, bool resetFields,
                                     bool fixedWidth);
    void FocusObjectNode(TExportedObjectInfo *object);
    void ClearRowReferences();

    std::unique_ptr<TWorkConnection> m_work;
    TExportObjectList *m_objects = nullptr;
    int m_exportType = 0;
    QString m_defaultDirectory;
    bool m_loading = false;
    QTreeWidgetItem *m_tables = nullptr;
    QTreeWidgetItem *m_views = nullptr;
    QTreeWidgetItem *m_queries = nullptr;
    QMenu *m_popup = nullptr;
    QIcon m_fieldIcon;
};
