#pragma once

// The products whose projects the agent schedules, asked through their automation
// libraries (TAppComServers). Only the export program (product 4) has one here:
// libtarnwick_com.so, looked for beside the agent, then at the path this build recorded. A
// product is installed when its library loads; its recent projects come from the library's
// GetRecentProjects. The migration products (1, 2) and the partner edition (1000) have no
// library on this platform: never installed, no recent projects.

#include <QStringList>

namespace Sched {

class TAppComServers
{
public:
    /// The recent project files of \a productId (cleared first for a product without a
    /// library). Raises Exception when the library cannot be loaded or fails.
    static void GetRecentProjects(int productId, QStringList &list);
    static bool IsInstalled(int productId);

    /// The export program's library that would be loaded; empty when none is found.
    static QString LibraryFile(int productId);
    /// Makes \a file the export program's library (empty: the usual search again).
    static void SetLibraryFile(const QString &file);
};

} // namespace Sched
