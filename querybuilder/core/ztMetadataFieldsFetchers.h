#pragma once

// Field fetchers read the column list of one object from a catalog query and merge it into
// that object's fields list: one field per row, found by name or added; descriptions already
// present are kept, type name, sizes and flags are overwritten whenever their column exists;
// fields absent from the result stay. The dialects' field loaders create a
// TztMetadataFieldsFetcherFromQuery, name the result columns and flag values, and call Fetch.

#include <QString>
#include <QVariant>

#include <memory>

class TDataSet;
class TField;

namespace Qb {

class TztBaseSQLContext;
class TztMetadataFieldsList;
class TSQLQualifiedName;

class TztBaseMetadataFieldsFetcher
{
public:
    explicit TztBaseMetadataFieldsFetcher(TztBaseSQLContext *context) : m_context(context) {}
    virtual ~TztBaseMetadataFieldsFetcher();
    TztBaseMetadataFieldsFetcher(const TztBaseMetadataFieldsFetcher &) = delete;
    TztBaseMetadataFieldsFetcher &operator=(const TztBaseMetadataFieldsFetcher &) = delete;

    TztBaseSQLContext *Context() const { return m_context; }
    bool TrimNames = false;

    /// Merges one field per row into \a fields; errors of Open leave the list untouched.
    void Fetch(TztMetadataFieldsList *fields);

    virtual void Open() {}
    virtual void First() {}
    virtual bool Eof() { return true; }
    virtual void GetName(TSQLQualifiedName *name);
    virtual bool HasPrimaryKey() { return false; }
    virtual bool GetPrimaryKey() { return false; }
    virtual bool HasNullable() { return false; }
    virtual bool GetNullable() { return true; }
    virtual bool HasReadOnly() { return false; }
    virtual bool GetReadOnly() { return false; }
    virtual bool HasFieldTypeName() { return false; }
    virtual QString GetFieldTypeName() { return QString(); }
    virtual bool HasSize() { return false; }
    virtual int GetSize() { return 0; }
    virtual bool HasPrecision() { return false; }
    virtual int GetPrecision() { return 0; }
    virtual bool HasScale() { return false; }
    virtual int GetScale() { return 0; }
    virtual bool HasDefaultValue() { return false; }
    virtual QString GetDefaultValue() { return QString(); }
    virtual bool HasShortDescription() { return false; }
    virtual QString GetShortDescription() { return QString(); }
    virtual bool HasLongDescription() { return false; }
    virtual QString GetLongDescription() { return QString(); }
    virtual void Next() {}
    virtual void Close() {}

protected:
    TztBaseSQLContext *m_context;
};

class TztBaseMetadataFieldsFetcherVariants : public TztBaseMetadataFieldsFetcher
{
public:
    using TztBaseMetadataFieldsFetcher::TztBaseMetadataFieldsFetcher;

    QVariant PrimaryKeyTrueValue, PrimaryKeyFalseValue;
    QVariant NullableTrueValue, NullableFalseValue;
    QVariant ReadOnlyTrueValue, ReadOnlyFalseValue;

    virtual QVariant GetPrimaryKeyValue() { return QVariant(); }
    virtual QVariant GetNullableValue() { return QVariant(); }
    virtual QVariant GetReadOnlyValue() { return QVariant(); }
    bool GetPrimaryKey() override;
    bool GetNullable() override;
    bool GetReadOnly() override;
};

class TztMetadataFieldsFetcherFromDataset : public TztBaseMetadataFieldsFetcherVariants
{
public:
    using TztBaseMetadataFieldsFetcherVariants::TztBaseMetadataFieldsFetcherVariants;

    QString NameFieldName, PrimaryKeyFieldName, NullableFieldName, ReadOnlyFieldName;
    QString FieldTypeFieldName, SizeFieldName, PrecisionFieldName, ScaleFieldName;
    QString DefaultValueFieldName, ShortDescriptionFieldName, LongDescriptionFieldName;

    void SetRowSource(TDataSet *rows) { m_rows = rows; }

    /// Raises when the result lacks the name column; other columns bind when present.
    void Open() override;
    bool Eof() override;
    void Next() override;
    void GetName(TSQLQualifiedName *name) override;
    bool HasPrimaryKey() override { return m_primaryKey; }
    bool HasNullable() override { return m_nullable; }
    bool HasReadOnly() override { return m_readOnly; }
    bool HasFieldTypeName() override { return m_type; }
    QString GetFieldTypeName() override;
    bool HasSize() override { return m_size; }
    int GetSize() override;
    bool HasPrecision() override { return m_precision; }
    int GetPrecision() override;
    bool HasScale() override { return m_scale; }
    int GetScale() override;
    bool HasDefaultValue() override { return m_default; }
    QString GetDefaultValue() override;
    bool HasShortDescription() override { return m_short; }
    QString GetShortDescription() override;
    bool HasLongDescription() override { return m_long; }
    QString GetLongDescription() override;
    QVariant GetPrimaryKeyValue() override;
    QVariant GetNullableValue() override;
    QVariant GetReadOnlyValue() override;

protected:
    TDataSet *m_rows = nullptr;
    TField *m_name = nullptr, *m_primaryKey = nullptr, *m_nullable = nullptr,
           *m_readOnly = nullptr, *m_type = nullptr, *m_size = nullptr, *m_precision = nullptr,
           *m_scale = nullptr, *m_default = nullptr, *m_short = nullptr, *m_long = nullptr;
};

class TztMetadataFieldsFetcherFromQuery : public TztMetadataFieldsFetcherFromDataset
{
public:
    using TztMetadataFieldsFetcherFromDataset::TztMetadataFieldsFetcherFromDataset;
    ~TztMetadataFieldsFetcherFromQuery() override;
    QString SQL;
    void RunQuery();
    void Open() override;
    void Close() override;

private:
    std::unique_ptr<TDataSet> m_query;
};

} // namespace Qb
