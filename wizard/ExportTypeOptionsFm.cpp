/*
 * Holds the option pages of the smaller export formats and the function that registers them by
 * format code. Each constructor builds its controls through the shared helpers and sets starting
 * values; LoadFromProject then copies the project's writer options into the controls, and
 * SaveToProject copies them back. OptionsOf ties a page to its writer class, and a page whose
 * class does not match the project's options leaves both sides untouched. Pages that write to one
 * file also keep its name in the project itself, propose a default for it and refuse an empty one
 * in ValidateOptions.
 */
#include "wizard/ExportTypeOptionsFm.h"

#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MsgDialogs.h"
#include "core/ui/cxDvsEdit.h"
#include "core/writers/BlobTarnwick.h"
#include "core/writers/CSVDataWriter.h"
#include "core/writers/MySQLDumpExport.h"
#include "core/writers/RtfExport.h"
#include "core/writers/TextFileDataWriter.h"
#include "core/writers/WriterRegistry.h"
#include "core/writers/XMLDataWriter.h"
#include "metadata/mysql/MySQLLiterals.h"
#include "wizard/SelectFontFm.h"
#include "wizard/cxColorComboBox.h"
#include "writers/dbf/DBFDataWriter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Entry by entry the shown form of ColumnDelimiterValues. Tab and space get words because the
// characters themselves could not be seen in the list.
const QStringList &ColumnDelimiterTexts()
{
    static const QStringList texts = {QStringLiteral(","), QStringLiteral(";"),
                                      QStringLiteral("|"), QStringLiteral("TAB"),
                                      QStringLiteral("SPACE")};
    return texts;
}

// Must keep the length and order of ColumnDelimiterTexts, since the conversions carry an index
// from one list to the other: index 3 is "TAB" there and the tab character here.
const QStringList &ColumnDelimiterValues()
{
    static const QStringList values = {QStringLiteral(","), QStringLiteral(";"),
                                       QStringLiteral("|"), QStringLiteral("\t"),
                                       QStringLiteral(" ")};
    return values;
}

// The name is the key under which the text is looked up. AddGroup and AddCheck use the same name
// as the widget's object name, so renaming a control also changes its text key.
QString PageText(const char *name, const char *text)
{
    return GetNamedText(QLatin1String(name), QString::fromUtf8(text));
}

/// A group of the page with a form layout, added to the page's column.
QFormLayout *AddGroup(QWidget *page, const char *name, const char *caption)
{
    // The first group on a page creates the column with a stretch at its end, and each group goes
    // in just before that stretch. The first finds a count of 1 and goes to place 0, the second a
    // count of 2 and goes to place 1, so groups stack from the top in call order. A page that
    // already has another kind of layout cannot be passed here, because a widget holds one layout
    // only.
    auto *column = qobject_cast<QVBoxLayout *>(page->layout());
    if (!column) {
        column = new QVBoxLayout(page);
        column->addStretch(1);
    }
    auto *group = new QGroupBox(PageText(name, caption), page);
    group->setObjectName(QLatin1String(name));
    auto *form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->insertWidget(column->count() - 1, group);
    return form;
}

// Hands the widget back with its own type, so that it can be created, named and stored in one
// expression.
template <class W> W *Named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The caption belongs to the box itself, so the row has no label and spans both columns of the
// form.
QCheckBox *AddCheck(QFormLayout *form, const char *name, const char *caption)
{
    auto *box = Named(new QCheckBox(PageText(name, caption), form->parentWidget()), name);
    form->addRow(box);
    return box;
}

// Names the widget, ties a label with a name of its own to it and adds both as one row. Adding to
// the form moves the widget into the group box, whatever parent it was created with, so disabling
// the group disables the widget too.
template <class W> W *AddRow(QFormLayout *form, W *widget, const char *name, const char *label,
                             const char *caption)
{
    Named(widget, name);
    form->addRow(NewBuddyLabel(form->parentWidget(), QLatin1String(label),
                               QString::fromUtf8(caption), widget),
                 widget);
    return widget;
}

// In an editable list the typed text stays in the edit line. Without NoInsert, pressing Enter
// would add it as a new item.
QComboBox *NewList(QWidget *parent, const QStringList &items, bool editable)
{
    auto *list = new QComboBox(parent);
    list->setEditable(editable);
    if (editable)
        list->setInsertPolicy(QComboBox::NoInsert);
    list->addItems(items);
    return list;
}

// Sets the edit up for choosing a file to write. The extension is given with its dot, and the
// filter holds pairs of description and mask separated by bars.
TcxFilenameEdit *NewFileEdit(QWidget *parent, const char *ext, const QString &filter)
{
    auto *edit = new TcxFilenameEdit(parent);
    edit->SetKind(dkSave);
    edit->DefaultExt = QLatin1String(ext);
    edit->Filter = filter;
    return edit;
}

/// \a base with the extension \a ext, for a file edit that is still empty.
void SetDefaultFile(TcxFilenameEdit *edit, const QString &base, const QString &ext)
{
    // A name the user or the project has already set is kept. With the base "sales" and ".xml" an
    // empty edit gets "sales.xml"; an empty base leaves it empty, so that a bare ".xml" does not
    // pass the check for a missing name.
    if (edit->GetFileName().isEmpty() && !base.isEmpty())
        edit->SetFileName(base + ext);
}

