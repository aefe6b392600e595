#include "wizard/SimpleDataFm.h"

#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MsgDialogs.h"
#include "wizard/InputParamsF.h"
#include "wizard/WorkConnection.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

/// The rows one fetch reads.
constexpr int FetchBatchRows = 256;

/// A value as the grid shows it, read on the worker from the data set's current row.
QVariant ReadValue(const TField *field, TColumnEditorKind kind)
{
    if (field->IsNull())
        return QVariant();
    switch (kind) {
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

QString ExecutingText()
{
    return GetNamedText(QStringLiteral("sExecutingQuery"), QStringLiteral("Executing query..."));
}

} // namespace

/// The rows read so far of the frame's query; asks the frame for more as the view scrolls.
class TSimpleDataModel : public QAbstractTableModel
{
public:
    explicit TSimpleDataModel(QObject *parent) : QAbstractTableModel(parent) {}

    /// Called (once until Append) when the view wants more rows than there are.
    std::function<void()> OnWantMore;

    void Bind(const QList<TColumnEditorKind> &kinds, const QStringList &names)
    {
        beginResetModel();
        m_rows.clear();
        m_kinds = kinds;
        m_names = names;
        m_more = false;
        m_asked = false;
        endResetModel();
    }
    void Append(std::vector<QVariantList> &batch, bool more)
    {
        m_asked = false;
        m_more = more;
        if (batch.empty())
            return;
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + batch.size()) - 1);
        for (auto &row : batch)
            m_rows.push_back(std::move(row));
        endInsertRows();
    }
    /// No more rows come (the end, a stop or a failure); the rows read stay.
    void EndRows()
    {
        m_more = false;
        m_asked = false;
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
        return !parent.isValid() && m_more && !m_asked;
    }
    void fetchMore(const QModelIndex &parent) override
    {
        // The rows come from a job on a worker, started from the event loop: the view asks
        // from inside its layout, where no wait may begin.
        if (!canFetchMore(parent) || !OnWantMore)
            return;
        m_asked = true;
        OnWantMore();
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
    std::vector<QVariantList> m_rows;
    QList<TColumnEditorKind> m_kinds;
    QStringList m_names;
    bool m_more = false;    ///< the data set has rows not read yet
    bool m_asked = false;   ///< the frame was asked for them and has not answered yet
};

/// The frame's data set on the work connection, shared with the jobs that use it: after a
/// stop the worker frees it (before its connection) and the frame lets go of it.
struct TSimpleDataFrame::THeld
{
    std::unique_ptr<TDataSet> DataSet;
    QList<TColumnEditorKind> Kinds;
    bool More = false;
    /// Reads up to \a count rows on the worker; More tells whether rows are left.
    std::vector<QVariantList> Read(int count)
    {
        std::vector<QVariantList> rows;
        for (int n = 0; n < count && !DataSet->Eof(); ++n) {
            QVariantList row;
            for (int c = 0; c < DataSet->FieldCount(); ++c)
                row << ReadValue(DataSet->Field(c), Kinds.value(c, cekText));
            rows.push_back(std::move(row));
            DataSet->Next();
        }
        More = !DataSet->Eof();
        return rows;
    }
    static void Free(const std::shared_ptr<THeld> &held)
    {
        if (held && held->DataSet)
            TCoreDatabase::ReleaseDataSet(held->DataSet);
    }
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

TSimpleDataFrame::TSimpleDataFrame(QWidget *parent)
    : TBaseFrame(parent), m_work(std::make_unique<TWorkConnection>(this))
{
    setObjectName(QStringLiteral("SimpleDataFrame"));
    grMain = new QTableView(this);
    grMain->setObjectName(QStringLiteral("grMain"));
    grMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    grMain->verticalHeader()->setVisible(true);   // the row indicator
    grMain->setWordWrap(false);
    m_model = new TSimpleDataModel(this);
    m_model->OnWantMore = [this] {
        QTimer::singleShot(0, this, [this] { FetchMore(); });
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grMain);
}

TSimpleDataFrame::~TSimpleDataFrame() { Close(); }

void TSimpleDataFrame::SetDatabase(TCoreDatabase *database)
{
    Close();
    m_work->SetSource(database);
}

TDataSet *TSimpleDataFrame::DataSet() const
{
    return m_held ? m_held->DataSet.get() : nullptr;
}

bool TSimpleDataFrame::Open(const QString &sql, TQueryParameters *savedParams)
{
    // The rows shown stay until the new ones come; the old data set goes first, on the
    // worker (a reader that has not reached its end would drain the rest from the server).
    std::shared_ptr<THeld> old = std::move(m_held);
    m_model->EndRows();
    auto held = std::make_shared<THeld>();
    const auto dropped = [old, held](TCoreDatabase &) {
        THeld::Free(held);
        THeld::Free(old);
    };
    m_work->Run(
        [old, held, sql](TCoreDatabase &db) {
            THeld::Free(old);
            held->DataSet = db.CreateQuery(sql, qfParseParams);
        },
        ExecutingText(), dropped);
    if (!AskDataSetParameters(held->DataSet.get(), savedParams)) {
        THeld::Free(held);
        return false;
    }
    TDataSet *dataSet = held->DataSet.get();
    auto names = std::make_shared<QStringList>();
    auto rows = std::make_shared<std::vector<QVariantList>>();
    try {
        m_work->Run(
            [held, names, rows](TCoreDatabase &) {
                held->DataSet->Open();
                for (int i = 0; i < held->DataSet->FieldCount(); ++i) {
                    held->Kinds << GetPropertiesClass(held->DataSet->Field(i)->DataType);
                    *names << held->DataSet->Field(i)->DisplayLabel;
                }
                *rows = held->Read(FetchBatchRows);
            },
            ExecutingText(), [held](TCoreDatabase &) { THeld::Free(held); },
            [dataSet] { dataSet->Cancel(); });
    } catch (const EAbort &) {
        throw;   // the worker frees the data set
    } catch (...) {
        THeld::Free(held);
        throw;
    }
    m_held = held;
    m_model->Bind(held->Kinds, *names);
    m_model->Append(*rows, held->More);
    grMain->setModel(m_model);
    grMain->resizeColumnsToContents();
    return true;
}

void TSimpleDataFrame::FetchMore()
{
    if (m_fetching || !m_held || !m_held->More)
        return;
    m_fetching = true;
    std::shared_ptr<THeld> held = m_held;
    TDataSet *dataSet = held->DataSet.get();
    auto rows = std::make_shared<std::vector<QVariantList>>();
    try {
        m_work->Run([held, rows](TCoreDatabase &) { *rows = held->Read(FetchBatchRows); },
                    ExecutingText(), [held](TCoreDatabase &) { THeld::Free(held); },
                    [dataSet] { dataSet->Cancel(); });
    } catch (const EAbort &) {
        m_fetching = false;
        m_held.reset();   // freed by the worker
        m_model->EndRows();
        return;
    } catch (const Exception &e) {
        m_fetching = false;
        m_model->EndRows();
        Release();
        ShowError(e.Message());
        return;
    }
    m_fetching = false;
    m_model->Append(*rows, held->More);
}

void TSimpleDataFrame::Release()
{
    std::shared_ptr<THeld> held = std::move(m_held);
    if (!held || !held->DataSet)
        return;
    if (held->DataSet->Active() && !held->DataSet->Eof())
        m_work->DropLater([held](TCoreDatabase &) { THeld::Free(held); });
    else
        THeld::Free(held);
}

void TSimpleDataFrame::Close()
{
    grMain->setModel(nullptr);
    m_model->Bind({}, {});
    Release();
}
