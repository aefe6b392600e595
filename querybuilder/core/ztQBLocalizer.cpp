#include "querybuilder/core/ztQBLocalizer.h"

#include <QStringList>

namespace Qb {

TztQBLocalizerBase::~TztQBLocalizerBase() = default;

QString TztQBLocalizerBase::GetLocalizedWideString(const QString &,
                                                   const QString &defaultText) const
{
    // No language source can be active yet: the default is the text.
    return defaultText;
}

void TztQBLocalizerBase::SetDefaultWideString(const QString &key, const QString &text)
{
    m_defaults.insert(key.toUpper(), text);
}

QString TztQBLocalizerBase::GetDefaultWideString(const QString &key) const
{
    return m_defaults.value(key.toUpper());
}

TztQBLocalizerStandalone *GetQBLocalizer()
{
    static TztQBLocalizerStandalone *localizer = [] {
        auto *l = new TztQBLocalizerStandalone();
        l->SectionName = QStringLiteral("Zentrova");
        return l;
    }();
    return localizer;
}

QString QBText(const QString &key, const QString &defaultText)
{
    return GetQBLocalizer()->GetLocalizedWideString(key, defaultText);
}

QString QBFormat(const QString &templ, const QStringList &arguments)
{
    QString result;
    result.reserve(templ.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ.at(i);
        if (c == QLatin1Char('%') && i + 1 < templ.size()) {
            const QChar spec = templ.at(i + 1);
            if (spec == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
            if (spec == QLatin1Char('s') || spec == QLatin1Char('d')) {
                if (next < arguments.size())
                    result += arguments.at(next++);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace Qb
