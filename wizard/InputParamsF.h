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

/// Asks for the values of \a dataSet's parameters, starting from the values of \a saved with
/// the same name and type. No parameters: true at once, nothing shown. On OK the values go
/// into the data set and \a saved becomes a copy of the asked list (parameters the query no
/// longer has disappear); on Cancel neither changes and the answer is false.
bool AskDataSetParameters(TDataSet *dataSet, TQueryParameters *saved);
