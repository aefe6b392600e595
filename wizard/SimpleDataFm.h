#pragma once

// A read-only grid that runs one SQL text on the source database and shows its rows,
// fetching them as the view scrolls (the data set is forward-only: rows already read are
// kept, the rest stays on the server until needed). Values cannot be changed.
//
// The query and each fetch run on a worker with a work connection of the frame's own (a
// clone of the source), under the wait window with Stop: the window never waits on the
// server. A stopped or failed fetch keeps the rows shown and fetches no more.

#include "core/ui/BaseFm.h"

#include <memory>

class QTableView;
class TCoreDatabase;
class TDataSet;
class TQueryParameters;
class TSimpleDataModel;
class TWorkConnection;

/// How a column of a field type is shown.
enum TColumnEditorKind {
    cekText, cekSpin, cekCheckBox, cekCurrency, cekDate, cekTime, cekBlob, cekMemo
};
/// The column kind of a field type.
TColumnEditorKind GetPropertiesClass(int fieldType);

class TSimpleDataFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TSimpleDataFrame(QWidget *parent = nullptr);
    ~TSimpleDataFrame() override;

    /// The source database (not owned); the frame's queries run on a clone of it.
    void SetDatabase(TCoreDatabase *database);
    /// Runs \a sql (its parameters asked for, starting from \a savedParams); false when the
    /// question was cancelled (nothing shown). Errors of the server raise; a stop raises
    /// EAbort. Either way the rows shown before stay.
    bool Open(const QString &sql, TQueryParameters *savedParams);
    void Close();

    QTableView *grMain = nullptr;
    /// The open data set (on the work connection, idle between fetches), or null.
    TDataSet *DataSet() const;
    TSimpleDataModel *Model() const { return m_model; }

private:
    struct THeld;
    void FetchMore();
    /// Frees the data set: on a worker while the server may still hold rows of it (a
    /// forward-only reader drains them on close).
    void Release();

    std::unique_ptr<TWorkConnection> m_work;
    std::shared_ptr<THeld> m_held;
    TSimpleDataModel *m_model = nullptr;
    bool m_fetching = false;
};
