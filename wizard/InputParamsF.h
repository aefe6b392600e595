#pragma once

// The "Query Parameters" dialog around the parameter frame, and the question for the
// parameters of an unopened query.

#include "core/ui/BaseDialogF.h"

#include <QString>

class TDataSet;
class TInputParamsFrame;
class TQueryParameters;

class TfmInputParams : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmInputParams(QWidget *parent = nullptr);

    /// Shows \a params with the first value focused; on OK their values are written (an
    /// empty value with Null unticked is an empty text). True on OK.
    bool Execute(TQueryParameters *params);
    TInputParamsFrame *InputParamsFrame = nullptr;
};

/// Runs TfmInputParams on \a params; true on OK.
bool ShowInputParams(TQueryParameters *params);

/// Gives each parameter of \a found whose type the driver could not tell (ftUnknown) the
/// type \a stored has for it, so that its stored value carries over (CopyQueryParameterValues
/// copies between equal types only).
void AdoptStoredParameterTypes(TQueryParameters *found, const TQueryParameters *stored);

/// \a found (just read from a query) takes what \a stored knows of the same parameters: the
/// type where the driver could not tell it (AdoptStoredParameterTypes), then the value where
/// name and type agree (an empty text too). Every other parameter keeps "Null".
void TakeStoredParameterValues(TQueryParameters *found, const TQueryParameters *stored);

/// Asks for the values of \a dataSet's parameters, starting from the values of \a saved with
/// the same name and type. No parameters: true at once, nothing shown. On OK the values go
/// into the data set and \a saved becomes a copy of the asked list (parameters the query no
/// longer has disappear); on Cancel neither changes and the answer is false.
bool AskDataSetParameters(TDataSet *dataSet, TQueryParameters *saved);
