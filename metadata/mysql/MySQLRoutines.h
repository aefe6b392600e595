#pragma once

// Stored procedures and functions of a MySQL database (servers from 5.0.0 on) with their
// parameters: read from mysql.proc, or from information_schema.routines when that table may
// not be read (the database remembers the choice for the connection); each routine's CREATE
// statement is re-read with SHOW CREATE. They write their CREATE, ALTER and DROP statements;
// a changed definition is compiled under a trial name first, then the routine is dropped and
// created again, and the statement that restores the routine as last read is kept (kind 11).

#include "metadata/mysql/MySQLFields.h"
#include "metadata/mysql/MySQLTextHelpers.h"

namespace Meta {

enum TMyParamType : int { myptIn, myptOut, myptInOut };
enum TMyProcLanguage : int { myplSQL };
enum TMyProcSQLSecurity : int { mypssUnknown, mypssDefiner, mypssInvoker };

class TMyParameter : public TMetaObject
{
public:
    explicit TMyParameter(TMetaNamedItemCollection *collection) : TMetaObject(collection) {}

    TMyParamType ParamType = myptIn;
    TMyFieldType DataType = myftInteger;
    int DataSize = 0;
    int DataPrec = 0;
    /// The value list of an ENUM or SET type, as written between its parentheses.
    QString DataEnum;

    void Assign(const TMetaNamedItem &source) override;
    /// The parameter's type text: keyword and dimension or value list.
    QString GetCreateSQL() const override;
};

class TMyParameters : public TMetaTypedCollection<TMyParameter, TMetaCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    /// The list is filled by parsing; nothing to load.
    void DoRefresh() override {}
    void DoRefreshList() override {}
    /// "OUT b VARCHAR(10), c INT": the parameters as a routine's list.
    QString GetParametersText() const;
};

class TMyStoredObject : public TMyMetaItem
{
public:
    explicit TMyStoredObject(TMetaNamedItemCollection *collection);
    ~TMyStoredObject() override;

    TMyProcLanguage GetLanguage() const { return m_language; }
    void SetLanguage(TMyProcLanguage value);
    bool GetDeterministic() const { return m_deterministic; }
    void SetDeterministic(bool value);
    TMyProcSQLSecurity GetSQLSecurity() const { return m_sqlSecurity; }
    void SetSQLSecurity(TMyProcSQLSecurity value);
    TMyParameters &Parameters() const { return *m_parameters; }
    void SetParameters(const TMyParameters &value);
    /// The parameter list exactly as the server gave it.
    QString GetParametersAsStr() const { return m_parametersAsStr; }
    void SetParametersAsStr(const QString &value);
    QString GetBody() const { return m_body; }
    void SetBody(const QString &value);
    /// Refreshed, and still no body: the account may not read the definition.
    bool IsGetDefinitionAccessDenied() const { return GetRefreshed() && m_body.isEmpty(); }

    void Assign(const TMetaNamedItem &source) override;
    bool GetModified() const override;
    void ClearChanges(bool keep) override;
    QString GetCreateSQL() const override;
    QString GetAlterSQL() const override;
    void DoRefresh() override;
    QString GetDropSQL(const QString &name) const override;
    QString GetDropIfExistsSQL(const QString &name) const override;
    void RefreshDefinition() override;

    /// "PROCEDURE" or "FUNCTION".
    virtual QString Keyword() const = 0;
    /// Fills the routine from a row of the catalog query (mysql.proc or the information
    /// schema's columns in the same order), then re-reads its CREATE statement.
    void ReadRoutineRow(TDataSet &row);

protected:
    /// "    RETURNS type" and a line break for functions; empty for procedures.
    virtual QString ReturnsClause() const { return QString(); }
    QString ReplaceName(const QString &text, const QString &oldName,
                        const QString &newName) const;

private:
    TMyProcLanguage m_language = myplSQL;
    bool m_deterministic = false;
    TMyProcSQLSecurity m_sqlSecurity = mypssUnknown;
    std::unique_ptr<TMyParameters> m_parameters;
    QString m_parametersAsStr;
    QString m_body;
};

class TMyProcedure : public TMyStoredObject
{
public:
    using TMyStoredObject::TMyStoredObject;
    QString Keyword() const override { return QStringLiteral("PROCEDURE"); }
    void GetDependencies(TMyDepList &usedBy, TMyDepList &uses, bool refresh) override;
};

class TMyFunction : public TMyStoredObject
{
public:
    using TMyStoredObject::TMyStoredObject;
    QString GetReturns() const { return m_returns; }
    /// Stores the return type as read (no change recorded).
    void SetReturnsLoaded(const QString &value) { m_returns = value; }
    void SetReturns(const QString &value);
    QString Keyword() const override { return QStringLiteral("FUNCTION"); }
    void Assign(const TMetaNamedItem &source) override;
    void GetDependencies(TMyDepList &usedBy, TMyDepList &uses, bool refresh) override;

protected:
    QString ReturnsClause() const override;

private:
    QString m_returns;
};

/// The catalog query of routines of one kind ("PROCEDURE" or "FUNCTION"), from mysql.proc
/// or from the information schema; with a name, of that routine alone.
QString MyRoutineQuery(const TMyDatabase *database, const QString &kind, bool fromProcTable,
                       const QString &name = QString());

class TMyStoredObjects : public TMyMetaItemsCollection
{
public:
    using TMyMetaItemsCollection::TMyMetaItemsCollection;
    void DoRefresh() override { Load(false); }
    void DoRefreshList() override { Load(true); }

protected:
    virtual QString Kind() const = 0;

private:
    void Load(bool listOnly);
};

class TMyProcedures : public TMetaTypedCollection<TMyProcedure, TMyStoredObjects>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    int GetObjectKind() const override { return mdkProcedure; }

protected:
    QString Kind() const override { return QStringLiteral("PROCEDURE"); }
};

class TMyFunctions : public TMetaTypedCollection<TMyFunction, TMyStoredObjects>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    int GetObjectKind() const override { return mdkFunction; }

protected:
    QString Kind() const override { return QStringLiteral("FUNCTION"); }
};

} // namespace Meta
