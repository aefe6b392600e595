// The data filter builder on a small SQLite table: conditions taken apart into groups and
// written back, conditions the groups cannot show kept whole or left on the SQL view, the
// switch between the views, and Check Filter against what sqlite3 counts.

#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/project/ProjectClasses.h"
#include "core/project/CryptFunx.h"
#include "tests/support/MySqlFixture.h"
#include "tests/support/TestOdbc.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/DataFilterBuilderF.h"
#include "wizard/FilterControl.h"

#include "wizard/SQLEditFm.h"
#include "tests/support/TestSupport.h"
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

using namespace testsupport;

namespace {

/// One SQLite file with a table whose names need quoting, as the data source "FilterTest".
class FilterDatabase
{
public:
    // Builds the file with the sqlite3 program and only then registers it as a data source. The
    // dialogs reach the table through ODBC, while Count asks sqlite3 directly, so the expected
    // numbers do not come from the code under test.
    FilterDatabase()
    {
        SetUpOdbcIni();
        QStringList sql = {QStringLiteral("create table t (Price int, Qty int, A int, B int, "
                                          "\"Unit Price\" int, name varchar(20));")};
        // The values are computed from i, so the counts are the same on each run. Row 4, for
        // example, has Price 12, Qty 28, A 0, B 1, Unit Price 4 and the name even4. Odd rows all
        // share the name odd.
        for (int i = 1; i <= 40; ++i) {
            sql.append(QStringLiteral("insert into t values (%1, %2, %3, %4, %5, '%6');")
                           .arg(i * 3 % 50).arg(i * 7 % 120).arg(i % 4).arg(i % 3).arg(i)
                           .arg(i % 2 ? QStringLiteral("odd") : QStringLiteral("even%1").arg(i)));
        }
        // All statements go to a single sqlite3 run, joined by line breaks, instead of one run per
        // row.
        const ProcessResult made = Run(QStringLiteral("sqlite3"), {File()}, 60000,
                                       sql.join(QLatin1Char('\n')).toUtf8());
        EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
        AddOdbcDataSource(QStringLiteral("FilterTest"), QStringLiteral("SQLite3"),
                          {QStringLiteral("Database=") + File()});
    }
    QString File() const { return m_dir.filePath("filter.db"); }

    /// What sqlite3 counts in t for \a where (all rows when empty).
    qint64 Count(const QString &where) const
    {
        // An empty condition must leave out the where clause as well, since "where" with nothing
        // after it is a syntax error.
        const QString sql = QStringLiteral("select count(*) from t")
                            + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
        const ProcessResult r = Run(QStringLiteral("sqlite3"), {File(), sql});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // The output ends with a line break, hence the trim. Text that is no number would give 0,
        // so the exit code is checked first.
        return r.Out.trimmed().toLongLong();
    }

private:
    // Deletes the directory with the database when it is destroyed, so this object has to outlive
    // each connection to the file.
    QTemporaryDir m_dir;
};

// Built on the first call and kept until the program ends, so the tests in one run share a single
// file. They only read from it.
const FilterDatabase &TheFilterDatabase()
{
    static FilterDatabase database;
    return database;
}

// Gives each test its own connection to the shared SQLite file and the table t, found through that
// connection's table list.
class DataFilterBuilderTest : public WizardTest
{
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        // Called for its effect: the data source has to be registered before Connect looks for it
        // by name.
        TheFilterDatabase();
        TDatabaseConnectionInfo info;
        info.SetConnectionKind(0);
        info.DBName = QStringLiteral("FilterTest");
        m_db = CreateSourceDatabase(info);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use Table
        // without checking it.
        ASSERT_TRUE(m_db->Connect());
        // The list is read from the database first; Find then looks the table up by name and gives
        // null if it is missing.
        m_db->Tables().RefreshList();
        Table = m_db->Tables().Find(QStringLiteral("t"));
        ASSERT_NE(Table, nullptr);
    }

    TCoreDatabase *Database() const { return m_db.get(); }

    // Not owned here. It is found through m_db, so use it only while that connection is held.
    TCoreTable *Table = nullptr;

private:
    std::unique_ptr<TCoreDatabase> m_db;
};

} // namespace

