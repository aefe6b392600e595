/*
 * Holds an INI file in memory as ordered sections of key and raw byte values, and turns the bytes
 * into text or numbers only when a value is read. The constructor parses the file, the typed
 * readers all look values up through FindValue, and the writers all end in WriteBytes, which
 * checks and stores them. Changes reach the disk only through UpdateFile. The format version is an
 * ordinary entry of the same store, so it decides at each call how wide texts are encoded.
 */
#include "writers/office/TabrixIniFile.h"

#include "writers/office/Tabrix4Common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Office {

namespace {

const QString VersionSection = QStringLiteral("FILE");
const QString VersionKey = QStringLiteral("FormatVersion");

} // namespace

TTabrixIniFile::TTabrixIniFile(const QString &fileName) : m_fileName(fileName)
{
    QFile file(fileName);
    if (!file.exists()) {
        // A new file gets its version at once, so wide texts written before the first UpdateFile
        // are already UTF-8.
        SetFormatVersion(CurrentFormatVersion);
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw ETabrixError(QStringLiteral("Cannot read the settings file '%1': %2")
                               .arg(fileName, file.errorString()));
    // Points into m_sections, which may reallocate when a section is added; here that happens only
    // at a header line, where the pointer is set anew.
    TSection *current = nullptr;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The trimmed copy serves to classify the line; key and value are cut from the untrimmed
        // one, so blanks around a value survive: "Width = 10" gives the key "Width" and the value
        // " 10".
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            // A header that repeats an earlier name, in whatever case, continues that section
            // instead of opening a second one.
            current = &ForceSection(QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Lines before the first header or without "=" are dropped, as comments are, so the next
        // UpdateFile writes the file without them.
        if (!current || eq < 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq).trimmed());
        current->Entries.push_back({key, line.mid(eq + 1)});
    }
}

// Writes nothing: changes not passed to UpdateFile are lost.
TTabrixIniFile::~TTabrixIniFile() = default;

int TTabrixIniFile::FormatVersion() const
{
    // Without a readable version the result is 400 - 1 = 399, which selects the older encoding of
    // wide texts.
    return ReadInteger(VersionSection, VersionKey, CurrentFormatVersion - 1);
}

// Changes only the number. Wide texts already stored keep their bytes, so the version has to be
// set before they are written.
void TTabrixIniFile::SetFormatVersion(int version)
{
    WriteInteger(VersionSection, VersionKey, version);
}

const TTabrixIniFile::TSection *TTabrixIniFile::FindSection(const QString &name) const
{
    for (const TSection &s : m_sections)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// The returned reference holds only until a section is added or erased.
TTabrixIniFile::TSection &TTabrixIniFile::ForceSection(const QString &name)
{
    if (const TSection *s = FindSection(name))
        return const_cast<TSection &>(*s);
    m_sections.push_back({name, {}});
    return m_sections.back();
}

// When the file repeats a key, the first entry wins; WriteBytes replaces that same entry, so a
// value written is the one read back.
const QByteArray *TTabrixIniFile::FindValue(const QString &section, const QString &key) const
{
    if (const TSection *s = FindSection(section))
        for (const TEntry &e : s->Entries)
            if (e.Key.compare(key, Qt::CaseInsensitive) == 0)
                return &e.Value;
    return nullptr;
}

bool TTabrixIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool TTabrixIniFile::ValueExists(const QString &section, const QString &key) const
{
    return FindValue(section, key) != nullptr;
}

void TTabrixIniFile::WriteBytes(const QString &section, const QString &key,
                                const QByteArray &value)
{
    // Both checks come before ForceSection, so a rejected write leaves no empty section behind. A
    // line break in a value would end its line early at the next load.
    if (value.contains('\n') || value.contains('\r'))
        throw ETabrixError(QStringLiteral("The settings file '%1' cannot store a line break "
                                          "(section %2, key %3)")
                               .arg(m_fileName, section, key));
    // The loader splits at the first "=", so a key holding one would come back shortened.
    if (key.isEmpty() || key.contains(QLatin1Char('=')) || key.contains(QLatin1Char('\n')))
        throw ETabrixError(QStringLiteral("'%1' cannot be a key of the settings file '%2'")
                               .arg(key, m_fileName));
    TSection &s = ForceSection(section);
    for (TEntry &e : s.Entries)
        if (e.Key.compare(key, Qt::CaseInsensitive) == 0) {
            e.Value = value;
            return;
        }
    s.Entries.push_back({key, value});
}

QString TTabrixIniFile::ReadString(const QString &section, const QString &key,
                                   const QString &defaultValue) const
{
    const QByteArray *v = FindValue(section, key);
    return v ? QString::fromUtf8(*v) : defaultValue;
}

void TTabrixIniFile::WriteString(const QString &section, const QString &key,
                                 const QString &value)
{
    WriteBytes(section, key, value.toUtf8());
}

int TTabrixIniFile::ReadInteger(const QString &section, const QString &key,
                                int defaultValue) const
{
    const QByteArray *v = FindValue(section, key);
    if (!v)
        return defaultValue;
    bool ok = false;
    const QByteArray t = v->trimmed();
    // Blanks around the number are ignored and hexadecimal is accepted: " 0x1F" gives 31. Text
    // that does not parse or exceeds the range of int leaves ok false and yields the default.
    const int value = t.startsWith("0x") || t.startsWith("0X") ? t.mid(2).toInt(&ok, 16)
                                                               : t.toInt(&ok);
    return ok ? value : defaultValue;
}

void TTabrixIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteBytes(section, key, QByteArray::number(value));
}

