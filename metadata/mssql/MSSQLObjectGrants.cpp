/*
 * Builds the GRANT and DENY script of one database object from the rows of sysprotects.
 * GetGrantsSQL runs the whole path: it finds the object id, reads each row into Permissions
 * through ReadPermissionRow, has column names prepared when a record needs them, and lets
 * BuildGrantsSQL turn the records into text. Permissions is the state these steps share, so
 * BuildGrantsSQL shows only what the last read left there. The table variant differs just in
 * resolving column ids through the table's fields.
 */
#include "metadata/mssql/MSSQLObjectGrants.h"

#include "core/meta/DataSet.h"
#include "metadata/mssql/MSSQLFields.h"
#include "metadata/mssql/MSSQLGrants.h"
#include "metadata/mssql/MSSQLHelpers.h"
#include "metadata/mssql/MSSQLMeta.h"

#include <algorithm>

namespace Meta {

namespace {

/// Grantees in case-insensitive order; names that differ only in case stay apart.
int CompareGrantees(const QString &a, const QString &b)
{
    // The exact comparison breaks ties because BuildGrantsSQL groups neighbours by exact equality:
    // with "bob" and "Bob" counted as equal, their records could interleave and split one grantee
    // into several statements.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c : a.compare(b);
}

/// Protect kind, grantee, then column and permission (\a columnFirst) or permission and
/// column.
bool RectLess(const TMSPermissionRect &a, const TMSPermissionRect &b, bool columnFirst)
{
    if (a.ProtectKind != b.ProtectKind)
        return a.ProtectKind < b.ProtectKind;
    if (const int c = CompareGrantees(a.Grantee, b.Grantee))
        return c < 0;
    if (columnFirst && a.Column != b.Column)
        return a.Column < b.Column;
    if (a.Permission != b.Permission)
        return a.Permission < b.Permission;
    return a.Column < b.Column;
}

/// The records of whole objects (\a columns false) or of columns, sorted, duplicates left.
std::vector<TMSPermissionRect> SortedRecords(const std::vector<TMSPermissionRect> &all,
                                             bool columns)
{
    std::vector<TMSPermissionRect> list;
    for (const TMSPermissionRect &r : all)
        if ((r.Column >= 0) == columns)
            list.push_back(r);
    // Column records sort by permission before column, so all columns of one permission stand
    // together and fit into one statement.
    std::stable_sort(list.begin(), list.end(),
                     [columns](const TMSPermissionRect &a, const TMSPermissionRect &b) {
                         return RectLess(a, b, !columns);
                     });
    // Removes equal neighbours, hence only after the sort. One right given by two grantors arrives
    // as two rows, and the grantor is not kept in the record.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Empty when the bit set names no permission or the protect kind is outside 1 to 3, so callers can
// append the result unchecked.
QString GroupStatement(quint8 protectKind, const QString &grantee, unsigned permissions,
                       const QString &target)
{
    const QString list = PermissionListText(permissions);
    if (list.isEmpty())
        return QString();
    QString form;
    switch (protectKind) {
    case 1: form = QStringLiteral("DENY %1\r\nON %2\r\nTO %3\r\nGO"); break;
    case 2: form = QStringLiteral("GRANT %1\r\nON %2\r\nTO %3\r\nGO"); break;
    case 3: form = QStringLiteral("GRANT %1\r\nON %2\r\nTO %3 WITH GRANT OPTION\r\nGO"); break;
    default: return QString();
    }
    // The three texts go in with one arg call, which does not expand a "%1" that happens to be
    // part of a name.
    return form.arg(list, target, QuoteName(grantee)) + MSGap;
}

} // namespace

// ---- TMSItemWithGrants ----

TMSItemWithGrants::TMSItemWithGrants(TMSBaseItem *owner, const int *objectId)
    : m_owner(owner), m_objectId(objectId)
{
}

TMSItemWithGrants::~TMSItemWithGrants() = default;

QString TMSItemWithGrants::GetColumnName(int) const
{
    return QString();
}

QString TMSItemWithGrants::GetPermissionsSQL(int objectId)
{
    // Grouping folds the column join back to one row per protection record; "colnum" is then the
    // object's highest column id, which bounds the decoding of the "columns" bitmap. The outer
    // join keeps records of objects without columns.
    return QStringLiteral("SELECT p.action, p.protecttype, p.columns, p.grantor, "
                          "MAX(c.colid) AS colnum, u.name FROM sysprotects p "
                          "INNER JOIN sysusers u ON u.uid = p.uid "
                          "LEFT OUTER JOIN syscolumns c ON c.id = p.id WHERE p.id = ")
           + QString::number(objectId)
           + QStringLiteral(" GROUP BY p.id, p.action, p.protecttype, p.columns, p.grantor, "
                            "u.name");
}

QString TMSItemWithGrants::GetGrantsSQL()
{
    Permissions.clear();
    TMSDatabase *db = m_owner ? m_owner->MSDatabase() : nullptr;
    if (!db || !m_objectId)
        return QString();
    if (*m_objectId == 0) {
        // Not on the server yet: nothing is recorded for it. Only listed: read its id.
        if (m_owner->ModifyList.HasKind(1))
            return QString();
        // m_objectId points at the id field, so the value read by the refresh is visible in the
        // test that follows.
        m_owner->Refresh();
        if (*m_objectId == 0)
            return QString();
    }
    db->ExecQuery(GetPermissionsSQL(*m_objectId), 0,
                  [this](TDataSet &row, int &) { ReadPermissionRow(row); });
    // Column names may cost another catalog query, so they are prepared only when a record
    // concerns a column.
    if (std::any_of(Permissions.begin(), Permissions.end(),
                    [](const TMSPermissionRect &r) { return r.Column >= 0; }))
        PrepareColumnNames();
    return BuildGrantsSQL();
}

void TMSItemWithGrants::ReadPermissionRow(TDataSet &row)
{
    int permission = 0;
    // Actions that are not object permissions are skipped and never reach the script.
    if (!ObjectPermissionFromAction(int(RowInt(row, QStringLiteral("action"))), permission))
        return;
    TMSPermissionRect r;
    r.Permission = quint8(permission);
    r.Grantee = RowText(row, QStringLiteral("name"));
    const int state = ProtectStateFromType(int(RowInt(row, QStringLiteral("protecttype"))));
    r.ProtectKind = quint8(state);
    if (RowIsNull(row, QStringLiteral("columns"))) {
        Permissions.push_back(r);
        return;
    }
    bool whole = false;
    const std::vector<int> ids =
        ProtectedColumnIds(row.FieldByName(QStringLiteral("columns"))->AsBytes(),
                           RowInt(row, QStringLiteral("colnum")), whole);
    // This must come before the loop, which overwrites r.Column. A row with whole set and ids 2
    // and 5 gives three records: one for the object and two for columns.
    if (whole)
        Permissions.push_back(r);
    for (int id : ids) {
        r.Column = id;
        Permissions.push_back(r);
    }
}

QString TMSItemWithGrants::TargetText() const
{
    const QString name = TargetName.isEmpty() ? m_owner->GetName() : TargetName;
    return QualifiedObjectName(name, m_owner->OwnerName, false);
}

QString TMSItemWithGrants::BuildGrantsSQL() const
{
    if (Permissions.empty())
        return QString();
    const QString target = TargetText();
    QString out;

    // Whole object: one statement per protect kind and grantee.
    const std::vector<TMSPermissionRect> whole = SortedRecords(Permissions, false);
    // Permissions become bits of one set: records with permissions 0 and 3 for the same kind and
    // grantee give 1 + 8 = 9 and a single statement.
    for (size_t i = 0; i < whole.size();) {
        unsigned set = 0;
        size_t j = i;
        for (; j < whole.size() && whole[j].ProtectKind == whole[i].ProtectKind
               && whole[j].Grantee == whole[i].Grantee;
             ++j)
            set |= 1u << whole[j].Permission;
        out += GroupStatement(whole[i].ProtectKind, whole[i].Grantee, set, target);
        i = j;
    }

    // Columns: one statement per protect kind, grantee and permission, listing its columns.
    const std::vector<TMSPermissionRect> columns = SortedRecords(Permissions, true);
    for (size_t i = 0; i < columns.size();) {
        const TMSPermissionRect &first = columns[i];
        QStringList names;
        QStringList unknown;
        size_t j = i;
        for (; j < columns.size() && columns[j].ProtectKind == first.ProtectKind
               && columns[j].Grantee == first.Grantee
               && columns[j].Permission == first.Permission;
             ++j) {
            const QString name = GetColumnName(columns[j].Column);
            if (name.isEmpty())
                unknown << QString::number(columns[j].Column);
            else
                names << QuoteName(name);
        }
        // Advances before the continue below, which would otherwise repeat the same group forever;
        // "first" still refers to the group's start.
        i = j;
        if (first.ProtectKind < 1 || first.ProtectKind > 3)
            continue;
        // A column this object cannot name is told, never widened to the whole object.
        if (!unknown.isEmpty())
            out += QStringLiteral("-- %1 %2 on column id %3: no column of that id\r\n")
                       .arg(first.ProtectKind == 1 ? QStringLiteral("DENY")
                                                   : QStringLiteral("GRANT"),
                            QLatin1String(ObjectPermissionNames[first.Permission]),
                            unknown.join(QStringLiteral(", ")));
        if (!names.isEmpty())
            out += GroupStatement(first.ProtectKind, first.Grantee, 1u << first.Permission,
                                  target + QStringLiteral(" (")
                                      + names.join(QStringLiteral(", ")) + u')');
    }
    // Drops the gap after the last statement or note, so the caller decides what separates this
    // script from the next text.
    while (out.endsWith(MSCRLF))
        out.chop(2);
    return out;
}

// ---- TMSTableWithGrants ----

TMSTableWithGrants::TMSTableWithGrants(TMSBaseItem *owner, const int *objectId,
                                       TMSFields *fields)
    : TMSItemWithGrants(owner, objectId), m_fields(fields)
{
}

QString TMSTableWithGrants::GetColumnName(int columnId) const
{
    // An empty result, for a missing field list or an unmatched id, makes BuildGrantsSQL write a
    // note instead of a statement for that column.
    if (!m_fields)
        return QString();
    for (int i = 0; i < m_fields->Count(); ++i)
        if (m_fields->GetItem(i)->ColumnId == columnId)
            return m_fields->GetItem(i)->GetName();
    return QString();
}

void TMSTableWithGrants::PrepareColumnNames()
{
    // Loads the fields only when there are none and they were never read, so a filled list stays
    // as it is and an empty one already read is not queried again.
    if (m_fields && m_fields->Count() == 0 && !m_fields->IsRefreshed())
        m_fields->Refresh();
}

} // namespace Meta
