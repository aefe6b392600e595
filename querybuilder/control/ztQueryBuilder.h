#pragma once

// The query builder: holds SQL text as an editable query model. A program sets SQL text
// (SetSQL), gets the model (Query, its union members, data sources, links and select lists),
// edits it through the model's operations, and reads the statement back (GetSelectStatement,
// GetSQL). It owns the SQL context with the dialect's syntax provider and the metadata
// provider, the metadata container, the main query, the option objects, the statistics, the
// parameter list and the link painter, and raises every event of the component.
//
// It needs no window. A UI library shows the model through the control factory and the view
// (SetControlFactory, SetView, CreateControls); dialogs come from the dialog factory. Without
// them the query builder works the same, offering no controls and cancelling every dialog.
//
// Sleep mode: text that is no query (an UPDATE, a procedure call) under AllowSleepMode is
// kept as it is (GetSQL gives it back) while the model holds one empty SELECT.
//
// Threads: the GUI thread. Deferred work (undoing an edit refused while sleeping, freeing
// controls taken off) runs as queued calls after the current event.
// Failures: parse errors are EztSQLError (or go to OnSQLError), and so is a statement beyond
// what a view draws (ViewBlockLimit); refused edits are Exceptions
// with the localized message; a failed metadata query is EztQueryBuilderError.

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztSQLBuilder.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace Qb {

class TztBaseSQLContext;
class TztBaseSyntaxProvider;
class TztBaseMetadataProvider;
class TztMetadataContainer;
class TztMetadataFilter;
class TztMetadataObject;
class TztMetadataField;
class TztMetadataFieldsList;
class TztMetadataRelation;
class TSQLSelectStatement;
class TSQLFromSource;
class TSQLQualifiedName;
class TztQueryBuilderControlOwner;
class TztQuery;
class TztSubQuery;
class TztUnionSubQuery;
class TztSelectList;
class TztSelectItem;
class TztDatasource;
class TztLink;
class TztBaseSQLBuilder;
class TztQueryStatistics;
class TztParametersList;
class TztAddObjectFormOptions;
class TztTreeOptions;
class TztMetadataTreeOptions;
class TztSelectListOptions;
class TztFieldsListOptions;
class TztLinkOptions;
class TztQueryBuilderLinkPainter;
class IztExpressionBuilderParams;

enum TztUnionNavBarPosition { unbTopLeft, unbTopRight, unbBottomLeft, unbBottomRight };
enum TztBorderStyle { qbbs3D, qbbsFlat, qbbsUltraFlat, qbbsNone };
enum TztBkImagePos { bkipTopLeft, bkipTile };
enum TztBkImageDarkness { bgidWhite, bgidLight, bgidDark };
enum TztTabStyle { tsTabs, tsButtons, tsFlatButtons };

/// The visible parts of the control beyond the model's own controls (page control, trees,
/// panels); implemented by the UI library.
class IztQueryBuilderView
{
public:
    virtual ~IztQueryBuilderView() = default;
    virtual void ApplyAppearance() = 0;
    virtual void RebuildStructureTree() = 0;
    virtual void SelectInStructureTree(TztQueryBuilderControlOwner *object) = 0;
    virtual void RebuildMetadataTree(bool force) = 0;
    /// Re-applies the query-structure (false) or metadata (true) tree panel.
    virtual void ApplyTreeOptions(bool metadataTree) = 0;
    /// The model went to sleep mode or woke from it (Sleeping tells which).
    virtual void SleepingChanged() {}
};

class TztQueryBuilder : public QObject
{
    Q_OBJECT
public:
    explicit TztQueryBuilder(QObject *parent = nullptr);
    ~TztQueryBuilder() override;

    // ---- what a host calls ----
    TztBaseSyntaxProvider *SyntaxProvider() const;
    void SetSyntaxProvider(TztBaseSyntaxProvider *provider);
    TztBaseMetadataProvider *MetadataProvider() const;
    void SetMetadataProvider(TztBaseMetadataProvider *provider);
    bool WorkOffline() const;
    void SetWorkOffline(bool value);
    /// Reloads the metadata container (not emptied first) and rebinds every data source.
    void RefreshMetadata(const TSQLQualifiedName *databaseName = nullptr);
    /// Loads SQL text; raises a parse error unless OnSQLError is assigned.
    void SetSQL(const QString &text);
    /// The SQL text of the query (the kept text while sleeping; empty for an empty query).
    QString GetSQL();
    /// The statement of the query, owned by the query builder until the next change.
    TSQLSelectStatement *GetSelectStatement();

    TztBaseSQLContext *SQLContext() const { return m_context.get(); }
    TztMetadataContainer *MetadataContainer() const { return m_container.get(); }
    TztQuery *Query() const { return m_query; }
    TztQueryStatistics *Statistics() const { return m_statistics.get(); }
    TztParametersList *Parameters() const { return m_parameters.get(); }
    TztPopupMenu *PopupMenu() { return &m_popupMenu; }

    // ---- model bookkeeping ----
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updateCount > 0; }
    bool IsDestroying() const { return m_destroying; }
    TztSubQuery *ActiveSubQuery() const { return m_activeSubQuery; }
    void SetActiveSubQuery(TztSubQuery *subQuery);
    int SubQueryCount() const { return int(m_subQueries.size()); }
    TztSubQuery *GetSubQuery(int index) const { return m_subQueries[size_t(index)]; }
    void AddSubQuery(TztSubQuery *subQuery);
    void RemoveSubQuery(TztSubQuery *subQuery);
    /// Called by the main query after every change and by the SQL context's change event.
    void QueryChanged();
    void SelectInStructureTree(TztQueryBuilderControlOwner *object);
    void ClearQuery();
    void ResetQuery();
    /// Unbinds every node of the model from a FROM node that is going away.
    void SourceRemoved(TSQLFromSource *source);
    bool IsTable(const TSQLQualifiedName *name) const;
    bool IsView(const TSQLQualifiedName *name) const;
    bool IsProcedure(const TSQLQualifiedName *name) const;

    // ---- sleep mode ----
    bool Sleeping() const { return m_sleeping; }
    const QString &SleepText() const { return m_sleepText; }
    /// True when the text is a query (SELECT, or WITH without INSERT/UPDATE), brackets skipped.
    bool IsQueryText(const QString &text);

    // ---- controls and dialogs ----
    IztControlFactory *ControlFactory() const { return m_controlFactory; }
    void SetControlFactory(IztControlFactory *factory) { m_controlFactory = factory; }
    IztDialogFactory *DialogFactory() const { return m_dialogFactory; }
    void SetDialogFactory(IztDialogFactory *factory) { m_dialogFactory = factory; }
    IztQueryBuilderView *View() const { return m_view; }
    void SetView(IztQueryBuilderView *view) { m_view = view; }
    bool ControlsCreated() const { return m_controlsCreated; }
    /// Makes the model's controls (the UI library calls it when its window exists).
    void CreateControls();
    void DestroyControls();
    /// Takes a control off and frees it after the current event.
    void FreeControlLater(QObject *control);
    int DeferredFreeCount() const { return int(m_deferredFree.size()); }
    void ApplyAppearance();
    void ShowAddObjectForm(TztUnionSubQuery *unionSubQuery);

    // ---- SQL builder components ----
    const std::vector<TztBaseSQLBuilder *> &SQLBuilders() const { return m_sqlBuilders; }
    void AddSQLBuilder(TztBaseSQLBuilder *builder);
    void RemoveSQLBuilder(TztBaseSQLBuilder *builder);
    bool HasCachedStatement() const { return m_cachedStatement != nullptr; }
    void RebuildStatement();

    // ---- event raisers used by the model ----
    void ValidatePopupMenu(TztQueryBuilderControlOwner *owner, QObject *forControl);
    QString DoGetTabHeaderText(TztSubQuery *subQuery, const QString &caption);
    void DoCustomizeDatasourceFieldsList(TztDatasource *datasource, TztMetadataFieldsList *fields);
    bool DoDatasourceFieldAdding(TztDatasource *datasource, TztMetadataField *field);
    void DoDatasourceFieldAdded(TztDatasource *datasource, TztMetadataField *field,
                                TztSelectItem *item);
    bool DoDatasourceFieldRemoving(TztDatasource *datasource, TztMetadataField *field);
    void DoDatasourceFieldRemoved(TztDatasource *datasource, TztMetadataField *field);
    void DoActiveSubQueryChanged();

    // ---- behaviour ----
    TztMetadataFilter *MetadataFilter() const { return m_metadataFilter.get(); }
    void SetMetadataFilter(const TztMetadataFilter *filter);
    bool CanReorderDatasources() const { return m_canReorderDatasources; }
    void SetCanReorderDatasources(bool value);
    bool SnapToGrid = true;
    int GridSize() const { return m_gridSize; }
    void SetGridSize(int value);
    TztUnionNavBarPosition UnionNavBarPos() const { return m_unionNavBarPos; }
    void SetUnionNavBarPos(TztUnionNavBarPosition value);
    bool ColumnsPaneVisible() const { return m_columnsPaneVisible; }
    void SetColumnsPaneVisible(bool value);
    int DefColumnsPaneHeight() const { return m_defColumnsPaneHeight; }
    void SetDefColumnsPaneHeight(int value);
    int ColumnWidthExpression() const;
    void SetColumnWidthExpression(int value);
    bool UseTableIcons() const { return m_useTableIcons; }
    void SetUseTableIcons(bool value);
    int DefaultTableWidth() const { return m_defaultTableWidth; }
    void SetDefaultTableWidth(int value);
    int MaxTableHeight() const { return m_maxTableHeight; }
    void SetMaxTableHeight(int value);
    bool TableChecksCountInCaption() const { return m_tableChecksCountInCaption; }
    void SetTableChecksCountInCaption(bool value);
    bool UseCustomExpressionBuilder = false;
    bool ParsingErrorOnUnknownObjects = false;
    bool AllowSleepMode = true;
    bool LoadJoinsFromWhereClause = true;
    /// While a view shows the model, SetSQL refuses a statement of more SELECT blocks than
    /// this, as a parse error, and the model keeps what it held: each block is a page of the
    /// window and each sub-query a tab, built at once, and beyond it the window would stop
    /// answering for a while. 0: no limit. The model alone has none.
    int ViewBlockLimit = 40;
    /// The size of the control's window (the column pane's height is capped by it).
    int Width = 300;
    int Height = 280;

    // ---- SQL text options ----
    bool UseAltNames() const;
    void SetUseAltNames(bool value);
    bool QuoteAllIdentifiers() const;
    void SetQuoteAllIdentifiers(bool value);
    TztObjectPrefixSkipping ObjectPrefixSkipping() const;
    void SetObjectPrefixSkipping(TztObjectPrefixSkipping value);
    TztSkipKeywordMode OuterKeywordInLinks() const;
    void SetOuterKeywordInLinks(TztSkipKeywordMode value);
    TztSkipKeywordMode InnerKeywordInLinks() const;
    void SetInnerKeywordInLinks(TztSkipKeywordMode value);
    TztSkipKeywordMode AsKeywordInExpressionAlias() const;
    void SetAsKeywordInExpressionAlias(TztSkipKeywordMode value);
    TztSkipKeywordMode AsKeywordInObjectAlias() const;
    void SetAsKeywordInObjectAlias(TztSkipKeywordMode value);

    // ---- appearance (stored here, applied by the view) ----
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int value);
    TztBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TztBorderStyle value);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor &value);
    int SplitterHeight() const { return m_splitterHeight; }
    void SetSplitterHeight(int value);
    int TreeSplitterWidth() const { return m_treeSplitterWidth; }
    void SetTreeSplitterWidth(int value);
    QColor TableColor() const { return m_tableColor; }
    void SetTableColor(const QColor &value);
    const QFont &TableFont() const { return m_tableFont; }
    void SetTableFont(const QFont &value);
    const QImage &BkImage() const { return m_bkImage; }
    void SetBkImage(const QImage &value);
    TztBkImagePos BkImagePos() const { return m_bkImagePos; }
    void SetBkImagePos(TztBkImagePos value);
    TztBkImageDarkness BkImageDarkness() const { return m_bkImageDarkness; }
    void SetBkImageDarkness(TztBkImageDarkness value);
    QColor BkColor() const { return m_bkColor; }
    void SetBkColor(const QColor &value);
    bool TabHotTrack() const { return m_tabHotTrack; }
    void SetTabHotTrack(bool value);
    TztTabStyle TabStyle() const { return m_tabStyle; }
    void SetTabStyle(TztTabStyle value);
    QColor SubqueriesTabColor() const { return m_subqueriesTabColor; }
    void SetSubqueriesTabColor(const QColor &value);
    const QFont &TreeFont() const { return m_treeFont; }
    void SetTreeFont(const QFont &value);
    const QFont &GridFont() const { return m_gridFont; }
    void SetGridFont(const QFont &value);
    QColor GridColor() const { return m_gridColor; }
    void SetGridColor(const QColor &value);

    // ---- option objects (the setters copy) ----
    TztAddObjectFormOptions *AddObjectFormOptions() const { return m_addObjectFormOptions.get(); }
    void SetAddObjectFormOptions(const TztAddObjectFormOptions *value);
    TztTreeOptions *TreeOptions() const { return m_treeOptions.get(); }
    void SetTreeOptions(const TztTreeOptions *value);
    TztMetadataTreeOptions *TreeOptionsMetadata() const { return m_treeOptionsMetadata.get(); }
    void SetTreeOptionsMetadata(const TztMetadataTreeOptions *value);
    TztSelectListOptions *SelectListOptions() const { return m_selectListOptions.get(); }
    void SetSelectListOptions(const TztSelectListOptions *value);
    TztFieldsListOptions *FieldsListOptions() const { return m_fieldsListOptions.get(); }
    void SetFieldsListOptions(const TztFieldsListOptions *value);
    TztLinkOptions *LinkOptions() const { return m_linkOptions.get(); }
    void SetLinkOptions(const TztLinkOptions *value);

    // ---- link painter ----
    TztQueryBuilderLinkPainter *LinkPainter() const { return m_linkPainter.get(); }
    /// Takes the painter over (nil leaves none).
    void SetLinkPainter(TztQueryBuilderLinkPainter *painter);
    QString LinkPainterClassName() const;
    void SetLinkPainterClassName(const QString &name);

    // ---- events ("allow" parameters come in true) ----
    std::function<void(TztQueryBuilder *)> OnBeforeCreateControls;
    std::function<void(TztQueryBuilder *)> OnAfterCreateControls;
    std::function<void(TztQueryBuilder *)> OnBeforeDestroyControls;
    std::function<void(TztQueryBuilder *)> OnAfterDestroyControls;
    std::function<void(TztQueryBuilder *, TztQueryBuilderControlOwner *, QObject *)>
        OnAfterCreateControl;
    std::function<void(TztQueryBuilder *, TztQueryBuilderControlOwner *, QObject *)>
        OnBeforeDestroyControl;
    std::function<void(TztQueryBuilder *, const QString &sql, const QString &error,
                       const QString &token, TztPos &position)>
        OnSQLError;
    std::function<void(TztQueryBuilder *, TztQueryBuilderControlOwner *, QObject *,
                       TztPopupMenu *)>
        OnValidatePopupMenu;
    std::function<void(TztQueryBuilder *, TztSubQuery *, QString &caption)> OnGetTabHeaderText;
    std::function<void(TztQueryBuilder *, const QString &objectName, bool &visible)>
        OnFilterTable;
    std::function<void(TztQueryBuilder *, const QString &objectName, bool &visible)>
        OnFilterView;
    std::function<void(TztQueryBuilder *, const QString &objectName, bool &visible)>
        OnFilterProcedure;
    std::function<void(TztQueryBuilder *, const QString &objectName, bool &visible)>
        OnFilterSynonym;
    std::function<void(TztQueryBuilder *, IztExpressionBuilderParams *)> OnCustomExpressionBuilder;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TSQLFromSource *, bool &allow,
                       QPoint &position)>
        OnBeforeAddDatasource;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *)>
        OnAfterAddDatasource;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *, bool &allow)>
        OnBeforeDeleteDatasource;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *, QString &caption)>
        OnCustomizeDatasourceCaption;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *,
                       TztMetadataField *, bool &allow)>
        OnBeforeDatasourceFieldDrag;
    std::function<void(TztQueryBuilder *, TztQueryBuilderControlOwner *, bool &allow)>
        OnBeforePropertiesDialog;
    std::function<void(TztQueryBuilder *, TztQueryBuilderControlOwner *)> OnAfterPropertiesDialog;
    using TztLinkCreatingEvent = std::function<void(
        TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *from, TztMetadataField *fromField,
        TztDatasource *to, TztMetadataField *toField, TztMetadataRelation *relation,
        bool &allow)>;
    TztLinkCreatingEvent OnLinkDragOver;
    TztLinkCreatingEvent OnLinkCreating;
    std::function<void(TztQueryBuilder *, TztLink *)> OnLinkCreated;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztLink *, bool &allow)>
        OnLinkDeleting;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *,
                       TztMetadataField *, bool &allow)>
        OnDatasourceFieldAdding;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *,
                       TztMetadataField *, TztSelectItem *)>
        OnDatasourceFieldAdded;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *,
                       TztMetadataField *, bool &allow)>
        OnDatasourceFieldRemoving;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztDatasource *,
                       TztMetadataField *)>
        OnDatasourceFieldRemoved;
    std::function<void(TztQueryBuilder *)> OnActiveSubQueryChanged;
    /// A cell of a select-list grid is about to change (\a newText may be changed, \a allow
    /// cleared) and has changed; \a grid is the grid control.
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztSelectList *, TztSelectItem *,
                       QObject *grid, int column, int row, const QString &oldText,
                       QString &newText, bool &allow)>
        OnGridCellChanging;
    std::function<void(TztQueryBuilder *, TztUnionSubQuery *, TztSelectList *, TztSelectItem *,
                       QObject *grid, int column, int row, const QString &oldText,
                       const QString &newText)>
        OnGridCellChanged;
    std::function<void(TztQueryBuilder *)> OnSleep;
    std::function<void(TztQueryBuilder *)> OnWake;
    std::function<void(TztQueryBuilder *, bool &allow)> OnWakeQuery;
    std::function<void(TztQueryBuilder *, TztDatasource *, TztMetadataFieldsList *)>
        OnCustomizeDatasourceFieldsList;
    std::function<void(TztQueryBuilder *)> OnSQLUpdated;
    /// The metadata container's events of the same names.
    void SetOnObjectMetadataLoading(
        std::function<void(TztMetadataContainer *, TztMetadataObject *)> handler);
    void SetOnObjectMetadataLoaded(
        std::function<void(TztMetadataContainer *, TztMetadataObject *)> handler);

