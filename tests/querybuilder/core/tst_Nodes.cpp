// The node machinery (child fields, Assign, Clone, extenders, walks, the visitor) and the token
// and list nodes, identifier quoting included.

#include "QbTestSupport.h"

#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztQualifiedNames.h"

#include <QDomDocument>
#include <QDomElement>

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// Writes an IS NULL test the way some dialect would: "<operand> Is Nothing".
class TNothingExtender : public TastExtender
{
    QB_NODE_CLASS
public:
    using TastExtender::TastExtender;
    void WriteNodeSQL(TastNode *node, TSQLBuilder *builder,
                      TSQLBuilderSelectFormat *format) override
    {
        static_cast<TSQLExpressionIs *>(node)->Operand->WriteSQL(builder, format);
        builder->RequestSeparator(3);
        builder->AddKeyword(QStringLiteral("Is Nothing"));
    }
};
QB_NODE_IMPL(TNothingExtender, TastExtender)

class TNothingProvider : public TTestSyntaxProvider
{
public:
    TNothingProvider()
    {
        RegisterExtender(&TSQLExpressionIs::StaticClass, &TNothingExtender::StaticClass);
    }
};

} // namespace

TEST(QbNodes, ExtendersFollowTheContextsProvider)
{
    QbEnv env;
    TastPtr<TastNode> test(env.Context.ParseExpression(QStringLiteral("a is null")));
    EXPECT_EQ(env.Write(test.get()).toStdString(), "a Is Null");

    // An extender registered for an ancestor class reaches nodes of descendant classes that
    // exist already, once the provider changes.
    TNothingProvider nothing;
    env.Context.SetSyntaxProvider(&nothing);
    EXPECT_EQ(env.Write(test.get()).toStdString(), "a Is Nothing");
    env.Context.SetSyntaxProvider(&env.Provider);
    EXPECT_EQ(env.Write(test.get()).toStdString(), "a Is Null");

    // A clone in another context follows that context's provider.
    TztBaseSQLContext other;
    other.SetSyntaxProvider(&nothing);
    TastPtr<TastNode> copy(static_cast<TastNode *>(test->Clone(&other)));
    EXPECT_EQ(copy->Context(), &other);
    TastNodeList descendants;
    CollectDescendants(copy.get(), descendants);
    for (TastNodeBase *n : descendants)
        EXPECT_EQ(n->Context(), &other);
    EXPECT_EQ(GetNodeSQL(copy.get(), other.SQLBuilderDefault()).toStdString(), "a Is Nothing");
    EXPECT_EQ(env.Write(test.get()).toStdString(), "a Is Null");

    // Registering twice for one class is refused; for a class and its ancestor it is not, and
    // the nearer registration wins.
    TTestSyntaxProvider p;
    p.RegisterExtender(&TSQLExpressionIs::StaticClass, &TNothingExtender::StaticClass);
    try {
        p.RegisterExtender(&TSQLExpressionIs::StaticClass, &TNothingExtender::StaticClass);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message().toStdString(),
                  "Extender for \"TSQLExpressionIs\" already registered!");
    }
    p.RegisterExtender(&TSQLExpressionIsNull::StaticClass, &TastExtender::StaticClass);
    EXPECT_EQ(p.FindExtenderClass(&TSQLExpressionIsNull::StaticClass, true),
              &TastExtender::StaticClass);
    EXPECT_EQ(p.FindExtenderClass(&TSQLExpressionIsTrue::StaticClass, true),
              &TNothingExtender::StaticClass);
    EXPECT_EQ(p.FindExtenderClass(&TSQLExpressionIsTrue::StaticClass, false), nullptr);
}

TEST(QbNodes, AssignCopiesTheFieldsTwoClassesShare)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    TastPtr<TastNode> inSet(env.Context.ParseExpression(QStringLiteral("a in (1, 2)")));
    TastPtr<TastNode> inQuery(env.Context.ParseExpression(QStringLiteral("b not in (select 1)")));
    auto *sub = static_cast<TSQLExpressionInSubQuery *>(inQuery.get());
    ASSERT_TRUE(sub->Statement);
    // A sibling class: the operand (declared by a shared ancestor) is copied, the statement
    // (declared by the target's own class, missing in the source) is freed.
    sub->Assign(inSet.get());
    EXPECT_FALSE(sub->Statement);
    ASSERT_TRUE(sub->Operand);
    EXPECT_EQ(env.Write(sub->Operand).toStdString(), "a");
    EXPECT_FALSE(sub->Negated);   // scalars of a shared class are copied too
    EXPECT_THROW(sub->Assign(nullptr), Exception);

    // Assigning copies, not shares.
    TastPtr<TSQLExpressionColumn> column(new TSQLExpressionColumn(c));
    column->Assign(static_cast<TSQLExpressionIn *>(inSet.get())->Operand);
    ASSERT_TRUE(column->Column);
    EXPECT_NE(column->Column.Get(),
              static_cast<TSQLExpressionColumn *>(
                  static_cast<TSQLExpressionIn *>(inSet.get())->Operand.Get())
                  ->Column.Get());
}

