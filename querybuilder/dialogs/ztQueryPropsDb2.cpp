/*
 * Lets the user edit the select mode and the FETCH FIRST row count of one DB2 SELECT block.
 * LoadFromObject looks up the block and its DB2 extender and keeps plain pointers that
 * SaveToObject later writes through, so the order is load, then save. The count passes through
 * FetchCount both when it is validated and when it is stored, which keeps the two steps in
 * agreement.
 */
#include "querybuilder/dialogs/ztQueryPropsDb2.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Qb {

using namespace FormParts;

namespace {

/// FETCH FIRST takes an unsigned whole number: "+5" and " 5" are stored as 5, "-3" refused.
int FetchCount(const QString &text)
{
    return DialogParts::RowCount(text, QStringLiteral("FETCH FIRST takes"));
}

} // namespace

TztQueryPropsDb2Form::TztQueryPropsDb2Form(QWidget *parent) : TztQBPropertiesForm(parent)
{
    setObjectName(QStringLiteral("TztQueryPropsDb2Form"));
    setWindowTitle(QStringLiteral("Query Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_modes = DialogParts::SelectModes(this, layout, QStringLiteral("SELECT"));

    QWidget *pTop = Panel(this, "pTop");
    QGroupBox *group = DialogParts::PanelGroup(pTop, "GroupBox1", QString());
    auto *fetch = new QVBoxLayout(group);
    m_cbFirst = Check(group, "cbFirst", QStringLiteral("FETCH FIRST"));
    m_eFirst = Edit(group, "eFirst", QStringLiteral("0"));
    fetch->addWidget(m_cbFirst);
    fetch->addWidget(m_eFirst);
    layout->addWidget(pTop);

    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);

    connect(m_cbFirst, &QCheckBox::toggled, this, [this] { cbFirstClick(); });
    // Brings the edit in line with the box before the first toggled signal arrives.
    cbFirstClick();
    setMinimumWidth(352);

    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties = DialogParts::SelectFormCaptions();
    m_localizer->Loaded();
}

TztQueryPropsDb2Form::~TztQueryPropsDb2Form() = default;

void TztQueryPropsDb2Form::cbFirstClick()
{
    m_eFirst->setEnabled(m_cbFirst->isChecked());
}

void TztQueryPropsDb2Form::LoadFromObject()
{
    auto *member = dynamic_cast<TztUnionSubQuery *>(EditedObject());
    m_block = member ? member->SelectNode() : nullptr;
    // A block without the DB2 extender is still usable: the select mode is loaded and saved, while
    // FETCH FIRST shows as unticked and is not written.
    m_extender = m_block ? m_block->ExtenderAs<TDB2SubQuerySelectExpressionExtender>() : nullptr;
    m_modes.Load(m_block);
    TSQLFetchFirst *fetch = m_extender ? m_extender->FetchFirst.Get() : nullptr;
    m_cbFirst->setChecked(fetch != nullptr);
    if (fetch) {
        // FETCH FIRST ROW ONLY stands for one row.
        m_eFirst->setText(fetch->RowCount
                              ? GetNodeSQL(fetch->RowCount, Context()->SQLBuilderDefault())
                              : QStringLiteral("1"));
    }
    // Needed as well as the signal, since setChecked emits nothing when the box already has that
    // state.
    cbFirstClick();
    adjustSize();
}

void TztQueryPropsDb2Form::ValidateInput()
{
    // The number is discarded; the call is made for its check of the text. An unticked box leaves
    // the edit unchecked.
    if (m_cbFirst->isChecked())
        FetchCount(m_eFirst->text());
}

void TztQueryPropsDb2Form::SaveToObject()
{
    if (!m_block)
        return;
    TztBaseSQLContext *c = Context();
    if (m_extender) {
        if (m_cbFirst->isChecked()) {
            // A clause that is already there is kept and merely gets a new count; one is created
            // when the block had none.
            if (!m_extender->FetchFirst)
                m_extender->FetchFirst = new TSQLFetchFirst(c);
            // The typed text is not stored as it stands. It is turned into an int and printed
            // again, so a block loaded as FETCH FIRST ROW ONLY shows "1" and is saved with an
            // explicit count of 1.
            m_extender->FetchFirst->RowCount =
                new TastTokenNumber(c, QString::number(FetchCount(m_eFirst->text())));
        } else {
            m_extender->FetchFirst = nullptr;
        }
    }
    m_modes.Save(m_block, c);
}

} // namespace Qb
