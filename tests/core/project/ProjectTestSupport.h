#pragma once

// Helpers of the project tests: storage text of any persistent object, a generic filler that
// gives every published value a non-default value, a path lookup of nested property values
// and a private key file for the password coding.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

class QObject;
class QTemporaryDir;
class TPersistent;

namespace projecttest {

/// The storage XML of \a object's published values (as the options are saved).
QByteArray StorageText(TPersistent *object);

/// Gives every published value of \a object (recursively, collections get two items) a value
/// different from a new object's; \a seed varies the values.
void FillNonDefault(QObject *object, int seed);

/// The value at "Font.Size"-like paths of nested published objects; invalid when absent.
QVariant ValueAt(QObject *object, const QString &path);

/// Points the password coding at a key file of its own for the life of the object.
class TKeyFileScope
{
public:
    TKeyFileScope();
    ~TKeyFileScope();
    QString Path() const { return m_path; }
    /// A folder that is removed with the scope.
    QString Dir() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace projecttest
