/*
 * Lets the user fill in parameter values for the queries of an export list, one query at a time.
 * Selecting a query stores the values shown for the previous one and loads its own, so a single
 * parameter frame serves the whole list. Execute fills the list and selects the first query, which
 * goes through the same path.
 */
#include "wizard/QueryParametersDialogF.h"

#include "core/project/ExportCommon.h"
#include "core/system/NamedTexts.h"
#include "wizard/InputParamsFm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>

TfmQueryParametersDialog::TfmQueryParametersDialog(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmQueryParametersDialog"));
    setWindowTitle(GetNamedText(QStringLiteral("sInputParametersCaption"),
                                QStringLiteral("Input Parameters")));
    auto *splitter = new QSplitter(paDialog());
    tlQueries = new QTreeWidget(splitter);
    tlQueries->setObjectName(QStringLiteral("tlQueries"));
    tlQueries->setHeaderLabels({GetNamedText(QStringLiteral("sQueryNameColumn"),
                                             QStringLiteral("Query Name"))});
    tlQueries->setRootIsDecorated(false);
    tlQueries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InputParamsFrame = new TInputParamsFrame(splitter);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({170, 330});
    auto *layout = new QHBoxLayout(paDialog());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(splitter);
    connect(tlQueries, &QTreeWidget::currentItemChanged, this,
            [this] { FocusedNodeChanged(); });
    resize(520, 340);
}

void TfmQueryParametersDialog::FocusedNodeChanged()
{
    // The values on screen belong to the query being left, so they are stored before the controls
    // are cleared.
    InputParamsFrame->ApplyValues();
    InputParamsFrame->ClearControls();
    QTreeWidgetItem *node = tlQueries->currentItem();
    if (!node || !m_objects)
        return;
    // A node carries only the query's name, so the object is found again by name and kind.
    if (TExportedObjectInfo *query = m_objects->FindObject(node->text(0), eotQuery))
        InputParamsFrame->SetParams(query->QueryParams());
}

bool TfmQueryParametersDialog::Execute(TExportObjectList *objects)
{
    // Set before an item is selected, because FocusedNodeChanged looks the query up here.
    m_objects = objects;
    tlQueries->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    for (int i = 0; i < objects->Count(); ++i) {
        const TExportedObjectInfo *object = objects->GetItem(i);
        if (object->ObjType == eotQuery)
            new QTreeWidgetItem(tlQueries, {object->TableName});
    }
    for (int i = 0; i < tlQueries->topLevelItemCount(); ++i)
        tlQueries->topLevelItem(i)->setIcon(0, icon);
    if (tlQueries->topLevelItemCount() > 0)
        tlQueries->setCurrentItem(tlQueries->topLevelItem(0));
    // The first value has the focus, all of it selected: typing replaces it, Return accepts.
    InputParamsFrame->FocusValue(0);
    const bool ok = exec() == 1;
    // Moving between queries stores only the one being left; the query still shown at closing is
    // stored here.
    InputParamsFrame->ApplyValues();
    return ok;
}

bool ShowQueryParametersDialog(TExportObjectList *objects)
{
    TfmQueryParametersDialog form;
    return form.Execute(objects);
}
