#pragma once

// A read-only grid that runs one SQL text on the source database and shows its rows,
// fetching them as the view scrolls (the data set is forward-only: rows already read are
// kept, the rest stays on the server until needed). Values cannot be changed.

#include "core/ui/BaseFm.h"

#include <memory>

class QTableView;
class TCoreDatabase;
class TDataSet;
class TQueryParameters;
class TSimpleDataModel;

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

    /// The source database (not owned).
    void SetDatabase(TCoreDatabase *database) { m_database = database; }
    /// Runs \a sql (its parameters asked for, starting from \a savedParams); false when the
    /// question was cancelled (nothing shown). Errors of the server raise.
    bool Open(const QString &sql, TQueryParameters *savedParams);
    void Close();

    QTableView *grMain = nullptr;
    TDataSet *DataSet() const { return m_dataSet.get(); }
    TSimpleDataModel *Model() const { return m_model; }

private:
    void BuildColumns();

    TCoreDatabase *m_database = nullptr;
    std::unique_ptr<TDataSet> m_dataSet;
    TSimpleDataModel *m_model = nullptr;
};
