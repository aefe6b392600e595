#pragma once

// The export wizard: the pages from the source connection to the export options, their
// checks on Next, the connection (made on a worker under a wait window, the database then
// handed to this thread), the writing of the pages into an export project and back, the
// settings that belong to exports, and the run with its progress page.
//
// The run: the engine's workers post their progress to this form; the run waits in a local
// event loop that checks every 50 ms whether the engine has ended or the project's time-out
// has passed (Clock gives the time, so tests can move it).

#include "wizard/BaseWizardF.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TBaseConnectFrame;
class TCoreDatabase;
class TExportEngine;
class TExportObjectList;
class TExportOptionsPage;
class TExportProgressEvent;
class TExportProgressFrame;
class TExportedFieldsFrame;
class TMRUEdit;
class TDataFormatFrame;
class TDataWriterProperties;
class TExportFileOptionsFrame;
class TSelectObjectsFrame;
class TProjectInfo;
class TcxFilenameEdit;

class TfmExportWizard : public TfmBaseWizard
{
    Q_OBJECT
public:
    explicit TfmExportWizard(QWidget *parent = nullptr);
    ~TfmExportWizard() override;

    // --- The descendant's part
    virtual int GetConnectionType() const = 0;
    virtual void SetConnectionType(int kind) = 0;
    virtual TBaseConnectFrame *GetConnectFrame() const = 0;

    int GetExportType() const;
    void SetExportType(int code);
    QString GetExportDir() const;
    void SetExportDir(const QString &folder);
    QString GetToolPath() const;
    TProjectInfo *GetLoadedProject() const;
    bool IsToolExport() const;
    /// The dump-utility formats the source kind allows follow the fixed ones.
    void UpdateFormatList();
    /// The utility's file and the export folder (asking whether to create it).
    bool CheckExportPaths();
    /// The format buttons in order, with their codes.
    const std::vector<std::pair<int, QRadioButton *>> &FormatButtons() const
    {
        return m_formatButtons;
    }

    /// The open source database (null before a successful connection).
    TCoreDatabase *Database() const { return m_database.get(); }
    /// Connection attempts made so far.
    int ConnectionCount() const { return m_connectionCount; }
    TExportObjectList *ExportObjects() const { return m_exportObjects.get(); }
    TExportEngine *Engine() const { return m_engine.get(); }
    /// Result files of the last run, each once.
    QStringList ResultFiles() const;
    /// The wall clock of the run (tests move it).
    std::function<QDateTime()> Clock;

    // --- Pages and controls
    QWidget *tsSourceDatabaseConnection = nullptr;
    QWidget *tsExportType = nullptr;
    QWidget *tsSourceTables = nullptr;
    QWidget *tsExportedFields = nullptr;
    QWidget *tsOptions = nullptr;
    QGroupBox *rgDataFormat = nullptr;
    QStackedWidget *pcExportPath = nullptr;
    QWidget *tsDefaultExportDir = nullptr;
    QWidget *tsExportFileName = nullptr;
    QWidget *tsExportBlobDir = nullptr;
    QWidget *tsExportMySQLDump = nullptr;
    QWidget *tsExportOraExport = nullptr;
    TMRUEdit *cbExportDir = nullptr;
    QPushButton *buSelectExportDir = nullptr;
    TMRUEdit *cbBlobExportDir = nullptr;
    QPushButton *bBrowseBlobFileDir = nullptr;
    QCheckBox *cbBlobTableSeparateDirs = nullptr;
    QComboBox *cbBlobFilenameTemplate = nullptr;
    QPushButton *buBlobFileTemplateMacros = nullptr;
    TcxFilenameEdit *edPathToMySQLDump = nullptr;
    TcxFilenameEdit *edPathToOraExport = nullptr;
    TSelectObjectsFrame *SelectObjectsFrame = nullptr;
    TExportedFieldsFrame *ExportedTablesFrame = nullptr;
    QTabWidget *pcExportOptions = nullptr;
    QWidget *tsExportTypeOptions = nullptr;
    QStackedWidget *pcFormatPages = nullptr;
    TDataFormatFrame *DataFormatFrame = nullptr;
    QWidget *tsPerformanceOptions = nullptr;
    TExportFileOptionsFrame *ExportFileOptionsFrame = nullptr;
    QCheckBox *cbUseTransactions = nullptr;
    QLabel *laIsolationLevel = nullptr;
    QComboBox *cbSourceDBIsolationlevel = nullptr;
    QCheckBox *cbUseForwardOnlyCursors = nullptr;
    QCheckBox *cbUseMultipleThreads = nullptr;
    QLabel *laMaxThreadCount = nullptr;
    QSpinBox *edMaxThreadCount = nullptr;
    QCheckBox *cbUseExportTimeout = nullptr;
    QLabel *laExportTimeout = nullptr;
    QSpinBox *edExportTimeout = nullptr;
    TExportProgressFrame *ExportProgressFrame = nullptr;
    QAction *aStopExport = nullptr;
    QTimer *ProgressTimer = nullptr;

