/*
 * Checks the format options pages of the export wizard, one by one and in a whole wizard run. The
 * main test takes each entry of Roads, sets the controls through it, and compares three things:
 * the page as text before and after saving, the bytes of the project saved twice, and a digest of
 * the files written by the wizard and by the console program. The other tests work on single pages
 * or frames and cover delimiters, quoting, required file names, fonts and stored defaults. Message
 * boxes are answered by a responder that must be given its clicks before the call that opens them.
 */
#include "core/project/ProjectClasses.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/MsgDialogs.h"
#include "core/ui/cxDvsEdit.h"
#include "core/writers/CSVDataWriter.h"
#include "core/writers/HtmlExport.h"
#include "core/writers/WriterRegistry.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/CaptionDataStyleFm.h"
#include "wizard/DataFormatFm.h"
#include "wizard/ExcelExportPropsFm.h"
#include "wizard/ExportFileOptionsFm.h"
#include "wizard/ExportOptionsPages.h"
#include "wizard/ExportTypeOptionsFm.h"
#include "wizard/SelectFontFm.h"
#include "wizard/cxColorComboBox.h"
#include "writers/BaseExportEngine.h"

#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

using namespace testsupport;

namespace {

/// Every named control of \a page with its shown value, one "path=value" line each: what a
/// user sees of the page.
QString PageState(QWidget *page)
{
    QStringList lines;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        // Unnamed widgets and the inner parts that Qt names with "qt_", such as the editor inside
        // a spin box, would only repeat or blur the state.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QString path = w->objectName();
        // A page can hold several font frames with the same control names inside, so the frame's
        // name goes in front: CaptionFontFrame.cbFontName and DataFontFrame.cbFontName. Other
        // parents are left out of the path.
        for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
            if (qobject_cast<TSelectFontFrame *>(p))
                path = p->objectName() + QLatin1Char('.') + path;
        }
        QString value;
        if (auto *list = qobject_cast<QComboBox *>(w))
            // A font that is not installed shows none and is stored as the default.
            value = list->currentIndex() < 0 && path.endsWith(QLatin1String(".cbFontName"))
                        ? list->itemText(0)
                        : list->currentText();
        else if (auto *check = qobject_cast<QAbstractButton *>(w); check && check->isCheckable())
            value = check->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (auto *spin = qobject_cast<QSpinBox *>(w))
            value = QString::number(spin->value());
        else if (auto *file = qobject_cast<TcxFilenameEdit *>(w))
            value = file->GetFileName();
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            value = edit->text();
        else
            continue;
        // Whether a control is enabled is part of the state, so a control that comes back with the
        // right value but wrongly greyed out makes a difference. Push buttons that cannot be
        // checked have no value and never get here.
        lines << path + QLatin1Char('=') + value + (w->isEnabled() ? "" : " (disabled)");
    }
    // Sorted, so that the order in which the controls were created does not matter.
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

