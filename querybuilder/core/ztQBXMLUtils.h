#pragma once

// The DOM routines the metadata XML is built on (QtXml's DOM). Text values pass through
// EncodeXmlChars/DecodeXmlChars: characters XML 1.0 forbids are written as "_xHHHH_" (the
// scheme of the project files), so any name or description reads back exactly.

#include <QString>
#include <QVariant>

class QDomDocument;
class QDomElement;
class QDomNode;

namespace Qb {

/// Characters XML 1.0 forbids as "_xHHHH_"; a literal that looks like such an escape gets its
/// "_" escaped ("_x005F_").
QString EncodeXmlChars(const QString &text);
/// Reverses EncodeXmlChars.
QString DecodeXmlChars(const QString &text);

/// The document as text without declaration or added white space. Attributes come in a fixed
/// order (the DOM keeps them in a hash), so one container always gives the same text.
QString SerializeDocument(const QDomDocument &document);

/// An element \a name with \a value as its text (booleans as "1" or "0").
QDomElement CreateValueElement(QDomDocument &document, const QString &name,
                               const QVariant &value);
/// The first child node named \a name exactly; a null node when there is none.
QDomNode FindChildNode(const QDomElement &element, const QString &name);
QDomElement FindChildElement(const QDomElement &element, const QString &name);
/// The text of that child (decoded); a null variant when there is no such child.
QVariant GetChildElementValue(const QDomElement &element, const QString &name);
/// The first child element \a nodeName whose attribute equals \a value; null when none.
QDomElement FindChildElementByAttribute(const QDomElement &parent, const QString &nodeName,
                                        const QString &attributeName, const QString &value);

} // namespace Qb
