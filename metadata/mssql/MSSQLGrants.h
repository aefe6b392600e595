#pragma once

// The object permissions of one database principal (a user or a role): one TMSGrant per
// securable (a table, a schema, a type, another principal ...), with per-column permissions
// inside it. Read from sysprotects before 2005 and from sys.database_permissions from 2005 on;
// the changes a caller makes to the states are written as GRANT, REVOKE and DENY statements.
//
// A permission is an index 0..13 into ObjectPermissionNames ("SELECT" ... "SEND"); its state
// is 0 none (revoked), 1 denied, 2 granted, 3 granted with grant option. Each grant keeps the
// states as last read or applied ("saved") beside the current ones, and a script only names
// the permissions whose state changed.
//
// The principal is any item of the database (the owner of the collection); its id (the
// catalog's principal id, read on 2005 and later) is read through the pointer given at
// construction.
//
// Threads: the thread of the principal's database.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;

namespace Meta {

class TMSBaseItem;
class TMSDatabase;

constexpr int MSPermissionCount = 14;

/// Securable kinds (SecurableKindWord gives their class keyword).
enum TMSSecurableKind : quint8 {
    msskNone = 0, msskApplicationRole = 1, msskAssembly = 2, msskDatabase = 6,
    msskObject = 11, msskRole = 13, msskSchema = 15, msskType = 19, msskUser = 20,
    msskXMLSchemaCollection = 21
};

using TMSPermissionStates = std::array<quint8, MSPermissionCount>;
using TMSPermissionNames = std::array<QString, MSPermissionCount>;

/// The permissions on one column of a securable.
struct TMSColPermissionInfo
{
    TMSPermissionStates States{};
    TMSPermissionStates SavedStates{};
    TMSPermissionNames GrantAs;
    /// 1 while the entry is still named by its column number (sysprotects before the names
    /// are read), 0 once it holds the column's name.
    qint32 Unresolved = 0;
};

class TMSGrants;

/// The column ids a sysprotects "columns" bitmap names: bit j of byte i is the id 8 * i + j,
/// read up to \a highestColumnId. Bit 0 of the first byte stands for the whole object: then
/// \a whole is set and no id is listed.
std::vector<int> ProtectedColumnIds(const QByteArray &bitmap, qint64 highestColumnId,
                                    bool &whole);

/// The permissions of the principal on one securable.
class TMSGrant
{
public:
    explicit TMSGrant(TMSGrants *collection) : m_collection(collection) {}
    ~TMSGrant();
    TMSGrant(const TMSGrant &) = delete;
    TMSGrant &operator=(const TMSGrant &) = delete;

    TMSPermissionStates States{};
    TMSPermissionStates SavedStates{};
    /// The principal named in an AS clause per permission; empty for none. Set by callers.
    TMSPermissionNames GrantAs;
    bool Modified = false;
    QString ObjectName;
    quint8 SecurableKind = 0;
    int ObjectId = 0;     ///< the securable's major id
    QString OwnerName;    ///< schema or owner of the securable; empty where none applies

    TMSGrants *Collection() const { return m_collection; }
    /// Copies every field; the column permissions are copied, not shared.
    void Assign(const TMSGrant &source);

    // ---- Column permissions, in list order
    int ColumnCount() const { return int(m_columns.size()); }
    QString ColumnName(int index) const { return m_columns.at(size_t(index)).Name; }
    void SetColumnName(int index, const QString &name) { m_columns.at(size_t(index)).Name = name; }
    TMSColPermissionInfo &Column(int index) { return *m_columns.at(size_t(index)).Info; }
    const TMSColPermissionInfo &Column(int index) const
    {
        return *m_columns.at(size_t(index)).Info;
    }
    void ClearColumnPermissions() { m_columns.clear(); }
    /// The column's index, -1 when missing: names compare without case, an exact match wins,
    /// else the last match that differs in case.
    int FindColumn(const QString &name) const;
    /// A new column entry with every state 0 and no AS names; its index.
    int AddColumn(const QString &name);
    /// FindColumn, else AddColumn.
    int ColumnIndex(const QString &name);

    /// Sets a permission's current state (and its AS name) and marks the grant modified.
    void SetState(int permission, quint8 state, const QString &grantAs = QString());
    void SetColumnState(const QString &column, int permission, quint8 state,
                        const QString &grantAs = QString());
    /// Saved := current for the grant and every column; no longer modified.
    void SaveStates();

    /// The securable as it stands after ON: [owner].[name], TYPE::[owner].[name],
    /// SCHEMA::[name] and the like.
    QString SecurableText() const;
    /// The statements that bring the server from the saved to the current states.
    QString GetGrantSQL() const;
    /// The same with CASCADE on REVOKE and DENY as given.
    QString GetGrantSQL(bool cascade) const;

private:
    struct TColumnEntry
    {
        QString Name;
        std::unique_ptr<TMSColPermissionInfo> Info;
    };
    TMSGrants *m_collection;
    std::vector<TColumnEntry> m_columns;
};

/// The object permissions of one principal, ordered by object name, kind and owner.
class TMSGrants
{
public:
    /// \a principalId: where the principal keeps its catalog id; null reads as 0.
    explicit TMSGrants(TMSBaseItem *principal, const int *principalId = nullptr);
    ~TMSGrants();
    TMSGrants(const TMSGrants &) = delete;
    TMSGrants &operator=(const TMSGrants &) = delete;

    /// Asked before each script is built; may change \a cascade for it (REVOKE and DENY
    /// then carry CASCADE or not). Without it the process-wide option holds.
    std::function<void(bool &cascade)> OnCascade;

    TMSBaseItem *Principal() const { return m_principal; }
    QString PrincipalName() const;
    int PrincipalId() const { return m_principalId ? *m_principalId : 0; }

    int Count() const { return int(m_items.size()); }
    TMSGrant *GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    /// A new grant at the front.
    TMSGrant *Add();
    TMSGrant *Insert(int index);
    void Delete(int index);
    void Clear() { m_items.clear(); }
    /// The grant on that securable, or null.
    TMSGrant *Find(const QString &objectName, quint8 kind, const QString &ownerName) const;
    /// Copies of \a source's grants, in the same order.
    void Assign(const TMSGrants &source);
    /// Object name, then kind, then owner name; exact text comparisons.
    static int Compare(const TMSGrant &a, const TMSGrant &b);
    void SaveStates();
    /// The statements of every modified grant, separated by a blank line.
    QString GetGrantsSQL() const;
    /// Reads the principal's permissions anew.
    void Refresh();

    static QString GetPermissionsSQL2000(int version, const QString &principalName);
    static QString GetPermissionsSQL2005(int principalId);
    /// \a ids: object ids each followed by ", ".
    static QString GetColumnNamesSQL(const QString &ids);

    /// The process-wide CASCADE option of REVOKE and DENY; on at start.
    static void SetCascade(bool on) { s_cascade = on; }
    static bool Cascade() { return s_cascade; }
    /// The option for the next script: the process-wide one, passed through OnCascade.
    bool CascadeForScript() const;

private:
    TMSDatabase *Database() const;
    TMSGrant *Append();
    void ReadRow2005(TDataSet &row);
    void ReadRow2000(TDataSet &row);
    void ReadColumnNameRow(TDataSet &row, int start);
    void ResolveColumnNames();
    void Sort();

    TMSBaseItem *m_principal;
    const int *m_principalId;
    std::vector<std::unique_ptr<TMSGrant>> m_items;
    int m_position = 0;   ///< running position while sysprotects rows are read
    static std::atomic<bool> s_cascade;
};

} // namespace Meta
