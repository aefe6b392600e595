/*
 * Carries a database from working copy to target and turns page sets and rows into page bytes. The
 * usual path is to start a working copy, read and write whole pages in it by number, mark or
 * allocate the pages in use, and commit, which cuts the file to its last page in use and renames
 * it. Usage maps take their bitmap pages from the same page file, so AllocateBitmapPages has to
 * run before Encode. The page builder works on an image in memory, and its caller writes that
 * image back. System call failures pass through Fail, which reads errno, so nothing may disturb
 * errno on the way there.
 */
#include "core/writers/jet/JetFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Jet {

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString &name)
{
    return QFile::encodeName(name);
}

/// Raises EJetError when \a path names something other than a regular file (links followed).
/// Opening a pipe or a device would block or act on it, so this is checked before any open.
void RefuseIfNotRegular(const QString &path, bool mustExist)
{
    struct stat st {};
    // stat follows links, so a link to a regular file passes. ENOENT is accepted only when the
    // target may be new; other errors, such as a folder that may not be searched, are raised even
    // then.
    if (::stat(Native(path).constData(), &st) != 0) {
        if (!mustExist && errno == ENOENT)
            return;
        // Copied first because building the message may itself change errno.
        const int error = errno;
        throw EJetError(QStringLiteral("Unable to read '%1': %2").arg(path, SystemReason(error)));
    }
    if (!S_ISREG(st.st_mode))
        throw EJetError(QStringLiteral("'%1' is not a regular file (%2); a database is only "
                                       "written to a regular file.")
                            .arg(path,
                                 S_ISFIFO(st.st_mode)  ? QStringLiteral("a pipe")
                                 : S_ISDIR(st.st_mode) ? QStringLiteral("a folder")
                                 : S_ISSOCK(st.st_mode) ? QStringLiteral("a socket")
                                                        : QStringLiteral("a device")));
}

} // namespace

// ---- TJetPageFile ----

TJetPageFile::TJetPageFile() = default;

TJetPageFile::~TJetPageFile()
{
    Discard();
}

// Call it directly after the failed system call: the reason comes from errno, which is copied
// before any string is built.
void TJetPageFile::Fail(const QString &what) const
{
    const int error = errno;
    throw EJetError(QStringLiteral("%1 '%2': %3").arg(what, m_target, SystemReason(error)));
}

