#pragma once

// User-defined functions of a MySQL server (functions in a shared library), read from
// mysql.func: CREATE [AGGREGATE] FUNCTION ... RETURNS ... SONAME and DROP FUNCTION; a change
// drops and creates the function again and keeps its CREATE text as last read (kind 11).

#include "metadata/mysql/MySQLMeta.h"

namespace Meta {

enum TMyUDFResType : int { myrtString, myrtReal, myrtInteger };

class TMyUDF : public TMetaUDF
{
public:
    using TMetaUDF::TMetaUDF;

    bool GetAggregate() const { return m_aggregate; }
    void SetAggregate(bool value);
    TMyUDFResType GetReturns() const { return m_returns; }
    void SetReturns(TMyUDFResType value);
    /// The CREATE statement as built when the function was last read.
    QString RefreshedDDL;

    TMyDatabase *GetMyDatabase() const { return dynamic_cast<TMyDatabase *>(GetDatabase()); }
    /// "STRING", "REAL" or "INTEGER".
    QString GetReturnsKeyword() const;

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    QString GetAlterSQL() const override;
    void DoRefresh() override;
    void ApplyChanges() override;
    void SetName(const QString &value) override;
    QString GetRefreshedDDL() const override;
    QString GetDropSQL(const QString &name) const override;
    void SetLibName(const QString &value) override;

    /// Fills the function from a row of mysql.func.
    void ReadFuncRow(TDataSet &row);

private:
    void Changed();
    void ModifyText(quint8 kind, const QString &text);

    bool m_aggregate = false;
    TMyUDFResType m_returns = myrtString;
};

class TMyUDFs : public TMetaUDFs
{
public:
    using TMetaUDFs::TMetaUDFs;
    TMyUDF *GetItem(int index) const
    {
        return static_cast<TMyUDF *>(TMetaUDFs::GetItem(index));
    }
    TMyUDF *Add() { return static_cast<TMyUDF *>(TMetaUDFs::Add()); }
    void Assign(const TMyUDFs &source) { AssignItems(source); }
    void DoRefresh() override { Load(false); }
    void DoRefreshList() override { Load(true); }

protected:
    std::unique_ptr<TMetaUDF> NewItem() override { return std::make_unique<TMyUDF>(this); }

private:
    void Load(bool listOnly);
};

/// Whether the server's mysql.func table exists and may be read.
bool MyFuncTableVisible(TMyDatabase *database);

} // namespace Meta
