#pragma once

// Leaves and generic containers of the syntax tree: token nodes that carry one piece of SQL
// text, layout nodes that ask the builder for a separator or a line break, list nodes holding
// children in text order and collection nodes holding items of one class. The identifier
// decides how it is quoted when written.

#include "querybuilder/core/ztAST.h"

#include <QString>

#include <vector>

class QDomDocument;
class QDomElement;

namespace Qb {

class TastToken;
class TastTokenIdentifier;
class TztBaseSyntaxProvider;

class TastNodeWithList : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TastNodeWithList(TztBaseSQLContext *context);
    ~TastNodeWithList() override;

    /// The class of the items this list holds (nil for a plain list); not copied by Assign.
    TastNodeClass ItemClass = nullptr;

    int AddItem(TastNode *node);
    int AddNode(TastNode *node, bool withSpace, int kind);
    int AddKeyword(const QString &text, bool withSpace, int kind);
    int AddKeywordToken(const QString &text, bool withSpace, int kind)
    {
        return AddKeyword(text, withSpace, kind);
    }
    int AddSymbol(const QString &text, bool withSpace, int kind);
    int AddSymbolToken(const QString &text, bool withSpace, int kind)
    {
        return AddSymbol(text, withSpace, kind);
    }
    int AddBuiltin(const QString &text, bool withSpace, int kind);
    int AddNumber(const QString &text, bool withSpace, int kind);
    int AddIdentifier(const QString &sqlText, bool withSpace, int kind);
    int AddSpace(int kind);
    int AddSpaceNode(int kind) { return AddSpace(kind); }
    int AddNewLine();
    void InsertItem(int index, TastNode *node);
    void InsertIdentifier(int index, const QString &sqlText, bool withSpace, int kind);
    void InsertKeyword(int index, const QString &text, bool withSpace, int kind);
    void InsertSpace(int index, int kind);
    int GetCount() const { return int(m_items.size()); }
    TastNode *GetItem(int index) const { return m_items[size_t(index)]; }
    void DeleteItem(int index);
    TastNode *ExtractItem(int index);
    /// Replaces the item at \a index by \a node, freeing the old item.
    void SetItem(int index, TastNode *node);
    void Clear();
    void WriteItemsSeparated(TSQLBuilder *builder, TSQLBuilderSelectFormat *format,
                             TastNode *separatorList);

    void Assign(const TastNodeBase *source) override;
    void GetChildren(TastNodeList &list) const override;
    void ReplaceSubSelectChildren(void *parameter, TztProxyFactory proxyFactory) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;

protected:
    std::vector<TastNode *> m_items;
};

class TastNodeWithCollection : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TastNodeWithCollection(TztBaseSQLContext *context);
    TastNodeWithCollection(TztBaseSQLContext *context, TastNodeClass itemClass);
    ~TastNodeWithCollection() override;

    TastNodeClass GetItemClass() const { return m_itemClass; }
    /// Replaces every item by a node of the new class assigned from it.
    void SetItemClass(TastNodeClass itemClass);

    /// A new item of the item class, appended.
    TastNode *AddItem();
    int GetCount() const { return int(m_items.size()); }
    TastNode *GetItem(int index) const { return m_items[size_t(index)]; }
    void Clear();
    TastTokenIdentifier *AddIdentifierText(const QString &sqlText);
    bool ContainsIdentifier(const TastTokenIdentifier *identifier) const;
    bool ContainsText(const QString &sqlText) const;

    void Assign(const TastNodeBase *source) override;
    void GetChildren(TastNodeList &list) const override;
    void ReplaceSubSelectChildren(void *parameter, TztProxyFactory proxyFactory) override;

protected:
    TastNodeClass m_itemClass = nullptr;
    std::vector<TastNode *> m_items;
};

class TastToken : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TastToken(TztBaseSQLContext *context);
    TastToken(TztBaseSQLContext *context, const QString &text);
    const QString &Text() const { return m_text; }
    virtual void SetText(const QString &text);
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;

protected:
    QString m_text;
};

/// Makes a token of class \a T with \a text (CreateWithText).
template <class T>
T *NewToken(TztBaseSQLContext *context, const QString &text)
{
    auto *token = new T(context);
    token->SetText(text);
    return token;
}

