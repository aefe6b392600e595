#include "core/writers/MySQLDumpExport.h"

#include "core/writers/ExternalToolFace.h"

namespace {

// Server versions from which the options exist (major * 10000 + minor * 100 + patch).
constexpr int RoutinesFromVersion = 50000;   // -R
constexpr int SkipTriggersFromVersion = 50010;

/// A value in double quotes for the option file: the file is read line by line, with "#"
/// starting a comment outside quotes and backslash escapes inside them.
QByteArray QuotedOptionValue(const QString &value)
{
    QByteArray out("\"");
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\0':
            throw EDataWriterError(
                QStringLiteral("The password holds a character the dump utility cannot read."));
        default: out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace

TMySQLDumpOptions::TMySQLDumpOptions(QObject *parent) : TDataWriterProperties(parent) {}

TMySQLDumpOptions::~TMySQLDumpOptions() = default;

void TMySQLDumpOptions::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TMySQLDumpOptions *>(source)) {
        Program = other->Program;
        OptionFile = other->OptionFile;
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

QStringList TMySQLDumpOptions::BuildCommandLine() const
{
    if (Program.isEmpty())
        throw EDataWriterError(QStringLiteral("The MySQL dump utility is not specified."));
    if (OptionFile.isEmpty())
        throw EDataWriterError(
            QStringLiteral("The option file of the MySQL dump utility is not specified."));
    if (Database.trimmed().isEmpty())
        throw EDataWriterError(
            QStringLiteral("The connection names no database for the MySQL dump utility."));

    // The utility reads the extra option file only when it is named first.
    QStringList args{Program, QStringLiteral("--defaults-extra-file=") + OptionFile};
    args << QStringLiteral("--host=") + Host;
    args << QStringLiteral("--port=") + Port;
    // Over TCP like the connection itself: "localhost" would otherwise mean a local socket,
    // which may be another server than the one the project connects to.
    args << QStringLiteral("--protocol=TCP");
    args << QStringLiteral("--user=") + User;
    // The whole database (with its CREATE DATABASE), or only the tables named after it.
    args << (Tables.isEmpty() ? QStringLiteral("--databases") : QStringLiteral("--tables"));
    if (!CharacterSet.isEmpty())
        args << QStringLiteral("--default-character-set=") + CharacterSet;
    if (DontQuoteName)
        args << QStringLiteral("--skip-quote-names");
    if (ExtractAsXML)
        args << QStringLiteral("-X");
    if (DumpType == dumpStructure)
        args << QStringLiteral("--no-data");
    else if (DumpType == dumpData)
        args << QStringLiteral("--no-create-info");
    if (DumpType != dumpData) {
        if (ServerVersion >= RoutinesFromVersion && ExtractStoredProc)
            args << QStringLiteral("-R");
        if (ServerVersion >= SkipTriggersFromVersion && SkipTriggers)
            args << QStringLiteral("--skip-triggers");
    }
    if (DumpType != dumpStructure) {
        if (DisableKeys)
            args << QStringLiteral("--disable-keys");
        if (OrderByPK)
            args << QStringLiteral("--order-by-primary");
        if (HexBLOB)
            args << QStringLiteral("--hex-blob");
    }
    if (!ResultFile.isEmpty())
        args << QStringLiteral("--result-file=") + ResultFile;
    // The names come last, after "--", so that a name starting with "-" stays a name.
    args << QStringLiteral("--") << Database << Tables;
    return args;
}

QByteArray TMySQLDumpOptions::BuildOptionFileText() const
{
    return "[client]\npassword=" + QuotedOptionValue(Password) + "\n";
}

std::shared_ptr<const TExternalToolFace> MySQLDumpToolFace()
{
    auto face = std::make_shared<TExternalToolFace>();
    face->ProgramName = QStringLiteral("mysqldump");
    face->PathSetting = "PathToMySQLDump";
    // The utility reads its option file more than once (the client library again): an
    // in-memory file that each open reads from its start.
    face->SecretPassing = TToolSecretPassing::Descriptor;
    face->Build = [](const TExternalToolRun &run) {
        TMySQLDumpOptions dump;
        if (run.Options)
            dump.Assign(run.Options);
        dump.Program = run.Program;
        dump.OptionFile = run.SecretFile;
        dump.ResultFile = run.Target;
        QString host = run.Host.trimmed();
        if (host.isEmpty())
            host = QStringLiteral("localhost");
        QString port = run.Port.trimmed();
        if (port.isEmpty())
            port = QStringLiteral("3306");
        if (run.Reach) {
            bool ok = false;
            const int number = port.toInt(&ok);
            if (!ok || number < 1 || number > 65535)
                throw EDataWriterError(
                    QStringLiteral("The port \"%1\" is not a number from 1 to 65535.")
                        .arg(run.Port));
            // The utility reaches the server through the tunnel, as the connection does.
            const auto [tunnelHost, tunnelPort] = run.Reach(host, number);
            host = tunnelHost;
            port = QString::number(tunnelPort);
        }
        dump.Host = host;
        dump.Port = port;
        dump.User = run.User;
        dump.Password = run.Password;
        dump.Database = run.DBName;
        dump.ServerVersion = run.ServerVersion;
        dump.Tables = run.Tables;
        return TExternalToolCommand{dump.BuildCommandLine(), dump.BuildOptionFileText()};
    };
    return face;
}
