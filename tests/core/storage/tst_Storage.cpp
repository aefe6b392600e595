// Saving and loading published values through the XML storage.

#include "StorageTestTypes.h"
#include "core/storage/XMLReaderWriter.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An exception thrown while saving passes through to the test, so callers can also use this for
// saves that are expected to fail.
QByteArray SaveToBytes(TXMLStorage &storage)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    storage.SaveToStream(&buffer);
    return buffer.data();
}

void LoadFromBytes(TXMLStorage &storage, const QByteArray &bytes)
{
    // The data is set before the buffer is opened, because QBuffer ignores setData while it is
    // open.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    storage.LoadFromStream(&buffer);
}

// Wraps a body in the exact header and root that the storage writes, including the blank before
// the equals sign. The body is inserted as it is, so the caller must supply escaped text and its
// own line ends.
QByteArray Doc(const char *body)
{
    return QByteArray("<?xml version=\"1.0\" standalone =\"yes\"?>\r\n<Root>\r\n") + body
        + "</Root>\r\n";
}

// Sets values that a careless conversion would damage. The expected bytes in the first test are
// written out by hand from them, so a change here must be repeated there.
void Fill(TTestSettings &s)
{
    s.Enabled = true;
    s.Kind = TTestItem::eotQuery;
    s.Count = -7;
    // This is 2^53 + 1, the first whole number a double cannot hold. A detour through floating
    // point would give back 9007199254740992.
    s.Big = Q_INT64_C(9007199254740993);
    s.Ratio = 1234.5;
    // Mixes markup characters, quotes and a control character that XML 1.0 does not allow. The
    // last is stored as _x0002_, while the quotes stay plain in element text.
    s.Text = QStringLiteral("a<b & \"c\"\x02");
    s.Separator = QLatin1Char(',');
    // Stored as days since 30 December 1899 with the time as a fraction: 29 February 2024 is day
    // 45351 and 18:00 is 18 / 24 = 0.75, which gives 45351.75.
    s.Stamp = QDateTime(QDate(2024, 2, 29), QTime(18, 0));
    // An empty entry and one with outer blanks show that a list keeps its length and does not trim
    // its texts.
    s.Lines = {QStringLiteral("one"), QString(), QStringLiteral(" three ")};
    s.Font()->FontStyle = TTestFont::fsBold | TTestFont::fsUnderline;
    for (int i = 0; i < 2; ++i) {
        // The cast is valid because the collection was constructed with TTestItem as its item
        // class, so Add creates that type.
        auto *item = static_cast<TTestItem *>(s.Items()->Add());
        item->Name = QStringLiteral("T%1").arg(i);
        item->ObjType = i ? TTestItem::eotView : TTestItem::eotTable;
        item->Fields = {QStringLiteral("id")};
    }
}

} // namespace

TEST(Storage, WritesEveryKindInDeclarationOrder)
{
    TTestSettings s;
    Fill(s);
    // Compares whole documents, so order, indentation and CRLF line ends are all part of the
    // format. Enum values are stored by name, but flags as a number, and the separator as its
    // character code, 44 for a comma.
    EXPECT_EQ(SaveToBytes(s), Doc(
        "  <Enabled>True</Enabled>\r\n"
        "  <Kind>eotQuery</Kind>\r\n"
        "  <Count>-7</Count>\r\n"
        "  <Big>9007199254740993</Big>\r\n"
        "  <Ratio>1234.5</Ratio>\r\n"
        "  <Text>a&lt;b &amp; \"c\"_x0002_</Text>\r\n"
        "  <Separator>44</Separator>\r\n"
        "  <Stamp>45351.75</Stamp>\r\n"
        "  <Lines>\r\n    <item0>one</item0>\r\n    <item1></item1>\r\n"
        "    <item2> three </item2>\r\n  </Lines>\r\n"
        "  <Font>\r\n    <FontName>Arial</FontName>\r\n    <FontSize>10</FontSize>\r\n"
        "    <FontStyle>5</FontStyle>\r\n  </Font>\r\n"
        "  <Items>\r\n"
        "    <item0>\r\n      <Name>T0</Name>\r\n      <ObjType>eotTable</ObjType>\r\n"
        "      <Fields>\r\n        <item0>id</item0>\r\n      </Fields>\r\n    </item0>\r\n"
        "    <item1>\r\n      <Name>T1</Name>\r\n      <ObjType>eotView</ObjType>\r\n"
        "      <Fields>\r\n        <item0>id</item0>\r\n      </Fields>\r\n    </item1>\r\n"
        "  </Items>\r\n"));
}

