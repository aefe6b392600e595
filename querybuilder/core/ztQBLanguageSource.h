#pragma once

// Language files of the query-builder component and the sources that read them. A language
// file is an 8-bit INI text: a [General Settings] section (CharSet, BiDiMode), the product
// section of messages and captions, and one section per dialog. Values are plain bytes in the
// file's code page, or EF BB BF followed by UTF-8. The twelve files the program carries are
// Qt resources (":/querybuilder/languages/<NAME>.LNG"), read into an in-memory INI that is
// never written back to a file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Qb {

/// A case-insensitive list of sections, each with its lines ("name=value" or a bare line) in
/// file order; names and values are the file's bytes.
class TztMemIniFile
{
public:
    struct Line
    {
        QByteArray Name;
        QByteArray Value;
        bool HasValue = false;
    };
    /// Parses an INI text: lines end with CR LF, CR or LF; blanks and control characters are
    /// trimmed; empty lines and ";" comments skipped; a repeated section continues the first;
    /// lines before the first section are ignored.
    void LoadFromBytes(const QByteArray &text);
    /// The section's lines; nil when there is no such section.
    const std::vector<Line> *Section(const QString &name) const;
    std::vector<Line> &EnsureSection(const QString &name);

private:
    std::vector<std::pair<QByteArray, std::vector<Line>>> m_sections;
    int IndexOf(const QByteArray &upperName) const;
};

/// Character-set codes given to the fonts of localized controls, and the code page each one
/// converts plain values with.
struct TztCharSetInfo
{
    const char *Name;
    int Code;
    int CodePage;
};
/// The entry for a CharSet name (any letter case); DEFAULT_CHARSET for unknown names.
const TztCharSetInfo &CharSetByName(const QString &name);
const TztCharSetInfo &CharSetByCode(int code);

class TztQBLanguageSourceBase
{
public:
    virtual ~TztQBLanguageSourceBase();
    QString LanguageName;
    bool RightToLeft = false;
    int CharSet = 1;   ///< DEFAULT_CHARSET

    virtual QString ReadString(const QString &section, const QString &key,
                               const QString &defaultText) const = 0;
    virtual void WriteString(const QString &section, const QString &key,
                             const QString &value) = 0;
    virtual void DeleteKey(const QString &section, const QString &key) = 0;
    virtual QString ReadWideString(const QString &section, const QString &key,
                                   const QString &defaultText) const = 0;
    virtual void WriteWideString(const QString &section, const QString &key,
                                 const QString &value) = 0;
    virtual void DeleteWideKey(const QString &section, const QString &key) = 0;
    virtual QStringList ReadStrings(const QString &section, const QString &key,
                                    const QStringList &defaults) const = 0;
    virtual void WriteStrings(const QString &section, const QString &key,
                              const QStringList &lines) = 0;
    virtual void DeleteStrings(const QString &section, const QString &key) = 0;
};

class TztQBLanguageSourceIniFile : public TztQBLanguageSourceBase
{
public:
    TztMemIniFile &Ini() { return m_ini; }
    /// Reads CharSet and BiDiMode of [General Settings].
    void ReadGeneralSettings();
    /// The bytes of a key as the file stores them: numbered lines key.0, key.1 ... joined with
    /// CR LF; \a found false when no line names the key.
    QByteArray ReadRaw(const QString &section, const QString &key, bool *found) const;

    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultText) const override;
    void WriteString(const QString &section, const QString &key, const QString &value) override;
    void DeleteKey(const QString &section, const QString &key) override;
    QString ReadWideString(const QString &section, const QString &key,
                           const QString &defaultText) const override;
    void WriteWideString(const QString &section, const QString &key,
                         const QString &value) override;
    void DeleteWideKey(const QString &section, const QString &key) override;
    QStringList ReadStrings(const QString &section, const QString &key,
                            const QStringList &defaults) const override;
    void WriteStrings(const QString &section, const QString &key,
                      const QStringList &lines) override;
    void DeleteStrings(const QString &section, const QString &key) override;

protected:
    QString Decode(const QByteArray &bytes) const;

    TztMemIniFile m_ini;
};

class TztQBLanguageSourceResource : public TztQBLanguageSourceIniFile
{
public:
    /// Loads ":/querybuilder/languages/<resourceName>"; a missing resource raises.
    TztQBLanguageSourceResource(const QString &languageName, const QString &resourceName,
                                const QString &resourceType = QStringLiteral("LANGUAGE"));
};

/// A source read from INI bytes (a language file given by the user, tests).
class TztQBLanguageSourceBytes : public TztQBLanguageSourceIniFile
{
public:
    TztQBLanguageSourceBytes(const QString &languageName, const QByteArray &text);
};

/// Converts 8-bit text of a Windows code page to wide text (iconv); bytes that do not
/// convert are dropped.
QString DecodeCodePage(const QByteArray &bytes, int codePage);
QByteArray EncodeCodePage(const QString &text, int codePage);

} // namespace Qb
