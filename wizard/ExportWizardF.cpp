/*
 * Runs the export wizard from choosing a source database to reporting a finished run. The
 * constructor builds the step pages, InitPages fills in the connect frame and the format buttons,
 * and ValidateActivePage carries each step's choice to the later ones as the user moves on. The
 * chosen objects live in m_exportObjects, the open connection in m_database, and the option pages
 * are made per format on demand. SaveProjectTo and LoadProjectFrom copy all this to and from a
 * project. Execute builds such a project from the pages, starts the engine on it and waits in a
 * nested event loop, while progress arrives as posted events.
 */
#include "wizard/ExportWizardF.h"

#include "connections/SourceDatabaseRegistry.h"
#include "connections/ui/BaseConnectFm.h"
#include "connections/ui/SSHConnectFm.h"
#include "connections/ui/UniConnectFm.h"
#include "core/engine/ExportClasses.h"
#include "core/engine/RunAppClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "core/project/QueryParams.h"
#include "core/system/NamedTexts.h"
#include "core/system/SystemFunx.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/MsgDialogs.h"
#include "core/ui/WizardInfoPanel.h"
#include "core/ui/cxDvsEdit.h"
#include "core/writers/CoreDataWriter.h"
#include "core/system/BaseAppConsts.h"
#include "core/writers/ExternalToolFace.h"
#include "core/writers/WriterRegistry.h"
#include "wizard/ExportCompletedDialogF.h"
#include "wizard/DataFormatFm.h"
#include "wizard/ExportFileOptionsFm.h"
#include "wizard/ExportOptionsPages.h"
#include "wizard/ExportProgressFm.h"
#include "wizard/InputParamsF.h"
#include "wizard/ExportedFieldsFm.h"
#include "wizard/PropertyGrid.h"
#include "wizard/OptionsF.h"
#include "wizard/QueryParametersDialogF.h"
#include "wizard/SelectObjectsFm.h"
#include "wizard/model/ExportProgressModel.h"
#include "wizard/model/TreeListExportFunx.h"
#include "writers/BaseExportEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTextEdit>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

/// The pages of \a frame, one per connection kind: the universal frame's, or the frame itself.
std::vector<TBaseConnectFrame *> ConnectPages(TBaseConnectFrame *frame)
{
    // The pointers are borrowed: the frames stay owned by the widgets that hold them, so the list
    // is for immediate use and must not be kept across a change of the connect frame.
    std::vector<TBaseConnectFrame *> pages;
    if (auto *uni = qobject_cast<TUniConnectFrame *>(frame)) {
        for (int i = 0; i < uni->PageCount(); ++i)
            pages.push_back(uni->PageFrame(i));
    } else {
        // A frame that is not the universal one stands for itself, so callers can loop over the
        // result without asking which sort they have.
        pages.push_back(frame);
    }
    return pages;
}

/// The SSH page of \a page while its tunnel is on, else null.
ISSHSettingsFrame *TunnelSettings(TBaseConnectFrame *page)
{
    // Three things must hold: the page can host SSH settings, it has an SSH page, and the tunnel
    // is switched on. A null result therefore also means "tunnel off", and callers leave the SSH
    // values alone in that case.
    auto *host = page->QueryFrameInterface<ISSHFrameHost>();
    auto *ssh = page->QueryFrameInterface<ISSHSettingsFrame>();
    return host && ssh && host->GetUseSSH() ? ssh : nullptr;
}

/// Leaves out of \a page a stored file name that is relative (the database file of a kind that
/// names one, the SSH key file): it counted from a folder nobody knows now. The rest of what
/// was stored stays as it is.
void LeaveOutRelativeFiles(TBaseConnectFrame *page)
{
    // The kind decides whether the database name is a file at all. For a server kind a name such
    // as "sales" would also count as a relative path, so without the DBNameIsFile test it would be
    // wiped. An unknown kind leaves the name untouched.
    const TSourceDatabaseKind *kind = FindSourceDatabaseKind(page->GetConnectionKind());
    const QString name = page->GetDatabaseName();
    if (kind && kind->DBNameIsFile && !name.isEmpty() && QFileInfo(name).isRelative())
        page->SetDatabaseName(QString());
    if (ISSHSettingsFrame *ssh = TunnelSettings(page)) {
        // The key field can hold the key's text instead of a file name, so IsKeyFileName is asked
        // first; key text must not be judged as a path.
        const QString key = ssh->GetPrivateKey();
        if (IsKeyFileName(key) && QFileInfo(key).isRelative())
            ssh->SetPrivateKey(QString());
    }
}

/// Makes the file names \a page shows whole under \a folder, the folder they count from.
void MakeFilesWhole(TBaseConnectFrame *page, const QString &folder)
{
    // The page is read into a scratch connection, the paths are resolved there, and only values
    // that came out different are written back. With the folder /data/proj, a database file
    // "db/shop.db" becomes a path under /data/proj, while a name that is already whole compares
    // equal and the page is not touched.
    TDatabaseConnectionInfo connection;
    page->FillConnectionInfo(connection);
    ResolveConnectionPaths(connection, folder);
    if (connection.DBName != page->GetDatabaseName())
        page->SetDatabaseName(connection.DBName);
    // ResolveConnectionPaths leaves key text and an empty key as they are.
    ISSHSettingsFrame *ssh = TunnelSettings(page);
    if (ssh && connection.SSHPrivateKey != ssh->GetPrivateKey())
        ssh->SetPrivateKey(connection.SSHPrivateKey);
}

// Makes a label in the parent's own font, only bold, by copying the font the new label got and
// changing the weight. The caller places it in a layout; the parent owns it.
QLabel *BoldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

/// The tool name of a dump-utility format ("mysqldump", "exp"); empty for the others.
QString ToolOf(int format)
{
    // A format that is unknown, lacks the effExternalTool flag or has no tool attached gives an
    // empty string. Callers use that emptiness as the test for "not a dump utility".
    const TExportFormatInfo *info = FindExportFormat(format);
    return info && info->Has(effExternalTool) && info->Tool ? info->Tool->ProgramName
                                                             : QString();
}

/// Paths named in a message at the most; the rest are counted.
constexpr int kPathsNamed = 20;

/// Opens files and folders with the desktop's programs for them; once every opener has ended,
/// one message names the paths nothing opened (no opener installed, none for the type, or the
/// program failed), with the reasons.
void OpenLocals(const QStringList &paths)
{
    // Paths are made absolute before they are handed on, since a relative one would depend on the
    // working directory of whichever program opens it.
    QStringList absolute;
    for (const QString &path : paths)
        absolute << QFileInfo(path).absoluteFilePath();
    // The callback captures nothing, so it does not matter that OpenLocals and its local lists may
    // be gone by the time the openers have ended.
    OpenDocuments(absolute, [](const QStringList &failed, const QStringList &reasons) {
        if (failed.isEmpty())
            return;
        // Several files often fail for the same reason; each distinct reason is shown once.
        QStringList why = reasons;
        why.removeDuplicates();
        // One failure gets a sentence of its own with the path in it; two or more get the list
        // form below.
        if (failed.size() == 1) {
            ShowError(FormatNamedText(QStringLiteral("sCannotOpenLocal"),
                                      QStringLiteral("Cannot open \"%s\": no program of the "
                                                     "desktop opened it."),
                                      {failed.first()})
                      + QStringLiteral("\n") + why.join(QLatin1Char('\n')));
            return;
        }
        // The list keeps the message box to a bounded height. With 25 failed paths, mid(0, 20)
        // names the first 20 and the next step adds "and 5 more"; with exactly 20 no such line
        // appears.
        QStringList lines{WizardText("sCannotOpenLocals",
                                     "No program of the desktop opened these files and folders:")};
        for (const QString &path : failed.mid(0, kPathsNamed))
            lines << QStringLiteral("    ") + path;
        if (failed.size() > kPathsNamed)
            lines << FormatNamedText(QStringLiteral("sCannotOpenMoreLocals"),
                                     QStringLiteral("    and %s more"),
                                     {QString::number(failed.size() - kPathsNamed)});
        lines << why;
        ShowError(lines.join(QLatin1Char('\n')));
    });
}

} // namespace

// ---- Construction ----

TfmExportWizard::TfmExportWizard(QWidget *parent)
    : TfmBaseWizard(parent), m_exportObjects(std::make_unique<TExportObjectList>())
{
    setObjectName(QStringLiteral("fmExportWizard"));
    // All time readings of the run go through this replaceable function: the progress times, the
    // timer's update and the timeout test. Whoever replaces it changes all three together, so they
    // stay consistent with each other.
    Clock = [] { return QDateTime::currentDateTime(); };
    aFinish->setText(WizardText("aStartExport", "&Start Export"));
    aHomePage->setText(WizardText("aHomePageExport", "Norvalis Tarnwick Home Page"));
    aStopExport = new QAction(WizardText("aStopExport", "Stop"), this);
    aStopExport->setObjectName(QStringLiteral("aStopExport"));
    aStopExport->setEnabled(false);
    // The engine exists only while Execute is running, so the pointer is tested at each click.
    // Abort only asks for the stop; the loop in Execute notices when the engine has really ended.
    connect(aStopExport, &QAction::triggered, this, [this] {
        if (m_engine)
            m_engine->Abort();
    });

    // The steps are inserted in the order in which GetPageList later numbers them: source
    // database, export type, objects, fields, options. A new step needs its place in both.
    tsSourceDatabaseConnection = new QWidget(pcWizard);
    tsSourceDatabaseConnection->setObjectName(QStringLiteral("tsSourceDatabaseConnection"));
    InsertPage(tsSourceDatabaseConnection,
               WizardText("tsSourceDatabaseConnection", "Source Database"), 20,
               WizardText("sCommentSourceDatabase",
                          "Select the database you want to export data from."));
    BuildExportTypePage();
    tsSourceTables = new QWidget(pcWizard);
    tsSourceTables->setObjectName(QStringLiteral("tsSourceTables"));
    SelectObjectsFrame = new TSelectObjectsFrame(tsSourceTables);
    // A change in the selection marks the step changed, which is what makes ValidateActivePage
    // store the objects again when the user presses Next.
    connect(SelectObjectsFrame, &TSelectObjectsFrame::OnChange, this, [this] { StepChanged(); });
    (new QVBoxLayout(tsSourceTables))->addWidget(SelectObjectsFrame);
    InsertPage(tsSourceTables, WizardText("tsSourceTables", "Objects to export data"), 40,
               WizardText("sCommentSourceTables", "Select the tables and views or write own "
                                                  "queries you want to export data from."));
    tsExportedFields = new QWidget(pcWizard);
    tsExportedFields->setObjectName(QStringLiteral("tsExportedFields"));
    ExportedTablesFrame = new TExportedFieldsFrame(tsExportedFields);
    ExportedTablesFrame->setObjectName(QStringLiteral("ExportedTablesFrame"));
    (new QVBoxLayout(tsExportedFields))->addWidget(ExportedTablesFrame);
    InsertPage(tsExportedFields, WizardText("tsExportedFields", "Fields to Export"), 50,
               WizardText("sCommentExportedFields", "Select fields to export, set order of "
                                                    "exported fields and specify destination "
                                                    "file."));
    BuildOptionsPage();

    SetPageComment(tsSummary, WizardText("sCommentSummary",
                                    "All required settings to export data are successfully set. "
                                    "Please review the selections below and click the Finish "
                                    "button to start data exporting process."));
    SetPageComment(tsFinish, WizardText("sCommentFinish", "Export Data Progress"));
    SetPageCaption(tsFinish, WizardText("tsFinishExport", "Tarnwick Progress"));
    ExportProgressFrame = new TExportProgressFrame(tsFinish);
    (new QVBoxLayout(tsFinish))->addWidget(ExportProgressFrame);
    // The cast relies on the QVBoxLayout set on tsFinish just above. If that layout's type
    // changes, this line has to change with it.
    QVBoxLayout *finishLayout = static_cast<QVBoxLayout *>(tsFinish->layout());
    finishLayout->setContentsMargins(0, 0, 0, 0);
    connect(ExportProgressFrame->aSaveLog, &QAction::triggered, this,
            [this] { Guarded([this] { SaveLog(); }); });
    connect(ExportProgressFrame->aOpenExportedFile, &QAction::triggered, this,
            [this] { Guarded([this] { OpenExportedFile(); }); });
    connect(ExportProgressFrame->aSaveProjectAfterDone, &QAction::triggered, this,
            [this] { Guarded([this] { ProposeSaveProject(); }); });
    // Whether an exported file can be opened depends on the current row, so each move in the table
    // refreshes the actions. The connection is to the selection model the view has now; giving the
    // view another model later would replace that selection model and silently lose this
    // connection.
    connect(ExportProgressFrame->tlProgress->selectionModel(),
            &QItemSelectionModel::currentChanged, this, [this] { alMainUpdate(); });
    // The timer only refreshes the shown times, once a second. It is not started here: SetRunning
    // starts and stops it with the run.
    ProgressTimer = new QTimer(this);
    ProgressTimer->setObjectName(QStringLiteral("ProgressTimer"));
    ProgressTimer->setInterval(1000);
    connect(ProgressTimer, &QTimer::timeout, this,
            [this] { ExportProgressFrame->Model->UpdateTimes(Clock()); });
    SetHelpContext(tsWelcome, 5);
    SetHelpContext(tsSummary, 70);
    SetHelpContext(tsFinish, 70);
}