// Finds the stored characters among the values and selects the text at the same index. A delimiter
// outside the list leaves the selection as it was.
void SelectRowDelimiter(QComboBox *list, const QString &stored)
{
    const int row = RowDelimiterValues().indexOf(stored);
    if (row >= 0)
        list->setCurrentIndex(row);
}

// The reverse of SelectRowDelimiter. With nothing selected the index is -1 and the stored
// delimiter stays unchanged.
void StoreRowDelimiter(const QComboBox *list, QString &stored)
{
    const int row = list->currentIndex();
    if (row >= 0 && row < RowDelimiterValues().size())
        stored = RowDelimiterValues().at(row);
}

// Gives null when the project has no writer options or has those of another format, which is why
// callers test the result before using it. The pointer is not const even for a const project; the
// LoadFromProject methods add the const themselves.
template <class P> P *OptionsOf(const TProjectInfo &project)
{
    return qobject_cast<P *>(project.ExportOptions());
}

} // namespace

// ---- Delimiters ----

QString ColumnDelimiterFromText(const QString &text)
{
    // Spaces are trimmed for the lookup only, so " TAB " becomes a tab while unknown text comes
    // back exactly as typed. A typed space trims to nothing, is not found and so returns as the
    // space itself. Case counts: "tab" is not a match and would be used as three letters.
    const int row = ColumnDelimiterTexts().indexOf(text.trimmed());
    return row >= 0 ? ColumnDelimiterValues().at(row) : text;
}

QString ColumnDelimiterToText(const QString &delimiter)
{
    // The reverse of ColumnDelimiterFromText: a tab becomes "TAB", and a delimiter of the user's
    // own, such as "||", is shown as it is.
    const int row = ColumnDelimiterValues().indexOf(delimiter);
    return row >= 0 ? ColumnDelimiterTexts().at(row) : delimiter;
}

// The shown names of RowDelimiterValues in the same order. The row delimiter lists are filled from
// here, so an index in such a list is also an index into the values.
const QStringList &RowDelimiterTexts()
{
    static const QStringList texts = {QStringLiteral("{CR}{LF}"), QStringLiteral("{CR}"),
                                      QStringLiteral("{LF}")};
    return texts;
}

// A new delimiter needs an entry at the same place in both lists; StoreRowDelimiter reads this one
// by the index selected in the list.
const QStringList &RowDelimiterValues()
{
    static const QStringList values = {QStringLiteral("\r\n"), QStringLiteral("\r"),
                                       QStringLiteral("\n")};
    return values;
}

QString ExportFileIsEmptyText()
{
    return GetNamedText(QStringLiteral("sExportFileIsEmpty"),
                        QStringLiteral("Export file name is empty! Please specify the file "
                                       "name."));
}

// The answer is false in each case, so that a ValidateOptions can warn and refuse in one return
// statement. The focus moves only to an edit that is on screen; null is allowed and means no focus
// change.
bool RefuseEmptyExportFile(QWidget *edit)
{
    ShowWarning(ExportFileIsEmptyText());
    if (edit && edit->isVisible())
        edit->setFocus();
    return false;
}

// ---- CSV ----

TCsvOptionsPage::TCsvOptionsPage(int format, QWidget *parent) : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsCSV"));
    QFormLayout *form = AddGroup(this, "gbCSVOptions", " CSV Options ");
    cbCSVFieldDelimiter = AddRow(form, NewList(this, ColumnDelimiterTexts(), true),
                                 "cbCSVFieldDelimiter", "laCSVFieldDelimiter",
                                 "Column delimiter");
    cbCSVLineDelimiter = AddRow(form, NewList(this, RowDelimiterTexts(), false),
                                "cbCSVLineDelimiter", "laCSVLineDelimiter", "Row delimiter");
    cbCSVQuoteChar = AddRow(form,
                            NewList(this, {QStringLiteral("\""), QStringLiteral("'"),
                                           QStringLiteral("`")},
                                    true),
                            "cbCSVQuoteChar", "laCSVQuoteChar", "Text qualifier");
    // Only an editable list has a line edit, so this depends on the true passed above. One
    // character is the limit because SaveToProject stores the first one only.
    cbCSVQuoteChar->lineEdit()->setMaxLength(1);
    cbCSVExportColumnNames = AddCheck(form, "cbCSVExportColumnNames",
                                      "First row contains column names");
    // Starting values for a page that has not been loaded yet: comma, CR LF, double quote and a
    // header row.
    cbCSVFieldDelimiter->setCurrentIndex(0);
    cbCSVLineDelimiter->setCurrentIndex(0);
    cbCSVQuoteChar->setCurrentIndex(0);
    cbCSVExportColumnNames->setChecked(true);
}

// Quoting is a flag and a character in the options but a single field here, so switched-off
// quoting is shown as an empty qualifier.
void TCsvOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    const auto *options = OptionsOf<TCSVWriterProperties>(project);
    if (!options)
        return;
    cbCSVFieldDelimiter->setCurrentText(ColumnDelimiterToText(options->ColumnDelimiter));
    SelectRowDelimiter(cbCSVLineDelimiter, options->RowDelimiter);
    const TTextWritableImplClass *text = options->TextProp();
    cbCSVQuoteChar->setCurrentText(text->GetQuoteText() ? QString(text->GetQuoteChar())
                                                        : QString());
    cbCSVExportColumnNames->setChecked(text->GetWriteCaptions());
}

