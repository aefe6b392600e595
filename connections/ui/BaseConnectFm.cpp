/*
 * Holds what the connect frames share: turning the entered values into a source database,
 * exchanging them with a metadata database, keeping them in the registry, and running server
 * actions off the GUI thread. UsesSetting decides which of the nine settings a frame takes part
 * with, and SupportsSSH whether tunnel values are included. Server actions build a database with
 * CreateDatabase and give it to RunJob, which lets a worker thread use it while a local event loop
 * keeps the window alive. Worker and window share a TDatabaseJob, so a stopped job can finish on
 * its own after the window has moved on. LoadSettings must run before StoreSettings, because it
 * fixes the registry key.
 */
#include "connections/ui/BaseConnectFm.h"

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/CoreSSH.h"
#include "core/project/ProjectClasses.h"
#include "core/system/NamedTexts.h"
#include "core/system/RegistryFunx.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/MsgDialogs.h"
#include "core/ui/WaitThreadF.h"
#include "metadata/MetaDatabase.h"
#include "metadata/ssh/SSHTunnels.h"

#include <QAction>
#include <QEventLoop>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {

// Workers still alive, including those whose caller stopped waiting. It is atomic because the
// caller's thread counts up and the worker counts down.
std::atomic<int> g_runningJobs{0};

// Value names of the nine settings, by index.
const char *const SettingNames[] = {"Host", "Port", "DBName", "Login", "Password",
                                    "CommandTimeout", "ConnectionTimeout", "SpecAuth",
                                    "ConnectAs"};

QString SubKey(const QString &key, const char *name)
{
    return key + QLatin1Char('\\') + QLatin1String(name);
}

// The wait cursor for the time of one server action.
class TWaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Doing it in the
    // destructor covers early returns and exceptions as well.
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Holds back the user's input (keys, clicks, wheel, closing) while a job runs before its wait
// window shows. A key that presses the wait window's one button (Return, Enter, Space) is its
// Stop, typed before the window could show: it goes to StopTyped.
class TInputBlocker : public QObject
{
public:
    // Empty until RunJob sets it; while it is empty, the stop keys are swallowed like any other
    // key.
    std::function<void()> StopTyped;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning true consumes the event. Paint, timer and other events fall to the default and
        // pass, so windows keep redrawing and the delayed show of the wait window can still fire.
        switch (event->type()) {
        case QEvent::KeyPress:
            if (StopTyped) {
                switch (static_cast<QKeyEvent *>(event)->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Space:
                    StopTyped();
                    break;
                default:
                    break;
                }
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Close:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

// What a worker and the window share; the worker may outlive the window's wait.
struct TDatabaseJob
{
    // Lives on the worker's thread during the work. Afterwards it is either moved to Caller or
    // destroyed by the worker.
    std::unique_ptr<TCoreDatabase> Database;
    std::function<void(TCoreDatabase &)> Work;
    QString Error;
    bool Failed = false;
    // Set by the worker after Failed and Error, which are plain members: once this reads true,
    // both can be read without the lock.
    std::atomic<bool> Finished{false};
    /// Hand-over: the thread that waits for the database, and under Lock whether it has
    /// given up waiting (a stop) or has been handed the database (the worker moved it).
    QThread *Caller = nullptr;
    // Makes the choice between hand-over and giving up a single step. Without it the caller could
    // abandon the job just as the worker moves the database to the caller's thread, and nobody
    // would take it.
    std::mutex Lock;
    bool Abandoned = false;
    bool HandedOver = false;
    TDatabaseJobHooks Hooks;
};

std::unique_ptr<TCoreDatabase> RunJob(QWidget *owner, std::unique_ptr<TCoreDatabase> database,
                                      std::function<void(TCoreDatabase &)> work,
                                      const QString &waitText, QString &error,
                                      TDatabaseJobResult &result, bool handOver,
                                      TDatabaseJobHooks hooks);

} // namespace

// Text and enabled state follow the action through its changed signal, so callers change the
// action and leave the button alone. The button is the context of that connection, which therefore
// ends when the button is destroyed.
QPushButton *NewActionButton(QAction *action, QWidget *parent, const QString &name)
{
    auto *button = new QPushButton(action->text(), parent);
    button->setObjectName(name);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setEnabled(action->isEnabled());
        button->setText(action->text());
    });
    return button;
}

void LoadMRUList(TMRUEdit *edit, const QString &key)
{
    // A frame may have no such list (GetHostList can give null), so a null edit is simply skipped,
    // here and in SaveMRUList.
    if (!edit)
        return;
    QStringList list;
    LoadRegStringList(list, key);
    edit->SetItems(list);
}

