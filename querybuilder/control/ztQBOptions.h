/*
 * Builds the plain options from one macro, which gives each a getter, a reporting setter and a
 * start value in a single line. Options that need a range check, a guarded pointer or a copy into
 * an owned object have handwritten accessors instead. Containers own their nested parts: the
 * add-object options hold the size limits, the field-list options hold four column objects, and
 * changes in a part travel up to its container. Pointers to the query builder and to image lists
 * are not owned. Callers change values through setters or Assign, since writing a field directly
 * would skip the report.
 */
#pragma once

// The option objects of the query builder: the add-object dialog, the two trees, the column
// grid, the field lists of the data-source windows and the links. Each reports a change once
// per outermost update (TztUpdatablePersistent); Assign from an object of the same class
// copies through the setters inside one update. The query builder owns them; the UI library
// applies them. Also the parameter object of the custom expression-builder event.

#include "querybuilder/core/ztUpdatable.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace Qb {

class TztQueryBuilder;
class TztSelectItem;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                 poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
// The names give the nesting of the grouping levels from the outside in: ogtDatabaseSchemaType
// puts the type below the schema, ogtDatabaseTypeSchema the schema below the type.
enum TztQBObjectsGroupingType { ogtNone, ogtDatabase, ogtType, ogtDatabaseSchema, ogtDatabaseType,
                                ogtTypeDatabase, ogtDatabaseSchemaType, ogtDatabaseTypeSchema,
                                ogtTypeDatabaseSchema };
