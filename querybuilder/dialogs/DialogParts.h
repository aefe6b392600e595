#pragma once

// What the dialect dialogs share: the SELECT mode panel, the captions their language-file
// sections translate, the checks of a typed INTO name and of row numbers.

#include <QString>
#include <QStringList>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace Qb {

class TSQLQualifiedName;
class TSQLSubQuerySelectExpression;
class TSQLSubQueryTopRows;
class TastNode;
class TztBaseSQLContext;

namespace DialogParts {

/// A group box named \a name, titled \a title, filling \a panel edge to edge.
QGroupBox *PanelGroup(QWidget *panel, const char *name, const QString &title);

/// The panel "pSelectType" with its group box "gbSelectType" (titled \a title), added to
/// \a layout, and the radios "rbNone" ("Default", checked), "rbDistinct" and "rbAll" in it;
/// the caller may add more to the group's layout.
struct TSelectModes
{
    QGroupBox *Group;
    QRadioButton *None, *Distinct, *All;
    void Load(TSQLSubQuerySelectExpression *block) const;
    /// DISTINCT or ALL as checked, else no mode.
    void Save(TSQLSubQuerySelectExpression *block, TztBaseSQLContext *context) const;
};
TSelectModes SelectModes(QWidget *form, QBoxLayout *layout, const QString &title);

/// The captions a dialog with a select-mode panel takes from its language-file section.
QStringList SelectFormCaptions();

/// The name typed for INTO, parsed as it stands or else between the dialect's quotes; raises
/// \a clause, ": " and the "Invalid object name" text when neither reads (or nothing is
/// typed) instead of dropping the target.
void CheckIntoName(TztBaseSQLContext *context, const QString &text, const QString &clause);

/// The INTO row of a dialog: its panel, the "INTO" check and the target's edit.
struct TIntoTarget
{
    QWidget *Panel;
    QCheckBox *Check;
    QLineEdit *Edit;
    /// Hides the panel when the provider denies INTO, else shows \a name (nil: none).
    void Load(TztBaseSQLContext *context, TSQLQualifiedName *name) const;
    /// CheckIntoName on a shown, checked row.
    void Validate(TztBaseSQLContext *context) const;
    /// The target typed; nil when the row is hidden or off.
    TSQLQualifiedName *Save(TztBaseSQLContext *context) const;
};

/// Shows a TOP node (nil: none) in the "TOP" check, the "PERCENT" check and the count's edit.
void LoadTop(TztBaseSQLContext *context, TSQLSubQueryTopRows *node, QCheckBox *top,
             QCheckBox *percent, QLineEdit *count);

/// The TOP node to keep for a count of rows or (\a percent) a percentage: \a current when it is
/// of that kind (a new count keeps the node), else a new node (the old one is replaced).
TSQLSubQueryTopRows *TopNodeOfKind(TztBaseSQLContext *context, TSQLSubQueryTopRows *current,
                                   bool percent);

/// A row count typed for TOP, FIRST or SKIP, parsed: a number, a parameter or a bracketed
/// expression as typed, any other expression in brackets (bare, "5 + 5" after FIRST reads
/// back as FIRST 5 and a select item "+ 5"). Raises "Bad expression" for text that is none.
TastNode *CountExpression(TztBaseSQLContext *context, const QString &text);

/// A row count or offset typed as a whole number from 0 up (" 7" and "+7" give 7). Raises
/// "'abc' is not a valid integer value" for text that is no 32-bit integer, and a message
/// naming \a clauses for a negative one: the grammars read an unsigned number there.
int RowCount(const QString &text, const QString &clauses);
/// RowCount for LIMIT and OFFSET.
int LimitOrOffset(const QString &text);

} // namespace DialogParts

} // namespace Qb
