/*
 * Implements the context that joins a syntax provider, a metadata provider, a metadata container
 * and six SQL builders. It parses text into tree nodes, compares and splits names by the
 * provider's rules, and forwards metadata loading to the syntax provider. With a provider set, the
 * Parse methods run through RunEntry, which makes its own scanner and parser, while
 * IsPlainIdentifier uses a cached pair. Both providers are borrowed, and the context lets go of
 * one when it announces its destruction. A provider change only marks the cached pair stale;
 * NotifyUpdate discards it and tells listeners. Provider registries and set-operator images close
 * the code.
 */
#include "querybuilder/core/ztSQLContext.h"

#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztMetadataProvider.h"
#include "querybuilder/core/ztParser.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QImage>

#include <array>

namespace Qb {

namespace {

// Selects a matching pair of parser calls in Recognize and Build. A new value needs a case in both
// switches; without one it is treated as epIdentifier, which has no case of its own and is handled
// by default.
enum EntryPair {
    epSelectStatement,
    epObjectName,
    epExpression,
    epSelectItem,
    epSearchCondition,
    epFromObject,
    epIdentifier
};

QString TooComplexMessage()
{
    return QBText(QStringLiteral("ztQBStatementTooComplex"),
                  QStringLiteral("The statement is too complex to parse."));
}

/// The text between the provider's quotes, its closing quote doubled inside.
QString Quoted(TztBaseSyntaxProvider *provider, const QString &text)
{
    const QString open = provider->GetOpeningQuote();
    const QString close = provider->GetClosingQuote();
    QString body = text;
    // Only the closing quote is doubled, since it alone would end the name early. With [ and ] as
    // quotes, a]b becomes [a]]b], and an opening bracket inside the name stays single.
    if (!close.isEmpty())
        body.replace(close, close + close);
    return open + body + close;
}

} // namespace

TztBaseSQLContext::TztBaseSQLContext(TztUpdatablePersistent *owner)
    : TztUpdatablePersistent(owner)
{
    // Each builder gets the context as its owner, so an option changed directly on a builder is
    // reported here too. AND-group parentheses are on by default in TSQLBuilder and have to be
    // switched off explicitly.
    for (auto &b : m_builders) {
        b = std::make_unique<TSQLBuilderFast>(this);
        b->SetParenthesizeANDGroups(false);
        b->SetParenthesizeSingleCriterion(false);
    }
    SQLBuilderQuoteAll()->SetQuoteIdentifiers(icAll);
    SQLBuilderQuoteNone()->SetQuoteIdentifiers(icNone);
    // The expanded pair writes real names in place of alternative ones and expands virtual fields
    // and objects. The two differ only in quoting: one keeps the default icIfNeed, the other is
    // set to icNone below.
    for (TSQLBuilderFast *b : {SQLBuilderExpanded(), SQLBuilderExpandedQuoteNone()}) {
        b->SetUseAltNames(false);
        b->SetExpandVirtualFields(true);
        b->SetExpandVirtualObjects(true);
    }
    SQLBuilderExpandedQuoteNone()->SetQuoteIdentifiers(icNone);
    SQLBuilderDisplay()->SetQuoteIdentifiers(icNone);
}

TztBaseSQLContext::~TztBaseSQLContext()
{
    // Leave the providers' notifications without notifying anybody: the owner may be going.
    if (m_syntaxProvider) {
        m_syntaxProvider->ChangeNotification().RemoveHandler(
            m_providerChangeHandler,
            MakeMethod<TztBaseSQLContext, &TztBaseSQLContext::SyntaxProviderChanged>(this));
        m_syntaxProvider->DestroyNotification().RemoveHandler(
            m_providerDestroyHandler,
            MakeMethod<TztBaseSQLContext, &TztBaseSQLContext::SyntaxProviderDestroyed>(this));
    }
    if (m_metadataProvider)
        m_metadataProvider->DestroyNotification().RemoveHandler(
            m_metadataDestroyHandler,
            MakeMethod<TztBaseSQLContext, &TztBaseSQLContext::MetadataProviderDestroyed>(this));
    // The parser was created on top of the cached scanner, so it has to go first; the other order
    // would leave it holding a deleted scanner.
    m_parser.reset();
    m_scanner.reset();
}

// A source that is not a context goes to the base class. Otherwise both contexts end up sharing
// the same provider objects, each with its own subscriptions, while builder options are copied by
// value. The metadata container is not taken over.
void TztBaseSQLContext::Assign(const TztObject *source)
{
    auto *other = dynamic_cast<const TztBaseSQLContext *>(source);
    if (!other)
        return TztUpdatablePersistent::Assign(source);
    // One bracket around all steps groups the changes made by the two provider setters and the six
    // builder copies.
    InUpdateBracket(this, [&] {
        SetSyntaxProvider(other->m_syntaxProvider);
        SetMetadataProvider(other->m_metadataProvider);
        for (int i = 0; i < 6; ++i)
            SetBuilder(i, other->m_builders[i].get());
    });
}

// Setting the current provider again does nothing, so the cache survives. Otherwise the old
// subscriptions are removed before the pointer changes, because RemoveHandler must be called on
// the provider that issued the handler values. Null is allowed and detaches the context.
void TztBaseSQLContext::SetSyntaxProvider(TztBaseSyntaxProvider *provider)
{
    if (provider == m_syntaxProvider)
        return;
    InUpdateBracket(this, [&] {
        const TztMethod changed =
            MakeMethod<TztBaseSQLContext, &TztBaseSQLContext::SyntaxProviderChanged>(this);
        const TztMethod destroyed =
            MakeMethod<TztBaseSQLContext, &TztBaseSQLContext::SyntaxProviderDestroyed>(this);
        if (m_syntaxProvider) {
            m_syntaxProvider->ChangeNotification().RemoveHandler(m_providerChangeHandler, changed);
            m_syntaxProvider->DestroyNotification().RemoveHandler(m_providerDestroyHandler,
                                                                  destroyed);
        }
        m_syntaxProvider = provider;
        if (provider) {
            // The stored handler values are meaningful only while m_syntaxProvider is set. After a
            // change to null they keep their old contents, which is why each removal tests the
            // provider pointer first.
            m_providerChangeHandler = provider->ChangeNotification().AddHandler(changed);
            m_providerDestroyHandler = provider->DestroyNotification().AddHandler(destroyed);
        }
        DropCache();
    });
}

// Leaves the cached scanner and parser alone, since both are created by the syntax provider. Only
// the destruction of the metadata provider is watched, not its changes.
void TztBaseSQLContext::SetMetadataProvider(TztBaseMetadataProvider *provider)
{
    if (provider == m_metadataProvider)
        return;
    const TztMethod destroyed =
        MakeMethod<TztBaseSQLContext, &TztBaseSQLContext::MetadataProviderDestroyed>(this);
    if (m_metadataProvider)
        m_metadataProvider->DestroyNotification().RemoveHandler(m_metadataDestroyHandler,
                                                                destroyed);
    m_metadataProvider = provider;
    if (provider)
        m_metadataDestroyHandler = provider->DestroyNotification().AddHandler(destroyed);
    Changed();
}

// Unlike the two providers, the container gets no destroy subscription here, so the pointer stays
// as set until the next call.
void TztBaseSQLContext::SetMetadataContainer(TztMetadataContainer *container)
{
    if (container == m_metadataContainer)
        return;
    m_metadataContainer = container;
    Changed();
}

// The index must be 0 to 5 and is not checked. Null and the context's own builder at that index
// are ignored. The options are copied into the existing builder, so pointers to it stay valid and
// the argument remains the caller's.
void TztBaseSQLContext::SetBuilder(int index, const TSQLBuilder *builder)
{
    if (!builder || builder == m_builders[index].get())
        return;
    m_builders[index]->Assign(builder);
    Changed();
}

void TztBaseSQLContext::SyntaxProviderChanged(TztObject *)
{
    InUpdateBracket(this, [&] { DropCache(); });
}

// Detaches through the normal setter, so the subscriptions are removed and the cached parser,
// which came from this provider, is marked for discarding.
void TztBaseSQLContext::SyntaxProviderDestroyed(TztObject *)
{
    SetSyntaxProvider(nullptr);
}

void TztBaseSQLContext::MetadataProviderDestroyed(TztObject *)
{
    SetMetadataProvider(nullptr);
}

// Only marks the cache; the objects are deleted in NotifyUpdate. Until that has run, GetScanner
// and GetParser keep returning the existing pair.
void TztBaseSQLContext::DropCache()
{
    m_dropCache = true;
    Changed();
}

void TztBaseSQLContext::NotifyUpdate()
{
    // The old parser and scanner are gone and the generation is raised before listeners run, so a
    // listener that asks for a parser gets one from the new provider. The flag is cleared before
    // the event as well: if a listener calls for another drop, its request is kept instead of
    // being wiped out afterwards.
    if (m_dropCache) {
        m_parser.reset();
        m_scanner.reset();
        ++m_providerGeneration;
        m_dropCache = false;
        m_providerChangedEvent.Notify(this);
    }
    TztUpdatablePersistent::NotifyUpdate();
}

// Created on first use and kept until the syntax provider changes, so callers should fetch it
// again and not store the pointer. Throws when no provider is set. The cached parser works on this
// same object, so scanning new text here changes what that parser reads.
TztBaseScanner *TztBaseSQLContext::GetScanner()
{
    if (!m_scanner)
        m_scanner.reset(CheckedSyntaxProvider()->CreateScanner());
    return m_scanner.get();
}

TztBaseParser *TztBaseSQLContext::GetParser()
{
    if (!m_parser)
        m_parser.reset(CheckedSyntaxProvider()->CreateParser(GetScanner(), this));
    return m_parser.get();
}

TztBaseSyntaxProvider *TztBaseSQLContext::CheckedSyntaxProvider() const
{
    if (!m_syntaxProvider)
        throw Exception(QBText(QStringLiteral("ztQBNoSyntaxProvider"),
                               QStringLiteral("Syntax provider is not specified")));
    return m_syntaxProvider;
}

// ---- parsing ------------------------------------------------------------------------------

namespace {

// First half of a parse: the chosen rule extends the paths in the list, and a list left empty
// means that the text does not fit. No nodes are built here.
void Recognize(TztBaseParser *parser, int entry, TztWayPointsList *list)
{
    switch (entry) {
    case epSelectStatement:
        parser->RecognizeSelectStatement(list);
        break;
    case epObjectName:
        parser->RecognizeObjectName(list);
        break;
    case epExpression:
        parser->RecognizeExpression(list);
        break;
    case epSelectItem:
        parser->RecognizeSelectItem(list);
        break;
    case epSearchCondition:
        parser->RecognizeSearchCondition(list);
        break;
    case epFromObject:
        parser->RecognizeFromObject(list);
        break;
    default:
        parser->RecognizeIdentifier(list);
        break;
    }
}

// Second half of a parse: builds nodes along the path given to StartBuild. The entry must be the
// one passed to Recognize, since the path was recorded for that rule.
TastNode *Build(TztBaseParser *parser, int entry)
{
    switch (entry) {
    case epSelectStatement:
        return parser->BuildSelectStatement();
    case epObjectName:
        return parser->BuildObjectName();
    case epExpression:
        return parser->BuildExpression();
    case epSelectItem:
        return parser->BuildSelectItem();
    case epSearchCondition:
        return parser->BuildSearchCondition();
    case epFromObject:
        return parser->BuildFromObject();
    default:
        return parser->BuildIdentifier();
    }
}

} // namespace

// Parses text in two passes: Recognize follows the possible readings as paths of way points, then
// Build creates nodes along one surviving path. On failure an empty errorMessage yields null, and
// any other message is thrown as EztSQLError with the furthest token reached. Throws as well when
// no syntax provider is set. Callers cast the result to the type that belongs to their entry.
TastNode *TztBaseSQLContext::RunEntry(int entry, const QString &text, bool skipBlanks,
                                      bool requireLeftOperand, bool leftOperandLogical,
                                      const QString &errorMessage)
{
    TztBaseSyntaxProvider *provider = CheckedSyntaxProvider();
    std::unique_ptr<TztBaseScanner> scanner(provider->CreateScanner());
    if (!skipBlanks) {
        // Set on a scanner local to this call, so the cached one is not affected. Blanks and
        // comments then count as part of the text, which ParseIdentifier needs: a name with a
        // blank beside it must not pass as the bare name.
        scanner->SkipBlanks = false;
        scanner->SkipComments = false;
    }
    scanner->Scan(text);
    std::unique_ptr<TztBaseParser> parser(provider->CreateParser(scanner.get(), this));
    // The two operand settings matter for search conditions only; the other entries pass values
    // that are never read.
    if (entry == epSearchCondition) {
        parser->RequireLeftOperand = requireLeftOperand;
        parser->LeftOperandLogical = leftOperandLogical;
    }

    TztWayPoint *root = parser->WayPoints().AcquireWayPoint(nullptr, 0);
    // This reference keeps the root alive independently of the pooled list. It has to be released
    // on each way out: after the block in the normal and too-complex cases, and in the catch-all
    // handler before rethrowing.
    root->AddRef();
    TastNode *result = nullptr;
    int failToken = -1;
    bool tooComplex = false;
    {
        TztPooledList list(parser->Lists());
        list->Add(root);
        try {
            Recognize(parser.get(), entry, list.Get());
            parser->Expect(list.Get(), 0);
            // Several readings may survive. Reordering decides which one stands first, and only
            // that one is built, so the order set here settles how ambiguous text is read.
            parser->ReorderFinishedPaths(list.Get());
            if (!list->IsEmpty()) {
                parser->StartBuild(list->GetItem(0));
                parser->NextWayPoint();   // the root
                result = Build(parser.get(), entry);
            } else {
                failToken = parser->GetFurthestTokenIndex();
            }
        } catch (const TztParseTooComplex &bound) {
            // Hitting the complexity limit counts as a failed parse, not as a fatal error. With an
            // empty errorMessage the caller just gets null; otherwise the too-complex text
            // replaces the caller's message.
            tooComplex = true;
            failToken = bound.TokenIndex;
        } catch (...) {
            root->Release();
            throw;
        }
    }
    root->Release();
    const TztParseWork work = parser->Work();
    // Recorded for successful and failed parses alike, but not when an unexpected exception passes
    // through.
    m_lastWayPoints = work.WayPoints;
    m_lastMostLivePaths = work.MostLivePaths;
    if (result)
        return result;
    if (errorMessage.isEmpty())
        return nullptr;
    throw EztSQLError(tooComplex ? TooComplexMessage() : errorMessage,
                      &scanner->GetToken(failToken));
}

// Returns a statement or throws; callers need no null check. The cast relies on epSelectStatement
// being built by BuildSelectStatement.
TSQLSelectStatement *TztBaseSQLContext::ParseSelectStatement(const QString &text)
{
    TastNode *node = RunEntry(epSelectStatement, text, true, true, false,
                              QBText(QStringLiteral("ztQBBadSelectStatement"),
                                     QStringLiteral("Invalid SELECT statement.")));
    return static_cast<TSQLSelectStatement *>(node);
}

TSQLQualifiedName *TztBaseSQLContext::ParseQualifiedName(const QString &text)
{
    // Without a provider there is no grammar to split the text, so all of it becomes one part:
    // dbo.Orders gives a single identifier that contains the dot. Even empty text gives a name
    // here, while with a provider it gives null. Text that does not parse gives null as well,
    // without an error.
    if (!m_syntaxProvider) {
        auto *name = new TSQLQualifiedName(this);
        name->AppendIdentifier(text, false);
        return name;
    }
    if (text.isEmpty())
        return nullptr;
    return static_cast<TSQLQualifiedName *>(
        RunEntry(epObjectName, text, true, true, false, QString()));
}

TastNode *TztBaseSQLContext::ParseExpression(const QString &text)
{
    return RunEntry(epExpression, text, true, true, false, QStringLiteral("Bad expression"));
}

TastNode *TztBaseSQLContext::ParseSelectItem(const QString &text)
{
    return RunEntry(epSelectItem, text, true, true, false, QString());
}

// Unlike ParseExpression, this returns null for text that does not fit, because no message is
// passed. The caller states whether a left operand is required and whether that operand is
// logical.
TastNode *TztBaseSQLContext::ParseSearchCondition(const QString &text, bool requireLeftOperand,
                                                  bool leftOperandLogical)
{
    return RunEntry(epSearchCondition, text, true, requireLeftOperand, leftOperandLogical,
                    QString());
}

TSQLFromSource *TztBaseSQLContext::ParseFromObject(const QString &text)
{
    return static_cast<TSQLFromSource *>(
        RunEntry(epFromObject, text, true, true, false,
                 QBText(QStringLiteral("ztQBBadFromObjectExpression"),
                        QStringLiteral("Invalid FROM object expression"))));
}

TastTokenIdentifier *TztBaseSQLContext::ParseIdentifier(const QString &text)
{
    if (!m_syntaxProvider)
        return new TastTokenIdentifier(this, false, text);
    if (text.isEmpty())
        return nullptr;
    // Blanks are kept as tokens here, unlike in the other Parse methods.
    return static_cast<TastTokenIdentifier *>(
        RunEntry(epIdentifier, text, false, true, false, QString()));
}

// Tries the text as written, then once more inside the provider's quotes. With double quotes, my
// col fails as a bare name and is retried as "my col". Text that is already quoted passes the
// first attempt and is not quoted twice.
TastTokenIdentifier *TztBaseSQLContext::ParseIdentifierQuoted(const QString &text)
{
    if (TastTokenIdentifier *id = ParseIdentifier(text))
        return id;
    if (!m_syntaxProvider)
        return nullptr;
    return ParseIdentifier(Quoted(m_syntaxProvider, text));
}

TSQLQualifiedName *TztBaseSQLContext::ParseQualifiedNameQuoted(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    if (TSQLQualifiedName *name = ParseQualifiedName(text))
        return name;
    if (!m_syntaxProvider)
        return nullptr;
    // The whole text is quoted as one name. If dbo.my table fails as written, the retry makes a
    // single part that includes the dot, not a schema and a table.
    return ParseQualifiedName(Quoted(m_syntaxProvider, text));
}

// ---- FROM objects -------------------------------------------------------------------------

TSQLFromObject *TztBaseSQLContext::CreateFromObject(const TSQLQualifiedName *name,
                                                    const TastTokenIdentifier *alias)
{
    // The object and its source name point at each other, so both links have to be set. A null
    // name leaves the source name empty, and a null alias leaves the object without one. Name and
    // alias are copied, so the caller keeps its own nodes.
    auto *object = new TSQLFromObject(this);
    auto *source = new TSQLDatabaseObject(this);
    if (name)
        source->Assign(name);
    source->Source = object;
    object->SourceName = source;
    if (alias) {
        auto *a = new TSQLAliasObjectAlias(this);
        a->AliasName = CloneIdentifier(alias, this);
        object->Alias = a;
    }
    return object;
}

TSQLFromObject *TztBaseSQLContext::CreateFromMetadataObject(TztMetadataObject *metadataObject,
                                                            const TastTokenIdentifier *alias)
{
    // A temporary name, freed on return; CreateFromObject copies it. An alternative name replaces
    // the full name completely and goes in as one part, without schema or database. The metadata
    // object must not be null.
    TastPtr<TSQLQualifiedName> name(new TSQLQualifiedName(this));
    if (!metadataObject->AltName().isEmpty())
        name->AppendIdentifier(metadataObject->AltName(), false);
    else
        name->Assign(metadataObject->FullName());
    TSQLFromObject *object = CreateFromObject(name.get(), alias);
    object->SetMetadataObject(metadataObject);
    return object;
}

// ---- names --------------------------------------------------------------------------------

QString TztBaseSQLContext::NormalizedIdentifierText(const TastTokenIdentifier *identifier) const
{
    // Gives the form in which names are compared. With icsSensitiveUpperCase, Name becomes NAME
    // unless it is marked case-sensitive, and icsSensitiveLowerCase gives name. Under
    // icsNonSensitive even case-sensitive identifiers are folded to upper case. No provider works
    // like icsSensitiveUpperCase.
    const QString &text = identifier->Text();
    if (!m_syntaxProvider)
        return identifier->CaseSensitive() ? text : text.toUpper();
    switch (m_syntaxProvider->GetIdentCaseSens()) {
    case icsSensitiveUpperCase:
        return identifier->CaseSensitive() ? text : text.toUpper();
    case icsSensitiveLowerCase:
        return identifier->CaseSensitive() ? text : text.toLower();
    case icsNonSensitive:
        break;
    }
    return text.toUpper();
}

// Orders two identifiers; only the sign of the result has a meaning, since the last step returns
// whatever QString::compare gives. Comparing normalized texts is no substitute: where the dialect
// keeps delimited names, "Name" and NAME differ here although both normalize to NAME. Neither
// argument may be null.
int TztBaseSQLContext::CompareIdentifiers(const TastTokenIdentifier *a,
                                          const TastTokenIdentifier *b) const
{
    // The same text folded the same way is equal without folding it.
    if (a->CaseSensitive() == b->CaseSensitive() && a->Text() == b->Text())
        return 0;
    // A delimited name of a dialect for any server is the name as spelled: "Name" is neither
    // name nor "NAME" where the server folds or keeps case.
    if ((a->ReadInQuotes() || b->ReadInQuotes()) && m_syntaxProvider
        && m_syntaxProvider->GetIdentCaseSens() == icsNonSensitive
        && m_syntaxProvider->KeepsDelimitedNames())
        return a->Text().compare(b->Text(), Qt::CaseSensitive);
    // ASCII names (nearly all) are folded character by character, without copies.
    int folding[2];
    const TastTokenIdentifier *both[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        // These codes must follow NormalizedIdentifierText exactly: 1 folds to upper case, -1 to
        // lower case and 0 keeps the text. If the two disagreed, the result would depend on
        // whether a name contains a character outside ASCII.
        folding[i] = 1;   // upper case
        if (both[i]->CaseSensitive() && m_syntaxProvider
            && m_syntaxProvider->GetIdentCaseSens() != icsNonSensitive)
            folding[i] = 0;
        else if (!both[i]->CaseSensitive() && m_syntaxProvider
                 && m_syntaxProvider->GetIdentCaseSens() == icsSensitiveLowerCase)
            folding[i] = -1;
        else if (both[i]->CaseSensitive() && !m_syntaxProvider)
            folding[i] = 0;
    }
    const QString &ta = a->Text();
    const QString &tb = b->Text();
    const auto fold = [](char16_t c, int how) -> char16_t {
        if (how > 0 && c >= u'a' && c <= u'z')
            return char16_t(c - u'a' + u'A');
        if (how < 0 && c >= u'A' && c <= u'Z')
            return char16_t(c - u'A' + u'a');
        return c;
    };
    const qsizetype common = std::min(ta.size(), tb.size());
    bool ascii = true;
    for (qsizetype i = 0; i < common && ascii; ++i) {
        const char16_t ca = ta.at(i).unicode();
        const char16_t cb = tb.at(i).unicode();
        // Outside ASCII, folding may change the length of a text, as ß becomes SS in upper case,
        // so a comparison by position no longer works and the normalized texts are compared
        // instead.
        if (ca >= 0x80 || cb >= 0x80) {
            ascii = false;
            break;
        }
        const char16_t fa = fold(ca, folding[0]);
        const char16_t fb = fold(cb, folding[1]);
        // The first difference decides, even if other characters follow later: everything before
        // it is ASCII and folds one to one, so later text cannot change the order.
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (ascii) {
        // The common part is equal here, so length decides and the shorter name comes first: ID
        // sorts before IDX. The extra characters must be ASCII too, otherwise the full comparison
        // below takes over.
        const QString &longer = ta.size() > tb.size() ? ta : tb;
        bool restAscii = true;
        for (qsizetype i = common; i < longer.size() && restAscii; ++i)
            restAscii = longer.at(i).unicode() < 0x80;
        if (restAscii)
            return ta.size() == tb.size() ? 0 : (ta.size() < tb.size() ? -1 : 1);
    }
    return NormalizedIdentifierText(a).compare(NormalizedIdentifierText(b), Qt::CaseSensitive);
}

bool TztBaseSQLContext::SameIdentifiers(const TastTokenIdentifier *a,
                                        const TastTokenIdentifier *b) const
{
    // Two null pointers count as the same identifier; null and an identifier do not.
    return a == b || (a && b && CompareIdentifiers(a, b) == 0);
}

// Two identifiers follow the provider's case rules. Other combinations compare token texts without
// regard to case, and a part that is null or not a token counts as empty text.
int TztBaseSQLContext::CompareNameParts(const TastNode *a, const TastNode *b) const
{
    auto *ia = dynamic_cast<const TastTokenIdentifier *>(a);
    auto *ib = dynamic_cast<const TastTokenIdentifier *>(b);
    if (ia && ib)
        return CompareIdentifiers(ia, ib);
    auto *ta = dynamic_cast<const TastToken *>(a);
    auto *tb = dynamic_cast<const TastToken *>(b);
    const QString textA = ta ? ta->Text() : QString();
    const QString textB = tb ? tb->Text() : QString();
    return textA.compare(textB, Qt::CaseInsensitive);
}

namespace {

int CompareParts(const TztBaseSQLContext *context, const std::vector<TastNode *> &a,
                 const std::vector<TastNode *> &b)
{
    // The number of parts decides first, so a shorter name sorts before a longer one whatever its
    // text. Names of equal length are compared from the last part backwards: a.b.c and x.b.c are
    // told apart only at the third step.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        const int c = context->CompareNameParts(a[i], b[i]);
        if (c != 0)
            return c;
    }
    return 0;
}

} // namespace

int TztBaseSQLContext::CompareQualifiedNames(const TSQLQualifiedName *a,
                                             const TSQLQualifiedName *b) const
{
    // As CompareParts over GetParts (the database link first), without building the lists:
    // binding a column compares its name with every field of a source.
    const auto size = [](const TSQLQualifiedName *n) {
        return n ? n->PartCount() + (n->DatabaseLink ? 1 : 0) : 0;
    };
    const auto part = [](const TSQLQualifiedName *n, int i) -> TastNode * {
        if (n->DatabaseLink) {
            // The link takes index 0 and pushes the dotted parts up by one. A link with two dotted
            // parts has size 3: index 2 reads DottedPart(1), index 1 reads DottedPart(0) and index
            // 0 the link. A null name has size 0, so this lambda is never called for it.
            if (i == 0)
                return n->DatabaseLink.Get();
            --i;
        }
        return n->DottedPart(i);
    };
    const int count = size(a);
    if (count != size(b))
        return count < size(b) ? -1 : 1;
    for (int i = count; i-- > 0;) {
        const int c = CompareNameParts(part(a, i), part(b, i));
        if (c != 0)
            return c;
    }
    return 0;
}

// Works like CompareQualifiedNames, but on the parts given by GetReferenceParts. A null name
// counts as having none.
int TztBaseSQLContext::CompareReferencedNames(const TSQLQualifiedName *a,
                                              const TSQLQualifiedName *b) const
{
    std::vector<TastNode *> pa, pb;
    if (a)
        a->GetReferenceParts(pa);
    if (b)
        b->GetReferenceParts(pb);
    return CompareParts(this, pa, pb);
}

bool TztBaseSQLContext::SameQualifiedNames(const TSQLQualifiedName *a,
                                           const TSQLQualifiedName *b) const
{
    if (a == b)
        return true;
    // A null name equals an empty one here. SameReferencedNames is stricter and lets null equal
    // only null.
    if (!a || !b)
        return IsQualifiedNameEmpty(a ? a : b);
    return CompareQualifiedNames(a, b) == 0;
}

bool TztBaseSQLContext::SameReferencedNames(const TSQLQualifiedName *a,
                                            const TSQLQualifiedName *b) const
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return CompareReferencedNames(a, b) == 0;
}