// Splits the qualifier field into flag and character again. An apostrophe switches quoting on and
// is stored; an empty field switches it off and leaves the stored character alone.
void TCsvOptionsPage::SaveToProject(TProjectInfo &project)
{
    auto *options = OptionsOf<TCSVWriterProperties>(project);
    if (!options)
        return;
    options->ColumnDelimiter = ColumnDelimiterFromText(cbCSVFieldDelimiter->currentText());
    StoreRowDelimiter(cbCSVLineDelimiter, options->RowDelimiter);
    TTextWritableImplClass *text = options->TextProp();
    const QString qualifier = cbCSVQuoteChar->currentText();
    text->SetQuoteText(!qualifier.isEmpty());
    if (!qualifier.isEmpty())
        text->SetQuoteChar(qualifier.at(0));
    text->SetWriteCaptions(cbCSVExportColumnNames->isChecked());
}

// ---- Text ----

TTextOptionsPage::TTextOptionsPage(int format, QWidget *parent)
    : TExportOptionsPage(format, parent)
{
    // Has no column delimiter or qualifier, unlike the CSV page; it shares the row delimiter list
    // and the header row option with it.
    setObjectName(QStringLiteral("tsText"));
    QFormLayout *form = AddGroup(this, "gbTextOptions", " Text Options ");
    cbTextRowDelimiter = AddRow(form, NewList(this, RowDelimiterTexts(), false),
                                "cbTextRowDelimiter", "laTextRowDelimiter", "Row delimiter");
    cbTextExportColumnNames = AddCheck(form, "cbTextExportColumnNames",
                                       "First row contains column names");
    cbTextRowDelimiter->setCurrentIndex(0);
    cbTextExportColumnNames->setChecked(true);
}

// The delimiter belongs to the writer options directly, while the header row flag sits in their
// nested text properties.
void TTextOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    const auto *options = OptionsOf<TTextFileWriterProperties>(project);
    if (!options)
        return;
    SelectRowDelimiter(cbTextRowDelimiter, options->RowDelimiter);
    cbTextExportColumnNames->setChecked(options->TextProp()->GetWriteCaptions());
}

// The row delimiter is passed by reference, so a list without a selection leaves the option as it
// was.
void TTextOptionsPage::SaveToProject(TProjectInfo &project)
{
    auto *options = OptionsOf<TTextFileWriterProperties>(project);
    if (!options)
        return;
    StoreRowDelimiter(cbTextRowDelimiter, options->RowDelimiter);
    options->TextProp()->SetWriteCaptions(cbTextExportColumnNames->isChecked());
}

// ---- XML ----

TXmlOptionsPage::TXmlOptionsPage(int format, QWidget *parent) : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsXML"));
    QFormLayout *form = AddGroup(this, "gbXMLOptions", " XML File Options ");
    cbUseOneXmlFile = AddCheck(form, "cbUseOneXmlFile", "Export all tables to one XML file");
    edXMLFileName = Named(NewFileEdit(this, ".xml",
                                      PageText("sXMLFileFilter",
                                               "XML Files (*.xml)|*.xml|All Files (*.*)|*.*")),
                          "edXMLFileName");
    laXMLFileName = NewBuddyLabel(this, QStringLiteral("laXMLFileName"),
                                  QStringLiteral("File Name"), edXMLFileName);
    // Added by hand instead of through AddRow, because UpdateControls needs the label as a member
    // to grey it out together with the edit. The encoding row below is built this way for the same
    // reason.
    form->addRow(laXMLFileName, edXMLFileName);
    cbXmlCreateXsdFile = AddCheck(form, "cbXmlCreateXsdFile",
                                  "Create XML Schema of the data (.xsd file)");
    cbXMLAddEncodingStr = AddCheck(form, "cbXMLAddEncodingStr",
                                   "Add encoding attribute to XML file");
    QStringList encodings;
    GetXmlEncodingList(encodings);
    // Editable, so that an encoding missing from the list can still be typed in.
    cbXMLEncoding = Named(NewList(this, encodings, true), "cbXMLEncoding");
    laXMLEncoding = NewBuddyLabel(this, QStringLiteral("laXMLEncoding"),
                                  QStringLiteral("Encoding"), cbXMLEncoding);
    form->addRow(laXMLEncoding, cbXMLEncoding);
    cbXMLEncoding->setCurrentIndex(0);
    connect(cbUseOneXmlFile, &QCheckBox::toggled, this, &TXmlOptionsPage::UpdateControls);
    connect(cbXMLAddEncodingStr, &QCheckBox::toggled, this, &TXmlOptionsPage::UpdateControls);
    // toggled is sent only when a box changes, so the starting state has to be applied once by
    // hand.
    UpdateControls();
}

// Each check box governs one label and its control: the single file box the name, the encoding box
// the encoding. It only reads the boxes, so it can be called at any time.
void TXmlOptionsPage::UpdateControls()
{
    laXMLFileName->setEnabled(cbUseOneXmlFile->isChecked());
    edXMLFileName->setEnabled(cbUseOneXmlFile->isChecked());
    laXMLEncoding->setEnabled(cbXMLAddEncodingStr->isChecked());
    cbXMLEncoding->setEnabled(cbXMLAddEncodingStr->isChecked());
}

// Setting the two governing boxes runs UpdateControls when their state changes, so the dependent
// controls need no extra call here.
void TXmlOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    const auto *options = OptionsOf<TXMLWriterProperties>(project);
    if (!options)
        return;
    cbXmlCreateXsdFile->setChecked(options->CenerateXsd);
    cbXMLAddEncodingStr->setChecked(options->EnableEncodingAttr);
    cbXMLEncoding->setCurrentText(options->EncodingAttr);
    // These two values belong to the project and not to the writer options, so SaveToProject has
    // to write to both places.
    cbUseOneXmlFile->setChecked(project.UseSingleExportFile);
    edXMLFileName->SetFileName(project.ExportFile);
}