void SaveMRUList(TMRUEdit *edit, const QString &item, const QString &key)
{
    if (!edit)
        return;
    // Works on a copy of the edit's items; the list goes back into the edit after the save, so the
    // drop-down matches what was stored.
    QStringList list = edit->Items();
    SaveRegStringList(list, item, key, 10);
    edit->SetItems(list);
}

TBaseConnectFrame::TBaseConnectFrame(QWidget *parent) : TBaseFrame(parent)
{
    // Created in the base so that a derived constructor can already build its button from it with
    // NewActionButton.
    aTestConnect = new QAction(
        GetNamedText(QStringLiteral("sTestConnection"), QStringLiteral("Test Connection")), this);
    aTestConnect->setObjectName(QStringLiteral("aTestConnect"));
    connect(aTestConnect, &QAction::triggered, this, &TBaseConnectFrame::aTestConnectExecute);
}

TBaseConnectFrame::~TBaseConnectFrame() = default;

// A frame that overrides nothing takes part with no setting: it counts as complete unless a tunnel
// is in use, and FillConnectionInfo leaves its fields blank or 0.
bool TBaseConnectFrame::UsesSetting(int) const { return false; }

void TBaseConnectFrame::PropertiesChange() { DoChange(); }

void TBaseConnectFrame::DoChange()
{
    // Actions are brought up to date even while settings load; only the outside listener is held
    // back, so it does not get a call for every value LoadSettings puts into a control.
    UpdateActions();
    if (m_onChange && !m_loading)
        m_onChange(this);
}

void TBaseConnectFrame::alFrameUpdate()
{
    TBaseFrame::alFrameUpdate();
    aTestConnect->setEnabled(IsComplete());
}

void *TBaseConnectFrame::QueryFrameInterface(TFrameInterface id)
{
    if (id == fiSSHFrameHost)
        return dynamic_cast<ISSHFrameHost *>(this);
    return nullptr;
}

// Needs both halves: the fields with the tunnel's values and the host with the on/off switch.
// Callers check this first and then use both pointers without a null test.
bool TBaseConnectFrame::SupportsSSH()
{
    return QueryFrameInterface<ISSHSettingsFrame>() && QueryFrameInterface<ISSHFrameHost>();
}

bool TBaseConnectFrame::IsComplete() const
{
    // The interface queries are not const, hence the cast; this method only reads through them.
    auto *self = const_cast<TBaseConnectFrame *>(this);
    // Only settings the frame uses can make it incomplete. With host and port in use, host "db1"
    // and an empty port give false. A missing password or timeout does not count, since an empty
    // password can be valid.
    if ((UsesSetting(csHost) && GetHost().isEmpty())
        || (UsesSetting(csPort) && GetPort().isEmpty())
        || (UsesSetting(csLogin) && GetLogin().isEmpty())
        || (UsesSetting(csDBName) && GetDatabaseName().isEmpty()))
        return false;
    // The tunnel's own fields matter only while the tunnel is switched on.
    if (self->SupportsSSH() && self->QueryFrameInterface<ISSHFrameHost>()->GetUseSSH())
        return self->QueryFrameInterface<ISSHSettingsFrame>()->IsComplete();
    return true;
}

// ---- Databases ----

void TBaseConnectFrame::FillConnectionInfo(TDatabaseConnectionInfo &info) const
{
    // The kind comes first, then each setting with a neutral value (empty text, 0 or false) where
    // the frame does not use it, so stray control contents never reach the connection info.
    info.SetConnectionKind(GetConnectionKind());
    info.Host = UsesSetting(csHost) ? GetHost() : QString();
    info.Port = UsesSetting(csPort) ? GetPort() : QString();
    info.DBName = UsesSetting(csDBName) ? GetDatabaseName() : QString();
    info.Login = UsesSetting(csLogin) ? GetLogin() : QString();
    info.CommandTimeout = UsesSetting(csCommandTimeout) ? GetCommandTimeout() : 0;
    info.ConnectTimeout = UsesSetting(csConnectionTimeout) ? GetConnectionTimeout() : 0;
    info.UseSpecAuth = UsesSetting(csSpecAuth) && GetSpecAuth();
    info.ConnectAs = UsesSetting(csConnectAs) ? GetConnectAs() : QString();
    auto *self = const_cast<TBaseConnectFrame *>(this);
    info.SSHEnable =
        self->SupportsSSH() && self->QueryFrameInterface<ISSHFrameHost>()->GetUseSSH();
    // Neither the database password nor the SSH password goes into the info; ApplyToDatabase hands
    // both directly to the database object.
    if (info.SSHEnable) {
        const ISSHSettingsFrame *ssh = self->QueryFrameInterface<ISSHSettingsFrame>();
        info.SSHHost = ssh->GetHost();
        info.SSHPort = ssh->GetPort();
        info.SSHLogin = ssh->GetLogin();
        info.SSHKeyAuth = ssh->GetKeyAuth();
        info.SSHPrivateKey = ssh->GetPrivateKey();
    }
}

