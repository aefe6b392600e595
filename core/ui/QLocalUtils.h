#pragma once

// Helpers of the form localization engine: the value coding of the language files, the comma
// text of list properties, and the keys that name a property of an object on a form.
//
// Value coding: a value is a chain of quoted runs and character codes. Printable runs stand
// between double quotes with inner quotes doubled; each control character (code 0..31) stands
// outside the quotes as "#" and its decimal code: a, CR, LF, b is written "a"#13#10"b", an
// empty text "". Values that do not start with a quote or a code are taken as written, so a
// language file may also be written by hand.
//
// Owners: a form's objects are named below their "owner", the nearest enclosing form or frame
// (a TfmBase window or a TBaseFrame), whatever panel or group box holds them: the language
// files name an object by what it belongs to, not by where it happens to sit on the screen. The path of an object is the chain of owner names below the root
// and its own name, joined with dots ("ConnectFrame.laHost"); the root's own properties have
// bare keys ("Caption").

#include <QChar>
#include <QString>
#include <QStringList>

class QObject;

/// Encodes \a text with \a quote as quote character and \a code as code character.
void EncodeLngValue(const QString &text, QChar quote, QChar code, QString &value);
/// Decodes a value made by EncodeLngValue; a value that starts with neither character is
/// returned unchanged, and text after a closing quote that is not followed by a quote or a
/// code ends the value.
void DecodeLngValue(const QString &value, QChar quote, QChar code, QString &text);
/// The quoted text at the start of \a value (doubled quotes made single, anything after the
/// closing quote dropped); \a value unchanged when it does not start with \a quote or has
/// fewer than two characters.
void StripLngQuotes(const QString &value, QChar quote, QString &text);

/// The standard pair with the double quote and "#".
QString EncodeLngText(const QString &text);
QString DecodeLngText(const QString &value);

/// Items separated by commas; an item with blanks, commas or double quotes (or an empty one)
/// stands between double quotes with inner quotes doubled.
QString ToCommaText(const QStringList &items);
/// The items of a comma text (blanks outside quotes also separate, as the string lists read).
QStringList FromCommaText(const QString &text);

/// True for the objects that own the names below them: \a object is a window or a frame.
bool IsNameOwner(const QObject *object);
/// The owner of \a object: its nearest ancestor that IsNameOwner; null for none.
QObject *NameOwnerOf(const QObject *object);
/// The object named \a name owned by \a owner (not inside a nested owner), or null.
QObject *FindOwnedObject(const QObject *owner, const QString &name);
/// The objects owned by \a owner with a name, in creation order (nested owners included,
/// their own objects not).
QList<QObject *> OwnedObjects(const QObject *owner);

/// The root's own name for the root; the dotted owner chain below \a root and the object's
/// name; empty when an owner on the way has no name; when the chain ends without meeting
/// \a root, the chain collected so far starting with a dot (it matches no key).
QString GetComponentPath(const QObject *component, const QObject *root);
/// The bare property name for the form itself, else the component path, a dot and the
/// property; empty for a blank property name or a component without a path.
QString GetPropertyKey(const QObject *component, const QObject *form, const QString &property);
