/*
 * Checks the helpers that turn MySQL values, names and option numbers into text and back, mostly
 * by comparing tables of inputs with fixed results. Nothing here connects to a server, so
 * version-dependent texts take the version as a plain number such as 50045. The table options test
 * instead follows an options object through set, copy and clear to see which changes it records,
 * first on its own and then inside a table of an unconnected database.
 */
#include "metadata/mysql/MySQLFields.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "metadata/mysql/MySQLTables.h"

#include <gtest/gtest.h>

using namespace Meta;

TEST(MySQLLiterals, CharacterSetLists)
{
    // The third argument decides whether Unicode sets are listed: 36 names with them and 34
    // without, so two are held back, utf8 among them.
    const QStringList all = GetMySQLCharsetList(false, false, true);
    EXPECT_EQ(all.size(), 36);
    const QStringList noUnicode = GetMySQLCharsetList(false, false, false);
    EXPECT_EQ(noUnicode.size(), 34);
    EXPECT_FALSE(noUnicode.contains(u"utf8"));
    QStringList sorted = noUnicode;
    sorted.sort();
    EXPECT_EQ(noUnicode, sorted);
    const QStringList withDefault = GetMySQLCharsetList(true, true, true);
    EXPECT_EQ(withDefault.first(), QStringLiteral("DEFAULT"));
    EXPECT_TRUE(withDefault.contains(u"latin1 (ISO 8859-1 West European)"));
    // The lookup ignores case but keeps the caller's spelling, so LATIN1 stays in capitals. A name
    // it doesn't know comes back unchanged.
    EXPECT_EQ(CharsetDisplayName(QStringLiteral("LATIN1")),
              QStringLiteral("LATIN1 (ISO 8859-1 West European)"));
    EXPECT_EQ(CharsetDisplayName(QStringLiteral("foo")), QStringLiteral("foo"));
    EXPECT_TRUE(IsUnicodeCharset(QStringLiteral("UCS2")));
}

TEST(MySQLLiterals, StringLiteralsAlwaysQuoteAndNeverLetAQuoteOut)
{
    // Quoting doubles single quotes and adds the outer pair but leaves a backslash alone; escaping
    // also doubles the backslash and adds no outer quotes. So a\b becomes 'a\b' in one and a\\b in
    // the other.
    struct Case { const char *In; const char *Quoted; const char *Escaped; };
    const Case cases[] = {
        {"it's", "'it''s'", "it''s"},
        {"'already'", "'''already'''", "''already''"},   // still one value
        {"", "''", ""},
        {"a\\b", "'a\\b'", "a\\\\b"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QuoteMyString(QString::fromLatin1(c.In)), QString::fromLatin1(c.Quoted)) << c.In;
        EXPECT_EQ(EscapeMyString(QString::fromLatin1(c.In)), QString::fromLatin1(c.Escaped))
            << c.In;
    }
    EXPECT_EQ(EscapeMyChar(u'\''), QStringLiteral("''"));
    EXPECT_EQ(EscapeMyChar(QChar(26)), QStringLiteral("\\Z"));
    EXPECT_EQ(EscapeMyChar(u'x'), QStringLiteral("x"));
    EXPECT_EQ(MyValueLiteral(QStringLiteral("a\nb'c"), ftString, true),
              QStringLiteral("'a\\nb''c'"));
    EXPECT_EQ(MyValueLiteral(QStringLiteral("12.5"), ftFloat, true), QStringLiteral("12.5"));
}