namespace {

bool PartIsEmpty(const TastNode *part)
{
    auto *token = dynamic_cast<const TastToken *>(part);
    return !part || (token && token->Text().isEmpty());
}

} // namespace

TastNode *TztBaseSQLContext::ExtractObjectName(const TSQLQualifiedName *name) const
{
    // Returns a clone that belongs to the caller, or null when there is no usable object part. The
    // const_cast is needed because Clone takes the context as non-const.
    if (IsQualifiedNameEmpty(name) || name->PartCount() == 0 || PartIsEmpty(name->LastPart()))
        return nullptr;
    return static_cast<TastNode *>(name->LastPart()->Clone(const_cast<TztBaseSQLContext *>(this)));
}

TastNode *TztBaseSQLContext::ExtractSchemaName(const TSQLQualifiedName *name) const
{
    // GetItem counts from the object name, so item 0 of db.dbo.Orders is Orders and item 1 is dbo.
    // The answer is null if the dialect has no schemas or the schema part is empty.
    if (IsQualifiedNameEmpty(name) || !m_syntaxProvider || !m_syntaxProvider->SupportsSchemas()
        || name->PartCount() <= 1 || PartIsEmpty(name->GetItem(1)))
        return nullptr;
    return static_cast<TastNode *>(name->GetItem(1)->Clone(const_cast<TztBaseSQLContext *>(this)));
}

