#pragma once

// Text lookup of the query-builder component: every caption and message is fetched by a key
// beginning "ztQB" with its English default. A localizer asks the process-wide language
// manager for its active language source and reads the text from its own section (the
// component's "Zentrova" section, or a dialog's class name for a form localizer); without an
// active language the default comes back unchanged. The manager holds the twelve language
// sources the program carries; SetActiveLanguage makes one active and relocalizes every live
// localizer. Everything runs on the GUI thread.

#include "querybuilder/core/ztUpdatable.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Qb {

class TztQBLanguageSourceBase;
class TztQBLocalizerBase;

class TztQBLanguageManager
{
public:
    TztQBLanguageManager();
    ~TztQBLanguageManager();

    void AddResourceLanguage(const QString &languageName, const QString &resourceName,
                             const QString &resourceType = QStringLiteral("LANGUAGE"));
    /// Takes ownership of \a source.
    void AddLanguageSource(TztQBLanguageSourceBase *source);
    int SourceCount() const { return int(m_sources.size()); }
    TztQBLanguageSourceBase *Source(int index) const { return m_sources[size_t(index)].get(); }
    TztQBLanguageSourceBase *FindSource(const QString &languageName) const;

    TztQBLanguageSourceBase *ActiveSource() const { return m_active; }
    /// Makes the named language active (an empty or unknown name: none) and calls Localize on
    /// every registered localizer; false for an unknown name.
    bool SetActiveLanguage(const QString &languageName);

    void RegisterLocalizer(TztQBLocalizerBase *localizer);
    void UnregisterLocalizer(TztQBLocalizerBase *localizer);
    int LocalizerCount() const { return int(m_localizers.size()); }

private:
    std::vector<std::unique_ptr<TztQBLanguageSourceBase>> m_sources;
    TztQBLanguageSourceBase *m_active = nullptr;
    std::vector<TztQBLocalizerBase *> m_localizers;
};

/// The process-wide manager with the twelve language resources registered (created on first
/// use).
TztQBLanguageManager *GetQBLanguageManager();

class TztQBLocalizerBase : public TztObject
{
public:
    TztQBLocalizerBase();
    ~TztQBLocalizerBase() override;
    virtual QString GetSectionName() const = 0;

    /// The key's text in the active language, else \a defaultText.
    QString GetLocalizedWideString(const QString &key, const QString &defaultText) const;
    QString GetLocalizedString(const QString &key, const QString &defaultText) const;
    /// The list in the active language (as many lines as \a defaults), else \a defaults.
    QStringList GetLocalizedStrings(const QString &key, const QStringList &defaults) const;

    /// Defaults stored per key; keys compare without case.
    void SetDefaultString(const QString &key, const QString &text);
    void SetDefaultWideString(const QString &key, const QString &text);
    void SetDefaultStrings(const QString &key, const QStringList &lines);
    QString GetDefaultString(const QString &key) const;
    QString GetDefaultWideString(const QString &key) const;
    /// Nil when no list is stored for the key.
    const QStringList *GetDefaultStrings(const QString &key) const;

    void AddLocalizeHandler(const std::function<void(TztObject *)> &handler);
    std::function<void(TztObject *)> OnLocalize;

    virtual void StoreDefaults() {}
    /// The base calls every localize handler in the order added, then OnLocalize.
    virtual void Localize();
    /// StoreDefaults, then Localize (what a form does once it has been built).
    void Loaded();

private:
    QHash<QString, QString> m_defaults;
    QHash<QString, QString> m_wideDefaults;
    QHash<QString, QStringList> m_listDefaults;
    std::vector<std::function<void(TztObject *)>> m_handlers;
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
