#include "core/meta/DataSet.h"

#include <algorithm>

namespace {

const char *const kFieldTypeNames[] = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
    "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
    "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
    "ftWideMemo", "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte",
    "ftExtended"};

} // namespace

QString FieldTypeName(TFieldType type)
{
    const int i = int(type);
    if (i < 0 || i >= int(std::size(kFieldTypeNames)))
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(kFieldTypeNames[i]);
}

bool IsBlobFieldType(TFieldType type)
{
    switch (type) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

// ---- TTimeStamp ----

QDateTime TTimeStamp::ToDateTime() const
{
    return QDateTime(Date(), QTime(Hour, Minute, Second, Microsecond / 1000), Qt::UTC);
}

TTimeStamp TTimeStamp::FromDateTime(const QDateTime &value)
{
    TTimeStamp t;
    if (!value.isValid())
        return t;
    value.date().getDate(&t.Year, &t.Month, &t.Day);
    const QTime time = value.time();
    t.Hour = time.hour();
    t.Minute = time.minute();
    t.Second = time.second();
    t.Microsecond = time.msec() * 1000;
    return t;
}

// ---- TField ----

TField::TField(TDataSet *dataSet, int index) : m_dataSet(dataSet), m_index(index) {}

bool TField::IsNull() const { return m_dataSet->ValueIsNull(m_index); }
QString TField::AsString() const { return m_dataSet->ValueAsString(m_index); }
int TField::AsInteger() const { return int(m_dataSet->ValueAsLargeInt(m_index)); }
qint64 TField::AsLargeInt() const { return m_dataSet->ValueAsLargeInt(m_index); }
double TField::AsFloat() const { return m_dataSet->ValueAsFloat(m_index); }
bool TField::AsBoolean() const { return m_dataSet->ValueAsBoolean(m_index); }
TBcd TField::AsBCD() const { return m_dataSet->ValueAsBcd(m_index); }
QDateTime TField::AsDateTime() const { return m_dataSet->ValueAsDateTime(m_index); }
QByteArray TField::AsBytes() const { return m_dataSet->ValueAsBytes(m_index); }
TTimeStamp TField::AsTimeStamp() const { return m_dataSet->ValueAsTimeStamp(m_index); }

bool TField::AsUtf8View(QByteArrayView &out) const
{
    return m_dataSet->ValueAsUtf8(m_index, out);
}

// ---- TDataSet ----

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

void TDataSet::SetSQL(const QString &sql)
{
    if (m_active)
        throw EDataSetError(QStringLiteral("Cannot change the SQL text of an open data set"));
    m_sql = sql;
    SQLChanged();
}

TParam *TDataSet::FindParam(const QString &name)
{
    for (TParam &p : m_params)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

void TDataSet::SetParam(const QString &name, const QVariant &value, TFieldType type)
{
    TParam *p = FindParam(name);
    if (!p) {
        m_params.push_back(TParam{name, type, value, true});
        return;
    }
    p->Value = value;
    p->Bound = true;
    if (type != ftUnknown)
        p->DataType = type;
}

void TDataSet::Open()
{
    if (m_active)
        return;
    ClearFields();
    DoOpen();
    m_active = true;
    m_bof = true;
    m_recNo = 1;
    try {
        m_eof = !DoFetch();
    } catch (...) {
        Close();
        throw;
    }
}

void TDataSet::Close()
{
    if (!m_active)
        return;
    m_active = false;
    m_eof = true;
    m_bof = true;
    DoClose();
}

void TDataSet::Next()
{
    if (!m_active)
        throw EDataSetError(QStringLiteral("Cannot perform this operation on a closed data set"));
    if (m_eof)
        return;
    m_bof = false;
    ++m_recNo;
    m_eof = !DoFetch();
}

TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return f;
    throw EDataSetError(QStringLiteral("Field '%1' not found").arg(name));
}

bool TDataSet::ValueAsBoolean(int col)
{
    return ValueAsLargeInt(col) != 0;
}

TTimeStamp TDataSet::ValueAsTimeStamp(int col)
{
    return TTimeStamp::FromDateTime(ValueAsDateTime(col));
}

bool TDataSet::ValueAsUtf8(int, QByteArrayView &)
{
    return false;
}

TBcd TDataSet::ValueAsBcd(int col)
{
    TBcd b;
    if (!TryStrToBcd(ValueAsString(col), b))
        throw EDataSetError(QStringLiteral("Value of field '%1' is not a decimal number")
                                .arg(Field(col)->FieldName));
    return b;
}

TField *TDataSet::AddField(const QString &name, TFieldType type, int size, int precision,
                           int scale)
{
    auto f = std::make_unique<TField>(this, int(m_fields.size()));
    f->FieldName = name;
    f->DisplayLabel = name;
    f->DataType = type;
    f->Size = size;
    f->Precision = precision;
    f->Scale = scale;
    m_fields.push_back(std::move(f));
    return m_fields.back().get();
}

void TDataSet::ListParams(const QStringList &names)
{
    std::vector<TParam> listed;
    for (const QString &name : names) {
        const bool seen = std::any_of(listed.begin(), listed.end(), [&](const TParam &p) {
            return p.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (seen)
            continue;
        const TParam *old = FindParam(name);
        listed.push_back(old ? *old : TParam{name, ftUnknown, QVariant(), false});
    }
    m_params = std::move(listed);
}

void TDataSet::ClearFields()
{
    m_fields.clear();
}

void TDataSet::Cancel() {}
