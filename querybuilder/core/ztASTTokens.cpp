/*
 * Builds, copies and writes the smallest pieces of the syntax tree: text tokens, identifiers,
 * layout nodes and the two containers that hold them. SQL text for an identifier is parsed by the
 * context into a name, a case flag and the quote it was read in; on writing, the syntax provider
 * and the builder's quoting mode decide whether quotes come back. Containers own their items,
 * report them as children for the tree walks, and write them by calling WriteSQL on each in order.
 * The two differ in who makes the items: a list takes finished nodes of mixed classes, a
 * collection creates its own from one item class.
 */
#include "querybuilder/core/ztASTTokens.h"

#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include "querybuilder/core/ztQBXMLUtils.h"

#include <QDomDocument>
#include <QDomElement>

namespace Qb {

// The second argument must name the real C++ base, because InheritsFrom follows this chain and not
// the compiler's type information. Each class registered here also needs a constructor that takes
// just a context, since the generated Create function calls it.
QB_NODE_IMPL(TastNodeWithList, TastNode)
QB_NODE_IMPL(TastNodeWithCollection, TastNode)
QB_NODE_IMPL(TastToken, TastNode)
QB_NODE_IMPL(TastTokenKeyword, TastToken)
QB_NODE_IMPL(TastTokenSymbol, TastToken)
QB_NODE_IMPL(TastTokenNumber, TastToken)
QB_NODE_IMPL(TastTokenString, TastToken)
QB_NODE_IMPL(TastTokenBuiltin, TastToken)
QB_NODE_IMPL(TastTokenIdentifier, TastToken)
QB_NODE_IMPL(TastNodeSpace, TastNode)
QB_NODE_IMPL(TastNodeNewLine, TastNode)
QB_NODE_IMPL(TastTokenList, TastNodeWithList)
QB_NODE_IMPL(TastIdentifiersList, TastTokenList)
QB_NODE_IMPL(TastAliasExpressionsList, TastNodeWithList)

// ---- TastNodeWithList ---------------------------------------------------------------------

TastNodeWithList::TastNodeWithList(TztBaseSQLContext *context) : TastNode(context) {}

// Items are not registered child fields, so the base destructor does not know them; they have to
// be freed here.
TastNodeWithList::~TastNodeWithList()
{
    Clear();
}

// The list owns the node from here on. It must not be nil, because writing and copying call
// through the pointer unchecked.
int TastNodeWithList::AddItem(TastNode *node)
{
    m_items.push_back(node);
    return int(m_items.size()) - 1;
}

// The index returned is that of the node, not of the space before it: on an empty list with
// withSpace set, the space takes 0 and the result is 1.
int TastNodeWithList::AddNode(TastNode *node, bool withSpace, int kind)
{
    if (withSpace)
        AddSpace(kind);
    return AddItem(node);
}

int TastNodeWithList::AddKeyword(const QString &text, bool withSpace, int kind)
{
    return AddNode(new TastTokenKeyword(Context(), text), withSpace, kind);
}

int TastNodeWithList::AddSymbol(const QString &text, bool withSpace, int kind)
{
    return AddNode(new TastTokenSymbol(Context(), text), withSpace, kind);
}

int TastNodeWithList::AddBuiltin(const QString &text, bool withSpace, int kind)
{
    return AddNode(new TastTokenBuiltin(Context(), text), withSpace, kind);
}

int TastNodeWithList::AddNumber(const QString &text, bool withSpace, int kind)
{
    return AddNode(new TastTokenNumber(Context(), text), withSpace, kind);
}

// The text is parsed before AddNode runs, so text that raises leaves the list unchanged, without a
// stray space.
int TastNodeWithList::AddIdentifier(const QString &sqlText, bool withSpace, int kind)
{
    return AddNode(TastTokenIdentifier::CreateWithSQLText(Context(), sqlText), withSpace, kind);
}

int TastNodeWithList::AddSpace(int kind)
{
    return AddItem(new TastNodeSpace(Context(), kind));
}

int TastNodeWithList::AddNewLine()
{
    return AddItem(new TastNodeNewLine(Context()));
}

// Valid indexes run from 0 to the item count; the count itself appends.
void TastNodeWithList::InsertItem(int index, TastNode *node)
{
    m_items.insert(m_items.begin() + index, node);
}

void TastNodeWithList::InsertIdentifier(int index, const QString &sqlText, bool withSpace,
                                        int kind)
{
    // The name goes in first and the space then takes the same index, pushing the name up by one.
    // With index 2 the space ends at 2 and the name at 3.
    InsertItem(index, TastTokenIdentifier::CreateWithSQLText(Context(), sqlText));
    if (withSpace)
        InsertSpace(index, kind);
}

void TastNodeWithList::InsertKeyword(int index, const QString &text, bool withSpace, int kind)
{
    InsertItem(index, new TastTokenKeyword(Context(), text));
    if (withSpace)
        InsertSpace(index, kind);
}

void TastNodeWithList::InsertSpace(int index, int kind)
{
    InsertItem(index, new TastNodeSpace(Context(), kind));
}

// Removes this one item only; a space node that was added along with it stays and has its own
// index.
void TastNodeWithList::DeleteItem(int index)
{
    TastNode *node = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    DestroyNode(node);
}

// Ownership passes to the caller, who must free the node or store it in another owner.
TastNode *TastNodeWithList::ExtractItem(int index)
{
    TastNode *node = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    return node;
}

void TastNodeWithList::SetItem(int index, TastNode *node)
{
    TastNode *old = m_items[size_t(index)];
    m_items[size_t(index)] = node;
    // Storing the node that is already there must not free it, or the slot would point to a dead
    // node.
    if (old != node)
        DestroyNode(old);
}

void TastNodeWithList::Clear()
{
    std::vector<TastNode *> items;
    // The items are moved out first, so the list is already empty while its nodes are being freed.
    // They go last to first, the same order FreeChildFields uses for fields.
    items.swap(m_items);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        DestroyNode(*it);
}

// The one separator node is written again for each gap, so three items give two separators. With a
// nil separator the items follow each other directly.
void TastNodeWithList::WriteItemsSeparated(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                                           TastNode *separatorList)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->WriteSQL(builder, format);
        if (separatorList && i + 1 < m_items.size())
            separatorList->WriteSQL(builder, format);
    }
}

