#pragma once

// A connection kind of the tests' own: "FakeLite", an ODBC data source of SQLite under a
// name and caption of its own, with a frame of one edit. RegisterFakeConnectionKind() adds
// both registrations; nothing else in the program knows the kind.

#include "connections/ui/BaseConnectFm.h"

class QLineEdit;

constexpr int kFakeKind = 40;

class TFakeConnectFrame : public TBaseConnectFrame
{
    Q_OBJECT
public:
    explicit TFakeConnectFrame(QWidget *parent = nullptr);

    QString GetDatabaseName() const override;
    void SetDatabaseName(const QString &value) override;
    bool IsComplete() const override;
    bool UsesSetting(int index) const override { return index == csDBName; }
    int GetConnectionKind() const override { return kFakeKind; }
    QString GetRegistryKeyName() const override { return QStringLiteral("FakeConnection"); }

    QLineEdit *edSource;
};

/// Registers the kind and its frame; a second call changes nothing.
void RegisterFakeConnectionKind();
