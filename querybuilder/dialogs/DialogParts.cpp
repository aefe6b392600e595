/*
 * Moves SELECT mode, INTO and TOP settings between a dialog's widgets and the nodes of a query
 * block, and checks what was typed. The Load functions fill widgets from nodes, and the Save
 * functions and node helpers turn widget state back into nodes. For INTO, Validate has to run
 * before Save, because only Validate raises on a bad name. The helpers that return a node hand
 * over a raw pointer, so storing it is up to the caller.
 */
#include "querybuilder/dialogs/DialogParts.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include "core/system/CoreExceptions.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

namespace Qb::DialogParts {

QGroupBox *PanelGroup(QWidget *panel, const char *name, const QString &title)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    QGroupBox *group = FormParts::Group(panel, name, title);
    layout->addWidget(group);
    return group;
}

TSelectModes SelectModes(QWidget *form, QBoxLayout *layout, const QString &title)
{
    QWidget *panel = FormParts::Panel(form, "pSelectType");
    TSelectModes modes{};
    modes.Group = PanelGroup(panel, "gbSelectType", title);
    auto *radios = new QVBoxLayout(modes.Group);
    modes.None = FormParts::Radio(modes.Group, "rbNone", QStringLiteral("Default"));
    modes.Distinct = FormParts::Radio(modes.Group, "rbDistinct", QStringLiteral("DISTINCT"));
    modes.All = FormParts::Radio(modes.Group, "rbAll", QStringLiteral("ALL"));
    for (QRadioButton *b : {modes.None, modes.Distinct, modes.All})
        radios->addWidget(b);
    // The radios are siblings in one group box, so Qt lets only one be checked. Load relies on
    // this: it checks one and never clears the others.
    modes.None->setChecked(true);
    layout->addWidget(panel);
    return modes;
}

void TSelectModes::Load(TSQLSubQuerySelectExpression *block) const
{
    // A null block or one with no mode fails both casts and ends at "Default".
    TSQLSubQuerySelectMode *mode = block ? block->SelectMode.Get() : nullptr;
    if (dynamic_cast<TSQLSubQuerySelectModeAll *>(mode))
        All->setChecked(true);
    else if (dynamic_cast<TSQLSubQuerySelectModeDistinct *>(mode))
        Distinct->setChecked(true);
    else
        None->setChecked(true);
}

void TSelectModes::Save(TSQLSubQuerySelectExpression *block, TztBaseSQLContext *context) const
{
    // Unlike Load, this needs a block. DISTINCT and ALL get a new node on every save, even when
    // the mode has not changed.
    if (Distinct->isChecked())
        block->SelectMode = new TSQLSubQuerySelectModeDistinct(context);
    else if (All->isChecked())
        block->SelectMode = new TSQLSubQuerySelectModeAll(context);
    else
        block->SelectMode = nullptr;
}

QStringList SelectFormCaptions()
{
    return QStringList{"Caption", "pButtons.bOk.Caption", "pButtons.bCancel.Caption",
                       "pSelectType.gbSelectType.rbNone.Caption"};
}

void CheckIntoName(TztBaseSQLContext *context, const QString &text, const QString &clause)
{
    // Text of spaces only becomes empty here and skips the parser, so it fails like an unreadable
    // name. The parsed name serves the check alone and is not kept.
    const QString name = text.trimmed();
    TastPtr<TSQLQualifiedName> parsed(name.isEmpty() ? nullptr
                                                     : context->ParseQualifiedNameQuoted(name));
    if (!parsed)
        throw Exception(clause + QStringLiteral(": ")
                        + QBText(QStringLiteral("ztQBBadObjectName"),
                                 QStringLiteral("Invalid object name")));
}

void TIntoTarget::Load(TztBaseSQLContext *context, TSQLQualifiedName *name) const
{
    TztBaseSyntaxProvider *provider = context->SyntaxProvider();
    Panel->setVisible(!(provider && provider->DenyIntoClause()));
    // isHidden reports the panel's own flag, so it works while the dialog is not yet on screen;
    // isVisible would still be false then.
    if (Panel->isHidden())
        return;
    Check->setChecked(name != nullptr);
    if (name)
        Edit->setText(GetNodeSQL(name, context->SQLBuilderDefault()));
    Edit->setEnabled(Check->isChecked());
}

void TIntoTarget::Validate(TztBaseSQLContext *context) const
{
    // A checked INTO needs a name the dialect reads; the target is not dropped silently.
    if (!Panel->isHidden() && Check->isChecked())
        CheckIntoName(context, Edit->text(), QStringLiteral("INTO"));
}

TSQLQualifiedName *TIntoTarget::Save(TztBaseSQLContext *context) const
{
    if (Panel->isHidden() || !Check->isChecked())
        return nullptr;
    // Parses afresh with the same trimming as CheckIntoName. A null result here would look just
    // like a row that is off.
    return context->ParseQualifiedNameQuoted(Edit->text().trimmed());
}

void LoadTop(TztBaseSQLContext *context, TSQLSubQueryTopRows *node, QCheckBox *top,
             QCheckBox *percent, QLineEdit *count)
{
    top->setChecked(node != nullptr);
    // With no node, the percent check and the count keep what they already show.
    if (!node)
        return;
    percent->setChecked(dynamic_cast<TSQLSubQueryTopPercent *>(node) != nullptr);
    if (node->RowCount)
        count->setText(GetNodeSQL(node->RowCount, context->SQLBuilderDefault()));
}

TSQLSubQueryTopRows *TopNodeOfKind(TztBaseSQLContext *context, TSQLSubQueryTopRows *current,
                                   bool percent)
{
    // The percent node is also a TSQLSubQueryTopRows, so only the cast tells the kinds apart. A
    // percent node with percent false compares true with false and is replaced by a plain one.
    if (current && (dynamic_cast<TSQLSubQueryTopPercent *>(current) != nullptr) == percent)
        return current;
    if (percent)
        return new TSQLSubQueryTopPercent(context);
    return new TSQLSubQueryTopRows(context);
}

TastNode *CountExpression(TztBaseSQLContext *context, const QString &text)
{
    // The first parse only finds out what kind of expression was typed. "10" is a constant and is
    // returned as it is; "5 + 5" is none of the three kinds, so its tree is dropped and "(5 + 5)"
    // is parsed instead. The minus test sends "-5" the same way even if it reads as a constant.
    TastPtr<TastNode> node(context->ParseExpression(text));
    auto *constant = dynamic_cast<TSQLExpressionConstant *>(node.get());
    const bool primary = dynamic_cast<TSQLExpressionParameter *>(node.get())
                         || dynamic_cast<TSQLExpressionBrackets *>(node.get())
                         || (constant && !text.trimmed().startsWith(QLatin1Char('-')));
    if (primary)
        return node.release();
    return context->ParseExpression(QLatin1Char('(') + text + QLatin1Char(')'));
}

int RowCount(const QString &text, const QString &clauses)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Must come before the sign test, since a failed toInt gives 0, which would pass as a count.
    // Empty text and "3000000000", too big for an int, both stop here.
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    if (value < 0)
        throw Exception(QStringLiteral("'%1' is not a valid row count: %2 whole numbers from 0 up")
                            .arg(text, clauses));
    return value;
}

int LimitOrOffset(const QString &text)
{
    // The words complete the message, so "-3" gives "'-3' is not a valid row count: LIMIT and
    // OFFSET take whole numbers from 0 up".
    return RowCount(text, QStringLiteral("LIMIT and OFFSET take"));
}

} // namespace Qb::DialogParts