void TastNodeWithList::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    auto *other = dynamic_cast<const TastNodeWithList *>(source);
    // Assigning a list to itself must stop here, since Clear would free the very items that are to
    // be cloned. A source that is not a list leaves the present items alone.
    if (!other || other == this)
        return;
    Clear();
    // With the room reserved, push_back cannot fail after a clone has been made, so each clone is
    // owned by the list at once.
    m_items.reserve(other->m_items.size());
    for (TastNode *item : other->m_items)
        m_items.push_back(static_cast<TastNode *>(item->Clone(Context())));
}

// Registered fields come before the items, and the items keep their list order; tree walks see the
// children in this order.
void TastNodeWithList::GetChildren(TastNodeList &list) const
{
    TastNode::GetChildren(list);
    list.insert(list.end(), m_items.begin(), m_items.end());
}

void TastNodeWithList::ReplaceSubSelectChildren(void *parameter, TztProxyFactory proxyFactory)
{
    TastNode::ReplaceSubSelectChildren(parameter, proxyFactory);
    // The loop variable is a reference to the slot, so the proxy takes the place of the sub-query
    // at the same index. The replaced statement is not freed here; it is handed to the factory.
    // Proxies already in place are skipped, so a second pass does not wrap them again.
    for (TastNode *&item : m_items) {
        auto *sub = dynamic_cast<TSQLSubSelectStatement *>(item);
        if (sub && !dynamic_cast<TSQLSubSelectStatementProxy *>(sub))
            item = proxyFactory(Context(), sub, parameter);
    }
}

// Nothing is put between the items; any gap has to be in the list as a space or newline node.
void TastNodeWithList::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format)
{
    for (TastNode *item : m_items)
        item->WriteSQL(builder, format);
}

