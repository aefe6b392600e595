/*
 * Asks the user for query parameter values in a modal dialog and carries earlier answers over to a
 * newly read list. AskDataSetParameters drives the whole path: it reads the parameters from the
 * data set, merges the saved ones in, shows the dialog and writes the answers to both places. The
 * editing itself is left to the TInputParamsFrame inside the dialog.
 */
#include "wizard/InputParamsF.h"

#include "core/project/QueryParams.h"
#include "core/system/NamedTexts.h"
#include "wizard/InputParamsFm.h"

#include <QLayout>
#include <QVBoxLayout>

TfmInputParams::TfmInputParams(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmInputParams"));
    setWindowTitle(GetNamedText(QStringLiteral("sQueryParametersCaption"),
                                QStringLiteral("Query Parameters")));
    InputParamsFrame = new TInputParamsFrame(paDialog());
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(InputParamsFrame);
    resize(400, 308);
}

bool TfmInputParams::Execute(TQueryParameters *params)
{
    InputParamsFrame->SetParams(params);
    // Lays the dialog out now, so that the height of paDialog() read below is a current one.
    layout()->activate();
    // The rows get the room they need, but at most as much as the dialog is wide.
    const int grow = qMin(InputParamsFrame->GetNeededHeight(), width()) - paDialog()->height();
    if (grow > 0)
        resize(width(), height() + grow);
    InputParamsFrame->FocusValue(0);
    if (exec() != 1)
        return false;
    InputParamsFrame->ApplyValues();
    return true;
}

void TakeStoredParameterValues(TQueryParameters *found, const TQueryParameters *stored)
{
    AdoptStoredParameterTypes(found, stored);
    CopyQueryParameterValues(stored, found);
}

bool ShowInputParams(TQueryParameters *params)
{
    TfmInputParams form;
    return form.Execute(params);
}

void AdoptStoredParameterTypes(TQueryParameters *found, const TQueryParameters *stored)
{
    for (int i = 0; i < found->Count(); ++i) {
        TQueryParameter *parameter = found->GetItem(i);
        const TQueryParameter *known = stored->FindParam(parameter->Name);
        // known is null for a parameter that stored lacks; its type then stays ftUnknown.
        if (parameter->DataType == ftUnknown && known)
            parameter->DataType = known->DataType;
    }
}

bool AskDataSetParameters(TDataSet *dataSet, TQueryParameters *saved)
{
    // The dialog works on this local list, which is how Cancel leaves dataSet and saved untouched.
    TQueryParameters asked;
    GetDataSetParameters(dataSet, &asked);
    if (asked.Count() == 0)
        return true;
    TakeStoredParameterValues(&asked, saved);
    if (!ShowInputParams(&asked))
        return false;
    SetDataSetParameters(&asked, dataSet);
    saved->Assign(&asked);
    return true;
}
