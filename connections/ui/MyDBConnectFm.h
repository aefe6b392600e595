#pragma once

// The MySQL frame with a database: the database name, a drop-down of the server's databases
// (read on every opening) led by "<Create new database>", and the test button.

#include "connections/ui/MyConnectFm.h"

class QPushButton;

class TMyDBConnectFrame : public TMyConnectFrame
{
    Q_OBJECT
public:
    explicit TMyDBConnectFrame(QWidget *parent = nullptr);

    QString GetDatabaseName() const override;
    void SetDatabaseName(const QString &value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override;
    void ApplyToDatabase(TCoreDatabase *database) const override;
    void ApplyToManagerDatabase(Meta::TMetaDatabase *database) const override;
    void AssignFromDatabase(Meta::TMetaDatabase *database) override;
    bool ConnectionChanged(Meta::TMetaDatabase *database) const override;

    /// The drop-down's opening: the server's databases.
    void edDatabasePropertiesInitPopup();
    /// The drop-down's closing: "<Create new database>" starts the create dialog.
    void edDatabasePropertiesCloseUp();

    QLabel *laDatabase;
    TMRUEdit *edDatabase;
    QPushButton *bTestConnection;
};
