/*
 * Parses INI text into sections of byte lines and decodes values only when they are looked up.
 * Loading goes from LoadFromBytes to ReadGeneralSettings, which sets CharSet; reads then pass from
 * ReadRaw through Decode, and plain writes through EncodeCodePage, so both directions depend on
 * that one field. Text that starts with the UTF-8 marker bypasses the code page. Each write first
 * deletes the old lines of its key, because one value may be spread over several numbered lines.
 * Both directions of conversion share Convert, a loop around iconv.
 */
#include "querybuilder/core/ztQBLanguageSource.h"

#include "core/system/CoreExceptions.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <map>

namespace Qb {

// ---- in-memory INI ------------------------------------------------------------------------

namespace {

// Bytes up to 0x20 go from both ends. The cast to quint8 matters: where char is signed, a letter
// such as 0xE4 would compare as negative and be trimmed away.
QByteArray TrimBytes(const QByteArray &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && quint8(s[b]) <= 0x20)
        ++b;
    while (e > b && quint8(s[e - 1]) <= 0x20)
        --e;
    return s.mid(b, e - b);
}

const QByteArray Utf8Marker("\xEF\xBB\xBF");

} // namespace

// Expects a name already in upper case, the form in which EnsureSection stores it.
int TztMemIniFile::IndexOf(const QByteArray &upperName) const
{
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].first == upperName)
            return int(i);
    return -1;
}

void TztMemIniFile::LoadFromBytes(const QByteArray &text)
{
    // Points into m_sections, whose elements may move when a section is added; it stays valid
    // because it is set anew from each EnsureSection call in this loop.
    std::vector<Line> *current = nullptr;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArray line = TrimBytes(text.mid(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size()
            && text[end + 1] == '\n')
            ++end;
        // At the end of the text, end equals the size, so start becomes size + 1 and the loop
        // stops; a last line without a line end is still read.
        start = end + 1;
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            current = &EnsureSection(
                QString::fromLatin1(TrimBytes(line.mid(1, line.size() - 2))));
            continue;
        }
        if (!current)
            continue;
        // Only the first '=' splits: "Hint = a=b" gives the name "Hint" and the value "a=b".
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            current->push_back({line, QByteArray(), false});
        else
            current->push_back({TrimBytes(line.left(eq)), TrimBytes(line.mid(eq + 1)), true});
    }
}

const std::vector<TztMemIniFile::Line> *TztMemIniFile::Section(const QString &name) const
{
    const int i = IndexOf(name.toLatin1().toUpper());
    return i < 0 ? nullptr : &m_sections[size_t(i)].second;
}

// Appends an empty section when the name is new. The reference holds until another section is
// appended, since m_sections may then move its elements.
std::vector<TztMemIniFile::Line> &TztMemIniFile::EnsureSection(const QString &name)
{
    const QByteArray upper = name.toLatin1().toUpper();
    const int i = IndexOf(upper);
    if (i >= 0)
        return m_sections[size_t(i)].second;
    m_sections.emplace_back(upper, std::vector<Line>());
    return m_sections.back().second;
}

// ---- character sets -----------------------------------------------------------------------

