// Stored-password forms: protected (AES-GCM under the user's key file), coded, plain.

#include "UserFolders.h"
#include "core/project/CryptFunx.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using StoredPassword = UserFolders;

TEST_F(StoredPassword, ProtectedFormRoundTripsAndHidesThePassword)
{
    EXPECT_EQ(EncodeStoredPassword(QString()), QString());
    EXPECT_EQ(DecodeStoredPassword(QString()), QString());

    const QString password = QStringLiteral("s3cr&t <pässwörd> \"x\"");
    const QString stored = EncodeStoredPassword(password);
    EXPECT_TRUE(stored.startsWith(QLatin1String("aesgcm1_"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QLatin1String("s3cr")));
    EXPECT_NE(stored, EncodeStoredPassword(password)); // a fresh nonce every time
    EXPECT_EQ(DecodeStoredPassword(stored), password);

    const QString keyFile = StoredPasswordKeyFile();
    EXPECT_EQ(keyFile, Path(QStringLiteral("home/.config/Orrivane/stored-password.key")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
}

TEST_F(StoredPassword, AnotherKeyOrDamagedTextGivesTheClearError)
{
    const QString stored = EncodeStoredPassword(QStringLiteral("pw"));
    const QString message = QStringLiteral(
        "The stored password cannot be decoded on this computer; enter it again.");
    QString damaged = stored;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
    const QString cases[] = {damaged, QStringLiteral("aesgcm1_"), QStringLiteral("aesgcm1_%%%"),
                             stored.left(20)};
    for (const QString &text : cases) {
        try {
            DecodeStoredPassword(text);
            ADD_FAILURE() << "decoded " << text.toStdString();
        } catch (const EStoredPasswordError &e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // A project saved under another user's key (the variable names the key file).
    qputenv(StoredPasswordKeyFileVariable, Path(QStringLiteral("other/key")).toUtf8());
    EXPECT_THROW(DecodeStoredPassword(stored), EStoredPasswordError);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("other/key")))); // decoding creates none
    const QString other = EncodeStoredPassword(QStringLiteral("pw"));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("other/key"))));
    EXPECT_EQ(DecodeStoredPassword(other), QStringLiteral("pw"));
}

TEST_F(StoredPassword, OlderFormsAreRead)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ciphertext1_4QqJXQaJo"), QStringLiteral("secret")},
        {QStringLiteral("ciphertext1_8QACYQrBrkvNmN+++"), QStringLiteral("pässwörd")},
        {QStringLiteral("ciphertext1_1t47X"), QStringLiteral("\u00e4bc")}, // single-byte file
        {QStringLiteral("ciphertext1_"), QString()},
        {QStringLiteral("ciphertext1_4QqJ!QaJo"), QStringLiteral("ciphertext1_4QqJ!QaJo")},
        {QStringLiteral("ciphertext1_4QqJ"), QStringLiteral("ciphertext1_4QqJ")},
        {QStringLiteral("plain password"), QStringLiteral("plain password")},
    };
    for (const auto &[stored, password] : cases)
        EXPECT_EQ(DecodeStoredPassword(stored), password) << stored.toStdString();
    EXPECT_EQ(XXEncode(QByteArray("secret")), QStringLiteral("4QqJXQaJo"));
    QByteArray bytes;
    const QByteArray longText(100, 'z');
    ASSERT_TRUE(XXDecode(XXEncode(longText), bytes));
    EXPECT_EQ(bytes, longText);
}

TEST_F(StoredPassword, ConcurrentFirstUseAgreesOnOneKey)
{
    QString stored[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&stored, i] {
            stored[i] = EncodeStoredPassword(QStringLiteral("pw%1").arg(i));
        });
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DecodeStoredPassword(stored[i]), QStringLiteral("pw%1").arg(i));
}

TEST_F(StoredPassword, OnlyFoldersItCreatesAreMadePrivateAndUnsafeKeyFilesAreRefused)
{
    auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // An existing folder (shared, or the user's home) keeps its mode.
    const QString shared = Path(QStringLiteral("shared"));
    ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0755), 0);
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    qputenv(StoredPasswordKeyFileVariable, (shared + QStringLiteral("/key")).toUtf8());
    EncodeStoredPassword(QStringLiteral("pw"));
    EXPECT_EQ(mode(shared), 0755u);
    EXPECT_EQ(mode(shared + QStringLiteral("/key")), 0600u);

    // Folders it creates are private, every level of them.
    const QString nested = Path(QStringLiteral("new/a/b"));
    qputenv(StoredPasswordKeyFileVariable, (nested + QStringLiteral("/key")).toUtf8());
    EncodeStoredPassword(QStringLiteral("pw"));
    for (const char *folder : {"new", "new/a", "new/a/b"})
        EXPECT_EQ(mode(Path(QString::fromLatin1(folder))), 0700u) << folder;

    // A key file others may read or write is refused, naming the file; so is a file
    // standing for the key that is not a regular file.
    const QString key = nested + QStringLiteral("/key");
    const QString stored = EncodeStoredPassword(QStringLiteral("pw"));
    for (unsigned bits : {0644u, 0620u, 0604u}) {
        ::chmod(QFile::encodeName(key).constData(), bits);
        for (bool encode : {true, false}) {
            try {
                encode ? EncodeStoredPassword(QStringLiteral("pw")) : DecodeStoredPassword(stored);
                ADD_FAILURE() << "mode " << std::oct << bits << " accepted";
            } catch (const EStoredPasswordError &e) {
                EXPECT_TRUE(e.Message().contains(key)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QStringLiteral("chmod 600")));
            }
        }
    }
    ::chmod(QFile::encodeName(key).constData(), 0600);
    EXPECT_EQ(DecodeStoredPassword(stored), QStringLiteral("pw"));

    // A folder others may change (a shared one like /tmp, sticky or not) is refused for the
    // key, whether the key exists there or would be made there.
    for (unsigned bits : {01777u, 0777u, 0775u}) {
        ::chmod(QFile::encodeName(shared).constData(), bits);
        for (bool encode : {true, false}) {
            qputenv(StoredPasswordKeyFileVariable, (shared + QStringLiteral("/key")).toUtf8());
            const QString message = testsupport::MessageOf<EStoredPasswordError>([&] {
                encode ? (void)EncodeStoredPassword(QStringLiteral("pw"))
                       : (void)DecodeStoredPassword(stored);
            });
            EXPECT_TRUE(message.startsWith(QStringLiteral("The folder \"%1\" of the password key "
                                                          "file may be changed by other users")
                                               .arg(shared)))
                << std::oct << bits << " " << message.toStdString();
        }
    }
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    qputenv(StoredPasswordKeyFileVariable, key.toUtf8());

    // A key file of another user (only root can make one here).
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(key).constData(), 65534, 65534), 0);
        try {
            DecodeStoredPassword(stored);
            ADD_FAILURE() << "another user's key file accepted";
        } catch (const EStoredPasswordError &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("The password key file \"%1\" belongs to another user; it "
                                     "is not used.")
                          .arg(key));
        }
    }
}