TSQLQualifiedName *TztBaseSQLContext::ExtractDatabaseName(const TSQLQualifiedName *name) const
{
    if (IsQualifiedNameEmpty(name))
        return nullptr;
    auto *self = const_cast<TztBaseSQLContext *>(this);
    TastPtr<TSQLQualifiedName> copy(CloneAs(name, self));
    // Deleting item 0 twice strips the object and then the schema, which has moved to index 0:
    // srv.db.dbo.Orders leaves srv.db. Without schema support only the object goes, so db.Orders
    // leaves db.
    if (copy->PartCount() > 0)
        copy->DeleteItem(0);
    if (m_syntaxProvider && m_syntaxProvider->SupportsSchemas() && copy->PartCount() > 0)
        copy->DeleteItem(0);
    // PartCount does not include the database link, so a name with nothing but a link left also
    // gives null. TastPtr frees the copy in that case; otherwise release() hands it to the caller.
    if (copy->PartCount() == 0)
        return nullptr;
    return copy.release();
}

// ---- aggregate and function names ---------------------------------------------------------

bool TztBaseSQLContext::InNameList(
    const TSQLQualifiedName *name,
    void (TztBaseSyntaxProvider::*list)(TSQLQualifiedNamesList &) const) const
{
    // The member pointer selects which of the provider's lists to fill. The list is built anew on
    // each call, so callers that test many names pay for it each time. Without a provider or a
    // name the answer is false.
    if (!m_syntaxProvider || !name)
        return false;
    TSQLQualifiedNamesList names(const_cast<TztBaseSQLContext *>(this));
    (m_syntaxProvider->*list)(names);
    return names.IndexOfName(name) >= 0;
}

