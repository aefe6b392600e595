/*
 * Edits one union member of a PostgreSQL query through separate targets: the select mode is on the
 * member's select node, INTO on that node's extender, and LIMIT and OFFSET on the extender of the
 * group node. LoadFromObject looks these up and keeps them as plain pointers, which ValidateInput
 * and SaveToObject test for null, so it has to run before both. The check boxes enable their edits
 * through small click methods, which are also called directly wherever a signal might not fire.
 */
#include "querybuilder/dialogs/ztQueryPropsPg.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialogs/DialogParts.h"
#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Qb {

using namespace FormParts;

TztQueryPropsPgForm::TztQueryPropsPgForm(QWidget *parent) : TztQBPropertiesForm(parent)
{
    setObjectName(QStringLiteral("TztQueryPropsPgForm"));
    setWindowTitle(QStringLiteral("Query Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_modes = DialogParts::SelectModes(this, layout, QStringLiteral("SELECT Type"));

    QWidget *pTop = Panel(this, "pTop");
    m_gbLimit = DialogParts::PanelGroup(pTop, "GroupBox1", QString());
    auto *limits = new QGridLayout(m_gbLimit);
    m_cbLimit = Check(m_gbLimit, "cbLimit", QStringLiteral("LIMIT"));
    m_eLimit = Edit(m_gbLimit, "eLimit", QStringLiteral("0"));
    m_cbOffset = Check(m_gbLimit, "cbOffset", QStringLiteral("OFFSET"));
    m_eOffset = Edit(m_gbLimit, "eOffset", QStringLiteral("0"));
    limits->addWidget(m_cbLimit, 0, 0);
    limits->addWidget(m_eLimit, 0, 1);
    limits->addWidget(m_cbOffset, 1, 0);
    limits->addWidget(m_eOffset, 1, 1);
    limits->setColumnStretch(1, 1);
    layout->addWidget(pTop);

    m_pInto = Panel(this, "pInto");
    QGroupBox *into = DialogParts::PanelGroup(m_pInto, "gbIntoClause", QString());
    auto *intoGrid = new QGridLayout(into);
    m_checkIntoClause = Check(into, "checkIntoClause", QStringLiteral("INTO"));
    m_checkTemporary = Check(into, "checkTemporary", QStringLiteral("TEMPORARY"));
    m_lblTable = Label(into, "lblTable", QStringLiteral("TABLE"));
    m_editTableName = Edit(into, "editTableName");
    intoGrid->addWidget(m_checkIntoClause, 0, 0, 1, 2);
    intoGrid->addWidget(m_checkTemporary, 1, 0, 1, 2);
    intoGrid->addWidget(m_lblTable, 2, 0);
    intoGrid->addWidget(m_editTableName, 2, 1);
    intoGrid->setColumnStretch(1, 1);
    layout->addWidget(m_pInto);

    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);

    // The toggled signal also fires when code calls setChecked, but not when the state stays the
    // same, so the constructor and LoadFromObject call these methods themselves as well.
    connect(m_cbLimit, &QCheckBox::toggled, this, [this] { cbLimitClick(); });
    connect(m_cbOffset, &QCheckBox::toggled, this, [this] { cbOffsetClick(); });
    connect(m_checkIntoClause, &QCheckBox::toggled, this, [this] { checkIntoClauseClick(); });
    cbLimitClick();
    cbOffsetClick();
    checkIntoClauseClick();
    setMinimumWidth(352);

    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties = DialogParts::SelectFormCaptions();
    m_localizer->Loaded();
}

// Defined here, where TztQBLocalizerForm is a complete type; the header just declares it, and the
// unique_ptr member needs the full type to delete it.
TztQueryPropsPgForm::~TztQueryPropsPgForm() = default;

void TztQueryPropsPgForm::cbLimitClick()
{
    m_eLimit->setEnabled(m_cbLimit->isChecked());
}

void TztQueryPropsPgForm::cbOffsetClick()
{
    m_eOffset->setEnabled(m_cbOffset->isChecked());
}

void TztQueryPropsPgForm::checkIntoClauseClick()
{
    const bool on = m_checkIntoClause->isChecked();
    m_checkTemporary->setEnabled(on);
    m_editTableName->setEnabled(on);
    m_lblTable->setEnabled(on);
}

// Asks isHidden rather than isVisible: a child of a dialog that is not on screen yet counts as not
// visible, and LoadFromObject may run before the dialog is shown. isHidden reflects just the
// explicit setVisible call on the panel.
bool TztQueryPropsPgForm::IntoShown() const
{
    return !m_pInto->isHidden();
}

// Walks from the edited object to the member, its select node and its group node, and takes the
// PostgreSQL extender of each node. A missing link gives null for what hangs on it, so the block
// part and the group part can be absent independently of each other.
void TztQueryPropsPgForm::LoadFromObject()
{
    auto *member = dynamic_cast<TztUnionSubQuery *>(EditedObject());
    m_block = member ? member->SelectNode() : nullptr;
    m_blockExtender =
        m_block ? m_block->ExtenderAs<TPgSQLSubQuerySelectExpressionExtender>() : nullptr;
    TztUnionGroup *group = member ? member->ParentGroup() : nullptr;
    TSQLSubQueryExpression *groupNode = group ? group->Node() : nullptr;
    m_groupExtender =
        groupNode ? groupNode->ExtenderAs<TPgSQLSubSelectStatementExtender>() : nullptr;

    m_modes.Load(m_block);

    // LIMIT and OFFSET belong to the member's group: without its extender there is nothing
    // to show or to write.
    m_gbLimit->setEnabled(m_groupExtender != nullptr);
    if (m_groupExtender) {
        TSQLLimit *limit = m_groupExtender->Limit;
        m_cbLimit->setChecked(limit != nullptr);
        if (limit)
            m_eLimit->setText(QString::number(limit->RowLimit));
        TSQLOffset *offset = m_groupExtender->Offset;
        m_cbOffset->setChecked(offset != nullptr);
        if (offset)
            m_eOffset->setText(QString::number(offset->RowOffset));
    }
    // Brings the edits in line with the boxes even when setChecked changed nothing or the group
    // extender is missing and the block above was skipped.
    cbLimitClick();
    cbOffsetClick();

    TztBaseSyntaxProvider *provider = Context()->SyntaxProvider();
    // INTO is offered when the syntax provider does not deny it and the member has a block
    // extender. Without a provider it counts as allowed. The second condition is also what lets
    // the code below use m_blockExtender without a null test of its own once IntoShown() is true.
    m_pInto->setVisible(!(provider && provider->DenyIntoClause()) && m_blockExtender);
    if (IntoShown()) {
        TPgSQLSelectIntoClause *intoClause = m_blockExtender->IntoClause;
        m_checkIntoClause->setChecked(intoClause != nullptr);
        m_checkTemporary->setChecked(intoClause && intoClause->Temporary);
        // The name is shown as SQL text written by the default builder, since SaveToObject parses
        // the edit back into a qualified name.
        m_editTableName->setText(intoClause && intoClause->TableName
                                     ? GetNodeSQL(intoClause->TableName,
                                                  Context()->SQLBuilderDefault())
                                     : QString());
    }
    checkIntoClauseClick();
    // A hidden panel takes no room.
    adjustSize();
}

// Checks just the fields that SaveToObject will write: an unchecked box, a missing group extender
// or a hidden INTO panel leaves its text unchecked. The numbers returned by LimitOrOffset are
// dropped here, and saving converts the same text again.
void TztQueryPropsPgForm::ValidateInput()
{
    if (m_groupExtender) {
        if (m_cbLimit->isChecked())
            DialogParts::LimitOrOffset(m_eLimit->text());
        if (m_cbOffset->isChecked())
            DialogParts::LimitOrOffset(m_eOffset->text());
    }
    if (IntoShown() && m_checkIntoClause->isChecked())
        DialogParts::CheckIntoName(Context(), m_editTableName->text(),
                                   QStringLiteral("INTO TABLE"));
}

void TztQueryPropsPgForm::SaveToObject()
{
    TztBaseSQLContext *c = Context();
    if (m_groupExtender) {
        // An existing limit node is kept and gets the new count, and a new one is made just when
        // there was none. Clearing the box removes the node, so an unchecked LIMIT differs from
        // LIMIT 0, which keeps a node with the count 0. OFFSET below works the same way.
        if (m_cbLimit->isChecked()) {
            if (!m_groupExtender->Limit)
                m_groupExtender->Limit = new TSQLLimit(c);
            m_groupExtender->Limit->RowLimit = DialogParts::LimitOrOffset(m_eLimit->text());
        } else {
            m_groupExtender->Limit = nullptr;
        }
        if (m_cbOffset->isChecked()) {
            if (!m_groupExtender->Offset)
                m_groupExtender->Offset = new TSQLOffset(c);
            m_groupExtender->Offset->RowOffset = DialogParts::LimitOrOffset(m_eOffset->text());
        } else {
            m_groupExtender->Offset = nullptr;
        }
    }
    // Comes after the group part on purpose: LIMIT and OFFSET do not need the member's select
    // node, so they are saved even when it is missing.
    if (!m_block)
        return;
    m_modes.Save(m_block, c);

    if (!m_blockExtender)
        return;
    if (IntoShown() && m_checkIntoClause->isChecked()) {
        // The clause is built anew on each save and attached once its flag and table name are
        // filled in, so an existing clause is replaced and not edited in place.
        auto *intoClause = new TPgSQLSelectIntoClause(c);
        intoClause->Temporary = m_checkTemporary->isChecked();
        intoClause->TableName = c->ParseQualifiedNameQuoted(m_editTableName->text().trimmed());
        m_blockExtender->IntoClause = intoClause;
    } else {
        m_blockExtender->IntoClause = nullptr;
    }
}

} // namespace Qb