// Leaves m_fd open on an empty file in the target's own folder. It has to be that folder because
// rename and linkat do not work across filesystems. An earlier working copy is dropped first. mode
// is subject to the umask on both paths.
void TJetPageFile::OpenWorkingCopy(const QString &target, int mode)
{
    Discard();
    m_target = QFileInfo(target).absoluteFilePath();
    m_pageCount = 0;
    m_inUse.clear();
    const QString folder = QFileInfo(m_target).absolutePath();
    struct stat st {};
    // Device and inode identify the folder itself rather than its name; Commit compares them
    // before it saves.
    m_folderDevice = ::stat(Native(folder).constData(), &st) == 0 ? st.st_dev : 0;
    m_folderInode = m_folderDevice != 0 ? st.st_ino : 0;
    // An unnamed file in the target's folder vanishes by itself when the process dies, so a
    // killed export leaves nothing behind. Filesystems without unnamed files get a named one.
    m_fd = ::open(Native(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (m_fd >= 0) {
        m_linked = false;
        return;
    }
    // These errors can mean that the kernel or the filesystem has no O_TMPFILE, so the named file
    // is tried. Others, such as EACCES, would stop a named file as well and are raised here.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        Fail(QStringLiteral("Unable to create a working copy of"));
    // ENOENT is ambiguous: a kernel without O_TMPFILE may report it, but so does a missing folder.
    // Only an existing folder goes on to the named file.
    if (errno == ENOENT && !QFileInfo(folder).isDir())
        Fail(QStringLiteral("Unable to create a working copy of"));
    QByteArray pattern = Native(m_target + QStringLiteral(".XXXXXX"));
    // mkostemp replaces the X characters in pattern itself, so m_workName has to be taken from
    // pattern after the call.
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        Fail(QStringLiteral("Unable to create a working copy of"));
    m_linked = true;
    m_workName = QFile::decodeName(pattern);
    // The umask can only be read by setting it, so it is cleared and put back at once. mkostemp
    // creates the file with mode 0600; with mode 0666 and a umask of 022 the copy ends up as 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, mode_t(mode) & ~mask);
}

void TJetPageFile::CreateWorkingCopy(const QString &target)
{
    RefuseIfNotRegular(QFileInfo(target).absoluteFilePath(), false);
    OpenWorkingCopy(target, 0666);
}

// Copies the bytes and counts the pages but marks none in use. The caller has to mark them with
// SetInUse before AllocatePage or Commit; otherwise AllocatePage would hand out page 0 and Commit
// would cut the file to nothing.
void TJetPageFile::CopyToWorkingCopy(const QString &target)
{
    const QString absolute = QFileInfo(target).absoluteFilePath();
    RefuseIfNotRegular(absolute, true);
    // Non-blocking: should a pipe take the name between the check and the open, the open
    // returns at once and the check below refuses it.
    const int in = ::open(Native(absolute).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        // OpenWorkingCopy has not run yet, so m_target is set here for Fail to name the right
        // file.
        m_target = absolute;
        Fail(QStringLiteral("Unable to read"));
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        // close may change errno, so the reason is kept and put back for Fail.
        const int error = errno;
        ::close(in);
        errno = error;
        m_target = absolute;
        Fail(QStringLiteral("Unable to read"));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        // Looks at the name again for a message that says what it is. If a regular file has the
        // name again by now, that call returns and the plain message below is raised.
        RefuseIfNotRegular(absolute, true);
        throw EJetError(QStringLiteral("'%1' is not a regular file.").arg(absolute));
    }
    // OpenWorkingCopy and the copy loop can throw, and the descriptor in has no owner that would
    // close it.
    try {
        OpenWorkingCopy(absolute, int(st.st_mode & 07777));
        if (m_linked)
            ::fchmod(m_fd, st.st_mode & 07777);
        // copy_file_range shares blocks where the filesystem can, so a large database is not
        // read and written again for every table added to it.
        off_t left = st.st_size;
        while (left > 0) {
            // With null offsets both descriptors move their file positions, so the read and write
            // fallback goes on exactly where an earlier call stopped.
            const ssize_t n = ::copy_file_range(in, nullptr, m_fd, nullptr, size_t(left), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP)) {
                char buffer[65536];
                const ssize_t r = ::read(in, buffer, sizeof buffer);
                if (r < 0)
                    Fail(QStringLiteral("Unable to read"));
                if (r == 0)
                    break;
                if (::write(m_fd, buffer, size_t(r)) != r)
                    Fail(QStringLiteral("Unable to write a working copy of"));
                left -= r;
                continue;
            }
            if (n < 0)
                Fail(QStringLiteral("Unable to write a working copy of"));
            if (n == 0)
                break;
            left -= n;
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    // Whole pages only: a file of 10000 bytes counts as 2 pages, and the 1808 bytes after them are
    // never read as a page.
    m_pageCount = quint32(st.st_size / PageSize);
    m_inUse.assign(m_pageCount, false);
}

void TJetPageFile::ReadPage(quint32 page, char *buffer) const
{
    // Clearing first makes a page past the end, or the rest of a short read, come back as zeros
    // instead of old buffer contents.
    std::memset(buffer, 0, PageSize);
    if (page >= m_pageCount)
        return;
    qint64 done = 0;
    while (done < PageSize) {
        const ssize_t n = ::pread(m_fd, buffer + done, size_t(PageSize - done),
                                  off_t(page) * PageSize + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("Unable to read the working copy of"));
        }
        if (n == 0)
            break;   // a page allocated but not written yet reads as zeros
        done += n;
    }
}

// Writing past the end makes the file longer but does not mark the page in use. A page that is
// written and never marked can be handed out by AllocatePage, and is cut off at Commit when it
// lies behind the last page in use.
void TJetPageFile::WritePage(quint32 page, const char *buffer)
{
    if (page >= MaxPages)
        throw EJetError(QStringLiteral("The database '%1' would grow past 2 GB.").arg(m_target));
    qint64 done = 0;
    while (done < PageSize) {
        const ssize_t n = ::pwrite(m_fd, buffer + done, size_t(PageSize - done),
                                   off_t(page) * PageSize + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("Unable to write the working copy of"));
        }
        done += n;
    }
    if (page >= m_pageCount) {
        m_pageCount = page + 1;
        // Never shrinks: pages past the end may be marked in use before they are written.
        if (m_inUse.size() < m_pageCount)
            m_inUse.resize(m_pageCount, false);
    }
}

bool TJetPageFile::IsInUse(quint32 page) const
{
    return page < m_inUse.size() && m_inUse[page];
}

// Marking a page past the known end extends only the bookkeeping; m_pageCount stays as it is until
// the page is written or allocated.
void TJetPageFile::SetInUse(quint32 page, bool inUse)
{
    if (page >= m_inUse.size())
        m_inUse.resize(page + 1, false);
    m_inUse[page] = inUse;
}

quint32 TJetPageFile::CommittedPageCount() const
{
    quint32 count = m_pageCount;
    // With 10 pages of which 8 and 9 are free the count is 8. A free page below the last one in
    // use stays in the file.
    while (count > 0 && !IsInUse(count - 1))
        --count;
    return count;
}

std::vector<quint32> TJetPageFile::PagesInUse() const
{
    std::vector<quint32> pages;
    for (quint32 p = 0; p < m_inUse.size(); ++p)
        if (m_inUse[p])
            pages.push_back(p);
    return pages;
}

quint32 TJetPageFile::AllocatePage()
{
    // The marks may reach further than the pages written, so the search covers the longer of the
    // two. Otherwise a page marked in use ahead of its writing could be handed out a second time.
    const quint32 known = std::max<quint32>(m_pageCount, quint32(m_inUse.size()));
    for (quint32 p = 0; p < known; ++p) {
        if (!m_inUse[p]) {
            SetInUse(p, true);
            m_pageCount = std::max(m_pageCount, p + 1);
            return p;
        }
    }
    if (known >= MaxPages)
        throw EJetError(QStringLiteral("The database '%1' would grow past 2 GB.").arg(m_target));
    SetInUse(known, true);
    m_pageCount = known + 1;   // reads as zeros until written; Commit sets the file's size
    return known;
}

void TJetPageFile::Commit()
{
    if (m_fd < 0)
        throw EJetError(QStringLiteral("The database '%1' has no working copy.").arg(m_target));
    // From here on the page count is the cut one. ftruncate also lengthens the file when the last
    // allocated pages were never written, and fsync comes before the rename so that the target's
    // name never points to contents that are not on disk yet.
    m_pageCount = CommittedPageCount();
    if (::ftruncate(m_fd, off_t(m_pageCount) * PageSize) != 0 || ::fsync(m_fd) != 0)
        Fail(QStringLiteral("Unable to write the working copy of"));
    // The copy belongs in the folder it was made in: a folder removed and made again under
    // the name during the run is another one, and the database is not saved there.
    {
        const QString folder = QFileInfo(m_target).absolutePath();
        struct stat st {};
        if (::stat(Native(folder).constData(), &st) != 0 || st.st_dev != m_folderDevice
            || st.st_ino != m_folderInode)
            throw EJetError(QStringLiteral("Unable to save '%1': its folder '%2' was removed "
                                           "while the database was written.")
                                .arg(m_target, folder));
    }
    if (!m_linked) {
        // Give the unnamed file a name beside the target, then rename it over the target.
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(m_fd);
        // linkat does not replace an existing file, so it cannot put the copy straight over the
        // target. A random name that is already taken gives EEXIST and another is tried; any other
        // error ends the attempt.
        for (int attempt = 0;; ++attempt) {
            const QString name = m_target
                                 + QStringLiteral(".%1.tmp").arg(
                                     QRandomGenerator::global()->generate(), 8, 16,
                                     QLatin1Char('0'));
            if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, Native(name).constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                // Recorded at once, so that Discard removes the named file if the rename below
                // fails.
                m_workName = name;
                m_linked = true;
                break;
            }
            if (errno != EEXIST || attempt > 100)
                Fail(QStringLiteral("Unable to save"));
        }
    }
    if (::rename(Native(m_workName).constData(), Native(m_target).constData()) != 0)
        Fail(QStringLiteral("Unable to save"));
    // The work name no longer exists after the rename. Forgetting it keeps a later Discard, such
    // as the destructor's, from unlinking anything.
    m_workName.clear();
    m_linked = false;
    const QByteArray folder = Native(QFileInfo(m_target).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);   // the rename itself reaches the disk
        ::close(dirFd);
    }
    ::close(m_fd);
    m_fd = -1;
}