// Covers a form destroyed while an export is under way. The receiver is cleared first so that the
// engine has no half-destroyed form to post to, then the run is stopped and waited for. The wait
// matters because the engine holds a plain pointer to m_database, which goes away with the members
// right after this body.
TfmExportWizard::~TfmExportWizard()
{
    if (m_engine) {
        m_engine->SetProgressReceiver(nullptr);
        m_engine->Abort();
        m_engine->WaitFor();
    }
}

// Builds the step with the format list on top and, below it, a stack with one page per way of
// saying where the output goes: a folder, a BLOB folder with a file name template, or the path of
// a dump utility. The format list stays empty here; InitPages fills it. FormatChanged chooses
// which stacked page is current, and GetExportDir reads that choice back.
void TfmExportWizard::BuildExportTypePage()
{
    tsExportType = new QWidget(pcWizard);
    tsExportType->setObjectName(QStringLiteral("tsExportType"));
    auto *laSpecDirAndFormat = BoldLabel(WizardText("laSpecDirAndFormat",
                                               "1. Select data export type"), tsExportType);
    rgDataFormat = new QGroupBox(WizardText("rgDataFormat", " Data Format "), tsExportType);
    rgDataFormat->setObjectName(QStringLiteral("rgDataFormat"));
    // The grid is attached now and reached later through rgDataFormat->layout() with a static cast
    // to QGridLayout in InitPages and UpdateFormatList, so it must remain a grid.
    new QGridLayout(rgDataFormat);

    pcExportPath = new QStackedWidget(tsExportType);
    pcExportPath->setObjectName(QStringLiteral("pcExportPath"));
    // Adds a named page to the stack. The order of these calls does not matter to the rest of the
    // code, which compares page pointers rather than indexes.
    auto page = [this](const char *name) {
        auto *w = new QWidget(pcExportPath);
        w->setObjectName(QString::fromLatin1(name));
        pcExportPath->addWidget(w);
        return w;
    };
    const QString dirCaption = WizardText("laSpecDefaultDir",
                                     "2. Select default &directory to save result files");
    // Builds one "folder plus Select button" row and hands the two new widgets back through the
    // reference parameters, so the same code serves the plain and the BLOB page. Both combos mark
    // the step changed when edited, and both buttons open the same dialog.
    auto folderRow = [this](QWidget *parent, const char *comboName, const char *buttonName,
                            const QString &caption, TMRUEdit *&combo, QPushButton *&button) {
        combo = new TMRUEdit(parent);
        combo->setObjectName(QString::fromLatin1(comboName));
        button = new QPushButton(WizardText(buttonName, "Se&lect"), parent);
        button->setObjectName(QString::fromLatin1(buttonName));
        auto *label = BoldLabel(caption, parent);
        label->setBuddy(combo);
        auto *row = new QHBoxLayout;
        row->addWidget(combo, 1);
        row->addWidget(button);
        // Typing, picking a recent folder and SetExportDir from code all change the text and so
        // all count as a change of the step; CheckExportPaths then looks at the new folder on
        // Next.
        connect(combo, &QComboBox::currentTextChanged, this, [this] { StepChanged(); });
        connect(button, &QPushButton::clicked, this,
                [this] { Guarded([this] { SelectExportDir(); }); });
        auto *layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        layout->addLayout(row);
        return layout;
    };
    tsDefaultExportDir = page("tsDefaultExportDir");
    auto *defaultLayout = new QVBoxLayout(tsDefaultExportDir);
    defaultLayout->setContentsMargins(0, 0, 0, 0);
    defaultLayout->addLayout(folderRow(tsDefaultExportDir, "cbExportDir", "buSelectExportDir",
                                       dirCaption, cbExportDir, buSelectExportDir));
    defaultLayout->addStretch(1);
    // Left without controls on purpose of the format: a format that writes a single file asks for
    // no folder here, and its file name is edited on its own options page.
    tsExportFileName = page("tsExportFileName");

    tsExportBlobDir = page("tsExportBlobDir");
    auto *blobLayout = new QVBoxLayout(tsExportBlobDir);
    blobLayout->setContentsMargins(0, 0, 0, 0);
    blobLayout->addLayout(folderRow(tsExportBlobDir, "cbBlobExportDir", "bBrowseBlobFileDir",
                                    dirCaption, cbBlobExportDir, bBrowseBlobFileDir));
    cbBlobTableSeparateDirs = new QCheckBox(
        WizardText("cbBlobTableSeparateDirs", "Save every table files separately to <Default "
                                         "directory>/<Table name> subdirectories"),
        tsExportBlobDir);
    cbBlobTableSeparateDirs->setObjectName(QStringLiteral("cbBlobTableSeparateDirs"));
    cbBlobTableSeparateDirs->setChecked(true);
    // The flag is handed to the object selection only when the step is validated as changed, so
    // toggling it has to mark the step.
    connect(cbBlobTableSeparateDirs, &QCheckBox::toggled, this, [this] { StepChanged(); });
    cbBlobFilenameTemplate = new QComboBox(tsExportBlobDir);
    cbBlobFilenameTemplate->setObjectName(QStringLiteral("cbBlobFilenameTemplate"));
    cbBlobFilenameTemplate->setEditable(true);
    auto *laTemplate = new QLabel(WizardText("laBlobFilenameTemplate", "Filename &template"),
                                  tsExportBlobDir);
    laTemplate->setBuddy(cbBlobFilenameTemplate);
    buBlobFileTemplateMacros = new QPushButton(WizardText("buBlobFileTemplateMacros", "&Macros"),
                                               tsExportBlobDir);
    buBlobFileTemplateMacros->setObjectName(QStringLiteral("buBlobFileTemplateMacros"));
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(laTemplate);
    templateRow->addWidget(cbBlobFilenameTemplate, 1);
    templateRow->addWidget(buBlobFileTemplateMacros);
    blobLayout->addWidget(cbBlobTableSeparateDirs);
    blobLayout->addLayout(templateRow);
    blobLayout->addStretch(1);

    // Builds a page for one dump utility and returns the page together with its edit. The edit's
    // name also serves as the key of the caption text, and the same name with "Hint" appended is
    // the key of the explanation below it: "edPathToMySQLDump" and "edPathToMySQLDumpHint".
    auto toolPage = [&](const char *name, const char *editName, const char *caption,
                        const char *hint) {
        QWidget *w = page(name);
        auto *edit = new TcxFilenameEdit(w);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->Filter = WizardText("sProgramFilesFilter", "All Files (*)|*");
        edit->Options |= ofFileMustExist;
        auto *label = BoldLabel(WizardText(editName, caption), w);
        label->setBuddy(edit);
        // The joined key is a temporary that lives until the end of this full expression, long
        // enough for WizardText to read it. Storing the constData() pointer in a variable first
        // would leave it dangling.
        auto *note = new QLabel(WizardText((QByteArray(editName) + "Hint").constData(), hint), w);
        note->setWordWrap(true);
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(note);
        layout->addStretch(1);
        connect(edit, &TcxCustomFilenameEdit::textChanged, this, [this] { StepChanged(); });
        return std::pair{w, edit};
    };
    // The pair is unpacked straight into the two members, so page and edit are set together.
    std::tie(tsExportMySQLDump, edPathToMySQLDump) = toolPage(
        "tsExportMySQLDump", "edPathToMySQLDump",
        "2. Select location of &mysqldump program on your local computer",
        "The mysqldump is a backup program. It can be used to dump a database or a collection "
        "of databases for backup or transfer to another SQL server (not necessarily a MySQL "
        "server). The dump typically contains SQL statements to create the table, populate it, "
        "or both.\nThe mysqldump comes with the MySQL and MariaDB client packages; it is "
        "usually /usr/bin/mysqldump.");
    std::tie(tsExportOraExport, edPathToOraExport) = toolPage(
        "tsExportOraExport", "edPathToOraExport",
        "2. Select location of Oracle &Export (exp) utility on your local computer",
        "Oracle Export (exp) is complementary utility which allows you to write data in an "
        "ORACLE-binary format from the database into operating system files.\nUsually you can "
        "find the utility in the bin folder of the Oracle home.");

    auto *layout = new QVBoxLayout(tsExportType);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(laSpecDirAndFormat);
    layout->addWidget(rgDataFormat);
    layout->addSpacing(10);
    layout->addWidget(pcExportPath, 1);
    InsertPage(tsExportType, WizardText("tsExportType", "Export type"), 30,
               WizardText("sCommentExportType", "Select export type and set the default directory "
                                           "for the result files."));
}

