/*
 * Shows a query builder in a window and makes the controls its model asks for. Each widget enters
 * itself in a map from query builder to widget and gives the model one shared control factory,
 * which looks the widget up again for every control it makes. Showing the widget builds splitters,
 * trees and page control first and then lets the model fill them; taking them down starts with the
 * model's controls. Option and language changes restyle the panels through the view methods, while
 * dragging a splitter writes the new width back to the options, and one flag keeps these two
 * directions from answering each other.
 */
#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinkPainters.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/core/ztQBLanguageSource.h"
#include "querybuilder/ui/ztQBDatasourceControl.h"
#include "querybuilder/ui/ztQBDialogs.h"
#include "querybuilder/ui/ztQBLinkControl.h"
#include "querybuilder/ui/ztQBSelectListControl.h"
#include "querybuilder/ui/ztQBTrees.h"
#include "querybuilder/ui/ztQBUnionNavBar.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <map>

namespace Qb {

namespace {

// Holds one widget per query builder: a second window on the same one takes over the entry. The
// pointers are not owned, so the widget's destructor has to take its own entry out.
std::map<TztQueryBuilder *, TztQueryBuilderWidget *> &Widgets()
{
    static std::map<TztQueryBuilder *, TztQueryBuilderWidget *> widgets;
    return widgets;
}

// Goes from the union member to its page and on to the work area there. The result is null for a
// null member and also while the member has no page, so the page must be made before anything that
// is drawn on it.
TztQueryBuilderWorkArea *WorkAreaOf(TztUnionSubQuery *member)
{
    auto *page = member ? dynamic_cast<TztUnionSubQueryTabSheet *>(member->GetTabSheet()) : nullptr;
    return page ? page->WorkArea() : nullptr;
}

// Climbs from any query object to its sub-query, whose control 0 is taken as the query tab that
// holds the bar. The object itself must not be null; a missing sub-query or tab gives null.
TztUnionNavBar *NavBarOf(TztQueryBase *object)
{
    TztSubQuery *subQuery = object->OwnerSubQuery();
    auto *tab = subQuery ? dynamic_cast<TztQueryTabSheet *>(subQuery->GetControl(0)) : nullptr;
    return tab ? tab->UnionNavBar() : nullptr;
}

/// Makes the controls of the model on the window library's widgets.
class TztQBControlFactory : public IztControlFactory
{
public:
    // Returns null when the owner is not of the class the kind needs, or when the control that
    // should hold the new one does not exist. Controls therefore have to be made from the outside
    // in: page control, query tab, union page, then the windows and links in that page's scene.
    QObject *CreateControl(TztControlKind kind, TztQueryBuilderControlOwner *owner) override
    {
        TztQueryBuilderWidget *widget = TztQueryBuilderWidget::Of(owner->QueryBuilder());
        if (!widget || !widget->PageControl())
            return nullptr;
        switch (kind) {
        case ckQueryTabSheet:
            if (auto *subQuery = dynamic_cast<TztSubQuery *>(owner))
                return new TztQueryTabSheet(subQuery, widget->PageControl());
            return nullptr;
        case ckUnionSubQueryTabSheet: {
            auto *member = dynamic_cast<TztUnionSubQuery *>(owner);
            TztSubQuery *subQuery = member ? member->OwnerSubQuery() : nullptr;
            auto *tab = subQuery ? dynamic_cast<TztQueryTabSheet *>(subQuery->GetControl(0))
                                 : nullptr;
            return tab ? new TztUnionSubQueryTabSheet(member, tab) : nullptr;
        }
        // These four kinds share the navigation bar of the owner's query tab as their parent. Both
        // brackets are the same class, told apart by the flag for the left side, and only a union
        // group gets them.
        case ckUnionButton:
        case ckUnionOperator:
        case ckLeftBracket:
        case ckRightBracket: {
            auto *object = dynamic_cast<TztQueryBase *>(owner);
            TztUnionNavBar *bar = object ? NavBarOf(object) : nullptr;
            if (!bar)
                return nullptr;
            QWidget *control = nullptr;
            if (kind == ckUnionButton)
                control = new TztUnionButton(static_cast<TztUnionSubQuery *>(object));
            else if (kind == ckUnionOperator)
                control = new TztUnionOperator(object);
            else if (auto *group = dynamic_cast<TztUnionGroup *>(object))
                control = new TztBracket(group, kind == ckLeftBracket);
            if (control) {
                control->setParent(bar);
                // An explicit hide keeps the control out of sight when the bar itself is shown
                // later; without it Qt would show the child along with its parent.
                // SetControlVisible turns it on.
                control->hide();
            }
            return control;
        }
        case ckSelectListGrid:
            if (auto *list = dynamic_cast<TztSelectList *>(owner))
                return new TztQueryBuilderSelectListControl(list);
            return nullptr;
        case ckDatasourceWindow: {
            auto *ds = dynamic_cast<TztDatasource *>(owner);
            TztQueryBuilderWorkArea *area = ds ? WorkAreaOf(ds->UnionSubQuery()) : nullptr;
            if (!area)
                return nullptr;
            auto *window = new TztQueryBuilderDataSourceControl(ds);
            window->hide();
            // The scene owns the window from here on, until ReleaseControl takes it out again.
            area->scene()->addItem(window);
            return window;
        }
        case ckLinkControl: {
            auto *link = dynamic_cast<TztLink *>(owner);
            // A link has no union member of its own: it is drawn in the work area of its group's
            // member, so a link without a group gets no control.
            TztQueryBuilderWorkArea *area =
                link && link->Group() ? WorkAreaOf(link->Group()->UnionSubQuery()) : nullptr;
            if (!area)
                return nullptr;
            auto *control = new TztQueryBuilderLinkControl(link);
            control->hide();
            area->scene()->addItem(control);
            return control;
        }
        }
        return nullptr;
    }

