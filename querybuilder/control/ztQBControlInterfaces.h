#pragma once

// The seams between the query builder's model and the windows that show it. The model never
// includes a widget: a control is a QObject made by the control factory the query builder is
// given, and the model drives it through the interfaces below (found with dynamic_cast). With
// no factory the model makes no controls and works the same, which is how programs without a
// window (the filter builder, the tests) use it. Dialogs come from a dialog factory; with none
// every dialog answers Cancel.
//
// Ownership: the model owns the controls it made and hands each back to the factory
// (ReleaseControl) before the query builder frees it, after the current event.
// Threads: the GUI thread only.

#include <QString>

#include <vector>

class QObject;
class QRect;

namespace Qb {

class TztQueryBuilder;
class TztQueryBuilderControlOwner;
class TztUnionSubQuery;
class TztBaseSQLContext;
class TztMetadataFieldsList;
class TztMetadataField;
class TSQLQualifiedName;
class TztLink;
class TztDatasource;
struct TztQBPropertiesFormClass;

/// Every control that shows a model object: it takes the object's state and the query
/// builder's settings.
class IztControl
{
public:
    virtual ~IztControl() = default;
    virtual void UpdateControl(TztQueryBuilderControlOwner *owner) = 0;
};

/// A control that keeps a reference to its model object (the data-source window).
class IztAttachableControl
{
public:
    virtual ~IztAttachableControl() = default;
    virtual void Detach(TztQueryBuilderControlOwner *owner) = 0;
    virtual void Attach(TztQueryBuilderControlOwner *owner) = 0;
};

/// The window of a data source with its field list.
class IztDatasourceControl : public virtual IztControl
{
public:
    virtual void LoadFields(TztBaseSQLContext *context, TztMetadataFieldsList *fields) = 0;
    /// The checked rows; a nil entry stands for the "*" row.
    virtual void SetCheckedFields(const std::vector<TztMetadataField *> &fields) = 0;
    virtual QString GetCaption() const = 0;
    virtual void SetCaption(const QString &text) = 0;
    /// The row of a field in canvas coordinates; false when the window shows no such row.
    virtual bool GetFieldRect(const TSQLQualifiedName *fieldName, QRect &rect) = 0;
    virtual void AutofitHeight() = 0;
    /// The window's bounds in canvas coordinates; setting one returns what the window took.
    virtual QRect GetBounds() const = 0;
    virtual QRect SetBounds(const QRect &bounds) = 0;
};

/// The line of one link on the canvas.
class IztLinkControl : public virtual IztControl
{
public:
    virtual void UpdatePosition() = 0;
    virtual void Repaint() = 0;
};

/// The column grid of a select list.
class IztSelectListControl : public virtual IztControl
{
public:
    virtual int GetCurrentRow() const = 0;
    virtual void SetCurrentRow(int index) = 0;
    virtual int GetCurrentColumn() const = 0;
    virtual void SetCurrentColumn(int index) = 0;
    virtual void RebuildColumns() = 0;
};

/// The tab of a (sub-)query.
class IztSubQueryControl : public virtual IztControl
{
public:
    /// The union bar of the tab (a control implementing IztUnionBarControl), or nil.
    virtual QObject *GetUnionNavBar() = 0;
    virtual void ActivateTab() = 0;
    virtual void ShowCaption(const QString &text) = 0;
};

/// The bar of union buttons, brackets and set-operator signs of a tab.
class IztUnionBarControl
{
public:
    virtual ~IztUnionBarControl() = default;
    virtual void RealignControls() = 0;
};

/// The page of a union member: its canvas and the pane of its select-list grid.
class IztUnionSubQueryControl : public virtual IztControl
{
public:
    virtual QRect GetWorkAreaRect() const = 0;
    virtual QObject *GetColumnsPane() = 0;
    virtual QObject *GetWorkArea() = 0;
};

class IztUnionButtonControl : public virtual IztControl
{
public:
    virtual void SetDown(bool down) = 0;
};

class IztUnionOperatorControl : public virtual IztControl
{
public:
    virtual void ShowOperatorText(const QString &text) = 0;
    virtual void ShowUnionAll(bool all) = 0;
};

/// What a model object asks the factory for.
enum TztControlKind {
    ckQueryTabSheet,            ///< a (sub-)query's tab (IztSubQueryControl)
    ckUnionSubQueryTabSheet,    ///< a union member's page (IztUnionSubQueryControl)
    ckUnionButton,              ///< IztUnionButtonControl
    ckUnionOperator,            ///< the set-operator sign before a member or group
    ckLeftBracket,              ///< IztControl
    ckRightBracket,             ///< IztControl
    ckSelectListGrid,           ///< IztSelectListControl
    ckDatasourceWindow,         ///< IztDatasourceControl, IztAttachableControl
    ckLinkControl               ///< IztLinkControl
};

/// Makes the controls of the model and takes them back. Implemented by the UI library.
class IztControlFactory
{
public:
    virtual ~IztControlFactory() = default;
    /// A new control of \a kind for \a owner, placed where its kind belongs (the factory
    /// finds the parent control through the owner's model); nil for none.
    virtual QObject *CreateControl(TztControlKind kind, TztQueryBuilderControlOwner *owner) = 0;
    /// The control is about to be taken off: it must not call its model object any more.
    virtual void BeginDestroyControl(QObject *control) = 0;
    /// Hides the control and takes it off its parent; the query builder frees it later.
    virtual void ReleaseControl(QObject *control) = 0;
    virtual void SetControlVisible(QObject *control, bool visible) = 0;
};

/// The dialogs of the query builder. Every call answers false (Cancel) when the user
/// cancels; with no factory set, the query builder answers false itself.
class IztDialogFactory
{
public:
    virtual ~IztDialogFactory() = default;
    /// The add-object dialog for the union member (modal or not, as the options say).
    virtual bool ShowAddObjectDialog(TztQueryBuilder *queryBuilder,
                                     TztUnionSubQuery *unionSubQuery) = 0;
    /// The argument list of a procedure used in FROM; \a parameters gets the typed text.
    virtual bool EditProcedureParameters(TztQueryBuilderControlOwner *owner,
                                         const QString &procedureName, QString &parameters) = 0;
    /// The properties dialogs of links and data sources (nil: none for this object).
    virtual const TztQBPropertiesFormClass *LinkPropertiesForm(TztLink *link) = 0;
    virtual const TztQBPropertiesFormClass *DatasourcePropertiesForm(TztDatasource *source) = 0;
};

} // namespace Qb