// Returns a page without a parent; BuildOptionsPage puts it into the tab widget, which takes
// ownership. The database-dependent parts, the isolation levels and the support for forward-only
// cursors, are left open here and settled by ConnectionDone.
QWidget *TfmExportWizard::BuildPerformancePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsPerformanceOptions"));
    auto group = [page](const char *name, const char *caption) {
        auto *g = new QGroupBox(WizardText(name, caption), page);
        g->setObjectName(QString::fromLatin1(name));
        return g;
    };
    auto box = [](QWidget *parent, const char *name, const char *caption) {
        auto *b = new QCheckBox(WizardText(name, caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    QGroupBox *source = group("gbSourceDatabaseOptions", " Source Database Options ");
    cbUseTransactions = box(source, "cbUseTransactions", "Use &transactions");
    cbSourceDBIsolationlevel = new QComboBox(source);
    cbSourceDBIsolationlevel->setObjectName(QStringLiteral("cbSourceDBIsolationlevel"));
    laIsolationLevel = new QLabel(WizardText("laIsolationLevel", "Transaction &isolation level"),
                                  source);
    laIsolationLevel->setBuddy(cbSourceDBIsolationlevel);
    cbUseForwardOnlyCursors = box(source, "cbUseForwardOnlyCursors",
                                  "Use the &forward-only cursor to load source data");
    // The starting values set here are what a new export uses. They are set before the toggled
    // signals are connected further down, so none of them calls UpdatePerformanceControls on a
    // page that is only half built.
    cbUseForwardOnlyCursors->setChecked(true);
    auto *sourceLayout = new QGridLayout(source);
    sourceLayout->addWidget(cbUseTransactions, 0, 0, 1, 2);
    sourceLayout->addWidget(laIsolationLevel, 1, 0);
    sourceLayout->addWidget(cbSourceDBIsolationlevel, 1, 1);
    sourceLayout->addWidget(cbUseForwardOnlyCursors, 2, 0, 1, 2);
    sourceLayout->setColumnStretch(1, 1);

    QGroupBox *threads = group("gbTarnwickOptions", " Tarnwick Options ");
    cbUseMultipleThreads = box(threads, "cbUseMultipleThreads", "Use &multiple threads");
    cbUseMultipleThreads->setChecked(true);
    edMaxThreadCount = new QSpinBox(threads);
    edMaxThreadCount->setObjectName(QStringLiteral("edMaxThreadCount"));
    // The spin box clamps whatever is set later to this range: a project that stores 25 threads
    // shows, and then saves, 10.
    edMaxThreadCount->setRange(1, 10);
    edMaxThreadCount->setValue(4);
    laMaxThreadCount = new QLabel(WizardText("laMaxThreadCount", "Max thread &count"), threads);
    laMaxThreadCount->setBuddy(edMaxThreadCount);
    auto *threadLayout = new QGridLayout(threads);
    threadLayout->addWidget(cbUseMultipleThreads, 0, 0, 1, 2);
    threadLayout->addWidget(laMaxThreadCount, 1, 0);
    threadLayout->addWidget(edMaxThreadCount, 1, 1, Qt::AlignLeft);
    threadLayout->setColumnStretch(1, 1);

    QGroupBox *timeout = group("gbExportTimeout", " Export Timeout ");
    cbUseExportTimeout = box(timeout, "cbUseExportTimeout", "&Use export timeout.");
    edExportTimeout = new QSpinBox(timeout);
    edExportTimeout->setObjectName(QStringLiteral("edExportTimeout"));
    edExportTimeout->setRange(1, 6000);
    // LoadProjectFrom falls back to the same 60 when a project stores no positive timeout. Change
    // the two together, and likewise the 4 for the thread count.
    edExportTimeout->setValue(60);
    laExportTimeout = new QLabel(WizardText("laExportTimeout", "Timeout (min.)"), timeout);
    laExportTimeout->setBuddy(edExportTimeout);
    auto *note = new QLabel(WizardText("laTimeoutNote", "Timeout allows interruption of an export "
                                                   "process to prevent deadlocks and hang-ups. "
                                                   "It's useful for Console Application and "
                                                   "Task Scheduler."),
                            timeout);
    note->setWordWrap(true);
    auto *timeoutLayout = new QGridLayout(timeout);
    timeoutLayout->addWidget(cbUseExportTimeout, 0, 0, 1, 2);
    timeoutLayout->addWidget(laExportTimeout, 1, 0);
    timeoutLayout->addWidget(edExportTimeout, 1, 1, Qt::AlignLeft);
    timeoutLayout->addWidget(note, 2, 0, 1, 2);
    timeoutLayout->setColumnStretch(1, 1);

    // These three boxes each switch other controls on or off. The forward-only box has no
    // dependents and is therefore not in the list.
    for (QCheckBox *b : {cbUseTransactions, cbUseMultipleThreads, cbUseExportTimeout})
        connect(b, &QCheckBox::toggled, this, [this] { UpdatePerformanceControls(); });
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(source);
    layout->addWidget(threads);
    layout->addWidget(timeout);
    layout->addStretch(1);
    // Called only now because it touches controls of all three groups; earlier, some of those
    // pointers would not have been set yet.
    UpdatePerformanceControls();
    return page;
}

// Assembles the options step from four tabs. All four always exist; ValidateExportType shows or
// hides them to suit the format, looking them up by widget with indexOf, so the tab order can
// change without touching that code.
void TfmExportWizard::BuildOptionsPage()
{
    tsOptions = new QWidget(pcWizard);
    tsOptions->setObjectName(QStringLiteral("tsOptions"));
    pcExportOptions = new QTabWidget(tsOptions);
    pcExportOptions->setObjectName(QStringLiteral("pcExportOptions"));
    // The tab contents are created without a parent, and addTab below gives them one. An early
    // return between here and there would leak them.
    tsExportTypeOptions = new QWidget;
    tsExportTypeOptions->setObjectName(QStringLiteral("tsExportTypeOptions"));
    // Holds one options page per format used so far. It starts empty, and FormatOptionsPage adds
    // pages the first time a format needs one.
    pcFormatPages = new QStackedWidget(tsExportTypeOptions);
    pcFormatPages->setObjectName(QStringLiteral("pcFormatPages"));
    (new QVBoxLayout(tsExportTypeOptions))->addWidget(pcFormatPages);
    DataFormatFrame = new TDataFormatFrame;
    tsPerformanceOptions = BuildPerformancePage();
    ExportFileOptionsFrame = new TExportFileOptionsFrame;
    pcExportOptions->addTab(tsExportTypeOptions, WizardText("tsExportTypeOptions",
                                                       "Output Format Options"));
    pcExportOptions->addTab(DataFormatFrame,
                            WizardText("tsDataFormats", "Data Formatting Options"));
    pcExportOptions->addTab(tsPerformanceOptions, WizardText("tsPerformanceOptions",
                                                        "Performance Options"));
    pcExportOptions->addTab(ExportFileOptionsFrame, WizardText("tsFileOptions",
                                                          "Result File Options"));
    auto *layout = new QVBoxLayout(tsOptions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcExportOptions);
    InsertPage(tsOptions, WizardText("tsOptions", "Tarnwick Options"), 60,
               WizardText("sCommentOptions", "Specify data export options."));
}

// Nothing is needed at this point: the widgets are built in the constructor, and what depends on
// the connect frame or the registered formats is set up in InitPages.
void TfmExportWizard::InitializeForm() {}

// ---- Set-up ----

void TfmExportWizard::InitPages()
{
    // The base class part runs before the connect frame is fetched. The frame is then placed on
    // the first step, and its change callback marks that step changed, which makes
    // ValidateActivePage connect again.
    TfmBaseWizard::InitPages();
    TBaseConnectFrame *frame = GetConnectFrame();
    auto *layout = new QVBoxLayout(tsSourceDatabaseConnection);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    frame->SetOnChange([this](TBaseConnectFrame *) { StepChanged(); });

    // The fixed formats in code order; the dump utilities follow when the source allows.
    auto *grid = static_cast<QGridLayout *>(rgDataFormat->layout());
    // Only formats open to every source are listed here. Those tied to one connection kind carry
    // that kind in OnlyConnectionKind and are added or removed by UpdateFormatList once the kind
    // is known.
    for (const TExportFormatInfo *format : ExportFormats()) {
        if (format->OnlyConnectionKind != -1)
            continue;
        auto *button = new QRadioButton(format->Caption.isEmpty() ? format->Name
                                                                   : format->Caption,
                                        rgDataFormat);
        button->setObjectName(QStringLiteral("rbFormat%1").arg(format->Code));
        m_formatButtons.emplace_back(format->Code, button);
        // Switching formats toggles two buttons, one off and one on. Reacting only to the one
        // going on runs FormatChanged once per switch, at a time when GetExportType finds the new
        // format.
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                FormatChanged();
        });
    }
    // Rounds up so that the buttons fill at most three columns, running down each column first.
    // With 10 formats there are (10 + 2) / 3 = 4 rows, and the button with index 5 lands in row 5
    // % 4 = 1, column 5 / 4 = 1.
    const int rows = (int(m_formatButtons.size()) + 2) / 3;
    for (int i = 0; i < int(m_formatButtons.size()); ++i)
        grid->addWidget(m_formatButtons[size_t(i)].second, i % rows, i / rows);
    if (!m_formatButtons.empty())
        m_formatButtons.front().second->setChecked(true);
    UpdateExportTypeTabOrder();
    pcExportOptions->setCurrentWidget(tsExportTypeOptions);
    // Called directly as well, so that the path page and the thread controls match the format
    // without depending on a button having sent its signal.
    FormatChanged();
    cbBlobFilenameTemplate->addItems(
        {QStringLiteral("{field_name}{row_index}.dat"),
         QStringLiteral("{table_name}_{field_name}_{row_index}.dat")});
    cbBlobFilenameTemplate->setCurrentIndex(0);
    auto *macros = new QMenu(buBlobFileTemplateMacros);
    const std::pair<const char *, const char *> items[] = {
        {"sBlobFileFieldNameMacros", "Field name %s"},
        {"sBlobFileTableNameMacros", "Table name %s"},
        {"sBlobFileRowIndexMacros", "Row index %s"},
    };
    // The order must match the captions in items above, since both arrays are read with the same
    // index.
    const char *const macroTexts[] = {"{field_name}", "{table_name}", "{row_index}"};
    for (int i = 0; i < 3; ++i) {
        QAction *item = macros->addAction(FormatNamedText(QString::fromLatin1(items[i].first),
                                                          QString::fromLatin1(items[i].second),
                                                          {QString::fromLatin1(macroTexts[i])}));
        // The macro is cut out of the menu text from the first "{" on, so "Field name
        // {field_name}" appends "{field_name}" to the end of the template. A translated caption
        // works too, as long as it has no "{" of its own before the macro.
        connect(item, &QAction::triggered, this, [this, item] {
            const QString caption = item->text();
            cbBlobFilenameTemplate->setCurrentText(
                cbBlobFilenameTemplate->currentText()
                + caption.mid(caption.indexOf(QLatin1Char('{'))));
        });
    }
    buBlobFileTemplateMacros->setMenu(macros);
    bHelp->setVisible(true);
    SetMainMenuVisible(false);
}

// The save command on the progress page follows the visibility the base class has just given the
// main save command, so the base call has to come first.
void TfmExportWizard::SetupProjectDialogs()
{
    TfmBaseWizard::SetupProjectDialogs();
    ExportProgressFrame->aSaveProjectAfterDone->setVisible(aSaveProject->isVisible());
}

void TfmExportWizard::LoadSettings()
{
    TfmBaseWizard::LoadSettings();
    // The pages start from what the last session stored. SaveSettings stores whole paths; a
    // relative one (stored so by older versions) is left out.
    TBaseConnectFrame *frame = GetConnectFrame();
    // The frame restores its values from the application's registry key, and only then are the
    // pages searched for relative names. For a universal frame each of its pages is treated, not
    // just the one showing.
    frame->LoadSettings(GetAppRegistryKey(GetAppConsts()));
    for (TBaseConnectFrame *page : ConnectPages(frame))
        LeaveOutRelativeFiles(page);
    auto *options = static_cast<TExportOptions *>(Options());
    const QStringList folders = options->GetExportDirMRUList();
    cbExportDir->SetItems(folders);
    cbBlobExportDir->SetItems(folders);
    // The first recent folder that is not relative becomes the proposal; the work directory serves
    // when there is none. With the list "out", "/data/a", "/data/b" the folder is "/data/a". The
    // relative entry stays in the drop-down list but is not chosen by itself.
    QString folder = options->WorkDirectory;
    for (const QString &recent : folders) {
        if (!QFileInfo(recent).isRelative()) {
            folder = recent;
            break;
        }
    }
    SetExportDir(folder);
    // A path not chosen yet falls back to the utility found on the PATH.
    auto toolPath = [](const QString &stored, const char *program) {
        // findExecutable gives an empty string when the program is not on the PATH. The edit then
        // stays empty, and CheckExportPaths asks for the path if a dump format is chosen.
        return stored.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(program))
                                : stored;
    };
    edPathToMySQLDump->SetFileName(toolPath(options->PathToMySQLDump, "mysqldump"));
    edPathToOraExport->SetFileName(toolPath(options->PathToOraExport, "exp"));
    // The values just filled in have not been through any check or connection yet, so the first
    // Next must treat the step as changed.
    MarkStepChanged();
}

