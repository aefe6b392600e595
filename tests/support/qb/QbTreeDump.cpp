/*
 * Turns a syntax tree into text, either indented with one node a line or packed into a single
 * line. Both forms walk the tree with a stack of their own instead of recursion, so a deep tree
 * does not use up the call stack. A node's settings come from CoreSettings and from describer
 * functions that dialects register; that list is shared by the whole process and guarded by a
 * mutex, and a describer affects only dumps made after it was added.
 */
#include "QbTreeDump.h"

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztStatements.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Qb;

namespace qbtest {

namespace {

// A false flag yields an empty text, which CoreSettings removes at its end, so a flag shows up in
// a dump only when it is set.
QString Flag(const char *name, bool value)
{
    return value ? QString::fromLatin1(name) : QString();
}

// An empty value still gives "Name="; DumpTree shows that as it is, while TreeShape filters it
// out.
QString Setting(const char *name, const QString &value)
{
    return QStringLiteral("%1=%2").arg(QLatin1String(name), value);
}

/// The scalar settings of the core classes (what GetChildren does not reach).
QString CoreSettings(const TastNodeBase *node)
{
    QStringList s;
    // The checks are not exclusive: a node that matches several of these classes collects the
    // settings of each, in this order. The quoted token text has to stay first, because TreeShape
    // cuts it off the front by its length.
    if (auto *t = dynamic_cast<const TastToken *>(node)) {
        s << QStringLiteral("'%1'").arg(t->Text());
        if (auto *i = dynamic_cast<const TastTokenIdentifier *>(node))
            s << Flag("CaseSensitive", i->CaseSensitive());
    }
    if (auto *n = dynamic_cast<const TastNodeSpace *>(node))
        s << Setting("Kind", QString::number(n->Kind));
    if (auto *p = dynamic_cast<const TSQLExpressionParameter *>(node))
        s << Setting("DataType", QString::number(p->DataType))
          << Setting("CompareOperator", p->CompareOperator)
          << Setting("ColumnName", p->ColumnName) << Setting("ObjectText", p->ObjectText);
    if (auto *a = dynamic_cast<const TSQLExpressionAggregate *>(node))
        s << Setting("AggregateMode", QString::number(a->AggregateMode));
    if (auto *e = dynamic_cast<const TSQLExpressionIs *>(node))
        s << Flag("Negated", e->Negated);
    if (auto *e = dynamic_cast<const TSQLExpressionIsOfType *>(node))
        s << Flag("TypeKeyword", e->TypeKeyword);
    if (auto *e = dynamic_cast<const TSQLExpressionIn *>(node))
        s << Flag("Negated", e->Negated);
    if (auto *e = dynamic_cast<const TSQLExpressionBetween *>(node))
        s << Flag("Negated", e->Negated);
    if (auto *e = dynamic_cast<const TSQLExpressionLikeTemplate *>(node))
        s << Setting("Predicate", e->Predicate) << Flag("Negated", e->Negated);
    if (auto *e = dynamic_cast<const TSQLExpressionIsDistinctFrom *>(node))
        s << Flag("Negated", e->Negated);
    if (auto *o = dynamic_cast<const TSQLOperator *>(node))
        s << Setting("Text", o->Text);
    if (auto *c = dynamic_cast<const TSQLExpressionCompWithSet *>(node))
        s << Setting("Quantifier", QString::number(c->Quantifier));
    if (auto *q = dynamic_cast<const TSQLSubQueryExpression *>(node))
        s << Setting("UnionOperator", q->UnionOperator) << Flag("UnionAll", q->UnionAll);
    if (auto *o = dynamic_cast<const TSQLOrderByItem *>(node))
        s << Flag("Descending", o->Descending)
          << Setting("NullsOrder", QString::number(o->NullsOrder));
    if (auto *o = dynamic_cast<const TSQLOrderByClause *>(node))
        s << Flag("Siblings", o->Siblings);
    if (auto *l = dynamic_cast<const TSQLLimit *>(node))
        s << Setting("RowLimit", QString::number(l->RowLimit));
    if (auto *l = dynamic_cast<const TSQLOffsetLimit *>(node))
        s << Setting("RowOffset", QString::number(l->RowOffset));
    if (auto *l = dynamic_cast<const TSQLOffset *>(node))
        s << Setting("RowOffset", QString::number(l->RowOffset));
    if (auto *j = dynamic_cast<const TSQLJoinKindInner *>(node))
        s << Flag("ExplicitInner", j->ExplicitInner);
    if (auto *j = dynamic_cast<const TSQLJoinKindOuter *>(node))
        s << Flag("ExplicitOuter", j->ExplicitOuter);
    if (auto *a = dynamic_cast<const TSQLAliasObjectAlias *>(node))
        s << Flag("ExplicitAs", a->ExplicitAs);
    if (auto *a = dynamic_cast<const TSQLAliasExpressionAlias *>(node))
        s << Flag("ExplicitAs", a->ExplicitAs);
    s.removeAll(QString());
    return s.join(QLatin1Char(' '));
}

// A local static is built on first use, so a describer can be registered while other files' static
// objects are still being set up. The same holds for the list in Describers.
std::mutex &DescribersLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out the list itself, not a copy: hold DescribersLock while using it.
std::vector<QString (*)(const TastNodeBase *)> &Describers()
{
    static std::vector<QString (*)(const TastNodeBase *)> list;
    return list;
}

// The lock is held while the describers run, and std::mutex is not recursive. A describer must
// therefore not register another one or dump a tree itself, or it would block on the lock its own
// caller holds.
QString Settings(const TastNodeBase *node)
{
    QStringList parts{CoreSettings(node)};
    std::lock_guard<std::mutex> guard(DescribersLock());
    for (auto describe : Describers())
        parts << describe(node);
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

/// The children of a node in dump order: registered fields, then the other children.
std::vector<const TastNodeBase *> ChildrenOf(const TastNodeBase *node)
{
    std::vector<const TastNodeBase *> children;
    const TastFieldsList &fields = node->Fields();
    for (int i = 0; i < fields.Count(); ++i)
        if (const TastNodeBase *child = *fields.GetFieldAddress(i))
            children.push_back(child);
    // Only the registered fields count as known. The loop below appends to the same vector, so the
    // search stops at this number and works out its end again each time, since push_back may move
    // the elements. An item that GetChildren reports twice stays in the result twice.
    const size_t inFields = children.size();
    TastNodeList all;
    node->GetChildren(all);
    for (TastNodeBase *child : all)
        if (std::find(children.begin(), children.begin() + long(inFields), child)
            == children.begin() + long(inFields))
            children.push_back(child);
    // A dialect's parts of the node (its extender) last, when it holds any.
    if (auto *n = dynamic_cast<const TastNode *>(node)) {
        if (TastExtender *extender = const_cast<TastNode *>(n)->GetExtender()) {
            TastNodeList parts;
            extender->GetChildren(parts);
            // GetChildren may have delivered the extender already, and it must not appear twice.
            // An extender with neither children nor settings is left out, so a statement that uses
            // no dialect part has the same shape as one without an extender.
            const bool listed =
                std::find(children.begin(), children.end(), extender) != children.end();
            if (!listed && (!parts.empty() || !Settings(extender).isEmpty()))
                children.push_back(extender);
        }
    }
    return children;
}

} // namespace

QString TreeShape(const TastNodeBase *root)
{
    // An explicit stack: a closing bracket is written when a node's children are done.
    struct Item
    {
        const TastNodeBase *Node;
        bool Close;
    };
    QString out;
    std::vector<Item> stack{{root, false}};
    bool first = true;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        // The closing marker carries a nil node as well, so it has to be recognised before the nil
        // test below.
        if (item.Close) {
            out += QLatin1Char(')');
            continue;
        }
        // Blanks separate siblings: none at the very start and none just after an opening bracket,
        // as in "A(B C)".
        if (!first && !out.endsWith(QLatin1Char('(')))
            out += QLatin1Char(' ');
        first = false;
        if (!item.Node) {
            out += QStringLiteral("nil");
            continue;
        }
        QString name = QLatin1String(item.Node->ClassType()->Name);
        // The prefixes are tried one after the other, each on what the last left over:
        // "TSQLExpressionColumn" becomes "ExpressionColumn", then "Column". The capital after the
        // prefix is required, so "TSQLExpressionsList" stops at "ExpressionsList", and "TastToken"
        // stops at "Token" because nothing would be left.
        for (const char *prefix : {"TSQL", "Tast", "Expression", "Token"})
            if (name.startsWith(QLatin1String(prefix)) && name.size() > int(strlen(prefix))
                && name.at(int(strlen(prefix))).isUpper())
                name = name.mid(int(strlen(prefix)));
        out += name;
        QString text = Settings(item.Node);
        if (auto *t = dynamic_cast<const TastToken *>(item.Node)) {
            const QString quoted = QLatin1Char('\'') + t->Text() + QLatin1Char('\'');
            out += quoted;
            // The token text may contain blanks, so it is cut off before the split: "'a b'
            // CaseSensitive" leaves " CaseSensitive".
            text = text.mid(quoted.size());   // the settings after the text
        }
        // Splitting at blanks breaks a describer's text into separate entries: "Top=5 Percent" is
        // shown as "{Top=5,Percent}".
        QStringList settings = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Defaults and what binding learns (a parse leaves it empty) make no difference here.
        for (const char *noise : {"UnionOperator=Union", "DataType=0", "NullsOrder=0"})
            settings.removeAll(QLatin1String(noise));
        // Removes entries whose first "=" is also their last character, such as "ColumnName=". An
        // operator "=" survives: in "Text==" the first "=" is at 4 and the last character at 5. A
        // flag without "=" gives -1, which matches no length.
        settings.erase(std::remove_if(settings.begin(), settings.end(),
                                      [](const QString &v) {
                                          return v.indexOf(QLatin1Char('=')) == v.size() - 1;
                                      }),
                       settings.end());
        if (!settings.isEmpty())
            out += QLatin1Char('{') + settings.join(QLatin1Char(',')) + QLatin1Char('}');
        const std::vector<const TastNodeBase *> children = ChildrenOf(item.Node);
        if (children.empty())
            continue;
        out += QLatin1Char('(');
        // Pushed below the children, the marker comes off the stack after their whole subtrees.
        // The children go on in reverse so that the first one is taken first.
        stack.push_back({nullptr, true});
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, false});
    }
    return out;
}

