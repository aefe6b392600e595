// The query builder as a host uses it without a window: sleep mode, parse errors, unknown
// objects, clamped settings, the active sub-query, link painters by name, the properties
// dialog path, menus as data, and the seams a window library plugs into.

#include "QbControlSupport.h"

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinkPainters.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// Counts the sleep events.
struct SleepLog
{
    int Sleeps = 0;
    int Wakes = 0;
    // The handlers keep the address of this log, so a watched log must not be replaced by a copy.
    // Handlers set on the control before are overwritten.
    void Watch(TztQueryBuilder *qb)
    {
        qb->OnSleep = [this](TztQueryBuilder *) { ++Sleeps; };
        qb->OnWake = [this](TztQueryBuilder *) { ++Wakes; };
    }
};

} // namespace

// Gives each text to a fresh control and checks whether it is parsed or only kept. A text that is
// no query is returned unchanged while the model below it is an empty SELECT; brackets around a
// query and a leading WITH do not make it sleep.
TEST(QbControl, TextsThatAreNoQuerySleep)
{
    struct Case
    {
        const char *Sql;
        bool Sleeps;   ///< under AllowSleepMode
    };
    // Two cases open with the same WITH clause and differ only in what follows, so the first word
    // cannot decide: the statement after the clause does.
    const Case cases[] = {
        {"update parent set a = 1", true},
        {"with w as (select a from parent) update parent set a = 2", true},
        {"call refresh_all(1)", true},
        {"((select parent.a from parent))", false},
        {"with w as (select a from parent) select * from w", false},
        {"  ", false},
    };
    for (const Case &c : cases) {
        QbBuilder qb;
        SleepLog log;
        log.Watch(qb.Builder.get());
        const QString text = QString::fromUtf8(c.Sql);
        qb->SetSQL(text);
        EXPECT_EQ(qb->Sleeping(), c.Sleeps) << c.Sql;
        // OnSleep fires once on falling asleep, and not at all for a text that is parsed.
        EXPECT_EQ(log.Sleeps, c.Sleeps ? 1 : 0) << c.Sql;
        if (c.Sleeps) {
            EXPECT_EQ(qb.Sql(), text);
            EXPECT_TRUE(IsEmptySelect(qb->GetSelectStatement()));
            // The same text again does nothing; another one resets the model again.
            const int updates = qb.Updates;
            qb->SetSQL(text);
            EXPECT_EQ(qb.Updates, updates);
            // Texts are compared exactly, so one added space counts as a new text and resets the
            // model. The control is already asleep, so OnSleep does not fire again.
            qb->SetSQL(text + QStringLiteral(" "));
            EXPECT_EQ(qb.Updates, updates + 1);
            EXPECT_EQ(log.Sleeps, 1);
            // Without sleep mode the text is parsed, and refused.
            QbBuilder strict;
            strict->AllowSleepMode = false;
            EXPECT_THROW(strict->SetSQL(text), EztSQLError) << c.Sql;
        } else if (text.trimmed().isEmpty()) {
            EXPECT_EQ(qb.Updates, 0);   // the empty model again: nothing happens
            EXPECT_EQ(qb.Sql(), "");
        }
    }
}

// Goes through the ways out of sleep in turn: a new query, an edit, and an edit the host refuses.
// The Wakes count runs on through the steps, so their order matters.
TEST(QbControl, WakingUp)
{
    QbBuilder qb;
    SleepLog log;
    log.Watch(qb.Builder.get());
    // A query while sleeping wakes the control before parsing; a failing parse leaves it
    // awake with the empty model.
    qb->SetSQL("update parent set a = 1");
    // No OnSQLError handler is set here, so the parse error is thrown to the caller.
    EXPECT_THROW(qb->SetSQL("select from from"), EztSQLError);
    EXPECT_EQ(log.Wakes, 1);
    EXPECT_FALSE(qb->Sleeping());
    EXPECT_EQ(qb.Sql(), "");

    // An edit while sleeping wakes it when nobody refuses.
    qb->SetSQL("update parent set a = 1");
    qb.Member()->AddObjectFromText("parent");
    EXPECT_FALSE(qb->Sleeping());
    EXPECT_EQ(log.Wakes, 2);
    // The added table has no selected columns, and an empty select list is written as a star.
    EXPECT_EQ(qb.Sql(), "Select * From parent");

    // A refusal undoes the edit once the current event has been handled.
    qb->OnWakeQuery = [](TztQueryBuilder *, bool &allow) { allow = false; };
    // The value 3 differs from the earlier texts, so the checks below can tell that this text was
    // kept and not an older one.
    qb->SetSQL("update parent set a = 3");
    qb.Member()->AddObjectFromText("child");
    EXPECT_TRUE(qb->Sleeping());
    // The undo waits in the event loop, which a test has to run itself. Until then the refused
    // object may still be in the model.
    QCoreApplication::processEvents();
    EXPECT_TRUE(qb->Sleeping());
    EXPECT_EQ(qb->SleepText(), "update parent set a = 3");
    // The model is checked by itself, because Sql() returns the kept text of a sleeping control
    // whatever the model holds.
    EXPECT_EQ(qb.Member()->RootGroup()->ItemCount(), 0);
    EXPECT_EQ(qb.Sql(), "update parent set a = 3");
}

