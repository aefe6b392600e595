#include "core/writers/MySQLDumpExport.h"

TMySQLDumpOptions::TMySQLDumpOptions(QObject *parent) : TDataWriterProperties(parent) {}

TMySQLDumpOptions::~TMySQLDumpOptions() = default;

void TMySQLDumpOptions::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TMySQLDumpOptions *>(source)) {
        UtilityLocation = other->UtilityLocation;
        DontQuoteName = other->DontQuoteName;
        ExtractAsXML = other->ExtractAsXML;
        ExtractStoredProc = other->ExtractStoredProc;
        SkipTriggers = other->SkipTriggers;
        DisableKeys = other->DisableKeys;
        OrderByPK = other->OrderByPK;
        HexBLOB = other->HexBLOB;
        CharacterSet = other->CharacterSet;
        DumpType = other->DumpType;
        Host = other->Host;
        Port = other->Port;
        User = other->User;
        Password = other->Password;
        Database = other->Database;
        Tables = other->Tables;
        ResultFile = other->ResultFile;
        ServerVersion = other->ServerVersion;
    }
    TDataWriterProperties::Assign(source);
}