// May be called at any time and repeatedly: after a Commit, or when nothing was started, it does
// nothing. An unnamed copy disappears with its descriptor, while a named one has to be unlinked as
// well.
void TJetPageFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_linked && !m_workName.isEmpty())
        ::unlink(Native(m_workName).constData());
    m_linked = false;
    m_workName.clear();
}

// ---- TUsageMap ----

void TUsageMap::Add(quint32 page)
{
    // Keeps m_pages ascending and without repeats. The binary searches, the first and last page
    // test in NeedsBitmapPages and the walk in Encode all depend on that order.
    const auto it = std::lower_bound(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end() || *it != page)
        m_pages.insert(it, page);
}

void TUsageMap::Remove(quint32 page)
{
    const auto it = std::lower_bound(m_pages.begin(), m_pages.end(), page);
    if (it != m_pages.end() && *it == page)
        m_pages.erase(it);
}

bool TUsageMap::Contains(quint32 page) const
{
    return std::binary_search(m_pages.begin(), m_pages.end(), page);
}

std::vector<std::pair<quint64, quint64>> TUsageMap::CoveredRanges() const
{
    // A start page is only set by reading a type 0 map. A 69-byte row starting at page 0 covers
    // [0, 512); for a type 1 map, a bitmap page in slot 2 covers [65472, 98208).
    if (m_start >= 0)
        return {{quint64(m_start), quint64(m_start) + quint64(m_windowPages)}};
    std::vector<std::pair<quint64, quint64>> ranges;
    for (int slot = 0; slot < Type1Slots; ++slot)
        if (m_bitmapPages[size_t(slot)] != 0)
            ranges.emplace_back(quint64(slot) * PagesPerBitmapPage,
                                quint64(slot + 1) * PagesPerBitmapPage);
    return ranges;
}

