#pragma once

// The query dialog: one SQL query of the project, drawn in the design view (the visual query
// builder fed from the open source's own lists of tables and views, its dialect's catalog SQL
// and column probes run on a worker) or typed in the SQL view, run against the source into the
// Data View (its parameters asked for), loaded from and saved to query files. The dialect
// comes from the source's server kind (ZtvHelper).

#include "core/ui/BaseDialogF.h"

#include <memory>

namespace Qb {
class TztBaseSyntaxProvider;
class TztEventMetadataProvider;
class TztQueryBuilder;
class TztQueryBuilderWidget;
class TztSQLBuilderPlainText;
} // namespace Qb

class QAction;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class TBarManager;
class TCoreDatabase;
class TQueryParameters;
class TSimpleDataFrame;
class TSQLEditFrame;
class TWorkConnection;

class TfmQueryBuilder : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmQueryBuilder(QWidget *parent = nullptr);
    ~TfmQueryBuilder() override;

    /// Shows the dialog for the query \a name; on OK \a sql becomes its text. \a params
    /// (the caller's) takes the values confirmed when the query is executed, OK or not.
    bool Execute(TCoreDatabase *database, const QString &name, QString &sql,
                 TQueryParameters *params);

    /// The design view's text (written by the plain-text builder) or the editor's.
    QString GetQueryText() const;
    void SetQueryText(const QString &text);
    /// Shows the design or the SQL view, converting the text; a text the builder cannot
    /// read keeps the SQL view (its message shown). True when the asked view shows.
    bool SetViewMode(bool design);
    bool IsDesignView() const;

    void aLoadQueryExecute();
    void aSaveQueryExecute();
    void aExecuteExecute();

    /// The toolbar manager (categories "Default" and "Query"); the SQL view builds its
    /// context menu in it.
    TBarManager *bmMain = nullptr;
    QToolBar *tbQuery = nullptr;
    QAction *aLoadQuery = nullptr;
    QAction *aSaveQuery = nullptr;
    QAction *aExecute = nullptr;
    QAction *aSQLView = nullptr;
    QAction *aDesignView = nullptr;
    QTabWidget *pcQueryBuilder = nullptr;
    QWidget *tsQuery = nullptr;
    QWidget *tsResult = nullptr;
    QStackedWidget *pcQuery = nullptr;
    QWidget *tsDesignView = nullptr;
    TSQLEditFrame *SQLEditFrame = nullptr;
    TSimpleDataFrame *DataFrame = nullptr;
    Qb::TztQueryBuilder *ztQueryBuilder = nullptr;
    Qb::TztQueryBuilderWidget *ztQueryBuilderWidget = nullptr;
    Qb::TztSQLBuilderPlainText *ztSQLBuilderPlainText = nullptr;

protected:
    void alDialogUpdate() override;
    void done(int result) override;
    void showEvent(QShowEvent *event) override;

private:
    void SetDatabase(TCoreDatabase *database);
    /// Moves the keyboard focus into the view shown, unless it is there already.
    void FocusCurrentView();
    void FeedMetadataProvider();

    /// The connection the builder's own SQL runs on (a clone of the source, on a worker).
    std::unique_ptr<TWorkConnection> m_work;
    std::unique_ptr<Qb::TztBaseSyntaxProvider> m_ownSyntaxProvider;
    std::unique_ptr<Qb::TztEventMetadataProvider> m_metadataProvider;
    bool m_switchingView = false;
    bool m_metadataLoaded = false;
    TCoreDatabase *m_database = nullptr;
    TQueryParameters *m_queryParams = nullptr;
    QString m_name;
};

/// Runs the dialog for one query; true on OK (and only then \a sql is replaced).
bool ShowQueryBuilder(TCoreDatabase *database, const QString &name, QString &sql,
                      TQueryParameters *params);