bool TTabrixIniFile::ReadBool(const QString &section, const QString &key,
                              bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TTabrixIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteBytes(section, key, value ? "1" : "0");
}

// A missing section gives an empty list; a key repeated in the file is listed each time.
QStringList TTabrixIniFile::ReadSectionValues(const QString &section) const
{
    QStringList lines;
    if (const TSection *s = FindSection(section))
        for (const TEntry &e : s->Entries)
            lines << e.Key + QLatin1Char('=') + QString::fromUtf8(e.Value);
    return lines;
}

void TTabrixIniFile::EraseSection(const QString &section)
{
    // One match is enough, since ForceSection keeps section names unique; the return also avoids
    // using the iterator that erase invalidates.
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it)
        if (it->Name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.erase(it);
            return;
        }
}

void TTabrixIniFile::WriteWideString(const QString &section, const QString &key,
                                     const QString &value)
{
    WriteBytes(section, key, WideAsUtf8() ? value.toUtf8() : WideToCodePage(value, cpAnsi));
}

QString TTabrixIniFile::ReadWideString(const QString &section, const QString &key,
                                       const QString &defaultValue) const
{
    const QByteArray *v = FindValue(section, key);
    if (!v)
        return defaultValue;
    return WideAsUtf8() ? QString::fromUtf8(*v) : QString::fromLocal8Bit(*v);
}

QStringList TTabrixIniFile::ReadWideSectionValues(const QString &section) const
{
    QStringList lines;
    if (const TSection *s = FindSection(section))
        for (const TEntry &e : s->Entries)
            lines << e.Key + QLatin1Char('=')
                         + (WideAsUtf8() ? QString::fromUtf8(e.Value)
                                         : QString::fromLocal8Bit(e.Value));
    return lines;
}

void TTabrixIniFile::UpdateFile()
{
    // The whole text is built before the disk is touched. The blank line after each section is
    // skipped on loading.
    QByteArray out;
    for (const TSection &s : m_sections) {
        out += '[' + s.Name.toUtf8() + "]\n";
        for (const TEntry &e : s.Entries)
            out += e.Key.toUtf8() + '=' + e.Value + '\n';
        out += '\n';
    }
    const QString folder = QFileInfo(m_fileName).absolutePath();
    // QSaveFile does not create folders, so the path must exist before it opens.
    if (!QDir().mkpath(folder))
        throw ETabrixError(FormatText(sDirectoryNotCreated, folder));
    QSaveFile file(m_fileName);
    // The old file stays in place until commit succeeds; if a step fails, the temporary file is
    // discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw ETabrixError(QStringLiteral("Cannot write the settings file '%1': %2")
                               .arg(m_fileName, file.errorString()));
}

} // namespace Office
