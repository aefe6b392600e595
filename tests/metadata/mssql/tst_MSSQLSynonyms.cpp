// Synonyms and CLR aggregates, answered by fixture files in the catalog's shape: what the rows
// become, the CREATE scripts, the drop-and-create of a changed target or signature, renames
// with a changed description, and the user-defined types an aggregate uses.

#include "metadata/mssql/MSSQLAggregates.h"
#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLSynonyms.h"
#include "tests/support/MSFixtureConnection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Meta;
using testsupport::S;
using testsupport::TMSFixtureScope;

namespace {

// Every test gets a new instance, and with it its own fixtures and database, so changes made to
// the objects in one test do not reach another.
class SynonymsTest : public ::testing::Test
{
protected:
    SynonymsTest() : m_scope({S("synonyms2005.json"), S("catalog2005.json")}) {}
    // The connection is made here and not in the constructor because ASSERT_TRUE returns from the
    // function on failure, which a constructor does not allow. After such a failure the test body
    // is not run.
    void SetUp() override { ASSERT_TRUE(testsupport::ConnectFixtureDatabase(m_db)); }
    TMSSynonym *Synonym(const char *name)
    {
        // With an empty owner the lookup also finds names outside dbo, such as plain in sales. A
        // null result stays null through the cast.
        return static_cast<TMSSynonym *>(m_db.Synonyms().FindItem(S(name), QString(), false));
    }
    TMSAggregate *Aggregate(const char *name)
    {
        return static_cast<TMSAggregate *>(
            m_db.Aggregates().FindItem(S(name), QString(), false));
    }

    // Members are built in this order and destroyed in reverse, so the fixtures exist before the
    // database connects and outlast it.
    TMSFixtureScope m_scope;
    TMSDatabase m_db;
};

// The description is Alias', so its literal ends in three quotes: two for the doubled one and one
// to close. The name is a literal here too, so its quote is doubled but its bracket is not, the
// opposite of [s'ü]]] in the CREATE.
const char *const SynonymComment =
    "EXEC sp_addextendedproperty 'MS_Description', N'Alias''', 'schema', N'dbo', 'synonym', "
    "N's''ü]'\r\nGO";

} // namespace

TEST_F(SynonymsTest, SynonymRowsAndCreateScripts)
{
    m_db.Synonyms().Refresh();
    // Addresses are compared, so kind 14 has to lead to this very collection and not to an equal
    // copy.
    EXPECT_EQ(m_db.GetObjectKindCollection(14), &m_db.Synonyms());
    ASSERT_EQ(m_db.Synonyms().Count(), 2);
    TMSSynonym *s = Synonym("s'ü]");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->OwnerName, S("dbo"));
    // The target is kept as finished SQL with its brackets already escaped, and CREATE puts it
    // after FOR unchanged.
    EXPECT_EQ(s->ObjectName, S("[db].[dbo].[t'x]]]"));
    EXPECT_EQ(s->GetCreateSQL(),
              S("CREATE SYNONYM [dbo].[s'ü]]] FOR [db].[dbo].[t'x]]]\r\nGO\r\n\r\n")
                  + S(SynonymComment));
    // This synonym has no description, so the script ends at its first GO.
    EXPECT_EQ(Synonym("plain")->GetCreateSQL(),
              S("CREATE SYNONYM [sales].[plain] FOR [sales].[Orders]\r\nGO"));
    // Without an owner the server puts it into the default schema.
    TMSSynonym *loose = m_db.Synonyms().Add();
    // The owner field is left unset, and the script then drops the whole prefix instead of writing
    // empty brackets.
    loose->Name = S("x");
    loose->ObjectName = S("[t]");
    EXPECT_EQ(loose->GetCreateSQL(), S("CREATE SYNONYM [x] FOR [t]\r\nGO"));
}

