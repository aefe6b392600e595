/*
 * Joins the registered connection frames into one frame that shows a page at a time and hands the
 * base class's calls to the frame on that page. The constructor makes one page per distinct page
 * name in ConnectFrames, so the registry must be filled first. m_frames and the stacked widget are
 * filled in step, so one page number serves both. Settings, the completeness test and database
 * creation go to the active frame alone, whereas the file folder, the change handler and registry
 * loading and saving reach every page's frame.
 */
#include "connections/ui/UniConnectFm.h"

#include "connections/ui/ConnectFrameRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"

#include <QGroupBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A page holding \a frame, inside a " Source Database " group when asked.
QWidget *NewPage(const QString &name, QWidget *frame, bool grouped)
{
    // Created without a parent: adding the page to the stacked widget gives it one. The layouts
    // likewise reparent the frame to the page, or to the group box inside it.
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

/// The page names in the registry's order, each once.
QStringList PageNames()
{
    // A name's position here is its page number. Registry entries with page names A, B, A give A,
    // B, so the first and third entries share page 0.
    QStringList names;
    for (const TConnectFrameKind &f : ConnectFrames()) {
        if (!names.contains(f.PageName))
            names << f.PageName;
    }
    return names;
}

} // namespace

TUniConnectFrame::TUniConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("UniConnectFrame"));
    // The forwarding methods use the active frame without a null check, so at least one page has
    // to exist from here on.
    if (ConnectFrames().empty())
        throw Exception(QStringLiteral("No connection frame is registered "
                                       "(RegisterAllConnectFrames is called at start)."));
    pcSourceDatabase = new QStackedWidget(this);
    pcSourceDatabase->setObjectName(QStringLiteral("pcSourceDatabase"));
    const QStringList pages = PageNames();
    int first = 0;
    for (const QString &name : pages) {
        // The first entry with the page's name supplies the frame and the Grouped flag. The break
        // keeps later entries of the same name from adding another frame, which would shift the
        // page numbers.
        for (const TConnectFrameKind &f : ConnectFrames()) {
            if (f.PageName != name)
                continue;
            TBaseConnectFrame *frame = f.Create();
            // Must stay paired with the addWidget call below, since PageFrame uses the stack's
            // index to look up m_frames.
            m_frames.push_back(frame);
            pcSourceDatabase->addWidget(NewPage(name, frame, f.Grouped));
            break;
        }
    }
    // An entry that shares a page can mark it as the default too. If several entries are marked,
    // the last one wins; if none is, page 0 opens.
    for (const TConnectFrameKind &f : ConnectFrames()) {
        if (f.DefaultPage)
            first = int(pages.indexOf(f.PageName));
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcSourceDatabase);
    // Selected before the connection below, so the opening page raises no pageChanged.
    pcSourceDatabase->setCurrentIndex(first);
    // Runs for page changes made by code as well as by the user. The actions are updated first, so
    // listeners of pageChanged find them matching the new page.
    connect(pcSourceDatabase, &QStackedWidget::currentChanged, this, [this](int index) {
        UpdateActions();
        emit pageChanged(index);
    });
}

// Gives null for an index outside the pages; the range test comes before the cast, which would
// turn -1 into a huge index.
TBaseConnectFrame *TUniConnectFrame::PageFrame(int index) const
{
    return index >= 0 && index < PageCount() ? m_frames[size_t(index)] : nullptr;
}

// The stack reports -1 when it has no current page; falling back to 0 keeps GetActiveFrame on an
// existing frame.
int TUniConnectFrame::GetConnectionPage() const
{
    const int index = pcSourceDatabase->currentIndex();
    return index >= 0 && index < PageCount() ? index : 0;
}

void TUniConnectFrame::SetConnectionPage(int index)
{
    if (index >= 0 && index < PageCount())
        pcSourceDatabase->setCurrentIndex(index);
}

TBaseConnectFrame *TUniConnectFrame::GetActiveFrame() const
{
    return PageFrame(GetConnectionPage());
}

// Looks only at the registry, not at the pages already built. The names are gathered anew on each
// call, so the numbers match the pages only while the registry stays as it was at construction. An
// unregistered kind gives -1.
int TUniConnectFrame::PageOfConnectionKind(int kind)
{
    const TConnectFrameKind *frame = FindConnectFrame(kind);
    return frame ? int(PageNames().indexOf(frame->PageName)) : -1;
}

// Several kinds can share a page, so picking the page is not enough: its frame is told the kind as
// well. That happens before the page switch, so listeners of pageChanged see the right kind. An
// unregistered kind changes nothing.
void TUniConnectFrame::SetConnectionKind(int kind)
{
    const int page = PageOfConnectionKind(kind);
    if (page < 0)
        return;
    PageFrame(page)->SelectConnectionKind(kind);
    SetConnectionPage(page);
}

// From here on the calls go to whichever frame is active at that moment. Nothing is copied between
// pages, so after a page change a getter answers with the new page's own value.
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

// Hidden pages get the folder too, so one opened later already has it.
void TUniConnectFrame::SetFileFolder(const QString &folder)
{
    TBaseConnectFrame::SetFileFolder(folder);
    for (TBaseConnectFrame *frame : m_frames)
        frame->SetFileFolder(folder);
}

std::unique_ptr<TCoreDatabase> TUniConnectFrame::CreateDatabaseObject() const
{
    return GetActiveFrame()->CreateDatabase();
}

// The base version is not called for this frame; what gets applied is up to the override in the
// active frame.
void TUniConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    GetActiveFrame()->ApplyToDatabase(database);
}

void TUniConnectFrame::FillConnectionInfo(TDatabaseConnectionInfo &info) const
{
    GetActiveFrame()->FillConnectionInfo(info);
}

// The answer depends on the page shown, so a caller has to ask again after a page change.
void *TUniConnectFrame::QueryFrameInterface(TFrameInterface id)
{
    return GetActiveFrame()->QueryFrameInterface(id);
}

// The handler goes to this frame and to each page's frame, because the edits happen in the inner
// frames.
void TUniConnectFrame::SetOnChange(TChangeEvent event)
{
    TBaseConnectFrame::SetOnChange(event);
    for (TBaseConnectFrame *frame : m_frames)
        frame->SetOnChange(event);
}

// Each frame gets the same key, hidden pages included, so switching pages later needs no further
// load.
void TUniConnectFrame::LoadFromRegistry(const QString &key)
{
    // The universal frame's own key is the root with a trailing "\" (its key name is empty).
    for (TBaseConnectFrame *frame : m_frames)
        frame->LoadSettings(key);
}

// The key is ignored because StoreSettings takes none, so passing a different key here does not
// redirect the save. Every page is stored, not just the active one.
void TUniConnectFrame::SaveToRegistry(const QString &)
{
    for (TBaseConnectFrame *frame : m_frames)
        frame->StoreSettings();
}