/// One line per result file below \a dir with a digest of what it holds: the bytes (of a DBF
/// table but its date and time stamp), the entries of a zipped document but its creation
/// dates, the rows of an Access database.
QString ResultDigest(const QString &dir)
{
    // Paths are printed relative to the folder and in sorted order, so two runs with the same
    // results give the same text. The parts left out or zeroed change with the time of writing and
    // would make equal exports look different. Access files are compared by the exported rows of
    // their tables, which needs the mdb-tables and mdb-export tools.
    const ProcessResult r = RunPython(
        QStringLiteral(
            "import hashlib, os, subprocess, sys, zipfile\n"
            "root = sys.argv[1]\n"
            "h = lambda b: hashlib.sha256(b).hexdigest()[:16]\n"
            "for base, dirs, files in sorted(os.walk(root)):\n"
            "    for f in sorted(files):\n"
            "        p = os.path.join(base, f); n = os.path.relpath(p, root)\n"
            "        if zipfile.is_zipfile(p):\n"
            "            z = zipfile.ZipFile(p)\n"
            "            for e in sorted(z.namelist()):\n"
            "                if e not in ('docProps/core.xml', 'meta.xml'):\n"
            "                    print(n, e, h(z.read(e)))\n"
            "        elif p.endswith('.mdb'):\n"
            "            t = subprocess.run(['mdb-tables', '-1', p], capture_output=True,"
            " text=True).stdout.split()\n"
            "            for table in sorted(t):\n"
            "                out = subprocess.run(['mdb-export', p, table],"
            " capture_output=True).stdout\n"
            "                print(n, table, h(out))\n"
            "        else:\n"
            "            b = bytearray(open(p, 'rb').read())\n"
            "            if p.endswith('.dbf'):\n"
            "                b[1:4] = bytes(3); b[16:20] = bytes(4)\n"
            "            print(n, h(bytes(b)))\n"),
        {dir});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // An empty folder gives an empty text, which callers have to check: two empty digests are
    // equal.
    return QString::fromUtf8(r.Out).trimmed();
}

/// A project of format \a format in \a dir: two tables and a view of the demo database, the
/// files in "out"; a single-file format writes "out/result<ext>".
QString WriteProject(const QString &dir, int format)
{
    // The folder must be there before Demo().CopyTo puts the database into it.
    QDir().mkpath(dir + QStringLiteral("/out"));
    Demo().CopyTo(dir);
    TProjectInfo project;
    project.LoadFromFile(SourceDir() + QStringLiteral("/demo/demo-project.xml"));
    TExportObjectList *objects = project.ExportTables();
    // Takes queries off the end of the list until another kind of object is last.
    while (objects->Count() > 0 && objects->GetItem(objects->Count() - 1)->ObjType == eotQuery)
        objects->Delete(objects->Count() - 1);
    objects->Delete(2);   // order_lines: customers, products and the view remain
    if (format == etAccess)
        objects->Delete(1);   // a barcode does not fit the format's largest integer
    // The format is set first, since RecreateExportOptions builds the options object that belongs
    // to the current format.
    project.SetExportTypeCode(format);
    project.RecreateExportOptions();
    const QString ext = GetExportTypeExt(format);
    for (int i = 0; i < objects->Count(); ++i) {
        TExportedObjectInfo *object = objects->GetItem(i);
        // The file name is the first 8 characters of the table name, so customers becomes
        // "customer" plus the extension. The destination table keeps the full name.
        object->FileName = object->TableName.left(8) + ext;
        object->DestTableName = object->TableName;
    }
    // The paths are relative, so whoever runs the project must have its folder as the current one.
    project.ExportDir = QStringLiteral("out");
    // Besides the formats that always write one file, those that can do so on request get a name
    // as well.
    if (ExportTypeHasSingleFile(format) || ExportTypeCanUseSingleFile(format))
        project.ExportFile = QStringLiteral("out/result") + ext;
    const QString file = dir + QStringLiteral("/project.xml");
    project.SaveToFile(file);
    return file;
}

template <class P> P *Page(TfmZavErozerWizard &wizard)
{
    // A page of another class gives null, and the failure names the class that was found.
    auto *page = qobject_cast<P *>(wizard.FormatOptionsPage());
    EXPECT_NE(page, nullptr) << wizard.FormatOptionsPage()->metaObject()->className();
    return page;
}

void Pick(QComboBox *list, const QString &text)
{
    // Setting a text that is not in a fixed list would change nothing and go unnoticed, so the
    // entry is looked up first. The assertion leaves only this function; the caller goes on and
    // has to ask HasFatalFailure.
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
}

// One format with the changes to make on its page. Two formats that share a page class can so
// change it in different ways.
struct TFormatRoad
{
    int Format;
    // Name of the screenshot, or null for none.
    const char *Picture;
    std::function<void(TfmZavErozerWizard &)> Change;
};

