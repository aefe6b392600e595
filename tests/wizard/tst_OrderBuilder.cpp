// The sorting dialog: ORDER BY texts read into field lists and written back with the quotes of
// each server kind, texts it refuses, and the dialog on the demo database.

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ProjectClasses.h"
#include "tests/wizard/ListColours.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/OrderBuilderF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/cxDualListDestOrder.h"

#include <QTreeWidget>

using namespace testsupport;

namespace {

// Makes a database object that is never connected: these text tests only need its quoting rules.
// SetServerKind comes after creation, so one connection setting serves every kind in the case
// tables.
std::unique_ptr<TCoreDatabase> DatabaseOfKind(TServerKind kind)
{
    TDatabaseConnectionInfo info;
    info.SetConnectionKind(0);
    info.DBName = QStringLiteral("TarnwickDemo");
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    db->SetServerKind(kind);
    return db;
}

// Flattens the items so that a table row can hold the expected list as one literal. An item
// without a direction gives its bare name, so b with DESC followed by a plain a reads "b DESC; a".
QString Describe(const QList<TOrderByItem> &items)
{
    QStringList parts;
    for (const TOrderByItem &item : items)
        parts.append(item.Direction.isEmpty() ? item.FieldName
                                              : item.FieldName + QLatin1Char(' ')
                                                    + item.Direction);
    return parts.join(QLatin1String("; "));
}

// The field names the parser is given. "Unit Price" has a space, so reading it depends on the
// quotes of the server kind.
const QStringList kFields = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("name"),
                             QStringLiteral("Unit Price")};

} // namespace

// The rows also fix how loose input is read: a direction in any case becomes upper case, a missing
// one stays empty instead of turning into ASC, and a trailing comma, comments and line breaks
// leave no item behind.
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
        // The round trip: what the writer quotes for a server kind, the parser must read back for
        // that same kind as equal items, directions included.
        EXPECT_EQ(ParseOrderText(BuildOrderText(items, *db), *db, kFields), items);
    }
}

TEST(OrderText, RefusesWhatTheListsCannotShow)
{
    struct Case
    {
        const char *Text;
        // Only the start of the message is compared, so a row may leave out the explanation that
        // follows; the first row spells it out.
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
            // Reached only when the parser returns without throwing. The failure is not fatal, so
            // the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.Message)))
                << e.Message().toStdString();
        }
    }
}

namespace {

// Gives each test a connected demo database and its orders table. Orders comes from the table list
// of m_db, so it must not be used after m_db is gone.
class OrderBuilderTest : public WizardTest
{
protected:
    // A failed ASSERT here keeps the test body from running, which is why the tests use Orders
    // without checking it. The list is refreshed before the lookup, and that needs the connection.
    void SetUp() override
    {
        WizardTest::SetUp();
        TDatabaseConnectionInfo info;
        info.SetConnectionKind(0);
        info.DBName = QStringLiteral("TarnwickDemo");
        m_db = CreateSourceDatabase(info);
        ASSERT_TRUE(m_db->Connect());
        m_db->Tables().RefreshList();
        Orders = m_db->Tables().Find(QStringLiteral("orders"));
        ASSERT_NE(Orders, nullptr);
    }

    TCoreDatabase *Database() const { return m_db.get(); }

    // Reads the top-level rows in their order in the list. Column 0 holds the field name,
    // OrderColumn the direction.
    static QStringList Texts(QTreeWidget *list, int column = 0)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts.append(list->topLevelItem(i)->text(column));
        return texts;
    }

    TCoreTable *Orders = nullptr;

private:
    std::unique_ptr<TCoreDatabase> m_db;
};

} // namespace

