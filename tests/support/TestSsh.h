#pragma once

// An SSH server for the tunnel tests: sshd run by the test program on 127.0.0.1 with a free
// port, throwaway host and client keys (ssh-keygen), its own authorized-keys file and no PAM.
// The current user logs in by key only. Two accounts with passwords exist for this server
// alone: sshd runs in a mount namespace of its own (unshare) where copies of /etc/passwd and
// /etc/shadow that also hold them are mounted over the machine's files, so the machine's
// accounts stay untouched. One account may log in by password, the other may not. Stopped when
// the program ends.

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
    QString PasswordUser;      ///< an account that logs in with Password
    QString RefusedUser;       ///< an account with the same password that may not use it
    QString Password;
    QString LogFile;           ///< sshd's log (LogLevel VERBOSE)
    QString Folder;            ///< a private folder of the server's files

    /// Number of "Accepted <method>" lines in the log so far.
    int AcceptedLogins(const char *method = "publickey") const;
};

const SshServer &TestSshServer();

} // namespace testsupport
