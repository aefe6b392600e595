/*
 * Shows the select mode of one SELECT block as four radio buttons and writes the picked one back
 * into the syntax tree. LoadFromObject finds the block behind the edited object and keeps it in
 * m_block; SaveToObject replaces that block's SelectMode, so loading has to come first.
 */
#include "querybuilder/dialects/dialogs/ztQueryPropsOracle.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Qb {

using namespace FormParts;

TztQueryPropsOracleForm::TztQueryPropsOracleForm(QWidget *parent) : TztQBPropertiesForm(parent)
{
    setObjectName(QStringLiteral("TztQueryPropsOracleForm"));
    setWindowTitle(QStringLiteral("Query Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QWidget *pSelectType = Panel(this, "pSelectType");
    auto *panel = new QVBoxLayout(pSelectType);
    panel->setContentsMargins(0, 0, 0, 0);
    QGroupBox *group = Group(pSelectType, "gbSelectType", QStringLiteral("SELECT"));
    auto *modes = new QVBoxLayout(group);
    m_rbNone = Radio(group, "rbNone", QStringLiteral("Default"));
    m_rbDistinct = Radio(group, "rbDistinct", QStringLiteral("DISTINCT"));
    m_rbAll = Radio(group, "rbAll", QStringLiteral("ALL"));
    m_rbUnique = Radio(group, "rbUnique", QStringLiteral("UNIQUE"));
    for (QRadioButton *b : {m_rbNone, m_rbDistinct, m_rbAll, m_rbUnique})
        modes->addWidget(b);
    m_rbNone->setChecked(true);
    panel->addWidget(group);
    layout->addWidget(pSelectType);
    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);
    setMinimumWidth(352);
    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    // The dotted paths repeat the object names given to the panels, group and buttons above, so a
    // renamed control needs the same change here.
    m_localizer->Properties = QStringList{"Caption", "pButtons.bOk.Caption",
                                          "pButtons.bCancel.Caption",
                                          "pSelectType.gbSelectType.rbNone.Caption"};
    m_localizer->Loaded();
}

TztQueryPropsOracleForm::~TztQueryPropsOracleForm() = default;

void TztQueryPropsOracleForm::LoadFromObject()
{
    // For an object that is no union member the cast gives null, m_block becomes null and the form
    // shows "Default".
    auto *member = dynamic_cast<TztUnionSubQuery *>(EditedObject());
    m_block = member ? member->SelectNode() : nullptr;
    TSQLSubQuerySelectMode *mode = m_block ? m_block->SelectMode.Get() : nullptr;
    if (dynamic_cast<TSQLSubQuerySelectModeAll *>(mode))
        m_rbAll->setChecked(true);
    else if (dynamic_cast<TSQLSubQuerySelectModeDistinct *>(mode))
        m_rbDistinct->setChecked(true);
    else if (dynamic_cast<TSQLSubQuerySelectModeUnique *>(mode))
        m_rbUnique->setChecked(true);
    else
        m_rbNone->setChecked(true);
    adjustSize();
}

void TztQueryPropsOracleForm::SaveToObject()
{
    // With no block loaded there is nothing to write to, so the choice is dropped silently.
    if (!m_block)
        return;
    TztBaseSQLContext *c = Context();
    // A new mode node is made on each save, even for an unchanged choice. "Default" stores null,
    // the same state LoadFromObject shows as "Default".
    if (m_rbDistinct->isChecked())
        m_block->SelectMode = new TSQLSubQuerySelectModeDistinct(c);
    else if (m_rbAll->isChecked())
        m_block->SelectMode = new TSQLSubQuerySelectModeAll(c);
    else if (m_rbUnique->isChecked())
        m_block->SelectMode = new TSQLSubQuerySelectModeUnique(c);
    else
        m_block->SelectMode = nullptr;
}

} // namespace Qb
