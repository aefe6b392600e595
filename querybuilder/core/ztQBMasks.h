#pragma once

// The wildcard mask matcher the metadata filter tests schema and object names with. A mask
// holds a many-characters wildcard, a one-character wildcard, literal characters, and literal
// runs between "[" and "]" or between two double quotes (the brackets or quotes are not part of
// the text). "%_" means "at least one character", as in SQL LIKE: the server condition built
// from a mask and this matcher must accept the same names.

#include <QString>

#include <vector>

namespace Qb {

class TMask
{
public:
    /// Compiles the mask; raises Exception "Invalid Mask" when it has more than 30
    /// many-characters groups.
    TMask(const QString &mask, QChar manyWildcard, QChar oneWildcard);

    bool Matches(const QString &text, bool caseSensitive) const;

    enum TMaskKind { mkLiteral, mkOneChar };
    struct TMaskElement
    {
        bool ManyBefore = false;
        TMaskKind Kind = mkLiteral;
        char16_t Char = 0;   ///< 0 in the final element: matches only the end of the text
    };
    const std::vector<TMaskElement> &Elements() const { return m_elements; }

    static constexpr int MaxManyGroups = 30;

private:
    std::vector<TMaskElement> m_elements;
};

/// Creates a mask, matches \a text and frees it; the metadata filter passes "%" and "_".
bool MatchesWildcardMask(const QString &text, const QString &mask, bool caseSensitive,
                         QChar manyWildcard = u'%', QChar oneWildcard = u'_');

} // namespace Qb
