/*
 * Creates link painters by class name and passes changes of their colours on to the query builder.
 * CreatePainter walks the registered factories, where the first entry with a matching name wins,
 * and walks them again for the default class when no entry fits. The colour setters store the
 * value and then go through Changed, which refreshes what is on screen.
 */
#include "querybuilder/control/ztQBLinkPainters.h"

#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/control/ztQueryBuilder.h"

namespace Qb {

TztQueryBuilderLinkPainter::TztQueryBuilderLinkPainter(TztQueryBuilder *queryBuilder)
    : m_queryBuilder(queryBuilder)
{
}

TztQueryBuilderLinkPainter::~TztQueryBuilderLinkPainter() = default;

void TztQueryBuilderLinkPainter::SetMarkColor(const QColor &value)
{
    if (value == m_markColor)
        return;
    m_markColor = value;
    Changed();
}

void TztQueryBuilderLinkPainter::SetMarkColorFocused(const QColor &value)
{
    if (value == m_markColorFocused)
        return;
    m_markColorFocused = value;
    Changed();
}

void TztQueryBuilderLinkPainter::Changed()
{
    // Before the controls exist there is nothing to refresh; the new colour simply waits in its
    // field.
    if (!m_queryBuilder || !m_queryBuilder->ControlsCreated())
        return;
    m_queryBuilder->ApplyAppearance();
    if (m_queryBuilder->Query())
        m_queryBuilder->Query()->RefreshControls();
}

void TztQueryBuilderLinkPainters::RegisterPainter(const QString &className, Factory create)
{
    m_entries.push_back(Entry{className, std::move(create)});
}

TztQueryBuilderLinkPainter *TztQueryBuilderLinkPainters::CreatePainter(
    const QString &className, TztQueryBuilder *queryBuilder) const
{
    for (const Entry &entry : m_entries)
        if (entry.ClassName == className)
            return entry.Create(queryBuilder);
    for (const Entry &entry : m_entries)
        if (entry.ClassName == DefaultClassName())
            return entry.Create(queryBuilder);
    return nullptr;
}

TztQueryBuilderLinkPainters *GetLinkPainters()
{
    static TztQueryBuilderLinkPainters painters;
    return &painters;
}

} // namespace Qb
