/*
 * Lets the user edit one SQL Server SELECT block: select mode, TOP with PERCENT and WITH TIES, the
 * INTO target, and the ALL and WITH options of GROUP BY. The settings live in two extenders, one
 * on the SELECT block and one on the GROUP BY list, and LoadFromObject looks up both and keeps
 * plain pointers to them. SaveToObject writes through these pointers, so it depends on an earlier
 * load and on the tree nodes still being there. The GROUP BY part is optional: without its
 * extender it is neither loaded nor saved.
 */
#include "querybuilder/dialogs/ztQueryPropsMS.h"

#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialogs/DialogParts.h"
#include "querybuilder/dialects/mssql/ztMSSQLSynProvider.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include "core/system/CoreExceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Qb {

using namespace FormParts;

namespace {

/// A framed row of a panel (the bevel the panel's controls sit on).
QHBoxLayout *Bevel(QWidget *panel, const char *name)
{
    // Fills the panel with one frame and returns the row layout inside that frame. Callers get the
    // frame back through the layout's parentWidget().
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(panel);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(frame);
    return new QHBoxLayout(frame);
}

} // namespace

TztQueryPropsMSForm::TztQueryPropsMSForm(QWidget *parent) : TztQBPropertiesForm(parent)
{
    setObjectName(QStringLiteral("TztQueryPropsMSForm"));
    setWindowTitle(QStringLiteral("Query Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_modes = DialogParts::SelectModes(this, layout, QStringLiteral("SELECT"));

    QWidget *pTop = Panel(this, "pTop");
    QHBoxLayout *top = Bevel(pTop, "Bevel1");
    // The controls are created as children of the frame, not of the panel, because the row layout
    // belongs to the frame.
    QWidget *bevel = top->parentWidget();
    m_cbTop = Check(bevel, "cbTop", QStringLiteral("TOP"));
    m_eTop = Edit(bevel, "eTop", QStringLiteral("0"));
    m_cbTopPercent = Check(bevel, "cbTopPercent", QStringLiteral("PERCENT"));
    m_cbTopWithTies = Check(bevel, "cbTopWithTies", QStringLiteral("WITH TIES"));
    top->addWidget(m_cbTop);
    top->addWidget(m_eTop, 1);
    top->addWidget(m_cbTopPercent);
    top->addWidget(m_cbTopWithTies);
    layout->addWidget(pTop);

    m_into.Panel = Panel(this, "pInto");
    QHBoxLayout *into = Bevel(m_into.Panel, "Bevel3");
    bevel = into->parentWidget();
    m_into.Check = Check(bevel, "cbInto", QStringLiteral("INTO"));
    m_into.Edit = Edit(bevel, "eInto");
    into->addWidget(m_into.Check);
    into->addWidget(m_into.Edit, 1);
    layout->addWidget(m_into.Panel);

    QWidget *pGroupBy = Panel(this, "pGrpoupBy");
    QHBoxLayout *groupBy = Bevel(pGroupBy, "Bevel2");
    bevel = groupBy->parentWidget();
    groupBy->addWidget(Label(bevel, "lGroupBy", QStringLiteral("GROUP BY")));
    m_cbGroupByAll = Check(bevel, "cbGroupByAll", QStringLiteral("ALL"));
    m_cbGroupByWith = new QComboBox(bevel);
    m_cbGroupByWith->setObjectName(QStringLiteral("cbGroupByWith"));
    // The position of an entry is the value stored in GroupByWith: 0 for none, 1 for WITH CUBE, 2
    // for WITH ROLLUP. Loading and saving both rely on this order, so a new entry belongs at the
    // end and needs their range checks widened.
    m_cbGroupByWith->addItems({QStringLiteral("(none)"), QStringLiteral("WITH CUBE"),
                               QStringLiteral("WITH ROLLUP")});
    groupBy->addWidget(m_cbGroupByAll);
    groupBy->addWidget(m_cbGroupByWith, 1);
    layout->addWidget(pGroupBy);

    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);

    connect(m_cbTop, &QCheckBox::toggled, this, [this] { cbTopClick(); });
    connect(m_into.Check, &QCheckBox::toggled, this, [this] { cbIntoClick(); });
    cbTopClick();
    cbIntoClick();
    setMinimumWidth(352);

    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties = DialogParts::SelectFormCaptions();
    m_localizer->Loaded();
    m_cbTop->setFocus();
}

TztQueryPropsMSForm::~TztQueryPropsMSForm() = default;

void TztQueryPropsMSForm::cbTopClick()
{
    const bool on = m_cbTop->isChecked();
    m_eTop->setEnabled(on);
    m_cbTopPercent->setEnabled(on);
    // WITH TIES and PERCENT keep their ticks while greyed; SaveToObject ignores them when TOP is
    // off.
    m_cbTopWithTies->setEnabled(on);
}

void TztQueryPropsMSForm::cbIntoClick()
{
    m_into.Edit->setEnabled(m_into.Check->isChecked());
}

void TztQueryPropsMSForm::LoadFromObject()
{
    m_member = dynamic_cast<TztUnionSubQuery *>(EditedObject());
    m_block = m_member ? m_member->SelectNode() : nullptr;
    m_extender = m_block ? m_block->ExtenderAs<TMSSQLSubQuerySelectExpressionExtender>() : nullptr;
    // A member without a GROUP BY node gives null here, which leaves m_groupBy null too.
    TSQLGroupByList *groupBy = m_member ? m_member->SelectList()->GroupByNode() : nullptr;
    m_groupBy = groupBy ? groupBy->ExtenderAs<TMSSQLGroupByListExtender>() : nullptr;
    // Leaves the controls as they are. SaveToObject has the same test, so nothing is written after
    // such a load, not even the GROUP BY options.
    if (!m_block || !m_extender)
        return;

    m_modes.Load(m_block);

    TSQLSubQueryTopRows *topNode = m_extender->TopNode;
    DialogParts::LoadTop(Context(), topNode, m_cbTop, m_cbTopPercent, m_eTop);
    // For TOP 10 PERCENT WITH TIES, LoadTop deals with the TOP box, the count and PERCENT, and the
    // tick for WITH TIES is set here from the presence of its node.
    if (topNode)
        m_cbTopWithTies->setChecked(topNode->WithTies != nullptr);
    cbTopClick();
    m_into.Load(Context(), m_extender->IntoName);

    if (m_groupBy) {
        m_cbGroupByAll->setChecked(m_groupBy->GroupByAll);
        const int with = m_groupBy->GroupByWith;
        // A value outside 0 to 2 has no entry in the list and is shown as "(none)".
        m_cbGroupByWith->setCurrentIndex(with >= 0 && with <= 2 ? with : 0);
    }
    // A hidden panel takes no room.
    adjustSize();
}

void TztQueryPropsMSForm::ValidateInput()
{
    // The node is created just to see the text parsed, and is dropped with the temporary.
    if (m_cbTop->isChecked())
        TastPtr<TastNode>(Context()->ParseExpression(m_eTop->text()));
    m_into.Validate(Context());
}

void TztQueryPropsMSForm::SaveToObject()
{
    if (!m_block || !m_extender)
        return;
    TztBaseSQLContext *c = Context();
    m_modes.Save(m_block, c);

    if (m_cbTop->isChecked()) {
        // The node is stored first and then read back from the extender, because TopNodeOfKind
        // gets the old node and the kind wanted and may return a different one.
        m_extender->TopNode =
            DialogParts::TopNodeOfKind(c, m_extender->TopNode, m_cbTopPercent->isChecked());
        TSQLSubQueryTopRows *topNode = m_extender->TopNode;
        // The kept node takes the new state: its count, ties and start replaced.
        topNode->StartAt = nullptr;
        // WITH TIES is recorded by the presence of a node, so unticking the box means storing
        // null.
        topNode->WithTies = m_cbTopWithTies->isChecked() ? new TSQLSubQueryTopWithTies(c)
                                                         : nullptr;
        topNode->RowCount = DialogParts::CountExpression(c, m_eTop->text());
    } else {
        // Removing the node drops the count, PERCENT and WITH TIES together.
        m_extender->TopNode = nullptr;
    }

    m_extender->IntoName = m_into.Save(c);

    if (m_groupBy) {
        m_groupBy->GroupByAll = m_cbGroupByAll->isChecked();
        // currentIndex() is -1 when nothing is selected; the range check turns that into 0 before
        // the cast to unsigned char, where -1 would become 255.
        const int with = m_cbGroupByWith->currentIndex();
        m_groupBy->GroupByWith = static_cast<unsigned char>(with >= 0 && with <= 2 ? with : 0);
    }
}

} // namespace Qb
