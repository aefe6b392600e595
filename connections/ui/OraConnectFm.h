#pragma once

// The Oracle frame: the net service name with the client's aliases (tnsnames.ora), user name,
// password and the connect mode (Normal, SYSDBA, SYSOPER). The user name and password are
// always sent: the frame sets no operating-system authentication.

#include "connections/ui/BaseConnectFm.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TOraConnectFrame : public TBaseConnectFrame
{
    Q_OBJECT
public:
    explicit TOraConnectFrame(QWidget *parent = nullptr);

    QString GetDatabaseName() const override;
    void SetDatabaseName(const QString &value) override;
    QString GetLogin() const override;
    void SetLogin(const QString &value) override;
    QString GetPassword() const override;
    void SetPassword(const QString &value) override;
    QString GetConnectAs() const override;
    void SetConnectAs(const QString &value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override;
    int GetConnectionKind() const override;
    QString GetRegistryKeyName() const override { return QStringLiteral("OracleConnection"); }
    void ApplyToDatabase(TCoreDatabase *database) const override;

    /// Refills the database list with the client's aliases, on every opening.
    void cbDatabasePropertiesInitPopup();

    QLabel *laDatabase, *laLogin, *laPassword, *laConnectAs;
    TMRUEdit *cbDatabase;
    QLineEdit *edLogin, *edPassword;
    QComboBox *cbConnectAs;
    QPushButton *bOLEDBTestConnection;
};

/// The file of the client's net service names: tnsnames.ora in $TNS_ADMIN, else in
/// $ORACLE_HOME/network/admin; empty when neither variable is set.
QString TnsNamesFile();
/// The aliases a tnsnames.ora text defines, sorted, without duplicates (any case).
QStringList ParseTnsNamesAliases(const QString &text);