namespace {

TastNode *Leaf(TztBaseSQLContext *c, const char *text)
{
    return new TastTokenSymbol(c, QString::fromLatin1(text));
}

QString Texts(const TastNodeList &nodes)
{
    QStringList texts;
    for (TastNodeBase *n : nodes)
        if (auto *t = dynamic_cast<TastToken *>(n))
            texts << t->Text();
    return texts.join(QLatin1Char(' '));
}

} // namespace

TEST(QbNodes, WalksVisitInTheDocumentedOrder)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    // root(A(A1, A2), B(B1))
    TastPtr<TastNodeWithList> root(new TastNodeWithList(c));
    auto *a = new TastNodeWithList(c);
    a->AddItem(Leaf(c, "A1"));
    a->AddItem(Leaf(c, "A2"));
    auto *b = new TastNodeWithList(c);
    b->AddItem(Leaf(c, "B1"));
    root->AddItem(a);
    root->AddItem(b);

    TastNodeList all;
    CollectDescendants(root.get(), all);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], a);   // the children of the root before any grandchild
    EXPECT_EQ(all[1], b);
    EXPECT_EQ(Texts(all).toStdString(), "A1 A2 B1");

    int calls = 0;
    TastPtr<TastNode> leaf(Leaf(c, "x"));
    ForEachDescendant(leaf.get(), [](void *data, TastNodeBase *) { ++*static_cast<int *>(data); },
                      &calls);
    EXPECT_EQ(calls, 0);
    ForEachDescendant(root.get(), [](void *data, TastNodeBase *) { ++*static_cast<int *>(data); },
                      &calls);
    EXPECT_EQ(calls, 5);
}

namespace {

/// Records entering and leaving; EnterNode of the node "boom" raises.
class TRecordingVisitor : public TastNodeVisitor
{
public:
    QStringList Log;

protected:
    Param *EnterNode(TastNodeBase *node, TastNodeBase *, Param *) override
    {
        const QString name = Name(node);
        if (name == QLatin1String("boom"))
            throw Exception(QStringLiteral("boom"));
        Log << QStringLiteral("enter ") + name;
        return nullptr;
    }
    void LeaveNode(TastNodeBase *node, Param *, Param *, TastNodeBase *) override
    {
        Log << QStringLiteral("leave ") + Name(node);
    }

private:
    static QString Name(TastNodeBase *node)
    {
        auto *t = dynamic_cast<TastToken *>(node);
        return t ? t->Text() : QStringLiteral("list");
    }
};

} // namespace

TEST(QbNodes, VisitorLeavesEveryEnteredNodeWhenADescendantFails)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    TastPtr<TastNodeWithList> root(new TastNodeWithList(c));
    root->AddItem(Leaf(c, "first"));
    auto *inner = new TastNodeWithList(c);
    inner->AddItem(Leaf(c, "boom"));
    root->AddItem(inner);
    TRecordingVisitor visitor;
    EXPECT_THROW(visitor.Visit(root.get(), nullptr), Exception);
    EXPECT_EQ(visitor.Log.join(QLatin1String(", ")).toStdString(),
              "enter list, enter first, leave first, enter list, leave list, leave list");
}

TEST(QbNodes, ListNodesInsertAndAdd)
{
    QbEnv env;
    TztBaseSQLContext *c = &env.Context;
    TastNodeWithList list(c);
    list.InsertIdentifier(0, QStringLiteral("x"), true, 3);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(dynamic_cast<TastNodeSpace *>(list.GetItem(0)));
    EXPECT_TRUE(dynamic_cast<TastTokenIdentifier *>(list.GetItem(1)));
    EXPECT_EQ(list.AddKeyword(QStringLiteral("Select"), false, 3), 2);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.AddKeyword(QStringLiteral("From"), true, 3), 4);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(GetNodeSQL(&list, &env.Fast).toStdString(), " xSelect From");

    // A collection keeps its items when the item class is set to what it is.
    TSQLIdentifiersCollection ids(c);
    TastTokenIdentifier *first = ids.AddIdentifierText(QStringLiteral("\"a b\""));
    ids.SetItemClass(&TastTokenIdentifier::StaticClass);
    EXPECT_EQ(ids.GetItem(0), first);
    EXPECT_TRUE(ids.ContainsText(QStringLiteral("a b")));
    EXPECT_FALSE(ids.ContainsText(QStringLiteral("A B")));
}

namespace {

/// A dialect with brackets for quotes, or with a two-character closing quote.
class TBracketProvider : public TTestSyntaxProvider
{
public:
    explicit TBracketProvider(bool longClose) : m_long(longClose) {}
    QString GetOpeningQuote() const override { return QStringLiteral("["); }
    QString GetClosingQuote() const override
    {
        return m_long ? QStringLiteral("]]") : QStringLiteral("]");
    }

private:
    bool m_long;
};

} // namespace