// Disabled fields are saved as well. The encoding and the file name therefore survive in the
// project while their check boxes are off, and show again on the next load.
void TXmlOptionsPage::SaveToProject(TProjectInfo &project)
{
    auto *options = OptionsOf<TXMLWriterProperties>(project);
    if (!options)
        return;
    options->CenerateXsd = cbXmlCreateXsdFile->isChecked();
    options->EnableEncodingAttr = cbXMLAddEncodingStr->isChecked();
    options->EncodingAttr = cbXMLEncoding->currentText();
    project.UseSingleExportFile = cbUseOneXmlFile->isChecked();
    project.ExportFile = edXMLFileName->GetFileName();
}

// A name is required only for one common file. A name made of spaces counts as empty; the trimming
// serves this test alone, and SaveToProject stores the name as typed.
bool TXmlOptionsPage::ValidateOptions()
{
    if (cbUseOneXmlFile->isChecked() && edXMLFileName->GetFileName().trimmed().isEmpty())
        return RefuseEmptyExportFile(edXMLFileName);
    return true;
}

// Fills the name even while the single file box is off, so that a proposal is ready when the user
// ticks it.
void TXmlOptionsPage::SetDefaultFileName(const QString &fileName)
{
    SetDefaultFile(edXMLFileName, fileName, QStringLiteral(".xml"));
}

// ---- Access ----

TAccessOptionsPage::TAccessOptionsPage(int format, QWidget *parent)
    : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsAccess"));
    QFormLayout *form = AddGroup(this, "gbAccessOptions", " MS Access Database Options ");
    // The first filter entry matches the default extension ".mdb"; the newer ".accdb" is offered
    // as a second choice.
    edAccessFileName = AddRow(form,
                              NewFileEdit(this, ".mdb",
                                          PageText("sAccessFileFilter",
                                               "MS Access Databases (*.mdb)|*.mdb|MS Access "
                                               "2007 Databases (*.accdb)|*.accdb|All Files "
                                               "(*.*)|*.*")),
                              "edAccessFileName", "laAccessFileName", "Database File Name");
}

// The page has no writer options to show, only the project's result file, so there is no type to
// check first.
void TAccessOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    edAccessFileName->SetFileName(project.ExportFile);
}

void TAccessOptionsPage::SaveToProject(TProjectInfo &project)
{
    project.ExportFile = edAccessFileName->GetFileName();
}

// The database name is needed in each case, since this page offers no choice between one file and
// several.
bool TAccessOptionsPage::ValidateOptions()
{
    if (edAccessFileName->GetFileName().trimmed().isEmpty())
        return RefuseEmptyExportFile(edAccessFileName);
    return true;
}

void TAccessOptionsPage::SetDefaultFileName(const QString &fileName)
{
    SetDefaultFile(edAccessFileName, fileName, QStringLiteral(".mdb"));
}

// ---- DBF ----

TDbfOptionsPage::TDbfOptionsPage(int format, QWidget *parent) : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsDBF"));
    QFormLayout *form = AddGroup(this, "gbDBFOptions", " DBF Options ");
    QStringList versions;
    // Walks the enumeration by number, so the versions from fvxBase3 to fvxClipper must stay
    // consecutive and each needs a name in DBFFileVersionToStr.
    for (int version = TDBFWriterProperties::fvxBase3;
         version <= TDBFWriterProperties::fvxClipper; ++version)
        versions << DBFFileVersionToStr(version);
    cbDBFVersion = AddRow(form, NewList(this, versions, false), "cbDBFVersion", "laDBFVersion",
                          "Database version");
    cbDBFCharSet = AddRow(form,
                          NewList(this,
                                  {DBFCharsetToStr(TDBFWriterProperties::fccAnsi),
                                   DBFCharsetToStr(TDBFWriterProperties::fccOem)},
                                  false),
                          "cbDBFCharSet", "laDBFCharSet", "Character set");
}

// Selects by name and not by index. In a list that cannot be edited, a name that is not found
// leaves the selection as it was.
void TDbfOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    const auto *options = OptionsOf<TDBFWriterProperties>(project);
    if (!options)
        return;
    cbDBFVersion->setCurrentText(DBFFileVersionToStr(options->DBFVersion));
    cbDBFCharSet->setCurrentText(DBFCharsetToStr(options->DBFCharset));
}

void TDbfOptionsPage::SaveToProject(TProjectInfo &project)
{
    auto *options = OptionsOf<TDBFWriterProperties>(project);
    if (!options)
        return;
    // The shown name is turned back into the stored value, so DBFFileVersionToStr and
    // StrToDBFFileVersion have to agree on the names. The character set works the same way with
    // its own pair.
    options->DBFVersion = StrToDBFFileVersion(cbDBFVersion->currentText());
    options->DBFCharset = StrToDBFCharset(cbDBFCharSet->currentText());
}

// ---- BLOB files ----

