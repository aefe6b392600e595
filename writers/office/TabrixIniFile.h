#pragma once

// The settings file of the office export components: an INI file of sections and key=value
// lines, read whole when opened and written back whole (to a temporary file renamed over the
// old one) by UpdateFile. Keys and sections are found without regard to case and keep their
// order; a value is everything after the first "=" of its line, unescaped, so a value holding
// "=" survives. A value cannot hold a line break: writing one raises ETabrixError.
//
// The file's format version is kept in its own key ("FormatVersion" of section "FILE"): from
// version 400 on wide texts are stored as UTF-8, before it in the locale's code set. A new
// file has version 400; a file without the key counts as version 399.
//
// Threads: one object, one thread. Failures: ETabrixError naming the file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Office {

class TTabrixIniFile
{
public:
    /// The format version of new files.
    static constexpr int CurrentFormatVersion = 400;

    /// Reads \a fileName when it exists (a missing file is an empty one).
    explicit TTabrixIniFile(const QString &fileName);
    ~TTabrixIniFile();

    const QString &FileName() const { return m_fileName; }
    int FormatVersion() const;
    void SetFormatVersion(int version);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    /// A value that is no integer gives \a defaultValue.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    void WriteInteger(const QString &section, const QString &key, int value);
    /// "0" is false, any other integer true; anything else gives \a defaultValue.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &key, bool value);
    /// The section's lines as "key=value", in file order.
    QStringList ReadSectionValues(const QString &section) const;
    void EraseSection(const QString &section);

    /// A wide text in the file's encoding of wide texts (UTF-8 from version 400 on, else the
    /// locale's code set, where characters without a mapping become "?").
    void WriteWideString(const QString &section, const QString &key, const QString &value);
    QString ReadWideString(const QString &section, const QString &key,
                           const QString &defaultValue) const;
    /// ReadSectionValues with the values decoded as WriteWideString stored them.
    QStringList ReadWideSectionValues(const QString &section) const;

    /// Writes the whole file (created with its folder when missing).
    void UpdateFile();

private:
    struct TEntry
    {
        QString Key;
        QByteArray Value;
    };
    struct TSection
    {
        QString Name;
        std::vector<TEntry> Entries;
    };
    const TSection *FindSection(const QString &name) const;
    TSection &ForceSection(const QString &name);
    const QByteArray *FindValue(const QString &section, const QString &key) const;
    void WriteBytes(const QString &section, const QString &key, const QByteArray &value);
    bool WideAsUtf8() const { return FormatVersion() >= CurrentFormatVersion; }

    QString m_fileName;
    std::vector<TSection> m_sections;
};

} // namespace Office
