#pragma once

// TBaseStorage saves any persistent object's published values (its Q_PROPERTY declarations, in
// declaration order, ancestors first, QObject's objectName excluded) as a tree of named keys
// and loads them back. Kinds and their stored form:
//   bool and Q_ENUM        the value's name ("True", "False", "eotQuery"); read ignoring case
//   double, float          WriteFloat; QDate/QTime/QDateTime as the day number since 1899-12-30
//   QString                WriteString (OnWriteString / OnReadString may change it)
//   Q_FLAG                 an integer mask, bit k for the k-th single-bit value of the enum
//   integers, QChar        WriteInteger (a character as its code: a comma is 44)
//   QStringList            a child key holding item0, item1 ...
//   TPersistent *          a child key holding the object's values; a TCollection's items follow
//                          as item0, item1 ... (each item a child key)
//   QVariant               its text (not stored by default)
// A key that is missing or does not convert leaves the property as it was.
//
// A storage object is used by one thread at a time.

#include "core/system/Persistent.h"

#include <functional>

class QMetaProperty;

TW_DECLARE_EXCEPTION(EStorageError, Exception)

/// Property kinds the storage tells apart; TypeKinds selects which are stored.
enum TTypeKind : unsigned {
    tkInteger = 1u << 0,
    tkChar = 1u << 1,
    tkEnumeration = 1u << 2,
    tkFloat = 1u << 3,
    tkString = 1u << 4,
    tkSet = 1u << 5,
    tkClass = 1u << 6,
    tkMethod = 1u << 7,
    tkWChar = 1u << 8,
    tkLString = 1u << 9,
    tkWString = 1u << 10,
    tkVariant = 1u << 11,
    tkInt64 = 1u << 12,
};
using TTypeKinds = unsigned;

inline constexpr TTypeKinds DefaultTypeKinds = tkInteger | tkChar | tkEnumeration | tkFloat
    | tkString | tkSet | tkClass | tkWChar | tkLString | tkWString | tkInt64;

/// The storage kind of a property (0 for types the storage does not handle).
TTypeKind PropertyTypeKind(const QMetaProperty &property);

class TBaseStorage : public TPersistent
{
    Q_OBJECT
public:
    using TStringEvent = std::function<void(QObject *object, const QString &key, QString &value)>;
    using TFilterEvent = std::function<void(QObject *object, const QString &key, bool &store)>;

    explicit TBaseStorage(QObject *parent = nullptr);
    ~TBaseStorage() override;

    /// The object stored when StoreSelf is false; not owned.
    TPersistent *Target = nullptr;
    bool StoreSelf = true;
    bool StoreEmptyValues = true;
    /// A stored value the property cannot take (an enumeration name it does not have, a
    /// number too large or not a number) raises EStorageError instead of leaving the
    /// property as it was: for values from other programs, which must not become defaults.
    bool StrictValues = false;
    TTypeKinds TypeKinds = DefaultTypeKinds;
    TStringEvent OnWriteString;
    TStringEvent OnReadString;
    TFilterEvent OnFilterWrite;
    TFilterEvent OnFilterRead;

    void Load();
    void Save();
    bool LoadObjectKey(const QString &name, QObject *object);
    void SaveObjectKey(const QString &name, QObject *object);

protected:
    virtual void BeginWriteKey(const QString &name);
    virtual void EndWriteKey(const QString &name);
    virtual bool BeginReadKey(const QString &name);
    virtual void EndReadKey();
    virtual void WriteInteger(const QString &name, qint64 value) = 0;
    virtual void WriteFloat(const QString &name, double value) = 0;
    virtual void WriteString(const QString &name, const QString &value) = 0;
    virtual bool ReadInteger(const QString &name, qint64 &value) = 0;
    virtual bool ReadFloat(const QString &name, double &value) = 0;
    virtual bool ReadString(const QString &name, QString &value) = 0;
    virtual void BeforeLoad();
    virtual void BeforeSave();

    void SaveObject(QObject *object);
    void LoadObject(QObject *object);

private:
    QObject *StoredObject();
    void ForEachStoredProperty(QObject *object, const TFilterEvent &filter,
                               const std::function<void(const QMetaProperty &, TTypeKind)> &action);
    void SaveProperty(QObject *object, const QMetaProperty &property, TTypeKind kind);
    void LoadProperty(QObject *object, const QMetaProperty &property, TTypeKind kind);
    void SaveStringList(const QString &name, const QStringList &list);
    bool LoadStringList(const QString &name, QStringList &list);
};

/// The float text of the storage: general format with 15 significant digits, "." as decimal
/// separator whatever the locale, exponent as "E" followed by its digits ("1E20", "1.5E-7").
QString FloatToStorageText(double value);
/// Reads a float written by FloatToStorageText (or any "." decimal text); false when invalid.
bool StorageTextToFloat(const QString &text, double &value);
