#include "core/project/CryptFunx.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const QString ProtectedMarker = QStringLiteral("aesgcm1_");
const QString CodedMarker = QStringLiteral("ciphertext1_");
constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;

const char XXAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

QString UndecodableText()
{
    return QStringLiteral("The stored password cannot be decoded on this computer; enter it "
                          "again.");
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

/// A descriptor, closed when it goes.
class TFd
{
public:
    TFd() = default;
    explicit TFd(int fd) : m_fd(fd) {}
    TFd(TFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    TFd &operator=(TFd &&other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    ~TFd() { Reset(); }

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

private:
    void Reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString ModeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

TKeyFileOpenHook g_keyFileOpenHook = nullptr;

EStoredPasswordError KeyFileUnreadable(const QString &path, int error)
{
    return EStoredPasswordError(QStringLiteral("Cannot read the password key file \"%1\". %2")
                                    .arg(path, SystemText(error)));
}

EStoredPasswordError KeyFileNotRegular(const QString &path)
{
    return EStoredPasswordError(
        QStringLiteral("The password key file \"%1\" is not a regular file.").arg(path));
}

/// Room for the strings of one entry of the account database.
std::vector<char> AccountBuffer()
{
    return std::vector<char>(size_t(std::max(::sysconf(_SC_GETPW_R_SIZE_MAX), 16384L)));
}

/// The account of \a uid, its strings kept in \a buffer; null when the account is unknown.
const passwd *AccountEntry(uid_t uid, passwd &record, std::vector<char> &buffer)
{
    buffer = AccountBuffer();
    passwd *account = nullptr;
    return ::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &account) == 0 ? account
                                                                                    : nullptr;
}

/// The home folder of the user's account (not $HOME: the walk below must not end wherever
/// the environment says), as named there and with its links resolved.
QStringList AccountHome()
{
    std::vector<char> buffer;
    passwd record {};
    const passwd *account = AccountEntry(::geteuid(), record, buffer);
    if (!account || !account->pw_dir)
        return {};
    const QString home = QDir::cleanPath(QFile::decodeName(account->pw_dir));
    const QString real = QFileInfo(home).canonicalFilePath();
    return real.isEmpty() || real == home ? QStringList{home} : QStringList{home, real};
}

/// The owner's name and primary group of \a uid; false when the account is unknown.
bool AccountOf(uid_t uid, QByteArray &name, gid_t &group)
{
    std::vector<char> buffer;
    passwd record {};
    const passwd *account = AccountEntry(uid, record, buffer);
    if (!account)
        return false;
    name = account->pw_name ? QByteArray(account->pw_name) : QByteArray();
    group = account->pw_gid;
    return true;
}

/// Whether the group of \a st lets nobody but its owner write: the owner's own primary group
/// (a user-private group, as with umask 002) with no other member listed and no other account
/// that has it as primary group. A group unknown to the account database counts as shared.
bool GroupIsOwnersAlone(const struct stat &st)
{
    QByteArray owner;
    gid_t primary = 0;
    if (!AccountOf(st.st_uid, owner, primary) || primary != st.st_gid)
        return false;
    const long hint = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size_t(std::max(hint, 16384L)));
    group record {};
    group *found = nullptr;
    int rc = 0;
    while ((rc = ::getgrgid_r(st.st_gid, &record, buffer.data(), buffer.size(), &found))
           == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found)
        return false;
    for (char **member = found->gr_mem; member && *member; ++member)
        if (owner != *member)
            return false;
    // Accounts of that primary group: the walk over the account database is not reentrant.
    static std::mutex walking;
    const std::lock_guard<std::mutex> lock(walking);
    std::vector<char> entry = AccountBuffer();
    bool alone = true;
    ::setpwent();
    passwd account {};
    passwd *next = nullptr;
    while (alone && ::getpwent_r(&account, entry.data(), entry.size(), &next) == 0 && next)
        alone = next->pw_gid != st.st_gid || next->pw_uid == st.st_uid;
    ::endpwent();
    return alone;
}

/// One step of the walk to the key file: \a name looked up in \a folder (descriptor \a fd,
/// reached as \a where with every link resolved). Whoever may change that folder may put
/// another entry in the name's place, so the folder must belong to the user or root and be
/// writable by nobody else: not by others, and through its group only when that group is its
/// owner's alone. A sticky folder (as /tmp) may be writable by others when the entry looked
/// up is the user's or root's (nobody else may then rename or remove it); a folder of another
/// user found there is refused at the next step on its own. The key file's own folder may
/// not be shared in any way. \a child is the entry's status, null when it is missing.
void CheckLookup(int fd, const QString &where, bool keyFolder, const struct stat *child)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw EStoredPasswordError(
            QStringLiteral("Cannot look at the folder \"%1\" of the password key file. %2")
                .arg(where, SystemText(errno)));
    const QString place = keyFolder ? QStringLiteral("of") : QStringLiteral("above");
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        throw EStoredPasswordError(
            QStringLiteral("The folder \"%1\" %2 the password key file belongs to another user "
                           "(uid %3); the key is not kept there. Name a key file in a private "
                           "folder.")
                .arg(where, place)
                .arg(st.st_uid));
    const bool sheltered = !keyFolder && (st.st_mode & S_ISVTX) != 0 && child
                           && (child->st_uid == ::geteuid() || child->st_uid == 0
                               || S_ISDIR(child->st_mode));
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0;
    const bool groupWrites = (st.st_mode & S_IWGRP) != 0;
    if (!sheltered && (othersWrite || (groupWrites && !GroupIsOwnersAlone(st))))
        throw EStoredPasswordError(
            QStringLiteral("The folder \"%1\" %2 the password key file may be changed by other "
                           "users (mode %3); the key is not kept there. Name a key file in a "
                           "private folder.")
                .arg(where, place, ModeText(st.st_mode)));
}

/// Whether lookups in \a where need no check: folders above the account's home are the
/// system's (as ssh sees them).
bool AboveHome(const QString &where, const QStringList &homes)
{
    for (const QString &home : homes)
        if (home != where
            && (where == QLatin1String("/") || home.startsWith(where + QLatin1Char('/'))))
            return true;
    return false;
}

QString Joined(const QString &where, const QString &name)
{
    return where == QLatin1String("/") ? where + name : where + QLatin1Char('/') + name;
}

/// Creates the key file \a name in the checked folder \a dir atomically: a fully written
/// file under a temporary name takes the final name only when nobody has it yet, so
/// concurrent first uses agree on one key, and the key never has a second name.
void CreateKeyFile(int dir, const QByteArray &name, const QString &path)
{
    QByteArray key(KeySize, '\0');
    unsigned char tag[6];
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KeySize) != 1
        || RAND_bytes(tag, sizeof tag) != 1)
        throw EStoredPasswordError(QStringLiteral("No random bytes for a password key."));
    const QByteArray temp =
        name + ".new-" + QByteArray(reinterpret_cast<const char *>(tag), sizeof tag).toHex();
    const int fd = ::openat(dir, temp.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EStoredPasswordError(QStringLiteral("Cannot create the password key file "
                                                  "\"%1\". %2")
                                       .arg(path, SystemText(errno)));
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key) && ::fsync(fd) == 0;
    ::close(fd);
    int rc = written ? ::renameat2(dir, temp.constData(), dir, name.constData(),
                                   RENAME_NOREPLACE)
                     : -1;
    int error = errno;
    if (written && rc != 0 && (error == EINVAL || error == ENOSYS || error == ENOTSUP)) {
        // A file system without the exclusive rename: linked, then the temporary name goes.
        rc = ::linkat(dir, temp.constData(), dir, name.constData(), 0);
        error = errno;
    }
    ::unlinkat(dir, temp.constData(), 0);
    if (!written || (rc != 0 && error != EEXIST))
        throw EStoredPasswordError(QStringLiteral("Cannot create the password key file "
                                                  "\"%1\". %2")
                                       .arg(path, SystemText(error)));
}