// Fails in the same way twice: without a handler SetSQL throws, with OnSQLError set it reports
// through the handler and returns normally. Either way a control that was awake keeps the query it
// had.
TEST(QbControl, ParseErrorsReachTheHost)
{
    QbBuilder qb;
    qb.Load("select parent.a from parent");
    try {
        qb->SetSQL("select a\nfrom parent\nwhere )");
        // Reached only when SetSQL did not throw, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "no error";
    } catch (const EztSQLError &e) {
        EXPECT_EQ(e.TokenText(), ")");
        EXPECT_EQ(e.ErrorPos().Line, 3);
        // Lines and columns count from 1: the bracket follows the six characters of "where " on
        // the third line, so it is in column 7.
        EXPECT_EQ(e.ErrorPos().Column, 7);
    }
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent");   // the model is unchanged
    QString error, token;
    TztPos position;
    // The handler copies all it is given, because the checks run after SetSQL has returned.
    qb->OnSQLError = [&](TztQueryBuilder *, const QString &, const QString &message,
                         const QString &t, TztPos &pos) {
        error = message;
        token = t;
        position = pos;
    };
    qb->SetSQL("select a from parent where )");
    EXPECT_EQ(token, ")");
    EXPECT_EQ(position.Line, 1);
    // The text is one line here, with 27 characters before the bracket.
    EXPECT_EQ(position.Column, 28);
    EXPECT_TRUE(error.startsWith("Invalid SELECT statement.")) << error.toStdString();
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent");
}

// With the option set, a table that the metadata does not know makes the whole text fail, although
// its syntax is right. Names defined by the statement's own WITH clause still count as known.
TEST(QbControl, UnknownObjectsAreRefusedWhenAsked)
{
    QbBuilder qb;
    qb->ParsingErrorOnUnknownObjects = true;
    try {
        qb->SetSQL("select * from parent, nowhere n");
        ADD_FAILURE() << "no error";
    } catch (const EztSQLError &e) {
        EXPECT_TRUE(e.Message().startsWith("Unknown object name: \"nowhere\"")) << e.what();
        // The token is the object's name alone, without its alias n.
        EXPECT_EQ(e.TokenText(), "nowhere");
        // This error has no place in the text: the column is -1, so a host must check it before
        // moving a cursor there.
        EXPECT_EQ(e.ErrorPos().Column, -1);
    }
    // A name of the WITH clause is no unknown object.
    EXPECT_EQ(qb.Load("with w as (select a from parent) select w.a from w"),
              "With w As (Select parent.a From parent) Select w.a From w");
}

// Sets each value through one function and reads it back through another. Values outside the range
// are replaced without an error, so a host sees the difference only by reading the setting again.
TEST(QbControl, SettingsAreClamped)
{
    QbBuilder qb;
    // All rows work on the same control through references to qb, so each Set starts from what the
    // row before has left.
    const struct
    {
        std::function<void(int)> Set;
        std::function<int()> Get;
        int Value;
        int Expected;
    } cases[] = {
        {[&](int v) { qb->SetGridSize(v); }, [&] { return qb->GridSize(); }, 150, 100},
        {[&](int v) { qb->SetGridSize(v); }, [&] { return qb->GridSize(); }, -5, 0},
        {[&](int v) { qb->SetMaxTableHeight(v); }, [&] { return qb->MaxTableHeight(); }, -1, 0},
        {[&](int v) { qb->SetDefColumnsPaneHeight(v); },
         [&] { return qb->DefColumnsPaneHeight(); }, 59, 0},
        {[&](int v) { qb->SetDefColumnsPaneHeight(v); },
         [&] { return qb->DefColumnsPaneHeight(); }, 1000, 210},
        {[&](int v) { qb->SetDefColumnsPaneHeight(v); },
         [&] { return qb->DefColumnsPaneHeight(); }, 90, 90},
    };
    for (const auto &c : cases) {
        c.Set(c.Value);
        EXPECT_EQ(c.Get(), c.Expected) << c.Value;
    }
}

