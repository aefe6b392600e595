#pragma once

// Options of the dump-utility format "Oracle Export Utility" and the utility's command line.
//
// The command is a program and an argument list, started without a shell. The utility reads
// its KEYWORD=value parameters itself, so a value that would end its own parameter (a quote in
// a file name, a bracket or comma in a table name) is refused instead of passed on. The logon
// with its password is never an argument: it goes into a private parameter file (mode 0600,
// made and removed by the external tool run) that the first argument names.

#include "core/writers/CoreDataWriter.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

struct TExternalToolFace;

/// Options of a run of the Oracle export utility. The connection values are not stored: the
/// external-tool run fills them on a private copy just before it starts the utility.
class TOraExportOptions : public TDataWriterProperties
{
    Q_OBJECT
public:
    enum TOraExportFileDimension { dimDefault, dimB, dimKB, dimMB, dimGB };
    Q_ENUM(TOraExportFileDimension)

private:
    Q_PROPERTY(QString UtilityLocation MEMBER UtilityLocation)
    // The key keeps the spelling of existing project files.
    Q_PROPERTY(bool Comapress MEMBER Comapress)
    Q_PROPERTY(bool Rows MEMBER Rows)
    Q_PROPERTY(bool UseFeedback MEMBER UseFeedback)
    Q_PROPERTY(int Feedback MEMBER Feedback)
    Q_PROPERTY(bool Indexes MEMBER Indexes)
    Q_PROPERTY(bool Constraints MEMBER Constraints)
    Q_PROPERTY(bool Grants MEMBER Grants)
    Q_PROPERTY(bool Triggers MEMBER Triggers)
    Q_PROPERTY(QString Tables MEMBER Tables)
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(bool UseFileSize MEMBER UseFileSize)
    Q_PROPERTY(int FileSize MEMBER FileSize)
    Q_PROPERTY(TOraExportFileDimension FileSizeDim MEMBER FileSizeDim)
    Q_PROPERTY(bool EnableLogFile MEMBER EnableLogFile)
    Q_PROPERTY(QString LogFileName MEMBER LogFileName)

public:
    Q_INVOKABLE explicit TOraExportOptions(QObject *parent = nullptr);
    ~TOraExportOptions() override;

    /// Kept so that projects load and save; the program that runs never comes from a project
    /// (see Program).
    QString UtilityLocation;
    bool Comapress = true;
    bool Rows = true;
    bool UseFeedback = false;
    int Feedback = 100;
    bool Indexes = true;
    bool Constraints = true;
    bool Grants = true;
    bool Triggers = true;
    QString Tables;
    QString FileName;
    bool UseFileSize = false;
    int FileSize = 2048;
    TOraExportFileDimension FileSizeDim = dimDefault;
    bool EnableLogFile = false;
    QString LogFileName;

    // Connection values of one run (not stored).
    QString Program;   ///< the utility: from the program options or the PATH
    QString ParFile;   ///< the private parameter file that carries the logon
    QString User;
    QString Password;
    QString ConnectString;
    bool ConnectAsSysDba = false;   ///< a privileged logon (the SYSDBA or the SYSOPER role)
    bool ConnectAsSysOper = false;  ///< with ConnectAsSysDba: the role asked for is SYSOPER

    void Assign(const TPersistent *source) override;

    /// The command, program first: the parameter file, then the parameters. Raises
    /// EDataWriterError for a missing program or parameter file and for a value the utility
    /// could not read as one value.
    QStringList BuildCommandLine() const;
    /// The text of ParFile: the logon (USERID) with the password.
    QByteArray BuildParFileText() const;
};

using TOraExportFileDimension = TOraExportOptions::TOraExportFileDimension;

/// "", "B", "KB", "MB", "GB".
QString GetOraFileSizeDimText(TOraExportFileDimension dim);
/// The first value whose text equals \a text exactly; dimDefault when none does.
TOraExportFileDimension GetOraFileSizeDimFromText(const QString &text);

/// The format's external-tool face: the utility's run built from these options.
std::shared_ptr<const TExternalToolFace> OraExportToolFace();