TBlobOptionsPage::TBlobOptionsPage(int format, QWidget *parent)
    : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsBlobToFile"));
    QFormLayout *form = AddGroup(this, "gbBlobOptions", " BLOB Options ");
    cbExtractPicturesFromOleObjects = AddCheck(form, "cbExtractPicturesFromOleObjects",
                                               "Extract pictures (BMP, JPG) from OLE Object "
                                               "fields");
    cbBlobSkipNulls = AddCheck(form, "cbBlobSkipNulls", "Don't create files for NULL values");
    // Both options start switched on; loading a project with matching writer options replaces
    // these values.
    cbExtractPicturesFromOleObjects->setChecked(true);
    cbBlobSkipNulls->setChecked(true);
}

// Both boxes have the same sense as their options, so the values pass over without being inverted.
void TBlobOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    const auto *options = OptionsOf<TBlob2FileWriterProperties>(project);
    if (!options)
        return;
    cbExtractPicturesFromOleObjects->setChecked(options->ExtractPicturesFromOleObjects);
    cbBlobSkipNulls->setChecked(options->SkipNullValues);
}

// Writes into the options object the project already holds; the page never creates one.
void TBlobOptionsPage::SaveToProject(TProjectInfo &project)
{
    auto *options = OptionsOf<TBlob2FileWriterProperties>(project);
    if (!options)
        return;
    options->ExtractPicturesFromOleObjects = cbExtractPicturesFromOleObjects->isChecked();
    options->SkipNullValues = cbBlobSkipNulls->isChecked();
}

// ---- RTF ----

TRtfOptionsPage::TRtfOptionsPage(int format, QWidget *parent) : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsRtf"));
    auto newColor = [this](const char *name) { return Named(new TcxColorComboBox(this), name); };
    // Styles on the left, the page on the right.
    auto *styles = new QWidget(this);
    auto *paper = new QWidget(this);
    // This layout takes the page itself, so the groups below go to the two child widgets, each of
    // which gets a column of its own from AddGroup.
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    // The stretch factors share the width 3 to 2 in favour of the styles.
    columns->addWidget(styles, 3);
    columns->addWidget(paper, 2);
    QFormLayout *caption = AddGroup(styles, "gbRtfCaptionStyle", " Caption Style ");
    cbRtfEnableCaptions = AddCheck(caption, "cbRtfEnableCaptions", "Allow captions");
    RtfCaptionFontFrame = Named(new TSelectFontFrame(this), "RtfCaptionFontFrame");
    RtfCaptionFontFrame->laFontName->setText(PageText("laRtfCaptionFont", "Caption font"));
    // The frame brings a label of its own for the font name, so it goes in as a row without one
    // and spans the form.
    caption->addRow(RtfCaptionFontFrame);
    ccbRtfCaptionFontColor = newColor("ccbRtfCaptionFontColor");
    // The two caption colour labels are kept as members because they are greyed out with their
    // boxes. The data style labels below always stay enabled and are left to AddRow.
    laRtfCaptionFontColor = NewBuddyLabel(this, QStringLiteral("laRtfCaptionFontColor"),
                                          QStringLiteral("Font color"), ccbRtfCaptionFontColor);
    caption->addRow(laRtfCaptionFontColor, ccbRtfCaptionFontColor);
    ccbRtfCaptionBackgroundColor = newColor("ccbRtfCaptionBackgroundColor");
    laRtfCaptionBackgroundColor = NewBuddyLabel(this,
                                                QStringLiteral("laRtfCaptionBackgroundColor"),
                                                QStringLiteral("Background color"),
                                                ccbRtfCaptionBackgroundColor);
    caption->addRow(laRtfCaptionBackgroundColor, ccbRtfCaptionBackgroundColor);

    QFormLayout *data = AddGroup(styles, "gbRtfDataStyle", " Data Style ");
    RtfFontFrame = Named(new TSelectFontFrame(this), "RtfFontFrame");
    data->addRow(RtfFontFrame);
    ccbRtfFontColor = AddRow(data, newColor("ccbRtfFontColor"), "ccbRtfFontColor",
                             "laRtfFontColor", "Font color");
    ccbRtfBackgroundColor = AddRow(data, newColor("ccbRtfBackgroundColor"),
                                   "ccbRtfBackgroundColor", "laRtfBackgroundColor",
                                   "Background color");
    // Both font names start in one column.
    RtfFontFrame->laFontName->setMinimumWidth(
        RtfCaptionFontFrame->laFontName->sizeHint().width());

    QFormLayout *page = AddGroup(paper, "gbRtfPage", " Page ");
    QStringList sizes;
    // Goes through the sizes by number, so psA3 to psLegal must be consecutive; the names serve as
    // the key when loading and saving.
    for (int size = TRTFPageProperties::psA3; size <= TRTFPageProperties::psLegal; ++size)
        sizes << GetRtfPageSizeName(TPageSize(size));
    cbRtfPageSize = AddRow(page, NewList(this, sizes, false), "cbRtfPageSize", "laRtfPageSize",
                           "Page size");
    // The order matters here: index 0 is portrait and index 1 landscape in both LoadFromProject
    // and SaveToProject.
    cbRtfPageOrientation = AddRow(page,
                                  NewList(this,
                                          {PageText("sPortrait", "Portrait"),
                                           PageText("sLandscape", "Landscape")},
                                          false),
                                  "cbRtfPageOrientation", "laRtfPageOrientation",
                                  "Page orientation");
    auto *margins = new QGroupBox(PageText("gbRtfMargins", " Margins "), this);
    margins->setObjectName(QStringLiteral("gbRtfMargins"));
    auto *marginGrid = new QGridLayout(margins);
    // Counts the margins placed so far and gives each its cells, two margins to a row. Number 0
    // takes row 0, columns 0 and 1; number 1 takes row 0, columns 2 and 3; number 2 starts row 1.
    // The calls below thus put Top and Left above Bottom and Right.
    int at = 0;
    auto addMargin = [&](const char *name, const char *label, const char *caption) {
        auto *spin = Named(new QSpinBox(margins), name);
        // The spin box holds values to this range, so a stored margin of 120 would be shown as 100
        // and saved as 100.
        spin->setRange(0, 100);
        spin->setValue(15);
        marginGrid->addWidget(NewBuddyLabel(margins, QLatin1String(label),
                                            QLatin1String(caption), spin),
                              at / 2, at % 2 * 2);
        marginGrid->addWidget(spin, at / 2, at % 2 * 2 + 1);
        ++at;
        return spin;
    };
    seRtfTopMargin = addMargin("seRtfTopMargin", "laRtfTopMargin", "Top");
    seRtfLeftMargin = addMargin("seRtfLeftMargin", "laRtfLeftMargin", "Left");
    seRtfBottomMargin = addMargin("seRtfBottomMargin", "laRtfBottomMargin", "Bottom");
    seRtfRightMargin = addMargin("seRtfRightMargin", "laRtfRightMargin", "Right");
    page->addRow(margins);
    cbRtfAutofitColumns = AddCheck(page, "cbRtfAutofitColumns", "Autofit column widths");

    // Starting values come before the connections, so setting them does not call the slot; the
    // call at the end applies them once.
    cbRtfEnableCaptions->setChecked(true);
    ccbRtfCaptionFontColor->SetColorValue(clBlack);
    ccbRtfCaptionBackgroundColor->SetColorValue(0xA9A9A9);
    ccbRtfFontColor->SetColorValue(clBlack);
    ccbRtfBackgroundColor->SetColorValue(clWhite);
    cbRtfPageSize->setCurrentText(GetRtfPageSizeName(TRTFPageProperties::psA4));
    cbRtfAutofitColumns->setChecked(true);
    for (QCheckBox *box : {cbRtfEnableCaptions, cbRtfAutofitColumns})
        connect(box, &QCheckBox::toggled, this,
                &TRtfOptionsPage::cbRtfEnableCaptionsPropertiesChange);
    cbRtfEnableCaptionsPropertiesChange();
}

