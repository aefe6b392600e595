#pragma once

// Stand-alone defaults and rules of a SQL Server database (CREATE DEFAULT, CREATE RULE), bound
// to table columns and user-defined types. Both kinds work alike and differ only in their
// words (TMSBindKindWords); the bindings and the rebind script come from TMSItemWithBinds.
//
// Changed-property bits: 0 comment, 1 the value (the object is re-created and bound again).

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

/// What tells a default from a rule in the catalog and in scripts.
struct TMSBindKindWords
{
    const char *CreateFormat;   ///< %1 the bracketed name with its owner prefix, %2 the value
    const char *Keyword;        ///< "DEFAULT", "RULE"
    const char *LevelType;      ///< the extended-property level-1 type
    const char *BindProc, *UnbindProc;
    const char *ColumnLink;     ///< the syscolumns column that names the bound object
    const char *TypeLink2005;   ///< the sys.types column that names it
    const char *TypeLinkOld;    ///< the systypes column that names it
    bool StandAloneOnly;        ///< type "D" holds column DEFAULT constraints too
    const char *TypeCode;       ///< "D", "R"
};

extern const TMSBindKindWords MSDefaultWords;
extern const TMSBindKindWords MSRuleWords;

/// A default or a rule.
class TMSBindableItem : public TMSItemWithBinds
{
public:
    using TMSItemWithBinds::TMSItemWithBinds;

    int ObjectId = 0;
    QString Definition;   ///< the stored CREATE text, right-trimmed
    QString Value;        ///< the text after AS: the default's value, the rule's condition

    virtual const TMSBindKindWords &Words() const = 0;

    /// A different value re-creates the object (changed bit 1).
    void SetValue(const QString &value);

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    /// The dependency catalog's answer, then the columns and types bound to the object as
    /// its dependents.
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;

    /// The text after the first whole word AS outside literals, quoted names and comments,
    /// blank lines at both ends removed and trimmed; empty without AS.
    static QString ParseValue(const QString &definition);
};

class TMSDefault : public TMSBindableItem
{
public:
    using TMSBindableItem::TMSBindableItem;
    const TMSBindKindWords &Words() const override { return MSDefaultWords; }
};

class TMSRule : public TMSBindableItem
{
public:
    using TMSBindableItem::TMSBindableItem;
    const TMSBindKindWords &Words() const override { return MSRuleWords; }
};

/// The catalog queries of defaults or rules on a server of \a version.
QString BindableRefreshSQL(const TMSBindKindWords &words, int version, const QString &name,
                           const QString &owner);
QString BoundObjectsSQL(const TMSBindKindWords &words, int version, const QString &name,
                        const QString &owner);
QString InheritedBindsSQL(const TMSBindKindWords &words, int version, const QString &name,
                          const QString &owner);

/// The collection of one of the two kinds; \a KindWords tells which.
template <class Item, const TMSBindKindWords &KindWords>
class TMSBindableItems : public TMetaTypedCollection<Item, TMSItemsWithBindsCollection>
{
public:
    using TMetaTypedCollection<Item, TMSItemsWithBindsCollection>::TMetaTypedCollection;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override
    {
        return BindableRefreshSQL(KindWords, this->ServerVersion(), name, owner);
    }
    QString GetBoundObjectsSQL(const QString &name, const QString &owner) const override
    {
        return BoundObjectsSQL(KindWords, this->ServerVersion(), name, owner);
    }
    QString GetInheritedBindsSQL(const QString &name, const QString &owner) const override
    {
        return InheritedBindsSQL(KindWords, this->ServerVersion(), name, owner);
    }
};

class TMSDefaults : public TMSBindableItems<TMSDefault, MSDefaultWords>
{
public:
    using TMSBindableItems::TMSBindableItems;
};

class TMSRules : public TMSBindableItems<TMSRule, MSRuleWords>
{
public:
    using TMSBindableItems::TMSBindableItems;
};

} // namespace Meta
