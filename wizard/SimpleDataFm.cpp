#include "wizard/SimpleDataFm.h"

#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "wizard/InputParamsF.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

/// The rows read so far of an open data set, and the rest on demand.
class TSimpleDataModel : public QAbstractTableModel
{
public:
    explicit TSimpleDataModel(QObject *parent) : QAbstractTableModel(parent) {}

    void Bind(TDataSet *dataSet)
    {
        beginResetModel();
        m_dataSet = dataSet;
        m_rows.clear();
        m_kinds.clear();
        m_names.clear();
        if (dataSet) {
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                m_kinds << GetPropertiesClass(dataSet->Field(i)->DataType);
                m_names << dataSet->Field(i)->DisplayLabel;
            }
        }
        endResetModel();
    }
    TColumnEditorKind Kind(int column) const { return m_kinds.value(column, cekText); }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_kinds.size());
    }
    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !parent.isValid() && m_dataSet && m_dataSet->Active() && !m_dataSet->Eof();
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        std::vector<QVariantList> batch;
        for (int n = 0; n < 256 && !m_dataSet->Eof(); ++n) {
            QVariantList row;
            for (int c = 0; c < m_dataSet->FieldCount(); ++c)
                row << Read(c);
            batch.push_back(row);
            m_dataSet->Next();
        }
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + batch.size()) - 1);
        for (auto &row : batch)
            m_rows.push_back(std::move(row));
        endInsertRows();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        const QVariant &value = m_rows[size_t(index.row())].at(index.column());
        const TColumnEditorKind kind = Kind(index.column());
        if (role == Qt::CheckStateRole && kind == cekCheckBox && !value.isNull())
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole && (kind == cekSpin || kind == cekCurrency))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole && kind == cekMemo)
            return value;
        if (role != Qt::DisplayRole || value.isNull() || kind == cekCheckBox)
            return QVariant();
        if (kind == cekBlob)
            return QStringLiteral("(BLOB)");
        if (kind == cekMemo)
            return value.toString().section(QLatin1Char('\n'), 0, 0);
        return value;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        return orientation == Qt::Horizontal ? QVariant(m_names.value(section))
                                             : QVariant(section + 1);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    QVariant Read(int column) const
    {
        const TField *field = m_dataSet->Field(column);
        if (field->IsNull())
            return QVariant();
        switch (Kind(column)) {
        case cekCheckBox: return field->AsBoolean();
        case cekBlob: return QStringLiteral("(BLOB)");
        case cekDate:
            return field->DataType == ftDate
                       ? field->AsDateTime().date().toString(Qt::ISODate)
                       : field->AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case cekTime: return field->AsDateTime().time().toString(QStringLiteral("HH:mm:ss"));
        default: return field->AsString();
        }
    }

    TDataSet *m_dataSet = nullptr;
    std::vector<QVariantList> m_rows;
    QList<TColumnEditorKind> m_kinds;
    QStringList m_names;
};

TColumnEditorKind GetPropertiesClass(int fieldType)
{
    switch (fieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return cekSpin;
    case ftBoolean: return cekCheckBox;
    case ftCurrency: return cekCurrency;
    case ftDate:
    case ftDateTime:
        return cekDate;
    case ftTime: return cekTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftOraBlob:
        return cekBlob;
    case ftMemo:
    case ftOraClob:
        return cekMemo;
    default: return cekText;
    }
}

TSimpleDataFrame::TSimpleDataFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("SimpleDataFrame"));
    grMain = new QTableView(this);
    grMain->setObjectName(QStringLiteral("grMain"));
    grMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    grMain->verticalHeader()->setVisible(true);   // the row indicator
    grMain->setWordWrap(false);
    m_model = new TSimpleDataModel(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grMain);
}

TSimpleDataFrame::~TSimpleDataFrame() { Close(); }

bool TSimpleDataFrame::Open(const QString &sql, TQueryParameters *savedParams)
{
    Close();
    m_dataSet = m_database->CreateQuery(sql, qfParseParams);
    if (!AskDataSetParameters(m_dataSet.get(), savedParams))
        return false;
    m_dataSet->Open();
    BuildColumns();
    return true;
}

void TSimpleDataFrame::BuildColumns()
{
    m_model->Bind(m_dataSet.get());
    m_model->fetchMore(QModelIndex());   // the first rows at once; the view asks for more
    grMain->setModel(m_model);
    grMain->resizeColumnsToContents();
}

void TSimpleDataFrame::Close()
{
    grMain->setModel(nullptr);
    m_model->Bind(nullptr);
    if (m_dataSet) {
        if (m_dataSet->Active())
            m_dataSet->Close();
        TCoreDatabase::ReleaseDataSet(m_dataSet);
    }
}