/// Opens the key file \a path for reading, or with \a create makes it (and the folders
/// missing on its way, private) first. Walks from the root one name at a time, each looked up
/// without following links in the folder just checked, and resolves links itself, so that
/// what is opened is what was checked: no folder on the way can be swapped between the check
/// and the open. The descriptor read is checked again. An invalid descriptor: no key file
/// (only without \a create).
TFd OpenKeyFile(const QString &path, bool create)
{
    const QStringList homes = AccountHome();
    QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pending.isEmpty())
        throw KeyFileNotRegular(path);
    TFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    QString where = QStringLiteral("/");
    int links = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (!dir.Valid())
            throw KeyFileUnreadable(path, errno);
        const bool last = pending.isEmpty();
        // The key's own folder is checked wherever it is.
        const bool checked = last || !AboveHome(where, homes);
        const QByteArray native = QFile::encodeName(name);
        TFd child(::openat(dir.Get(), native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!child.Valid()) {
            const int error = errno;
            if (error != ENOENT || name == QLatin1String(".."))
                throw KeyFileUnreadable(path, error);
            if (checked)
                CheckLookup(dir.Get(), where, last, nullptr);
            if (!create)
                return TFd();
            if (last)
                CreateKeyFile(dir.Get(), native, path);
            else if (::mkdirat(dir.Get(), native.constData(), 0700) != 0 && errno != EEXIST)
                throw EStoredPasswordError(
                    QStringLiteral("Cannot create the folder \"%1\" of the password key file. "
                                   "%2")
                        .arg(Joined(where, name), SystemText(errno)));
            child = TFd(::openat(dir.Get(), native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!child.Valid())
                throw KeyFileUnreadable(path, errno);
        }
        struct stat st {};
        if (::fstat(child.Get(), &st) != 0)
            throw KeyFileUnreadable(path, errno);
        if (checked)
            CheckLookup(dir.Get(), where, last && name != QLatin1String(".."), &st);
        if (name == QLatin1String("..")) {
            dir = std::move(child);
            where = where == QLatin1String("/") ? where : QFileInfo(where).path();
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40)
                throw EStoredPasswordError(
                    QStringLiteral("Too many links on the way to the password key file "
                                   "\"%1\".")
                        .arg(path));
            std::vector<char> target(size_t(PATH_MAX) + 1);
            const ssize_t n = ::readlinkat(child.Get(), "", target.data(), target.size());
            if (n <= 0 || size_t(n) >= target.size())
                throw KeyFileUnreadable(path, n < 0 ? errno : ENAMETOOLONG);
            const QString to = QFile::decodeName(QByteArray(target.data(), qsizetype(n)));
            pending = to.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            if (to.startsWith(QLatin1Char('/'))) {
                dir = TFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                where = QStringLiteral("/");
            }
            if (pending.isEmpty())   // a link to "/"
                throw KeyFileNotRegular(path);
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode))
                throw EStoredPasswordError(
                    QStringLiteral("\"%1\" on the way to the password key file is not a folder.")
                        .arg(Joined(where, name)));
            dir = std::move(child);
            where = Joined(where, name);
            continue;
        }
        // The key file itself. Anything but a regular file is refused before it is opened:
        // a pipe would wait for a writer, a device could give anything.
        if (!S_ISREG(st.st_mode))
            throw KeyFileNotRegular(path);
        if (g_keyFileOpenHook)
            g_keyFileOpenHook(Joined(where, name));
        // Opened in the folder just checked, never through a link: whatever stands under the
        // name now is what the checks below look at.
        TFd key(::openat(dir.Get(), native.constData(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!key.Valid()) {
            const int error = errno;
            if (error == ELOOP)
                throw EStoredPasswordError(
                    QStringLiteral("The password key file \"%1\" was replaced by a link while "
                                   "it was opened; it is not used.")
                        .arg(path));
            throw KeyFileUnreadable(path, error);
        }
        return key;
    }
    throw KeyFileNotRegular(path);
}