TEST(Storage, RoundTripGivesSameValuesAndSameBytesAndValidXml)
{
    // A locale with a decimal comma must not change the float text.
    const QLocale saved;
    // The default locale belongs to the whole process, so the copy taken above is put back at the
    // end. German formatting would write the ratio as 1234,5, which the reader does not accept as
    // a number.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TTestSettings a;
    Fill(a);
    // Texts that look like references read back as written, not decoded.
    a.Lines << QStringLiteral("&quot;&apos;&#10;&#x41;&amp;&lt;") << QStringLiteral("it's \"q\"\r\n");
    QTemporaryDir dir;
    // Neither subfolder exists yet, so the save has to create them.
    const QString file = dir.filePath(QStringLiteral("sub/dir/settings.xml"));
    a.SaveToFile(file);

    TTestSettings b;
    b.LoadFromFile(file);
    EXPECT_EQ(b.Enabled, true);
    EXPECT_EQ(b.Kind, TTestItem::eotQuery);
    EXPECT_EQ(b.Count, -7);
    EXPECT_EQ(b.Big, a.Big);
    EXPECT_EQ(b.Ratio, 1234.5);
    EXPECT_EQ(b.Text, a.Text);
    EXPECT_EQ(b.Separator, QLatin1Char(','));
    EXPECT_EQ(b.Stamp, a.Stamp);
    EXPECT_EQ(b.Lines, a.Lines);
    EXPECT_EQ(b.Font()->FontStyle, a.Font()->FontStyle);
    ASSERT_EQ(b.Items()->Count(), 2);
    EXPECT_EQ(b.Item(1)->Name, QStringLiteral("T1"));
    EXPECT_EQ(b.Item(1)->ObjType, TTestItem::eotView);
    EXPECT_EQ(b.Item(1)->Fields, QStringList{QStringLiteral("id")});

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Saving the loaded object must reproduce the file byte for byte. This also covers values that
    // the comparisons above leave out, such as the font name and the first item.
    EXPECT_EQ(SaveToBytes(b), f.readAll());
    const auto lint = testsupport::Run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    EXPECT_EQ(lint.ExitCode, 0) << lint.Err.constData();
    QLocale::setDefault(saved);
}