void ChangeStyle(TCaptionDataStyleFrame *page)
{
    // Captions are switched on first, since the caption controls are disabled without them and a
    // click on a disabled button does nothing. setChecked gives a known state, while the clicks
    // below flip whatever the defaults are.
    page->cbAllowCaptions->setChecked(true);
    page->CaptionFontFrame->tbFontItalic->click();
    page->cbCaptionBgColor->SetColorValue(TcxColorComboBox::ToColorValue(QColor("lightblue")));
    page->DataFontFrame->cbFontSize->setCurrentText(QStringLiteral("14"));
    page->DataFontFrame->tbFontBold->click();
    page->cbDataFontColor->SetColorValue(TcxColorComboBox::ToColorValue(QColor("navy")));
    page->cbDataBgColor->SetColorValue(TcxColorComboBox::ToColorValue(QColor("ivory")));
}

const std::vector<TFormatRoad> &Roads()
{
    // Built on the first call and kept, as the test only reads it.
    static const std::vector<TFormatRoad> roads = {
        {etCSV, "wizard_options_csv",
         [](TfmZavErozerWizard &w) {
             auto *page = Page<TCsvOptionsPage>(w);
             page->cbCSVFieldDelimiter->setCurrentText(QStringLiteral("#"));
             Pick(page->cbCSVLineDelimiter, QStringLiteral("{LF}"));
             page->cbCSVQuoteChar->setCurrentText(QStringLiteral("'"));
             page->cbCSVExportColumnNames->click();
         }},
        {etText, "wizard_options_text",
         [](TfmZavErozerWizard &w) {
             auto *page = Page<TTextOptionsPage>(w);
             Pick(page->cbTextRowDelimiter, QStringLiteral("{CR}"));
             page->cbTextExportColumnNames->click();
         }},
        {etExcel, "wizard_options_xls",
         [](TfmZavErozerWizard &w) {
             auto *page = Page<TExcelExportProps>(w);
             // On before the caption font is touched, for the same reason as in ChangeStyle.
             page->cbExcelExportCaptions->setChecked(true);
             page->ExcelFontFrame->cbFontSize->setCurrentText(QStringLiteral("12"));
             page->ExcelFontFrame->tbFontItalic->click();
             page->ExcelCaptionFontFrame->tbFontStrike->click();
             page->cbIntegerFormat->setCurrentText(QStringLiteral("#,##0"));
             page->cbFloatFormat->setCurrentText(QStringLiteral("0.000"));
             page->cbDateFormat->setCurrentText(QStringLiteral("dd.mm.yyyy"));
         }},
        {etXML, "wizard_options_xml",
         [](TfmZavErozerWizard &w) {
             auto *page = Page<TXmlOptionsPage>(w);
             // One file for all objects must be chosen first: the file name is disabled until
             // then.
             page->cbUseOneXmlFile->click();
             page->edXMLFileName->SetFileName(QStringLiteral("out/all.xml"));
             page->cbXmlCreateXsdFile->click();
             page->cbXMLAddEncodingStr->click();
             Pick(page->cbXMLEncoding, QStringLiteral("utf-8"));
         }},
        {etAccess, "wizard_options_access",
         [](TfmZavErozerWizard &w) {
             Page<TAccessOptionsPage>(w)->edAccessFileName->SetFileName(
                 QStringLiteral("out/orders.mdb"));
         }},
        {etDBF, "wizard_options_dbf",
         [](TfmZavErozerWizard &w) {
             auto *page = Page<TDbfOptionsPage>(w);
             Pick(page->cbDBFVersion, QStringLiteral("FoxPro"));
             Pick(page->cbDBFCharSet, QStringLiteral("OEM"));
         }},
        {etXlsx, "wizard_options_office",
         [](TfmZavErozerWizard &w) { ChangeStyle(Page<TOfficeExportPropsFrame>(w)); }},
        {etODT, nullptr,
         [](TfmZavErozerWizard &w) {
             auto *page = Page<TOfficeExportPropsFrame>(w);
             ChangeStyle(page);
             // ChangeStyle has just switched the captions on, so this click switches them off. The
             // caption font and colour changed before must survive saving although they are no
             // longer in use.
             page->cbAllowCaptions->click();
         }},
        {etRTF, "wizard_options_rtf",
         [](TfmZavErozerWizard &w) {
             auto *page = Page<TRtfOptionsPage>(w);
             page->cbRtfEnableCaptions->setChecked(true);
             page->RtfCaptionFontFrame->tbFontItalic->click();
             // Colours are plain numbers with red in the lowest byte.
             page->ccbRtfCaptionBackgroundColor->SetColorValue(0x00D7FF);
             page->RtfFontFrame->cbFontSize->setCurrentText(QStringLiteral("12"));
             page->ccbRtfFontColor->SetColorValue(0x800000);
             page->ccbRtfBackgroundColor->SetColorValue(0xF0FFF0);
             Pick(page->cbRtfPageSize, QStringLiteral("Letter"));
             page->cbRtfPageOrientation->setCurrentIndex(1);
             // Four different margins, so that two of them swapped on the way would show; 0 and
             // 100 try a missing and a wide margin.
             page->seRtfTopMargin->setValue(5);
             page->seRtfLeftMargin->setValue(25);
             page->seRtfBottomMargin->setValue(0);
             page->seRtfRightMargin->setValue(100);
             page->cbRtfAutofitColumns->click();
         }},
        {etWord, nullptr,
         [](TfmZavErozerWizard &w) {
             // This format shares the RTF page; here it is tried without captions.
             auto *page = Page<TRtfOptionsPage>(w);
             page->cbRtfEnableCaptions->setChecked(false);
             page->RtfFontFrame->tbFontStrike->click();
         }},
        {etHTML, "wizard_options_html",
         [](TfmZavErozerWizard &w) { ChangeStyle(Page<THtmlExportPropsFrame>(w)); }},
    };
    return roads;
}