// Stores the session's paths in the options and lets the base class save last, after the options
// object has received its new values. The connect frame stores its own settings separately.
void TfmExportWizard::SaveSettings()
{
    auto *options = static_cast<TExportOptions *>(Options());
    options->PathToOraExport = edPathToOraExport->GetFileName();
    options->PathToMySQLDump = edPathToMySQLDump->GetFileName();
    QStringList folders = options->GetExportDirMRUList();
    const QString folder = GetExportDir();
    // A folder typed relative counts from the project folder and is stored whole: with the project
    // in /data/proj, "../out" is remembered as /data/out. GetExportDir is empty when the format
    // shows no folder page, and then the recent list is left as it was.
    if (!folder.isEmpty())
        AddRecentItem(QDir::cleanPath(QDir(ProjectFolder()).absoluteFilePath(folder)), folders);
    options->SetExportDirMRUList(folders);
    // The files the pages name are stored as whole paths: the next session starts elsewhere.
    TBaseConnectFrame *frame = GetConnectFrame();
    // This changes the pages themselves, since StoreSettings writes what the pages hold. It must
    // therefore run before that call.
    for (TBaseConnectFrame *page : ConnectPages(frame))
        MakeFilesWhole(page, ProjectFolder());
    frame->StoreSettings();
    TfmBaseWizard::SaveSettings();
}

// The wizard's options object is made here, and its type is what the static casts of Options() to
// TExportOptions in this class rely on.
std::unique_ptr<TBaseOptions> TfmExportWizard::CreateOptions()
{
    return std::make_unique<TExportOptions>();
}

void TfmExportWizard::ShowPreferences() { ShowOptionsDialog(Options()); }

// ---- Formats and paths ----

int TfmExportWizard::GetExportType() const
{
    // The checked button is the only record of the chosen format; there is no separate member to
    // keep in step. With no button checked the result is 0.
    for (const auto &[code, button] : m_formatButtons) {
        if (button->isChecked())
            return code;
    }
    return 0;
}

// A code that has no button, such as a dump utility the current source kind does not allow,
// changes nothing and the earlier choice stays. UpdateFormatList must therefore run first when the
// connection kind may have changed, as LoadProjectFrom does.
void TfmExportWizard::SetExportType(int code)
{
    for (const auto &[c, button] : m_formatButtons) {
        if (c == code) {
            button->setChecked(true);
            return;
        }
    }
}

// Brings the format list in line with the connection kind: buttons of dump utilities that no
// longer fit are deleted, those that now fit are appended, and a choice is made again if the
// chosen one went. Formats without a connection kind are never touched, so they keep their places
// and their indexes.
void TfmExportWizard::UpdateFormatList()
{
    // The position is remembered rather than the code. A dump utility sits after the fixed
    // formats, so when one replaces another at the same place, the choice passes on to the new
    // one.
    int selected = -1;
    for (int i = 0; i < int(m_formatButtons.size()); ++i) {
        if (m_formatButtons[size_t(i)].second->isChecked())
            selected = i;
    }
    // The dump utilities the source kind allows stay (or join); the others go.
    auto allowed = [this](int code) {
        // Asked only for codes that came from ExportFormats(), so the lookup result is used
        // without a test for null.
        const TExportFormatInfo *format = FindExportFormat(code);
        return format->OnlyConnectionKind == -1
               || IsExportTypeAllowed(code, GetConnectionType());
    };
    // Goes from the end to the start, because erasing an entry moves the later ones down; going
    // forward, the entry after an erased one would be skipped. Deleting the button also takes it
    // out of the grid and the group box.
    for (int i = int(m_formatButtons.size()) - 1; i >= 0; --i) {
        if (!allowed(m_formatButtons[size_t(i)].first)) {
            delete m_formatButtons[size_t(i)].second;
            m_formatButtons.erase(m_formatButtons.begin() + i);
        }
    }
    auto *grid = static_cast<QGridLayout *>(rgDataFormat->layout());
    for (const TExportFormatInfo *format : ExportFormats()) {
        // A button that survived the pass above must not be made twice, so the code is looked up
        // among the existing ones first.
        const bool shown =
            std::any_of(m_formatButtons.begin(), m_formatButtons.end(),
                        [format](const auto &b) { return b.first == format->Code; });
        if (shown || format->OnlyConnectionKind == -1 || !allowed(format->Code))
            continue;
        auto *button = new QRadioButton(format->Caption.isEmpty() ? format->Name
                                                                   : format->Caption,
                                        rgDataFormat);
        button->setObjectName(QStringLiteral("rbFormat%1").arg(format->Code));
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                FormatChanged();
        });
        // Continues the column-wise filling from InitPages using the grid's present row count.
        // With 10 buttons in 4 rows, the new index 10 goes to row 10 % 4 = 2, column 10 / 4 = 2.
        // With 12 buttons in 4 rows, index 12 opens a fourth column.
        const int index = int(m_formatButtons.size());
        grid->addWidget(button, index % grid->rowCount(), index / grid->rowCount());
        m_formatButtons.emplace_back(format->Code, button);
    }
    // Needed after every change of the list, since new buttons would otherwise come last in the
    // Tab order, behind the path controls.
    UpdateExportTypeTabOrder();
    const int count = int(m_formatButtons.size());
    if (count == 0)
        return;
    // Covers the case that the chosen button was deleted and nothing took its place. With 13 fixed
    // formats and the dump utility chosen at index 13, removing it leaves 13 buttons, and index
    // 12, the last fixed format, is chosen.
    if (selected < 0 || selected >= count)
        selected = count - 1;
    // Choosing another format marks the step changed (through the button's signal); the
    // same format stays as it is.
    m_formatButtons[size_t(selected)].second->setChecked(true);
}

void TfmExportWizard::UpdateExportTypeTabOrder()
{
    // The format buttons are made after the path pages: Tab goes through the page as it is
    // laid out, the formats first.
    QList<QWidget *> order;
    // The buttons are taken in list order, which is also the order in which the grid was filled,
    // so Tab runs down each column and then to the next.
    for (const auto &[code, button] : m_formatButtons)
        order << button;
    order << cbExportDir << buSelectExportDir << cbBlobExportDir << bBrowseBlobFileDir
          << cbBlobTableSeparateDirs << cbBlobFilenameTemplate << buBlobFileTemplateMacros
          << edPathToMySQLDump << edPathToOraExport;
    // Each call links just two neighbours, so the whole chain is built pair by pair. Controls on
    // stacked pages that are not showing are in the chain too; Qt passes over hidden widgets when
    // Tab is pressed.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Makes everything that hangs on the format follow it: the step is marked changed, the matching
// path page becomes current and the thread option is allowed or refused. GetExportDir and
// CanGoNext read the current path page, so their answers are right only after this has run.
void TfmExportWizard::FormatChanged()
{
    MarkStepChanged();
    const int format = GetExportType();
    const QString tool = ToolOf(format);
    QWidget *page = tsDefaultExportDir;
    // The tests go from the narrowest to the widest. A dump utility is tested first so that it
    // gets its program path page even if its format also counts as writing a single file.
    if (tool == QLatin1String("mysqldump"))
        page = tsExportMySQLDump;
    else if (!tool.isEmpty())
        page = tsExportOraExport;
    else if (IsBlobExportType(format))
        page = tsExportBlobDir;
    else if (ExportTypeHasSingleFile(format))
        page = tsExportFileName;
    pcExportPath->setCurrentWidget(page);
    // A single result file is written by one thread.
    const bool threads = !ExportTypeHasSingleFile(format) || !tool.isEmpty();
    // Besides disabling the box, its tick is removed, because SaveProjectTo stores the tick
    // without looking at the enabled state.
    cbUseMultipleThreads->setEnabled(threads);
    if (!threads)
        cbUseMultipleThreads->setChecked(false);
    UpdatePerformanceControls();
}

// The answer comes from the folder box on the current path page. For single-file formats and dump
// utilities it is empty, which callers read as "this format has no export folder", not as a
// mistake of the user.
QString TfmExportWizard::GetExportDir() const
{
    if (pcExportPath->currentWidget() == tsDefaultExportDir)
        return cbExportDir->Text().trimmed();
    if (pcExportPath->currentWidget() == tsExportBlobDir)
        return cbBlobExportDir->Text().trimmed();
    return QString();
}

// Both folder boxes get the same text, so the folder survives a switch between a BLOB format and
// the others whichever box was showing.
void TfmExportWizard::SetExportDir(const QString &folder)
{
    cbExportDir->SetText(folder);
    cbBlobExportDir->SetText(folder);
}

// Gives the program path typed for the chosen dump utility, and an empty string for the other
// formats. The same test as in FormatChanged decides the edit: "mysqldump" has its own, and any
// other tool name uses the Oracle one.
QString TfmExportWizard::GetToolPath() const
{
    const QString tool = ToolOf(GetExportType());
    if (tool == QLatin1String("mysqldump"))
        return edPathToMySQLDump->GetFileName().trimmed();
    if (!tool.isEmpty())
        return edPathToOraExport->GetFileName().trimmed();
    return QString();
}

bool TfmExportWizard::IsToolExport() const { return IsExternalToolExportType(GetExportType()); }

// The cast gives null both when no project is loaded and when the loaded one is of another type,
// so callers must test the result.
TProjectInfo *TfmExportWizard::GetLoadedProject() const
{
    return qobject_cast<TProjectInfo *>(LoadedProject());
}

// The names are a copy taken from the progress model at the end of a run. The list is emptied when
// the next run starts, so it never mixes two runs.
QStringList TfmExportWizard::ResultFiles() const { return m_lastResultFiles; }

void TfmExportWizard::SelectExportDir()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, WizardText("sSelectExportDir", "Select the export folder"), GetExportDir(),
        QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, and the folder then stays as it was. A chosen
    // folder goes into both folder boxes through SetExportDir.
    if (!folder.isEmpty())
        SetExportDir(QDir::toNativeSeparators(folder));
}

// Checks the paths when the export type step is left; false keeps the user on the step. A dump
// utility must be an executable file. A missing folder is offered for creation: No goes on without
// it, Cancel stays, and Yes goes on only if the folder could be made.
bool TfmExportWizard::CheckExportPaths()
{
    const int format = GetExportType();
    if (IsExternalToolExportType(format)) {
        const QFileInfo tool(GetToolPath());
        if (GetToolPath().isEmpty() || !tool.isFile() || !tool.isExecutable()) {
            ShowWarning(FormatNamedText(QStringLiteral("sUnableToLocateNativeApp"),
                                        QStringLiteral("Unable to locate '%s' file. Please "
                                                       "check the path."),
                                        {GetExternalToolFileName(format)}));
            return false;
        }
    }
    // Formats without a folder page have nothing more to check.
    if (GetExportDir().isEmpty())
        return true;
    // A relative folder counts from the project folder, not from the working directory: with the
    // project in /data/proj, "out" is looked for as /data/proj/out. The question shows this
    // resolved path, so the user sees where the folder would be made.
    const QString folder = QDir::cleanPath(QDir(ProjectFolder()).filePath(GetExportDir()));
    if (QFileInfo(folder).isDir())
        return true;
    const int answer = MessageDlgEx(FormatNamedText(QStringLiteral("sCreateDirQuestion"),
                                                    QStringLiteral("Directory '%s' does not "
                                                                   "exist. Do you want to "
                                                                   "create it now?"),
                                                    {folder}),
                                    mtConfirmation, mbYesNoCancel);
    if (answer == mrNo)
        return true;
    if (answer != mrYes)
        return false;
    std::error_code error;
    // Makes the missing parent folders too. The overload with an error code does not throw for
    // file system errors, so the failure reaches the message below, and encodeName passes the name
    // on in the encoding the file system uses.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (!error)
        return true;
    // With the system's reason: a read-only or full disk, a file in the way, no permission.
    ShowError(FormatNamedText(QStringLiteral("sUnableToCreateDir"),
                              QStringLiteral("Unable to create directory '%s'"), {folder})
              + QStringLiteral(": ") + QString::fromLocal8Bit(error.message()) + u'.');
    return false;
}

