#pragma once

// The base of every connection frame: an embeddable panel that edits the settings of one
// connection kind, remembers the user's recent entries in the settings store, tests the
// connection, can create a database on the server, and turns its settings into a source
// database.
//
// How a frame makes its database: CreateDatabase builds the kind's source database through the
// source-database registry (CreateSourceDatabase) from the frame's settings, then
// ApplyToDatabase writes the frame's values into it. A kind that is not built yet therefore
// still loads and stores its settings; its test says that the kind is not available yet, and
// works the moment the kind registers.
//
// Settings store layout, under the root key the caller passes (the wizard: the product's
// key): <root>\<GetRegistryKeyName()> holds the values Host, Port, DBName, Login,
// ConnectionTimeout, CommandTimeout, SpecAuth, ConnectAs (those the frame uses), recent lists
// as sub-keys ("Hosts", ...; values "A".."J", newest first), and for frames with an SSH page
// SSHHosts, SSHEnable, SSHHost, SSHPort, SSHLogin, SSHAuthType and SSHKey. Passwords are
// never written (a Password value found there is read).
//
// Work against a server (test, database list, create database) runs on a worker thread under
// a wait window with a Stop button, with the kind's time-out: the window never freezes for a
// dead server, and Stop gives control back at once (the worker ends on its own later and frees
// its database there).
//
// Threads: the GUI thread only. Failures are shown in the system's message dialogs.

#include "connections/ui/SSHConnectFm.h"

#include <functional>
#include <memory>

class QAction;
class QPushButton;
class TCoreDatabase;
class TDatabaseConnectionInfo;
class TMRUEdit;
namespace Meta {
class TMetaDatabase;
}

/// The nine settings a frame may edit (UsesSetting), in the order of their indexes.
enum TConnectSetting {
    csHost, csPort, csDBName, csLogin, csPassword, csCommandTimeout, csConnectionTimeout,
    csSpecAuth, csConnectAs
};

/// The switch that turns a frame's SSH tunnel on.
class ISSHFrameHost
{
public:
    static constexpr TFrameInterface InterfaceId = fiSSHFrameHost;
    virtual ~ISSHFrameHost() = default;
    virtual bool GetUseSSH() const = 0;
    virtual void SetUseSSH(bool value) = 0;
};

/// How work against the server on a worker thread ended.
enum class TDatabaseJobResult { Done, Failed, Cancelled };

/// What a caller of RunDatabaseJobHandOver may add to a job.
struct TDatabaseJobHooks
{
    /// Runs on the calling thread when Stop is pressed while the work runs: the place to
    /// cancel a running statement (TDataSet::Cancel is safe from another thread).
    std::function<void()> Stopped;
    /// Runs on the worker just before it frees the database it could not hand over (a stop
    /// or a failure): frees what the caller left bound to that connection (its data sets).
    std::function<void(TCoreDatabase &)> Dropped;
    /// The wait window shows only when the job runs this long (0: at once); input is held
    /// back meanwhile.
    int ShowAfterMs = 0;
};

class TBaseConnectFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TBaseConnectFrame(QWidget *parent = nullptr);
    ~TBaseConnectFrame() override;

    QAction *aTestConnect = nullptr;

    // --- The settings; the base answers empty, 0 or false and ignores the setters.
    virtual TMRUEdit *GetHostList() const { return nullptr; }
    virtual QString GetHost() const { return {}; }
    virtual void SetHost(const QString &) {}
    virtual QString GetLogin() const { return {}; }
    virtual void SetLogin(const QString &) {}
    virtual QString GetPassword() const { return {}; }
    virtual void SetPassword(const QString &) {}
    virtual QString GetPort() const { return {}; }
    virtual void SetPort(const QString &) {}
    virtual int GetCommandTimeout() const { return 0; }
    virtual int GetConnectionTimeout() const { return 0; }
    virtual QString GetDatabaseName() const { return {}; }
    virtual bool GetSpecAuth() const { return false; }
    virtual void SetCommandTimeout(int) {}
    virtual void SetConnectionTimeout(int) {}
    virtual void SetDatabaseName(const QString &) {}
    virtual void SetSpecAuth(bool) {}
    virtual QString GetConnectAs() const { return {}; }
    virtual void SetConnectAs(const QString &) {}
    /// Whether the frame edits setting \a index (a TConnectSetting).
    virtual bool UsesSetting(int index) const;

    /// Whether the settings suffice to try a connection.
    virtual bool IsComplete() const;
    /// The connection kind (TConnectionKind) whose database the frame makes.
    virtual int GetConnectionKind() const = 0;
    /// Shows the settings of \a kind, one of the kinds registered with this frame (the
    /// universal frame calls it when a kind's page is chosen); nothing in the base.
    virtual void SelectConnectionKind(int kind) { Q_UNUSED(kind); }
    /// The key name under the root key.
    virtual QString GetRegistryKeyName() const = 0;

    // --- Databases
    /// A new, unconnected source database of the frame's kind, made by the registry from
    /// FillConnectionInfo; raises ESourceDatabaseError for a kind not available yet.
    virtual std::unique_ptr<TCoreDatabase> CreateDatabaseObject() const;
    /// The folder a relative database file or key file counts from (the project file's); the
    /// process's current folder while empty.
    virtual void SetFileFolder(const QString &folder) { m_fileFolder = folder; }
    const QString &FileFolder() const { return m_fileFolder; }
    /// CreateDatabaseObject, then ApplyToDatabase; the caller owns the result.
    std::unique_ptr<TCoreDatabase> CreateDatabase() const;
    /// Writes the settings into \a database: login, password, the SSH settings (when the
    /// frame supports SSH and the database offers ISSHCore); kind frames add theirs.
    virtual void ApplyToDatabase(TCoreDatabase *database) const;
    /// The frame's settings as a project's connection info: connection type and every setting
    /// the frame uses, SSH settings included, passwords left out.
    virtual void FillConnectionInfo(TDatabaseConnectionInfo &info) const;

    // --- Exchange with a database of the metadata library
    virtual void AssignFromDatabase(Meta::TMetaDatabase *database);
    virtual void ApplyToManagerDatabase(Meta::TMetaDatabase *database) const;
    /// True when the frame's settings differ from \a database's.
    virtual bool ConnectionChanged(Meta::TMetaDatabase *database) const;

    // --- Settings store
    /// Loads from <root>\<key name>, which is remembered for StoreSettings; no change event
    /// fires while loading.
    void LoadSettings(const QString &root);
    /// Saves to the key LoadSettings remembered (nothing before a LoadSettings).
    void StoreSettings();
    QString RegistryKey() const { return m_registryKey; }
    virtual void LoadFromRegistry(const QString &key);
    virtual void SaveToRegistry(const QString &key);

    // --- Change event
    using TChangeEvent = std::function<void(TBaseConnectFrame *sender)>;
    virtual void SetOnChange(TChangeEvent event) { m_onChange = std::move(event); }
    bool Loading() const { return m_loading; }

    /// The interface \a id of the frame (an ISSHSettingsFrame or ISSHFrameHost), or null.
    virtual void *QueryFrameInterface(TFrameInterface id);
    template <class I> I *QueryFrameInterface()
    {
        return static_cast<I *>(QueryFrameInterface(I::InterfaceId));
    }
    /// Both SSH interfaces are there.
    bool SupportsSSH();

    // --- Server actions (run against the server on a worker thread)
    /// The connection test: "Test connection succeeded!" or "Connection Failed:" and why.
    void aTestConnectExecute();
    /// Asks for a name and creates that database on the server; the name becomes the frame's.
    void CreateNewDatabase();
    /// Fills \a list with the server's databases, after the create entry.
    void FillDatabaseList(QStringList &list);
    /// "<Create new database>".
    static QString GetCreateNewDatabaseText();
    /// The database-name drop-down of the frames that edit one: its opening lists the
    /// server's databases, its closing on "<Create new database>" starts the create dialog.
    void DatabaseListInitPopup(TMRUEdit *edit);
    void DatabaseListCloseUp(TMRUEdit *edit);

    /// Runs \a work on a worker thread with \a database (moved there), under a wait window;
    /// \a error gets the message of a failure. Stop answers Cancelled at once.
    TDatabaseJobResult RunDatabaseJob(std::unique_ptr<TCoreDatabase> database,
                                      std::function<void(TCoreDatabase &)> work,
                                      const QString &waitText, QString &error);
    /// RunDatabaseJob for work whose database the caller goes on using (connecting and
    /// loading lists): when the work succeeds, the worker hands \a database over to the
    /// calling thread before it ends, and it is returned (\a result Done). After a failure or
    /// a stop the worker frees it on its own thread, and null is returned.
    std::unique_ptr<TCoreDatabase> RunDatabaseJobHandOver(
        std::unique_ptr<TCoreDatabase> database, std::function<void(TCoreDatabase &)> work,
        const QString &waitText, QString &error, TDatabaseJobResult &result);
    /// Jobs whose worker has not ended yet (a stopped job runs on until its call returns).
    static int RunningDatabaseJobs();

public slots:
    /// The change handler of the editors.
    void PropertiesChange();

protected:
    /// Calls the change event with this frame, unless settings are being loaded.
    virtual void DoChange();
    void alFrameUpdate() override;
    /// Writes what every frame writes into the database: name and time-outs where the frame
    /// uses them (the kind frames call it for databases of kinds without a class here).
    void ApplyCommonSettings(TCoreDatabase *database) const;

private:
    QString m_fileFolder;
    std::unique_ptr<TCoreDatabase> RunJob(std::unique_ptr<TCoreDatabase> database,
                                          std::function<void(TCoreDatabase &)> work,
                                          const QString &waitText, QString &error,
                                          TDatabaseJobResult &result, bool handOver);

    TChangeEvent m_onChange;
    bool m_loading = false;
    QString m_registryKey;
};

/// TBaseConnectFrame::RunDatabaseJobHandOver for any window: the wait window (with Stop) is
/// owned by \a owner's window, and \a hooks reach the job's stop and its dropped database.
std::unique_ptr<TCoreDatabase> RunDatabaseJobHandOver(
    QWidget *owner, std::unique_ptr<TCoreDatabase> database,
    std::function<void(TCoreDatabase &)> work, const QString &waitText, QString &error,
    TDatabaseJobResult &result, const TDatabaseJobHooks &hooks = {});

/// A push button that shows and runs \a action (enabled with it).
QPushButton *NewActionButton(QAction *action, QWidget *parent, const QString &name);

/// Loads / saves the items of a recent-entry drop-down from / to the sub-key \a key; saving
/// puts \a item at the top (10 entries at most).
void LoadMRUList(TMRUEdit *edit, const QString &key);
void SaveMRUList(TMRUEdit *edit, const QString &item, const QString &key);
