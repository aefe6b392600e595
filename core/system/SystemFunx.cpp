/*
 * Wraps Qt and POSIX calls for folders, settings keys, file names, temporary files, external
 * programs and bounded file reading. Several folder functions go through Writable, which also
 * creates the folder; RegistryKeySettingsFile turns a settings key into the file and group that
 * ReadRegistryValue opens. Opening documents is asynchronous: StartOpener reports each xdg-open
 * run by callback, and OpenDocuments gathers those reports into one. ReadBoundedFile judges a file
 * by name with CheckReadableFile, then judges the opened descriptor by the same rules before
 * reading it in blocks.
 */
#include "core/system/SystemFunx.h"

#include "core/system/NamedTexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString WithSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString Writable(QStandardPaths::StandardLocation location)
{
    // Qt names the location but it need not exist yet, so mkpath creates it with its parents; a
    // location Qt cannot determine stays empty and creates nothing.
    const QString path = QStandardPaths::writableLocation(location);
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

} // namespace

QString GetProgramFolder()
{
    QString folder;
    // applicationDirPath needs the application object; before that exists, the link /proc/self/exe
    // is resolved and its last part cut off, so /opt/tool/bin/run gives /opt/tool/bin.
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(
            QLatin1Char('/'), 0, -2);
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return WithSlash(folder);
}

QString GetSpecialFolderPath(int folder)
{
    switch (folder) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return Writable(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return Writable(QStandardPaths::DocumentsLocation);
    case CSIDL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        return Writable(QStandardPaths::GenericConfigLocation);
    case CSIDL_LOCAL_APPDATA:
        return Writable(QStandardPaths::GenericDataLocation);
    case CSIDL_INTERNET_CACHE:
        return Writable(QStandardPaths::GenericCacheLocation);
    case CSIDL_PROFILE:
        return QDir::homePath();
    default:
        return QString();
    }
}

QString GetCommonAppDataFolder()
{
    return GetSpecialFolderPath(CSIDL_COMMON_APPDATA);
}

QString GetCommonFilesFolder()
{
    // The last of the XDG data folders is the machine-wide one; the first is the user's own.
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // A single entry would be the user's own folder, which is not the shared one, so it counts as
    // none.
    return all.size() > 1 ? all.last() : QString();
}

QString GetOdbcDataSourcesFolder()
{
    const QString sysIni = qEnvironmentVariable("ODBCSYSINI");
    return (sysIni.isEmpty() ? QStringLiteral("/etc") : sysIni)
         + QStringLiteral("/ODBCDataSources");
}

QString GetPersonalFolder() { return GetSpecialFolderPath(CSIDL_PERSONAL); }

QString GetDesktopFolder() { return GetSpecialFolderPath(CSIDL_DESKTOP); }

QString GetQuickLaunchFolder() { return Writable(QStandardPaths::ApplicationsLocation); }

QString RegistryKeySettingsFile(TRegistryRoot root, const QString &key, QString *group)
{
    // Both slash directions are accepted and empty parts dropped.
    // \Software\Maker\Product\Recent\Files gives the file Maker/Product.ini under the config
    // folder and the group Recent/Files.
    QStringList parts = QString(key).replace(QLatin1Char('\\'), QLatin1Char('/'))
                            .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().compare(u"Software", Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    if (parts.isEmpty())
        return QString();
    const QString maker = parts.takeFirst();
    const QString product = parts.isEmpty() ? maker : parts.takeFirst();
    if (group)
        *group = parts.join(QLatin1Char('/'));
    // The places QSettings gives an organisation's application in INI format: the user's XDG
    // config folder, or the machine's (/etc/xdg) for the machine's keys.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (root == HKEY_LOCAL_MACHINE) {
        const QStringList all =
            QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        // standardLocations lists the user's folder first, so the last of several is a
        // machine-wide one; a lone entry would be the user's and must not stand for the machine.
        base = all.size() > 1 ? all.last() : QStringLiteral("/etc/xdg");
    }
    return base + QLatin1Char('/') + maker + QLatin1Char('/') + product + QStringLiteral(".ini");
}

bool ReadRegistryValue(TRegistryRoot root, const QString &key, const QString &name,
                       QVariant &value)
{
    // Cleared first, so a false result leaves the caller with an invalid QVariant and not an
    // earlier value.
    value.clear();
    QString group;
    const QString file = RegistryKeySettingsFile(root, key, &group);
    if (file.isEmpty())
        return false;
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    const QString path = group.isEmpty() ? name : group + u'/' + name;
    if (!settings.contains(path))
        return false;
    const QVariant v = settings.value(path);
    // QSettings returns numbers parsed from INI text as strings, so a stored 5 can arrive through
    // the text branch; callers must accept both kinds.
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        value = v;
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        value = QVariant(v.toInt());
        return true;
    default:
        return false;   // lists and other kinds are not read as single values
    }
}