// Returns the options page of the chosen format and brings it to the front. A page is made on
// first use, filled with the defaults, and then kept in m_formatPages, so what was typed for one
// format is still there after trying another.
TExportOptionsPage *TfmExportWizard::FormatOptionsPage()
{
    const int format = GetExportType();
    auto it = m_formatPages.find(format);
    if (it == m_formatPages.end()) {
        TExportOptionsPage *page = CreateExportOptionsPage(format, pcFormatPages);
        // The defaults are loaded only when a page is new. Loading them on each call would wipe
        // the user's input, as this method is called from many places.
        page->LoadDefaults(static_cast<TExportOptions *>(Options()));
        pcFormatPages->addWidget(page);
        it = m_formatPages.emplace(format, page).first;
    }
    pcFormatPages->setCurrentWidget(it->second);
    return it->second;
}

// Throws away all pages so that the next FormatOptionsPage call starts from defaults. Deleting a
// page also removes it from the stack. The map is emptied in the same go, as its pointers are dead
// from then on; a page pointer kept elsewhere would be too.
void TfmExportWizard::ClearFormatPages()
{
    for (const auto &[code, page] : m_formatPages)
        delete page;
    m_formatPages.clear();
}

// ---- Navigation ----

bool TfmExportWizard::CanGoNext() const
{
    const QWidget *page = ActivePage();
    // Only the quick conditions are tested here, since they decide whether the Next button is
    // available. The costly checks, such as connecting or looking for folders, wait for
    // ValidateActivePage.
    if (page == tsSourceDatabaseConnection)
        return GetConnectFrame()->IsComplete();
    // A single-file format has no folder box, so the empty folder it reports must not block the
    // step.
    if (page == tsExportType)
        return ExportTypeHasSingleFile(GetExportType()) || !GetExportDir().isEmpty();
    if (page == tsSourceTables)
        return SelectObjectsFrame->GetSelectedCount() != 0;
    return true;
}

bool TfmExportWizard::CanFinish() const { return !IsBusy(); }

void TfmExportWizard::alMainUpdate()
{
    TfmBaseWizard::alMainUpdate();
    const QWidget *page = ActivePage();
    // Saving is open only from the options step on, when the earlier steps have been passed, and
    // not while a run or a walk through the pages is going on, when the pages are still changing.
    aSaveProject->setEnabled(!IsBusy() && !Navigating()
                             && (page == tsOptions || page == tsSummary || page == tsFinish));
    aStopExport->setEnabled(IsBusy());
    TExportProgressFrame *progress = ExportProgressFrame;
    progress->aSaveLog->setEnabled(!IsBusy());
    progress->aSaveProjectAfterDone->setEnabled(!IsBusy());
    const QModelIndex current = progress->tlProgress->currentIndex();
    // Three conditions guard the command: the run shows file names at all, a row is current, and
    // that row's object has completed. The validity test comes before the row is used, because an
    // invalid index has row -1.
    progress->aOpenExportedFile->setEnabled(
        !progress->tlProgress->isColumnHidden(TExportProgressModel::colFileName)
        && current.isValid() && progress->Model->StatusCode(current.row()) == epsCompleted);
}

// Does the work of leaving a step and answers whether the wizard may move on; false keeps the
// page. Work that depends on the user's input is skipped while the step is not marked changed, so
// paging back and forth does not reconnect or reload lists.
bool TfmExportWizard::ValidateActivePage()
{
    QWidget *page = ActivePage();
    if (page == tsSourceDatabaseConnection) {
        // Done before connecting, because the connection kind chosen on this page decides which
        // dump utilities the next step offers.
        UpdateFormatList();
        // Connects again when there is no open connection or when the page was edited.
        // StartConnection reports its own errors, so only its outcome is looked at here.
        if (!m_database || !m_connected || IsStepChanged()) {
            StartConnection();
            if (!m_connected)
                return false;
        }
        MarkStepDone();
    } else if (page == tsExportType) {
        return ValidateExportType();
    } else if (page == tsSourceTables) {
        if (IsStepChanged()) {
            SelectObjectsFrame->StoreObjects(*m_exportObjects);
            // The fields step is shown only for formats that let fields be chosen; for the others
            // the wizard goes straight on to the options.
            SetPageVisible(tsExportedFields, ExportTypeHasFieldSelection(GetExportType()));
            MarkStepDone();
        }
        // Runs even when the selection is unchanged, since the format or the default folder may
        // have been altered on an earlier step.
        LoadExportedFields();
    } else if (page == tsExportedFields) {
        return ExportedTablesFrame->ValidateObjects();
    } else if (page == tsOptions) {
        // A refused option keeps the user here before the summary is rebuilt, so the summary is
        // made only from options the page has accepted.
        if (!FormatOptionsPage()->ValidateOptions())
            return false;
        RefreshSummary();
    }
    return true;
}

void TfmExportWizard::KeepActivePage()
{
    // The page lists are filled again from the stored choice when an earlier page changes:
    // a choice not stored here would be lost on the way back.
    QWidget *page = ActivePage();
    if (page == tsSourceTables && IsStepChanged())
        SelectObjectsFrame->StoreObjects(*m_exportObjects);
    else if (page == tsExportedFields)
        ExportedTablesFrame->vgTableProps->PostEditor();
}

// Asks before chosen objects are lost because the database or the format no longer offers them.
// True means go on, either because nothing is missing or because the user agreed to drop them;
// false makes ValidateExportType stay on its step with the list intact.
bool TfmExportWizard::ConfirmDroppedObjects()
{
    const QList<const TExportedObjectInfo *> missing =
        SelectObjectsFrame->MissingObjects(*m_exportObjects);
    if (missing.isEmpty())
        return true;
    QStringList absent;
    QStringList notExported;
    for (const TExportedObjectInfo *object : missing) {
        // Sorts the missing objects by reason. A missing table can only be absent from the
        // database. Any other object counts as absent too, unless the format takes tables only, in
        // which case the format is named as the cause.
        if (object->ObjType == eotTable || !ExportTypeTablesOnly(GetExportType()))
            absent << object->TableName;
        else
            notExported << object->TableName;
    }
    QStringList text;
    if (!absent.isEmpty())
        text << FormatNamedText(QStringLiteral("sObjectsNotInDatabase"),
                                QStringLiteral("The source database has no table or view "
                                               "named %s."),
                                {absent.join(QStringLiteral(", "))});
    if (!notExported.isEmpty())
        text << FormatNamedText(QStringLiteral("sObjectsNotInFormat"),
                                QStringLiteral("The format \"%s\" exports tables only, not %s."),
                                {GetExportTypeName(GetExportType()),
                                 notExported.join(QStringLiteral(", "))});
    text << WizardText("sDropObjectsQuestion",
                       "Drop them from the objects to export? No keeps them and stays on "
                       "this page.");
    return ConfirmWarningYesNo(text.join(QStringLiteral("\n\n")));
}

// Hands the fields step its surroundings first and the object list last. The frame gets plain
// pointers to the list and the database, both owned by this form. Without a connection it gets
// null, not a database left from before.
void TfmExportWizard::LoadExportedFields()
{
    ExportedTablesFrame->Database = m_connected ? m_database.get() : nullptr;
    ExportedTablesFrame->SetExportType(GetExportType());
    ExportedTablesFrame->SetDefaultDirectory(GetExportDir());
    ExportedTablesFrame->LoadObjects(m_exportObjects.get());
}

// Prepares the later steps for the chosen format. The tabs are adjusted on each pass; checking
// paths, loading the object lists and proposing a file name happen only when the step was changed.
bool TfmExportWizard::ValidateExportType()
{
    const int format = GetExportType();
    const int dataFormats = pcExportOptions->indexOf(DataFormatFrame);
    const int typeOptions = pcExportOptions->indexOf(tsExportTypeOptions);
    const int performance = pcExportOptions->indexOf(tsPerformanceOptions);
    pcExportOptions->setTabVisible(dataFormats, ExportTypeStoresDataFormats(format));
    pcExportOptions->setTabVisible(typeOptions, true);
    pcExportOptions->setTabVisible(performance, ExportTypeHasPerformanceOptions(format));
    pcExportOptions->setTabVisible(pcExportOptions->indexOf(ExportFileOptionsFrame), true);
    ExportFileOptionsFrame->SetExportType(format);
    pcExportOptions->setTabText(typeOptions,
                                FormatNamedText(QStringLiteral("sOutputFormatOptions"),
                                                QStringLiteral("%s Options"),
                                                {GetExportTypeName(format)}));
    // The tab showing may just have been hidden. The first visible one in this order takes its
    // place, which is the format's own tab, as that is always shown.
    if (!pcExportOptions->isTabVisible(pcExportOptions->currentIndex())) {
        for (int index : {typeOptions, dataFormats, performance}) {
            if (pcExportOptions->isTabVisible(index)) {
                pcExportOptions->setCurrentIndex(index);
                break;
            }
        }
    }
    int shown = 0;
    for (int index : {typeOptions, dataFormats, performance})
        shown += pcExportOptions->isTabVisible(index) ? 1 : 0;
    pcExportOptions->tabBar()->setVisible(shown >= 2);
    ExportProgressFrame->ShowLog(IsToolExport());
    if (IsStepChanged()) {
        // Comes before the object lists are loaded, so a wrong path is reported without waiting
        // for them.
        if (!CheckExportPaths())
            return false;
        // The format, base folder and subfolder flag are put in place before LoadObjects fills the
        // list from the database and ticks the objects chosen earlier.
        SelectObjectsFrame->SetExportType(format);
        SelectObjectsFrame->BaseExportDir = cbBlobExportDir->currentText();
        SelectObjectsFrame->BlobSeparateDirs = cbBlobTableSeparateDirs->isChecked();
        SelectObjectsFrame->LoadObjects(m_database.get(), *m_exportObjects);
        if (!ConfirmDroppedObjects())
            return false;
        TExportOptionsPage *options = FormatOptionsPage();
        // The proposed result file is named after the database: "/data/shop.v2.db" gives
        // "shop.v2", since only the last suffix is cut. A connection without a usable name gives
        // "new_database".
        QString base = QFileInfo(GetConnectFrame()->GetDatabaseName()).completeBaseName();
        if (base.isEmpty())
            base = QStringLiteral("new_database");
        // On the way to an immediate run the pages pass by unseen: a loaded project that names
        // no file for its single-file format gets none proposed there, so Next on the options
        // page stops the walk and asks for it, and no run writes into a file nobody chose.
        // Stepping through the pages, the proposal shows where the file is chosen.
        const TProjectInfo *loaded = GetLoadedProject();
        const bool unseenMissingFile = WalkingToRun() && loaded
                                       && loaded->GetExportTypeCode() == format
                                       && !loaded->ExportFileProblemText().isEmpty();
        if (!unseenMissingFile)
            options->SetDefaultFileName(MakeFileName(Options()->WorkDirectory, base, QString()));
        // Reached only when no check refused. A refused step stays marked changed, so the next try
        // goes through all the checks again.
        MarkStepDone();
    }
    return true;
}

// ---- Connection ----