// Registering the same function again changes nothing, so several tests can do it without doubling
// the settings in the output.
void AddDumpDescriber(QString (*describe)(const TastNodeBase *node))
{
    std::lock_guard<std::mutex> guard(DescribersLock());
    for (auto known : Describers())
        if (known == describe)
            return;
    Describers().push_back(describe);
}

// Works like TreeShape but keeps full class names and default values. It adds no extender of its
// own accord: one appears here only if the fields or GetChildren deliver it.
QString DumpTree(const TastNodeBase *node)
{
    struct Item
    {
        const TastNodeBase *Node;
        QString Place;
        int Depth;
    };
    QString out;
    std::vector<Item> stack{{node, QString(), 0}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        out += QString(item.Depth * 2, QLatin1Char(' '));
        if (!item.Place.isEmpty())
            out += item.Place + QStringLiteral(": ");
        if (!item.Node) {
            out += QStringLiteral("(nil)\n");
            continue;
        }
        out += QLatin1String(item.Node->ClassType()->Name);
        const QString settings = Settings(item.Node);
        if (!settings.isEmpty())
            out += QLatin1Char(' ') + settings;
        out += QLatin1Char('\n');

        // Registered fields by declaring class and number, then the other children (list
        // items) by place; pushed in reverse so they come out in order.
        std::vector<Item> children;
        std::vector<const TastNodeBase *> inFields;
        const TastFieldsList &fields = item.Node->Fields();
        for (int i = 0; i < fields.Count(); ++i) {
            const TastNodeBase *child = *fields.GetFieldAddress(i);
            if (!child)
                continue;
            // Counts the earlier fields of the same declaring class, nil ones included, so a field
            // keeps its number whether or not its neighbours are set. Declaring classes A, A, B
            // give A.0, A.1, B.0; with the first field nil the second is still A.1.
            int number = 0;
            for (int j = 0; j < i; ++j)
                if (fields.GetFieldClass(j) == fields.GetFieldClass(i))
                    ++number;
            children.push_back({child,
                                QStringLiteral("%1.%2")
                                    .arg(QLatin1String(fields.GetFieldClass(i)->Name))
                                    .arg(number),
                                item.Depth + 1});
            inFields.push_back(child);
        }
        TastNodeList all;
        item.Node->GetChildren(all);
        // Counts only the children that are not fields, so list items start at [0] however many
        // fields the node has.
        int place = 0;
        for (TastNodeBase *child : all) {
            bool known = false;
            for (const TastNodeBase *f : inFields)
                known = known || f == child;
            if (!known)
                children.push_back({child, QStringLiteral("[%1]").arg(place++), item.Depth + 1});
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

} // namespace qbtest