// ---- TastNodeWithCollection ---------------------------------------------------------------

TastNodeWithCollection::TastNodeWithCollection(TztBaseSQLContext *context) : TastNode(context) {}

TastNodeWithCollection::TastNodeWithCollection(TztBaseSQLContext *context,
                                               TastNodeClass itemClass)
    : TastNode(context), m_itemClass(itemClass)
{
}

TastNodeWithCollection::~TastNodeWithCollection()
{
    Clear();
}

// Existing items are rebuilt in the new class, and each keeps what Assign can carry over from the
// old one. The class must be concrete when there are items, as an abstract class has no Create
// function. Pointers to the former items are dead afterwards.
void TastNodeWithCollection::SetItemClass(TastNodeClass itemClass)
{
    if (itemClass == m_itemClass)
        return;
    m_itemClass = itemClass;
    for (TastNode *&item : m_items) {
        auto *fresh = static_cast<TastNode *>(itemClass->Create(Context()));
        fresh->Assign(item);
        DestroyNode(item);
        item = fresh;
    }
}

// The item class must have been set before, by constructor, SetItemClass or Assign. The collection
// keeps ownership of the item it returns.
TastNode *TastNodeWithCollection::AddItem()
{
    auto *item = static_cast<TastNode *>(m_itemClass->Create(Context()));
    m_items.push_back(item);
    return item;
}

void TastNodeWithCollection::Clear()
{
    std::vector<TastNode *> items;
    items.swap(m_items);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        DestroyNode(*it);
}

TastTokenIdentifier *TastNodeWithCollection::AddIdentifierText(const QString &sqlText)
{
    // The cast succeeds only when the item class is TastTokenIdentifier or derives from it.
    auto *item = dynamic_cast<TastTokenIdentifier *>(AddItem());
    if (!item)
        throw Exception(QStringLiteral("AddIdentifierText on a collection of %1")
                            .arg(QLatin1String(m_itemClass->Name)));
    item->SetSQLText(sqlText);
    return item;
}

// The same node matches at once; otherwise the context's comparison decides whether two names are
// equal. A nil identifier matches none of the items.
bool TastNodeWithCollection::ContainsIdentifier(const TastTokenIdentifier *identifier) const
{
    for (TastNode *item : m_items) {
        if (item == identifier)
            return true;
        auto *id = dynamic_cast<TastTokenIdentifier *>(item);
        if (id && identifier && Context()->CompareIdentifiers(identifier, id) == 0)
            return true;
    }
    return false;
}

bool TastNodeWithCollection::ContainsText(const QString &sqlText) const
{
    // The parsed name is a temporary that is freed on return. If the parser gives back nil, the
    // answer is simply false.
    TastPtr<TastTokenIdentifier> id(Context()->ParseIdentifierQuoted(sqlText));
    return id && ContainsIdentifier(id.get());
}

void TastNodeWithCollection::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    auto *other = dynamic_cast<const TastNodeWithCollection *>(source);
    if (!other || other == this)
        return;
    Clear();
    // An item class that is already set is kept, so the source's items are converted to it: each
    // is created in this collection's class and then assigned. A list, by contrast, clones items
    // in their own class.
    if (!m_itemClass)
        m_itemClass = other->m_itemClass;
    for (TastNode *item : other->m_items)
        AddItem()->Assign(item);
}

void TastNodeWithCollection::GetChildren(TastNodeList &list) const
{
    TastNode::GetChildren(list);
    list.insert(list.end(), m_items.begin(), m_items.end());
}

void TastNodeWithCollection::ReplaceSubSelectChildren(void *parameter,
                                                      TztProxyFactory proxyFactory)
{
    TastNode::ReplaceSubSelectChildren(parameter, proxyFactory);
    // Items are made from the item class, so a collection of any other class cannot hold a
    // sub-query and the scan is skipped.
    if (!m_itemClass || !m_itemClass->InheritsFrom(&TSQLSubSelectStatement::StaticClass))
        return;
    for (TastNode *&item : m_items) {
        auto *sub = dynamic_cast<TSQLSubSelectStatement *>(item);
        if (sub && !dynamic_cast<TSQLSubSelectStatementProxy *>(sub))
            item = proxyFactory(Context(), sub, parameter);
    }
}