bool TztBaseSQLContext::IsStarAggregateName(const TSQLQualifiedName *name) const
{
    return InNameList(name, &TztBaseSyntaxProvider::GetStarAggregateNames);
}

bool TztBaseSQLContext::IsExtraAggregateName(const TSQLQualifiedName *name) const
{
    return InNameList(name, &TztBaseSyntaxProvider::GetOtherAggregateNames);
}

bool TztBaseSQLContext::IsAggregateName(const TSQLQualifiedName *name) const
{
    if (InNameList(name, &TztBaseSyntaxProvider::GetAggregateNames))
        return true;
    // Names missing from the list may still belong to an aggregate family known to the provider.
    // This applies to one-part names only, so a name with a schema in front never matches this
    // way.
    if (!m_syntaxProvider || !name || name->PartCount() != 1)
        return false;
    auto *part = dynamic_cast<const TastToken *>(name->LastPart());
    return part && m_syntaxProvider->IsAggregateFamilyName(part->Text());
}

bool TztBaseSQLContext::IsBuiltinFunctionName(const TSQLQualifiedName *name) const
{
    return InNameList(name, &TztBaseSyntaxProvider::GetBuiltinFunctionNames);
}

bool TztBaseSQLContext::IsUserAggregateName(const TSQLQualifiedName *name) const
{
    if (!m_metadataContainer || !name
        || m_metadataContainer->CustomAggregateFunctions()->GetCount() == 0)
        return false;
    // The name is looked up in each of its candidate forms, and one hit is enough. Testing the
    // count above spares building candidates when no custom aggregates exist.
    std::unique_ptr<TSQLQualifiedNamesList> candidates = GetCandidateNames(name);
    for (int i = 0; i < candidates->Count(); ++i)
        if (m_metadataContainer->CustomAggregateFunctions()->IndexOfName(candidates->GetItem(i))
            >= 0)
            return true;
    return false;
}