    // Detach is called on each concrete class in turn, and a control of another class is passed
    // over in silence. A new kind of control with a Detach needs its own branch here besides the
    // one in CreateControl.
    void BeginDestroyControl(QObject *control) override
    {
        if (auto *c = dynamic_cast<TztQueryTabSheet *>(control))
            c->Detach();
        else if (auto *c = dynamic_cast<TztUnionSubQueryTabSheet *>(control))
            c->Detach();
        else if (auto *c = dynamic_cast<TztQueryBuilderDataSourceControl *>(control))
            c->Detach();
        else if (auto *c = dynamic_cast<TztQueryBuilderLinkControl *>(control))
            c->Detach();
        else if (auto *c = dynamic_cast<TztQueryBuilderSelectListControl *>(control))
            c->Detach();
        else if (auto *c = dynamic_cast<TztUnionButton *>(control))
            c->Detach();
        else if (auto *c = dynamic_cast<TztBracket *>(control))
            c->Detach();
        else if (auto *c = dynamic_cast<TztUnionOperator *>(control))
            c->Detach();
    }

    // Detaches the control and frees it from its scene or parent without deleting it. Afterwards
    // neither of them will delete it either, so whoever called this has to see to its end.
    void ReleaseControl(QObject *control) override
    {
        BeginDestroyControl(control);
        // QGraphicsItem is no QObject, so only dynamic_cast can get from one base to the other.
        // The test comes first because scene items are taken out of a scene, not out of a parent
        // widget.
        if (auto *item = dynamic_cast<QGraphicsItem *>(control)) {
            item->hide();
            if (item->scene())
                item->scene()->removeItem(item);
        } else if (auto *widget = qobject_cast<QWidget *>(control)) {
            widget->hide();
            // The parent has to be read before setParent(nullptr) clears it. The bar is realigned
            // last, when the control is no longer among its children and leaves no gap.
            QWidget *parent = widget->parentWidget();
            widget->setParent(nullptr);
            if (auto *bar = dynamic_cast<TztUnionNavBar *>(parent))
                bar->RealignControls();
        }
    }

