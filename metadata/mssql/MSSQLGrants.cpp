/*
 * Reads the permissions a database principal holds on securables and scripts the edits made to
 * them as GRANT, REVOKE and DENY statements. Loading fills the current and the saved states alike;
 * later edits touch only the current ones, and the difference between the two becomes the script.
 * SaveStates makes the current states the new baseline, so it belongs after the script has been
 * applied. Servers from 2005 on deliver column names with the permissions, while older ones
 * deliver column bitmaps whose IDs are turned into names by a second round of queries. Permission
 * states are numbered 0 for none, 1 for deny, 2 for grant and 3 for grant with the grant option.
 */
#include "metadata/mssql/MSSQLGrants.h"

#include "core/meta/DataSet.h"
#include "metadata/mssql/MSSQLHelpers.h"
#include "metadata/mssql/MSSQLMeta.h"

#include <algorithm>

namespace Meta {

// Default shared by all collections; CascadeForScript starts from it and lets a collection's
// OnCascade change the value for one script.
std::atomic<bool> TMSGrants::s_cascade{true};

namespace {

/// How many objects one column-name query asks for.
constexpr int ColumnNameBatch = 20;

/// Statement forms: permission list, securable, principal, AS clause.
enum TStatementForm { sfGrant, sfGrantOption, sfRevoke, sfDeny };

QString StatementText(TStatementForm form, bool cascade, const QString &permissions,
                      const QString &securable, const QString &principal, const QString &as)
{
    QString head, tail;
    switch (form) {
    case sfGrant:
        head = QStringLiteral("GRANT %1\r\nON %2\r\nTO %3");
        break;
    case sfGrantOption:
        head = QStringLiteral("GRANT %1\r\nON %2\r\nTO %3");
        tail = QStringLiteral(" WITH GRANT OPTION");
        break;
    case sfRevoke:
        head = QStringLiteral("REVOKE %1\r\nON %2\r\nFROM %3");
        break;
    case sfDeny:
        head = QStringLiteral("DENY %1\r\nON %2\r\nTO %3");
        break;
    }
    // CASCADE is written only for REVOKE and DENY; for the two grant forms the flag is ignored.
    // The AS clause has to come after this tail.
    if (cascade && (form == sfRevoke || form == sfDeny))
        tail = QStringLiteral(" CASCADE");
    // The three-argument arg() fills all markers in one pass, so a name that itself contains "%2"
    // is not substituted again.
    return head.arg(permissions, securable, QuoteName(principal)) + tail + as
           + QStringLiteral("\r\nGO");
}

/// The statements of one form for the permissions whose current state is \a v and differs
/// from the saved one, grouped by their AS name; "ALL" when every permission is in state v
/// and at least two changed under one AS name.
QString StatementsFor(TStatementForm form, bool cascade, const QString &securable,
                      const QString &principal, const TMSPermissionStates &current,
                      const TMSPermissionStates &saved, const TMSPermissionNames &grantAs,
                      quint8 v)
{
    // Stays true only while every permission, changed or not, is in state v. ALL may then cover
    // unchanged permissions too, because they already have that state.
    bool all = true;
    std::vector<int> changed;
    for (int i = 0; i < MSPermissionCount; ++i) {
        if (current[size_t(i)] != v)
            all = false;
        else if (current[size_t(i)] != saved[size_t(i)])
            changed.push_back(i);
    }
    if (changed.size() == 1)
        all = false;
    if (changed.empty())
        return QString();
    // Brings equal AS names together, since one statement can carry only one. The stable sort
    // keeps permission order within a name: changes 0, 2, 5 with the names "", "x", "" become 0,
    // 5, 2 and give two statements.
    std::stable_sort(changed.begin(), changed.end(), [&](int a, int b) {
        return grantAs[size_t(a)] < grantAs[size_t(b)];
    });
    auto statement = [&](const QString &permissions, const QString &name) {
        const QString as = name.isEmpty() ? QString() : QStringLiteral(" AS ") + QuoteName(name);
        return StatementText(form, cascade, permissions, securable, principal, as) + MSGap;
    };
    auto listText = [](const std::vector<int> &group) {
        unsigned bits = 0;
        // Bit i stands for permission i, so a group of 0 and 5 is passed on as 33.
        for (int i : group)
            bits |= 1u << i;
        return PermissionListText(bits);
    };
    QString out;
    std::vector<int> group;
    QString groupName = grantAs[size_t(changed.front())];
    for (int i : changed) {
        if (grantAs[size_t(i)] != groupName) {
            out += statement(listText(group), groupName);
            // A second AS name rules out ALL for the last group as well, because that group holds
            // only part of the changes.
            all = false;
            group.clear();
            groupName = grantAs[size_t(i)];
        }
        group.push_back(i);
    }
    // The loop writes a group only when the name changes, so the last one is still pending here.
    // It is never empty, thanks to the early return above.
    out += statement(all ? QStringLiteral("ALL") : listText(group), groupName);
    return out;
}

/// GRANT, GRANT WITH GRANT OPTION, REVOKE and DENY for one securable's states.
QString SecurableStatements(bool cascade, const QString &securable, const QString &principal,
                            const TMSPermissionStates &current, const TMSPermissionStates &saved,
                            const TMSPermissionNames &grantAs)
{
    auto part = [&](TStatementForm form, quint8 v) {
        return StatementsFor(form, cascade, securable, principal, current, saved, grantAs, v);
    };
    QString out = part(sfGrant, 2);
    // A grant upgraded to the grant option is revoked first.
    bool upgraded = false;
    // One upgraded permission is enough. The REVOKE then lists every permission newly in state 3,
    // including one that was 0 before, and the GRANT WITH GRANT OPTION after it gives them all
    // back. In the opposite order the REVOKE would undo the new grant.
    for (int i = 0; i < MSPermissionCount; ++i)
        if (current[size_t(i)] == 3 && saved[size_t(i)] == 2)
            upgraded = true;
    if (upgraded)
        out += part(sfRevoke, 3);
    out += part(sfGrantOption, 3);
    out += part(sfRevoke, 0);
    out += part(sfDeny, 1);
    return out;
}

// Each statement ends in a gap for the next one; the last gap is removed here so that the text
// ends with its GO.
QString WithoutTrailingCRLF(QString text)
{
    while (text.endsWith(MSCRLF))
        text.chop(2);
    return text;
}

} // namespace

std::vector<int> ProtectedColumnIds(const QByteArray &bitmap, qint64 highestColumnId,
                                    bool &whole)
{
    std::vector<int> ids;
    whole = false;
    // Reads no further than the byte holding the highest column ID: 10 needs 10 / 8 + 1 = 2 bytes.
    // A shorter bitmap sets the limit itself, and an empty one returns no IDs with whole left
    // false.
    const qsizetype bytes = std::min<qsizetype>(bitmap.size(), qsizetype(highestColumnId / 8 + 1));
    if (bytes <= 0)
        return ids;
    // Bit 0 of the first byte means the entire object, so the remaining bits are not looked at.
    if (quint8(bitmap.at(0)) & 1) {
        whole = true;
        return ids;
    }
    // Bit j of byte i stands for column 8 * i + j. The bytes 0x04 0x02 give bit 2 of byte 0 and
    // bit 1 of byte 1, hence columns 2 and 9.
    for (qsizetype i = 0; i < bytes; ++i)
        for (int j = 0; j < 8; ++j)
            if (quint8(bitmap.at(i)) & (1u << j))
                ids.push_back(int(8 * i + j));
    return ids;
}

// ---- TMSGrant ----

TMSGrant::~TMSGrant() = default;

void TMSGrant::Assign(const TMSGrant &source)
{
    // Without this test the clear() below would empty the source before it is copied.
    if (&source == this)
        return;
    States = source.States;
    SavedStates = source.SavedStates;
    GrantAs = source.GrantAs;
    Modified = source.Modified;
    ObjectName = source.ObjectName;
    SecurableKind = source.SecurableKind;
    ObjectId = source.ObjectId;
    OwnerName = source.OwnerName;
    m_columns.clear();
    // Each column record is cloned, so later edits to one grant do not reach the other. The owning
    // collection is not copied, and the grant keeps scripting for its own principal.
    for (const TColumnEntry &c : source.m_columns)
        m_columns.push_back({c.Name, std::make_unique<TMSColPermissionInfo>(*c.Info)});
}

// An exact match wins at once; failing that, the last name differing only in case is taken. With
// columns "id" and "ID", "id" finds 0 and "Id" finds 1. Returns -1 when nothing matches.
int TMSGrant::FindColumn(const QString &name) const
{
    int found = -1;
    for (int i = 0; i < ColumnCount(); ++i) {
        const QString &n = m_columns[size_t(i)].Name;
        if (n.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        found = i;
        if (n == name)
            return i;
    }
    return found;
}

// Adds without looking for a duplicate; ColumnIndex is the way to reuse an existing entry.
int TMSGrant::AddColumn(const QString &name)
{
    m_columns.push_back({name, std::make_unique<TMSColPermissionInfo>()});
    return ColumnCount() - 1;
}

int TMSGrant::ColumnIndex(const QString &name)
{
    const int i = FindColumn(name);
    return i >= 0 ? i : AddColumn(name);
}

// Modified only makes GetGrantsSQL look at the grant. Statements come from comparing states, so
// setting the same state again, or changing the AS name alone, writes nothing.
void TMSGrant::SetState(int permission, quint8 state, const QString &grantAs)
{
    States.at(size_t(permission)) = state;
    GrantAs.at(size_t(permission)) = grantAs;
    Modified = true;
}

void TMSGrant::SetColumnState(const QString &column, int permission, quint8 state,
                              const QString &grantAs)
{
    TMSColPermissionInfo &c = Column(ColumnIndex(column));
    c.States.at(size_t(permission)) = state;
    c.GrantAs.at(size_t(permission)) = grantAs;
    Modified = true;
}

void TMSGrant::SaveStates()
{
    SavedStates = States;
    for (TColumnEntry &c : m_columns)
        c.Info->SavedStates = c.Info->States;
    Modified = false;
}

// Objects are written without a prefix, while other kinds get their word and "::" in front. Only
// objects, types and XML schema collections are qualified by owner; the rest are named by their
// own name, without a prefix if the kind has no word.
QString TMSGrant::SecurableText() const
{
    switch (SecurableKind) {
    case msskObject:
        return QualifiedObjectName(ObjectName, OwnerName, false);
    case msskType:
    case msskXMLSchemaCollection:
        return SecurableKindWord(SecurableKind) + QStringLiteral("::")
               + QualifiedObjectName(ObjectName, OwnerName, false);
    default: {
        const QString word = SecurableKindWord(SecurableKind);
        return word.isEmpty() ? QuoteName(ObjectName)
                              : word + QStringLiteral("::") + QuoteName(ObjectName);
    }
    }
}

QString TMSGrant::GetGrantSQL() const
{
    // A grant outside a collection has no OnCascade to consult and uses the shared default.
    return GetGrantSQL(m_collection ? m_collection->CascadeForScript() : TMSGrants::Cascade());
}

QString TMSGrant::GetGrantSQL(bool cascade) const
{
    const QString principal = m_collection ? m_collection->PrincipalName() : QString();
    const QString securable = SecurableText();
    QString out = SecurableStatements(cascade, securable, principal, States, SavedStates,
                                      GrantAs);
    // Each column is scripted as a securable of its own, the object text followed by the column in
    // parentheses, so its states are compared independently of the object's.
    for (const TColumnEntry &c : m_columns)
        out += SecurableStatements(cascade, securable + QStringLiteral(" (")
                                                 + QuoteName(c.Name) + u')',
                                   principal, c.Info->States, c.Info->SavedStates,
                                   c.Info->GrantAs);
    return WithoutTrailingCRLF(out);
}

// ---- TMSGrants ----

TMSGrants::TMSGrants(TMSBaseItem *principal, const int *principalId)
    : m_principal(principal), m_principalId(principalId)
{
}

TMSGrants::~TMSGrants() = default;

QString TMSGrants::PrincipalName() const
{
    return m_principal ? m_principal->GetName() : QString();
}

TMSDatabase *TMSGrants::Database() const
{
    return m_principal ? m_principal->MSDatabase() : nullptr;
}

// Puts the new grant at the front, unlike Append. The row readers need Append, since they expect
// the grant in progress at the end.
TMSGrant *TMSGrants::Add()
{
    return Insert(0);
}

TMSGrant *TMSGrants::Insert(int index)
{
    // Limits the index to 0 through Count(), so a negative one inserts at the front and a large
    // one at the end.
    index = std::clamp(index, 0, Count());
    auto it = m_items.insert(m_items.begin() + index, std::make_unique<TMSGrant>(this));
    return it->get();
}

TMSGrant *TMSGrants::Append()
{
    m_items.push_back(std::make_unique<TMSGrant>(this));
    return m_items.back().get();
}

// The index must be valid, as it is not checked. The grant is destroyed, and pointers to it
// obtained earlier must no longer be used.
void TMSGrants::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
}

// All three keys must match with exact case, unlike the column lookup. The returned grant remains
// owned by the collection.
TMSGrant *TMSGrants::Find(const QString &objectName, quint8 kind,
                          const QString &ownerName) const
{
    for (const auto &g : m_items)
        if (g->ObjectName == objectName && g->SecurableKind == kind
            && g->OwnerName == ownerName)
            return g.get();
    return nullptr;
}

void TMSGrants::Assign(const TMSGrants &source)
{
    if (&source == this)
        return;
    m_items.clear();
    // Append creates each copy with this collection as its owner, so the scripts name this
    // principal and not the source's.
    for (const auto &g : source.m_items)
        Append()->Assign(*g);
}

int TMSGrants::Compare(const TMSGrant &a, const TMSGrant &b)
{
    auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    // Orders by name, then kind, then owner. QString::compare promises only the sign of its
    // result, hence the reduction to -1, 0 or 1.
    if (const int c = a.ObjectName.compare(b.ObjectName))
        return sign(c);
    if (a.SecurableKind != b.SecurableKind)
        return a.SecurableKind < b.SecurableKind ? -1 : 1;
    return sign(a.OwnerName.compare(b.OwnerName));
}

void TMSGrants::SaveStates()
{
    for (const auto &g : m_items)
        g->SaveStates();
}

bool TMSGrants::CascadeForScript() const
{
    bool cascade = Cascade();
    if (OnCascade)
        OnCascade(cascade);
    return cascade;
}

QString TMSGrants::GetGrantsSQL() const
{
    // Asked once and passed to every grant, so OnCascade runs a single time and the whole script
    // follows one answer.
    const bool cascade = CascadeForScript();
    QString out;
    for (const auto &g : m_items) {
        if (!g->Modified)
            continue;
        const QString s = g->GetGrantSQL(cascade);
        // A modified grant whose states are back at their saved values yields no text and must not
        // leave an empty gap.
        if (!s.isEmpty())
            out += s + MSGap;
    }
    if (!out.isEmpty())
        out.chop(4);
    return out;
}

void TMSGrants::Refresh()
{
    // Destroys the old grants even when there is no database to read from, so pointers held from
    // before a refresh are invalid.
    m_items.clear();
    TMSDatabase *db = Database();
    if (!db)
        return;
    const int version = db->GetServerVersion();
    if (IsSQL2005OrLater(version) && m_principal) {
        db->ExecQuery(GetPermissionsSQL2005(PrincipalId()), 0,
                      [this](TDataSet &row, int &) { ReadRow2005(row); });
    } else {
        // ReadRow2000 compares each row with the grant at this position, so it has to start at the
        // beginning of the emptied list.
        m_position = 0;
        db->ExecQuery(GetPermissionsSQL2000(version, PrincipalName()), 0,
                      [this](TDataSet &row, int &) { ReadRow2000(row); });
        // Runs after all rows are in, because it looks the grants up by object ID, and before
        // sorting, so that the start index it passes on stays correct.
        ResolveColumnNames();
    }
    Sort();
}

QString TMSGrants::GetPermissionsSQL2005(int principalId)
{
    struct TClassQuery
    {
        int Class;
        const char *ObjName, *ObjType, *SchId, *SchName, *ColName, *Joins;
    };
    static const TClassQuery queries[] = {
        {1, "o.name", "o.type", "o.schema_id", "s.name", "c.name",
         " LEFT JOIN sys.objects AS o ON p.major_id = o.object_id"
         " LEFT JOIN sys.schemas AS s ON o.schema_id = s.schema_id"
         " LEFT JOIN sys.columns AS c ON p.minor_id <> 0 AND p.major_id = c.object_id"
         " AND p.minor_id = c.column_id"},
        {3, "o.name", "NULL", "NULL", "NULL", "NULL",
         " LEFT JOIN sys.schemas AS o ON p.major_id = o.schema_id"},
        {4, "o.name", "o.type", "NULL", "NULL", "NULL",
         " LEFT JOIN sys.database_principals AS o ON p.major_id = o.principal_id"},
        {6, "o.name", "NULL", "o.schema_id", "s.name", "NULL",
         " LEFT JOIN sys.types AS o ON p.major_id = o.user_type_id"
         " LEFT JOIN sys.schemas AS s ON o.schema_id = s.schema_id"},
        {10, "o.name", "NULL", "o.schema_id", "s.name", "NULL",
         " LEFT JOIN sys.xml_schema_collections AS o ON p.major_id = o.xml_collection_id"
         " LEFT JOIN sys.schemas AS s ON o.schema_id = s.schema_id"},
    };
    // Every branch returns the same columns, with NULL where a class lacks one, as UNION requires.
    // The first arg() call fills markers 1 to 6 at once; the next two fill 7 and 8.
    QStringList parts;
    for (const TClassQuery &q : queries)
        parts << QStringLiteral("SELECT p.class AS objclass, p.major_id, p.minor_id, "
                                "p.grantor_principal_id, p.type, p.state, %1 AS objname, "
                                "%2 AS objtype, %3 AS schid, %4 AS schname, %5 AS colname "
                                "FROM sys.database_permissions AS p %6 WHERE p.class = %7 "
                                "AND p.grantee_principal_id = %8")
                     .arg(QLatin1String(q.ObjName), QLatin1String(q.ObjType),
                          QLatin1String(q.SchId), QLatin1String(q.SchName),
                          QLatin1String(q.ColName), QLatin1String(q.Joins))
                     .arg(q.Class)
                     .arg(principalId);
    // The order is essential: ReadRow2005 compares a row only with the last grant, so the rows of
    // one securable must be adjacent.
    return parts.join(QStringLiteral("\r\nUNION\r\n"))
           + QStringLiteral("\r\n ORDER BY objclass, major_id, minor_id");
}

QString TMSGrants::GetPermissionsSQL2000(int version, const QString &principalName)
{
    const QString id = IsSQL2005OrLater(version) ? QStringLiteral("object_id")
                                                 : QStringLiteral("id");
    // The alias lets ReadRow2000 ask for "id" on either catalog. GROUP BY cannot use a select
    // alias, so it takes the bare column name below.
    const QString idColumn = IsSQL2005OrLater(version) ? id + QStringLiteral(" AS id") : id;
    // MAX(c.colid) delivers the highest column ID, which limits how much of the bitmap is read.
    // The outer join keeps objects without columns, and ordering by name and owner keeps the rows
    // of one object together.
    return QStringLiteral("SELECT o.") + idColumn
           + QStringLiteral(", o.name, ou.name AS owner, o.type, p.action,"
                            " p.protecttype, p.columns, p.grantor, MAX(c.colid) AS colnum"
                            " FROM sysprotects p INNER")
           + ObjectJoin(version, QStringLiteral("o"), QStringLiteral("p.id"))
           + QStringLiteral(" INNER")
           + OwnerJoin(version, QStringLiteral("ou"), QStringLiteral("o"))
           + QStringLiteral(" INNER JOIN sysusers u ON u.uid = p.uid"
                            " LEFT OUTER JOIN syscolumns c ON c.id = o.")
           + id + QStringLiteral(" WHERE u.name = ") + NLiteral(principalName)
           + QStringLiteral(" GROUP BY o.") + id
           + QStringLiteral(", o.name, ou.name, o.type, p.action, p.protecttype,"
                            " p.columns, p.grantor ORDER BY o.name, ou.name"
                            " OPTION (ROBUST PLAN)");
}

QString TMSGrants::GetColumnNamesSQL(const QString &ids)
{
    QString list = ids;
    // The caller ends each ID with a separator: "5, 9, " becomes "5, 9". At least one ID is
    // needed, or the IN list would be empty.
    if (list.endsWith(QStringLiteral(", ")))
        list.chop(2);
    return QStringLiteral("SELECT id, colid, name FROM syscolumns WHERE id in (") + list
           + u')';
}

void TMSGrants::ReadRow2005(TDataSet &row)
{
    int permission = 0, state = 0;
    // Rows with an unknown permission type or state are dropped before any grant is created for
    // them.
    if (!ObjectPermissionFromType(RowText(row, QStringLiteral("type")), permission)
        || !ProtectStateFromChar(RowText(row, QStringLiteral("state")), state))
        return;
    const int objectClass = int(RowInt(row, QStringLiteral("objclass")));
    int kind = SecurableKindFromClass(objectClass);
    if (objectClass == 4) {
        // A database principal: its type letter tells a role from a user.
        const QString type = RowText(row, QStringLiteral("objtype")).left(1).toUpper();
        // Both R and G count as roles here, A is an application role, and any other letter is
        // treated as a user.
        kind = (type == u"R" || type == u"G") ? msskRole
               : type == u"A"                 ? msskApplicationRole
                                              : msskUser;
    }
    const int majorId = int(RowInt(row, QStringLiteral("major_id")));
    TMSGrant *grant = m_items.empty() ? nullptr : m_items.back().get();
    // A new kind or ID starts a new grant; otherwise the row adds one more permission to the
    // current one.
    if (!grant || grant->SecurableKind != kind || grant->ObjectId != majorId) {
        grant = Append();
        grant->OwnerName = RowText(row, QStringLiteral("schname"));
        grant->ObjectId = majorId;
        grant->SecurableKind = quint8(kind);
        grant->ObjectName = RowText(row, QStringLiteral("objname"));
    }
    if (RowInt(row, QStringLiteral("minor_id")) != 0) {
        // The catalog names the column itself: the entry is resolved from the start.
        TMSColPermissionInfo &c =
            grant->Column(grant->ColumnIndex(RowText(row, QStringLiteral("colname"))));
        c.Unresolved = 0;
        c.States[size_t(permission)] = quint8(state);
        c.SavedStates[size_t(permission)] = quint8(state);
    } else {
        // Writing both arrays makes the loaded state the baseline, so a freshly read grant
        // produces no statements.
        grant->States[size_t(permission)] = quint8(state);
        grant->SavedStates[size_t(permission)] = quint8(state);
    }
}

void TMSGrants::ReadRow2000(TDataSet &row)
{
    const QString name = RowText(row, QStringLiteral("name"));
    const QString owner = RowText(row, QStringLiteral("owner"));
    int permission = 0;
    if (!ObjectPermissionFromAction(int(RowInt(row, QStringLiteral("action"))), permission))
        return;
    // On the first row the list is empty and this is null, which leads to the first Append below.
    TMSGrant *grant = m_position < Count() ? GetItem(m_position) : nullptr;
    if (!grant || grant->ObjectName != name || grant->SecurableKind != msskObject
        || grant->OwnerName != owner) {
        grant = Append();
        grant->ObjectName = name;
        grant->OwnerName = owner;
        grant->ObjectId = int(RowInt(row, QStringLiteral("id")));
        grant->SecurableKind = msskObject;
        m_position = Count() - 1;
    }
    const quint8 state =
        quint8(ProtectStateFromType(int(RowInt(row, QStringLiteral("protecttype")))));
    // A null bitmap means that the permission holds for the whole object; ProtectedColumnIds can
    // report the same through bit 0.
    bool whole = RowIsNull(row, QStringLiteral("columns"));
    std::vector<int> ids;
    if (!whole)
        ids = ProtectedColumnIds(row.FieldByName(QStringLiteral("columns"))->AsBytes(),
                                 RowInt(row, QStringLiteral("colnum")), whole);
    if (whole) {
        grant->States[size_t(permission)] = state;
        grant->SavedStates[size_t(permission)] = state;
        return;
    }
    for (int id : ids) {
        // The ID in text form serves as a temporary column name. A second permission on column 3
        // finds the entry "3" again instead of adding another.
        TMSColPermissionInfo &c = grant->Column(grant->ColumnIndex(QString::number(id)));
        c.Unresolved = 1;
        c.States[size_t(permission)] = state;
        c.SavedStates[size_t(permission)] = state;
    }
}

// Collects the IDs of grants with column entries and queries them in batches: 45 such grants take
// three queries, of 20, 20 and 5 IDs. The database must exist once there is a column to resolve,
// which Refresh checks first.
void TMSGrants::ResolveColumnNames()
{
    TMSDatabase *db = Database();
    QString ids;
    int inBatch = 0, start = 0;
    auto run = [&] {
        db->ExecQuery(GetColumnNamesSQL(ids), 0,
                      [this, start](TDataSet &row, int &) { ReadColumnNameRow(row, start); });
        ids.clear();
        inBatch = 0;
    };
    for (int i = 0; i < Count(); ++i) {
        const TMSGrant *g = GetItem(i);
        if (g->ColumnCount() == 0)
            continue;
        // Remembers where the batch begins, so that the row reader can start its search there.
        if (inBatch == 0)
            start = i;
        ids += QString::number(g->ObjectId) + QStringLiteral(", ");
        if (++inBatch == ColumnNameBatch)
            run();
    }
    // Sends the last batch if it was not full.
    if (inBatch > 0)
        run();
}

void TMSGrants::ReadColumnNameRow(TDataSet &row, int start)
{
    const int id = int(RowInt(row, QStringLiteral("id")));
    TMSGrant *grant = nullptr;
    // Searches from the start of the batch to the end, then the grants before it. Neither loop
    // stops at a hit, so a later match replaces an earlier one.
    for (int i = start; i < Count(); ++i)
        if (GetItem(i)->ObjectId == id)
            grant = GetItem(i);
    for (int i = 0; i < std::min(start, Count()); ++i)
        if (GetItem(i)->ObjectId == id)
            grant = GetItem(i);
    if (!grant)
        return;
    const QString colid = RowText(row, QStringLiteral("colid"));
    // The query returns every column of the object, so rows without an entry here are ignored. The
    // Unresolved flag matters when a column is really called "3": once resolved, its entry must
    // not be mistaken for the placeholder of column ID 3.
    for (int c = 0; c < grant->ColumnCount(); ++c)
        if (grant->ColumnName(c) == colid && grant->Column(c).Unresolved) {
            grant->SetColumnName(c, RowText(row, QStringLiteral("name")));
            grant->Column(c).Unresolved = 0;
            return;
        }
}

// Only the owning pointers move, so pointers to grants stay valid while indexes taken earlier,
// m_position included, may no longer fit.
void TMSGrants::Sort()
{
    // Stable: grants that compare equal keep the order they were read in.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const std::unique_ptr<TMSGrant> &a, const std::unique_ptr<TMSGrant> &b) {
                         return Compare(*a, *b) < 0;
                     });
}

} // namespace Meta