// Frees a derived table while its sub-query is the active one. The control must not go on pointing
// at the freed sub-query, so the main query becomes active and the change is reported like one
// made by the user.
TEST(QbControl, TheActiveSubQueryFallsBackToTheMainQuery)
{
    QbBuilder qb;
    qb.Load("select q.pa from (select pa from child) q");
    int changes = 0;
    qb->OnActiveSubQueryChanged = [&](TztQueryBuilder *) { ++changes; };
    // The cast is right only because q is a derived table; a plain table of that name would make
    // it undefined behaviour.
    auto *derived = static_cast<TztDataSourceQuery *>(qb.Source("q"));
    derived->ShowSubQuery();
    EXPECT_EQ(qb->ActiveSubQuery(), derived->SubQuery());
    EXPECT_EQ(changes, 1);
    // The caption of the sub-query is the alias of its derived table.
    EXPECT_EQ(derived->SubQuery()->GetCaption(), "q");
    // The pointer must not be used after Free, so the checks below go through the control.
    derived->Free();
    EXPECT_EQ(qb->ActiveSubQuery(), qb->Query());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(qb->SubQueryCount(), 1);   // the main query only
}

namespace {

// Takes its class name from the constructor, so one class can be registered under several names.
// It draws nothing, since the test only asks which painter was chosen.
class TTestLinkPainter : public TztQueryBuilderLinkPainter
{
public:
    TTestLinkPainter(TztQueryBuilder *qb, const QString &className)
        : TztQueryBuilderLinkPainter(qb), m_className(className)
    {
    }
    QString ClassName() const override { return m_className; }
    QString GetName() const override { return QStringLiteral("Test"); }
    void Paint(QPainter *, const QPoint *, bool, bool, bool, TztLink *) override {}

private:
    QString m_className;
};

} // namespace

// Registers two painters under their class names and checks which one a control takes. The list of
// painters is reached without a control, and the test does not take its entries out again, so the
// check for an empty list has to come before the loop.
TEST(QbControl, LinkPaintersByClassName)
{
    // Without a window library, no painter class is registered: a new control has none.
    QbBuilder bare;
    EXPECT_EQ(bare->LinkPainterClassName(), "");
    for (const char *name : {"TztQueryBuilderLinkPainterAccess", "TTestLinkPainter"}) {
        const QString className = QString::fromUtf8(name);
        // The name is captured by value, because the function is called later, when the loop's own
        // string is gone.
        GetLinkPainters()->RegisterPainter(className, [className](TztQueryBuilder *qb) {
            return new TTestLinkPainter(qb, className);
        });
    }
    QbBuilder qb;
    // Both painters are registered by now; a new control starts with this one as its default.
    EXPECT_EQ(qb->LinkPainterClassName(), "TztQueryBuilderLinkPainterAccess");
    qb->SetLinkPainterClassName("TTestLinkPainter");
    EXPECT_EQ(qb->LinkPainterClassName(), "TTestLinkPainter");
    // The registered function is called with the control that wants the painter, and the painter
    // belongs to that control.
    EXPECT_EQ(qb->LinkPainter()->QueryBuilder(), qb.Builder.get());
    // The name is compared exactly; an unknown one gives the default painter.
    qb->SetLinkPainterClassName("ttestlinkpainter");
    EXPECT_EQ(qb->LinkPainterClassName(), "TztQueryBuilderLinkPainterAccess");
}

