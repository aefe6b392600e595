// The storage XML dialect: escaping, names, the reader's errors and the writer's layout.

#include "core/storage/XMLReaderWriter.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The reader gets the address of the caller's buffer, so the buffer has to outlive the returned
// reader. A parse error leaves as an exception, and then no reader comes back.
std::unique_ptr<TXMLReader> ParseText(QBuffer &buffer, const QByteArray &text)
{
    // QBuffer ignores setData while it is open, so the buffer passed in must not be open yet.
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    auto reader = std::make_unique<TXMLReader>(&buffer);
    reader->Parse();
    return reader;
}

} // namespace

TEST(StorageXml, EscapeRoundTripsEveryText)
{
    struct Case { QString Text; QString Escaped; };
    // These pairs hold in both directions. U+0007 has no place in XML and is written as its
    // four-digit hex code, "_x0007_". Text that already looks like such a code gets its first
    // underscore coded, so "_x0041_" becomes "_x005F_x0041_" and is not read back as "A"; "_x_"
    // holds no digits and stays.
    const Case cases[] = {
        {QStringLiteral("a<b"), QStringLiteral("a&lt;b")},
        {QStringLiteral("x<y"), QStringLiteral("x&lt;y")},
        {QStringLiteral("R&D > \"q\" 'a'"), QStringLiteral("R&amp;D &gt; \"q\" 'a'")},
        {QStringLiteral("  blanks  "), QStringLiteral("  blanks  ")},
        {QStringLiteral("bell\x07 nul") + QChar(0) , QStringLiteral("bell_x0007_ nul_x0000_")},
        {QStringLiteral("_x0041_ and _x_"), QStringLiteral("_x005F_x0041_ and _x_")},
        {QString(QChar(0xFFFF)) + QChar(0xD800), QStringLiteral("_xFFFF__xD800_")},
        {QStringLiteral("tab\tcr\r\nok \u00e9\U0001F600"),
         QStringLiteral("tab\tcr\r\nok \u00e9\U0001F600")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EscapeXmlText(c.Text), c.Escaped) << c.Text.toStdString();
        EXPECT_EQ(UnescapeXmlText(c.Escaped), c.Text) << c.Escaped.toStdString();
    }
    // Every predefined entity and character reference is decoded, once; what is no
    // reference (or names a character XML forbids) stays as it is.
    const std::pair<QString, QString> read[] = {
        {QStringLiteral("&quot;&amp;amp;&#65;"), QStringLiteral("\"&amp;A")},
        {QStringLiteral("it&apos;s &lt;&gt;"), QStringLiteral("it's <>")},
        {QStringLiteral("sm&#10;all&#x9;&#X41;"), QStringLiteral("sm\nall\t&#X41;")},
        {QStringLiteral("&#x1F600;&#233;"), QStringLiteral("\U0001F600\u00e9")},
        {QStringLiteral("&#0;&#xD800;&#1114112;&#;&#x;&nbsp;& ;&amp"),
         QStringLiteral("&#0;&#xD800;&#1114112;&#;&#x;&nbsp;& ;&amp")},
        {QStringLiteral("&#95;x0041_"), QStringLiteral("_x0041_")},
    };
    // These pairs are checked in one direction, because escaping the result would not give the
    // input back: "&#65;" reads as "A", and "A" is written plainly. In the last pair the decoded
    // underscore does not start a "_x0041_" code, so the text is not turned into "A".
    for (const auto &[escaped, text] : read)
        EXPECT_EQ(UnescapeXmlText(escaped), text) << escaped.toStdString();
    // A parser turns a raw tab or line break in an attribute into a blank, so they are written as
    // references here, while element text keeps them.
    EXPECT_EQ(EscapeXmlAttribute(QStringLiteral("a\"b\tc\n<")),
              QStringLiteral("a&quot;b&#9;c&#10;&lt;"));
}

TEST(StorageXml, EncodeXmlNameGivesValidNames)
{
    // A character that a name cannot hold becomes its hex code without leading zeros: a blank is
    // "_x20_" and U+00D7 is "_xD7_". A digit or "-" may stand later in a name but not first, so it
    // gets an underscore before it. An empty name stays empty.
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()},
        {QStringLiteral("1st col"), QStringLiteral("_1st_x20_col")},
        {QStringLiteral("Name"), QStringLiteral("Name")},
        {QStringLiteral("a-b.c:d_e"), QStringLiteral("a-b.c:d_e")},
        {QStringLiteral("price$"), QStringLiteral("price_x24_")},
        {QStringLiteral("[x]{y}"), QStringLiteral("_x5B_x_x5D__x7B_y_x7D_")},
        {QStringLiteral("Größe"), QStringLiteral("Größe")},
        {QStringLiteral("a\u00d7b"), QStringLiteral("a_xD7_b")},
        {QStringLiteral("-x"), QStringLiteral("_-x")},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(EncodeXmlName(text), expected) << text.toStdString();
}

