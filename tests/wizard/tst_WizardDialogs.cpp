/*
 * Drives the wizard's dialogs and its parameter frame as a user would, then checks what reaches
 * the parameter lists, the options and the files on disk. A dialog call does not return until its
 * dialog closes, so a test first queues the answers on a TModalResponder, in the order the dialogs
 * will appear, and only then makes the call. Parameter values travel from a TQueryParameter's
 * stored text through SetParams into the editors, and back through ApplyValues. The locale tests
 * at the end check the two conversions on that path, first as plain functions and then through the
 * frame's rows.
 */
#include "connections/SourceDatabaseRegistry.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "core/project/QueryParams.h"
#include "core/ui/cxDvsEdit.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/ConsoleOptionsFm.h"
#include "wizard/CreateShortcutOnDesktopF.h"
#include "wizard/ExportCompletedDialogF.h"
#include "wizard/InputParamsF.h"
#include "wizard/InputParamsFm.h"
#include "wizard/OptionsF.h"
#include "wizard/QueryParametersDialogF.h"
#include "wizard/SaveProjectDialogF.h"
#include "wizard/SimpleDataFm.h"
#include "wizard/model/WizardPrograms.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QScrollArea>
#include <QTableView>
#include <QTreeWidget>

using namespace testsupport;

namespace {

// The value is plain text whatever the type, so a test can plant one that does not fit, such as
// "not a date" for ftDateTime. Callers here ignore the returned pointer and find the parameter
// again by its position in the list.
TQueryParameter *AddParam(TQueryParameters &list, const QString &name, TFieldType type,
                          const QString &value)
{
    TQueryParameter *p = list.Add();
    p->Name = name;
    p->DataType = type;
    p->Value = value;
    return p;
}

// A stand-in for the scheduler's launcher that records its arguments; "fail" in the project
// name makes it fail with a message on its error output.
QString WriteTrellicStandIn(const QString &folder)
{
    const QString path = folder + QStringLiteral("/Trellic");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Each run appends to a file named after the script plus ".args": the number of arguments,
    // then each one in brackets on its own line. Arguments 4 and /h/Sales.xml give "2", "[4]" and
    // "[/h/Sales.xml]". The arguments are recorded before the failure check, and that check
    // matches "fail" anywhere in the second argument, so a folder with that word in its name would
    // trigger it too.
    f.write("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } >> \"$0.args\"\n"
            "case \"$2\" in *fail*) echo 'The agent cannot be reached.' >&2; exit 2;; esac\n");
    f.close();
    // A newly written file has no execute bit, and without it the script could not be started as a
    // program.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

} // namespace

TEST_F(WizardTest, ParameterRowsFollowTheTypesAndTheNullBoxes)
{
    TQueryParameters params;
    AddParam(params, QStringLiteral("count"), ftInteger, QStringLiteral("12"));
    // The text NULL marks a row as null on the way in, while ApplyValues writes "Null" on the way
    // out, as the check on the first parameter shows.
    AddParam(params, QStringLiteral("since"), ftDate, QStringLiteral("NULL"));
    AddParam(params, QStringLiteral("at"), ftTime, QStringLiteral("13:45:00"));
    AddParam(params, QStringLiteral("flag"), ftBoolean, QStringLiteral("yes"));
    AddParam(params, QStringLiteral("when"), ftDateTime, QStringLiteral("not a date"));
    TInputParamsFrame frame;
    frame.resize(400, 300);
    // ApplyValues later writes into this same list, so params is declared before the frame and
    // outlives it.
    frame.SetParams(&params);
    // The rows stand in the order of the AddParam calls above, and the loop's bound of 5 has to
    // match both.
    struct Row { TParamEditorKind Kind; bool Null; const char *Text; };
    const Row rows[] = {
        {pekNumber, false, "12"}, {pekDate, true, ""}, {pekTime, false, "13:45:00"},
        {pekText, false, "yes"},  // a Boolean gets a plain text edit
        {pekDateTime, false, ""}, // a value the editor cannot take leaves it empty
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame.EditorKind(i), rows[i].Kind);
        EXPECT_EQ(frame.NullBox(i)->isChecked(), rows[i].Null);
        EXPECT_EQ(frame.Editor(i)->text(), rows[i].Text);
        // The value takes the keyboard while Null is ticked too.
        EXPECT_TRUE(frame.Editor(i)->isEnabled());
    }
    // Unchecking Null on a date leaves it empty; ticked again, typing a date unticks it and
    // keeps what was typed; checking Null on a text keeps the text aside.
    frame.NullBox(1)->click();
    EXPECT_EQ(frame.Editor(1)->text(), "");
    // The box starts ticked, the first click cleared it and this one ticks it again, so the typing
    // that follows has a tick to remove.
    frame.NullBox(1)->click();
    // Real key events are sent because it is typing that must clear the Null box. The date is a
    // leap day, so it is valid only because 2024 is a leap year.
    QTest::keyClicks(frame.Editor(1), QStringLiteral("2024-02-29"));
    EXPECT_FALSE(frame.NullBox(1)->isChecked());
    EXPECT_EQ(frame.Editor(1)->text(), "2024-02-29");
    frame.NullBox(3)->click();
    EXPECT_EQ(frame.Editor(3)->text(), "");
    frame.NullBox(3)->click();
    EXPECT_EQ(frame.Editor(3)->text(), "yes");
    // This ticks Null on the row that still holds 12, so the box must win over the text when the
    // values are applied.
    frame.NullBox(0)->click();
    frame.ApplyValues();
    EXPECT_EQ(params.GetItem(0)->Value, "Null");
    EXPECT_EQ(params.GetItem(1)->Value, "2024-02-29");
    // The stored "not a date" could not be shown, so its editor stayed empty, and applying the
    // values replaces the old text with an empty one.
    EXPECT_EQ(params.GetItem(4)->Value, "");
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. An editor at
    // y 100 with height 24 has its bottom at 123, which gives 124, and the further 8 make the
    // needed height 132.
    EXPECT_EQ(frame.GetNeededHeight(), frame.Editor(4)->geometry().bottom() + 1 + 4 + 4);

