#include "connections/ui/UniConnectFm.h"

#include "connections/ui/AccessConnectFm.h"
#include "connections/ui/MsDBConnectFm.h"
#include "connections/ui/MyDBConnectFm.h"
#include "connections/ui/ODBCConnectFm.h"
#include "connections/ui/OleDBConnectFm.h"
#include "connections/ui/OraConnectFm.h"
#include "core/meta/ConnectionKinds.h"
#include "core/meta/CoreMeta.h"
#include "core/system/NamedTexts.h"

#include <QGroupBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A page holding \a frame, inside a " Source Database " group when asked.
QWidget *NewPage(const QString &name, QWidget *frame, bool grouped)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!grouped) {
        layout->addWidget(frame);
        return page;
    }
    auto *group = new QGroupBox(GetNamedText(QStringLiteral("gbSourceDB"),
                                             QStringLiteral(" Source Database ")), page);
    auto *inner = new QVBoxLayout(group);
    inner->addWidget(frame);
    layout->addWidget(group);
    return page;
}

} // namespace

TUniConnectFrame::TUniConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("UniConnectFrame"));
    pcSourceDatabase = new QStackedWidget(this);
    pcSourceDatabase->setObjectName(QStringLiteral("pcSourceDatabase"));
    ODBCConnectFrame = new TODBCConnectFrame;
    OleDBConnectFrame = new TOleDBConnectFrame;
    SQLServerConnectFrame = new TMsDBConnectFrame;
    MySQLConnectFrame = new TMyDBConnectFrame;
    AccessConnectFrame = new TAccessConnectFrame;
    OracleConnectFrame = new TOraConnectFrame;
    pcSourceDatabase->addWidget(NewPage(QStringLiteral("tsSourceDatabaseODBC"), ODBCConnectFrame,
                                        false));
    pcSourceDatabase->addWidget(NewPage(QStringLiteral("tsSourceDatabaseOleDB"),
                                        OleDBConnectFrame, false));
    pcSourceDatabase->addWidget(NewPage(QStringLiteral("tsSourceDatabaseSQLServer"),
                                        SQLServerConnectFrame, true));
    pcSourceDatabase->addWidget(NewPage(QStringLiteral("tsSourceDatabaseMySQL"),
                                        MySQLConnectFrame, true));
    pcSourceDatabase->addWidget(NewPage(QStringLiteral("tsSourceDatabaseAccess"),
                                        AccessConnectFrame, true));
    pcSourceDatabase->addWidget(NewPage(QStringLiteral("tsSourceDatabaseOracle"),
                                        OracleConnectFrame, true));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcSourceDatabase);
    pcSourceDatabase->setCurrentIndex(2);
    connect(pcSourceDatabase, &QStackedWidget::currentChanged, this, [this](int index) {
        UpdateActions();
        emit pageChanged(index);
    });
}

TBaseConnectFrame *TUniConnectFrame::PageFrame(int index) const
{
    switch (index) {
    case 0: return ODBCConnectFrame;
    case 1: return OleDBConnectFrame;
    case 2: return SQLServerConnectFrame;
    case 3: return MySQLConnectFrame;
    case 4: return AccessConnectFrame;
    case 5: return OracleConnectFrame;
    default: return nullptr;
    }
}

int TUniConnectFrame::GetConnectionPage() const
{
    const int index = pcSourceDatabase->currentIndex();
    return index >= 0 && index <= 5 ? index : 1;
}

void TUniConnectFrame::SetConnectionPage(int index)
{
    if (index >= 0 && index <= 5)
        pcSourceDatabase->setCurrentIndex(index);
}

TBaseConnectFrame *TUniConnectFrame::GetActiveFrame() const
{
    return PageFrame(GetConnectionPage());
}

int TUniConnectFrame::PageOfConnectionKind(int kind)
{
    switch (kind) {
    case ckODBC:
    case ckODBCFileDSN: return 0;
    case ckOleDb: return 1;
    case ckSQLServer: return 2;
    case ckMySQL: return 3;
    case ckAccess: return 4;
    case ckOracle: return 5;
    default: return -1;
    }
}

