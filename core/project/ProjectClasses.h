#pragma once

// The export project: everything one export needs - the source connection, the exported
// objects, the export format with its options, output folder and file rules, performance
// settings. It stores itself: a project file is exactly its published values as storage XML,
// keys in declaration order.
//
// Loading looks ahead: ExportType is written after ExportOptions, so the project reads
// "ExportType" from the parsed tree first and creates the options class of that format before
// the options' keys are loaded.
//
// Passwords: Password and SSHPassword hold the stored form of the password coding; saving
// writes any value not yet in protected form protected, so no password reaches a file in
// clear. SSHPrivateKey holds a key file path; key text found there is saved protected too.

#include "core/project/BaseProject.h"
#include "core/project/ExportCommon.h"

#include "core/writers/CoreDataWriter.h"

/// The program that saved a project file.
class TApplicationInfo : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(QString Version MEMBER Version)
public:
    explicit TApplicationInfo(QObject *parent = nullptr);

    QString Name;
    QString Version;

};

/// Source connection of a project.
class TDatabaseConnectionInfo : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QString ConnectionType MEMBER ConnectionType)
    Q_PROPERTY(QString DBName MEMBER DBName)
    Q_PROPERTY(int ConnectTimeout MEMBER ConnectTimeout)
    Q_PROPERTY(int CommandTimeout MEMBER CommandTimeout)
    Q_PROPERTY(QString Login MEMBER Login)
    Q_PROPERTY(QString Password MEMBER Password)
    Q_PROPERTY(bool UseSpecAuth MEMBER UseSpecAuth)
    Q_PROPERTY(QString Host MEMBER Host)
    Q_PROPERTY(QString Port MEMBER Port)
    Q_PROPERTY(QString ConnectAs MEMBER ConnectAs)
    Q_PROPERTY(bool SSHEnable MEMBER SSHEnable)
    Q_PROPERTY(QString SSHHost MEMBER SSHHost)
    Q_PROPERTY(QString SSHPort MEMBER SSHPort)
    Q_PROPERTY(QString SSHLogin MEMBER SSHLogin)
    Q_PROPERTY(QString SSHPassword MEMBER SSHPassword)
    Q_PROPERTY(QString SSHPrivateKey MEMBER SSHPrivateKey)
    Q_PROPERTY(bool SSHKeyAuth MEMBER SSHKeyAuth)
public:
    explicit TDatabaseConnectionInfo(QObject *parent = nullptr);

    QString ConnectionType;
    QString DBName;
    int ConnectTimeout = 0;
    int CommandTimeout = 0;
    QString Login;
    /// Stored form (see the password coding); use PlainPassword to read it.
    QString Password;
    bool UseSpecAuth = false;
    QString Host;
    QString Port;
    QString ConnectAs;
    bool SSHEnable = false;
    QString SSHHost;
    QString SSHPort;
    QString SSHLogin;
    /// Stored form, as Password.
    QString SSHPassword;
    /// Path of the SSH private key file.
    QString SSHPrivateKey;
    bool SSHKeyAuth = false;

    /// The kind read from ConnectionType: "ODBC" 0, "OLEDB" 1, "ODBCFileDSN" 2, "SQLServer"
    /// 3, "MySQL" 4, "Access" 5, "Oracle" 6 (any case); every other text is OLE DB.
    int GetConnectionKind() const;
    /// The kind ConnectionType names; -1 when it names none.
    int FindConnectionKind() const;
    /// Writes the text of \a kind; other kinds leave ConnectionType unchanged.
    void SetConnectionKind(int kind);

    /// The passwords in clear, decoded from their stored form; raise the coding's error
    /// when a protected text cannot be decoded here. Setting the password a stored form
    /// already holds keeps that form.
    QString PlainPassword() const;
    void SetPlainPassword(const QString &password);
    QString PlainSSHPassword() const;
    void SetPlainSSHPassword(const QString &password);

};

/// Transaction, cursor, thread and time-out settings of a run.
class TPerformanceOptions : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(bool UseTransaction MEMBER UseTransaction)
    Q_PROPERTY(QString IsolationLevel MEMBER IsolationLevel)
    Q_PROPERTY(bool ForwardCursor MEMBER ForwardCursor)
    Q_PROPERTY(bool UseMultipleThreads MEMBER UseMultipleThreads)
    Q_PROPERTY(int ThreadCount MEMBER ThreadCount)
    Q_PROPERTY(bool UseExportTimeout MEMBER UseExportTimeout)
    Q_PROPERTY(int ExportTimeout MEMBER ExportTimeout)
