#pragma once

// The universal connection frame: one page per connection kind (pages without tabs; the
// wizard picks the page), every setting operation answered by the frame of the active page.
// All six frames keep their values while hidden and are loaded and saved together.

#include "connections/ui/BaseConnectFm.h"

class QGroupBox;
class QStackedWidget;
class TAccessConnectFrame;
class TMsDBConnectFrame;
class TMyDBConnectFrame;
class TODBCConnectFrame;
class TOleDBConnectFrame;
class TOraConnectFrame;

class TUniConnectFrame : public TBaseConnectFrame
{
    Q_OBJECT
public:
    explicit TUniConnectFrame(QWidget *parent = nullptr);

    /// The active page: 0 ODBC, 1 OLE DB, 2 SQL Server, 3 MySQL, 4 Access, 5 Oracle.
    int GetConnectionPage() const;
    /// Activates page 0..5; any other index changes nothing.
    void SetConnectionPage(int index);
    TBaseConnectFrame *GetActiveFrame() const;
    /// The frame of page \a index (0..5), or null.
    TBaseConnectFrame *PageFrame(int index) const;

    /// The page of connection kind \a kind (0 and 2 share the ODBC page; kind 2 also chooses
    /// "File DSN"); -1 for an unknown kind.
    static int PageOfConnectionKind(int kind);
    /// Shows the page of \a kind (and the file-DSN choice for kind 2).
    void SetConnectionKind(int kind);

    TMRUEdit *GetHostList() const override;
    QString GetHost() const override;
    void SetHost(const QString &value) override;
    QString GetLogin() const override;
    void SetLogin(const QString &value) override;
    QString GetPassword() const override;
    void SetPassword(const QString &value) override;
    QString GetPort() const override;
    void SetPort(const QString &value) override;
    int GetCommandTimeout() const override;
    int GetConnectionTimeout() const override;
    QString GetDatabaseName() const override;
    bool GetSpecAuth() const override;
    void SetCommandTimeout(int value) override;
    void SetConnectionTimeout(int value) override;
    void SetDatabaseName(const QString &value) override;
    void SetSpecAuth(bool value) override;
    QString GetConnectAs() const override;
    void SetConnectAs(const QString &value) override;
    bool UsesSetting(int index) const override;
    bool IsComplete() const override;
    int GetConnectionKind() const override;
    QString GetRegistryKeyName() const override { return QString(); }
    std::unique_ptr<TCoreDatabase> CreateDatabaseObject() const override;
    void ApplyToDatabase(TCoreDatabase *database) const override;
    void FillConnectionInfo(TDatabaseConnectionInfo &info) const override;
    void *QueryFrameInterface(TFrameInterface id) override;
    using TBaseConnectFrame::QueryFrameInterface;
    void SetOnChange(TChangeEvent event) override;
    void LoadFromRegistry(const QString &key) override;
    void SaveToRegistry(const QString &key) override;

    QStackedWidget *pcSourceDatabase;
    TODBCConnectFrame *ODBCConnectFrame;
    TOleDBConnectFrame *OleDBConnectFrame;
    TMsDBConnectFrame *SQLServerConnectFrame;
    TMyDBConnectFrame *MySQLConnectFrame;
    TAccessConnectFrame *AccessConnectFrame;
    TOraConnectFrame *OracleConnectFrame;

signals:
    void pageChanged(int index);
};