TEST(QbNodes, IdentifierQuoting)
{
    struct Case
    {
        const char *Text;
        bool CaseSensitive;
        TztIdentCaseSensitivity Rule;
        TztIdentQuotation Mode;
        const char *Written;
    };
    const Case cases[] = {
        {"Abc", true, icsSensitiveUpperCase, icIfNeed, "\"Abc\""},
        {"ABC", true, icsSensitiveUpperCase, icIfNeed, "ABC"},
        {"abc", false, icsSensitiveUpperCase, icAll, "\"ABC\""},
        {"abc", true, icsSensitiveLowerCase, icIfNeed, "abc"},
        {"Abc", false, icsSensitiveLowerCase, icAll, "\"abc\""},
        {"Abc", true, icsNonSensitive, icIfNeed, "Abc"},
        {"Abc", false, icsNonSensitive, icAll, "\"Abc\""},
        {"a b", false, icsNonSensitive, icIfNeed, "\"a b\""},
        {"a\"b", true, icsNonSensitive, icIfNeed, "\"a\"\"b\""},
        {"a\"b", true, icsNonSensitive, icNone, "a\"b"},
        {"select", false, icsNonSensitive, icIfNeed, "\"select\""},
    };
    QbEnv env;
    for (const Case &c : cases) {
        env.Provider.SetIdentCaseSens(c.Rule);
        TastPtr<TastTokenIdentifier> id(
            new TastTokenIdentifier(&env.Context, c.CaseSensitive, QString::fromUtf8(c.Text)));
        env.Fast.SetQuoteIdentifiers(c.Mode);
        EXPECT_EQ(env.Write(id.get()).toStdString(), c.Written) << c.Text << " " << int(c.Mode);
    }
    env.Fast.SetQuoteIdentifiers(icIfNeed);

    // A closing quote inside a name is doubled only when the closing quote is one character.
    for (const auto &[longClose, written] :
         std::vector<std::pair<bool, std::string>>{{false, "[a]]b]"}, {true, "[a]b]]"}}) {
        TBracketProvider provider(longClose);
        TztBaseSQLContext context;
        context.SetSyntaxProvider(&provider);
        TastPtr<TastTokenIdentifier> id(
            new TastTokenIdentifier(&context, true, QStringLiteral("a]b")));
        EXPECT_EQ(GetNodeSQL(id.get(), context.SQLBuilderDefault()).toStdString(), written);
    }

    // The plain flag follows the context: cloned into a context without provider it is false.
    TastPtr<TastTokenIdentifier> plain(
        new TastTokenIdentifier(&env.Context, false, QStringLiteral("x")));
    EXPECT_TRUE(plain->IsPlain());
    TztBaseSQLContext bare;
    TastPtr<TastTokenIdentifier> clone(CloneIdentifier(plain.get(), &bare));
    EXPECT_FALSE(clone->IsPlain());
}

TEST(QbNodes, IdentifierTextsAndXml)
{
    QbEnv env;
    TastTokenIdentifier id(&env.Context);
    id.SetSQLText(QStringLiteral("\"Mixed Case\""));
    EXPECT_EQ(id.Text().toStdString(), "Mixed Case");
    EXPECT_TRUE(id.CaseSensitive());
    // A name holding the quote character parses to itself through the quoted retry.
    id.SetSQLText(QStringLiteral("a\"b"));
    EXPECT_EQ(id.Text().toStdString(), "a\"b");
    // Not an identifier even between the dialect's quotes (this scanner has no brackets):
    // refused, and the identifier stays as it was.
    {
        TBracketProvider brackets(false);
        TztBaseSQLContext context;
        context.SetSyntaxProvider(&brackets);
        TastTokenIdentifier bracketed(&context, false, QStringLiteral("kept"));
        EXPECT_THROW(bracketed.SetSQLText(QStringLiteral("a b")), Exception);
        EXPECT_EQ(bracketed.Text().toStdString(), "kept");
    }
    id.SetSQLText(QString());
    EXPECT_TRUE(id.Text().isEmpty());
    EXPECT_FALSE(id.CaseSensitive());

    QDomDocument doc;
    TastTokenIdentifier saved(&env.Context, true, QStringLiteral("A\"b"));
    QDomElement element;
    saved.SaveToXML(doc, QStringLiteral("name"), element);
    EXPECT_EQ(element.attribute(QStringLiteral("case_sens")).toStdString(), "true");
    TastTokenIdentifier loaded(&env.Context);
    loaded.LoadFromXML(element);
    EXPECT_EQ(loaded.Text(), saved.Text());
    EXPECT_TRUE(loaded.CaseSensitive());

    const struct
    {
        const char *Text;
        const char *Unquoted;
    } cases[] = {{"[a]]b]", "a]b"}, {"[]", ""}, {"plain", "plain"}, {"[x", ""}, {"[ab]]]", "ab]"}};
    for (const auto &c : cases)
        EXPECT_EQ(UnquoteIdentifier(QString::fromLatin1(c.Text), QStringLiteral("["),
                                    QStringLiteral("]"))
                      .toStdString(),
                  c.Unquoted)
            << c.Text;
}