// Gives the bare object of the frame's kind. Passwords and file paths are still to be set, which
// is what CreateDatabase adds.
std::unique_ptr<TCoreDatabase> TBaseConnectFrame::CreateDatabaseObject() const
{
    TDatabaseConnectionInfo info;
    FillConnectionInfo(info);
    return CreateSourceDatabase(info);
}

std::unique_ptr<TCoreDatabase> TBaseConnectFrame::CreateDatabase() const
{
    std::unique_ptr<TCoreDatabase> database = CreateDatabaseObject();
    // Must precede the path step: a derived ApplyToDatabase sets the name as typed, and would
    // overwrite a path that was already resolved.
    ApplyToDatabase(database.get());
    // The frame's values are as typed: a relative file counts from the project's folder.
    ResolveDatabasePaths(*database, GetConnectionKind(), m_fileFolder);
    return database;
}

void TBaseConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    if (!database)
        return;
    // Set without asking UsesSetting, unlike the fields in FillConnectionInfo. The name and
    // timeouts are not set here; a derived frame adds them through ApplyCommonSettings.
    database->Login = GetLogin();
    database->Password = GetPassword();
    auto *self = const_cast<TBaseConnectFrame *>(this);
    // A cast across to an interface the database class may or may not implement. Null means this
    // kind has no tunnel, and the job is done.
    auto *core = dynamic_cast<ISSHCore *>(database);
    if (!core || !self->SupportsSSH())
        return;
    const bool use = self->QueryFrameInterface<ISSHFrameHost>()->GetUseSSH();
    // Written even when false, so a database that had a tunnel before loses it. Its other SSH
    // values are then left alone.
    core->SetSSHEnable(use);
    if (!use)
        return;
    const ISSHSettingsFrame *ssh = self->QueryFrameInterface<ISSHSettingsFrame>();
    core->SetSSHHost(ssh->GetHost());
    core->SetSSHPort(ssh->GetPort());
    core->SetSSHLogin(ssh->GetLogin());
    core->SetSSHPassword(ssh->GetPassword());
    core->SetSSHKeyAuth(ssh->GetKeyAuth());
    core->SetSSHPrivateKey(ssh->GetPrivateKey());
}

void TBaseConnectFrame::ApplyCommonSettings(TCoreDatabase *database) const
{
    // The pointer must not be null. A setting the frame does not use keeps the value the database
    // object already has.
    if (UsesSetting(csDBName))
        database->SetName(GetDatabaseName());
    if (UsesSetting(csConnectionTimeout))
        database->ConnectionTimeout = GetConnectionTimeout();
    if (UsesSetting(csCommandTimeout))
        database->CommandTimeout = GetCommandTimeout();
}

// ---- Exchange with a metadata-library database ----

void TBaseConnectFrame::AssignFromDatabase(Meta::TMetaDatabase *database)
{
    if (!database)
        return;
    // The opposite direction of ApplyToManagerDatabase. The database name is copied in neither of
    // them.
    SetHost(database->GetHost());
    SetPort(database->GetPort());
    SetLogin(database->GetLogin());
    SetPassword(database->GetPassword());
    auto *tunnel = dynamic_cast<Meta::ISSHTunnelSettings *>(database);
    if (!tunnel || !SupportsSSH())
        return;
    // The switch is copied in both states; the details follow only when it is on, so the frame's
    // SSH fields keep their contents for a database without a tunnel.
    QueryFrameInterface<ISSHFrameHost>()->SetUseSSH(tunnel->GetUseSSH());
    if (!tunnel->GetUseSSH())
        return;
    ISSHSettingsFrame *ssh = QueryFrameInterface<ISSHSettingsFrame>();
    ssh->SetHost(tunnel->GetSSHHost());
    // The metadata side holds the port as a number and the frame as text, so 22 becomes "22" here
    // and SSHPortNumber converts it back on the way out.
    ssh->SetPort(QString::number(tunnel->GetSSHPort()));
    ssh->SetLogin(tunnel->GetSSHLogin());
    ssh->SetPassword(tunnel->GetSSHPassword());
    ssh->SetKeyAuth(tunnel->GetSSHUseKeyFile());
    ssh->SetPrivateKey(tunnel->GetSSHKeyFile());
}

