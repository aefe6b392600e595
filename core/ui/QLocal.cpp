/*
 * Keeps a list of languages with one active index, and tells registered localizers when that index
 * changes. Index -1 means no language is active. A switch runs in a fixed order: close the old
 * language, announce the change, store the index, open the new language, relocalize every
 * registered localizer, then announce completion. Settings such as reading direction and character
 * set live in a general section of the active language, or in members while none is active. The
 * source's current section is shared state, so settings access swaps it temporarily and restores
 * it.
 */
#include "core/ui/QLocal.h"

#include "core/system/NamedTexts.h"

#include <algorithm>

namespace {

struct TCharsetName
{
    const char *Name;
    int Value;
};

// Both lookups scan this table from the top. A number without a row here has no name of its own
// and is written as DEFAULT_CHARSET.
const TCharsetName CharsetNames[] = {
    {"ANSI_CHARSET", 0},         {"DEFAULT_CHARSET", 1},     {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},         {"SHIFTJIS_CHARSET", 128},  {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},      {"GB2312_CHARSET", 134},    {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},      {"TURKISH_CHARSET", 162},   {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},     {"ARABIC_CHARSET", 178},    {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204},    {"THAI_CHARSET", 222},      {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

// Builds only the message text; the callers throw it.
QString IndexOutOfBounds(int index)
{
    return FormatNamedText(QStringLiteral("sQLocalIndexOutOfBounds"),
                           QStringLiteral("Index out of bounds (%d)"), {index});
}

} // namespace

QString FontCharsetName(int charset)
{
    for (const TCharsetName &c : CharsetNames) {
        if (c.Value == charset)
            return QString::fromLatin1(c.Name);
    }
    return QStringLiteral("DEFAULT_CHARSET");
}

// Surrounding spaces and letter case are ignored, so " russian_charset " gives 204. An unknown or
// empty name falls back to the default instead of raising, so a bad entry in a language does not
// stop localization.
int FontCharsetFromName(const QString &name)
{
    const QString upper = name.trimmed().toUpper();
    for (const TCharsetName &c : CharsetNames) {
        if (upper == QLatin1String(c.Name))
            return c.Value;
    }
    return DEFAULT_CHARSET;
}

// ---- TQLanguageSettings ----

TQLanguageSettings::TQLanguageSettings(TQCustomLanguageSource *source) : m_source(source)
{
    // The other methods dereference the source without checking it, so null has to be refused
    // here.
    if (!source)
        throw EQLocalError(GetNamedText(QStringLiteral("sQLocalNoSource"),
                                        QStringLiteral("Language source must be specified!")));
}

// With no active language there is no general section to read, so the values come from the members
// instead.
bool TQLanguageSettings::UsesFields() const
{
    return m_source->ActiveLanguage() < 0;
}

namespace {

// Makes a section current for its lifetime and puts the previous one back whatever happens.
class TSectionScope
{
public:
    // The old section name is saved in the initializer list, before the body replaces it.
    TSectionScope(TQCustomLanguageSource *source, const QString &section)
        : m_source(source), m_saved(source->GetSection())
    {
        m_source->SetSection(section);
    }
    ~TSectionScope() { m_source->SetSection(m_saved); }

private:
    TQCustomLanguageSource *m_source;
    QString m_saved;
};

} // namespace

QString TQLanguageSettings::ReadGeneral(const QString &key, const QString &defaultValue) const
{
    // The scope must stay a named local: it holds the general section until the function returns,
    // and its destructor restores the caller's section even if the read throws.
    const TSectionScope scope(m_source, GeneralSection());
    QString value;
    m_source->ReadString(key, defaultValue, value);
    return value;
}

void TQLanguageSettings::WriteGeneral(const QString &key, const QString &value)
{
    const TSectionScope scope(m_source, GeneralSection());
    m_source->WriteString(key, value);
}

QString TQLanguageSettings::GetLanguageName() const
{
    if (UsesFields())
        return QStringLiteral("Default");
    return ReadGeneral(QStringLiteral("LanguageName"), QString());
}

void TQLanguageSettings::SetLanguageName(const QString &name)
{
    if (UsesFields() || m_source->GetReadOnly())
        m_languageName = name;
    else
        WriteGeneral(QStringLiteral("LanguageName"), name);
}

TBiDiMode TQLanguageSettings::GetBiDiMode() const
{
    if (UsesFields())
        return m_biDiMode;
    bool ok = false;
    const int mode = ReadGeneral(QStringLiteral("BiDiMode"), QStringLiteral("0")).toInt(&ok);
    // Text that is not a number, or is outside 0 to 3, gives left to right. "2" becomes mode 2,
    // while "4" and "abc" both fall back.
    return ok && mode >= 0 && mode <= 3 ? TBiDiMode(mode) : bdLeftToRight;
}

void TQLanguageSettings::SetBiDiMode(TBiDiMode mode)
{
    // A read-only source is not written to; the mode goes into the member, which GetBiDiMode
    // returns once no language is active.
    if (UsesFields() || m_source->GetReadOnly())
        m_biDiMode = mode;
    else
        WriteGeneral(QStringLiteral("BiDiMode"), QString::number(int(mode)));
}

int TQLanguageSettings::GetFontCharSet() const
{
    if (UsesFields())
        return m_fontCharSet;
    return FontCharsetFromName(
        ReadGeneral(QStringLiteral("FontCharSet"), QStringLiteral("DEFAULT_CHARSET")));
}

void TQLanguageSettings::SetFontCharSet(int charset)
{
    if (UsesFields() || m_source->GetReadOnly())
        m_fontCharSet = charset;
    else
        WriteGeneral(QStringLiteral("FontCharSet"), FontCharsetName(charset));
}

void TQLanguageSettings::Assign(const TQLanguageSettings &other)
{
    // Goes through the getters, so values the other source reads from its active language end up
    // in this object's members.
    m_biDiMode = other.GetBiDiMode();
    m_fontCharSet = other.GetFontCharSet();
}

// ---- TQCustomLanguageSource ----

TQCustomLanguageSource::TQCustomLanguageSource(QObject *parent)
    : QObject(parent), m_settings(this)
{
}

TQCustomLanguageSource::~TQCustomLanguageSource()
{
    // The localizers hear of it first, while the source can still answer them.
    const std::vector<TQCustomLocalizer *> localizers = m_localizers;
    // Emptied before the calls, so a localizer that unregisters itself in response finds nothing
    // to remove and the loop runs over the copy.
    m_localizers.clear();
    for (TQCustomLocalizer *localizer : localizers)
        localizer->SourceFreed(this);
}

void TQCustomLanguageSource::SetLanguages(const QStringList &languages)
{
    if (languages == m_languages)
        return;
    m_languages = languages;
    // An index refers to a position in the old list, so a new list starts with no active language.
    // If none was active, this call returns early and nobody is notified.
    SetActiveLanguage(-1);
}

void TQCustomLanguageSource::SetActiveLanguage(int index)
{
    // With three languages, -1 to 2 are accepted; -1 switches localization off.
    if (index < -1 || index >= m_languages.size())
        throw EQLocalError(IndexOutOfBounds(index));
    if (index == m_activeLanguage)
        return;
    // Runs while the index still names the old language.
    if (m_activeLanguage >= 0)
        Close();
    bool allow = true;
    LanguageChanging(index, allow);
    if (!allow)
        return;   // the previous language is already closed; the index stays
    // Stored before Open, so that ActiveLanguage already gives the new index while the language is
    // being opened. Localizers follow only after Open, because they read their texts from the
    // opened language.
    m_activeLanguage = index;
    if (index >= 0)
        Open();
    NotifyLocalizers();
    LanguageChanged();
}

void TQCustomLanguageSource::GetLanguageData(int index, QString &data) const
{
    if (index < 0 || index >= m_languages.size())
        throw EQLocalError(IndexOutOfBounds(index));
    const QString &entry = m_languages[index];
    // Only the first equals sign splits the entry: "A=b=c" gives "b=c". An entry without one gives
    // an empty text.
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    data = eq < 0 ? QString() : entry.mid(eq + 1);
}

void TQCustomLanguageSource::RegisterLocalizer(TQCustomLocalizer *localizer, bool localizeNow)
{
    // Null and repeated registrations are ignored, and a repeated one does not localize again.
    if (!localizer
        || std::find(m_localizers.begin(), m_localizers.end(), localizer) != m_localizers.end())
        return;
    m_localizers.push_back(localizer);
    // A localizer that joins while a language is active catches up at once instead of waiting for
    // the next switch.
    if (localizeNow && m_activeLanguage >= 0)
        localizer->Localize();
}

void TQCustomLanguageSource::UnregisterLocalizer(TQCustomLocalizer *localizer)
{
    m_localizers.erase(std::remove(m_localizers.begin(), m_localizers.end(), localizer),
                       m_localizers.end());
}

void TQCustomLanguageSource::NotifyLocalizers()
{
    // Iterates over a copy, since a localizer may register or unregister others while it handles
    // the call, which would invalidate iterators of the member list.
    const std::vector<TQCustomLocalizer *> localizers = m_localizers;
    for (TQCustomLocalizer *localizer : localizers)
        localizer->Localize();
}

void TQCustomLanguageSource::LanguageChanging(int newIndex, bool &allow)
{
    // Every localizer is told first; their answers do not count.
    const std::vector<TQCustomLocalizer *> localizers = m_localizers;
    for (TQCustomLocalizer *localizer : localizers) {
        // Reset for each localizer, so one refusal is not passed on to the next. Only the source's
        // own event below can change allow.
        bool ignored = true;
        localizer->DoLanguageChanging(newIndex, ignored);
    }
    if (OnLanguageChanging)
        OnLanguageChanging(this, newIndex, allow);
}

void TQCustomLanguageSource::LanguageChanged()
{
    const std::vector<TQCustomLocalizer *> localizers = m_localizers;
    for (TQCustomLocalizer *localizer : localizers)
        localizer->DoLanguageChanged();
    if (OnLanguageChanged)
        OnLanguageChanged(this);
}

void TQCustomLanguageSource::ReadString(const QString &, const QString &defaultValue,
                                        QString &value)
{
    // The base class stores no texts, so each read yields the default; a derived source overrides
    // this to look up the key.
    value = defaultValue;
}

void TQCustomLanguageSource::RaiseReadOnly() const
{
    throw EQLocalError(GetNamedText(QStringLiteral("sQLocalReadOnly"),
                                    QStringLiteral("Cannot write to source file "
                                                   "(ReadOnly = True)!")));
}

// Writing, erasing and clearing raise in the base class, so a derived source becomes writable only
// by overriding them.
void TQCustomLanguageSource::WriteString(const QString &, const QString &) { RaiseReadOnly(); }

void TQCustomLanguageSource::ReadSectionValues(QStringList &list) { list.clear(); }

void TQCustomLanguageSource::WriteSectionValues(const QStringList &) { RaiseReadOnly(); }

void TQCustomLanguageSource::EraseSection() { RaiseReadOnly(); }

void TQCustomLanguageSource::Clear() { RaiseReadOnly(); }

void TQCustomLanguageSource::Assign(const TQCustomLanguageSource &source)
{
    // Members are set directly, without SetActiveLanguage, so nothing is opened or announced here.
    // The registered localizers stay with their own source.
    m_activeLanguage = source.m_activeLanguage;
    m_settings.Assign(source.m_settings);
    m_languages = source.m_languages;
    OriginalName = source.OriginalName;
    m_section = source.m_section;
    OnLanguageChanging = source.OnLanguageChanging;
    OnLanguageChanged = source.OnLanguageChanged;
}

// ---- TQFileLanguageSource ----

TQFileLanguageSource::TQFileLanguageSource(QObject *parent) : TQCustomLanguageSource(parent) {}

QString TQFileLanguageSource::GetLanguageFileName(int index) const
{
    QString data;
    GetLanguageData(index, data);
    return data;
}

void TQFileLanguageSource::Assign(const TQCustomLanguageSource &source)
{
    TQCustomLanguageSource::Assign(source);
    // Another kind of source has no file extension to copy, so the present one is kept.
    if (const auto *file = qobject_cast<const TQFileLanguageSource *>(&source))
        DefaultFileExt = file->DefaultFileExt;
}

// ---- TQCustomLocalizer ----

TQCustomLocalizer::TQCustomLocalizer(QObject *owner) : QObject(owner) {}

TQCustomLocalizer::~TQCustomLocalizer()
{
    // Null once SourceFreed has run, so a localizer that outlives its source does not touch it.
    if (m_source)
        m_source->UnregisterLocalizer(this);
}

void TQCustomLocalizer::SetSource(TQCustomLanguageSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->UnregisterLocalizer(this);
    const int oldIndex = m_source ? m_source->ActiveLanguage() : -1;
    const int newIndex = source ? source->ActiveLanguage() : -1;
    bool localize = true;
    // Compares indexes, not sources. Going from no source to one with language 2 active is a
    // change from -1 to 2 and fires both hooks; two sources both at index 0 fire neither.
    if (oldIndex != newIndex) {
        // Called before the pointer is replaced, so an override still sees the old source. A
        // refusal does not stop the replacement; it only suppresses the immediate localization at
        // registration.
        DoLanguageChanging(newIndex, localize);
        m_source = source;
        DoLanguageChanged();
    } else {
        m_source = source;
    }
    if (m_source)
        m_source->RegisterLocalizer(this, localize);
}

void TQCustomLocalizer::DoLanguageChanging(int newIndex, bool &allow)
{
    if (OnLanguageChanging)
        OnLanguageChanging(this, newIndex, allow);
}

void TQCustomLocalizer::DoLanguageChanged()
{
    if (OnLanguageChanged)
        OnLanguageChanged(this);
}

void TQCustomLocalizer::SourceFreed(TQCustomLanguageSource *source)
{
    if (source != m_source)
        return;
    // Cleared before Localize, so the localizer runs as one without a source and does not call
    // into the object being destroyed.
    m_source = nullptr;
    Localize();
}
