#pragma once

// Output files written whole or not at all. A writer writes its file (and the files that go
// with it: a DBF table's memo and index, an XML document's schema) into a private working
// folder created beside the target; Commit moves them over their targets only when the
// output is complete, and the old files go at that moment. A failure, an abort or a full disk
// ends in Discard: the targets stay exactly as they were and the working folder goes. A
// commit whose move fails part-way puts back what it moved: the old files stay together.
//
// The folder is named ".<target name>.tarnwick-XXXXXX" and is locked (flock) while its run
// lives. A run killed outright leaves its folder behind; the next working folder opened for
// the same target name removes every such folder nobody holds.
//
// A target that exists and is no regular file (a device such as /dev/full, a pipe) cannot be
// replaced: it is written in place, as it always was, and Commit and Discard leave it alone.
//
// Files keep the target's own name inside the folder, so formats that name companion files
// after their table, or write a file's name into another, need no change. Commit gives a file
// that replaces another the permissions of the one it replaces.
//
// The target's folder is held open from Open on, and the commit moves every file from the
// held working folder into the held target folder: a target folder moved away or swapped for
// another while the files are moved gets all of them or none, never a table without the memo
// that goes with it; the object then fails naming the target. Discard removes the working
// folder from wherever the target's folder went.
//
// Threads: one object per writer; the lock keeps other processes' sweeps off a live folder.
// Failures: EDataWriterError naming the target and the system's reason.

#include <QString>

#include <vector>

/// The folder held open as \a fd still has links and still stands under \a path (the same
/// device and inode): false when it was removed, or moved away and another made in its place.
bool HeldFolderIsAt(int fd, const QString &path);

class TWorkingFolder
{
public:
    TWorkingFolder();
    /// Discards what was not committed; never throws.
    ~TWorkingFolder();
    TWorkingFolder(const TWorkingFolder &) = delete;
    TWorkingFolder &operator=(const TWorkingFolder &) = delete;

    /// Creates the working folder for \a target (missing folders on its way are made, as
    /// for every output file); a link as target stands for the file it points to. Removes
    /// the stale working folders of the same target name first. Discards an open one.
    void Open(const QString &target);
    bool IsOpen() const { return m_lockFd >= 0 || m_direct; }
    /// The target is written in place (a device or a pipe).
    bool IsDirect() const { return m_direct; }
    /// The absolute target file.
    const QString &Target() const { return m_target; }
    /// Where a file named \a name is written (the target's own name when empty).
    QString FilePath(const QString &name = QString()) const;

    /// Moves every file of the folder over the file of its name beside the target (the target
    /// itself last), each synced to the disk first, then removes the folder. Scratch files
    /// ("~tarnwick-...") and folders are not moved. The earlier files that the target's
    /// companions replace are kept in the folder until the target is in place: when a move
    /// fails, the companions already moved are undone (an earlier file put back, a new one
    /// that replaced none removed), so the target's folder holds the earlier files or the new
    /// ones, never some of each. Fails, naming the file, when the folder is no longer where it
    /// was made (removed, made again or moved away during the run), when it does not hold the
    /// target's own file, when a name to take is not a regular file, when a move fails, or
    /// when the target is not there afterwards (its folder moved away or swapped for another
    /// during the moves: the files went, all of them, into the folder that was the target's).
    /// Should undoing a move fail too, the message names each file left new and where its
    /// earlier one is kept, and the working folder is left as it is for that file's sake.
    void Commit();
    /// Moves the folder's file \a name to \a target, a path in the same file system; an
    /// existing \a target is replaced only when \a replace is set, else the move fails with
    /// "File '%1' already exists!". Not synced: callers with many files sync once at the end
    /// (SyncTargetFileSystem).
    void CommitFile(const QString &name, const QString &target, bool replace);
    /// Writes the data of the target's file system to the disk.
    void SyncTargetFileSystem() const;
    /// Removes the folder and everything in it; never throws.
    void Discard();

    /// \a text with the working folder's path replaced by the target's folder, for messages
    /// of the layers below that name the file they were given.
    QString TargetText(const QString &text) const;

    /// Removes the working folders of target name \a name in \a folder that no live run
    /// holds; returns how many.
    static int RemoveStale(const QString &folder, const QString &name);
    /// The prefix of the working folders of target name \a name.
    static QString Prefix(const QString &name);

    /// The folder under its name is still the one this object made and holds (false when it
    /// was removed, made again or moved away while the file was written).
    bool StillInPlace() const;
    /// The failure of a file whose working folder is no longer in place, naming the target.
    QString GoneText() const;

    /// For tests: \a hook is called after each file Commit moved into place, with the path
    /// the file was moved to (a test changes the folder between two moves); nullptr: none.
    using TMovedHook = void (*)(const QString &movedTo);
    static void SetMovedHook(TMovedHook hook);
    /// For tests: commits as on a file system that cannot exchange two names (an earlier
    /// file goes aside into the working folder, then the new one takes its name).
    static void SetNoExchange(bool noExchange);

private:
    /// A companion Commit has put in place, and how to undo it.
    struct TPlaced;
    /// Moves the companion \a name into place, keeping the file it replaces; appends what
    /// was done to \a placed. Returns 0, or the system's error (nothing then changed beyond
    /// what \a placed says).
    int Place(const QByteArray &name, std::vector<TPlaced> &placed);
    /// Undoes \a placed, the last first; empty text when all went back, else the sentences
    /// (with a blank before) naming each file left new and where its earlier file is kept.
    QString PutBack(std::vector<TPlaced> &placed);

    /// The target's folder under its path is still the one held (m_folderFd).
    bool FolderInPlace() const;
    /// The held target folder still holds the working folder under its name.
    bool WorkingFolderInHeldFolder() const;

    QString m_target;
    QString m_folder;   ///< the working folder (empty when none)
    int m_lockFd = -1;   ///< the working folder, locked
    int m_folderFd = -1;   ///< the target's folder, held from Open on
    unsigned long long m_device = 0;   ///< the working folder's, when it was made
    unsigned long long m_inode = 0;
    bool m_direct = false;
};