bool TUsageMap::NeedsBitmapPages() const
{
    // The distance between first and last page decides, not their number: pages 100 and 611 are
    // 511 apart and fit one window, 100 and 612 do not.
    return !m_pages.empty() && m_pages.back() - m_pages.front() >= quint32(Type0Pages);
}

void TUsageMap::Decode(const char *row, int size, const TJetPageFile &file)
{
    m_pages.clear();
    m_bitmapPages.fill(0);
    m_start = -1;
    m_windowPages = 0;
    if (size < 5)
        throw EJetError(QStringLiteral("A usage map of '%1' is damaged.").arg(file.Target()));
    if (row[0] == 0) {
        const quint32 start = Get32(row + 1);
        m_start = start;
        // The window follows from the row's real size, 8 pages for each byte after the first 5.
        m_windowPages = (size - 5) * 8;
        for (int i = 0; i < (size - 5) * 8; ++i)
            if (quint8(row[5 + i / 8]) & (1 << (i % 8)))
                m_pages.push_back(start + quint32(i));
        return;
    }
    if (row[0] != 1)
        throw EJetError(QStringLiteral("A usage map of '%1' is damaged.").arg(file.Target()));
    TPage page;
    for (int slot = 0; slot < Type1Slots && 1 + slot * 4 + 4 <= size; ++slot) {
        const quint32 bitmapPage = Get32(row + 1 + slot * 4);
        if (bitmapPage == 0)
            continue;
        if (bitmapPage >= file.PageCount())
            throw EJetError(QStringLiteral("A usage map of '%1' is damaged.").arg(file.Target()));
        m_bitmapPages[size_t(slot)] = bitmapPage;
        file.ReadPage(bitmapPage, page.data());
        if (quint8(page[0]) != ptUsageMap)
            throw EJetError(QStringLiteral("A usage map of '%1' is damaged.").arg(file.Target()));
        for (int i = 0; i < PagesPerBitmapPage; ++i)
            if (quint8(page[size_t(4 + i / 8)]) & (1 << (i % 8)))
                m_pages.push_back(quint32(slot) * PagesPerBitmapPage + quint32(i));
    }
}