namespace {

// Row 1, DEFAULT_CHARSET, is the fallback both lookups take by index, so it must keep its place.
// Names must be in upper case, because CharSetByName compares them with an upper-cased name.
const TztCharSetInfo CharSets[] = {
    {"ANSI_CHARSET", 0, 1252},          {"DEFAULT_CHARSET", 1, 1252},
    {"SYMBOL_CHARSET", 2, 1252},        {"MAC_CHARSET", 77, 1252},
    {"SHIFTJIS_CHARSET", 128, 932},     {"HANGEUL_CHARSET", 129, 949},
    {"JOHAB_CHARSET", 130, 1361},       {"GB2312_CHARSET", 134, 936},
    {"CHINESEBIG5_CHARSET", 136, 950},  {"GREEK_CHARSET", 161, 1253},
    {"TURKISH_CHARSET", 162, 1254},     {"VIETNAMESE_CHARSET", 163, 1258},
    {"HEBREW_CHARSET", 177, 1255},      {"ARABIC_CHARSET", 178, 1256},
    {"BALTIC_CHARSET", 186, 1257},      {"RUSSIAN_CHARSET", 204, 1251},
    {"THAI_CHARSET", 222, 874},         {"EASTEUROPE_CHARSET", 238, 1250},
    {"OEM_CHARSET", 255, 1252},
};

QByteArray IconvName(int codePage)
{
    return "CP" + QByteArray::number(codePage);
}

QByteArray Convert(const QByteArray &in, const QByteArray &to, const QByteArray &from)
{
    iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == iconv_t(-1))
        throw Exception(QStringLiteral("Unknown code page %1").arg(QString::fromLatin1(from)));
    // Room for growth: a character of one byte in a code page takes at most three in UTF-8.
    QByteArray out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        // iconv advances both pointers and both counts as it goes, so after an error the next call
        // resumes at the refused byte.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        // EILSEQ is an invalid sequence, EINVAL one cut off at the end of the input; both are
        // stepped over. Another error, such as E2BIG for a full buffer, ends the loop with what
        // was converted so far.
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A byte the code page does not map: dropped, the rest converted.
        ++src;
        --srcLeft;
    }
    iconv_close(cd);
    out.truncate(dst - out.data());
    return out;
}

} // namespace

const TztCharSetInfo &CharSetByName(const QString &name)
{
    const QByteArray upper = name.trimmed().toLatin1().toUpper();
    for (const TztCharSetInfo &c : CharSets)
        if (upper == c.Name)
            return c;
    return CharSets[1];
}

const TztCharSetInfo &CharSetByCode(int code)
{
    for (const TztCharSetInfo &c : CharSets)
        if (c.Code == code)
            return c;
    return CharSets[1];
}

QString DecodeCodePage(const QByteArray &bytes, int codePage)
{
    return QString::fromUtf8(Convert(bytes, "UTF-8", IconvName(codePage)));
}

// Characters that iconv refuses for the code page are dropped; text that must keep them goes
// through WriteWideString.
QByteArray EncodeCodePage(const QString &text, int codePage)
{
    return Convert(text.toUtf8(), IconvName(codePage), "UTF-8");
}

// ---- sources ------------------------------------------------------------------------------

TztQBLanguageSourceBase::~TztQBLanguageSourceBase() = default;

// Must run after loading and before other values are read, because Decode takes its code page from
// CharSet. The CharSet name itself is decoded with the value the field held before, which makes no
// difference to a plain ASCII name.
void TztQBLanguageSourceIniFile::ReadGeneralSettings()
{
    const TztCharSetInfo &cs = CharSetByName(
        ReadString(QStringLiteral("General Settings"), QStringLiteral("CharSet"),
                   QStringLiteral("DEFAULT_CHARSET")));
    CharSet = cs.Code;
    // 177 and 178 are the Hebrew and Arabic rows of the table; they default to right to left when
    // the file has no BiDiMode.
    const QString bidiDefault = cs.Code == 177 || cs.Code == 178
                                    ? QStringLiteral("BiDiRightToLeft")
                                    : QStringLiteral("BiDiLeftToRight");
    // The comparison is exact, so another mode, such as BiDiRightToLeftNoAlign, sets the flag too.
    RightToLeft = ReadString(QStringLiteral("General Settings"), QStringLiteral("BiDiMode"),
                             bidiDefault)
                  != QLatin1String("BiDiLeftToRight");
}