QString MakeFileName(const QString &folder, const QString &name, const QString &extension)
{
    const QString file = name + extension;
    return folder.isEmpty() ? file : WithSlash(folder) + file;
}

QString CleanFileName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'/' || c == u':' || c == u'\\') {
            // A blank is added only after text that does not already end in one, so C:\a/b becomes
            // "C a b" and a leading slash vanishes.
            if (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

QString GetTempFileNameEx(const QString &prefix, const QString &extension)
{
    // The file is made here, so the name stays ours until the caller is done with it.
    QTemporaryFile file(QDir::tempPath() + u'/' + CleanFileName(prefix)
                        + QStringLiteral("XXXXXX") + extension);
    // Without this the destructor would delete the file on return, and another process could take
    // the name.
    file.setAutoRemove(false);
    if (!file.open())
        throw EOSError(QStringLiteral("Cannot create a temporary file in \"%1\". %2")
                           .arg(QDir::tempPath(), file.errorString()));
    return file.fileName();
}

namespace {

/// Starts the desktop's opener for \a nameOrAddress; \a ended is called later on this thread
/// when it has ended: with an empty text when it opened, else with the reason.
void StartOpener(const QString &nameOrAddress, std::function<void(const QString &reason)> ended)
{
    // No parent owns the process object: it must outlive this call, and one of the two handlers
    // below deletes it.
    auto *opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({nameOrAddress});
    // The opened program may inherit the channels and outlive the opener: no pipes to it.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Both handlers need the one callback, hence the shared pointer. A failed start emits no
    // finished, and other errors are left to finished, so one run reports once.
    auto report = std::make_shared<std::function<void(const QString &)>>(std::move(ended));
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, report](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;   // a crash or exit comes through finished
                         (*report)(QStringLiteral("The desktop's opener (xdg-open) is not "
                                                  "installed."));
                         // Deletion is deferred because the object is still emitting the signal
                         // being handled.
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, report](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             (*report)(QStringLiteral("The desktop's opener (xdg-open) "
                                                      "crashed."));
                         else if (exitCode != 0)
                             (*report)(QStringLiteral("The desktop's opener (xdg-open) ended "
                                                      "with exit code %1.")
                                           .arg(exitCode));
                         else
                             (*report)(QString());
                         opener->deleteLater();
                     });
    opener->start();
}

} // namespace

void OpenDocument(const QString &nameOrAddress, std::function<void(const QString &reason)> failed)
{
    StartOpener(nameOrAddress, [failed = std::move(failed)](const QString &reason) {
        // StartOpener also reports success, with an empty text; that is dropped here, as is a
        // failure when no callback was given.
        if (!reason.isEmpty() && failed)
            failed(reason);
    });
}

void OpenDocuments(const QStringList &namesOrAddresses,
                   std::function<void(const QStringList &failed, const QStringList &reasons)>
                       ended)
{
    struct TOutcome
    {
        QStringList Reasons;   ///< per entry: why nothing opened it, empty when it opened
        int Running = 0;
        std::function<void(const QStringList &, const QStringList &)> Ended;
    };
    auto outcome = std::make_shared<TOutcome>();
    outcome->Reasons = QStringList(namesOrAddresses.size(), QString());
    // The full count is set before the first start, so a report that comes early cannot bring it
    // to zero while entries still wait.
    outcome->Running = int(namesOrAddresses.size());
    outcome->Ended = std::move(ended);
    // With no entries no opener would ever report, so the callback is made here, before this
    // function returns.
    if (outcome->Running == 0) {
        if (outcome->Ended)
            outcome->Ended({}, {});
        return;
    }
    for (qsizetype i = 0; i < namesOrAddresses.size(); ++i) {
        StartOpener(namesOrAddresses[i], [outcome, namesOrAddresses, i](const QString &reason) {
            outcome->Reasons[i] = reason;
            // Reports arrive in the order the openers end, and the one that brings the count to
            // zero goes on. With three entries the count runs 2, 1, 0.
            if (--outcome->Running > 0 || !outcome->Ended)
                return;
            QStringList failed, reasons;
            // Walking the indexes restores the given order: if only entry 1 of 0 to 2 ended with
            // an error, failed holds that one name and reasons its one text.
            for (qsizetype k = 0; k < namesOrAddresses.size(); ++k) {
                if (!outcome->Reasons[k].isEmpty()) {
                    failed << namesOrAddresses[k];
                    reasons << outcome->Reasons[k];
                }
            }
            outcome->Ended(failed, reasons);
        });
    }
}

