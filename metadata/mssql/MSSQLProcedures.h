#pragma once

// Stored procedures of a SQL Server database: T-SQL, replication-filter, members of a
// numbered group (same name, group number 2 and up) and CLR procedures, with their
// parameters. The stored definition is kept; a CLR procedure gets one rebuilt from its
// external name. Before 2005 the stored text comes in pieces of 4000 characters: the catalog
// row carries two, a second query the rest.
//
// Changed-property bits: 0 comment, 1 a property the definition is built from, 2 a parameter
// comment, 3 the definition text.

#include "metadata/mssql/MSSQLArguments.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLObjectGrants.h"

namespace Meta {

class TMSProcedure;

/// A routine parameter's size from the catalog's byte length (2005 and later report the
/// length of character and binary types there, not in the precision).
int SizeFromLength(TMSFieldType type, int size, qint64 length);

/// The execute-as context (-2 owner, another id a user, none the caller) and the external
/// name of a CLR module's catalog row.
void ReadCLRModuleColumns(TDataSet &row, TMSExecContext &execAs, QString &execAsUser,
                          QString &assembly, QString &assemblyClass, QString &assemblyMethod);
/// A parameter default of the catalog views: "NULL", the value in quotes, or empty.
QString CatalogDefaultValue(TDataSet &row);
/// The add, update or drop of a routine parameter's comment; \a kindWord "procedure" or
/// "function".
QString RoutineArgumentCommentSQL(const TMSArgument &argument, const QString &kindWord,
                                  const QString &routineName, bool asNew);

class TMSSPArgument : public TMSArgument
{
public:
    using TMSArgument::TMSArgument;

    bool IsOutput() const { return m_isOutput; }
    bool IsVarying() const { return m_isVarying; }
    void SetIsOutput(bool value);
    void SetIsVarying(bool value);

    /// Only a parameter of group member 1 keeps a comment.
    void SetComment(const QString &value) override;
    void Assign(const TMSArgument &source) override;
    QString GetDeclaration() const override;
    QString GetCommentSQL(const QString &procedureName, bool asNew) const;
    QString GetCommentAlterSQL() const override;
    QString GetCommentAddSQL() const override;
    TMSProcedure *GetProcedure() const;

private:
    bool m_isOutput = false;
    bool m_isVarying = false;
};

class TMSProcedure : public TMSItemWDef, public IMSObjectGrants
{
public:
    explicit TMSProcedure(TMetaNamedItemCollection *collection);

    TMSArguments &Arguments() { return m_arguments; }
    const TMSArguments &Arguments() const { return m_arguments; }
    /// The GRANT and DENY statements of the permissions recorded on the server for it.
    QString GetGrantsSQL() override;
    QString Body;
    bool IsEncryption = false;
    bool IsForReplication = false;
    bool IsRecompile = false;
    quint16 Number = 1;

    int ObjectId = 0;
    bool IsCLR = false;
    TMSExecContext ExecAs = msecCaller;
    QString ExecAsUser;
    QString AssemblyName, AssemblyClass, AssemblyMethod;
    /// More stored pieces than the catalog row carried wait for the piece query.
    bool HasMoreChunks = false;

    /// Marks the procedure changed only when the list differs in more than names.
    void SetArguments(const TMSArguments &value);
    void SetBody(const QString &value);
    void SetIsEncryption(bool value);
    void SetIsForReplication(bool value);
    void SetIsRecompile(bool value);
    void SetNumber(quint16 value);
    /// Also empties Body.
    void SetDef(const QString &value) override;

    void Assign(const TMetaNamedItem &source) override;
    void DoRefresh() override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    /// Before 2005 the dependency catalog keeps group members apart by number.
    void DependencyConditions(QString &x1, QString &x2) const override;

    /// The stored definition, else one built from the properties; ends in a line "GO".
    QString GetDefinitionText() const;
    /// The default the header gives \a parameterName; empty without one.
    QString FindParameterDefault(const QString &parameterName);
    void BuildHeader();
    /// A CLR procedure without a definition gets one naming its external method.
    void BuildCLRDefinition();
    /// "@a int = 5 OUTPUT,\r\n@b ..." of every parameter.
    QString GetArgumentsText() const;
    /// One parameter row of the catalog into a new parameter.
    void ReadParameter(TDataSet &row);

private:
    template <class T> void Change(T &field, const T &value, int bit)
    {
        if (field == value)
            return;
        field = value;
        MarkChanged(bit);
    }
    TMSArguments m_arguments;
    QString m_header, m_lowerHeader;
    std::unique_ptr<TMSItemWithGrants> m_grants;
};

class TMSProcedures : public TMetaTypedCollection<TMSProcedure, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSProcedures &source) { TMetaTypedCollection::Assign(source); }
    /// "name;2" finds member 2 of a group; an empty owner counts as dbo.
    TMetaNamedItem *FindItem(const QString &name, const QString &ownerName,
                             bool ignoreCase) const override;
    using TMetaTypedCollection::FindItem;
    void DoRefresh() override;
    void ReadItem(TDataSet &row, int &rowData) override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override
    {
        return GetProcedureSQL(name, owner, 1);
    }
    QString GetProcedureSQL(const QString &name, const QString &owner, int number) const;
    QString GetParametersSQL(const QString &parameterName, const QString &name,
                             const QString &owner, int number) const;
    /// The stored pieces after the second (before 2005; empty later).
    QString GetProcedureChunksSQL(const QString &name, const QString &owner, int number) const;
    TMSProcedure *PlaceProcedure(int position, const QString &name, int number,
                                 const QString &owner);
    int FindProcedureNear(const QString &name, const QString &owner, int hint,
                          int number) const;
    int FindProcedure(const QString &name, const QString &owner, int number) const;
};

} // namespace Meta
