#pragma once

// The Access query-properties dialog of one union member: the select mode (with DISTINCTROW),
// TOP n [PERCENT] and the INTO target of its SELECT block.

#include "querybuilder/dialogs/DialogParts.h"
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace Qb {

class TAccessSubQuerySelectExpressionExtender;
class TSQLSubQuerySelectExpression;
class TztQBLocalizerForm;

class TztQueryPropsAccessForm : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TztQueryPropsAccessForm(QWidget *parent = nullptr);
    ~TztQueryPropsAccessForm() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }

    void LoadFromObject() override;
    void ValidateInput() override;
    void SaveToObject() override;

private:
    void cbTopClick();
    void cbIntoClick();

    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    DialogParts::TSelectModes m_modes{};
    QRadioButton *m_rbDistinctRow;
    QCheckBox *m_cbTop, *m_cbTopPercent;
    QLineEdit *m_eTop;
    DialogParts::TIntoTarget m_into{};
    TSQLSubQuerySelectExpression *m_block = nullptr;
    TAccessSubQuerySelectExpressionExtender *m_extender = nullptr;
};

} // namespace Qb
