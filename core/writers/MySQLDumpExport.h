#pragma once

// Options of the dump-utility format "mysqldump Backup" and the utility's command line.
//
// The command is a program and an argument list, every value one argument of its own: it is
// started without a shell, so blanks, quotes or a leading "-" in a name cannot change what the
// utility does. The password is never an argument: it goes into a private option file (mode
// 0600, made and removed by the external tool run) that the first argument names.

#include "core/writers/CoreDataWriter.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

struct TExternalToolFace;

/// Options of a run of the MySQL dump utility. The connection values are not stored: the
/// external-tool run fills them on a private copy just before it starts the utility.
class TMySQLDumpOptions : public TDataWriterProperties
{
    Q_OBJECT
public:
    enum TDumpType { dumpStructureAndData, dumpStructure, dumpData };
    Q_ENUM(TDumpType)

private:
    Q_PROPERTY(QString UtilityLocation MEMBER UtilityLocation)
    Q_PROPERTY(bool DontQuoteName MEMBER DontQuoteName)
    Q_PROPERTY(bool ExtractAsXML MEMBER ExtractAsXML)
    Q_PROPERTY(bool ExtractStoredProc MEMBER ExtractStoredProc)
    Q_PROPERTY(bool SkipTriggers MEMBER SkipTriggers)
    Q_PROPERTY(bool DisableKeys MEMBER DisableKeys)
    Q_PROPERTY(bool OrderByPK MEMBER OrderByPK)
    Q_PROPERTY(bool HexBLOB MEMBER HexBLOB)
    Q_PROPERTY(QString CharacterSet MEMBER CharacterSet)
    Q_PROPERTY(TDumpType DumpType MEMBER DumpType)

public:
    Q_INVOKABLE explicit TMySQLDumpOptions(QObject *parent = nullptr);
    ~TMySQLDumpOptions() override;

    /// Kept so that projects load and save; the program that runs never comes from a project
    /// (see Program).
    QString UtilityLocation;
    bool DontQuoteName = false;
    bool ExtractAsXML = false;
    bool ExtractStoredProc = false;
    bool SkipTriggers = false;
    bool DisableKeys = false;
    bool OrderByPK = false;
    bool HexBLOB = false;
    QString CharacterSet;
    TDumpType DumpType = dumpStructureAndData;

    // Connection values of one run (not stored).
    QString Program;      ///< the utility: from the program options or the PATH
    QString OptionFile;   ///< the private option file that carries the password
    QString Host;
    QString Port;
    QString User;
    QString Password;
    QString Database;
    QStringList Tables;
    QString ResultFile;
    int ServerVersion = 0;

    void Assign(const TPersistent *source) override;

    /// The command, program first: the option file, the server, the options and the names.
    /// Raises EDataWriterError when the program, the option file or the database is missing.
    QStringList BuildCommandLine() const;
    /// The text of OptionFile: the password in the utility's option-file syntax.
    QByteArray BuildOptionFileText() const;
};

using TDumpType = TMySQLDumpOptions::TDumpType;

/// The format's external-tool face: the utility's run built from these options.
std::shared_ptr<const TExternalToolFace> MySQLDumpToolFace();
