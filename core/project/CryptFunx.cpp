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
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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

/// Creates the missing folders of \a folder, each private (0700). A folder that exists keeps
/// its mode: it may be a shared folder or the user's home.
void MakePrivateFolders(const QString &folder)
{
    const QString parent = QFileInfo(folder).path();
    if (QFileInfo(folder).isDir() || parent == folder)
        return;
    MakePrivateFolders(parent);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw EStoredPasswordError(
            QStringLiteral("Cannot create the folder \"%1\" of the password key file. %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
}

/// Creates the key file atomically: a fully written temporary file is linked to the final
/// name, so concurrent first uses agree on one key.
void CreateKeyFile(const QString &path)
{
    MakePrivateFolders(QFileInfo(path).absolutePath());
    QByteArray key(KeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), KeySize) != 1)
        throw EStoredPasswordError(QStringLiteral("No random bytes for a password key."));
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw EStoredPasswordError(
            QStringLiteral("Cannot create the password key file \"%1\".").arg(path));
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key) && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked =
        written && ::link(temp.constData(), QFile::encodeName(path).constData()) == 0;
    const int linkError = errno;
    ::unlink(temp.constData());
    if (!linked && !(written && linkError == EEXIST))
        throw EStoredPasswordError(
            QStringLiteral("Cannot create the password key file \"%1\".").arg(path));
}

QString ModeText(mode_t mode) { return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')); }

/// The home folder of the user's account (not $HOME: the walk below must not end wherever
/// the environment says).
QString AccountHome()
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(std::max(hint, 16384L)));
    passwd record {};
    passwd *account = nullptr;
    if (::getpwuid_r(::geteuid(), &record, buffer.data(), buffer.size(), &account) == 0
        && account && account->pw_dir)
        return QDir::cleanPath(QFile::decodeName(account->pw_dir));
    return QString();
}

/// Refuses \a folder, the folder that holds the key file, when anyone but the user may
/// change what is in it.
void CheckKeyFolder(const QString &folder, const struct stat &st)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        throw EStoredPasswordError(
            QStringLiteral("The folder \"%1\" of the password key file belongs to another user "
                           "(uid %2); the key is not kept there. Name a key file in a private "
                           "folder.")
                .arg(folder)
                .arg(st.st_uid));
    if ((st.st_mode & 022) != 0)
        throw EStoredPasswordError(
            QStringLiteral("The folder \"%1\" of the password key file may be changed by other "
                           "users (mode %2); the key is not kept there. Name a key file in a "
                           "private folder.")
                .arg(folder, ModeText(st.st_mode)));
}

/// Every folder above the key file's own, from its folder's parent up to the account's home
/// or the root: owned by the user or root, and writable by nobody else, unless it is sticky
/// and what lies below it on the way is the user's (or root's), so that nobody else can
/// rename or remove it. Folders not made yet are left out (they are made private).
void CheckFoldersAbove(const QString &keyFolder)
{
    const QString home = AccountHome();
    QString child = QDir::cleanPath(keyFolder);
    struct stat childStat {};
    bool childKnown = ::stat(QFile::encodeName(child).constData(), &childStat) == 0;
    while (child != QLatin1String("/") && child != home) {
        const QString folder = QFileInfo(child).path();
        if (folder == child)
            break;
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw EStoredPasswordError(
                    QStringLiteral("\"%1\" on the way to the password key file is not a folder.")
                        .arg(folder));
            if (st.st_uid != ::geteuid() && st.st_uid != 0)
                throw EStoredPasswordError(
                    QStringLiteral("The folder \"%1\" above the password key file belongs to "
                                   "another user (uid %2); the key is not kept there. Name a key "
                                   "file in a private folder.")
                        .arg(folder)
                        .arg(st.st_uid));
            const bool sheltered = (st.st_mode & S_ISVTX) != 0 && childKnown
                                   && (childStat.st_uid == ::geteuid() || childStat.st_uid == 0);
            if ((st.st_mode & 022) != 0 && !sheltered)
                throw EStoredPasswordError(
                    QStringLiteral("The folder \"%1\" above the password key file may be changed "
                                   "by other users (mode %2); the key is not kept there. Name a "
                                   "key file in a private folder.")
                        .arg(folder, ModeText(st.st_mode)));
            childStat = st;
            childKnown = true;
        } else {
            childKnown = false;
        }
        child = folder;
    }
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
    // with it every stored password), or put their own key there before it exists. Both the
    // path as named and, through links, the file it comes to are checked.
    const QString folder = QFileInfo(path).absolutePath();
    struct stat folderStat {};
    if (::stat(QFile::encodeName(folder).constData(), &folderStat) == 0)
        CheckKeyFolder(folder, folderStat);
    CheckFoldersAbove(folder);
    struct stat named {};
    if (::lstat(QFile::encodeName(path).constData(), &named) != 0) {
        if (!create)
            return QByteArray();
        CreateKeyFile(path);
    }
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        throw EStoredPasswordError(QStringLiteral("Cannot read the password key file \"%1\". %2")
                                       .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT))));
    if (real != path) {
        const QString realFolder = QFileInfo(real).path();
        struct stat st {};
        if (::stat(QFile::encodeName(realFolder).constData(), &st) == 0)
            CheckKeyFolder(realFolder, st);
        CheckFoldersAbove(realFolder);
    }
    // Anything but a regular file is refused before it is opened: a pipe would wait for a
    // writer, a device could give anything.
    struct stat st {};
    const QByteArray native = QFile::encodeName(real);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EStoredPasswordError(
            QStringLiteral("The password key file \"%1\" is not a regular file.").arg(path));
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw EStoredPasswordError(QStringLiteral("Cannot read the password key file \"%1\". %2")
                                       .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct TCloser
    {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    // (Replaced between the look and the open: what was opened is looked at again.)
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EStoredPasswordError(
            QStringLiteral("The password key file \"%1\" is not a regular file.").arg(path));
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
    QByteArray key(KeySize + 1, '\0');
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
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