void TUsageMap::AllocateBitmapPages(TJetPageFile &file)
{
    std::array<bool, Type1Slots> needed{};
    // When the pages fit one window no slot is needed, so a map that shrank back to type 0 gives
    // up all its bitmap pages below. The highest page number, 524287, falls in slot 16, the last
    // of the 17.
    if (NeedsBitmapPages())
        for (quint32 p : m_pages)
            needed[p / PagesPerBitmapPage] = true;
    for (int slot = 0; slot < Type1Slots; ++slot) {
        quint32 &bitmapPage = m_bitmapPages[size_t(slot)];
        if (needed[size_t(slot)] && bitmapPage == 0) {
            // Marks the page in use in the file, so a map that lists the file's pages in use must
            // be brought up to date after this call and before it is encoded.
            bitmapPage = file.AllocatePage();
        } else if (!needed[size_t(slot)] && bitmapPage != 0) {
            file.SetInUse(bitmapPage, false);
            bitmapPage = 0;
        }
    }
}

QByteArray TUsageMap::Encode(TJetPageFile &file) const
{
    QByteArray row(RowSize, '\0');
    if (!NeedsBitmapPages()) {
        quint32 start = m_pages.empty() ? 0 : m_pages.front();
        // Keeps the start page that was read while the pages still fit 512 pages from it. With
        // start 0 and pages 40 to 300 the row keeps start 0, and page 40 becomes the lowest bit of
        // byte 10.
        if (m_start >= 0 && start >= m_start
            && (m_pages.empty() || m_pages.back() < m_start + Type0Pages))
            start = quint32(m_start);
        Put32(row.data() + 1, start);
        for (quint32 p : m_pages) {
            const quint32 bit = p - start;
            row[int(5 + bit / 8)] = char(quint8(row[int(5 + bit / 8)]) | (1 << (bit % 8)));
        }
        return row;
    }
    row[0] = 1;
    TPage page;
    for (int slot = 0; slot < Type1Slots; ++slot) {
        const quint32 bitmapPage = m_bitmapPages[size_t(slot)];
        Put32(row.data() + 1 + slot * 4, bitmapPage);
        // A slot without a bitmap page is skipped along with its pages, so leaving out
        // AllocateBitmapPages would lose them without an error.
        if (bitmapPage == 0)
            continue;
        page.fill(0);
        page[0] = char(ptUsageMap);
        page[1] = 1;
        const quint32 first = quint32(slot) * PagesPerBitmapPage;
        auto it = std::lower_bound(m_pages.begin(), m_pages.end(), first);
        for (; it != m_pages.end() && *it < first + PagesPerBitmapPage; ++it) {
            const quint32 bit = *it - first;
            page[4 + bit / 8] = char(quint8(page[4 + bit / 8]) | (1 << (bit % 8)));
        }
        file.WritePage(bitmapPage, page.data());
    }
    return row;
}

// ---- TDataPageBuilder ----

TDataPageBuilder::TDataPageBuilder(quint32 owner)
{
    Reset(owner);
}

quint32 TDataPageBuilder::LongValueOwner()
{
    // Read as a little-endian number, so that Put32 in Reset writes the four letters back in their
    // order.
    return Get32("LVAL");
}

void TDataPageBuilder::Reset(quint32 owner)
{
    m_page.fill(0);
    m_page[0] = char(ptData);
    m_page[1] = 1;
    Put32(m_page.data() + 4, owner);
    m_rowCount = 0;
    m_dataStart = PageSize;
    UpdateHeader();
}