void RunElevated(void *owner, const QString &program, const QString &parameters)
{
    Q_UNUSED(owner);
    const QString agent = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (agent.isEmpty())
        throw EOSError(QStringLiteral("Cannot run \"%1\" with administrator rights: pkexec "
                                      "is not installed").arg(program));
    QStringList args{program};
    // splitCommand honours double quotes: -f "a b" becomes the two arguments -f and a b, placed
    // behind the program name.
    args += QProcess::splitCommand(parameters);
    // A true result says that pkexec was started; the user's refusal or the program's exit code is
    // not seen here.
    if (!QProcess::startDetached(agent, args))
        throw EOSError(QStringLiteral("Cannot run \"%1\" with administrator rights")
                           .arg(program));
}

int GetWindowsVersion()
{
    return 0;
}

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

/// Why \a st is no file to read, or empty.
QString NotReadableReason(const struct stat &st, qint64 maxBytes)
{
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return QStringLiteral("it is a pipe or a socket, not a regular file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("it is a device, not a regular file");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    // A file of exactly maxBytes passes. The message gives whole megabytes: a limit of 67108864
    // bytes shows as 64 MB.
    if (st.st_size > maxBytes)
        return QStringLiteral("it is larger than %1 MB").arg(maxBytes / (1024 * 1024));
    return QString();
}

[[noreturn]] void RaiseNotReadable(const QString &fileName, const QString &reason)
{
    throw EOSError(QStringLiteral("The file '%1' is not read: %2.").arg(fileName, reason));
}

} // namespace

void CheckReadableFile(const QString &fileName, qint64 maxBytes)
{
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        RaiseNotReadable(fileName, SystemErrorText(errno));
    const QString reason = NotReadableReason(st, maxBytes);
    if (!reason.isEmpty())
        RaiseNotReadable(fileName, reason);
}

QByteArray ReadBoundedFile(const QString &fileName, qint64 maxBytes,
                           const std::function<bool()> &aborted)
{
    if (fileName.isEmpty())
        RaiseNotReadable(fileName, QStringLiteral("no file is named"));
    CheckReadableFile(fileName, maxBytes);
    // Opened without blocking: a pipe put in the file's place after the check would
    // otherwise wait for a writer; what was opened is judged again.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        RaiseNotReadable(fileName, SystemErrorText(errno));
    // Closes the descriptor on each way out, including the exceptions raised further down.
    struct TClose
    {
        int Fd;
        ~TClose() { ::close(Fd); }
    } closeOnExit{fd};
    // fstat looks at the file that was opened, which may differ from the one stat saw under that
    // name.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        RaiseNotReadable(fileName, SystemErrorText(errno));
    const QString reason = NotReadableReason(st, maxBytes);
    if (!reason.isEmpty())
        RaiseNotReadable(fileName, reason);
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    constexpr qint64 Block = 1024 * 1024;
    for (;;) {
        if (aborted && aborted())
            throw EAbort();
        // One byte beyond the limit is asked for, to notice a file that grew. With maxBytes 10 the
        // first read asks for 11: getting 11 raises, getting 10 leads to a read of 1 that returns
        // 0 at the end. The loop goes on only while the size is at most maxBytes, so room is at
        // least 1 and a zero result does mean the end.
        const qint64 room = std::min<qint64>(Block, maxBytes + 1 - bytes.size());
        const qsizetype old = bytes.size();
        bytes.resize(old + room);
        const ssize_t n = ::read(fd, bytes.data() + old, size_t(room));
        if (n < 0) {
            if (errno == EINTR) {
                // A signal interrupted the read before any data came; the block added above is
                // taken off again, or its unset bytes would stay in the result.
                bytes.resize(old);
                continue;
            }
            RaiseNotReadable(fileName, SystemErrorText(errno));
        }
        bytes.resize(old + n);
        if (n == 0)
            break;
        if (bytes.size() > maxBytes)
            RaiseNotReadable(fileName, QStringLiteral("it is larger than %1 MB")
                                           .arg(maxBytes / (1024 * 1024)));
    }
    return bytes;
}

QString TryDeleteFile(const QString &fileName)
{
    // A file that is already missing counts as deleted, so a repeated call succeeds too.
    if (::unlink(QFile::encodeName(fileName).constData()) == 0 || errno == ENOENT)
        return QString();
    return FormatNamedText(QStringLiteral("sUnableDeleteFileFmt"),
                           QStringLiteral("Unable to delete the file '%s'. %s"),
                           {fileName, SystemErrorText(errno)});
}