namespace {

/// A dialect's properties dialog without a window: it writes DISTINCT into the member's
/// SELECT block when confirmed.
bool g_confirm = true;
// Counts the calls of the dialog function, confirmed or not, so a test can tell a dialog that was
// cancelled from one that never opened.
int g_shown = 0;

// Stands in for a modal dialog and returns true when the user confirmed it. It takes any object,
// so it checks the type first, and returns false without touching the model if the object is no
// SELECT block or g_confirm is off.
bool RunFakeProperties(TztObject *object, TztBaseSQLContext *context, bool centred, int, int)
{
    ++g_shown;
    EXPECT_TRUE(centred);
    auto *member = dynamic_cast<TztUnionSubQuery *>(object);
    if (!member || !g_confirm)
        return false;
    // The change goes straight into the block's syntax tree; the test sees it as "Select Distinct"
    // without any further call.
    member->SelectNode()->SelectMode = new TSQLSubQuerySelectModeDistinct(context);
    return true;
}

// The provider is given the address of this object, so it lives at namespace scope and outlasts
// the controls of the test.
const TztQBPropertiesFormClass kFakeProperties{"TFakePropertiesForm", &RunFakeProperties};

} // namespace

// Goes through the states of the properties dialog: none offered, cancelled, confirmed, and
// refused by the host. The counter after runs on through them and shows which states reach
// OnAfterPropertiesDialog.
TEST(QbControl, PropertiesDialogsComeFromTheDialect)
{
    QbBuilder qb;
    qb.Load("select parent.a from parent");
    int after = 0;
    qb->OnAfterPropertiesDialog = [&](TztQueryBuilder *, TztQueryBuilderControlOwner *) {
        ++after;
    };
    // No form class: nothing happens and no event fires.
    qb.Member()->ShowProperties();
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(qb.Member()->GetWorkAreaPopupMenu(nullptr)->Find("ztQBEdit")->Enabled);

    qb.Provider.PropertiesForm = &kFakeProperties;
    // The menu is asked for again because its items are set up when it is built; the earlier one
    // was made before the form class was known.
    TztPopupMenu *menu = qb.Member()->GetWorkAreaPopupMenu(nullptr);
    EXPECT_TRUE(menu->Find("ztQBEdit")->Enabled);
    EXPECT_TRUE(menu->Find("ztQBEdit")->Default);
    g_confirm = false;
    menu->Trigger("ztQBEdit");
    // A cancelled dialog also fires the event, so a handler cannot take it as a sign that the
    // query changed.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(qb.Sql(), "Select parent.a From parent");
    g_confirm = true;
    qb.Member()->ShowProperties();
    EXPECT_EQ(after, 2);
    EXPECT_EQ(qb.Sql(), "Select Distinct parent.a From parent");
    // A host that refuses the dialog keeps it closed.
    const int shown = g_shown;
    qb->OnBeforePropertiesDialog = [](TztQueryBuilder *, TztQueryBuilderControlOwner *,
                                      bool &allow) { allow = false; };
    qb.Member()->ShowProperties();
    EXPECT_EQ(g_shown, shown);
    // A refused dialog fires no closing event either, unlike a cancelled one.
    EXPECT_EQ(after, 2);
}

// Builds menus without showing them, finds items by key and runs them with Trigger, as a window
// library would on a click. The host gets each menu before the caller does and may change it.
TEST(QbControl, MenusAreData)
{
    QbBuilder qb;
    qb.Load("select parent.a from parent");
    int validated = 0;
    qb->OnValidatePopupMenu = [&](TztQueryBuilder *, TztQueryBuilderControlOwner *owner,
                                  QObject *, TztPopupMenu *menu) {
        ++validated;
        EXPECT_EQ(owner, qb.Member());
        menu->Find("ztAddSubQuery")->Enabled = false;   // a host may change the menu
    };
    TztPopupMenu *menu = qb.Member()->GetWorkAreaPopupMenu(nullptr);
    EXPECT_EQ(validated, 1);
    EXPECT_EQ(menu->Keys(), QStringList({"ztAddObject", "ztAddSubQuery", "ztUnionSubMenu",
                                         "ztQBEdit"}));
    EXPECT_EQ(menu->Find("ztAddObject")->Caption, "Add Object");
    // Trigger returns false for the item the host has disabled, and no sub-query is added.
    EXPECT_FALSE(menu->Trigger("ztAddSubQuery"));
    TztMenuItem *unions = menu->Find("ztUnionSubMenu");
    ASSERT_EQ(unions->Count(), 4);
    // This key is not among the top-level keys above, so Trigger also reaches the items of nested
    // menus.
    EXPECT_TRUE(menu->Trigger("ztQBNewUnionSubQuery"));
    EXPECT_EQ(qb->Query()->UnionSubQueryCount(), 2);
    // A data source's menu.
    qb->OnValidatePopupMenu = nullptr;
    // The handler had to go first: it expects the SELECT block as owner and an item ztAddSubQuery,
    // which this menu does not have.
    menu = qb.Source("parent")->GetPopupMenu(nullptr);
    EXPECT_EQ(menu->Keys(), QStringList({"ztQBCheckAll", "ztQBUncheckAll", "-", "ztQBRemove",
                                         "ztQBEdit", "ztQBAftofitHeight"}));
    menu->Trigger("ztQBCheckAll");
    // Checking all adds only what is missing: parent.a was already selected and is not written
    // twice. The new union block is still empty and is written as "Select *".
    EXPECT_EQ(qb.Sql(), "Select parent.a, parent.b, parent.title From parent Union Select *");
    // The menu is fetched again after the change, as its items are set up for the state at the
    // time it is built.
    menu = qb.Source("parent")->GetPopupMenu(nullptr);
    menu->Trigger("ztQBUncheckAll");
    EXPECT_EQ(qb.Sql(), "Select * From parent Union Select *");
}

