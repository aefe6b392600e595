#pragma once

#include "core/system/CoreExceptions.h"

#include <QObject>

TW_DECLARE_EXCEPTION(EConvertError, Exception)

/// Base of the system's persistent objects: their published values are Q_PROPERTY
/// declarations (the settings storage reads and writes exactly those, in declaration order),
/// and one object copies another with Assign. Owned objects published as properties are
/// QObject pointers to TPersistent subclasses; the storage and Assign descend into them.
///
/// Assign is generic: between two objects of one class (or of a class and its base) it copies
/// every published value of the less derived class, in declaration order - plain values
/// through their properties, owned objects and collections by their own Assign. A class
/// overrides Assign only for what is not published (call the base first) or where it copies
/// differently.
class TPersistent : public QObject
{
    Q_OBJECT
public:
    explicit TPersistent(QObject *parent = nullptr);
    ~TPersistent() override;

    /// Copies the source's values into this object: the published values (see above) when one
    /// class derives from the other; otherwise the base asks the source to AssignTo this
    /// object, and when nobody knows the pair it raises EConvertError
    /// "Cannot assign a <source class> to a <this class>".
    virtual void Assign(const TPersistent *source);

    /// Class name without the Qt namespace decoration, as the system names it.
    QString ClassName() const;

protected:
    /// Copies this object into \a dest when this class knows how; the base raises.
    virtual void AssignTo(TPersistent *dest) const;
    /// Copies the published values of the most derived class both objects share (none when
    /// that is TPersistent itself).
    void AssignPublished(const TPersistent *source);

private:
    [[noreturn]] void AssignError(const TPersistent *source) const;
};