    // Thirty parameters: the dialog grows only up to its width and the rows scroll.
    TQueryParameters many;
    for (int i = 0; i < 30; ++i)
        AddParam(many, QStringLiteral("p%1").arg(i), ftString, QStringLiteral("v%1").arg(i));
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        // The limit follows the dialog's own width: at a width of 400 the height may reach 448.
        EXPECT_LE(dialog->height(), dialog->width() + 46 + 2);
        auto *frame = dialog->findChild<TInputParamsFrame *>();
        // The content must be taller than the visible area. Otherwise the height limit could also
        // be met by squeezing the rows, with nothing to scroll.
        EXPECT_GT(frame->GetNeededHeight(), frame->ScrollBox()->viewport()->height());
        SaveScreenshot(dialog, QStringLiteral("wizard_query_parameters_thirty"));
        ClickDialogButton(dialog, mrCancel);
    });
    EXPECT_FALSE(ShowInputParams(&many));
    EXPECT_EQ(many.GetItem(0)->Value, "v0");
}

// Cancel only changes the result of this dialog: an edit made in one query and left by selecting
// another is already in that query's parameters and is not rolled back.
TEST_F(WizardTest, QueryParameterDialogKeepsEditsOnCancel)
{
    TExportObjectList objects;
    auto query = [&](const QString &name, int params) {
        TExportedObjectInfo *o = objects.Add();
        o->ObjType = eotQuery;
        o->TableName = name;
        for (int i = 0; i < params; ++i)
            AddParam(*o->QueryParams(), QStringLiteral("p%1").arg(i), ftString, QString());
    };
    // This object gets no query type, so the tree must leave it out and show three of the four
    // objects.
    objects.Add()->TableName = QStringLiteral("a table");
    query(QStringLiteral("first"), 1);
    query(QStringLiteral("second"), 2);
    query(QStringLiteral("none"), 0);
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("tlQueries"));
        ASSERT_EQ(tree->topLevelItemCount(), 3);   // the queries only
        auto *frame = dialog->findChild<TInputParamsFrame *>();
        // The first query is already selected when the dialog opens, so its single parameter is in
        // the frame before any click.
        EXPECT_EQ(frame->Params()->Count(), 1);
        tree->setCurrentItem(tree->topLevelItem(1));
        EXPECT_FALSE(frame->NullBox(1)->isChecked());   // an empty value is no NULL
        frame->Editor(1)->setText(QStringLiteral("typed"));
        SaveScreenshot(dialog, QStringLiteral("wizard_input_parameters"));
        // Moving away from the second query carries its edit over. The check after the dialog
        // finds "typed" in the query itself, although the dialog ends with Cancel.
        tree->setCurrentItem(tree->topLevelItem(2));
        EXPECT_EQ(frame->Params()->Count(), 0);     // a query without parameters: empty
        tree->setCurrentItem(tree->topLevelItem(0));
        ClickDialogButton(dialog, mrCancel);
    });
    EXPECT_FALSE(ShowQueryParametersDialog(&objects));
    EXPECT_EQ(objects.FindObject(QStringLiteral("second"), eotQuery)->QueryParams()->GetItem(1)
                  ->Value,
              "typed");
    // With no queries at all the dialog still opens and needs an answer, so OK is queued for it.
    TExportObjectList empty;
    responder.Then([](QWidget *dialog) { ClickDialogButton(dialog, mrOk); });
    EXPECT_TRUE(ShowQueryParametersDialog(&empty));
}

