/*
 * Loads synonyms from the catalog and scripts their creation, drop, rename and changes. The rename
 * and property scripts share the work so that no change is written twice: with a new target the
 * property script does everything and the rename script stays empty, while a comment changed along
 * with a rename goes with the rename.
 */
#include "metadata/mssql/MSSQLSynonyms.h"

#include "metadata/mssql/MSConnection.h"

namespace Meta {

// ---- TMSSynonym ----

void TMSSynonym::Assign(const TMetaNamedItem &source)
{
    TMSBaseItem::Assign(source);
    if (const auto *s = dynamic_cast<const TMSSynonym *>(&source)) {
        ObjectName = s->ObjectName;
        ObjectId = s->ObjectId;
    }
}

void TMSSynonym::ReadDetails(TDataSet &row)
{
    ObjectId = int(RowInt(row, QStringLiteral("id")));
    TMSBaseItem::SetComment(RowText(row, QStringLiteral("cmt")));
    SystemFlag = false;
    // Assigned directly and not through SetObjectName, so loading does not mark the target as
    // changed.
    ObjectName = RowText(row, QStringLiteral("base_object_name"));
}

QString TMSSynonym::CreateStatement() const
{
    // The target goes in unquoted: quoting [db].[schema].[object] again would turn it into one
    // single name.
    return QStringLiteral("CREATE SYNONYM %1%2 FOR %3\r\nGO")
        .arg(OwnerPrefix(OwnerName), QuoteName(GetName()), ObjectName);
}

QString TMSSynonym::GetCreateSQL() const
{
    QString s = CreateStatement();
    if (IsSQL2000OrLater(ServerVersion()) && !Comment.trimmed().isEmpty())
        s += MSGap + GetCommentSQL(GetName(), true);
    return s;
}

QString TMSSynonym::GetDropSQL(const QString &name) const
{
    return QStringLiteral("DROP SYNONYM %1.%2\r\nGO").arg(QuoteName(OwnerName), QuoteName(name));
}

QString TMSSynonym::GetExtPropertyArgs(const QString &name) const
{
    const TMSDatabase *db = MSDatabase();
    return QStringLiteral("'%1', %2, 'synonym', %3")
        .arg(db ? db->GetOwnerKindWord() : QStringLiteral("schema"), NLiteral(OwnerName),
             NLiteral(name));
}

QString TMSSynonym::GetPropertyAlterSQL(const QString &name) const
{
    // A rename before or after a change records a second entry: the first writes the script.
    const int first = ModifyList.IndexOfKind(mkPropertyChanged);
    // Only the entry whose text matches the first one writes; the other returns nothing.
    if (first >= 0 && ModifyList.Item(first).Text != name)
        return QString();
    const int rename = ModifyList.IndexOfKind(mkRenamed);
    // Mask 2 is bit 1, the target. Renamed from A to B with a new target, this gives DROP A, then
    // CREATE B.
    if (ChangedBits & 2) {
        // The synonym on the server still has the name it had before any rename.
        const QString serverName = rename >= 0 ? ModifyList.Item(rename).Text : name;
        QString s = GetDropSQL(serverName) + MSGap + CreateStatement();
        if (!Comment.isEmpty())
            s += MSGap + GetCommentSQL(GetName(), true);   // the new synonym has none yet
        return s;
    }
    // With a rename pending, GetRenameSQL writes the comment.
    if ((ChangedBits & 1) && rename < 0)
        return GetCommentSQL(name, false);
    return QString();
}

QString TMSSynonym::GetRenameSQL(const QString &oldName) const
{
    if (ChangedBits & 2)
        return QString();
    QString s = TMSBaseItem::GetRenameSQL(oldName);
    if (ChangedBits & 1) {
        // Addressed to the new name, so it has to follow the rename.
        const QString comment = GetCommentSQL(GetName(), false);
        if (!comment.isEmpty())
            s += MSGap + comment;
    }
    return s;
}

// ---- TMSSynonyms ----

QString TMSSynonyms::GetRefreshSQL(const QString &name, const QString &owner) const
{
    // The sys.synonyms view does not exist on older servers.
    if (!IsSQL2005OrLater(ServerVersion()))
        return QString();
    // The outer join keeps synonyms that have no comment.
    const QString s = QStringLiteral(
        "SELECT o.object_id AS id, o.name, u.name AS owner, o.base_object_name, p.[value] AS "
        "cmt FROM sys.synonyms o INNER JOIN sys.schemas u ON u.schema_id = o.schema_id LEFT "
        "OUTER JOIN sys.extended_properties p ON p.class = 1 AND p.major_id = o.object_id AND "
        "p.name = 'MS_Description' ");
    if (name.isEmpty())
        return s + QStringLiteral("ORDER BY o.name, u.name");
    return s + QStringLiteral("WHERE o.name = %1 AND u.name = %2").arg(NLiteral(name),
                                                                      NLiteral(owner));
}

} // namespace Meta
