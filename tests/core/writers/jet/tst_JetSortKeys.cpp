// The writer's table of catalog sort keys against the one of mdbtools' libmdb, which is where
// the keys of k, v, w, x, z, the digits and the blank come from.

#include "core/writers/jet/JetDatabase.h"
#include "core/writers/jet/JetIndex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mdbtools.h>

#include <cstring>
#include <vector>

using namespace Jet;

namespace sortkeys {

/// libmdb's key byte of one character in a Jet 4 file.
class TLibMdbKeys
{
public:
    explicit TLibMdbKeys(const QString &file)
        : m_mdb(mdb_open(file.toLocal8Bit().constData(), MDB_NOFLAGS))
    {
    }
    ~TLibMdbKeys()
    {
        if (m_mdb)
            mdb_close(m_mdb);
    }
    bool IsOpen() const { return m_mdb != nullptr; }
    QByteArray Key(char c) const
    {
        char text[2] = {c, 0};
        char hash[8] = {};
        mdb_index_hash_text(m_mdb, text, hash);
        return QByteArray(hash, int(qstrlen(hash)));
    }

private:
    MdbHandle *m_mdb;
};

QByteArray Key(const TGeneralSortKeys &keys, const QString &text)
{
    QByteArray key;
    return keys.Encode(text, key) ? key : QByteArray();
}

class JetSortKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("keys.mdb"));
        auto db = TJetDatabase::CreateNew(m_file);   // any Jet 4 file: libmdb keys by version
        db->Commit();
    }
    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(JetSortKeysTest, EveryCharacterTheWriterKeysIsKeyedAsLibmdbKeysIt)
{
    const TLibMdbKeys mdb(m_file);
    ASSERT_TRUE(mdb.IsOpen());
    const TGeneralSortKeys keys;
    // The 21 letters Access-made catalogs show and the 16 characters taken from libmdb, in
    // both cases where they have two.
    const QByteArray certain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    for (char c : certain) {
        SCOPED_TRACE(std::string(1, c));
        const QByteArray libmdb = mdb.Key(c);
        ASSERT_EQ(libmdb.size(), 1);
        EXPECT_EQ(Key(keys, QString(QLatin1Char(c))), "\x7F" + libmdb + QByteArray("\x01\x00", 2));
    }
    // Where libmdb's table is no certain guide (Access keys the underscore of its own table
    // "Monitor_Authenticate" as 2B 03, libmdb as 2B; several signs share one byte there), the
    // writer has no key.
    EXPECT_EQ(mdb.Key('_'), QByteArray("\x2B"));
    EXPECT_EQ(mdb.Key('_'), mdb.Key('^'));
    for (const char *text : {"_", "-", "'", "#", ".", "^"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Key(keys, QString::fromLatin1(text)).isEmpty());
    }
    QChar unknown;
    QByteArray key;
    EXPECT_FALSE(keys.Encode(QStringLiteral("Müller"), key, &unknown));
    EXPECT_EQ(unknown, QChar(0xFC));
    // Keys sort as the names do without regard to case.
    EXPECT_LT(Key(keys, QStringLiteral("Orders")), Key(keys, QStringLiteral("orders 2")));
    EXPECT_LT(Key(keys, QStringLiteral("Orders 2")), Key(keys, QStringLiteral("Orders10")));
    EXPECT_LT(Key(keys, QStringLiteral("Orders9")), Key(keys, QStringLiteral("OrdersA")));
}

TEST(JetSortKeys, ACharacterTheFileKeysOtherwiseIsGivenUpWithWhatOnlyItConfirmed)
{
    const auto stored = [](const char *text, const char *hex) {
        return TGeneralSortKeys::TStoredKey{QString::fromLatin1(text), QByteArray::fromHex(hex)};
    };
    const struct
    {
        const char *Name;
        std::vector<TGeneralSortKeys::TStoredKey> Stored;
        const char *Disputed;
    } cases[] = {
        {"keys as libmdb's", {stored("Works 2", "7f7364695c6b073a0100")}, ""},
        {"w weighed as m", {stored("Forws", "7f53646960" "6b0100")}, "w"},
        // The name holds w and k; its key cannot tell which is wrong: both go.
        {"a key one byte off", {stored("Works", "7f7364695d6b0100")}, "wk"},
        // A character no table holds: nothing in the name is confirmed.
        {"with an underscore", {stored("Work_2", "7f7364695c2b033a0100")}, "wk2"},
        // x goes with the first name, so the second (right on its own) no longer confirms z.
        {"given up in turn", {stored("Xa", "7f604a0100"), stored("Zx", "7f78750100")}, "xz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TGeneralSortKeys keys;
        keys.DropDisputed(c.Stored);
        EXPECT_EQ(keys.Disputed(), QString::fromLatin1(c.Disputed));
        for (const char *ch : {"w", "k", "2", "x", "z", " "}) {
            const bool disputed = std::strchr(c.Disputed, ch[0]) != nullptr;
            EXPECT_EQ(Key(keys, QString::fromLatin1(ch)).isEmpty(), disputed) << ch;
        }
        EXPECT_FALSE(Key(keys, QStringLiteral("Forms")).isEmpty());   // the 21 letters stay
    }
}

} // namespace sortkeys
