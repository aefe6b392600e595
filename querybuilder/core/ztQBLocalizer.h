#pragma once

// Text lookup of the query-builder component: every caption and message is fetched by a key
// beginning "ztQB" with its English default. Without an active language the default comes
// back unchanged; no part of the system makes a language active yet.

#include "querybuilder/core/ztUpdatable.h"

#include <QHash>
#include <QString>

namespace Qb {

class TztQBLocalizerBase : public TztObject
{
public:
    ~TztQBLocalizerBase() override;
    virtual QString GetSectionName() const = 0;

    /// The key's text in the active language, else \a defaultText.
    QString GetLocalizedWideString(const QString &key, const QString &defaultText) const;
    QString GetLocalizedString(const QString &key, const QString &defaultText) const
    {
        return GetLocalizedWideString(key, defaultText);
    }
    /// Defaults stored per key; keys compare without case.
    void SetDefaultWideString(const QString &key, const QString &text);
    QString GetDefaultWideString(const QString &key) const;

private:
    QHash<QString, QString> m_defaults;
};

/// The component's own localizer; its section is the product section.
class TztQBLocalizerStandalone : public TztQBLocalizerBase
{
public:
    QString GetSectionName() const override { return SectionName; }
    QString SectionName;
};

/// The process-wide localizer of the component (section "Zentrova").
TztQBLocalizerStandalone *GetQBLocalizer();

/// Shorthand: GetQBLocalizer()->GetLocalizedWideString(key, defaultText).
QString QBText(const QString &key, const QString &defaultText);

/// Formats a localized template: each %s and %d takes the next argument in turn; "%%" is one
/// "%". Only the template is formatted, so arguments may hold any character.
QString QBFormat(const QString &templ, const QStringList &arguments);

} // namespace Qb
