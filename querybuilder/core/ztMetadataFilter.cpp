/*
 * Decides which metadata objects a set of include and exclude rules lets through, in two forms: a
 * test on an object in memory and a text condition for a catalog query. The first maps the
 * object's class to a kind bit and runs the rules for that kind through wildcard matching. The
 * second turns each rule's two masks into LIKE tests and joins them by the same logic. The SQL may
 * let more rows through than the object test but must not lose any it accepts, so a change to the
 * mask syntax concerns both.
 */
#include "querybuilder/core/ztMetadataFilter.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQBMasks.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include "core/system/CoreExceptions.h"

namespace Qb {

namespace {

/// The escape character of the LIKE patterns the filter writes (only when one is needed).
constexpr char16_t EscapeChar = u'!';

// A mask such as "%%" is not recognised here and takes the normal matching route.
bool MatchesAll(const QString &mask)
{
    return mask.isEmpty() || mask == QLatin1String("%");
}

QString IdentifierText(const TastTokenIdentifier *id)
{
    return id ? id->Text() : QString();
}

/// The pattern before quoting; \a escaped tells whether it needs the ESCAPE clause.
QString LikePattern(const QString &mask, QChar anyChars, QChar oneChar, bool &escaped)
{
    struct Piece
    {
        QChar Char;
        bool Literal;   // from a literal run: SQL wildcards there are plain characters
        bool Wildcard;  // a wildcard the mask asked for
    };
    // The mask is split first and written out second, because a character found late can switch on
    // escaping for one that came earlier.
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == u'%') {
            pieces.push_back({anyChars, false, true});
        } else if (c == u'_') {
            pieces.push_back({oneChar, false, true});
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? QChar(u']') : QChar(u'"');
            // Starts past the opening delimiter; the outer loop's increment then passes the
            // closing one. A run left open extends to the end of the mask.
            for (++i; i < mask.size() && mask.at(i) != close; ++i)
                pieces.push_back({mask.at(i), true, false});
        } else {
            pieces.push_back({c, false, false});
        }
    }
    escaped = false;
    // A backslash only switches the ESCAPE clause on: naming another escape character is enough to
    // make it plain, so it gets no prefix below.
    for (const Piece &p : pieces)
        if (!p.Wildcard
            && (p.Char == EscapeChar || p.Char == u'\\'
                || (p.Literal && (p.Char == anyChars || p.Char == oneChar))))
            escaped = true;
    QString out;
    for (const Piece &p : pieces) {
        // With "%" and "_" as wildcards, [a_b]% gives a!_b%: the underscore from the literal run
        // is prefixed, the wildcard at the end is not.
        if (escaped && !p.Wildcard
            && (p.Char == EscapeChar || p.Char == anyChars || p.Char == oneChar))
            out += EscapeChar;
        out += p.Char;
    }
    return out;
}

// Builds one parenthesised test for one column, or an empty string when the mask restricts
// nothing. Column c, mask ab%, case ignored and upper as the function give (upper(c) like
// upper('ab%')); with exclude set, (c is null or upper(c) not like upper('ab%')).
QString MaskCondition(const QString &column, const QString &mask, bool caseSensitive,
                      bool exclude, const QString &upper, QChar anyChars, QChar oneChar,
                      bool backslashEscapes)
{
    if (MatchesAll(mask))
        return QString();
    bool escaped = false;
    const QString literal =
        SQLStringLiteral(LikePattern(mask, anyChars, oneChar, escaped), backslashEscapes);
    const QString escape = escaped ? QStringLiteral(" escape '!'") : QString();
    const QString like = exclude ? QStringLiteral(" not like ") : QStringLiteral(" like ");
    QString test;
    if (caseSensitive)
        test = column + like + literal + escape;
    else
        test = upper + QLatin1Char('(') + column + QLatin1Char(')') + like + upper
               + QLatin1Char('(') + literal + QLatin1Char(')') + escape;
    // A catalog without the column's value (NULL, as a server without schemas gives) is an
    // empty name to the client-side test: keep such rows wherever that test would.
    bool matchesEmpty = false;
    try {
        matchesEmpty = MatchesWildcardMask(QString(), mask, caseSensitive);
    } catch (const Exception &) {
        // An invalid mask fails the load in AcceptsObject; the condition itself never raises.
    }
    // LIKE on NULL is neither true nor false, which drops the row. An include mask that matches
    // the empty name and an exclude mask that does not would both accept it, so these two cases
    // need the null test.
    if (exclude != matchesEmpty)
        test = column + QStringLiteral(" is null or ") + test;
    return QLatin1Char('(') + test + QLatin1Char(')');
}

} // namespace

// ---- items --------------------------------------------------------------------------------

void TztMetadataFilterItem::Assign(const TztMetadataFilterItem &source)
{
    ApplyFor = source.ApplyFor;
    SchemaMask = source.SchemaMask;
    SchemaMaskCaseSensitive = source.SchemaMaskCaseSensitive;
    ObjectMask = source.ObjectMask;
    ObjectMaskCaseSensitive = source.ObjectMaskCaseSensitive;
    Exclude = source.Exclude;
}

// A missing schema or name is matched as an empty string.
bool TztMetadataFilterItem::MatchesObject(const TztMetadataObject *object) const
{
    if (!MatchesAll(SchemaMask)
        && !MatchesWildcardMask(IdentifierText(object->SchemaName()), SchemaMask,
                                SchemaMaskCaseSensitive))
        return false;
    return MatchesAll(ObjectMask)
           || MatchesWildcardMask(IdentifierText(object->ObjectName()), ObjectMask,
                                  ObjectMaskCaseSensitive);
}

// ---- filter -------------------------------------------------------------------------------

