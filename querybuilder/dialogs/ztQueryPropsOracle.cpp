/*
 * Lets the user pick how the SELECT of one union member is written, adding a UNIQUE radio button
 * to the shared group of select modes. LoadFromObject resolves the edited object to a member and
 * keeps its select node in m_block, which SaveToObject later writes to, so loading has to come
 * first. An object that is not a union member leaves m_block null, and saving then changes
 * nothing.
 */
#include "querybuilder/dialogs/ztQueryPropsOracle.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialogs/DialogParts.h"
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
    m_modes = DialogParts::SelectModes(this, layout, QStringLiteral("SELECT"));
    m_rbUnique = Radio(m_modes.Group, "rbUnique", QStringLiteral("UNIQUE"));
    m_modes.Group->layout()->addWidget(m_rbUnique);
    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);
    setMinimumWidth(352);
    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties = DialogParts::SelectFormCaptions();
    m_localizer->Loaded();
}

TztQueryPropsOracleForm::~TztQueryPropsOracleForm() = default;

void TztQueryPropsOracleForm::LoadFromObject()
{
    auto *member = dynamic_cast<TztUnionSubQuery *>(EditedObject());
    m_block = member ? member->SelectNode() : nullptr;
    m_modes.Load(m_block);
    // Done after the shared Load, so that UNIQUE has the last word on which button ends up
    // checked.
    if (m_block && dynamic_cast<TSQLSubQuerySelectModeUnique *>(m_block->SelectMode.Get()))
        m_rbUnique->setChecked(true);
    adjustSize();
}

void TztQueryPropsOracleForm::SaveToObject()
{
    if (!m_block)
        return;
    // UNIQUE has its own node class and is stored here; the other modes go through the shared
    // helper.
    if (m_rbUnique->isChecked())
        m_block->SelectMode = new TSQLSubQuerySelectModeUnique(Context());
    else
        m_modes.Save(m_block, Context());
}

} // namespace Qb
