/*
 * Keeps the functions and field variables that an expression can name, and finds them in any
 * letter case because both registering and searching turn the name to upper case. A search passes
 * from the link object to one of its two registries and answers null for an unknown name; raising
 * is left to NoFunction. Registering hands the object over at once, even when it is refused, so
 * the caller must not free it afterwards.
 */
#include "writers/dbf/ExpUserLink.h"

#include <QStringList>

namespace Dbf {

TgsUserDefFunction::~TgsUserDefFunction() = default;
QString TgsUserDefFunction::FunctionName() const { return QString(); }

void TgsUserDefFunction::Execute(TgsExpFunction *, QVariant &value, TgsExpResultType &type)
{
    value = QVariant();
    type = etEmpty;
}

TgsUserDefFieldVar::TgsUserDefFieldVar(const QString &names, int width, bool qualified)
    : m_names(names), m_width(width), m_qualified(qualified)
{
}

TgsUserDefFieldVar::~TgsUserDefFieldVar() = default;
QString TgsUserDefFieldVar::FullName() const { return m_names; }
QString TgsUserDefFieldVar::Name() const { return m_names.section(QLatin1Char(';'), 0, 0); }
int TgsUserDefFieldVar::VarKind() const { return 16; }

void TgsUserDefFieldVar::GetValue(QVariant &value, TgsExpResultType &type)
{
    value = QVariant();
    type = etEmpty;
}

TgsFunctionReg::~TgsFunctionReg()
{
    for (auto &item : m_items)
        delete item.second;
}

bool TgsFunctionReg::Add(TgsUserDefFunction *function)
{
    const QString name = function->FunctionName().toUpper();
    if (m_items.count(name)) {
        delete function;
        return false;
    }
    m_items[name] = function;
    return true;
}

TgsUserDefFunction *TgsFunctionReg::Find(const QString &name) const
{
    const auto it = m_items.find(name.toUpper());
    return it == m_items.end() ? nullptr : it->second;
}

// A variable stands in the map once per registered name, with RefCount equal to that number, so
// the last of its entries frees it and no earlier one does.
TgsFieldVarReg::~TgsFieldVarReg()
{
    for (auto &item : m_items)
        if (--item.second->RefCount <= 0)
            delete item.second;
}

bool TgsFieldVarReg::Add(TgsUserDefFieldVar *variable)
{
    bool all = true;
    // Blanks around each part are dropped. A name repeated within the same list also counts as
    // taken, so "A;A" registers once and answers false.
    for (const QString &part : variable->FullName().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toUpper();
        if (m_items.count(name)) {
            all = false;
            continue;
        }
        m_items[name] = variable;
        ++variable->RefCount;
    }
    if (variable->RefCount == 0)
        delete variable;   // nothing holds it
    return all;
}

TgsUserDefFieldVar *TgsFieldVarReg::Find(const QString &name) const
{
    const auto it = m_items.find(name.toUpper());
    return it == m_items.end() ? nullptr : it->second;
}

TgsExpUserLink::~TgsExpUserLink() = default;

TgsUserDefFunction *TgsExpUserLink::FindFunction(const QString &name)
{
    return m_functions.Find(name);
}

TgsUserDefFieldVar *TgsExpUserLink::FindFieldVar(const QString &name)
{
    // A qualified name ("ALIAS.FIELD") is looked up whole; a bare one is a field name.
    if (!name.contains(QLatin1Char('.')))
        return m_fieldVars.Find(name.left(10));
    // Qualified names are not cut, since alias, point and field name together may pass 10
    // characters.
    return m_fieldVars.Find(name);
}

void TgsExpUserLink::NoFunction(const QString &name)
{
    throw EHalcyonExpression(QStringLiteral("There is no function for %1").arg(name));
}

} // namespace Dbf
