#pragma once

// The privileges of one MySQL account: one TMyGrant per object the account has privileges
// on (the server, a database, a table, a column, a routine), read from the server's grant
// tables, written as GRANT statements for a script, and applied as pending GRANT and REVOKE
// statements on the account's server host.
//
// Privileges the bit set lacks (TRIGGER, DELETE HISTORY, CREATE TABLESPACE) are kept as
// keywords, so a script never grants more, nor less, than the account had: ALL PRIVILEGES
// only when the account holds every privilege of its grant table row.

#include "metadata/MetaKinds.h"

#include <QStringList>

class TDataSet;

namespace Meta {

class TMyHost;
class TMyUser;

/// Object kinds of a grant.
enum TMyGrantKind : quint8 {
    mgkServer = 0, mgkDatabase = 1, mgkTable = 2, mgkProcedure = 3, mgkFunction = 4,
    mgkColumn = 9
};

class TMyGrant : public TMetaGrant
{
public:
    using TMetaGrant::TMetaGrant;

    quint32 Privileges = 0;
    quint32 PendingGrant = 0;
    quint32 PendingRevoke = 0;
    bool LimitsModified = false;
    quint8 ObjectKind = mgkServer;
    /// The object's name parts (database, table, column) as read; empty for a grant made by
    /// name alone (then the name is split at its dots).
    QStringList Parts;
    /// Keywords of privileges held that have no bit (TRIGGER, ...).
    QStringList Extra;
    /// Every privilege of the grant table row is held (ALL PRIVILEGES).
    bool HoldsAll = false;

    bool GetModified() const override { return TMetaGrant::GetModified() || LimitsModified; }
    void Assign(const TMetaGrant &source) override;
    QString GetText() const override { return GetGrantSQL(); }
    /// The GRANT statement of what the account holds on the object.
    QString GetGrantSQL() const;
    /// The object's name parts (Parts, else the name split at its dots).
    QStringList NameParts() const;
};

class TMyGrants : public TMetaGrants
{
public:
    using TMetaGrants::TMetaGrants;

    qint32 MaxConnectionsPerHour = 0;
    qint32 MaxUpdatesPerHour = 0;
    qint32 MaxQuestionsPerHour = 0;
    bool LimitsChanged = false;

    TMyGrant *GetItem(int index) const
    {
        return static_cast<TMyGrant *>(TMetaGrants::GetItem(index));
    }
    TMyGrant *Add() { return static_cast<TMyGrant *>(TMetaGrants::Add()); }
    int IndexOfObject(const QString &objectName, quint8 kind) const;
    TMyGrant *FindOrAddObject(const QString &objectName, quint8 kind);

    void DoApplyChanges() override;
    void DoRefresh() override;
    /// Every grant's statement; GRANT USAGE ON *.* for an account without grants.
    QString GetScript() const;

    // Row readers of the grant tables (also used when all accounts load at once).
    void LoadGlobal(TDataSet &row, int version);
    void LoadDatabase(TDataSet &row, int version);
    void LoadTable(TDataSet &row, int version);
    void LoadColumn(TDataSet &row, int version);
    void LoadRoutine(TDataSet &row, int version);

    TMyUser *GetMyUser() const;
    /// The user's host when it is a connected TMyHost.
    TMyHost *ConnectedHost() const;
    /// 'name'@'host' of the account.
    QString AccountText() const;
    int ServerVersion() const;

protected:
    std::unique_ptr<TMetaGrant> NewItem() override { return std::make_unique<TMyGrant>(this); }

private:
    void ReadFlags(TDataSet &row, TMyGrant *grant, bool userTable, int version);
};

/// A MySQL string literal: in single quotes, with quotes and backslashes doubled.
QString MyAccountLiteral(const QString &text);

} // namespace Meta
