/*
 * Writes values through the registry-style functions and reads them back, using a real INI file as
 * the store: a key such as \Software\Maker\Product\Lists becomes the group Lists in
 * Maker/Product.ini. The fixture points XDG_CONFIG_HOME at a temporary folder before each test and
 * puts the old value back afterwards, so no test sees another's entries. Where the stored entries
 * themselves matter, the tests count or list them in the file instead of relying on the loader.
 */
#include "core/system/RegistryFunx.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The settings store of the test in a fresh XDG config folder.
class RegistryFunx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    void TearDown() override
    {
        // A null array means the variable was not set at all; putting back an empty value instead
        // would leave it set.
        if (m_saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_saved);
    }
    // Opens the INI file directly, so entries that the functions under test would skip still
    // count.
    QStringList ValueNames(const QString &subKey) const
    {
        QSettings s(m_dir.filePath(QStringLiteral("Maker/Product.ini")), QSettings::IniFormat);
        s.beginGroup(subKey);
        return s.childKeys();
    }

    const QString Key = QStringLiteral("\\Software\\Maker\\Product\\Lists");
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace

TEST_F(RegistryFunx, SingleValuesRoundTrip)
{
    const QString key = QStringLiteral("\\Software\\Maker\\Product\\MySQLConnection");
    QString text = QStringLiteral("unchanged");
    int number = -1;
    bool flag = false;
    // Missing key or value: false and the out value untouched.
    EXPECT_FALSE(ReadRegString(key, QStringLiteral("Host"), text));
    EXPECT_FALSE(ReadRegInteger(key, QStringLiteral("Port"), number));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(number, -1);

    // Semicolon, quotes and equals sign have a meaning in INI files, so this text comes back whole
    // only if it is escaped.
    WriteRegString(key, QStringLiteral("Host"), QStringLiteral("db.example; \"x\" = y"));
    WriteRegInteger(key, QStringLiteral("Timeout"), 600);
    WriteRegBool(key, QStringLiteral("SSHEnable"), true);
    WriteRegString(key, QString(), QStringLiteral("ignored"));   // no name: nothing
    WriteRegString(QString(), QStringLiteral("Host"), QStringLiteral("ignored"));
    EXPECT_TRUE(ReadRegString(key, QStringLiteral("Host"), text));
    EXPECT_EQ(text, "db.example; \"x\" = y");
    EXPECT_TRUE(ReadRegInteger(key, QStringLiteral("Timeout"), number));
    EXPECT_EQ(number, 600);
    EXPECT_TRUE(ReadRegBool(key, QStringLiteral("SSHEnable"), flag));
    EXPECT_TRUE(flag);
    // Host, Timeout and SSHEnable: neither the failed read of Port nor the write without a name
    // left an entry.
    EXPECT_EQ(ValueNames(QStringLiteral("MySQLConnection")).size(), 3);

    // A stored 2 reads as true; a text where an integer is expected is a type error.
    WriteRegInteger(key, QStringLiteral("Two"), 2);
    EXPECT_TRUE(ReadRegBool(key, QStringLiteral("Two"), flag) && flag);
    try {
        ReadRegBool(key, QStringLiteral("Host"), flag);
        FAIL() << "no error";
    } catch (const ERegistryError &e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'Host'");
    }
}

TEST_F(RegistryFunx, RecentListsKeepTheNewestFirstAndAtMostTheMaximum)
{
    struct Case
    {
        const char *Name;
        QStringList Before;
        QString Item;
        int Max;
        QStringList After;
    };
    // With a maximum of 10, adding "new" to these gives "new", "1" to "9"; the "10" at the end
    // drops out.
    const QStringList ten = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const Case cases[] = {
        {"existing item moves up, keeping its case", {"x", "Y"}, "y", 10, {"Y", "x"}},
        {"new item at the top", {"x", "y"}, "z", 10, {"z", "x", "y"}},
        {"eleventh item drops the oldest", ten, "new", 10,
         QStringList{"new"} + ten.mid(0, 9)},
        {"empty item rewrites the list", {"a", "b"}, "", 10, {"a", "b"}},
        {"no limit", ten, "11", 0, QStringList{"11"} + ten},
    };
    // The cases share one store, so each save must also remove what the former left: after ten
    // entries, the two of the next case must leave exactly two.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList list = c.Before;
        SaveRegStringList(list, c.Item, Key, c.Max);
        EXPECT_EQ(list, c.After);   // the caller's list shows the new order at once
        QStringList loaded = {"stale"};
        LoadRegStringList(loaded, Key);
        EXPECT_EQ(loaded, c.After);
        EXPECT_EQ(ValueNames(QStringLiteral("Lists")).size(), c.After.size());
    }
    // Reads what the last case stored, so the case without a limit must stay last.
    QStringList names = ValueNames(QStringLiteral("Lists"));
    names.sort();
    EXPECT_EQ(names.first(), "A");
    EXPECT_EQ(names.last(), "K");   // eleven entries without a limit: "A" to "K"
}

TEST_F(RegistryFunx, LoadingAMissingOrEmptyKey)
{
    QStringList list = {"kept"};
    LoadRegStringList(list, QString());   // empty key: nothing at all
    EXPECT_EQ(list, QStringList({"kept"}));
    LoadRegStringList(list, QStringLiteral("\\Software\\Maker\\Product\\Missing"));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(RegistryFunx, FormattedNamesSortAsText)
{
    QStringList list;
    for (int i = 0; i < 12; ++i)
        list << QStringLiteral("item%1").arg(i);
    // Names count from 0, so Item10 holds item10; counting from 1 would load item9 second.
    SaveRegStringList(list, QString(), Key, 0, QStringLiteral("Item%1"));
    QStringList loaded;
    LoadRegStringList(loaded, Key);
    // Item10 and Item11 sort before Item2.
    EXPECT_EQ(loaded.mid(0, 4), QStringList({"item0", "item1", "item10", "item11"}));
}