    // Query tabs are left alone, scene items are switched directly, and other widgets may also
    // bring their union page to the front.
    void SetControlVisible(QObject *control, bool visible) override
    {
        if (dynamic_cast<TztQueryTabSheet *>(control))
            return;   // the page control shows its tabs
        if (auto *item = dynamic_cast<QGraphicsItem *>(control)) {
            item->setVisible(visible);
            if (auto *link = dynamic_cast<TztQueryBuilderLinkControl *>(control))
                link->UpdatePosition();
            return;
        }
        auto *widget = qobject_cast<QWidget *>(control);
        if (!widget)
            return;
        widget->setVisible(visible);
        // The pages of one query tab lie on top of each other, so the page shown is raised above
        // its siblings. The navigation bar is placed again after hiding as well as after showing.
        if (auto *page = dynamic_cast<TztUnionSubQueryTabSheet *>(widget)) {
            if (visible)
                page->raise();
            if (auto *tab = dynamic_cast<TztQueryTabSheet *>(page->parentWidget()))
                tab->PlaceUnionNavBar();
        }
    }
};

/// Tells the window when the active language changes.
class TztWidgetLocalizer : public TztQBLocalizerBase
{
public:
    explicit TztWidgetLocalizer(TztQueryBuilderWidget *widget) : m_widget(widget) {}
    QString GetSectionName() const override { return QStringLiteral("TztQueryBuilder"); }
    // The base class goes first, so the widget reads its texts only after the localizer has done
    // its own work.
    void Localize() override
    {
        TztQBLocalizerBase::Localize();
        m_widget->LanguageChanged();
    }

private:
    // Not owned; the widget owns this localizer, so the pointer stays valid as long as the
    // localizer lives.
    TztQueryBuilderWidget *m_widget;
};

// One factory serves all query builders. It can be shared because it keeps no state and finds the
// widget through the owner's query builder.
TztQBControlFactory *Factory()
{
    static TztQBControlFactory factory;
    return &factory;
}

} // namespace

// Later calls return at once, so each widget's constructor can call it without registering the
// painters twice. The flag has no lock, which fits the use on the GUI thread only.
void RegisterQueryBuilderControls()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TztQueryBuilderLinkPainters *painters = GetLinkPainters();
    painters->RegisterPainter(QStringLiteral("TztQueryBuilderLinkPainterSimple"),
                              [](TztQueryBuilder *qb) {
                                  return new TztQueryBuilderLinkPainterSimple(qb);
                              });
    painters->RegisterPainter(QStringLiteral("TztQueryBuilderLinkPainterMSSQL"),
                              [](TztQueryBuilder *qb) {
                                  return new TztQueryBuilderLinkPainterMSSQL(qb);
                              });
    painters->RegisterPainter(QStringLiteral("TztQueryBuilderLinkPainterAccess"),
                              [](TztQueryBuilder *qb) {
                                  return new TztQueryBuilderLinkPainterAccess(qb);
                              });
}

IztControlFactory *GetQueryBuilderControlFactory()
{
    return Factory();
}

IztDialogFactory *GetQueryBuilderDialogFactory()
{
    static TztQBDialogFactory factory;
    return &factory;
}

// ---- widget -------------------------------------------------------------------------------------

