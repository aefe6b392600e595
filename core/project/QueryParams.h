#pragma once

// Parameter values of an exported SQL query. Values are kept as text so that a project file
// stays readable and the console runner can set them from its command line; they are
// converted by the data set parameter's own type just before the query opens.

#include "core/meta/DataSet.h"
#include "core/system/Collections.h"

/// One parameter: the type the data set reported when it was discovered, the name and the
/// value text ("Null" in any letter case means SQL NULL). The type is stored by its name
/// ("ftInteger"); a name that is not a field type leaves it unchanged on loading.
class TQueryParameter : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString DataType READ DataTypeName WRITE SetDataTypeName)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(QString Value MEMBER Value)
public:
    TQueryParameter();

    TFieldType DataType = ftUnknown;
    QString Name;
    QString Value;

    QString DataTypeName() const;
    void SetDataTypeName(const QString &name);
    bool IsNull() const;

};

class TQueryParameters : public TCollection
{
    Q_OBJECT
public:
    explicit TQueryParameters(QObject *parent = nullptr);

    /// A new parameter with the value "Null".
    TQueryParameter *Add();
    TQueryParameter *GetItem(int index) const { return ItemAs<TQueryParameter>(index); }
    /// The first parameter whose name equals \a name exactly (case-sensitive), or nullptr.
    TQueryParameter *FindParam(const QString &name) const;
};

/// The field type whose name ("ftString") equals \a name without regard to case.
bool FieldTypeFromName(const QString &name, TFieldType &type);

/// Empties \a parameters and adds one entry per parameter of \a dataSet, in order, with its
/// name and data type; values stay "Null".
void GetDataSetParameters(TDataSet *dataSet, TQueryParameters *parameters);

/// Writes the values into the data set's parameters of the same names, converted by the data
/// set parameter's own type; entries without a matching parameter are skipped. Integers of
/// ftLargeint are 64-bit, the other integer types 32-bit; decimals stay exact (passed as their
/// text). Numbers use "." as decimal separator; dates and times are ISO 8601 texts
/// ("2024-03-01", "13:45:00", "2024-03-01 13:45:00" or with a "T"). A text that does not
/// convert raises EConvertError naming the parameter.
void SetDataSetParameters(const TQueryParameters *parameters, TDataSet *dataSet);

/// Raises EConvertError naming the parameter and its value when the value is not NULL and does
/// not convert to the parameter's declared DataType (as SetDataSetParameters would convert it);
/// a parameter of unknown type takes any text.
void CheckQueryParameterValue(const TQueryParameter *parameter);

/// For each source parameter, the target parameter of the same name (exact) takes its value
/// when both have the same data type.
void CopyQueryParameterValues(const TQueryParameters *source, TQueryParameters *target);
