/*
 * Saves an object's published values as text, fills them with test values, reads them back by
 * path, and redirects the password key file for a while. Filling and lookup both go through Qt's
 * property system, so they work on an object without knowing its class. Collection items that
 * FillNonDefault adds can be reached in ValueAt as item0, item1 and so on.
 */
#include "ProjectTestSupport.h"

#include "core/project/CryptFunx.h"
#include "core/storage/XMLStorage.h"
#include "core/system/Collections.h"

#include <QBuffer>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QStringList>
#include <QTemporaryDir>

namespace projecttest {

// The storage writes into a buffer in memory, which must be open before SaveToStream. The bytes
// are returned by value, so they outlive the local buffer.
QByteArray StorageText(TPersistent *object)
{
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.Target = object;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    storage.SaveToStream(&buffer);
    return buffer.data();
}

// Booleans are flipped and characters toggled from their current value, so a second fill of the
// same object can bring back the old ones. Fill a new object once.
void FillNonDefault(QObject *object, int seed)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 1; i < meta->propertyCount(); ++i) {   // 0 is objectName
        const QMetaProperty p = meta->property(i);
        const QVariant value = p.read(object);
        const QString name = QString::fromLatin1(p.name());
        // Nested objects are filled in place and never replaced. This comes before the isWritable
        // test, so a child behind a read-only property is filled too.
        if (p.metaType().flags() & QMetaType::PointerToQObject) {
            if (QObject *child = value.value<QObject *>())
                FillNonDefault(child, seed);
            continue;
        }
        if (!p.isWritable())
            continue;
        // Qt reports a flag type as an enum type as well, so flags must be tested first to get all
        // their keys combined.
        if (p.isFlagType()) {
            const QMetaEnum e = p.enumerator();
            int mask = 0;
            for (int k = 0; k < e.keyCount(); ++k)
                mask |= e.value(k);
            p.write(object, mask);
        } else if (p.isEnumType()) {
            const QMetaEnum e = p.enumerator();
            // Picks the last key for an even seed and the one before it for an odd seed: with
            // three keys, index 2 or 1.
            p.write(object, e.value(e.keyCount() - 1 - seed % 2));
        } else {
            switch (p.metaType().id()) {
            case QMetaType::Bool:
                p.write(object, !value.toBool());
                break;
            case QMetaType::Int:
                p.write(object, value.toInt() + 7 + seed);
                break;
            case QMetaType::QChar:
                p.write(object, QChar(value.toChar() == QLatin1Char(';') ? '|' : ';'));
                break;
            case QMetaType::QString:
                // Markup characters, quotes, an accented letter and a character that takes two
                // UTF-16 units exercise escaping and encoding; the property name keeps values of
                // different properties apart.
                p.write(object, QStringLiteral("v%1 <&> \"' \u00e9\U0001D11E %2")
                                    .arg(seed).arg(name));
                break;
            case QMetaType::QStringList:
                p.write(object, QStringList{QStringLiteral("first %1").arg(name),
                                            QStringLiteral("second & <last>")});
                break;
            // Other types keep their value, so a newly published type needs a case of its own.
            default:
                break;
            }
        }
    }
    if (auto *collection = qobject_cast<TCollection *>(object)) {
        // The seeds differ so that the two items do: seed 0 fills them with 1 and 2.
        for (int k = 0; k < 2; ++k)
            FillNonDefault(collection->Add(), seed + k + 1);
    }
}

QVariant ValueAt(QObject *object, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    for (int i = 0; object && i < parts.size(); ++i) {
        const QString &part = parts[i];
        QVariant value;
        if (part.startsWith(QLatin1String("item"))) {
            auto *collection = qobject_cast<TCollection *>(object);
            // A part starting with "item" is always read as a collection index, item1 being index
            // 1, and never as a property name.
            const int index = part.mid(4).toInt();
            if (!collection || index >= collection->Count())
                return QVariant();
            value = QVariant::fromValue<QObject *>(collection->Items(index));
        } else {
            value = object->property(part.toLatin1().constData());
        }
        if (i == parts.size() - 1)
            return value;
        // A value that is not an object gives null here, which ends the loop with an invalid
        // result.
        object = value.value<QObject *>();
    }
    return QVariant();
}

// The old setting is saved before it is overwritten. The environment belongs to the whole process,
// so nested scopes must end in reverse order.
TKeyFileScope::TKeyFileScope() : m_dir(std::make_unique<QTemporaryDir>())
{
    m_path = m_dir->filePath(QStringLiteral("stored-password.key"));
    m_hadPrevious = qEnvironmentVariableIsSet(StoredPasswordKeyFileVariable);
    m_previous = qgetenv(StoredPasswordKeyFileVariable);
    qputenv(StoredPasswordKeyFileVariable, m_path.toLocal8Bit());
}

// An unset variable is removed again and not left empty. The folder goes only after this body,
// when m_dir is destroyed.
TKeyFileScope::~TKeyFileScope()
{
    if (m_hadPrevious)
        qputenv(StoredPasswordKeyFileVariable, m_previous);
    else
        qunsetenv(StoredPasswordKeyFileVariable);
}

QString TKeyFileScope::Dir() const
{
    return m_dir->path();
}

} // namespace projecttest