/// What the options page shows: the format's page, the value formats, the result files.
QString OptionsState(TfmZavErozerWizard &w)
{
    // The value formats are left empty for a format that does not store them: what their frame
    // shows would not come back from the project. The marker lines keep the three parts apart.
    return PageState(w.FormatOptionsPage()) + QStringLiteral("\n--\n")
           + (ExportTypeStoresDataFormats(w.GetExportType()) ? PageState(w.DataFormatFrame)
                                                          : QString())
           + QStringLiteral("\n--\n") + PageState(w.ExportFileOptionsFrame);
}

/// Every value format and result-file option changed.
void ChangeValueFormatsAndFiles(TfmZavErozerWizard &w)
{
    TExportFileOptionsFrame *files = w.ExportFileOptionsFrame;
    files->cbDeleteExistingFiles->setChecked(true);
    files->cbAddExportDate->setChecked(true);
    files->cbFilenameTemplate->setCurrentText(QStringLiteral("{file_name}-yyyy.{file_ext}"));
    // The same question as in OptionsState, so the frame is changed exactly where it is compared.
    if (!ExportTypeStoresDataFormats(w.GetExportType()))
        return;
    TDataFormatFrame *f = w.DataFormatFrame;
    // The number and the currency settings get different grouping characters, so a mix-up between
    // the two groups shows in the state.
    Pick(f->cbDecimalSymbol, QStringLiteral(","));
    Pick(f->cbDigitGroupingSymbol, QStringLiteral("SPACE"));
    f->cbDateFormat->setCurrentText(QStringLiteral("dd.MM.yyyy"));
    Pick(f->cbTimeFormat, QStringLiteral("HH:mm:ss"));
    Pick(f->cbDateTimeFormat, QStringLiteral("YYYY-MM-DDTHH:mm:ss"));
    f->cbCurrencySymbol->setCurrentText(QStringLiteral("$"));
    Pick(f->cbCurrDecimalSymbol, QStringLiteral(","));
    Pick(f->cbCurrDigits, QStringLiteral("3"));
    Pick(f->cbCurrDigitGroupingSymbol, QStringLiteral("."));
    f->edBooleanTrue->setText(QStringLiteral("yes"));
    f->edBooleanFalse->setText(QStringLiteral("no"));
    f->edNullValue->setText(QStringLiteral("(none)"));
}

} // namespace