// Runs each condition through two dialogs: the first takes it apart and writes it back as text,
// the second reads that text. Both must describe the same criteria, and the rows are counted to
// show that the meaning was kept as well.
TEST_F(DataFilterBuilderTest, ConditionsBecomeGroupsAndTheirTextReadsBackTheSame)
{
    struct Case
    {
        const char *Condition;
        const char *Criteria;   ///< empty: the design view refuses it
    };
    // A comparison with the value in front is turned round so that the field comes first: 10 <
    // Price becomes Price > 10, and 10 >= Price becomes Price <= 10. That mirrors the operator and
    // does not negate it. LIKE has no mirrored form, so 'even4' LIKE name stays as SQL text.
    const Case cases[] = {
        {"Price > 10 AND (Qty < 5 OR Qty > 100)", "AND(Price > 10, OR(Qty < 5, Qty > 100))"},
        {"10 < Price", "AND(Price > 10)"},
        {"10 >= Price", "AND(Price <= 10)"},
        {"NOT (A = 1)", "AND(NOT AND(A = 1))"},
        // The parser moves a NOT over OR inside (De Morgan): the same rows.
        {"NOT (A = 1 OR B = 2) AND Qty <> 3", "AND(NOT AND(A = 1), NOT AND(B = 2), Qty <> 3)"},
        {"NOT (A = 1 AND B = 2)", "OR(NOT AND(A = 1), NOT AND(B = 2))"},
        {"A = 1 OR B = 2", "OR(A = 1, B = 2)"},
        {"A = B", "AND(A = B)"},
        {"name LIKE 'even%'", "AND(name LIKE 'even%')"},
        {"Price = 10 + 5", "AND(Price = 10 + 5)"},
        // Conditions without a counterpart stay whole, as their SQL text.
        {"A BETWEEN 1 AND 2 AND name IS NULL",
         "AND(sql:A BETWEEN 1 AND 2, sql:name IS NULL)"},
        {"A IN (1, 2)", "AND(sql:A IN (1, 2))"},
        {"'even4' LIKE name", "AND(sql:'even4' LIKE name)"},
        {"name NOT LIKE 'even%'", "AND(sql:name NOT LIKE 'even%')"},
        // A compared name that needs quotes or a qualifier is no field of the list.
        {"\"Unit Price\" > 10", ""},
        {"t.A = 1", ""},
        {"upper(name) = 'ODD'", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Condition);
        TfmDataFilterBuilder dialog;
        const QString condition = QString::fromUtf8(c.Condition);
        dialog.Prepare(Database(), Table, condition);
        // A refused condition leaves the dialog on the SQL view with the text unchanged. There are
        // no criteria to describe then, so the rest of the loop is skipped.
        if (*c.Criteria == 0) {
            EXPECT_FALSE(dialog.DesignViewActive());
            EXPECT_EQ(dialog.GetFilterText(), condition);
            continue;
        }
        ASSERT_TRUE(dialog.DesignViewActive());
        EXPECT_EQ(DescribeCriteria(dialog.FilterControl->Root()), c.Criteria);
        // Criteria, text and criteria again are equal, and the text selects the same rows.
        const QString text = dialog.GetFilterText();
        TfmDataFilterBuilder again;
        again.Prepare(Database(), Table, text);
        ASSERT_TRUE(again.DesignViewActive()) << text.toStdString();
        EXPECT_EQ(DescribeCriteria(again.FilterControl->Root()), c.Criteria);
        // The text written may differ from the one given, as when a comparison is turned round, so
        // the counts are compared and not the wording.
        EXPECT_EQ(TheFilterDatabase().Count(text), TheFilterDatabase().Count(condition))
            << text.toStdString();
    }
}