void TBaseConnectFrame::ApplyToManagerDatabase(Meta::TMetaDatabase *database) const
{
    if (!database)
        return;
    database->SetHost(GetHost());
    database->SetPort(GetPort());
    database->SetLogin(GetLogin());
    database->SetPassword(GetPassword());
    auto *self = const_cast<TBaseConnectFrame *>(this);
    auto *tunnel = dynamic_cast<Meta::ISSHTunnelSettings *>(database);
    if (!tunnel || !self->SupportsSSH())
        return;
    const bool use = self->QueryFrameInterface<ISSHFrameHost>()->GetUseSSH();
    tunnel->SetUseSSH(use);
    if (!use)
        return;
    const ISSHSettingsFrame *ssh = self->QueryFrameInterface<ISSHSettingsFrame>();
    tunnel->SetSSHHost(ssh->GetHost());
    tunnel->SetSSHPort(SSHPortNumber(ssh->GetPort()));
    tunnel->SetSSHLogin(ssh->GetLogin());
    tunnel->SetSSHPassword(ssh->GetPassword());
    tunnel->SetSSHUseKeyFile(ssh->GetKeyAuth());
    tunnel->SetSSHKeyFile(ssh->GetPrivateKey());
}

// Tells whether the entered values differ from those the database holds. With no database to
// compare against, everything counts as changed.
bool TBaseConnectFrame::ConnectionChanged(Meta::TMetaDatabase *database) const
{
    if (!database)
        return true;
    if (GetHost() != database->GetHost() || GetPort() != database->GetPort()
        || GetLogin() != database->GetLogin() || GetPassword() != database->GetPassword())
        return true;
    auto *self = const_cast<TBaseConnectFrame *>(this);
    auto *tunnel = dynamic_cast<Meta::ISSHTunnelSettings *>(database);
    if (!tunnel || !self->SupportsSSH())
        return false;
    const bool use = self->QueryFrameInterface<ISSHFrameHost>()->GetUseSSH();
    // After this test both switches are equal, so the single check of use below speaks for both
    // sides. SSH details are compared only when both have the tunnel on.
    if (use != tunnel->GetUseSSH())
        return true;
    if (!use)
        return false;
    const ISSHSettingsFrame *ssh = self->QueryFrameInterface<ISSHSettingsFrame>();
    // The port is compared as text: a typed "022" against the number 22 compares "022" with "22"
    // and counts as a change.
    return ssh->GetHost() != tunnel->GetSSHHost()
        || ssh->GetPort() != QString::number(tunnel->GetSSHPort())
        || ssh->GetLogin() != tunnel->GetSSHLogin()
        || ssh->GetPassword() != tunnel->GetSSHPassword()
        || ssh->GetKeyAuth() != tunnel->GetSSHUseKeyFile()
        || ssh->GetPrivateKey() != tunnel->GetSSHKeyFile();
}

// ---- Settings store ----

