// The support blocks of the workbook library: hash tables, the byte forms of workbook strings
// and their conversions, the quoting of texts, attribute strings and the record reader of a
// "Workbook" stream, each on its edge cases.

#include "core/system/CoreExceptions.h"
#include "tests/support/QStringPrint.h"
#include "writers/xls/cfb/CFile.h"
#include "writers/xls/support/XLSSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <string>

using namespace Xls;

namespace {

/// \a bytes as spaced hexadecimal pairs, for readable failures.
std::string Hex(QByteArrayView bytes)
{
    return bytes.toByteArray().toHex(' ').toStdString();
}

QByteArray Bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(XLSSupport, HashTablesFindTheFirstOfEqualKeysAndGrow)
{
    THashedStringList list(4);
    list.Add("x");
    list.Add("y");
    list.Add("x");
    EXPECT_EQ(list.IndexOf("x"), 0);
    for (int i = 0; i < 200000; ++i)
        list.Add(QByteArray::number(i));
    for (int i = 0; i < 200000; i += 997)
        EXPECT_EQ(list.IndexOf(QByteArray::number(i)), i + 3);
    EXPECT_EQ(list.IndexOf("x"), 0) << "still the first after growing";
    EXPECT_EQ(list.IndexOf("absent"), -1);

    // A key is hashed over its length modulo 65536.
    const QByteArray key(70000, 'k');
    THashTable table(8, hkCrc, nullptr, nullptr);
    EXPECT_EQ(table.Hash(key), table.Hash(key.left(70000 - 65536)));
    EXPECT_NE(table.Hash(key), table.Hash(key.left(100)));
    EXPECT_THROW(THashTable(0, hkCrc, nullptr, nullptr), Exception);
    // The CRC is the standard one (check value of "123456789" with the usual inversions).
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
}

TEST(XLSSupport, WorkbookStringsTakeTheirFormAndComeBack)
{
    struct Case
    {
        QString text;
        const char *bytes;   ///< ToBiffStringBytes, hexadecimal
    };
    const Case cases[] = {
        {QString(), "00"},
        {QStringLiteral("abc"), "00616263"},
        {QStringLiteral("ÿé"), "00ffe9"},                    // below 256: one byte each
        {QString(QChar(0)) + u'x', "000078"},
        {QStringLiteral("€"), "01ac20"},
        {QStringLiteral("a€"), "016100ac20"},                 // one wide unit widens all
        {QStringLiteral("😀"), "013dd800de"},                 // a surrogate pair, as it stands
        {QString(QChar(0x0100)), "010001"},
    };
    for (const Case &c : cases) {
        const QByteArray expected = Bytes(c.bytes);
        EXPECT_EQ(Hex(ToBiffStringBytes(c.text)), Hex(expected)) << c.text.toStdString();
        QByteArray appended("\x07\x07", 2);
        AppendBiffStringBytes(appended, c.text);
        EXPECT_EQ(Hex(appended), Hex(QByteArray("\x07\x07", 2) + expected));
        EXPECT_EQ(FlaggedBytesToWide(expected), c.text);
        EXPECT_EQ(IsCompressible(c.text), expected[0] == 0);
    }
}

TEST(XLSSupport, FlaggedBytesReadByBitZeroOfTheirOptionByte)
{
    struct Case
    {
        const char *bytes;
        QString text;
    };
    const Case cases[] = {
        {"", QString()},
        {"00", QString()},
        {"01", QString()},
        {"0141", QString()},                        // half a unit
        {"0141004200", QStringLiteral("AB")},
        {"01410042", QStringLiteral("A")},          // an odd last byte is left out
        {"00e9ff", QStringLiteral("éÿ")},
        {"0941004200", QStringLiteral("AB")},       // other option bits do not count
        {"084142", QStringLiteral("AB")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FlaggedBytesToWide(Bytes(c.bytes)), c.text) << c.bytes;
}

TEST(XLSSupport, WideAndByteFormsConvert)
{
    EXPECT_EQ(Hex(WidenBytes("")), "");
    EXPECT_EQ(Hex(WidenBytes("a\xE9\xFF")), "61 00 e9 00 ff 00");
    EXPECT_EQ(Hex(WideToBytes(u"a€")), "61 00 ac 20");
    EXPECT_EQ(BytesToWide(Bytes("6100ac20")), QStringLiteral("a€"));
    EXPECT_EQ(BytesToWide(Bytes("6100ac")), QStringLiteral("a"));
    EXPECT_EQ(BytesToWide(Bytes("61")), QString());
    // Every byte widens to the unit of the same number.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString latin = BytesToWide(WidenBytes(all));
    ASSERT_EQ(latin.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(latin[i].unicode(), i);
}

TEST(XLSSupport, AnsiTextsAreUtf8)
{
    struct Case
    {
        QByteArray ansi;
        const char *utf16;   ///< UTF-16LE, hexadecimal
    };
    const Case cases[] = {
        {QByteArray(), ""},
        {"abc", "610062006300"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "470072 00fc00df006500"},
        {"\xE6\x97\xA5", "e565"},
        {"\xF0\x9F\x98\x80", "3dd800de"},
    };
    for (const Case &c : cases) {
        const QByteArray utf16 = QByteArray::fromHex(QByteArray(c.utf16).replace(' ', ""));
        EXPECT_EQ(Hex(AnsiToUTF16Bytes(c.ansi)), Hex(utf16)) << c.ansi.toStdString();
        EXPECT_EQ(Hex(UTF16BytesToAnsi(utf16)), Hex(c.ansi));
    }
    // What has no character of its own becomes U+FFFD: a byte that is no UTF-8, a lone
    // surrogate; an odd last byte is left out.
    EXPECT_EQ(Hex(AnsiToUTF16Bytes("a\xFF")), "61 00 fd ff");
    EXPECT_EQ(Hex(UTF16BytesToAnsi(Bytes("00d8"))), "ef bf bd");
    EXPECT_EQ(Hex(UTF16BytesToAnsi(Bytes("610062"))), "61");
}

TEST(XLSSupport, WideQuotedStrDoublesItsQuoteOnly)
{
    struct Case
    {
        QString text;
        QChar quote;
        QString quoted;
    };
    const Case cases[] = {
        {QStringLiteral("a'b"), u'\'', QStringLiteral("'a''b'")},
        {QString(), u'\'', QStringLiteral("''")},
        {QStringLiteral("''"), u'\'', QStringLiteral("''''''")},
        {QStringLiteral("it's \"so\""), u'"', QStringLiteral("\"it's \"\"so\"\"\"")},
        {QStringLiteral("日本'"), u'\'', QStringLiteral("'日本'''")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WideQuotedStr(c.text, c.quote), c.quoted);
}

TEST(XLSSupport, AttributeStrings)
{
    // "|" stands for the byte 0xFF.
    auto A = [](const char *text) { return QByteArray(text).replace('|', '\xFF'); };
    struct SetCase
    {
        const char *what, *attributes, *key, *value, *result;
    };
    const SetCase sets[] = {
        {"a new entry", "", "F", "SUM(A1)", "|F|SUM(A1)|"},
        {"an empty value removes it", "|F|SUM(A1)|", "F", "", ""},
        {"replaced where it stands", "|H|h||F|x||R|r|", "F", "yy", "|H|h||F|yy||R|r|"},
        {"removed between others", "|H|h||F|x||R|r|", "F", "", "|H|h||R|r|"},
        {"appended after others", "|H|h|", "F", "x", "|H|h||F|x|"},
        {"the first of repeated entries", "|F|1||F|2|", "F", "3", "|F|3||F|2|"},
        {"an entry not closed", "|F|x", "F", "y", ""},
        {"a key that begins another", "|Fx|1|", "F", "2", "|Fx|1||F|2|"},
        {"a value that reads like a key", "|A|F|", "F", "x", "|A|F||F|x|"},
        {"removing what is absent", "|H|h|", "F", "", "|H|h|"},
    };
    for (const SetCase &c : sets)
        EXPECT_EQ(Hex(SetAttribute(A(c.attributes), c.key, c.value)), Hex(A(c.result)))
            << c.what;

    struct GetCase
    {
        const char *what, *attributes, *key, *value;
    };
    const GetCase gets[] = {
        {"present", "|F|SUM(A1)|", "F", "SUM(A1)"},
        {"among others", "|H|h||F|x||R|r|", "R", "r"},
        {"absent", "|F|SUM(A1)|", "H", ""},
        {"an empty string", "", "F", ""},
        {"not closed", "|F|x", "F", ""},
        {"the first of repeated entries", "|F|1||F|2|", "F", "1"},
        {"a key that begins another", "|Fx|1||F|2|", "F", "2"},
        {"a value that reads like a key", "|A|F||F|x|", "F", "x"},
        {"a value that reads like a key, no such key", "|A|F|", "F", ""},
    };
    for (const GetCase &c : gets)
        EXPECT_EQ(GetAttribute(A(c.attributes), c.key), QByteArray(c.value)) << c.what;
}

TEST(XLSSupport, RecordStreamReadsRecordByRecord)
{
    // BOF (8 bytes), an empty MMS, a CONTINUE of 3 bytes, then a record cut short.
    QByteArray data = Bytes("0908" "0800" "0006050046180000" "c100" "0000" "3c00" "0300" "aabbcc"
                            "1800" "0500" "0102");
    TCFile container(TCFile::cfmMemory);
    TCFileStream *source = container.Storage()->CreateStream(QStringLiteral("Workbook"));
    source->WriteBuffer(data.constData(), data.size());
    TBIFFStream biff(*source);
    biff.Rewind();
    EXPECT_EQ(biff.Size(), data.size());

    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_EQ(biff.Record().Type, 0x0809);
    EXPECT_EQ(Hex(biff.Record().Body.Data()), "00 06 05 00 46 18 00 00");
    EXPECT_EQ(biff.Record().Body.Position(), 0);
    // A body kept past the next read stays as it was: the next record gets its own memory.
    const QByteArray kept = biff.Record().Body.Data();
    EXPECT_EQ(biff.NextType(), 0x00C1);
    EXPECT_EQ(biff.Position(), 12) << "looking ahead does not move";

    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_EQ(biff.Record().Type, 0x00C1);
    EXPECT_EQ(biff.Record().Body.Size(), 0);
    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_EQ(biff.Record().Type, 0x003C);
    EXPECT_EQ(Hex(biff.Record().Body.Data()), "aa bb cc");
    EXPECT_EQ(Hex(kept), "00 06 05 00 46 18 00 00");

    EXPECT_FALSE(biff.ReadRecord()) << "a record that ends beyond the stream";
    EXPECT_EQ(biff.Record().Type, 0x0018) << "its type was read";
    EXPECT_EQ(biff.Position(), biff.Size());
    EXPECT_EQ(biff.NextType(), -1);
    EXPECT_FALSE(biff.ReadRecord()) << "at the end";

    biff.Rewind();
    EXPECT_EQ(biff.Position(), 0);
    ASSERT_TRUE(biff.ReadRecord());
    EXPECT_EQ(biff.Record().Type, 0x0809);

    // Fewer bytes than a header: no record, the type read when two bytes were there.
    TCFileStream *shortStream = container.Storage()->CreateStream(QStringLiteral("Short"));
    shortStream->WriteBuffer("\x0A\x00\x05", 3);
    TBIFFStream cut(*shortStream);
    cut.Rewind();
    EXPECT_FALSE(cut.ReadRecord());
    EXPECT_EQ(cut.Record().Type, 0x000A);
}