void TfmExportWizard::StartConnection()
{
    // The previous database goes first (it disconnects on this thread, where it lives).
    m_database.reset();
    // Reset together with the database, so that a failed or cancelled attempt leaves the form
    // plainly unconnected. The rest of the class counts on m_connected being true only while
    // m_database is set.
    m_connected = false;
    ++m_connectionCount;
    TBaseConnectFrame *frame = GetConnectFrame();
    std::unique_ptr<TCoreDatabase> database = frame->CreateDatabase();
    // The flag is shared between this function and the job. The job holds its own reference, so
    // writing to it stays valid even if this function has already returned, and the atomic type
    // allows the two to be on different threads.
    auto connected = std::make_shared<std::atomic<bool>>(false);
    QString error;
    TDatabaseJobResult result = TDatabaseJobResult::Failed;
    // The database moves into the job and comes back as the return value, so it has one owner at
    // each moment. Until the result has been checked it is kept in a local, not in m_database.
    std::unique_ptr<TCoreDatabase> handed = frame->RunDatabaseJobHandOver(
        std::move(database),
        [connected](TCoreDatabase &db) {
            if (!db.Connect())
                return;   // refused without an error: the wizard stays, silently
            *connected = true;
            // The table and view lists are read in the same job as the connect, so that time is
            // also spent under the progress text. Views are asked for only where the database has
            // them.
            db.Tables().RefreshList();
            if (db.SupportsViews())
                db.Views().RefreshList();
        },
        WizardText("sConnectingToDB", "Connecting to the database..."), error, result);
    if (result == TDatabaseJobResult::Failed) {
        ShowError(error);
        return;
    }
    // Two cases end quietly here: the job did not run to its end, or it did but Connect refused
    // without an error. The returned database is dropped with the local, and ValidateActivePage
    // stays on the step.
    if (result != TDatabaseJobResult::Done || !*connected)
        return;
    // Both members are set before ConnectionDone, which already uses m_database.
    m_database = std::move(handed);
    m_connected = true;
    ConnectionDone();
}

// Fits the performance options to the database just opened: the isolation levels it supports, and
// forward-only cursors only if it has them. A loaded project's wishes are honoured as far as the
// database allows.
void TfmExportWizard::ConnectionDone()
{
    cbSourceDBIsolationlevel->clear();
    // Walks the enumeration from tilDefault to tilSerializable as numbers, so the levels must stay
    // consecutive and these two must stay its ends.
    for (int level = tilDefault; level <= tilSerializable; ++level) {
        const auto l = TTransactionIsolationLevel(level);
        if (m_database->SupportsIsolationLevel(l))
            cbSourceDBIsolationlevel->addItem(IsolationLevelName(l));
    }
    const TProjectInfo *loaded = GetLoadedProject();
    if (cbSourceDBIsolationlevel->count() > 0) {
        // findText gives -1 for a level this database lacks, which leaves nothing chosen; the next
        // step then takes the first level. A list with entries therefore always ends with one
        // selected.
        if (loaded)
            cbSourceDBIsolationlevel->setCurrentIndex(cbSourceDBIsolationlevel->findText(
                loaded->PerformanceOptions()->IsolationLevel));
        if (cbSourceDBIsolationlevel->currentIndex() < 0)
            cbSourceDBIsolationlevel->setCurrentIndex(0);
        cbUseTransactions->setEnabled(true);
    } else {
        // Without any level there are no transactions to offer. The tick is removed too, because
        // SaveProjectTo stores it even from a disabled box.
        cbSourceDBIsolationlevel->setCurrentIndex(-1);
        cbUseTransactions->setEnabled(false);
        cbUseTransactions->setChecked(false);
    }
    // Without a loaded project the cursor option is switched on wherever the database supports it.
    // With one, the project's own choice is needed as well.
    cbUseForwardOnlyCursors->setChecked(
        m_database->SupportsForwardOnlyCursor()
        && (!loaded || loaded->PerformanceOptions()->ForwardCursor));
    UpdatePerformanceControls();
}

// Derives the enabled state of the dependent controls from the boxes above them. It only reads the
// boxes and never ticks them, so it can be called at any time and as often as needed.
void TfmExportWizard::UpdatePerformanceControls()
{
    // A ticked box that is itself disabled counts as off, so its dependents do not stay editable
    // beneath it.
    const bool transactions = cbUseTransactions->isChecked() && cbUseTransactions->isEnabled();
    laIsolationLevel->setEnabled(transactions);
    cbSourceDBIsolationlevel->setEnabled(transactions);
    const bool threads = cbUseMultipleThreads->isChecked() && cbUseMultipleThreads->isEnabled();
    laMaxThreadCount->setEnabled(threads);
    edMaxThreadCount->setEnabled(threads);
    laExportTimeout->setEnabled(cbUseExportTimeout->isChecked());
    edExportTimeout->setEnabled(cbUseExportTimeout->isChecked());
}

// ---- Projects ----

int TfmExportWizard::RefreshQueryParameters()
{
    // Rereads the parameters of each query from its SQL and returns how many were not known
    // before. If a query stored "a" and "b" and its SQL now has "b" and "c", the result is 1: "c"
    // is new, "b" takes over its stored value and "a" is gone. Without a database nothing is
    // parsed and the result is 0.
    int newOnes = 0;
    if (!m_database)
        return newOnes;
    for (int i = 0; i < m_exportObjects->Count(); ++i) {
        TExportedObjectInfo *object = m_exportObjects->GetItem(i);
        if (object->ObjType != eotQuery)
            continue;
        // The query is made with qfParseParams to obtain its parameter list; its rows are not read
        // here. The SQL lines are joined with line breaks, so a "--" comment ends where its line
        // ends.
        std::unique_ptr<TDataSet> dataSet =
            m_database->CreateQuery(object->QuerySQL.join(QLatin1Char('\n')), qfParseParams);
        TQueryParameters found;
        GetDataSetParameters(dataSet.get(), &found);
        TCoreDatabase::ReleaseDataSet(dataSet);
        // Counted before the stored list is replaced below; afterwards each parameter found would
        // already be known, and the count would be 0.
        for (int k = 0; k < found.Count(); ++k)
            newOnes += object->QueryParams()->FindParam(found.GetItem(k)->Name) ? 0 : 1;
        // The stored values go into the fresh list first, and then that list replaces the stored
        // one. The other way round, the values would be lost.
        TakeStoredParameterValues(&found, object->QueryParams());
        object->QueryParams()->Assign(&found);
    }
    return newOnes;
}

bool TfmExportWizard::AskQueryParameters(bool onlyNew)
{
    // Every kind, a plain ODBC data source too: the run binds the markers the SQL has, and
    // each one gets the value asked here, never one nobody gave.
    if (!m_database)
        return true;
    // Refreshing comes first, so that the dialog shows the parameters the SQL has now. With
    // onlyNew set, the dialog is skipped when no unknown parameter turned up.
    const int newOnes = RefreshQueryParameters();
    if (onlyNew && newOnes == 0)
        return true;
    // One dialog covers all objects, so the first query with parameters is enough to open it, and
    // the search ends there. False means the user cancelled. Without such a query the answer is
    // true.
    for (int i = 0; i < m_exportObjects->Count(); ++i) {
        const TExportedObjectInfo *object = m_exportObjects->GetItem(i);
        if (object->ObjType == eotQuery && object->QueryParams()->Count() > 0)
            return ShowQueryParametersDialog(m_exportObjects.get());
    }
    return true;
}

bool TfmExportWizard::PrepareProjectSave()
{
    // The values given for the run are saved as they are; only a parameter nobody gave a
    // value yet is asked here.
    return AskQueryParameters(true);
}

void TfmExportWizard::ProjectFolderChanged()
{
    GetConnectFrame()->SetFileFolder(ProjectFolder());
}

void TfmExportWizard::MoveProjectPaths(TBaseProject *project, const QString &from,
                                       const QString &to)
{
    // A project of another type has no paths this wizard knows and is passed over.
    if (auto *p = qobject_cast<TProjectInfo *>(project))
        RebaseProjectPaths(*p, from, to);
}

// Carries the paths typed on the pages along when the folder they count from changes from one to
// the other. It covers the database and key files, both folder boxes, the objects' own folders and
// the single result file. Each of these places holds its own copy, so a new page with a path has
// to be added here.
void TfmExportWizard::MovePagePaths(const QString &from, const QString &to)
{
    // A scratch connection is filled with the kind and the paths, so that the same rebasing
    // function serves pages and projects. The kind goes in too, since whether the database name is
    // a file depends on it.
    TBaseConnectFrame *frame = GetConnectFrame();
    TDatabaseConnectionInfo connection;
    connection.SetConnectionKind(GetConnectionType());
    connection.DBName = frame->GetDatabaseName();
    auto *host = frame->QueryFrameInterface<ISSHFrameHost>();
    auto *ssh = frame->QueryFrameInterface<ISSHSettingsFrame>();
    const bool useSSH = host && ssh && host->GetUseSSH();
    if (useSSH)
        connection.SSHPrivateKey = ssh->GetPrivateKey();
    RebaseConnectionPaths(connection, from, to);
    // Written back only when it differs. A server's database name or an unmoved file is not set
    // again on the page.
    if (connection.DBName != frame->GetDatabaseName())
        frame->SetDatabaseName(connection.DBName);
    if (useSSH && connection.SSHPrivateKey != ssh->GetPrivateKey())
        ssh->SetPrivateKey(connection.SSHPrivateKey);
    for (TMRUEdit *combo : {cbExportDir, cbBlobExportDir}) {
        const QString folder = combo->Text().trimmed();
        if (!folder.isEmpty())
            combo->SetText(RebasedPath(folder, from, to));
    }
    // The two later steps were given the folder when they were last loaded. They are updated
    // directly, as the move does not lead through ValidateExportType.
    SelectObjectsFrame->BaseExportDir = cbBlobExportDir->Text().trimmed();
    ExportedTablesFrame->SetDefaultDirectory(GetExportDir());
    for (int i = 0; i < m_exportObjects->Count(); ++i) {
        TExportedObjectInfo *object = m_exportObjects->GetItem(i);
        if (!object->ExportDir.isEmpty())
            object->ExportDir = RebasedPath(object->ExportDir, from, to);
    }
    // The single result file is the format page's: through a project and back.
    const int format = GetExportType();
    if (ExportTypeHasSingleFile(format)) {
        // The options page has no access to its file name that fits every format, so a scratch
        // project carries it: the page writes into it, the path is moved, and the page reads it
        // back. The options must be created for this format before the page writes to them.
        TProjectInfo file;
        file.SetExportTypeCode(format);
        file.RecreateExportOptions();
        TExportOptionsPage *page = FormatOptionsPage();
        page->SaveToProject(file);
        // With no file chosen yet there is nothing to move, and an empty name must not turn into a
        // path.
        if (!file.ExportFile.isEmpty()) {
            file.ExportFile = RebasedPath(file.ExportFile, from, to);
            page->LoadFromProject(file);
        }
    }
}

