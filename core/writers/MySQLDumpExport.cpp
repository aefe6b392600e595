#include "core/writers/MySQLDumpExport.h"

TMySQLDumpOptions::TMySQLDumpOptions(QObject *parent) : TDataWriterProperties(parent) {}

TMySQLDumpOptions::~TMySQLDumpOptions() = default;

void TMySQLDumpOptions::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TMySQLDumpOptions *>(source)) {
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
