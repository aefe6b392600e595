/*
 * Keeps a program's autostart setting as one small desktop entry file, whose existence and Exec
 * value are the whole state; nothing is cached between calls. Writing quotes the path for the Exec
 * key first and then escapes the result as a string value. Reading undoes only the string escapes
 * and compares with the freshly quoted path, so both directions depend on QuotedExecPath giving
 * the same text for the same path.
 */
#include "scheduler/agent/RunAtLogon.h"

#include "core/system/CoreExceptions.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace Sched {

namespace {

/// The escapes of a string value of a desktop entry.
QString EscapeValue(const QString &text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// Scans once from left to right, so an escaped backslash is used up before the character after it
// is looked at: two backslashes and an n give one backslash and an n, not a line break. A lone
// backslash at the end is kept, and an unknown escape yields just its second character.
QString UnescapeValue(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += next;
        }
    }
    return out;
}

/// The keys of the "[Desktop Entry]" group.
QHash<QString, QString> ReadEntry(const QString &file)
{
    // A file that cannot be opened gives an empty table, the same as one without the group.
    QHash<QString, QString> keys;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inEntry = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Position 0 means an empty key and -1 no "=" at all, which also skips blank lines. The
        // split is at the first "=", so a value may contain more of them; a repeated key keeps its
        // last value.
        if (!inEntry || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        keys.insert(line.left(eq).trimmed(), UnescapeValue(line.mid(eq + 1).trimmed()));
    }
    return keys;
}

} // namespace

// For /opt/a$b the result is "/opt/a\$b" with the quotes included; EscapeValue then doubles that
// backslash in the file.
QString QuotedExecPath(const QString &path)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // A field code starts with "%": a literal one is doubled.
    return quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
}

// Without "/" the name cannot lead into another folder: "A/B" becomes AB.desktop. Names that
// differ only in dropped characters share one file.
QString RunAtLogonFile(const QString &valueName)
{
    QString name;
    for (QChar c : valueName) {
        if (c != QLatin1Char('/') && c.unicode() >= 32 && c.unicode() != 127)
            name += c;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

bool IsRunAtLogon(const QString &valueName, const QString &command)
{
    const QHash<QString, QString> keys = ReadEntry(RunAtLogonFile(valueName));
    if (!keys.contains(QStringLiteral("Exec")))
        return false;
    if (keys.value(QStringLiteral("Hidden")).compare(QLatin1String("true"),
                                                     Qt::CaseInsensitive) == 0)
        return false;
    const QString exec = keys.value(QStringLiteral("Exec"));
    return exec == QuotedExecPath(command) || exec == command;
}

void SetRunAtLogon(const QString &valueName, const QString &command, bool on)
{
    const QString file = RunAtLogonFile(valueName);
    // Switching off an entry that does not exist succeeds, and an existing one is removed whatever
    // its Exec says.
    if (!on) {
        if (QFile::exists(file) && !QFile::remove(file))
            throw Exception(QStringLiteral("Unable to remove '%1'.").arg(file));
        return;
    }
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw Exception(QStringLiteral("Unable to create the folder of '%1'.").arg(file));
    // The two-argument form of arg fills both places in one pass, so a "%2" inside the name or
    // path is not taken for a placeholder.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Comment=Starts the agent of the task scheduler\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n")
                             .arg(EscapeValue(valueName), EscapeValue(QuotedExecPath(command)));
    // QSaveFile writes to a temporary file and replaces the real one only in commit, so a failure
    // before that leaves an earlier entry intact. It does not create folders, hence mkpath above.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        throw Exception(QStringLiteral("Unable to write '%1': %2").arg(file, out.errorString()));
}

} // namespace Sched