namespace {

void TakeSpelling(TSQLQualifiedName *name, const TSQLQualifiedName *listed)
{
    // Replaces the parts of name with those of the listed name. Since name is emptied first, the
    // two must be different objects.
    name->Clear();
    name->AppendParts(listed);
}

} // namespace

void TztBaseSQLContext::NormalizeAggregateName(TSQLQualifiedName *name) const
{
    if (!m_syntaxProvider || !name)
        return;
    auto *self = const_cast<TztBaseSQLContext *>(this);
    // The lists are tried in this order and the first hit ends the search, so a name found in a
    // provider list never reaches the custom aggregates. The name is changed in place, or left
    // alone if nothing matches.
    for (auto list : {&TztBaseSyntaxProvider::GetStarAggregateNames,
                      &TztBaseSyntaxProvider::GetOtherAggregateNames,
                      &TztBaseSyntaxProvider::GetAggregateNames}) {
        TSQLQualifiedNamesList names(self);
        (m_syntaxProvider->*list)(names);
        const int index = names.IndexOfName(name);
        if (index >= 0) {
            TakeSpelling(name, names.GetItem(index));
            return;
        }
    }
    if (!m_metadataContainer || m_metadataContainer->CustomAggregateFunctions()->GetCount() == 0)
        return;
    // Candidates are computed before the name is rewritten, so changing it inside the loop does
    // not affect the search. The loop continues after a hit, and the last matching candidate sets
    // the spelling.
    std::unique_ptr<TSQLQualifiedNamesList> candidates = GetCandidateNames(name);
    TztMetadataQualifiedNamesList *custom = m_metadataContainer->CustomAggregateFunctions();
    for (int i = 0; i < candidates->Count(); ++i) {
        const int index = custom->IndexOfName(candidates->GetItem(i));
        if (index >= 0)
            TakeSpelling(name, custom->GetItem(index));
    }
}