/// The key file named by the variable or the default; a relative name is refused (it would
/// be a key of its own in every working folder).
QString KeyFilePath()
{
    const QString path = StoredPasswordKeyFile();
    if (QFileInfo(path).isRelative())
        throw EStoredPasswordError(
            QStringLiteral("%1 names the password key file by the relative path \"%2\"; every "
                           "working folder would have a key of its own. Name it by an absolute "
                           "path.")
                .arg(QLatin1String(StoredPasswordKeyFileVariable), path));
    return QDir::cleanPath(path);
}

/// The key; with \a create a missing key file is created, otherwise a missing file is empty.
QByteArray ReadKey(bool create)
{
    const QString path = KeyFilePath();
    // Others who may change a folder on the way may remove or replace the key in it (and
    // with it every stored password), or put their own key there before it exists.
    const TFd fd = OpenKeyFile(path, create);
    if (!fd.Valid())
        return QByteArray();
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw KeyFileNotRegular(path);
    // As with ssh keys: a key others may read or replace protects nothing.
    if (st.st_uid != ::geteuid())
        throw EStoredPasswordError(
            QStringLiteral("The password key file \"%1\" belongs to another user; it is not "
                           "used.")
                .arg(path));
    if ((st.st_mode & 077) != 0)
        throw EStoredPasswordError(
            QStringLiteral("The password key file \"%1\" may be read or changed by other "
                           "users (mode %2); it is not used. Make it private: chmod 600.")
                .arg(path)
                .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    // Another name of the file lies in a folder nobody checked.
    if (st.st_nlink != 1)
        throw EStoredPasswordError(
            QStringLiteral("The password key file \"%1\" has %2 names (hard links); it is not "
                           "used. Keep the key under one name only.")
                .arg(path)
                .arg(qulonglong(st.st_nlink)));
    QByteArray key(KeySize + 1, '\0');
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd.Get(), key.data() + got, size_t(key.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    if (got != KeySize)
        throw EStoredPasswordError(
            QStringLiteral("The password key file \"%1\" is damaged.").arg(path));
    key.truncate(KeySize);
    return key;
}

struct TCipherFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipher = std::unique_ptr<EVP_CIPHER_CTX, TCipherFree>;

const QByteArray &Aad()
{
    static const QByteArray aad = ProtectedMarker.toLatin1();
    return aad;
}

QByteArray Protect(const QByteArray &plain, const QByteArray &key)
{
    QByteArray nonce(NonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NonceSize) != 1)
        throw EStoredPasswordError(QStringLiteral("No random bytes for a password."));
    TCipher ctx(EVP_CIPHER_CTX_new());
    QByteArray out(plain.size() + 16, '\0');
    int len = 0;
    int total = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                             reinterpret_cast<const unsigned char *>(Aad().constData()),
                             int(Aad().size())) == 1
        && EVP_EncryptUpdate(ctx.get(), o, &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()),
                             int(plain.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), o + total, &len) == 1;
    total += len;
    QByteArray tag(TagSize, '\0');
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) == 1;
    if (!ok)
        throw EStoredPasswordError(QStringLiteral("The password could not be protected."));
    out.truncate(total);
    return nonce + out + tag;
}