// Greys out the caption font and colours when captions are off. Their values stay in the controls
// and are still saved. The font frame has a SetEnabled of its own, so it is handled apart from the
// plain widgets.
void TRtfOptionsPage::cbRtfEnableCaptionsPropertiesChange()
{
    const bool on = cbRtfEnableCaptions->isChecked();
    RtfCaptionFontFrame->SetEnabled(on);
    for (QWidget *control : std::initializer_list<QWidget *>{
             laRtfCaptionFontColor, ccbRtfCaptionFontColor, laRtfCaptionBackgroundColor,
             ccbRtfCaptionBackgroundColor})
        control->setEnabled(on);
}

// Font and colour are shown in separate controls though both belong to the font object, so each
// style needs SetFont and a colour call. Switching the captions box also updates the enabled state
// through its signal.
void TRtfOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    const auto *options = OptionsOf<TRtfWriterProperties>(project);
    if (!options)
        return;
    cbRtfEnableCaptions->setChecked(options->CaptionProp()->GetWriteCaptions());
    RtfCaptionFontFrame->SetFont(*options->CaptionFont());
    ccbRtfCaptionFontColor->SetColorValue(options->CaptionFont()->Color);
    ccbRtfCaptionBackgroundColor->SetColorValue(options->BgCaptionColor);
    RtfFontFrame->SetFont(*options->Font());
    ccbRtfFontColor->SetColorValue(options->Font()->Color);
    ccbRtfBackgroundColor->SetColorValue(options->BgColor);
    const TRTFPageProperties *page = options->PageProp();
    cbRtfPageSize->setCurrentText(GetRtfPageSizeName(page->PageSize));
    // An orientation other than landscape is shown as portrait.
    cbRtfPageOrientation->setCurrentIndex(
        page->PageOrientation == TRTFPageProperties::poLandscape ? 1 : 0);
    seRtfTopMargin->setValue(page->TopMargin);
    seRtfLeftMargin->setValue(page->LeftMargin);
    seRtfBottomMargin->setValue(page->BottomMargin);
    seRtfRightMargin->setValue(page->RightMargin);
    cbRtfAutofitColumns->setChecked(options->AutofitColumns);
}

void TRtfOptionsPage::SaveToProject(TProjectInfo &project)
{
    auto *options = OptionsOf<TRtfWriterProperties>(project);
    if (!options)
        return;
    options->CaptionProp()->SetWriteCaptions(cbRtfEnableCaptions->isChecked());
    // The colour is written after GetFont, so the colour box has the last word whatever the frame
    // puts into the font. The data font below follows the same order.
    RtfCaptionFontFrame->GetFont(*options->CaptionFont());
    options->CaptionFont()->Color = ccbRtfCaptionFontColor->ColorValue();
    options->BgCaptionColor = ccbRtfCaptionBackgroundColor->ColorValue();
    RtfFontFrame->GetFont(*options->Font());
    options->Font()->Color = ccbRtfFontColor->ColorValue();
    options->BgColor = ccbRtfBackgroundColor->ColorValue();
    TRTFPageProperties *page = options->PageProp();
    page->PageSize = GetRtfPageSizeFromName(cbRtfPageSize->currentText());
    // Mirrors the index used in LoadFromProject: 0 is portrait, and another index is stored as
    // landscape.
    page->PageOrientation = cbRtfPageOrientation->currentIndex() == 0
                                ? TRTFPageProperties::poPortrait
                                : TRTFPageProperties::poLandscape;
    page->TopMargin = seRtfTopMargin->value();
    page->LeftMargin = seRtfLeftMargin->value();
    page->BottomMargin = seRtfBottomMargin->value();
    page->RightMargin = seRtfRightMargin->value();
    options->AutofitColumns = cbRtfAutofitColumns->isChecked();
}

