/*
 * Adds a made-up connection kind for tests, so that registration of a database and its settings
 * frame can be tried without touching the real kinds. Both registrations share kFakeKind, which
 * ties the frame to the factory that builds a plain ODBC database.
 */
#include "tests/connections/ui/FakeConnectionKind.h"

#include "connections/ODBCDatabase.h"
#include "connections/SourceDatabaseRegistry.h"
#include "connections/ui/ConnectFrameRegistry.h"
#include "core/project/ProjectClasses.h"

#include <QFormLayout>
#include <QLineEdit>

namespace {

// Only the name is taken over; login, timeouts and other settings in info are ignored.
std::unique_ptr<TCoreDatabase> CreateFakeDatabase(const TDatabaseConnectionInfo &info)
{
    auto database = std::make_unique<TODBCDatabase>();
    database->SetName(info.DBName);
    return database;
}

} // namespace

TFakeConnectFrame::TFakeConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("FakeConnectFrame"));
    edSource = new QLineEdit(this);
    edSource->setObjectName(QStringLiteral("edSource"));
    auto *layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("SQLite data source:"), edSource);
    // textChanged also fires when the text is set by code, so SetDatabaseName reports a change
    // too, provided that the text differs.
    connect(edSource, &QLineEdit::textChanged, this, [this] { DoChange(); });
}

QString TFakeConnectFrame::GetDatabaseName() const { return edSource->text(); }
void TFakeConnectFrame::SetDatabaseName(const QString &value) { edSource->setText(value); }
bool TFakeConnectFrame::IsComplete() const { return !edSource->text().isEmpty(); }

void RegisterFakeConnectionKind()
{
    RegisterSourceDatabaseKind({.Kind = kFakeKind,
                                .Name = QStringLiteral("FakeLite"),
                                .Caption = QStringLiteral("Fake SQLite source"),
                                .Factory = &CreateFakeDatabase});
    RegisterConnectFrame({.Kind = kFakeKind,
                          .PageName = QStringLiteral("tsSourceDatabaseFake"),
                          .Create = &NewConnectFrame<TFakeConnectFrame>});
}