TEST(MySQLLiterals, KeywordsAndPrivileges)
{
    // Matching ignores case, and a word that MySQL has no trigger for still gives a number:
    // instead gives 1 and replace gives 0. The result alone can't tell a caller that the word was
    // unknown.
    EXPECT_EQ(ParseTriggerTiming(QStringLiteral("instead")), 1);
    EXPECT_EQ(ParseTriggerTiming(QStringLiteral("after")), 0);
    EXPECT_EQ(ParseTriggerEvent(QStringLiteral("replace")), 0);
    EXPECT_EQ(ParseTriggerEvent(QStringLiteral("Delete")), 2);
    EXPECT_EQ(TriggerEventText(1), QStringLiteral("UPDATE"));
    EXPECT_EQ(TriggerTimingText(7), QString());
    EXPECT_EQ(IntervalUnitText(9), QStringLiteral("YEAR_MONTH"));
    EXPECT_EQ(IntervalUnitText(0), QString());
    EXPECT_EQ(ParseIntervalUnit(QStringLiteral("minute_second")), 15);
    EXPECT_EQ(ParseReferentialAction(QStringLiteral(" set null ")), 3);
    EXPECT_EQ(ParseReferentialAction(QStringLiteral("restrict")), 0);
    EXPECT_EQ(ReferentialActionText(4), QStringLiteral("SET DEFAULT"));

    struct Case { quint32 Bits; int Version; const char *Columns; const char *Text; };
    // Bits 0 to 20 without bit 10. That bit adds no text: alone it reads USAGE, and with or
    // without it the mask is ALL PRIVILEGES at version 50000.
    const quint32 upTo20 = ((1u << 21) - 1) & ~(1u << 10);
    const Case cases[] = {
        {0, 50045, "", "USAGE"},
        {1u << 10, 50045, "", "USAGE"},
        {0x3, 50045, "", "SELECT, INSERT"},
        {0x1, 50045, "a, b", "SELECT (a, b)"},
        {upTo20, 50000, "", "ALL PRIVILEGES"},
        {upTo20 | (1u << 10), 50000, "", "ALL PRIVILEGES"},
        {(1u << 21) | (1u << 22), 50001, "a", "CREATE VIEW, SHOW VIEW"},
        {1u << 26, 50105, "", ""},   // EVENT is written only above 5.1.5
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrivilegesText(c.Bits, c.Version, QString::fromLatin1(c.Columns)).toStdString(),
                  std::string(c.Text)) << c.Bits << " " << c.Version;
    const QString listed = PrivilegesText(upTo20, 50003, QString());
    EXPECT_TRUE(listed.startsWith(u"SELECT, INSERT")) << listed.toStdString();
    EXPECT_TRUE(listed.endsWith(u"REPLICATION CLIENT")) << listed.toStdString();
}

TEST(MySQLLiterals, VersionsEnginesAndTypeTexts)
{
    // Major times 10000 plus minor times 100 plus patch: 10.11.6 gives 100000 + 1100 + 6 = 101106.
    // A missing patch counts as 0, and a text without leading digits gives 0.
    struct Version { const char *Text; int Number; };
    for (const Version &v : {Version{"5.0.45-community-nt", 50045}, Version{"5.1.30-log", 50130},
                             Version{"4.1", 40100}, Version{"abc", 0}, Version{"", 0},
                             Version{"10.11.6-MariaDB-0+deb12u1", 101106}})
        EXPECT_EQ(ParseMyVersion(QString::fromLatin1(v.Text)), v.Number) << v.Text;
    EXPECT_EQ(MyTableTypeFromEngine(QStringLiteral("MEMORY")), myttHeap);
    EXPECT_EQ(MyTableTypeFromEngine(QStringLiteral("innobase")), myttInnoDB);
    EXPECT_EQ(MyTableTypeFromEngine(QStringLiteral("Aria")), myttMyISAM);
    EXPECT_EQ(ParseMyRowFormat(QStringLiteral("Compressed")), myrfCompressed);
    EXPECT_EQ(ParseMyRowFormat(QStringLiteral("whatever")), myrfDefault);

    struct Type { const char *Text; TMyFieldType Type; int Size; int Precision; bool Paren; };
    const Type types[] = {
        {"int(10) unsigned zerofill", myftInteger, 10, 0, true},
        {"decimal(10,2)", myftDecimal, 10, 2, true},
        {"double", myftDouble, 0, 0, false},
        {"tinyint(1)", myftTinyInt, 1, 0, true},
        {"datetime(6)", myftDateTime, 6, 0, true},
        {"varbinary(16)", myftVarBinary, 16, 0, true},
        {"point", myftUnknown, 0, 0, false},
        {"uuid", myftUnknown, 0, 0, false},
        {"enum('a','b')", myftEnum, 0, 0, true},
    };
    for (const Type &t : types) {
        // Both start at -1 so that a parser which leaves them alone is caught: double has no
        // brackets and must still set both to 0.
        int size = -1, precision = -1;
        bool paren = false;
        const QString text = QString::fromLatin1(t.Text);
        ParseTypeDimensions(text, size, precision, paren);
        EXPECT_EQ(MyFieldTypeFromName(text), t.Type) << t.Text;
        EXPECT_EQ(size, t.Size) << t.Text;
        EXPECT_EQ(precision, t.Precision) << t.Text;
        EXPECT_EQ(paren, t.Paren) << t.Text;
    }
    EXPECT_EQ(ExtractValueList(QStringLiteral("enum('a','b')")), QStringLiteral("('a','b')"));
    // The first byte is the highest: 1 * 256 + 2 = 258.
    EXPECT_EQ(BitValueToInt64(QByteArray("\x01\x02", 2)), 258);
    EXPECT_EQ(ExtractCreateOption(QStringLiteral("max_rows=100 checksum=1 row_format=COMPRESSED"),
                                  mtoMaxRows),
              QStringLiteral("100"));
    // The option name must match as a whole, or checksum would be found inside page_checksum.
    EXPECT_EQ(ExtractCreateOption(QStringLiteral("page_checksum=1"), mtoChecksum), QString());
    EXPECT_EQ(ExtractCreateOption(QStringLiteral("UNION=(`a`,`b`)"), mtoUnion),
              QStringLiteral("`a`,`b`"));
    // Back-quotes inside a string literal are data and stay.
    EXPECT_EQ(RemoveBackquotes(QStringLiteral("CREATE TABLE `t` (`a` int DEFAULT '`x`')")),
              QStringLiteral("CREATE TABLE t (a int DEFAULT '`x`')"));
}