TEST_F(SynonymsTest, SynonymChangeScripts)
{
    // The DROP has to use the name the server still knows, even when the object has been renamed
    // in the meantime.
    const QString drop = S("DROP SYNONYM [dbo].[s'ü]]]\r\nGO\r\n\r\n");
    const struct
    {
        const char *Name;
        std::function<void(TMSSynonym &)> Change;
        QString Script;
    } cases[] = {
        {"new target: dropped, created, described again",
         [](TMSSynonym &s) { s.SetObjectName(S("[sales].[Orders2]")); },
         drop + S("CREATE SYNONYM [dbo].[s'ü]]] FOR [sales].[Orders2]\r\nGO\r\n\r\n")
             + S(SynonymComment)},
        {"same target text: nothing",
         [](TMSSynonym &s) { s.SetObjectName(S("[db].[dbo].[t'x]]]")); }, S("")},
        {"description",
         [](TMSSynonym &s) { s.SetComment(S("C'2")); },
         S("EXEC sp_updateextendedproperty 'MS_Description', N'C''2', 'schema', N'dbo', "
           "'synonym', N's''ü]'\r\nGO")},
        {"description, then rename: the description follows the new name",
         [](TMSSynonym &s) {
             // The description is set first, yet sp_rename must lead the script, because the
             // property is addressed by a name that exists on the server only after the rename.
             // The old name is escaped twice, bracketed and then quoted as N'[dbo].[s''ü]]]',
             // while the new one is passed without brackets, since sp_rename would make them part
             // of the name.
             s.SetComment(S("C2"));
             s.SetName(S("n'2"));
         },
         S("EXEC sp_rename N'[dbo].[s''ü]]]', N'n''2', 'OBJECT'\r\nGO\r\n\r\n"
           "EXEC sp_updateextendedproperty 'MS_Description', N'C2', 'schema', N'dbo', "
           "'synonym', N'n''2'\r\nGO")},
        {"rename, then description",
         [](TMSSynonym &s) {
             // The reverse order of calls has to give the same script as the case above.
             s.SetName(S("n'2"));
             s.SetComment(S("C2"));
         },
         S("EXEC sp_rename N'[dbo].[s''ü]]]', N'n''2', 'OBJECT'\r\nGO\r\n\r\n"
           "EXEC sp_updateextendedproperty 'MS_Description', N'C2', 'schema', N'dbo', "
           "'synonym', N'n''2'\r\nGO")},
        {"rename and new target: the server name is dropped once",
         [](TMSSynonym &s) {
             // Recreating the synonym under its new name makes sp_rename unnecessary. The DROP
             // takes the old description with it, so the new one is added and not updated.
             s.SetName(S("n2"));
             s.SetObjectName(S("[t2]"));
             s.SetComment(S("C2"));
         },
         drop + S("CREATE SYNONYM [dbo].[n2] FOR [t2]\r\nGO\r\n\r\n"
                  "EXEC sp_addextendedproperty 'MS_Description', N'C2', 'schema', N'dbo', "
                  "'synonym', N'n2'\r\nGO")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Reading the rows again undoes the changes of the previous case. The pointer is therefore
        // looked up after the refresh and not kept between cases.
        m_db.Synonyms().Refresh();
        TMSSynonym *s = Synonym("s'ü]");
        ASSERT_NE(s, nullptr);
        c.Change(*s);
        EXPECT_EQ(s->GetAlterSQL(), c.Script);
    }
}

TEST_F(SynonymsTest, AggregateRowsAndScripts)
{
    m_db.Aggregates().Refresh();
    EXPECT_EQ(m_db.GetObjectKindCollection(16), &m_db.Aggregates());
    ASSERT_EQ(m_db.Aggregates().Count(), 2);
    TMSAggregate *concat = Aggregate("Concat'ü]");
    ASSERT_NE(concat, nullptr);
    // Byte lengths of the catalog become character counts; -1 is max.
    EXPECT_EQ(concat->ParamType, msftNVarChar);
    // An nvarchar character takes two bytes, so 4000 stands for a catalog length of 8000. The -1
    // below must be left out of that division, as -1 / 2 would give 0; the script writes it as
    // max.
    EXPECT_EQ(concat->ParamSize, 4000);
    EXPECT_EQ(concat->ReturnSize, -1);
    EXPECT_EQ(concat->ParamUserType, S("sys.nvarchar"));
    const QString comment = S("EXEC sp_addextendedproperty 'MS_Description', N'Joins''', "
                              "'schema', N'dbo', 'aggregate', N'Concat''ü]'\r\nGO");
    // The assembly name Asm]1 has its bracket doubled, while Ns.Concat stays one bracketed name
    // with the dot inside it.
    EXPECT_EQ(concat->GetCreateSQL(),
              S("CREATE AGGREGATE [dbo].[Concat'ü]]] (@value [nvarchar](4000))\r\n"
                "RETURNS [nvarchar](max)\r\nEXTERNAL NAME [Asm]]1].[Ns.Concat]\r\nGO\r\n\r\n")
                  + comment);
    TMSAggregate *sum = Aggregate("Sum2");
    EXPECT_EQ(sum->ReturnType, msftUserDefined);
    EXPECT_EQ(sum->GetCreateSQL(),
              S("CREATE AGGREGATE [sales].[Sum2] (@v [decimal](18, 2))\r\nRETURNS [Money'T]\r\n"
                "EXTERNAL NAME [Asm].[Ns.Sum]\r\nGO"));

    // A changed signature drops and creates the aggregate; a description alone is updated.
    concat->SetReturnSize(100);
    // The aggregate is dropped first, so the unchanged description has to be added again after the
    // CREATE.
    EXPECT_EQ(concat->GetAlterSQL(),
              S("DROP AGGREGATE [dbo].[Concat'ü]]]\r\nGO\r\n\r\n"
                "CREATE AGGREGATE [dbo].[Concat'ü]]] (@value [nvarchar](4000))\r\n"
                "RETURNS [nvarchar](100)\r\nEXTERNAL NAME [Asm]]1].[Ns.Concat]\r\nGO\r\n\r\n")
                  + comment);
    // This aggregate was read without a description, so the script adds the property; updating one
    // that does not exist would fail on the server.
    sum->SetComment(S("Adds"));
    EXPECT_EQ(sum->GetAlterSQL(),
              S("EXEC sp_addextendedproperty 'MS_Description', N'Adds', 'schema', N'sales', "
                "'aggregate', N'Sum2'\r\nGO"));
}

TEST_F(SynonymsTest, TypesAnAggregateUsesAreReferences)
{
    m_db.Aggregates().Refresh();
    TMSDependencyList dependents, references;
    // The decimal parameter is a built-in type and yields no reference, which leaves the return
    // type as the single entry.
    Aggregate("Sum2")->GetDependencies(dependents, references);
    EXPECT_TRUE(dependents.isEmpty());
    ASSERT_EQ(references.size(), 1);
    // Owner and name are reported as plain text, without brackets or doubled quotes.
    EXPECT_EQ(references[0].OwnerName + u'.' + references[0].ObjectName, S("dbo.Money'T"));
    EXPECT_EQ(references[0].ObjectType, S("T"));
}