// ---- tokens -------------------------------------------------------------------------------

TastToken::TastToken(TztBaseSQLContext *context) : TastNode(context) {}

TastToken::TastToken(TztBaseSQLContext *context, const QString &text) : TastNode(context)
{
    m_text = text;
}

void TastToken::SetText(const QString &text)
{
    m_text = text;
}

void TastToken::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TastToken *>(source))
        m_text = other->m_text;
}

// A bare token is written like an identifier, with its text unchanged. The subclasses differ only
// in the builder method they call, which tells the builder what kind of text it gets.
void TastToken::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddIdentifier(m_text);
}

void TastTokenKeyword::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddKeyword(m_text);
}

void TastTokenSymbol::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddSymbol(m_text);
}

void TastTokenNumber::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddNumber(m_text);
}

void TastTokenString::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddString(m_text);
}

void TastTokenBuiltin::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->AddBuiltin(m_text);
}

// ---- TastTokenIdentifier ------------------------------------------------------------------

TastTokenIdentifier::TastTokenIdentifier(TztBaseSQLContext *context) : TastToken(context) {}

TastTokenIdentifier::TastTokenIdentifier(TztBaseSQLContext *context, bool caseSensitive,
                                         const QString &text)
    : TastToken(context, text), m_caseSensitive(caseSensitive)
{
}

// The caller owns the result. When the text cannot be parsed, the half-made node is freed and the
// exception passes on.
TastTokenIdentifier *TastTokenIdentifier::CreateWithSQLText(TztBaseSQLContext *context,
                                                            const QString &sqlText)
{
    auto *id = new TastTokenIdentifier(context);
    try {
        id->SetSQLText(sqlText);
    } catch (...) {
        DestroyNode(id);
        throw;
    }
    return id;
}

// The answer depends on the syntax provider, so it is cached with the provider generation it was
// computed in. If it was computed in generation 4 and the context now reports 5, it is computed
// again. The value 0 marks it as stale, which relies on the context not using 0 as a generation.
// Without a context or provider no name counts as plain.
bool TastTokenIdentifier::IsPlain() const
{
    TztBaseSQLContext *context = Context();
    const unsigned generation = context ? context->ProviderGeneration() : 1;
    if (m_plainGeneration != generation) {
        m_plain = context && context->SyntaxProvider() && context->IsPlainIdentifier(m_text);
        m_plainGeneration = generation;
    }
    return m_plain;
}

void TastTokenIdentifier::UpdatePlainFlag()
{
    m_plainGeneration = 0;
}

// Changes the text alone; the case flag and the quote read stay, so code that empties the name
// resets those two itself.
void TastTokenIdentifier::SetText(const QString &text)
{
    TastToken::SetText(text);
    m_plainGeneration = 0;   // computed again when it is asked for
}

void TastTokenIdentifier::SetSQLText(const QString &sqlText)
{
    // Empty text clears the name without asking the parser.
    if (sqlText.isEmpty()) {
        SetText(QString());
        m_caseSensitive = false;
        m_readQuote = 0;
        return;
    }
    TastPtr<TastTokenIdentifier> parsed(Context()->ParseIdentifierQuoted(sqlText));
    if (!parsed)
        RaiseAssignError(nullptr, this);
    // Takes over text, case flag and quote together, so the three always come from the same parse.
    Assign(parsed.get());
}

void TastTokenIdentifier::Clear()
{
    SetText(QString());
    m_caseSensitive = false;
    m_readQuote = 0;
}

// The element is created but not inserted; the caller has to append it to the document. Only the
// text and the case flag are stored, not the quote the name was read in.
void TastTokenIdentifier::SaveToXML(QDomDocument &document, const QString &tagName,
                                    QDomElement &element) const
{
    element = document.createElement(tagName);
    element.setAttribute(QStringLiteral("name"), EncodeXmlChars(m_text));
    element.setAttribute(QStringLiteral("case_sens"),
                         m_caseSensitive ? QStringLiteral("true") : QStringLiteral("false"));
}

