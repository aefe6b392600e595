#include "core/engine/ExportClasses.h"

#include "core/engine/CoreTarnwick.h"
#include "core/engine/RunAppClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/CoreSSH.h"
#include "core/meta/DataSet.h"
#include "core/project/ProjectClasses.h"
#include "core/sql/TokenizerUtils.h"
#include "core/sql/uTokenizer.h"
#include "core/system/NamedTexts.h"
#include "core/system/SystemFunx.h"
#include "core/writers/CoreDataWriter.h"
#include "core/writers/ExternalToolFace.h"
#include "core/writers/WriterRegistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

/// Removes blanks and control characters at both ends.
QString TrimSql(const QString &text) { return TrimBlanks(text); }

// Placeholders for the file name parts inside a date template: private-use characters,
// which no date-time specifier produces or consumes.
const QChar NamePlaceholder(0xE000);
const QChar ExtPlaceholder(0xE001);

/// 'a', 'a' and 'b', 'a', 'b' and 'c'.
QString QuotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    const QString last = quoted.takeLast();
    return quoted.isEmpty() ? last
                            : quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

// ---- Progress message ----

quint32 MakeProgressParam(int objectIndex, int state)
{
    return (quint32(objectIndex & 0xFFFF) << 16) | quint32(state & 0xFFFF);
}

int GetProgressObjectIndex(quint32 param) { return int(param >> 16); }

int GetProgressState(quint32 param) { return int(param & 0xFFFF); }

QString GetProgressStateText(int state)
{
    struct TStateText { int State; const char *Name; const char *Default; };
    static const TStateText texts[] = {
        {epsPreparing, "sPreparing", "Preparing..."}, {epsOpening, "sOpening", "Opening..."},
        {epsExporting, "sExporting", "Exporting..."}, {epsFailed, "sFailed", "Failed"},
        {epsCompleted, "sCompleted", "Completed"},    {epsAborted, "sAborted", "Aborted"},
    };
    for (const TStateText &t : texts) {
        if (t.State == state)
            return GetNamedText(QLatin1String(t.Name), QLatin1String(t.Default));
    }
    return GetNamedText(QStringLiteral("sNotRun"), QStringLiteral("Not run"));
}

TExportProgressEvent::TExportProgressEvent(quint32 param, qint64 value, const QString &text)
    : QEvent(EventType()), Param(param), Value(value), Text(text)
{
}

TExportProgressEvent::~TExportProgressEvent() = default;

QEvent::Type TExportProgressEvent::EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// ---- Progress queue ----

TExportProgressQueue::TExportProgressQueue() = default;

TExportProgressQueue::~TExportProgressQueue() = default;

void TExportProgressQueue::Push(std::unique_ptr<TExportProgressEvent> event)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(std::move(event));
}

std::vector<std::unique_ptr<TExportProgressEvent>> TExportProgressQueue::TakeAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_events, {});
}

// ---- Per-file lock ----

namespace {

/// The private lock folder of this user: "~/.local/state/Orrivane/tarnwick-locks" under the
/// home folder of the user's account (not $HOME, not XDG_STATE_HOME), so that a cron run and a
/// desktop run of the user meet at the same lock, and no other user can make the folder first.
/// Created 0700; refused when someone else owns it or others may write it.
QString LockFolder()
{
    // getpwuid_r: every worker thread of a run asks this at once, and getpwuid's result is
    // one static record the next caller overwrites.
    QString home;
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(std::max(hint, 16384L)));
    passwd record {};
    passwd *account = nullptr;
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &account) == 0
        && account && account->pw_dir)
        home = QFile::decodeName(account->pw_dir);
    if (home.isEmpty())
        home = QDir::homePath();
    QString folder = home;
    for (const char *part : {".local", "state", "Orrivane", "tarnwick-locks"}) {
        folder += QLatin1Char('/') + QLatin1String(part);
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            throw EExportEngineError(QStringLiteral("Cannot create the lock folder '%1'. %2")
                                         .arg(folder, SystemErrorText(errno)));
    }
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()
        || (st.st_mode & 077) != 0)
        throw EExportEngineError(
            QStringLiteral("The lock folder '%1' is not a private folder of this user.")
                .arg(folder));
    return folder;
}

} // namespace

TExportFileLock::~TExportFileLock() { Release(); }

QString TExportFileLock::RealTargetPath(const QString &targetFile)
{
    // The file itself when it is there (links included), else the real path of its deepest
    // folder that is there with the rest of the name behind it: every spelling of one file
    // (a linked folder, "..", a link to the file) comes to the same text.
    // The walk ends at the root, or where a step up no longer changes the folder (an empty
    // name has no folder above it); a file name without a file is refused, never walked.
    if (targetFile.isEmpty())
        throw EExportEngineError(QStringLiteral("No output file is named."));
    QFileInfo info(QDir::cleanPath(QFileInfo(targetFile).absoluteFilePath()));
    if (info.exists())
        return info.canonicalFilePath();
    QString rest = info.fileName();
    QString folder = info.absolutePath();
    while (!QFileInfo::exists(folder) && folder != QLatin1String("/")) {
        const QFileInfo up(folder);
        const QString above = up.absolutePath();
        if (above.isEmpty() || above == folder)
            break;
        rest = up.fileName() + QLatin1Char('/') + rest;
        folder = above;
    }
    const QString real = QFileInfo(folder).canonicalFilePath();
    return QDir::cleanPath((real.isEmpty() ? folder : real) + QLatin1Char('/') + rest);
}

