#pragma once

// The query dialog: one SQL query of the project, typed in the SQL view, run against the
// open source into the Data View (its parameters asked for), loaded from and saved to query
// files. Drawing a query needs the visual builder, which this dialog does not have yet: its
// design view says so.

#include "core/ui/BaseDialogF.h"

class QAction;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class TCoreDatabase;
class TQueryParameters;
class TSimpleDataFrame;
class TSQLEditFrame;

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

    QString GetQueryText() const;
    void SetQueryText(const QString &text);
    void SetViewMode(bool design);

    void aLoadQueryExecute();
    void aSaveQueryExecute();
    void aExecuteExecute();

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

protected:
    void alDialogUpdate() override;
    void done(int result) override;

private:
    TCoreDatabase *m_database = nullptr;
    TQueryParameters *m_queryParams = nullptr;
    QString m_name;
};

/// Runs the dialog for one query; true on OK (and only then \a sql is replaced).
bool ShowQueryBuilder(TCoreDatabase *database, const QString &name, QString &sql,
                      TQueryParameters *params);
