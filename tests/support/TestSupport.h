#pragma once

#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// Adds an area's registration call (its export formats, connection kinds, frames) to those the
/// shared main runs, after the Qt application object exists and before the first test. The
/// test programs' REGISTER lists (tw_test) call it during static initialisation; the core's
/// export formats are always registered.
bool AddRegistration(void (*registration)());
/// Runs the core's registration and every added one, once each, in the order added.
void RunRegistrations();

/// Root of the source tree (for fixtures kept in the repository).
QString SourceDir();

/// Whether this is CI's run (CI=true in the environment): there every server, driver and
/// outside tool the tests use must be present, so a missing one fails instead of skipping.
bool UnderCI();

/// Ends the test when something it needs is missing: skipped on a developer machine, a failure
/// under CI. \a why is anything a gtest message takes.
#define TW_SKIP_MISSING(why)                                                              \
    do {                                                                                  \
        if (::testsupport::UnderCI())                                                     \
            FAIL() << "missing under CI: " << why;                                        \
        GTEST_SKIP() << why;                                                              \
    } while (false)

/// For a loop over several back ends that goes on past a missing one: a failure under CI,
/// a "[ SKIPPED ]" line on a developer machine.
void NoteMissing(const std::string &what);

/// Result of a child process run by a test.
struct ProcessResult
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

/// The bytes of a file; "<missing>" when it cannot be read (so a comparison fails visibly).
QByteArray FileContents(const QString &path);

/// Runs the event loop until \a done answers true or \a timeoutMs passes; true when done.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 30000);

/// Runs a program with arguments (never through a shell) and waits for it.
ProcessResult Run(const QString &program, const QStringList &args, int timeoutMs = 300000,
                  const QByteArray &input = QByteArray());

/// While it lives, programs a test starts can host our libraries as built here: in a build with
/// AddressSanitizer an uninstrumented host (the Python interpreter loading the automation
/// library) needs the sanitizer's runtime loaded first, and the host's own allocations left at
/// its exit are not the library's leaks. Nothing changes in an ordinary build.
class UninstrumentedHostEnvironment
{
public:
    UninstrumentedHostEnvironment();
    ~UninstrumentedHostEnvironment();
    UninstrumentedHostEnvironment(const UninstrumentedHostEnvironment &) = delete;
    UninstrumentedHostEnvironment &operator=(const UninstrumentedHostEnvironment &) = delete;

private:
    void Set(const char *name, const QByteArray &value);
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

/// A file or folder made unchangeable while it lives (the immutable flag; root only, on file
/// systems that have it): nobody, root included, may then write, rename or remove it, nor,
/// for a folder, add, rename or remove its entries. Set() says whether the flag took.
class ImmutableFlag
{
public:
    explicit ImmutableFlag(const QString &path);
    ~ImmutableFlag();
    ImmutableFlag(const ImmutableFlag &) = delete;
    ImmutableFlag &operator=(const ImmutableFlag &) = delete;
    bool Set() const { return m_set; }
    /// Clears the flag now (the destructor then does nothing).
    void Clear();

private:
    QString m_path;
    bool m_set = false;
};

/// Runs a Python script text with the system interpreter, which has the outside readers
/// (csv, openpyxl, xlrd, dbfread, olefile) installed; args follow the script.
ProcessResult RunPython(const QString &script, const QStringList &args = {});

/// Doubles that come back changed wherever a road rounds them: shortest texts of 16 and 17
/// digits (0.1 + 0.2, pi, 2/3), 1e22, the smallest subnormal, the smallest normal, the largest
/// double and a negative zero.
inline std::vector<double> HardDoubles()
{
    return {0.1 + 0.2, 3.141592653589793, 2.0 / 3.0, 1e22, 5e-324, 2.2250738585072014e-308,
            1.7976931348623157e308, -0.0};
}

/// The bits of a double, for comparing doubles exactly (a negative zero included).
inline std::uint64_t DoubleBits(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

/// The message of the \a E that \a action raises; "<no exception>" when it raises none.
template <class E = Exception> QString MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace testsupport