QString TExportFileLock::LockFileName(const QString &targetFile)
{
    const QString target = RealTargetPath(targetFile);
    const QByteArray hash =
        QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex();
    return LockFolder() + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

void TExportFileLock::Open(const QString &targetFile)
{
    Release();
    m_name = QFile::encodeName(LockFileName(targetFile));
    m_fd = ::open(m_name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw EExportEngineError(QStringLiteral("Cannot open the lock file '%1' of '%2'. %3")
                                     .arg(QFile::decodeName(m_name), targetFile,
                                          SystemErrorText(errno)));
}

bool TExportFileLock::TryLock()
{
    for (;;) {
        if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                throw EExportEngineError(QStringLiteral("Cannot lock the output file. %1")
                                             .arg(SystemErrorText(errno)));
            return false;
        }
        // The holder before removed the file as it let go: the lock is the file that now
        // stands under the name, so it is taken again on that one.
        struct stat held {};
        struct stat named {};
        if (::fstat(m_fd, &held) == 0 && ::stat(m_name.constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_locked = true;
            return true;
        }
        ::close(m_fd);
        m_fd = ::open(m_name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw EExportEngineError(QStringLiteral("Cannot open the lock file '%1'. %2")
                                         .arg(QFile::decodeName(m_name), SystemErrorText(errno)));
    }
}

void TExportFileLock::Sleep() { QThread::msleep(100); }

void TExportFileLock::Release()
{
    if (m_fd < 0)
        return;
    if (m_locked) {
        // Removed while still held, so lock files do not pile up; a waiter that got the old
        // file sees that it is gone (TryLock).
        ::unlink(m_name.constData());
        flock(m_fd, LOCK_UN);
    }
    ::close(m_fd);
    m_fd = -1;
    m_locked = false;
}

// ---- Free helpers ----

QString FormatDatedFileName(const QString &dateTemplate, const QString &fileName,
                            const QDateTime &time)
{
    QString text = dateTemplate;
    text.replace(QStringLiteral("{file_name}"), QString(NamePlaceholder), Qt::CaseInsensitive);
    text.replace(QStringLiteral("{file_ext}"), QString(ExtPlaceholder), Qt::CaseInsensitive);
    text = FormatDateTimeText(text, time);

    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString base = fileName;
    QString ext;
    if (dot > slash) {
        base = fileName.left(dot);
        ext = fileName.mid(dot);
        ext.remove(QLatin1Char('.'));
    }
    text.replace(NamePlaceholder, base);
    text.replace(ExtPlaceholder, ext);
    return text;
}

namespace {

/// The query's text as it can stand inside a derived table: whole, only trailing semicolons
/// (and comments after them) cut, because a statement separator cannot stand there.
QString DerivedTableText(const QString &sql, int serverKind)
{
    std::unique_ptr<TTokenizer> tokenizer = TokenizerHelper::CreateTokenizer(serverKind);
    tokenizer->SetText(sql);
    qsizetype end = 0;
    for (const TToken *token = tokenizer->NextToken(); !token->HasKind(tokEnd);
         token = tokenizer->NextToken()) {
        if (token->HasKind(tokComment) || token->Text() == QLatin1String(";"))
            continue;
        end = token->Position() - 1 + token->Text().size();
    }
    return sql.left(end);
}

} // namespace

QString BuildQueryCountSQL(const QString &sql, int serverKind)
{
    return QStringLiteral("select count(*) from (\n%1\n) q")
        .arg(DerivedTableText(sql, serverKind));
}

QString BuildQueryFieldsSQL(const QString &sql, int serverKind)
{
    return QStringLiteral("select * from (\n%1\n) q where 1=0")
        .arg(DerivedTableText(sql, serverKind));
}

std::unique_ptr<TDataSet> OpenQueryFields(TCoreDatabase &database, const QString &sql)
{
    std::unique_ptr<TDataSet> dataset = database.CreateQuery(
        BuildQueryFieldsSQL(sql, database.ServerKind()), qfForwardOnly | qfFetchOnDemand);
    dataset->Open();
    return dataset;
}

const QMetaObject &GetWriterClass(int exportTypeCode)
{
    const TExportFormatInfo *format = FindExportFormat(exportTypeCode);
    if (format && format->WriterClass)
        return *format->WriterClass;
    const QString name = format ? format->Name : QString();
    throw EExportEngineError(QStringLiteral("export format '%1' is not available yet")
                                 .arg(name.isEmpty() ? QString::number(exportTypeCode) : name));
}

// ---- Worker ----

/// One worker: its own database copy and writer; takes objects until the queue is empty or it
/// is asked to stop.
class TExportThread : public QThread
{
public:
    explicit TExportThread(TExportEngine *engine) : m_engine(engine) {}
    ~TExportThread() override
    {
        requestInterruption();
        wait();
    }

    bool Finished() const { return m_finished.load(); }
    /// Cancels the statement the worker runs (from the aborting thread).
    void CancelStatement();

protected:
    void run() override;

private:
    void Execute();
    void ExportObject();
    IFileWritable *SetupWriter();
    qint64 CountRows();
    qint64 CountRowsOrUnknown();
    QString BuildSelect();
    /// Raises EExportEngineError naming the object when it cannot be read any more.
    void CheckObjectStillThere(const QString &qualifiedName);
    TQueryFlags GetQueryFlags() const;
    void ApplyQueryParams(TDataSet *dataSet) const;
    bool StopRequested() const;
    /// Raises EAbort when the run is to stop.
    void CheckStop() const;
    /// The data set whose statement an abort cancels (none: nullptr).
    void SetActiveDataSet(TDataSet *dataSet);
    /// Closes and frees \a dataSet after it stopped being the active one.
    void ReleaseDataSet(std::unique_ptr<TDataSet> &dataSet);

    void Post(int state, qint64 value = 0, const QString &text = {});
    /// Posts the record count when forced or a second has passed; true when it posted.
    bool ReportProgress(bool force);
    void ReportDone(const QString &note = {});
    void ReportFailed(const QString *error);
    /// For an object whose result is empty (it gets no file): deletes what an earlier run
    /// left under its file name when \a file drops existing files; the words for the
    /// object's line about those files (empty when there were none).
    QString SettleEarlierFiles(const IFileWritable *file);
    void ReportWorkerFailure(const QString &text);

    TExportEngine *m_engine;
    TProjectInfo *m_project = nullptr;
    TExportedObjectInfo *m_object = nullptr;
    int m_objectIndex = 0;
    std::unique_ptr<TCoreDatabase> m_database;
    std::unique_ptr<TCoreDataWriter> m_writer;
    TCoreTarnwick *m_driver = nullptr;
    qint64 m_rowCount = -1;
    qint64 m_currentCount = 0;
    qint64 m_lastProgressTick = 0;
    bool m_lastCompleted = false;   ///< the last object taken was reported completed
    QElapsedTimer m_clock;
    std::atomic<bool> m_finished{false};
    std::mutex m_activeLock;
    TDataSet *m_activeDataSet = nullptr;   ///< guarded by m_activeLock
};

void TExportThread::run()
{
    try {
        Execute();
    } catch (const Exception &e) {
        ReportWorkerFailure(e.Message());
    } catch (const std::exception &e) {
        ReportWorkerFailure(QString::fromLocal8Bit(e.what()));
    }
    m_writer.reset();
    if (m_database) {
        try {
            if (m_database->GetConnected())
                m_database->Disconnect();
        } catch (...) {
        }
        m_database.reset();
    }
    m_finished = true;
}

void TExportThread::ReportWorkerFailure(const QString &text)
{
    // Failures of single objects never get here. What does is the worker's own setup (the
    // writer, the shared file of single-file mode) or the shared file's close: the object
    // the worker would take next, or its last one, fails with the text, so that the run
    // never ends silently or as a success.
    if (!m_object) {
        if (!m_engine->GetNextObject(m_object, m_objectIndex))
            return;
        m_engine->IncStarted();
    } else if (m_lastCompleted) {
        m_engine->DecCompleted();
    }
    Post(epsFailed, 0, text);
}

bool TExportThread::StopRequested() const
{
    return isInterruptionRequested() || m_engine->IsTimedOut();
}

void TExportThread::Execute()
{
    m_clock.start();
    m_project = m_engine->Project();
    m_writer.reset(CreateDataWriter(GetWriterClass(m_project->GetExportTypeCode())));
    m_writer->Properties()->Assign(m_project->ExportOptions());
    m_writer->OnNewFile = [this](TCoreDataWriter *, const QString &name) {
        Post(epsNewFile, 0, name);
    };
    TCoreTarnwick driver;
    m_driver = &driver;
    driver.DataWriter = m_writer.get();
    driver.OnProgress = [this](TCoreTarnwick *, int count, bool &abort) {
        abort = isInterruptionRequested();
        m_currentCount = count;
        // Clocks are read every 64 records (progress, at most once a second) and every 1024
        // (the time-out), not per record; the last record of a known count always reports.
        const bool reported =
            ((count & 63) == 0 || count == m_rowCount) && ReportProgress(false);
        if (reported || (count & 1023) == 0)
            abort = abort || m_engine->IsTimedOut();
    };
    m_writer->OnWarning = [this](TCoreDataWriter *, const QString &text) {
        Post(epsWarning, 0, text);
    };

    // Single-file mode: one worker writes every object into one file, opened once before the
    // first object and closed once after the last, whatever happens to the objects between.
    // The shared file is locked before it is touched and stays locked until it is closed, so
    // another run writing the same file waits for the whole of this one.
    TExportFileLock sharedLock;
    if (m_engine->IsSingleFileMode()) {
        const QString target = m_engine->ResultFileName();
        if (!sharedLock.Acquire(target, [this] { return !StopRequested(); }))
            return;
    }
    ISingleFileWriter *single =
        m_engine->IsSingleFileMode() ? Supports<ISingleFileWriter>(m_writer.get()) : nullptr;
    if (single) {
        if (auto *file = Supports<IFileWritable>(m_writer->Properties())) {
            file->SetFileName(m_engine->ResultFileName());
            file->SetDropFileIsExist(false);
        }
        single->BeginSingleFile();
    }
    // The shared file replaces an older one only when the run went through to its end (an
    // object that failed is in it as its format shows failures); an aborted run leaves it.
    bool queueDone = false;
    try {
        while (!isInterruptionRequested()) {
            m_lastProgressTick = 0;
            m_rowCount = -1;
            m_currentCount = 0;
            TExportedObjectInfo *next = nullptr;
            if (!m_engine->GetNextObject(next, m_objectIndex)) {
                queueDone = true;
                break;
            }
            m_object = next;
            m_lastCompleted = false;
            ExportObject();
        }
    } catch (...) {
        if (single)
            single->EndSingleFile(false);
        throw;
    }
    if (single) {
        const bool complete = queueDone && !StopRequested();
        single->EndSingleFile(complete);
        if (!complete)
            Post(epsWarning, 0,
                 QStringLiteral("The file '%1' was left as it was: the run was stopped.")
                     .arg(m_engine->ResultFileName()));
    }
    m_driver = nullptr;
}

void TExportThread::SetActiveDataSet(TDataSet *dataSet)
{
    std::lock_guard<std::mutex> guard(m_activeLock);
    m_activeDataSet = dataSet;
}

void TExportThread::CancelStatement()
{
    std::lock_guard<std::mutex> guard(m_activeLock);
    if (m_activeDataSet)
        m_activeDataSet->Cancel();
}

void TExportThread::ReleaseDataSet(std::unique_ptr<TDataSet> &dataSet)
{
    SetActiveDataSet(nullptr);
    if (!dataSet)
        return;
    try {
        TCoreDatabase::ReleaseDataSet(dataSet);
    } catch (...) {
        dataSet.reset();
    }
}

void TExportThread::CheckStop() const
{
    if (StopRequested())
        throw EAbort();
}

qint64 TExportThread::CountRowsOrUnknown()
{
    try {
        return CountRows();
    } catch (const std::exception &) {
        CheckStop();   // a count cancelled by an abort ends the object, not only its figures
        return -1;     // a failed count only costs the progress figures
    }
}

void TExportThread::ExportObject()
{
    std::unique_ptr<TDataSet> dataSet;
    TExportFileLock lock;
    auto cleanUp = [&] {
        m_driver->DataSet = nullptr;
        ReleaseDataSet(dataSet);
        lock.Release();
    };
    auto done = [&] {
        cleanUp();
        ReportDone();
    };
    IFileWritable *file = nullptr;
    // An empty result writes no file, so an earlier one under the name would pass for this
    // run's: it goes when the object drops existing files, and the object's line says so.
    auto emptyDone = [&] {
        const QString note = SettleEarlierFiles(file);
        cleanUp();
        ReportDone(note);
    };
    // The request to stop is looked at between the phases (lock, connection, count, open,
    // rows); a statement running when it comes is cancelled by the engine's Abort.
    try {
        file = SetupWriter();
        m_engine->IncStarted();
        Post(epsPreparing);
        if (file && !m_engine->IsSingleFileMode()
            && !lock.Acquire(file->GetFileName(), [this] { return !StopRequested(); }))
            throw EAbort();
        CheckStop();
        if (!m_database)
            m_database = m_engine->CopyDatabase();
        CheckStop();

        m_rowCount = CountRowsOrUnknown();
        Post(epsRowCount, m_rowCount);
        // A table's count is exact; a query's count may fail or differ from what the query
        // returns, so a query is always run. A writer that keeps empty objects (a table with
        // its columns) gets the empty table's rows too.
        if (m_rowCount == 0 && m_object->ObjType != eotQuery && !m_writer->WritesEmptyObjects())
            return emptyDone();
        CheckStop();

        Post(epsOpening);
        dataSet = m_database->CreateQuery(BuildSelect(), GetQueryFlags());
        dataSet->Name = m_object->TableName;
        ApplyQueryParams(dataSet.get());
        SetActiveDataSet(dataSet.get());
        CheckStop();   // an abort that came before the data set was active cancelled nothing
        dataSet->Open();
        CheckStop();
        if (dataSet->IsEmpty() && !m_writer->WritesEmptyObjects())
            return emptyDone();

        Post(epsExporting);
        m_driver->DataSet = dataSet.get();
        m_driver->Execute();
        if (m_driver->Aborted())
            throw EAbort();
        done();
    } catch (const EAbort &) {
        cleanUp();
        ReportFailed(nullptr);
    } catch (const std::exception &e) {
        cleanUp();
        // A statement cancelled by an abort fails with the driver's words: the object was
        // aborted, not failed.
        if (StopRequested()) {
            ReportFailed(nullptr);
            return;
        }
        const auto *error = dynamic_cast<const Exception *>(&e);
        const QString text = error ? error->Message() : QString::fromLocal8Bit(e.what());
        ReportFailed(&text);
    }
}

IFileWritable *TExportThread::SetupWriter()
{
    TDataWriterProperties *props = m_writer->Properties();
    IFileWritable *fw = Supports<IFileWritable>(props);
    if (fw) {
        if (m_engine->IsSingleFileMode()) {
            fw->SetFileName(m_engine->ResultFileName());
            fw->SetDropFileIsExist(
                ExportFormatHas(m_project->GetExportTypeCode(), effReplacesSingleFile)
                && m_project->DeleteExistingExportFiles);
        } else {
            QString name = m_engine->GetDatedFileName(m_object->FileName);
            fw->SetDropFileIsExist(m_object->DropExistingFile
                                   || m_project->DeleteExistingExportFiles);
            // A relative name (with a folder part or without) lies under ExportDir.
            if (QFileInfo(name).isRelative()) {
                QString dir = m_project->ExportDir;
                if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
                    dir += QLatin1Char('/');
                name = dir + name;
            }
            fw->SetFileName(name);
        }
    }
    // Splitting applies to files of their own; a shared single file is never split.
    if (!m_engine->IsSingleFileMode()) {
        if (IMultipleFileWritable *mw = Supports<IMultipleFileWritable>(props)) {
            mw->SetUseMultipleFiles(m_object->UseMultipleFiles);
            mw->SetRecordsPerFile(m_object->RecordsPerFile);
        }
    }
    if (IDestTableWritable *dest = Supports<IDestTableWritable>(props)) {
        dest->SetDestTableName(m_object->DestTableName);
        dest->SetDropExistingDestTable(m_object->DropExistingDestTable);
    }
    TWriterObjectValues values;
    values.TableName = m_object->TableName;
    values.ExportDir = m_object->ExportDir.isEmpty() ? m_project->ExportDir : m_object->ExportDir;
    values.OverwriteFiles = m_object->DropExistingFile || m_project->DeleteExistingExportFiles;
    values.FileTemplate = m_project->BlobFileTemplate;
    values.UserDefinedWidths = m_object->TextAllowUserDefinedWidths;
    const TExportFieldList *items = m_object->Fields();
    for (int i = 0; i < items->Count(); ++i) {
        const TExportFieldItem *item = items->GetItem(i);
        values.FieldWidths.push_back({item->FieldName, item->TextStart, item->TextWidth});
    }
    props->SetObjectValues(values);
    return fw;
}

qint64 TExportThread::CountRows()
{
    QString sql;
    if (m_object->ObjType == eotQuery) {
        sql = BuildQueryCountSQL(m_object->QuerySQL.join(QLatin1String("\r\n")),
                                 m_database->ServerKind());
    } else {
        sql = QStringLiteral("select count(*) as cfield1 from %1")
                  .arg(m_database->GetQuotedName(m_object->TableName));
        const QString filter = TrimSql(m_object->FilterSql);
        if (!filter.isEmpty())
            sql += QStringLiteral(" where ") + filter;
    }
    std::unique_ptr<TDataSet> dataSet = m_database->CreateQuery(sql, qfParseParams);
    qint64 result = -1;
    try {
        dataSet->Name = m_object->TableName;
        ApplyQueryParams(dataSet.get());
        SetActiveDataSet(dataSet.get());
        CheckStop();
        dataSet->Open();
        if (dataSet->FieldCount() == 1 && !dataSet->Eof())
            result = dataSet->Field(0)->AsLargeInt();
    } catch (...) {
        ReleaseDataSet(dataSet);
        throw;
    }
    ReleaseDataSet(dataSet);
    return result;
}

void TExportThread::CheckObjectStillThere(const QString &qualifiedName)
{
    // A table or view dropped since the run loaded its list has no fields left: say that it
    // is gone, with the server's own words, rather than that no field was chosen.
    QString reason;
    std::unique_ptr<TDataSet> probe;
    try {
        probe = m_database->CreateQuery(
            QStringLiteral("select * from %1 where 1=0").arg(qualifiedName), qfForwardOnly);
        probe->Name = m_object->TableName;
        SetActiveDataSet(probe.get());
        probe->Open();
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const Exception *>(&e);
        reason = error ? error->Message() : QString::fromLocal8Bit(e.what());
        if (reason.isEmpty())
            reason = QStringLiteral("The server gave no reason.");
    }
    ReleaseDataSet(probe);
    CheckStop();
    if (reason.isEmpty())
        return;
    throw EExportEngineError(
        QStringLiteral("The %1 '%2' was not found in the database.\n%3")
            .arg(m_object->ObjType == eotView ? QStringLiteral("view") : QStringLiteral("table"),
                 m_object->TableName, reason.trimmed()));
}

QString TExportThread::BuildSelect()
{
    if (m_object->ObjType == eotQuery)
        return m_object->QuerySQL.join(QLatin1String("\r\n"));

    TCoreNamedItem *item = m_object->ObjType == eotTable
                               ? static_cast<TCoreNamedItem *>(
                                     m_database->Tables().FindByQualifiedName(m_object->TableName))
                               : m_database->Views().FindByQualifiedName(m_object->TableName);
    if (!item)
        throw EExportEngineError(QStringLiteral("Can't find table or view '%1' in the database.")
                                     .arg(m_object->TableName));
    TCoreFields *fields = item->GetFields();
    fields->Refresh();
    if (fields->Count() == 0)
        CheckObjectStillThere(item->GetQualifiedName(true));

    const QString alias = m_database->GetExportTableAlias(m_object->TableName);
    QStringList columns;
    const TExportFieldList *items = m_object->Fields();
    if (items->Count() > 0) {
        for (int i = 0; i < items->Count(); ++i) {
            const TExportFieldItem *fi = items->GetItem(i);
            if (!fi->Exported)
                continue;
            const TCoreField *field = fields->Find(fi->FieldName);
            if (field)
                columns << m_database->GetExportColumnExpr(*field, alias);
        }
    } else {
        for (int i = 0; i < fields->Count(); ++i)
            columns << m_database->GetExportColumnExpr(*fields->GetItem(i), alias);
    }
    if (columns.isEmpty())
        throw EExportEngineError(
            QStringLiteral("There are no selected fields for export in the object."));

    QString sql = QStringLiteral("select %1 from %2")
                      .arg(columns.join(QLatin1String(", ")), item->GetQualifiedName(true));
    if (!alias.isEmpty())
        sql += QLatin1Char(' ') + alias;
    const QString filter = TrimSql(m_object->FilterSql);
    if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter;
    const QString order = TrimSql(m_object->OrderSql);
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

TQueryFlags TExportThread::GetQueryFlags() const
{
    TQueryFlags flags = qfFetchOnDemand;
    if (m_project->PerformanceOptions()->ForwardCursor)
        flags |= qfForwardOnly;
    if (m_object->ObjType == eotQuery)
        flags |= qfParseParams;
    return flags;
}

void TExportThread::ApplyQueryParams(TDataSet *dataSet) const
{
    // Bound for every connection kind: the values are the project's (or the command line's)
    // and reach the server as parameters, never as SQL text.
    if (m_object->ObjType != eotQuery)
        return;
    const TQueryParameters *params = m_object->QueryParams();
    for (int i = 0; i < params->Count(); ++i) {
        const TQueryParameter *p = params->GetItem(i);
        if (!dataSet->FindParam(p->Name))
            dataSet->SetParam(p->Name, QVariant(), p->DataType);
    }
    SetDataSetParameters(params, dataSet);
}

void TExportThread::Post(int state, qint64 value, const QString &text)
{
    m_engine->PostProgress(m_objectIndex, state, value, text);
}

bool TExportThread::ReportProgress(bool force)
{
    const qint64 now = m_clock.elapsed() + 1;   // 0 stands for "never reported"
    if (!force && m_currentCount != m_rowCount && now - m_lastProgressTick <= 1000)
        return false;
    m_lastProgressTick = now;
    Post(epsProgress, m_currentCount);
    return true;
}

void TExportThread::ReportDone(const QString &note)
{
    ReportProgress(true);
    m_lastCompleted = true;
    m_engine->IncCompleted();
    Post(epsCompleted, m_currentCount, note);
}

QString TExportThread::SettleEarlierFiles(const IFileWritable *file)
{
    // The one file of a single-file run is not the object's own.
    if (!file || m_engine->IsSingleFileMode())
        return QString();
    const bool drop = file->GetDropFileIsExist();
    const QStringList earlier = m_writer->EarlierFiles(drop);
    if (earlier.isEmpty())
        return QString();
    if (drop)
        return (earlier.size() == 1
                    ? QStringLiteral("The result is empty: the earlier file %1 was deleted.")
                    : QStringLiteral("The result is empty: the earlier files %1 were deleted."))
            .arg(QuotedList(earlier));
    return (earlier.size() == 1
                ? QStringLiteral("The result is empty: the earlier file %1 was left as it was.")
                : QStringLiteral("The result is empty: the earlier files %1 were left as they "
                                 "were."))
        .arg(QuotedList(earlier));
}

void TExportThread::ReportFailed(const QString *error)
{
    ReportProgress(true);
    if (error) {
        Post(epsFailed, 0, *error);
    } else {
        m_engine->IncAborted();
        Post(epsAborted);
    }
}

// ---- External-tool thread ----

namespace {

/// "<short date> <time>" of now, for the start and finish lines of a tool run.
QString NowText()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QLocale().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + now.time().toString(QStringLiteral("HH:mm:ss"));
}

/// Where the private folder for a file that carries the utility's password is made: the
/// user's runtime folder (memory, only the user's) when there is one, else the temporary
/// folder.
QString SecretFolderBase()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir() || !QFileInfo(base).isWritable())
        base = QDir::tempPath();
    return base;
}

/// Removes the secret folders of this user in \a base that no live run holds: a run killed
/// outright (SIGKILL, a second signal) leaves its folder, each live one is locked.
void RemoveStaleSecretFolders(const QString &base)
{
    const QDir folder(base);
    const QStringList names = folder.entryList({QStringLiteral("tarnwick-tool-??????")},
                                               QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QDir(path).removeRecursively();
        ::close(fd);
    }
}

/// Where the utility reads its secret text, for the length of one run: an in-memory file only
/// the utility inherits, or a file in a private folder; gone when this object is.
class TToolSecret
{
public:
    explicit TToolSecret(TToolSecretPassing passing)
    {
        if (passing == TToolSecretPassing::Descriptor) {
            const int fd = ::memfd_create("tarnwick-logon", MFD_CLOEXEC);
            // Away from the low numbers, which a child's standard streams take over when
            // this process runs without some of its own.
            m_fd = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 100);
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            // A utility may refuse a secret others could change (an in-memory file starts
            // out writable by all).
            if (m_fd < 0 || ::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0)
                throw EExportEngineError(
                    QStringLiteral("Cannot create the in-memory file for the dump utility's "
                                   "logon. %1")
                        .arg(QString::fromLocal8Bit(std::strerror(m_fd < 0 ? error : errno))));
            m_fileName = QStringLiteral("/dev/fd/%1").arg(m_fd);
            return;
        }
        const QString base = SecretFolderBase();
        RemoveStaleSecretFolders(base);
        m_folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tarnwick-tool-XXXXXX"));
        if (!m_folder->isValid())
            throw EExportEngineError(
                QStringLiteral("Cannot create a private folder for the dump utility. %1")
                    .arg(m_folder->errorString()));
        // Held while the run lives: another run's sweep leaves this folder alone.
        m_fd = ::open(QFile::encodeName(m_folder->path()).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
        m_fileName = m_folder->filePath(QStringLiteral("logon"));
    }
    ~TToolSecret()
    {
        m_folder.reset();   // removes the file first, while the folder is still held
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TToolSecret(const TToolSecret &) = delete;
    TToolSecret &operator=(const TToolSecret &) = delete;

    /// The name the utility opens.
    const QString &FileName() const { return m_fileName; }
    /// The descriptor the utility must inherit; -1 for a private file.
    int Descriptor() const { return m_folder ? -1 : m_fd; }

    void Write(const QByteArray &text)
    {
        if (!m_folder) {
            qsizetype done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(m_fd, text.constData() + done, text.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw EExportEngineError(
                        QStringLiteral("Cannot write the dump utility's logon. %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
                done += n;
            }
            return;
        }
        QFile file(m_fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(text) != text.size() || !file.flush())
            throw EExportEngineError(QStringLiteral("Cannot write the file '%1'. %2")
                                         .arg(m_fileName, file.errorString()));
    }

private:
    int m_fd = -1;   ///< the in-memory file, or the private folder held
    std::unique_ptr<QTemporaryDir> m_folder;   ///< none for the in-memory file
    QString m_fileName;
};

} // namespace

/// Runs the dump utility of an external-tool format on the project's tables and forwards what
/// it prints. The values it needs of the source database are taken on the caller's thread
/// when it is made; the database itself is never touched here.
class TExportExternalAppThread : public QThread
{
public:
    TExportExternalAppThread(TExportEngine *engine, int serverVersion,
                             std::unique_ptr<TSSHCoreSettings> ssh)
        : m_engine(engine), m_serverVersion(serverVersion), m_ssh(std::move(ssh))
    {
    }
    ~TExportExternalAppThread() override
    {
        StopTool();
        wait();
    }

    bool Finished() const { return m_finished.load(); }
    /// Kills the running utility (exit code 200), or keeps it from starting.
    void StopTool();

protected:
    void run() override;

private:
    void Execute();
    /// The run of the project's utility as \a tool builds it; \a forward receives the SSH
    /// forwarding the command goes through.
    TExternalToolCommand BuildCommand(const TExternalToolFace &tool, const QString &target,
                                      const QString &secretFile,
                                      std::unique_ptr<TSSHForward> &forward);
    void Post(int state, const QString &text);

    TExportEngine *m_engine;
    const int m_serverVersion;
    const std::unique_ptr<TSSHCoreSettings> m_ssh;   ///< none: no tunnel
    std::atomic<bool> m_finished{false};
    std::mutex m_processLock;
    TExecProcess *m_process = nullptr;   ///< the running utility; guarded by m_processLock
    bool m_stopRequested = false;        ///< guarded by m_processLock
};

void TExportExternalAppThread::StopTool()
{
    std::lock_guard<std::mutex> guard(m_processLock);
    m_stopRequested = true;
    requestInterruption();
    if (m_process)
        m_process->Terminate(200);
}

void TExportExternalAppThread::Post(int state, const QString &text)
{
    if (!text.isEmpty())
        m_engine->PostProgress(0, state, 0, text);
}

void TExportExternalAppThread::run()
{
    // A utility that cannot run to its own end is a failure of the run, never a success with
    // exit code 0: the reason goes to the log and into the summary.
    try {
        Execute();
    } catch (const Exception &e) {
        m_engine->SetToolResult(m_engine->ExitCode(), e.Message());
        Post(epsToolError, e.Message());
    } catch (const std::exception &e) {
        const QString text = QString::fromLocal8Bit(e.what());
        m_engine->SetToolResult(m_engine->ExitCode(), text);
        Post(epsToolError, text);
    }
    m_finished = true;
}

void TExportExternalAppThread::Execute()
{
    TProjectInfo *project = m_engine->Project();
    Post(epsToolOutput, FormatNamedText(QStringLiteral("sExportStarted"),
                                        QStringLiteral("%s: Export started"), {NowText()}));

    // The result file is locked like a single file of the writers, so that another run on
    // the same file waits for this one.
    const QString target = QFileInfo(m_engine->ResultFileName()).absoluteFilePath();
    auto postFinished = [this] {
        Post(epsToolOutput, FormatNamedText(QStringLiteral("sExportFinished"),
                                            QStringLiteral("%s: Export finished"), {NowText()}));
    };
    TExportFileLock lock;
    if (!lock.Acquire(target, [this] { return !isInterruptionRequested(); })) {
        // Stopped before the utility started: the same outcome as stopping the utility.
        m_engine->SetToolResult(200, QString());
        postFinished();
        return;
    }
    if (project->DeleteExistingExportFiles && QFileInfo::exists(target))
        (void)TryDeleteFile(target);   // the utility reports a file it cannot replace

    const TExportFormatInfo *format = FindExportFormat(project->GetExportTypeCode());
    if (!format || !format->Tool)
        throw EExportEngineError(
            QStringLiteral("The export type '%1' has no dump utility command.")
                .arg(project->ExportType));
    TToolSecret secret(format->Tool->SecretPassing);
    std::unique_ptr<TSSHForward> forward;
    const TExternalToolCommand command =
        BuildCommand(*format->Tool, target, secret.FileName(), forward);
    secret.Write(command.SecretText);
    TExecProcess process;
    process.CommandLine = command.CommandLine;
    process.InheritedDescriptor = secret.Descriptor();
    process.CaptureOutput = true;
    // A dump that writes only to its result file prints nothing for as long as it runs: no
    // idle limit; the project's export time-out applies.
    process.IdleTimeoutMs = 0;
    process.OnOutputLine = [this](const QString &text) { Post(epsToolOutput, text); };
    process.OnErrorText = [this](const QString &text) { Post(epsToolError, text); };
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        m_process = &process;
        if (m_stopRequested)
            process.Terminate(200);
    }
    auto forget = [this] {
        std::lock_guard<std::mutex> guard(m_processLock);
        m_process = nullptr;
    };
    try {
        process.Execute();
    } catch (...) {
        forget();
        throw;
    }
    forget();
    m_engine->SetToolResult(process.ExitCode(), QString());
    postFinished();
}

TExternalToolCommand TExportExternalAppThread::BuildCommand(const TExternalToolFace &tool,
                                                           const QString &target,
                                                           const QString &secretFile,
                                                           std::unique_ptr<TSSHForward> &forward)
{
    const TProjectInfo *project = m_engine->Project();
    const TDatabaseConnectionInfo *connection = project->DatabaseConnection();
    TExternalToolRun run;
    run.Options = project->ExportOptions();
    run.Program = m_engine->FindToolProgram(tool.ProgramName);
    run.SecretFile = secretFile;
    run.Target = target;
    const TExportObjectList *objects = project->ExportTables();
    for (int i = 0; i < objects->Count(); ++i)
        run.Tables << objects->GetItem(i)->TableName;
    run.Host = connection->Host;
    run.Port = connection->Port;
    run.User = connection->Login;
    run.Password = connection->PlainPassword();
    run.DBName = connection->DBName;
    run.ConnectAs = connection->ConnectAs;
    run.ServerVersion = m_serverVersion;
    if (m_ssh) {
        run.Reach = [&](const QString &host, int port) {
            forward = OpenSSHForward(*m_ssh, host, port, connection->ConnectTimeout);
            return std::make_pair(QStringLiteral("127.0.0.1"), int(forward->LocalPort()));
        };
    }
    return tool.Build(run);
}

// ---- Engine ----

TExportEngine::TExportEngine() = default;

TExportEngine::~TExportEngine()
{
    Abort();
    WaitFor();
    m_threads.clear();
    m_toolThread.reset();
}

void TExportEngine::SetProgressReceiver(QObject *receiver)
{
    std::lock_guard<std::mutex> guard(m_receiverLock);
    m_receiver = receiver;
}

void TExportEngine::SetProgressQueue(TExportProgressQueue *queue)
{
    std::lock_guard<std::mutex> guard(m_receiverLock);
    m_progressQueue = queue;
}

int TExportEngine::ObjectsStarted() const
{
    std::lock_guard<std::mutex> guard(m_counterLock);
    return m_objectsStarted;
}

int TExportEngine::ObjectsCompleted() const
{
    std::lock_guard<std::mutex> guard(m_counterLock);
    return m_objectsCompleted;
}

bool TExportEngine::Interrupted() const
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_interrupted;
}

TExportRunCounts TExportEngine::RunCounts() const
{
    TExportRunCounts run;
    run.Interrupted = Interrupted();
    run.ObjectCount = m_project ? m_project->ExportTables()->Count() : 0;
    run.ObjectsStarted = ObjectsStarted();
    run.ObjectsCompleted = ObjectsCompleted();
    run.ExternalTool = m_project && IsExternalToolExportType(m_project->GetExportTypeCode());
    std::lock_guard<std::mutex> guard(m_counterLock);
    run.ObjectsAborted = m_objectsAborted;
    run.ExitCode = m_exitCode;
    run.ToolError = m_toolError;
    return run;
}

int TExportEngine::ExitCode() const
{
    std::lock_guard<std::mutex> guard(m_counterLock);
    return m_exitCode;
}

void TExportEngine::SetToolResult(int exitCode, const QString &error)
{
    std::lock_guard<std::mutex> guard(m_counterLock);
    m_exitCode = exitCode;
    m_toolError = error;
}

void TExportEngine::SetToolProgram(const QString &toolFileName, const QString &program)
{
    m_toolPrograms[toolFileName] = program.trimmed();
}

QString TExportEngine::FindToolProgram(const QString &toolFileName) const
{
    const auto it = m_toolPrograms.find(toolFileName);
    const QString configured = it == m_toolPrograms.end() ? QString() : it->second;
    const QString name = configured.isEmpty() ? toolFileName : configured;
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo file(name);
        if (!file.isFile() || !file.isExecutable())
            throw EExportEngineError(
                QStringLiteral("The dump utility '%1' named in the program options is not an "
                               "executable file.")
                    .arg(name));
        return file.absoluteFilePath();
    }
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        throw EExportEngineError(
            QStringLiteral("The dump utility '%1' was not found on the PATH. Install it, or "
                           "name its location in the program options.")
                .arg(name));
    return found;
}

void TExportEngine::CheckProject(TProjectInfo *project) const
{
    const int code = project->GetExportTypeCode();
    if (code == 0)
        throw EExportEngineError(
            QStringLiteral("Unknown export type '%1' in the project.").arg(project->ExportType));
    if (IsExternalToolExportType(code)) {
        CheckToolProject(project, code);
    } else {
        const QMetaObject &writerClass = GetWriterClass(code);
        if (!project->ExportOptions())
            throw EExportEngineError(
                QStringLiteral("The project has no export options for the export type '%1'.")
                    .arg(project->ExportType));
        // The options must suit the format's writer: copy them once into a trial writer here,
        // so that a mismatch is one clear error instead of a silent worker.
        std::unique_ptr<TCoreDataWriter> probe(CreateDataWriter(writerClass));
        try {
            probe->Properties()->Assign(project->ExportOptions());
        } catch (const Exception &e) {
            throw EExportEngineError(
                QStringLiteral("The export options of the project do not suit the export type "
                               "'%1': %2")
                    .arg(project->ExportType, e.Message()));
        }
    }
    CheckExportFile(project);
}

void TExportEngine::CheckExportFile(TProjectInfo *project) const
{
    // The loading programs refuse such a project already; a host that built it itself (the
    // wizard) meets the same words here.
    if (const QString problem = project->ExportFileProblemText(); !problem.isEmpty())
        throw EExportEngineError(problem);
}

void TExportEngine::CheckToolProject(TProjectInfo *project, int code) const
{
    const TExportFormatInfo *format = FindExportFormat(code);
    const TDataWriterProperties *options = project->ExportOptions();
    if (!options || !options->metaObject()->inherits(format->OptionsClass))
        throw EExportEngineError(
            QStringLiteral("The project has no export options for the export type '%1'.")
                .arg(project->ExportType));
    const int kind = project->DatabaseConnection()->GetConnectionKind();
    if (format->OnlyConnectionKind >= 0 && kind != format->OnlyConnectionKind)
        throw EExportEngineError(
            QStringLiteral("The export type '%1' needs a connection of the type '%2'.")
                .arg(format->Name, GetConnectionKindCaption(format->OnlyConnectionKind)));
    if (project->ExportFile.trimmed().isEmpty())
        throw EExportEngineError(
            QStringLiteral("The project names no export file for the export type '%1'.")
                .arg(format->Name));
    const TExportObjectList *objects = project->ExportTables();
    for (int i = 0; i < objects->Count(); ++i) {
        if (objects->GetItem(i)->ObjType == eotQuery)
            throw EExportEngineError(
                QStringLiteral("The export type '%1' exports tables only; '%2' is a query.")
                    .arg(format->Name, objects->GetItem(i)->TableName));
    }
}

void TExportEngine::Start(TProjectInfo *project)
{
    if (!Database)
        throw EExportEngineError(QStringLiteral("Database is not specified!."));
    if (!project)
        throw EExportEngineError(QStringLiteral("Project is not specified!"));
    if (IsRunning())
        throw EExportEngineError(QStringLiteral("The export engine is running already."));
    CheckProject(project);

    WaitFor();
    m_threads.clear();
    m_toolThread.reset();
    m_project = project;
    {
        std::lock_guard<std::mutex> guard(m_counterLock);
        m_objectsStarted = 0;
        m_objectsCompleted = 0;
        m_objectsAborted = 0;
    }
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queuePosition = 0;
        m_interrupted = false;
    }
    SetToolResult(0, QString());
    m_startTime = QDateTime::currentDateTime();
    m_resultFileName.clear();

    // The single result file is deleted by its worker once it holds the file's lock.
    if (IsSingleFileMode())
        m_resultFileName = GetDatedFileName(project->ExportFile);
    if (IsExternalToolExportType(project->GetExportTypeCode()))
        StartToolThread();
    else
        StartWorkers();
}

