#pragma once

// The "Input Parameters" box: the project's queries on the left, the values of the focused
// query's parameters on the right. Values are written into the queries as the user moves
// between them and when the box closes (on Cancel too); Cancel only makes the answer false.

#include "core/ui/BaseDialogF.h"

class QTreeWidget;
class TExportObjectList;
class TInputParamsFrame;

class TfmQueryParametersDialog : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmQueryParametersDialog(QWidget *parent = nullptr);

    /// Lists the queries of \a objects and shows the box. True on OK.
    bool Execute(TExportObjectList *objects);

    QTreeWidget *tlQueries = nullptr;
    TInputParamsFrame *InputParamsFrame = nullptr;

private:
    void FocusedNodeChanged();

    TExportObjectList *m_objects = nullptr;
};

/// Runs the box on \a objects; true on OK.
bool ShowQueryParametersDialog(TExportObjectList *objects);