TztQueryBuilderWidget::TztQueryBuilderWidget(TztQueryBuilder *queryBuilder, QWidget *parent)
    : QWidget(parent), m_queryBuilder(queryBuilder)
{
    setObjectName(QStringLiteral("QueryBuilder"));
    // The painters have to be registered before the default one is chosen by its class name
    // further down.
    RegisterQueryBuilderControls();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Above the design area, shown while the model sleeps: the view is empty on purpose.
    m_sleepNotice = new QLabel(this);
    m_sleepNotice->setObjectName(QStringLiteral("SleepNotice"));
    m_sleepNotice->setWordWrap(true);
    m_sleepNotice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_sleepNotice->setMargin(8);
    m_sleepNotice->setFrameShape(QFrame::StyledPanel);
    m_sleepNotice->setAutoFillBackground(true);
    m_sleepNotice->setBackgroundRole(QPalette::ToolTipBase);
    m_sleepNotice->setForegroundRole(QPalette::ToolTipText);
    m_sleepNotice->hide();
    layout->addWidget(m_sleepNotice);
    // From here on the factory can find this widget, so the entry is made before the model
    // receives the factory.
    Widgets()[queryBuilder] = this;
    queryBuilder->SetView(this);
    queryBuilder->SetControlFactory(Factory());
    // A dialog factory the program has already set is kept, while view and control factory are
    // always replaced by those of this widget.
    if (!queryBuilder->DialogFactory())
        queryBuilder->SetDialogFactory(GetQueryBuilderDialogFactory());
    // A query builder made before the painters were registered has none yet.
    if (!queryBuilder->LinkPainter())
        queryBuilder->SetLinkPainterClassName(TztQueryBuilderLinkPainters::DefaultClassName());
    // The model gets a first size here, since resizeEvent keeps it up to date only once the widget
    // is laid out.
    queryBuilder->Width = width();
    queryBuilder->Height = height();
    m_localizer = std::make_unique<TztWidgetLocalizer>(this);
    LanguageChanged();
}

// Runs at the end of the constructor and again from the localizer. On the first run the visible
// parts do not exist, so only the direction and the notice are set.
void TztQueryBuilderWidget::LanguageChanged()
{
    // Fonts hold every script in Qt: only the reading direction follows the language.
    TztQBLanguageSourceBase *language = GetQBLanguageManager()->ActiveSource();
    // Without an active language the direction of the application applies.
    setLayoutDirection(language ? (language->RightToLeft ? Qt::RightToLeft : Qt::LeftToRight)
                                : QGuiApplication::layoutDirection());
    SleepingChanged();   // the notice in the new language
    // Called explicitly because Qt sends no LayoutDirectionChange when the direction stays the
    // same, as between two left-to-right languages, and changeEvent would then do nothing.
    if (m_queryBuilder && m_queryBuilder->ControlsCreated())
        ApplyAppearance();
}

// The visible parts go first, while the model still has this widget as its view: DestroyControls
// asks the model to drop its controls only under that condition.
TztQueryBuilderWidget::~TztQueryBuilderWidget()
{
    DestroyControls();
    // Another window may show the query builder by now: it keeps its view and factory.
    if (m_queryBuilder && m_queryBuilder->View() == this) {
        m_queryBuilder->SetView(nullptr);
        m_queryBuilder->SetControlFactory(nullptr);
    }
    // Searches by widget, not by query builder, because m_queryBuilder may already be null here.
    // An entry that another window has taken over holds a different widget and stays.
    for (auto it = Widgets().begin(); it != Widgets().end();)
        it = it->second == this ? Widgets().erase(it) : std::next(it);
}

TztQueryBuilderWidget *TztQueryBuilderWidget::Of(TztQueryBuilder *queryBuilder)
{
    auto it = Widgets().find(queryBuilder);
    return it == Widgets().end() ? nullptr : it->second;
}

