// Stored-password forms: protected (AES-GCM under the user's key file), coded, plain.

#include "UserFolders.h"
#include "core/project/CryptFunx.h"
#include "tests/support/QStringPrint.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

using StoredPassword = UserFolders;

TEST_F(StoredPassword, ProtectedFormRoundTripsAndHidesThePassword)
{
    // An empty password stays empty text both ways and does not get the "aesgcm1_" prefix.
    EXPECT_EQ(EncodeStoredPassword(QString()), QString());
    EXPECT_EQ(DecodeStoredPassword(QString()), QString());

    // The password mixes characters that XML escapes with non-ASCII letters, so a loss in either
    // the text encoding or the stored form would show in the round trip.
    const QString password = QStringLiteral("s3cr&t <pässwörd> \"x\"");
    const QString stored = EncodeStoredPassword(password);
    EXPECT_TRUE(stored.startsWith(QLatin1String("aesgcm1_"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QLatin1String("s3cr")));
    EXPECT_NE(stored, EncodeStoredPassword(password)); // a fresh nonce every time
    EXPECT_EQ(DecodeStoredPassword(stored), password);

    // The key file exists by now because the first encoding of a non-empty password made it; the
    // checks below look at that file.
    const QString keyFile = StoredPasswordKeyFile();
    EXPECT_EQ(keyFile, Path(QStringLiteral("home/.config/Orrivane/stored-password.key")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The hand-written key files in the tests below have the same 32 bytes, so they pass as keys
    // and differ in nothing but their layout or content.
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
}

TEST_F(StoredPassword, AnotherKeyOrDamagedTextGivesTheClearError)
{
    const QString stored = EncodeStoredPassword(QStringLiteral("pw"));
    // One message covers a wrong key, damaged text and cut text alike, so the user is told what to
    // do and not which step failed.
    const QString message = QStringLiteral(
        "The stored password cannot be decoded on this computer; enter it again.");
    QString damaged = stored;
    // The character becomes "A", or "B" if it was "A" already. The stored text differs from run to
    // run, and a fixed replacement would sometimes change nothing.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
    // Besides the damaged text these are a bare prefix, a prefix followed by characters that are
    // no encoded data, and a text cut to 20 characters, which leaves 12 after the 8 of the prefix.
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
    // The variable now names a file that does not exist. Decoding has to fail on that and must not
    // make a key, since a new key could not decode the old text anyway.
    EXPECT_THROW(DecodeStoredPassword(stored), EStoredPasswordError);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("other/key")))); // decoding creates none
    // Encoding, unlike decoding, makes the missing key file together with its folder.
    const QString other = EncodeStoredPassword(QStringLiteral("pw"));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("other/key"))));
    EXPECT_EQ(DecodeStoredPassword(other), QStringLiteral("pw"));
}

TEST_F(StoredPassword, OlderFormsAreRead)
{
    // Text after the older prefix that does not decode, because of a foreign character such as "!"
    // or because it is cut short, is taken as a plain password and comes back whole, prefix
    // included. The same goes for text without a known prefix, so these forms raise no error.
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
    // XXDecode reports success through its return value and puts the bytes into its second
    // argument.
    ASSERT_TRUE(XXDecode(XXEncode(longText), bytes));
    EXPECT_EQ(bytes, longText);
}

TEST_F(StoredPassword, ConcurrentFirstUseAgreesOnOneKey)
{
    // Each thread writes its own element, so the array needs no lock, and it is read after the
    // joins.
    QString stored[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&stored, i] {
            // The index is captured by value, because the loop variable moves on while the thread
            // runs.
            stored[i] = EncodeStoredPassword(QStringLiteral("pw%1").arg(i));
        });
    for (auto &t : threads)
        t.join();
    // If two threads had each kept a key of their own, the text made with the key that did not end
    // up in the file would fail to decode here.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DecodeStoredPassword(stored[i]), QStringLiteral("pw%1").arg(i));
}