TEST_F(DataFilterBuilderTest, SwitchingViewsKeepsWhatTheDesignViewCannotShow)
{
    TfmDataFilterBuilder dialog;
    dialog.Prepare(Database(), Table, QString());
    EXPECT_TRUE(dialog.DesignViewActive());
    EXPECT_EQ(dialog.GetFilterText(), "");
    TFilterCriteriaGroup &root = dialog.FilterControl->Root();
    root.AddItem(QStringLiteral("Unit Price"), foGreaterOrEqual, QStringLiteral("30"),
                 QStringLiteral("30"));
    // AddGroup returns the new group, so this item lands inside the NOT and not next to it in the
    // root.
    root.AddGroup(fboNotAnd)->AddItem(QStringLiteral("A"), foEqual, QStringLiteral("1"),
                                      QStringLiteral("1"));
    root.AddItem(QStringLiteral("B"), foEqual, QString(), QString());   // no value yet
    // The items were added to the criteria directly and not through the controls, so the view is
    // built again before the picture is taken.
    dialog.FilterControl->RebuildView();
    dialog.resize(733, 470);
    SaveScreenshot(&dialog, QStringLiteral("filter-builder-design-view"));
    // A name with a blank is quoted; a condition without a value is left out.
    const QString drawn = dialog.FilterControl->FilterText();
    EXPECT_EQ(drawn, "\"Unit Price\" >= 30 AND NOT (A = 1)");
    // Unit Price equals the row number, so 30 to 40 gives 11 rows. A is the row number modulo 4,
    // which makes it 1 in rows 33 and 37; without these two, 9 remain.
    EXPECT_EQ(TheFilterDatabase().Count(drawn), 9);

    // Page 1 is the SQL view and page 0 the design view. On the way over, the editor receives the
    // text drawn from the criteria.
    ASSERT_TRUE(dialog.SwitchToPage(1));
    EXPECT_EQ(dialog.SQLEditFrame->Text(), drawn);
    SaveScreenshot(&dialog, QStringLiteral("filter-builder-sql-view"));
    // Back to the design view with a condition it cannot show: the error, and the SQL view
    // stays with the text as typed.
    for (const char *typed : {"t.A = 1", "A IN (SELECT A INTO x FROM t)", "A ="}) {
        // The three texts fail for different reasons: a qualified name, an INTO inside a subquery
        // and a comparison without its right side. Each refused switch leaves the SQL view active,
        // so the next pass can start from there.
        dialog.SQLEditFrame->SetText(QString::fromUtf8(typed));
        // A new responder per pass makes the first message seen the one from this pass. If no
        // message came, value(0) is empty and the check fails without reading past the end.
        TModalResponder responder;
        responder.Click(mrOk);
        EXPECT_FALSE(dialog.SwitchToPage(0));
        EXPECT_FALSE(dialog.DesignViewActive());
        EXPECT_TRUE(responder.Seen().value(0).startsWith(
            "Error: Designer can't visualize the filter condition."))
            << responder.Seen().value(0).toStdString();
        EXPECT_EQ(dialog.GetFilterText(), QString::fromUtf8(typed));
    }
    // Line breaks at the end are dropped from the filter text, whether \r\n or a lone \n.
    dialog.SQLEditFrame->SetText(QStringLiteral("A = 2 OR B = 1\r\n\n"));
    EXPECT_EQ(dialog.GetFilterText(), "A = 2 OR B = 1");
    ASSERT_TRUE(dialog.SwitchToPage(0));
    EXPECT_EQ(DescribeCriteria(dialog.FilterControl->Root()), "OR(A = 2, B = 1)");
    // Clearing is done from the design view here, and the text taken from that view becomes empty.
    dialog.aClearFilter->trigger();
    EXPECT_EQ(dialog.GetFilterText(), "");
}

