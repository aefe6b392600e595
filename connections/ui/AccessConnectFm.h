#pragma once

// The Access frame: the database file with its recent files and a file dialog, and an optional
// user name and password (a password alone is the file's database password).

#include "connections/ui/BaseConnectFm.h"

class QLabel;
class QLineEdit;
class QToolButton;

class TAccessConnectFrame : public TBaseConnectFrame
{
    Q_OBJECT
public:
    explicit TAccessConnectFrame(QWidget *parent = nullptr);

    QString GetDatabaseName() const override;
    void SetDatabaseName(const QString &value) override;
    QString GetLogin() const override;
    void SetLogin(const QString &value) override;
    QString GetPassword() const override;
    void SetPassword(const QString &value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override;
    int GetConnectionKind() const override;
    QString GetRegistryKeyName() const override { return QStringLiteral("AccessConnection"); }
    void LoadFromRegistry(const QString &key) override;
    void SaveToRegistry(const QString &key) override;
    void ApplyToDatabase(TCoreDatabase *database) const override;

    /// The file dialog's filter.
    static QString AccessFileFilter();

    QLabel *laAccessDB, *laAccessDBLogin, *laAccessDBPassword;
    TMRUEdit *cbAccessDB;
    QToolButton *bBrowseAccessDB;
    QLineEdit *edAccessDBLogin, *edAccessDBPassword;
    QPushButton *bTestConnection;

protected:
    void DoChange() override;

private:
    void UpdateTestButton();
    void cxMRUEdit1PropertiesButtonClick();
};
