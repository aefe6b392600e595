/*
 * Checks how metadata items record their modifications, how collections load, search, sort and
 * merge items, and how a database connects, copies its settings and passes them to a host, without
 * a server. The tests drive small subclasses whose public flags decide what the base classes get
 * as answers. An item's history is read back through its ModifyList, and raising a collection's
 * Refreshing flag around Add makes the item count as loaded instead of newly created. Objects are
 * local to their test; the login prompt handler is shared by the program, so the test that
 * installs it must remove it.
 */
#include "metadata/MetaDatabase.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Meta;

namespace {

/// The smallest concrete database: no server, a connected switch for the file work of
/// reports, and counters of what the base asked of it.
class TTestDatabase : public TManagerDatabase
{
public:
    // Changed by hand only: DoConnect leaves it alone, so Connect can succeed while GetConnected
    // still answers false.
    bool Online = false;
    bool ConnectAnswer = true;
    int ConnectCalls = 0;

    bool GetConnected() const override { return Online; }
    void ExecSQL(const QString &) override {}
    void ExecScript(const QString &) override {}
    QString GetQuoteFormat() const override { return QStringLiteral("`%s`"); }
    QString GetPort() const override { return m_port; }
    void SetPort(const QString &value) override { m_port = value; }
    bool UsesOwners(const TMetaNamedItemCollection *) const override { return Owners; }
    bool Owners = false;

protected:
    bool DoConnect() override
    {
        ++ConnectCalls;
        // The base part runs first, whatever ConnectAnswer holds. The flag can turn a success into
        // a refusal, but not a failure into a success.
        return TManagerDatabase::DoConnect() && ConnectAnswer;
    }

private:
    QString m_port;
};

/// A collection that counts its loads and fills itself with given names.
class TCountingTables : public TMetaTables
{
public:
    using TMetaTables::TMetaTables;
    int Loads = 0;
    // Empty by default, so a load is counted without adding an item.
    QStringList Names;
    void DoRefresh() override
    {
        ++Loads;
        for (int i = 0; i < Names.size(); ++i)
            SyncItem(i, Names.at(i), QString());
    }
    // List loads and full loads share one counter, so Loads is the sum of both.
    void DoRefreshList() override { DoRefresh(); }
};

// Returns the record kinds in list order. Comparing the whole vector makes a surplus or misplaced
// record fail a test, not just a missing one.
std::vector<quint8> Kinds(const TMetaObject &o)
{
    std::vector<quint8> k;
    for (int i = 0; i < o.ModifyList.Count(); ++i)
        k.push_back(o.ModifyList.Item(i).Kind);
    return k;
}

/// A table of the database that was "loaded": made while its collection refreshed.
TMetaTable *LoadedTable(TMetaTables &tables, const QString &name)
{
    // The flag must be up before Add, which would otherwise record mkCreated, and stay up until
    // the name is set, or SetName would record a rename.
    tables.Refreshing = true;
    TMetaTable *t = tables.Add();
    t->SetName(name);
    tables.Refreshing = false;
    return t;
}

} // namespace

TEST(MetaObjects, ModificationRecordsFollowTheAcceptRules)
{
    TTestDatabase db;
    TMetaTables &tables = db.Tables();

    TMetaTable *fresh = tables.Add();   // made by user code: new
    EXPECT_EQ(Kinds(*fresh), (std::vector<quint8>{mkCreated}));
    fresh->SetName(QStringLiteral("n1"));
    fresh->Modify(mkPropertyChanged);
    EXPECT_EQ(Kinds(*fresh), (std::vector<quint8>{mkCreated}));   // nothing while new
    // A comment change is recorded even on a new item, unlike the rename and the property change
    // above.
    fresh->Modify(mkCommentChanged);
    EXPECT_EQ(Kinds(*fresh), (std::vector<quint8>{mkCreated, mkCommentChanged}));

    TMetaTable *t = LoadedTable(tables, QStringLiteral("orders"));
    EXPECT_TRUE(Kinds(*t).empty());   // Modify(1) during a refresh records nothing
    // Both renames are kept as records, yet GetOldName answers the name from before the first one:
    // orders, not orders2.
    t->SetName(QStringLiteral("orders2"));
    t->SetName(QStringLiteral("orders3"));
    EXPECT_EQ(t->GetOldName(), QStringLiteral("orders"));
    t->Modify(mkPropertyChanged);
    t->Modify(mkPropertyChanged);   // same kind, same text: one record
    EXPECT_EQ(Kinds(*t), (std::vector<quint8>{mkRenamed, mkRenamed, mkPropertyChanged}));
    // These three kinds empty the list instead of adding to it and return -1. A property change
    // goes in first on each round, so there is something to clear.
    for (quint8 k : {mkRefreshed, mkApplied, mkCancelled}) {
        t->Modify(mkPropertyChanged);
        EXPECT_EQ(t->Modify(k), -1);
        EXPECT_TRUE(Kinds(*t).empty()) << int(k);
    }
    t->Modify(mkPropertyChanged);
    // A drop replaces what was recorded before it, so the property change just made disappears
    // from the list.
    t->Modify(mkDropped);
    EXPECT_EQ(Kinds(*t), (std::vector<quint8>{mkDropped}));
    EXPECT_EQ(t->Modify(0), -1);
    EXPECT_EQ(t->Modify(9), -1);
}