void TDataPageBuilder::Load(const char *page, quint32 number)
{
    // Checked before anything is taken over, because RowStart, RowEnd and the copying of rows rely
    // on offsets that lie inside the page.
    if (!RowsFit(page))
        throw DamagedRowsError(page, number, QStringLiteral("the database"));
    std::memcpy(m_page.data(), page, PageSize);
    m_rowCount = Get16(page + 12);
    m_dataStart = PageSize;
    for (int i = 0; i < m_rowCount; ++i)
        m_dataStart = std::min(m_dataStart, RowStart(i));
}

bool TDataPageBuilder::RowsFit(const char *page)
{
    const int count = Get16(page + 12);
    const int tableEnd = HeaderSize + 2 * count;
    if (tableEnd > PageSize)
        return false;
    int end = PageSize;
    for (int i = 0; i < count; ++i) {
        // The low 13 bits are the offset and the upper three are flags. Starts of 4000, 3900, 3900
        // pass, the third row being empty; 3900 followed by 4000 is refused, as the second row
        // would end before it starts.
        const int start = Get16(page + HeaderSize + 2 * i) & 0x1FFF;
        if (start < tableEnd || start > end)
            return false;
        end = start;
    }
    return true;
}

int TDataPageBuilder::FreeSpace() const
{
    return m_dataStart - (HeaderSize + 2 * m_rowCount);
}

bool TDataPageBuilder::Fits(int rowSize) const
{
    // The 2 bytes are the row's entry in the offset table. An empty page has 4082 bytes free, so a
    // row of 4080 just fits.
    return m_rowCount < MaxRows && rowSize + 2 <= FreeSpace();
}

int TDataPageBuilder::AddRow(const char *data, int size)
{
    if (size < 0 || !Fits(size))
        throw EJetError(QStringLiteral("A row of %1 bytes does not fit its page (%2 bytes free, "
                                       "%3 rows; a row holds at most %4 bytes).")
                            .arg(size)
                            .arg(FreeSpace())
                            .arg(m_rowCount)
                            .arg(MaxRowSize));
    // A first row of 100 bytes starts at 3996, and its offset goes to byte 14. That leaves 3996 -
    // 16 = 3980 bytes free.
    m_dataStart -= size;
    std::memcpy(m_page.data() + m_dataStart, data, size_t(size));
    Put16(m_page.data() + HeaderSize + 2 * m_rowCount, quint32(m_dataStart));
    const int index = m_rowCount++;
    UpdateHeader();
    return index;
}

int TDataPageBuilder::RowStart(int index) const
{
    return Get16(m_page.data() + HeaderSize + 2 * index) & 0x1FFF;
}

int TDataPageBuilder::RowEnd(int index) const
{
    return index == 0 ? PageSize : RowStart(index - 1);
}

QByteArray TDataPageBuilder::Row(int index) const
{
    const quint16 raw = Get16(m_page.data() + HeaderSize + 2 * index);
    // Covers rfDeleted and rfElsewhere: a row stored on another page also comes back empty, and
    // its pointer is not followed.
    if (raw & 0xC000)
        return QByteArray();
    const int start = RowStart(index);
    const int end = RowEnd(index);
    if (start >= end || end > PageSize)
        return QByteArray();
    return QByteArray(m_page.data() + start, end - start);
}

// Copies out the rows that stay, clears the page and adds them again in order. Removing row 1 of 4
// turns rows 2 and 3 into 1 and 2, so row pointers to them that are stored elsewhere have to be
// changed by the caller.
void TDataPageBuilder::RemoveRow(int index)
{
    // Other rows keep their bytes and their flags (a row another program deleted stays
    // deleted, and keeps its place).
    std::vector<std::pair<QByteArray, quint16>> rows;
    for (int i = 0; i < m_rowCount; ++i) {
        if (i == index)
            continue;
        const int start = RowStart(i);
        const int end = RowEnd(i);
        rows.emplace_back(start < end && end <= PageSize
                              ? QByteArray(m_page.data() + start, end - start)
                              : QByteArray(),
                          quint16(Get16(m_page.data() + HeaderSize + 2 * i) & 0xE000));
    }
    // The owner is read from the old page before Reset clears it, as the argument is passed by
    // value.
    Reset(Get32(m_page.data() + 4));
    for (const auto &[bytes, flags] : rows) {
        const int n = AddRow(bytes.constData(), int(bytes.size()));
        char *offset = m_page.data() + HeaderSize + 2 * n;
        // AddRow writes a bare offset, so the flags are put back afterwards.
        Put16(offset, Get16(offset) | flags);
    }
}