void TUniConnectFrame::SetConnectionKind(int kind)
{
    if (kind == ckODBC || kind == ckODBCFileDSN)
        ODBCConnectFrame->SetUseFileDSN(kind == ckODBCFileDSN);
    SetConnectionPage(PageOfConnectionKind(kind));
}

TMRUEdit *TUniConnectFrame::GetHostList() const { return GetActiveFrame()->GetHostList(); }
QString TUniConnectFrame::GetHost() const { return GetActiveFrame()->GetHost(); }
void TUniConnectFrame::SetHost(const QString &value) { GetActiveFrame()->SetHost(value); }
QString TUniConnectFrame::GetLogin() const { return GetActiveFrame()->GetLogin(); }
void TUniConnectFrame::SetLogin(const QString &value) { GetActiveFrame()->SetLogin(value); }
QString TUniConnectFrame::GetPassword() const { return GetActiveFrame()->GetPassword(); }
void TUniConnectFrame::SetPassword(const QString &value) { GetActiveFrame()->SetPassword(value); }
QString TUniConnectFrame::GetPort() const { return GetActiveFrame()->GetPort(); }
void TUniConnectFrame::SetPort(const QString &value) { GetActiveFrame()->SetPort(value); }
int TUniConnectFrame::GetCommandTimeout() const { return GetActiveFrame()->GetCommandTimeout(); }
int TUniConnectFrame::GetConnectionTimeout() const
{
    return GetActiveFrame()->GetConnectionTimeout();
}
QString TUniConnectFrame::GetDatabaseName() const { return GetActiveFrame()->GetDatabaseName(); }
bool TUniConnectFrame::GetSpecAuth() const { return GetActiveFrame()->GetSpecAuth(); }
void TUniConnectFrame::SetCommandTimeout(int value) { GetActiveFrame()->SetCommandTimeout(value); }
void TUniConnectFrame::SetConnectionTimeout(int value)
{
    GetActiveFrame()->SetConnectionTimeout(value);
}
void TUniConnectFrame::SetDatabaseName(const QString &value)
{
    GetActiveFrame()->SetDatabaseName(value);
}
void TUniConnectFrame::SetSpecAuth(bool value) { GetActiveFrame()->SetSpecAuth(value); }
QString TUniConnectFrame::GetConnectAs() const { return GetActiveFrame()->GetConnectAs(); }
void TUniConnectFrame::SetConnectAs(const QString &value)
{
    GetActiveFrame()->SetConnectAs(value);
}
bool TUniConnectFrame::UsesSetting(int index) const
{
    return GetActiveFrame()->UsesSetting(index);
}
bool TUniConnectFrame::IsComplete() const { return GetActiveFrame()->IsComplete(); }
int TUniConnectFrame::GetConnectionKind() const { return GetActiveFrame()->GetConnectionKind(); }

std::unique_ptr<TCoreDatabase> TUniConnectFrame::CreateDatabaseObject() const
{
    return GetActiveFrame()->CreateDatabase();
}

void TUniConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    GetActiveFrame()->ApplyToDatabase(database);
}

void TUniConnectFrame::FillConnectionInfo(TDatabaseConnectionInfo &info) const
{
    GetActiveFrame()->FillConnectionInfo(info);
}

void *TUniConnectFrame::QueryFrameInterface(TFrameInterface id)
{
    return GetActiveFrame()->QueryFrameInterface(id);
}

void TUniConnectFrame::SetOnChange(TChangeEvent event)
{
    TBaseConnectFrame::SetOnChange(event);
    for (int i = 0; i <= 5; ++i)
        PageFrame(i)->SetOnChange(event);
}

void TUniConnectFrame::LoadFromRegistry(const QString &key)
{
    // The universal frame's own key is the root with a trailing "\" (its key name is empty).
    for (int i = 0; i <= 5; ++i)
        PageFrame(i)->LoadSettings(key);
}

void TUniConnectFrame::SaveToRegistry(const QString &)
{
    for (int i = 0; i <= 5; ++i)
        PageFrame(i)->StoreSettings();
}