// Collects the state of all pages into the project; Execute gets its run project and the save
// commands get theirs this way. Paths are written as typed and may be relative. False means only
// that the project is of another type.
bool TfmExportWizard::SaveProjectTo(TBaseProject *project)
{
    auto *p = qobject_cast<TProjectInfo *>(project);
    if (!p)
        return false;
    TDatabaseConnectionInfo *db = p->DatabaseConnection();
    TBaseConnectFrame *frame = GetConnectFrame();
    db->SetConnectionKind(GetConnectionType());
    db->DBName = frame->GetDatabaseName();
    db->ConnectTimeout = frame->GetConnectionTimeout();
    db->CommandTimeout = frame->GetCommandTimeout();
    db->UseSpecAuth = frame->GetSpecAuth();
    db->Login = frame->GetLogin();
    db->Host = frame->GetHost();
    db->Port = frame->GetPort();
    db->ConnectAs = frame->GetConnectAs();
    if (const TProjectInfo *loaded = GetLoadedProject()) {
        // An unchanged password keeps the stored form the file has.
        db->Password = loaded->DatabaseConnection()->Password;
        db->SSHPassword = loaded->DatabaseConnection()->SSHPassword;
    }
    db->SetPlainPassword(frame->GetPassword());
    if (auto *host = frame->QueryFrameInterface<ISSHFrameHost>()) {
        db->SSHEnable = host->GetUseSSH();
        auto *ssh = frame->QueryFrameInterface<ISSHSettingsFrame>();
        // The SSH values are written only while the tunnel is on; with it off, just the switch
        // itself is stored.
        if (db->SSHEnable && ssh) {
            db->SSHHost = ssh->GetHost();
            db->SSHPort = ssh->GetPort();
            db->SSHLogin = ssh->GetLogin();
            db->SetPlainSSHPassword(ssh->GetPassword());
            db->SSHPrivateKey = ssh->GetPrivateKey();
            db->SSHKeyAuth = ssh->GetKeyAuth();
        }
    }
    const int format = GetExportType();
    // The format code must be set before RecreateExportOptions below, which makes the writer
    // options belonging to that code.
    p->SetExportTypeCode(format);
    p->ExportDir = GetExportDir();
    p->DeleteExistingExportFiles = ExportFileOptionsFrame->GetDeleteExistingFiles();
    p->AddDateToFilenames = ExportFileOptionsFrame->GetAddExportDate();
    p->FilenameDateTemplate = ExportFileOptionsFrame->GetFilenameTemplate();
    p->BlobFileTemplate = cbBlobFilenameTemplate->currentText();
    p->RecreateExportOptions();
    if (p->ExportOptions() && IsExternalToolExportType(format))
        p->ExportOptions()->setProperty("UtilityLocation", GetToolPath());
    // What no page shows of a loaded project's writer options goes back unchanged.
    if (p->ExportOptions() && m_loadedOptions && m_loadedOptionsFormat == format)
        p->ExportOptions()->Assign(m_loadedOptions.get());
    // Comes after the loaded options have been copied in, so that what the page shows wins over
    // what the file had. The data formats follow for the same reason.
    FormatOptionsPage()->SaveToProject(*p);
    if (p->ExportOptions() && ExportTypeStoresDataFormats(format))
        DataFormatFrame->SaveFormats(*p->ExportOptions()->DataFormats());
    TPerformanceOptions *performance = p->PerformanceOptions();
    performance->UseTransaction = cbUseTransactions->isChecked();
    performance->IsolationLevel = cbSourceDBIsolationlevel->currentText();
    performance->ForwardCursor = cbUseForwardOnlyCursors->isChecked();
    performance->UseMultipleThreads = cbUseMultipleThreads->isChecked();
    performance->ThreadCount = edMaxThreadCount->value();
    performance->UseExportTimeout = cbUseExportTimeout->isChecked();
    performance->ExportTimeout = edExportTimeout->value();
    // Brings each query's parameters in line with its SQL before the objects are copied into the
    // project. The number returned is not needed here, as the asking is done elsewhere.
    RefreshQueryParameters();
    p->ExportTables()->Assign(m_exportObjects.get());
    return true;
}

// Shows a loaded project on the pages. The order matters: the connection kind comes before the
// connection values, the format list before the format, and the format before its options page.
// The project is only read. Everything kept for later is copied, so it need not outlive the call.
void TfmExportWizard::LoadProjectFrom(TBaseProject *project)
{
    auto *p = qobject_cast<TProjectInfo *>(project);
    if (!p)
        return;
    const TDatabaseConnectionInfo *db = p->DatabaseConnection();
    SetConnectionType(db->GetConnectionKind());
    TBaseConnectFrame *frame = GetConnectFrame();
    frame->SetDatabaseName(db->DBName);
    frame->SetConnectionTimeout(db->ConnectTimeout);
    frame->SetCommandTimeout(db->CommandTimeout);
    frame->SetSpecAuth(db->UseSpecAuth);
    frame->SetLogin(db->Login);
    QStringList unreadable;
    // A stored password that cannot be decoded must not stop the rest of the project from loading.
    // The password is left empty, the reason is collected, and all reasons are shown in one
    // warning at the end.
    auto plain = [&unreadable](const std::function<QString()> &decode) {
        try {
            return decode();
        } catch (const Exception &e) {
            unreadable << e.Message();
            return QString();
        }
    };
    frame->SetPassword(plain([db] { return db->PlainPassword(); }));
    frame->SetHost(db->Host);
    frame->SetPort(db->Port);
    frame->SetConnectAs(db->ConnectAs);
    if (auto *host = frame->QueryFrameInterface<ISSHFrameHost>()) {
        host->SetUseSSH(db->SSHEnable);
        auto *ssh = frame->QueryFrameInterface<ISSHSettingsFrame>();
        // The switch is read back after being set, so the values are filled in only if the frame
        // has really turned the tunnel on.
        if (host->GetUseSSH() && ssh) {
            ssh->SetHost(db->SSHHost);
            ssh->SetPort(db->SSHPort);
            ssh->SetLogin(db->SSHLogin);
            // The stored form is decoded as the database password is.
            ssh->SetPassword(plain([db] { return db->PlainSSHPassword(); }));
            ssh->SetPrivateKey(db->SSHPrivateKey);
            ssh->SetKeyAuth(db->SSHKeyAuth);
        }
    }
    m_exportObjects->Assign(p->ExportTables());
    // The new connection kind may allow other dump utilities. Without this, SetExportType would
    // find no button for such a format and would leave the old choice standing.
    UpdateFormatList();
    SetExportType(p->GetExportTypeCode());
    SetExportDir(p->ExportDir);
    ExportFileOptionsFrame->SetExportType(p->GetExportTypeCode());
    ExportFileOptionsFrame->SetDeleteExistingFiles(p->DeleteExistingExportFiles);
    ExportFileOptionsFrame->SetAddExportDate(p->AddDateToFilenames);
    // A project without a date template keeps the one the page already shows.
    if (!p->FilenameDateTemplate.isEmpty())
        ExportFileOptionsFrame->SetFilenameTemplate(p->FilenameDateTemplate);
    // The cached pages still hold the options of the earlier project or of the user; without this,
    // a format not used by the new project would show them later.
    ClearFormatPages();
    m_loadedOptions.reset();
    if (p->ExportOptions()) {
        // A private copy of the writer options is kept with its format code. SaveProjectTo starts
        // from this copy when the format is still the same, which keeps options no page shows.
        // After a change of format the copy does not fit and is not used.
        m_loadedOptions.reset(CreateExportOptions(p->GetExportTypeCode()));
        m_loadedOptionsFormat = p->GetExportTypeCode();
        if (m_loadedOptions)
            m_loadedOptions->Assign(p->ExportOptions());
        // The page is looked up through the checked format button, so SetExportType must already
        // have run for the page and the project to match.
        FormatOptionsPage()->LoadFromProject(*p);
        if (ExportTypeStoresDataFormats(p->GetExportTypeCode()))
            DataFormatFrame->LoadFormats(*p->ExportOptions()->DataFormats());
        if (IsBlobExportType(GetExportType()))
            cbBlobFilenameTemplate->setCurrentText(p->BlobFileTemplate);
        // A project's own utility path is kept in the project and never run: the path here
        // stays the one of this machine's options.
    }
    const TPerformanceOptions *performance = p->PerformanceOptions();
    if (!m_connected) {
        // The levels come with a connection; until then the project's own is kept.
        cbSourceDBIsolationlevel->clear();
        if (!performance->IsolationLevel.isEmpty())
            cbSourceDBIsolationlevel->addItem(performance->IsolationLevel);
    } else {
        // On an open connection the list holds only levels the database supports. A project's
        // level that is not among them leaves the present choice as it is.
        const int level = cbSourceDBIsolationlevel->findText(performance->IsolationLevel);
        if (level >= 0)
            cbSourceDBIsolationlevel->setCurrentIndex(level);
    }
    cbUseTransactions->setChecked(performance->UseTransaction);
    cbUseForwardOnlyCursors->setChecked(performance->ForwardCursor);
    // The tick is taken over only where the format allows threads. SetExportType above has already
    // brought the enabled state of the box up to date.
    cbUseMultipleThreads->setChecked(performance->UseMultipleThreads
                                     && cbUseMultipleThreads->isEnabled());
    // A stored count of 0 or less counts as not set and gives 4, the value a new wizard shows; the
    // timeout below falls back to 60 minutes in the same way.
    edMaxThreadCount->setValue(performance->ThreadCount > 0 ? performance->ThreadCount : 4);
    cbUseExportTimeout->setChecked(performance->UseExportTimeout);
    edExportTimeout->setValue(performance->ExportTimeout > 0 ? performance->ExportTimeout : 60);
    UpdatePerformanceControls();
    LoadExportedFields();
    // A project just loaded has not been connected or checked. Marking the step changed makes the
    // next pass through the steps connect again, even if another database is still open.
    MarkStepChanged();
    // Shown last, when the pages are filled in completely, since the message box lets other events
    // run while it is open.
    if (!unreadable.isEmpty())
        ShowWarning(unreadable.join(QLatin1Char('\n')));
}

// Fills two lists that belong together by index: the caption at each position names the page at
// the same position. The last entry, the immediate start, has no step number and leads to the
// progress page.
void TfmExportWizard::GetPageList(QStringList &captions, QList<QWidget *> &pages)
{
    const std::pair<int, QWidget *> steps[] = {
        {2, tsSourceDatabaseConnection}, {3, tsExportType}, {4, tsSourceTables},
        {5, tsExportedFields}, {6, tsOptions}, {7, tsSummary},
    };
    for (const auto &[number, page] : steps) {
        captions << FormatNamedText(QStringLiteral("sWizardStep"), QStringLiteral("Step %d. %s"),
                                    {number, PageCaption(page)});
        pages << page;
    }
    captions << WizardText("sStartExport", "Start export process immediately");
    pages << tsFinish;
}

// Decides whether the form may close now. During a run it answers no even if the user agrees to
// stop, and the form is closed again from Execute once the run has ended. Otherwise it asks for
// confirmation, if the options want that, and disconnects.
bool TfmExportWizard::CanClose()
{
    if (IsBusy()) {
        if (!ConfirmYesNo(WizardText("sStopOnExitQuestion",
                                     "Data export is in the process now. Do you wish to stop "
                                     "the process and exit?")))
            return false;
        // Tested a second time because the run goes on while the question is open and may have
        // ended in the meantime. In that case there is nothing to abort, and the form can close at
        // once.
        if (IsBusy()) {
            // The end of the run closes the form.
            m_closeAfterRun = true;
            m_engine->Abort();
            return false;
        }
        return true;
    }
    // A close that the user already agreed to during the run is not questioned again.
    if (!m_closeAfterRun && Options()->ConfirmExit) {
        bool checked = false;
        const QString title = GetAppConsts() ? GetAppConsts()->GetTitle() : QString();
        const int answer = MessageCheckDlg(
            FormatNamedText(QStringLiteral("sQuitAppFmt"),
                            QStringLiteral("Are you sure you wish to quit %s?"), {title}),
            mtConfirmation, mbYesNo, checked,
            WizardText("sQuitWoQuestions", "Quit without confirmation"));
        if (answer != mrYes)
            return false;
        // The tick for quitting without questions counts only together with Yes; after No the
        // method has returned and the option stays as it was.
        Options()->ConfirmExit = !checked;
    }
    if (m_database && m_database->GetConnected())
        m_database->Disconnect();
    return true;
}

// Only asks the engine to stop and returns at once. The loop in Execute sees the end of the run,
// and Ending() then keeps it from showing any result.
void TfmExportWizard::StopForExit()
{
    if (m_engine)
        m_engine->Abort();
}