TztMetadataFilterItem *TztMetadataFilter::Add()
{
    // Each item has its own heap block, so pointers returned earlier stay valid when the vector
    // grows. The filter keeps ownership.
    m_items.push_back(std::make_unique<TztMetadataFilterItem>());
    return m_items.back().get();
}

// The caller must pass an index from 0 to Count() - 1; later items move down by one.
void TztMetadataFilter::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
}

void TztMetadataFilter::Assign(const TztMetadataFilter &source)
{
    // Clearing comes before copying, so assigning a filter to itself would otherwise lose its
    // rules.
    if (&source == this)
        return;
    m_items.clear();
    for (const auto &item : source.m_items)
        Add()->Assign(*item);
}

// Inheritance counts, not the exact class, so subclasses are filtered like their base.
unsigned MetadataFilterKindOf(const TztMetadataObject *object)
{
    const TztMetaClass cls = object->MetaClass();
    if (cls->InheritsFrom(&TztMetadataTable::StaticClass))
        return mfTables;
    if (cls->InheritsFrom(&TztMetadataView::StaticClass))
        return mfViews;
    if (cls->InheritsFrom(&TztMetadataProcedure::StaticClass))
        return mfProcedures;
    if (cls->InheritsFrom(&TztMetadataSynonym::StaticClass))
        return mfSynonyms;
    return 0;
}

bool TztMetadataFilter::AcceptsObject(const TztMetadataObject *object) const
{
    const unsigned kind = MetadataFilterKindOf(object);
    if (m_items.empty() || kind == 0)
        return true;
    // Two flags tell "no include rule concerns this kind", which accepts, from "some do but none
    // matched", which rejects.
    bool includeApplies = false;
    bool included = false;
    for (const auto &item : m_items) {
        if (item->Exclude || !item->AppliesTo(kind))
            continue;
        includeApplies = true;
        if (item->MatchesObject(object)) {
            included = true;
            break;
        }
    }
    if (includeApplies && !included)
        return false;
    // With include A% and exclude AB%, ABC passes the first loop and is rejected here, while AC is
    // accepted.
    for (const auto &item : m_items)
        if (item->Exclude && item->AppliesTo(kind) && item->MatchesObject(object))
            return false;
    return true;
}

// Walks the mask as LikePattern does, but writes no escape characters and no surrounding quotes:
// [a_b]% gives a_b% and O'B% gives O''B%.
QString MaskToLikePattern(const QString &mask, QChar anyChars, QChar oneChar)
{
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == u'%') {
            out += anyChars;
        } else if (c == u'_') {
            out += oneChar;
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? QChar(u']') : QChar(u'"');
            for (++i; i < mask.size() && mask.at(i) != close; ++i)
                out += mask.at(i);
        } else {
            out += c;
        }
    }
    return out.replace(QLatin1String("'"), QLatin1String("''"));
}

QString BuildMetadataFilterCondition(const TztMetadataFilter *filter, TztBaseSQLContext *context,
                                     const QString &schemaColumn, const QString &objectColumn,
                                     int kind, QChar anyChars, QChar oneChar,
                                     bool backslashEscapes)
{
    if (!filter)
        return QString();
    // Kind 0 gives mfTables (1), kind 3 gives mfSynonyms (8).
    const unsigned kindFlag = 1u << kind;
    const QString upper = context && context->SyntaxProvider()
                              ? context->SyntaxProvider()->GetUpperFunctionName()
                              : QStringLiteral("upper");
    QStringList includes;
    QStringList excludes;
    bool unrestricted = false;
    for (int i = 0; i < filter->Count(); ++i) {
        const TztMetadataFilterItem *item = filter->Item(i);
        if (!item->AppliesTo(kindFlag))
            continue;
        const QString s =
            MaskCondition(schemaColumn, item->SchemaMask, item->SchemaMaskCaseSensitive,
                          item->Exclude, upper, anyChars, oneChar, backslashEscapes);
        const QString o =
            MaskCondition(objectColumn, item->ObjectMask, item->ObjectMaskCaseSensitive,
                          item->Exclude, upper, anyChars, oneChar, backslashEscapes);
        // An exclude rule rejects an object only when both of its masks match, so its two
        // "not like" forms are joined with "or".
        const QString join = item->Exclude ? QStringLiteral(")or(") : QStringLiteral(")and(");
        QString condition;
        if (!s.isEmpty() && !o.isEmpty()) {
            condition = QLatin1Char('(') + s + join + o + QLatin1Char(')');
            if (item->Exclude)   // joined with "and" to the other exclude rules
                condition = QLatin1Char('(') + condition + QLatin1Char(')');
        }
        else
            condition = s.isEmpty() ? o : s;
        // An include rule without a condition accepts the whole kind, which makes the OR of all
        // include rules true. An exclude rule without one adds no SQL; AcceptsObject rejects those
        // objects later.
        if (!item->Exclude) {
            if (condition.isEmpty())
                unrestricted = true;
            else
                includes << condition;
        } else if (!condition.isEmpty()) {
            excludes << condition;
        }
    }
    // Include conditions need no extra brackets, as "and" binds tighter than "or". The joins need
    // no spaces because each condition begins and ends with a parenthesis.
    const QString include = unrestricted ? QString() : includes.join(QStringLiteral("or"));
    const QString exclude = excludes.join(QStringLiteral("and"));
    if (!include.isEmpty() && !exclude.isEmpty())
        return QLatin1Char('(') + include + QStringLiteral(")and(") + exclude + QLatin1Char(')');
    // One part alone is not bracketed as a whole: two include rules can give (a)or(b), so a caller
    // that adds further conditions must enclose it.
    return include.isEmpty() ? exclude : include;
}

} // namespace Qb
