#pragma once

// Foreign keys of a MySQL table, read by parsing the table's CREATE TABLE text (servers from
// 3.23.50 on) or the InnoDB table comment (3.23.44 to 3.23.49): each key writes its
// constraint clause and the ALTER TABLE statements that add, drop and redefine it; a
// redefinition keeps the statements that restore the key as last read (kind 11).

#include "metadata/mysql/MySQLMeta.h"

#include <QStringList>

namespace Meta {

/// One key as a text names it.
struct TMyForeignKeyDef
{
    QString Name;
    QStringList Columns;
    /// Empty when the text names no database.
    QString ReferencedDatabase;
    QString ReferencedTable;
    QStringList ReferencedColumns;
    int OnDelete = 0;
    int OnUpdate = 0;
};

/// The foreign keys of a CREATE TABLE text (a doubled quote inside a quoted name is one).
std::vector<TMyForeignKeyDef> ParseMyCreateTableForeignKeys(const QString &createText);
/// The foreign keys listed in an old server's InnoDB table comment ("(a) REFER db/t(id)").
std::vector<TMyForeignKeyDef> ParseInnoDBCommentForeignKeys(const QString &comment);

class TMyForeignKey : public TMetaForeignKey
{
public:
    using TMetaForeignKey::TMetaForeignKey;

    QString GetReferencedDatabase() const { return m_referencedDatabase; }
    void SetReferencedDatabase(const QString &value);
    int GetOnDelete() const { return m_onDelete; }
    /// Stores an action the server allows on delete (0..3); refuses anything else.
    void SetOnDelete(int value);
    int GetOnUpdate() const { return m_onUpdate; }
    void SetOnUpdate(int value);

    TMyDatabase *GetMyDatabase() const { return dynamic_cast<TMyDatabase *>(GetDatabase()); }
    class TMyTable *GetTable() const;

    void Assign(const TMetaNamedItem &source) override;
    /// The constraint clause, as inside CREATE TABLE and after ALTER TABLE .. ADD.
    QString GetCreateSQL() const override;
    QString GetAlterSQL() const override;
    void ApplyChanges() override;
    void SetName(const QString &value) override;
    QString GetRefreshedDDL() const override;
    QString GetDropSQL(const QString &name) const override;
    void SetColumns(const QStringList &value) override;
    void SetReferencedColumns(const QStringList &value) override;
    void SetReferencedTable(const QString &value) override;

private:
    /// Records the clause before a change (kind 10), unless loading.
    void BeforeChange();
    QString AddStatement(const QString &clause) const;

    QString m_referencedDatabase;
    int m_onDelete = 0;
    int m_onUpdate = 0;
};

class TMyForeignKeys : public TMetaForeignKeys
{
public:
    using TMetaForeignKeys::TMetaForeignKeys;

    TMyForeignKey *GetItem(int index) const
    {
        return static_cast<TMyForeignKey *>(TMetaForeignKeys::GetItem(index));
    }
    TMyForeignKey *Add() { return static_cast<TMyForeignKey *>(TMetaForeignKeys::Add()); }
    void Assign(const TMyForeignKeys &source) { AssignItems(source); }
    /// The name of the database's table that \a name stands for (exact, else ignoring case).
    QString ResolveTableName(const QString &name) const;
    void DoRefresh() override { Load(); }
    void DoRefreshList() override { Load(); }

protected:
    std::unique_ptr<TMetaForeignKey> NewItem() override
    {
        return std::make_unique<TMyForeignKey>(this);
    }

private:
    void Load();
};

} // namespace Meta
