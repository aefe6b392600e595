#include "wizard/WorkConnection.h"

#include "connections/ui/BaseConnectFm.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"
#include "metadata/mssql/MSConnection.h"

#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <exception>

void TRunningStatement::Set(TDataSet *dataSet)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_dataSet = dataSet;
}

void TRunningStatement::Cancel()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_dataSet)
        m_dataSet->Cancel();
}

int TWorkConnection::WaitWindowDelayMs = 300;

TWorkConnection::TWorkConnection(QWidget *owner) : m_owner(owner) {}

TWorkConnection::~TWorkConnection() = default;

void TWorkConnection::SetSource(TCoreDatabase *source)
{
    if (m_source && source == m_source.data())
        return;
    Drop();
    m_source = source;
}

TCoreDatabase *TWorkConnection::Source() const { return m_source.data(); }

void TWorkConnection::Drop() { m_connection.reset(); }

void TWorkConnection::DropLater(const std::function<void(TCoreDatabase &)> &before)
{
    if (!m_connection)
        return;
    // Only the thread's function holds the connection, and frees it before the thread ends.
    TCoreDatabase *moved = m_connection.get();
    QThread *thread = QThread::create(
        [connection = std::shared_ptr<TCoreDatabase>(std::move(m_connection)), before]() mutable {
            try {
                if (before)
                    before(*connection);
            } catch (...) {
                // A connection that cannot close its results cleanly still goes.
            }
            connection.reset();
        });
    moved->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TWorkConnection::Run(const std::function<void(TCoreDatabase &)> &work,
                          const QString &waitText,
                          const std::function<void(TCoreDatabase &)> &dropped,
                          const std::function<void()> &stopped)
{
    if (*m_stopped)
        throw EAbort();
    if (!m_source)
        throw Exception(GetNamedText(QStringLiteral("sNotConnected"),
                                     QStringLiteral("Not connected to the database.")));
    std::unique_ptr<TCoreDatabase> connection =
        m_connection ? std::move(m_connection) : m_source->Clone();
    // The work's own failure travels back whole (its class too); the job itself succeeds, so
    // that the connection comes back with it.
    auto failure = std::make_shared<std::exception_ptr>();
    // Stop may cancel the statement so fast that the job still ends with the connection
    // handed back: its end (a failure or a cut result) is then the stop it was asked to be.
    auto stopPressed = std::make_shared<bool>(false);
    const std::function<void()> onStop = [stopPressed, stopped] {
        *stopPressed = true;
        if (stopped)
            stopped();
    };
    QString error;
    TDatabaseJobResult result = TDatabaseJobResult::Failed;
    std::unique_ptr<TCoreDatabase> handed = RunDatabaseJobHandOver(
        m_owner, std::move(connection),
        [work, failure](TCoreDatabase &db) {
            try {
                if (!db.GetConnected() && !db.Connect())
                    throw Exception(GetNamedText(QStringLiteral("sNotConnected"),
                                                 QStringLiteral("Not connected to the database.")));
                work(db);
            } catch (...) {
                *failure = std::current_exception();
            }
        },
        waitText, error, result, TDatabaseJobHooks{onStop, dropped, WaitWindowDelayMs});
    switch (result) {
    case TDatabaseJobResult::Cancelled:
        // Whatever else the stopped action would ask of the server is refused until the
        // window is back in its own event loop.
        *m_stopped = true;
        QTimer::singleShot(0, [stopped = m_stopped] { *stopped = false; });
        throw EAbort();
    case TDatabaseJobResult::Failed:
        throw Exception(error);
    case TDatabaseJobResult::Done:
        break;
    }
    m_connection = std::move(handed);
    // A statement stopped on the server may still end without an error (an interrupted
    // SLEEP answers 1): what it gave is not the result asked for.
    if (*stopPressed)
        throw EAbort();
    if (*failure)
        std::rethrow_exception(*failure);
}

std::unique_ptr<TDataSet> TWorkConnection::ReadQuery(const QString &sql, const QString &waitText)
{
    auto rows = std::make_shared<std::unique_ptr<Meta::TMSRowsDataSet>>(
        std::make_unique<Meta::TMSRowsDataSet>());
    auto running = std::make_shared<TRunningStatement>();
    Run(
        [sql, rows, running](TCoreDatabase &db) {
            std::unique_ptr<TDataSet> query = db.CreateQuery(sql, qfForwardOnly);
            running->Set(query.get());
            auto release = qScopeGuard([&] {
                running->Set(nullptr);
                TCoreDatabase::ReleaseDataSet(query);
            });
            (*rows)->CopyFrom(*query);
        },
        waitText, {}, [running] { running->Cancel(); });
    return std::move(*rows);
}
