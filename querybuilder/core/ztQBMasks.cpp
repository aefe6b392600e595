#include "querybuilder/core/ztQBMasks.h"

#include "core/system/CoreExceptions.h"

namespace Qb {

TMask::TMask(const QString &mask, QChar manyWildcard, QChar oneWildcard)
{
    bool pending = false;
    int groups = 0;
    auto addElement = [&](TMaskKind kind, char16_t c) {
        TMaskElement e;
        e.ManyBefore = pending;
        e.Kind = kind;
        e.Char = c;
        if (pending && ++groups > MaxManyGroups)
            throw Exception(QStringLiteral("Invalid Mask"));
        pending = false;
        m_elements.push_back(e);
    };
    m_elements.reserve(size_t(mask.size()) + 1);
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == manyWildcard) {
            pending = true;
        } else if (c == oneWildcard) {
            // Kept after a many-characters wildcard too: "%_" needs at least one character,
            // as the LIKE pattern built from the same mask does.
            addElement(mkOneChar, 0);
        } else if (c == u'"' || c == u'[') {
            const QChar close = c == u'"' ? QChar(u'"') : QChar(u']');
            for (++i; i < mask.size() && mask.at(i) != close; ++i)
                addElement(mkLiteral, mask.at(i).unicode());
        } else {
            addElement(mkLiteral, c.unicode());
        }
    }
    addElement(mkLiteral, 0);
}

bool TMask::Matches(const QString &text, bool caseSensitive) const
{
    const QString subject = caseSensitive ? text : text.toUpper();
    const qsizetype n = subject.size();
    auto same = [caseSensitive](char16_t m, char16_t t) {
        if (m == t)
            return true;
        return !caseSensitive && QChar(m).toUpper().unicode() == t;
    };
    // Glob matching with one restart point: the last many-characters group that was passed.
    // Retrying only the latest group is enough, since each group can absorb any run.
    size_t e = 0;
    qsizetype pos = 0;
    size_t restartElement = size_t(-1);
    qsizetype restartPos = 0;
    while (true) {
        const TMaskElement &el = m_elements[e];
        if (el.ManyBefore && restartElement != e) {
            restartElement = e;
            restartPos = pos;
        }
        bool ok;
        if (el.Kind == mkOneChar)
            ok = pos < n;
        else if (el.Char == 0)
            ok = pos == n;
        else
            ok = pos < n && same(el.Char, subject.at(pos).unicode());
        if (ok) {
            if (el.Char == 0 && el.Kind == mkLiteral)
                return true;
            ++e;
            ++pos;
            continue;
        }
        if (restartElement == size_t(-1) || restartPos >= n)
            return false;
        // Let the group absorb one more character and try again from its element.
        ++restartPos;
        e = restartElement;
        pos = restartPos;
    }
}

bool MatchesWildcardMask(const QString &text, const QString &mask, bool caseSensitive,
                         QChar manyWildcard, QChar oneWildcard)
{
    return TMask(mask, manyWildcard, oneWildcard).Matches(text, caseSensitive);
}

} // namespace Qb