void TBaseConnectFrame::LoadSettings(const QString &root)
{
    // While this is set, DoChange does not call the listener. It has to be cleared on the
    // exception path too, otherwise the frame would stay silent for good.
    m_loading = true;
    try {
        QString key = root;
        // Roots with and without the closing backslash lead to the same key: "App" and "App\" both
        // give "App\AccessConnection" for the Access frame.
        if (!key.endsWith(QLatin1Char('\\')))
            key += QLatin1Char('\\');
        m_registryKey = key + GetRegistryKeyName();
        LoadFromRegistry(m_registryKey);
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
    // Brings the actions in line once with the finished set of values.
    UpdateActions();
}

void TBaseConnectFrame::StoreSettings()
{
    // The key is known only after LoadSettings. A frame that never loaded writes nothing rather
    // than writing to an empty key.
    if (!m_registryKey.isEmpty())
        SaveToRegistry(m_registryKey);
}

void TBaseConnectFrame::LoadFromRegistry(const QString &key)
{
    if (TMRUEdit *hosts = GetHostList())
        LoadMRUList(hosts, SubKey(key, "Hosts"));
    // In the order Host, Port, Login, Password, DBName, ConnectionTimeout, CommandTimeout,
    // SpecAuth, ConnectAs: a missing value leaves the control as it is.
    for (int index : {csHost, csPort, csLogin, csPassword, csDBName, csConnectionTimeout,
                      csCommandTimeout, csSpecAuth, csConnectAs}) {
        if (!UsesSetting(index))
            continue;
        const QString name = QLatin1String(SettingNames[index]);
        // Declared ahead of the switch because C++ does not allow a jump to a case label past an
        // initialised variable. A setter runs only after its read reported success.
        QString text;
        int number = 0;
        bool flag = false;
        switch (index) {
        case csHost: if (ReadRegString(key, name, text)) SetHost(text); break;
        case csPort: if (ReadRegString(key, name, text)) SetPort(text); break;
        case csLogin: if (ReadRegString(key, name, text)) SetLogin(text); break;
        // Taken when a value is present, although SaveToRegistry writes none.
        case csPassword: if (ReadRegString(key, name, text)) SetPassword(text); break;
        case csDBName: if (ReadRegString(key, name, text)) SetDatabaseName(text); break;
        case csConnectionTimeout:
            if (ReadRegInteger(key, name, number))
                SetConnectionTimeout(number);
            break;
        case csCommandTimeout:
            if (ReadRegInteger(key, name, number))
                SetCommandTimeout(number);
            break;
        case csSpecAuth: if (ReadRegBool(key, name, flag)) SetSpecAuth(flag); break;
        case csConnectAs: if (ReadRegString(key, name, text)) SetConnectAs(text); break;
        }
    }
    if (!SupportsSSH())
        return;
    ISSHSettingsFrame *ssh = QueryFrameInterface<ISSHSettingsFrame>();
    ISSHFrameHost *host = QueryFrameInterface<ISSHFrameHost>();
    // The recent SSH hosts are loaded even with the tunnel off, so the list is ready when the user
    // switches it on.
    LoadMRUList(ssh->GetHostList(), SubKey(key, "SSHHosts"));
    int number = 0;
    if (ReadRegInteger(key, QStringLiteral("SSHEnable"), number))
        host->SetUseSSH(number != 0);
    // Asks the host, not the number just read: with no stored SSHEnable value the present state of
    // the switch decides. When off, the stored details are not read into the fields.
    if (!host->GetUseSSH())
        return;
    QString text;
    if (ReadRegString(key, QStringLiteral("SSHHost"), text))
        ssh->SetHost(text);
    if (ReadRegString(key, QStringLiteral("SSHPort"), text))
        ssh->SetPort(text);
    if (ReadRegString(key, QStringLiteral("SSHLogin"), text))
        ssh->SetLogin(text);
    // The value 1 selects the private key, and any other number switches key authentication off.
    // It matches the 1 and 0 that SaveToRegistry writes.
    if (ReadRegInteger(key, QStringLiteral("SSHAuthType"), number))
        ssh->SetKeyAuth(number == 1);
    if (ReadRegString(key, QStringLiteral("SSHKey"), text))
        ssh->SetPrivateKey(text);
}

void TBaseConnectFrame::SaveToRegistry(const QString &key)
{
    // The host being saved is passed along with the list, so it joins the recent hosts.
    if (TMRUEdit *hosts = GetHostList())
        SaveMRUList(hosts, GetHost(), SubKey(key, "Hosts"));
    // The password is never written.
    for (int index : {csHost, csPort, csLogin, csDBName, csConnectionTimeout, csCommandTimeout,
                      csSpecAuth, csConnectAs}) {
        if (!UsesSetting(index))
            continue;
        const QString name = QLatin1String(SettingNames[index]);
        switch (index) {
        case csHost: WriteRegString(key, name, GetHost()); break;
        case csPort: WriteRegString(key, name, GetPort()); break;
        case csLogin: WriteRegString(key, name, GetLogin()); break;
        case csDBName: WriteRegString(key, name, GetDatabaseName()); break;
        case csConnectionTimeout: WriteRegInteger(key, name, GetConnectionTimeout()); break;
        case csCommandTimeout: WriteRegInteger(key, name, GetCommandTimeout()); break;
        case csSpecAuth: WriteRegBool(key, name, GetSpecAuth()); break;
        case csConnectAs: WriteRegString(key, name, GetConnectAs()); break;
        }
    }
    if (!SupportsSSH())
        return;
    ISSHSettingsFrame *ssh = QueryFrameInterface<ISSHSettingsFrame>();
    const bool use = QueryFrameInterface<ISSHFrameHost>()->GetUseSSH();
    SaveMRUList(ssh->GetHostList(), ssh->GetHost(), SubKey(key, "SSHHosts"));
    // Written before the early return, so that switching the tunnel off is remembered. The details
    // of an earlier tunnel then stay in the registry unchanged, and the SSH password is not among
    // the values written.
    WriteRegInteger(key, QStringLiteral("SSHEnable"), use ? 1 : 0);
    if (!use)
        return;
    WriteRegString(key, QStringLiteral("SSHHost"), ssh->GetHost());
    WriteRegString(key, QStringLiteral("SSHPort"), ssh->GetPort());
    WriteRegString(key, QStringLiteral("SSHLogin"), ssh->GetLogin());
    WriteRegInteger(key, QStringLiteral("SSHAuthType"), ssh->GetKeyAuth() ? 1 : 0);
    WriteRegString(key, QStringLiteral("SSHKey"), ssh->GetPrivateKey());
}

// ---- Server actions ----

TDatabaseJobResult TBaseConnectFrame::RunDatabaseJob(std::unique_ptr<TCoreDatabase> database,
                                                     std::function<void(TCoreDatabase &)> work,
                                                     const QString &waitText, QString &error)
{
    TDatabaseJobResult result = TDatabaseJobResult::Failed;
    // Without hand-over the database is destroyed on the worker's thread and the returned pointer
    // is null, so only the result and the error text matter here.
    RunJob(std::move(database), std::move(work), waitText, error, result, false);
    return result;
}

std::unique_ptr<TCoreDatabase> TBaseConnectFrame::RunDatabaseJobHandOver(
    std::unique_ptr<TCoreDatabase> database, std::function<void(TCoreDatabase &)> work,
    const QString &waitText, QString &error, TDatabaseJobResult &result)
{
    // The caller gets the database, with whatever the work opened on it, only when the result is
    // Done; after a failure or a stop the pointer is null.
    return RunJob(std::move(database), std::move(work), waitText, error, result, true);
}

std::unique_ptr<TCoreDatabase> TBaseConnectFrame::RunJob(
    std::unique_ptr<TCoreDatabase> database, std::function<void(TCoreDatabase &)> work,
    const QString &waitText, QString &error, TDatabaseJobResult &result, bool handOver)
{
    // The leading "::" is needed: inside the class, plain RunJob would find the member, which has
    // no parameters for an owner and hooks.
    return ::RunJob(this, std::move(database), std::move(work), waitText, error, result,
                    handOver, {});
}

std::unique_ptr<TCoreDatabase> RunDatabaseJobHandOver(
    QWidget *owner, std::unique_ptr<TCoreDatabase> database,
    std::function<void(TCoreDatabase &)> work, const QString &waitText, QString &error,
    TDatabaseJobResult &result, const TDatabaseJobHooks &hooks)
{
    return RunJob(owner, std::move(database), std::move(work), waitText, error, result, true,
                  hooks);
}

namespace {

// Runs the work on a new thread and waits in a nested event loop, so the calling code stands still
// while windows keep working. On Done or Failed it sets error and result; on a stop it sets
// Cancelled, leaves error untouched and returns at once while the worker goes on alone.
std::unique_ptr<TCoreDatabase> RunJob(QWidget *owner, std::unique_ptr<TCoreDatabase> database,
                                      std::function<void(TCoreDatabase &)> work,
                                      const QString &waitText, QString &error,
                                      TDatabaseJobResult &result, bool handOver,
                                      TDatabaseJobHooks hooks)
{
    // Shared by this function and the worker's lambda. Whichever ends last frees it, so the worker
    // can write to it even after a stop has made this function return.
    auto job = std::make_shared<TDatabaseJob>();
    job->Database = std::move(database);
    job->Work = std::move(work);
    // Null means no hand-over; the worker then keeps the database whatever the outcome.
    job->Caller = handOver ? QThread::currentThread() : nullptr;
    job->Hooks = std::move(hooks);
    QThread *thread = QThread::create([job] {
        try {
            job->Work(*job->Database);
        } catch (const Exception &e) {
            job->Failed = true;
            job->Error = e.Message();
        } catch (const std::exception &e) {
            job->Failed = true;
            job->Error = QString::fromLocal8Bit(e.what());
        }
        {
            // The database moves to the caller only while the caller still waits for it;
            // otherwise it lives and dies on this thread (its connection too).
            std::lock_guard<std::mutex> lock(job->Lock);
            // Only the thread an object belongs to may push it to another, so this move must
            // happen here and not in the caller. A failed or abandoned job skips it.
            if (job->Caller && !job->Failed && !job->Abandoned) {
                job->Database->moveToThread(job->Caller);
                job->HandedOver = true;
            }
        }
        if (!job->HandedOver) {
            // Lets the hook close what it has bound to the database while the database still
            // exists and still belongs to this thread.
            if (job->Hooks.Dropped) {
                try {
                    job->Hooks.Dropped(*job->Database);
                } catch (...) {
                    // What is bound to a lost connection may fail to close: it goes anyway.
                }
            }
            job->Database.reset();
        }
        // Comes after the hand-over decision and the destruction: a caller that sees it true finds
        // Error, Failed and Database in their final state.
        job->Finished = true;
        --g_runningJobs;
    });
    // Done before the start, while the database still belongs to the calling thread. Qt refuses to
    // move an object that has a parent, so the database must have none.
    job->Database->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    TWaitCursor cursor;
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    // The wait window takes the input while the job runs: the window cannot start a second one.
    // A job that may end at once shows it only after a moment (no flash per short job); until
    // then the user's input is held back all the same, while everything else is handled.
    auto *wait = new TfmWaitThread(owner ? owner->window() : nullptr);
    wait->setWindowModality(Qt::ApplicationModal);
    TInputBlocker blocker;
    if (job->Hooks.ShowAfterMs > 0) {
        QCoreApplication::instance()->installEventFilter(&blocker);
        // The worker is held in a QPointer because the thread object deletes itself when finished,
        // perhaps before the timer fires. The visibility test keeps a second call, by the timer
        // after a typed stop, from starting the window again.
        const auto show = [wait, worker = QPointer<QThread>(thread), waitText, &blocker] {
            QCoreApplication::instance()->removeEventFilter(&blocker);
            if (!wait->isVisible())
                wait->Start(worker.data(), waitText);
        };
        QTimer::singleShot(job->Hooks.ShowAfterMs, wait, show);
        // Stop typed before the window showed stops the job, and the window shows it.
        blocker.StopTyped = [wait, show] {
            // Postponed to the next pass of the event loop, because StopTyped is called from
            // inside the filter that show removes. Clicking the real button makes a typed stop
            // take the same path as a mouse click.
            QTimer::singleShot(0, wait, [wait, show] {
                show();
                wait->bStop()->click();
            });
        };
    } else {
        wait->Start(thread, waitText);
    }
    QObject::connect(wait, &TfmWaitThread::stopRequested, &loop, &QEventLoop::quit);
    if (job->Hooks.Stopped)
        QObject::connect(wait, &TfmWaitThread::stopRequested, wait, job->Hooks.Stopped);
    // Counted before the start: a very short job could otherwise count down first and bring the
    // number below zero.
    ++g_runningJobs;
    thread->start();
    // The thread's finished signal reaches the loop as a queued event, so it is not lost when the
    // worker ends between this test and exec.
    if (!job->Finished)
        loop.exec();
    // Must be read before the window is freed.
    const bool stopRequested = wait->StopRequested();
    FreeWaitDialog(wait);
    std::unique_ptr<TCoreDatabase> handed;
    bool stopped = false;
    {
        // Three outcomes under the lock: the database was handed over and the stop is ignored; a
        // stop arrived before the job finished and the worker is told to keep the database; or
        // neither, and the worker's outcome is read below.
        std::lock_guard<std::mutex> lock(job->Lock);
        if (job->HandedOver)
            handed = std::move(job->Database);   // done, even when Stop came just too late
        else if (stopRequested && !job->Finished)
            stopped = job->Abandoned = true;
    }
    if (stopped) {
        result = TDatabaseJobResult::Cancelled;
        return nullptr;
    }
    if (!handed && handOver && !job->Failed) {
        // The worker has not reached the hand-over yet: wait for it (it is past its work).
        while (!job->Finished)
            QThread::msleep(1);
        std::lock_guard<std::mutex> lock(job->Lock);
        handed = std::move(job->Database);
    }
    // The worker wrote its outcome before Finished; the thread object may be gone already
    // (deleted when it finished, possibly inside the loop above).
    error = job->Error;
    result = job->Failed ? TDatabaseJobResult::Failed : TDatabaseJobResult::Done;
    return handed;
}

} // namespace

// Stopped jobs are included until their worker really ends, so the number can be above 0 with no
// wait window open.
int TBaseConnectFrame::RunningDatabaseJobs() { return g_runningJobs; }

void TBaseConnectFrame::DatabaseListInitPopup(TMRUEdit *edit)
{
    // Queried again for each popup, which means a connection to the server every time the list
    // opens.
    QStringList list;
    FillDatabaseList(list);
    edit->SetItems(list);
}

void TBaseConnectFrame::DatabaseListCloseUp(TMRUEdit *edit)
{
    // The creation entry is recognised by its text, so FillDatabaseList must insert exactly what
    // GetCreateNewDatabaseText returns.
    if (edit->Text() == GetCreateNewDatabaseText())
        CreateNewDatabase();
}

QString TBaseConnectFrame::GetCreateNewDatabaseText()
{
    return GetNamedText(QStringLiteral("sCreateNewDatabase"),
                        QStringLiteral("<Create new database>"));
}

void TBaseConnectFrame::aTestConnectExecute()
{
    const QString failedFmt = QStringLiteral("Connection Failed:\r\n%s");
    std::unique_ptr<TCoreDatabase> database;
    // Building the database can raise before any worker exists, so this error is caught here;
    // errors from the connection itself come back through the job's error text.
    try {
        database = CreateDatabase();
    } catch (const Exception &e) {
        ShowError(FormatNamedText(QStringLiteral("sConnectionFailedFmt"), failedFmt,
                                  {e.Message()}));
        return;
    }
    // Shared with the worker and not a plain local: after a stop this method returns while Connect
    // may still be running and about to write its answer.
    auto connected = std::make_shared<std::atomic<bool>>(false);
    QString error;
    const TDatabaseJobResult result = RunDatabaseJob(
        std::move(database), [connected](TCoreDatabase &db) { *connected = db.Connect(); },
        GetNamedText(QStringLiteral("sConnectingToDB"),
                     QStringLiteral("Connecting to the database...")),
        error);
    // A cancelled test shows no message, and neither does a Connect that returns false without
    // raising.
    if (result == TDatabaseJobResult::Failed)
        ShowError(FormatNamedText(QStringLiteral("sConnectionFailedFmt"), failedFmt, {error}));
    else if (result == TDatabaseJobResult::Done && *connected)
        ShowInfo(GetNamedText(QStringLiteral("sConnected"),
                              QStringLiteral("Test connection succeeded!")));
}

void TBaseConnectFrame::FillDatabaseList(QStringList &list)
{
    list.clear();
    try {
        std::unique_ptr<TCoreDatabase> database = CreateDatabase();
        // No database name: the connection goes to the server alone.
        database->SetName(QString());
        // Owned jointly with the worker for the case of a stop. The names are copied to the list
        // only on Done, because after a cancel the worker might still be filling them.
        auto names = std::make_shared<QStringList>();
        QString error;
        const TDatabaseJobResult result = RunDatabaseJob(
            std::move(database),
            [names](TCoreDatabase &db) {
                if (db.Connect()) {
                    *names = db.GetDatabaseNames();
                    db.Disconnect();
                }
            },
            GetNamedText(QStringLiteral("sConnectingToDB"),
                         QStringLiteral("Connecting to the database...")),
            error);
        if (result == TDatabaseJobResult::Failed)
            ShowError(error);
        else if (result == TDatabaseJobResult::Done)
            list = *names;
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
    // Reached on success, failure and cancel alike, so the entry is always first: names "a" and
    // "b" give "<Create new database>", "a", "b", and a failed connection gives that entry alone.
    list.insert(0, GetCreateNewDatabaseText());
}

void TBaseConnectFrame::CreateNewDatabase()
{
    QString name;
    if (!InputQueryDlg(GetNamedText(QStringLiteral("sCreateDatabase"),
                                    QStringLiteral("Create new database")),
                       GetNamedText(QStringLiteral("sDatabaseName"),
                                    QStringLiteral("Database name")),
                       name)) {
        // When called from DatabaseListCloseUp, the edit holds the text of the creation entry,
        // which is not a database name. Each way out without a new database therefore clears it.
        SetDatabaseName(QString());
        return;
    }
    name = name.trimmed();
    if (name.isEmpty()) {
        ShowError(GetNamedText(QStringLiteral("sDatabaseNameIsEmpty"),
                               QStringLiteral("Database name can't be empty!")));
        SetDatabaseName(QString());
        return;
    }
    QString error;
    // Starts as Failed so that an exception from CreateDatabase, which skips the job, still ends
    // in the error message below.
    TDatabaseJobResult result = TDatabaseJobResult::Failed;
    try {
        std::unique_ptr<TCoreDatabase> database = CreateDatabase();
        // Replaces the name taken from the frame, which at this point may be the creation entry's
        // text.
        database->SetName(name);
        // The kind quotes the name with its server's quotes (closing quotes doubled).
        result = RunDatabaseJob(
            std::move(database), [](TCoreDatabase &db) { db.CreateDatabase(); },
            GetNamedText(QStringLiteral("sCreatingDatabase"),
                         QStringLiteral("Creating the database...")),
            error);
    } catch (const Exception &e) {
        error = e.Message();
    }
    if (result == TDatabaseJobResult::Done) {
        ShowInfo(GetNamedText(QStringLiteral("sDatabaseCreated"),
                              QStringLiteral("New database has been successfully created.")));
        // Selects the new database under its trimmed name, the same one that was sent to the
        // server.
        SetDatabaseName(name);
        return;
    }
    if (result == TDatabaseJobResult::Failed)
        ShowError(error);
    // Reached after a failure and after a cancel; the cancel shows no message.
    SetDatabaseName(QString());
}