// Each format's page changed in every control: the wizard saves it, loads and saves it again
// to the same file, shows it as it was changed, and the console program writes from the
// saved project what the wizard's run wrote.
TEST_F(WizardTest, EveryFormatPageRoundTripsAndRunsAsTheConsoleProgram)
{
    for (const TFormatRoad &road : Roads()) {
        SCOPED_TRACE(GetExportTypeName(road.Format).toStdString());
        // Each format works in a folder of its own, so files of one cannot be taken for those of
        // another.
        const QString dir = Home(QStringLiteral("f%1").arg(road.Format));
        const QString project = WriteProject(dir, road.Format);
        // The project names its folder as "out", so the wizard and the console program have to run
        // from here.
        CurrentDir here(dir);
        auto wizard = NewWizard({project});
        wizard->Options()->AskSaveProject = false;
        TModalResponder responder;
        // Queued before the wizard is shown. The wait below needs both the responder to be through
        // with its steps and the options page to be the active one.
        responder.Then(GoTo(QStringLiteral("Step 6. Tarnwick Options")));
        wizard->show();
        ASSERT_TRUE(WaitFor([&] {
            return responder.Pending() == 0 && wizard->ActivePage() == wizard->tsOptions;
        }));
        const QString before = OptionsState(*wizard);
        road.Change(*wizard);
        ChangeValueFormatsAndFiles(*wizard);
        // A failed assertion inside Pick ends only Pick, so the test has to stop itself before it
        // saves and runs a page that is only partly changed.
        if (HasFatalFailure())
            return;
        const QString changed = OptionsState(*wizard);
        // Without this, a change that did nothing would pass the comparisons that follow.
        EXPECT_NE(changed, before);
        wizard->pcExportOptions->setCurrentWidget(wizard->tsExportTypeOptions);
        if (road.Picture)
            SaveScreenshot(wizard.get(), QString::fromLatin1(road.Picture));
        // These two tabs are pictured once, with the first format, and not again for each.
        if (road.Format == etCSV) {
            wizard->pcExportOptions->setCurrentWidget(wizard->DataFormatFrame);
            SaveScreenshot(wizard.get(), QStringLiteral("wizard_options_value_formats"));
            wizard->pcExportOptions->setCurrentWidget(wizard->ExportFileOptionsFrame);
            SaveScreenshot(wizard.get(), QStringLiteral("wizard_options_result_files"));
        }
        const QString saved = dir + QStringLiteral("/saved.xml");
        ASSERT_TRUE(wizard->SaveProjectFile(saved));

        // Loaded again: the page shows what was changed, and saves to the same file.
        {
            auto again = NewWizard();
            again->Options()->LoadProjectMessage = false;
            again->LoadProject(saved);
            // Compares with the state before saving, so a value lost by either saving or loading
            // is found. Saving once more then checks that loading added or dropped nothing in the
            // project file.
            EXPECT_EQ(OptionsState(*again), changed);
            ASSERT_TRUE(again->SaveProjectFile(dir + QStringLiteral("/again.xml")));
            EXPECT_EQ(FileContents(dir + QStringLiteral("/again.xml")), FileContents(saved));
        }

        // The wizard's run and the console program's run of the saved project.
        responder.Click(mrOk);   // the report
        wizard->aFinish->trigger();
        // The run is over only when the report is answered and the wizard has let go of its
        // engine; before that, files may still be open.
        ASSERT_TRUE(WaitFor([&] { return responder.Pending() == 0 && !wizard->Engine(); },
                            120000));
        wizard->close();
        const QString written = ResultDigest(dir + QStringLiteral("/out"));
        // An empty digest on both sides would pass as equal.
        EXPECT_FALSE(written.isEmpty());
        // The wizard's files are removed before the console program runs. Left in place, they
        // would be counted as its results, even if it wrote nothing.
        QDir(dir + QStringLiteral("/out")).removeRecursively();
        QDir().mkpath(dir + QStringLiteral("/out"));
        const ProcessResult capp = testsupport::Run(QStringLiteral(TARNWICK_CAPP), {saved});
        EXPECT_EQ(capp.ExitCode, 0) << capp.Out.toStdString() << capp.Err.toStdString();
        // The file name template has yyyy as its only date part, so both runs give the same names
        // unless the year turns between them.
        EXPECT_EQ(ResultDigest(dir + QStringLiteral("/out")), written);
    }
}