TEST_F(WizardTest, SimpleDataFrameAsksForParametersAndShowsRows)
{
    // The lambda runs at once and keeps the connection details local to it. The database is
    // declared before the frame, so the frame is destroyed first, while its database still exists.
    std::unique_ptr<TCoreDatabase> db = [] {
        TDatabaseConnectionInfo info;
        info.SetConnectionKind(0);
        info.DBName = QStringLiteral("TarnwickDemo");
        return CreateSourceDatabase(info);
    }();
    ASSERT_TRUE(db->Connect());
    TSimpleDataFrame frame;
    frame.resize(600, 300);
    frame.SetDatabase(db.get());
    TQueryParameters saved;
    // The name matches :since in the statement below, which is how the saved value finds its place
    // in the question.
    AddParam(saved, QStringLiteral("since"), ftString, QStringLiteral("2024-06-01"));
    const QString sql = QStringLiteral("select order_id, ordered_at from orders "
                                       "where ordered_at >= :since order by order_id");
    TModalResponder responder;
    // Cancelling the question must stop Open before any data is attached, so the grid still has no
    // model.
    responder.Click(mrCancel);
    EXPECT_FALSE(frame.Open(sql, &saved));
    EXPECT_EQ(frame.grMain->model(), nullptr);
    // OK is pressed without editing, so the saved date has to pass through the dialog and come
    // back unchanged.
    responder.Then([](QWidget *dialog) { ClickDialogButton(dialog, mrOk); });
    ASSERT_TRUE(frame.Open(sql, &saved));
    EXPECT_EQ(saved.GetItem(0)->Value, "2024-06-01");
    EXPECT_GT(frame.grMain->model()->rowCount(), 0);
    // The rows are for viewing only. Cell (0, 0) exists only if the query found at least one
    // order, which the check before this one covers.
    EXPECT_FALSE(frame.grMain->model()->flags(frame.grMain->model()->index(0, 0))
                     & Qt::ItemIsEditable);
    SaveScreenshot(&frame, QStringLiteral("wizard_simple_data"));
    // No parameters: no question.
    ASSERT_TRUE(frame.Open(QStringLiteral("select title, picture from products"), &saved));
    EXPECT_EQ(GetPropertiesClass(ftMemo), cekMemo);
    EXPECT_EQ(GetPropertiesClass(ftBlob), cekBlob);
    // The data set is released here while the database is still connected.
    frame.Close();
    EXPECT_EQ(frame.DataSet(), nullptr);
}