// Compares the number in the dialog's message with the count from sqlite3. The empty condition is
// included and has to count all 40 rows.
TEST_F(DataFilterBuilderTest, CheckFilterCountsWhatTheServerCounts)
{
    for (const char *condition : {"", "Price > 10 AND (Qty < 5 OR Qty > 100)",
                                  "name LIKE 'even%'", "NOT (A = 1)"}) {
        TfmDataFilterBuilder dialog;
        dialog.Prepare(Database(), Table, QString::fromUtf8(condition));
        TModalResponder responder;
        responder.Click(mrOk);
        dialog.aCheckFilter->trigger();
        EXPECT_EQ(responder.Seen().value(0),
                  QStringLiteral("Information: The filter has been successfully applied: %1 "
                                 "records filtered.")
                      .arg(TheFilterDatabase().Count(QString::fromUtf8(condition))));
    }
    // A condition the server refuses shows the server's message; the dialog stays.
    TfmDataFilterBuilder dialog;
    // The table has no column nosuch, so the count itself fails, and the message has to name the
    // column.
    dialog.Prepare(Database(), Table, QStringLiteral("nosuch > 1"));
    TModalResponder responder;
    responder.Click(mrOk);
    dialog.aCheckFilter->trigger();
    EXPECT_TRUE(responder.Seen().value(0).contains("nosuch"))
        << responder.Seen().value(0).toStdString();
}

TEST_F(DataFilterBuilderTest, OkReturnsTheTextOfTheActiveView)
{
    QString filter = QStringLiteral("Price > 10 AND (Qty < 5 OR Qty > 100)");
    TModalResponder responder;
    // The function runs while the dialog is open. It has to be queued beforehand, because
    // ShowDataFilterBuilder returns only after the dialog is closed.
    responder.Then([](QWidget *dialog) {
        auto *builder = qobject_cast<TfmDataFilterBuilder *>(dialog);
        // On failure this returns from the lambda alone and not from the test, and it compiles
        // only because the lambda returns nothing.
        ASSERT_NE(builder, nullptr);
        builder->FilterControl->Root().AddItem(QStringLiteral("A"), foNotEqual,
                                               QStringLiteral("3"), QStringLiteral("3"));
        ClickDialogButton(dialog, mrOk);
    });
    // The filter goes in and out through the same variable. OK replaces it with the new text, here
    // extended by the item added to the root group.
    ASSERT_TRUE(ShowDataFilterBuilder(Database(), Table, filter));
    EXPECT_EQ(filter, "Price > 10 AND (Qty < 5 OR Qty > 100) AND A <> 3");
    // Cancel returns false and must leave the variable with the text from the previous OK.
    responder.Click(mrCancel);
    EXPECT_FALSE(ShowDataFilterBuilder(Database(), Table, filter));
    EXPECT_EQ(filter, "Price > 10 AND (Qty < 5 OR Qty > 100) AND A <> 3");
}

TEST_F(DataFilterBuilderTest, IntoInAConditionIsRefusedAndCreatesNothingOnMariaDb)
{
    const TestServer &server = MariaDbServer();
    // A missing server fails the test under CI, where it is expected to be there, and skips it
    // elsewhere. FAIL returns at once, so the skip below is not reached as well.
    if (!server.Available) {
        if (::testsupport::UnderCI())
            FAIL() << server.SkipReason.toStdString();
        GTEST_SKIP() << server.SkipReason.toStdString();
    }
    // Removes a target table left by an earlier run, which would otherwise be found by the last
    // check. The source table is emptied and filled again, so it holds exactly 1, 2 and 3 however
    // often the test runs.
    ExecMariaDb(QStringLiteral("drop table if exists tw_filter_into_x; "
                               "create table if not exists tw_filter_into (a int); "
                               "delete from tw_filter_into; "
                               "insert into tw_filter_into values (1), (2), (3)"));
    TDatabaseConnectionInfo info;
    info.SetConnectionKind(4);
    info.Host = QStringLiteral("127.0.0.1");
    info.Port = QString::number(server.Port);
    info.Login = server.User;
    // The connection info expects the password in its stored form, so the plain one is encoded
    // first.
    info.Password = EncodeStoredPassword(server.Password);
    info.DBName = server.Database;
    std::unique_ptr<TCoreDatabase> db = CreateSourceDatabase(info);
    ASSERT_TRUE(db->Connect());
    db->Tables().RefreshList();
    TCoreTable *table = db->Tables().Find(QStringLiteral("tw_filter_into"));
    ASSERT_NE(table, nullptr);
    TfmDataFilterBuilder dialog;
    const QString into =
        QStringLiteral("a IN (SELECT a INTO tw_filter_into_x FROM tw_filter_into)");
    dialog.Prepare(db.get(), table, into);
    EXPECT_FALSE(dialog.DesignViewActive());
    TModalResponder responder;
    // Two answers are queued, one for the refused switch and one for the failed check. Their
    // messages are numbers 0 and 1 in Seen, and the successful count further down becomes number
    // 2.
    responder.Click(mrOk).Click(mrOk);
    EXPECT_FALSE(dialog.SwitchToPage(0));
    EXPECT_TRUE(responder.Seen().value(0).contains("Parser error"))
        << responder.Seen().value(0).toStdString();
    // The text as typed is no condition the server takes either.
    dialog.aCheckFilter->trigger();
    EXPECT_TRUE(responder.Seen().value(1).startsWith("Error: "))
        << responder.Seen().value(1).toStdString();
    // A plain condition counts on the server.
    dialog.SQLEditFrame->SetText(QStringLiteral("a >= 2"));
    ASSERT_TRUE(dialog.SwitchToPage(0));
    responder.Click(mrOk);
    dialog.aCheckFilter->trigger();
    EXPECT_EQ(responder.Seen().value(2),
              "Information: The filter has been successfully applied: 2 records filtered.");
    // The list was read before the conditions were tried, so it has to be read again before a
    // missing table proves anything.
    db->Tables().RefreshList();
    EXPECT_EQ(db->Tables().Find(QStringLiteral("tw_filter_into_x")), nullptr);
}

