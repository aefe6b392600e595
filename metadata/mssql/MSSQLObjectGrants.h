#pragma once

// The GRANT and DENY statements that reproduce the permissions recorded on the server for one
// table, view, stored procedure or user-defined function. Each of these objects owns a
// holder (TMSItemWithGrants; TMSTableWithGrants where the permissions can name columns) and
// answers IMSObjectGrants by asking it, so that a caller holding only the interface can ask
// any of them for its permission script.
//
// The permissions come from sysprotects (on every server version). A permission on columns
// carries a bitmap whose bit 8 * i + j (byte i, bit j) names the column with that column id;
// bit 0 of the first byte stands for the whole object. Column ids keep their gaps after a
// column is dropped, so a bit is matched to the column of that id, never to a position.
//
// Threads: the thread of the owning object's database.

#include <QString>

#include <vector>

class TDataSet;

namespace Meta {

class TMSBaseItem;
class TMSFields;

/// Answered by every object that can write the script of its recorded permissions.
class IMSObjectGrants
{
public:
    virtual ~IMSObjectGrants() = default;
    /// Reads the object's permissions from the server; the GRANT and DENY statements.
    virtual QString GetGrantsSQL() = 0;
};

/// One permission as recorded on the server.
struct TMSPermissionRect
{
    quint8 Permission = 0;    ///< index into ObjectPermissionNames
    quint8 ProtectKind = 0;   ///< 1 deny, 2 grant, 3 grant with grant option, 0 other
    qint32 Column = -1;       ///< the column's id; -1 for the whole object
    QString Grantee;          ///< the user or role given the permission

    bool operator==(const TMSPermissionRect &other) const = default;
};

/// The permission script of one object.
class TMSItemWithGrants
{
public:
    /// \a objectId: where the owner keeps its catalog object id.
    TMSItemWithGrants(TMSBaseItem *owner, const int *objectId);
    virtual ~TMSItemWithGrants();
    TMSItemWithGrants(const TMSItemWithGrants &) = delete;
    TMSItemWithGrants &operator=(const TMSItemWithGrants &) = delete;

    /// The name the statements put after ON, when it is not the owner's own (the group
    /// name of a numbered procedure); empty for the owner's name.
    QString TargetName;
    /// As read by the last GetGrantsSQL.
    std::vector<TMSPermissionRect> Permissions;

    TMSBaseItem *Owner() const { return m_owner; }
    /// The name of the column with that id; empty when unknown (always, here).
    virtual QString GetColumnName(int columnId) const;
    /// Empties the list, reads the owner's permissions, builds the script.
    QString GetGrantsSQL();
    /// One row of the permission query into the list.
    void ReadPermissionRow(TDataSet &row);
    /// The script of the permissions in the list.
    QString BuildGrantsSQL() const;

    static QString GetPermissionsSQL(int objectId);

protected:
    /// Makes sure the columns can be named; nothing here.
    virtual void PrepareColumnNames() {}

private:
    QString TargetText() const;

    TMSBaseItem *m_owner;
    const int *m_objectId;
};

/// The permission script of an object whose permissions name its columns.
class TMSTableWithGrants : public TMSItemWithGrants
{
public:
    TMSTableWithGrants(TMSBaseItem *owner, const int *objectId, TMSFields *fields);

    QString GetColumnName(int columnId) const override;

protected:
    /// Columns not read yet are read first.
    void PrepareColumnNames() override;

private:
    TMSFields *m_fields;
};

} // namespace Meta