    /// The options page of the selected format (made on first use).
    TExportOptionsPage *FormatOptionsPage();

protected:
    void InitializeForm() override;
    bool ValidateActivePage() override;
    void SetupProjectDialogs() override;
    void InitPages() override;
    void LoadSettings() override;
    void SaveSettings() override;
    bool CanFinish() const override;
    bool CanGoNext() const override;
    std::unique_ptr<TBaseOptions> CreateOptions() override;
    void Execute() override;
    bool IsBusy() const override { return m_engine != nullptr; }
    void ShowPreferences() override;
    bool SaveProjectTo(TBaseProject *project) override;
    void LoadProjectFrom(TBaseProject *project) override;
    void GetPageList(QStringList &captions, QList<QWidget *> &pages) override;
    bool CanClose() override;
    void StopForExit() override;
    void ProjectFolderChanged() override;
    bool PrepareProjectSave() override;
    void KeepActivePage() override;
    void MoveProjectPaths(TBaseProject *project, const QString &from, const QString &to) override;
    void MovePagePaths(const QString &from, const QString &to) override;
    void alMainUpdate() override;
    bool event(QEvent *event) override;

private:
    void BuildExportTypePage();
    void BuildOptionsPage();
    QWidget *BuildPerformancePage();
    void FormatChanged();
    void UpdateExportTypeTabOrder();
    bool ValidateExportType();
    /// After the objects page was filled again: true when it shows every chosen object, or
    /// the user agreed to drop those the source database or the format cannot give.
    bool ConfirmDroppedObjects();
    void StartConnection();
    void ConnectionDone();
    void UpdatePerformanceControls();
    void PrepareProgress();
    void SetRunning(bool running);
    void OnProgressMessage(const TExportProgressEvent &event);
    void ShowCompletion(TProjectInfo *project, bool timedOut);
    /// The folder "Open export folder" opens.
    QString ExportFolderOf(const TProjectInfo *project) const;
    /// The result files of the last run that exist, which "Open saved file(s)" opens.
    QStringList ResultFilesOf(const TProjectInfo *project) const;
    void SaveLog();
    void OpenExportedFile();
    void SelectExportDir();
    /// Prepares the fields page for the project's objects, format and folder.
    void LoadExportedFields();
    /// Reads each query's parameters from its SQL on the connection, keeping the types the
    /// project declares and the values given so far; answers how many had no value yet (the
    /// SQL names them, the query did not list them).
    int RefreshQueryParameters();
    /// The run's one question: the parameter dialog when a query has parameters (only for
    /// those without a value yet when \a onlyNew); false when it was cancelled.
    bool AskQueryParameters(bool onlyNew);
    void ClearFormatPages();

    std::unique_ptr<TExportObjectList> m_exportObjects;
    std::unique_ptr<TCoreDatabase> m_database;
    bool m_connected = false;
    int m_connectionCount = 0;
    std::unique_ptr<TExportEngine> m_engine;
    QElapsedTimer m_startTick;
    bool m_closeAfterRun = false;
    bool m_runIsTool = false;
    std::vector<std::pair<int, QRadioButton *>> m_formatButtons;
    std::map<int, TExportOptionsPage *> m_formatPages;
    /// The writer options of the loaded project, for what no page edits.
    std::unique_ptr<TDataWriterProperties> m_loadedOptions;
    int m_loadedOptionsFormat = 0;
    QStringList m_lastResultFiles;
};
