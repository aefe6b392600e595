#pragma once

// The InterBase query-properties dialog of one union member: the select mode and FIRST n /
// SKIP m of its SELECT block. Firebird's dialog behaves the same and shares this code; each
// names the extender that holds the FIRST/SKIP clause.

#include "querybuilder/dialogs/DialogParts.h"
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Qb {

class TSQLSubQueryFirstSkipClause;
class TSQLSubQuerySelectExpression;
class TztQBLocalizerForm;
template <class T>
class TastChild;

/// What the InterBase and Firebird dialogs share: the select-mode panel titled
/// \a selectTitle, FIRST and SKIP with their enabling chain, OK and Cancel.
class TztQueryPropsFirstSkipForm : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    ~TztQueryPropsFirstSkipForm() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }

    void LoadFromObject() override;
    void ValidateInput() override;
    void SaveToObject() override;

protected:
    TztQueryPropsFirstSkipForm(const QString &selectTitle, QWidget *parent);
    /// Starts the localizer; called by the final class, whose name picks the language-file
    /// section.
    void Localize();
    /// The block's FIRST/SKIP field in the dialect's extender; nil without the extender.
    virtual TastChild<TSQLSubQueryFirstSkipClause> *
    FirstSkipOf(TSQLSubQuerySelectExpression *block) const = 0;

private:
    /// Bound to both boxes: SKIP needs FIRST.
    void cbFirstClick();

    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    DialogParts::TSelectModes m_modes{};
    QCheckBox *m_cbFirst, *m_cbSkip;
    QLineEdit *m_eFirst, *m_eSkip;
    TSQLSubQuerySelectExpression *m_block = nullptr;
    TastChild<TSQLSubQueryFirstSkipClause> *m_firstSkip = nullptr;
};

class TztQueryPropsIbForm : public TztQueryPropsFirstSkipForm
{
    Q_OBJECT
public:
    explicit TztQueryPropsIbForm(QWidget *parent = nullptr);

protected:
    TastChild<TSQLSubQueryFirstSkipClause> *
    FirstSkipOf(TSQLSubQuerySelectExpression *block) const override;
};

} // namespace Qb
