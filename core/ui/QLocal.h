#pragma once

// The form localization engine: language sources and the localizer base.
//
// A language source knows a list of languages ("name=data" entries; for file sources the data
// is the language file), makes one of them active (ActiveLanguage, -1: none, the forms show
// their design texts) and reads and writes named texts of the active language section by
// section. Localizers (one per form, QFormLocal) register with a source and are told when the
// active language changes; they then translate their form.
//
// The program's windows each own a localizer, but nothing connects them to a source and no
// language is selected, so every window shows its design texts; the engine is complete for
// the day a language is offered.
//
// A source made in code behaves like a source whose stored state was just read with no
// language: ActiveLanguage -1 and its change events armed, so the first change of language
// already fires them (and the forms keep their design texts to go back to).
//
// Threads: the GUI thread only. Failures: EQLocalError.

#include "core/system/CoreExceptions.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

TW_DECLARE_EXCEPTION(EQLocalError, Exception)

class TQCustomLanguageSource;
class TQCustomLocalizer;

/// Reading order of a language.
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

/// The font character-set numbers a language file names (kept for the files; fonts here are
/// Unicode and do not use them).
inline constexpr int DEFAULT_CHARSET = 1;
/// "ANSI_CHARSET" ... "OEM_CHARSET"; "DEFAULT_CHARSET" for a number without a name.
QString FontCharsetName(int charset);
/// The number of a name (any case); DEFAULT_CHARSET for an unknown name.
int FontCharsetFromName(const QString &name);

/// Called before the active language changes; clearing \a allow keeps the old index.
using TQLangChangingEvent =
    std::function<void(QObject *sender, int newIndex, bool &allow)>;
using TQNotifyEvent = std::function<void(QObject *sender)>;

/// The settings of the active language (section "General Settings" of its file): its name,
/// reading order and character set; without an active language (or on a read-only source)
/// values kept in the object.
class TQLanguageSettings
{
public:
    /// Raises EQLocalError "Language source must be specified!" without a source.
    explicit TQLanguageSettings(TQCustomLanguageSource *source);

    QString GetLanguageName() const;
    void SetLanguageName(const QString &name);
    TBiDiMode GetBiDiMode() const;
    void SetBiDiMode(TBiDiMode mode);
    int GetFontCharSet() const;
    void SetFontCharSet(int charset);
    /// Copies the reading order and the character set (read through \a other's accessors).
    void Assign(const TQLanguageSettings &other);

    static QString GeneralSection() { return QStringLiteral("General Settings"); }

private:
    bool UsesFields() const;
    QString ReadGeneral(const QString &key, const QString &defaultValue) const;
    void WriteGeneral(const QString &key, const QString &value);

    TQCustomLanguageSource *m_source;
    QString m_languageName;
    TBiDiMode m_biDiMode = bdLeftToRight;
    int m_fontCharSet = DEFAULT_CHARSET;
};

/// The base of all sources: read-only, its reads answer the defaults.
class TQCustomLanguageSource : public QObject
{
    Q_OBJECT
public:
    explicit TQCustomLanguageSource(QObject *parent = nullptr);
    ~TQCustomLanguageSource() override;

    QStringList Languages() const { return m_languages; }
    /// Replaces the list (when it differs) and deactivates the language.
    void SetLanguages(const QStringList &languages);
    int ActiveLanguage() const { return m_activeLanguage; }
    /// Activates language \a index (-1: none); raises EQLocalError "Index out of bounds (%d)"
    /// outside -1 .. the last language.
    void SetActiveLanguage(int index);
    TQLanguageSettings *ActiveSettings() { return &m_settings; }
    const TQLanguageSettings *ActiveSettings() const { return &m_settings; }
    void SetActiveSettings(const TQLanguageSettings &settings) { m_settings.Assign(settings); }
    /// The data part of entry \a index; raises EQLocalError for a bad index.
    void GetLanguageData(int index, QString &data) const;

    /// Display name of the untranslated language.
    QString OriginalName = QStringLiteral("Original");
    TQLangChangingEvent OnLanguageChanging;
    TQNotifyEvent OnLanguageChanged;

    /// Adds \a localizer once; localizes it at once when a language is active and asked to.
    void RegisterLocalizer(TQCustomLocalizer *localizer, bool localizeNow);
    void UnregisterLocalizer(TQCustomLocalizer *localizer);
    /// Every registered localizer localizes its form.
    void NotifyLocalizers();
    int LocalizerCount() const { return int(m_localizers.size()); }

    virtual void LanguageChanging(int newIndex, bool &allow);
    virtual void LanguageChanged();
    virtual void Open() {}
    virtual void Close() {}
    virtual QString GetSection() const { return m_section; }
    virtual bool GetReadOnly() const { return true; }
    virtual void SetSection(const QString &name) { m_section = name; }
    /// The value of \a key in the current section, or \a defaultValue.
    virtual void ReadString(const QString &key, const QString &defaultValue, QString &value);
    virtual void WriteString(const QString &key, const QString &value);
    /// Fills \a list with the current section's "key=value" entries.
    virtual void ReadSectionValues(QStringList &list);
    virtual void WriteSectionValues(const QStringList &list);
    virtual void EraseSection();
    virtual void Clear();
    virtual bool GetAvailable() const { return true; }
    /// Copies the active index (opening nothing), the settings, the languages, the original
    /// name, the section name and the events.
    virtual void Assign(const TQCustomLanguageSource &source);

protected:
    /// Raises the read-only error.
    [[noreturn]] void RaiseReadOnly() const;

private:
    QStringList m_languages;
    int m_activeLanguage = -1;
    TQLanguageSettings m_settings;
    QString m_section;
    std::vector<TQCustomLocalizer *> m_localizers;
};

/// A source whose languages are files.
class TQFileLanguageSource : public TQCustomLanguageSource
{
    Q_OBJECT
public:
    explicit TQFileLanguageSource(QObject *parent = nullptr);

    QString DefaultFileExt = QStringLiteral("lng");
    /// The file of language \a index (the data part of its entry).
    QString GetLanguageFileName(int index) const;
    void Assign(const TQCustomLanguageSource &source) override;
};

/// The base of the localizers: the source connection and the language events.
class TQCustomLocalizer : public QObject
{
    Q_OBJECT
public:
    explicit TQCustomLocalizer(QObject *owner);
    ~TQCustomLocalizer() override;

    TQCustomLanguageSource *Source() const { return m_source; }
    /// Connects to \a source (none: disconnects): the form follows the source's language.
    void SetSource(TQCustomLanguageSource *source);
    bool ClearBeforeSave = false;
    TQLangChangingEvent OnLanguageChanging;
    TQNotifyEvent OnLanguageChanged;

    /// Translates the form from the source's active language (design texts without one).
    virtual void Localize() = 0;
    /// Writes the form's current texts into the source's active language.
    virtual void Save() = 0;
    virtual void DoLanguageChanging(int newIndex, bool &allow);
    virtual void DoLanguageChanged();
    virtual void UpdateLanguageFiles(QObject *component) = 0;

    /// The source is going away: forget it and show the design texts again.
    void SourceFreed(TQCustomLanguageSource *source);

protected:
    bool Destroying() const { return m_destroying; }
    void SetDestroying() { m_destroying = true; }

private:
    TQCustomLanguageSource *m_source = nullptr;
    bool m_destroying = false;
};
