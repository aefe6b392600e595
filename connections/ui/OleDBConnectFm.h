#pragma once

// The OLE DB frame: a connection string with its recent strings, and the connection and
// command time-outs. The system's data-link dialog has no counterpart here: its buttons open a
// plain editor for the connection string.

#include "connections/ui/BaseConnectFm.h"

class QGroupBox;
class QLabel;
class QSpinBox;

class TOleDBConnectFrame : public TBaseConnectFrame
{
    Q_OBJECT
public:
    explicit TOleDBConnectFrame(QWidget *parent = nullptr);

    QString GetDatabaseName() const override;
    void SetDatabaseName(const QString &value) override;
    int GetCommandTimeout() const override;
    void SetCommandTimeout(int value) override;
    int GetConnectionTimeout() const override;
    void SetConnectionTimeout(int value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override;
    int GetConnectionKind() const override;
    QString GetRegistryKeyName() const override { return QStringLiteral("OleDBConnection"); }
    void LoadFromRegistry(const QString &key) override;
    void SaveToRegistry(const QString &key) override;
    void ApplyToDatabase(TCoreDatabase *database) const override;

    /// The editor, started empty; a non-empty result replaces the text.
    void CreateNewConnection();
    /// The editor, started from the current text; a non-empty result replaces it.
    void aEditOLEDBConnectionStringExecute();

    QAction *aEditOLEDBConnectionString;
    QGroupBox *gbSource, *gbOptions;
    QLabel *laOLEDBConnectionString, *laOleDBConnectionTimeout, *laOleDBCommandTimeout;
    TMRUEdit *cbSourceOLEDB;
    QPushButton *bCreateNewOLEDBConnection, *bEditOleDbConnectionString, *bOLEDBTestConnection;
    QSpinBox *seOleDBConnectionTimeout, *seOleDBCommandTimeout;

protected:
    void alFrameUpdate() override;
};

/// A plain editor for a connection string (the stand-in for the data-link dialog): true and
/// the edited text on OK; \a text is kept on Cancel.
bool EditConnectionString(QWidget *parent, QString &text);
