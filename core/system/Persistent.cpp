/*
 * Copies published values between objects by walking Qt's property metadata. Assign picks the
 * path: related classes go through AssignPublished, which calls Assign again for owned objects,
 * while an unrelated pair is handed to the source's AssignTo, whose base version ends in
 * EConvertError. Nothing is kept between calls.
 */
#include "core/system/Persistent.h"

#include <QMetaObject>
#include <QMetaProperty>

namespace {

/// The most derived class that both \a a and \a b are (at worst TPersistent).
const QMetaObject *SharedClass(const QMetaObject *a, const QMetaObject *b)
{
    for (const QMetaObject *m = a; m; m = m->superClass())
        if (b->inherits(m))
            return m;
    return &TPersistent::staticMetaObject;
}

} // namespace

TPersistent::TPersistent(QObject *parent) : QObject(parent) {}

TPersistent::~TPersistent() = default;

void TPersistent::Assign(const TPersistent *source)
{
    if (!source)
        AssignError(nullptr);
    if (metaObject()->inherits(source->metaObject())
        || source->metaObject()->inherits(metaObject())) {
        AssignPublished(source);
        return;
    }
    source->AssignTo(this);
}

void TPersistent::AssignPublished(const TPersistent *source)
{
    if (source == this)
        return;
    const QMetaObject *shared = SharedClass(metaObject(), source->metaObject());
    // Starting past TPersistent's own count skips what QObject brings, such as objectName, so the
    // target keeps its name.
    for (int i = TPersistent::staticMetaObject.propertyCount(); i < shared->propertyCount();
         ++i) {
        const QMetaProperty property = shared->property(i);
        // An owned object is not replaced by pointer, which would give it two owners; its values
        // are copied, and a null on either side skips it.
        if (property.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            auto *to = qobject_cast<TPersistent *>(property.read(this).value<QObject *>());
            auto *from = qobject_cast<TPersistent *>(property.read(source).value<QObject *>());
            if (to && from)
                to->Assign(from);
        } else if (property.isWritable()) {
            property.write(this, property.read(source));
        }
    }
}

void TPersistent::AssignTo(TPersistent *dest) const
{
    // The destination raises, so that the message names this object as the source.
    dest->AssignError(this);
}

QString TPersistent::ClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

void TPersistent::AssignError(const TPersistent *source) const
{
    const QString sourceName = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(sourceName, ClassName()));
}
