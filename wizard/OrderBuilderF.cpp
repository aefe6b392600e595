/*
 * Converts between the text of an ORDER BY list and a list of field items. ParseOrderText walks
 * the tokens once, looking one token ahead, and gives up with an exception at the first thing it
 * can't represent, so callers get a whole list or none. BuildOrderText goes the other way and
 * checks nothing against the table's fields.
 */
#include "wizard/OrderBuilderF.h"

#include "core/meta/CoreMeta.h"
#include "core/sql/TokenizerUtils.h"
#include "core/sql/uTokenizer.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"

namespace {

// Being noreturn, it lets the parser go on after a call as if the token had been accepted. The
// three arguments fill the placeholders in order.
[[noreturn]] void RaiseUnexpectedToken(const TToken &token)
{
    throw Exception(FormatNamedText(
        QStringLiteral("sOrderByUnsupportedCondition"),
        QStringLiteral("Unexpected token '%s' at line %d position %d.\r\nUnable to visualize "
                       "the order condition.\r\nPerhaps it's too complex or is incorrect."),
        {token.Text(), token.Line(), token.Column()}));
}

} // namespace

// For the fields id and name, the text "id desc, name" gives {id, DESC} and {name, empty}:
// directions are stored in upper case, and a missing one stays empty.
QList<TOrderByItem> ParseOrderText(const QString &text, const TCoreDatabase &database,
                                   const QStringList &fields)
{
    QList<TOrderByItem> items;
    // A working copy that shrinks as names are used, so in "id, id" the second id is no longer
    // found and raises as unknown.
    QStringList available = fields;
    std::unique_ptr<TTokenizer> tokenizer = TokenizerHelper::CreateTokenizer(
        database.ServerKind());
    tokenizer->SetSkipBlanks(true);
    tokenizer->SetText(text);
    const TToken *token = tokenizer->Token();
    // Only one comment at the very start is stepped over.
    if (token->HasKind(tokComment))
        token = tokenizer->NextToken();
    while (!token->HasKind(tokEnd)) {
        // A field name: an identifier, a quoted one, or a word that is no keyword.
        const bool quoted = token->HasKind(tokQuoted) && token->HasKind(tokIdentifier);
        // Quoting lets a keyword serve as a field name; unquoted, the same word is refused.
        const bool name = quoted
                          || ((token->HasKind(tokIdentifier) || token->HasKind(tokWord))
                              && !token->HasKind(tokKeyword) && !token->HasKind(tokQuoted));
        if (!name)
            RaiseUnexpectedToken(*token);
        TOrderByItem item;
        item.FieldName = database.UnquoteName(token->Text());
        token = tokenizer->NextToken();
        // A direction: ASC or DESC (some dialects' word lists lack them); no other keyword.
        const QString word = token->HasKind(tokQuoted) ? QString() : token->Text().toUpper();
        // A quoted word was blanked above, so a quoted "DESC" is not taken for a direction and
        // fails the comma test instead.
        if (word == QLatin1String("ASC") || word == QLatin1String("DESC")) {
            item.Direction = word;
            token = tokenizer->NextToken();
        } else if (token->HasKind(tokKeyword) && !token->HasKind(tokQuoted)) {
            RaiseUnexpectedToken(*token);
        }
        // After an item only a comma or the end may follow, so "id name" raises at name. A
        // trailing comma leads straight to the end token and closes the loop.
        if (!token->HasKind(tokEnd)) {
            if (token->Text() != QLatin1String(","))
                RaiseUnexpectedToken(*token);
            token = tokenizer->NextToken();
        }
        // The token has already moved past this item, so skipping an empty quoted name can't loop
        // forever.
        if (item.FieldName.isEmpty())
            continue;
        // Each field once, with the exact letters of the table's field.
        if (!available.removeOne(item.FieldName)) {
            throw Exception(FormatNamedText(QStringLiteral("sOrderByUnknownField"),
                                            QStringLiteral("Unknown field '%s'"),
                                            {item.FieldName}));
        }
        items.append(item);
    }
    return items;
}

// The direction is compared exactly: a lower-case "desc" or any other text is left out, and the
// field is written without one.
QString BuildOrderText(const QList<TOrderByItem> &items, const TCoreDatabase &database)
{
    QString text;
    for (const TOrderByItem &item : items) {
        if (!text.isEmpty())
            text += QLatin1String(", ");
        text += database.QuoteName(item.FieldName);
        if (item.Direction == QLatin1String("ASC") || item.Direction == QLatin1String("DESC"))
            text += QLatin1Char(' ') + item.Direction;
    }
    return text;
}
