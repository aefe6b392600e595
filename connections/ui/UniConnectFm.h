#pragma once

// The universal connection frame: one page per frame of the connection-frame registry
// (connections/ui/ConnectFrameRegistry.h), in its order, without tabs; the wizard picks the
// page. Every setting operation is answered by the frame of the active page. All frames keep
// their values while hidden and are loaded and saved together. The registry must be filled
// (RegisterAllConnectFrames) before the first universal frame is made.

#include "connections/ui/BaseConnectFm.h"

#include <vector>

class QStackedWidget;

class TUniConnectFrame : public TBaseConnectFrame
{
    Q_OBJECT
public:
    explicit TUniConnectFrame(QWidget *parent = nullptr);

    /// The number of pages.
    int PageCount() const { return int(m_frames.size()); }
    /// The active page, in the order of the registry (the built-in list: 0 ODBC, 1 OLE DB,
    /// 2 SQL Server, 3 MySQL, 4 Access, 5 Oracle).
    int GetConnectionPage() const;
    /// Activates page \a index; an index out of range changes nothing.
    void SetConnectionPage(int index);
    TBaseConnectFrame *GetActiveFrame() const;
    /// The frame of page \a index, or null.
    TBaseConnectFrame *PageFrame(int index) const;
    /// The page frame of class \a F, or null.
    template <class F>
    F *Frame() const
    {
        for (TBaseConnectFrame *frame : m_frames) {
            if (auto *f = qobject_cast<F *>(frame))
                return f;
        }
        return nullptr;
    }

    /// The page of connection kind \a kind in the registry's order; -1 for a kind without a
    /// frame.
    static int PageOfConnectionKind(int kind);
    /// Shows the page of \a kind and tells its frame the kind (the ODBC frame's "File DSN").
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
    void SetFileFolder(const QString &folder) override;
    void ApplyToDatabase(TCoreDatabase *database) const override;
    void FillConnectionInfo(TDatabaseConnectionInfo &info) const override;
    void *QueryFrameInterface(TFrameInterface id) override;
    using TBaseConnectFrame::QueryFrameInterface;
    void SetOnChange(TChangeEvent event) override;
    void LoadFromRegistry(const QString &key) override;
    void SaveToRegistry(const QString &key) override;

    QStackedWidget *pcSourceDatabase;

signals:
    void pageChanged(int index);

private:
    std::vector<TBaseConnectFrame *> m_frames;   ///< one per page
};