// ---- The run ----

void TfmExportWizard::PrepareProgress()
{
    // Fixed once for the whole run, because OnProgressMessage uses it to decide between log lines
    // and table rows.
    m_runIsTool = IsToolExport();
    ExportProgressFrame->ShowLog(m_runIsTool);
    if (m_runIsTool) {
        ExportProgressFrame->reLogProgress->clear();
        return;
    }
    // Names and files are listed in the order of m_exportObjects. Progress events carry an object
    // index that is used as the row number, so this order must match the one the engine counts by.
    QStringList names, files;
    for (int i = 0; i < m_exportObjects->Count(); ++i) {
        names << m_exportObjects->GetItem(i)->TableName;
        files << m_exportObjects->GetItem(i)->FileName;
    }
    ExportProgressFrame->Prepare(names, files, ExportTypeHasFilePerObject(GetExportType()));
}

// Switches the form between running and idle: the Next button becomes Stop or Start Export,
// context menus are off during the run, and the timer follows. Calling it twice with the same
// value does no harm, which Execute relies on at the end of a run.
void TfmExportWizard::SetRunning(bool running)
{
    aStopExport->setEnabled(running);
    SetNextAction(running ? aStopExport : aFinish);
    ExportProgressFrame->tlProgress->setContextMenuPolicy(running ? Qt::NoContextMenu
                                                                  : Qt::CustomContextMenu);
    ExportProgressFrame->reLogProgress->setContextMenuPolicy(
        running ? Qt::NoContextMenu : Qt::CustomContextMenu);
    if (running)
        ProgressTimer->start();
    else
        ProgressTimer->stop();
    alMainUpdate();
}

// Carries out one export and returns when it is over. The window stays alive meanwhile through a
// nested event loop, so clicks on Stop, closing the form and progress events are handled inside
// this call.
void TfmExportWizard::Execute()
{
    PrepareProgress();
    // The engine is made before SetRunning turns the Next button into Stop, so that a click on
    // Stop finds an engine to abort.
    m_engine = std::make_unique<TExportEngine>();
    SetRunning(true);
    m_lastResultFiles.clear();
    // Whatever happens below, the run ends here: engine gone, buttons back.
    struct TRunEnd
    {
        // The object's destructor does the cleaning up, so it covers each early return below as
        // well as an exception.
        TfmExportWizard *Form;
        ~TRunEnd()
        {
            if (Form->m_engine) {
                // The receiver is taken off before the stop, and the engine is waited for before
                // it is destroyed. After a normal run it has already ended, and the inner part is
                // skipped.
                Form->m_engine->SetProgressReceiver(nullptr);
                if (Form->m_engine->IsRunning()) {
                    Form->m_engine->Abort();
                    Form->m_engine->WaitFor();
                }
            }
            // Events posted earlier may still be waiting in the queue. They are delivered now, so
            // that the list of result files read next is complete.
            QCoreApplication::sendPostedEvents(Form, TExportProgressEvent::EventType());
            Form->m_lastResultFiles = Form->ExportProgressFrame->Model->ResultFiles();
            // The engine goes before the buttons change back, so the form is no longer in a run
            // when the actions are refreshed.
            Form->m_engine.reset();
            Form->SetRunning(false);
        }
    } runEnd{this};

    m_engine->Database = m_database.get();
    m_engine->SetProgressReceiver(this);
    const QString tool = ToolOf(GetExportType());
    // The program to run is the one from this form's path box, checked by CheckExportPaths when
    // the step was left; a path stored in a project is not used for it.
    if (!tool.isEmpty())
        m_engine->SetToolProgram(tool, GetToolPath());
    // The parameters are asked once for the run; their values stay for a save after it.
    if (!AskQueryParameters(false))
        return;   // the query parameters were cancelled: nothing runs, nothing is reported
    // The run works on a project of its own made from the pages, so resolving its paths to whole
    // ones in the next steps does not alter what a later save writes.
    auto project = std::make_unique<TProjectInfo>();
    if (!MakeProject(project.get()))
        return;
    ResolveProjectPaths(*project, ProjectFolder());
    // Cleared for this run; CanClose sets it if the user asks to leave while the run is going on.
    m_closeAfterRun = false;
    // Started just before the engine, as progress events may arrive from then on and their times
    // are measured from this point.
    m_startTick.start();
    m_engine->Start(project.get());
    bool timedOut = false;
    {
        // Polls the engine every 50 ms and leaves when it has ended or its time is up. A plain
        // WaitFor here would block this thread, and neither progress events nor the Stop button
        // would work.
        QEventLoop loop;
        QTimer check;
        check.setInterval(50);
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (!m_engine->IsRunning()) {
                // An ended run is tested first, so a run that finishes just as its time runs out
                // counts as finished, not as timed out.
                loop.quit();
            } else if (m_engine->IsTimedOut(Clock())) {
                m_engine->Abort();
                timedOut = true;
                loop.quit();
            }
        });
        check.start();
        loop.exec();
    }
    // The Stop button turns into Start Export: the focus it had goes to the progress table,
    // so that the key that closes the result dialog does not start the run again.
    if (bNext->hasFocus() || !focusWidget())
        ExportProgressFrame->tlProgress->setFocus(Qt::OtherFocusReason);
    // After a timeout the engine has only been asked to stop. Its end is awaited here, before the
    // counts and results are read.
    m_engine->WaitFor();
    if (Ending())
        return;   // the program ends: nothing is shown
    // The run is over before its report: under the result dialog the buttons are those of a
    // finished run, Stop gone.
    SetRunning(false);
    if (timedOut)
        ShowWarning(WizardText("sAbortedByTimeout", "Export has been aborted by timeout!"));
    // The last events can still be queued when the engine has ended; without delivering them, the
    // final rows and files would be missing from the report.
    QCoreApplication::sendPostedEvents(this, TExportProgressEvent::EventType());
    m_lastResultFiles = ExportProgressFrame->Model->ResultFiles();
    ShowCompletion(project.get(), timedOut);
    // Closing waits for the next turn of the event loop, when Execute has returned and the engine
    // is gone. Closing directly from here would destroy or question the form in the middle of its
    // own run.
    if (m_closeAfterRun)
        QTimer::singleShot(0, this, &QWidget::close);
}

// Progress comes as posted events, so the pages are updated on the form's own thread even though
// the work is done elsewhere. The type is compared before the cast, which is valid only for that
// event type.
bool TfmExportWizard::event(QEvent *event)
{
    if (event->type() == TExportProgressEvent::EventType()) {
        OnProgressMessage(*static_cast<TExportProgressEvent *>(event));
        return true;
    }
    return TfmBaseWizard::event(event);
}

void TfmExportWizard::OnProgressMessage(const TExportProgressEvent &event)
{
    const int state = event.State();
    // A dump utility reports text, not objects. Its output and error lines go to the log, and its
    // other states and empty texts are dropped.
    if (m_runIsTool) {
        if ((state == epsToolOutput || state == epsToolError) && !event.Text.isEmpty())
            ExportProgressFrame->AddLogLine(event.Text, state == epsToolError);
        return;
    }
    // The timer is invalid until the first run has started it, and 0 is used then.
    const qint64 tick = m_startTick.isValid() ? m_startTick.elapsed() : 0;
    if (ExportProgressFrame->Model->ApplyProgress(event.ObjectIndex(), state, event.Value,
                                                  event.Text, tick, Clock()))
        ExportProgressFrame->ObjectEnded();
    // The table follows the run by selecting the object being prepared, which also refreshes the
    // actions that depend on the current row.
    if (state == epsPreparing)
        ExportProgressFrame->tlProgress->setCurrentIndex(
            ExportProgressFrame->Model->index(event.ObjectIndex(), 0));
}

// Reports the end of a run and offers to open its results. The counts pick the dialog: 3 of 5
// objects done gives the completion dialog with a warning, 0 of 5 a plain warning, and 0 of 5
// after a stop by the user just information.
void TfmExportWizard::ShowCompletion(TProjectInfo *project, bool timedOut)
{
    const TExportRunCounts counts = m_engine->RunCounts();
    const QString text = GetExportSummaryText(counts, timedOut, m_startTick.elapsed());
    const int format = project->GetExportTypeCode();
    // A dump utility has no object count to go by; exit code 0 without an interruption is what
    // counts as success.
    const bool toolDone = counts.ExternalTool && !counts.Interrupted && counts.ExitCode == 0;
    // A run that says "completed with error(s)" warns; a stopped one only informs.
    const bool withErrors =
        !timedOut && !counts.Interrupted
        && (counts.ExternalTool ? !counts.ToolError.isEmpty() || counts.ExitCode != 0
                                : counts.ObjectsCompleted != counts.ObjectCount);
    // The completion dialog, with its offer to open the results, appears only if something was
    // produced. The choice to open single files is given only for formats that write one file per
    // object.
    if (counts.ObjectsCompleted > 0 || toolDone) {
        bool openFiles = false, openFolder = false;
        const bool ok = ExportTypeHasFilePerObject(format)
                            ? ShowExportCompleted(text, openFiles, openFolder, withErrors)
                            : ShowExportCompletedNoFiles(text, openFolder, withErrors);
        if (ok) {
            QStringList paths;
            // The folder is listed before the files, and all paths go to OpenLocals in one call,
            // so failures to open them end up in one message.
            if (openFolder)
                paths << ExportFolderOf(project);
            if (openFiles)
                paths << ResultFilesOf(project);
            OpenLocals(paths);
        }
    } else if (withErrors) {
        ShowWarning(text);
    } else {
        ShowInfo(text);
    }
    if (Options()->AskSaveProject)
        ProposeSaveProject();
}

QString TfmExportWizard::ExportFolderOf(const TProjectInfo *project) const
{
    // A single-file format has its result wherever the user put the file, so the folder is taken
    // from the file's path; the others use the project's export folder.
    const int format = project->GetExportTypeCode();
    return ExportTypeHasSingleFile(format) ? QFileInfo(project->ExportFile).absolutePath()
                                           : project->ExportDir;
}

QStringList TfmExportWizard::ResultFilesOf(const TProjectInfo *project) const
{
    QStringList files;
    for (const QString &name : m_lastResultFiles) {
        // A bare name such as "orders.csv" is placed in the project's export folder. A name that
        // is absolute or contains a slash already says where it is and is taken unchanged.
        const QString path = QFileInfo(name).isRelative() && !name.contains(QLatin1Char('/'))
                                 ? MakeFileName(project->ExportDir, name, QString())
                                 : name;
        // Names of files that are not on the disk are left out, so the desktop is not asked to
        // open something that was not written.
        if (QFileInfo::exists(path))
            files << path;
    }
    return files;
}

void TfmExportWizard::OpenExportedFile()
{
    OpenLocals(ExportProgressFrame->FocusedFiles());
}

// Saves what the progress page shows: the text of the log for a dump utility, the table for the
// other formats. A cancelled dialog writes nothing.
void TfmExportWizard::SaveLog()
{
    QFileDialog dialog(this, WizardText("sSaveLogTitle", "Save Log to File"));
    dialog.setObjectName(QStringLiteral("sdSaveLog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({WizardText("sTextFilesFilter", "Text Files (*.txt)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("exportlog.txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    if (ExportProgressFrame->LogShown()) {
        SaveTextWhole(file, ExportProgressFrame->reLogProgress->toPlainText());
        return;
    }
    // Only the columns visible at this moment are written, so the saved file matches the table on
    // the screen.
    QList<int> columns;
    for (int c = 0; c < TExportProgressModel::ColumnCount; ++c) {
        if (!ExportProgressFrame->tlProgress->isColumnHidden(c))
            columns << c;
    }
    SaveTreeListAsText(*ExportProgressFrame->Model, columns, file);
}
