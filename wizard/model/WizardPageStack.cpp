/*
 * Keeps a wizard's pages in a vector and finds the shown ones around a position. Asking for the
 * name or visibility of an index out of range gives an empty name or false, which covers the -1
 * that stands for no active page.
 */
#include "wizard/model/WizardPageStack.h"

int TWizardPageStack::InsertPage(int index, const QString &name)
{
    if (index < 0 || index > Count())
        index = Count();
    m_pages.insert(m_pages.begin() + index, TPage{name, true});
    // The same page stays active: with page 2 active, an insert at 1 or 2 makes it 3, while -1 is
    // left alone.
    if (m_active >= index)
        ++m_active;
    return index;
}

QString TWizardPageStack::PageName(int index) const
{
    return index >= 0 && index < Count() ? m_pages[size_t(index)].Name : QString();
}

int TWizardPageStack::IndexOf(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_pages[size_t(i)].Name == name)
            return i;
    }
    return -1;
}

bool TWizardPageStack::PageVisible(int index) const
{
    return index >= 0 && index < Count() && m_pages[size_t(index)].Visible;
}

void TWizardPageStack::SetPageVisible(int index, bool visible)
{
    if (index >= 0 && index < Count())
        m_pages[size_t(index)].Visible = visible;
}

void TWizardPageStack::SetActiveIndex(int index)
{
    // Passing -1 leaves no page active; other indexes out of range change nothing.
    if (index >= -1 && index < Count())
        m_active = index;
}

int TWizardPageStack::NextVisible(int index) const
{
    for (int i = index + 1; i < Count(); ++i) {
        if (m_pages[size_t(i)].Visible)
            return i;
    }
    return -1;
}

int TWizardPageStack::PreviousVisible(int index) const
{
    // An index past the end starts the search at the last page.
    for (int i = qMin(index, Count()) - 1; i >= 0; --i) {
        if (m_pages[size_t(i)].Visible)
            return i;
    }
    return -1;
}