QByteArray TztQBLanguageSourceIniFile::ReadRaw(const QString &section, const QString &key,
                                               bool *found) const
{
    *found = false;
    const std::vector<TztMemIniFile::Line> *lines = m_ini.Section(section);
    if (!lines)
        return QByteArray();
    const QByteArray k = key.toLatin1();
    std::map<qint64, QByteArray> numbered;
    for (const TztMemIniFile::Line &line : *lines) {
        if (!line.HasValue)
            continue;
        if (line.Name == k) {
            numbered[0] = line.Value;
            continue;
        }
        // key.N: the rest after the key and one character is a whole number.
        if (line.Name.size() > k.size() + 1 && line.Name.startsWith(k)) {
            bool ok = false;
            // Not empty, as the size test above asks for more than the key and one character. The
            // digit test below refuses forms like "+5" that toLongLong accepts.
            const QByteArray rest = line.Name.mid(k.size() + 1);
            const qint64 n = rest.toLongLong(&ok);
            if (ok && n >= 0 && rest.at(0) >= '0' && rest.at(0) <= '9')
                numbered[n] = line.Value;
        }
    }
    if (numbered.empty())
        return QByteArray();
    *found = true;
    QByteArray out;
    // Missing numbers become empty lines: Msg.0=a and Msg.2=c give "a", an empty line and "c".
    const qint64 last = numbered.rbegin()->first;
    for (qint64 n = 0; n <= last; ++n) {
        if (n > 0)
            out += "\r\n";
        auto it = numbered.find(n);
        if (it != numbered.end())
            out += it->second;
    }
    return out;
}

// The marker is looked for only at the start of the joined value, so one marker on the first line
// makes the whole text UTF-8.
QString TztQBLanguageSourceIniFile::Decode(const QByteArray &bytes) const
{
    if (bytes.startsWith(Utf8Marker))
        return QString::fromUtf8(bytes.mid(Utf8Marker.size()));
    return DecodeCodePage(bytes, CharSetByCode(CharSet).CodePage);
}

// A key present with an empty value gives empty text; the default is for a key without any line.
QString TztQBLanguageSourceIniFile::ReadString(const QString &section, const QString &key,
                                               const QString &defaultText) const
{
    bool found = false;
    const QByteArray raw = ReadRaw(section, key, &found);
    return found ? Decode(raw) : defaultText;
}

// Same path as ReadString, since the marker in the stored bytes, not the caller, decides the
// encoding.
QString TztQBLanguageSourceIniFile::ReadWideString(const QString &section, const QString &key,
                                                   const QString &defaultText) const
{
    return ReadString(section, key, defaultText);
}

// Removes the plain key and its numbered lines. List entries such as key.Item0 stay, because
// "Item0" is not a number; DeleteStrings removes those. A section that does not exist yet is
// created empty.
void TztQBLanguageSourceIniFile::DeleteKey(const QString &section, const QString &key)
{
    std::vector<TztMemIniFile::Line> &lines = m_ini.EnsureSection(section);
    const QByteArray k = key.toLatin1();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const TztMemIniFile::Line &l) {
                                   if (l.Name == k)
                                       return true;
                                   if (!l.Name.startsWith(k + '.'))
                                       return false;
                                   bool ok = false;
                                   l.Name.mid(k.size() + 1).toLongLong(&ok);
                                   return ok;
                               }),
                lines.end());
}

void TztQBLanguageSourceIniFile::DeleteWideKey(const QString &section, const QString &key)
{
    DeleteKey(section, key);
}

// An empty value leaves no line behind, so a later read returns its caller's default.
void TztQBLanguageSourceIniFile::WriteString(const QString &section, const QString &key,
                                             const QString &value)
{
    DeleteKey(section, key);
    std::vector<TztMemIniFile::Line> &lines = m_ini.EnsureSection(section);
    const QByteArray k = key.toLatin1();
    const QByteArray bytes = value.startsWith(QChar(0xFEFF))
                                 ? Utf8Marker + value.mid(1).toUtf8()
                                 : EncodeCodePage(value, CharSetByCode(CharSet).CodePage);
    const QList<QByteArray> parts = bytes.split('\n');
    if (parts.size() > 1) {
        for (int i = 0; i < parts.size(); ++i) {
            QByteArray p = parts[i];
            if (p.endsWith('\r'))
                p.chop(1);
            lines.push_back({k + '.' + QByteArray::number(i), p, true});
        }
    } else if (!bytes.isEmpty()) {
        lines.push_back({k, bytes, true});
    }
}

