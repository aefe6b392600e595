/*
 * Converts texts to and from the quoted one-line form of the language files and comma text, and
 * builds the dotted names under which a form's objects are stored. The decoders scan from left to
 * right and tell a doubled quote from a closing one by looking one character ahead. The naming
 * functions all rest on IsNameOwner: NameOwnerOf climbs the parents to the nearest owner, while
 * CollectOwned goes down the children and stops at nested owners, so both directions agree on what
 * belongs to whom. No state is kept between calls.
 */
#include "core/ui/QLocalUtils.h"

#include <QWidget>

// ---- Value coding ----

void EncodeLngValue(const QString &text, QChar quote, QChar code, QString &value)
{
    QString quoted = text;
    quoted.replace(quote, QString(2, quote));
    quoted = quote + quoted + quote;
    value.clear();
    value.reserve(quoted.size() + 8);
    // Starts as a printable code so that the opening quote does not count as following a control
    // character. A tab before x gives ""#9"x": the opening quote, a closing one before the code,
    // then a reopened run.
    ushort previous = 255;
    for (const QChar c : quoted) {
        if (c.unicode() >= 32) {
            if (previous < 32)
                value += quote;   // reopens the quoted run
            value += c;
        } else {
            if (previous >= 32)
                value += quote;   // closes the quoted run
            value += code;
            value += QString::number(c.unicode());
        }
        previous = c.unicode();
    }
}