// The column delimiter as typed or chosen, as stored, and as shown again.
// Every format the wizard offers has its own page; a code without one is refused by name
// rather than shown as an empty page.
TEST(FormatOptionPages, EveryRegisteredFormatHasItsPage)
{
    // An empty or half-filled registry would let the loop pass without checking much.
    ASSERT_GE(ExportFormats().size(), 16u);
    QWidget parent;
    for (const TExportFormatInfo *format : ExportFormats()) {
        SCOPED_TRACE(format->Name.toStdString());
        EXPECT_TRUE(HasExportOptionsPage(format->Code));
        // The pointer deletes each page before the parent goes; a deleted widget leaves its
        // parent's list, so it is not deleted twice.
        std::unique_ptr<TExportOptionsPage> page(CreateExportOptionsPage(format->Code, &parent));
        EXPECT_EQ(page->Format(), format->Code);
    }
    // 999 stands for a code that no format has.
    EXPECT_FALSE(HasExportOptionsPage(999));
    EXPECT_THROW(CreateExportOptionsPage(999, &parent), EExportOptionsPageError);
}

TEST(FormatOptionTexts, ColumnDelimitersStoreTheirCharacterOrTheTypedText)
{
    // Blanks around a known delimiter are cut, so " TAB " is stored as a tab character and " ; "
    // as a semicolon. Other text is taken as typed: " #" keeps its blank, and "tab" in small
    // letters stays three letters, since the names count only in capitals.
    const struct
    {
        const char *typed;
        const char *stored;
        const char *shown;
    } rows[] = {
        {",", ",", ","},       {" TAB ", "\t", "TAB"}, {"SPACE", " ", "SPACE"},
        {"|", "|", "|"},       {"#", "#", "#"},        {" ; ", ";", ";"},
        {" #", " #", " #"},    {"tab", "tab", "tab"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed);
        const QString stored = ColumnDelimiterFromText(QString::fromLatin1(row.typed));
        EXPECT_EQ(stored, QString::fromLatin1(row.stored));
        EXPECT_EQ(ColumnDelimiterToText(stored), QString::fromLatin1(row.shown));
    }
}

