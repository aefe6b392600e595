// The metadata XML: what the container writes, what a reader makes of missing or foreign
// elements, and that a text that fails leaves the container as it was.

#include "QbTestSupport.h"

#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;
using testsupport::MessageOf;

namespace {

// The root start tag, kept open so that a test can append children and its own closing tag. It
// serves both as expected output and as the start of hand-written input, so a change in what the
// writer puts on the root element has to be repeated here.
const QString Head = QStringLiteral(
    "<metadata xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"https://www.zentrova.example/schemas/metadata.xsd\">");

/// A container with every element kind: defaults, a table with odd names and texts, a view
/// whose fields were never loaded, a relation, a synonym and a custom aggregate.
void Fill(QbModel &m)
{
    TastPtr<TSQLQualifiedName> db(m.Env.Context.ParseQualifiedName(QStringLiteral("shop")));
    m.Container.SetDefaultDatabaseName(db.get());
    m.Container.DefaultSchemaNames()->AddIdentifierText(QStringLiteral("main"));
    m.Container.CustomAggregateFunctions()->AddName(db.get());
    // The third name is one quoted identifier that gathers what an XML writer can get wrong: a
    // doubled quote, markup characters, a control character and plain text that looks like an
    // escape. The space after \x01 also ends the C++ hex escape there.
    auto *parent = m.Add("shop", "main", "parent", {"a", "b", "\"Odd \"\" <&> \x01 _x0041_\""});
    parent->LongDescription = QStringLiteral("line 1\nline 2 \x02 & <tag>");
    parent->SetAltName(QStringLiteral("Parents"));
    TztMetadataField *a = parent->GetFields()->GetField(0);
    a->FieldType = 3;
    a->FieldTypeName = QStringLiteral("integer");
    a->PrimaryKey = true;
    a->Nullable = false;
    a->Size = 4;
    a->ShortDescription = QStringLiteral("key");
    auto *child = m.Add("shop", "main", "child", {"pa", "pb"});
    // A two-column foreign key. KeyFields and ChildFields are separate lists that pair up by
    // position, a with pa and b with pb, so the order of the AddName calls matters.
    TztMetadataRelation *r = parent->GetRelations()->AddRelation();
    r->ForeignKey = true;
    TastPtr<TSQLQualifiedName> n(m.Env.Context.ParseQualifiedName(QStringLiteral("a")));
    r->KeyFields()->AddName(n.get());
    n.reset(m.Env.Context.ParseQualifiedName(QStringLiteral("b")));
    r->KeyFields()->AddName(n.get());
    r->SetChildSchema(child->SchemaName());
    r->SetChildName(child->ObjectName());
    r->SetChildDatabase(child->DatabaseName());
    n.reset(m.Env.Context.ParseQualifiedName(QStringLiteral("pa")));
    r->ChildFields()->AddName(n.get());
    n.reset(m.Env.Context.ParseQualifiedName(QStringLiteral("pb")));
    r->ChildFields()->AddName(n.get());
    m.Add<TztMetadataView>("shop", "main", "v_parent");   // fields not loaded
    // The synonym has no schema or database of its own and points at parent through the three
    // reference names. That is why a reader later finds parent's three fields under s_parent.
    auto *syn = m.Add<TztMetadataSynonym>(nullptr, nullptr, "s_parent");
    syn->SetRefDatabaseName(parent->DatabaseName());
    syn->SetRefSchemaName(parent->SchemaName());
    syn->SetRefObjectName(parent->ObjectName());
    syn->System = true;
}

} // namespace

TEST(QbMetadataXML, EmptyContainer)
{
    QbModel m;
    // Dropping the final ">" from Head and adding "/>" gives a self-closed root, so a container
    // with nothing in it must write no child elements, not even empty lists.
    EXPECT_EQ(m.Container.GetXML(), Head.chopped(1) + QStringLiteral("/>"));
}

TEST(QbMetadataXML, WriteReadWriteIsStableAndWellFormed)
{
    QbModel m;
    m.Container.SetWorkOffline(true);   // the view's fields stay unloaded
    Fill(m);
    const QString first = m.Container.GetXML();
    // XML 1.0 does not allow U+0001 even as a character reference, so it is written as the text
    // _x0001_. A name that really contains _x0041_ would then read back as "A", so its first
    // underscore is escaped too and gives _x005F_x0041_.
    EXPECT_FALSE(first.contains(QChar(1)));
    EXPECT_TRUE(first.contains(QStringLiteral("_x0001_")));
    EXPECT_TRUE(first.contains(QStringLiteral("_x005F_x0041_")));

    QbModel back;
    // The reading container needs the same setting, or asking v_parent for its fields could try to
    // load them and spoil both the text comparison and the Loaded check.
    back.Container.SetWorkOffline(true);
    back.Container.SetXML(first);
    // Equal texts show that nothing written was lost in reading, but not that the writer wrote
    // everything: something left out both times would still match. The checks on single values
    // below cover that.
    EXPECT_EQ(back.Container.GetXML(), first);
    ASSERT_EQ(back.Container.GetObjectCount(), 4);
    TztMetadataObject *parent = back.Find("shop.main.parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->LongDescription, QStringLiteral("line 1\nline 2 \x02 & <tag>"));
    // Unquoting removes the outer quotes and turns the doubled quote into one, while the control
    // character and the literal _x0041_ must come back unchanged.
    EXPECT_EQ(parent->GetFields()->GetField(2)->Name()->GetUnquotedSQL(),
              QStringLiteral("Odd \" <&> \x01 _x0041_"));
    // Field a was set to not nullable and field b was left alone, so this pair checks a stored
    // value against the default of true.
    EXPECT_FALSE(parent->GetFields()->GetField(0)->Nullable);
    EXPECT_TRUE(parent->GetFields()->GetField(1)->Nullable);
    EXPECT_EQ(parent->GetRelations()->GetRelation(0)->ChildFields()->GetCount(), 2);
    EXPECT_EQ(back.Container.CustomAggregateFunctions()->GetCount(), 1);
    // Unloaded fields read back unloaded; the synonym shows its object's fields.
    EXPECT_FALSE(back.Find("v_parent")->GetFields()->Loaded);
    EXPECT_EQ(back.Find("s_parent")->GetFields()->GetCount(), 3);

    // An outside parser judges the text, because a reader that shares the writer's mistakes would
    // accept them. The UTF-8 bytes go in through standard input ("-"), and the test needs xmllint
    // on the machine that runs it.
    const testsupport::ProcessResult lint = testsupport::Run(
        QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")}, 30000,
        first.toUtf8());
    EXPECT_EQ(lint.ExitCode, 0) << lint.Err.toStdString();
}

TEST(QbMetadataXML, ReaderDefaults)
{
    struct Case
    {
        const char *field;   // the inner XML of one field element
        int type;
        int size;
        bool nullable;
        bool readOnly;
    };
    // A type may be a name or a number, and the platform attribute decides how it is read: plain 7
    // stays 7, but java 12 becomes 1. Text unknown to the java or native platform gives 0 and no
    // error. The last case shows that spaces around a number are trimmed, that FALSE is read
    // without regard to case and that -1 counts as true.
    const Case cases[] = {
        {"<name><item name=\"f\"/></name>", 0, 0, true, false},
        {"<name><item name=\"f\"/></name><type>Int32</type>", 3, 0, true, false},
        {"<name><item name=\"f\"/></name><type>7</type>", 7, 0, true, false},
        {"<name><item name=\"f\"/></name><type platform=\"NET\">Int64</type>", 25, 0, true, false},
        {"<name><item name=\"f\"/></name><type platform=\"java\">12</type>", 1, 0, true, false},
        {"<name><item name=\"f\"/></name><type platform=\"java\">x</type>", 0, 0, true, false},
        {"<name><item name=\"f\"/></name><type platform=\"native\">x</type>", 0, 0, true, false},
        {"<name><item name=\"f\"/></name><size> 12 </size><nullable>FALSE</nullable>"
         "<readonly>-1</readonly>", 0, 12, false, true},
    };
    for (const Case &c : cases) {
        QbModel m;
        m.Container.SetXML(Head + QStringLiteral("<table><name name=\"t\"/><fields><field>")
                           + QString::fromUtf8(c.field)
                           + QStringLiteral("</field></fields></table></metadata>"));
        ASSERT_EQ(m.Container.GetObjectCount(), 1) << c.field;
        TztMetadataFieldsList *fields = m.Container.GetObject(0)->GetFields();
        ASSERT_TRUE(fields->Loaded);
        TztMetadataField *f = fields->GetField(0);
        EXPECT_EQ(f->FieldType, c.type) << c.field;
        EXPECT_EQ(f->Size, c.size) << c.field;
        EXPECT_EQ(f->Nullable, c.nullable) << c.field;
        EXPECT_EQ(f->ReadOnly, c.readOnly) << c.field;
    }

    struct Cardinality
    {
        const char *text;   // nullptr: element absent
        int key;
        int child;
    };
    // An absent element and an empty one differ: absent gives the defaults, 1 for the key side and
    // 2 for the child side, while an empty or unknown text gives 0. " * " is trimmed and gives 2
    // on both sides.
    const Cardinality cards[] = {{nullptr, 1, 2}, {"1", 1, 1}, {" * ", 2, 2}, {"", 0, 0},
                                 {"n", 0, 0}};
    for (const Cardinality &c : cards) {
        QbModel m;
        const QString card = c.text ? QString::fromUtf8(c.text) : QString();
        // Both elements hold %1, and one arg call replaces both, so key and child get the same
        // text. For the nullptr case neither element is written.
        const QString elements =
            c.text ? QStringLiteral("<key_cardinality>%1</key_cardinality>"
                                    "<child_cardinality>%1</child_cardinality>")
                         .arg(card)
                   : QString();
        // The unknown element after the table must be skipped without an error and without adding
        // an object, which the count of 1 below confirms.
        m.Container.SetXML(Head + QStringLiteral("<table><name name=\"t\"/><relations><relation "
                                                 "type=\"FK\">")
                           + elements
                           + QStringLiteral("<child_name name=\"c\"/></relation></relations>"
                                            "</table><unknown/></metadata>"));
        ASSERT_EQ(m.Container.GetObjectCount(), 1);
        TztMetadataObject *t = m.Container.GetObject(0);
        EXPECT_FALSE(t->GetFields()->Loaded);   // no fields element
        TztMetadataRelation *r = t->GetRelations()->GetRelation(0);
        EXPECT_TRUE(r->ForeignKey);
        EXPECT_EQ(r->KeyCardinality(), c.key) << card.toStdString();
        EXPECT_EQ(r->ChildCardinality(), c.child) << card.toStdString();
    }

    // An empty fields element gives an empty list that is not loaded.
    QbModel m;
    m.Container.SetXML(Head + QStringLiteral("<view><name name=\"v\"/><fields/></view>"
                                             "</metadata>"));
    EXPECT_FALSE(m.Container.GetObject(0)->GetFields()->Loaded);
}

TEST(QbMetadataXML, FailingTextLeavesTheContainerAsItWas)
{
    QbModel m;
    m.Container.SetWorkOffline(true);
    Fill(m);
    const QString before = m.Container.GetXML();
    struct Case
    {
        QString text;
        QString message;
    };
    // The depth case turns 3,000,000 characters into 1,000,000 opening tags, three characters
    // each, and must be refused for its nesting, not for the missing end tags. In the last case
    // the first table is valid and the error comes in the second, so a reader that changed the
    // container as it went along would leave t behind.
    const Case cases[] = {
        {QStringLiteral("<metadata><table>"), QStringLiteral("Error parsing XML: ")},
        {QStringLiteral("<other/>"), QStringLiteral("Bad XML file: tag \"metadata\" not found.")},
        // A million nested elements: refused before the DOM (which recurses) sees them.
        {QStringLiteral("<metadata>") + QString(3000000, u'x').replace(QStringLiteral("xxx"),
                                                                      QStringLiteral("<t>")),
         QStringLiteral("Error parsing XML: The XML of \"metadata\" nests elements deeper than "
                        "256 levels (line 1)")},
        {Head + QStringLiteral("<table><name name=\"t\"/></table><table><name name=\"u\"/>"
                               "<fields><field><name><item name=\"f\"/></name><size>big</size>"
                               "</field></fields></table></metadata>"),
         QStringLiteral("'big' is not a valid integer value")},
    };
    // One filled container serves all the cases, so damage done by one text would also show in the
    // cases after it. The message is compared by its start because the parser's own wording may
    // follow.
    for (const Case &c : cases) {
        const QString message = MessageOf([&] { m.Container.SetXML(c.text); });
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_EQ(m.Container.GetXML(), before);
    }
}
