// The sorting dialog: ORDER BY texts read into field lists and written back with the quotes of
// each server kind, texts it refuses, and the dialog on the demo database.

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ProjectClasses.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/OrderBuilderF.h"

using namespace testsupport;

namespace {

std::unique_ptr<TCoreDatabase> DatabaseOfKind(TServerKind kind)
{
    TDatabaseConnectionInfo info;
    info.SetConnectionKind(0);
    info.DBName = QStringLiteral("TarnwickDemo");
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    db->SetServerKind(kind);
    return db;
}

QString Describe(const QList<TOrderByItem> &items)
{
    QStringList parts;
    for (const TOrderByItem &item : items)
        parts.append(item.Direction.isEmpty() ? item.FieldName
                                              : item.FieldName + QLatin1Char(' ')
                                                    + item.Direction);
    return parts.join(QLatin1String("; "));
}

const QStringList kFields = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("name"),
                             QStringLiteral("Unit Price")};

} // namespace

TEST(OrderText, ReadsFieldListsAndWritesThemWithTheServersQuotes)
{
    struct Case
    {
        TServerKind Kind;
        const char *Text;
        const char *Items;
        const char *Written;
    };
    const Case cases[] = {
        {ServerKind::SqlServer, "b desc, a", "b DESC; a", "[b] DESC, [a]"},
        {ServerKind::MySQL, "b desc, a", "b DESC; a", "`b` DESC, `a`"},
        {ServerKind::Oracle, "b desc, a", "b DESC; a", "\"b\" DESC, \"a\""},
        {ServerKind::Generic, "b desc, a", "b DESC; a", "b DESC, a"},
        {ServerKind::SqlServer, "[Unit Price] asc,name,", "Unit Price ASC; name",
         "[Unit Price] ASC, [name]"},
        {ServerKind::MySQL, "`Unit Price` DESC /* why */, b -- last\r\n", "Unit Price DESC; b",
         "`Unit Price` DESC, `b`"},
        {ServerKind::Oracle, "\"Unit Price\"", "Unit Price", "\"Unit Price\""},
        {ServerKind::Generic, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        std::unique_ptr<TCoreDatabase> db = DatabaseOfKind(c.Kind);
        const QList<TOrderByItem> items = ParseOrderText(QString::fromUtf8(c.Text), *db, kFields);
        EXPECT_EQ(Describe(items), c.Items);
        EXPECT_EQ(BuildOrderText(items, *db), c.Written);
        EXPECT_EQ(ParseOrderText(BuildOrderText(items, *db), *db, kFields), items);
    }
}

TEST(OrderText, RefusesWhatTheListsCannotShow)
{
    struct Case
    {
        const char *Text;
        const char *Message;
    };
    const Case cases[] = {
        {"upper(name)", "Unexpected token '(' at line 1 position 6.\r\nUnable to visualize the "
                        "order condition.\r\nPerhaps it's too complex or is incorrect."},
        {"a,\r\n  b nulls first", "Unexpected token 'nulls' at line 2 position 5."},
        {"a desc desc", "Unexpected token 'desc' at line 1 position 8."},
        {"1", "Unknown field '1'"},   // a column number is no field name
        {"a asc nulls", "Unexpected token 'nulls' at line 1 position 7."},
        {"'a'", "Unexpected token ''a'' at line 1 position 1."},
        {"a b", "Unexpected token 'b' at line 1 position 3."},
        {"c", "Unknown field 'c'"},
        {"A", "Unknown field 'A'"},
        {"a, b, a desc", "Unknown field 'a'"},
    };
    std::unique_ptr<TCoreDatabase> db = DatabaseOfKind(ServerKind::Generic);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            ParseOrderText(QString::fromUtf8(c.Text), *db, kFields);
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.Message)))
                << e.Message().toStdString();
        }
    }
}