void TDataPageBuilder::UpdateHeader()
{
    Put16(m_page.data() + 2, quint32(FreeSpace()));
    Put16(m_page.data() + 12, quint32(m_rowCount));
}

// Deleted rows stay in the result as empty entries, so an index in it is also the row number for a
// row pointer.
std::vector<QByteArray> ReadPageRows(const char *page, quint32 number)
{
    TDataPageBuilder builder;
    builder.Load(page, number);
    std::vector<QByteArray> rows;
    for (int i = 0; i < builder.RowCount(); ++i)
        rows.push_back(builder.Row(i));
    return rows;
}

bool RowAt(const TJetPageFile &file, quint32 pointer, QByteArray &row)
{
    const quint32 p = PointerPage(pointer);
    // Page 0 is the header page and holds no rows, so a zero pointer means no row. A pointer of
    // 0x1203 is row 3 of page 18.
    if (p == 0 || p >= file.PageCount())
        return false;
    TPage page;
    file.ReadPage(p, page.data());
    if (quint8(page[0]) != ptData)
        return false;
    TDataPageBuilder builder;
    // Raises EJetError for a page whose rows do not fit, so false only stands for a row that is
    // not there.
    builder.Load(page.data(), p);
    if (PointerRow(pointer) >= builder.RowCount())
        return false;
    row = builder.Row(PointerRow(pointer));
    return !row.isEmpty();
}

// Row offset and flags are left alone, so pointers to this and the other rows stay valid. The
// pointer has to name an existing row of a data page, as neither the page type nor the row count
// is checked here.
void ReplaceRowAt(TJetPageFile &file, quint32 pointer, const QByteArray &bytes)
{
    TPage page;
    const quint32 p = PointerPage(pointer);
    file.ReadPage(p, page.data());
    const int row = PointerRow(pointer);
    const int start = Get16(page.data() + TDataPageBuilder::HeaderSize + 2 * row) & 0x1FFF;
    const int end = row == 0 ? PageSize
                             : Get16(page.data() + TDataPageBuilder::HeaderSize + 2 * (row - 1))
                                   & 0x1FFF;
    if (end - start != bytes.size())
        throw EJetError(QStringLiteral("A usage map of '%1' changed its size.").arg(file.Target()));
    std::memcpy(page.data() + start, bytes.constData(), size_t(bytes.size()));
    file.WritePage(p, page.data());
}

// Builds the exception and returns it; the caller has to throw it.
EJetError DamagedFileError(const QString &what)
{
    return EJetError(QStringLiteral("%1 is damaged; tables are only added to a database whose "
                                    "every page this program can account for.")
                         .arg(what));
}

EJetError DamagedRowsError(const char *page, quint32 number, const QString &what)
{
    return DamagedFileError(QStringLiteral("Page %1 of %2 (a data page of %3 rows whose row "
                                           "offsets do not fit the page)")
                                .arg(number)
                                .arg(what)
                                .arg(Get16(page + 12)));
}

double DateTimeToJet(qint64 msecs)
{
    constexpr qint64 day = 86400000;
    // Division truncates towards zero, so a time before the epoch leaves a negative rest, which is
    // moved to the day before. For 1899-12-29 06:00, msecs is -64800000: days 0 and rest -64800000
    // become -1 and 21600000, the fraction is 0.25 and the result -1 - 0.25 = -1.25.
    qint64 days = msecs / day;
    qint64 rest = msecs % day;
    if (rest < 0) {
        rest += day;
        --days;
    }
    const double fraction = double(rest) / double(day);
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

} // namespace Jet
