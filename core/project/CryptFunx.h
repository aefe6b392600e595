#pragma once

// Stored passwords. Project files are plain XML that users copy and mail, so a connection
// password is never written as itself:
//  - written form: "aesgcm1_" + base64(nonce[12] | ciphertext | tag[16]), AES-256-GCM under a
//    per-user key file (32 random bytes, mode 0600, created on first use). The key file is
//    $TARNWICK_KEY_FILE when set, else "<XDG config>/Orrivane/stored-password.key", so the
//    wizard, the console program and the scheduler of the same user read what the wizard wrote.
//  - read also: "ciphertext1_" + the password's bytes in XX encoding, and plain text.
// A protected text that does not decode (another key, damaged text) raises
// EStoredPasswordError instead of handing the stored text to a server as the password.
//
// Both functions may run on any thread.

#include "core/system/CoreExceptions.h"

#include <QString>

TW_DECLARE_EXCEPTION(EStoredPasswordError, Exception)

/// Environment variable that names the key file.
inline constexpr const char *StoredPasswordKeyFileVariable = "TARNWICK_KEY_FILE";

/// The key file in use (the variable's value or the per-user default).
QString StoredPasswordKeyFile();

/// Empty for an empty password, else the protected form. Creates the key file when missing;
/// raises EStoredPasswordError when it cannot be created or read.
QString EncodeStoredPassword(const QString &password);

/// The password from any of the three stored forms.
QString DecodeStoredPassword(const QString &stored);

/// Called with the key file's path once every folder on its way is checked and before the
/// file is opened (a seam for tests that change the file at that moment); null: none.
using TKeyFileOpenHook = void (*)(const QString &keyFile);
void SetKeyFileOpenHook(TKeyFileOpenHook hook);

/// XX encoding of bytes (lines of at most 45 bytes, each led by its length character).
QString XXEncode(const QByteArray &bytes);
/// False when the text is not valid XX encoding.
bool XXDecode(const QString &text, QByteArray &bytes);
