// Object permissions of a database principal, answered by fixture files in the catalog's
// shape: what sys.database_permissions and sysprotects rows become (column bitmaps, column
// names read in batches, securable kinds), their order, and the GRANT, REVOKE and DENY
// statements written for changed states.

#include "metadata/mssql/MSConnection.h"
#include "metadata/mssql/MSSQLGrants.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

/// A principal of the database as the grants see it: a name and a catalog id.
class TTestPrincipal : public TMSItemWOTran
{
public:
    using TMSItemWOTran::TMSItemWOTran;
    int PrincipalId = 0;
    void ReadDetails(TDataSet &) override {}
    QString GetPropertyAlterSQL(const QString &) const override { return QString(); }
};

class TTestPrincipals : public TMetaTypedCollection<TTestPrincipal, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    QString GetRefreshSQL(const QString &, const QString &) const override { return QString(); }
};

struct TPrincipalFixture
{
    explicit TPrincipalFixture(TMSDatabase &db, const char *name, int id = 0) : Principals(&db)
    {
        Principal = Principals.Add();
        Principal->Name = S(name);
        Principal->PrincipalId = id;
        Grants = std::make_unique<TMSGrants>(Principal, &Principal->PrincipalId);
    }
    TTestPrincipals Principals;
    TTestPrincipal *Principal = nullptr;
    std::unique_ptr<TMSGrants> Grants;
};

/// Fourteen digits, one state per permission index.
QString StateText(const TMSPermissionStates &states)
{
    QString s;
    for (quint8 v : states)
        s += QChar(u'0' + v);
    return s;
}

TMSPermissionStates States(const char *digits)
{
    TMSPermissionStates states{};
    for (int i = 0; i < MSPermissionCount && digits[i]; ++i)
        states[size_t(i)] = quint8(digits[i] - '0');
    return states;
}

/// "kind owner.name" of each grant, in collection order.
QStringList Securables(const TMSGrants &grants)
{
    QStringList list;
    for (int i = 0; i < grants.Count(); ++i) {
        const TMSGrant *g = grants.GetItem(i);
        list << QString::number(g->SecurableKind) + u' ' + g->OwnerName + u'.' + g->ObjectName;
    }
    return list;
}

/// "name=states" of each column permission; unresolved entries marked "?".
QStringList Columns(const TMSGrant &g)
{
    QStringList list;
    for (int i = 0; i < g.ColumnCount(); ++i)
        list << g.ColumnName(i) + (g.Column(i).Unresolved ? S("?=") : S("="))
                    + StateText(g.Column(i).States);
    return list;
}

} // namespace

