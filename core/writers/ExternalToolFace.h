#pragma once

// The external-tool face of an export format: a format whose output a utility of its own
// writes (a dump program) says here how to run it. The engine gives it the run's options,
// connection values, objects and target, and gets back the command and the secret text the
// utility reads; it starts the program, hands the secret over and forwards what it prints.
// The program options name the utility by the property PathSetting; empty, it is looked up on
// the PATH by ProgramName. Nothing outside the format's own area knows its classes or code.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class TDataWriterProperties;

/// How the utility gets its secret text (the logon), which is never on a command line.
enum class TToolSecretPassing {
    /// An in-memory file (mode 0600) that only the utility inherits, named "/dev/fd/<n>"; it
    /// is re-readable from its start by every open, and never on a disk.
    Descriptor,
    /// A file (mode 0600) in a private folder of the runtime or temporary folder, removed
    /// when the run ends, also by an abort or a signal; for utilities that cannot read a
    /// descriptor.
    PrivateFile,
};

/// What the engine hands the face for one run.
struct TExternalToolRun
{
    const TDataWriterProperties *Options = nullptr;   ///< the project's export options
    QString Program;      ///< the utility to start, resolved
    QString SecretFile;   ///< the name under which the utility reads the secret text
    QString Target;       ///< the result file, absolute
    QStringList Tables;   ///< the project's objects, in their order
    // The project's connection.
    QString Host;
    QString Port;
    QString User;
    QString Password;
    QString DBName;
    QString ConnectAs;
    int ServerVersion = 0;   ///< of the connected source database
    /// Set when the connection goes through an SSH tunnel: opens a forwarding to \a host :
    /// \a port through it for the run's length and returns its local end; raises when it
    /// cannot. Empty without a tunnel.
    std::function<std::pair<QString, int>(const QString &host, int port)> Reach;
};

/// The face's answer: the command and what the secret file holds.
struct TExternalToolCommand
{
    QStringList CommandLine;   ///< the program first
    QByteArray SecretText;
};

struct TExternalToolFace
{
    /// The utility's program name; the engine's SetToolProgram keys by it.
    QString ProgramName;
    /// The program options' property (a QString) naming the utility's path; empty: none.
    QByteArray PathSetting;
    TToolSecretPassing SecretPassing = TToolSecretPassing::PrivateFile;
    /// Builds the run; raises (an Exception) when the run cannot be built.
    std::function<TExternalToolCommand(const TExternalToolRun &run)> Build;
};
