#pragma once

// The objects page: which tables, views and queries of the open source database are exported.
// Tables and views are chosen in dual lists (grouped by schema where the database has them);
// queries are kept in a list of their own and written in the query dialog. Leaving the page
// rebuilds the project's object list: objects already there keep every setting, new ones get
// their file name, BLOB folder and destination table name here (unique within the one call).

#include "core/ui/BaseFm.h"

#include <QStringList>

class QAction;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCoreDatabase;
class TcxDualList;
class TExportedObjectInfo;
class TExportObjectList;
class TQueryParameters;

class TSelectObjectsFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TSelectObjectsFrame(QWidget *parent = nullptr);
    ~TSelectObjectsFrame() override;

    /// The format of the project; the dump-utility formats choose tables only.
    void SetExportType(int exportType);
    int ExportType() const { return m_exportType; }
    /// The folder of the BLOB export and whether each object gets its own folder there.
    QString BaseExportDir;
    bool BlobSeparateDirs = false;

    /// Fills the page from \a database and the chosen \a objects (not changed).
    void LoadObjects(TCoreDatabase *database, const TExportObjectList &objects);
    /// The objects of \a objects that the page does not show after LoadObjects: tables and
    /// views the database lacks, views and queries a tables-only format leaves out. Storing
    /// the page would drop them.
    QList<const TExportedObjectInfo *> MissingObjects(const TExportObjectList &objects) const;
    /// Replaces \a objects by the choice.
    void StoreObjects(TExportObjectList &objects);
    /// Chosen tables, views and queries (a schema group counts once); zero: nothing chosen.
    int GetSelectedCount() const;

    /// "Query n", one above the largest n among the queries' names.
    QString NextQueryName() const;
    /// A new query node with copies of \a sql and \a params; returns it.
    QTreeWidgetItem *AddQueryNode(const QString &name, const TQueryParameters *params,
                                  const QStringList &sql);
    /// The SQL text of the query node \a node.
    static QStringList QuerySQL(const QTreeWidgetItem *node);
    static TQueryParameters *QueryParams(const QTreeWidgetItem *node);

    void aNewQueryExecute();
    void aEditQueryExecute();
    void aDeleteQueryExecute();
    void aRenameQueryExecute();
    /// Page captions with the counts, then OnChange.
    void UpdateCaptions();

    QTabWidget *pcSourceObjectsToExport = nullptr;
    QWidget *tsExportedTables = nullptr;
    QWidget *tsExportedViews = nullptr;
    QWidget *tsExportedQueries = nullptr;
    TcxDualList *dlExportedTables = nullptr;
    TcxDualList *dlExportedViews = nullptr;
    QTreeWidget *tlExportedQueries = nullptr;
    QPushButton *bNewQuery = nullptr;
    QPushButton *bEditQuery = nullptr;
    QPushButton *bDeleteQuery = nullptr;
    QPushButton *bRenameQuery = nullptr;
    QAction *aNewQuery = nullptr;
    QAction *aEditQuery = nullptr;
    QAction *aDeleteQuery = nullptr;
    QAction *aRenameQuery = nullptr;

signals:
    /// After every change of the choice.
    void OnChange();

protected:
    void alFrameUpdate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillExportedObject(TExportedObjectInfo *object, const QString &name, int type,
                            const TExportObjectList &old);
    QString MakeObjectFileName(const QString &name);
    QString MakeDestTableName(const QString &text);
    QString MakeBlobExportDir(const QString &name);
    bool ViewsVisible() const;
    bool TablesOnly() const;

    TCoreDatabase *m_database = nullptr;
    int m_exportType = 0;
    QStringList m_usedFileNames;
    QStringList m_usedDestTableNames;
    QStringList m_usedExportDirs;
};
