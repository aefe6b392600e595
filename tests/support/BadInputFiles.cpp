/*
 * Creates the awkward files in the folder, pairs each path with a label and the refusal text
 * expected for it, then adds a symbolic link to each that carries its target's reason.
 */
#include "tests/support/BadInputFiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

std::vector<TBadInput> MakeBadInputs(const QString &folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    const QString fifo = dir.filePath(QStringLiteral("pipe.xml"));
    const QString big = dir.filePath(QStringLiteral("big.xml"));
    const QString sub = dir.filePath(QStringLiteral("folder.xml"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QDir().mkpath(sub);
    // Sparse: a gigabyte on paper, nothing on the disk.
    const int fd = ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        // The size is 1,073,741,824 bytes, sixteen times the 64 MB named in the reason below.
        [[maybe_unused]] const int rc = ::ftruncate(fd, off_t(1) << 30);
        ::close(fd);
    }
    std::vector<TBadInput> inputs = {
        {QStringLiteral("device"), QStringLiteral("/dev/zero"), QStringLiteral("it is a device, not a regular file")},
        {QStringLiteral("pipe"), fifo, QStringLiteral("it is a pipe or a socket, not a regular file")},
        {QStringLiteral("1 GB file"), big, QStringLiteral("it is larger than 64 MB")},
        {QStringLiteral("folder"), sub, QStringLiteral("it is a folder")},
    };
    // Counted before links are added: the loop grows the list, and testing against its live size
    // would never end.
    const std::size_t plain = inputs.size();
    for (std::size_t i = 0; i < plain; ++i) {
        // A copy, because push_back may reallocate and leave a reference dangling.
        const TBadInput target = inputs[i];
        const QString link = dir.filePath(QStringLiteral("link-%1.xml").arg(i));
        QFile::link(target.Path, link);
        inputs.push_back({QStringLiteral("link to ") + target.Label, link, target.Reason});
    }
    return inputs;
}

} // namespace testsupport
