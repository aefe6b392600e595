/*
 * Writes a DOM tree as repeatable text and creates, finds and reads value elements in it.
 * SerializeDocument walks the top-level nodes and WriteNode recurses below them, ordering
 * attributes through AttributeRank. CreateValueElement encodes text on the way in and
 * GetChildElementValue decodes it on the way out, so the two belong together. The searches look at
 * direct children only and report a miss with a null node.
 */
#include "querybuilder/core/ztQBXMLUtils.h"

#include "core/storage/XMLReaderWriter.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QXmlStreamWriter>

#include <algorithm>

namespace Qb {

QString EncodeXmlChars(const QString &text)
{
    return EscapeXmlCharCodes(text);
}

QString DecodeXmlChars(const QString &text)
{
    return UnescapeXmlCharCodes(text);
}

namespace {

int AttributeRank(const QString &name)
{
    static const char *const order[] = {"xmlns:xsi", "xsi:noNamespaceSchemaLocation", "name",
                                        "case_sens", "type", "platform"};
    for (int i = 0; i < int(sizeof(order) / sizeof(order[0])); ++i)
        if (name == QLatin1String(order[i]))
            return i;
    // Unlisted attributes share one rank behind the listed ones, and WriteNode then orders them by
    // name.
    return 100;
}

// Only text and elements are written; other node kinds, such as comments and processing
// instructions, are dropped with their content.
void WriteNode(QXmlStreamWriter &w, const QDomNode &node)
{
    if (node.isText()) {
        w.writeCharacters(node.nodeValue());
        return;
    }
    if (!node.isElement())
        return;
    const QDomElement e = node.toElement();
    w.writeStartElement(e.tagName());
    const QDomNamedNodeMap map = e.attributes();
    std::vector<std::pair<QString, QString>> attributes;
    for (int i = 0; i < map.count(); ++i)
        attributes.emplace_back(map.item(i).nodeName(), map.item(i).nodeValue());
    std::sort(attributes.begin(), attributes.end(), [](const auto &a, const auto &b) {
        const int ra = AttributeRank(a.first);
        const int rb = AttributeRank(b.first);
        return ra != rb ? ra < rb : a.first < b.first;
    });
    for (const auto &[name, value] : attributes)
        w.writeAttribute(name, value);
    for (QDomNode child = e.firstChild(); !child.isNull(); child = child.nextSibling())
        WriteNode(w, child);
    w.writeEndElement();
}

} // namespace

QString SerializeDocument(const QDomDocument &document)
{
    QString out;
    QXmlStreamWriter w(&out);
    for (QDomNode n = document.firstChild(); !n.isNull(); n = n.nextSibling())
        WriteNode(w, n);
    return out;
}

// The new element is not yet in the tree; the caller appends it. Booleans need their own branch
// because QVariant would turn them into "true" or "false".
QDomElement CreateValueElement(QDomDocument &document, const QString &name,
                               const QVariant &value)
{
    QDomElement e = document.createElement(name);
    QString text;
    if (value.typeId() == QMetaType::Bool)
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else
        text = value.toString();
    // An empty value leaves the element without a text node. It still reads back as an empty
    // string, which differs from the null variant of a missing element.
    if (!text.isEmpty())
        e.appendChild(document.createTextNode(EncodeXmlChars(text)));
    return e;
}

QDomNode FindChildNode(const QDomElement &element, const QString &name)
{
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.nodeName() == name)
            return n;
    return QDomNode();
}

// The first node with the name decides: if it is not an element, the result is null even when a
// matching element follows.
QDomElement FindChildElement(const QDomElement &element, const QString &name)
{
    return FindChildNode(element, name).toElement();
}

QVariant GetChildElementValue(const QDomElement &element, const QString &name)
{
    const QDomElement e = FindChildElement(element, name);
    if (e.isNull())
        return QVariant();
    return QVariant(DecodeXmlChars(e.text()));
}

QDomElement FindChildElementByAttribute(const QDomElement &parent, const QString &nodeName,
                                        const QString &attributeName, const QString &value)
{
    // The presence test matters for an empty value, since attribute() also returns an empty string
    // for a missing attribute. The comparison uses the stored text without decoding, so an encoded
    // attribute must be searched for in its encoded form.
    for (QDomElement e = parent.firstChildElement(nodeName); !e.isNull();
         e = e.nextSiblingElement(nodeName))
        if (e.hasAttribute(attributeName) && e.attribute(attributeName) == value)
            return e;
    return QDomElement();
}

} // namespace Qb