// An empty value still stores the bare marker and reads back as empty text, whereas WriteString
// would leave the key absent.
void TztQBLanguageSourceIniFile::WriteWideString(const QString &section, const QString &key,
                                                 const QString &value)
{
    // The marker (written as U+FEFF here) makes WriteString store the text as UTF-8.
    WriteString(section, key, QChar(0xFEFF) + value);
}

QStringList TztQBLanguageSourceIniFile::ReadStrings(const QString &section, const QString &key,
                                                    const QStringList &defaults) const
{
    // Sorted by number, so Item10 follows Item9 whatever the order in the file.
    std::map<qint64, QString> read;
    if (const std::vector<TztMemIniFile::Line> *lines = m_ini.Section(section)) {
        const QByteArray prefix = key.toLatin1() + ".Item";
        for (const TztMemIniFile::Line &l : *lines) {
            if (!l.HasValue || !l.Name.startsWith(prefix))
                continue;
            bool ok = false;
            const qint64 n = l.Name.mid(prefix.size()).toLongLong(&ok);
            if (ok)
                read[n] = Decode(l.Value);
        }
    }
    // Gaps close up; the result has as many lines as the defaults.
    QStringList values;
    for (const auto &[n, v] : read)
        values << v;
    QStringList out;
    // With Item0, Item2 and three defaults, the result is Item0, Item2 and the third default;
    // entries beyond the number of defaults are left out.
    for (int i = 0; i < defaults.size(); ++i)
        out << (i < values.size() ? values[i] : defaults[i]);
    return out;
}

// Deleting first keeps entries of a longer old list from surviving behind the new one. Empty
// strings are stored too, so the later ones keep their positions.
void TztQBLanguageSourceIniFile::WriteStrings(const QString &section, const QString &key,
                                              const QStringList &values)
{
    DeleteStrings(section, key);
    std::vector<TztMemIniFile::Line> &lines = m_ini.EnsureSection(section);
    for (int i = 0; i < values.size(); ++i)
        lines.push_back({key.toLatin1() + ".Item" + QByteArray::number(i),
                         EncodeCodePage(values[i], CharSetByCode(CharSet).CodePage), true});
}

// The prefix alone decides, so entries without a number after "Item" go as well.
void TztQBLanguageSourceIniFile::DeleteStrings(const QString &section, const QString &key)
{
    std::vector<TztMemIniFile::Line> &lines = m_ini.EnsureSection(section);
    const QByteArray prefix = key.toLatin1() + ".Item";
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const TztMemIniFile::Line &l) {
                                   return l.Name.startsWith(prefix);
                               }),
                lines.end());
}

// The resource is found by its name alone; resourceType only appears in the error text.
TztQBLanguageSourceResource::TztQBLanguageSourceResource(const QString &languageName,
                                                         const QString &resourceName,
                                                         const QString &resourceType)
{
    LanguageName = languageName;
    QFile file(QStringLiteral(":/querybuilder/languages/") + resourceName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Resource %1 of type %2 not found")
                            .arg(resourceName, resourceType));
    m_ini.LoadFromBytes(file.readAll());
    ReadGeneralSettings();
}

// Text without a [General Settings] section is accepted and leaves DEFAULT_CHARSET and left to
// right.
TztQBLanguageSourceBytes::TztQBLanguageSourceBytes(const QString &languageName,
                                                   const QByteArray &text)
{
    LanguageName = languageName;
    m_ini.LoadFromBytes(text);
    ReadGeneralSettings();
}

} // namespace Qb