namespace {

/// Controls that record what the model asks of them.
class TFakeControl : public QObject,
                     public IztDatasourceControl,
                     public IztAttachableControl,
                     public IztLinkControl,
                     public IztSelectListControl,
                     public IztUnionButtonControl
{
public:
    explicit TFakeControl(TztControlKind kind) : Kind(kind) {}
    TztControlKind Kind;
    int Updates = 0;
    int Attaches = 0;
    int Detaches = 0;
    int Rebuilds = 0;
    QStringList Checked;
    QString Caption;
    QRect Bounds{0, 0, 160, 120};
    bool Down = false;

    void UpdateControl(TztQueryBuilderControlOwner *) override { ++Updates; }
    void Attach(TztQueryBuilderControlOwner *) override { ++Attaches; }
    void Detach(TztQueryBuilderControlOwner *) override { ++Detaches; }
    void LoadFields(TztBaseSQLContext *, TztMetadataFieldsList *) override {}
    // Replaces the earlier list, so Checked shows the last state the model sent. A null field is
    // recorded as "*".
    void SetCheckedFields(const std::vector<TztMetadataField *> &fields) override
    {
        Checked.clear();
        for (TztMetadataField *f : fields)
            Checked << (f ? f->NameStr() : QStringLiteral("*"));
    }
    QString GetCaption() const override { return Caption; }
    void SetCaption(const QString &text) override { Caption = text; }
    // Reports that no field has a visible place in this control.
    bool GetFieldRect(const TSQLQualifiedName *, QRect &) override { return false; }
    void AutofitHeight() override {}
    QRect GetBounds() const override { return Bounds; }
    // Returns the bounds that the control really has afterwards; this one takes whatever it is
    // given.
    QRect SetBounds(const QRect &bounds) override { return Bounds = bounds; }
    void UpdatePosition() override {}
    void Repaint() override {}
    int GetCurrentRow() const override { return 0; }
    void SetCurrentRow(int) override {}
    int GetCurrentColumn() const override { return 0; }
    void SetCurrentColumn(int) override {}
    void RebuildColumns() override { ++Rebuilds; }
    void SetDown(bool down) override { Down = down; }
};

// Makes a fake for every kind of control and remembers it without owning it. A QPointer turns null
// when its object is deleted, which lets the test see deletions that it does not carry out itself.
class TFakeFactory : public IztControlFactory
{
public:
    std::vector<QPointer<TFakeControl>> Made;
    int Released = 0;
    QObject *CreateControl(TztControlKind kind, TztQueryBuilderControlOwner *) override
    {
        auto *control = new TFakeControl(kind);
        Made.emplace_back(control);
        return control;
    }
    void BeginDestroyControl(QObject *) override {}
    // Only counts the call and deletes nothing here.
    void ReleaseControl(QObject *) override { ++Released; }
    void SetControlVisible(QObject *, bool) override {}
    // Counts the controls of one kind that are still alive; entries of deleted ones stay in the
    // list as null.
    int Count(TztControlKind kind) const
    {
        int n = 0;
        for (const auto &c : Made)
            if (c && c->Kind == kind)
                ++n;
        return n;
    }
};

} // namespace