TEST(MetaObjects, DroppingAnItemRecordsTheDropOnItsParentOnly)
{
    TTestDatabase db;
    TMetaTable *t = LoadedTable(db.Tables(), QStringLiteral("t"));
    // A database starts as a new, modified object; this clears that state before the fields are
    // touched.
    db.ClearChanges(false);
    TMetaFields &fields = t->Fields();
    fields.Refreshing = true;
    fields.Add()->SetName(QStringLiteral("a"));
    fields.Add()->SetName(QStringLiteral("b"));
    fields.Refreshing = false;
    // Removing "a" at index 0 moves "b" down to index 0, so the next call with the same index
    // deletes "b" and leaves the collection empty. Index 3 is then out of range and throws.
    fields.DeleteItem(0, false);
    EXPECT_TRUE(Kinds(*t).empty());
    fields.DeleteItem(0, true);
    EXPECT_EQ(fields.Count(), 0);
    // The base object has no drop script: its parent records nothing for it.
    EXPECT_FALSE(t->ModifyList.HasKind(mkChildDropped));
    EXPECT_THROW(fields.DeleteItem(3, true), EMetaError);
}

TEST(MetaObjects, RefreshStaysFreshForItsIntervalAndToleratesAStampInTheFuture)
{
    // Offset is added to the current tick count to give the load time. A load 500 ms old is still
    // fresh and one 1000 ms old is not; a stamp 1500 ms ahead is tolerated, while one 2500 ms
    // ahead forces a reload.
    struct Case { qint64 Offset; bool Reloads; };
    const Case cases[] = {{-500, false}, {-1000, true}, {1500, false}, {2500, true}};
    TTestDatabase db;
    for (const Case &c : cases) {
        TCountingTables tables(&db);
        tables.Refresh();
        ASSERT_EQ(tables.Loads, 1);
        // The sum is made in 64 signed bits and then cut to 32, so it wraps instead of going
        // negative: a tick count of 200 with offset -500 gives 4294966996.
        tables.RefreshTime = quint32(qint64(GetTickCount()) + c.Offset);
        tables.RefreshIfExpired();
        EXPECT_EQ(tables.Loads, c.Reloads ? 2 : 1) << c.Offset;
    }
    db.ClearChanges(false);   // a new owner's collections are never loaded
    TCountingTables tables(&db);
    tables.RefreshIfNeeded();
    tables.RefreshIfNeeded();
    EXPECT_EQ(tables.Loads, 1);
    // After Invalidate(true) RefreshIfNeeded does not load again, so the count stays at 1; after
    // Invalidate(false) the list request below does load.
    tables.Invalidate(true);
    tables.RefreshIfNeeded();
    EXPECT_EQ(tables.Loads, 1);
    tables.Invalidate(false);
    tables.RefreshListIfNeeded();
    EXPECT_EQ(tables.Loads, 2);
}