#define QB_DECLARE_TOKEN(Name)                                                             \
    class Name : public TastToken                                                          \
    {                                                                                      \
        QB_NODE_CLASS                                                                      \
    public:                                                                                \
        explicit Name(TztBaseSQLContext *context) : TastToken(context) {}                   \
        Name(TztBaseSQLContext *context, const QString &text) : TastToken(context, text) {} \
        void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;     \
    };

QB_DECLARE_TOKEN(TastTokenKeyword)
QB_DECLARE_TOKEN(TastTokenSymbol)
QB_DECLARE_TOKEN(TastTokenNumber)
QB_DECLARE_TOKEN(TastTokenString)
QB_DECLARE_TOKEN(TastTokenBuiltin)

class TastTokenIdentifier : public TastToken
{
    QB_NODE_CLASS
public:
    explicit TastTokenIdentifier(TztBaseSQLContext *context);
    /// CreateWithText: the text as it is, case-sensitive when it was written quoted.
    TastTokenIdentifier(TztBaseSQLContext *context, bool caseSensitive, const QString &text);
    /// CreateWithSQLText: the identifier parsed from SQL text.
    static TastTokenIdentifier *CreateWithSQLText(TztBaseSQLContext *context,
                                                  const QString &sqlText);

    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool value) { m_caseSensitive = value; }
    /// The opening quote the name was read with from a statement's text (0 when read plain,
    /// made in code or taken from the metadata); a dialect that keeps delimited names writes
    /// such a name in these quotes again.
    char16_t ReadQuote() const { return m_readQuote; }
    void SetReadQuote(char16_t quote) { m_readQuote = quote; }
    bool ReadInQuotes() const { return m_caseSensitive && m_readQuote; }
    /// Read in quotes, and \a provider keeps delimited names: written in those quotes again.
    bool KeepsReadQuote(const TztBaseSyntaxProvider *provider) const;
    /// The text is a valid unquoted identifier of the current dialect (false without a
    /// syntax provider); recomputed when the text or the provider changes.
    bool IsPlain() const;
    void UpdatePlainFlag();

    void SetText(const QString &text) override;
    /// Parses \a sqlText (quoted or not) as one identifier of the dialect; an empty text
    /// clears. A text that is no identifier even between the dialect's quotes raises the
    /// cannot-assign error and leaves the identifier as it was.
    void SetSQLText(const QString &sqlText);
    void Clear();
    void SaveToXML(QDomDocument &document, const QString &tagName, QDomElement &element) const;
    void LoadFromXML(const QDomElement &element);
    bool NeedsQuotes(TSQLBuilder *builder) const;
    void WriteIdentifier(TSQLBuilder *builder) const;

    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;

private:
    bool m_caseSensitive = false;
    char16_t m_readQuote = 0;
    mutable bool m_plain = false;
    mutable unsigned m_plainGeneration = 0;   // 0: not computed
};

class TastNodeSpace : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TastNodeSpace(TztBaseSQLContext *context, int kind = 3);
    int Kind;
    void Assign(const TastNodeBase *source) override;
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TastNodeNewLine : public TastNode
{
    QB_NODE_CLASS
public:
    explicit TastNodeNewLine(TztBaseSQLContext *context) : TastNode(context) {}
    void BuildSQL(TSQLBuilder *builder, TSQLBuilderSelectFormat *format) override;
};

class TastTokenList : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TastTokenList(TztBaseSQLContext *context);
};

class TastIdentifiersList : public TastTokenList
{
    QB_NODE_CLASS
public:
    explicit TastIdentifiersList(TztBaseSQLContext *context);
    TastTokenIdentifier *GetItem(int index) const;
    int IndexOfIdentifier(const TastTokenIdentifier *identifier) const;
};

class TastAliasExpressionsList : public TastNodeWithList
{
    QB_NODE_CLASS
public:
    explicit TastAliasExpressionsList(TztBaseSQLContext *context);
};

TastToken *CloneToken(const TastToken *token, TztBaseSQLContext *context);
TastTokenIdentifier *CloneIdentifier(const TastTokenIdentifier *identifier,
                                     TztBaseSQLContext *context);

/// The text between the quotes, a doubled closing quote giving one; a text that does not
/// start with the opening quote comes back unchanged. ("[a]]b]" with [ and ] gives "a]b".)
QString UnquoteIdentifier(const QString &text, const QString &openingQuote,
                          const QString &closingQuote);
void WriteGroupByKeywords(TSQLBuilder *builder);

} // namespace Qb
