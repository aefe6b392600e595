#include "wizard/QueryBuilderF.h"

#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MsgDialogs.h"
#include "wizard/BaseWizardF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/SimpleDataFm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const char *const QueryFileFilter = "SQL Files (*.sql);;Text Files (*.txt);;All Files (*)";

bool HasNonBlankText(const QString &text)
{
    for (QChar c : text) {
        if (c > QLatin1Char(' '))
            return true;
    }
    return false;
}

} // namespace

// ---- Creation ----

TfmQueryBuilder::TfmQueryBuilder(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmQueryBuilder"));
    setWindowTitle(GetNamedText(QStringLiteral("sQueryBuilderCaption"),
                                QStringLiteral("Query Builder")));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(4, 4, 4, 4);
    tbQuery = new QToolBar(paDialog());
    tbQuery->setObjectName(QStringLiteral("tbQuery"));
    tbQuery->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(tbQuery);
    auto action = [this](const char *name, const char *caption, const char *hint,
                         QStyle::StandardPixmap icon) {
        auto *a = new QAction(style()->standardIcon(icon), WizardText(name, caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(WizardText((QByteArray(name) + "Hint").constData(), hint));
        tbQuery->addAction(a);
        return a;
    };
    aLoadQuery = action("aLoadQuery", "Open query", "Open query...",
                        QStyle::SP_DialogOpenButton);
    aSaveQuery = action("aSaveQuery", "Save query to file", "Save query to file...",
                        QStyle::SP_DialogSaveButton);
    tbQuery->addSeparator();
    aExecute = action("aExecute", "Execute", "Execute query", QStyle::SP_MediaPlay);
    aExecute->setShortcut(QKeySequence(Qt::Key_F9));
    tbQuery->addSeparator();
    aSQLView = action("aSQLView", "SQL View", "Switch to SQL View",
                      QStyle::SP_FileDialogDetailedView);
    aDesignView = action("aDesignView", "Design View", "Switch to Design View",
                         QStyle::SP_FileDialogListView);
    auto *views = new QActionGroup(this);
    for (QAction *view : {aSQLView, aDesignView}) {
        view->setCheckable(true);
        views->addAction(view);
    }
    aSQLView->setChecked(true);
    connect(aLoadQuery, &QAction::triggered, this, [this] {
        TfmBaseWizard::Guarded([this] { aLoadQueryExecute(); });
    });
    connect(aSaveQuery, &QAction::triggered, this, [this] {
        TfmBaseWizard::Guarded([this] { aSaveQueryExecute(); });
    });
    connect(aExecute, &QAction::triggered, this, [this] { aExecuteExecute(); });
    connect(aSQLView, &QAction::triggered, this, [this] { SetViewMode(false); });
    connect(aDesignView, &QAction::triggered, this, [this] { SetViewMode(true); });

    pcQueryBuilder = new QTabWidget(paDialog());
    pcQueryBuilder->setObjectName(QStringLiteral("pcQueryBuilder"));
    layout->addWidget(pcQueryBuilder, 1);
    tsQuery = new QWidget;
    tsQuery->setObjectName(QStringLiteral("tsQuery"));
    auto *queryLayout = new QVBoxLayout(tsQuery);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    pcQuery = new QStackedWidget(tsQuery);
    pcQuery->setObjectName(QStringLiteral("pcQuery"));
    queryLayout->addWidget(pcQuery);
    tsDesignView = new QWidget(pcQuery);
    tsDesignView->setObjectName(QStringLiteral("tsDesignView"));
    auto *notBuilt = new QLabel(WizardText("sDesignViewNotBuilt",
                                           "Drawing queries is not built yet: type the query "
                                           "in the SQL View."),
                                tsDesignView);
    notBuilt->setObjectName(QStringLiteral("laNotBuilt"));
    notBuilt->setWordWrap(true);
    (new QVBoxLayout(tsDesignView))->addWidget(notBuilt, 0, Qt::AlignTop);
    SQLEditFrame = new TSQLEditFrame(pcQuery);
    pcQuery->addWidget(tsDesignView);
    pcQuery->addWidget(SQLEditFrame);
    pcQuery->setCurrentWidget(SQLEditFrame);
    pcQueryBuilder->addTab(tsQuery, style()->standardIcon(QStyle::SP_FileIcon),
                           WizardText("tsQuery", "Query"));
    tsResult = new QWidget;
    tsResult->setObjectName(QStringLiteral("tsResult"));
    auto *resultLayout = new QVBoxLayout(tsResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    DataFrame = new TSimpleDataFrame(tsResult);
    resultLayout->addWidget(DataFrame);
    pcQueryBuilder->addTab(tsResult, style()->standardIcon(QStyle::SP_FileDialogContentsView),
                           WizardText("tsResult", "Data View"));
    bOk()->setDefault(false);
    bOk()->setAutoDefault(false);
    resize(640, 460);
}

TfmQueryBuilder::~TfmQueryBuilder() = default;

// ---- Running ----

bool TfmQueryBuilder::Execute(TCoreDatabase *database, const QString &name, QString &sql,
                              TQueryParameters *params)
{
    m_database = database;
    DataFrame->SetDatabase(database);
    m_queryParams = params;
    m_name = name;
    SetViewMode(false);
    SetQueryText(sql);
    SQLEditFrame->SetModified(false);
    if (!name.isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + name);
    SQLEditFrame->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    sql = GetQueryText();
    return true;
}

void TfmQueryBuilder::done(int result)
{
    DataFrame->Close();
    TfmBaseDialog::done(result);
}

QString TfmQueryBuilder::GetQueryText() const { return SQLEditFrame->Text(); }

void TfmQueryBuilder::SetQueryText(const QString &text) { SQLEditFrame->SetText(text); }

void TfmQueryBuilder::SetViewMode(bool design)
{
    pcQueryBuilder->setCurrentWidget(tsQuery);
    pcQuery->setCurrentWidget(design ? tsDesignView : static_cast<QWidget *>(SQLEditFrame));
    (design ? aDesignView : aSQLView)->setChecked(true);
}

void TfmQueryBuilder::alDialogUpdate()
{
    TfmBaseDialog::alDialogUpdate();
    aOK()->setEnabled(HasNonBlankText(GetQueryText()));
}

// ---- Files ----

void TfmQueryBuilder::aLoadQueryExecute()
{
    const QString fileName = QFileDialog::getOpenFileName(
        this, WizardText("sOpenFile", "Open File"), QString(),
        QString::fromLatin1(QueryFileFilter));
    if (fileName.isEmpty())
        return;
    SetViewMode(false);
    SQLEditFrame->LoadFromFile(fileName);
}

void TfmQueryBuilder::aSaveQueryExecute()
{
    const QString fileName = QFileDialog::getSaveFileName(
        this, WizardText("sSaveFileAs", "Save File As"), m_name + QStringLiteral(".sql"),
        QString::fromLatin1(QueryFileFilter));
    if (fileName.isEmpty())
        return;
    SQLEditFrame->SaveToFile(fileName);
}

// ---- Execute ----

void TfmQueryBuilder::aExecuteExecute()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool opened = false;
    try {
        opened = DataFrame->Open(GetQueryText(), m_queryParams);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        QApplication::restoreOverrideCursor();
        ShowError(e.Message());
        return;
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ShowError(QString::fromLocal8Bit(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
    if (opened)
        pcQueryBuilder->setCurrentWidget(tsResult);
}

bool ShowQueryBuilder(TCoreDatabase *database, const QString &name, QString &sql,
                      TQueryParameters *params)
{
    TfmQueryBuilder dialog(QApplication::activeWindow());
    return dialog.Execute(database, name, sql, params);
}