TEST(MetaObjects, AStoppedLoadLeavesTheCollectionNeitherListedNorRefreshed)
{
    TTestDatabase db;
    TCountingTables tables(&db);
    tables.Names = {QStringLiteral("a"), QStringLiteral("b")};
    tables.Refresh();
    EXPECT_TRUE(tables.IsRefreshed());
    // Raised by hand after a complete load, the flag alone makes both state queries answer false.
    // The next Refresh has to get rid of its effect, or the collection would never count as
    // refreshed again.
    tables.Aborted = true;
    EXPECT_FALSE(tables.IsRefreshed());
    EXPECT_FALSE(tables.IsListed());
    tables.Refresh();
    EXPECT_TRUE(tables.IsRefreshed());
}

TEST(MetaObjects, FindItemPrefersTheExactNameElseTheLastMatch)
{
    // Expected is the index of the item found, or -1 for none. In the fourth case "abc" at index 0
    // matches exactly and ends the search, although "ABC" at index 1 would match too when case is
    // ignored.
    struct Case { QStringList Names; QString Search; bool IgnoreCase; int Expected; };
    const Case cases[] = {
        {{"ABC", "abc"}, "abc", false, 1},
        {{"ABC", "Abc"}, "abc", true, 1},   // no exact match: the last one
        {{"ABC", "abc"}, "abc", true, 1},   // exact case wins at once
        {{"abc", "ABC"}, "abc", true, 0},
        {{"ABC"}, "abc", false, -1},
    };
    TTestDatabase db;
    for (const Case &c : cases) {
        TMetaTables tables(&db);
        for (const QString &n : c.Names)
            tables.Add()->Name = n;
        const TMetaNamedItem *found = tables.FindItem(c.Search, QString(), c.IgnoreCase);
        EXPECT_EQ(found ? tables.IndexOf(found) : -1, c.Expected) << c.Names.join(u',')
                                                                  .toStdString();
    }
}

TEST(MetaObjects, QualifiedNamesSplitAtTheFirstSeparatorOutsideParentheses)
{
    // When no split is made, Owner is empty and Name is the whole text. That also holds for
    // "ends.", where nothing follows the separator. With several separators the first one counts,
    // so "db.dbo.t" gives "db" and "dbo.t".
    struct Case { const char *Full; const char *Sep; const char *Owner; const char *Name; };
    const Case cases[] = {
        {"dbo.t", ".", "dbo", "t"},       {"f(a.b)", ".", "", "f(a.b)"},
        {"ends.", ".", "", "ends."},      {"db.dbo.t", ".", "db", "dbo.t"},
        {"a::b", "::", "a", "b"},         {"plain", ".", "", "plain"},
    };
    for (const Case &c : cases) {
        const QString full = QString::fromLatin1(c.Full), sep = QString::fromLatin1(c.Sep);
        EXPECT_EQ(ExtractOwnerName(full, sep), QString::fromLatin1(c.Owner)) << c.Full;
        EXPECT_EQ(ExtractObjectName(full, sep), QString::fromLatin1(c.Name)) << c.Full;
    }
    EXPECT_EQ(QualifyName(QStringLiteral("t"), QStringLiteral("o"), QStringLiteral(".")),
              QStringLiteral("o.t"));
    // An empty name stays empty; the owner and separator are not put in front of nothing.
    EXPECT_EQ(QualifyName(QString(), QStringLiteral("o"), QStringLiteral(".")), QString());
}

TEST(MetaObjects, FullNamesAreFoundWithOwnersAndThreeParts)
{
    TTestDatabase db;
    db.Owners = true;
    TMetaTables &tables = db.Tables();
    TMetaTable *t = tables.Add();
    t->Name = QStringLiteral("t");
    t->OwnerName = QStringLiteral("db.dbo");
    TMetaTable *u = tables.Add();
    u->Name = QStringLiteral("u");
    u->OwnerName = QStringLiteral("sales");
    // The owner itself contains a dot here. Splitting at the first separator would give "db" and
    // "dbo.t", which fits no item, so the lookup cannot rely on that split alone.
    EXPECT_EQ(tables.FindByFullName(QStringLiteral("db.dbo.t")), t);
    EXPECT_EQ(tables.FindByFullName(QStringLiteral("sales.u")), u);
    // Owner and name are quoted separately, with the dot outside the quotes.
    EXPECT_EQ(u->GetFullName(true), QStringLiteral("`sales`.`u`"));
    u->Name = QStringLiteral("we`ird");   // a quote in a name stays inside the identifier
    EXPECT_EQ(u->GetFullName(true), QStringLiteral("`sales`.`we``ird`"));
    EXPECT_EQ(u->GetFullName(false), QStringLiteral("sales.we`ird"));
}

