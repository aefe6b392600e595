#pragma once

// The page sequence of a wizard: pages in order, each shown or hidden, one of them active,
// and the step bookkeeping that decides which pages redo their work on Next.
//
// Next and Back move to the next or previous shown page; hidden pages are skipped both ways.
// The changed step is the index of the first page whose settings must be processed again:
// an edit on a page lowers it to that page (MarkStepChanged), a page that has done its work
// raises it past itself (MarkStepDone), and IsStepChanged tells the active page whether it
// must do its work on this Next.

#include <QString>

#include <vector>

class TWizardPageStack
{
public:
    /// Inserts a shown page at \a index (appended when out of range); returns its index.
    int InsertPage(int index, const QString &name);
    int Count() const { return int(m_pages.size()); }
    QString PageName(int index) const;
    /// The index of the page named \a name, or -1.
    int IndexOf(const QString &name) const;

    bool PageVisible(int index) const;
    void SetPageVisible(int index, bool visible);

    int ActiveIndex() const { return m_active; }
    /// Makes \a index active (any page, shown or not).
    void SetActiveIndex(int index);
    /// The first shown page after / before \a index; -1 when there is none.
    int NextVisible(int index) const;
    int PreviousVisible(int index) const;

    int ChangedStep() const { return m_changedStep; }
    void SetChangedStep(int step) { m_changedStep = step; }
    /// The active page's settings changed: every page from it on works again on Next.
    void MarkStepChanged() { m_changedStep = m_active; }
    /// The active page has done its work.
    void MarkStepDone() { m_changedStep = m_active + 1; }
    /// The active page must do its work: the changed step is set and not after it.
    bool IsStepChanged() const { return m_changedStep != -1 && m_active >= m_changedStep; }

private:
    struct TPage
    {
        QString Name;
        bool Visible = true;
    };
    std::vector<TPage> m_pages;
    int m_active = -1;
    int m_changedStep = 0;
};