// The qualifier: an empty one turns quoting off and keeps the stored character; a loaded
// project without quoting shows none.
TEST_F(WizardTest, CsvQualifierTurnsQuotingOnAndOff)
{
    TCsvOptionsPage page(etCSV, nullptr);
    TProjectInfo project;
    project.SetExportTypeCode(etCSV);
    project.RecreateExportOptions();
    // The options belong to the project; the pointer holds as long as they are not created again.
    auto *options = qobject_cast<TCSVWriterProperties *>(project.ExportOptions());
    // The untouched page stores its own defaults: quoting on, the double quote, and CR LF between
    // rows.
    page.SaveToProject(project);
    EXPECT_TRUE(options->TextProp()->GetQuoteText());
    EXPECT_EQ(options->TextProp()->GetQuoteChar(), QLatin1Char('"'));
    EXPECT_EQ(options->RowDelimiter, QStringLiteral("\r\n"));
    // A character that the page did not set, to see that saving an empty qualifier turns quoting
    // off and leaves this one alone.
    options->TextProp()->SetQuoteChar(QLatin1Char('`'));
    page.cbCSVQuoteChar->setCurrentText(QString());
    page.SaveToProject(project);
    EXPECT_FALSE(options->TextProp()->GetQuoteText());
    EXPECT_EQ(options->TextProp()->GetQuoteChar(), QLatin1Char('`'));
    // Gives the control a visible text first, so that the empty one after loading must come from
    // the project, where quoting is off although a character is stored.
    page.cbCSVQuoteChar->setCurrentText(QStringLiteral("'"));
    page.LoadFromProject(project);
    EXPECT_EQ(page.cbCSVQuoteChar->currentText(), QString());
    // A row delimiter that is none of the three keeps the shown row.
    options->RowDelimiter = QStringLiteral("\n");
    page.LoadFromProject(project);
    options->RowDelimiter = QStringLiteral("||");
    page.LoadFromProject(project);
    EXPECT_EQ(page.cbCSVLineDelimiter->currentText(), QStringLiteral("{LF}"));
}

// A single result file: empty is refused on Next where the format needs one, a proposed name
// never replaces one that is set.
TEST_F(WizardTest, SingleFilePagesRefuseAnEmptyFileAndKeepASetOne)
{
    TXmlOptionsPage xml(etXML, nullptr);
    EXPECT_FALSE(xml.edXMLFileName->isEnabled());
    EXPECT_TRUE(xml.ValidateOptions());   // one file per object: no name needed
    xml.cbUseOneXmlFile->click();
    EXPECT_TRUE(xml.edXMLFileName->isEnabled());
    TModalResponder responder;
    // Queued first, because the message opens inside ValidateOptions and blocks it until it is
    // answered.
    responder.Click(mrOk);
    EXPECT_FALSE(xml.ValidateOptions());
    // value(0) gives an empty text when no message came, so the check fails instead of reading
    // past the list.
    EXPECT_TRUE(responder.Seen().value(0).contains(ExportFileIsEmptyText()))
        << responder.Seen().join('|').toStdString();
    // The proposal comes without an extension, and the page adds that of its format.
    xml.SetDefaultFileName(QStringLiteral("/work/x/new_database"));
    EXPECT_EQ(xml.edXMLFileName->GetFileName(), QStringLiteral("/work/x/new_database.xml"));
    xml.edXMLFileName->SetFileName(QStringLiteral("mine.xml"));
    // The second proposal finds a name in place and leaves it.
    xml.SetDefaultFileName(QStringLiteral("/work/x/other"));
    EXPECT_EQ(xml.edXMLFileName->GetFileName(), QStringLiteral("mine.xml"));
    EXPECT_TRUE(xml.ValidateOptions());

    TAccessOptionsPage access(etAccess, nullptr);
    responder.Click(mrOk);
    // This page has no switch for one file per object, so the name is needed from the start.
    EXPECT_FALSE(access.ValidateOptions());
    access.SetDefaultFileName(QStringLiteral("/work/x/demo"));
    EXPECT_EQ(access.edAccessFileName->GetFileName(), QStringLiteral("/work/x/demo.mdb"));
    EXPECT_TRUE(access.ValidateOptions());
    // Both queued clicks were used, one for each refusal.
    EXPECT_EQ(responder.Pending(), 0);
}