TEST_F(OrderBuilderTest, StoredTextOpensInTheListsAndComesBackQuoted)
{
    const QStringList all = {"order_id", "customer_id", "ordered_at", "ship_time", "status"};
    TModalResponder responder;
    // The answer is queued before ShowOrderBuilder, because that call does not return until the
    // dialog is closed.
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmOrderBuilder *>(dialog);
        ASSERT_NE(builder, nullptr);
        EXPECT_TRUE(builder->DesignViewActive());
        EXPECT_EQ(Texts(builder->dlOrder->LeftList()), all);
        EXPECT_TRUE(Texts(builder->dlOrder->RightList()).isEmpty());
        ClickDialogButton(dialog, mrOk);
    });
    QString text;
    ASSERT_TRUE(ShowOrderBuilder(Database(), Orders, text));
    EXPECT_EQ(text, "");

    text = QStringLiteral("status desc, order_id");
    const QString quote = Database()->QuoteName(QStringLiteral("x")).left(1);
    responder.Then([&](QWidget *dialog) {
        auto *builder = qobject_cast<TfmOrderBuilder *>(dialog);
        QTreeWidget *right = builder->dlOrder->RightList();
        // A field is in one list at a time: the two sorted fields have left the left list, and the
        // rest keep the table's order there.
        EXPECT_EQ(Texts(right), QStringList({"status", "order_id"}));
        EXPECT_EQ(Texts(right, TfmOrderBuilder::OrderColumn), QStringList({"DESC", ""}));
        EXPECT_EQ(Texts(builder->dlOrder->LeftList()),
                  QStringList({"customer_id", "ordered_at", "ship_time"}));
        // A selection on each side: light in the list the user types in, dim in the other.
        QTreeWidget *left = builder->dlOrder->LeftList();
        left->clearSelection();
        left->topLevelItem(1)->setSelected(true);
        right->clearSelection();
        right->topLevelItem(0)->setSelected(true);
        // Both lists now have one selected row, so the focus alone decides which of them is
        // painted with the Focused colour.
        FocusList(dialog, left);
        const QImage shot = SaveScreenshot(dialog, QStringLiteral("order-builder-design-view"));
        const auto colours = TcxCustomDualList::CellColors(builder->dlOrder->palette());
        EXPECT_EQ(RowColour(shot, dialog, left, left->topLevelItem(1)), colours.Focused);
        EXPECT_EQ(RowColour(shot, dialog, right, right->topLevelItem(0)), colours.Unfocused);
        // Without this, the two colour checks above could pass with a palette that paints both
        // states alike.
        EXPECT_NE(colours.Focused, colours.Unfocused);
        ClickDialogButton(dialog, mrOk);
    });
    ASSERT_TRUE(ShowOrderBuilder(Database(), Orders, text));
    EXPECT_EQ(text, Database()->QuoteName(QStringLiteral("status")) + " DESC, "
                        + Database()->QuoteName(QStringLiteral("order_id")));

    // A text the lists cannot show fails before the dialog opens; the text stays.
    for (const char *stored : {"upper(status)", "nosuch"}) {
        // A fresh copy for each text, since ShowOrderBuilder takes it by reference and could
        // change it.
        QString unreadable = QString::fromUtf8(stored);
        EXPECT_THROW(ShowOrderBuilder(Database(), Orders, unreadable), Exception);
        EXPECT_EQ(unreadable, stored);
    }
}

TEST_F(OrderBuilderTest, SqlViewTextIsReadWhenSwitchingBack)
{
    TfmOrderBuilder dialog;
    TModalResponder responder;
    responder.Then([&](QWidget *shown) {
        auto *builder = qobject_cast<TfmOrderBuilder *>(shown);
        builder->dlOrder->SelectItem(QStringLiteral("ship_time"));
        // Writes the direction straight into the cell; the SQL view must then show it after the
        // quoted name.
        builder->dlOrder->RightList()->topLevelItem(0)->setText(TfmOrderBuilder::OrderColumn,
                                                                QStringLiteral("ASC"));
        ASSERT_TRUE(builder->SwitchToPage(1));
        EXPECT_EQ(builder->SQLEditFrame->Text(),
                  Database()->QuoteName(QStringLiteral("ship_time")) + " ASC");
        SaveScreenshot(shown, QStringLiteral("order-builder-sql-view"));
        // A name that is not a field: the error, and the SQL view stays as typed.
        builder->SQLEditFrame->SetText(QStringLiteral("ship_time, nosuch desc"));
        // The error box opens inside SwitchToPage and holds it up until it is answered, so a
        // second responder is set up first, while the outer one is still running its own action.
        TModalResponder inner;
        inner.Click(mrOk);
        EXPECT_FALSE(builder->SwitchToPage(0));
        // value(0) gives an empty string when no box came up, so the check fails instead of
        // crashing.
        EXPECT_EQ(inner.Seen().value(0), "Error: Unknown field 'nosuch'");
        // Lower case, unquoted and with a trailing comma: had OK read and rebuilt this text, the
        // result would be a quoted name with DESC and no comma.
        builder->SQLEditFrame->SetText(QStringLiteral("status desc,\r\n"));
        ClickDialogButton(shown, mrOk);
    });
    QString text;
    ASSERT_TRUE(dialog.Execute(Database(), Orders, text));
    // OK on the SQL view returns the typed text unread, without its trailing line break.
    EXPECT_EQ(text, "status desc,");
}