void TExportEngine::StartToolThread()
{
    // What the thread needs of the source database is read here, on the caller's thread.
    std::unique_ptr<TSSHCoreSettings> ssh;
    if (const auto *settings = dynamic_cast<const ISSHCore *>(Database);
        settings && settings->GetSSHEnable()) {
        ssh = std::make_unique<TSSHCoreSettings>();
        CopySSHSettings(*settings, *ssh);
    }
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_toolThread = std::make_unique<TExportExternalAppThread>(this, Database->GetServerVersion(),
                                                              std::move(ssh));
    m_toolThread->start();
}

void TExportEngine::StartWorkers()
{
    // The lists are loaded once here, before any worker exists, so the workers only read them
    // when they copy them.
    bool tables = false;
    bool views = false;
    const TExportObjectList *objects = m_project->ExportTables();
    for (int i = 0; i < objects->Count(); ++i) {
        tables |= objects->GetItem(i)->ObjType == eotTable;
        views |= objects->GetItem(i)->ObjType == eotView;
    }
    if (tables)
        Database->Tables().EnsureListLoaded();
    else
        Database->Tables();
    if (views)
        Database->Views().EnsureListLoaded();
    else
        Database->Views();

    const TPerformanceOptions *perf = m_project->PerformanceOptions();
    int count = perf->ThreadCount;
    if (IsSingleFileMode() || !perf->UseMultipleThreads || count <= 0)
        count = 1;
    count = std::min(count, objects->Count());

    std::lock_guard<std::mutex> guard(m_queueLock);
    for (int i = 0; i < count; ++i)
        m_threads.push_back(std::make_unique<TExportThread>(this));
    for (auto &thread : m_threads)
        thread->start();
}