// ---- MySQL dump ----

namespace {

// The list entry, the loading and the comparison in SaveToProject all take the text from here. If
// they differed, the translated word would be stored as a character set name.
QString DefaultCharsetText()
{
    return PageText("sDefaultCarset", "(Default)");
}

} // namespace

TMySQLDumpOptionsPage::TMySQLDumpOptionsPage(int format, QWidget *parent)
    : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsMySQLDump"));
    QFormLayout *file = AddGroup(this, "gbMySQLDumpOptions", " MySQLDump Options ");
    edMySQLDumpFileName = AddRow(file,
                                 NewFileEdit(this, ".sql",
                                             PageText("sMySQLDumpFileFilter",
                                                      "SQL Files (*.sql)|*.sql|XML Files "
                                                      "(*.xml)|*.xml|All Files (*.*)|*.*")),
                                 "edMySQLDumpFileName", "laMySQLDumpFileName",
                                 "Export File Name");
    // Created empty and filled by SetMySQLDumpCharsets below. It can be edited, so a server's own
    // character set can be typed in.
    cbMySQLDumpCharacterSet = AddRow(file, NewList(this, {}, true), "cbMySQLDumpCharacterSet",
                                     "laMySQLDumpCharacterSet", "Character Set");
    cbDontQuoteNames = AddCheck(file, "cbDontQuoteNames", "Don't quote names");
    cbExtractXML = AddCheck(file, "cbExtractXML", "Extract as XML");
    cbExtractXML->setToolTip(PageText("sExtractXMLNote", "Write dump output as well-formed XML."));

    QFormLayout *tables = AddGroup(this, "gbTablesExport", " Tables Export ");
    rbMySQLDumpExportType = new QButtonGroup(this);
    rbMySQLDumpExportType->setObjectName(QStringLiteral("rbMySQLDumpExportType"));
    auto *choices = new QHBoxLayout;
    const char *const types[][2] = {{"rbStructureAndData", "Structure and Data"},
                                    {"rbStructureOnly", "Structure Only"},
                                    {"rbDataOnly", "Data Only"}};
    // The button's id is its place in the array, and it is converted straight to and from
    // TDumpType. The array must therefore follow the order of that enumeration.
    for (int i = 0; i < 3; ++i) {
        auto *button = Named(new QRadioButton(PageText(types[i][0], types[i][1]), this),
                             types[i][0]);
        rbMySQLDumpExportType->addButton(button, i);
        choices->addWidget(button, 1);
    }
    tables->addRow(choices);

    QFormLayout *structure = AddGroup(this, "gbStructureOptions", " Structure Options ");
    cbDumpStored = AddCheck(structure, "cbDumpStored", "Extract stored routines");
    cbExtractTriggers = AddCheck(structure, "cbExtractTriggers", "Extract Triggers");
    QFormLayout *data = AddGroup(this, "gbDataOptions", " Data Options ");
    // AddGroup hands back the form only; the group box is its parent widget, and it is kept so
    // that the whole group can be switched at once.
    gbDataOptions = qobject_cast<QGroupBox *>(data->parentWidget());
    cbDisableKeys = AddCheck(data, "cbDisableKeys", "Disable keys");
    cbDisableKeys->setToolTip(PageText("sDisableKeysNote",
                                       "For each table, surround the INSERT statements with "
                                       "disable and enable keys statements"));
    cbOrderByPk = AddCheck(data, "cbOrderByPk", "Order by Primary Keys");
    cbOrderByPk->setToolTip(PageText("sOrderByPkNote",
                                     "Sorts each table's rows by its primary key, or by its "
                                     "first unique index"));
    cbHexBlob = AddCheck(data, "cbHexBlob", "Hex BLOB");
    cbHexBlob->setToolTip(PageText("sHexBlobNote",
                                   "Dump binary columns using hexadecimal notation (for "
                                   "example, 'abc' becomes 0x616263)"));

    rbMySQLDumpExportType->button(0)->setChecked(true);
    cbDumpStored->setChecked(true);
    cbExtractTriggers->setChecked(true);
    // Must come after the list is created; it also selects the default entry.
    SetMySQLDumpCharsets(Meta::GetMySQLCharsetList(false, false, true));
    connect(rbMySQLDumpExportType, &QButtonGroup::idToggled, this,
            &TMySQLDumpOptionsPage::rbExportTypePropertiesChange);
    // The first button was checked before the signal was connected, so the enabled states are set
    // here once.
    rbExportTypePropertiesChange();
}

// The default entry is added ahead of the sorted names and not sorted with them, so it stays at
// index 0 whatever its translation. Sorting works on a copy and ignores case. Clearing the list
// drops the current choice, so a call after LoadFromProject puts the page back to the default
// character set.
void TMySQLDumpOptionsPage::SetMySQLDumpCharsets(const QStringList &names)
{
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    cbMySQLDumpCharacterSet->clear();
    cbMySQLDumpCharacterSet->addItem(DefaultCharsetText());
    cbMySQLDumpCharacterSet->addItems(sorted);
    cbMySQLDumpCharacterSet->setCurrentIndex(0);
}

