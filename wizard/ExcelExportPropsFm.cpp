/*
 * Builds the options page of the XLS writer and moves its values between the controls and two
 * stores: the writer properties of a project and the program's default workbook options. Show and
 * Store carry the values in both directions, so the load and save methods only choose which font,
 * caption and format objects to hand them. These objects are changed in place and stay owned by
 * the project or the options. LoadDefaults also remembers its options object, and SaveDefaults
 * does nothing until a non-null one was given.
 */
#include "wizard/ExcelExportPropsFm.h"

#include "core/project/ProjectClasses.h"
#include "core/system/NamedTexts.h"
#include "core/writers/WriterRegistry.h"
#include "wizard/SelectFontFm.h"
#include "writers/BaseExportEngine.h"
#include "writers/xls/ExcelDataWriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using TFormatTest = bool (*)(int position);

// The item at position 0 is added without asking the test, and the others only when the test
// accepts them. If it accepts positions 3 and 4, the list holds built-in formats 0, 3 and 4, so an
// index in the list is not a position in ExcelBuiltinFormats. That is why the page reads and
// writes these lists by text.
QComboBox *NewFormatList(QWidget *parent, const char *name, TFormatTest accepts,
                         const QString &initial)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    const QStringList &formats = ExcelBuiltinFormats();
    for (int position = 0; position < formats.size(); ++position) {
        if (position == 0 || accepts(position))
            list->addItem(formats.at(position));
    }
    // On an editable list this only fills the edit field, so the initial format need not be one of
    // the items.
    list->setCurrentText(initial);
    return list;
}

/// An empty stored format leaves the shown one.
void ShowFormat(QComboBox *list, const QString &format)
{
    // On a fresh page the shown format is the default set by the constructor, later it is that of
    // the last load. Store then writes the shown text, so a format that was empty in the project
    // is no longer empty after a save.
    if (!format.isEmpty())
        list->setCurrentText(format);
}

void ShowFont(TSelectFontFrame *frame, const TExcelFont &font)
{
    frame->SetValues(font.FontName, font.FontSize, font.FontStyle);
}

void StoreFont(const TSelectFontFrame *frame, TExcelFont &font)
{
    frame->GetValues(font.FontName, font.FontSize, font.FontStyle);
}

} // namespace

// Each format list starts with its default format, so the page has usable values before anything
// is loaded. The widgets get parents as they are created, and Qt deletes them with the page.
TExcelExportProps::TExcelExportProps(int format, QWidget *parent)
    : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("tsExcel"));
    auto *fonts = new QGroupBox(GetNamedText(QStringLiteral("gbExcelFonts"),
                                             QStringLiteral(" Fonts ")),
                                this);
    fonts->setObjectName(QStringLiteral("gbExcelFonts"));
    ExcelFontFrame = new TSelectFontFrame(fonts);
    ExcelFontFrame->setObjectName(QStringLiteral("ExcelFontFrame"));
    cbExcelExportCaptions = new QCheckBox(
        GetNamedText(QStringLiteral("sAllowCaptions"), QStringLiteral("Allow captions")), fonts);
    cbExcelExportCaptions->setObjectName(QStringLiteral("cbExcelExportCaptions"));
    // Set before the signal is connected, so no slot runs here; the call at the end of the
    // constructor brings the caption font frame in line.
    cbExcelExportCaptions->setChecked(true);
    ExcelCaptionFontFrame = new TSelectFontFrame(fonts);
    ExcelCaptionFontFrame->setObjectName(QStringLiteral("ExcelCaptionFontFrame"));
    ExcelCaptionFontFrame->laFontName->setText(
        GetNamedText(QStringLiteral("laExcelCaptionFont"), QStringLiteral("Caption font")));
    // Both font names start in one column.
    ExcelFontFrame->laFontName->setMinimumWidth(
        ExcelCaptionFontFrame->laFontName->sizeHint().width());
    auto *fontColumn = new QVBoxLayout(fonts);
    fontColumn->addWidget(ExcelFontFrame);
    fontColumn->addWidget(cbExcelExportCaptions);
    fontColumn->addWidget(ExcelCaptionFontFrame);

    auto *formats = new QGroupBox(GetNamedText(QStringLiteral("gbExcelDataFormats"),
                                               QStringLiteral(" Data Formats ")),
                                  this);
    formats->setObjectName(QStringLiteral("gbExcelDataFormats"));
    auto *form = new QFormLayout(formats);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Returns the list it was given, so one expression creates the list, adds its row with a buddy
    // label and assigns the member.
    auto addFormat = [&](QComboBox *list, const char *label, const char *caption) {
        form->addRow(NewBuddyLabel(formats, QLatin1String(label), QLatin1String(caption), list),
                     list);
        return list;
    };
    cbIntegerFormat = addFormat(NewFormatList(formats, "cbIntegerFormat", IsExcelIntegerFormat,
                                              GetDefaultExcelIntegerFormat()),
                                "laIntegerFormat", "Integer format:");
    cbFloatFormat = addFormat(NewFormatList(formats, "cbFloatFormat", IsExcelFloatFormat,
                                            GetDefaultExcelFloatFormat()),
                              "laFloatFormat", "Float format:");
    cbCurrencyFormat = addFormat(NewFormatList(formats, "cbCurrencyFormat",
                                               IsExcelCurrencyFormat,
                                               GetDefaultExcelCurrencyFormat()),
                                 "laCurrencyFormat", "Currency format:");
    cbDateFormat = addFormat(NewFormatList(formats, "cbDateFormat", IsExcelDateFormat,
                                           GetDefaultExcelDateFormat()),
                             "laDateFormat", "Date format:");
    cbTimeFormat = addFormat(NewFormatList(formats, "cbTimeFormat", IsExcelTimeFormat,
                                           GetDefaultExcelTimeFormat()),
                             "laTimeFormat", "Time format:");
    cbDateTimeFormat = addFormat(NewFormatList(formats, "cbDateTimeFormat",
                                               IsExcelDateTimeFormat,
                                               GetDefaultExcelDateTimeFormat()),
                                 "laDateTimeFormat", "DateTime format:");

    buSaveDefaults = new QPushButton(
        GetNamedText(QStringLiteral("sSetAsDefault"), QStringLiteral("Set as Default")), this);
    buSaveDefaults->setObjectName(QStringLiteral("buSaveDefaults"));
    // Stays disabled until LoadDefaults supplies options to save into.
    buSaveDefaults->setEnabled(false);
    auto *column = new QVBoxLayout(this);
    column->addWidget(fonts);
    column->addWidget(formats);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buSaveDefaults);
    column->addLayout(buttons);
    column->addStretch(1);

    // The signal also comes when Show changes the box, so a load updates the caption font frame
    // without further calls.
    connect(cbExcelExportCaptions, &QCheckBox::toggled, this,
            &TExcelExportProps::UpdateCaptionControls);
    connect(buSaveDefaults, &QPushButton::clicked, this, &TExcelExportProps::SaveDefaults);
    UpdateCaptionControls();
}