private:
    void SetSleeping(bool value);
    void SetSleepText(const QString &text);
    TSQLSelectStatement *ParseSQL(const QString &text);
    /// Raises the parse error of ViewBlockLimit when \a statement has more blocks.
    void CheckViewBlockLimit(TSQLSelectStatement *statement) const;
    void DropCachedStatement();
    void ActiveSubQueryChanged();
    void ContextChanged(TztObject *sender);
    void MetadataChanged(TztObject *sender);
    void ActiveSubQueryFreed(TztObject *sender);
    void MetadataProviderFreed(TztObject *sender);
    void ResetWhileSleeping();
    void FreeDeferredControls();
    void PostFreeDeferred();
    void FilterMetadataObject(TztMetadataContainer *container, TztMetadataObject *object,
                              bool &visible);
    void RefreshDataSources(TztSubQuery *subQuery);
    /// Runs \a change on the builders of the SQL context, then loads the query again.
    void ChangeBuildersKeepingQuery(const std::function<void()> &change);
    void Refresh();

    std::unique_ptr<TztBaseSQLContext> m_context;
    std::unique_ptr<TztMetadataContainer> m_container;
    TztQuery *m_query = nullptr;
    TastPtr<TSQLSelectStatement> m_cachedStatement;
    std::unique_ptr<TztParametersList> m_parameters;
    std::unique_ptr<TztQueryStatistics> m_statistics;
    bool m_controlsCreated = false;
    std::vector<TztBaseSQLBuilder *> m_sqlBuilders;
    TztSubQuery *m_activeSubQuery = nullptr;
    int m_activeSubQueryHandler = -1;
    std::vector<TztSubQuery *> m_subQueries;
    int m_updateCount = 0;
    TztPopupMenu m_popupMenu;
    std::vector<QPointer<QObject>> m_deferredFree;
    bool m_freePosted = false;
    bool m_activeSubQueryChangePending = false;
    bool m_sleeping = false;
    QString m_sleepText;
    bool m_internalReset = false;
    int m_queryChangedReports = 0;
    bool m_destroying = false;
    IztControlFactory *m_controlFactory = nullptr;
    IztDialogFactory *m_dialogFactory = nullptr;
    IztQueryBuilderView *m_view = nullptr;
    int m_contextHandler = -1;
    int m_containerHandler = -1;
    int m_metadataProviderHandler = -1;
    TztBaseMetadataProvider *m_watchedProvider = nullptr;

    std::unique_ptr<TztMetadataFilter> m_metadataFilter;
    bool m_canReorderDatasources = true;
    int m_gridSize = 2;
    TztUnionNavBarPosition m_unionNavBarPos = unbTopRight;
    bool m_columnsPaneVisible = true;
    int m_defColumnsPaneHeight = 0;
    bool m_useTableIcons = true;
    int m_defaultTableWidth = 160;
    int m_maxTableHeight = 0;
    bool m_tableChecksCountInCaption = false;

    int m_borderWidth = 0;
    TztBorderStyle m_borderStyle = qbbs3D;
    QColor m_borderColor = QColor(0, 0, 0x80);
    int m_splitterHeight = 3;
    int m_treeSplitterWidth = 3;
    QColor m_tableColor = QColor(Qt::white);
    QFont m_tableFont;
    QImage m_bkImage;
    TztBkImagePos m_bkImagePos = bkipTopLeft;
    TztBkImageDarkness m_bkImageDarkness = bgidWhite;
    QColor m_bkColor = QColor(Qt::white);
    bool m_tabHotTrack = false;
    TztTabStyle m_tabStyle = tsTabs;
    QColor m_subqueriesTabColor = QColor(0xF0, 0xF0, 0xF0);
    QFont m_treeFont;
    QFont m_gridFont;
    QColor m_gridColor = QColor(Qt::white);

    std::unique_ptr<TztAddObjectFormOptions> m_addObjectFormOptions;
    std::unique_ptr<TztTreeOptions> m_treeOptions;
    std::unique_ptr<TztMetadataTreeOptions> m_treeOptionsMetadata;
    std::unique_ptr<TztSelectListOptions> m_selectListOptions;
    std::unique_ptr<TztFieldsListOptions> m_fieldsListOptions;
    std::unique_ptr<TztLinkOptions> m_linkOptions;
    std::unique_ptr<TztQueryBuilderLinkPainter> m_linkPainter;
};

/// A caption from SQL text: "SELECT " and " FROM " shortened, cut after 25 characters.
QString ShortenSQLCaption(const QString &text);

/// True for a missing statement, or one SELECT block without FROM whose select list is empty
/// or only "*".
bool IsEmptySelect(TSQLSelectStatement *statement);

} // namespace Qb