bool Unprotect(const QByteArray &blob, const QByteArray &key, QByteArray &plain)
{
    if (blob.size() < NonceSize + TagSize)
        return false;
    const QByteArray nonce = blob.left(NonceSize);
    const QByteArray cipher = blob.mid(NonceSize, blob.size() - NonceSize - TagSize);
    QByteArray tag = blob.right(TagSize);
    TCipher ctx(EVP_CIPHER_CTX_new());
    plain = QByteArray(cipher.size() + 16, '\0');
    int len = 0;
    int total = 0;
    auto *o = reinterpret_cast<unsigned char *>(plain.data());
    bool ok = ctx
        && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                             reinterpret_cast<const unsigned char *>(Aad().constData()),
                             int(Aad().size())) == 1
        && EVP_DecryptUpdate(ctx.get(), o, &len,
                             reinterpret_cast<const unsigned char *>(cipher.constData()),
                             int(cipher.size())) == 1;
    total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), o + total, &len) == 1;
    if (!ok)
        return false;
    plain.truncate(total + len);
    return true;
}

/// Password bytes of the older coded form: UTF-8 when valid, else the single-byte code page
/// such files were written in.
QString BytesToPassword(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

int XXValue(QChar c)
{
    const char *p = c.unicode() < 128 && c.unicode() > 0
        ? std::strchr(XXAlphabet, char(c.unicode())) : nullptr;
    return p ? int(p - XXAlphabet) : -1;
}

} // namespace

