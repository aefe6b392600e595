#pragma once

// The "Query Parameters" dialog around the parameter frame, and the question for the
// parameters of an unopened query.

#include "core/ui/BaseDialogF.h"

class TDataSet;
class TInputParamsFrame;
class TQueryParameters;

class TfmInputParams : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmInputParams(QWidget *parent = nullptr);

    /// Shows \a params; on OK their values are written. True on OK.
    bool Execute(TQueryParameters *params);
    TInputParamsFrame *InputParamsFrame = nullptr;
};

/// Runs TfmInputParams on \a params; true on OK.
bool ShowInputParams(TQueryParameters *params);

/// Gives each parameter of \a found whose type the driver could not tell (ftUnknown) the
/// type \a stored has for it, so that its stored value carries over (CopyQueryParameterValues
/// copies between equal types only).
void AdoptStoredParameterTypes(TQueryParameters *found, const TQueryParameters *stored);

/// Asks for the values of \a dataSet's parameters, starting from the values of \a saved with
/// the same name and type. No parameters: true at once, nothing shown. On OK the values go
/// into the data set and \a saved becomes a copy of the asked list (parameters the query no
/// longer has disappear); on Cancel neither changes and the answer is false.
bool AskDataSetParameters(TDataSet *dataSet, TQueryParameters *saved);
