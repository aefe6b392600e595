#pragma once

// The ODBC connection frame: a data source of the driver manager (system or user) or a file
// data source (.dsn), optional specific credentials and the connection time-out. There is no
// data-source administrator to start on this system: its button is hidden; data sources are
// edited in the driver manager's ini files.

#include "connections/ui/BaseConnectFm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TODBCConnectFrame : public TBaseConnectFrame
{
    Q_OBJECT
public:
    explicit TODBCConnectFrame(QWidget *parent = nullptr);

    bool GetUseFileDSN() const;
    void SetUseFileDSN(bool value);
    TMRUEdit *GetFileDSNList() const { return cbFileODBCDSN; }

    QString GetDatabaseName() const override;
    void SetDatabaseName(const QString &value) override;
    QString GetLogin() const override;
    void SetLogin(const QString &value) override;
    QString GetPassword() const override;
    void SetPassword(const QString &value) override;
    bool GetSpecAuth() const override;
    void SetSpecAuth(bool value) override;
    int GetConnectionTimeout() const override;
    void SetConnectionTimeout(int value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override;
    int GetConnectionKind() const override;
    /// The file-DSN kind chooses "File DSN", the other ODBC kind the data source list.
    void SelectConnectionKind(int kind) override;
    QString GetRegistryKeyName() const override { return QStringLiteral("ODBCConnection"); }
    void LoadFromRegistry(const QString &key) override;
    void SaveToRegistry(const QString &key) override;
    void ApplyToDatabase(TCoreDatabase *database) const override;

    /// Fills the data-source list from the driver manager, keeping the chosen one; with
    /// \a reraise an error passes on, else it is ignored.
    void FillDSNList(bool reraise);
    /// The folder the browse dialog starts in when the path is empty.
    static QString FileDSNFolder();

    QGroupBox *gbDSN, *gbAuthentication, *gbOptions;
    QRadioButton *rbUserDSN, *rbFileDSN;
    TMRUEdit *cbUserODBCDSN, *cbFileODBCDSN;
    QPushButton *buBrowseFileODBCDSN, *buCreateNewODBCDataSource, *bStartODBCManager;
    QPushButton *bODBCTestConnection;
    QCheckBox *cbUseSpecificAuth;
    QLabel *laUserName, *laPassword, *laODBCConnectionTimeout;
    QLineEdit *edUserName, *edPassword;
    QSpinBox *seODBCConnectionTimeout;

private:
    void rbUserDSNClick();
    void cbUseSpecificAuthPropertiesChange();
    void buBrowseFileODBCDSNClick();
    void buCreateNewODBCDataSourceClick();

    QString m_selectDatabaseText;
};
