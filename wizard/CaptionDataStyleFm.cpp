/*
 * Moves a caption style and a data style between the controls of an options page and either a
 * project's writer options or the program's defaults. The base frame works on TCaptionDataStyle, a
 * bundle of pointers into an options object it does not own: a descendant builds the bundle for
 * its format, and ShowStyle or StoreStyle copies in one direction or the other. LoadDefaults
 * remembers the program options that SaveDefaults later writes to, so "Set as Default" has no
 * effect before it. The registration function at the end ties the page classes to the formats.
 */
#include "wizard/CaptionDataStyleFm.h"

#include "core/project/ProjectClasses.h"
#include "core/system/NamedTexts.h"
#include "core/writers/HtmlExport.h"
#include "core/writers/WriterRegistry.h"
#include "wizard/SelectFontFm.h"
#include "wizard/cxColorComboBox.h"
#include "writers/BaseExportEngine.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Puts the format prefix between the kind and the rest of an object name: "la", "Html" and
// "DataBgColor" give "laHtmlDataBgColor", while an empty prefix gives "laDataBgColor".
QString Name(const char *kind, const QString &prefix, const char *rest)
{
    return QLatin1String(kind) + prefix + QLatin1String(rest);
}

/// A font chooser, then font colour and background colour on one row each.
QGroupBox *NewStyleGroup(QWidget *parent, const QString &name, const QString &caption,
                         TSelectFontFrame *font, QLabel *fontColorLabel,
                         TcxColorComboBox *fontColor, QLabel *bgLabel, TcxColorComboBox *bg)
{
    // The name is both the key of the group's text and its object name. It carries no format
    // prefix, so the HTML and the office page look up the same captions.
    auto *group = new QGroupBox(GetNamedText(name, caption), parent);
    group->setObjectName(name);
    auto *grid = new QGridLayout(group);
    // The controls arrive as children of the page. The font frame is moved into the group here,
    // and addWidget does the same for the labels and colour boxes, so the group owns them from now
    // on.
    font->setParent(group);
    grid->addWidget(font, 0, 0, 1, 2);
    grid->addWidget(fontColorLabel, 1, 0);
    grid->addWidget(fontColor, 1, 1);
    grid->addWidget(bgLabel, 2, 0);
    grid->addWidget(bg, 2, 1);
    grid->setColumnStretch(1, 1);
    return group;
}

TcxColorComboBox *NewColor(QWidget *parent, const QString &name)
{
    auto *box = new TcxColorComboBox(parent);
    box->setObjectName(name);
    return box;
}

// The colour is written after GetFont, so the colour box decides font.Color whatever the font
// frame put there.
void StoreFont(const TSelectFontFrame *frame, const TcxColorComboBox *color, TFont &font)
{
    frame->GetFont(font);
    font.Color = color->ColorValue();
}

} // namespace

