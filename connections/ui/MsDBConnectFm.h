#pragma once

// The SQL Server frame with a database: the database name with the server's databases and
// "<Create new database>", and the test button.

#include "connections/ui/MsConnectFm.h"

class TMsDBConnectFrame : public TMsConnectFrame
{
    Q_OBJECT
public:
    explicit TMsDBConnectFrame(QWidget *parent = nullptr);

    QString GetDatabaseName() const override;
    void SetDatabaseName(const QString &value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override;
    void ApplyToDatabase(TCoreDatabase *database) const override;
    void ApplyToManagerDatabase(Meta::TMetaDatabase *database) const override;
    void AssignFromDatabase(Meta::TMetaDatabase *database) override;
    bool ConnectionChanged(Meta::TMetaDatabase *database) const override;

    void edDatabasePropertiesInitPopup();
    void edDatabasePropertiesCloseUp();

    QLabel *laDatabase;
    TMRUEdit *edDatabase;
    QPushButton *bOLEDBTestConnection;
};