// Ctrl+Tab and Ctrl+Shift+Tab switch the views from wherever the keyboard is in them, and
// the view shown takes the keys that follow (the text typed lands in the SQL editor).
TEST_F(DataFilterBuilderTest, CtrlTabSwitchesTheViewsByKeys)
{
    TfmDataFilterBuilder dialog;
    dialog.Prepare(Database(), Table, QStringLiteral("Price > 10"));
    dialog.show();
    dialog.activateWindow();
    // Focus and key events need an active window. Without one, focusWidget could be null and the
    // steps below would have nothing to send keys to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(dialog.DesignViewActive());
    // Starts in a control inside the page, so the keys have to work from there and not just from
    // the tab bar.
    dialog.tsDesignView->findChild<QComboBox *>(QStringLiteral("cbField"))->setFocus();
    struct Step
    {
        Qt::KeyboardModifiers Modifiers;
        bool DesignAfter;
    };
    // With two pages each key press changes the view, in either direction. The first two steps go
    // forward and back; the last two wrap round, from the design view backwards to SQL and from
    // SQL forwards to design.
    const Step steps[] = {{Qt::ControlModifier, false},
                          {Qt::ControlModifier | Qt::ShiftModifier, true},
                          {Qt::ControlModifier | Qt::ShiftModifier, false},
                          {Qt::ControlModifier, true}};
    for (const Step &step : steps) {
        // Asked again on each pass, because the focus moves to the page just shown and the old
        // widget is then on the hidden one.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Qt reports Tab with Shift as Key_Backtab, so the key has to change along with the
        // modifier.
        QTest::keyClick(focused, step.Modifiers & Qt::ShiftModifier ? Qt::Key_Backtab
                                                                     : Qt::Key_Tab,
                        step.Modifiers);
        EXPECT_EQ(dialog.DesignViewActive(), step.DesignAfter);
        QWidget *page = step.DesignAfter ? dialog.tsDesignView : dialog.tsSqlView;
        EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                  .toStdString()
                                            : std::string("nothing"));
    }
    // The steps ended on the design view, so one more Ctrl+Tab leads to the SQL editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_FALSE(dialog.DesignViewActive());
    // Moves the cursor to the end of the text, so that the typed condition is added after "Price >
    // 10" and not in front of it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" AND Qty < 5"));
    EXPECT_TRUE(dialog.GetFilterText().endsWith(QStringLiteral("AND Qty < 5")))
        << dialog.GetFilterText().toStdString();
    SaveScreenshot(&dialog, QStringLiteral("wizard_filter_sql_view_by_ctrl_tab"));
}