// Data only leaves triggers without a purpose, and structure only does the same for the data
// options. With structure and data both parts stay enabled. Boxes keep their ticks while disabled,
// and SaveToProject still stores them.
void TMySQLDumpOptionsPage::rbExportTypePropertiesChange()
{
    const int type = rbMySQLDumpExportType->checkedId();
    cbExtractTriggers->setEnabled(type != TMySQLDumpOptions::dumpData);
    SetControlEnabled(gbDataOptions, type != TMySQLDumpOptions::dumpStructure);
}

void TMySQLDumpOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    const auto *options = OptionsOf<TMySQLDumpOptions>(project);
    if (!options)
        return;
    edMySQLDumpFileName->SetFileName(project.ExportFile);
    // An empty character set in the options stands for the default, so it is shown as that entry
    // instead of as a blank field.
    cbMySQLDumpCharacterSet->setCurrentText(
        options->CharacterSet.isEmpty() ? DefaultCharsetText() : options->CharacterSet);
    cbDontQuoteNames->setChecked(options->DontQuoteName);
    cbExtractXML->setChecked(options->ExtractAsXML);
    // button() gives null for an id that no button has, in which case the present choice stays.
    if (QAbstractButton *button = rbMySQLDumpExportType->button(int(options->DumpType)))
        button->setChecked(true);
    cbDumpStored->setChecked(options->ExtractStoredProc);
    // The option says skip and the box says extract, so the value is inverted here and again in
    // SaveToProject.
    cbExtractTriggers->setChecked(!options->SkipTriggers);
    cbDisableKeys->setChecked(options->DisableKeys);
    cbOrderByPk->setChecked(options->OrderByPK);
    cbHexBlob->setChecked(options->HexBLOB);
}

void TMySQLDumpOptionsPage::SaveToProject(TProjectInfo &project)
{
    auto *options = OptionsOf<TMySQLDumpOptions>(project);
    if (!options)
        return;
    // The file name goes to the project, while the remaining values go to the writer options.
    project.ExportFile = edMySQLDumpFileName->GetFileName();
    const QString charset = cbMySQLDumpCharacterSet->currentText();
    // The default entry is stored as an empty string, the reverse of LoadFromProject. Other text
    // is trimmed, so " utf8 " becomes "utf8" and a field of spaces ends up as the default too.
    options->CharacterSet = charset == DefaultCharsetText() ? QString() : charset.trimmed();
    options->DontQuoteName = cbDontQuoteNames->isChecked();
    options->ExtractAsXML = cbExtractXML->isChecked();
    const int type = rbMySQLDumpExportType->checkedId();
    // checkedId() is -1 when no button is checked. The test keeps that from being cast to a
    // TDumpType, and the stored type stays.
    if (type >= 0 && type <= 2)
        options->DumpType = TMySQLDumpOptions::TDumpType(type);
    options->ExtractStoredProc = cbDumpStored->isChecked();
    options->SkipTriggers = !cbExtractTriggers->isChecked();
    options->DisableKeys = cbDisableKeys->isChecked();
    options->OrderByPK = cbOrderByPk->isChecked();
    options->HexBLOB = cbHexBlob->isChecked();
}

// The dump goes to one named file, so the name is required whatever the other options are.
bool TMySQLDumpOptionsPage::ValidateOptions()
{
    if (edMySQLDumpFileName->GetFileName().trimmed().isEmpty())
        return RefuseEmptyExportFile(edMySQLDumpFileName);
    return true;
}

// Proposes ".sql" even when the dump is to be written as XML; the extension does not follow
// cbExtractXML.
void TMySQLDumpOptionsPage::SetDefaultFileName(const QString &fileName)
{
    SetDefaultFile(edMySQLDumpFileName, fileName, QStringLiteral(".sql"));
}

// ---- Registration ----

void RegisterExportTypeOptionsPages()
{
    // Ties each format code to a factory made from its page class by NewExportOptionsPage. A new
    // page needs its line here; with a code that is already listed, the later line would replace
    // the earlier one.
    RegisterExportOptionsPage(etCSV, NewExportOptionsPage<TCsvOptionsPage>);
    RegisterExportOptionsPage(etText, NewExportOptionsPage<TTextOptionsPage>);
    RegisterExportOptionsPage(etXML, NewExportOptionsPage<TXmlOptionsPage>);
    RegisterExportOptionsPage(etAccess, NewExportOptionsPage<TAccessOptionsPage>);
    RegisterExportOptionsPage(etDBF, NewExportOptionsPage<TDbfOptionsPage>);
    RegisterExportOptionsPage(etBlob, NewExportOptionsPage<TBlobOptionsPage>);
    RegisterExportOptionsPage(etRTF, NewExportOptionsPage<TRtfOptionsPage>);
    // Word shares the RTF page under its own format code. The page finds its values only if the
    // Word format's writer options are a TRtfWriterProperties or derived from it; otherwise
    // loading and saving would do nothing.
    RegisterExportOptionsPage(etWord, NewExportOptionsPage<TRtfOptionsPage>);
    RegisterExportOptionsPage(etMySQLDump, NewExportOptionsPage<TMySQLDumpOptionsPage>);
}
