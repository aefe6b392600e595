/*
 * Lets the user edit one SELECT block of an Access query: its select mode, TOP with an optional
 * PERCENT, and the INTO target. LoadFromObject finds the block and its Access extender through the
 * edited union member, keeps plain pointers to both and fills the controls. ValidateInput tries
 * out the typed texts without changing the tree. SaveToObject writes the controls back through the
 * kept pointers, so a load has to come first and the block must still exist at save time.
 */
#include "querybuilder/dialogs/ztQueryPropsAc.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/access/ztACCESSSynProvider.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Qb {

using namespace FormParts;

TztQueryPropsAccessForm::TztQueryPropsAccessForm(QWidget *parent) : TztQBPropertiesForm(parent)
{
    setObjectName(QStringLiteral("TztQueryPropsAccessForm"));
    setWindowTitle(QStringLiteral("Query Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_modes = DialogParts::SelectModes(this, layout, QStringLiteral("SELECT"));
    // DISTINCTROW sits between DISTINCT and ALL.
    m_rbDistinctRow = Radio(m_modes.Group, "rbDistinctRow", QStringLiteral("DISTINCTROW"));
    // Index 2 puts the button behind the first two entries of the group's layout. The cast is
    // unchecked, so the group that SelectModes builds has to keep a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_modes.Group->layout())->insertWidget(2, m_rbDistinctRow);

    QWidget *pTop = Panel(this, "pTop");
    auto *top = new QHBoxLayout(pTop);
    m_cbTop = Check(pTop, "cbTop", QStringLiteral("TOP"));
    m_eTop = Edit(pTop, "eTop", QStringLiteral("0"));
    m_cbTopPercent = Check(pTop, "cbTopPercent", QStringLiteral("PERCENT"));
    top->addWidget(m_cbTop);
    top->addWidget(m_eTop, 1);
    top->addWidget(m_cbTopPercent);
    layout->addWidget(pTop);

    m_into.Panel = Panel(this, "pInto");
    auto *into = new QHBoxLayout(m_into.Panel);
    m_into.Check = Check(m_into.Panel, "cbInto", QStringLiteral("INTO"));
    m_into.Edit = Edit(m_into.Panel, "eInto");
    into->addWidget(m_into.Check);
    into->addWidget(m_into.Edit, 1);
    layout->addWidget(m_into.Panel);

    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);

    // The two edits start in one column.
    const int checkWidth =
        std::max(m_cbTop->sizeHint().width(), m_into.Check->sizeHint().width());
    m_cbTop->setMinimumWidth(checkWidth);
    m_into.Check->setMinimumWidth(checkWidth);

    connect(m_cbTop, &QCheckBox::toggled, this, [this] { cbTopClick(); });
    connect(m_into.Check, &QCheckBox::toggled, this, [this] { cbIntoClick(); });
    // toggled is emitted on a change of state, so the starting state needs these direct calls to
    // grey the edits.
    cbTopClick();
    cbIntoClick();
    setMinimumWidth(352);

    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    // "pTop" is a panel without a caption of its own: its entry is read and changes nothing.
    m_localizer->Properties = DialogParts::SelectFormCaptions() << QStringLiteral("pTop.Caption");
    m_localizer->Loaded();
    m_cbTop->setFocus();
}

// Defined here because the header just forward-declares TztQBLocalizerForm, and unique_ptr needs
// the complete type to delete it.
TztQueryPropsAccessForm::~TztQueryPropsAccessForm() = default;

void TztQueryPropsAccessForm::cbTopClick()
{
    const bool on = m_cbTop->isChecked();
    m_eTop->setEnabled(on);
    m_cbTopPercent->setEnabled(on);
}

void TztQueryPropsAccessForm::cbIntoClick()
{
    m_into.Edit->setEnabled(m_into.Check->isChecked());
}

void TztQueryPropsAccessForm::LoadFromObject()
{
    // An edited object of another type makes the cast null. Both pointers then end up null, the
    // controls stay as they were, and SaveToObject returns without a change.
    auto *member = dynamic_cast<TztUnionSubQuery *>(EditedObject());
    m_block = member ? member->SelectNode() : nullptr;
    m_extender = m_block ? m_block->ExtenderAs<TAccessSubQuerySelectExpressionExtender>()
                         : nullptr;
    if (!m_block || !m_extender)
        return;

    m_modes.Load(m_block);
    // Tested after the shared modes are loaded: radio buttons of one group exclude one another, so
    // this check replaces whatever Load selected.
    if (dynamic_cast<TSQLSubQuerySelectModeDistinctRow *>(m_block->SelectMode.Get()))
        m_rbDistinctRow->setChecked(true);

    DialogParts::LoadTop(Context(), m_extender->TopNode, m_cbTop, m_cbTopPercent, m_eTop);
    cbTopClick();
    m_into.Load(Context(), m_extender->IntoName);
    // A hidden panel takes no room.
    adjustSize();
}

void TztQueryPropsAccessForm::ValidateInput()
{
    // The parsed node goes into a temporary and is dropped at once; the parse itself is the test.
    // With TOP unticked the text is ignored, as it is when saving.
    if (m_cbTop->isChecked())
        TastPtr<TastNode>(Context()->ParseExpression(m_eTop->text()));
    m_into.Validate(Context());
}

void TztQueryPropsAccessForm::SaveToObject()
{
    if (!m_block || !m_extender)
        return;
    TztBaseSQLContext *c = Context();
    if (m_rbDistinctRow->isChecked())
        m_block->SelectMode = new TSQLSubQuerySelectModeDistinctRow(c);
    else
        m_modes.Save(m_block, c);

    if (m_cbTop->isChecked()) {
        // The PERCENT box decides the kind of node. For TOP 10 PERCENT the box is ticked, the old
        // node is passed in, and whichever node comes back gets the freshly parsed 10 as its
        // count.
        m_extender->TopNode =
            DialogParts::TopNodeOfKind(c, m_extender->TopNode, m_cbTopPercent->isChecked());
        m_extender->TopNode->RowCount = c->ParseExpression(m_eTop->text());
    } else {
        m_extender->TopNode = nullptr;
    }

    m_extender->IntoName = m_into.Save(c);
}

} // namespace Qb