TEST(Storage, LoadingFollowsKeyRules)
{
    struct Case
    {
        const char *Name;
        const char *Body;
        // Runs on the settings after the load and compares them with the starting values that the
        // loop below sets.
        std::function<void(const TTestSettings &)> Check;
    };
    const Case cases[] = {
        {"collection stops at the first missing item",
         "  <Items>\r\n    <item0><Name>A</Name></item0>\r\n"
         "    <item2><Name>C</Name></item2>\r\n  </Items>\r\n",
         [](const TTestSettings &s) {
             // The item added before the load is gone: the stored collection replaces the old
             // contents instead of adding to them. Reading stops at the absent item1, so item2 is
             // never reached.
             ASSERT_EQ(s.Items()->Count(), 1);
             EXPECT_EQ(s.Item(0)->Name, QStringLiteral("A"));
         }},
        {"keys and enum names ignore case",
         "  <ENABLED>true</ENABLED>\r\n  <kind>EOTVIEW</kind>\r\n  <count> 12 </count>\r\n",
         [](const TTestSettings &s) {
             EXPECT_TRUE(s.Enabled);
             EXPECT_EQ(s.Kind, TTestItem::eotView);
             EXPECT_EQ(s.Count, 12);
         }},
        {"unknown enum names and bad numbers keep the value",
         "  <Enabled>yes</Enabled>\r\n  <Kind>eotProcedure</Kind>\r\n  <Count>12a</Count>\r\n"
         "  <Ratio>1,5</Ratio>\r\n  <Separator>70000</Separator>\r\n"
         "  <Count>99999999999</Count>\r\n",
         [](const TTestSettings &s) {
             EXPECT_FALSE(s.Enabled);
             EXPECT_EQ(s.Kind, TTestItem::eotTable);
             // Both Count elements are refused, one for its trailing letter and one because it
             // exceeds the int limit of 2147483647, so the 3 set before the load remains. The
             // separator fails because 70000 is above 65535, the largest value a QChar holds.
             EXPECT_EQ(s.Count, 3);
             EXPECT_EQ(s.Ratio, 0.25);
             EXPECT_EQ(s.Separator, QLatin1Char(';'));
         }},
        {"empty elements give empty and zero values",
         "  <Text></Text>\r\n  <Count></Count>\r\n  <Ratio></Ratio>\r\n",
         [](const TTestSettings &s) {
             // An empty element is a value, not a missing key: it overwrites "before", 3 and 0.25
             // with empty and zero.
             EXPECT_TRUE(s.Text.isEmpty());
             EXPECT_EQ(s.Count, 0);
             EXPECT_EQ(s.Ratio, 0.0);
         }},
        {"absent list and collection keys keep their contents, unknown keys are ignored",
         "  <Unknown><Deep>1</Deep></Unknown>\r\n  <Ratio>1E20</Ratio>\r\n",
         [](const TTestSettings &s) {
             EXPECT_EQ(s.Lines, QStringList{QStringLiteral("keep")});
             EXPECT_EQ(s.Items()->Count(), 1);
             EXPECT_EQ(s.Ratio, 1e20);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TTestSettings s;
        // These starting values differ from the class defaults, so a value that was kept can be
        // told apart from one that was reset.
        s.Count = 3;
        s.Ratio = 0.25;
        s.Text = QStringLiteral("before");
        s.Lines = {QStringLiteral("keep")};
        s.Items()->Add();
        LoadFromBytes(s, Doc(c.Body));
        c.Check(s);
    }
}

TEST(Storage, StrictValuesRefuseWhatTheLenientLoadKeeps)
{
    // Values another program sent: each one the property cannot take is an error naming the
    // key and a short head of the value; the good ones and absent ones load as before.
    const std::pair<const char *, QString> refused[] = {
        {"<Enabled>yes</Enabled>", QStringLiteral("The value 'yes' is not valid for Enabled.")},
        {"<Kind>eotProcedure</Kind>",
         QStringLiteral("The value 'eotProcedure' is not valid for Kind.")},
        {"<Kind>99</Kind>", QStringLiteral("The value '99' is not valid for Kind.")},
        {"<Count>99999999999</Count>",
         QStringLiteral("The value '99999999999' is not valid for Count.")},
        {"<Count>12a</Count>", QStringLiteral("The value '12a' is not valid for Count.")},
        {"<Ratio>1,5</Ratio>", QStringLiteral("The value '1,5' is not valid for Ratio.")},
        {"<Separator>70000</Separator>",
         QStringLiteral("The value '70000' is not valid for Separator.")},
        {"<Items><item0><ObjType>ttNever</ObjType></item0></Items>",
         QStringLiteral("The value 'ttNever' is not valid for ObjType.")},
    };
    for (const auto &[body, message] : refused) {
        // A new object per case keeps anything read before an earlier error out of the next one.
        TTestSettings s;
        s.StrictValues = true;
        try {
            LoadFromBytes(s, Doc(body));
            // Reached only when the load did not throw, so a value that slips through is reported
            // as a failure.
            ADD_FAILURE() << "loaded " << body;
        } catch (const EStorageError &e) {
            // The key named is the property that refused the value, even deep inside a collection:
            // the item case reports ObjType, not Items.
            EXPECT_EQ(e.Message(), message);
        }
    }
    TTestSettings s;
    s.StrictValues = true;
    const QString longValue(5000, u'x');
    try {
        // The temporary array lives until the end of the full statement, so the pointer stays
        // valid while Doc copies from it. Of the 5000 characters the message shows 40 and three
        // dots.
        LoadFromBytes(s, Doc(QByteArray("<Kind>" + longValue.toLatin1() + "</Kind>").constData()));
        ADD_FAILURE() << "loaded a long value";
    } catch (const EStorageError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The value '%1...' is not valid for Kind.")
                                   .arg(QString(40, u'x')));
    }
    // Uses the object whose load was refused just before, so a failure must not leave it unusable.
    // An empty Count still counts as zero in strict mode.
    LoadFromBytes(s, Doc("<Enabled>True</Enabled><Kind>eotView</Kind><Count></Count>"));
    EXPECT_TRUE(s.Enabled);
    EXPECT_EQ(s.Kind, TTestItem::eotView);
    EXPECT_EQ(s.Count, 0);
}

TEST(Storage, EmptyValuesFiltersAndStringEvents)
{
    TTestSettings s;
    s.StoreEmptyValues = false;
    s.Font()->FontName.clear();
    // Called with the property key before it is written; setting the flag to false leaves out the
    // element with everything below it.
    s.OnFilterWrite = [](QObject *, const QString &key, bool &store) {
        store = key != QLatin1String("Font") && key != QLatin1String("Items")
            && key != QLatin1String("Stamp");
    };
    // Text is empty at this point and empty values are not stored, yet "coded" is expected in the
    // output. The check for emptiness must therefore look at the value after this event has
    // changed it.
    s.OnWriteString = [](QObject *, const QString &key, QString &value) {
        if (key == QLatin1String("Text"))
            value = QStringLiteral("coded");
    };
    const QByteArray bytes = SaveToBytes(s);
    EXPECT_TRUE(bytes.contains("<Text>coded</Text>"));
    EXPECT_FALSE(bytes.contains("<Font>"));
    EXPECT_FALSE(bytes.contains("<Items>"));

    s.Text.clear();
    s.OnWriteString = nullptr;
    EXPECT_FALSE(SaveToBytes(s).contains("<Text>"));
    // With the event gone, only this switch decides whether the empty text appears as an element.
    s.StoreEmptyValues = true;
    EXPECT_TRUE(SaveToBytes(s).contains("<Text></Text>"));

    TTestSettings r;
    // A key refused here is skipped, so Count stays at its default 0 although the file holds 5.
    r.OnFilterRead = [](QObject *, const QString &key, bool &load) {
        load = key != QLatin1String("Count");
    };
    r.OnReadString = [](QObject *, const QString &, QString &value) { value = value.toUpper(); };
    LoadFromBytes(r, Doc("  <Count>5</Count>\r\n  <Text>abc</Text>\r\n"));
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(r.Text, QStringLiteral("ABC"));
}

TEST(Storage, TargetStorageStoresAnotherObject)
{
    TTestFont font;
    font.FontName = QStringLiteral("Courier");
    TXMLStorage storage;
    // With StoreSelf off, the properties of Target are written directly under the root instead of
    // the storage's own. Target is a plain pointer to a local object here, which has to outlive
    // the save.
    storage.StoreSelf = false;
    storage.Target = &font;
    // Removes only the leading blanks; the line ends stay.
    storage.Indent = false;
    const QByteArray bytes = SaveToBytes(storage);
    EXPECT_EQ(bytes, QByteArray("<?xml version=\"1.0\" standalone =\"yes\"?>\r\n<Root>\r\n"
                                "<FontName>Courier</FontName>\r\n<FontSize>10</FontSize>\r\n"
                                "<FontStyle>0</FontStyle>\r\n</Root>\r\n"));
    TTestFont other;
    // The same storage can be pointed at another object between calls, so what one font saved is
    // loaded into a second.
    storage.Target = &other;
    LoadFromBytes(storage, bytes);
    EXPECT_EQ(other.FontName, QStringLiteral("Courier"));
}

TEST(Storage, FailedOrCutOffFilesLeaveEverythingAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.xml"));
    TTestSettings a;
    a.Count = 1;
    a.SaveToFile(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    f.close();

    // A save that fails half-way keeps the old file.
    a.Count = 2;
    // Throws at the first string property. Enabled to Ratio are declared before Text, so part of
    // the output has been produced by then.
    a.OnWriteString = [](QObject *, const QString &, QString &) {
        throw EStorageError(QStringLiteral("boom"));
    };
    EXPECT_THROW(a.SaveToFile(file), EStorageError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    f.close();
    // Only the old file may remain in the folder; a leftover temporary file would show up in this
    // list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.xml")});

    // A cut-off file loads nothing and names the file.
    const QString cut = dir.filePath(QStringLiteral("cut.xml"));
    QFile c(cut);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    // "<Count>" has 7 characters and the value 1, so 12 characters end at "</Co", inside the
    // closing tag. The value itself is complete, yet b.Count must stay 0: nothing may be applied
    // before the whole document has been read.
    c.write(original.left(original.indexOf("<Count>") + 12));
    c.close();
    TTestSettings b;
    try {
        b.LoadFromFile(cut);
        ADD_FAILURE() << "cut-off file loaded";
    } catch (const EXMLReaderTruncated &e) {
        EXPECT_TRUE(e.Message().contains(cut)) << e.what();
    }
    EXPECT_EQ(b.Count, 0);
    EXPECT_THROW(b.LoadFromFile(dir.filePath(QStringLiteral("none.xml"))), EStorageError);
}

TEST(Storage, CollectionsOwnAndCopyTheirItems)
{
    TCollection list(TCollection::ItemClass<TTestItem>());
    for (const char *name : {"a", "b", "c"})
        static_cast<TTestItem *>(list.Add())->Name = QString::fromLatin1(name);
    // Moves c to the front, giving c, a, b. The other items are renumbered, so b now reports index
    // 2.
    list.ItemAs<TTestItem>(2)->SetIndex(0);
    EXPECT_EQ(list.ItemAs<TTestItem>(0)->Name, QStringLiteral("c"));
    EXPECT_EQ(list.Items(2)->Index(), 2);

    TCollection copy(TCollection::ItemClass<TTestItem>());
    // This item must disappear in the Assign: the count is 3 afterwards, not 4. The copied items
    // are new objects, so the two collections can be destroyed independently.
    copy.Add();
    copy.Assign(&list);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_NE(copy.Items(0), list.Items(0));
    EXPECT_EQ(copy.ItemAs<TTestItem>(2)->Name, QStringLiteral("b"));

    // Removes a from c, a, b. Deleting index 0 then takes c, which leaves b as the only item.
    delete list.Items(1); // an item removes itself from its collection
    EXPECT_EQ(list.Count(), 2);
    list.Delete(0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.ItemAs<TTestItem>(0)->Name, QStringLiteral("b"));
    EXPECT_EQ(list.Items(0)->Collection(), &list);
    TTestFont notACollection;
    EXPECT_THROW(copy.Assign(&notACollection), EConvertError);
}

TEST(Storage, GenericAssignCopiesEveryPublishedValueBetweenRelatedClasses)
{
    TTestMoreSettings source;
    source.Enabled = true;
    source.Kind = TTestItem::eotQuery;
    source.Count = 5;
    // Needs more than 32 bits, so a copy that went through an int would lose it.
    source.Big = 1LL << 40;
    source.Ratio = 0.25;
    source.Text = QStringLiteral("téxt");
    source.Separator = QLatin1Char('|');
    source.Stamp = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    source.Lines = {QStringLiteral("a"), QStringLiteral("b")};
    source.Font()->FontName = QStringLiteral("Mono");
    source.Font()->FontStyle = TTestFont::fsBold | TTestFont::fsItalic;
    static_cast<TTestItem *>(source.Items()->Add())->Name = QStringLiteral("first");
    source.Extra = QStringLiteral("more");
    source.Unpublished = 9;

    // Same class: everything published, owned objects and collections descended into (the
    // copy's font and items stay its own objects); unpublished members stay.
    TTestMoreSettings same;
    // Remembered to show that Assign copies into the existing font and does not take over the
    // source's pointer.
    TTestFont *ownFont = same.Font();
    same.Assign(&source);
    // Comparing the saved bytes covers every published property at once, Extra included, so a
    // newly added property is checked without another line here.
    EXPECT_EQ(SaveToBytes(same), SaveToBytes(source));
    EXPECT_EQ(same.Font(), ownFont);
    ASSERT_EQ(same.Items()->Count(), 1);
    EXPECT_NE(same.Item(0), source.Item(0));
    EXPECT_EQ(same.Unpublished, 0);

    // Base from derived and derived from base: the base's values travel.
    TTestSettings base;
    base.Assign(&source);
    EXPECT_EQ(base.Text, source.Text);
    EXPECT_EQ(base.Font()->FontStyle, source.Font()->FontStyle);
    TTestMoreSettings derived;
    derived.Extra = QStringLiteral("kept");
    // The base has no Extra to give, so the derived object's own value must be left alone rather
    // than cleared.
    derived.Assign(&base);
    EXPECT_EQ(derived.Stamp, source.Stamp);
    EXPECT_EQ(derived.Extra, QStringLiteral("kept"));

    // Unrelated classes still refuse.
    TTestFont font;
    // The two classes are related only through their common persistent base, which is not enough
    // for a copy. A null source is refused with the same exception.
    EXPECT_THROW(font.Assign(&source), EConvertError);
    EXPECT_THROW(source.Assign(&font), EConvertError);
    EXPECT_THROW(source.Assign(nullptr), EConvertError);
}

TEST(Storage, FilesAreReadInTheEncodingTheyDeclareOrRefused)
{
    // Joins raw bytes, so the text must already be in the encoding that the declaration names.
    auto doc = [](const QByteArray &declaration, const QByteArray &text) {
        return declaration + "\r\n<Root>\r\n  <Text>" + text + "</Text>\r\n</Root>\r\n";
    };
    // Both special characters differ between the encodings: in windows-1252 they are the single
    // bytes FC and 80, in UTF-8 they take two and three bytes.
    const QString mueller = QStringLiteral("M\u00fcller \u20ac");
    struct Case { const char *Name; QByteArray Bytes; const char *Error; };
    // Byte positions count from zero. For the UTF-8 declaration, 38 bytes of header and 18 up to
    // the end of the Text tag put M at 56 and the bad byte at 57. The shorter header has 21 bytes,
    // so there it is 21 + 18 + 1 = 40.
    const Case cases[] = {
        // Older versions saved single-byte files that say so.
        {"windows-1252", doc("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "M\xfcller \x80"),
         nullptr},
        {"no declaration", doc("", mueller.toUtf8()), nullptr},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + doc("<?xml version=\"1.0\"?>", mueller.toUtf8()), nullptr},
        {"UTF-16 BOM", QByteArray("\xFF\xFE") + [&] {
             const QString text = QString::fromUtf8(doc("<?xml version=\"1.0\"?>",
                                                        mueller.toUtf8()));
             // utf16() gives units in the byte order of the machine, and the mark FF FE announces
             // little-endian, so this case relies on a little-endian host. Each unit takes two
             // bytes.
             return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
         }(), nullptr},
        // Bytes that do not match the declaration are never turned into other characters.
        {"not UTF-8", doc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "M\xfcller"),
         "is not valid UTF-8 text (byte 57)"},
        {"undeclared single byte", doc("<?xml version=\"1.0\"?>", "M\xfcller"),
         "is not valid UTF-8 text (byte 40)"},
        {"byte windows-1252 lacks", doc("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x81"),
         "is not valid windows-1252 text"},
        {"unknown encoding", doc("<?xml version=\"1.0\" encoding=\"x-none\"?>", "a"),
         "declares the unknown encoding \"x-none\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TTestSettings s;
        try {
            LoadFromBytes(s, c.Bytes);
            // Getting here means the load succeeded, which is right only for cases without an
            // expected error.
            EXPECT_EQ(c.Error, nullptr);
            EXPECT_EQ(s.Text, mueller);
        } catch (const EXMLReaderEncoding &e) {
            // Without this stop, a null Error would become an empty string, which any message
            // contains, and the check below would pass.
            ASSERT_NE(c.Error, nullptr) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Error)))
                << e.Message().toStdString();
        }
    }
}