void TExportEngine::Abort()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_interrupted = true;
    if (m_toolThread)
        m_toolThread->StopTool();
    for (auto &thread : m_threads) {
        thread->requestInterruption();
        thread->CancelStatement();
    }
}

void TExportEngine::WaitFor()
{
    if (m_toolThread)
        m_toolThread->wait();
    for (auto &thread : m_threads)
        thread->wait();
}

bool TExportEngine::WaitFor(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    if (m_toolThread && !m_toolThread->wait(deadline))
        return false;
    for (auto &thread : m_threads)
        if (!thread->wait(deadline))
            return false;
    return true;
}

bool TExportEngine::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_toolThread && !m_toolThread->Finished())
        return true;
    for (const auto &thread : m_threads)
        if (!thread->Finished())
            return true;
    return false;
}

bool TExportEngine::IsTimedOut() const { return IsTimedOut(QDateTime::currentDateTime()); }

bool TExportEngine::IsTimedOut(const QDateTime &now) const
{
    if (!m_project || !m_project->PerformanceOptions()->UseExportTimeout)
        return false;
    const qint64 minutes = m_startTime.secsTo(now) / 60;
    return minutes > m_project->PerformanceOptions()->ExportTimeout;
}

bool TExportEngine::IsSingleFileMode() const
{
    return m_project && m_project->UsesSingleExportFile();
}