TEST_F(StoredPassword, OnlyFoldersItCreatesAreMadePrivateAndUnsafeKeyFilesAreRefused)
{
    // The mask 07777 keeps the sticky and set-id bits in view. A path that cannot be looked up
    // gives 0, which matches none of the expected modes.
    auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // An existing folder (shared, or the user's home) keeps its mode.
    const QString shared = Path(QStringLiteral("shared"));
    // The umask can take bits away from the mode given to mkdir, so the chmod after it sets the
    // exact value that is checked later.
    ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0755), 0);
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    qputenv(StoredPasswordKeyFileVariable, (shared + QStringLiteral("/key")).toUtf8());
    EncodeStoredPassword(QStringLiteral("pw"));
    EXPECT_EQ(mode(shared), 0755u);
    EXPECT_EQ(mode(shared + QStringLiteral("/key")), 0600u);

    // Folders it creates are private, every level of them.
    const QString nested = Path(QStringLiteral("new/a/b"));
    // The three folders do not exist yet, so this encoding has to create the whole chain before it
    // can write the key.
    qputenv(StoredPasswordKeyFileVariable, (nested + QStringLiteral("/key")).toUtf8());
    EncodeStoredPassword(QStringLiteral("pw"));
    for (const char *folder : {"new", "new/a", "new/a/b"})
        EXPECT_EQ(mode(Path(QString::fromLatin1(folder))), 0700u) << folder;

    // A key file others may read or write is refused, naming the file; so is a file
    // standing for the key that is not a regular file.
    const QString key = nested + QStringLiteral("/key");
    // This text must be made while the key still has mode 0600, because the loop below opens the
    // modes and then decodes it.
    const QString stored = EncodeStoredPassword(QStringLiteral("pw"));
    // The modes cover reading by the group and others (0644), writing by the group alone (0620)
    // and reading by others alone (0604).
    for (unsigned bits : {0644u, 0620u, 0604u}) {
        ::chmod(QFile::encodeName(key).constData(), bits);
        for (bool encode : {true, false}) {
            try {
                encode ? EncodeStoredPassword(QStringLiteral("pw")) : DecodeStoredPassword(stored);
                ADD_FAILURE() << "mode " << std::oct << bits << " accepted";
            } catch (const EStoredPasswordError &e) {
                // The message has to name the file and the command that cures it, since the user
                // is the one who must act.
                EXPECT_TRUE(e.Message().contains(key)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QStringLiteral("chmod 600")));
            }
        }
    }
    ::chmod(QFile::encodeName(key).constData(), 0600);
    // With the mode put back the old text decodes again, so the refusals left the key's content
    // untouched.
    EXPECT_EQ(DecodeStoredPassword(stored), QStringLiteral("pw"));

    // A folder others may change (a shared one like /tmp, sticky or not, or one writable
    // through a group of other users) is refused for the key, whether the key exists there or
    // would be made there.
    for (unsigned bits : {01777u, 0777u, 0775u}) {
        // The group "nogroup" is not root's own (the tests run as root in CI).
        if (bits == 0775u
            && (::geteuid() != 0
                || ::chown(QFile::encodeName(shared).constData(), uid_t(-1), 65534) != 0))
            continue;
        ::chmod(QFile::encodeName(shared).constData(), bits);
        // The key made in this folder earlier is still there with mode 0600, so the folder's own
        // mode is what causes the refusal.
        for (bool encode : {true, false}) {
            qputenv(StoredPasswordKeyFileVariable, (shared + QStringLiteral("/key")).toUtf8());
            const QString message = testsupport::MessageOf<EStoredPasswordError>([&] {
                encode ? (void)EncodeStoredPassword(QStringLiteral("pw"))
                       : (void)DecodeStoredPassword(stored);
            });
            // The stored text was made with the key in the nested folder. Getting the message
            // about the folder, and not the one about text that cannot be decoded, shows that the
            // folder is judged before the key is used.
            EXPECT_TRUE(message.startsWith(QStringLiteral("The folder \"%1\" of the password key "
                                                          "file may be changed by other users")
                                               .arg(shared)))
                << std::oct << bits << " " << message.toStdString();
        }
    }
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    // The last check goes back to the nested key, whose folders are private again in no need of
    // change.
    qputenv(StoredPasswordKeyFileVariable, key.toUtf8());

    // A key file of another user (only root can make one here).
    if (::geteuid() == 0) {
        // The mode stays 0600 and root could read the file regardless, so the owner is the one
        // thing left to refuse.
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

TEST_F(StoredPassword, EveryUnsafeKeyFileLayoutIsRefusedAtOnceWithItsReason)
{
    // Each layout names the key file through the variable; one that is safe is taken, every
    // other one is refused for encoding and decoding alike, naming what is wrong, and none
    // waits (a pipe as the key would wait for a writer that never comes).
    const QString stored = EncodeStoredPassword(QStringLiteral("pw"));   // the default key
    auto path = [this](const char *relative) { return Path(QString::fromLatin1(relative)); };
    // The folder is made with 0700 and then given its exact mode, free of the umask. A gid of -1
    // leaves the group as it is, and the owner is the current user unless one is named.
    auto folder = [&](const char *relative, unsigned mode, uid_t owner = ::geteuid()) {
        const QByteArray name = QFile::encodeName(path(relative));
        EXPECT_EQ(::mkdir(name.constData(), 0700), 0) << relative;
        EXPECT_EQ(::chmod(name.constData(), mode), 0);
        EXPECT_EQ(::chown(name.constData(), owner, gid_t(-1)), 0);
    };
    // The file has a valid length and mode 0600, so a refusal comes from the layout around it and
    // not from the key itself.
    auto key = [&](const char *relative) {
        QFile file(path(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(32, 'k'));
        file.close();
        ::chmod(QFile::encodeName(path(relative)).constData(), 0600);
    };
    // Both ends are full paths under the test's folder, so the link does not depend on the folder
    // it lies in; the relative link is made by hand in its own layout.
    auto link = [&](const char *to, const char *at) {
        EXPECT_EQ(::symlink(QFile::encodeName(path(to)).constData(),
                            QFile::encodeName(path(at)).constData()),
                  0);
    };
    const uid_t nobody = 65534;
    struct TLayout
    {
        const char *Name;
        bool NeedsRoot;   ///< another user's folder can be made only by root
        // Make runs when the loop reaches the layout, after the check for root, so a skipped
        // layout creates nothing. The refusal texts are built with the array, which works because
        // path() just forms a name.
        std::function<QString()> Make;   ///< the variable's value
        QString Refusal;                 ///< the start of the message; empty: taken
    };
    const TLayout layouts[] = {
        {"a link to a private file inside a folder anyone may change", false,
         [&] {
             // The link's own folder is private, so a check that stopped there would accept this.
             // The folder the link leads to has to be judged as well.
             folder("open", 0777);
             key("open/key");
             folder("safe", 0700);
             link("open/key", "safe/link");
             return path("safe/link");
         },
         QStringLiteral("The folder \"%1\" of the password key file may be changed by other "
                        "users (mode 0777)")
             .arg(path("open"))},
        {"a link inside a folder anyone may change", false,
         [&] {
             // This is the reverse case: the key lies in a private folder, but anyone could point
             // the link in the open folder somewhere else.
             folder("open2", 0777);
             folder("mine", 0700);
             key("mine/key");
             link("mine/key", "open2/link");
             return path("open2/link");
         },
         QStringLiteral("The folder \"%1\" of the password key file may be changed by other "
                        "users (mode 0777)")
             .arg(path("open2"))},
        {"a private folder of another user", true,
         [&] {
             // The mode 0700 looks private, yet it is private to someone else, who could replace
             // the key at will.
             folder("theirs", 0700, nobody);
             key("theirs/key");
             return path("theirs/key");
         },
         QStringLiteral("The folder \"%1\" of the password key file belongs to another user "
                        "(uid 65534)")
             .arg(path("theirs"))},
        {"a folder of another user further up", true,
         [&] {
             // Others cannot write to this folder, but its owner could rename "mine" away and put
             // another folder in its place, so the owners further up count too.
             folder("up", 0755, nobody);
             folder("up/mine", 0700);
             key("up/mine/key");
             return path("up/mine/key");
         },
         QStringLiteral("The folder \"%1\" above the password key file belongs to another "
                        "user (uid 65534)")
             .arg(path("up"))},
        {"a folder anyone may change further up", false,
         [&] {
             folder("wide", 0777);
             folder("wide/mine", 0700);
             return path("wide/mine/key");   // not made yet: it would be made there
         },
         QStringLiteral("The folder \"%1\" above the password key file may be changed by other "
                        "users (mode 0777)")
             .arg(path("wide"))},
        {"a sticky shared folder above a folder of another user", true,
         [&] {
             // The sticky folder itself is accepted as a parent; the message has to name the other
             // user's folder below it.
             folder("sticky", 01777);
             folder("sticky/theirs", 0755, nobody);
             folder("sticky/theirs/mine", 0700);
             return path("sticky/theirs/mine/key");
         },
         QStringLiteral("The folder \"%1\" above the password key file belongs to another "
                        "user")
             .arg(path("sticky/theirs"))},
        {"a pipe", false,
         [&] {
             folder("pipe", 0700);
             // The pipe has the owner and mode of a proper key file, so its file type alone tells
             // it apart. An ordinary open for reading would block here.
             EXPECT_EQ(::mkfifo(QFile::encodeName(path("pipe/key")).constData(), 0600), 0);
             return path("pipe/key");
         },
         QStringLiteral("The password key file \"%1\" is not a regular file.")
             .arg(path("pipe/key"))},
        {"a folder", false,
         [&] {
             folder("dir", 0700);
             folder("dir/key", 0700);
             return path("dir/key");
         },
         QStringLiteral("The password key file \"%1\" is not a regular file.")
             .arg(path("dir/key"))},
        {"a device", false, [] { return QStringLiteral("/dev/null"); },
         QStringLiteral("The password key file \"/dev/null\" is not a regular file.")},
        {"a relative path", false, [] { return QStringLiteral("keys/key"); },
         QStringLiteral("TARNWICK_KEY_FILE names the password key file by the relative path "
                        "\"keys/key\"; every working folder would have a key of its own.")},
        {"a key file with a second name", false,
         [&] {
             // The second name leads to the same content from another place, and the link count of
             // 2 gives it away.
             folder("two", 0700);
             key("two/key");
             EXPECT_EQ(::link(QFile::encodeName(path("two/key")).constData(),
                              QFile::encodeName(path("two/copy")).constData()),
                       0);
             return path("two/key");
         },
         QStringLiteral("The password key file \"%1\" has 2 names (hard links); it is not used.")
             .arg(path("two/key"))},
        // Taken: a relative link, resolved from the folder it lies in.
        {"a relative link through the folder above", false,
         [&] {
             folder("rel", 0700);
             folder("rel/sub", 0700);
             key("rel/key");
             // Seen from "rel/sub" the link "../key" means "rel/key". Resolved from the working
             // folder of the process it would lead elsewhere.
             EXPECT_EQ(::symlink("../key", QFile::encodeName(path("rel/sub/key")).constData()),
                       0);
             return path("rel/sub/key");
         },
         QString()},
        // Taken: a folder of the user's in a sticky shared folder (as under /tmp) is the
        // user's alone to rename or remove.
        {"a private folder in a sticky shared folder", false,
         [&] {
             // No key is made here. The encoding comes first in the loop below and creates it, so
             // the decoding after it finds one.
             folder("shared", 01777);
             folder("shared/mine", 0700);
             return path("shared/mine/key");
         },
         QString()},
    };
    for (const TLayout &layout : layouts) {
        SCOPED_TRACE(layout.Name);
        if (layout.NeedsRoot && ::geteuid() != 0)
            continue;   // (the tests run as root in CI)
        // Make is called once for each layout, so encoding and decoding meet the same files.
        qputenv(StoredPasswordKeyFileVariable, layout.Make().toUtf8());
        for (bool encode : {true, false}) {
            // The flag is atomic because the test thread polls it while the other thread sets it.
            // The message needs no such care, as it is read after the join.
            std::atomic<bool> done{false};
            QString message;
            std::thread use([&] {
                message = testsupport::MessageOf<EStoredPasswordError>([&] {
                    encode ? (void)EncodeStoredPassword(QStringLiteral("pw"))
                           : (void)DecodeStoredPassword(stored);
                });
                done = true;
            });
            // A guard against a hang, not a measure: a key read that waits is let go by a
            // writer on the pipe so that the test can report it.
            for (int i = 0; i < 1000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The wait above ends after 1000 rounds of 10 ms, about ten seconds, or as soon as the
            // flag is set.
            if (!done) {
                ADD_FAILURE() << "the key file was waited for";
                // With O_NONBLOCK the open fails at once when no reader is waiting on the pipe, so
                // this cannot hang in turn. When a reader is waiting it succeeds, and the close
                // then gives that reader the end of the file.
                const int fd = ::open(QFile::encodeName(path("pipe/key")).constData(),
                                      O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            // The thread has to be joined on every path: destroying a running std::thread ends the
            // program, and the lambda uses locals of this loop.
            use.join();
            if (layout.Refusal.isEmpty()) {
                // Encoding works with whatever accepted key it finds. Decoding gets past the
                // layout checks and then fails on the text, which belongs to the default key.
                if (encode)
                    EXPECT_EQ(message, QStringLiteral("<no exception>"));
                else   // another key than the one the text was made with
                    EXPECT_TRUE(message.startsWith(QStringLiteral("The stored password cannot")))
                        << message.toStdString();
            } else {
                // The comparison covers the start of the message, because some messages go on
                // after the part given in the table.
                EXPECT_TRUE(message.startsWith(layout.Refusal))
                    << (encode ? "encode: " : "decode: ") << message.toStdString();
            }
        }
    }
}

namespace {

// The action for the next key file open; empty means that the hook does nothing. The tests set it
// just before the one read they want to disturb.
std::function<void(const QString &)> g_beforeOpen;

// False means that the file could not be opened or took fewer bytes than given. The file is closed
// on return, so the content is in place for the bind mount that follows.
bool WriteAccountFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void BeforeOpen(const QString &keyFile)
{
    // The action is taken out before it runs, so it happens once, and a key read started from
    // within it would not set it off again.
    if (auto replace = std::exchange(g_beforeOpen, nullptr))
        replace(keyFile);
}

/// Runs \a body on a thread of its own that sees \a group and \a passwd as /etc/group and
/// /etc/passwd: the thread's private mount namespace binds them there, so nothing else on the
/// machine sees them. Empty on success, else why the namespace could not be made.
QString WithAccountFiles(const QString &group, const QString &passwd,
                         const std::function<void()> &body)
{
    // The thread writes this and the caller reads it after the join, so no lock is needed.
    QString why;
    std::thread thread([&] {
        // The byte arrays are kept in variables because mount receives pointers into them.
        const QByteArray g = QFile::encodeName(group), p = QFile::encodeName(passwd);
        // The order matters: unshare gives this thread its own mount table, and making "/" private
        // in it keeps the two binds from spreading back to the rest of the machine. The chain
        // stops at the first call that fails, so errno belongs to that call.
        if (::unshare(CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(g.constData(), "/etc/group", nullptr, MS_BIND, nullptr) != 0
            || ::mount(p.constData(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // The body has to run on this thread, since others still see the real account files. The
        // binds are not undone by hand; they go away with the namespace when the thread ends.
        body();
    });
    thread.join();
    return why;
}

} // namespace

// The key file changed by its owner between the checks and the open: what is read is the
// file the checked folder holds under that name now, looked at through the descriptor read;
// a link put in its place is not followed, and the folder itself cannot be swapped.
TEST_F(StoredPassword, AKeyFileReplacedBetweenTheCheckAndTheOpenIsJudgedAsItIsRead)
{
    SetKeyFileOpenHook(BeforeOpen);
    // The destructor clears the hook however the test is left, also when a failed ASSERT returns
    // early. The action refers to locals of the loop below and must not be called after they are
    // gone.
    struct TUnhook
    {
        ~TUnhook()
        {
            SetKeyFileOpenHook(nullptr);
            g_beforeOpen = nullptr;
        }
    } unhook;
    auto encoded = [](const QString &path) { return QFile::encodeName(path); };
    // The copy holds the same key bytes, so accepting it would still decode the text; what must
    // stop it is the state of the file.
    auto copyKey = [&](const QString &from, const QString &to, unsigned mode) {
        EXPECT_TRUE(QFile::copy(from, to));
        EXPECT_EQ(::chmod(encoded(to).constData(), mode), 0);
    };
    // This key has the right length and mode but other bytes, so reading it by mistake shows up as
    // a text that cannot be decoded.
    auto otherKey = [&](const QString &to) {
        QFile file(to);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(32, 'o'));
        file.close();
        EXPECT_EQ(::chmod(encoded(to).constData(), 0600), 0);
    };
    struct TReplacement
    {
        const char *Name;
        // An ASSERT that fails inside this function leaves the function and not the test; the test
        // still counts it as a failure.
        bool NeedsRoot;
        /// In the hook: the key file's folder and the key file.
        std::function<void(const QString &folder, const QString &key)> Replace;
        QString Refusal;   ///< the start of the message (%1: the key file); empty: "pw" read
    };
    const TReplacement replacements[] = {
        {"a link to the same key in a folder anyone may change", false,
         [&](const QString &folder, const QString &key) {
             // The open folder is made beside the key's folder, so the checked folder keeps its
             // mode and just the entry "key" changes.
             const QString open = folder + QStringLiteral("-open");
             ASSERT_EQ(::mkdir(encoded(open).constData(), 0777), 0);
             ::chmod(encoded(open).constData(), 0777);
             copyKey(key, open + QStringLiteral("/key"), 0600);
             // The old entry has to go first, because QFile::link does not replace an existing
             // file.
             ASSERT_TRUE(QFile::remove(key));
             ASSERT_TRUE(QFile::link(open + QStringLiteral("/key"), key));
         },
         QStringLiteral("The password key file \"%1\" was replaced by a link while it was "
                        "opened; it is not used.")},
        {"the folder swapped for one anyone may change, with another key", false,
         [&](const QString &folder, const QString &) {
             // The checked folder lives on under the name "-old", and a new one with another key
             // takes its path. The expected result is "pw", which needs the original key, so the
             // open has to go through the folder that was checked and not look up the path again.
             ASSERT_EQ(::rename(encoded(folder).constData(),
                                encoded(folder + QStringLiteral("-old")).constData()),
                       0);
             ASSERT_EQ(::mkdir(encoded(folder).constData(), 0777), 0);
             ::chmod(encoded(folder).constData(), 0777);
             otherKey(folder + QStringLiteral("/key"));
         },
         QString()},
        {"a second name of the key", false,
         [&](const QString &folder, const QString &key) {
             ASSERT_EQ(::link(encoded(key).constData(),
                              encoded(folder + QStringLiteral("/copy")).constData()),
                       0);
         },
         QStringLiteral("The password key file \"%1\" has 2 names (hard links); it is not "
                        "used.")},
        {"a copy others may read", false,
         [&](const QString &folder, const QString &key) {
             // The copy is prepared under another name and then renamed over the key, so the name
             // "key" is present throughout and leads to a complete file at any moment.
             copyKey(key, folder + QStringLiteral("/wide"), 0644);
             ASSERT_EQ(::rename(encoded(folder + QStringLiteral("/wide")).constData(),
                                encoded(key).constData()),
                       0);
         },
         QStringLiteral("The password key file \"%1\" may be read or changed by other users "
                        "(mode 644)")},
        {"a pipe", false,
         [&](const QString &, const QString &key) {
             // The checks saw a regular file, so the type has to be judged again after the open,
             // and that open must not wait for a writer.
             ASSERT_TRUE(QFile::remove(key));
             ASSERT_EQ(::mkfifo(encoded(key).constData(), 0600), 0);
         },
         QStringLiteral("The password key file \"%1\" is not a regular file.")},
        {"a copy of another user", true,
         [&](const QString &folder, const QString &key) {
             // The owner is changed before the rename, so the file is already the other user's
             // when it takes the key's place.
             copyKey(key, folder + QStringLiteral("/theirs"), 0600);
             ASSERT_EQ(::chown(encoded(folder + QStringLiteral("/theirs")).constData(), 65534,
                               65534),
                       0);
             ASSERT_EQ(::rename(encoded(folder + QStringLiteral("/theirs")).constData(),
                                encoded(key).constData()),
                       0);
         },
         QStringLiteral("The password key file \"%1\" belongs to another user; it is not "
                        "used.")},
    };
    int round = 0;
    for (const TReplacement &r : replacements) {
        SCOPED_TRACE(r.Name);
        if (r.NeedsRoot && ::geteuid() != 0)
            continue;   // (the tests run as root in CI)
        for (bool encode : {true, false}) {
            // The counter gives each pass a folder of its own, "hook0/keys", "hook1/keys" and so
            // on, because the replacement leaves the folder spoiled for the next pass.
            const QString folder = Path(QStringLiteral("hook%1/keys").arg(round++));
            const QString key = folder + QStringLiteral("/key");
            qputenv(StoredPasswordKeyFileVariable, key.toUtf8());
            // This makes the folder, the key and the text to decode. It has to come before the
            // action is set, or this call would use the action up.
            const QString stored = EncodeStoredPassword(QStringLiteral("pw"));
            bool replaced = false;
            g_beforeOpen = [&](const QString &keyFile) {
                EXPECT_EQ(keyFile, key);
                r.Replace(folder, key);
                // The flag proves that the hook was reached; without it a read that bypassed the
                // hook would pass as unharmed.
                replaced = true;
            };
            // Only the one key read under the hook: encoding, or decoding what was stored.
            QString read;
            const QString message = testsupport::MessageOf<EStoredPasswordError>([&] {
                read = encode ? EncodeStoredPassword(QStringLiteral("pw"))
                              : DecodeStoredPassword(stored);
            });
            EXPECT_TRUE(replaced);
            if (r.Refusal.isEmpty()) {
                EXPECT_EQ(message, QStringLiteral("<no exception>"));
                // An encoded text differs each time and has no fixed value to compare with, so for
                // encoding the absence of an error is the check.
                if (!encode) {
                    EXPECT_EQ(read, QStringLiteral("pw"));
                }
            } else {
                EXPECT_TRUE(message.startsWith(r.Refusal.arg(key)))
                    << (encode ? "encode: " : "decode: ") << message.toStdString();
            }
        }
    }
}

// A user whose group is their own (a user-private group, with umask 002) has group-writable
// folders such as ~/.config at 0775: the key is kept there as long as nobody else is in that
// group. Any other group that may write, and everything else refused before, stays refused.
TEST_F(StoredPassword, AGroupWritableFolderIsTakenWhenItsGroupIsTheOwnersAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the account database is replaced in a mount namespace (root only; "
                        "the tests run as root in CI)";
    // The search looks for two neighbouring group ids that are both free. The first is written to
    // the replaced group file, while the second stays out of it and serves as the group nobody
    // knows.
    gid_t shared = 64200;
    while (::getgrgid(shared) || ::getgrgid(shared + 1))
        shared += 2;
    const gid_t unknown = shared + 1;
    // A free user id for the extra account, so that it does not clash with a real one.
    uid_t mate = 64200;
    while (::getpwuid(mate))
        ++mate;
    // Owner and group of the three paths are set from these fields, with root as the owner
    // throughout; root stands for the user and group 0 for the user's own group.
    struct TLayout
    {
        const char *Name;
        unsigned UpMode;       ///< "up", the folder above the key's folder
        gid_t UpGroup;
        unsigned KeysMode;     ///< "up/keys", the key's folder
        gid_t KeysGroup;
        unsigned KeyMode;
        const char *RootMembers;   ///< members listed for the group root
        bool MateInRootGroup;      ///< another account has root's group as its own
        /// The start of the message (%1 "up", %2 the key's folder, %3 the key); empty: taken.
        const char *Refusal;
    };
    // Group 0 counts as private while it lists nobody or just root and no other account has it as
    // its own group. So 0775 on "up" is accepted with the members "" or "root", and
    // "root,twkeymate" is refused. A group without members is refused too if it is not the user's
    // own, and the key file itself gets no such allowance.
    const TLayout layouts[] = {
        {"the key's folder writable through the user's own group", 0755, 0, 0770, 0, 0600, "",
         false, ""},
        {"a folder above writable through the user's own group", 0775, 0, 0700, 0, 0600, "",
         false, ""},
        {"the user's own group listing the user", 0775, 0, 0770, 0, 0600, "root", false, ""},
        {"the user's group listing another member", 0755, 0, 0770, 0, 0600, "root,twkeymate",
         false, "The folder \"%2\" of the password key file may be changed by other users "
                "(mode 0770)"},
        {"the user's group being another account's own", 0775, 0, 0700, 0, 0600, "", true,
         "The folder \"%1\" above the password key file may be changed by other users "
         "(mode 0775)"},
        {"a group without members that is not the user's own", 0755, 0, 0770, shared, 0600, "",
         false, "The folder \"%2\" of the password key file may be changed by other users "
                "(mode 0770)"},
        {"a group the account database does not know", 0775, unknown, 0700, 0, 0600, "", false,
         "The folder \"%1\" above the password key file may be changed by other users "
         "(mode 0775)"},
        {"a folder anyone may change, of the user's own group", 0777, 0, 0700, 0, 0600, "",
         false, "The folder \"%1\" above the password key file may be changed by other users "
                "(mode 0777)"},
        {"a key file readable through the user's own group", 0755, 0, 0700, 0, 0660, "", false,
         "The password key file \"%3\" may be read or changed by other users (mode 660)"},
    };
    // The replacements start from the real files, so the other accounts and groups of the machine
    // can still be looked up inside the namespace.
    QByteArray groups = testsupport::FileContents(QStringLiteral("/etc/group"));
    QByteArray accounts = testsupport::FileContents(QStringLiteral("/etc/passwd"));
    ASSERT_FALSE(groups.isEmpty());
    ASSERT_FALSE(accounts.isEmpty());
    QList<QByteArray> groupLines = groups.split('\n');
    // The real line of the group root is dropped, because each layout writes its own with the
    // members it needs.
    groupLines.removeIf([](const QByteArray &line) { return line.startsWith("root:"); });
    // Splitting text that ends in a line break leaves an empty last piece, which would become a
    // blank line in the new file.
    groupLines.removeIf([](const QByteArray &line) { return line.isEmpty(); });
    // The extra account is appended directly, so the text before it has to end its last line.
    if (!accounts.endsWith('\n'))
        accounts += '\n';
    int round = 0;
    for (const TLayout &layout : layouts) {
        SCOPED_TRACE(layout.Name);
        const QString root = Path(QStringLiteral("group%1").arg(round++));
        const QString up = root + QStringLiteral("/up");
        const QString keys = up + QStringLiteral("/keys");
        const QString key = keys + QStringLiteral("/key");
        qputenv(StoredPasswordKeyFileVariable, key.toUtf8());
        // The folders and the key are first made by the normal path, with private modes; the loop
        // after this opens them up as the layout says.
        const QString stored = EncodeStoredPassword(QStringLiteral("pw"));
        for (const auto &[path, mode, gid] : {std::tuple(up, layout.UpMode, layout.UpGroup),
                                              std::tuple(keys, layout.KeysMode, layout.KeysGroup),
                                              std::tuple(key, layout.KeyMode, gid_t(0))}) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, gid), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        }
        const QString groupFile = root + QStringLiteral("/group");
        const QString passwdFile = root + QStringLiteral("/passwd");
        // The line for root comes out as "root:x:0:root,twkeymate", for example. The shared group
        // is added with an empty member list.
        ASSERT_TRUE(WriteAccountFile(
            groupFile, QByteArray("root:x:0:") + layout.RootMembers + '\n'
                           + groupLines.join('\n') + '\n'
                           + QStringLiteral("twkeyshared:x:%1:\n").arg(shared).toUtf8()));
        // The extra account has 0 as its group in the account file and is not listed in the group
        // file, so this case is found only by looking through the accounts.
        ASSERT_TRUE(WriteAccountFile(
            passwdFile, accounts
                            + (layout.MateInRootGroup
                                   ? QStringLiteral("twkeymate:x:%1:0::/nonexistent:"
                                                    "/usr/sbin/nologin\n")
                                         .arg(mate)
                                         .toUtf8()
                                   : QByteArray())));
        // Both account files are in force just inside this call, so encoding and decoding happen
        // in the body and not before it.
        const QString why = WithAccountFiles(groupFile, passwdFile, [&] {
            for (bool encode : {true, false}) {
                QString read;
                const QString message = testsupport::MessageOf<EStoredPasswordError>([&] {
                    // Both passes end in decoding, one with a text made on the spot and one with
                    // the text made earlier, so "pw" is the expected result for either.
                    read = DecodeStoredPassword(encode ? EncodeStoredPassword(
                                                             QStringLiteral("pw"))
                                                       : stored);
                });
                if (!*layout.Refusal) {
                    EXPECT_EQ(message, QStringLiteral("<no exception>"));
                    EXPECT_EQ(read, QStringLiteral("pw"));
                } else {
                    // The markers are replaced by name because a text may hold just "%2" or "%3".
                    // QString::arg fills the lowest marker present, so its first value would land
                    // in the wrong place.
                    EXPECT_TRUE(message.startsWith(
                        QString::fromUtf8(layout.Refusal)
                            .replace(QStringLiteral("%1"), up)
                            .replace(QStringLiteral("%2"), keys)
                            .replace(QStringLiteral("%3"), key)))
                        << (encode ? "encode: " : "decode: ") << message.toStdString();
                }
            }
        });
        // Without the namespace the body did not run and checked nothing, so this has to fail the
        // test and give the system's reason.
        ASSERT_TRUE(why.isEmpty()) << "no mount namespace: " << why.toStdString();
    }
}
