/*
 * Keeps the parameters of one routine and finds database objects by names that may carry an owner.
 * An argument reaches its routine through the list that made it, both for the server version and
 * to report a changed comment. Copying a list runs Add() and then Assign() for each source item,
 * so the copies belong to the receiving list.
 */
#include "metadata/mssql/MSSQLArguments.h"

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

void TMSArgument::SetComment(const QString &value)
{
    // Blank text becomes a null string, which QString compares equal to an empty one, so typing
    // spaces over no comment records no change.
    const QString v = value.trimmed().isEmpty() ? QString() : value;
    if (v == m_comment)
        return;
    m_comment = v;
    if (TMSBaseItem *owner = GetOwnerItem())
        owner->MarkChanged(2);
}

void TMSArgument::Assign(const TMSArgument &source)
{
    // Plain assignments bypass Set(), so Modified ends up as the source had it. m_collection is
    // left alone: the argument stays in its own list.
    m_name = source.m_name;
    m_argType = source.m_argType;
    m_userType = source.m_userType;
    m_size = source.m_size;
    m_precision = source.m_precision;
    m_defaultValue = source.m_defaultValue;
    m_comment = source.m_comment;
    Modified = source.Modified;
    ReadComment = source.ReadComment;
    Position = source.Position;
}

TMSBaseItem *TMSArgument::GetOwnerItem() const
{
    return m_collection ? m_collection->Owner() : nullptr;
}

QString TMSArgument::GetTypeText() const
{
    const TMSBaseItem *owner = GetOwnerItem();
    const int version = owner ? owner->ServerVersion() : 0;
    return TypeText(m_argType, m_userType, m_size, m_precision, false,
                    owner && IsSQL2005OrLater(version));
}

TMSArgument *TMSArguments::Add()
{
    m_items.push_back(m_factory(this));
    return m_items.back().get();
}

void TMSArguments::Assign(const TMSArguments &source)
{
    // Clearing would destroy the source's items if both were the same list.
    if (&source == this)
        return;
    m_items.clear();
    for (const auto &a : source.m_items)
        Add()->Assign(*a);
}

QString TMSArguments::GetArgumentsText() const
{
    QStringList items;
    for (const auto &a : m_items)
        items << a->Name() + u' ' + a->GetDeclaration();
    return items.join(QStringLiteral(",\r\n"));
}

std::pair<QString, QString> SplitParenthesizedOwner(const QString &text)
{
    QString owner = QStringLiteral("dbo");
    QString name = text;
    if (text.endsWith(u')')) {
        // Scanning from the right makes the last " (" count. For "Orders (sales)", 14 characters
        // long, p stops at 6: the owner is the 5 characters from 8, the name the first 6.
        for (qsizetype p = text.size() - 3; p >= 0; --p) {
            if (text.at(p) == u' ' && text.at(p + 1) == u'(') {
                owner = text.mid(p + 2, text.size() - p - 3);
                name = text.left(p);
                break;
            }
        }
    }
    return {name, owner};
}

TMetaNamedItem *FindByQualifiedName(const TMSBaseCollection &collection,
                                    const QString &qualifiedName)
{
    const TMetaDatabase *db = collection.GetDatabase();
    const bool owners = db && db->UsesOwners(&collection);
    const QString sep = collection.GetSeparator();
    QString owner, name = qualifiedName;
    if (owners) {
        owner = ExtractOwnerName(qualifiedName, sep);
        name = ExtractObjectName(qualifiedName, sep);
    }
    if (TMetaNamedItem *item = collection.FindItem(name, owner, false))
        return item;
    if (owner.isEmpty() && !dynamic_cast<const TMSBaseSubObjCollection *>(&collection)) {
        const auto [splitName, splitOwner] = SplitParenthesizedOwner(qualifiedName);
        // A split that gives the same name and dbo has found nothing new, so no second search is
        // made.
        if ((!splitOwner.isEmpty() && splitOwner != u"dbo") || splitName != name)
            return collection.FindItem(splitName, splitOwner, false);
        return nullptr;
    }
    if (owners && name.contains(sep)) {
        // With a dot as separator, owner a and name b.c become owner a.b and name c.
        owner = owner + sep + ExtractOwnerName(name, sep);
        name = ExtractObjectName(name, sep);
        return collection.FindItem(name, owner, false);
    }
    return nullptr;
}

} // namespace Meta