// The boxes are clicked rather than set, so each click flips whatever state the dialog took from
// its caller. Cancel must leave the caller's options as they were, and OK must copy the flipped
// state back.
TEST_F(WizardTest, OptionsAndCompletionBoxes)
{
    TBaseOptions options;
    TModalResponder responder;
    responder.Then([](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("cbAskLoadProject"))->click();
        SaveScreenshot(dialog, QStringLiteral("wizard_options"));
        ClickDialogButton(dialog, mrCancel);
    });
    EXPECT_FALSE(ShowOptionsDialog(&options));
    EXPECT_TRUE(options.AskLoadProject);
    // AskLoadProject is still true after the cancelled round, so the same click clears the box
    // again, and this time OK stores false.
    responder.Then([](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("cbAskLoadProject"))->click();
        ClickDialogButton(dialog, mrOk);
    });
    EXPECT_TRUE(ShowOptionsDialog(&options));
    EXPECT_FALSE(options.AskLoadProject);

    // Both flags are passed by reference and carry the ticked boxes back to the caller.
    bool files = false, folder = false;
    responder.Then([](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("cbOpenFiles"))->click();
        SaveScreenshot(dialog, QStringLiteral("wizard_export_completed"));
        ClickDialogButton(dialog, mrOk);
    });
    EXPECT_TRUE(ShowExportCompleted(QStringLiteral("Done."), files, folder));
    EXPECT_TRUE(files);
    EXPECT_FALSE(folder);
    responder.Then([](QWidget *dialog) {
        // isVisibleTo asks whether the box would show if the dialog were shown, so the answer
        // depends on the box having been hidden and not on the state of the window.
        EXPECT_FALSE(dialog->findChild<QCheckBox *>(QStringLiteral("cbOpenFiles"))
                         ->isVisibleTo(dialog));
        dialog->findChild<QCheckBox *>(QStringLiteral("cbOpenFolder"))->click();
        ClickDialogButton(dialog, mrOk);
    });
    // Setting the flag again makes sure that a true result comes from this dialog and not from the
    // one before.
    folder = false;
    EXPECT_TRUE(ShowExportCompletedNoFiles(QStringLiteral("Done."), folder));
    EXPECT_TRUE(folder);
}

