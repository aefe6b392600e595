#pragma once

// User-defined functions of a SQL Server 2000 or later database: scalar, inline and
// multi-statement table-valued, and from 2005 on CLR functions, with their parameters and
// the columns and constraints of the table they return. The stored definition is kept; one
// is composed from the parts when there is none (CLR functions, functions built in memory).
// Before 2005 the stored text comes in pieces of 4000 characters and the parameters are
// read from the function's columns (name "@..."; the return value has no name).
//
// Changed-property bits: 0 comment, 1 a part the definition is composed from, 2 a parameter
// comment, 3 the definition text.

#include "metadata/mssql/MSSQLArguments.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLObjectGrants.h"

#include <vector>

namespace Meta {

class TMSFields;
class TMSUDF;

/// The CLR scalar-function type code of the catalog.
inline const QString MSClrScalarFunctionType = QStringLiteral("FS");

/// The catalog type codes of functions, quoted and joined by commas.
QString FunctionTypeCodes(int version);

enum TMSUDFKind { msukScalar, msukInline, msukTable };

class TMSUDFArgument : public TMSArgument
{
public:
    using TMSArgument::TMSArgument;

    QString GetDeclaration() const override;
    QString GetCommentSQL(const QString &functionName, bool asNew) const;
    QString GetCommentAlterSQL() const override;
    QString GetCommentAddSQL() const override;
    TMSUDF *GetFunction() const;
};

/// A constraint of the table a function returns. Kind: 0 other, 1 PRIMARY KEY, 2 UNIQUE,
/// 3 CHECK.
struct TMSUDFConstraint
{
    QString Name;
    QString Def;
    int Kind = 0;
    int ObjectId = 0;
};

class TMSUDF : public TMSItemWDef, public IMSObjectGrants
{
public:
    explicit TMSUDF(TMetaNamedItemCollection *collection);
    ~TMSUDF() override;

    TMSArguments &Arguments() { return m_arguments; }
    const TMSArguments &Arguments() const { return m_arguments; }
    TMSFields &RetFields() const { return *m_retFields; }
    /// The GRANT and DENY statements of the permissions recorded on the server for it.
    QString GetGrantsSQL() override;
    std::vector<TMSUDFConstraint> RetConstraints;
    QString Body;
    bool IsEncryption = false;
    bool IsSchemaBinding = false;
    TMSFieldType RetType = msftInt;
    QString RetUserType;
    int RetSize = 0;
    quint16 RetPrecision = 0;
    QString RetTableName;

    int ObjectId = 0;
    TMSUDFKind Kind = msukScalar;
    bool IsCLR = false;
    bool ReturnsNullOnNullInput = false;
    TMSExecContext ExecAs = msecCaller;
    QString ExecAsUser;
    QString AssemblyName, AssemblyClass, AssemblyMethod;
    bool HasMoreChunks = false;

    void SetBody(const QString &value);
    void SetIsEncryption(bool value);
    void SetIsSchemaBinding(bool value);
    void SetRetType(TMSFieldType value);
    void SetRetUserType(const QString &value);
    void SetRetSize(int value);
    void SetRetPrecision(quint16 value);
    void SetRetTableName(const QString &value);
    /// Stores a returned-table constraint's text; its kind follows the text's first words.
    void SetConstraintDef(int index, const QString &value);
    void SetDef(const QString &value) override;

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;

    void GetReturnTableParts(QString &columns, QString &constraints) const;
    QString FindParameterDefault(const QString &parameterName);
    void BuildCLRDefinition();
    QString GetArgumentsText() const;
    /// The definition composed from the parts.
    QString ComposeDefinition() const;
    /// One row of the parameter, return-value or returned-column catalog query.
    void ReadParameterRow(TDataSet &row);
    void ReadConstraintRow(TDataSet &row);
    void ReadConstraintColumnRow(TDataSet &row);
    int IndexOfConstraint(const QString &name) const;

private:
    template <class T> void Change(T &field, const T &value, int bit)
    {
        if (field == value)
            return;
        field = value;
        MarkChanged(bit);
    }
    QString ReturnsText() const;
    TMSArguments m_arguments;
    std::unique_ptr<TMSFields> m_retFields;
    std::unique_ptr<TMSItemWithGrants> m_grants;
    QString m_header;
    bool m_headerBuilt = false;
};

class TMSUDFs : public TMetaTypedCollection<TMSUDF, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSUDFs &source) { TMetaTypedCollection::Assign(source); }
    void DoRefresh() override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    QString GetParametersSQL(const QString &name, const QString &owner) const;
    QString GetReturnConstraintsSQL(const QString &name, const QString &owner) const;
    QString GetReturnConstraintColumnsSQL(const QString &name, const QString &owner) const;
    QString GetDefinitionChunksSQL(const QString &name, const QString &owner) const;
};

} // namespace Meta
