/*
 * Stores, copies and announces the settings that shape the query builder's add-object dialog,
 * trees, column grid, field lists and links. A setter changes its value and reports it, which
 * leads to NotifyUpdate(); the tree and grid classes override that to push the new state to the
 * query builder or its view once controls exist. Assign runs its setters between BeginUpdate and
 * EndUpdate, so a copy is one change to the outside. Column options report to the field-list
 * object that owns them, which then sorts its columns again. The parameter object at the end
 * follows the life of one row and writes edited text back to it.
 */
#include "querybuilder/control/ztQBOptions.h"

#include "querybuilder/control/ztQBModel.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQueryBuilder.h"

#include <QObject>

#include <algorithm>

namespace Qb {

namespace {

/// Runs \a copy inside one update of \a target when \a source is a T.
template <class T>
bool AssignAs(TztUpdatablePersistent *target, const TztObject *source,
              const std::function<void(const T *)> &copy)
{
    // The cast gives null for a null source as well as for an unrelated class, and accepts classes
    // derived from T. No update is open yet at this point, so returning false leaves the target
    // untouched and lets the caller choose a fallback.
    auto *other = dynamic_cast<const T *>(source);
    if (!other)
        return false;
    // From here each path must reach exactly one EndUpdate(), since updates nest and an unmatched
    // one would hold back later reports.
    target->BeginUpdate();
    try {
        copy(other);
    } catch (...) {
        // Closes the update before the exception goes on. Values the setters stored before the
        // failure stay in place; nothing is rolled back.
        target->EndUpdate();
        throw;
    }
    target->EndUpdate();
    return true;
}

} // namespace

// ---- add-object dialog --------------------------------------------------------------------

void TztAddObjectSizeConstraints::Assign(const TztObject *source)
{
    // T is named explicitly because it cannot be deduced from a generic lambda passed as
    // std::function. A source that is not of this class, null included, goes to the inherited
    // Assign instead.
    if (!AssignAs<TztAddObjectSizeConstraints>(this, source, [this](auto *o) {
            SetMinHeight(o->MinHeight());
            SetMinWidth(o->MinWidth());
            SetMaxHeight(o->MaxHeight());
            SetMaxWidth(o->MaxWidth());
        }))
        TztUpdatablePersistent::Assign(source);
}

// The constraints object is made with this object as its owner, so later changes to a limit are
// reported through the dialog options.
TztAddObjectFormOptions::TztAddObjectFormOptions(TztQueryBuilder *queryBuilder)
    : m_queryBuilder(queryBuilder), m_constraints(std::make_unique<TztAddObjectSizeConstraints>(this))
{
    // Raises the minimum size from the start values of 342 high and 294 wide to 430 by 430. The
    // pair of calls makes the two setters one change.
    m_constraints->BeginUpdate();
    m_constraints->SetMinHeight(430);
    m_constraints->SetMinWidth(430);
    m_constraints->EndUpdate();
}

void TztAddObjectFormOptions::SetImageListSmall(QObject *value)
{
    // Compares the pointers only, so handing in the list already held reports nothing. Once a held
    // list is destroyed the guarded pointer reads null, and setting null after that is also no
    // change.
    if (value == m_imageListSmall)
        return;
    m_imageListSmall = value;
    Changed();
}

void TztAddObjectFormOptions::SetImageListLarge(QObject *value)
{
    if (value == m_imageListLarge)
        return;
    m_imageListLarge = value;
    Changed();
}

// Copies the limits into the object made in the constructor rather than taking over the pointer.
// Pointers handed out by Constraints() therefore stay valid, and the caller keeps its own object.
// Null is ignored.
void TztAddObjectFormOptions::SetConstraints(const TztAddObjectSizeConstraints *value)
{
    if (value)
        m_constraints->Assign(value);
}

// Asks the live dialog first and falls back to the stored width when no reader is set or the
// reader returns false. The reader fills in both dimensions, so the height is fetched here and
// dropped.
int TztAddObjectFormOptions::Width() const
{
    int width = 0, height = 0;
    if (LiveDialogSize && LiveDialogSize(width, height))
        return width;
    return m_width;
}

int TztAddObjectFormOptions::Height() const
{
    int width = 0, height = 0;
    if (LiveDialogSize && LiveDialogSize(width, height))
        return height;
    return m_height;
}

// Stores and reports the width, then takes over what an open dialog really has. With 294 stored,
// SetWidth(500) stores 500 and reports it; if the reader then gives 430, the stored width ends as
// 430.
void TztAddObjectFormOptions::SetWidth(int value)
{
    // The comparison is with the stored width, not with the live one that Width() may return.
    if (value == m_width)
        return;
    m_width = value;
    Changed();
    // Read after Changed(), so a size applied during the notification is the one seen here. The
    // correction is written straight to the field and causes no second report.
    int width = 0, height = 0;
    if (LiveDialogSize && LiveDialogSize(width, height) && width != m_width)
        m_width = width;
}

// Works like SetWidth() for the other dimension: the reader must fill in both values, but only the
// height is compared and kept.
void TztAddObjectFormOptions::SetHeight(int value)
{
    if (value == m_height)
        return;
    m_height = value;
    Changed();
    int width = 0, height = 0;
    if (LiveDialogSize && LiveDialogSize(width, height) && height != m_height)
        m_height = height;
}

void TztAddObjectFormOptions::Assign(const TztObject *source)
{
    if (!AssignAs<TztAddObjectFormOptions>(this, source, [this](auto *o) {
            SetEnabled(o->Enabled());
            SetShowAsModal(o->ShowAsModal());
            SetListViewStyle(o->ListViewStyle());
            SetImageListSmall(o->ImageListSmall());
            SetImageListLarge(o->ImageListLarge());
            SetImageIndexTables(o->ImageIndexTables());
            SetImageIndexViews(o->ImageIndexViews());
            SetImageIndexProcs(o->ImageIndexProcs());
            SetImageIndexSynonyms(o->ImageIndexSynonyms());
            SetImageIndexQueries(o->ImageIndexQueries());
            SetPosition(o->Position());
            // Copies the limits by value, so the two option objects never share one constraints
            // object.
            SetConstraints(o->Constraints());
            // Uses the stored size of the source, not Width() and Height(), because those would
            // return the current size of a dialog the source may have open.
            SetWidth(o->m_width);
            SetHeight(o->m_height);
            SetTablesVisible(o->TablesVisible());
            SetViewsVisible(o->ViewsVisible());
            SetProceduresVisible(o->ProceduresVisible());
            SetSynonymsVisible(o->SynonymsVisible());
        }))
        TztUpdatablePersistent::Assign(source);
}

// ---- trees ------------------------------------------------------------------------------------

TztTreeOptions::TztTreeOptions(TztQueryBuilder *queryBuilder) : m_queryBuilder(queryBuilder) {}

// A negative width is dropped without an error or a report: with 150 stored, SetTreeWidth(-1)
// leaves 150, while 0 is accepted.
void TztTreeOptions::SetTreeWidth(int value)
{
    if (value < 0)
        return;
    SetAndNotify(this, m_treeWidth, value);
}

void TztTreeOptions::SetImageList(QObject *value)
{
    if (value == m_imageList)
        return;
    m_imageList = value;
    Changed();
}

// The source's image list is taken over as a pointer, so both option objects then refer to the
// same list; the texts, colours and indexes are copied as values. TreeWidth is not part of the
// copy, so this object keeps its own panel width.
void TztTreeOptions::Assign(const TztObject *source)
{
    if (!AssignAs<TztTreeOptions>(this, source, [this](auto *o) {
            SetTreeVisible(o->TreeVisible());
            SetTreeColor(o->TreeColor());
            SetUnionsNodeText(o->UnionsNodeText());
            SetShowFields(o->ShowFields());
            SetFieldsNodeText(o->FieldsNodeText());
            SetShowFrom(o->ShowFrom());
            SetFromNodeText(o->FromNodeText());
            SetImageList(o->ImageList());
            SetQueriesImageIndex(o->QueriesImageIndex());
            SetFieldsImageIndex(o->FieldsImageIndex());
            SetFieldImageIndex(o->FieldImageIndex());
            SetFromImageIndex(o->FromImageIndex());
            SetFromObjImageIndex(o->FromObjImageIndex());
            SetExpandQueryNodes(o->ExpandQueryNodes());
            SetExpandUnionsNodes(o->ExpandUnionsNodes());
            SetExpandFieldsNodes(o->ExpandFieldsNodes());
            SetExpandFromNodes(o->ExpandFromNodes());
        }))
        TztUpdatablePersistent::Assign(source);
}

// Refreshes the query structure tree after the inherited notification has run. Inside Assign this
// happens once at the end of the outermost update, which spares a rebuild for each setter.
void TztTreeOptions::NotifyUpdate()
{
    TztUpdatablePersistent::NotifyUpdate();
    // The options may exist without a query builder, or be changed before its controls are made.
    // In those cases the values are only stored, and the order of the tests keeps the view from
    // being asked for too early.
    if (m_queryBuilder && m_queryBuilder->ControlsCreated() && m_queryBuilder->View()) {
        // False selects the structure tree; the metadata tree's options pass true to the same
        // method. The options are applied before the rebuild, so the new nodes are made under the
        // new settings.
        m_queryBuilder->View()->ApplyTreeOptions(false);
        m_queryBuilder->View()->RebuildStructureTree();
    }
}

TztMetadataTreeOptions::TztMetadataTreeOptions(TztQueryBuilder *queryBuilder)
    : m_queryBuilder(queryBuilder)
{
}

// Same rule as for the structure tree: negative values are ignored and the old width stays, zero
// is stored.
void TztMetadataTreeOptions::SetTreeWidth(int value)
{
    if (value < 0)
        return;
    SetAndNotify(this, m_treeWidth, value);
}

void TztMetadataTreeOptions::SetImageList(QObject *value)
{
    if (value == m_imageList)
        return;
    m_imageList = value;
    Changed();
}

// Copies through the setters inside one update, so the metadata tree is rebuilt once for the whole
// set and not once for each changed option.
void TztMetadataTreeOptions::Assign(const TztObject *source)
{
    if (!AssignAs<TztMetadataTreeOptions>(this, source, [this](auto *o) {
            SetTreeVisible(o->TreeVisible());
            SetTreeColor(o->TreeColor());
            SetShowUserTables(o->ShowUserTables());
            SetShowUserViews(o->ShowUserViews());
            SetShowUserProcedures(o->ShowUserProcedures());
            SetShowUserSynonyms(o->ShowUserSynonyms());
            SetShowSystemTables(o->ShowSystemTables());
            SetShowSystemViews(o->ShowSystemViews());
            SetShowSystemProcedures(o->ShowSystemProcedures());
            SetShowSystemSynonyms(o->ShowSystemSynonyms());
            SetTablesNodeName(o->TablesNodeName());
            SetViewsNodeName(o->ViewsNodeName());
            SetProceduresNodeName(o->ProceduresNodeName());
            SetSynonymsNodeName(o->SynonymsNodeName());
            SetGroupingType(o->GroupingType());
            SetSortingType(o->SortingType());
            SetImageList(o->ImageList());
            SetDatabaseImageIndex(o->DatabaseImageIndex());
            SetSchemaImageIndex(o->SchemaImageIndex());
            SetTablesNodeImageIndex(o->TablesNodeImageIndex());
            SetViewsNodeImageIndex(o->ViewsNodeImageIndex());
            SetProceduresNodeImageIndex(o->ProceduresNodeImageIndex());
            SetUserTablesImageIndex(o->UserTablesImageIndex());
            SetSystemTablesImageIndex(o->SystemTablesImageIndex());
            SetUserViewsImageIndex(o->UserViewsImageIndex());
            SetSystemViewsImageIndex(o->SystemViewsImageIndex());
            SetUserProceduresImageIndex(o->UserProceduresImageIndex());
            SetSystemProceduresImageIndex(o->SystemProceduresImageIndex());
            SetUserSynonymsImageIndex(o->UserSynonymsImageIndex());
            SetSystemSynonymsImageIndex(o->SystemSynonymsImageIndex());
        }))
        TztUpdatablePersistent::Assign(source);
}

// Counterpart of the structure tree's handler: it runs the inherited notification, then passes
// true to address the metadata tree and rebuilds that one. Without a query builder, controls or a
// view, only the inherited part takes place.
void TztMetadataTreeOptions::NotifyUpdate()
{
    TztUpdatablePersistent::NotifyUpdate();
    if (m_queryBuilder && m_queryBuilder->ControlsCreated() && m_queryBuilder->View()) {
        m_queryBuilder->View()->ApplyTreeOptions(true);
        m_queryBuilder->View()->RebuildMetadataTree(false);
    }
}

// ---- select-list grid -------------------------------------------------------------------------

TztSelectListOptions::TztSelectListOptions(TztQueryBuilder *queryBuilder)
    : m_queryBuilder(queryBuilder)
{
}

// Maps a width name from older settings to the setter in use now. The value goes through that
// setter, so it is reported like a normal change; it is not range-checked here. The result tells
// whether the name was known, not whether the width changed.
bool TztSelectListOptions::SetLegacyWidth(const QString &name, int value)
{
    // The table is built once and holds member function pointers, so adding a name takes one row.
    // The old and new names do not always match: "DefConditionColumnWidth" has the singular, its
    // setter the plural.
    static const struct
    {
        const char *Name;
        void (TztSelectListOptions::*Set)(int);
    } kWidths[] = {
        {"DefSelectColumnWidth", &TztSelectListOptions::SetSelectColumnWidth},
        {"DefExpressionColumnWidth", &TztSelectListOptions::SetExpressionColumnWidth},
        {"DefAggregateColumnWidth", &TztSelectListOptions::SetAggregateColumnWidth},
        {"DefAliasColumnWidth", &TztSelectListOptions::SetAliasColumnWidth},
        {"DefSortTypeColumnWidth", &TztSelectListOptions::SetSortTypeColumnWidth},
        {"DefSortOrderColumnWidth", &TztSelectListOptions::SetSortOrderColumnWidth},
        {"DefGroupingColumnWidth", &TztSelectListOptions::SetGroupingColumnWidth},
        {"DefGroupingTypeColumnWidth", &TztSelectListOptions::SetGroupingTypeColumnWidth},
        {"DefConditionsTypeColumnWidth", &TztSelectListOptions::SetConditionsTypeColumnWidth},
        {"DefConditionColumnWidth", &TztSelectListOptions::SetConditionsColumnWidth},
    };
    // The comparison is case-sensitive. "DefAliasColumnWidth" with 75 calls
    // SetAliasColumnWidth(75) and returns true, while "defaliascolumnwidth" matches no row and
    // returns false.
    for (const auto &width : kWidths)
        if (name == QLatin1String(width.Name)) {
            (this->*width.Set)(value);
            return true;
        }
    return false;
}

// One update surrounds the column widths and switches, so ApplyAppearance() runs once for the copy
// when controls exist.
void TztSelectListOptions::Assign(const TztObject *source)
{
    if (!AssignAs<TztSelectListOptions>(this, source, [this](auto *o) {
            SetUseMSStyleGrouping(o->UseMSStyleGrouping());
            SetAcceptTabs(o->AcceptTabs());
            SetShowToolbarColumn(o->ShowToolbarColumn());
            SetSelectColumnWidth(o->SelectColumnWidth());
            SetExpressionColumnWidth(o->ExpressionColumnWidth());
            SetAggregateColumnWidth(o->AggregateColumnWidth());
            SetAliasColumnWidth(o->AliasColumnWidth());
            SetSortTypeColumnWidth(o->SortTypeColumnWidth());
            SetSortOrderColumnWidth(o->SortOrderColumnWidth());
            SetGroupingColumnWidth(o->GroupingColumnWidth());
            SetGroupingTypeColumnWidth(o->GroupingTypeColumnWidth());
            SetConditionsTypeColumnWidth(o->ConditionsTypeColumnWidth());
            SetConditionsColumnWidth(o->ConditionsColumnWidth());
        }))
        TztUpdatablePersistent::Assign(source);
}

// Goes to the query builder itself rather than to its view, so there is no test of View() here as
// there is in the tree options.
void TztSelectListOptions::NotifyUpdate()
{
    TztUpdatablePersistent::NotifyUpdate();
    if (m_queryBuilder && m_queryBuilder->ControlsCreated())
        m_queryBuilder->ApplyAppearance();
}

// ---- field lists ---------------------------------------------------------------------------------

void TztFieldsListBaseColumnOptions::Assign(const TztObject *source)
{
    if (!AssignAs<TztFieldsListBaseColumnOptions>(this, source, [this](auto *o) {
            SetVisible(o->Visible());
            SetDrawOrder(o->DrawOrder());
            SetMargin(o->Margin());
            SetWidth(o->Width());
            SetPrefix(o->Prefix());
            SetSuffix(o->Suffix());
        }))
        TztUpdatablePersistent::Assign(source);
}

// Places the mark column first, 10 wide and without a margin. The setters already report to the
// owner, which may itself still be under construction.
TztFieldsListMarkColumnOptions::TztFieldsListMarkColumnOptions(TztUpdatablePersistent *owner)
    : TztFieldsListBaseColumnOptions(owner)
{
    SetDrawOrder(0);
    SetWidth(10);
    SetMargin(0);
}

void TztFieldsListMarkColumnOptions::SetPKIcon(const QImage &value)
{
    // QImage compares picture contents, so an equal picture in another object counts as no change.
    if (value == m_pkIcon)
        return;
    m_pkIcon = value;
    Changed();
}

// Opens its own update around the inherited Assign, which opens another inside it. Without the
// outer one, the common values and the icon would be reported as two changes.
void TztFieldsListMarkColumnOptions::Assign(const TztObject *source)
{
    BeginUpdate();
    try {
        TztFieldsListBaseColumnOptions::Assign(source);
        // Tested separately because the inherited part also accepts other column kinds. With such
        // a source the common options are copied and the icon stays as it was.
        if (auto *o = dynamic_cast<const TztFieldsListMarkColumnOptions *>(source))
            SetPKIcon(o->PKIcon());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Middle step of the copy chain: common column options first, then the font if the source is a
// text column. A mark column as source leaves the font alone.
void TztFieldsListBaseTextColumnOptions::Assign(const TztObject *source)
{
    BeginUpdate();
    try {
        TztFieldsListBaseColumnOptions::Assign(source);
        if (auto *o = dynamic_cast<const TztFieldsListBaseTextColumnOptions *>(source)) {
            SetFontStyle(o->FontStyle());
            SetFontColor(o->FontColor());
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TztFieldsListNameColumnOptions::TztFieldsListNameColumnOptions(TztUpdatablePersistent *owner)
    : TztFieldsListBaseTextColumnOptions(owner)
{
    SetDrawOrder(1);
}

void TztFieldsListNameColumnOptions::Assign(const TztObject *source)
{
    // The updates nest three deep for a name column source: this one, the text column's and the
    // one in AssignAs. Only closing this outermost one lets the report go out.
    BeginUpdate();
    try {
        TztFieldsListBaseTextColumnOptions::Assign(source);
        // A type or description column as source gives its common options and plain font, but
        // leaves the primary-key font of this column unchanged.
        if (auto *o = dynamic_cast<const TztFieldsListNameColumnOptions *>(source)) {
            SetPKFontStyle(o->PKFontStyle());
            SetPKFontColor(o->PKFontColor());
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Comes third in the drawing order, with a margin of 3 instead of 2 and a mid-grey font (109 for
// each colour channel).
TztFieldsListTypeColumnOptions::TztFieldsListTypeColumnOptions(TztUpdatablePersistent *owner)
    : TztFieldsListBaseTextColumnOptions(owner)
{
    SetDrawOrder(2);
    SetMargin(3);
    SetFontColor(QColor(0x6D, 0x6D, 0x6D));
}

// Adds the letter case of the type name to the text column copy, within the same outer update.
// Sources of other column kinds leave the case unchanged.
void TztFieldsListTypeColumnOptions::Assign(const TztObject *source)
{
    BeginUpdate();
    try {
        TztFieldsListBaseTextColumnOptions::Assign(source);
        if (auto *o = dynamic_cast<const TztFieldsListTypeColumnOptions *>(source))
            SetFieldTypeCase(o->FieldTypeCase());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Starts hidden but still takes the last place in the drawing order, so turning it on needs no
// other setting.
TztFieldsListDescriptionColumnOptions::TztFieldsListDescriptionColumnOptions(
    TztUpdatablePersistent *owner)
    : TztFieldsListBaseTextColumnOptions(owner)
{
    SetVisible(false);
    SetDrawOrder(3);
    SetMargin(3);
    SetFontColor(QColor(0x6D, 0x6D, 0x6D));
}

// Same pattern as the other text columns: the inherited copy and the long-description switch end
// in one report, and an exception closes the update before it goes on.
void TztFieldsListDescriptionColumnOptions::Assign(const TztObject *source)
{
    BeginUpdate();
    try {
        TztFieldsListBaseTextColumnOptions::Assign(source);
        if (auto *o = dynamic_cast<const TztFieldsListDescriptionColumnOptions *>(source))
            SetShowLongDescription(o->ShowLongDescription());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TztFieldsListOptions::TztFieldsListOptions()
{
    // The column objects report their start values to this object while they are made.
    m_mark = std::make_unique<TztFieldsListMarkColumnOptions>(this);
    m_name = std::make_unique<TztFieldsListNameColumnOptions>(this);
    m_type = std::make_unique<TztFieldsListTypeColumnOptions>(this);
    m_description = std::make_unique<TztFieldsListDescriptionColumnOptions>(this);
    // Needed because calls made during construction return early: even while the description
    // column is being built, m_description is still null. This is the first call that fills
    // m_columns.
    SortColumns();
}

// Rebuilds the list from its fixed order and then sorts it. It runs in the constructor and on each
// notification, so during an open update Columns() keeps the former order until the update ends.
void TztFieldsListOptions::SortColumns()
{
    if (!m_mark || !m_name || !m_type || !m_description)
        return;   // still being made
    // Starting from the same order each time, together with the stable sort, fixes ties. If
    // description gets DrawOrder 0, the result is mark (0), description (0), name (1), type (2),
    // whatever the previous order was. Hidden columns stay in the list.
    m_columns = {m_mark.get(), m_name.get(), m_type.get(), m_description.get()};
    std::stable_sort(m_columns.begin(), m_columns.end(), [](auto *a, auto *b) {
        return a->DrawOrder() < b->DrawOrder();
    });
}

// Sorts before the inherited notification, so whoever is told of the change already finds the new
// order in Columns().
void TztFieldsListOptions::NotifyUpdate()
{
    SortColumns();
    TztUpdatablePersistent::NotifyUpdate();
}

// Copies into the existing column object, as the three setters below do. The object is not
// replaced, because m_columns and callers hold plain pointers to it. Null leaves the column as it
// is.
void TztFieldsListOptions::SetMarkColumnOptions(const TztFieldsListMarkColumnOptions *value)
{
    if (value)
        m_mark->Assign(value);
}

void TztFieldsListOptions::SetNameColumnOptions(const TztFieldsListNameColumnOptions *value)
{
    if (value)
        m_name->Assign(value);
}

void TztFieldsListOptions::SetTypeColumnOptions(const TztFieldsListTypeColumnOptions *value)
{
    if (value)
        m_type->Assign(value);
}

void TztFieldsListOptions::SetDescriptionColumnOptions(
    const TztFieldsListDescriptionColumnOptions *value)
{
    if (value)
        m_description->Assign(value);
}

// Each column's Assign runs its own update inside the one opened here for the whole object, so
// copying all four columns and the sort type gives one report and one final order.
void TztFieldsListOptions::Assign(const TztObject *source)
{
    if (!AssignAs<TztFieldsListOptions>(this, source, [this](auto *o) {
            SetMarkColumnOptions(o->MarkColumnOptions());
            SetNameColumnOptions(o->NameColumnOptions());
            SetTypeColumnOptions(o->TypeColumnOptions());
            SetDescriptionColumnOptions(o->DescriptionColumnOptions());
            SetSortType(o->SortType());
        }))
        TztUpdatablePersistent::Assign(source);
}

// A source of another class changes none of the three link settings here; it is passed to the
// inherited Assign.
void TztLinkOptions::Assign(const TztObject *source)
{
    if (!AssignAs<TztLinkOptions>(this, source, [this](auto *o) {
            SetLinkManipulations(o->LinkManipulations());
            SetCreateLinksFromRelations(o->CreateLinksFromRelations());
            SetLinkCompatibleTypesOnly(o->LinkCompatibleTypesOnly());
        }))
        TztUpdatablePersistent::Assign(source);
}

// ---- the expression-builder parameters ---------------------------------------------------------

TztExpressionBuilderParams::TztExpressionBuilderParams(TztSelectItem *item, int column, int left,
                                                       int top, int width, int height,
                                                       const QString &text)
    : m_item(item), m_column(column), m_left(left), m_top(top), m_width(width), m_height(height),
      m_text(text)
{
    // Subscribes to the row's destruction, since the row is not owned and may go while an event
    // handler still holds this object. A null row is allowed and makes the object invalid from the
    // start.
    if (m_item)
        m_item->DestroyNotification().AddHandler(
            MakeMethod<TztExpressionBuilderParams, &TztExpressionBuilderParams::ItemDestroyed>(
                this));
}

TztExpressionBuilderParams::~TztExpressionBuilderParams()
{
    // Unsubscribes so that the row cannot call into a destroyed object. If the row went first,
    // ItemDestroyed() has cleared the pointer and the row is not touched.
    if (m_item)
        m_item->DestroyNotification().RemoveHandler(
            -1, MakeMethod<TztExpressionBuilderParams, &TztExpressionBuilderParams::ItemDestroyed>(
                    this));
}

// Clears the pointer, which also makes GetIsValid() false and SetExpression() throw. Position,
// size and text are held here and can still be read.
void TztExpressionBuilderParams::ItemDestroyed(TztObject *)
{
    m_item = nullptr;
}

void TztExpressionBuilderParams::SetExpression(const QString &text)
{
    // Checked first because the calls below go through the row. Callers that may outlive the row
    // can ask GetIsValid() beforehand to avoid the exception.
    if (!m_item)
        throw Exception(QStringLiteral("This TztExpressionBuilderParams object is not valid."));
    // A negative column means the expression cell, otherwise it is the criteria index: -1 calls
    // SetExpressionText(text), 2 calls SetCriteriaText(2, text). The text held here is not
    // updated, so GetExpression() keeps returning the one given at construction.
    if (m_column < 0)
        m_item->SetExpressionText(text);
    else
        m_item->SetCriteriaText(m_column, text);
}

} // namespace Qb
