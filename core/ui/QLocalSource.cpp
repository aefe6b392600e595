/*
 * Keeps a language file in memory as an ordered list of sections and lets the language source read
 * and change the one that belongs to the active language. The file constructor splits the text but
 * leaves values encoded; readers decode them on the way out, Put encodes on the way in, and
 * UpdateFile writes the whole content back. The source passes its calls on with the current
 * section name, and answers defaults or does nothing while no file is open. Open picks the file by
 * the active index, so the index must be set first.
 */
#include "core/ui/QLocalSource.h"

#include "core/system/NamedTexts.h"
#include "core/system/SystemFunx.h"
#include "core/ui/QLocalUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>

namespace {

// Section and key lookups share this comparison, so a name that differs only in case finds the
// existing entry instead of adding a second one.
bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- TQLanguageFile ----

TQLanguageFile::TQLanguageFile(const QString &fileName) : m_fileName(fileName)
{
    // A language file not made yet is empty; one that is there must be a bounded regular file.
    QFileInfo info(fileName);
    // A link whose target is gone does not count as a missing file: exists() is false for it but
    // isSymLink() is true, so it goes on to the read.
    if (fileName.isEmpty() || (!info.exists() && !info.isSymLink()))
        return;
    QByteArray bytes;
    try {
        bytes = ReadBoundedFile(fileName, MaxReadFileSize);
    } catch (const EOSError &e) {
        throw EQLocalError(e.Message());
    }
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left in place would stand before the first "[", and that line would no
    // longer be taken as a section.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    TSection *current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // These lines are not stored, so a file written back no longer has them.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // A section that appears twice continues the first one. Adding a section can move the
            // others in memory, so current is taken anew from back().
            current = Find(name);
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        if (!current)
            continue;
        // The first "=" splits the line: Hint=a=b has the key Hint and the value a=b. The key is
        // trimmed but the value keeps its blanks, and a line without "=" becomes a key with an
        // empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (!key.isEmpty())
            current->Entries.emplace_back(key, value);
    }
}

// The pointer holds only until a section is added or removed.
TQLanguageFile::TSection *TQLanguageFile::Find(const QString &section)
{
    for (TSection &s : m_sections) {
        if (SameName(s.Name, section))
            return &s;
    }
    return nullptr;
}

const TQLanguageFile::TSection *TQLanguageFile::Find(const QString &section) const
{
    return const_cast<TQLanguageFile *>(this)->Find(section);
}

bool TQLanguageFile::SectionExists(const QString &section) const { return Find(section); }

QString TQLanguageFile::ReadString(const QString &section, const QString &key,
                                   const QString &defaultValue) const
{
    if (const TSection *s = Find(section)) {
        // The first of several equal keys wins, the same one that Put replaces. A key stored with
        // an empty value counts as found and does not give the default.
        for (const auto &[k, v] : s->Entries) {
            if (SameName(k, key))
                return DecodeLngText(v);
        }
    }
    return defaultValue;
}

// Changes memory only; the callers run UpdateFile afterwards, so a batch costs one write. New
// sections and keys go to the end, existing ones keep their place and spelling.
void TQLanguageFile::Put(const QString &section, const QString &key, const QString &value)
{
    TSection *s = Find(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    // Control characters become codes here, so a value with line breaks still takes a single line
    // in the file.
    const QString stored = EncodeLngText(value);
    for (auto &[k, v] : s->Entries) {
        if (SameName(k, key)) {
            v = stored;
            return;
        }
    }
    s->Entries.emplace_back(key, stored);
}

void TQLanguageFile::WriteString(const QString &section, const QString &key,
                                 const QString &value)
{
    // When the write raises, the new value stays in memory and goes out with the next successful
    // write.
    Put(section, key, value);
    UpdateFile();
}

void TQLanguageFile::WriteValues(const QString &section, const QStringList &list)
{
    // Merges into the section: keys that the list does not name keep their values.
    for (const QString &entry : list) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? entry : entry.left(eq);
        if (!key.isEmpty())
            Put(section, key, eq < 0 ? QString() : entry.mid(eq + 1));
    }
    UpdateFile();
}

QStringList TQLanguageFile::ReadSectionValues(const QString &section) const
{
    QStringList list;
    if (const TSection *s = Find(section)) {
        for (const auto &[k, v] : s->Entries)
            list << k + QLatin1Char('=') + DecodeLngText(v);
    }
    return list;
}