// Builds an outer splitter with the structure tree on the left and an inner splitter on the right,
// which holds the page control and the metadata tree. Nothing happens when the parts exist or the
// model already has its controls.
void TztQueryBuilderWidget::CreateControls()
{
    if (!m_queryBuilder || m_queryBuilder->ControlsCreated() || m_pageControl)
        return;
    TztQueryBuilder *qb = m_queryBuilder;
    m_leftSplitter = new TztSplitterBase(this);
    m_leftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    m_leftSplitter->setChildrenCollapsible(true);
    m_leftPanel = new TztPanel;
    m_leftPanel->setObjectName(QStringLiteral("LeftTreePanel"));
    m_leftPanel->setMaximumWidth(300);
    m_leftPanel->SetBorderRight(false);
    m_leftInner = new TztPanel(m_leftPanel);
    m_leftPanel->SetClient(m_leftInner);
    m_structureTree = new TztTreeViewQueryStructure(qb, m_leftInner);
    m_leftInner->SetClient(m_structureTree);

    m_rightSplitter = new TztSplitterBase;
    m_rightSplitter->setObjectName(QStringLiteral("RightSplitter"));
    m_leftSplitter->addWidget(m_rightSplitter);
    // The panel takes place 0 although the inner splitter was added first; the stretch factors,
    // the collapsible flags and the sizes below all count on that order.
    m_leftSplitter->AttachToLeftPanel(m_leftPanel);
    // Factor 0 keeps the tree's width when the window is resized, and factor 1 gives the extra
    // room to the middle. The inner splitter does the same with its places swapped.
    m_leftSplitter->setStretchFactor(0, 0);
    m_leftSplitter->setStretchFactor(1, 1);
    m_pageControl = new TztQueryBuilderPageControl(qb, nullptr);
    m_rightSplitter->addWidget(m_pageControl);
    m_rightPanel = new TztPanel;
    m_rightPanel->setObjectName(QStringLiteral("RightTreePanel"));
    m_rightPanel->SetBorderLeft(false);
    m_rightInner = new TztPanel(m_rightPanel);
    m_rightPanel->SetClient(m_rightInner);
    m_metadataTree = new TztTreeViewMetadata(qb, m_rightInner);
    m_rightInner->SetClient(m_metadataTree);
    m_rightSplitter->AttachToRightPanel(m_rightPanel);
    m_rightSplitter->setStretchFactor(0, 1);
    m_rightSplitter->setStretchFactor(1, 0);
    // Only the tree panels collapse; the page control keeps its place.
    m_leftSplitter->setCollapsible(1, false);
    m_rightSplitter->setCollapsible(0, false);
    layout()->addWidget(m_leftSplitter);

    // Only the proportions matter, as QSplitter spreads the sizes over the width it really has.
    // The floor of 400 gives usable values for a very narrow widget.
    const int total = qMax(width(), 400);
    m_leftSplitter->setSizes({qb->TreeOptions()->TreeWidth(), total});
    m_rightSplitter->setSizes({total, 150});
    // Connected after the first setSizes, so only later moves of the handles reach the tree
    // options.
    connect(m_leftSplitter, &QSplitter::splitterMoved, this, [this] { TreePanelResized(false); });
    connect(m_rightSplitter, &QSplitter::splitterMoved, this, [this] { TreePanelResized(true); });

    m_structureTree->Rebuild();
    m_metadataTree->Rebuild(true);
    // Has to come last: while m_pageControl is null the factory answers every request of the model
    // with null.
    qb->CreateControls();
}

// Can be called repeatedly, and a later show event builds everything anew. The model's controls
// are removed before the widgets that hold them, and only if this widget is still the model's
// view.
void TztQueryBuilderWidget::DestroyControls()
{
    if (m_queryBuilder && m_queryBuilder->View() == this)
        m_queryBuilder->DestroyControls();
    if (!m_pageControl)
        return;
    // Children go with their parents: the outer splitter holds every part.
    m_structureTree->clear();
    m_metadataTree->clear();
    delete m_leftSplitter;
    // All these parts died with the outer splitter. The null pointers make the other methods skip
    // them and let CreateControls run again.
    m_leftSplitter = m_rightSplitter = nullptr;
    m_leftPanel = m_leftInner = m_rightPanel = m_rightInner = nullptr;
    m_pageControl = nullptr;
    m_structureTree = nullptr;
    m_metadataTree = nullptr;
    if (m_queryBuilder)
        TztQBDialogFactory::FreeAddObjectForm(m_queryBuilder);
}