// Saving runs the save, then the shortcut, then the scheduling; a failure keeps the dialog
// open with what was done before it.
TEST_F(WizardTest, SaveDialogStepsRunInOrderAndFailuresKeepItOpen)
{
    auto wizard = NewWizard();
    wizard->Options()->LogDirectory = Home("logs");
    const QString trellic = WriteTrellicStandIn(Home());
    // The path is kept outside this test object, so it stays in force for the later dialogs until
    // it is set again.
    SetSiblingProgramPath(QStringLiteral("Trellic"), trellic);
    QDir().mkpath(Home("Desktop"));

    // Both boxes: the project is written before the shortcut dialog opens; the shortcut
    // proposes the project's name and the log in the log folder; then Trellic runs.
    QString file = Home("Sales.xml");
    TModalResponder responder;
    // The second step answers the shortcut dialog, which opens while the save dialog is still
    // working through its OK. The lambdas hold file by reference and therefore see its value at
    // the time they run.
    responder
        .Then([&](QWidget *dialog) {
            SaveScreenshot(dialog, QStringLiteral("wizard_save_project"));
            dialog->findChild<QCheckBox *>(QStringLiteral("cbCreateShortcut"))->click();
            dialog->findChild<QCheckBox *>(QStringLiteral("cbScheduleTask"))->click();
            ClickDialogButton(dialog, mrOk);
        })
        .Then([&](QWidget *dialog) {
            EXPECT_TRUE(QFile::exists(file));
            // The cast is not checked at run time. It relies on the steps being used in the order
            // they were queued, with the shortcut dialog coming second.
            auto *shortcut = static_cast<TfmCreateDesktopShortcut *>(dialog);
            EXPECT_EQ(shortcut->ShortcutName(), "Sales (Norvalis Tarnwick)");
            EXPECT_EQ(shortcut->ConsoleOptionsFrame->LogFile(), Home("logs/log.txt"));
            EXPECT_FALSE(QFile::exists(trellic + ".args"));
            SaveScreenshot(dialog, QStringLiteral("wizard_create_shortcut"));
            ClickDialogButton(dialog, mrOk);
        });
    ASSERT_TRUE(ShowSaveProjectDialog(file, wizard->Options(), [&](const QString &name) {
        ASSERT_TRUE(wizard->SaveProjectFile(name));
    }));
    EXPECT_TRUE(QFile::exists(Home("Desktop/Sales (Norvalis Tarnwick).desktop")));
    // The program runs on its own, so its traces may appear only after the dialog has returned.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(trellic + ".args"); }, 10000));
    // The shell creates the file before it writes the lines, so a file that exists may still be
    // incomplete. This second wait lasts until the whole expected text is there.
    EXPECT_TRUE(WaitFor([&] {
        return FileContents(trellic + ".args") == "2\n[4]\n[" + file.toUtf8() + "]\n";
    }, 10000)) << FileContents(trellic + ".args").toStdString();

    // Trellic fails: its error output is shown once it ends; the wizard goes on meanwhile.
    file = Home("fail.xml");
    responder
        .Then([](QWidget *dialog) {
            dialog->findChild<QCheckBox *>(QStringLiteral("cbScheduleTask"))->click();
            ClickDialogButton(dialog, mrOk);
        })
        .Click(mrOk);
    const TSaveProjectEvent save = [&](const QString &name) { wizard->SaveProjectFile(name); };
    // The result is true because the project was saved and the program could be started; its
    // failure becomes known only later.
    EXPECT_TRUE(ShowSaveProjectDialog(file, wizard->Options(), save));
    // The error box may come after the call has returned, so the test waits until the queued click
    // has been used before it reads the last message.
    ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0; }, 10000));
    EXPECT_EQ(responder.Seen().constLast(), "Error: The agent cannot be reached.");

    // Trellic missing: shown with the dialog still open; the project is saved already.
    SetSiblingProgramPath(QStringLiteral("Trellic"), Home("no-such-program"));
    file = Home("third.xml");
    // Three dialogs are expected in turn: the save dialog, the error about the program that cannot
    // be started, and the same save dialog again, which has to be cancelled for the call to
    // return.
    responder
        .Then([](QWidget *dialog) {
            dialog->findChild<QCheckBox *>(QStringLiteral("cbScheduleTask"))->click();
            ClickDialogButton(dialog, mrOk);
        })
        .Then([](QWidget *dialog) {
            EXPECT_TRUE(DialogMessage(dialog).contains(QStringLiteral("no-such-program")));
            ClickDialogButton(dialog, mrOk);
        })
        .Then([](QWidget *dialog) {
            EXPECT_EQ(dialog->objectName(), "fmSaveProjectDialog");   // still open
            ClickDialogButton(dialog, mrCancel);
        });
    // The file is written before scheduling fails, yet the dialog ends with Cancel, so the project
    // counter must not move.
    const int counter = wizard->Options()->ProjectCounter;
    EXPECT_FALSE(ShowSaveProjectDialog(file, wizard->Options(), save));
    EXPECT_TRUE(QFile::exists(Home("third.xml")));
    EXPECT_EQ(wizard->Options()->ProjectCounter, counter);
    // The path of the missing program must not stay in force for whatever runs next.
    SetSiblingProgramPath(QStringLiteral("Trellic"), QString());

    // A shortcut that cannot be written: the shortcut dialog says so and stays open.
    responder
        .Then([](QWidget *dialog) {
            auto *shortcut = static_cast<TfmCreateDesktopShortcut *>(dialog);
            // A single dot names the folder itself in a path, so it cannot serve as a file name.
            shortcut->SetShortcutName(QStringLiteral("."));
            ClickDialogButton(dialog, mrOk);
        })
        .Then([](QWidget *dialog) {
            EXPECT_EQ(DialogMessage(dialog), "\".\" cannot be the name of a shortcut.");
            ClickDialogButton(dialog, mrOk);
        })
        .Then([](QWidget *dialog) {
            EXPECT_EQ(dialog->objectName(), "fmCreateDesktopShortcut");
            ClickDialogButton(dialog, mrCancel);
        });
    EXPECT_FALSE(ShowCreateDesktopShortcut(QString(), Home("Sales.xml"), Home("log.txt")));

    // Logging off: the project alone, whatever the open-log box says.
    TfmCreateDesktopShortcut shortcut;
    // The space in the file name makes the quotes around it in the command matter.
    shortcut.ConsoleOptionsFrame->SetProjectFile(Home("p q.xml"));
    shortcut.SetShortcutName(QStringLiteral("  Name  "));
    shortcut.ConsoleOptionsFrame->cbEnableLog->setChecked(false);
    EXPECT_FALSE(shortcut.ConsoleOptionsFrame->cbOpenLogFile->isEnabled());
    // The dialog is never shown here: the link is written straight from the state of its controls.
    shortcut.CreateShortcut();
    // The line break directly after the closing quote is part of the check, so no log argument may
    // follow the project on the command line.
    EXPECT_TRUE(FileContents(shortcut.LinkFile()).contains(
        "tarnwick_capp \"" + Home("p q.xml").toUtf8() + "\"\n"))
        << FileContents(shortcut.LinkFile()).toStdString();
}