void TztBaseSQLContext::NormalizeFunctionName(TSQLQualifiedName *name) const
{
    if (!m_syntaxProvider || !name)
        return;
    TSQLQualifiedNamesList names(const_cast<TztBaseSQLContext *>(this));
    m_syntaxProvider->GetBuiltinFunctionNames(names);
    const int index = names.IndexOfName(name);
    if (index >= 0)
        TakeSpelling(name, names.GetItem(index));
}

// ---- other tests --------------------------------------------------------------------------

bool TztBaseSQLContext::IsPlainIdentifier(const QString &text)
{
    if (text.isEmpty() || !m_syntaxProvider)
        return false;
    const QString open = m_syntaxProvider->GetOpeningQuote();
    // The test for an empty quote is needed because startsWith is true for an empty string and
    // would reject every text.
    if (!open.isEmpty() && text.startsWith(open, Qt::CaseSensitive))
        return false;
    TztBaseScanner *scanner = GetScanner();
    // These settings remain on the cached scanner, so later users of GetScanner() must set what
    // they need before scanning. Keeping blanks prevents a name with a blank beside it from
    // passing.
    scanner->SkipBlanks = false;
    scanner->SkipComments = false;
    scanner->Scan(text);
    TztBaseParser *parser = GetParser();
    TztWayPoint *root = parser->WayPoints().AcquireWayPoint(nullptr, 0);
    root->AddRef();
    bool survived = false;
    {
        TztPooledList list(parser->Lists());
        list->Add(root);
        try {
            // Runs only the recognition half of a parse, since a yes or no is wanted and no node.
            // The root's reference is handled as in RunEntry, and text beyond the complexity limit
            // counts as not plain.
            parser->RecognizeIdentifier(list.Get());
            parser->Expect(list.Get(), 0);
            survived = !list->IsEmpty();
        } catch (const TztParseTooComplex &) {
            survived = false;
        } catch (...) {
            root->Release();
            throw;
        }
    }
    root->Release();
    // Fitting the grammar is not enough; the provider must also accept the text as a name without
    // quotes.
    return survived && m_syntaxProvider->IsValidUnquotedName(text);
}

