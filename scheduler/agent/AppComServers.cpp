/*
 * Reaches the export program through a shared library that is loaded at run time and called by its
 * C functions. LibraryFile decides which file to use, ExportLibrary loads it and keeps it for
 * later calls, and IsInstalled and GetRecentProjects both build on that. Other product ids are
 * turned away before a library is touched. The path set by SetLibraryFile is shared state behind a
 * mutex.
 */
#include "scheduler/agent/AppComServers.h"

#include "core/system/CoreExceptions.h"
#include "core/ui/QLocalUtils.h"
#include "runners/com/tarnwick_com.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace Sched {

namespace {

constexpr int ExportProductId = 4;

// Guards g_libraryFile, which LibraryFile reads and SetLibraryFile writes.
QMutex g_lock;
QString g_libraryFile;

using TCreate = INorvalisTarnwick *(*)();
using TDestroy = int32_t (*)(INorvalisTarnwick *);
using TGetRecent = int32_t (*)(INorvalisTarnwick *, char **);
using TFree = void (*)(char *);
using TStatusText = const char *(*)(int32_t);

/// The loaded library of the export program; raises when it does not load. Libraries stay
/// loaded for the process (they hold Qt code of their own).
QLibrary &ExportLibrary()
{
    static std::unique_ptr<QLibrary> library;
    const QString file = TAppComServers::LibraryFile(ExportProductId);
    // The path is worked out afresh on each call, so a new path from SetLibraryFile leads to a new
    // load instead of the kept library.
    if (library && library->fileName() == file && library->isLoaded())
        return *library;
    if (file.isEmpty())
        throw Exception(QStringLiteral("The automation library libtarnwick_com.so is not "
                                       "installed."));
    auto loaded = std::make_unique<QLibrary>(file);
    // A file that loads but lacks the create function is refused as well. The kept library is
    // replaced only after both checks, so a failed attempt leaves it as it was.
    if (!loaded->load() || !loaded->resolve("CreateNorvalisTarnwick"))
        throw Exception(QStringLiteral("Unable to load the automation library '%1': %2")
                            .arg(file, loaded->errorString()));
    library = std::move(loaded);
    return *library;
}

} // namespace

QString TAppComServers::LibraryFile(int productId)
{
    if (productId != ExportProductId)
        return QString();
    {
        QMutexLocker locker(&g_lock);
        // A path that was set wins without a check that the file exists; a wrong one shows up as a
        // load error in ExportLibrary.
        if (!g_libraryFile.isEmpty())
            return g_libraryFile;
    }
    const QString beside =
        QCoreApplication::applicationDirPath() + QStringLiteral("/libtarnwick_com.so");
    if (QFileInfo::exists(beside))
        return beside;
    const QString built = QStringLiteral(TARNWICK_COM_LIBRARY);
    return QFileInfo::exists(built) ? built : QString();
}

void TAppComServers::SetLibraryFile(const QString &file)
{
    QMutexLocker locker(&g_lock);
    g_libraryFile = file;
}

bool TAppComServers::IsInstalled(int productId)
{
    if (productId != ExportProductId)
        return false;
    // The test is a real load, not a look at the file, so a true answer leaves the library loaded
    // for GetRecentProjects.
    try {
        ExportLibrary();
        return true;
    } catch (const Exception &) {
        return false;
    }
}

void TAppComServers::GetRecentProjects(int productId, QStringList &list)
{
    if (productId != ExportProductId) {
        list.clear();
        return;
    }
    QLibrary &library = ExportLibrary();
    const auto create = reinterpret_cast<TCreate>(library.resolve("CreateNorvalisTarnwick"));
    const auto destroy = reinterpret_cast<TDestroy>(library.resolve("DestroyNorvalisTarnwick"));
    const auto recent =
        reinterpret_cast<TGetRecent>(library.resolve("NorvalisTarnwick_GetRecentProjects"));
    const auto freeString =
        reinterpret_cast<TFree>(library.resolve("NorvalisTarnwick_FreeString"));
    const auto statusText =
        reinterpret_cast<TStatusText>(library.resolve("NorvalisTarnwick_StatusText"));
    // Checked before create, so a library with a missing function fails while there is no object
    // to destroy yet.
    if (!create || !destroy || !recent || !freeString || !statusText)
        throw Exception(QStringLiteral("The automation library '%1' lacks its functions.")
                            .arg(library.fileName()));
    INorvalisTarnwick *object = create();
    if (!object)
        throw Exception(QStringLiteral("The automation library made no object."));
    char *text = nullptr;
    const int32_t status = recent(object, &text);
    // The text is copied before the library's own function frees it, since memory must go back to
    // the allocator it came from.
    const QString answer = QString::fromUtf8(text);
    freeString(text);
    destroy(object);
    // The status is looked at only after the string and the object are released, so a failure
    // leaks neither. The caller's list is still unchanged when this raises.
    if (status != 0)
        throw Exception(QStringLiteral("Unable to read the recent projects: %1")
                            .arg(QString::fromUtf8(statusText(status))));
    list = FromCommaText(answer);
}

} // namespace Sched
