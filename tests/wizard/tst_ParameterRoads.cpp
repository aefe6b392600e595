// Query parameters on a plain ODBC data source, from the query dialog to the console program:
// every marker the run sends has a value the user gave, asked at the start of the run as on
// the other kinds and kept in the saved project; a parameter nobody gave a value is refused by
// the dialogs by its name, never sent as NULL or as an empty text.

#include "core/project/ProjectClasses.h"
#include "core/project/QueryParams.h"
#include "core/writers/WriterRegistry.h"
#include "tests/support/ExportProjects.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/ExportCompletedDialogF.h"
#include "wizard/ExportWizardF.h"
#include "wizard/InputParamsF.h"
#include "wizard/InputParamsFm.h"
#include "wizard/QueryBuilderF.h"
#include "wizard/QueryParametersDialogF.h"
#include "wizard/SQLEditFm.h"
#include "wizard/SelectObjectsFm.h"
#include "wizard/SimpleDataFm.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <optional>

using namespace testsupport;

namespace {

const char kQuery[] = "select product_id from products where product_id <> :pid\n"
                      "order by product_id";

/// What the user does in one parameter dialog: the texts typed into the first value, each
/// followed by Return (an empty text presses Return on the value as it stands), or Null
/// ticked, or Cancel.
struct Answer
{
    QStringList Typed;
    bool TickNull = false;
    bool Cancel = false;
};

/// Answers the parameter dialog that is up as \a answer says, as a keyboard user: the first
/// value has the focus (its Null unticked unless \a known is "Null"), shows \a known, and a
/// warning naming the parameter is answered and noted in \a warnings.
void AnswerParameterDialog(QWidget *dialog, const Answer &answer, const QString &known,
                           QStringList &warnings)
{
    auto *frame = dialog->findChild<TInputParamsFrame *>();
    ASSERT_NE(frame, nullptr);
    QLineEdit *editor = frame->Editor(0);
    const bool isNull = known.compare(QStringLiteral("Null"), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(frame->NullBox(0)->isChecked(), isNull) << dialog->objectName().toStdString();
    EXPECT_EQ(editor->text(), isNull ? QString() : known);
    EXPECT_EQ(dialog->focusWidget(),
              isNull ? static_cast<QWidget *>(frame->NullBox(0)) : editor);
    if (answer.Cancel) {
        ClickDialogButton(dialog, mrCancel);
        return;
    }
    if (answer.TickNull) {
        if (!frame->NullBox(0)->isChecked())
            QTest::keyClick(frame->NullBox(0), Qt::Key_Space);
        ClickDialogButton(dialog, mrOk);
        return;
    }
    if (isNull)
        QTest::keyClick(frame->NullBox(0), Qt::Key_Space);   // untick, then type
    for (const QString &typed : answer.Typed) {
        if (!typed.isEmpty()) {
            editor->selectAll();
            QTest::keyClicks(editor, typed);
        }
        // Return on an empty value brings the warning, and the keyboard back to the value.
        const bool refused = editor->text().isEmpty();
        {
            TModalResponder warning;
            if (refused)
                warning.Then([&](QWidget *box) {
                    warnings << DialogMessage(box);
                    ClickDialogButton(box, mrOk);
                });
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            if (refused)
                EXPECT_TRUE(WaitFor([&] { return warning.Pending() == 0; }, 5000));
        }
        if (refused) {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->focusWidget(), editor) << "after the warning";
        }
    }
}

QStringList CsvLines(const QString &file)
{
    const QByteArray bytes = FileContents(file);
    if (bytes.isNull())
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST_F(WizardTest, ParametersOnAPlainOdbcSourceHaveTheValuesTheUserGave)
{
    struct Journey
    {
        const char *Label;
        /// The query dialog's Execute: not run when empty.
        std::optional<Answer> AtExecute;
        /// The Input Parameters box at Start Export, and the value it must show first.
        Answer AtStart;
        QString ShownAtStart;
        /// What the run wrote (CSV lines; "<missing>" when it wrote no file) and the value
        /// saved.
        QStringList Rows;
        QString Saved;
        int Warnings;
    };
    const Journey journeys[] = {
        {"given at Execute, confirmed at the start", Answer{{"11"}}, Answer{{""}},
         QStringLiteral("11"),
         {"\"product_id\"", "10", "12", "13"}, QStringLiteral("11"), 0},
        {"never executed: asked at the start, refused empty", std::nullopt,
         Answer{{"", "12"}}, QString(), {"\"product_id\"", "10", "11", "13"},
         QStringLiteral("12"), 1},
        {"Execute refused empty, the start changes it", Answer{{"", "13"}}, Answer{{"10"}},
         QStringLiteral("13"), {"\"product_id\"", "11", "12", "13"}, QStringLiteral("10"), 1},
        {"NULL given on purpose: no rows, so no file", std::nullopt, Answer{{}, true},
         QString(), {"<missing>"}, QStringLiteral("Null"), 0},
        {"cancelled at the start: nothing runs", Answer{{"11"}}, Answer{{}, false, true},
         QStringLiteral("11"), {"<missing>"}, QString(), 0},
    };
    for (const Journey &j : journeys) {
        SCOPED_TRACE(j.Label);
        const QString run = Home(QStringLiteral("j%1").arg(&j - journeys));
        QDir().mkpath(run + QStringLiteral("/out"));
        auto wizard = NewWizard();
        wizard->Options()->AskSaveProject = false;
        wizard->show();
        ToOdbcSource(*wizard, QStringLiteral("TarnwickDemo"));
        Next(*wizard);
        wizard->SetExportType(etCSV);
        wizard->SetExportDir(run + QStringLiteral("/out"));
        Next(*wizard);
        ASSERT_EQ(wizard->ActivePage(), wizard->tsSourceTables);
        TSelectObjectsFrame *page = wizard->SelectObjectsFrame;
        page->pcSourceObjectsToExport->setCurrentWidget(page->tsExportedQueries);

        QStringList warnings;
        TModalResponder responder;
        responder.Then([&](QWidget *dialog) {
            auto *builder = qobject_cast<TfmQueryBuilder *>(dialog);
            ASSERT_NE(builder, nullptr);
            builder->aSQLView->trigger();
            builder->SQLEditFrame->SetText(QString::fromLatin1(kQuery));
            if (j.AtExecute)
                builder->aExecute->trigger();
            builder->UpdateActions();   // as the idle program does before the click
            ClickDialogButton(dialog, mrOk);
        });
        if (j.AtExecute)
            responder.Then([&](QWidget *dialog) {
                EXPECT_TRUE(qobject_cast<TfmInputParams *>(dialog));
                SaveScreenshot(dialog, QStringLiteral("wizard_query_parameters_first_value"));
                AnswerParameterDialog(dialog, *j.AtExecute, QString(), warnings);
            });
        page->tlExportedQueries->setFocus();
        QTest::keyClick(page->tlExportedQueries, Qt::Key_Insert, Qt::ControlModifier);
        ASSERT_EQ(responder.Pending(), 0);
        ASSERT_EQ(page->tlExportedQueries->topLevelItemCount(), 1);

        while (wizard->ActivePage() != wizard->tsSummary)
            Next(*wizard);
        int boxes = 0;
        responder.Then([&](QWidget *dialog) {
            ++boxes;
            EXPECT_TRUE(qobject_cast<TfmQueryParametersDialog *>(dialog));
            AnswerParameterDialog(dialog, j.AtStart, j.ShownAtStart, warnings);
            if (!j.AtStart.Cancel)
                responder.Click(mrOk);   // the report, queued only now: the warnings first
        });
        Next(*wizard);
        ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); },
                            60000))
            << responder.Seen().join('\n').toStdString();
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(warnings.size(), j.Warnings) << warnings.join('\n').toStdString();
        for (const QString &w : warnings)
            EXPECT_TRUE(w.contains(QStringLiteral("'pid'"))) << w.toStdString();
        const QString written = run + QStringLiteral("/out/Query 1.csv");
        EXPECT_EQ(CsvLines(written), j.Rows);
        if (j.AtStart.Cancel)
            continue;

        // Saved as it ran, without asking again; the console program writes the same rows
        // from it, and fails by the parameter's name once its value is taken out.
        const QString saved = run + QStringLiteral("/saved.xml");
        ASSERT_TRUE(wizard->SaveProjectFile(saved));
        EXPECT_EQ(boxes, 1);
        TProjectInfo project;
        project.LoadFromFile(saved);
        const TQueryParameters *params = project.ExportTables()->GetItem(0)->QueryParams();
        ASSERT_EQ(params->Count(), 1);
        EXPECT_EQ(params->GetItem(0)->Value, j.Saved);
        QFile::remove(written);
        ProcessResult capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {saved});
        EXPECT_EQ(capp.ExitCode, 0) << capp.Out.toStdString();
        EXPECT_EQ(CsvLines(written), j.Rows);
        project.ExportTables()->GetItem(0)->QueryParams()->Clear();
        project.SaveToFile(saved);
        capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {saved});
        EXPECT_NE(capp.ExitCode, 0);
        EXPECT_TRUE(capp.Out.contains("no value for parameter 'pid'"))
            << capp.Out.toStdString();
    }
}

