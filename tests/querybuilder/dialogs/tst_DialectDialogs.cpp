// Across the dialect dialogs: which members offer "Properties..." (registered dialogs only),
// a host's veto, the MySQL number refusals, and the captions following the query builder's
// language (SQL keywords kept, right to left mirrored).

#include "DialogDriver.h"

#include "tests/support/ui/UiTestSupport.h"

#include "querybuilder/control/ztQBPopupMenu.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztQBLanguageSource.h"
#include "querybuilder/core/ztQBLocalizer.h"
#include "querybuilder/dialogs/RegisterDialectDialogs.h"
#include "querybuilder/dialogs/ztQueryPropsMS.h"
#include "querybuilder/dialogs/ztQueryPropsMY.h"
#include "querybuilder/dialogs/ztQueryPropsPg.h"
#include "querybuilder/dialects/db2/ztDB2SynProvider.h"
#include "querybuilder/dialects/mssql/ztMSSQLSynProvider.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"
#include "querybuilder/dialects/oracle/ztOracleSynProvider.h"
#include "querybuilder/dialects/postgresql/ztPGSQLSynProvider.h"
#include "querybuilder/dialects/sql92/ztSQL92SynProvider.h"
#include "querybuilder/dialects/universal/ztUniversalSynProvider.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace Qb;

namespace {

// Builds the member's work-area menu and looks for the properties item by name. A missing item and
// a disabled one both count as not offered.
bool OffersProperties(qbtest::QbBuilder &qb)
{
    TztPopupMenu *menu = qb.Member()->GetWorkAreaPopupMenu(nullptr);
    TztMenuItem *item = menu->Find(QStringLiteral("ztQBEdit"));
    return item && item->Enabled;
}

} // namespace

TEST(DialectDialogs, OnlyRegisteredDialogsOfferProperties)
{
    // The providers are declared before the builder, so they are destroyed after it and outlive
    // its use of them.
    TztMSSQLSyntaxProvider mssql;
    TztMYSQLSyntaxProvider mysql;
    TztSQL92SyntaxProvider sql92;
    TztOracleSyntaxProvider oracle;
    TztPGSQLSyntaxProvider pg;
    TztUniversalSyntaxProvider universal;
    TztDB2SyntaxProvider db2;
    qbtest::QbBuilder qb;
    const struct
    {
        const char *Name;
        TztBaseSyntaxProvider *Provider;
        // Whether the dialect has a dialog to register; SQL-92 and the universal dialect have
        // none, so they must stay without the item in both rounds.
        bool Offered;
    } cases[] = {{"SQL Server", &mssql, true}, {"MySQL", &mysql, true}, {"Oracle", &oracle, true},
                 {"PostgreSQL", &pg, true}, {"SQL-92", &sql92, false},
                 {"universal", &universal, false}, {"DB2", &db2, true}};
    // Starts by unregistering, since an earlier test in the same process may have registered the
    // dialogs. Ending with the registered round matters too: the veto check below needs the SQL
    // Server dialog to be available.
    for (bool registered : {false, true}) {
        if (registered)
            RegisterDialectDialogs();
        else
            UnregisterDialectDialogs();
        for (const auto &c : cases) {
            qb->SetSyntaxProvider(c.Provider);
            qb.Load("select parent.a from parent");
            EXPECT_EQ(OffersProperties(qb), registered && c.Offered) << c.Name;
        }
    }
    // Without a dialog nothing opens and no event fires; a host's veto opens nothing either.
    int before = 0;
    // Counts the calls and refuses each one. The count tells the two cases apart: under SQL-92 it
    // stays 0, because the event is not even raised, while under SQL Server it becomes 1 and the
    // veto is what keeps the dialog shut.
    qb->OnBeforePropertiesDialog = [&](TztQueryBuilder *, TztQueryBuilderControlOwner *,
                                       bool &allow) {
        ++before;
        allow = false;
    };
    qb->SetSyntaxProvider(&sql92);
    qb.Load("select parent.a from parent");
    qb.Member()->ShowProperties();
    EXPECT_EQ(before, 0);
    qb->SetSyntaxProvider(&mssql);
    qb.Load("select parent.a from parent");
    const int updates = qb.Updates;
    qb.Member()->ShowProperties();   // vetoed: no modal loop to answer
    EXPECT_EQ(before, 1);
    EXPECT_EQ(qb.Updates, updates);
    // Back to the builder's own provider before the local ones go out of scope.
    qb->SetSyntaxProvider(&qb.Provider);
}

