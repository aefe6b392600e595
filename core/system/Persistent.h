#pragma once

#include "core/system/CoreExceptions.h"

#include <QObject>

TW_DECLARE_EXCEPTION(EConvertError, Exception)

/// Base of the system's persistent objects: their published values are Q_PROPERTY
/// declarations (the settings storage reads and writes exactly those, in declaration order),
/// and one object copies another with Assign. Owned objects published as properties are
/// QObject pointers to TPersistent subclasses; the storage descends into them.
class TPersistent : public QObject
{
    Q_OBJECT
public:
    explicit TPersistent(QObject *parent = nullptr);
    ~TPersistent() override;

    /// Copies the source's values into this object. The base asks the source to AssignTo
    /// this object; when nobody knows the pair it raises EConvertError
    /// "Cannot assign a <source class> to a <this class>".
    virtual void Assign(const TPersistent *source);

    /// Class name without the Qt namespace decoration, as the system names it.
    QString ClassName() const;

protected:
    /// Copies this object into \a dest when this class knows how; the base raises.
    virtual void AssignTo(TPersistent *dest) const;

private:
    [[noreturn]] void AssignError(const TPersistent *source) const;
};