// The font chooser: a font that is not installed is shown and kept as stored; a size that
// is no number, underline.
TEST_F(WizardTest, FontChooserKeepsAMissingFontAndFallsBackForTheRest)
{
    TSelectFontFrame frame;
    EXPECT_EQ(frame.cbFontName->itemText(0), QStringLiteral("(Default)"));
    QString name;
    int size = 0;
    TFont::TFontStyles style;
    // Underline goes in and does not come out again: below, only bold and strike-out are returned.
    frame.SetValues(QStringLiteral("No Such Font 123"), 11,
                    TFont::fsBold | TFont::fsUnderline | TFont::fsStrikeOut);
    EXPECT_EQ(frame.cbFontName->currentText(), QStringLiteral("No Such Font 123"));
    EXPECT_EQ(frame.cbFontName->currentData(Qt::ToolTipRole).toString(),
              QStringLiteral("Not installed on this computer"));
    frame.resize(frame.sizeHint());
    SaveScreenshot(&frame, QStringLiteral("wizard_font_not_installed"));
    frame.GetValues(name, size, style);
    EXPECT_EQ(name, QStringLiteral("No Such Font 123"));
    EXPECT_EQ(size, 11);
    EXPECT_EQ(style, TFont::fsBold | TFont::fsStrikeOut);
    // Made editable so that a text outside the list can be entered; one that is no number is read
    // as size 10.
    frame.cbFontSize->setEditable(true);
    frame.cbFontSize->setCurrentText(QStringLiteral("big"));
    frame.GetValues(name, size, style);
    EXPECT_EQ(size, 10);
    const QString installed = frame.cbFontName->itemText(frame.cbFontName->count() - 1);
    // An empty style must clear the bold and strike-out buttons left from before.
    frame.SetValues(installed, 72, {});
    frame.GetValues(name, size, style);
    EXPECT_EQ(name, installed);
    EXPECT_EQ(size, 72);
    EXPECT_EQ(style, TFont::TFontStyles());
}

// "Set as Default" writes the program's options only; the next page shows them, the
// project keeps its own.
TEST_F(WizardTest, SetAsDefaultChangesTheProgramOptionsOnly)
{
    // Declared before the pages because a page saves its defaults into the options it got from
    // LoadDefaults, so they must outlive it.
    TExportOptions options;
    TProjectInfo project;
    project.SetExportTypeCode(etHTML);
    project.RecreateExportOptions();
    {
        THtmlExportPropsFrame page(etHTML, nullptr);
        page.LoadDefaults(&options);
        // Captions are on by default, so the click turns them off, and the caption colour and font
        // are disabled with them.
        page.cbAllowCaptions->click();
        EXPECT_FALSE(page.cbCaptionBgColor->isEnabled());
        EXPECT_FALSE(page.CaptionFontFrame->cbFontName->isEnabled());
        page.cbDataBgColor->SetColorValue(0x0000FF);
        page.buSaveDefault->click();
    }
    EXPECT_FALSE(options.DefaultHtmlOptions()->EnableCaptions);
    // Red is the lowest byte of a colour, so 0x0000FF shows as "red" in the next page.
    EXPECT_EQ(options.DefaultHtmlOptions()->BgColor, 0x0000FF);
    THtmlExportPropsFrame next(etHTML, nullptr);
    next.LoadDefaults(&options);
    EXPECT_EQ(next.cbDataBgColor->currentText(), QStringLiteral("red"));
    EXPECT_FALSE(next.cbAllowCaptions->isChecked());
    // The project's options were created before the defaults changed. Loading them must replace
    // the defaults now on the page, captions included.
    next.LoadFromProject(project);
    EXPECT_TRUE(next.cbAllowCaptions->isChecked() == qobject_cast<THtmlWriterProperties *>(
                                                         project.ExportOptions())
                                                         ->CaptionProp()
                                                         ->GetWriteCaptions());

    // The Excel page has a button and a set of defaults of its own, so saving is checked there
    // separately.
    TExcelExportProps excel(etExcel, nullptr);
    excel.LoadDefaults(&options);
    excel.cbDateFormat->setCurrentText(QStringLiteral("yyyy-mm-dd"));
    excel.buSaveDefaults->click();
    EXPECT_EQ(options.DefaultExcelOptions()->DataFormats()->DateFormat,
              QStringLiteral("yyyy-mm-dd"));
}
