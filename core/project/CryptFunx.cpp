#include "core/project/CryptFunx.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

/// The key; with \a create a missing key file is created, otherwise a missing file is empty.
QByteArray ReadKey(bool create)
{
    const QString path = StoredPasswordKeyFile();
    // Others who may change the folder may remove or replace the key in it (and with it
    // every stored password), or put their own key there before it exists.
    const QString folder = QFileInfo(path).absolutePath();
    struct stat folderStat {};
    if (::stat(QFile::encodeName(folder).constData(), &folderStat) == 0
        && (folderStat.st_mode & 022) != 0)
        throw EStoredPasswordError(
            QStringLiteral("The folder \"%1\" of the password key file may be changed by other "
                           "users (mode %2); the key is not kept there. Name a key file in a "
                           "private folder.")
                .arg(folder)
                .arg(folderStat.st_mode & 07777, 4, 8, QLatin1Char('0')));
    if (!QFileInfo::exists(path)) {
        if (!create)
            return QByteArray();
        CreateKeyFile(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EStoredPasswordError(QStringLiteral("Cannot read the password key file \"%1\". %2")
                                       .arg(path, file.errorString()));
    // As with ssh keys: a key others may read or replace protects nothing.
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EStoredPasswordError(
            QStringLiteral("The password key file \"%1\" is not a regular file.").arg(path));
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
    const QByteArray key = file.read(KeySize + 1);
    if (key.size() != KeySize)
        throw EStoredPasswordError(
            QStringLiteral("The password key file \"%1\" is damaged.").arg(path));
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