public:
    explicit TPerformanceOptions(QObject *parent = nullptr);

    bool UseTransaction = false;
    /// A transaction isolation level name; empty for the server's default.
    QString IsolationLevel;
    bool ForwardCursor = false;
    bool UseMultipleThreads = false;
    int ThreadCount = 0;
    bool UseExportTimeout = false;
    /// Minutes.
    int ExportTimeout = 60;

};

/// The export project. Owns its connection, objects, options and performance settings.
class TProjectInfo : public TBaseProject
{
    Q_OBJECT
    Q_PROPERTY(TApplicationInfo *ApplicationInfo READ ApplicationInfo)
    Q_PROPERTY(TDatabaseConnectionInfo *DatabaseConnection READ DatabaseConnection)
    Q_PROPERTY(TExportObjectList *ExportTables READ ExportTables)
    Q_PROPERTY(TDataWriterProperties *ExportOptions READ ExportOptions)
    Q_PROPERTY(TPerformanceOptions *PerformanceOptions READ PerformanceOptions)
    Q_PROPERTY(QString ExportType MEMBER ExportType)
    Q_PROPERTY(QString ExportDir MEMBER ExportDir)
    Q_PROPERTY(QString ExportFile MEMBER ExportFile)
    Q_PROPERTY(bool DeleteExistingExportFiles MEMBER DeleteExistingExportFiles)
    Q_PROPERTY(bool AddDateToFilenames MEMBER AddDateToFilenames)
    Q_PROPERTY(QString FilenameDateTemplate MEMBER FilenameDateTemplate)
    Q_PROPERTY(bool UseSingleExportFile MEMBER UseSingleExportFile)
    Q_PROPERTY(bool DropExistingExportTables MEMBER DropExistingExportTables)
    Q_PROPERTY(QString BlobFileTemplate MEMBER BlobFileTemplate)
public:
    explicit TProjectInfo(QObject *parent = nullptr);
    ~TProjectInfo() override;

    TApplicationInfo *ApplicationInfo() const { return m_applicationInfo; }
    TDatabaseConnectionInfo *DatabaseConnection() const { return m_databaseConnection; }
    TExportObjectList *ExportTables() const { return m_exportTables; }
    /// The property object of the export format, or nullptr; its class follows ExportType
    /// only through RecreateExportOptions.
    TDataWriterProperties *ExportOptions() const { return m_exportOptions; }
    TPerformanceOptions *PerformanceOptions() const { return m_performanceOptions; }

    /// Format name ("CSV" ... "Oracle Export Utility"). Changing it keeps ExportOptions.
    QString ExportType;
    QString ExportDir;
    /// The one output file of single-file formats.
    QString ExportFile;
    bool DeleteExistingExportFiles = false;
    bool AddDateToFilenames = false;
    QString FilenameDateTemplate;
    bool UseSingleExportFile = false;
    /// Kept in the file; the export run does not consult it.
    bool DropExistingExportTables = false;
    /// Kept in the file; the export run does not pass it on.
    QString BlobFileTemplate;

    /// The code of ExportType; 0 when it is not a format name.
    int GetExportTypeCode() const;
    /// ExportType := the code's name (ExportOptions stay as they are).
    void SetExportTypeCode(int code);
    /// True when every object goes into the one ExportFile: the format always writes one
    /// file, or it can and UseSingleExportFile asks for it.
    bool UsesSingleExportFile() const;
    /// Frees ExportOptions and creates the property object of the current format (none for
    /// code 0).
    void RecreateExportOptions();

    /// True when the connection names a database and a format that writes one file for the
    /// run names that file (ExportFileProblemText is empty).
    bool IsValid() const override;
    /// Why ExportFile cannot be the one file of the run (missing, blank, holding a control
    /// character, or a folder such as "/" or "."); empty when it can or the format writes a
    /// file per object.
    QString ExportFileProblemText() const;
    /// What makes the loaded project unusable, in the words the runs use ("Unknown export
    /// type '99' in the project."); empty when nothing does.
    QString ProblemText() const override;
    /// A project whose single-file format names no usable file opens in the wizard, where
    /// that file is chosen: only the connection must name a database.
    bool IsValidForEditing() const override;
    /// ProblemText without ExportFileProblemText.
    QString EditingProblemText() const override;

protected:
    void BeforeSave() override;
    void AfterParse(TXMLReader *reader) override;

private:
    void FilterWrite(const QString &key, bool &store) const;
    void ProtectSecrets(QObject *object, const QString &key, QString &value) const;

    TApplicationInfo *m_applicationInfo;
    TDatabaseConnectionInfo *m_databaseConnection;
    TExportObjectList *m_exportTables;
    TDataWriterProperties *m_exportOptions = nullptr;
    TPerformanceOptions *m_performanceOptions;
    bool m_connectionMissing = false;   ///< the loaded file had no DatabaseConnection element
};