TEST(MetaObjects, SyncItemMergesARereadKeepingItemIdentity)
{
    TTestDatabase db;
    TMetaTables &tables = db.Tables();
    std::vector<TMetaTable *> before;
    for (const char *n : {"a", "b", "c"})
        before.push_back(LoadedTable(tables, QString::fromLatin1(n)));
    // With both flags up, adding "d" and removing "a" and "b" count as the result of a reread, so
    // neither mkCreated nor mkChildDropped is recorded.
    tables.ListRefreshing = tables.Refreshing = true;
    TMetaItem *c = tables.SyncItem(0, QStringLiteral("c"), QString());
    TMetaItem *d = tables.SyncItem(1, QStringLiteral("d"), QString());
    tables.ListRefreshing = tables.Refreshing = false;
    // Compares pointers, not names: the existing object for "c" is reused and moves from index 2
    // to 0. The first two entries of before must not be used from here on, as their items have
    // left the collection.
    EXPECT_EQ(c, before[2]);
    ASSERT_EQ(tables.Count(), 2);
    EXPECT_EQ(tables.GetItem(0), c);
    EXPECT_EQ(tables.GetItem(1), d);
    EXPECT_TRUE(Kinds(*d).empty());
    EXPECT_FALSE(db.ModifyList.HasKind(mkChildDropped));
}

TEST(MetaObjects, FindItemNearIndexLooksAroundTheHintFirst)
{
    TTestDatabase db;
    TMetaTables tables(&db);
    for (int i = 0; i < 80; ++i)
        tables.Add()->Name = QStringLiteral("n%1").arg(i);
    // Duplicates tell the near search from the full one (which answers the first).
    tables.GetItem(2)->Name = QStringLiteral("x");
    tables.GetItem(60)->Name = QStringLiteral("x");
    tables.GetItem(61)->Name = QStringLiteral("y");
    tables.GetItem(1)->Name = QStringLiteral("y");
    tables.GetItem(4)->Name = QStringLiteral("z");
    tables.GetItem(0)->Name = QStringLiteral("z");
    // The near search reaches from 5 places before the hint to 50 after it. With hint 10, index 60
    // is just inside and 61 just outside; index 4 is outside, but hint 9 brings it in. The last
    // call's hint 200 lies past the 80 items, so the full search answers 2.
    EXPECT_EQ(FindItemNearIndex(tables, QStringLiteral("x"), QString(), 10), 60);
    EXPECT_EQ(FindItemNearIndex(tables, QStringLiteral("y"), QString(), 10), 1);   // 61: beyond
    EXPECT_EQ(FindItemNearIndex(tables, QStringLiteral("z"), QString(), 10), 0);   // 4: before
    EXPECT_EQ(FindItemNearIndex(tables, QStringLiteral("z"), QString(), 9), 4);
    EXPECT_EQ(FindItemNearIndex(tables, QStringLiteral("x"), QString(), 200), 2);
}

TEST(MetaObjects, SortItemMovesTheItemItselfToItsPlace)
{
    TTestDatabase db;
    TMetaTables unsorted(&db);
    for (const char *n : {"zz", "a"})
        unsorted.Add()->Name = QString::fromLatin1(n);
    TMetaTable *zz = unsorted.GetItem(0);
    EXPECT_EQ(unsorted.SortItem(zz), zz);   // sorts after all others, stands first: stays
    EXPECT_EQ(unsorted.GetItem(0), zz);

    TMetaTables tables(&db);
    for (const char *n : {"a", "m", "zz"})
        tables.Add()->Name = QString::fromLatin1(n);
    TMetaTable *b = tables.Add();
    b->Name = QStringLiteral("b");
    EXPECT_EQ(tables.SortItem(b), b);   // the same object, now before "m"
    EXPECT_EQ(tables.IndexOf(b), 1);
    // The order is now a, b, m, zz: "b" went from index 3 to 1, which moved "m" and "zz" up by
    // one.
    EXPECT_EQ(tables.GetItem(3)->Name, QStringLiteral("zz"));
}