// An attribute that is missing leaves its value as it was. For the case flag, " TRUE ", "1" and
// "-1" count as true, and anything else, such as "yes", as false.
void TastTokenIdentifier::LoadFromXML(const QDomElement &element)
{
    if (element.hasAttribute(QStringLiteral("name")))
        SetText(DecodeXmlChars(element.attribute(QStringLiteral("name"))));
    if (element.hasAttribute(QStringLiteral("case_sens"))) {
        const QString v = element.attribute(QStringLiteral("case_sens")).trimmed().toLower();
        m_caseSensitive = v == QLatin1String("true") || v == QLatin1String("1")
                          || v == QLatin1String("-1");
    }
}

namespace {

bool IsFolding(TztBaseSyntaxProvider *provider)
{
    return provider->IsFoldingCaseSens();
}

QString Folded(TztBaseSyntaxProvider *provider, const QString &text)
{
    return provider->IsUpperCaseSens() ? text.toUpper() : text.toLower();
}

} // namespace

bool TastTokenIdentifier::KeepsReadQuote(const TztBaseSyntaxProvider *provider) const
{
    return ReadInQuotes() && provider->KeepsDelimitedNames();
}

// The builder's mode comes first: icNone and icAll settle the matter whatever the name looks like.
// Only icIfNeed goes on to examine the name.
bool TastTokenIdentifier::NeedsQuotes(TSQLBuilder *builder) const
{
    TztBaseSyntaxProvider *provider = Context() ? Context()->SyntaxProvider() : nullptr;
    if (!provider)
        return false;
    switch (builder->QuoteIdentifiers()) {
    case icNone:
        return false;
    case icAll:
        return true;
    case icIfNeed:
        break;
    }
    if (!IsPlain())
        return true;
    if (KeepsReadQuote(provider))
        return true;
    // A quoted name spelled like a word the server reserves would read back as that word.
    if (m_caseSensitive && provider->IsReservedWord(m_text))
        return true;
    // A case-sensitive name can go unquoted only if folding leaves it unchanged. With upper-case
    // folding "ABC" needs no quotes, while "Abc" would turn into "ABC" and so gets them.
    if (m_caseSensitive && IsFolding(provider))
        return m_text != Folded(provider, m_text);
    return false;
}

void TastTokenIdentifier::WriteIdentifier(TSQLBuilder *builder) const
{
    TztBaseSyntaxProvider *provider = Context() ? Context()->SyntaxProvider() : nullptr;
    if (!provider || !NeedsQuotes(builder)) {
        builder->AddIdentifier(m_text);
        return;
    }
    QString open = provider->GetOpeningQuote();
    QString close = provider->GetClosingQuote();
    // The quote the name was read in replaces the provider's own pair. A bracket closes with its
    // counterpart, any other character with itself; a]b read in brackets is written [a]]b].
    if (KeepsReadQuote(provider)) {
        open = QChar(m_readQuote);
        close = m_readQuote == u'[' ? QStringLiteral("]") : open;
    }
    // Quotes stop the server from folding, so a name that is not case-sensitive is folded here
    // first. With upper-case folding and icAll, abc is written as ABC inside the quotes.
    QString body = (m_caseSensitive || !IsFolding(provider)) ? m_text : Folded(provider, m_text);
    // The closing quote inside a quoted name is doubled, so the name reads back as written.
    // (The unquoted-name test has it fail for such text anyway.)
    if (close.size() == 1 && !IsPlain())
        body.replace(close, close + close);
    builder->AddIdentifier(open + body + close);
}

void TastTokenIdentifier::Assign(const TastNodeBase *source)
{
    TastToken::Assign(source);
    auto *other = dynamic_cast<const TastTokenIdentifier *>(source);
    if (!other)
        return;
    m_caseSensitive = other->m_caseSensitive;
    m_readQuote = other->m_readQuote;
    // The cached plain answer holds only for the provider of its own context, so it is copied
    // within one context and marked stale across two.
    if (other->Context() == Context()) {
        m_plain = other->m_plain;
        m_plainGeneration = other->m_plainGeneration;
    } else {
        m_plainGeneration = 0;
    }
}