bool TztBaseSQLContext::ObjectExists(const QString &objectName)
{
    if (!m_metadataProvider || !m_metadataProvider->CanExecSQL())
        return false;
    try {
        // The condition is never true, so the query returns no rows and only tests whether the
        // name can be selected from. The name is inserted as given and must already be valid SQL,
        // quoted where necessary. Any failure counts as not existing, a lost connection included.
        m_metadataProvider->ExecSQL(QStringLiteral("select 1 as dummy_value from ") + objectName
                                    + QStringLiteral(" where 0<>0"));
        return true;
    } catch (...) {
        return false;
    }
}

// ---- metadata forwards --------------------------------------------------------------------

void TztBaseSQLContext::LoadFieldsFromSQL(const QString &sql, TztMetadataFieldsList *fields)
{
    // This and the following Load methods hand the work to the syntax provider and pass the
    // context along. They throw if no syntax provider is set.
    CheckedSyntaxProvider()->LoadFieldsFromSQL(this, sql, fields);
}

void TztBaseSQLContext::LoadUserAggregateNames(TztMetadataContainer *container,
                                               const QString &argument)
{
    CheckedSyntaxProvider()->LoadUserAggregateNames(this, container, argument);
}

void TztBaseSQLContext::LoadTableMetadata(TztMetadataTable *table)
{
    CheckedSyntaxProvider()->LoadTableMetadata(this, table);
}