// Builds the controls first and groups them afterwards, because NewStyleGroup takes finished
// controls. The starting values are fixed ones: DefaultStyle is pure virtual here and cannot be
// called until the descendant is constructed, so the program's defaults come later through
// LoadDefaults.
TCaptionDataStyleFrame::TCaptionDataStyleFrame(int format, const QString &prefix,
                                               QWidget *parent)
    : TExportOptionsPage(format, parent)
{
    cbAllowCaptions = new QCheckBox(
        GetNamedText(QStringLiteral("sAllowCaptions"), QStringLiteral("Allow captions")), this);
    cbAllowCaptions->setObjectName(Name("cb", prefix, "AllowCaptions"));
    cbAllowCaptions->setChecked(true);

    CaptionFontFrame = new TSelectFontFrame(this);
    CaptionFontFrame->setObjectName(prefix + QStringLiteral("CaptionFontFrame"));
    cbCaptionFontColor = NewColor(this, Name("cb", prefix, "CaptionFontColor"));
    laCaptionFontColor = NewBuddyLabel(this, Name("la", prefix, "CaptionFontColor"),
                                       QStringLiteral("Font color"), cbCaptionFontColor);
    cbCaptionBgColor = NewColor(this, Name("cb", prefix, "CaptionBgColor"));
    laCaptionBgColor = NewBuddyLabel(this, Name("la", prefix, "CaptionBgColor"),
                                     QStringLiteral("Background color"), cbCaptionBgColor);
    DataFontFrame = new TSelectFontFrame(this);
    DataFontFrame->setObjectName(prefix + QStringLiteral("DataFontFrame"));
    cbDataFontColor = NewColor(this, Name("cb", prefix, "DataFontColor"));
    auto *laDataFontColor = NewBuddyLabel(this, Name("la", prefix, "DataFontColor"),
                                          QStringLiteral("Font color"), cbDataFontColor);
    cbDataBgColor = NewColor(this, Name("cb", prefix, "DataBgColor"));
    auto *laDataBgColor = NewBuddyLabel(this, Name("la", prefix, "DataBgColor"),
                                        QStringLiteral("Background color"), cbDataBgColor);
    buSaveDefault = new QPushButton(
        GetNamedText(QStringLiteral("sSetAsDefault"), QStringLiteral("Set as Default")), this);
    // The prefix goes into the middle of this name: "Html" gives "buSaveHtmlDefault".
    buSaveDefault->setObjectName(prefix.isEmpty() ? QStringLiteral("buSaveDefault")
                                                  : QStringLiteral("buSave%1Default").arg(prefix));
    // Stays disabled until LoadDefaults supplies an options object to write to.
    buSaveDefault->setEnabled(false);

    auto *column = new QVBoxLayout(this);
    column->addWidget(cbAllowCaptions);
    column->addWidget(NewStyleGroup(this, QStringLiteral("gbCaptionStyle"),
                                    QStringLiteral(" Caption Style "), CaptionFontFrame,
                                    laCaptionFontColor, cbCaptionFontColor, laCaptionBgColor,
                                    cbCaptionBgColor));
    column->addWidget(NewStyleGroup(this, QStringLiteral("gbDataStyle"),
                                    QStringLiteral(" Data Style "), DataFontFrame,
                                    laDataFontColor, cbDataFontColor, laDataBgColor,
                                    cbDataBgColor));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buSaveDefault);
    column->addLayout(buttons);
    column->addStretch(1);

    // The state before the program's defaults are shown.
    cbCaptionFontColor->SetColorValue(clBlack);
    cbCaptionBgColor->SetColorValue(clGray);
    CaptionFontFrame->tbFontBold->setChecked(true);
    cbDataFontColor->SetColorValue(clBlack);
    cbDataBgColor->SetColorValue(clWhite);
    connect(cbAllowCaptions, &QCheckBox::toggled, this,
            &TCaptionDataStyleFrame::UpdateCaptionControls);
    connect(buSaveDefault, &QPushButton::clicked, this, &TCaptionDataStyleFrame::SaveDefaults);
    // The box was ticked before its signal was connected, so the enabled states are brought in
    // line by hand once.
    UpdateCaptionControls();
}

// Greys the caption controls out while captions are off. Their values stay as they are, and the
// data style is not affected.
void TCaptionDataStyleFrame::UpdateCaptionControls()
{
    const bool on = cbAllowCaptions->isChecked();
    CaptionFontFrame->SetEnabled(on);
    // The element type is spelled out because the list mixes labels and colour boxes, which have
    // QWidget as their common base.
    for (QWidget *control : std::initializer_list<QWidget *>{
             laCaptionFontColor, cbCaptionFontColor, laCaptionBgColor, cbCaptionBgColor})
        control->setEnabled(on);
}

// Reads through every pointer of the style, so none may be null. If setChecked changes the box,
// its toggled signal runs UpdateCaptionControls; if not, the enabled states already fit.
void TCaptionDataStyleFrame::ShowStyle(const TCaptionDataStyle &style)
{
    cbAllowCaptions->setChecked(*style.Captions);
    CaptionFontFrame->SetFont(*style.CaptionFont);
    cbCaptionFontColor->SetColorValue(style.CaptionFont->Color);
    cbCaptionBgColor->SetColorValue(*style.CaptionBackground);
    DataFontFrame->SetFont(*style.DataFont);
    cbDataFontColor->SetColorValue(style.DataFont->Color);
    cbDataBgColor->SetColorValue(*style.DataBackground);
}

// Writes through the pointers, so the options object behind the style changes at once; all of them
// must be set. The caption font and background are stored even when captions are off, which keeps
// the choice for when they are switched on again.
void TCaptionDataStyleFrame::StoreStyle(TCaptionDataStyle &style) const
{
    *style.Captions = cbAllowCaptions->isChecked();
    StoreFont(CaptionFontFrame, cbCaptionFontColor, *style.CaptionFont);
    *style.CaptionBackground = cbCaptionBgColor->ColorValue();
    StoreFont(DataFontFrame, cbDataFontColor, *style.DataFont);
    *style.DataBackground = cbDataBgColor->ColorValue();
}

// Keeps the pointer without owning it: the options must outlive the page's use of them, or be
// replaced by another call. Null disables the button and leaves the shown values alone.
void TCaptionDataStyleFrame::LoadDefaults(TExportOptions *options)
{
    m_options = options;
    buSaveDefault->setEnabled(options != nullptr);
    if (options)
        ShowStyle(DefaultStyle(*options));
}

void TCaptionDataStyleFrame::SaveDefaults()
{
    if (!m_options)
        return;
    // The style is a local copy, but its pointers lead into m_options, so StoreStyle changes the
    // defaults themselves and nothing has to be copied back.
    TCaptionDataStyle style = DefaultStyle(*m_options);
    StoreStyle(style);
}