// Reads the chain run by run. Searching for the pair quote-code instead (as a plain string
// search would) cuts a text that holds a quote directly followed by the code character.
void DecodeLngValue(const QString &value, QChar quote, QChar code, QString &text)
{
    // The result is cleared before the value is read, so the two arguments must be different
    // strings.
    text.clear();
    if (value.isEmpty() || (value.front() != quote && value.front() != code)) {
        text = value;
        return;
    }
    const qsizetype n = value.size();
    qsizetype pos = 0;
    while (pos < n) {
        const QChar c = value[pos];
        if (c == quote) {
            ++pos;
            while (pos < n) {
                if (value[pos] == quote) {
                    // A doubled quote stands for one quote and the run goes on; a single one ends
                    // it. A run without a closing quote reaches to the end of the value.
                    if (pos + 1 < n && value[pos + 1] == quote) {
                        text += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                text += value[pos++];
            }
        } else if (c == code) {
            ++pos;
            const qsizetype start = pos;
            while (pos < n && value[pos].isDigit())
                ++pos;
            bool ok = false;
            const uint number = value.mid(start, pos - start).toUInt(&ok);
            // No digits, or a number above 65535, add nothing. The skip below also runs after a
            // good number, so #13abc"x" gives CR and x.
            if (ok && number <= 0xFFFF)
                text += QChar(char16_t(number));
            // A code that is not a number is skipped up to the next quote or code.
            while (pos < n && value[pos] != quote && value[pos] != code)
                ++pos;
        } else {
            break;   // text after a closing quote: the value ends at that quote
        }
    }
}

// Reads the first quoted run only and knows no character codes: "a"#13"b" gives a, where
// DecodeLngValue would give a, CR, b.
void StripLngQuotes(const QString &value, QChar quote, QString &text)
{
    if (value.size() < 2 || value.front() != quote) {
        text = value;
        return;
    }
    text.clear();
    for (qsizetype pos = 1; pos < value.size(); ++pos) {
        if (value[pos] == quote) {
            if (pos + 1 < value.size() && value[pos + 1] == quote) {
                text += quote;
                ++pos;
                continue;
            }
            return;
        }
        text += value[pos];
    }
}

QString EncodeLngText(const QString &text)
{
    QString value;
    EncodeLngValue(text, QLatin1Char('"'), QLatin1Char('#'), value);
    return value;
}

QString DecodeLngText(const QString &value)
{
    QString text;
    DecodeLngValue(value, QLatin1Char('"'), QLatin1Char('#'), text);
    return text;
}

// ---- Comma text ----

QString ToCommaText(const QStringList &items)
{
    QStringList parts;
    for (const QString &item : items) {
        // An empty item needs its quotes: without them a list with one empty item would give the
        // same text as an empty list.
        bool quote = item.isEmpty();
        for (const QChar c : item) {
            // Blanks and control characters force quotes because FromCommaText ends an unquoted
            // item at them: the items "a b" and "c" become "a b",c and come back as two.
            if (c.unicode() <= 32 || c == QLatin1Char(',') || c == QLatin1Char('"'))
                quote = true;
        }
        if (quote)
            parts << QLatin1Char('"') + QString(item).replace(QLatin1String("\""),
                                                              QLatin1String("\"\""))
                         + QLatin1Char('"');
        else
            parts << item;
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        while (pos < n && text[pos].unicode() <= 32)
            ++pos;
    };
    skipBlanks();
    while (pos < n) {
        QString item;
        if (text[pos] == QLatin1Char('"')) {
            ++pos;
            while (pos < n) {
                if (text[pos] == QLatin1Char('"')) {
                    if (pos + 1 < n && text[pos + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text[pos++];
            }
        } else {
            // Blanks are already skipped, so an item that stays empty here means that pos is at a
            // comma, which is consumed below; the loop therefore moves on in each round. The text
            // a,,b gives a, an empty item and b.
            while (pos < n && text[pos].unicode() > 32 && text[pos] != QLatin1Char(','))
                item += text[pos++];
        }
        items << item;
        skipBlanks();
        if (pos < n && text[pos] == QLatin1Char(',')) {
            ++pos;
            skipBlanks();
            if (pos == n)
                items << QString();   // a trailing comma ends with an empty item
        }
    }
    return items;
}

// ---- Owners and paths ----

bool IsNameOwner(const QObject *object)
{
    if (!object)
        return false;
    // Asks by class name, which also accepts derived classes and needs no declaration of the frame
    // class here.
    if (object->inherits("TBaseFrame"))
        return true;
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && widget->isWindow();
}

QObject *NameOwnerOf(const QObject *object)
{
    // Starts at the parent, so an owner is never its own owner and repeated calls climb one level
    // at a time.
    for (QObject *p = object ? object->parent() : nullptr; p; p = p->parent()) {
        if (IsNameOwner(p))
            return p;
    }
    return nullptr;
}

namespace {

void CollectOwned(const QObject *owner, const QObject *from, QList<QObject *> &list)
{
    for (QObject *child : from->children()) {
        // An object without a name is left out but still searched, so named objects on an unnamed
        // panel are found. A nested owner is listed but not entered, which lets two frames use the
        // same names inside.
        if (!child->objectName().isEmpty())
            list << child;
        if (!IsNameOwner(child))
            CollectOwned(owner, child, list);
    }
}

} // namespace

QList<QObject *> OwnedObjects(const QObject *owner)
{
    QList<QObject *> list;
    if (owner)
        CollectOwned(owner, owner, list);
    return list;
}

QObject *FindOwnedObject(const QObject *owner, const QString &name)
{
    if (!owner || name.isEmpty())
        return nullptr;
    for (QObject *object : OwnedObjects(owner)) {
        // Case counts here, unlike in the key lookups of the language files; the first match in
        // list order wins.
        if (object->objectName() == name)
            return object;
    }
    return nullptr;
}

QString GetComponentPath(const QObject *component, const QObject *root)
{
    if (!component)
        return QString();
    if (component == root)
        return root->objectName();
    QString path = component->objectName();
    if (path.isEmpty())
        return QString();
    // For laHost in ConnectFrame on a form, the path starts as laHost, becomes ConnectFrame.laHost
    // at the frame and is returned when the form is met, without the form's name. The climb visits
    // owners only, so a root that is neither window nor frame is not met.
    for (const QObject *owner = NameOwnerOf(component); owner; owner = NameOwnerOf(owner)) {
        if (owner == root)
            return path;
        if (owner->objectName().isEmpty())
            return QString();
        path = owner->objectName() + QLatin1Char('.') + path;
    }
    return QLatin1Char('.') + path;
}

QString GetPropertyKey(const QObject *component, const QObject *form, const QString &property)
{
    if (property.trimmed().isEmpty())
        return QString();
    // Must come before the path is built, because GetComponentPath answers the form's own name for
    // the form and the key would then not be bare.
    if (component == form)
        return property;
    const QString path = GetComponentPath(component, form);
    return path.isEmpty() ? QString() : path + QLatin1Char('.') + property;
}
