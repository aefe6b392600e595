#pragma once

// The metadata filter: include and exclude rules on schema and object names that decide which
// tables, views, procedures and synonyms enter the metadata container. It is applied twice:
// the catalog fetchers turn it into an SQL condition so the server returns fewer rows, and
// every object a fetcher is about to add is tested with AcceptsObject once more. The SQL
// condition never drops an object AcceptsObject accepts: wildcard characters inside literal
// runs (and the escape character, and backslashes, which some servers read as their LIKE
// escape) go through an ESCAPE clause.

#include "querybuilder/core/ztUpdatable.h"

#include <QString>

#include <memory>
#include <vector>

namespace Qb {

class TztBaseSQLContext;
class TztMetadataObject;

enum TztMetadataFilterApplyFor : unsigned {
    mfTables = 1,
    mfViews = 2,
    mfProcedures = 4,
    mfSynonyms = 8,
    mfAll = 15
};

class TztMetadataFilterItem : public TztObject
{
public:
    unsigned ApplyFor = mfAll;
    QString SchemaMask = QStringLiteral("%");
    bool SchemaMaskCaseSensitive = true;
    QString ObjectMask = QStringLiteral("%");
    bool ObjectMaskCaseSensitive = true;
    bool Exclude = false;

    void Assign(const TztMetadataFilterItem &source);
    bool AppliesTo(unsigned kind) const { return (ApplyFor & kind) != 0; }
    /// Both masks match the object's schema and name (empty or "%" masks match all).
    bool MatchesObject(const TztMetadataObject *object) const;
};

class TztMetadataFilter : public TztObject
{
public:
    explicit TztMetadataFilter(TztObject *owner = nullptr) : m_owner(owner) {}
    TztObject *Owner() const { return m_owner; }

    TztMetadataFilterItem *Add();
    int Count() const { return int(m_items.size()); }
    TztMetadataFilterItem *Item(int index) const { return m_items[size_t(index)].get(); }
    void Delete(int index);
    void Clear() { m_items.clear(); }
    void Assign(const TztMetadataFilter &source);

    /// Include rules are OR-ed, exclude rules win over them; a kind no include rule applies
    /// to is accepted unless excluded. Objects that are no table, view, procedure or synonym
    /// are always accepted. Raises "Invalid Mask" for a mask with more than 30 "%" groups.
    bool AcceptsObject(const TztMetadataObject *object) const;

private:
    TztObject *m_owner;
    std::vector<std::unique_ptr<TztMetadataFilterItem>> m_items;
};

/// The filter kind of an object (mfTables ...), 0 for other classes.
unsigned MetadataFilterKindOf(const TztMetadataObject *object);

/// The mask as a LIKE pattern: "%" and "_" give the given wildcards, literal runs are copied
/// as they stand, single quotes doubled (for use inside a literal).
QString MaskToLikePattern(const QString &mask, QChar anyChars = u'%', QChar oneChar = u'_');

/// The SQL condition of the filter for one object kind (0 table, 1 view, 2 procedure,
/// 3 synonym) against the catalog query's schema and name expressions; empty for "no
/// condition". \a backslashEscapes: the server reads backslash escapes inside literals.
QString BuildMetadataFilterCondition(const TztMetadataFilter *filter, TztBaseSQLContext *context,
                                     const QString &schemaColumn, const QString &objectColumn,
                                     int kind, QChar anyChars = u'%', QChar oneChar = u'_',
                                     bool backslashEscapes = false);

} // namespace Qb
