#pragma once

// Two small pieces shared by several SQL Server object kinds: the parameter of a stored
// procedure or user-defined function (TMSArgument, held by its routine's TMSArguments), and
// the lookup of a table, view or column by a name that may carry its owner ("sales.Orders",
// "Orders (sales)"), through which a name the user gave is mapped to a loader object.

#include "metadata/mssql/MSSQLHelpers.h"

#include <memory>
#include <utility>
#include <vector>

namespace Meta {

class TMetaNamedItem;
class TMSBaseCollection;
class TMSBaseItem;
class TMSArguments;

/// One parameter of a routine. The procedure and function kinds derive their own, which
/// write the comment scripts.
class TMSArgument
{
public:
    explicit TMSArgument(TMSArguments *collection) : m_collection(collection) {}
    virtual ~TMSArgument() = default;

    QString Name() const { return m_name; }
    TMSFieldType ArgType() const { return m_argType; }
    QString UserType() const { return m_userType; }
    int Size() const { return m_size; }
    quint16 Precision() const { return m_precision; }
    QString DefaultValue() const { return m_defaultValue; }
    QString Comment() const { return m_comment; }

    bool Modified = false;   ///< set by every setter but the comment's
    QString ReadComment;     ///< the comment as the loader read it
    int Position = 0;        ///< the catalog's column id

    void SetName(const QString &value) { Set(m_name, value); }
    void SetArgType(TMSFieldType value) { Set(m_argType, value); }
    void SetUserType(const QString &value) { Set(m_userType, value); }
    void SetSize(int value) { Set(m_size, value); }
    void SetPrecision(quint16 value) { Set(m_precision, value); }
    void SetDefaultValue(const QString &value) { Set(m_defaultValue, value); }
    /// Blank counts as empty; a change marks bit 2 of the owning routine.
    virtual void SetComment(const QString &value);
    /// The comment the catalog holds: kept as read and as current, no change recorded.
    void LoadComment(const QString &value)
    {
        m_comment = value.trimmed().isEmpty() ? QString() : value;
        ReadComment = m_comment;
    }

    virtual void Assign(const TMSArgument &source);
    /// The routine that owns the argument list; none for another owner.
    TMSBaseItem *GetOwnerItem() const;
    /// The type text, user types qualified by their schema from 2005 on, without brackets.
    virtual QString GetTypeText() const;
    /// The parameter as it stands in the routine's header after its name.
    virtual QString GetDeclaration() const { return GetTypeText(); }
    /// The script for a changed comment.
    virtual QString GetCommentAlterSQL() const = 0;
    /// The script that adds the comment.
    virtual QString GetCommentAddSQL() const = 0;

private:
    template <class T> void Set(T &field, const T &value)
    {
        if (field != value) {
            field = value;
            Modified = true;
        }
    }
    TMSArguments *m_collection;
    QString m_name;
    TMSFieldType m_argType = msftInt;
    QString m_userType;
    int m_size = 0;
    quint16 m_precision = 0;
    QString m_defaultValue;
    QString m_comment;
};

/// The parameters of one routine, in order.
class TMSArguments
{
public:
    using TFactory = std::unique_ptr<TMSArgument> (*)(TMSArguments *collection);
    /// \a owner: the routine (or null); \a factory makes the routine kind's argument class.
    TMSArguments(TMSBaseItem *owner, TFactory factory) : m_owner(owner), m_factory(factory) {}

    TMSBaseItem *Owner() const { return m_owner; }
    int Count() const { return int(m_items.size()); }
    TMSArgument *GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    TMSArgument *Add();
    void Clear() { m_items.clear(); }
    void Assign(const TMSArguments &source);
    /// "name declaration" of every parameter, joined by "," and CR LF.
    QString GetArgumentsText() const;

private:
    TMSBaseItem *m_owner;
    TFactory m_factory;
    std::vector<std::unique_ptr<TMSArgument>> m_items;
};

/// "Orders (sales)" -> (Orders, sales); "Orders" -> (Orders, dbo).
std::pair<QString, QString> SplitParenthesizedOwner(const QString &text);
/// The item of \a collection named by \a qualifiedName: "owner.name" where the collection
/// uses owners, else the whole text; then the "name (owner)" display form; then a
/// three-part name whose owner part holds a dot.
TMetaNamedItem *FindByQualifiedName(const TMSBaseCollection &collection,
                                    const QString &qualifiedName);

} // namespace Meta