TEST(DialectDialogs, MySqlNumbersAreRefused)
{
    RegisterDialectDialogs();
    TztMYSQLSyntaxProvider mysql;
    qbtest::QbBuilder qb;
    qb->SetSyntaxProvider(&mysql);
    const struct
    {
        const char *Steps;
        // Only the start of the message is compared. "abc" is no number at all, while "-1" is read
        // as a number and then refused for its range. In the last row the limit 5 is valid, so the
        // refusal comes from the offset.
        const char *Message;
    } cases[] = {
        {"cbLimit+|eLimit=abc", "'abc' is not a valid integer value"},
        {"cbLimit+|eLimit=-1", "'-1' is not a valid row count"},
        {"cbLimit+|eLimit=5|cbOffset+|eOffset=10 +", "'10 +' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        // Loaded afresh for each row, so that Limit 3 is the known text a refusal has to leave
        // behind.
        qb.Load("select parent.a from parent limit 3");
        // No control names are given, as the loaded state does not matter here. Only the first row
        // passes a screenshot name; the last argument makes the run expect a message and then
        // cancel.
        const dialogtest::TRun run = dialogtest::RunProperties(
            qb, QString(), QString::fromUtf8(c.Steps), true,
            QString::fromUtf8(c.Steps) == "cbLimit+|eLimit=abc" ? "qb_props_mysql_bad_limit"
                                                               : "",
            true);
        // An assertion, because the next check reads the first message.
        ASSERT_EQ(run.Messages.size(), 1) << c.Steps;
        EXPECT_TRUE(run.Messages[0].startsWith(QString::fromUtf8(c.Message)))
            << run.Messages[0].toStdString();
        // A refusal must write nothing, not even the valid part: in the last row the limit of 5
        // was typed before the bad offset, yet the query keeps Limit 3.
        EXPECT_EQ(run.Sql, "Select parent.a From parent Limit 3") << c.Steps;
        EXPECT_EQ(run.Updates, 0) << c.Steps;
    }
    qb->SetSyntaxProvider(&qb.Provider);
}

TEST(DialectDialogs, CaptionsFollowTheLanguage)
{
    // The forms exist before the language changes, so the test shows that open forms are
    // retranslated, not merely that new ones are built in the active language. They need no query
    // builder for this.
    TztQueryPropsMSForm ms;
    TztQueryPropsMYForm my;
    TztQueryPropsPgForm pg;
    // The expected captions are held as UTF-8 and written to the file in code page 1256, to match
    // its CharSet line; the comparisons below thus cover the decoding as well.
    const QString title = QString::fromUtf8("\xD8\xAE\xD8\xB5\xD8\xA7\xD8\xA6\xD8\xB5");
    const QString ok = QString::fromUtf8("\xD9\x85\xD9\x88\xD8\xA7\xD9\x81\xD9\x82");
    const QString plain = QString::fromUtf8("\xD8\xB9\xD8\xA7\xD8\xAF\xD9\x8A");
    QByteArray file = "[General Settings]\r\nCharSet=ARABIC_CHARSET\r\n";
    for (const char *section :
         {"TztQueryPropsMSForm", "TztQueryPropsMYForm", "TztQueryPropsPgForm"}) {
        // One section per form, named after its class. A control's key is its path of parents
        // followed by "Caption".
        file += QByteArray("[") + section + "]\r\n";
        file += "Caption=" + EncodeCodePage(title, 1256) + "\r\n";
        file += "pButtons.bOk.Caption=" + EncodeCodePage(ok, 1256) + "\r\n";
        file += "pSelectType.gbSelectType.rbNone.Caption=" + EncodeCodePage(plain, 1256) + "\r\n";
        // A translation for a keyword button is offered on purpose: the check below expects
        // "DISTINCT" and not "X".
        file += "pSelectType.gbSelectType.rbDistinct.Caption=X\r\n";   // not a listed one
    }
    GetQBLanguageManager()->AddLanguageSource(
        new TztQBLanguageSourceBytes(QStringLiteral("Arabic (dialogs)"), file));
    ASSERT_TRUE(GetQBLanguageManager()->SetActiveLanguage(QStringLiteral("Arabic (dialogs)")));
    // The name must belong to a button of that form, since the result of findChild is used
    // directly.
    auto button = [](QWidget *form, const char *name) {
        return form->findChild<QAbstractButton *>(QString::fromLatin1(name))->text();
    };
    for (QWidget *form :
         {static_cast<QWidget *>(&ms), static_cast<QWidget *>(&my), static_cast<QWidget *>(&pg)}) {
        EXPECT_EQ(form->windowTitle(), title);
        EXPECT_EQ(button(form, "bOk"), ok);
        // The file has no entry for this button, so it keeps its built-in caption beside the
        // translated OK.
        EXPECT_EQ(button(form, "bCancel"), "Cancel");
        EXPECT_EQ(form->layoutDirection(), Qt::RightToLeft);
    }
    EXPECT_EQ(button(&ms, "rbNone"), plain);
    EXPECT_EQ(button(&ms, "rbDistinct"), "DISTINCT");   // SQL keywords stay
    EXPECT_EQ(button(&my, "cbHighPriority"), "HIGH_PRIORITY");
    EXPECT_EQ(button(&pg, "rbNone"), plain);
    EXPECT_EQ(button(&pg, "checkIntoClause"), "INTO");
    // The forms are shown and the pending events handled so that they are laid out and painted
    // before the pictures are taken.
    ms.show();
    my.show();
    pg.show();
    QApplication::processEvents();
    testsupport::SaveScreenshot(&pg, "qb_props_pg_right_to_left");
    testsupport::SaveScreenshot(&ms, "qb_props_mssql_right_to_left");
    testsupport::SaveScreenshot(&my, "qb_props_mysql_right_to_left");
    // The same forms must return to their built-in captions and to left to right. It also keeps
    // the Arabic captions out of tests that run later in this process.
    GetQBLanguageManager()->SetActiveLanguage(QString());
    EXPECT_EQ(ms.windowTitle(), "Query Properties");
    EXPECT_EQ(button(&ms, "rbNone"), "Default");
    EXPECT_EQ(button(&my, "bOk"), "OK");
    EXPECT_EQ(my.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(button(&pg, "rbNone"), "Default");
}

TEST(DialectDialogs, OracleSelectMode)
{
    RegisterDialectDialogs();
    TztOracleSyntaxProvider oracle;
    TztPGSQLSyntaxProvider pg;
    TztUniversalSyntaxProvider universal;
    TztDB2SyntaxProvider db2;
    qbtest::QbBuilder qb;
    qb->SetSyntaxProvider(&oracle);
    const struct
    {
        // A null Loaded means the opening state is not compared, as in the cancelled row.
        const char *Sql, *Loaded, *Steps;
        bool Ok;
        // In the first row "rbNone+" is enough to drop Unique, as the four choices exclude one
        // another: the query goes from "select unique" to a plain "Select". The third row has no
        // steps and checks that OK alone keeps Distinct.
        const char *Expected;
    } cases[] = {
        {"select unique parent.a from parent", "rbNone-|rbDistinct-|rbAll-|rbUnique+", "rbNone+",
         true, "Select parent.a From parent"},
        {"select parent.a from parent", "rbNone+|rbDistinct-|rbAll-|rbUnique-", "rbAll+", true,
         "Select All parent.a From parent"},
        {"select distinct parent.a from parent", "rbNone-|rbDistinct+|rbAll-|rbUnique-", "", true,
         "Select Distinct parent.a From parent"},
        {"select distinct parent.a from parent", nullptr, "rbUnique+", false,
         "Select Distinct parent.a From parent"},
    };
    for (const auto &c : cases) {
        qb.Load(QString::fromUtf8(c.Sql));
        const dialogtest::TRun run = dialogtest::RunProperties(
            qb, "rbNone|rbDistinct|rbAll|rbUnique", QString::fromUtf8(c.Steps), c.Ok,
            c.Ok && QString::fromUtf8(c.Steps) == "rbAll+" ? "qb_props_oracle" : "");
        if (c.Loaded) {
            EXPECT_EQ(run.Loaded, QString::fromUtf8(c.Loaded)) << c.Sql;
        }
        EXPECT_EQ(run.Sql, QString::fromUtf8(c.Expected)) << c.Sql;
        // OK reports exactly one update, even in the row that changes nothing. Cancel reports
        // none, although Unique had been chosen in the dialog.
        EXPECT_EQ(run.Updates, c.Ok ? 1 : 0) << c.Sql;
        // Loading the written SQL again must give the same text, so what the dialog produced is
        // also valid input for the Oracle dialect.
        EXPECT_EQ(qb.Load(run.Sql), run.Sql) << c.Sql;
    }
    qb->SetSyntaxProvider(&qb.Provider);
}
