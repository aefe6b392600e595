/*
 * Keeps one active language source and serves texts from it, falling back to the caller's
 * defaults. Localizers register on construction and unregister on destruction; SetActiveLanguage
 * switches the source and then calls Localize on them, so that their handlers can fetch the texts
 * again. A lookup goes from a localizer through the manager to the active source, under the
 * localizer's section name. QBText does this through one shared localizer, and QBFormat puts
 * arguments into a template.
 */
#include "querybuilder/core/ztQBLocalizer.h"

#include "querybuilder/core/ztQBLanguageSource.h"

#include <QStringList>

#include <algorithm>

namespace Qb {

// ---- language manager ---------------------------------------------------------------------

TztQBLanguageManager::TztQBLanguageManager() = default;

TztQBLanguageManager::~TztQBLanguageManager() = default;

// Constructing the source parses the resource at once, so a missing one throws here and nothing is
// added.
void TztQBLanguageManager::AddResourceLanguage(const QString &languageName,
                                               const QString &resourceName,
                                               const QString &resourceType)
{
    AddLanguageSource(new TztQBLanguageSourceResource(languageName, resourceName, resourceType));
}

// Takes ownership of the source. An earlier source of the same name is not replaced and stays the
// one in use, as FindSource returns the first match.
void TztQBLanguageManager::AddLanguageSource(TztQBLanguageSourceBase *source)
{
    m_sources.emplace_back(source);
}

TztQBLanguageSourceBase *TztQBLanguageManager::FindSource(const QString &languageName) const
{
    for (const auto &s : m_sources)
        if (s->LanguageName.compare(languageName, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

// An empty name and an unknown one both leave no active source, so texts return to the defaults,
// and the localizers are called either way. Only the unknown name returns false.
bool TztQBLanguageManager::SetActiveLanguage(const QString &languageName)
{
    TztQBLanguageSourceBase *source = languageName.isEmpty() ? nullptr : FindSource(languageName);
    m_active = source;
    // A copy: a localize handler may create or free localizers.
    const std::vector<TztQBLocalizerBase *> localizers = m_localizers;
    // A localizer freed by an earlier handler has unregistered itself, so its pointer is checked
    // against the live list before use. One created meanwhile is not in the copy and is not called
    // here.
    for (TztQBLocalizerBase *l : localizers)
        if (std::find(m_localizers.begin(), m_localizers.end(), l) != m_localizers.end())
            l->Localize();
    return languageName.isEmpty() || source;
}

void TztQBLanguageManager::RegisterLocalizer(TztQBLocalizerBase *localizer)
{
    m_localizers.push_back(localizer);
}

void TztQBLanguageManager::UnregisterLocalizer(TztQBLocalizerBase *localizer)
{
    m_localizers.erase(std::remove(m_localizers.begin(), m_localizers.end(), localizer),
                       m_localizers.end());
}

// The first call parses all twelve resources. The manager is not deleted at program exit, so
// localizers destroyed late can still unregister.
TztQBLanguageManager *GetQBLanguageManager()
{
    static TztQBLanguageManager *manager = [] {
        auto *m = new TztQBLanguageManager();
        const char *const languages[][2] = {
            {"English", "ENGLISH.LNG"},  {"German", "GERMAN.LNG"},
            {"Spanish", "SPANISH.LNG"},  {"Italian", "ITALIAN.LNG"},
            {"Chinese", "CHINESE.LNG"},  {"Czech", "CZECH.LNG"},
            {"Portuguese(Brazil)", "PORTUGUESE_BRAZIL.LNG"},
            {"Turkish", "TURKISH.LNG"},  {"Japanese", "JAPANESE.LNG"},
            {"Russian", "RUSSIAN.LNG"},  {"Swedish", "SWEDISH.LNG"},
            {"French", "FRENCH.LNG"}};
        for (const auto &l : languages)
            m->AddResourceLanguage(QString::fromLatin1(l[0]), QString::fromLatin1(l[1]));
        return m;
    }();
    return manager;
}

// ---- localizers ---------------------------------------------------------------------------

TztQBLocalizerBase::TztQBLocalizerBase()
{
    GetQBLanguageManager()->RegisterLocalizer(this);
}

TztQBLocalizerBase::~TztQBLocalizerBase()
{
    GetQBLanguageManager()->UnregisterLocalizer(this);
}

// The default serves twice: here when no language is active, and inside the source when the key is
// missing.
QString TztQBLocalizerBase::GetLocalizedWideString(const QString &key,
                                                   const QString &defaultText) const
{
    TztQBLanguageSourceBase *source = GetQBLanguageManager()->ActiveSource();
    return source ? source->ReadWideString(GetSectionName(), key, defaultText) : defaultText;
}

QString TztQBLocalizerBase::GetLocalizedString(const QString &key,
                                               const QString &defaultText) const
{
    TztQBLanguageSourceBase *source = GetQBLanguageManager()->ActiveSource();
    return source ? source->ReadString(GetSectionName(), key, defaultText) : defaultText;
}

QStringList TztQBLocalizerBase::GetLocalizedStrings(const QString &key,
                                                    const QStringList &defaults) const
{
    TztQBLanguageSourceBase *source = GetQBLanguageManager()->ActiveSource();
    return source ? source->ReadStrings(GetSectionName(), key, defaults) : defaults;
}

// Keys are upper-cased here and in the getters, so defaults ignore letter case, while the INI
// sources compare keys exactly.
void TztQBLocalizerBase::SetDefaultString(const QString &key, const QString &text)
{
    m_defaults.insert(key.toUpper(), text);
}

void TztQBLocalizerBase::SetDefaultWideString(const QString &key, const QString &text)
{
    m_wideDefaults.insert(key.toUpper(), text);
}

void TztQBLocalizerBase::SetDefaultStrings(const QString &key, const QStringList &lines)
{
    m_listDefaults.insert(key.toUpper(), lines);
}

QString TztQBLocalizerBase::GetDefaultString(const QString &key) const
{
    return m_defaults.value(key.toUpper());
}

QString TztQBLocalizerBase::GetDefaultWideString(const QString &key) const
{
    return m_wideDefaults.value(key.toUpper());
}

// nil tells a key without defaults from one with an empty list. The pointer leads into
// m_listDefaults, so use it before that container changes.
const QStringList *TztQBLocalizerBase::GetDefaultStrings(const QString &key) const
{
    auto it = m_listDefaults.constFind(key.toUpper());
    return it == m_listDefaults.constEnd() ? nullptr : &it.value();
}

void TztQBLocalizerBase::AddLocalizeHandler(const std::function<void(TztObject *)> &handler)
{
    m_handlers.push_back(handler);
}

// OnLocalize runs after the added handlers and so has the last word over what they set.
void TztQBLocalizerBase::Localize()
{
    for (const auto &h : m_handlers)
        h(this);
    if (OnLocalize)
        OnLocalize(this);
}

// StoreDefaults comes first because the handlers run by Localize may replace the texts.
void TztQBLocalizerBase::Loaded()
{
    StoreDefaults();
    Localize();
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

// Looks the text up on each call, so a language switch shows from the next call on.
QString QBText(const QString &key, const QString &defaultText)
{
    return GetQBLocalizer()->GetLocalizedWideString(key, defaultText);
}

// Arguments go in as they are, in order, for %s and %d alike: "%d of %s, 5%%" with "3" and "rows"
// gives "3 of rows, 5%". A '%' inside an argument is not interpreted, since only the template is
// scanned.
QString QBFormat(const QString &templ, const QStringList &arguments)
{
    QString result;
    result.reserve(templ.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ.at(i);
        if (c == QLatin1Char('%') && i + 1 < templ.size()) {
            const QChar code = templ.at(i + 1);
            if (code == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
            if (code == QLatin1Char('s') || code == QLatin1Char('d')) {
                // A placeholder without an argument left yields nothing; surplus arguments are
                // ignored.
                if (next < arguments.size())
                    result += arguments.at(next++);
                ++i;
                continue;
            }
        }
        // Also reached by a '%' at the end or before another character, which is kept as it
        // stands.
        result += c;
    }
    return result;
}

} // namespace Qb
