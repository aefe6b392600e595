#pragma once

// The window of a query builder: the query-structure tree on the left, the metadata tree on
// the right, each in a panel with a splitter, and between them the page control with one tab
// per (sub-)query. The visible parts are built when the widget is first shown and removed
// when it goes (or DestroyControls is called); the query builder itself works the same
// without them. RegisterQueryBuilderControls must have run once before (it registers the link
// painters and makes the control factory). Used on the GUI thread only.

#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztQBLocalizer.h"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <QWidget>

namespace Qb {

class TztPanel;
class TztSplitterBase;
class TztQueryBuilderPageControl;
class TztTreeViewQueryStructure;
class TztTreeViewMetadata;

/// Registers the link painters ("Simple", "MS SQL Style", "Access Style") and the window
/// library's control and dialog factories; idempotent. Call once at program start.
void RegisterQueryBuilderControls();
IztControlFactory *GetQueryBuilderControlFactory();
IztDialogFactory *GetQueryBuilderDialogFactory();

class TztQueryBuilderWidget : public QWidget, public IztQueryBuilderView
{
public:
    /// Shows \a queryBuilder (not owned; it must outlive the widget or be detached first).
    explicit TztQueryBuilderWidget(TztQueryBuilder *queryBuilder, QWidget *parent = nullptr);
    ~TztQueryBuilderWidget() override;

    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    TztQueryBuilderPageControl *PageControl() const { return m_pageControl; }
    TztTreeViewQueryStructure *StructureTree() const { return m_structureTree; }
    TztTreeViewMetadata *MetadataTree() const { return m_metadataTree; }
    TztPanel *LeftPanel() const { return m_leftPanel; }
    TztPanel *RightPanel() const { return m_rightPanel; }
    TztSplitterBase *LeftSplitter() const { return m_leftSplitter; }
    TztSplitterBase *RightSplitter() const { return m_rightSplitter; }

    /// Builds the visible parts (nothing when they exist).
    void CreateControls();
    /// Removes them; the model keeps its state.
    void DestroyControls();
    /// The widget of \a queryBuilder, nil when none shows it.
    static TztQueryBuilderWidget *Of(TztQueryBuilder *queryBuilder);

    /// Follows the active language: reading direction, then the appearance again.
    void LanguageChanged();

    void ApplyAppearance() override;
    void RebuildStructureTree() override;
    void SelectInStructureTree(TztQueryBuilderControlOwner *object) override;
    void RebuildMetadataTree(bool force) override;
    void ApplyTreeOptions(bool metadataTree) override;
    void SleepingChanged() override;
    /// The line that tells why the design view is empty while the model sleeps.
    QLabel *SleepNotice() const { return m_sleepNotice; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FitSleepNotice();
    void ApplyTreePanel(bool metadataTree);
    void TreePanelResized(bool metadataTree);

    QPointer<TztQueryBuilder> m_queryBuilder;
    TztPanel *m_leftPanel = nullptr;
    TztPanel *m_leftInner = nullptr;
    TztPanel *m_rightPanel = nullptr;
    TztPanel *m_rightInner = nullptr;
    TztSplitterBase *m_leftSplitter = nullptr;
    TztSplitterBase *m_rightSplitter = nullptr;
    TztQueryBuilderPageControl *m_pageControl = nullptr;
    TztTreeViewQueryStructure *m_structureTree = nullptr;
    TztTreeViewMetadata *m_metadataTree = nullptr;
    QLabel *m_sleepNotice = nullptr;
    bool m_applying = false;
    std::unique_ptr<TztQBLocalizerBase> m_localizer;
};

} // namespace Qb
