#pragma once

// User-defined aggregates of a SQL Server database (2005 and later): a CLR class of an
// assembly with one input parameter and one result. The server cannot change an aggregate in
// place: a change drops and creates it again.
//
// Changed-property bits: 0 comment, 1 any other property.

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

class TMSAggregate : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    TMSFieldType ParamType = msftInt;
    QString ParamName;        ///< with its leading "@"
    quint16 ParamPrecision = 0;   ///< the scale
    int ParamSize = 0;        ///< precision or length; -1 for max
    QString ParamUserType;    ///< "schema.name" of the type
    TMSFieldType ReturnType = msftInt;
    quint16 ReturnPrecision = 0;
    int ReturnSize = 0;
    QString ReturnUserType;
    QString AssemblyName, AssemblyClass;
    int ObjectId = 0;

    void SetParamType(TMSFieldType value) { ChangeProperty(ParamType, value, 1); }
    void SetParamName(const QString &value) { ChangeProperty(ParamName, value, 1); }
    void SetParamPrecision(quint16 value) { ChangeProperty(ParamPrecision, value, 1); }
    void SetParamSize(int value) { ChangeProperty(ParamSize, value, 1); }
    void SetParamUserType(const QString &value) { ChangeProperty(ParamUserType, value, 1); }
    void SetReturnType(TMSFieldType value) { ChangeProperty(ReturnType, value, 1); }
    void SetReturnPrecision(quint16 value) { ChangeProperty(ReturnPrecision, value, 1); }
    void SetReturnSize(int value) { ChangeProperty(ReturnSize, value, 1); }
    void SetReturnUserType(const QString &value) { ChangeProperty(ReturnUserType, value, 1); }
    void SetAssemblyName(const QString &value) { ChangeProperty(AssemblyName, value, 1); }
    void SetAssemblyClass(const QString &value) { ChangeProperty(AssemblyClass, value, 1); }

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    /// The inherited query, then the user-defined types of the parameters, as references.
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
};

class TMSAggregates : public TMetaTypedCollection<TMSAggregate, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSAggregates &source) { TMetaTypedCollection::Assign(source); }
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
};

} // namespace Meta