void SetKeyFileOpenHook(TKeyFileOpenHook hook) { g_keyFileOpenHook = hook; }

QString StoredPasswordKeyFile()
{
    const QString fromEnv = qEnvironmentVariable(StoredPasswordKeyFileVariable);
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Orrivane/stored-password.key"));
}

QString EncodeStoredPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    const QByteArray blob = Protect(password.toUtf8(), ReadKey(true));
    return ProtectedMarker + QString::fromLatin1(blob.toBase64());
}

QString DecodeStoredPassword(const QString &stored)
{
    if (stored.startsWith(ProtectedMarker)) {
        const QByteArray key = ReadKey(false);
        const auto decoded = QByteArray::fromBase64Encoding(
            stored.mid(ProtectedMarker.size()).toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        QByteArray plain;
        if (key.isEmpty() || !decoded || !Unprotect(*decoded, key, plain))
            throw EStoredPasswordError(UndecodableText());
        return QString::fromUtf8(plain);
    }
    if (stored.startsWith(CodedMarker)) {
        const QString rest = stored.mid(CodedMarker.size());
        if (rest.isEmpty())
            return QString();
        QByteArray bytes;
        return XXDecode(rest, bytes) ? BytesToPassword(bytes) : stored;
    }
    return stored;
}

QString XXEncode(const QByteArray &bytes)
{
    QString out;
    for (qsizetype start = 0; start < bytes.size(); start += 45) {
        const QByteArray line = bytes.mid(start, 45);
        if (start > 0)
            out += QLatin1String("\r\n");
        out += QLatin1Char(XXAlphabet[line.size()]);
        for (qsizetype i = 0; i < line.size(); i += 3) {
            const uchar b0 = uchar(line[i]);
            const uchar b1 = i + 1 < line.size() ? uchar(line[i + 1]) : 0;
            const uchar b2 = i + 2 < line.size() ? uchar(line[i + 2]) : 0;
            out += QLatin1Char(XXAlphabet[b0 >> 2]);
            out += QLatin1Char(XXAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
            out += QLatin1Char(XXAlphabet[((b1 & 15) << 2) | (b2 >> 6)]);
            out += QLatin1Char(XXAlphabet[b2 & 63]);
        }
    }
    return out;
}

bool XXDecode(const QString &text, QByteArray &bytes)
{
    bytes.clear();
    qsizetype pos = 0;
    const qsizetype n = text.size();
    bool any = false;
    while (pos < n) {
        while (pos < n && (text[pos] == u'\r' || text[pos] == u'\n'))
            ++pos;
        if (pos >= n)
            break;
        const int count = XXValue(text[pos++]);
        if (count < 0 || count > 45)
            return false;
        const qsizetype chars = (count + 2) / 3 * 4;
        if (pos + chars > n)
            return false;
        QByteArray line;
        for (qsizetype i = 0; i < chars; i += 4) {
            int v[4];
            for (int j = 0; j < 4; ++j) {
                v[j] = XXValue(text[pos + i + j]);
                if (v[j] < 0)
                    return false;
            }
            line += char((v[0] << 2) | (v[1] >> 4));
            line += char(((v[1] & 15) << 4) | (v[2] >> 2));
            line += char(((v[2] & 3) << 6) | v[3]);
        }
        pos += chars;
        bytes += line.left(count);
        any = any || count > 0;
    }
    return any;
}
