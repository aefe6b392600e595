// Query parameters on a plain ODBC data source, from the query dialog to the console program:
// every marker the run sends has the value the dialogs showed, asked at the start of the run as
// on the other kinds and kept in the saved project: NULL for a new parameter (Null ticked), the
// value typed (which unticks Null), or an empty text (Null unticked, nothing typed).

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

/// What the user does in one parameter dialog: Null unticked by its box, then the text typed
/// into the first value (none: the value as it stands), then Return; or Cancel.
struct Answer
{
    QString Typed;
    bool UntickNull = false;
    bool Cancel = false;
};

/// Answers the parameter dialog that is up as \a answer says, as a keyboard user: the first
/// value has the focus and shows \a known ("Null": Null ticked and the value empty).
void AnswerParameterDialog(QWidget *dialog, const Answer &answer, const QString &known)
{
    auto *frame = dialog->findChild<TInputParamsFrame *>();
    ASSERT_NE(frame, nullptr);
    QLineEdit *editor = frame->Editor(0);
    const bool isNull = known.compare(QStringLiteral("Null"), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(frame->NullBox(0)->isChecked(), isNull) << dialog->objectName().toStdString();
    EXPECT_EQ(editor->text(), isNull ? QString() : known);
    EXPECT_EQ(dialog->focusWidget(), editor);
    if (answer.Cancel) {
        ClickDialogButton(dialog, mrCancel);
        return;
    }
    if (answer.UntickNull && frame->NullBox(0)->isChecked())
        QTest::keyClick(frame->NullBox(0), Qt::Key_Space);
    if (!answer.Typed.isEmpty()) {
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, answer.Typed);
        EXPECT_FALSE(frame->NullBox(0)->isChecked()) << "typing unticks Null";
    }
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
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
    };
    const Journey journeys[] = {
        {"given at Execute, confirmed at the start", Answer{"11"}, Answer{}, "11",
         {"\"product_id\"", "10", "12", "13"}, "11"},
        {"never executed: NULL at first, typed at the start", std::nullopt, Answer{"12"},
         "Null", {"\"product_id\"", "10", "11", "13"}, "12"},
        // An empty text compares unequal to every number (a NULL would match no row).
        {"an empty text: Null unticked, nothing typed", Answer{"", true}, Answer{}, "",
         {"\"product_id\"", "10", "11", "12", "13"}, ""},
        {"NULL as it starts: no rows, so no file", std::nullopt, Answer{}, "Null",
         {"<missing>"}, "Null"},
        {"cancelled at the start: nothing runs", Answer{"11"}, Answer{{}, false, true}, "11",
         {"<missing>"}, QString()},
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
                AnswerParameterDialog(dialog, *j.AtExecute, QStringLiteral("Null"));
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
            AnswerParameterDialog(dialog, j.AtStart, j.ShownAtStart);
            if (!j.AtStart.Cancel)
                responder.Click(mrOk);   // the report
        });
        Next(*wizard);
        ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); },
                            60000))
            << responder.Seen().join('\n').toStdString();
        EXPECT_EQ(boxes, 1);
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
        // Opened again, the project asks with the value saved (an empty one as an empty
        // text, Null unticked) and runs the same.
        QFile::remove(written);
        {
            auto again = NewWizard({saved});
            again->Options()->AskSaveProject = false;
            TModalResponder reopened;
            reopened.Then(GoTo(StartAtOnce())).Then([&](QWidget *dialog) {
                EXPECT_TRUE(qobject_cast<TfmQueryParametersDialog *>(dialog));
                AnswerParameterDialog(dialog, Answer{}, j.Saved);
                reopened.Click(mrOk);   // the report
            });
            again->show();
            ASSERT_TRUE(WaitFor(
                [&] { return reopened.Pending() == 0 && !again->Engine(); }, 60000))
                << reopened.Seen().join('\n').toStdString();
            EXPECT_EQ(CsvLines(written), j.Rows);
        }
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
