#pragma once

// An SSH server for the tunnel tests: sshd run by the test program on 127.0.0.1 with a free
// port, throwaway host and client keys (ssh-keygen), its own authorized-keys file, no PAM and
// key logins only. Stopped when the program ends.

#include <QString>

namespace testsupport {

struct SshServer
{
    bool Available = false;
    QString SkipReason;
    int Port = 0;
    QString User;              ///< the account the tests log in as (the current user)
    QString KeyFile;           ///< an authorized private key without pass phrase
    QString StrangerKeyFile;   ///< a private key the server does not know
    QString LockedKeyFile;     ///< an authorized private key protected by a pass phrase
    QString OtherHostKeyPub;   ///< a host public key ("type base64") the server does not have
    QString LogFile;           ///< sshd's log (LogLevel VERBOSE)
    QString Folder;            ///< a private folder of the server's files

    /// Number of "Accepted publickey" lines in the log so far.
    int AcceptedLogins() const;
};

const SshServer &TestSshServer();

} // namespace testsupport