TEST(MSSQLGrants, PermissionsOf2005BecomeOneGrantPerSecurable)
{
    TMSFixtureScope scope({S("grants2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TPrincipalFixture f(db, "Jö]'s", 5);
    scope.Fixtures().ClearLog();
    f.Grants->Refresh();
    EXPECT_EQ(scope.Fixtures().Log().size(), 1);
    // Sorted by object name (character codes), then kind and owner; the schema sharing the
    // table's major id is a grant of its own; principals by their type letter.
    EXPECT_EQ(Securables(*f.Grants),
              (QStringList{S("11 sä]'les.Ordrè]'s"), S("13 .Rôle"), S("19 dbo.Typ]e"),
                           S("21 dbo.Xsc"), S("1 .app'r"), S("15 .sä]'les"), S("20 .usr")}));
    const TMSGrant *table = f.Grants->GetItem(0);
    EXPECT_EQ(table->ObjectId, 101);
    // SELECT granted, INSERT with grant option; the rows of unknown type and state are left.
    EXPECT_EQ(StateText(table->States), S("23000000000000"));
    EXPECT_EQ(table->SavedStates, table->States);
    EXPECT_EQ(Columns(*table), (QStringList{S("qty=00001000000000"), S("nöte=20001000000000")}));
    EXPECT_FALSE(table->Modified);

    const struct { int Index; const char *Securable; } securables[] = {
        {0, "[sä]]'les].[Ordrè]]'s]"}, {1, "ROLE::[Rôle]"}, {2, "TYPE::[dbo].[Typ]]e]"},
        {3, "XML SCHEMA COLLECTION::[dbo].[Xsc]"}, {4, "APPLICATION ROLE::[app'r]"},
        {5, "SCHEMA::[sä]]'les]"}, {6, "USER::[usr]"},
    };
    for (const auto &c : securables)
        EXPECT_EQ(f.Grants->GetItem(c.Index)->SecurableText(), S(c.Securable)) << c.Index;

    // Nothing changed: no script.
    EXPECT_TRUE(f.Grants->GetGrantsSQL().isEmpty());
}

TEST(MSSQLGrants, SysprotectsBitmapsNameColumnsByTheirIds)
{
    TMSFixtureScope scope({S("grants2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TPrincipalFixture f(db, "Jö]'s");
    scope.Fixtures().ClearLog();
    f.Grants->Refresh();
    // The permissions, then one column-name query for both tables with column bitmaps.
    EXPECT_EQ(scope.Fixtures().Log().size(), 2) << scope.Fixtures().Log().join('\n').toStdString();
    ASSERT_EQ(Securables(*f.Grants),
              (QStringList{S("11 dbo.Ordrè]'s"), S("11 dbo.Wide"), S("11 sa]'les.Zed")}));
    const TMSGrant *table = f.Grants->GetItem(0);
    // SELECT on the table (no bitmap), INSERT denied (bit 0: the whole table).
    EXPECT_EQ(StateText(table->States), S("21000000000000"));
    // Column 3 was dropped: bit 4 is column id 4, not the fourth column; REFERENCES with
    // grant option on ids 1 and 2.
    EXPECT_EQ(Columns(*table), (QStringList{S("a'x=00032000000000"), S("dé]=00002000000000"),
                                            S("b=00030000000000")}));
    // A bit of the second byte: column id 9.
    EXPECT_EQ(Columns(*f.Grants->GetItem(1)), (QStringList{S("ninth=20000000000000")}));
    EXPECT_EQ(StateText(f.Grants->GetItem(2)->States), S("00000200000000"));
}

TEST(MSSQLGrants, ColumnNamesAreReadTwentyObjectsAtATime)
{
    TMSFixtureScope scope({S("grants2000.json"), S("catalog2000.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TPrincipalFixture f(db, "batch");
    scope.Fixtures().ClearLog();
    f.Grants->Refresh();
    EXPECT_EQ(scope.Fixtures().Sent(S("FROM syscolumns WHERE id in")).size(), 2);
    ASSERT_EQ(f.Grants->Count(), 21);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(Columns(*f.Grants->GetItem(i)),
                  QStringList{QStringLiteral("c%1=20000000000000").arg(i + 1, 2, 10, QChar('0'))})
            << i;
}

TEST(MSSQLGrants, StatementsForChangedStates)
{
    TMSFixtureScope scope({S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TPrincipalFixture f(db, "Jö]'s");
    const QString on = S("\r\nON [sä]]'les].[Ordrè]]'s]\r\n");
    const QString gap = S("\r\nGO\r\n\r\n");
    const struct
    {
        const char *Saved, *Current;
        int AsIndex1, AsIndex2;   ///< permissions given the AS name "zé]d"; -1 for none
        bool Cascade;
        QString Expected;
    } cases[] = {
        // Two permissions from none: one statement in index order.
        {"00000000000000", "22000000000000", -1, -1, true,
         S("GRANT SELECT, INSERT") + on + S("TO [Jö]]'s]\r\nGO")},
        // Upgraded to the grant option: revoked first.
        {"20000000000000", "30000000000000", -1, -1, true,
         S("REVOKE SELECT") + on + S("FROM [Jö]]'s] CASCADE") + gap + S("GRANT SELECT") + on
             + S("TO [Jö]]'s] WITH GRANT OPTION\r\nGO")},
        // The grant option from none needs no revoke.
        {"00000000000000", "03000000000000", -1, -1, true,
         S("GRANT INSERT") + on + S("TO [Jö]]'s] WITH GRANT OPTION\r\nGO")},
        // Every permission denied: ALL.
        {"00000000000000", "11111111111111", -1, -1, true,
         S("DENY ALL") + on + S("TO [Jö]]'s] CASCADE\r\nGO")},
        {"22222222222222", "00000000000000", -1, -1, false,
         S("REVOKE ALL") + on + S("FROM [Jö]]'s]\r\nGO")},
        // All in one state but only one changed: that one by name.
        {"11111111111110", "11111111111111", -1, -1, true,
         S("DENY SEND") + on + S("TO [Jö]]'s] CASCADE\r\nGO")},
        // GRANT, REVOKE, DENY in this order.
        {"00200000000000", "21000200000000", -1, -1, false,
         S("GRANT SELECT, EXECUTE") + on + S("TO [Jö]]'s]") + gap + S("REVOKE DELETE") + on
             + S("FROM [Jö]]'s]") + gap + S("DENY INSERT") + on + S("TO [Jö]]'s]\r\nGO")},
        // AS names group the permissions, the unnamed group first.
        {"00000000000000", "22200000000000", 0, 2, true,
         S("GRANT INSERT") + on + S("TO [Jö]]'s]") + gap + S("GRANT SELECT, DELETE") + on
             + S("TO [Jö]]'s] AS [zé]]d]\r\nGO")},
        // All fourteen granted, but under two AS names: no ALL.
        {"00000000000000", "22222222222222", 13, -1, true,
         S("GRANT SELECT, INSERT, DELETE, REFERENCES, UPDATE, EXECUTE, CONTROL, TAKE OWNERSHIP, "
           "ALTER, VIEW DEFINITION, RECEIVE, IMPERSONATE, CONNECT")
             + on + S("TO [Jö]]'s]") + gap + S("GRANT SEND") + on
             + S("TO [Jö]]'s] AS [zé]]d]\r\nGO")},
        {"21300000000000", "21300000000000", -1, -1, true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Current);
        TMSGrant *g = f.Grants->Add();
        g->ObjectName = S("Ordrè]'s");
        g->OwnerName = S("sä]'les");
        g->SecurableKind = msskObject;
        g->SavedStates = States(c.Saved);
        g->States = States(c.Current);
        for (int i : {c.AsIndex1, c.AsIndex2})
            if (i >= 0)
                g->GrantAs[size_t(i)] = S("zé]d");
        EXPECT_EQ(g->GetGrantSQL(c.Cascade), c.Expected);
        f.Grants->Delete(0);
    }
}

TEST(MSSQLGrants, ScriptOfModifiedGrantsAndColumns)
{
    TMSFixtureScope scope({S("grants2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TPrincipalFixture f(db, "Jö]'s", 5);
    f.Grants->Refresh();
    TMSGrant *table = f.Grants->GetItem(0);
    table->SetState(2, 2);                 // DELETE granted
    table->SetColumnState(S("QTY"), 4, 0);  // found without regard to case
    table->SetColumnState(S("nöte"), 0, 0);
    f.Grants->GetItem(5)->SetState(8, 1);  // the schema: ALTER denied
    const QString expected =
        S("GRANT DELETE\r\nON [sä]]'les].[Ordrè]]'s]\r\nTO [Jö]]'s]\r\nGO\r\n\r\n"
          "REVOKE UPDATE\r\nON [sä]]'les].[Ordrè]]'s] ([qty])\r\nFROM [Jö]]'s] CASCADE\r\nGO"
          "\r\n\r\n"
          "REVOKE SELECT\r\nON [sä]]'les].[Ordrè]]'s] ([nöte])\r\nFROM [Jö]]'s] CASCADE\r\nGO"
          "\r\n\r\n"
          "DENY ALTER\r\nON SCHEMA::[sä]]'les]\r\nTO [Jö]]'s] CASCADE\r\nGO");
    EXPECT_EQ(f.Grants->GetGrantsSQL(), expected);

    // The hook may switch CASCADE off for one script.
    f.Grants->OnCascade = [](bool &cascade) { cascade = false; };
    EXPECT_FALSE(f.Grants->GetGrantsSQL().contains(S("CASCADE")));
    f.Grants->OnCascade = nullptr;

    // A copy keeps the order and owns its own column permissions.
    TTestPrincipal *other = f.Principals.Add();
    other->Name = S("copy");
    TMSGrants copy(other);
    copy.Assign(*f.Grants);
    EXPECT_EQ(Securables(copy), Securables(*f.Grants));
    EXPECT_EQ(copy.GetGrantsSQL(), QString(expected).replace(S("[Jö]]'s]"), S("[copy]")));
    copy.GetItem(0)->Column(0).States[4] = 2;
    EXPECT_EQ(table->Column(0).States[4], 0);

    f.Grants->SaveStates();
    EXPECT_TRUE(f.Grants->GetGrantsSQL().isEmpty());
    EXPECT_FALSE(table->Modified);
}

TEST(MSSQLGrants, PermissionQueriesOfEachCatalog)
{
    // The sysprotects query on the catalog views reads object_id under the name id.
    const QString q9 = TMSGrants::GetPermissionsSQL2000(9, S("o'k"));
    EXPECT_TRUE(q9.startsWith(S("SELECT o.object_id AS id, o.name, ou.name AS owner")));
    EXPECT_TRUE(q9.contains(S("LEFT OUTER JOIN syscolumns c ON c.id = o.object_id WHERE u.name "
                              "= N'o''k' GROUP BY o.object_id, o.name")));
    const QString q8 = TMSGrants::GetPermissionsSQL2000(8, S("x"));
    EXPECT_TRUE(q8.contains(S(" INNER JOIN sysobjects o ON o.id = p.id INNER JOIN sysusers ou ON "
                              "ou.uid = o.uid ")));
    EXPECT_TRUE(q8.endsWith(S("ORDER BY o.name, ou.name OPTION (ROBUST PLAN)")));
    EXPECT_EQ(TMSGrants::GetColumnNamesSQL(S("1, 2, ")),
              S("SELECT id, colid, name FROM syscolumns WHERE id in (1, 2)"));
    EXPECT_EQ(TMSGrants::GetPermissionsSQL2005(5).count(S("\r\nUNION\r\n")), 4);
}

TEST(MSSQLGrants, ColumnBitmapsGiveColumnIds)
{
    const struct
    {
        const char *Hex;
        int Highest;
        bool Whole;
        std::vector<int> Ids;
    } cases[] = {
        {"06", 4, false, {1, 2}},
        {"07", 4, true, {}},       // bit 0: the whole object, whatever else is set
        {"12", 4, false, {1, 4}},  // ids keep their gaps: bit 4 is id 4
        {"0001", 9, false, {8}},   // bit 0 of the second byte
        {"0001", 7, false, {}},    // bytes past the highest column id are not read
        {"", 4, false, {}},
        {"fe", 0, false, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Hex);
        bool whole = !c.Whole;
        EXPECT_EQ(ProtectedColumnIds(QByteArray::fromHex(c.Hex), c.Highest, whole), c.Ids);
        EXPECT_EQ(whole, c.Whole);
    }
}

TEST(MSSQLGrants, ScriptBatchesCloseTheirQuotes)
{
    // The checker itself: a name cut by a GO line runs past its batch.
    EXPECT_EQ(testsupport::UnclosedQuotedTokens(S("SELECT [a\r\nGO\r\nb]")),
              QStringList{S("[a\r\n")});
    EXPECT_EQ(testsupport::UnclosedQuotedTokens(S("SELECT N'it''s', [x]]y]\r\nGO")),
              QStringList());

    TMSFixtureScope scope({S("grants2005.json"), S("catalog2005.json")});
    TMSDatabase db;
    ASSERT_TRUE(testsupport::ConnectFixtureDatabase(db));
    TPrincipalFixture f(db, "Jö]'s", 5);
    f.Grants->Refresh();
    for (int i = 0; i < f.Grants->Count(); ++i) {
        TMSGrant *g = f.Grants->GetItem(i);
        g->GrantAs.fill(S("a]s'"));
        g->States.fill(1);
        g->Modified = true;
        for (int c = 0; c < g->ColumnCount(); ++c)
            g->Column(c).States.fill(2);
    }
    const QString script = f.Grants->GetGrantsSQL();
    EXPECT_TRUE(script.contains(S("DENY ALL\r\nON XML SCHEMA COLLECTION::[dbo].[Xsc]")));
    EXPECT_EQ(testsupport::UnclosedQuotedTokens(script), QStringList());
}
