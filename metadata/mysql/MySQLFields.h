#pragma once

// Columns of MySQL tables and views, and the vocabulary of MySQL data types: the type
// enumeration with its keywords, the attribute flags, which types take a length, a precision
// or a value list, and the parsing of the type text the server reports ("int(10) unsigned").

#include "metadata/mysql/MySQLMeta.h"

namespace Meta {

enum TMyFieldType : int {
    myftTinyInt, myftSmallInt, myftMediumInt, myftInteger, myftBigInt, myftFloat, myftDouble,
    myftDecimal, myftDate, myftDateTime, myftTimestamp, myftTime, myftYear, myftChar,
    myftVarChar, myftTinyBlob, myftBlob, myftMediumBlob, myftLongBlob, myftTinyText, myftText,
    myftMediumText, myftLongText, myftEnum, myftSet, myftGeometry, myftBinary, myftVarBinary,
    myftBit, myftBoolean, myftUnknown
};

enum TMyFieldFlag : int {
    myffAutoIncrement, myffBinary, myffNotNull, myffUnsigned, myffZeroFill, myffPriKey,
    myffUnique, myffASCII, myffUnicode
};

/// A 16-bit set of TMyFieldFlag.
class TMyFieldFlags
{
public:
    TMyFieldFlags() = default;
    TMyFieldFlags(std::initializer_list<TMyFieldFlag> flags)
    {
        for (TMyFieldFlag f : flags)
            Include(f);
    }
    bool Has(TMyFieldFlag f) const { return (m_bits >> int(f)) & 1u; }
    void Include(TMyFieldFlag f) { m_bits = quint16(m_bits | (1u << int(f))); }
    void Exclude(TMyFieldFlag f) { m_bits = quint16(m_bits & ~(1u << int(f))); }
    quint16 Bits() const { return m_bits; }
    bool operator==(const TMyFieldFlags &o) const { return m_bits == o.m_bits; }

private:
    quint16 m_bits = 0;
};

/// The one-character text (code 0) that stands for a NULL default.
QString MyNullDefault();

QString MyFieldTypeName(int type);
TMyFieldType MyFieldTypeFromName(const QString &typeText);
bool HasPrecision(TMyFieldType type);
bool HasValueList(TMyFieldType type);
bool IsCharType(TMyFieldType type);
bool IsCharacterType(TMyFieldType type);
/// Types whose size is written after the keyword. TIME and DATETIME carry their fractional
/// digits this way too.
bool HasLength(TMyFieldType type, const TMyDatabase *database);
/// Types whose dimension is written only when UseDimension is on.
bool HasOptionalDimension(TMyFieldType type, const TMyDatabase *database);
QString MyTypeDeclaration(const TMyDatabase *database, TMyFieldType type, int size,
                          const QString &values, int precision);
/// "('a','b')" of an enum or set type text; empty for other types.
QString ExtractValueList(const QString &typeText);
/// Size and precision after the first "(", and whether there is one.
void ParseTypeDimensions(const QString &typeText, int &size, int &precision,
                         bool &hasParenthesis);
/// Bytes as a big-endian number (the low 64 bits).
qint64 BitValueToInt64(const QByteArray &bytes);

class TMyField : public TMetaField
{
public:
    explicit TMyField(TMetaNamedItemCollection *collection) : TMetaField(collection) {}

    /// The column's type text exactly as the server reported it.
    QString NativeType;

    TMyFieldFlags GetFlags() const { return m_flags; }
    void SetFlags(TMyFieldFlags value);
    TMyFieldType GetFieldType() const { return m_fieldType; }
    void SetFieldType(TMyFieldType value);
    /// Empty: no default; MyNullDefault(): NULL; otherwise the default.
    QString GetDefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const QString &value);
    /// The value list of ENUM and SET with its parentheses.
    QString GetValues() const { return m_values; }
    void SetValues(const QString &value);
    QString GetPureValues() const;
    QString GetCollation() const { return m_collation; }
    void SetCollation(const QString &value);
    void SetComment(const QString &value) override;

    bool AllowsFlag(TMyFieldFlag flag) const;
    QString GetTypeName() const override { return MyFieldTypeName(m_fieldType); }
    QString GetNativeType() const override { return NativeType; }
    /// The type as loaded (NativeType), or the keyword with its dimension.
    QString GetTypeText() const;

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    QString GetAlterSQL() const override;
    void DoRefresh() override;
    void ApplyChanges() override;

    TMyDatabase *GetMyDatabase() const { return dynamic_cast<TMyDatabase *>(GetDatabase()); }
    /// Fills the column from a row of SHOW FULL COLUMNS.
    void ReadColumnRow(TDataSet &row);

private:
    TMyFieldFlags m_flags;
    TMyFieldType m_fieldType = myftTinyInt;
    QString m_defaultValue;
    QString m_values;
    QString m_collation;
};

class TMyFields : public TMetaFields
{
public:
    using TMetaFields::TMetaFields;
    bool GetCaseSensitive() const override { return false; }
    void DoRefresh() override;
    void DoRefreshList() override;

    TMyField *GetItem(int index) const
    {
        return static_cast<TMyField *>(TMetaFields::GetItem(index));
    }
    TMyField *FindField(const QString &name) const;
    TMyField *Add() { return static_cast<TMyField *>(TMetaFields::Add()); }

protected:
    std::unique_ptr<TMetaField> NewItem() override { return std::make_unique<TMyField>(this); }

private:
    void Load(bool listOnly);
};

} // namespace Meta
