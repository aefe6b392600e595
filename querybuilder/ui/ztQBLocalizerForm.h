#pragma once

// The localizer of one dialog of the query builder: its section is the dialog's class name,
// and it rewrites the dialog's captions listed in Properties by their paths (object names from
// the dialog down, then the property: "pButtons.bOk.Caption"). "Caption" is a dialog's title,
// a button's, label's or check box's text, a group box's title and a tab page's tab text.
// Localize also sets every control's reading direction from the active language.

#include "querybuilder/core/ztQBLocalizer.h"

#include <QPointer>
#include <QStringList>

class QWidget;

namespace Qb {

class TztQBLocalizerForm : public TztQBLocalizerBase
{
public:
    explicit TztQBLocalizerForm(QWidget *form);

    QStringList Properties;
    QWidget *Form() const { return m_form; }

    /// The dialog's class name (without namespace).
    QString GetSectionName() const override;
    /// Records the current texts of the listed paths as their defaults.
    void StoreDefaults() override;
    /// Writes the listed texts of the active language (or the defaults) and the reading
    /// direction; then the localize handlers.
    void Localize() override;

private:
    template <class F> void Walk(F step);
    QPointer<QWidget> m_form;
};

} // namespace Qb