enum TztFieldsListSortType { flsNone, flsName, flsDescription };
enum TztFieldTypeCase { ftcCapitalize, ftcLowerCase, ftcUpperCase };
enum TztLinkManipulations { lmAllow, lmDeny, lmAllowRelationsOnly };
/// Font style bits (bold, italic, underline, strike-out).
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Declares one option: the getter Name(), the setter SetName() and the field m_Name with its start
// value. The setter leaves comparing, storing and reporting to SetAndNotify. The expansion ends in
// a private section, so a class must write "public:" again before its own public members, and it
// ends with a semicolon, so uses have none.
#define QB_OPTION(Type, Name, Start)                                                       \
public:                                                                                    \
    Type Name() const { return m_##Name; }                                                 \
    void Set##Name(Type value) { SetAndNotify(this, m_##Name, value); }                    \
                                                                                           \
private:                                                                                   \
    Type m_##Name = Start;

/// The size limits of the add-object dialog.
class TztAddObjectSizeConstraints : public TztUpdatablePersistent
{
    // These values hold for a constraints object made on its own. Inside the add-object options
    // the constructor raises both minimum values to 430.
    QB_OPTION(int, MinHeight, 342)
    QB_OPTION(int, MinWidth, 294)
    QB_OPTION(int, MaxHeight, 0)
    QB_OPTION(int, MaxWidth, 0)
public:
    // The owner is the object that hears of changes to the limits. It may be null for a
    // free-standing set of values, such as one used as the source of a copy.
    explicit TztAddObjectSizeConstraints(TztUpdatablePersistent *owner = nullptr)
        : TztUpdatablePersistent(owner)
    {
    }
    void Assign(const TztObject *source) override;
};

// Settings of the dialog that adds objects to a query. Besides plain values it holds its own size
// limits and a width and height that follow the dialog while it is open.
class TztAddObjectFormOptions : public TztUpdatablePersistent
{
    QB_OPTION(bool, Enabled, true)
    QB_OPTION(bool, ShowAsModal, true)
    QB_OPTION(TViewStyle, ListViewStyle, vsList)
    QB_OPTION(int, ImageIndexTables, -1)
    QB_OPTION(int, ImageIndexViews, -1)
    QB_OPTION(int, ImageIndexProcs, -1)
    QB_OPTION(int, ImageIndexSynonyms, -1)
    QB_OPTION(int, ImageIndexQueries, -1)
    QB_OPTION(TPosition, Position, poMainFormCenter)
    QB_OPTION(bool, TablesVisible, true)
    QB_OPTION(bool, ViewsVisible, true)
    QB_OPTION(bool, ProceduresVisible, true)
    QB_OPTION(bool, SynonymsVisible, true)
public:
    // The query builder is stored and handed out by QueryBuilder(). Null is accepted, and the
    // setters of this class work without it.
    explicit TztAddObjectFormOptions(TztQueryBuilder *queryBuilder = nullptr);
    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    /// The image lists belong to the UI library; they fall back to none when freed.
    QObject *ImageListSmall() const { return m_imageListSmall; }
    // The list is watched, not owned: setting it here does not keep it alive, and its destruction
    // turns the getter's result to null without a report.
    void SetImageListSmall(QObject *value);
    QObject *ImageListLarge() const { return m_imageListLarge; }
    void SetImageListLarge(QObject *value);
    // Never null, and the same object for the life of these options. Changing a limit through this
    // pointer is reported through the options as well.
    TztAddObjectSizeConstraints *Constraints() const { return m_constraints.get(); }
    // Copies the values; the argument stays with the caller and null is ignored.
    void SetConstraints(const TztAddObjectSizeConstraints *value);
    /// While the dialog is shown it reports its size here (the UI library sets the reader).
    int Width() const;
    // The stored value may differ from the argument afterwards, because an open dialog's real
    // width replaces it.
    void SetWidth(int value);
    int Height() const;
    void SetHeight(int value);
    // Returns true and fills in both arguments while a dialog is shown, false otherwise. It may be
    // left empty, in which case the stored size counts. It is a plain public member, so setting it
    // reports nothing, and Assign does not copy it.
    std::function<bool(int &width, int &height)> LiveDialogSize;
    void Assign(const TztObject *source) override;

private:
    TztQueryBuilder *m_queryBuilder;
    // QPointer turns null by itself when the list is destroyed, so the getters cannot return a
    // dangling pointer.
    QPointer<QObject> m_imageListSmall;
    QPointer<QObject> m_imageListLarge;
    std::unique_ptr<TztAddObjectSizeConstraints> m_constraints;
    // The stored size, returned while no live dialog answers. Assign copies these fields rather
    // than the live size.
    int m_width = 294;
    int m_height = 342;
};

// Settings of the tree that shows the structure of the query. A change made when controls exist
// applies the options and rebuilds that tree; before that, values are only kept.
class TztTreeOptions : public TztUpdatablePersistent
{
    // Options from the macro share one route: the setter leads to NotifyUpdate() and so to a
    // rebuild of the tree. Code that sets several should wrap them in BeginUpdate and EndUpdate to
    // rebuild once.
    QB_OPTION(bool, TreeVisible, true)
    QB_OPTION(QColor, TreeColor, QColor(Qt::white))
    QB_OPTION(QString, UnionsNodeText, QStringLiteral("UNIONS"))
    QB_OPTION(bool, ShowFields, true)
    QB_OPTION(QString, FieldsNodeText, QStringLiteral("FIELDS"))
    QB_OPTION(bool, ShowFrom, true)
    QB_OPTION(QString, FromNodeText, QStringLiteral("FROM"))
    QB_OPTION(int, QueriesImageIndex, -1)
    QB_OPTION(int, FieldsImageIndex, -1)
    QB_OPTION(int, FieldImageIndex, -1)
    QB_OPTION(int, FromImageIndex, -1)
    QB_OPTION(int, FromObjImageIndex, -1)
    QB_OPTION(bool, ExpandQueryNodes, true)
    QB_OPTION(bool, ExpandUnionsNodes, true)
    QB_OPTION(bool, ExpandFieldsNodes, true)
    QB_OPTION(bool, ExpandFromNodes, true)
public:
    // With a null query builder the object is a plain store of values that refreshes no tree.
    explicit TztTreeOptions(TztQueryBuilder *queryBuilder = nullptr);
    int TreeWidth() const { return m_treeWidth; }
    /// Negative values are ignored; 0 collapses the panel.
    void SetTreeWidth(int value);
    QObject *ImageList() const { return m_imageList; }
    void SetImageList(QObject *value);
    void Assign(const TztObject *source) override;

protected:
    // Called when a change is reported, at the end of the outermost update. Overrides must call
    // the inherited method so the owner and observers still hear of it.
    void NotifyUpdate() override;
    TztQueryBuilder *m_queryBuilder;

private:
    int m_treeWidth = 150;
    QPointer<QObject> m_imageList;
};

// Settings of the tree that lists the database objects. It works like the structure tree's options
// but refreshes the metadata tree, and it has separate switches for user and system objects: the
// user kinds start visible, the system kinds hidden.
class TztMetadataTreeOptions : public TztUpdatablePersistent
{
    QB_OPTION(bool, TreeVisible, true)
    QB_OPTION(QColor, TreeColor, QColor(Qt::white))
    QB_OPTION(bool, ShowUserTables, true)
    QB_OPTION(bool, ShowUserViews, true)
    QB_OPTION(bool, ShowUserProcedures, true)
    QB_OPTION(bool, ShowUserSynonyms, true)
    QB_OPTION(bool, ShowSystemTables, false)
    QB_OPTION(bool, ShowSystemViews, false)
    QB_OPTION(bool, ShowSystemProcedures, false)
    QB_OPTION(bool, ShowSystemSynonyms, false)
    QB_OPTION(QString, TablesNodeName, QStringLiteral("Tables"))
    QB_OPTION(QString, ViewsNodeName, QStringLiteral("Views"))
    QB_OPTION(QString, ProceduresNodeName, QStringLiteral("Procedures"))
    QB_OPTION(QString, SynonymsNodeName, QStringLiteral("Synonyms"))
    QB_OPTION(TztQBObjectsGroupingType, GroupingType, ogtDatabaseSchema)
    QB_OPTION(int, SortingType, 1)   // TztQBObjectsSortingType: ostName
    QB_OPTION(int, DatabaseImageIndex, -1)
    QB_OPTION(int, SchemaImageIndex, -1)
    QB_OPTION(int, TablesNodeImageIndex, -1)
    QB_OPTION(int, ViewsNodeImageIndex, -1)
    QB_OPTION(int, ProceduresNodeImageIndex, -1)
    QB_OPTION(int, SynonymsNodeImageIndex, -1)
    QB_OPTION(int, UserTablesImageIndex, -1)
    QB_OPTION(int, SystemTablesImageIndex, -1)
    QB_OPTION(int, UserViewsImageIndex, -1)
    QB_OPTION(int, SystemViewsImageIndex, -1)
    QB_OPTION(int, UserProceduresImageIndex, -1)
    QB_OPTION(int, SystemProceduresImageIndex, -1)
    QB_OPTION(int, UserSynonymsImageIndex, -1)
    QB_OPTION(int, SystemSynonymsImageIndex, -1)
    QB_OPTION(int, DefaultExpandLevel, -1)
    QB_OPTION(bool, HideSingleDatabaseNode, true)
public:
    explicit TztMetadataTreeOptions(TztQueryBuilder *queryBuilder = nullptr);
    int TreeWidth() const { return m_treeWidth; }
    // Negative values are ignored, as in the structure tree's options.
    void SetTreeWidth(int value);
    QObject *ImageList() const { return m_imageList; }
    void SetImageList(QObject *value);
    void Assign(const TztObject *source) override;

protected:
    // Rebuilds the metadata tree, so changes to names, grouping or visibility are best made inside
    // one update.
    void NotifyUpdate() override;

private:
    TztQueryBuilder *m_queryBuilder;
    int m_treeWidth = 150;
    QPointer<QObject> m_imageList;
};

// Settings of the grid that lists the query's columns. A change reaches the screen through the
// query builder's ApplyAppearance() once controls exist.
class TztSelectListOptions : public TztUpdatablePersistent
{
    // Widths are stored as given, without a lower bound in the setters.
    QB_OPTION(bool, UseMSStyleGrouping, false)
    QB_OPTION(bool, AcceptTabs, false)
    QB_OPTION(bool, ShowToolbarColumn, false)
    QB_OPTION(int, SelectColumnWidth, 40)
    QB_OPTION(int, ExpressionColumnWidth, 100)
    QB_OPTION(int, AggregateColumnWidth, 80)
    QB_OPTION(int, AliasColumnWidth, 60)
    QB_OPTION(int, SortTypeColumnWidth, 60)
    QB_OPTION(int, SortOrderColumnWidth, 55)
    QB_OPTION(int, GroupingColumnWidth, 50)
    QB_OPTION(int, GroupingTypeColumnWidth, 80)
    QB_OPTION(int, ConditionsTypeColumnWidth, 80)
    QB_OPTION(int, ConditionsColumnWidth, 80)
    QB_OPTION(bool, ShowNullOrderingInSortTypeColumn, false)
    QB_OPTION(bool, CreateColumnAliasesFromAltNames, false)
public:
    explicit TztSelectListOptions(TztQueryBuilder *queryBuilder = nullptr);
    /// The width names of older settings ("DefAliasColumnWidth"); false for another name.
    bool SetLegacyWidth(const QString &name, int value);
    void Assign(const TztObject *source) override;

protected:
    void NotifyUpdate() override;

private:
    TztQueryBuilder *m_queryBuilder;
};

// Options shared by all columns of a field list. The owner passed at construction is the
// field-list object, which sorts its columns again when one of them reports a change.
class TztFieldsListBaseColumnOptions : public TztUpdatablePersistent
{
    // DrawOrder decides the position from low to high and need not be unique or without gaps;
    // equal values fall back to mark, name, type, description.
    QB_OPTION(bool, Visible, true)
    QB_OPTION(int, DrawOrder, 0)
    QB_OPTION(int, Margin, 2)
    QB_OPTION(int, Width, 0)
    QB_OPTION(QString, Prefix, QString())
    QB_OPTION(QString, Suffix, QString())
public:
    explicit TztFieldsListBaseColumnOptions(TztUpdatablePersistent *owner = nullptr)
        : TztUpdatablePersistent(owner)
    {
    }
    // Derived classes override this, call the inherited version first and then copy their own
    // fields if the source has them. A new column class has to keep that order and wrap both steps
    // in one update.
    void Assign(const TztObject *source) override;
};

// The column for the primary-key picture. It has no font options, so it derives from the plain
// column base and not from the text column.
class TztFieldsListMarkColumnOptions : public TztFieldsListBaseColumnOptions
{
public:
    explicit TztFieldsListMarkColumnOptions(TztUpdatablePersistent *owner = nullptr);
    /// The primary-key mark (the program's "ACQBFIELDMARK_PRIMARYKEY" picture by default).
    const QImage &PKIcon() const { return m_pkIcon; }
    // Compares by picture content; an equal image causes no report.
    void SetPKIcon(const QImage &value);
    void Assign(const TztObject *source) override;

private:
    QImage m_pkIcon;
};

// Adds a font to the common column options, for the name, type and description columns.
class TztFieldsListBaseTextColumnOptions : public TztFieldsListBaseColumnOptions
{
    // FontStyle holds TFontStyle bits added together: bold and italic is 1 + 2 = 3, and 0 is plain
    // text. The default QColor() is an invalid colour, which marks that no colour has been chosen.
    QB_OPTION(int, FontStyle, 0)
    QB_OPTION(QColor, FontColor, QColor())
public:
    using TztFieldsListBaseColumnOptions::TztFieldsListBaseColumnOptions;
    void Assign(const TztObject *source) override;
};

// The name column carries a second font style and colour for primary-key fields beside the
// ordinary ones, bold at the start.
class TztFieldsListNameColumnOptions : public TztFieldsListBaseTextColumnOptions
{
    QB_OPTION(int, PKFontStyle, fsBold)
    QB_OPTION(QColor, PKFontColor, QColor())
public:
    explicit TztFieldsListNameColumnOptions(TztUpdatablePersistent *owner = nullptr);
    void Assign(const TztObject *source) override;
};

// The type column adds the letter case in which field types are written; its constructor sets the
// grey font and wider margin.
class TztFieldsListTypeColumnOptions : public TztFieldsListBaseTextColumnOptions
{
    QB_OPTION(TztFieldTypeCase, FieldTypeCase, ftcCapitalize)
public:
    explicit TztFieldsListTypeColumnOptions(TztUpdatablePersistent *owner = nullptr);
    void Assign(const TztObject *source) override;
};

// The description column, hidden until SetVisible(true) is called.
class TztFieldsListDescriptionColumnOptions : public TztFieldsListBaseTextColumnOptions
{
    QB_OPTION(bool, ShowLongDescription, false)
public:
    explicit TztFieldsListDescriptionColumnOptions(TztUpdatablePersistent *owner = nullptr);
    void Assign(const TztObject *source) override;
};

// Owns the four columns of a field list and keeps them in drawing order. The column objects are
// made once in the constructor and never replaced, so pointers from the accessors stay valid as
// long as this object does.
class TztFieldsListOptions : public TztUpdatablePersistent
{
    QB_OPTION(TztFieldsListSortType, SortType, flsNone)
    QB_OPTION(bool, KeyFieldsFirst, true)
public:
    TztFieldsListOptions();
    TztFieldsListMarkColumnOptions *MarkColumnOptions() const { return m_mark.get(); }
    TztFieldsListNameColumnOptions *NameColumnOptions() const { return m_name.get(); }
    TztFieldsListTypeColumnOptions *TypeColumnOptions() const { return m_type.get(); }
    TztFieldsListDescriptionColumnOptions *DescriptionColumnOptions() const
    {
        return m_description.get();
    }
    // The four setters copy into the owned column and ignore null; ownership of the argument does
    // not change.
    void SetMarkColumnOptions(const TztFieldsListMarkColumnOptions *value);
    void SetNameColumnOptions(const TztFieldsListNameColumnOptions *value);
    void SetTypeColumnOptions(const TztFieldsListTypeColumnOptions *value);
    void SetDescriptionColumnOptions(const TztFieldsListDescriptionColumnOptions *value);
    /// The four column options ascending by DrawOrder: the order the columns are drawn in.
    const std::vector<TztFieldsListBaseColumnOptions *> &Columns() const { return m_columns; }
    void Assign(const TztObject *source) override;

protected:
    // Reached from the options here and from the columns, which have this object as owner. It
    // sorts before passing the report on.
    void NotifyUpdate() override;

private:
    // Does nothing until all four columns exist, which makes it callable from the constructor's
    // notifications.
    void SortColumns();
    std::unique_ptr<TztFieldsListMarkColumnOptions> m_mark;
    std::unique_ptr<TztFieldsListNameColumnOptions> m_name;
    std::unique_ptr<TztFieldsListTypeColumnOptions> m_type;
    std::unique_ptr<TztFieldsListDescriptionColumnOptions> m_description;
    // Plain pointers to the objects held by the four members above, so the list owns nothing.
    // Declared after them, it is destroyed before them.
    std::vector<TztFieldsListBaseColumnOptions *> m_columns;
};

// Settings for links between data sources: what the user may do with them and when they are made.
// It has no pointer to the query builder, so it announces changes only through the inherited
// notification.
class TztLinkOptions : public TztUpdatablePersistent
{
    QB_OPTION(TztLinkManipulations, LinkManipulations, lmAllow)
    QB_OPTION(bool, CreateLinksFromRelations, true)
    QB_OPTION(bool, LinkCompatibleTypesOnly, false)
public:
    TztLinkOptions() = default;
    void Assign(const TztObject *source) override;
};

#undef QB_OPTION

/// What the custom expression-builder event gets: the edited row and cell. It becomes invalid
/// when the row goes.
class IztExpressionBuilderParams
{
public:
    // Virtual so that an implementation can be deleted through this interface.
    virtual ~IztExpressionBuilderParams() = default;
    virtual int GetLeft() const = 0;
    virtual int GetTop() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual QString GetExpression() const = 0;
    /// Writes the text back into the cell; raises on an invalid object.
    virtual void SetExpression(const QString &text) = 0;
    // False once the row is gone or if there was none; SetExpression() raises in that state, while
    // the position, size and text can still be read.
    virtual bool GetIsValid() const = 0;
    virtual TztSelectItem *GetSelectItem() const = 0;
};

// Holds a snapshot of the cell's position, size and text together with a watched pointer to its
// row. Only the pointer changes after construction.
class TztExpressionBuilderParams : public IztExpressionBuilderParams
{
public:
    /// \a column -1 is the expression cell, else the index of the criteria column.
    TztExpressionBuilderParams(TztSelectItem *item, int column, int left, int top, int width,
                               int height, const QString &text);
    // Ends the subscription to the row's destruction if the row still exists.
    ~TztExpressionBuilderParams() override;
    int GetLeft() const override { return m_left; }
    int GetTop() const override { return m_top; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    QString GetExpression() const override { return m_text; }
    void SetExpression(const QString &text) override;
    bool GetIsValid() const override { return m_item != nullptr; }
    TztSelectItem *GetSelectItem() const override { return m_item; }

private:
    // Handler for the row's destruction; the sender is not looked at, since the object subscribes
    // to one row only.
    void ItemDestroyed(TztObject *sender);
    // Not owned. Null means invalid, and it never becomes non-null again.
    TztSelectItem *m_item;
    int m_column;
    int m_left, m_top, m_width, m_height;
    // The text at the time of construction; SetExpression() writes to the row and leaves this copy
    // alone.
    QString m_text;
};

} // namespace Qb