TEST(MetaObjects, AssignedCopiesAreNotNewObjects)
{
    TTestDatabase source;
    LoadedTable(source.Tables(), QStringLiteral("t1"))->Comment = QStringLiteral("c");
    TTestDatabase copy;
    // The test raises no Refreshing flag on the copy, so Assign itself must keep its additions
    // from being recorded as mkCreated.
    copy.Tables().Assign(source.Tables());
    ASSERT_EQ(copy.Tables().Count(), 1);
    EXPECT_EQ(copy.Tables().GetItem(0)->GetName(), QStringLiteral("t1"));
    EXPECT_EQ(copy.Tables().GetItem(0)->Comment, QStringLiteral("c"));
    EXPECT_TRUE(Kinds(*copy.Tables().GetItem(0)).empty());
}

TEST(MetaDatabase, ConnectProtocolAndRecordedSettings)
{
    TTestDatabase db;
    EXPECT_TRUE(db.GetModified());   // new
    db.RefreshOnConnect = false;
    EXPECT_TRUE(db.Connect());
    EXPECT_FALSE(db.RefreshOnConnectArmed);
    db.ConnectAnswer = false;
    db.RefreshOnConnect = true;
    // The connection is refused, yet RefreshOnConnectArmed has already taken over the new setting.
    EXPECT_FALSE(db.Connect());
    EXPECT_TRUE(db.RefreshOnConnectArmed);
    // Starts as false, so the later check proves both that the handler ran and that Disconnecting
    // was already set at that moment.
    bool before = false;
    db.OnBeforeDisconnect = [&](TMetaDatabase *) { before = db.Disconnecting; };
    EXPECT_TRUE(db.Disconnect());
    EXPECT_TRUE(before);
    EXPECT_FALSE(db.GetModified());   // disconnect forgets the changes

    db.SetLogin(db.GetLogin());
    EXPECT_TRUE(Kinds(db).empty());
    db.Name = QStringLiteral("shop");
    // Two login changes leave one record, because a repeat of the same kind and text is not stored
    // twice.
    db.SetLogin(QStringLiteral("u1"));
    db.SetLogin(QStringLiteral("u2"));
    EXPECT_EQ(Kinds(db), (std::vector<quint8>{mkPropertyChanged}));

    TTestDatabase other;
    // Clears the new state first, so the empty list checked below shows that Assign records no
    // changes for the copied settings.
    other.ClearChanges(false);
    other.Assign(db);
    EXPECT_EQ(other.GetLogin(), QStringLiteral("u2"));
    EXPECT_TRUE(Kinds(other).empty());
    EXPECT_EQ(other.GetTableCollection(TMetaChildKind::Fields, QStringLiteral("none"), true),
              nullptr);
    LoadedTable(other.Tables(), QStringLiteral("t"));
    // The table exists this time; the null result comes from the base table having no foreign key
    // collection. An unknown object kind, by contrast, throws.
    EXPECT_EQ(other.GetTableCollection(TMetaChildKind::ForeignKeys, QStringLiteral("t"), true),
              nullptr);
    EXPECT_NE(other.GetTableFields(QStringLiteral("t"), false), nullptr);
    EXPECT_THROW(other.GetObjectKindCollection(0), EMetaError);
}

TEST(MetaDatabase, TheLoginPromptAsksOnlyWhenSwitchedOn)
{
    TTestDatabase db;
    int asked = 0;
    SetLoginPromptHandler([&](const QString &name, QString &login, QString &password) {
        ++asked;
        EXPECT_EQ(name, QStringLiteral("shop"));
        login = QStringLiteral("clerk");
        password = QStringLiteral("pw");
        return login != QStringLiteral("cancel");
    });
    db.Name = QStringLiteral("shop");
    EXPECT_TRUE(db.Connect());
    EXPECT_EQ(asked, 0);
    db.LoginPrompt = true;
    EXPECT_TRUE(db.Connect());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(db.GetLogin(), QStringLiteral("clerk"));
    EXPECT_EQ(db.GetPassword(), QStringLiteral("pw"));
    // The handler holds references to locals of this test. Left installed, it would be called by a
    // later Connect after those locals are gone.
    SetLoginPromptHandler(nullptr);
    EXPECT_TRUE(db.Connect());   // no prompt installed (the console program): no question
    EXPECT_EQ(asked, 1);
}

