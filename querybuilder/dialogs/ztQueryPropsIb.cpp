/*
 * Implements the FIRST/SKIP dialog shared by InterBase and Firebird, and the InterBase form built
 * on it. The base class creates the controls, loads them from the SELECT block and writes them
 * back; a derived class supplies the clause's location through FirstSkipOf and calls Localize from
 * its own constructor. LoadFromObject keeps a pointer to the clause field inside the extender, not
 * to the clause, so that SaveToObject can create, change or remove the clause. That pointer is
 * valid just as long as the extender is.
 */
#include "querybuilder/dialogs/ztQueryPropsIb.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/interbase/ztIBSynProvider.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Qb {

using namespace FormParts;

TztQueryPropsFirstSkipForm::TztQueryPropsFirstSkipForm(const QString &selectTitle,
                                                       QWidget *parent)
    : TztQBPropertiesForm(parent)
{
    setWindowTitle(QStringLiteral("Query Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_modes = DialogParts::SelectModes(this, layout, selectTitle);

    QWidget *pTop = Panel(this, "pTop");
    QGroupBox *group = DialogParts::PanelGroup(pTop, "GroupBox1", QString());
    auto *grid = new QGridLayout(group);
    m_cbFirst = Check(group, "cbFirst", QStringLiteral("FIRST"));
    m_eFirst = Edit(group, "eFirst", QStringLiteral("0"));
    m_cbSkip = Check(group, "cbSkip", QStringLiteral("SKIP"));
    m_eSkip = Edit(group, "eSkip", QStringLiteral("0"));
    grid->addWidget(m_cbFirst, 0, 0);
    grid->addWidget(m_eFirst, 0, 1);
    grid->addWidget(m_cbSkip, 1, 0);
    grid->addWidget(m_eSkip, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(pTop);

    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);

    // Both boxes share one handler, because the state of the SKIP edit depends on the two
    // together.
    connect(m_cbFirst, &QCheckBox::toggled, this, [this] { cbFirstClick(); });
    connect(m_cbSkip, &QCheckBox::toggled, this, [this] { cbFirstClick(); });
    cbFirstClick();
    setMinimumWidth(352);
}

TztQueryPropsFirstSkipForm::~TztQueryPropsFirstSkipForm() = default;

void TztQueryPropsFirstSkipForm::Localize()
{
    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties = DialogParts::SelectFormCaptions();
    m_localizer->Loaded();
}

// With FIRST off, the SKIP box and both edits are greyed, though a tick on SKIP stays. Ticking
// FIRST again therefore brings the earlier SKIP choice back.
void TztQueryPropsFirstSkipForm::cbFirstClick()
{
    const bool first = m_cbFirst->isChecked();
    m_eFirst->setEnabled(first);
    m_cbSkip->setEnabled(first);
    m_eSkip->setEnabled(first && m_cbSkip->isChecked());
}

void TztQueryPropsFirstSkipForm::LoadFromObject()
{
    auto *member = dynamic_cast<TztUnionSubQuery *>(EditedObject());
    m_block = member ? member->SelectNode() : nullptr;
    // Null when there is no block or the block lacks the dialect's extender; the select mode is
    // then the one part that can still be edited.
    m_firstSkip = m_block ? FirstSkipOf(m_block) : nullptr;
    m_modes.Load(m_block);
    TSQLSubQueryFirstSkipClause *clause = m_firstSkip ? m_firstSkip->Get() : nullptr;
    m_cbFirst->setChecked(clause != nullptr);
    if (clause) {
        TSQLBuilderFast *builder = Context()->SQLBuilderDefault();
        if (clause->FirstCount)
            m_eFirst->setText(GetNodeSQL(clause->FirstCount, builder));
        // For FIRST 10 SKIP 5 both boxes are ticked and the edits read "10" and "5". Without a
        // SKIP count the box is cleared and its edit goes back to "0".
        m_cbSkip->setChecked(clause->SkipCount != nullptr);
        m_eSkip->setText(clause->SkipCount ? GetNodeSQL(clause->SkipCount, builder)
                                           : QStringLiteral("0"));
    }
    cbFirstClick();
    adjustSize();
}

void TztQueryPropsFirstSkipForm::ValidateInput()
{
    if (!m_cbFirst->isChecked())
        return;
    // Uses the same conversion as SaveToObject and drops the result. The SKIP text is looked at
    // just when both boxes are ticked.
    TastPtr<TastNode>(DialogParts::CountExpression(Context(), m_eFirst->text()));
    if (m_cbSkip->isChecked())
        TastPtr<TastNode>(DialogParts::CountExpression(Context(), m_eSkip->text()));
}

void TztQueryPropsFirstSkipForm::SaveToObject()
{
    if (!m_block)
        return;
    TztBaseSQLContext *c = Context();
    if (m_firstSkip) {
        if (m_cbFirst->isChecked()) {
            // An existing clause is reused and its two counts are replaced.
            if (!*m_firstSkip)
                *m_firstSkip = new TSQLSubQueryFirstSkipClause(c);
            TSQLSubQueryFirstSkipClause *clause = m_firstSkip->Get();
            clause->FirstCount = DialogParts::CountExpression(c, m_eFirst->text());
            // A tick left on a greyed SKIP box has no effect, since this branch is reached with
            // FIRST ticked.
            clause->SkipCount = m_cbSkip->isChecked()
                                    ? DialogParts::CountExpression(c, m_eSkip->text())
                                    : nullptr;
        } else {
            *m_firstSkip = nullptr;
        }
    }
    m_modes.Save(m_block, c);
}

TztQueryPropsIbForm::TztQueryPropsIbForm(QWidget *parent)
    : TztQueryPropsFirstSkipForm(QStringLiteral("SELECT"), parent)
{
    setObjectName(QStringLiteral("TztQueryPropsIbForm"));
    // Called after the base constructor has built the controls and after the object name is set.
    Localize();
}

TastChild<TSQLSubQueryFirstSkipClause> *
TztQueryPropsIbForm::FirstSkipOf(TSQLSubQuerySelectExpression *block) const
{
    auto *extender = block->ExtenderAs<TIBSQLSubQuerySelectExpressionExtender>();
    return extender ? &extender->FirstSkip : nullptr;
}

} // namespace Qb
