/*
 * Runs a modal dialog that edits one SQL query as text or as a visual design and can execute it
 * into a result tab. Execute binds the database, picks the starting view, loads the text, runs the
 * event loop and hands the text back on acceptance. The current page of pcQuery is the mode: it
 * tells which side the text is read from and written to, and SetViewMode converts the text only
 * when that page changes. The builder reaches the database through callbacks, so the database is
 * set before any text is parsed.
 */
#include "wizard/QueryBuilderF.h"

#include "core/engine/RunAppClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"
#include "core/ui/BarFunx.h"
#include "core/ui/MsgDialogs.h"
#include "wizard/BaseWizardF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/SimpleDataFm.h"
#include "wizard/WorkConnection.h"
#include "wizard/ZentrovaUtils.h"

#include "querybuilder/control/ztQBEventMetaProvider.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSQLBuilder.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

/// The names of a collection's tables or views, each as schema plus name.
void FillObjectNames(TCoreNamedItemCollection &collection, Qb::TSQLDatabaseObjectsList &list)
{
    list.Clear();
    // The collection has to be loaded before Count is read, or a list not yet fetched would look
    // empty.
    collection.EnsureListLoaded();
    for (int i = 0; i < collection.Count(); ++i) {
        const TCoreNamedItem *item = collection.GetItem(i);
        Qb::TSQLQualifiedName *name = list.AddNew();
        // Schema Sales and name Orders give the two-part name Sales.Orders; an item without a
        // schema gives just Orders, with no empty first part.
        if (!item->NameSpace.isEmpty())
            name->AppendIdentifier(item->NameSpace, false);
        name->AppendIdentifier(item->Name, false);
    }
}

} // namespace

// ---- Creation ----

