/*
 * Reads the rows of a catalog query into a list of fields. The base class owns the loop: it opens
 * the source, walks the rows, finds or adds the field each row names, then copies the attributes
 * the fetcher says it has, and closes the source at the end. A middle class turns raw column
 * values into flags, the dataset class supplies values from bound columns, and the query class
 * runs the SQL and owns the resulting data set. Columns must be bound by Open before a value
 * getter is called.
 */
#include "querybuilder/core/ztMetadataFieldsFetchers.h"

#include "core/meta/DataSet.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataFetchers.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

namespace Qb {

TztBaseMetadataFieldsFetcher::~TztBaseMetadataFieldsFetcher() = default;

// Leaves the name empty, which Fetch takes as a row to skip, so a subclass must override this to
// deliver fields.
void TztBaseMetadataFieldsFetcher::GetName(TSQLQualifiedName *name)
{
    name->Clear();
}

// Merges rows into the list by name, so a field that is already there is updated rather than added
// twice. Descriptions are filled only while empty, so the first text wins; type, size, flags and
// the rest are overwritten by each later row of the same name.
void TztBaseMetadataFieldsFetcher::Fetch(TztMetadataFieldsList *fields)
{
    Open();
    try {
        InUpdateBracket(fields, [&] {
            First();
            TastPtr<TSQLQualifiedName> name(new TSQLQualifiedName(m_context));
            while (!Eof()) {
                name->Clear();
                GetName(name.get());
                if (IsQualifiedNameEmpty(name.get())) {
                    // Advance before continuing, or the loop would stay on this nameless row
                    // forever.
                    Next();
                    continue;
                }
                const int index = fields->IndexOfName(name.get());
                TztMetadataField *field = nullptr;
                if (index < 0) {
                    field = fields->AddField();
                    field->SetName(name.get());
                } else {
                    field = fields->GetField(index);
                }
                InUpdateBracket(field, [&] {
                    if (field->ShortDescription.isEmpty() && HasShortDescription())
                        field->ShortDescription = GetShortDescription();
                    if (field->LongDescription.isEmpty() && HasLongDescription())
                        field->LongDescription = GetLongDescription();
                    // The length part is cut off the type, as size and scale have their own
                    // members: "numeric(10,2)" is stored as "numeric", and "varchar (20)" as
                    // "varchar" once trimmed.
                    if (HasFieldTypeName()) {
                        QString type = GetFieldTypeName();
                        const qsizetype paren = type.indexOf(u'(');
                        if (paren >= 0)
                            type.truncate(paren);
                        field->FieldTypeName = type.trimmed();
                    }
                    if (HasSize())
                        field->Size = GetSize();
                    if (HasPrecision())
                        field->Precision = GetPrecision();
                    if (HasScale())
                        field->Scale = GetScale();
                    if (HasPrimaryKey())
                        field->PrimaryKey = GetPrimaryKey();
                    if (HasNullable())
                        field->Nullable = GetNullable();
                    if (HasReadOnly())
                        field->ReadOnly = GetReadOnly();
                    field->Changed();
                });
                Next();
            }
        });
    } catch (...) {
        // Release the source on failure too, then let the caller see the original error.
        Close();
        throw;
    }
    Close();
}

namespace {

/// The flag rule: an empty value gives \a fallback; a boolean is the answer; a configured
/// "true" value decides by matching, else a configured "false" value by not matching; else
/// the value converted (numbers, boolean words), or \a fallback when it does not convert.
bool FlagValue(const QVariant &value, const QVariant &trueValue, const QVariant &falseValue,
               bool fallback)
{
    auto empty = [](const QVariant &v) { return !v.isValid() || v.isNull(); };
    if (empty(value))
        return fallback;
    // Tested before the configured values, so a column of real booleans ignores them.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Once a "true" value is configured, the "false" value is not consulted: with "YES" as true,
    // both "NO" and an unexpected "X" give false.
    if (!empty(trueValue))
        return VarMatchesAny(value, trueValue);
    // Reached only without a "true" value: with "N" as false, "Y" and any other non-matching value
    // give true.
    if (!empty(falseValue))
        return !VarMatchesAny(value, falseValue);
    bool ok = false;
    const bool b = VarToBool(value, &ok);
    return ok ? b : fallback;
}

} // namespace

bool TztBaseMetadataFieldsFetcherVariants::GetPrimaryKey()
{
    return FlagValue(GetPrimaryKeyValue(), PrimaryKeyTrueValue, PrimaryKeyFalseValue, false);
}

// A null or unbound column means nullable, unlike the other two flags, which fall back to false.
bool TztBaseMetadataFieldsFetcherVariants::GetNullable()
{
    return FlagValue(GetNullableValue(), NullableTrueValue, NullableFalseValue, true);
}

bool TztBaseMetadataFieldsFetcherVariants::GetReadOnly()
{
    return FlagValue(GetReadOnlyValue(), ReadOnlyTrueValue, ReadOnlyFalseValue, false);
}

void TztMetadataFieldsFetcherFromDataset::Open()
{
    // Every dialect names a column its query returns: a missing name column is an error of
    // the catalog query, reported rather than read as "no fields".
    m_name = m_rows ? m_rows->FieldByName(NameFieldName) : nullptr;
    // Optional columns: an unconfigured or absent one binds to nil, and the getters below then
    // return an empty text, 0 or an invalid value. Binding is repeated at each Open because a
    // rerun query brings a new data set.
    m_primaryKey = BindColumn(m_rows, PrimaryKeyFieldName);
    m_nullable = BindColumn(m_rows, NullableFieldName);
    m_readOnly = BindColumn(m_rows, ReadOnlyFieldName);
    m_type = BindColumn(m_rows, FieldTypeFieldName);
    m_size = BindColumn(m_rows, SizeFieldName);
    m_precision = BindColumn(m_rows, PrecisionFieldName);
    m_scale = BindColumn(m_rows, ScaleFieldName);
    m_default = BindColumn(m_rows, DefaultValueFieldName);
    m_short = BindColumn(m_rows, ShortDescriptionFieldName);
    m_long = BindColumn(m_rows, LongDescriptionFieldName);
}

// A missing or closed data set counts as finished, so Fetch then reads no rows.
bool TztMetadataFieldsFetcherFromDataset::Eof()
{
    return !m_rows || !m_rows->Active() || m_rows->Eof();
}

void TztMetadataFieldsFetcherFromDataset::Next()
{
    if (!Eof())
        m_rows->Next();
}

void TztMetadataFieldsFetcherFromDataset::GetName(TSQLQualifiedName *name)
{
    name->Clear();
    const QString text = ColumnText(m_name, TrimNames);
    if (text.isEmpty())
        return;
    // Where the dialect folds unquoted names, the text is added as a case-sensitive identifier, so
    // the catalog's exact spelling is kept.
    TztBaseSyntaxProvider *sp = m_context->SyntaxProvider();
    name->AppendIdentifier(text, sp && sp->IsFoldingCaseSens());
}

QString TztMetadataFieldsFetcherFromDataset::GetFieldTypeName()
{
    return ColumnText(m_type, TrimNames);
}

int TztMetadataFieldsFetcherFromDataset::GetSize()
{
    return int(ColumnInt(m_size));
}

int TztMetadataFieldsFetcherFromDataset::GetPrecision()
{
    return int(ColumnInt(m_precision));
}

int TztMetadataFieldsFetcherFromDataset::GetScale()
{
    return int(ColumnInt(m_scale));
}

QString TztMetadataFieldsFetcherFromDataset::GetDefaultValue()
{
    return ColumnText(m_default, TrimNames);
}

// Descriptions are read untrimmed, whatever TrimNames says.
QString TztMetadataFieldsFetcherFromDataset::GetShortDescription()
{
    return ColumnText(m_short);
}

QString TztMetadataFieldsFetcherFromDataset::GetLongDescription()
{
    return ColumnText(m_long);
}

QVariant TztMetadataFieldsFetcherFromDataset::GetPrimaryKeyValue()
{
    return ColumnValue(m_primaryKey);
}

QVariant TztMetadataFieldsFetcherFromDataset::GetNullableValue()
{
    return ColumnValue(m_nullable);
}

QVariant TztMetadataFieldsFetcherFromDataset::GetReadOnlyValue()
{
    return ColumnValue(m_readOnly);
}

TztMetadataFieldsFetcherFromQuery::~TztMetadataFieldsFetcherFromQuery() = default;

void TztMetadataFieldsFetcherFromQuery::RunQuery()
{
    m_query.reset();
    m_query = OpenCatalogQuery(m_context, SQL);
    // The base class only borrows the data set; m_query keeps it alive while rows are read.
    m_rows = m_query.get();
}

void TztMetadataFieldsFetcherFromQuery::Open()
{
    // A query already opened through RunQuery is reused, so a change to SQL after that call takes
    // effect only once Close has dropped the result.
    if (!m_query || !m_query->Active())
        RunQuery();
    TztMetadataFieldsFetcherFromDataset::Open();
}

void TztMetadataFieldsFetcherFromQuery::Close()
{
    // Cleared before the data set is destroyed so the borrowed pointer doesn't outlive it; Eof
    // then reports true, and the next Open runs the query again.
    m_rows = nullptr;
    m_query.reset();
}

} // namespace Qb
