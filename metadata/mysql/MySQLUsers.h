#pragma once

// The accounts of a MySQL server (a user name with a host pattern, so two accounts may share
// a name), each with all its privileges, loaded from the grant tables; an account writes its
// CREATE USER or RENAME USER statement and applies itself and its grants on the host.

#include "metadata/mysql/MySQLGrants.h"

namespace Meta {

class TMyHost;

class TMyUser : public TMetaUser
{
public:
    explicit TMyUser(TMetaUsers *collection);

    /// The password the front end set (the server's stored hash is never read).
    QString Password;
    bool PasswordChanged = false;
    bool HostChanged = false;
    QString OldHost;
    bool NameChanged = false;
    QString OldName;
    /// The account does not exist on the server yet.
    bool IsNew = false;

    TMyGrants &Grants() const { return static_cast<TMyGrants &>(TMetaUser::Grants()); }
    void SetName(const QString &value) override;
    void SetHost(const QString &value);
    void SetPassword(const QString &value);
    /// CREATE USER for a new account, RENAME USER for a renamed one (servers above 5.0.2).
    QString GetChangeSQL() const;
    void ApplyChanges() override;
    /// Reloads the account's grants.
    void Refresh() override;
    TMyHost *GetMyHost() const;

protected:
    std::unique_ptr<TMetaGrants> CreateGrants() override
    {
        return std::make_unique<TMyGrants>(this);
    }
};

class TMyUsers : public TMetaUsers
{
public:
    using TMetaUsers::TMetaUsers;

    TMyUser *GetItem(int index) const
    {
        return static_cast<TMyUser *>(TMetaUsers::GetItem(index));
    }
    TMyUser *Add() { return static_cast<TMyUser *>(TMetaUsers::Add()); }
    /// The first account of exactly that name and host; -1 when none.
    int IndexOfAccount(const QString &name, const QString &host) const;
    TMyUser *FindAccount(const QString &name, const QString &host) const;
    /// Every account with all its privileges (only while the host is connected).
    void DoRefresh() override;

protected:
    std::unique_ptr<TMetaUser> NewItem() override { return std::make_unique<TMyUser>(this); }
};

} // namespace Meta