TEST(StorageXml, ReaderBuildsTreeAndKeepsValuesExact)
{
    QBuffer buffer;
    // <Key> is closed by </key> and <Root> by </ROOT>, so tags match whatever their case, and text
    // after the root's end is no error.
    auto reader = ParseText(buffer,
        "<?xml version=\"1.0\" standalone =\"yes\"?>\r\n<!-- note -->\r\n<Root>\r\n"
        "  <Key>\r\n    <Value>  a&lt;b &amp; c  </Value>\r\n    <Empty></Empty>\r\n"
        "    <value>second of the name</value>\r\n  </key>\r\n</ROOT>\r\ntrailing garbage");
    ASSERT_TRUE(reader->EnterKey(QStringLiteral("KEY")));
    QString text;
    bool noText = false;
    // Both <Value> and <value> match this name; the first in the file wins, with its outer blanks
    // kept.
    ASSERT_TRUE(reader->ReadValue(QStringLiteral("value"), text, noText));
    EXPECT_EQ(text, QStringLiteral("  a<b & c  "));
    EXPECT_FALSE(noText);
    // The return value tells whether the element exists, noText whether it is empty.
    ASSERT_TRUE(reader->ReadValue(QStringLiteral("Empty"), text, noText));
    EXPECT_TRUE(noText);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(reader->ReadValue(QStringLiteral("Missing"), text, noText));
    reader->LeaveKey();
    // One key was entered, so a second leave has no parent to return to.
    EXPECT_THROW(reader->LeaveKey(), EXMLReaderException);
}

TEST(StorageXml, ReaderErrorsNamePlaceAndFile)
{
    struct Case { QByteArray Text; QString Message; };
    const Case cases[] = {
        {"<Root>\n  <A>1</B>\n</Root>", QStringLiteral("Wrong element \"B\" in line -1 at position -1.")},
        {"<Root>\n  <A>1</A>\n  x<B>2</B>\n</Root>",
         QStringLiteral("Wrong char \"x\" in line 3 at position 3.")},
        {"<Root><></Root>", QStringLiteral("Wrong element \"<>\" in line -1 at position -1.")},
        {"<Root>\n  <A>1</A>\n", QStringLiteral("The file \"(stream)\" ends before its root "
                                                "element is closed; it was not loaded.")},
        {"", QStringLiteral("The file \"(stream)\" ends before its root element is closed; it "
                            "was not loaded.")},
        {"<Root><A>1</A><B>cut", QStringLiteral("The file \"(stream)\" ends before its root "
                                                "element is closed; it was not loaded.")},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE Root [\n<!ENTITY x \"y\">\n]>\n<Root></Root>",
         QStringLiteral("The file \"(stream)\" holds a document type declaration (<!DOCTYPE "
                        "...>), which these files never have; it was not loaded.")},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Root></Root>",
         QStringLiteral("The file \"(stream)\" declares the encoding \"UTF-16\", but its text "
                        "is in a single-byte encoding such as UTF-8; it was not loaded.")},
        {"<Root><a></" + QByteArray(1000, 'b') + "></Root>",
         QStringLiteral("Wrong element \"%1...\" in line -1 at position -1.")
             .arg(QString(80, u'b'))},
    };
    for (const Case &c : cases) {
        QBuffer buffer;
        try {
            ParseText(buffer, c.Text);
            ADD_FAILURE() << "no error for " << c.Text.constData();
        } catch (const EXMLReaderException &e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

namespace {

// The root comes on top of depth, which counts the <k> elements alone. Everything after the
// declaration stands on the second line, which is the line the depth error names.
QByteArray NestedXml(int depth, const QByteArray &root = "Root")
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<" + root + ">";
    for (int i = 0; i < depth; ++i)
        text += "<k>";
    text += "v";
    for (int i = 0; i < depth; ++i)
        text += "</k>";
    return text + "</" + root + ">";
}

} // namespace

TEST(StorageXml, DeepNestingIsRefusedNamingFileAndLineAndDeepTreesFreeWithoutRecursion)
{
    // At the limit the file loads; one level more, or a million, is a clear error.
    for (int depth : {MaxXmlNesting, MaxXmlNesting + 1, 1000000}) {
        QBuffer buffer;
        const QByteArray text = NestedXml(depth);
        if (depth <= MaxXmlNesting) {
            EXPECT_NO_THROW(ParseText(buffer, text)) << depth;
            EXPECT_NO_THROW(CheckXmlNesting(QString::fromUtf8(text), QStringLiteral("m")));
            continue;
        }
        try {
            ParseText(buffer, text);
            ADD_FAILURE() << "no error at depth " << depth;
        } catch (const EXMLReaderTooDeep &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The XML of \"(stream)\" nests elements deeper "
                                                  "than 256 levels (line 2); it was not loaded."));
        }
        try {
            // The same limit holds for text that is not read from a stream; the second argument is
            // the name the message uses.
            CheckXmlNesting(QString::fromUtf8(text), QStringLiteral("metadata"));
            ADD_FAILURE() << "no error at depth " << depth;
        } catch (const EXMLReaderTooDeep &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"metadata\""))) << e.what();
        }
    }
    // A tree deeper than any stack goes without recursion (this crashed before).
    {
        TXMLNode root(QStringLiteral("Root"), nullptr);
        TXMLNode *node = &root;
        for (int i = 0; i < 2000000; ++i)
            node = node->AddChild(QStringLiteral("k"));
        // This chain is freed by ClearChildren; the second one below is left to the destructor at
        // the end of the block, so both ways of freeing are tried.
        root.ClearChildren();
        EXPECT_EQ(root.ChildCount(), 0);
        node = &root;
        for (int i = 0; i < 2000000; ++i)
            node = node->AddChild(QStringLiteral("k"));
    }
}

