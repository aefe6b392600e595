/*
 * Makes the dialect property dialogs available by class name. One table pairs each name with an
 * instance of the ExecuteMemberForm template, which builds that dialog, places it and runs it for
 * a union member. Registering and unregistering both walk this table, so a dialog added there is
 * covered by both.
 */
#include "querybuilder/dialogs/RegisterDialectDialogs.h"

#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/dialogs/ztQueryPropsAc.h"
#include "querybuilder/dialogs/ztQueryPropsDb2.h"
#include "querybuilder/dialogs/ztQueryPropsFb.h"
#include "querybuilder/dialogs/ztQueryPropsMS.h"
#include "querybuilder/dialogs/ztQueryPropsMY.h"
#include "querybuilder/dialogs/ztQueryPropsOracle.h"
#include "querybuilder/dialogs/ztQueryPropsPg.h"

namespace Qb {

namespace {

/// Opens a dialog of \a Form over the union member's window, placed as asked.
template <class Form>
bool ExecuteMemberForm(TztObject *object, TztBaseSQLContext *context, bool centred, int left,
                       int top)
{
    // A null object or one of another type returns false before any form is built.
    auto *member = dynamic_cast<TztUnionSubQuery *>(object);
    if (!member)
        return false;
    // The form is a local, destroyed on return, so Execute has to finish its work with it before
    // this function ends.
    Form form(FormParts::DialogParent(member->QueryBuilder()));
    FormParts::Place(&form, centred, left, top);
    return form.Execute(object, context);
}

// The registry is given the addresses of these entries, so the table has static storage and must
// not become a local.
const TztQBPropertiesFormClass kForms[] = {
    {"TztQueryPropsMSForm", &ExecuteMemberForm<TztQueryPropsMSForm>},
    {"TztQueryPropsMYForm", &ExecuteMemberForm<TztQueryPropsMYForm>},
    {"TztQueryPropsOracleForm", &ExecuteMemberForm<TztQueryPropsOracleForm>},
    {"TztQueryPropsPgForm", &ExecuteMemberForm<TztQueryPropsPgForm>},
    {"TztQueryPropsDb2Form", &ExecuteMemberForm<TztQueryPropsDb2Form>},
    {"TztQueryPropsIbForm", &ExecuteMemberForm<TztQueryPropsIbForm>},
    {"TztQueryPropsFbForm", &ExecuteMemberForm<TztQueryPropsFbForm>},
    {"TztQueryPropsAccessForm", &ExecuteMemberForm<TztQueryPropsAccessForm>},
};

} // namespace

void RegisterDialectDialogs()
{
    for (const TztQBPropertiesFormClass &form : kForms)
        RegisterPropertiesFormClass(form.Name, &form);
}

void UnregisterDialectDialogs()
{
    // Passes null under the same name, so the registration no longer points at the table entry.
    for (const TztQBPropertiesFormClass &form : kForms)
        RegisterPropertiesFormClass(form.Name, nullptr);
}

} // namespace Qb