// Only the enabled state changes. The caption font keeps its values, and Store saves them even
// when captions are off.
void TExcelExportProps::UpdateCaptionControls()
{
    ExcelCaptionFontFrame->SetEnabled(cbExcelExportCaptions->isChecked());
}

void TExcelExportProps::Show(const TExcelFont &font, bool captions,
                             const TExcelFont &captionFont, const TExcelDataFormats &formats)
{
    ShowFont(ExcelFontFrame, font);
    cbExcelExportCaptions->setChecked(captions);
    ShowFont(ExcelCaptionFontFrame, captionFont);
    ShowFormat(cbIntegerFormat, formats.IntegerFormat);
    ShowFormat(cbFloatFormat, formats.FloatFormat);
    ShowFormat(cbCurrencyFormat, formats.CurrencyFormat);
    ShowFormat(cbDateFormat, formats.DateFormat);
    ShowFormat(cbTimeFormat, formats.TimeFormat);
    ShowFormat(cbDateTimeFormat, formats.DateTimeFormat);
}

// The texts are stored as typed, without any check against the built-in formats. A cleared list
// stores an empty string, which the next Show takes as no format given.
void TExcelExportProps::Store(TExcelFont &font, bool &captions, TExcelFont &captionFont,
                              TExcelDataFormats &formats) const
{
    StoreFont(ExcelFontFrame, font);
    captions = cbExcelExportCaptions->isChecked();
    StoreFont(ExcelCaptionFontFrame, captionFont);
    formats.IntegerFormat = cbIntegerFormat->currentText();
    formats.FloatFormat = cbFloatFormat->currentText();
    formats.CurrencyFormat = cbCurrencyFormat->currentText();
    formats.DateFormat = cbDateFormat->currentText();
    formats.TimeFormat = cbTimeFormat->currentText();
    formats.DateTimeFormat = cbDateTimeFormat->currentText();
}

void TExcelExportProps::LoadFromProject(const TProjectInfo &project)
{
    // The cast gives null when the project's options belong to another writer, and the page then
    // keeps what it shows.
    const auto *options = qobject_cast<TExcelWriterProperties *>(project.ExportOptions());
    if (!options)
        return;
    Show(*options->Font(), options->CaptionProp()->GetWriteCaptions(), *options->CaptionFont(),
         *options->ExcelFormats());
}

void TExcelExportProps::SaveToProject(TProjectInfo &project)
{
    auto *options = qobject_cast<TExcelWriterProperties *>(project.ExportOptions());
    if (!options)
        return;
    // The captions flag sits behind a getter and setter, so it passes through a local variable.
    // Store overwrites the initial value.
    bool captions = true;
    Store(*options->Font(), captions, *options->CaptionFont(), *options->ExcelFormats());
    options->CaptionProp()->SetWriteCaptions(captions);
}

// Null is allowed: it drops the remembered options, disables the button and leaves the controls
// alone. The pointer is not owned, so the options must outlive the page or be replaced by another
// call. This method and LoadFromProject fill the same controls, so the later call decides what is
// shown.
void TExcelExportProps::LoadDefaults(TExportOptions *options)
{
    m_options = options;
    buSaveDefaults->setEnabled(options != nullptr);
    if (!options)
        return;
    const TDefaultExcelOptions *defaults = options->DefaultExcelOptions();
    Show(*defaults->Font(), defaults->EnableCaptions, *defaults->CaptionFont(),
         *defaults->DataFormats());
}

void TExcelExportProps::SaveDefaults()
{
    if (!m_options)
        return;
    TDefaultExcelOptions *defaults = m_options->DefaultExcelOptions();
    // EnableCaptions is a plain field and can be bound directly, unlike the project's caption
    // flag. The project itself is not touched.
    Store(*defaults->Font(), defaults->EnableCaptions, *defaults->CaptionFont(),
          *defaults->DataFormats());
}

// Hands over a factory function for the etExcel format; no page is created here.
void RegisterExcelExportPropsPage()
{
    RegisterExportOptionsPage(etExcel, NewExportOptionsPage<TExcelExportProps>);
}