bool TExportEngine::GetNextObject(TExportedObjectInfo *&object, int &index)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    const TExportObjectList *objects = m_project->ExportTables();
    if (m_queuePosition >= objects->Count()) {
        object = nullptr;
        return false;
    }
    index = m_queuePosition++;
    object = objects->GetItem(index);
    return true;
}

void TExportEngine::IncStarted()
{
    std::lock_guard<std::mutex> guard(m_counterLock);
    ++m_objectsStarted;
}

void TExportEngine::IncCompleted()
{
    std::lock_guard<std::mutex> guard(m_counterLock);
    ++m_objectsCompleted;
}

void TExportEngine::IncAborted()
{
    std::lock_guard<std::mutex> guard(m_counterLock);
    ++m_objectsAborted;
}

void TExportEngine::DecCompleted()
{
    std::lock_guard<std::mutex> guard(m_counterLock);
    --m_objectsCompleted;
}

QString TExportEngine::GetDatedFileName(const QString &fileName) const
{
    if (!m_project || !m_project->AddDateToFilenames)
        return fileName;
    return FormatDatedFileName(m_project->FilenameDateTemplate, fileName, m_startTime);
}

void TExportEngine::PostProgress(int objectIndex, int state, qint64 value, const QString &text)
{
    std::lock_guard<std::mutex> guard(m_receiverLock);
    if (m_receiver)
        QCoreApplication::postEvent(
            m_receiver,
            new TExportProgressEvent(MakeProgressParam(objectIndex, state), value, text));
    if (m_progressQueue)
        m_progressQueue->Push(std::make_unique<TExportProgressEvent>(
            MakeProgressParam(objectIndex, state), value, text));
}

std::unique_ptr<TCoreDatabase> TExportEngine::CopyDatabase()
{
    std::unique_ptr<TCoreDatabase> copy;
    {
        std::lock_guard<std::mutex> guard(m_databaseLock);
        copy = Database->NewInstance();
        Database->CopyConnectionTo(copy.get());
    }
    if (!copy->GetConnected() && !copy->Connect())
        throw EExportEngineError(QStringLiteral("Can't connect to the source database."));
    std::lock_guard<std::mutex> guard(m_databaseLock);
    Database->CopyObjectsTo(copy.get());
    return copy;
}