namespace {

// A host whose connection is just the Online flag. ConnectedWithLogin stays empty until DoConnect
// runs, so a value in it proves that a connect took place and shows which login was in force then.
class TTestHost : public THost
{
public:
    bool Online = false;
    QString ConnectedWithLogin;
    bool GetConnected() const override { return Online; }
    void SetConnected(bool value) override { Online = value; }
    bool DoConnect() override
    {
        Online = true;
        ConnectedWithLogin = GetLogin();
        return true;
    }
    void DoDisconnect() override { Online = false; }
};

} // namespace

TEST(MetaDatabase, ApplyToHostReconnectsAConnectedHostWithTheNewSettings)
{
    TTestDatabase db;
    db.SetHost(QStringLiteral("h"));
    db.SetLogin(QStringLiteral("newuser"));
    TTestHost host;
    host.Online = true;
    db.ApplyToHost(&host);
    EXPECT_TRUE(host.Online);
    EXPECT_EQ(host.ConnectedWithLogin, QStringLiteral("newuser"));
    EXPECT_EQ(host.GetHost(), QStringLiteral("h"));
    TTestHost idle;
    // A host that was offline is not connected by receiving the settings.
    db.ApplyToHost(&idle);
    EXPECT_FALSE(idle.Online);
}

TEST(MetaKinds, SettersRecordChangesOnlyWhenValuesDiffer)
{
    TTestDatabase db;
    TMetaTable *t = LoadedTable(db.Tables(), QStringLiteral("t"));
    TMetaFields &fields = t->Fields();
    EXPECT_EQ(&fields, t->GetCollectionOf(TMetaChildKind::Fields));
    EXPECT_EQ(t->GetCollectionOf(TMetaChildKind::ForeignKeys), nullptr);
    fields.Refreshing = true;
    TMetaField *a = fields.Add();
    a->SetName(QStringLiteral("a"));
    fields.Add()->SetName(QStringLiteral("b"));
    fields.Refreshing = false;
    fields.SavedCount = fields.Count();
    EXPECT_EQ(t->GetColumnList(), QStringLiteral("a, b"));
    // The size is already 0, so nothing is recorded; 10 differs and leaves one record.
    a->SetSize(0);
    EXPECT_TRUE(Kinds(*a).empty());
    a->SetSize(10);
    EXPECT_EQ(Kinds(*a), (std::vector<quint8>{mkPropertyChanged}));
    // The change was made on the field, yet the table reports itself modified, and clearing the
    // table's changes resets that too.
    EXPECT_TRUE(t->GetModified());
    t->ClearChanges(false);
    EXPECT_FALSE(t->GetModified());

    class TTextGrant : public TMetaGrant
    {
    public:
        using TMetaGrant::TMetaGrant;
        QString Text;
        QString GetText() const override { return Text; }
    };
    class TTextGrants : public TMetaGrants
    {
    public:
        using TMetaGrants::TMetaGrants;

    protected:
        // Add gets its items from here, which is what makes the downcast to TTextGrant in the loop
        // below valid.
        std::unique_ptr<TMetaGrant> NewItem() override
        {
            return std::make_unique<TTextGrant>(this);
        }
    };
    TTextGrants grants(nullptr);
    for (const char *text : {"one", "", "three"})
        static_cast<TTextGrant *>(grants.Add())->Text = QString::fromLatin1(text);
    // The empty text is skipped along with its line break, so no blank line stands between the two
    // others.
    EXPECT_EQ(grants.GetText(), QStringLiteral("one\r\nthree"));

    TToDoItem todo;
    todo.Action = QStringLiteral("keep");
    TToDoItem from;
    from.Priority = 3;
    from.ObjectName = QStringLiteral("o");
    from.Action = QStringLiteral("other");
    // Assign takes over Priority and ObjectName but leaves the target's own Action.
    todo.Assign(from);
    EXPECT_EQ(todo.Priority, 3);
    EXPECT_EQ(todo.ObjectName, QStringLiteral("o"));
    EXPECT_EQ(todo.Action, QStringLiteral("keep"));
}