TEST(ParameterValues, ShownInTheUsersLocaleAndStoredInOneForm)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale c = QLocale::c();
    struct Row
    {
        // This is a reference, so the locales must outlive the tables. They are locals declared
        // before them.
        const QLocale &Locale;
        TParamEditorKind Kind;
        // In the second table a null pointer here means that the typed text must be refused.
        const char *Stored;
        const char *Shown;
    };
    // Both ways: the stored value shown, and the shown text read back to it.
    const Row both[] = {
        {german, pekDate, "2024-06-01", "01.06.2024"},
        {german, pekNumber, "1234.50", "1234,50"},
        {german, pekNumber, "-0.25", "-0,25"},
        {german, pekTime, "08:05:09", "08:05:09"},
        {german, pekDateTime, "2024-03-01 13:45:00", "01.03.2024 13:45:00"},
        {us, pekDate, "2024-06-01", "6/1/2024"},
        {us, pekNumber, "1234.5", "1234.5"},
        {c, pekDate, "2024-06-01", "2024-06-01"},
        {c, pekNumber, "1234.5", "1234.5"},
        {c, pekDateTime, "2024-03-01 13:45:00", "2024-03-01 13:45:00"},
        {german, pekText, "1.5", "1.5"},
    };
    // Numbers keep their digits: "1234.50" becomes "1234,50" and returns with its last zero, which
    // a trip through a double would lose. They are shown without grouping, and years have four
    // digits in every locale here.
    for (const Row &row : both) {
        SCOPED_TRACE(row.Locale.name().toStdString() + " " + row.Stored);
        EXPECT_EQ(ParamShownValue(row.Kind, QString::fromUtf8(row.Stored), row.Locale),
                  QString::fromUtf8(row.Shown));
        EXPECT_EQ(ParamStoredValue(row.Kind, QString::fromUtf8(row.Shown), row.Locale),
                  QString::fromUtf8(row.Stored));
    }
    // What a user may type: the locale's form with its grouping, the stored form itself, a
    // time without seconds; a two-digit year or a date of the wrong order is no value (null).
    const Row typed[] = {
        {german, pekNumber, "1234567.5", "1.234.567,5"},
        {german, pekNumber, "12.5", "12,5"},
        {german, pekDate, "2024-06-01", "2024-06-01"},
        {german, pekDate, "2024-06-01", "1.6.2024"},
        {german, pekDate, nullptr, "01.06.24"},
        {german, pekDate, nullptr, "31.02.2024"},
        {german, pekTime, "13:45:00", "13:45"},
        {german, pekDateTime, "2024-03-01 00:00:00", "01.03.2024"},
        {german, pekDateTime, "2024-03-01 13:45:00", "2024-03-01T13:45:00"},
        {us, pekNumber, "1500.25", "1,500.25"},
        {us, pekDate, nullptr, "13/1/2024"},
        {us, pekTime, "13:45:00", "1:45 PM"},
        {c, pekNumber, nullptr, "12,5"},
        {c, pekDate, nullptr, "01.06.2024"},
    };
    // This table goes one way only, since several typed forms lead to one stored form. In German
    // "1.234.567,5" loses its grouping dots and its comma becomes a point, giving "1234567.5". A
    // date typed alone for a date and time gets midnight.
    for (const Row &row : typed) {
        SCOPED_TRACE(row.Locale.name().toStdString() + " " + row.Shown);
        const QString stored = ParamStoredValue(row.Kind, QString::fromUtf8(row.Shown), row.Locale);
        // A null QString compares equal to an empty one, so a plain comparison would also accept
        // an empty result. Refused text therefore has its own isNull check.
        if (row.Stored)
            EXPECT_EQ(stored, QString::fromUtf8(row.Stored));
        else
            EXPECT_TRUE(stored.isNull()) << stored.toStdString();
    }
    // A stored value of another kind is shown as no value at all.
    EXPECT_TRUE(ParamShownValue(pekDate, QStringLiteral("01.06.2024"), german).isNull());
}