// Plugs a factory into the control and follows its fakes from creation through updates and moves
// to their deletion. The factory has to be set before CreateControls, which asks it for the
// controls of the whole model.
TEST(QbControl, AWindowLibraryPlugsInThroughTheFactory)
{
    QbBuilder qb;
    TFakeFactory factory;
    qb->SetControlFactory(&factory);
    // The statement sets the counts below: one query, two union blocks with a tab and a grid each,
    // two data sources and one join link.
    qb.Load("select p.a, c.id from parent p join child c on c.pa = p.a union select 1, 2");
    int created = 0;
    // Set before CreateControls, so that the count can be compared with everything the factory
    // made.
    qb->OnAfterCreateControl = [&](TztQueryBuilder *, TztQueryBuilderControlOwner *,
                                   QObject *) { ++created; };
    qb->CreateControls();
    EXPECT_EQ(factory.Count(ckQueryTabSheet), 1);
    EXPECT_EQ(factory.Count(ckUnionSubQueryTabSheet), 2);
    EXPECT_EQ(factory.Count(ckSelectListGrid), 2);
    EXPECT_EQ(factory.Count(ckDatasourceWindow), 2);
    EXPECT_EQ(factory.Count(ckLinkControl), 1);
    EXPECT_EQ(created, int(factory.Made.size()));
    QPointer<TFakeControl> window;
    // Takes the first data source window made. The checks below expect it to be the window of p,
    // the first source in FROM.
    for (const auto &c : factory.Made)
        if (c->Kind == ckDatasourceWindow && !window)
            window = c;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Attaches, 1);
    EXPECT_GE(window->Updates, 1);
    // The model drives its controls: check marks and captions follow the select list.
    EXPECT_EQ(window->Caption, "p (parent)");
    // The select list has one column of this source, p.a, so only a is checked.
    EXPECT_EQ(window->Checked, QStringList({"a"}));
    // Window positions are the windows'.
    qb.Source("p")->SetLeft(77);
    EXPECT_EQ(window->Bounds.left(), 77);
    // A source added now gets its window at once; a removed one's goes after the event.
    qb.Member()->AddObjectFromText("a_b");
    EXPECT_EQ(factory.Count(ckDatasourceWindow), 3);
    const int released = factory.Released;
    qb.Source("a_b")->Free();
    // The release is reported at once, while the object itself may live on until later events.
    EXPECT_EQ(factory.Released, released + 1);
    QCoreApplication::processEvents();   // nothing freed yet below the batch size
    qb->DestroyControls();
    QCoreApplication::processEvents();
    // Loading a new statement after DestroyControls must not leave new controls behind; the count
    // below covers every control the factory ever made.
    qb.Load("select 1");
    QCoreApplication::processEvents();
    int alive = 0;
    for (const auto &c : factory.Made)
        alive += c ? 1 : 0;
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(window.isNull());
}

// Switches options that affect how the query is written and checks that its meaning and its join
// survive. The same option on a sleeping control must leave the text alone, since it was never
// parsed.
TEST(QbControl, WritingOptionsKeepTheQuery)
{
    QbBuilder qb;
    // Load returns the text as the control writes it, and that is what the later text is compared
    // with, not the input.
    const QString sql = qb.Load("select p.a from parent p join child c on c.pa = p.a "
                                "where c.score > 5");
    qb->SetQuoteAllIdentifiers(true);
    EXPECT_EQ(qb.Sql(), "Select \"P\".\"A\" From \"PARENT\" \"P\" Inner Join \"CHILD\" \"C\" On "
                        "\"C\".\"PA\" = \"P\".\"A\" Where \"C\".\"SCORE\" > 5");
    // Back unquoted: the quoted upper-case names are the names the dialect folds to.
    qb->SetQuoteAllIdentifiers(false);
    EXPECT_EQ(qb.Sql().toLower(), sql.toLower());
    // A new starting text is kept here, because the names differ in case from the first one after
    // the round trip through quotes.
    const QString unquoted = qb.Sql();
    qb->SetObjectPrefixSkipping(opsSkipNone);
    EXPECT_EQ(qb.Sql(), unquoted);
    qb->SetCanReorderDatasources(false);
    EXPECT_EQ(qb.Sql(), unquoted);
    // The join is still a single link in the model, neither lost nor doubled by the changes of
    // options.
    EXPECT_EQ(qb.Member()->RootGroup()->LinkCount(), 1);
    // A sleeping control keeps its text.
    qb->SetSQL("update parent set a = 1");
    qb->SetQuoteAllIdentifiers(true);
    EXPECT_EQ(qb.Sql(), "update parent set a = 1");
}