// The report of a run says how it ended with its icon: a run that completed with errors warns
// (the completion box with the files, or a message when nothing was written); one without
// errors informs.
TEST_F(WizardTest, TheReportWarnsWhenTheRunHadErrors)
{
    struct Run
    {
        const char *Label;
        QStringList Tables;   ///< "bad": a query of a table that does not exist
        const char *Dialog;   ///< the report's object name, or the message box's title
        bool Warns;
    };
    const Run runs[] = {
        {"all written", {"customers"}, "fmExportCompletedDialog", false},
        {"one of two failed", {"customers", "bad"}, "fmExportCompletedDialog", true},
        {"nothing written", {"bad"}, "Warning", true},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.Label);
        const QString dir = Home(QStringLiteral("report%1").arg(&r - runs));
        auto project = exporttest::NewCsvProject(QStringLiteral("TarnwickDemo"), dir);
        for (const QString &table : r.Tables) {
            const bool bad = table == QLatin1String("bad");
            exporttest::AddObject(project.get(), bad ? eotQuery : eotTable, table,
                                  table + QStringLiteral(".csv"),
                                  bad ? QStringLiteral("select nope from tw_no_such_table")
                                      : QString());
        }
        const QString file = dir + QStringLiteral("/report.xml");
        QDir().mkpath(dir);
        project->SaveToFile(file);
        auto wizard = NewWizard({file});
        wizard->Options()->AskSaveProject = false;
        QString seen;
        bool warns = false;
        TModalResponder responder;
        responder.Then(GoTo(StartAtOnce())).Then([&](QWidget *dialog) {
            if (auto *report = qobject_cast<TfmExportCompletedDialog *>(dialog)) {
                seen = report->objectName();
                warns = report->imStatus->property("WithErrors").toBool();
                EXPECT_EQ(report->windowTitle(), warns ? "Warning" : "Information");
                if (warns)
                    SaveScreenshot(dialog, QStringLiteral("wizard_report_with_errors"));
            } else {
                seen = dialog->windowTitle();
                warns = seen == QLatin1String("Warning");
            }
            ClickDialogButton(dialog, mrOk);
        });
        wizard->show();
        ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); },
                            60000));
        EXPECT_EQ(seen, QString::fromLatin1(r.Dialog));
        EXPECT_EQ(warns, r.Warns);
    }
}