TfmQueryBuilder::TfmQueryBuilder(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmQueryBuilder"));
    setWindowTitle(GetNamedText(QStringLiteral("sQueryBuilderCaption"),
                                QStringLiteral("Query Builder")));
    m_work = std::make_unique<TWorkConnection>(this);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(4, 4, 4, 4);
    bmMain = new TBarManager(this);
    bmMain->setObjectName(QStringLiteral("bmMain"));
    BarHelper::CategoryIndex(bmMain, QStringLiteral("Default"), true);
    const int queryCategory = BarHelper::CategoryIndex(bmMain, QStringLiteral("Query"), true);
    tbQuery = new QToolBar(paDialog());
    tbQuery->setObjectName(QStringLiteral("tbQuery"));
    tbQuery->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(tbQuery);
    // The action's name is also the key of its texts: aExecute looks up its caption under aExecute
    // and its tooltip under aExecuteHint. Renaming an action therefore changes which texts it
    // finds.
    auto action = [this, queryCategory](const char *name, const char *caption, const char *hint,
                                        QStyle::StandardPixmap icon) {
        auto *a = new QAction(style()->standardIcon(icon), WizardText(name, caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(WizardText((QByteArray(name) + "Hint").constData(), hint));
        BarHelper::AddButton(tbQuery, a, false, bmMain, queryCategory);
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
    // The views are reached from the keyboard too; the tooltips name the keys.
    aSQLView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    aDesignView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    for (QAction *view : {aSQLView, aDesignView}) {
        view->setShortcutContext(Qt::WindowShortcut);
        // Composed after the shortcut is set, because it reads the shortcut back: Ctrl+1 turns the
        // first tooltip into "Switch to SQL View (Ctrl+1)".
        view->setToolTip(QStringLiteral("%1 (%2)").arg(
            view->toolTip(), view->shortcut().toString(QKeySequence::NativeText)));
    }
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
    ztQueryBuilder = new Qb::TztQueryBuilder(this);
    ztQueryBuilder->setObjectName(QStringLiteral("ztQueryBuilder"));
    ztQueryBuilder->SetLinkPainterClassName(QStringLiteral("TztQueryBuilderLinkPainterAccess"));
    // The query's structure tree stays hidden; the metadata tree groups by schema, then by
    // tables and views, and opens at the first level.
    ztQueryBuilder->TreeOptions()->SetTreeVisible(false);
    Qb::TztMetadataTreeOptions *metadataTree = ztQueryBuilder->TreeOptionsMetadata();
    metadataTree->SetTreeWidth(200);
    metadataTree->SetShowUserProcedures(false);
    metadataTree->SetShowUserSynonyms(false);
    metadataTree->SetGroupingType(Qb::ogtDatabaseSchemaType);
    metadataTree->SetSortingType(Qb::ostSchemaTypeName);
    metadataTree->SetDefaultExpandLevel(1);
    ztSQLBuilderPlainText = new Qb::TztSQLBuilderPlainText(this);
    ztSQLBuilderPlainText->setObjectName(QStringLiteral("ztSQLBuilderPlainText"));
    ztSQLBuilderPlainText->ExpressionsSubQueryFormat()->SetMainPartsFromNewLine(false);
    ztSQLBuilderPlainText->ExpressionsSubQueryFormat()->FromClauseFormat()->SetNewLineAfterJoin(
        false);
    ztSQLBuilderPlainText->SetQueryBuilder(ztQueryBuilder);
    ztQueryBuilderWidget = new Qb::TztQueryBuilderWidget(ztQueryBuilder, tsDesignView);
    ztQueryBuilderWidget->setObjectName(QStringLiteral("ztQueryBuilderWidget"));
    auto *designLayout = new QVBoxLayout(tsDesignView);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->addWidget(ztQueryBuilderWidget);
    SQLEditFrame = new TSQLEditFrame(pcQuery);
    pcQuery->addWidget(tsDesignView);
    pcQuery->addWidget(SQLEditFrame);
    // A QStackedWidget shows the first page added to it, here the design view, so the SQL page is
    // selected explicitly. It has to agree with the action checked above.
    pcQuery->setCurrentWidget(SQLEditFrame);
    SQLEditFrame->SetBarManager(bmMain);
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
    // Otherwise Return could press OK and close the dialog while a query is being worked on.
    bOk()->setDefault(false);
    bOk()->setAutoDefault(false);
    resize(900, 620);
}

// These objects are deleted by hand although Qt parents own them: the unique_ptr members,
// providers included, are destroyed right after this body, while QObject deletes the remaining
// children only later, in the base destructor. Left to that, the builder would outlive the
// providers it was given.
TfmQueryBuilder::~TfmQueryBuilder()
{
    // The window goes before the model it shows, the model before its providers.
    delete ztQueryBuilderWidget;
    delete ztSQLBuilderPlainText;
    delete ztQueryBuilder;
}

// ---- Running ----

bool TfmQueryBuilder::Execute(TCoreDatabase *database, const QString &name, QString &sql,
                              TQueryParameters *params)
{
    // Comes first because SetQueryText may parse the text, which takes the syntax provider of this
    // database's dialect.
    SetDatabase(database);
    m_queryParams = params;
    m_name = name;
    // A blank query starts in the design view, any other text in the SQL view, so a stored query
    // opens as written without passing through the builder.
    SetViewMode(!HasNonBlankText(sql));
    try {
        SetQueryText(sql);
    } catch (const Exception &e) {
        // A stored text the builder cannot read opens in the SQL view as it stands.
        SetViewMode(false);
        // Has to follow the switch, which may just have filled the editor with the builder's own
        // SQL.
        SQLEditFrame->SetText(sql);
    }
    SQLEditFrame->SetModified(false);
    if (!name.isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + name);
    // Queued so that it runs inside exec's event loop: before the dialog is up no child is
    // visible, and FocusCurrentView would find nothing to focus in the design view.
    QMetaObject::invokeMethod(this, &TfmQueryBuilder::FocusCurrentView, Qt::QueuedConnection);
    if (exec() != QDialog::Accepted)
        return false;
    sql = GetQueryText();
    return true;
}

// A null database is allowed: the syntax falls back to ServerKind::Generic and the builder is set
// to work offline. m_database must be assigned before FeedMetadataProvider, which tests it.
void TfmQueryBuilder::SetDatabase(TCoreDatabase *database)
{
    m_database = database;
    m_work->SetSource(database);
    m_ownSyntaxProvider =
        ZtvHelper::CreateSyntaxProvider(database ? database->ServerKind() : ServerKind::Generic);
    ztQueryBuilder->SetSyntaxProvider(m_ownSyntaxProvider.get());
    FeedMetadataProvider();
    DataFrame->SetDatabase(database);
}

void TfmQueryBuilder::FeedMetadataProvider()
{
    m_metadataProvider = std::make_unique<Qb::TztEventMetadataProvider>();
    // The names are read when the builder asks for them, not here. The handler tests m_database at
    // that moment and leaves the list untouched when there is none.
    m_metadataProvider->OnGetTables = [this](Qb::TztBaseMetadataProvider *,
                                             Qb::TSQLDatabaseObjectsList &list) {
        if (m_database)
            FillObjectNames(m_database->Tables(), list);
    };
    m_metadataProvider->OnGetViews = [this](Qb::TztBaseMetadataProvider *,
                                            Qb::TSQLDatabaseObjectsList &list) {
        if (m_database)
            FillObjectNames(m_database->Views(), list);
    };
    // The builder's own SQL (the server's version and settings, its catalog queries, the
    // column probes of tables, views and derived tables) runs on a worker with the dialog's
    // work connection; the rows come back read whole.
    if (m_database)
        m_metadataProvider->OnExecSQLEvent = [this](Qb::TztBaseMetadataProvider *,
                                                    const QString &sql,
                                                    std::unique_ptr<TDataSet> &dataset) {
            dataset = m_work->ReadQuery(
                sql, WizardText("sLoadingMetadata", "Reading the database's objects..."));
        };
    ztQueryBuilder->SetMetadataProvider(m_metadataProvider.get());
    ztQueryBuilder->SetWorkOffline(m_database == nullptr);
}

void TfmQueryBuilder::showEvent(QShowEvent *event)
{
    TfmBaseDialog::showEvent(event);
    if (m_metadataLoaded)
        return;
    // Set before the load, so that a later show event does not start it again, even after a load
    // that failed.
    m_metadataLoaded = true;
    TfmBaseWizard::Guarded([this] { ztQueryBuilder->RefreshMetadata(); });
}

// QDialog brings accept, reject and the closing of the window here, so the data frame is closed
// whichever way the dialog ends.
void TfmQueryBuilder::done(int result)
{
    DataFrame->Close();
    TfmBaseDialog::done(result);
}

bool TfmQueryBuilder::IsDesignView() const { return pcQuery->currentWidget() == tsDesignView; }

QString TfmQueryBuilder::GetQueryText() const
{
    // The builder ends its lines with CR LF; a project keeps a query as lines.
    if (IsDesignView())
        return ztSQLBuilderPlainText->GetSQL().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return SQLEditFrame->Text();
}

void TfmQueryBuilder::SetQueryText(const QString &text)
{
    if (IsDesignView())
        ztQueryBuilder->SetSQL(text);
    else
        SQLEditFrame->SetText(text);
}

// Copies the text across, then flips the page; the order matters because the text is read from the
// side being left. Asking for the view already shown converts nothing and only brings the query
// tab forward, so the text is not parsed or reformatted again.
bool TfmQueryBuilder::SetViewMode(bool design)
{
    pcQueryBuilder->setCurrentWidget(tsQuery);
    if (design != IsDesignView()) {
        if (design) {
            try {
                ztQueryBuilder->SetSQL(SQLEditFrame->Text());
            } catch (const Exception &e) {
                ShowError(e.Message());
                // The unreadable text stays in the editor, and clearing design makes the code
                // below keep the SQL page and check its button.
                design = false;
            }
        } else {
            SQLEditFrame->SetText(ztSQLBuilderPlainText->GetSQL());
            SQLEditFrame->SetModified(false);
        }
        pcQuery->setCurrentWidget(design ? tsDesignView : static_cast<QWidget *>(SQLEditFrame));
    }
    // A click has already checked the wanted action, which is wrong after a failed parse, and a
    // call from code has checked none; both are put right here. setChecked does not emit
    // triggered, so SetViewMode is not entered again.
    m_switchingView = true;
    (IsDesignView() ? aDesignView : aSQLView)->setChecked(true);
    m_switchingView = false;
    // After the events that show the view's parts, before the keys typed next.
    QMetaObject::invokeMethod(this, &TfmQueryBuilder::FocusCurrentView, Qt::QueuedConnection);
    return IsDesignView() == design;
}

void TfmQueryBuilder::FocusCurrentView()
{
    // Keys go to the view just shown: left on a button, a typed blank would press it (Cancel
    // closes the dialog with the text).
    QWidget *page = pcQuery->currentWidget();
    // Focus already inside the page is left alone, so several queued calls do not pull it from the
    // control the user chose. With no focus widget at all, isAncestorOf returns false and the
    // focus is set.
    if (!page || page->isAncestorOf(QApplication::focusWidget()))
        return;
    if (page == SQLEditFrame) {
        SQLEditFrame->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The design page has no focus proxy, so the first visible child that takes Tab focus gets it;
    // if there is none, the focus stays where it was.
    for (QWidget *child : page->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible()) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TfmQueryBuilder::alDialogUpdate()
{
    TfmBaseDialog::alDialogUpdate();
    // OK stays disabled while the text is blank. In the design view this generates the SQL anew on
    // each update.
    aOK()->setEnabled(HasNonBlankText(GetQueryText()));
}

// ---- Files ----

void TfmQueryBuilder::aLoadQueryExecute()
{
    const QString fileName = ChooseSQLFile(this, false);
    if (fileName.isEmpty())
        return;
    // Switching first matters: leaving the design view overwrites the editor with the builder's
    // SQL, which would replace a text loaded earlier. It also brings the query tab forward when
    // the results are showing.
    SetViewMode(false);
    SQLEditFrame->LoadFromFile(fileName);
}

void TfmQueryBuilder::aSaveQueryExecute()
{
    const QString fileName = ChooseSQLFile(this, true, m_name + QStringLiteral(".sql"));
    if (fileName.isEmpty())
        return;
    SQLEditFrame->SaveToFile(fileName);
}

// ---- Execute ----

void TfmQueryBuilder::aExecuteExecute()
{
    bool opened = false;
    try {
        // Runs the text of the view shown. An EAbort passes without a message and leaves opened
        // false, so the current tab stays; only data that opened brings the result tab forward.
        opened = DataFrame->Open(GetQueryText(), m_queryParams);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowError(e.Message());
        return;
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
        return;
    }
    if (opened)
        pcQueryBuilder->setCurrentWidget(tsResult);
}

// The dialog lives only for this call, so database and params must stay valid until it returns.
// The parent is the active window, or none if the application has no active window.
bool ShowQueryBuilder(TCoreDatabase *database, const QString &name, QString &sql,
                      TQueryParameters *params)
{
    TfmQueryBuilder dialog(QApplication::activeWindow());
    return dialog.Execute(database, name, sql, params);
}