TEST(StorageXml, WriterLayoutIsExactAndValidXml)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("w.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    TXMLWriter writer(&file);
    writer.Start();
    writer.BeginKey(QStringLiteral("ApplicationInfo"));
    writer.WriteValue(QStringLiteral("Name"), QStringLiteral("a<b\x01"));
    writer.EndKey();
    writer.WriteValue(QStringLiteral("ExportType"), QStringLiteral("CSV"));
    // This key stays open, so Finish has to close both it and the root.
    writer.BeginKey(QStringLiteral("Open"));
    writer.Finish();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comparison is byte for byte: the CRLF line ends, two blanks for each level and the blank
    // before "=" in the declaration all belong to the layout.
    EXPECT_EQ(file.readAll(),
              QByteArray("<?xml version=\"1.0\" standalone =\"yes\"?>\r\n<Root>\r\n"
                         "  <ApplicationInfo>\r\n    <Name>a&lt;b_x0001_</Name>\r\n"
                         "  </ApplicationInfo>\r\n  <ExportType>CSV</ExportType>\r\n"
                         "  <Open>\r\n  </Open>\r\n</Root>\r\n"));
    // This needs xmllint on the machine; it parses the file and exits with 0 when the XML is
    // well-formed.
    const auto lint = testsupport::Run(QStringLiteral("xmllint"),
                                       {QStringLiteral("--noout"), file.fileName()});
    EXPECT_EQ(lint.ExitCode, 0) << lint.Err.constData();
}

TEST(StorageXml, StringBuilderNestsAndEscapesAttributes)
{
    TXMLStringBuilder inner;
    inner.BeginElement(QStringLiteral("xs:element"));
    inner.AddAttribute(QStringLiteral("name"), QStringLiteral("a\"b"));
    TXMLStringBuilder outer;
    outer.BeginElement(QStringLiteral("xs:schema"));
    outer.BeginElement(QStringLiteral("xs:sequence"));
    // The inner element is still open and has to be closed before its text is taken over. Without
    // content it closes as "/>".
    inner.EndAll();
    // Two elements are open in the outer builder, so the inner text moves in by two levels of four
    // blanks, which gives eight.
    outer.AddBuilder(inner);
    outer.EndElement();
    outer.BeginElement(QStringLiteral("xs:empty"));
    // <xs:empty> and <xs:schema> are still open here, yet the text comes back with both closed.
    EXPECT_EQ(outer.GetText(),
              QStringLiteral("<xs:schema>\r\n    <xs:sequence>\r\n"
                             "        <xs:element name=\"a&quot;b\"/>\r\n"
                             "    </xs:sequence>\r\n    <xs:empty/>\r\n</xs:schema>"));

    // The 2 does not limit the length: "ab" and the first three bytes of "cdef" make five, and the
    // append of length 0 adds nothing.
    TStringBuilder bytes(2);
    bytes.AppendString(QStringLiteral("ab"));
    bytes.Append("cdef", 3);
    bytes.Append("x", 0);
    EXPECT_EQ(bytes.GetText(), QByteArray("abcde"));
    bytes.Clear();
    EXPECT_EQ(bytes.Length(), 0);
}
