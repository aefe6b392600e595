#pragma once

// The language source of the program: languages kept in language files.
//
// A language file is an INI text in UTF-8: "[Section]" lines and "key=value" entries below
// them; section and key names compare without regard to case. Section "General Settings"
// holds LanguageName, BiDiMode (0..3) and FontCharSet (a character-set name); every other
// section belongs to one form, its keys naming a property each ("Caption",
// "laHost.Caption", "ConnectFrame.laHost.Hint"). Values are stored encoded (QLocalUtils) and
// decoded on every read, so hand-written plain values are read too.
//
// The whole file is held in memory while its language is active; each writing operation
// (one value, a whole section, erasing a section) writes the file once, whole, through a
// temporary file that replaces it. A missing file reads as an empty language and is created
// by the first write. Relative file names count from the program's folder.

#include "core/ui/QLocal.h"

#include <memory>
#include <utility>
#include <vector>

/// One language file in memory.
class TQLanguageFile
{
public:
    /// Reads \a fileName (missing: empty).
    explicit TQLanguageFile(const QString &fileName);

    QString FileName() const { return m_fileName; }
    bool SectionExists(const QString &section) const;
    /// The decoded value of \a key in \a section, or \a defaultValue when missing.
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    /// Encodes \a value, stores it and writes the file.
    void WriteString(const QString &section, const QString &key, const QString &value);
    /// Stores every "key=value" entry of \a list (values encoded) and writes the file once.
    void WriteValues(const QString &section, const QStringList &list);
    /// "key=value" entries of \a section with decoded values.
    QStringList ReadSectionValues(const QString &section) const;
    /// Removes \a section and writes the file.
    void EraseSection(const QString &section);
    /// Empties the content in memory; the file changes with the next write.
    void Clear();
    /// Writes the whole file; raises EQLocalError when it cannot.
    void UpdateFile() const;

private:
    struct TSection
    {
        QString Name;
        std::vector<std::pair<QString, QString>> Entries;   ///< key, stored (encoded) value
    };
    TSection *Find(const QString &section);
    const TSection *Find(const QString &section) const;
    void Put(const QString &section, const QString &key, const QString &value);

    QString m_fileName;
    std::vector<TSection> m_sections;
};

/// The source used by the program: its active language is an open TQLanguageFile.
class TQLanguageSource : public TQFileLanguageSource
{
    Q_OBJECT
public:
    explicit TQLanguageSource(QObject *parent = nullptr);
    ~TQLanguageSource() override;

    bool SortSections = false;
    TQLanguageFile *LanguageFile() const { return m_file.get(); }

    void Open() override;
    void Close() override;
    bool GetReadOnly() const override { return false; }
    void ReadString(const QString &key, const QString &defaultValue, QString &value) override;
    void WriteString(const QString &key, const QString &value) override;
    /// Entries whose value decodes to an empty text are left out.
    void ReadSectionValues(QStringList &list) override;
    void WriteSectionValues(const QStringList &list) override;
    void EraseSection() override;
    void Clear() override;
    void Assign(const TQCustomLanguageSource &source) override;

private:
    std::unique_ptr<TQLanguageFile> m_file;
};

/// The program's one language source, made on first use: "lng" files, "Original" for the
/// untranslated texts, one entry "English=english.lng" (beside the program). No language is
/// active until someone selects one.
TQLanguageSource *GetLanguageSource();