// Stores the panel width after the user has moved a handle. The flag is set around the call, so if
// the options report the change back through ApplyTreeOptions, the splitter is not moved again
// under the mouse.
void TztQueryBuilderWidget::TreePanelResized(bool metadataTree)
{
    if (m_applying || !m_queryBuilder)
        return;
    m_applying = true;
    if (metadataTree)
        m_queryBuilder->TreeOptionsMetadata()->SetTreeWidth(m_rightPanel->width());
    else
        m_queryBuilder->TreeOptions()->SetTreeWidth(m_leftPanel->width());
    m_applying = false;
}

// Brings one tree panel in line with the options: visibility, width, frame, colours and then the
// tree's content. Both trees share the code, and the flag picks the set of parts. CreateControls
// must have run, since the pointers are used unchecked.
void TztQueryBuilderWidget::ApplyTreePanel(bool metadataTree)
{
    TztQueryBuilder *qb = m_queryBuilder;
    TztPanel *panel = metadataTree ? m_rightPanel : m_leftPanel;
    TztPanel *inner = metadataTree ? m_rightInner : m_leftInner;
    TztSplitterBase *splitter = metadataTree ? m_rightSplitter : m_leftSplitter;
    const bool visible = metadataTree ? qb->TreeOptionsMetadata()->TreeVisible()
                                      : qb->TreeOptions()->TreeVisible();
    const int treeWidth = metadataTree ? qb->TreeOptionsMetadata()->TreeWidth()
                                       : qb->TreeOptions()->TreeWidth();
    QTreeWidget *tree = metadataTree ? static_cast<QTreeWidget *>(m_metadataTree)
                                     : static_cast<QTreeWidget *>(m_structureTree);
    panel->setVisible(visible);
    // Handle 1 lies between the two places of the splitter; a hidden panel must not leave a handle
    // that can be dragged.
    if (QSplitterHandle *handle = splitter->handle(1))
        handle->setVisible(visible);
    // A hidden panel keeps its old look, which is brought up to date when the panel is shown and
    // this method runs again.
    if (!visible)
        return;
    m_applying = true;
    // Width 0 in the options stands for a collapsed panel, which is different from an invisible
    // one: its handle stays.
    if (treeWidth == 0) {
        splitter->CollapsePanel();
    } else {
        splitter->RestorePanel();
        QList<int> sizes = splitter->sizes();
        // Before the first layout the sizes are still 0: the window's width stands in.
        int total = sizes.value(0) + sizes.value(1);
        if (total <= 0)
            total = qMax(width(), 400);
        // The left panel is capped at 300, the maximum width CreateControls gives it. With a total
        // of 1000 and a tree width of 350, the left splitter gets 300 and 700, while the right
        // one, without a cap, gets 650 and 350.
        const int w = metadataTree ? treeWidth : qMin(treeWidth, 300);
        if (metadataTree)
            splitter->setSizes({qMax(0, total - w), w});
        else
            splitter->setSizes({w, qMax(0, total - w)});
    }
    m_applying = false;
    tree->setFont(qb->TreeFont());
    panel->SetBorderWidth(TztPageControlBase::GetFrameWidth() + qb->BorderWidth());
    // The handle is never thinner than the border: a splitter width of 3 with a border width of 5
    // gives 5.
    splitter->SetSplitterSize(qMax(qb->TreeSplitterWidth(), qb->BorderWidth()));
    switch (qb->BorderStyle()) {
    case qbbs3D:
        inner->setFrameStyle(QFrame::Box | QFrame::Plain);
        inner->SetBorderWidth(1);
        break;
    case qbbsFlat:
        inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        inner->SetBorderWidth(1);
        break;
    case qbbsUltraFlat: {
        inner->setFrameStyle(QFrame::Box | QFrame::Plain);
        QPalette p = inner->palette();
        // A plain frame is drawn in the WindowText colour, so the border colour goes into that
        // palette role.
        p.setColor(QPalette::WindowText, qb->BorderColor());
        inner->setPalette(p);
        inner->SetBorderWidth(1);
        break;
    }
    case qbbsNone:
        inner->setFrameStyle(QFrame::NoFrame);
        inner->SetBorderWidth(0);
        break;
    }
    const QColor color = metadataTree ? qb->TreeOptionsMetadata()->TreeColor()
                                      : qb->TreeOptions()->TreeColor();
    QPalette p = tree->palette();
    p.setColor(QPalette::Base, color);
    tree->setPalette(p);
    if (metadataTree)
        m_metadataTree->Rebuild(false);
    else
        m_structureTree->Rebuild();
}