void TQLanguageFile::EraseSection(const QString &section)
{
    m_sections.erase(std::remove_if(m_sections.begin(), m_sections.end(),
                                    [&](const TSection &s) { return SameName(s.Name, section); }),
                     m_sections.end());
    UpdateFile();
}

void TQLanguageFile::Clear() { m_sections.clear(); }

void TQLanguageFile::UpdateFile() const
{
    QByteArray bytes;
    for (const TSection &s : m_sections) {
        bytes += '[' + s.Name.toUtf8() + "]\n";
        for (const auto &[k, v] : s.Entries)
            bytes += k.toUtf8() + '=' + v.toUtf8() + '\n';
        bytes += '\n';
    }
    // The target is replaced only in commit(). When opening or writing fails, commit() is not
    // reached and the old file stays as it was.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.commit())
        throw EQLocalError(FormatNamedText(QStringLiteral("sQLocalCannotWrite"),
                                           QStringLiteral("Cannot create file \"%s\". %s"),
                                           {QDir::toNativeSeparators(m_fileName),
                                            file.errorString()}));
}

// ---- TQLanguageSource ----

TQLanguageSource::TQLanguageSource(QObject *parent) : TQFileLanguageSource(parent) {}

TQLanguageSource::~TQLanguageSource() { Close(); }

void TQLanguageSource::Open()
{
    // Dropping the old file first means that no language, or a load that raises, leaves no file
    // open instead of the previous language's.
    Close();
    if (ActiveLanguage() < 0)
        return;
    QString name = GetLanguageFileName(ActiveLanguage());
    // An empty name is left empty, which reads as an empty language; joined with the folder it
    // would name the folder itself.
    if (!name.isEmpty() && QDir::isRelativePath(name))
        name = QDir(GetProgramFolder()).filePath(name);
    m_file = std::make_unique<TQLanguageFile>(name);
}

void TQLanguageSource::Close() { m_file.reset(); }

void TQLanguageSource::ReadString(const QString &key, const QString &defaultValue,
                                  QString &value)
{
    if (!m_file || key.isEmpty()) {
        value = defaultValue;
        return;
    }
    value = m_file->ReadString(GetSection(), key, defaultValue);
}

void TQLanguageSource::WriteString(const QString &key, const QString &value)
{
    if (m_file && !key.isEmpty())
        m_file->WriteString(GetSection(), key, value);
}

void TQLanguageSource::ReadSectionValues(QStringList &list)
{
    list.clear();
    if (!m_file)
        return;
    for (const QString &entry : m_file->ReadSectionValues(GetSection())) {
        if (!entry.endsWith(QLatin1Char('=')))
            list << entry;
    }
    if (SortSections)
        list.sort(Qt::CaseInsensitive);
}

void TQLanguageSource::WriteSectionValues(const QStringList &list)
{
    if (!m_file)
        return;
    // Sorting decides only the order in which new keys are appended; keys already in the section
    // stay where they are.
    QStringList sorted = list;
    if (SortSections)
        sorted.sort(Qt::CaseInsensitive);
    m_file->WriteValues(GetSection(), sorted);
}

void TQLanguageSource::EraseSection()
{
    if (m_file && !GetSection().isEmpty())
        m_file->EraseSection(GetSection());
}

void TQLanguageSource::Clear()
{
    if (m_file)
        m_file->Clear();
}

void TQLanguageSource::Assign(const TQCustomLanguageSource &source)
{
    TQFileLanguageSource::Assign(source);
    // The cast gives null for another kind of source, and SortSections then keeps its value.
    if (const auto *other = qobject_cast<const TQLanguageSource *>(&source))
        SortSections = other->SortSections;
}

TQLanguageSource *GetLanguageSource()
{
    // Owned by the application object: a new application gets a new source.
    static QPointer<TQLanguageSource> source;
    // QPointer turns null when the application object deletes the source, so the next call makes a
    // new one instead of returning a dangling pointer.
    if (!source) {
        source = new TQLanguageSource(QCoreApplication::instance());
        source->setObjectName(QStringLiteral("LanguageSource"));
        source->SetLanguages({QStringLiteral("English=english.lng")});
    }
    return source;
}
