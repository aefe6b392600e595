#pragma once

// Options of the dump-utility format "mysqldump Backup". Only the options are built here, so
// that projects of this format load and save; building the utility's command line and running
// it come with the external tool run. The password is never to be put on that command line.

#include "core/writers/CoreDataWriter.h"

#include <QStringList>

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
    QString Host;
    QString Port;
    QString User;
    QString Password;
    QString Database;
    QStringList Tables;
    QString ResultFile;
    int ServerVersion = 0;

    void Assign(const TPersistent *source) override;
};

using TDumpType = TMySQLDumpOptions::TDumpType;