void TastTokenIdentifier::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    // Without this test an empty name would come out as an empty pair of quotes under icAll.
    if (!m_text.isEmpty())
        WriteIdentifier(builder);
}

// ---- layout nodes and lists ---------------------------------------------------------------

TastNodeSpace::TastNodeSpace(TztBaseSQLContext *context, int kind) : TastNode(context), Kind(kind)
{
}

void TastNodeSpace::Assign(const TastNodeBase *source)
{
    TastNode::Assign(source);
    if (auto *other = dynamic_cast<const TastNodeSpace *>(source))
        Kind = other->Kind;
}

// Asks the builder for a separator of this kind rather than writing a space itself.
void TastNodeSpace::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->RequestSeparator(Kind);
}

void TastNodeNewLine::BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *)
{
    builder->NewLine();
}

TastTokenList::TastTokenList(TztBaseSQLContext *context) : TastNodeWithList(context)
{
    ItemClass = &TastNode::StaticClass;
}

TastIdentifiersList::TastIdentifiersList(TztBaseSQLContext *context) : TastTokenList(context)
{
    // Runs after the base constructor and replaces the class set there. AddItem does not check it,
    // so other nodes can still be in the list.
    ItemClass = &TastTokenIdentifier::StaticClass;
}

// Gives nil for an item that is not an identifier, such as a space node, so callers must test the
// result.
TastTokenIdentifier *TastIdentifiersList::GetItem(int index) const
{
    return dynamic_cast<TastTokenIdentifier *>(TastTokenList::GetItem(index));
}

// The index counts all items, not just names: in a list of name, space, name, the second name is
// found at 2.
int TastIdentifiersList::IndexOfIdentifier(const TastTokenIdentifier *identifier) const
{
    for (int i = 0; i < GetCount(); ++i) {
        TastTokenIdentifier *item = GetItem(i);
        if (item && Context()->CompareIdentifiers(identifier, item) == 0)
            return i;
    }
    return -1;
}

TastAliasExpressionsList::TastAliasExpressionsList(TztBaseSQLContext *context)
    : TastNodeWithList(context)
{
}

// A nil token gives nil. Clone is virtual, so a keyword stays a keyword in the copy.
TastToken *CloneToken(const TastToken *token, TztBaseSQLContext *context)
{
    return CloneAs(token, context);
}

TastTokenIdentifier *CloneIdentifier(const TastTokenIdentifier *identifier,
                                     TztBaseSQLContext *context)
{
    return CloneAs(identifier, context);
}

// Text that does not start with the opening quote comes back unchanged. Only the first character
// of each quote string is used, and an empty closing quote means the opening one closes too.
QString UnquoteIdentifier(const QString &text, const QString &openingQuote,
                          const QString &closingQuote)
{
    if (text.isEmpty() || openingQuote.isEmpty() || text.at(0) != openingQuote.at(0))
        return text;
    const QChar close = closingQuote.isEmpty() ? openingQuote.at(0) : closingQuote.at(0);
    QString result;
    result.reserve(text.size());
    const qsizetype last = text.size() - 1;   // the last character is dropped unexamined
    for (qsizetype i = 1; i < last; ++i) {
        const QChar c = text.at(i);
        result += c;
        // A doubled closing quote stands for one, so the second is skipped: [a]]b] gives a]b. The
        // bound keeps the final quote out of the pairing, so [a]] gives a].
        if (c == close && i + 1 < last && text.at(i + 1) == close)
            ++i;
    }
    return result;
}

void WriteGroupByKeywords(TSQLBuilder *builder)
{
    builder->AddKeyword(QStringLiteral("Group"));
    builder->RequestSeparator(3);
    builder->AddKeyword(QStringLiteral("By"));
}

} // namespace Qb