TEST_F(WizardTest, ParameterRowsUnderAGermanLocale)
{
    // The frame is given no locale and follows the default one, so this has to come before the
    // frame is built. The object is named so that it lives until the end of the test.
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    TQueryParameters params;
    AddParam(params, QStringLiteral("since"), ftDate, QStringLiteral("2024-06-01"));
    AddParam(params, QStringLiteral("least"), ftBCD, QStringLiteral("20.5"));
    AddParam(params, QStringLiteral("at"), ftDateTime, QStringLiteral("2024-03-01 13:45:00"));
    // This looks like a German number but is a string parameter, so it must pass both ways
    // untouched.
    AddParam(params, QStringLiteral("flag"), ftString, QStringLiteral("1,5"));
    TInputParamsFrame frame;
    frame.resize(420, 200);
    frame.SetParams(&params);
    EXPECT_EQ(frame.Editor(0)->text(), "01.06.2024");
    EXPECT_EQ(frame.Editor(0)->placeholderText(), "dd.mm.yyyy");
    EXPECT_EQ(frame.Editor(1)->text(), "20,5");
    EXPECT_EQ(frame.Editor(2)->text(), "01.03.2024 13:45:00");
    EXPECT_EQ(frame.Editor(3)->text(), "1,5");
    SaveScreenshot(&frame, QStringLiteral("wizard_query_parameters_german"));

    // Typed as a German user types; letters are refused as typed.
    frame.Editor(0)->clear();
    // The final x must be dropped while typing, which leaves a date with a one-digit month that is
    // still readable as 15 July.
    QTest::keyClicks(frame.Editor(0), QStringLiteral("15.7.2024x"));
    EXPECT_EQ(frame.Editor(0)->text(), "15.7.2024");
    frame.Editor(1)->clear();
    QTest::keyClicks(frame.Editor(1), QStringLiteral("1.234,75"));
    EXPECT_EQ(frame.Editor(1)->text(), "1.234,75");
    // The Null box keeps the value aside and gives it back in the same form.
    frame.NullBox(2)->click();
    frame.NullBox(2)->click();
    EXPECT_EQ(frame.Editor(2)->text(), "01.03.2024 13:45:00");
    // Each row is turned back into its stored form: "15.7.2024" becomes "2024-07-15", and
    // "1.234,75" loses its dot and becomes "1234.75".
    frame.ApplyValues();
    EXPECT_EQ(params.GetItem(0)->Value, "2024-07-15");
    EXPECT_EQ(params.GetItem(1)->Value, "1234.75");
    EXPECT_EQ(params.GetItem(2)->Value, "2024-03-01 13:45:00");
    EXPECT_EQ(params.GetItem(3)->Value, "1,5");   // a text stays as typed
    // An unfinished date is kept as typed: the run then names it.
    frame.Editor(0)->setText(QStringLiteral("15.7."));
    // Unreadable text in an editor is handed back as it stands, and is neither emptied nor
    // replaced by the last good date.
    frame.ApplyValues();
    EXPECT_EQ(params.GetItem(0)->Value, "15.7.");
}