// ---- HTML ----

THtmlExportPropsFrame::THtmlExportPropsFrame(int format, QWidget *parent)
    : TCaptionDataStyleFrame(format, QStringLiteral("Html"), parent)
{
    setObjectName(QStringLiteral("tsHtml"));
}

void THtmlExportPropsFrame::LoadFromProject(const TProjectInfo &project)
{
    // The cast gives null when the project has no options or those of another writer; the page
    // then keeps what it shows.
    auto *options = qobject_cast<THtmlWriterProperties *>(project.ExportOptions());
    if (!options)
        return;
    // The writer offers this flag through a getter and a setter, not as a field, so a local
    // variable stands in for it. Its address is valid just for this call of ShowStyle.
    bool captions = options->CaptionProp()->GetWriteCaptions();
    ShowStyle({&captions, options->CaptionFont(), &options->BgCaptionColor, options->Font(),
               &options->BgColor});
}

void THtmlExportPropsFrame::SaveToProject(TProjectInfo &project)
{
    auto *options = qobject_cast<THtmlWriterProperties *>(project.ExportOptions());
    if (!options)
        return;
    // StoreStyle overwrites this starting value with the state of the check box.
    bool captions = true;
    TCaptionDataStyle style{&captions, options->CaptionFont(), &options->BgCaptionColor,
                            options->Font(), &options->BgColor};
    StoreStyle(style);
    // StoreStyle reached the fonts and backgrounds directly, but the flag only got as far as the
    // local variable; without this call the project would keep its old setting.
    options->CaptionProp()->SetWriteCaptions(captions);
}

// In the default options the caption flag is a plain field, so the style can point straight at it
// and SaveDefaults needs no extra step as SaveToProject does.
TCaptionDataStyle THtmlExportPropsFrame::DefaultStyle(TExportOptions &options) const
{
    TDefaultHtmlOptions *html = options.DefaultHtmlOptions();
    return {&html->EnableCaptions, html->CaptionFont(), &html->BgCaptionColor, html->Font(),
            &html->BgColor};
}

// ---- Office documents ----

TOfficeExportPropsFrame::TOfficeExportPropsFrame(int format, QWidget *parent)
    : TCaptionDataStyleFrame(format, QString(), parent)
{
    // The empty prefix given to the base leaves the control names bare, such as "cbAllowCaptions"
    // and "buSaveDefault".
    setObjectName(QStringLiteral("tsOfficeExport"));
}

void TOfficeExportPropsFrame::LoadFromProject(const TProjectInfo &project)
{
    // Options of a writer outside the office family give null here, and the page is left
    // untouched.
    auto *options = qobject_cast<TOfficeWriterProperties *>(project.ExportOptions());
    if (!options)
        return;
    bool captions = options->CaptionProp()->GetWriteCaptions();
    ShowStyle({&captions, options->CaptionStyle()->Font(),
               &options->CaptionStyle()->BackgroundColor, options->DataStyle()->Font(),
               &options->DataStyle()->BackgroundColor});
}

// Works like the HTML page, except that font and background come in pairs from a caption style and
// a data style object. The caption flag again passes through a local variable and is handed over
// last.
void TOfficeExportPropsFrame::SaveToProject(TProjectInfo &project)
{
    auto *options = qobject_cast<TOfficeWriterProperties *>(project.ExportOptions());
    if (!options)
        return;
    bool captions = true;
    TCaptionDataStyle style{&captions, options->CaptionStyle()->Font(),
                            &options->CaptionStyle()->BackgroundColor,
                            options->DataStyle()->Font(), &options->DataStyle()->BackgroundColor};
    StoreStyle(style);
    options->CaptionProp()->SetWriteCaptions(captions);
}

// The returned pointers lead into the given options, so they are valid only as long as that object
// lives.
TCaptionDataStyle TOfficeExportPropsFrame::DefaultStyle(TExportOptions &options) const
{
    TDefaultOfficeOptions *office = options.DefaultOfficeOptions();
    return {&office->EnableCaptions, office->CaptionStyle()->Font(),
            &office->CaptionStyle()->BackgroundColor, office->DataStyle()->Font(),
            &office->DataStyle()->BackgroundColor};
}

// The four office formats share one page class, each registered under its own format number; HTML
// has its own class because its options are laid out differently.
void RegisterCaptionDataStylePages()
{
    RegisterExportOptionsPage(etHTML, NewExportOptionsPage<THtmlExportPropsFrame>);
    for (int format : {etODT, etODS, etDocx, etXlsx})
        RegisterExportOptionsPage(format, NewExportOptionsPage<TOfficeExportPropsFrame>);
}
