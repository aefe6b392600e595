#pragma once

// What a table registers with the expression language when it opens: named functions, field
// variables, the two registries that hold them by upper-case name, and the link object that
// lets an expression find the names of one table (expr/ExpHandler compiles and evaluates).
// Ownership: a function registry owns its functions; a field-variable registry holds its
// variables by reference count (one per registered name).

#include "writers/dbf/SupportTypes.h"

#include <QString>
#include <QVariant>

#include <map>

namespace Dbf {

TW_DECLARE_EXCEPTION(EHalcyonExpression, Exception)

/// Result types of expression values.
enum TgsExpResultType : quint8 {
    etUnknown = 0, etEmpty = 1, etAny = 2, etText = 3, etNumber = 4, etInteger = 5, etDate = 6,
    etDateTime = 7, etBoolean = 8, etMemo = 9, etPointer = 10, etAdaptive = 11
};

/// A function node of a compiled expression (expr/ExpHandler).
class TgsExpFunction;

class TgsUserDefFunction
{
public:
    virtual ~TgsUserDefFunction();
    virtual QString FunctionName() const;
    /// Fills \a value and \a type for a call of this function; the base gives no value, type 1.
    virtual void Execute(TgsExpFunction *node, QVariant &value, TgsExpResultType &type);
};

class TgsUserDefFieldVar
{
public:
    /// \a names: one or more names separated by ";".
    TgsUserDefFieldVar(const QString &names, int width, bool qualified = false);
    virtual ~TgsUserDefFieldVar();

    virtual QString FullName() const;
    /// The first name.
    virtual QString Name() const;
    virtual int VarKind() const;   ///< 16 in the base
    virtual void GetValue(QVariant &value, TgsExpResultType &type);

    int Width() const { return m_width; }
    bool Qualified() const { return m_qualified; }
    int RefCount = 0;

private:
    QString m_names;
    int m_width;
    bool m_qualified;
};

/// Functions by upper-case name; owns them.
class TgsFunctionReg
{
public:
    ~TgsFunctionReg();
    /// False (and the function freed) when the name is taken.
    bool Add(TgsUserDefFunction *function);
    TgsUserDefFunction *Find(const QString &name) const;
    int Count() const { return int(m_items.size()); }

private:
    std::map<QString, TgsUserDefFunction *> m_items;
};

/// Field variables under each of their upper-case names; a variable is freed when its last
/// name leaves the registry.
class TgsFieldVarReg
{
public:
    ~TgsFieldVarReg();
    /// Registers every name; false when one was taken (the other names still register).
    bool Add(TgsUserDefFieldVar *variable);
    TgsUserDefFieldVar *Find(const QString &name) const;
    int Count() const { return int(m_items.size()); }

private:
    std::map<QString, TgsUserDefFieldVar *> m_items;
};

/// The bridge from an expression to one table's fields and functions.
class TgsExpUserLink
{
public:
    virtual ~TgsExpUserLink();
    virtual TgsUserDefFunction *FindFunction(const QString &name);
    /// The name is cut to 10 characters, the length of a field name.
    virtual TgsUserDefFieldVar *FindFieldVar(const QString &name);
    /// Raises "There is no function for %s".
    virtual void NoFunction(const QString &name);

    bool RegisterFunction(TgsUserDefFunction *function) { return m_functions.Add(function); }
    bool RegisterFieldVar(TgsUserDefFieldVar *variable) { return m_fieldVars.Add(variable); }
    int FunctionCount() const { return m_functions.Count(); }
    int FieldVarCount() const { return m_fieldVars.Count(); }

    int DefaultNumberWidth = 10;

private:
    TgsFunctionReg m_functions;
    TgsFieldVarReg m_fieldVars;
};

} // namespace Dbf