void TztBaseSQLContext::LoadViewMetadata(TztMetadataView *view)
{
    CheckedSyntaxProvider()->LoadViewMetadata(this, view);
}

void TztBaseSQLContext::LoadProcedureMetadata(TztMetadataProcedure *procedure)
{
    CheckedSyntaxProvider()->LoadProcedureMetadata(this, procedure);
}

void TztBaseSQLContext::LoadSynonymMetadata(TztMetadataSynonym *synonym)
{
    CheckedSyntaxProvider()->LoadSynonymMetadata(this, synonym);
}

void TztBaseSQLContext::LoadMetadataObjects(TztMetadataContainer *container,
                                            TztMetadataFilter *filter,
                                            const TSQLQualifiedName *databaseName)
{
    CheckedSyntaxProvider()->LoadMetadataObjects(this, container, filter, databaseName);
}

void TztBaseSQLContext::LoadMetadataRelations(TztMetadataContainer *container,
                                              TztMetadataFilter *filter,
                                              const TSQLQualifiedName *databaseName)
{
    CheckedSyntaxProvider()->LoadMetadataRelations(this, container, filter, databaseName);
}

// ---- registries and glyphs ----------------------------------------------------------------

void TztSyntaxProvidersList::RegisterProvider(const TztSyntaxProviderClass *providerClass)
{
    // Stores the pointer without copying or checking for duplicates, so the class object must
    // outlive the list, and registering it twice lists it twice.
    m_classes.push_back(providerClass);
}

void TztMetadataProvidersList::RegisterProvider(const TztMetadataProviderClass *providerClass)
{
    m_classes.push_back(providerClass);
}

TztSyntaxProvidersList *GetSyntaxProvidersList()
{
    // A function-local static is created on the first call, so providers can register from static
    // initializers in other source files regardless of the order in which those run.
    static TztSyntaxProvidersList list;
    return &list;
}

TztMetadataProvidersList *GetMetadataProvidersList()
{
    static TztMetadataProvidersList list;
    return &list;
}

namespace {

struct Glyphs
{
    std::array<QImage, 6> Images;
    Glyphs()
    {
        // The order must match the names array in GetSetOperatorGlyph, which uses the same index
        // for both: index 2, for example, is except.png and EXCEPT.
        static const char *const files[6] = {"union", "unionall", "except",
                                             "exceptall", "intersect", "intersectall"};
        for (int i = 0; i < 6; ++i) {
            Images[size_t(i)].load(QStringLiteral(":/querybuilder/glyphs/%1.png")
                                       .arg(QLatin1String(files[i])));
            // Images without an alpha channel are converted so that all loaded glyphs have one. An
            // image that failed to load stays null and is skipped.
            if (!Images[size_t(i)].isNull() && !Images[size_t(i)].hasAlphaChannel())
                Images[size_t(i)] =
                    Images[size_t(i)].convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
};

} // namespace

const QImage *GetSetOperatorGlyph(const QString &operatorText)
{
    // Loaded on the first call and kept for the rest of the program, so the returned pointers stay
    // valid and must not be deleted.
    static const Glyphs glyphs;
    // Case and outer blanks do not matter, but inner blanks do: " union all " matches, while UNION
    // and ALL with two blanks between them give null.
    const QString text = operatorText.trimmed().toUpper();
    static const char *const names[6] = {"UNION", "UNION ALL", "EXCEPT",
                                         "EXCEPT ALL", "INTERSECT", "INTERSECT ALL"};
    for (int i = 0; i < 6; ++i)
        if (text == QLatin1String(names[i]))
            return &glyphs.Images[size_t(i)];
    // MINUS shares the image of EXCEPT at index 2.
    if (text == QLatin1String("MINUS"))
        return &glyphs.Images[2];
    return nullptr;
}

} // namespace Qb