TEST(MySQLTableOptions, ChangeBitsFollowRealChangesInOptionOrder)
{
    TMyTableOptions free;   // no table: every change counts
    free.SetMaxRows(0);
    EXPECT_FALSE(free.IsModified());
    free.SetMaxRows(100);
    free.SetPackKeys(true);
    // The text follows the order of the options, not of the calls: PACK_KEYS was set last and
    // comes first.
    EXPECT_EQ(free.GetChangedOptionsText(), QStringLiteral("PACK_KEYS=1\r\nMAX_ROWS=100"));
    TMyTableOptions copy;
    // Assign copies the change marks along with the values. After ClearChanges(true) the copy
    // still counts as modified; ClearChanges(false) resets it.
    copy.Assign(free);
    EXPECT_TRUE(copy.IsChanged(mtoMaxRows));
    copy.ClearChanges(true);
    EXPECT_TRUE(copy.IsModified());
    copy.ClearChanges(false);
    EXPECT_FALSE(copy.IsModified());
    // Setting a collation brings its character set with it: latin1_general_ci adds latin1, written
    // first.
    free.SetCollation(QStringLiteral("latin1_general_ci"));
    EXPECT_TRUE(free.GetChangedOptionsText().endsWith(
        u"CHARACTER SET 'latin1'\r\nCOLLATE 'latin1_general_ci'"));

    TMyDatabase db;
    TMyTables &tables = db.Tables();
    tables.Refreshing = true;   // a table being loaded records nothing
    TMyTable *t = tables.Add();
    t->Options().SetCheckSum(true);
    tables.Refreshing = false;
    EXPECT_FALSE(t->Options().IsModified());
    // The loaded value was stored although it wasn't recorded, so going back to false is a real
    // change.
    t->Options().SetCheckSum(false);
    EXPECT_TRUE(t->Options().IsChanged(mtoChecksum));

    const TMyPerformanceOptions performance;
    EXPECT_TRUE(performance.LoadAllRowsMode);
    EXPECT_EQ(performance.LimitRecords, 1000);
    EXPECT_FALSE(performance.SelectAll || performance.SharedConnection || performance.SQLSort
                 || performance.SQLFilter);
}