// Restyles everything the query builder's options govern. It does nothing before the parts exist
// or while a width is being stored or applied.
void TztQueryBuilderWidget::ApplyAppearance()
{
    if (!m_queryBuilder || !m_pageControl || m_applying)
        return;
    TztQueryBuilder *qb = m_queryBuilder;
    m_pageControl->SetTabColor(qb->SubqueriesTabColor());
    m_pageControl->tabBar()->setMouseTracking(qb->TabHotTrack());
    ApplyTreePanel(false);
    ApplyTreePanel(true);
    if (qb->Query() && qb->Query()->ControlsCreated())
        qb->Query()->RefreshControls();
}

// Sets text and visibility together, so it serves a change of language as well as the model
// falling asleep or waking.
void TztQueryBuilderWidget::SleepingChanged()
{
    if (!m_sleepNotice)
        return;
    m_sleepNotice->setText(QBText(
        QStringLiteral("ztQBSleepNotice"),
        QStringLiteral("The text is kept as typed: it is no SELECT query, so the query builder "
                       "cannot draw it. Switch to the SQL text to see or change it.")));
    m_sleepNotice->setVisible(m_queryBuilder && m_queryBuilder->Sleeping());
    FitSleepNotice();
}

// The height is recomputed on every change of width, because a wider window needs fewer lines. The
// test is for isHidden and not isVisible, so the height is also fitted before the window is first
// shown.
void TztQueryBuilderWidget::FitSleepNotice()
{
    // A wrapped label asks for the height of a narrow guess at its width: as tall as the text
    // is at the widget's own width instead, so the band holds its lines and no more.
    if (!m_sleepNotice || m_sleepNotice->isHidden() || !layout())
        return;
    const QMargins margins = layout()->contentsMargins();
    const int labelWidth = width() - margins.left() - margins.right();
    if (labelWidth > 0)
        m_sleepNotice->setFixedHeight(m_sleepNotice->heightForWidth(labelWidth));
}

void TztQueryBuilderWidget::RebuildStructureTree()
{
    if (m_structureTree)
        m_structureTree->Rebuild();
}

void TztQueryBuilderWidget::SelectInStructureTree(TztQueryBuilderControlOwner *object)
{
    if (m_structureTree)
        m_structureTree->SelectObject(object);
}

void TztQueryBuilderWidget::RebuildMetadataTree(bool force)
{
    if (m_metadataTree)
        m_metadataTree->Rebuild(force);
}

// Skipped while m_applying is set, which is what stops a width stored by TreePanelResized from
// coming back to the splitter.
void TztQueryBuilderWidget::ApplyTreeOptions(bool metadataTree)
{
    if (m_pageControl && !m_applying)
        ApplyTreePanel(metadataTree);
}

// Comes with every show, not only the first; CreateControls returns early when the parts are
// there.
void TztQueryBuilderWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    CreateControls();
}

void TztQueryBuilderWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitSleepNotice();
    if (m_queryBuilder) {
        m_queryBuilder->Width = width();
        m_queryBuilder->Height = height();
    }
}

// Also catches a direction that comes from the parent or the application and not from
// LanguageChanged.
void TztQueryBuilderWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange && m_queryBuilder)
        ApplyAppearance();
}

} // namespace Qb
